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
  for (std::size_t i = 0; i < frames; ++i) sums_.Add(left[i], right[i]);
  frames_ += static_cast<std::int64_t>(frames);
}

StereoStats StereoStatsAccumulator::Result() const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  StereoStats stats;
  stats.frames = frames_;
  for (int c = 0; c < 2; ++c) {
    stats.peak_db[c] = AmplitudeToDb(sums_.peak[c]);
    stats.rms_db[c] = frames_ > 0 ? AmplitudeToDb(std::sqrt(sums_.energy[c] / frames_))
                                  : -std::numeric_limits<double>::infinity();
  }
  const double norm = std::sqrt(sums_.energy[0] * sums_.energy[1]);
  stats.correlation = norm > 0.0 ? std::clamp(sums_.lr / norm, -1.0, 1.0) : kNaN;
  if (sums_.mid > 0.0) {
    stats.side_to_mid_db = sums_.side > 0.0 ? 10.0 * std::log10(sums_.side / sums_.mid) : -kInf;
  } else {
    stats.side_to_mid_db = sums_.side > 0.0 ? kInf : kNaN;
  }
  return stats;
}

}  // namespace panoravell::tool
