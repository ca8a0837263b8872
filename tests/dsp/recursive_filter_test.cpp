#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/RecursiveFilter.h"

namespace panoravell {
namespace {

/// One filter: lane 3 of a bank, the other lanes left alone.
struct Filter {
  static constexpr int kLane = 3;
  FilterBank bank;

  float Tick(float x) { return panoravell::Tick(bank, kLane, x); }
  TwoPoleCoefficients Loaded() const { return Coefficients(bank, kLane); }
  void BandPass(float centre) { SetBandPass(bank, kLane, centre, 0.001f); }
  void BandReject(float centre) { SetBandReject(bank, kLane, centre, 0.001f); }
};

/// Steady-state gain of the filter for a sine at frequency f (fraction of the rate).
float GainAt(Filter filter, float f) {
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
  Filter filter;
  for (float x : {1.0f, -3.0f, 1e30f, 0.25f}) EXPECT_EQ(filter.Tick(x), 0.0f);
}

TEST(RecursiveFilter, FollowsTheDifferenceEquationInItsLaneOnly) {
  // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2], driven by an impulse.
  Filter filter;
  filter.BandPass(0.1f);
  const FilterBank untouched = filter.bank;
  const TwoPoleCoefficients c = filter.Loaded();
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int n = 0; n < 50; ++n) {
    const float x = n == 0 ? 1.0f : (n == 7 ? -0.5f : 0.0f);
    float expected = x * c.b0;
    expected = c.b1 * x1 + expected;
    expected = c.b2 * x2 + expected;
    expected = c.a1 * y1 + expected;
    expected = c.a2 * y2 + expected;
    ASSERT_EQ(filter.Tick(x), expected) << "sample " << n;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = expected;
  }
  for (int lane = 0; lane < FilterBank::kLanes; ++lane) {
    if (lane == Filter::kLane) continue;
    EXPECT_EQ(filter.bank.y1[lane], untouched.y1[lane]) << lane;
    EXPECT_EQ(filter.bank.x1[lane], untouched.x1[lane]) << lane;
  }
}

TEST(RecursiveFilter, LoadsBandCoefficients) {
  Filter pass;
  pass.BandPass(0.1f);
  const TwoPoleCoefficients p = pass.Loaded();
  EXPECT_NEAR(p.b0, 0.0029766, 5e-7);
  EXPECT_NEAR(p.b1, 0.0000379, 5e-7);
  EXPECT_NEAR(p.b2, -0.0030144, 5e-7);
  EXPECT_NEAR(p.a1, 1.61318, 5e-6);
  EXPECT_NEAR(p.a2, -0.994009, 5e-7);

  Filter reject;
  reject.BandReject(0.1f);
  const TwoPoleCoefficients r = reject.Loaded();
  EXPECT_NEAR(r.b0, 0.997023, 5e-7);
  EXPECT_EQ(r.b2, r.b0);
  EXPECT_NEAR(r.b1, -1.61322, 5e-6);
  EXPECT_EQ(r.a1, p.a1);
  EXPECT_EQ(r.a2, p.a2);
}

TEST(RecursiveFilter, BandPassAndRejectGains) {
  Filter pass;
  pass.BandPass(0.1f);
  EXPECT_NEAR(GainAt(pass, 0.1f), 1.0f, 0.01f);
  EXPECT_NEAR(GainAt(pass, 0.1005f), 0.69f, 0.03f);
  EXPECT_NEAR(GainAt(pass, 0.0995f), 0.69f, 0.03f);

  Filter reject;
  reject.BandReject(0.1f);
  EXPECT_NEAR(GainAt(reject, 0.1f), 0.0f, 0.01f);
  EXPECT_NEAR(GainAt(reject, 0.25f), 1.0f, 0.01f);
}

TEST(RecursiveFilter, BandPassAtNyquistIsDefined) {
  const TwoPoleCoefficients c = BandPassCoefficients(0.5f, 0.001f);
  const float r = 0.997f;
  const float k = (1.0f + r) * (1.0f + r) / 4.0f;
  EXPECT_NEAR(c.b0, 1.0f - k, 1e-6);
  EXPECT_TRUE(std::isfinite(c.b1));
}

TEST(RecursiveFilter, ReadsBackCentreAndBandwidth) {
  for (float centre : {0.0855f, 0.0032175f, 0.25f, 0.45f}) {
    float f = 0, w = 0;
    ReadBandPass(BandPassCoefficients(centre, 0.001f), f, w);
    EXPECT_NEAR(f, centre, centre * 1e-4) << centre;
    EXPECT_NEAR(w, 0.001f, 1e-6) << centre;
  }
}

TEST(RecursiveFilter, RetuningKeepsTheHistoryAndClearingDropsIt) {
  Filter a;
  a.BandPass(0.1f);
  for (int n = 0; n < 10; ++n) a.Tick(n == 0 ? 1.0f : 0.0f);
  Filter cleared = a;
  a.BandPass(0.2f);
  EXPECT_NE(a.Tick(0.0f), 0.0f);
  ClearHistory(cleared.bank);
  cleared.BandPass(0.2f);
  EXPECT_EQ(cleared.Tick(0.0f), 0.0f);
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

TEST(DelayLine, NoticesAnInfinityOrNaNAmongTheRecentSamples) {
  DelayLine line;
  // Wrap the write position, then check runs that end just past the wrap.
  for (int n = 0; n < DelayLine::kLength - 2; ++n) line.Tick(1.0f);
  line.Tick(std::numeric_limits<float>::infinity());
  for (int n = 0; n < 4; ++n) line.Tick(1.0f);
  EXPECT_TRUE(line.RecentAreFinite(4));
  EXPECT_FALSE(line.RecentAreFinite(5));
  EXPECT_FALSE(line.RecentAreFinite(DelayLine::kLength + 100));
  line.Reset();
  EXPECT_TRUE(line.RecentAreFinite(DelayLine::kLength));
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
