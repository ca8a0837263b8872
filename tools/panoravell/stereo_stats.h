// Level and stereo-image figures for the before/after report, gathered block
// by block so a file never has to be held in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace panoravell::tool {

/// Levels are dBFS against a full-scale square wave, so a full-scale sine has
/// an RMS of -3.01 dB. Silence reads -inf.
struct StereoStats {
  std::int64_t frames = 0;
  std::array<double, 2> peak_db{};
  std::array<double, 2> rms_db{};
  /// sum(L*R) / sqrt(sum(L*L) * sum(R*R)), with no mean removed, as a
  /// correlation meter shows it: +1 for mono, 0 for unrelated channels, -1 for
  /// channels in opposite phase. NaN when either channel is silent.
  double correlation = 0.0;
  /// Energy of S = (L-R)/2 over energy of M = (L+R)/2, in dB. -inf when the
  /// channels are identical, +inf when they are exact opposites, NaN for
  /// silence. No floor: the report prints the infinities as they are.
  double side_to_mid_db = 0.0;
};

class StereoStatsAccumulator {
 public:
  void Add(const float* left, const float* right, std::size_t frames);
  StereoStats Result() const;

 private:
  std::int64_t frames_ = 0;
  std::array<double, 2> peak_{};
  double sum_ll_ = 0.0;
  double sum_rr_ = 0.0;
  double sum_lr_ = 0.0;
  /// Summed directly rather than derived from the sums above, which would
  /// cancel badly for nearly-mono material.
  double sum_mid_ = 0.0;
  double sum_side_ = 0.0;
};

/// 20*log10(amplitude); -inf for 0.
double AmplitudeToDb(double amplitude);

}  // namespace panoravell::tool
