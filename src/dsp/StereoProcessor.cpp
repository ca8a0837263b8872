#include "dsp/StereoProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/Assert.h"
#include "dsp/ExactMath.h"
#include "dsp/StereoNoise.h"

namespace panoravell {
namespace {

/// Every band is this narrow (fraction of the sample rate): a few hertz at
/// usual rates, so the combs colour the image rather than the tone.
constexpr float kBandwidth = 0.001f;
/// The lowest band centre ends at 0.5 * ratio^(2N+1) = 0.0025, about 110 Hz at 44.1 kHz.
constexpr float kLowestCentreShare = 0.005f;
constexpr std::int32_t kMaxShift = DelayLine::kMaxDelay;
/// Long enough that a polarity flip or a jump of the delay tap does not tick
/// on low tones, short enough that a knob still answers at once.
constexpr float kFadeSeconds = 0.02f;
/// Rates a host should never give fall back to this one for the fade length.
constexpr float kUsualRate = 44100.0f;
constexpr float kHighestRate = 768000.0f;

constexpr StereoProgram kFactoryPrograms[kFactoryProgramCount] = {
    {"On The Perc", {1.0f, 0.88889f, 1.0f, 0.0f, 0.0f, 0.0f}},
    {"Pads Only", {1.0f, 0.66667f, 1.0f, 1.0f, 0.67844f, 1.0f}},
    {"Phased Out", {0.0f, 0.77778f, 0.05199f, 1.0f, 0.0f, 0.0f}},
    {"Spectral Shifter", {1.0f, 0.77778f, 0.5f, 0.0f, 0.0f, 1.0f}},
    {"Subtle", {0.6155f, 0.44444f, 0.7598f, 0.0f, 0.0f, 0.3458f}},
    {"Tweak", {1.0f, 0.11111f, 0.84511f, 0.0f, 0.0575f, 0.0f}},
    {"Up To 11", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {"Wide & Compatible", {1.0f, 0.88889f, 1.0f, 0.0f, 0.0f, 0.25124f}},
    {"Wider Shifter", {1.0f, 0.77778f, 1.0f, 1.0f, 0.0f, 1.0f}},
};

constexpr StereoProgram kDefaultProgram = {"Default", {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}};

int Lane(int stage, int channel) { return 2 * stage + channel; }

/// A program name cut to 24 characters.
void CopyName(char (&slot)[sizeof(StereoProgram::name)], const char* name) {
  const std::size_t length = strnlen(name, kProgramNameChars);
  std::memcpy(slot, name, length);
  slot[length] = 0;
}

std::uint32_t Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

bool IsFinite(float v) { return (Bits(v) & 0x7F800000u) != 0x7F800000u; }

/// Bit for bit: a value the path runs with and one that merely compares
/// equal to it (0 and -0) are not the same setting.
bool SameSetting(const PathSetting& a, const PathSetting& b) {
  return a.stages == b.stages && a.invert == b.invert && a.delay == b.delay &&
         Bits(a.width) == Bits(b.width) && Bits(a.linearWidth) == Bits(b.linearWidth) &&
         Bits(a.dynamics) == Bits(b.dynamics);
}

std::int32_t FadeFramesFor(float rate) {
  if (!(rate > 0.0f && rate <= kHighestRate)) rate = kUsualRate;
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate * kFadeSeconds)));
}

/// Share of the new path at a frame of a fade: 0 before it starts, rising in
/// equal steps to exactly 1 at its last frame and after.
float Ramp(std::int32_t frame, std::int32_t length) {
  if (frame < 0) return 0.0f;
  if (frame >= length - 1) return 1.0f;
  return static_cast<float>(frame + 1) / static_cast<float>(length);
}

