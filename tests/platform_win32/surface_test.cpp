// GDI drawing, checked pixel by pixel on offscreen images.
#include <gtest/gtest.h>

#include "geometry_printers.h"

#include <vector>

#include "platform/win32/gdi_win32.h"

namespace panoravell::platform::win32 {
namespace {

constexpr CColor kKey{255, 0, 255, 0};
constexpr CColor kGrey{127, 127, 127, 0};

std::unique_ptr<GdiOffscreen> Image(int width, int height) {
  auto image = std::make_unique<GdiOffscreen>(width, height);
  EXPECT_TRUE(image->valid());
  return image;
}

// The smallest rectangle holding every pixel that differs from background;
// empty when there is none.
CRect Drawn(const GdiOffscreen& image, int width, int height, CColor background,
            const CColor* only = nullptr) {
  CRect box(width, height, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const CColor c = image.Pixel(x, y);
      if (c == background || (only != nullptr && !(c == *only))) continue;
      box = CRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                  std::max(box.bottom, y + 1));
    }
  }
  return box.left < box.right ? box : CRect();
}

std::vector<std::uint8_t> Rgb(const std::vector<CColor>& pixels) {
  std::vector<std::uint8_t> rgb;
  for (const CColor& c : pixels) rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  return rgb;
}

// A pattern where every pixel differs from its neighbours.
CColor Pattern(int x, int y) {
  return CColor{static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20), 90, 0};
}

std::unique_ptr<PlatformBitmap> PatternBitmap(int width, int height) {
  std::vector<CColor> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(Pattern(x, y));
  return CreateBitmapFromPixels(width, height, Rgb(pixels).data());
}

TEST(GdiSurface, OffscreenStartsBlack) {
  auto image = CreateOffscreenSurface(4, 3);
  ASSERT_NE(image, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image->Pixel(x, y), kBlackCColor);
  EXPECT_EQ(CreateOffscreenSurface(0, 3), nullptr);
}

TEST(GdiSurface, FillPaintsExactlyTheRectangle) {
  auto image = Image(32, 32);
  image->Fill(CRect(11, 11, 20, 20), kWhiteCColor);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 11 && x < 20 && y >= 11 && y < 20;
      ASSERT_EQ(image->Pixel(x, y), inside ? kWhiteCColor : kBlackCColor) << x << "," << y;
    }
  }
}

TEST(GdiSurface, LinesLeaveTheEndPointOut) {
  struct Case {
    CPoint from, to;
    CRect drawn;
  };
  const Case cases[] = {
      {{2, 5}, {10, 5}, CRect(2, 5, 10, 6)},
      {{10, 5}, {2, 5}, CRect(3, 5, 11, 6)},
      {{5, 2}, {5, 10}, CRect(5, 2, 6, 10)},
  };
  for (const Case& c : cases) {
    auto image = Image(16, 16);
    image->Line(c.from, c.to, kRedCColor, false);
    EXPECT_EQ(Drawn(*image, 16, 16, kBlackCColor), c.drawn) << c.from.h << "," << c.from.v;
    // Every pixel of the span, in the line's colour.
    for (int y = c.drawn.top; y < c.drawn.bottom; ++y)
      for (int x = c.drawn.left; x < c.drawn.right; ++x) EXPECT_EQ(image->Pixel(x, y), kRedCColor);
  }
}

TEST(GdiSurface, DottedLineLeavesGaps) {
  auto image = Image(40, 4);
  image->Line({0, 1}, {30, 1}, kWhiteCColor, true);
  int lit = 0;
  for (int x = 0; x < 40; ++x) lit += image->Pixel(x, 1) == kWhiteCColor;
  EXPECT_GT(lit, 5);
  EXPECT_LT(lit, 25);
  EXPECT_TRUE(Drawn(*image, 40, 4, kBlackCColor).right <= 30);
}

TEST(GdiSurface, BlitCopiesFromTheSourceOffset) {
  auto image = Image(16, 16);
  auto bitmap = PatternBitmap(8, 8);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width(), 8);
  EXPECT_EQ(bitmap->height(), 8);
  const CRect to(4, 4, 9, 7);
  image->Blit(*bitmap, to, CPoint(2, 3), nullptr);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
      const CColor want = inside ? Pattern(x - 4 + 2, y - 4 + 3) : kBlackCColor;
      ASSERT_EQ(image->Pixel(x, y), want) << x << "," << y;
    }
  }
}

