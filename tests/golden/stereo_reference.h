// A deliberately plain model of the effect's signal path, written from the
// product description rather than from src/dsp, so that the golden test
// compares two independent implementations. Nothing here is optimised: each
// float operation is written out in the order the description gives it, so
// that every intermediate is rounded to float32 exactly where the plug-in
// rounds it.
//
// Like the plug-in, the anti-denormal noise and the random generator behind
// the drift are process-wide: every StereoReference in a process draws from
// the same two noise states and the same random state, which start as after
// the library is loaded. ResetProcessState() puts them back there.
#pragma once

#include <array>
#include <cstdint>

namespace panoravell::golden {

/// Direct-form recursive filter with six-slot circular histories.
class RecursiveFilter {
 public:
  /// The effect uses two of each.
  explicit RecursiveFilter(int forwardTaps = 2, int feedbackTaps = 2);

  void Reset();
  void ClearHistory();
  float Tick(float x);
  void SetBandPass(float f, float w);
  void SetBandReject(float f, float w);
  void ReadBandPass(float& f, float& w) const;

 private:
  std::array<float, 6> inputs_{};
  int forwardTaps_ = 0;
  std::array<float, 6> b_{};
  std::array<float, 6> outputs_{};
  int feedbackTaps_ = 0;
  /// a[j] multiplies the output j samples back and is added, not subtracted.
  std::array<float, 6> a_{};
  int position_ = 0;
};

/// Circular buffer of 10241 samples with an integer delay.
class DelayLine {
 public:
  static constexpr int kSize = 10241;

  DelayLine();
  void Reset();
  void SetDelay(int samples) { delay_ = samples; }
  float Tick(float x);

 private:
  int delay_ = 0;
  std::array<float, kSize> buffer_{};
  int writePosition_ = 0;
};

/// The two process-wide anti-denormal noise generators.
class NoiseSource {
 public:
  static float NextLeft() { return Next(left_); }
  static float NextRight() { return Next(right_); }
  static void Reset();

 private:
  static float Next(std::uint32_t& state);
  static std::uint32_t left_;
  static std::uint32_t right_;
};

/// The process-wide integer generator standing behind the drift's rand().
class RandomSource {
 public:
  /// 0..0x7FFF.
  static int Next();
  static void Reset();

 private:
  static std::uint32_t state_;
};

/// Puts the noise and random states back to their values at library load.
void ResetProcessState();

struct FactoryProgram {
  const char* name;
  float values[6];
};

/// The nine factory programs in slot order.
extern const std::array<FactoryProgram, 9> kFactoryPrograms;

/// The effect object as far as its audio is concerned: the program bank, the
/// parameter mapping, ParameterChanged and processReplacing with the drift.
/// A new object has program 0 current and applied, as after construction.
class StereoReference {
 public:
  static constexpr int kPrograms = 20;
  static constexpr int kParameters = 6;

  StereoReference();

  void setParameter(int index, float value);
  float getParameter(int index) const;
  /// Makes program current and re-applies its six values in order.
  void setProgram(int program);
  void processReplacing(const float* const* inputs, float* const* outputs, int frames);

 private:
  struct Program {
    float values[kParameters];
  };

  void ParameterChanged();
  void DriftUpdate();
  float* Values() { return programs_[currentProgram_].values; }

  std::array<Program, kPrograms> programs_{};
  int currentProgram_ = 0;
  int stages_ = 1;
  /// The stage count the previous block ran with.
  int blockStages_ = 1;
  /// [channel][position]; channel 0 is left.
  RecursiveFilter bandReject_[2][10];
  RecursiveFilter bandPass_[2][10];
  DelayLine shift_;
  float targets_[2][10] = {};
  float steps_[2][10] = {};
  bool invert_ = false;
  int countdown_ = 0;
};

}  // namespace panoravell::golden
