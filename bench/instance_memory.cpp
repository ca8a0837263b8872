// Heap memory per effect instance: loads the plug-in module the way a host
// does, creates many instances without opening an editor, and prints the heap
// in use per instance (glibc's allocator statistics, so every allocation of
// the module counts, whoever makes it).
//
//   instance_memory PLUGIN [COUNT]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/PluginLoader.h"

namespace {

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PLUGIN [COUNT]\n", argv[0]);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::string error;
  auto module = panoravell::host::LoadPluginModule(argv[1], error);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // One instance first, so that what the module makes once per process
  // (caches, the kernel choice) is not counted against every instance.
  AEffect* first = module->CreateEffect(Host);
  std::vector<AEffect*> effects;
  effects.reserve(static_cast<std::size_t>(count));
  const std::size_t before = HeapInUse();
  for (int i = 0; i < count; ++i) {
    AEffect* effect = module->CreateEffect(Host);
    if (effect == nullptr) {
      std::fprintf(stderr, "instance %d was refused\n", i);
      return 1;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effects.push_back(effect);
  }
  const std::size_t after = HeapInUse();
  std::printf("%d instances: %.1f kB of heap per instance\n", count,
              static_cast<double>(after - before) / count / 1024.0);
  for (AEffect* effect : effects) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  if (first != nullptr) first->dispatcher(first, effClose, 0, 0, nullptr, 0.0f);
  return 0;
}
