// Pixel geometry, colour and mouse bits: plain values, copied freely, shared
// by the platform's contracts and the toolkit above them. The origin is the
// top-left of the editor's window and v grows downwards.
#pragma once

#include <algorithm>
#include <cstdint>

namespace panoravell {

struct CPoint {
  std::int32_t h = 0;
  std::int32_t v = 0;

  constexpr CPoint() = default;
  constexpr CPoint(std::int32_t h, std::int32_t v) : h(h), v(v) {}
  constexpr bool operator==(const CPoint&) const = default;
  constexpr CPoint& offset(std::int32_t dh, std::int32_t dv) {
    h += dh;
    v += dv;
    return *this;
  }
};

struct CRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
      : left(left), top(top), right(right), bottom(bottom) {}
  /// From two corners in any order.
  constexpr CRect(CPoint a, CPoint b)
      : left(std::min(a.h, b.h)),
        top(std::min(a.v, b.v)),
        right(std::max(a.h, b.h)),
        bottom(std::max(a.v, b.v)) {}
  constexpr bool operator==(const CRect&) const = default;

  constexpr std::int32_t width() const { return right - left; }
  constexpr std::int32_t height() const { return bottom - top; }
  constexpr CRect& offset(std::int32_t dh, std::int32_t dv) {
    left += dh;
    right += dh;
    top += dv;
    bottom += dv;
    return *this;
  }
  /// Both edges belong to the rectangle: the right column and bottom row are inside.
  constexpr bool pointInside(CPoint p) const {
    return p.h >= left && p.h <= right && p.v >= top && p.v <= bottom;
  }
  /// Touching edges count as overlapping.
  constexpr bool rectOverlap(const CRect& r) const {
    return right >= r.left && left <= r.right && bottom >= r.top && top <= r.bottom;
  }
};

/// Red, green, blue and a fourth byte that plays no part in drawing.
struct CColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t unused = 0;

  /// Colours are equal when red, green and blue are.
  constexpr bool operator==(const CColor& c) const {
    return red == c.red && green == c.green && blue == c.blue;
  }
  /// The platform's packed form: red + green * 256 + blue * 65536.
  constexpr std::uint32_t packed() const {
    return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
           (static_cast<std::uint32_t>(blue) << 16);
  }
};

constexpr CColor kWhiteCColor{255, 255, 255, 0};
constexpr CColor kBlackCColor{0, 0, 0, 0};
constexpr CColor kGreyCColor{127, 127, 127, 0};
constexpr CColor kRedCColor{255, 0, 0, 0};

/// Mouse button and modifier bits.
enum MouseState : std::int32_t {
  kLButton = 1,
  kMButton = 2,
  kRButton = 4,
  kShift = 8,
  kControl = 16,
  kAlt = 32,
};

}  // namespace panoravell
