#include "dsp/Stereo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Assert.h"
#include "dsp/ExactMath.h"
#include "dsp/StereoNoise.h"

PANORAVELL_BUILD_RECORD(Stereo);

namespace panoravell {
namespace {

/// Every band is this narrow (fraction of the sample rate): a few hertz at
/// usual rates, so the combs colour the image rather than the tone.
constexpr float kBandwidth = 0.001f;
/// The lowest band centre ends at 0.5 * ratio^(2N+1) = 0.0025, about 110 Hz at 44.1 kHz.
constexpr float kLowestCentreShare = 0.005f;
constexpr std::int32_t kMaxShift = DelayLine::kMaxDelay;
/// Host display texts are conventionally limited to eight characters.
constexpr std::size_t kDisplayChars = 8;

struct FactoryProgram {
  const char* name;
  float values[kNumParams];
};

constexpr FactoryProgram kFactoryPrograms[] = {
    {"On The Perc", {1.0f, 0.88889f, 1.0f, 0.0f, 0.0f, 0.0f}},
    {"Pads Only", {1.0f, 0.66667f, 1.0f, 1.0f, 0.67844f, 1.0f}},
    {"Phased Out", {0.0f, 0.77778f, 0.05199f, 1.0f, 0.0f, 0.0f}},
    {"Spectral Shifter", {1.0f, 0.77778f, 0.5f, 0.0f, 0.0f, 1.0f}},
    {"Subtle", {0.6155f, 0.44444f, 0.7598f, 0.0f, 0.0f, 0.3458f}},
    {"Tweak", {1.0f, 0.11111f, 0.84511f, 0.0f, 0.0575f, 0.0f}},
    {"Up To 11", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {"Wide & Compatible", {1.0f, 0.88889f, 1.0f, 0.0f, 0.0f, 0.25124f}},
    {"Wider Shifter", {1.0f, 0.77778f, 1.0f, 1.0f, 0.0f, 1.0f}},
    {"", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
};

constexpr const char* kParameterNames[kNumParams] = {"Width",  "Resolution", "LinearWidth",
                                                     "Invert", "Shift",      "Dynamics"};
constexpr const char* kParameterLabels[kNumParams] = {
    " Width", " Resolution", " Linear Width", " Phase Invert", " Phase Shift", " Dynamics"};

/// Stage count for a Resolution value; any value, even NaN, lands in 1..10.
int StageCountFor(float resolution) {
  const float x = resolution * 9.0f + 1.0f;
  if (!(x >= 1.0f)) return 1;
  if (x >= static_cast<float>(kMaxStages)) return kMaxStages;
  return static_cast<int>(x);
}

/// Right-channel delay for a Shift value; any value, even NaN, lands in 0..1024.
std::int32_t ShiftDelayFor(float shift) {
  const float x = shift * static_cast<float>(kMaxShift);
  if (!(x >= 0.0f)) return 0;
  if (x >= static_cast<float>(kMaxShift)) return kMaxShift;
  return static_cast<std::int32_t>(x);
}

int Lane(int stage, int channel) { return 2 * stage + channel; }

void CopyText(char* destination, const char* text) {
  if (destination != nullptr) std::strcpy(destination, text);
}

}  // namespace

AStereo::AStereo(audioMasterCallback audioMaster, EditorFactory editorFactory)
    : EffectExtended(audioMaster, kNumPrograms, kNumParams) {
  setNumInputs(2);
  setNumOutputs(2);
  canProcessReplacing(true);
  curProgram = 0;
  setUniqueID(FourCharCode('V', 'R', 'P', 'L'));
  Init(editorFactory);

  StereoProgram defaults{};
  std::strcpy(defaults.name, "Default");
  const float defaultValues[kNumParams] = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
  std::copy(std::begin(defaultValues), std::end(defaultValues), defaults.values);
  std::fill(std::begin(programs_), std::end(programs_), defaults);
  for (int slot = 0; slot < kNumPrograms && kFactoryPrograms[slot].name[0] != 0; ++slot) {
    std::strcpy(programs_[slot].name, kFactoryPrograms[slot].name);
    std::copy(std::begin(kFactoryPrograms[slot].values), std::end(kFactoryPrograms[slot].values),
              programs_[slot].values);
  }
  for (int i = 0; i < kNumParams; ++i) setParameter(i, programs_[0].values[i]);
}

AStereo::~AStereo() { Cleanup(); }

void AStereo::AttachEditor(EffectEditor* editor, StereoEditorPort* port) {
  setEditor(editor);
  stereoEditor_ = port;
}

void AStereo::Init(EditorFactory editorFactory) {
  Guarded("AStereo::Init", [&] {
    RemoveDumpFile();
    if (editorFactory != nullptr) {
      stereoEditor_ = editorFactory(*this);
      if (stereoEditor_ == nullptr) return;
    }
    dsp_ = std::make_unique<StereoDsp>();
    dsp_->kernel = &ProcessKernel();
    usable_ = true;
  });
}

void AStereo::UseKernel(const StereoKernel& kernel) {
  if (dsp_ != nullptr) dsp_->kernel = &kernel;
}

void AStereo::Cleanup() {
  Guarded("AStereo::Cleanup", [&] { dsp_.reset(); });
}

float AStereo::value(int index) const {
  const int program = current_.load(std::memory_order_relaxed);
  return std::atomic_ref<const float>(programs_[program].values[index])
      .load(std::memory_order_relaxed);
}

void AStereo::storeValue(int index, float v) {
  const int program = current_.load(std::memory_order_relaxed);
  std::atomic_ref<float>(programs_[program].values[index]).store(v, std::memory_order_relaxed);
}

void AStereo::setParameter(VstInt32 index, float v) {
  if (index < 0 || index >= kNumParams) return;
  storeValue(index, v);
  if (stereoEditor_ != nullptr) stereoEditor_->setParameter(index, v);
  ParameterChanged(index);
}

float AStereo::getParameter(VstInt32 index) {
  return index >= 0 && index < kNumParams ? value(index) : 0.0f;
}

void AStereo::ParameterChanged(VstInt32 /*index*/) {
  Guarded("AStereo::ParameterChanged", [&] {
    const int stages = StageCountFor(value(kParamResolution));
    storeValue(kParamResolution, static_cast<float>(stages - 1) / 9.0f);
    stageCount_.store(stages, std::memory_order_relaxed);
    invert_.store(value(kParamInvert) > 0.5f, std::memory_order_relaxed);
    delay_.store(ShiftDelayFor(value(kParamShift)), std::memory_order_relaxed);
    changes_.fetch_add(1, std::memory_order_release);
  });
}

void AStereo::ApplyCurrentProgram() {
  for (int i = 0; i < kNumParams; ++i) setParameter(i, value(i));
}

void AStereo::setProgram(VstInt32 program) {
  if (program < 0 || program >= kNumPrograms) return;
  current_.store(program, std::memory_order_relaxed);
  curProgram = program;
  ApplyCurrentProgram();
}

void AStereo::setProgramName(char* name) {
  if (name == nullptr) return;
  char* slot = programs_[current_.load(std::memory_order_relaxed)].name;
  std::strncpy(slot, name, kProgramNameChars);
  slot[kProgramNameChars] = 0;
}

void AStereo::getProgramName(char* name) {
  CopyText(name, programs_[current_.load(std::memory_order_relaxed)].name);
}

void AStereo::getParameterLabel(VstInt32 index, char* label) {
  if (index >= 0 && index < kNumParams) CopyText(label, kParameterLabels[index]);
}

void AStereo::getParameterName(VstInt32 index, char* text) {
  if (index >= 0 && index < kNumParams) CopyText(text, kParameterNames[index]);
}

void AStereo::getParameterDisplay(VstInt32 index, char* text) {
  if (index < 0 || index >= kNumParams || text == nullptr) return;
  char shown[64];
  const float v = value(index);
  switch (index) {
    case kParamResolution: std::snprintf(shown, sizeof shown, "%i", stageCount()); break;
    case kParamLinearWidth:
      std::snprintf(shown, sizeof shown, "%.0f%%", static_cast<double>(v * 200.0f));
      break;
    case kParamInvert: std::snprintf(shown, sizeof shown, "%s", inverted() ? "On" : "Off"); break;
    default: float2string(v, shown); break;
  }
  // In-range values never come near the limit; a host that sends absurd
  // values must still not get more than a display's worth of text.
  shown[kDisplayChars] = 0;
  std::strcpy(text, shown);
}

bool AStereo::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (index < 0 || index >= kNumPrograms) return false;
  CopyText(text, programs_[index].name);
  return true;
}

VstInt32 AStereo::getPlugCategory() { return kPlugCategEffect; }

bool AStereo::getEffectName(char* name) {
  CopyText(name, ProductName());
  return true;
}

bool AStereo::getVendorString(char* text) {
  CopyText(text, VendorName());
  return true;
}

bool AStereo::getProductString(char* text) {
  if (text != nullptr) std::sprintf(text, "%s - %s", VendorName(), ProductName());
  return true;
}

VstInt32 AStereo::getVendorVersion() { return 1000; }
bool AStereo::beginSetProgram() { return true; }
bool AStereo::endSetProgram() { return true; }

void AStereo::RebuildFilters(StereoDsp& dsp, int stages) {
  Guarded("AStereo::RebuildFilters", [&] {
    // A new stage count moves every centre; histories built at the old
    // centres would ring against the new coefficients, loudly.
    if (stages != dsp.stages) {
      ClearHistory(dsp.bandReject);
      ClearHistory(dsp.bandPass);
    }
    const float ratio =
        exact::Exp(exact::Log(kLowestCentreShare) / static_cast<float>(2 * stages + 1));
    for (int ch = 0; ch < 2; ++ch) {
      float f = ch == 0 ? 0.5f : 0.5f * ratio;
      for (int j = 0; j < stages; ++j) {
        SetBandReject(dsp.bandReject, Lane(j, ch), f, kBandwidth);
        f = f * ratio;
        SetBandPass(dsp.bandPass, Lane(j, ch), f, kBandwidth);
        dsp.target[ch][j] = f;
        dsp.step[ch][j] = 1.0f;
        f = f * ratio;
      }
    }
    dsp.stages = stages;
  });
}

void AStereo::DriftUpdate(StereoDsp& dsp, float dynamics) {
  const int n = dsp.stages;
  float centre[2][kMaxStages];
  for (int ch = 0; ch < 2; ++ch) {
    for (int j = 0; j < n; ++j) {
      float bandwidth;
      ReadBandPass(Coefficients(dsp.bandPass, Lane(j, ch)), centre[ch][j], bandwidth);
    }
  }
  SharedRandom random;
  for (int ch = 0; ch < 2; ++ch) {
    float* target = dsp.target[ch];
    float* step = dsp.step[ch];
    for (int m = 1; m < n; ++m) {
      if (std::fabs(target[m] - centre[ch][m]) < std::fabs(step[m])) {
        const int lo = m - 1;
        const int hi = m == n - 1 ? m : m + 1;
        const float r = static_cast<float>(random.Next() & 127);
        target[m] = (r / 128.0f) * (target[hi] - target[lo]) + target[lo];
        step[m] = (target[m] - centre[ch][m]) * dynamics / 20.0f;
      } else {
        const float g = centre[ch][m] + step[m];
        SetBandPass(dsp.bandPass, Lane(m, ch), g, kBandwidth);
        // The other channel rejects exactly this band: the right channel at
        // the same position, the left one position lower down the chain
        // (and not at all for the right channel's last band).
        const int partner = ch == 0 ? m : m + 1;
        if (partner < n) SetBandReject(dsp.bandReject, Lane(partner, 1 - ch), g, kBandwidth);
      }
    }
  }
}

void AStereo::ProcessBlock(StereoDsp& dsp, float* const in[2], float* const out[2],
                           VstInt32 frames) {
  const std::uint32_t generation = changes_.load(std::memory_order_acquire);
  if (generation != dsp.builtFor) {
    dsp.builtFor = generation;
    RebuildFilters(dsp, stageCount_.load(std::memory_order_relaxed));
  }
  // Values a host should never send (not finite, or a Dynamics outside 0..1)
  // would otherwise push NaN or runaway centres into the filter histories for
  // good; the stored value stays as the host sent it.
  const float width = FiniteOrZero(value(kParamWidth));
  const float dry = 1.0f - width;
  const float wet = width;
  const float lw = FiniteOrZero(value(kParamLinearWidth));
  const float dynamics = std::clamp(FiniteOrZero(value(kParamDynamics)), 0.0f, 1.0f);
  dsp.shift.SetDelay(delay_.load(std::memory_order_relaxed));

  KernelBlock block;
  block.stages = dsp.stages;
  block.dry = dry;
  block.wet = wet;
  block.linearWidth = lw;
  block.invert = invert_.load(std::memory_order_relaxed);
  block.reject = &dsp.bandReject;
  block.pass = &dsp.bandPass;
  block.scratch = &dsp.scratch;
  block.delayBuffer = dsp.shift.samples();
  block.delayLength = DelayLine::kLength;
  block.delay = dsp.shift.delay();
  block.delayWrite = dsp.shift.writePosition();
  block.noise[0] = NoiseStateLeft().load(std::memory_order_relaxed);
  block.noise[1] = NoiseStateRight().load(std::memory_order_relaxed);
  block.peak[0] = 0.0f;
  block.peak[1] = 0.0f;

  // The drift runs after the frame on which the countdown, counted across
  // blocks, has run out: the kernels get the stretches between.
  const StereoKernel& kernel = *dsp.kernel;
  for (VstInt32 done = 0; done < frames;) {
    const VstInt32 stretch = std::min(frames - done, dsp.countdown + 1);
    block.in[0] = in[0] + done;
    block.in[1] = in[1] + done;
    block.out[0] = out[0] + done;
    block.out[1] = out[1] + done;
    block.frames = stretch;
    (stretch >= kernel.shortestStretch ? kernel : ScalarKernel()).run(block);
    done += stretch;
    dsp.countdown -= stretch;
    if (dsp.countdown < 0) {
      dsp.countdown = kDriftInterval;
      DriftUpdate(dsp, dynamics);
    }
  }
  NoiseStateLeft().store(block.noise[0], std::memory_order_relaxed);
  NoiseStateRight().store(block.noise[1], std::memory_order_relaxed);
  dsp.shift.setWritePosition(block.delayWrite);
  // Input near the top of the float range can overflow the filters or the
  // mid/side sums. A recursive filter never recovers from an infinity or a
  // NaN in its history, and one in the delay would come out later: start
  // both from silence, as a new stage count does, so that the next block is
  // sound again.
  if (!HistoryIsFinite(dsp.bandReject) || !HistoryIsFinite(dsp.bandPass) ||
      !dsp.shift.RecentAreFinite(frames)) {
    ClearHistory(dsp.bandReject);
    ClearHistory(dsp.bandPass);
    dsp.shift.Reset();
  }
  const float peakL = block.peak[0];
  const float peakR = block.peak[1];

  if (stereoEditor_ != nullptr && stereoEditor_->ViewsReady()) {
    const float rate = getSampleRate();
    const float seconds = rate > 0.0f ? static_cast<float>(frames) / rate : 0.0f;
    stereoEditor_->SetOutputLevels(peakL, peakR, std::isfinite(seconds) ? seconds : 0.0f);
  }
}

void AStereo::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  Guarded("AStereo::processReplacing", [&] {
    if (inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
        outputs[0] == nullptr || outputs[1] == nullptr) {
      return;
    }
    const VstInt32 frames = std::max<VstInt32>(sampleFrames, 0);
    if (dsp_ == nullptr) {
      std::fill_n(outputs[0], frames, 0.0f);
      std::fill_n(outputs[1], frames, 0.0f);
      return;
    }
    ProcessBlock(*dsp_, inputs, outputs, frames);
  });
}

void AStereo::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
      outputs[0] == nullptr || outputs[1] == nullptr) {
    return;
  }
  for (VstInt32 i = 0; i < sampleFrames; ++i) {
    const float savedL = outputs[0][i];
    const float savedR = outputs[1][i];
    float* in[2] = {inputs[0] + i, inputs[1] + i};
    float* out[2] = {outputs[0] + i, outputs[1] + i};
    processReplacing(in, out, 1);
    outputs[0][i] += savedL;
    outputs[1][i] += savedR;
  }
}

}  // namespace panoravell
