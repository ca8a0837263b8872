#include "demo_signal.h"

#include <gtest/gtest.h>

#include "stereo_stats.h"

namespace panoravell::tool {
namespace {

TEST(DemoSignal, IsRepeatableStereoMaterialWithHeadroom) {
  const StereoBuffer demo = MakeDemoSignal(44100.0);
  ASSERT_EQ(demo.left.size(), 6u * 44100u);
  ASSERT_EQ(demo.right.size(), demo.left.size());
  EXPECT_EQ(demo.left, MakeDemoSignal(44100.0).left);

  StereoStatsAccumulator acc;
  acc.Add(demo.left.data(), demo.right.data(), demo.left.size());
  const StereoStats stats = acc.Result();
  EXPECT_NEAR(std::max(stats.peak_db[0], stats.peak_db[1]), -6.02, 0.01);
  // Neither mono nor unrelated: something for a width control to work on.
  EXPECT_GT(stats.correlation, 0.2);
  EXPECT_LT(stats.correlation, 0.95);
  EXPECT_GT(stats.side_to_mid_db, -25.0);
  EXPECT_LT(stats.side_to_mid_db, -3.0);
}

}  // namespace
}  // namespace panoravell::tool
