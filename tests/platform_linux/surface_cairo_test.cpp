// Cairo drawing, checked pixel by pixel on offscreen images.
#include <gtest/gtest.h>

#include "geometry_printers.h"

#include <ostream>
#include <vector>

#include "platform/window.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#ifdef PANORAVELL_EMBEDDED_BITMAPS
#include "embedded_bitmaps.h"
#endif

namespace panoravell::platform {
namespace {

constexpr CColor kKey{255, 255, 255, 0};
constexpr CColor kNearKey{254, 255, 255, 0};
constexpr CColor kGreen{0, 200, 0, 0};

std::unique_ptr<OffscreenSurface> Image(int width, int height) {
  auto image = CreateOffscreenSurface(width, height);
  EXPECT_NE(image, nullptr);
  return image;
}

// The smallest rectangle holding every pixel that differs from background;
// empty when there is none.
CRect Drawn(const OffscreenSurface& image, int width, int height,
            CColor background = kBlackCColor) {
  CRect box(width, height, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (image.Pixel(x, y) == background) continue;
      box = CRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                  std::max(box.bottom, y + 1));
    }
  }
  return box.left < box.right ? box : CRect();
}

int Ink(const OffscreenSurface& image, int width, int height) {
  int count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) count += image.Pixel(x, y) == kBlackCColor ? 0 : 1;
  return count;
}

std::unique_ptr<PlatformBitmap> Bitmap(int width, const std::vector<CColor>& pixels) {
  std::vector<std::uint8_t> rgb;
  for (const CColor& c : pixels) rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  return CreateBitmapFromPixels(width, static_cast<int>(pixels.size()) / width, rgb.data());
}

// Every pixel differs from its neighbours and from black.
CColor Pattern(int x, int y) {
  return CColor{static_cast<std::uint8_t>(10 + x * 20), static_cast<std::uint8_t>(10 + y * 20), 90,
                0};
}

// Cairo and fontconfig keep their font caches until exit; freed here, the
// leak checker sees only what the drawing code itself loses.
class FontCaches final : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
const auto* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCaches);

TEST(CairoSurface, OffscreenStartsBlackAndRejectsEmptySizes) {
  auto image = Image(4, 3);
  EXPECT_EQ(Drawn(*image, 4, 3), CRect());
  EXPECT_EQ(CreateOffscreenSurface(0, 5), nullptr);
  EXPECT_EQ(CreateBitmapFromPixels(2, 2, nullptr), nullptr);
}

TEST(CairoSurface, FillCoversExactlyLeftToRightMinusOne) {
  auto image = Image(32, 32);
  image->Fill(CRect(11, 11, 20, 20), kWhiteCColor);
  EXPECT_EQ(Drawn(*image, 32, 32), CRect(11, 11, 20, 20));
  EXPECT_EQ(Ink(*image, 32, 32), 81);
  EXPECT_EQ(image->Pixel(15, 15), kWhiteCColor);
}

TEST(CairoSurface, LinesLeaveOutTheEndPoint) {
  const struct {
    CPoint from, to;
    CRect drawn;
    int pixels;
  } cases[] = {
      {{2, 5}, {12, 5}, {2, 5, 12, 6}, 10},  // right
      {{12, 5}, {2, 5}, {3, 5, 13, 6}, 10},  // left
      {{4, 1}, {4, 9}, {4, 1, 5, 9}, 8},     // down
      {{4, 9}, {4, 1}, {4, 2, 5, 10}, 8},    // up
      {{1, 1}, {9, 9}, {1, 1, 9, 9}, 8},     // diagonal
      {{1, 1}, {13, 5}, {1, 1, 13, 6}, 12},  // shallow
      {{6, 6}, {6, 6}, {}, 0},               // nothing
  };
  for (const auto& c : cases) {
    auto image = Image(16, 16);
    image->Line(c.from, c.to, kWhiteCColor, false);
    EXPECT_EQ(Drawn(*image, 16, 16), c.drawn) << c.from.h << "," << c.from.v;
    EXPECT_EQ(Ink(*image, 16, 16), c.pixels) << c.from.h << "," << c.from.v;
    EXPECT_EQ(image->Pixel(c.to.h, c.to.v), kBlackCColor);
  }
}

