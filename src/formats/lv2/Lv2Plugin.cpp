// The LV2 edition's signal path: the format-free processor behind LV2's
// plug-in interface. Ports carry the parameters in the units users see; the
// processor gets them as the normalised values the VST 2.x edition uses, so
// one setting sounds the same in both.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/Assert.h"
#include "dsp/StereoParameters.h"
#include "dsp/StereoProcessor.h"
#include "formats/lv2/Lv2Identity.h"

namespace panoravell::lv2 {
namespace {

/// One instance. The host calls instantiate, connect_port, activate,
/// deactivate and cleanup on a thread of its own, run on its audio thread;
/// run allocates nothing and takes no lock.
struct Instance {
  StereoProcessor processor;
  const float* audioIn[2] = {};
  float* audioOut[2] = {};
  const float* parameters[kNumParams] = {};
  float* peaks[2] = {};
  /// The parameter ports' values last passed on, bit for bit; a value that
  /// comes again as it was changes nothing.
  std::uint32_t applied[kNumParams] = {};
  bool appliedAny = false;
  /// The loudest samples of the current hold window, and its frames so far.
  float held[2] = {};
  std::int64_t heldFrames = 0;
  std::int64_t holdFrames = 1;
};

std::uint32_t Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
  Instance* instance = nullptr;
  Guarded("Lv2Plugin::instantiate", [&] {
    auto made = std::make_unique<Instance>();
    made->processor.CreateSignalPath();
    made->processor.SetSampleRate(static_cast<float>(rate));
    const double hold = rate > 0.0 ? rate * kPeakHoldSeconds : 1.0;
    made->holdFrames = std::max<std::int64_t>(1, static_cast<std::int64_t>(hold));
    instance = made.release();
  });
  return instance;
}

void ConnectPort(LV2_Handle handle, std::uint32_t port, void* data) {
  auto* instance = static_cast<Instance*>(handle);
  switch (port) {
    case kInputLeft: instance->audioIn[0] = static_cast<const float*>(data); break;
    case kInputRight: instance->audioIn[1] = static_cast<const float*>(data); break;
    case kOutputLeft: instance->audioOut[0] = static_cast<float*>(data); break;
    case kOutputRight: instance->audioOut[1] = static_cast<float*>(data); break;
    case kPeakLeft: instance->peaks[0] = static_cast<float*>(data); break;
    case kPeakRight: instance->peaks[1] = static_cast<float*>(data); break;
    default:
      if (port >= kFirstParameter && port < kPeakLeft) {
        instance->parameters[port - kFirstParameter] = static_cast<const float*>(data);
      }
      break;
  }
}

void Activate(LV2_Handle handle) {
  // As a fresh instance: nothing from before a deactivation comes back.
  static_cast<Instance*>(handle)->processor.Restart();
}

/// Passes on the parameter ports whose values changed since the last block.
void TakeParameters(Instance& instance) {
  bool changed = false;
  for (int i = 0; i < kNumParams; ++i) {
    if (instance.parameters[i] == nullptr) continue;
    const float user = *instance.parameters[i];
    if (instance.appliedAny && Bits(user) == instance.applied[i]) continue;
    instance.applied[i] = Bits(user);
    instance.processor.StoreValue(i, NormalisedFromUser(i, user));
    changed = true;
  }
  instance.appliedAny = true;
  if (changed) instance.processor.ApplyValues();
}

void Run(LV2_Handle handle, std::uint32_t frames) {
  auto* instance = static_cast<Instance*>(handle);
  Guarded("Lv2Plugin::run", [&] {
    TakeParameters(*instance);
    BlockPeaks peaks;
    if (!instance->processor.Process(instance->audioIn, instance->audioOut,
                                     static_cast<std::int32_t>(frames), peaks)) {
      return;
    }
    if (instance->heldFrames >= instance->holdFrames) {
      instance->held[0] = 0.0f;
      instance->held[1] = 0.0f;
      instance->heldFrames = 0;
    }
    instance->held[0] = std::max(instance->held[0], peaks.left);
    instance->held[1] = std::max(instance->held[1], peaks.right);
    instance->heldFrames += frames;
    for (int ch = 0; ch < 2; ++ch) {
      if (instance->peaks[ch] != nullptr) *instance->peaks[ch] = instance->held[ch];
    }
  });
}

void Deactivate(LV2_Handle) {}

void Cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* ExtensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {kPluginUri, Instantiate, ConnectPort, Activate,
                                    Run,        Deactivate,  Cleanup,     ExtensionData};

}  // namespace
}  // namespace panoravell::lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
  return index == 0 ? &panoravell::lv2::kDescriptor : nullptr;
}
