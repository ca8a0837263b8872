// Cairo drawing shared by the Linux surfaces: the window's, made by the X11
// code, and the offscreen image.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/surface.h"

namespace panoravell::platform::cairo_gui {

/// An RGB24 image surface; keyed copies are built on first use and kept.
class CairoBitmap final : public PlatformBitmap {
 public:
  /// Takes over image, which must be an RGB24 image surface.
  explicit CairoBitmap(cairo_surface_t* image);
  ~CairoBitmap() override;
  CairoBitmap(const CairoBitmap&) = delete;
  CairoBitmap& operator=(const CairoBitmap&) = delete;

  int width() const override;
  int height() const override;
  cairo_surface_t* image() const { return image_; }
  /// An ARGB32 copy, transparent exactly where the pixel equals key and
  /// opaque elsewhere.
  cairo_surface_t* Keyed(CColor key) const;

 private:
  cairo_surface_t* image_;
  mutable std::vector<std::pair<std::uint32_t, cairo_surface_t*>> keyed_;
};

/// Draws onto a cairo surface with the pixel rules of the toolkit.
class CairoPainter {
 public:
  explicit CairoPainter(cairo_surface_t* target);
  ~CairoPainter();
  CairoPainter(const CairoPainter&) = delete;
  CairoPainter& operator=(const CairoPainter&) = delete;

  void Line(CPoint from, CPoint to, CColor colour, bool dotted);
  void Fill(const CRect& area, CColor colour);
  void Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
            const CColor* background, TextAlign align);
  void Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
            const CColor* key);
  /// Leaves everything outside area as it is from now on.
  void ClipTo(const CRect& area);
  /// Ends drawing and flushes the target; later calls draw nothing.
  void Finish();

 private:
  cairo_t* cr_;
};

template <class Interface>
class CairoSurface : public Interface {
 public:
  explicit CairoSurface(cairo_surface_t* target) : painter_(target) {}

  void Line(CPoint from, CPoint to, CColor colour, bool dotted) override {
    painter_.Line(from, to, colour, dotted);
  }
  void Fill(const CRect& area, CColor colour) override { painter_.Fill(area, colour); }
  void Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
            const CColor* background, TextAlign align) override {
    painter_.Text(text, box, font, colour, background, align);
  }
  void Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
            const CColor* key) override {
    painter_.Blit(bitmap, destination, source, key);
  }

 protected:
  CairoPainter painter_;
};

/// The plug-in's embedded bitmap with that id, or null.
std::unique_ptr<PlatformBitmap> LoadEmbeddedBitmap(int id);
/// The size of a bitmap built into the module, without copying its pixels.
bool EmbeddedBitmapSize(int id, int& width, int& height);

}  // namespace panoravell::platform::cairo_gui