/// Loads the coefficients of stages bands at their home centres and restarts
/// the drift from there.
void RebuildFilters(SignalPath& path, int stages) {
  Guarded("StereoProcessor::RebuildFilters", [&] {
    // A new stage count moves every centre; histories built at the old
    // centres would ring against the new coefficients, loudly.
    if (stages != path.setting.stages) {
      ClearHistory(path.bandReject);
      ClearHistory(path.bandPass);
    }
    const float ratio =
        exact::Exp(exact::Log(kLowestCentreShare) / static_cast<float>(2 * stages + 1));
    for (int ch = 0; ch < 2; ++ch) {
      float f = ch == 0 ? 0.5f : 0.5f * ratio;
      for (int j = 0; j < stages; ++j) {
        SetBandReject(path.bandReject, Lane(j, ch), f, kBandwidth);
        f = f * ratio;
        SetBandPass(path.bandPass, Lane(j, ch), f, kBandwidth);
        path.target[ch][j] = f;
        path.step[ch][j] = 1.0f;
        f = f * ratio;
      }
    }
  });
}

void DriftUpdate(SignalPath& path, std::uint32_t& random) {
  const int n = path.setting.stages;
  const float dynamics = path.setting.dynamics;
  float centre[2][kMaxStages];
  for (int ch = 0; ch < 2; ++ch) {
    for (int j = 0; j < n; ++j) {
      float bandwidth;
      ReadBandPass(Coefficients(path.bandPass, Lane(j, ch)), centre[ch][j], bandwidth);
    }
  }
  for (int ch = 0; ch < 2; ++ch) {
    float* target = path.target[ch];
    float* step = path.step[ch];
    for (int m = 1; m < n; ++m) {
      if (std::fabs(target[m] - centre[ch][m]) < std::fabs(step[m])) {
        const int lo = m - 1;
        const int hi = m == n - 1 ? m : m + 1;
        const float r = static_cast<float>(RandomStep(random) & 127);
        target[m] = (r / 128.0f) * (target[hi] - target[lo]) + target[lo];
        step[m] = (target[m] - centre[ch][m]) * dynamics / 20.0f;
      } else {
        const float g = centre[ch][m] + step[m];
        SetBandPass(path.bandPass, Lane(m, ch), g, kBandwidth);
        // The other channel rejects exactly this band: the right channel at
        // the same position, the left one position lower down the chain
        // (and not at all for the right channel's last band).
        const int partner = ch == 0 ? m : m + 1;
        if (partner < n) SetBandReject(path.bandReject, Lane(partner, 1 - ch), g, kBandwidth);
      }
    }
  }
}

/// One stretch of frames through one path: the kernel between drift updates.
/// noise holds the generator states to draw from and leaves them advanced.
void RunPath(SignalPath& path, const StereoKernel& kernel, KernelScratch& scratch,
             const float* const in[2], float* const out[2], std::int32_t frames,
             std::uint32_t noise[2], DriftRandom& random, BlockPeaks& peaks) {
  const PathSetting& s = path.setting;
  KernelBlock block;
  block.stages = s.stages;
  block.dry = 1.0f - s.width;
  block.wet = s.width;
  block.linearWidth = s.linearWidth;
  block.invert = s.invert;
  block.reject = &path.bandReject;
  block.pass = &path.bandPass;
  block.scratch = &scratch;
  block.delayBuffer = path.shift.samples();
  block.delayLength = DelayLine::kLength;
  block.delay = path.shift.delay();
  block.delayWrite = path.shift.writePosition();
  block.noise[0] = noise[0];
  block.noise[1] = noise[1];
  block.peak[0] = peaks.left;
  block.peak[1] = peaks.right;

  // The drift runs after the frame on which the countdown, counted across
  // blocks, has run out: the kernels get the stretches between.
  for (std::int32_t done = 0; done < frames;) {
    const std::int32_t stretch = std::min(frames - done, path.countdown + 1);
    block.in[0] = in[0] + done;
    block.in[1] = in[1] + done;
    block.out[0] = out[0] + done;
    block.out[1] = out[1] + done;
    block.frames = stretch;
    (stretch >= kernel.shortestStretch ? kernel : ScalarKernel()).run(block);
    done += stretch;
    path.countdown -= stretch;
    if (path.countdown < 0) {
      path.countdown = kDriftInterval;
      if (random.shared != nullptr) {
        std::uint32_t state = random.shared->load(std::memory_order_relaxed);
        DriftUpdate(path, state);
        random.shared->store(state, std::memory_order_relaxed);
      } else {
        DriftUpdate(path, random.own);
      }
    }
  }
  noise[0] = block.noise[0];
  noise[1] = block.noise[1];
  path.shift.setWritePosition(block.delayWrite);
  peaks.left = block.peak[0];
  peaks.right = block.peak[1];

  // Input near the top of the float range can overflow the filters or the
  // mid/side sums. A recursive filter never recovers from an infinity or a
  // NaN in its history, and one in the delay would come out later: start
  // both from silence, as a new stage count does, so that the next block is
  // sound again. Every filter's last output reaches the last left sample
  // through the mid signal, so that sample tells of them all.
  if (frames > 0 && (!IsFinite(out[0][frames - 1]) || !path.shift.RecentAreFinite(frames))) {
    ClearHistory(path.bandReject);
    ClearHistory(path.bandPass);
    path.shift.Reset();
  }
}

}  // namespace