TEST(CairoSurface, DottedLinesLightEveryOtherPixel) {
  for (const bool vertical : {false, true}) {
    auto image = Image(16, 16);
    const CPoint to = vertical ? CPoint(3, 13) : CPoint(13, 3);
    image->Line({3, 3}, to, kWhiteCColor, true);
    for (int i = 0; i < 12; ++i) {
      const CColor expected = i % 2 == 0 && i < 10 ? kWhiteCColor : kBlackCColor;
      const int x = vertical ? 3 : 3 + i;
      const int y = vertical ? 3 + i : 3;
      EXPECT_EQ(image->Pixel(x, y), expected) << "pixel " << i << (vertical ? " down" : " across");
    }
    EXPECT_EQ(Ink(*image, 16, 16), 5);
  }
}

TEST(CairoSurface, BlitCopiesPixelsExactlyFromTheSourceOffset) {
  // A strip of three 4x3 frames; the middle one goes to (5, 6).
  std::vector<CColor> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 12; ++x) pixels.push_back(Pattern(x, y));
  auto strip = Bitmap(12, pixels);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->width(), 12);
  EXPECT_EQ(strip->height(), 3);
  auto image = Image(16, 16);
  image->Blit(*strip, CRect(5, 6, 9, 9), CPoint(4, 0), nullptr);
  EXPECT_EQ(Drawn(*image, 16, 16), CRect(5, 6, 9, 9));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image->Pixel(5 + x, 6 + y), Pattern(4 + x, y)) << x << "," << y;
}

TEST(CairoSurface, KeyedBlitSkipsExactlyTheKeyColour) {
  // Key pixels and near-key pixels alternate over a green background.
  std::vector<CColor> pixels;
  for (int i = 0; i < 16; ++i)
    pixels.push_back(i % 3 == 0 ? kKey : i % 3 == 1 ? kNearKey : kGreyCColor);
  auto bitmap = Bitmap(4, pixels);
  for (const bool keyed : {true, false}) {
    auto image = Image(8, 8);
    image->Fill(CRect(0, 0, 8, 8), kGreen);
    image->Blit(*bitmap, CRect(2, 2, 6, 6), CPoint(0, 0), keyed ? &kKey : nullptr);
    for (int i = 0; i < 16; ++i) {
      const CColor expected = keyed && pixels[i] == kKey ? kGreen : pixels[i];
      EXPECT_EQ(image->Pixel(2 + i % 4, 2 + i / 4), expected) << i << (keyed ? " keyed" : "");
    }
  }
}

TEST(CairoSurface, KeyThatDoesNotOccurDrawsAsOpaque) {
  std::vector<CColor> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) pixels.push_back(Pattern(x, y));
  auto bitmap = Bitmap(5, pixels);
  auto opaque = Image(8, 8);
  auto keyed = Image(8, 8);
  opaque->Blit(*bitmap, CRect(1, 1, 6, 5), CPoint(0, 0), nullptr);
  keyed->Blit(*bitmap, CRect(1, 1, 6, 5), CPoint(0, 0), &kKey);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(keyed->Pixel(x, y), opaque->Pixel(x, y)) << x << "," << y;
}

TEST(CairoSurface, TextStaysInItsBoxAndStartsOnePixelIn) {
  const struct {
    TextAlign align;
    const char* text;
  } cases[] = {{TextAlign::kLeft, "Width"},
               {TextAlign::kCenter, "Width"},
               {TextAlign::kRight, "Width"},
               {TextAlign::kLeft, "much too long for the box"}};
  const CRect box(10, 8, 70, 28);
  for (const auto& c : cases) {
    auto image = Image(90, 40);
    FontSpec font;
    image->Text(c.text, box, font, kWhiteCColor, nullptr, c.align);
    const CRect ink = Drawn(*image, 90, 40);
    ASSERT_LT(ink.left, ink.right) << "no text drawn, align " << int(c.align);
    EXPECT_GE(ink.left, box.left + 1);
    EXPECT_LE(ink.right, box.right);
    EXPECT_GE(ink.top, box.top);
    EXPECT_LE(ink.bottom, box.bottom);
    if (c.align == TextAlign::kLeft) {
      EXPECT_LE(ink.left, box.left + 3);
    }
    // Vertically centred: the ink is about as far from the top as the bottom.
    EXPECT_NEAR(ink.top - box.top, box.bottom - ink.bottom, 5) << int(c.align);
  }
}

