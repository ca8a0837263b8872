#include "stereo_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace panoravell::tool {

double AmplitudeToDb(double amplitude) {
  if (amplitude <= 0.0) return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(amplitude);
}

void StereoStatsAccumulator::Add(const float* left, const float* right, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    const double l = left[i];
    const double r = right[i];
    peak_[0] = std::max(peak_[0], std::fabs(l));
    peak_[1] = std::max(peak_[1], std::fabs(r));
    sum_ll_ += l * l;
    sum_rr_ += r * r;
    sum_lr_ += l * r;
    sum_mid_ += (l + r) * (l + r);
    sum_side_ += (l - r) * (l - r);
  }
  frames_ += static_cast<std::int64_t>(frames);
}

StereoStats StereoStatsAccumulator::Result() const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  StereoStats stats;
  stats.frames = frames_;
  const std::array<double, 2> sums{sum_ll_, sum_rr_};
  for (int c = 0; c < 2; ++c) {
    stats.peak_db[c] = AmplitudeToDb(peak_[c]);
    stats.rms_db[c] = frames_ > 0 ? AmplitudeToDb(std::sqrt(sums[c] / frames_))
                                  : -std::numeric_limits<double>::infinity();
  }
  const double norm = std::sqrt(sum_ll_ * sum_rr_);
  stats.correlation = norm > 0.0 ? std::clamp(sum_lr_ / norm, -1.0, 1.0) : kNaN;
  if (sum_mid_ > 0.0) {
    stats.side_to_mid_db = sum_side_ > 0.0 ? 10.0 * std::log10(sum_side_ / sum_mid_) : -kInf;
  } else {
    stats.side_to_mid_db = sum_side_ > 0.0 ? kInf : kNaN;
  }
  return stats;
}

}  // namespace panoravell::tool
