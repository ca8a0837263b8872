#include "embedded_bitmaps.h"

#include <gtest/gtest.h>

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

}  // namespace
