// The library's entry: the host calls it once per effect instance it wants.
#include <new>

#include "core/aeffect.h"
#include "dsp/Stereo.h"

#if defined(_WIN32)
#define PANORAVELL_EXPORT extern "C" __declspec(dllexport)
#else
#define PANORAVELL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

AEffect* CreateEffect(audioMasterCallback audioMaster) noexcept {
  if (audioMaster == nullptr) return nullptr;
  try {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* effect = new (std::nothrow) panoravell::AStereo(audioMaster);
    if (effect == nullptr) return nullptr;
    if (panoravell::AStereo::EditorCreationFailed()) {
      delete effect;
      return nullptr;
    }
    return effect->getAeffect();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

PANORAVELL_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
  return CreateEffect(audioMaster);
}

// Older hosts look for an entry named "main"; C++ reserves that name for the
// program's own entry, so the symbol is given its name through the assembler.
PANORAVELL_EXPORT AEffect* PluginMainEntry(audioMasterCallback audioMaster) __asm__("main");
AEffect* PluginMainEntry(audioMasterCallback audioMaster) { return CreateEffect(audioMaster); }
