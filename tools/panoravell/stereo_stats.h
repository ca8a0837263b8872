// Level and stereo-image figures for the before/after report, gathered block
// by block so a file never has to be held in memory.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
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

/// The running sums that level and stereo-image figures derive from.
struct StereoSums {
  std::array<double, 2> peak{};
  /// sum(L*L) and sum(R*R).
  std::array<double, 2> energy{};
  double lr = 0.0;
  /// sum((L+R)^2) and sum((L-R)^2), summed directly rather than derived from
  /// the sums above, which would cancel badly for nearly-mono material.
  double mid = 0.0;
  double side = 0.0;

  void Add(double l, double r) {
    peak[0] = std::max(peak[0], std::fabs(l));
    peak[1] = std::max(peak[1], std::fabs(r));
    energy[0] += l * l;
    energy[1] += r * r;
    lr += l * r;
    mid += (l + r) * (l + r);
    side += (l - r) * (l - r);
  }
};

class StereoStatsAccumulator {
 public:
  void Add(const float* left, const float* right, std::size_t frames);
  StereoStats Result() const;

 private:
  std::int64_t frames_ = 0;
  StereoSums sums_;
};

/// 20*log10(amplitude); -inf for 0.
double AmplitudeToDb(double amplitude);

}  // namespace panoravell::tool
