// The library's entry: the host calls it once per effect instance it wants.
#include <new>

#include "core/Assert.h"
#include "core/aeffect.h"
#include "formats/vst2/Stereo.h"
#include "formats/vst2/Vst2Editor.h"

PANORAVELL_BUILD_RECORD(StereoMain);

#if defined(_WIN32)
// The .def files choose the exports: the 32-bit module exports main only.
#define PANORAVELL_EXPORT extern "C"
#else
#define PANORAVELL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

/// The VST 2.x edition put together: the effect around the processor, with
/// the product's editor. The answer is null unless the effect was made whole.
AEffect* CreateEffect(audioMasterCallback audioMaster) noexcept {
  if (audioMaster == nullptr) return nullptr;
  try {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* effect =
        new (std::nothrow) panoravell::AStereo(audioMaster, panoravell::CreateVst2Editor);
    if (effect == nullptr) return nullptr;
    if (!effect->Usable()) {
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
// The label carries the target's C prefix ("_" on 32-bit Windows), so the
// linker sees the same name a C function main would have.
#define PANORAVELL_STRING(x) PANORAVELL_STRING_(x)
#define PANORAVELL_STRING_(x) #x
PANORAVELL_EXPORT AEffect* PluginMainEntry(audioMasterCallback audioMaster) __asm__(
    PANORAVELL_STRING(__USER_LABEL_PREFIX__) "main");
AEffect* PluginMainEntry(audioMasterCallback audioMaster) { return CreateEffect(audioMaster); }
