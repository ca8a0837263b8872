#include <gtest/gtest.h>

#include <cmath>

#include "dsp/RecursiveFilter.h"

namespace panoravell {
namespace {

/// Steady-state gain of the filter for a sine at frequency f (fraction of the rate).
float GainAt(RecursiveFilter filter, float f) {
  const int settle = 30000;
  const int measure = 4000;
  double energyIn = 0.0;
  double energyOut = 0.0;
  for (int n = 0; n < settle + measure; ++n) {
    const float x = static_cast<float>(std::sin(2.0 * M_PI * f * n));
    const float y = filter.Tick(x);
    if (n >= settle) {
      energyIn += static_cast<double>(x) * x;
      energyOut += static_cast<double>(y) * y;
    }
  }
  return static_cast<float>(std::sqrt(energyOut / energyIn));
}

TEST(RecursiveFilter, OutputsZeroWithClearedCoefficients) {
  RecursiveFilter filter(2, 2);
  for (float x : {1.0f, -3.0f, 1e30f, 0.25f}) EXPECT_EQ(filter.Tick(x), 0.0f);
}

TEST(RecursiveFilter, FollowsTheDifferenceEquation) {
  // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2], driven by an impulse.
  RecursiveFilter filter(2, 2);
  filter.SetBandPass(0.1f, 0.001f);
  const float b0 = filter.forward(0), b1 = filter.forward(1), b2 = filter.forward(2);
  const float a1 = filter.feedback(1), a2 = filter.feedback(2);
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int n = 0; n < 50; ++n) {
    const float x = n == 0 ? 1.0f : (n == 7 ? -0.5f : 0.0f);
    float expected = x * b0;
    expected = b1 * x1 + expected;
    expected = b2 * x2 + expected;
    expected = a1 * y1 + expected;
    expected = a2 * y2 + expected;
    ASSERT_EQ(filter.Tick(x), expected) << "sample " << n;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = expected;
  }
}

TEST(RecursiveFilter, LoadsBandCoefficients) {
  RecursiveFilter pass(2, 2);
  pass.SetBandPass(0.1f, 0.001f);
  EXPECT_NEAR(pass.forward(0), 0.0029766, 5e-7);
  EXPECT_NEAR(pass.forward(1), 0.0000379, 5e-7);
  EXPECT_NEAR(pass.forward(2), -0.0030144, 5e-7);
  EXPECT_NEAR(pass.feedback(1), 1.61318, 5e-6);
  EXPECT_NEAR(pass.feedback(2), -0.994009, 5e-7);

  RecursiveFilter reject(2, 2);
  reject.SetBandReject(0.1f, 0.001f);
  EXPECT_NEAR(reject.forward(0), 0.997023, 5e-7);
  EXPECT_EQ(reject.forward(2), reject.forward(0));
  EXPECT_NEAR(reject.forward(1), -1.61322, 5e-6);
  EXPECT_EQ(reject.feedback(1), pass.feedback(1));
  EXPECT_EQ(reject.feedback(2), pass.feedback(2));
}

TEST(RecursiveFilter, BandPassAndRejectGains) {
  RecursiveFilter pass(2, 2);
  pass.SetBandPass(0.1f, 0.001f);
  EXPECT_NEAR(GainAt(pass, 0.1f), 1.0f, 0.01f);
  EXPECT_NEAR(GainAt(pass, 0.1005f), 0.69f, 0.03f);
  EXPECT_NEAR(GainAt(pass, 0.0995f), 0.69f, 0.03f);

  RecursiveFilter reject(2, 2);
  reject.SetBandReject(0.1f, 0.001f);
  EXPECT_NEAR(GainAt(reject, 0.1f), 0.0f, 0.01f);
  EXPECT_NEAR(GainAt(reject, 0.25f), 1.0f, 0.01f);
}

TEST(RecursiveFilter, BandPassAtNyquistIsDefined) {
  RecursiveFilter pass(2, 2);
  pass.SetBandPass(0.5f, 0.001f);
  const float r = 0.997f;
  const float k = (1.0f + r) * (1.0f + r) / 4.0f;
  EXPECT_NEAR(pass.forward(0), 1.0f - k, 1e-6);
  EXPECT_TRUE(std::isfinite(pass.forward(1)));
}

TEST(RecursiveFilter, ReadsBackCentreAndBandwidth) {
  for (float centre : {0.0855f, 0.0032175f, 0.25f, 0.45f}) {
    RecursiveFilter pass(2, 2);
    pass.SetBandPass(centre, 0.001f);
    float f = 0, w = 0;
    pass.ReadBandPass(f, w);
    EXPECT_NEAR(f, centre, centre * 1e-4) << centre;
    EXPECT_NEAR(w, 0.001f, 1e-6) << centre;
  }
}

TEST(RecursiveFilter, RetuningKeepsTheHistory) {
  RecursiveFilter a(2, 2), b(2, 2);
  a.SetBandPass(0.1f, 0.001f);
  b.SetBandPass(0.1f, 0.001f);
  for (int n = 0; n < 10; ++n) {
    a.Tick(n == 0 ? 1.0f : 0.0f);
    b.Tick(n == 0 ? 1.0f : 0.0f);
  }
  a.SetBandPass(0.2f, 0.001f);
  RecursiveFilter fresh(2, 2);
  fresh.SetBandPass(0.2f, 0.001f);
  const float continued = a.Tick(0.0f);
  EXPECT_NE(continued, 0.0f);
  EXPECT_EQ(fresh.Tick(0.0f), 0.0f);
}

TEST(DelayLine, ReturnsTheInputDelaySamplesLater) {
  for (int delay : {0, 1, 3, DelayLine::kMaxDelay, DelayLine::kLength - 1}) {
    DelayLine line;
    line.SetDelay(delay);
    // Two passes round the buffer, so the write position wraps.
    for (int n = 0; n < 2 * DelayLine::kLength; ++n) {
      const float expected = n >= delay ? static_cast<float>(n - delay + 1) : 0.0f;
      ASSERT_EQ(line.Tick(static_cast<float>(n + 1)), expected)
          << "delay " << delay << " tick " << n;
    }
  }
}

TEST(DelayLine, ChangingTheDelayReadsTheSameBuffer) {
  DelayLine line;
  line.SetDelay(3);
  for (int n = 1; n <= 5; ++n) line.Tick(static_cast<float>(n));
  line.SetDelay(1);
  EXPECT_EQ(line.Tick(6.0f), 5.0f);
  line.SetDelay(4);
  EXPECT_EQ(line.Tick(7.0f), 3.0f);
}

}  // namespace
}  // namespace panoravell