const StereoProgram& FactoryProgram(int index) { return kFactoryPrograms[index]; }

int StageCountFor(float resolution) {
  const float x = resolution * 9.0f + 1.0f;
  if (!(x >= 1.0f)) return 1;
  if (x >= static_cast<float>(kMaxStages)) return kMaxStages;
  return static_cast<int>(x);
}

std::int32_t ShiftDelayFor(float shift) {
  const float x = shift * static_cast<float>(kMaxShift);
  if (!(x >= 0.0f)) return 0;
  if (x >= static_cast<float>(kMaxShift)) return kMaxShift;
  return static_cast<std::int32_t>(x);
}

StereoProcessor::StereoProcessor() : fadeFrames_(FadeFramesFor(kUsualRate)) {
  std::fill(std::begin(programs_), std::end(programs_), kDefaultProgram);
  std::copy(std::begin(kFactoryPrograms), std::end(kFactoryPrograms), programs_);
}

StereoProcessor::~StereoProcessor() = default;

void StereoProcessor::CreateSignalPath() {
  dsp_ = std::make_unique<StereoDsp>();
  dsp_->kernel = &ProcessKernel();
}

void StereoProcessor::UseKernel(const StereoKernel& kernel) {
  if (dsp_ != nullptr) dsp_->kernel = &kernel;
}

float StereoProcessor::Value(int index) const {
  if (index < 0 || index >= kNumParams) return 0.0f;
  const int program = current_.load(std::memory_order_relaxed);
  return std::atomic_ref<const float>(programs_[program].values[index])
      .load(std::memory_order_relaxed);
}

void StereoProcessor::StoreValue(int index, float value) {
  if (index < 0 || index >= kNumParams) return;
  const int program = current_.load(std::memory_order_relaxed);
  std::atomic_ref<float>(programs_[program].values[index]).store(value, std::memory_order_relaxed);
}

void StereoProcessor::ApplyValues() {
  const int stages = StageCountFor(Value(kParamResolution));
  StoreValue(kParamResolution, NormalisedStages(stages));
  stageCount_.store(stages, std::memory_order_relaxed);
  invert_.store(Value(kParamInvert) > 0.5f, std::memory_order_relaxed);
  delay_.store(ShiftDelayFor(Value(kParamShift)), std::memory_order_relaxed);
  changes_.fetch_add(1, std::memory_order_release);
}

void StereoProcessor::SetParameter(int index, float value) {
  if (index < 0 || index >= kNumParams) return;
  StoreValue(index, value);
  ApplyValues();
}

bool StereoProcessor::SelectProgram(int index) {
  if (index < 0 || index >= kNumPrograms) return false;
  current_.store(index, std::memory_order_relaxed);
  return true;
}

void StereoProcessor::SetProgramName(const char* name) {
  if (name == nullptr) return;
  CopyName(programs_[current_.load(std::memory_order_relaxed)].name, name);
}

void StereoProcessor::StoreProgram(int index, const StereoProgram& program) {
  if (index < 0 || index >= kNumPrograms) return;
  StereoProgram& slot = programs_[index];
  CopyName(slot.name, program.name);
  for (int i = 0; i < kNumParams; ++i) {
    std::atomic_ref<float>(slot.values[i]).store(program.values[i], std::memory_order_relaxed);
  }
}

