#include <cstring>

#include "platform/cairo/surface_cairo.h"
#include "platform/window.h"
#ifdef PANORAVELL_EMBEDDED_BITMAPS
#include "embedded_bitmaps.h"
#endif

namespace panoravell::platform::cairo_gui {
namespace {

// Keyed copies kept per bitmap; views use one key each, so a few suffice.
constexpr std::size_t kMaxKeyedCopies = 4;

std::uint32_t Xrgb(CColor c) {
  return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

}  // namespace

CairoBitmap::CairoBitmap(cairo_surface_t* image) : image_(image) {}

CairoBitmap::~CairoBitmap() {
  for (auto& entry : keyed_) cairo_surface_destroy(entry.second);
  cairo_surface_destroy(image_);
}

int CairoBitmap::width() const { return cairo_image_surface_get_width(image_); }

int CairoBitmap::height() const { return cairo_image_surface_get_height(image_); }

cairo_surface_t* CairoBitmap::Keyed(CColor key) const {
  const std::uint32_t rgb = Xrgb(key);
  for (const auto& entry : keyed_) {
    if (entry.first == rgb) return entry.second;
  }
  const int w = width();
  const int h = height();
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return nullptr;
  }
  cairo_surface_flush(image_);
  cairo_surface_flush(copy);
  const unsigned char* from = cairo_image_surface_get_data(image_);
  unsigned char* to = cairo_image_surface_get_data(copy);
  const int fromStride = cairo_image_surface_get_stride(image_);
  const int toStride = cairo_image_surface_get_stride(copy);
  // Alpha is all or nothing, so the copy never blends.
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(from + y * fromStride);
    auto* out = reinterpret_cast<std::uint32_t*>(to + y * toStride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = in[x] & 0xFFFFFFu;
      out[x] = p == rgb ? 0u : (0xFF000000u | p);
    }
  }
  cairo_surface_mark_dirty(copy);
  if (keyed_.size() == kMaxKeyedCopies) {
    cairo_surface_destroy(keyed_.front().second);
    keyed_.erase(keyed_.begin());
  }
  keyed_.emplace_back(rgb, copy);
  return copy;
}

std::unique_ptr<PlatformBitmap> LoadEmbeddedBitmap([[maybe_unused]] int id) {
#ifdef PANORAVELL_EMBEDDED_BITMAPS
  const resources::EmbeddedBitmap* bitmap = resources::FindEmbeddedBitmap(id);
  if (bitmap == nullptr) return nullptr;
  return CreateBitmapFromPixels(bitmap->width, bitmap->height, bitmap->rgb);
#else
  return nullptr;
#endif
}

bool EmbeddedBitmapSize([[maybe_unused]] int id, int& width, int& height) {
  width = 0;
  height = 0;
#ifdef PANORAVELL_EMBEDDED_BITMAPS
  const resources::EmbeddedBitmap* bitmap = resources::FindEmbeddedBitmap(id);
  if (bitmap == nullptr) return false;
  width = bitmap->width;
  height = bitmap->height;
  return true;
#else
  return false;
#endif
}

}  // namespace panoravell::platform::cairo_gui

namespace panoravell::platform {

std::unique_ptr<PlatformBitmap> CreateBitmapFromPixels(int width, int height,
                                                       const std::uint8_t* rgb) {
  if (width <= 0 || height <= 0 || rgb == nullptr) return nullptr;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(data + y * stride);
    const std::uint8_t* in = rgb + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, in += 3) {
      out[x] = 0xFF000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    }
  }
  cairo_surface_mark_dirty(image);
  return std::make_unique<cairo_gui::CairoBitmap>(image);
}

}  // namespace panoravell::platform
