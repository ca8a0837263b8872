#include "stereo_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace panoravell::tool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kFrames = 4800;  // 100 whole cycles of 1 kHz at 48 kHz

std::vector<float> Wave(const std::function<double(double)>& shape) {
  std::vector<float> out(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    out[i] = static_cast<float>(shape(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
  }
  return out;
}

const auto kSine = [](double phase) { return std::sin(phase); };

/// Infinities and NaN compared as such, finite values to 0.01.
void ExpectFigure(double actual, double expected, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected) << what;
  } else {
    EXPECT_NEAR(actual, expected, 0.01) << what;
  }
}

TEST(StereoStats, LevelsOfKnownSignals) {
  struct Case {
    const char* what;
    std::function<double(double)> shape;
    double peak_db;
    double rms_db;
  };
  const Case cases[] = {
      {"full-scale sine", kSine, 0.0, -3.0103},
      {"half-scale square", [](double p) { return std::sin(p) >= 0 ? 0.5 : -0.5; }, -6.0206,
       -6.0206},
      {"silence", [](double) { return 0.0; }, -kInf, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> wave = Wave(c.shape);
    StereoStatsAccumulator acc;
    // Uneven pieces, as the render loop hands them over.
    acc.Add(wave.data(), wave.data(), 1000);
    acc.Add(wave.data() + 1000, wave.data() + 1000, kFrames - 1000);
    const StereoStats stats = acc.Result();
    EXPECT_EQ(stats.frames, kFrames);
    for (int ch = 0; ch < 2; ++ch) {
      ExpectFigure(stats.peak_db[ch], c.peak_db, "peak");
      ExpectFigure(stats.rms_db[ch], c.rms_db, "rms");
    }
  }
}

TEST(StereoStats, ImageOfKnownPairs) {
  struct Case {
    const char* what;
    std::function<double(double)> left;
    std::function<double(double)> right;
    double correlation;
    double side_to_mid_db;
  };
  const Case cases[] = {
      {"identical", kSine, kSine, 1.0, -kInf},
      {"opposite", kSine, [](double p) { return -std::sin(p); }, -1.0, kInf},
      // M = 0.75 s, S = 0.25 s.
      {"right at half level", kSine, [](double p) { return 0.5 * std::sin(p); }, 1.0, -9.5424},
      {"quadrature", kSine, [](double p) { return std::cos(p); }, 0.0, 0.0},
      {"left only", kSine, [](double) { return 0.0; }, kNaN, 0.0},
      {"silence", [](double) { return 0.0; }, [](double) { return 0.0; }, kNaN, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> left = Wave(c.left);
    const std::vector<float> right = Wave(c.right);
    StereoStatsAccumulator acc;
    acc.Add(left.data(), right.data(), kFrames);
    const StereoStats stats = acc.Result();
    ExpectFigure(stats.correlation, c.correlation, "correlation");
    ExpectFigure(stats.side_to_mid_db, c.side_to_mid_db, "side/mid");
  }
}

}  // namespace
}  // namespace panoravell::tool
