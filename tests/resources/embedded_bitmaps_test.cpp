#include "embedded_bitmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using panoravell::resources::EmbeddedBitmap;
using panoravell::resources::FindEmbeddedBitmap;

struct Expected {
  int id, width, height;
};

// Every bitmap the editor loads, at the size its views are laid out for.
constexpr Expected kBitmaps[] = {
    {117, 78, 780}, {120, 12, 76},   {121, 12, 76},   {122, 78, 4914}, {123, 12, 75},
    {124, 12, 75},  {130, 276, 189}, {131, 174, 189}, {133, 276, 189}, {135, 32, 18},
    {136, 7, 16},   {137, 7, 16},    {138, 7, 16},    {139, 7, 16},    {141, 12, 189},
    {142, 14, 80},  {143, 7, 189},   {144, 174, 189},
};

TEST(EmbeddedBitmaps, EveryIdHasItsSize) {
  for (const Expected& e : kBitmaps) {
    const EmbeddedBitmap* b = FindEmbeddedBitmap(e.id);
    ASSERT_NE(b, nullptr) << e.id;
    EXPECT_EQ(b->id, e.id);
    EXPECT_EQ(b->width, e.width) << e.id;
    EXPECT_EQ(b->height, e.height) << e.id;
    EXPECT_NE(b->rgb, nullptr) << e.id;
  }
  EXPECT_EQ(FindEmbeddedBitmap(999), nullptr);
}

TEST(EmbeddedBitmaps, KnobCornersAreSeeThrough) {
  // The front knobs are drawn with 80, 82, 118 as the see-through colour;
  // each frame's corners must be exactly that, rows top-down, R,G,B.
  for (int id : {117, 122}) {
    const EmbeddedBitmap* b = FindEmbeddedBitmap(id);
    ASSERT_NE(b, nullptr);
    for (int frame = 0; frame < b->height / 78; ++frame) {
      const unsigned char* p = b->rgb + (static_cast<long>(frame) * 78 * b->width) * 3;
      EXPECT_EQ(p[0], 80) << id << " frame " << frame;
      EXPECT_EQ(p[1], 82) << id << " frame " << frame;
      EXPECT_EQ(p[2], 118) << id << " frame " << frame;
    }
  }
}

// The knob strips' lit ring (or row of lit dots) runs in the track round
// the knob from the value-0 position clockwise to the pointer: empty at the
// top of the strip and growing frame by frame, never lit past the pointer.
TEST(EmbeddedBitmaps, KnobRingsRunFromTheStartToThePointer) {
  constexpr int kSide = 78;
  constexpr double kCentre = 39.0;
  constexpr double kTrack = 31.5;  // the radius of the ring's middle
  constexpr double kPi = 3.14159265358979;
  const struct {
    int id;
    double start;  // degrees anticlockwise from the right, where value 0 points
    double sweep;  // degrees clockwise to value 1
  } strips[] = {{122, 225.0, 270.0}, {117, 261.0, 324.0}};
  for (const auto& strip : strips) {
    const EmbeddedBitmap* b = FindEmbeddedBitmap(strip.id);
    ASSERT_NE(b, nullptr);
    const int frames = b->height / kSide;
    std::vector<int> lit(static_cast<std::size_t>(frames), 0);
    int litAtTheStart = 0;
    int litAtTheEnd = 0;
    for (int k = 0; k < frames; ++k) {
      const double pointer = strip.sweep * k / (frames - 1);
      int pastThePointer = 0;
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const unsigned char* p = b->rgb + ((static_cast<long>(k) * kSide + y) * b->width + x) * 3;
          // Gold and amber: warm and bright; the plate and the knob are blue-grey.
          const bool warm = p[0] >= 150 && p[0] - p[2] >= 80 && p[1] >= p[2];
          const double dx = x + 0.5 - kCentre;
          const double dy = kCentre - (y + 0.5);
          if (!warm || std::fabs(std::hypot(dx, dy) - kTrack) > 4.0) continue;
          // How far clockwise from the start, 0 to 360 degrees.
          const double angle = std::atan2(dy, dx) * 180.0 / kPi;
          const double along = std::fmod(strip.start - angle + 720.0, 360.0);
          ++lit[static_cast<std::size_t>(k)];
          // Round ends and glow reach a few degrees past either end.
          if (along > pointer + 8.0 && along < 352.0) ++pastThePointer;
          if (k == frames - 1 && along < 10.0) ++litAtTheStart;
          if (k == frames - 1 && std::fabs(along - strip.sweep) < 10.0) ++litAtTheEnd;
        }
      }
      EXPECT_EQ(pastThePointer, 0) << strip.id << " frame " << k;
      if (k > 0) {
        EXPECT_GE(lit[static_cast<std::size_t>(k)], lit[static_cast<std::size_t>(k) - 1])
            << strip.id << " frame " << k;
      }
    }
    EXPECT_GT(lit.back(), 3 * lit.front()) << strip.id;
    EXPECT_GT(litAtTheStart, 0) << strip.id << ": the last frame's ring starts at value 0";
    EXPECT_GT(litAtTheEnd, 0) << strip.id << ": the last frame's ring reaches value 1";
  }
}

}  // namespace
