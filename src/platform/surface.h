// Drawing onto a window or an offscreen image. A surface lives for one paint,
// one mouse event or one redraw; the toolkit's drawing context keeps the pen,
// fill and font state and hands each primitive over complete.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry.h"

namespace panoravell::platform {

/// A picture the platform can copy onto a surface.
class PlatformBitmap {
 public:
  virtual ~PlatformBitmap() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

struct FontSpec {
  /// Face name from the toolkit's font table ("Arial", "Symbol").
  const char* face = "Arial";
  /// Character height in pixels, without internal leading.
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  /// Symbol faces: the decorative family rather than proportional sans-serif.
  bool decorative = false;
};

enum class TextAlign { kLeft = 0, kCenter = 1, kRight = 2 };

class Surface {
 public:
  virtual ~Surface() = default;
  /// A one-pixel line from `from` up to but not including `to`.
  virtual void Line(CPoint from, CPoint to, CColor colour, bool dotted) = 0;
  /// Fills the pixels left..right-1 by top..bottom-1.
  virtual void Fill(const CRect& area, CColor colour) = 0;
  /// One line of text, vertically centred in box and cut at its edges; left
  /// aligned text starts one pixel inside. With a background the text cell
  /// is painted in it first, otherwise what lies below shows through.
  virtual void Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
                    const CColor* background, TextAlign align) = 0;
  /// Copies destination's width and height of pixels from bitmap, starting at
  /// source, to destination's top-left corner. With a key, pixels exactly
  /// equal to it leave the surface unchanged.
  virtual void Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
                    const CColor* key) = 0;
};

/// An offscreen image to draw on and read back (pixel tests, artwork checks).
class OffscreenSurface : public Surface {
 public:
  virtual CColor Pixel(int x, int y) const = 0;
};

}  // namespace panoravell::platform