StereoProgram StereoProcessor::ReadProgram(int index) const {
  StereoProgram copy{};
  if (index < 0 || index >= kNumPrograms) return copy;
  const StereoProgram& slot = programs_[index];
  CopyName(copy.name, slot.name);
  for (int i = 0; i < kNumParams; ++i) {
    copy.values[i] = std::atomic_ref<const float>(slot.values[i]).load(std::memory_order_relaxed);
  }
  return copy;
}

void StereoProcessor::SetSampleRate(float rate) {
  fadeFrames_.store(FadeFramesFor(rate), std::memory_order_relaxed);
}

PathSetting StereoProcessor::DerivedSetting() const {
  // Values a host should never send (not finite, or a Dynamics outside 0..1)
  // would otherwise push NaN or runaway centres into the filter histories for
  // good; the stored value stays as the host sent it.
  PathSetting s;
  s.stages = stageCount_.load(std::memory_order_relaxed);
  s.invert = invert_.load(std::memory_order_relaxed);
  s.delay = delay_.load(std::memory_order_relaxed);
  s.width = FiniteOrZero(Value(kParamWidth));
  s.linearWidth = FiniteOrZero(Value(kParamLinearWidth));
  s.dynamics = std::clamp(FiniteOrZero(Value(kParamDynamics)), 0.0f, 1.0f);
  return s;
}

void StereoProcessor::ApplySetting(SignalPath& path, const PathSetting& setting) {
  RebuildFilters(path, setting.stages);
  path.setting = setting;
  path.shift.SetDelay(setting.delay);
}

void StereoProcessor::CheckForChange(StereoDsp& dsp) {
  // Read before it is cleared: an exchange on every block would cost more
  // than the one-frame blocks of the accumulating call can carry.
  const bool restart = restart_.load(std::memory_order_relaxed) &&
                       restart_.exchange(false, std::memory_order_acquire);
  if (restart) {
    ClearHistory(dsp.main.bandReject);
    ClearHistory(dsp.main.bandPass);
    dsp.main.shift.Reset();
    dsp.fade = Fade{};
  }
  const std::uint32_t generation = changes_.load(std::memory_order_acquire);
  if (dsp.started && generation == dsp.checkedFor) return;
  dsp.checkedFor = generation;
  const PathSetting setting = DerivedSetting();
  if (!dsp.started) {
    dsp.started = true;
    ApplySetting(dsp.main, setting);
    return;
  }
  // A value sent again as it is changes nothing: the bands go on drifting.
  if (SameSetting(setting, dsp.main.setting)) return;
  if (restart) {
    // Nothing sounds yet that the change could cut off.
    ApplySetting(dsp.main, setting);
    return;
  }

  Fade& fade = dsp.fade;
  const DriftRandom random{nullptr, RandomState().load(std::memory_order_relaxed)};
  if (fade.from < 0) {
    dsp.ghosts[0] = dsp.main;
    dsp.ghostRandom[0] = random;
    fade = Fade{0, -1, 0, FadeFrames()};
  } else if (fade.to < 0) {
    // The output is on its way to the main path: that way goes on to the
    // main path as it stands, and the change waits for the next fade.
    const std::int32_t spare = 1 - fade.from;
    dsp.ghosts[spare] = dsp.main;
    dsp.ghostRandom[spare] = random;
    fade.to = spare;
  }
  ApplySetting(dsp.main, setting);
}

bool StereoProcessor::Process(const float* const inputs[2], float* const outputs[2],
                              std::int32_t frames, BlockPeaks& peaks) {
  peaks = BlockPeaks{};
  if (inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
      outputs[0] == nullptr || outputs[1] == nullptr) {
    return false;
  }
  frames = std::max<std::int32_t>(frames, 0);
  if (dsp_ == nullptr) {
    std::fill_n(outputs[0], frames, 0.0f);
    std::fill_n(outputs[1], frames, 0.0f);
    return false;
  }
  CheckForChange(*dsp_);
  RunPaths(*dsp_, inputs, outputs, frames, peaks);
  return true;
}

