#include "platform/cairo/surface_cairo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/window.h"

namespace panoravell::platform::cairo_gui {
namespace {

void SetColour(cairo_t* cr, CColor c) {
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// Rounds n / d to the nearest integer, halves away from zero (d > 0).
std::int64_t DivRound(std::int64_t n, std::int64_t d) {
  return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    if (extra < 0 || i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Cairo takes UTF-8 and refuses anything else (the context would stop
// drawing); text that is not UTF-8 is the Windows product's Latin-1.
std::string ToUtf8(const char* text) {
  std::string s(text);
  if (IsUtf8(s)) return s;
  std::string out;
  for (const char ch : s) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

// The Symbol font's letters and signs, 0x20 to 0x7E: Windows draws them from
// the font's own encoding, which no Linux font has.
constexpr char16_t kSymbolLow[] =
    u" !\u2200#\u2203%&\u220B()\u2217+,\u2212./0123456789:;<=>?\u2245"
    u"\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C\u039D\u039F"
    u"\u03A0\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396[\u2234]\u22A5_\u203E"
    u"\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC\u03BD\u03BF"
    u"\u03C0\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6{|}\u223C";
static_assert(sizeof(kSymbolLow) / sizeof(char16_t) == 0x7F - 0x20 + 1);

// The signs of the upper half that text is likely to use.
constexpr struct {
  unsigned char code;
  char16_t unicode;
} kSymbolHigh[] = {
    {0xA3, u'\u2264'}, {0xA5, u'\u221E'}, {0xAB, u'\u2194'}, {0xAC, u'\u2190'}, {0xAD, u'\u2191'},
    {0xAE, u'\u2192'}, {0xAF, u'\u2193'}, {0xB0, u'\u00B0'}, {0xB1, u'\u00B1'}, {0xB3, u'\u2265'},
    {0xB4, u'\u00D7'}, {0xB5, u'\u221D'}, {0xB6, u'\u2202'}, {0xB7, u'\u2022'}, {0xB8, u'\u00F7'},
    {0xB9, u'\u2260'}, {0xBA, u'\u2261'}, {0xBB, u'\u2248'}, {0xBC, u'\u2026'}, {0xC6, u'\u2205'},
    {0xD2, u'\u00AE'}, {0xD3, u'\u00A9'}, {0xD4, u'\u2122'}, {0xD6, u'\u221A'}, {0xE5, u'\u2211'},
    {0xF2, u'\u222B'},
};

std::string FromSymbolEncoding(const char* text) {
  std::string out;
  for (const unsigned char c : std::string(text)) {
    char32_t u = u'?';
    if (c >= 0x20 && c < 0x7F) {
      u = kSymbolLow[c - 0x20];
    } else {
      for (const auto& h : kSymbolHigh) {
        if (h.code == c) u = h.unicode;
      }
    }
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace

CairoPainter::CairoPainter(cairo_surface_t* target) : cr_(cairo_create(target)) {
  // Toolkit geometry is whole pixels; no edge may be blended.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

CairoPainter::~CairoPainter() { Finish(); }

void CairoPainter::Finish() {
  if (cr_ == nullptr) return;
  cairo_surface_t* target = cairo_get_target(cr_);
  cairo_surface_flush(target);
  cairo_destroy(cr_);
  cr_ = nullptr;
}

void CairoPainter::ClipTo(const CRect& area) {
  if (cr_ == nullptr) return;
  cairo_rectangle(cr_, area.left, area.top, std::max(0, area.width()), std::max(0, area.height()));
  cairo_clip(cr_);
}

void CairoPainter::Line(CPoint from, CPoint to, CColor colour, bool dotted) {
  if (cr_ == nullptr) return;
  const std::int64_t dx = std::int64_t{to.h} - from.h;
  const std::int64_t dy = std::int64_t{to.v} - from.v;
  const std::int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) return;
  // The pixels of a line from `from` to `to`, the end itself excluded; solid
  // lines go out as runs along the major axis.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  std::int64_t runX = 0, runY = 0, runLength = 0;
  auto flush = [&] {
    if (runLength == 0) return;
    if (xMajor) {
      cairo_rectangle(cr_, static_cast<double>(runX), static_cast<double>(runY),
                      static_cast<double>(runLength), 1);
    } else {
      cairo_rectangle(cr_, static_cast<double>(runX), static_cast<double>(runY), 1,
                      static_cast<double>(runLength));
    }
    runLength = 0;
  };
  for (std::int64_t i = 0; i < steps; ++i) {
    if (dotted && i % 2 != 0) continue;
    const std::int64_t x = from.h + DivRound(i * dx, steps);
    const std::int64_t y = from.v + DivRound(i * dy, steps);
    if (!dotted && runLength > 0) {
      // Extend the run when the pixel continues it in either direction.
      if (xMajor && y == runY && (x == runX + runLength || x == runX - 1)) {
        runX = std::min(runX, x);
        ++runLength;
        continue;
      }
      if (!xMajor && x == runX && (y == runY + runLength || y == runY - 1)) {
        runY = std::min(runY, y);
        ++runLength;
        continue;
      }
    }
    flush();
    runX = x;
    runY = y;
    runLength = 1;
  }
  flush();
  SetColour(cr_, colour);
  cairo_fill(cr_);
}

void CairoPainter::Fill(const CRect& area, CColor colour) {
  if (cr_ == nullptr || area.width() <= 0 || area.height() <= 0) return;
  SetColour(cr_, colour);
  cairo_rectangle(cr_, area.left, area.top, area.width(), area.height());
  cairo_fill(cr_);
}

void CairoPainter::Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
                        const CColor* background, TextAlign align) {
  if (cr_ == nullptr || text == nullptr || box.width() <= 0 || box.height() <= 0) return;
  const std::string utf8 = font.decorative ? FromSymbolEncoding(text) : ToUtf8(text);
  cairo_save(cr_);
  cairo_rectangle(cr_, box.left, box.top, box.width(), box.height());
  cairo_clip(cr_);
  cairo_select_font_face(cr_, font.face != nullptr ? font.face : "Arial",
                         font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // The font size is the em height: the character height without leading.
  const int size = font.size > 0 ? font.size : 12;
  cairo_set_font_size(cr_, size);
  cairo_font_extents_t fontExtents;
  cairo_font_extents(cr_, &fontExtents);
  cairo_text_extents_t textExtents;
  cairo_text_extents(cr_, utf8.c_str(), &textExtents);

  const int ascent = static_cast<int>(std::lround(fontExtents.ascent));
  const int cellHeight = ascent + static_cast<int>(std::lround(fontExtents.descent));
  const int width = static_cast<int>(std::lround(textExtents.x_advance));
  const int top = box.top + static_cast<int>(std::floor((box.height() - cellHeight) / 2.0));
  const int baseline = top + ascent;
  int x = box.left + 1;
  if (align == TextAlign::kCenter) {
    x = box.left + static_cast<int>(std::floor((box.width() - width) / 2.0));
  } else if (align == TextAlign::kRight) {
    x = box.right - width;
  }

  if (background != nullptr) {
    SetColour(cr_, *background);
    cairo_rectangle(cr_, x, top, width, cellHeight);
    cairo_fill(cr_);
  }
  SetColour(cr_, colour);
  cairo_move_to(cr_, x, baseline);
  cairo_show_text(cr_, utf8.c_str());
  if (font.underline) {
    cairo_new_path(cr_);
    const int below = std::max(1, static_cast<int>(std::lround(size * 0.1)));
    cairo_rectangle(cr_, x, baseline + below, width, 1);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

void CairoPainter::Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
                        const CColor* key) {
  const auto* cairoBitmap = dynamic_cast<const CairoBitmap*>(&bitmap);
  if (cr_ == nullptr || cairoBitmap == nullptr || destination.width() <= 0 ||
      destination.height() <= 0) {
    return;
  }
  cairo_surface_t* image = key != nullptr ? cairoBitmap->Keyed(*key) : cairoBitmap->image();
  if (image == nullptr) return;
  cairo_save(cr_);
  // Whole-pixel offsets and nearest sampling: every pixel is copied as it is.
  cairo_set_source_surface(cr_, image, destination.left - source.h, destination.top - source.v);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, destination.left, destination.top, destination.width(),
                  destination.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

namespace {

class CairoOffscreen final : public CairoSurface<OffscreenSurface> {
 public:
  explicit CairoOffscreen(cairo_surface_t* image) : CairoSurface(image), image_(image) {}
  ~CairoOffscreen() override {
    painter_.Finish();
    cairo_surface_destroy(image_);
  }

  CColor Pixel(int x, int y) const override {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(image_) ||
        y >= cairo_image_surface_get_height(image_)) {
      return {};
    }
    cairo_surface_flush(image_);
    const unsigned char* row =
        cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_);
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return CColor{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                  static_cast<std::uint8_t>(p), 0};
  }

 private:
  cairo_surface_t* image_;
};

}  // namespace
}  // namespace panoravell::platform::cairo_gui

namespace panoravell::platform {

std::unique_ptr<OffscreenSurface> CreateOffscreenSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  // New image surfaces start cleared, which for RGB24 is black.
  return std::make_unique<cairo_gui::CairoOffscreen>(image);
}

}  // namespace panoravell::platform