// Both ways of drawing with a key must skip exactly the key colour: colours
// one step away from it are drawn.
TEST(GdiSurface, KeyedBlitSkipsExactlyTheKey) {
  ASSERT_TRUE(HasTransparentBlt()) << "msimg32 missing: the first path is not tested";
  // Four by three pixels.
  // clang-format off
  const std::vector<CColor> source = {
      kKey,             {254, 0, 255, 0}, {255, 1, 255, 0}, kKey,
      {255, 0, 254, 0}, kWhiteCColor,     kKey,             kBlackCColor,
      kRedCColor,       kKey,             kGrey,            {0, 0, 255, 0},
  };
  // clang-format on
  auto bitmap = CreateBitmapFromPixels(4, 3, Rgb(source).data());
  ASSERT_NE(bitmap, nullptr);
  auto background = PatternBitmap(12, 12);
  const CRect to(5, 6, 8, 8);
  const CPoint from(1, 1);

  std::vector<CColor> results[2];
  const KeyedPath paths[] = {KeyedPath::kBest, KeyedPath::kMask};
  for (int i = 0; i < 2; ++i) {
    auto image = Image(12, 12);
    image->Blit(*background, CRect(0, 0, 12, 12), CPoint(), nullptr);
    image->gdi().BlitKeyed(*bitmap, to, from, kKey, paths[i]);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        CColor want = Pattern(x, y);
        if (x >= to.left && x < to.right && y >= to.top && y < to.bottom) {
          const CColor s = source[(y - to.top + from.v) * 4 + (x - to.left + from.h)];
          if (!(s == kKey)) want = s;
        }
        EXPECT_EQ(image->Pixel(x, y), want) << "path " << i << " at " << x << "," << y;
        results[i].push_back(image->Pixel(x, y));
      }
    }
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(GdiSurface, KeyedBlitWithAbsentKeyIsOpaque) {
  auto bitmap = PatternBitmap(6, 6);
  auto opaque = Image(8, 8);
  auto keyed = Image(8, 8);
  opaque->Blit(*bitmap, CRect(1, 1, 7, 7), CPoint(), nullptr);
  keyed->Blit(*bitmap, CRect(1, 1, 7, 7), CPoint(), &kKey);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(keyed->Pixel(x, y), opaque->Pixel(x, y));
}

TEST(GdiSurface, TextStaysInItsBoxAndFollowsTheAlignment) {
  struct Case {
    const char* text;
    CRect box;
    TextAlign align;
  };
  const Case cases[] = {
      {"HH", CRect(10, 10, 70, 30), TextAlign::kLeft},
      {"HH", CRect(10, 10, 70, 30), TextAlign::kCenter},
      {"HH", CRect(10, 10, 70, 30), TextAlign::kRight},
      {"HHHHHHHHHHHHHHHHHHHH", CRect(10, 10, 40, 30), TextAlign::kLeft},
      {"HHHHHHHHHHHHHHHHHHHH", CRect(10, 10, 40, 30), TextAlign::kRight},
  };
  FontSpec font;
  font.bold = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " aligned " << static_cast<int>(c.align));
    auto image = Image(80, 40);
    image->Text(c.text, c.box, font, kWhiteCColor, nullptr, c.align);
    const CRect ink = Drawn(*image, 80, 40, kBlackCColor);
    ASSERT_LT(ink.left, ink.right) << "nothing drawn";
    EXPECT_GE(ink.left, c.box.left + (c.align == TextAlign::kLeft ? 1 : 0));
    EXPECT_LE(ink.right, c.box.right);
    EXPECT_GE(ink.top, c.box.top);
    EXPECT_LE(ink.bottom, c.box.bottom);
    // Capitals sit above the middle of the line by part of the descent.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (c.box.top + c.box.bottom) / 2.0, 3.0);
    const int middle = (c.box.left + c.box.right) / 2;
    switch (c.align) {
      case TextAlign::kLeft: EXPECT_LE(ink.left, c.box.left + 3); break;
      case TextAlign::kRight: EXPECT_GE(ink.right, c.box.right - 3); break;
      case TextAlign::kCenter: EXPECT_NEAR((ink.left + ink.right) / 2.0, middle, 2.0); break;
    }
  }
}

TEST(GdiSurface, OpaqueTextPaintsItsCellThenDrawingIsTransparentAgain) {
  auto image = Image(80, 60);
  FontSpec font;
  image->Text("H H", CRect(10, 10, 70, 30), font, kWhiteCColor, &kRedCColor, TextAlign::kLeft);
  const CRect cell = Drawn(*image, 80, 60, kBlackCColor, &kRedCColor);
  EXPECT_EQ(cell.left, 11) << "the cell starts one pixel in";
  EXPECT_GE(cell.top, 10);
  EXPECT_LE(cell.bottom, 30);
  image->Text("H H", CRect(10, 30, 70, 50), font, kWhiteCColor, nullptr, TextAlign::kLeft);
  for (int y = 30; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_FALSE(image->Pixel(x, y) == kRedCColor) << x << "," << y;
  image->Text(nullptr, CRect(0, 50, 80, 60), font, kWhiteCColor, &kRedCColor, TextAlign::kLeft);
  EXPECT_EQ(Drawn(*image, 80, 60, kBlackCColor).bottom, Drawn(*image, 80, 50, kBlackCColor).bottom);
}

TEST(GdiSurface, BitmapsLoadFromTheModulesResources) {
  auto bitmap = CurrentSystem().LoadBitmap(101);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width(), 3);
  EXPECT_EQ(bitmap->height(), 2);
  auto image = Image(3, 2);
  image->Blit(*bitmap, CRect(0, 0, 3, 2), CPoint(), nullptr);
  const CColor want[] = {kRedCColor,   {0, 255, 0, 0}, {0, 0, 255, 0},
                         kWhiteCColor, kBlackCColor,   kGrey};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image->Pixel(i % 3, i / 3), want[i]) << i;
  EXPECT_EQ(CurrentSystem().LoadBitmap(999), nullptr);
}

}  // namespace
}  // namespace panoravell::platform::win32
