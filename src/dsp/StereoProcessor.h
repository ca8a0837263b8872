// The stereo-image processor, free of any plug-in format: the six
// parameters, the twenty program slots and the signal path (complementary
// band combs, mid/side width, polarity, delay), with click-free changes.
// Each plug-in format wraps one; nothing here knows a host or an editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/RecursiveFilter.h"
#include "dsp/StereoKernel.h"

namespace panoravell {

enum StereoParameter : std::int32_t {
  kParamWidth = 0,
  kParamResolution,
  kParamLinearWidth,
  kParamInvert,
  kParamShift,
  kParamDynamics,
  kNumParams
};

constexpr std::int32_t kNumPrograms = 20;
constexpr int kProgramNameChars = 24;
constexpr int kFactoryProgramCount = 9;

/// One program slot: a name of at most 24 characters and the six values.
/// Values are read and written through std::atomic_ref: the host may set them
/// on one thread while the audio thread reads them.
struct StereoProgram {
  char name[28];
  float values[kNumParams];
};

/// The factory programs, in slot order.
const StereoProgram& FactoryProgram(int index);

/// Stage count for a Resolution value; any value, even NaN, lands in 1..10.
int StageCountFor(float resolution);
/// The Resolution value of a whole stage count (1..10).
inline float NormalisedStages(int stages) { return static_cast<float>(stages - 1) / 9.0f; }
/// Right-channel delay for a Shift value; any value, even NaN, lands in 0..1024.
std::int32_t ShiftDelayFor(float shift);

/// What one signal path runs with, as derived from the six values.
struct PathSetting {
  std::int32_t stages = 1;
  bool invert = false;
  std::int32_t delay = 0;
  float width = 0.0f;
  float linearWidth = 0.0f;
  /// 0..1.
  float dynamics = 0.0f;
};

/// One whole signal path: both channels' filters, the right channel's delay
/// and the band drift.
struct SignalPath {
  /// The chain of band-reject filters and the parallel band-pass filters,
  /// stage j of channel ch in lane 2 * j + ch.
  FilterBank bandReject;
  FilterBank bandPass;
  DelayLine shift;
  /// Where each band-pass centre is heading, as a fraction of the sample rate.
  float target[2][kMaxStages] = {};
  /// Per-update frequency increment of each band-pass centre.
  float step[2][kMaxStages] = {};
  /// Frames left until the next drift update.
  std::int32_t countdown = 0;
  PathSetting setting;
};

/// Where the output stands between the path it fades from and the one it
/// fades to. Every change of setting lets the path that was sounding run on
/// as a ghost while the output glides to the new one.
struct Fade {
  /// The ghost faded from; -1 when no fade runs.
  std::int32_t from = -1;
  /// The ghost faded to, or -1 for the main path. A ghost target is the main
  /// path as it was before a change that came while a fade was running: the
  /// main path takes that change at once, unheard, and the output reaches it
  /// by a second fade once the first has ended.
  std::int32_t to = -1;
  /// Frames since the fade started.
  std::int32_t frames = 0;
  /// Frames the fade takes: the length at the rate it started at.
  std::int32_t length = 0;
};

/// Where a path's band drift draws its random numbers: the generator every
/// effect of the process shares, or a copy of its own.
struct DriftRandom {
  std::atomic<std::uint32_t>* shared = nullptr;
  std::uint32_t own = 0;
};

/// Everything the audio thread owns.
struct StereoDsp {
  static constexpr int kGhosts = 2;
  /// Frames mixed at a time while a fade runs.
  static constexpr int kFadeChunk = 256;

  /// The signal path as if every change had been applied at once: the state
  /// it keeps is exactly that of a path without fades.
  SignalPath main;
  SignalPath ghosts[kGhosts];
  /// Each ghost draws its drift from a copy of the shared generator, so that
  /// the main path's draws stay as they would be without it.
  DriftRandom ghostRandom[kGhosts];
  Fade fade;
  /// The parameter change generation the main path was last checked against.
  std::uint32_t checkedFor = 0;
  /// False until the first block has set the main path up.
  bool started = false;
  /// Runs the stretches between drift updates; chosen for the processor.
  const StereoKernel* kernel = nullptr;
  KernelScratch scratch;
  alignas(64) float ghostOut[kGhosts][2][kFadeChunk];
};

/// The block's output peaks, for meters.
struct BlockPeaks {
  float left = 0.0f;
  float right = 0.0f;
};

/// Threads: Process() runs on the audio thread; the
/// parameter and program operations may come from any thread, also while a
/// block is processed. Parameter changes reach the audio thread through
/// atomics: the calling thread stores the values and derived switches and
/// bumps a generation; the audio thread applies them at the start of its next
/// block, so that a block never runs on a half-built set of coefficients.
class StereoProcessor {
 public:
  /// Fills the program bank (factory programs, then "Default") and makes
  /// program 0 current without applying it.
  StereoProcessor();
  ~StereoProcessor();
  StereoProcessor(const StereoProcessor&) = delete;
  StereoProcessor& operator=(const StereoProcessor&) = delete;

