// The two signal-processing building blocks of the effect: a short recursive
// filter with loaders for a narrow band-pass and band-reject response, and a
// fixed-size delay line. Frequencies are fractions of the sample rate
// (0.5 is Nyquist). Plain objects: no allocation, no locking, one owner.
#pragma once

#include <array>
#include <cstdint>

namespace panoravell {

class RecursiveFilter {
 public:
  static constexpr int kMaxTaps = 5;

  RecursiveFilter(int forwardTaps, int feedbackTaps);
  /// The effect's shape: two forward and two feedback taps.
  RecursiveFilter() : RecursiveFilter(2, 2) {}

  /// Clears coefficients, histories and position.
  void Reset();
  /// Clears the input and output histories only; coefficients stay.
  void ClearHistory();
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
  static constexpr int kMaxDelay = 10240;

  DelayLine() { Reset(); }
  void Reset();
  /// Samples between a Tick's input and the output that returns it; 0..kMaxDelay.
  void SetDelay(std::int32_t samples) { delay_ = samples; }
  std::int32_t delay() const { return delay_; }
  float Tick(float x) {
    if (++write_ > kMaxDelay) write_ = 0;
    buffer_[write_] = x;
    std::int32_t read = write_ - delay_;
    if (read < 0) read += kMaxDelay + 1;
    return buffer_[read];
  }

 private:
  std::int32_t delay_ = 0;
  std::array<float, kMaxDelay + 1> buffer_;
  std::int32_t write_ = 0;
};

}  // namespace panoravell
