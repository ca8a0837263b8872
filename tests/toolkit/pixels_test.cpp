// The toolkit's drawing down to the pixel, on the platform's own offscreen
// surface: what the user sees of outlines, keyed bitmaps and the controls'
// picture choices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window.h"
#include "toolkit/Controls.h"

namespace panoravell {
namespace {

constexpr CColor kRed{255, 0, 0, 0};
constexpr CColor kGreen{0, 255, 0, 0};
constexpr CColor kBlue{0, 0, 255, 0};
constexpr CColor kKey{255, 0, 255, 0};
constexpr CColor kNearKey{254, 0, 255, 0};

/// A bitmap whose pixel (x, y) is colour(x, y).
template <typename Colour>
CBitmap* MakeBitmap(int width, int height, Colour colour) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const CColor c = colour(x, y);
      for (const std::uint8_t channel : {c.red, c.green, c.blue}) rgb.push_back(channel);
    }
  }
  return new CBitmap(platform::CreateBitmapFromPixels(width, height, rgb.data()));
}

class Pixels : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = platform::CreateOffscreenSurface(64, 64);
    ASSERT_NE(surface, nullptr);
    context = std::make_unique<CPaintContext>(nullptr, surface.get(), nullptr);
  }
  CColor At(int x, int y) const { return surface->Pixel(x, y); }
  /// Draws control and drops the caller's reference.
  void Draw(CView* control) {
    control->draw(context.get());
    control->release();
  }

  std::unique_ptr<platform::OffscreenSurface> surface;
  std::unique_ptr<CPaintContext> context;
};

TEST_F(Pixels, FillSitsInsideItsOutline) {
  context->setFillColor(kRed);
  context->fillRect(CRect(10, 10, 20, 20));
  context->setLineColor(kGreen);
  context->drawRect(CRect(10, 10, 20, 20));
  const struct {
    int x, y;
    CColor colour;
  } cases[] = {{10, 10, kGreen},       {20, 20, kGreen},    {20, 10, kGreen},
               {10, 20, kGreen},       {15, 10, kGreen},    {11, 11, kRed},
               {19, 19, kRed},         {15, 15, kRed},      {21, 15, kBlackCColor},
               {15, 21, kBlackCColor}, {9, 9, kBlackCColor}};
  for (const auto& c : cases) EXPECT_EQ(At(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(Pixels, KeyedDrawingSkipsExactlyTheKeyColour) {
  context->setFillColor(kBlue);
  context->fillRect(CRect(-1, -1, 64, 64));
  CBitmap* bitmap = MakeBitmap(4, 1, [](int x, int) {
    const CColor row[] = {kKey, kNearKey, kRed, kKey};
    return row[x];
  });
  bitmap->setTransparentColor(kKey);
  bitmap->drawTransparent(context.get(), CRect(0, 0, 4, 1));
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(1, 0), kNearKey);
  EXPECT_EQ(At(2, 0), kRed);
  EXPECT_EQ(At(3, 0), kBlue);

  // A key that does not occur draws like the opaque copy.
  bitmap->setTransparentColor(kGreen);
  bitmap->drawTransparent(context.get(), CRect(0, 1, 4, 2));
  bitmap->draw(context.get(), CRect(0, 2, 4, 3));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(x, 1), At(x, 2)) << x;
  bitmap->release();
}

TEST_F(Pixels, ToggleButtonShowsTheHalfForItsValue) {
  CBitmap* states = MakeBitmap(4, 8, [](int, int y) { return y < 4 ? kRed : kGreen; });
  const struct {
    float value;
    CColor shown;
  } cases[] = {{0.0f, kRed}, {1.0f, kGreen}, {0.3f, kGreen}};
  for (const auto& c : cases) {
    auto* toggle = new CToggleButton(CRect(8, 8, 12, 12), nullptr, 0, states);
    toggle->setValue(c.value);
    Draw(toggle);
    EXPECT_EQ(At(8, 8), c.shown) << c.value;
    EXPECT_EQ(At(11, 11), c.shown) << c.value;
    EXPECT_EQ(At(12, 12), kBlackCColor) << "nothing drawn past the button";
  }
  states->release();
}

TEST_F(Pixels, BitmapKnobShowsTheSubPictureForItsValue) {
  const CColor pictures[] = {kRed, kGreen, kBlue, kKey, kNearKey};
  CBitmap* strip = MakeBitmap(4, 20, [&](int, int y) { return pictures[y / 4]; });
  const struct {
    float value;
    int picture;
  } cases[] = {{0.0f, 0}, {0.5f, 2}, {0.74f, 2}, {1.0f, 4}, {-1.0f, 0}};
  for (const auto& c : cases) {
    auto* knob = new CBitmapKnob(CRect(0, 0, 4, 4), nullptr, 0, 5, 4, strip);
    knob->setValue(c.value);
    Draw(knob);
    EXPECT_EQ(At(0, 0), pictures[c.picture]) << c.value;
    EXPECT_EQ(At(3, 3), pictures[c.picture]) << c.value;
  }
  strip->release();
}

TEST_F(Pixels, BarMeterSplitsLitFromUnlit) {
  CBitmap* on = MakeBitmap(2, 10, [](int, int) { return kGreen; });
  CBitmap* off = MakeBitmap(2, 10, [](int, int) { return kRed; });
  auto* meter = new CBarMeter(CRect(20, 0, 22, 10), on, off, 10, kVertical);
  meter->setOldValue(0.0f);
  meter->setValue(0.34f);
  Draw(meter);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(At(20, y), y < 7 ? kRed : kGreen) << y;

  on->release();
  off->release();

  CBitmap* wideOn = MakeBitmap(10, 2, [](int, int) { return kGreen; });
  CBitmap* wideOff = MakeBitmap(10, 2, [](int, int) { return kRed; });
  auto* row = new CBarMeter(CRect(0, 30, 10, 32), wideOn, wideOff, 10, kHorizontal);
  wideOn->release();
  wideOff->release();
  row->setOldValue(0.0f);
  row->setValue(0.5f);
  Draw(row);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(At(x, 30), x < 5 ? kGreen : kRed) << x;
}

}  // namespace
}  // namespace panoravell
