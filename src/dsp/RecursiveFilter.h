// The two signal-processing building blocks of the effect: two-pole recursive
// filters, held lane by lane in the banks the kernels run (FilterBank), with
// loaders for a narrow band-pass and band-reject response and the inverse that
// reads a centre back; and a fixed-size delay line. Frequencies are fractions
// of the sample rate (0.5 is Nyquist). Plain data: no allocation, no locking,
// one owner.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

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
  bool RecentAreFinite(std::int32_t count) const {
    if (count > kLength) count = kLength;
    // The most recent count samples end at the write position and may wrap.
    const std::int32_t first = write_ - count + 1;
    if (first >= 0) return AllFinite(buffer_.data() + first, count);
    return AllFinite(buffer_.data(), write_ + 1) &&
           AllFinite(buffer_.data() + kLength + first, -first);
  }
  float Tick(float x) {
    if (++write_ == kLength) write_ = 0;
    buffer_[write_] = x;
    std::int32_t read = write_ - delay_;
    if (read < 0) read += kLength;
    return buffer_[read];
  }

 private:
  /// Branch-free, so that the compiler can run it in vectors.
  static bool AllFinite(const float* values, std::int32_t count) {
    std::uint32_t abnormal = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, values + i, sizeof bits);
      abnormal |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    return abnormal == 0;
  }

  std::int32_t delay_ = 0;
  std::array<float, kLength> buffer_;
  std::int32_t write_ = 0;
};

}  // namespace panoravell
