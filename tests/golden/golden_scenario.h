// The fixed session that the golden output pins: one fresh effect per factory
// program, a deterministic stereo input cut into blocks of awkward sizes, and
// parameter changes between blocks. The generator and the test run exactly
// this, the generator on the reference, the test on the plug-in.
//
// The noise and the drift's random generator carry over from one effect to
// the next, so the whole session must run once, from the start, in a process
// that has processed nothing before.
#pragma once

#include <cstdint>
#include <vector>

namespace panoravell::golden {

/// What the session needs from an effect implementation.
class ScenarioEffect {
 public:
  virtual ~ScenarioEffect() = default;
  /// Creates a fresh effect (program 0 current) ready for blocks of up to
  /// maxBlockSize frames.
  virtual void Create(int maxBlockSize) = 0;
  virtual void SelectProgram(int program) = 0;
  virtual void SetParameter(int index, float value) = 0;
  virtual void ProcessReplacing(float** inputs, float** outputs, int frames) = 0;
  virtual void Close() = 0;
};

inline constexpr int kScenarioPrograms = 9;
inline constexpr int kScenarioMaxBlock = 4096;

/// One program's output, left and right interleaved frame by frame.
using ScenarioOutput = std::vector<float>;

/// Runs the whole session and returns one output per program 0..8. Output
/// buffers are pre-filled with a NaN before every block and checked for
/// writes past the block; a stray write makes the run throw std::runtime_error.
std::vector<ScenarioOutput> RunScenario(ScenarioEffect& effect);

/// The same session on the reference (stereo_reference.h), starting from the
/// reference's process-wide state as at library load; may run any number of
/// times.
std::vector<ScenarioOutput> RunScenarioOnReference();

/// Frames first..end-1 of the session.
struct FrameRange {
  int first;
  int end;
};

/// Where the plug-in may still be fading after the session's parameter
/// changes, if each change settles within settleFrames: from every change
/// to settleFrames after it, overlapping windows merged. Everywhere else the
/// plug-in's output is the reference's, bit for bit.
std::vector<FrameRange> ChangeWindows(int settleFrames);

std::uint32_t FloatBits(float value);

/// 64-bit FNV-1a over the little-endian bit patterns of the samples.
std::uint64_t HashOutput(const ScenarioOutput& output);

}  // namespace panoravell::golden