TEST(CairoSurface, TextBackgroundFillsOnlyTheTextCell) {
  auto image = Image(120, 40);
  const CColor background = kGreen;
  image->Text("Gain", CRect(10, 5, 110, 35), FontSpec{}, kWhiteCColor, &background,
              TextAlign::kLeft);
  // About one line high around the text, starting with it: not the whole box.
  const CRect cell = Drawn(*image, 120, 40);
  EXPECT_EQ(cell.left, 11);
  EXPECT_LT(cell.right, 60);
  EXPECT_GE(cell.height(), 12);
  EXPECT_LE(cell.height(), 16);
  EXPECT_NEAR(cell.top - 5, 35 - cell.bottom, 1);
  EXPECT_EQ(image->Pixel(cell.left, cell.top), kGreen);
}

TEST(CairoSurface, BoldSizeAndUnderlineAddInk) {
  auto ink = [](const FontSpec& font) {
    auto image = Image(200, 40);
    image->Text("Panorama 123", CRect(0, 0, 200, 40), font, kWhiteCColor, nullptr,
                TextAlign::kLeft);
    return Ink(*image, 200, 40);
  };
  FontSpec regular;
  FontSpec bold;
  bold.bold = true;
  FontSpec big;
  big.size = 18;
  FontSpec underlined;
  underlined.underline = true;
  EXPECT_GT(ink(bold), ink(regular) * 11 / 10);
  EXPECT_GT(ink(big), ink(regular) * 13 / 10);
  // The underline runs under the whole text: at least its width more pixels.
  EXPECT_GE(ink(underlined), ink(regular) + 60);
}

TEST(CairoSurface, TextThatIsNotUtf8StillDraws) {
  auto image = Image(100, 30);
  image->Text("50\xB0 \xB5s", CRect(0, 0, 100, 30), FontSpec{}, kWhiteCColor, nullptr,
              TextAlign::kLeft);
  // The context must stay usable after it.
  image->Fill(CRect(90, 0, 100, 10), kGreen);
  EXPECT_GT(Ink(*image, 80, 30), 0);
  EXPECT_EQ(image->Pixel(95, 5), kGreen);
}

TEST(CairoSurface, SymbolFontTextIsTakenInTheSymbolEncoding) {
  auto draw = [](const char* text, bool decorative) {
    auto image = Image(100, 30);
    FontSpec font;
    font.face = "Symbol";
    font.size = 13;
    font.decorative = decorative;
    image->Text(text, CRect(0, 0, 100, 30), font, kWhiteCColor, nullptr, TextAlign::kLeft);
    return image;
  };
  // "abgm" and 0xB0 are alpha, beta, gamma, mu and the degree sign there.
  auto symbol = draw("abgm\xB0", true);
  auto unicode = draw("\u03B1\u03B2\u03B3\u03BC\u00B0", false);
  EXPECT_GT(Ink(*symbol, 100, 30), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(symbol->Pixel(x, y), unicode->Pixel(x, y)) << x << "," << y;
}

TEST(CairoSurface, LoadsTheEmbeddedBitmapsById) {
  EXPECT_EQ(CurrentSystem().LoadBitmap(-1), nullptr);
  EXPECT_EQ(CurrentSystem().LoadBitmap(999), nullptr);
#ifndef PANORAVELL_EMBEDDED_BITMAPS
  GTEST_SKIP() << "built without the artwork";
#else
  // The editor's background.
  const resources::EmbeddedBitmap* source = resources::FindEmbeddedBitmap(117);
  ASSERT_NE(source, nullptr);
  auto bitmap = CurrentSystem().LoadBitmap(117);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->width(), source->width);
  ASSERT_EQ(bitmap->height(), source->height);
  auto image = Image(source->width, source->height);
  image->Blit(*bitmap, CRect(0, 0, source->width, source->height), CPoint(), nullptr);
  for (const CPoint p :
       {CPoint(0, 0), CPoint(source->width - 1, 0), CPoint(source->width / 2, source->height / 3),
        CPoint(source->width - 1, source->height - 1)}) {
    const unsigned char* rgb = source->rgb + (p.v * source->width + p.h) * 3;
    EXPECT_EQ(image->Pixel(p.h, p.v), (CColor{rgb[0], rgb[1], rgb[2], 0})) << p.h << "," << p.v;
  }
#endif
}

}  // namespace
}  // namespace panoravell::platform