void StereoProcessor::RunPaths(StereoDsp& dsp, const float* const in[2], float* const out[2],
                               std::int32_t frames, BlockPeaks& peaks) {
  const StereoKernel& kernel = *dsp.kernel;
  std::uint32_t noise[2] = {NoiseStateLeft().load(std::memory_order_relaxed),
                            NoiseStateRight().load(std::memory_order_relaxed)};
  DriftRandom shared{&RandomState()};
  float peakL = 0.0f;
  float peakR = 0.0f;
  for (std::int32_t done = 0; done < frames;) {
    Fade& fade = dsp.fade;
    const std::int32_t toDelay =
        fade.to < 0 ? dsp.main.setting.delay : dsp.ghosts[fade.to].setting.delay;
    // The right channel reaches the new setting only once the delay has
    // carried it out: its glide starts that much later.
    const std::int32_t length = fade.length;
    const std::int32_t end = toDelay + length;
    std::int32_t chunk = std::min({frames - done, StereoDsp::kFadeChunk, end - fade.frames});
    if (fade.from < 0) chunk = frames - done;

    const float* at[2] = {in[0] + done, in[1] + done};
    float* mainOut[2] = {out[0] + done, out[1] + done};
    if (fade.from < 0) {
      BlockPeaks alone{peakL, peakR};
      RunPath(dsp.main, kernel, dsp.scratch, at, mainOut, chunk, noise, shared, alone);
      peakL = alone.left;
      peakR = alone.right;
      done += chunk;
      continue;
    }
    BlockPeaks unused;

    // The ghosts run first: a host may hand the same buffers in and out,
    // and the main path's output would overwrite the input they read. Every
    // path draws the same noise; only the main path's draws count.
    float* const fromOut[2] = {dsp.ghostOut[0][0], dsp.ghostOut[0][1]};
    float* const toOut[2] = {dsp.ghostOut[1][0], dsp.ghostOut[1][1]};
    std::uint32_t copy[2] = {noise[0], noise[1]};
    RunPath(dsp.ghosts[fade.from], kernel, dsp.scratch, at, fromOut, chunk, copy,
            dsp.ghostRandom[fade.from], unused);
    if (fade.to >= 0) {
      copy[0] = noise[0];
      copy[1] = noise[1];
      RunPath(dsp.ghosts[fade.to], kernel, dsp.scratch, at, toOut, chunk, copy,
              dsp.ghostRandom[fade.to], unused);
    }
    RunPath(dsp.main, kernel, dsp.scratch, at, mainOut, chunk, noise, shared, unused);
    float* const* target = fade.to >= 0 ? toOut : mainOut;
    for (std::int32_t i = 0; i < chunk; ++i) {
      const float gl = Ramp(fade.frames + i, length);
      const float gr = Ramp(fade.frames + i - toDelay, length);
      // Once a share reaches 1 the target's own sample goes out, exactly;
      // a path that overflowed is not worth fading from.
      const float l = gl >= 1.0f || !IsFinite(fromOut[0][i])
                          ? target[0][i]
                          : (1.0f - gl) * fromOut[0][i] + gl * target[0][i];
      const float r = gr >= 1.0f || !IsFinite(fromOut[1][i])
                          ? target[1][i]
                          : (1.0f - gr) * fromOut[1][i] + gr * target[1][i];
      mainOut[0][i] = l;
      mainOut[1][i] = r;
      peakL = std::max(peakL, std::fabs(l));
      peakR = std::max(peakR, std::fabs(r));
    }
    fade.frames += chunk;
    done += chunk;
    if (fade.frames >= end) {
      // The path faded to sounds alone now: a ghost target becomes the one
      // the output fades from on its way to the main path.
      fade = fade.to < 0 ? Fade{} : Fade{fade.to, -1, 0, FadeFrames()};
    }
  }
  NoiseStateLeft().store(noise[0], std::memory_order_relaxed);
  NoiseStateRight().store(noise[1], std::memory_order_relaxed);
  peaks.left = peakL;
  peaks.right = peakR;
}

}  // namespace panoravell