  /// Creates the audio thread's state; throws std::bad_alloc when it cannot
  /// be had, for the caller to report and refuse the instance. Until then,
  /// and after a failure, Process() writes silence.
  void CreateSignalPath();
  void ReleaseSignalPath() { dsp_.reset(); }

  /// The current program's value; 0 for an index out of range. Any thread.
  float Value(int index) const;
  /// Stores a value into the current program as it is (no clamping). Any thread.
  void StoreValue(int index, float value);
  /// Derives stage count, polarity and delay from the current values, writes
  /// Resolution back as its whole stage count, and has the audio thread take
  /// the values at its next block. Any thread.
  void ApplyValues();
  /// StoreValue, then ApplyValues.
  void SetParameter(int index, float value);

  int CurrentProgram() const { return current_.load(std::memory_order_relaxed); }
  /// Makes a slot current without applying its values; false for an index
  /// out of range.
  bool SelectProgram(int index);
  const StereoProgram& Program(int index) const { return programs_[index]; }
  /// A copy of a slot, its values read as atomics: any thread.
  StereoProgram ReadProgram(int index) const;
  /// Renames the current program, cut to 24 characters.
  void SetProgramName(const char* name);
  /// The slot's name and values, as a whole (no program is applied).
  void StoreProgram(int index, const StereoProgram& program);

  /// Stage count and polarity as last derived (for displays; any thread).
  int StageCount() const { return stageCount_.load(std::memory_order_relaxed); }
  bool Inverted() const { return invert_.load(std::memory_order_relaxed); }

  /// The sample rate, for the fade length. Any thread; takes effect at the
  /// next fade.
  void SetSampleRate(float rate);
  /// Frames a fade takes at the current rate.
  std::int32_t FadeFrames() const { return fadeFrames_.load(std::memory_order_relaxed); }

  /// Lets the effect start again from silence, as a new one does: clears the
  /// delay and the filter histories (drift and noise go on) before the next
  /// block. Any thread.
  void Restart() { restart_.store(true, std::memory_order_release); }

  /// Audio thread: overwrites the outputs; false when it could not run
  /// (null channel pointers, which get nothing, or no signal path, which
  /// gives silence). Frames below 0 count as 0.
  bool Process(const float* const inputs[2], float* const outputs[2], std::int32_t frames,
               BlockPeaks& peaks);

  /// The audio thread's state; null if it could not be created. Read it only
  /// while no block is being processed.
  const StereoDsp* dsp() const { return dsp_.get(); }
  /// For tests and benchmarks: runs blocks through the given kernel (one the
  /// processor can run) instead of the process's choice. Call it only while
  /// no block is being processed.
  void UseKernel(const StereoKernel& kernel);

 private:
  PathSetting DerivedSetting() const;
  /// Takes a change of setting at the start of a block: the main path at
  /// once, the output by a fade.
  void CheckForChange(StereoDsp& dsp);
  void ApplySetting(SignalPath& path, const PathSetting& setting);
  /// Runs the main path, and while a fade lasts the ghosts with it.
  void RunPaths(StereoDsp& dsp, const float* const in[2], float* const out[2],
                std::int32_t frames, BlockPeaks& peaks);

  StereoProgram programs_[kNumPrograms];
  /// Index of the program whose values are live.
  std::atomic<std::int32_t> current_{0};
  std::atomic<std::int32_t> stageCount_{1};
  std::atomic<bool> invert_{false};
  std::atomic<std::int32_t> delay_{0};
  /// Bumped by every ApplyValues; the audio thread compares when it moves.
  std::atomic<std::uint32_t> changes_{0};
  std::atomic<std::int32_t> fadeFrames_;
  std::atomic<bool> restart_{false};
  std::unique_ptr<StereoDsp> dsp_;
};

}  // namespace panoravell
