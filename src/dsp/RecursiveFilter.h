// The two signal-processing building blocks of the effect: a short recursive
// filter with loaders for a narrow band-pass and band-reject response, and a
// fixed-size delay line. Frequencies are fractions of the sample rate
// (0.5 is Nyquist). Plain objects: no allocation, no locking, one owner.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/StereoKernel.h"

namespace panoravell {

/// The five coefficients of a two-pole filter, in the order they are applied.
struct TwoPoleCoefficients {
  float b0, b1, b2, a1, a2;
};

TwoPoleCoefficients BandPassCoefficients(float centre, float bandwidth);
TwoPoleCoefficients BandRejectCoefficients(float centre, float bandwidth);
/// Recovers centre and bandwidth from band-pass or band-reject coefficients.
void ReadBandPass(const TwoPoleCoefficients& c, float& centre, float& bandwidth);

/// One lane of a filter bank (lane 2 * stage + channel): loading new
/// coefficients keeps the lane's history.
void SetBandPass(FilterBank& bank, int lane, float centre, float bandwidth);
void SetBandReject(FilterBank& bank, int lane, float centre, float bandwidth);
TwoPoleCoefficients Coefficients(const FilterBank& bank, int lane);
/// Clears every lane's inputs and outputs; coefficients stay.
void ClearHistory(FilterBank& bank);
/// False once any lane's history holds an infinity or a NaN: a recursive
/// filter never leaves that state by itself.
bool HistoryIsFinite(const FilterBank& bank);
/// One sample through one lane, as the kernels step it. Inline: the scalar
/// kernel calls it up to 40 times a frame.
inline float Tick(FilterBank& bank, int lane, float x) {
  float acc = x * bank.b0[lane];
  acc = bank.b1[lane] * bank.x1[lane] + acc;
  acc = bank.b2[lane] * bank.x2[lane] + acc;
  acc = bank.a1[lane] * bank.y1[lane] + acc;
  acc = bank.a2[lane] * bank.y2[lane] + acc;
  bank.x2[lane] = bank.x1[lane];
  bank.x1[lane] = x;
  bank.y2[lane] = bank.y1[lane];
  bank.y1[lane] = acc;
  return acc;
}

class RecursiveFilter {
 public:
  static constexpr int kMaxTaps = 5;

  RecursiveFilter(int forwardTaps, int feedbackTaps);
  /// The effect's shape: two forward and two feedback taps.
  RecursiveFilter() : RecursiveFilter(2, 2) {}

  /// Clears coefficients, histories and position.
  void Reset();
  /// One sample through the filter. Inline: the effect calls it up to 40
  /// times a frame.
  float Tick(float x) {
    float acc = x * b_[0];
    int k = position_;
    for (int i = 1; i <= forwardTaps_; ++i) {
      acc = b_[i] * in_[k] + acc;
      k = k == 0 ? kMaxTaps : k - 1;
    }
    k = position_;
    for (int j = 1; j <= feedbackTaps_; ++j) {
      acc = a_[j] * out_[k] + acc;
      k = k == 0 ? kMaxTaps : k - 1;
    }
    position_ = position_ == kMaxTaps ? 0 : position_ + 1;
    in_[position_] = x;
    out_[position_] = acc;
    return acc;
  }
  void SetBandPass(float centre, float bandwidth);
  void SetBandReject(float centre, float bandwidth);
  /// Recovers centre and bandwidth from loaded band-pass or band-reject coefficients.
  void ReadBandPass(float& centre, float& bandwidth) const;

  float forward(int i) const { return b_[i]; }
  float feedback(int j) const { return a_[j]; }

 private:
  /// b0, b1, b2, a1 and a2; the other coefficients stay as they are.
  void Load(const TwoPoleCoefficients& c);

  std::array<float, kMaxTaps + 1> in_{};
  std::int32_t forwardTaps_;
  /// b[0] multiplies the current input, b[i] the input i samples back.
  std::array<float, kMaxTaps + 1> b_{};
  std::array<float, kMaxTaps + 1> out_{};
  std::int32_t feedbackTaps_;
  /// a[j] multiplies the output j samples back, stored with the sign it is added with.
  std::array<float, kMaxTaps + 1> a_{};
  /// Slot of the most recent input and output in both histories.
  std::int32_t position_ = 0;
};

class DelayLine {
 public:
  /// The longest delay: the effect's Shift at its maximum.
  static constexpr int kMaxDelay = 1024;
  /// Samples in the store: the longest delay plus the longest stretch a
  /// kernel runs at once, so that a kernel can write a whole stretch into the
  /// line before it reads the delayed samples back.
  static constexpr int kLength = kMaxDelay + kMaxStretch;

  DelayLine() { Reset(); }
  void Reset();
  /// Samples between a Tick's input and the output that returns it; 0..kMaxDelay.
  void SetDelay(std::int32_t samples) { delay_ = samples; }
  std::int32_t delay() const { return delay_; }
  /// The circular store and the slot of the most recent sample, for the
  /// kernels, which run the line over a whole stretch at once.
  float* samples() { return buffer_.data(); }
  std::int32_t writePosition() const { return write_; }
  void setWritePosition(std::int32_t position) { write_ = position; }
  /// False when one of the count most recent samples is an infinity or a NaN.
  bool RecentAreFinite(std::int32_t count) const;
  float Tick(float x) {
    if (++write_ == kLength) write_ = 0;
    buffer_[write_] = x;
    std::int32_t read = write_ - delay_;
    if (read < 0) read += kLength;
    return buffer_[read];
  }

 private:
  std::int32_t delay_ = 0;
  std::array<float, kLength> buffer_;
  std::int32_t write_ = 0;
};

}  // namespace panoravell
