#include "embedded_bitmaps.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace panoravell::resources::detail {

// Generated at build time from the .bmp files (embed_bitmaps.cmake).
struct BmpFile {
  int id;
  const unsigned char* bytes;
  std::size_t size;
};
extern const BmpFile kBmpFiles[];
extern const std::size_t kBmpFileCount;

}  // namespace panoravell::resources::detail

namespace panoravell::resources {

namespace {

std::uint32_t Read32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Unpacks a 24-bit bottom-up BMP; false for anything else.
bool Decode(const detail::BmpFile& file, int& width, int& height, std::vector<unsigned char>& rgb) {
  const unsigned char* b = file.bytes;
  if (file.size < 54 || b[0] != 'B' || b[1] != 'M' || Read32(b + 14) != 40) return false;
  const std::uint32_t offset = Read32(b + 10);
  const std::int32_t w = std::int32_t(Read32(b + 18));
  const std::int32_t h = std::int32_t(Read32(b + 22));
  if (b[28] != 24 || b[29] != 0 || Read32(b + 30) != 0 || w <= 0 || h <= 0) return false;
  const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
  if (file.size < offset + stride * std::size_t(h)) return false;
  width = w;
  height = h;
  rgb.resize(std::size_t(w) * std::size_t(h) * 3);
  for (std::int32_t y = 0; y < h; ++y) {
    const unsigned char* src = b + offset + stride * std::size_t(h - 1 - y);
    unsigned char* dst = rgb.data() + std::size_t(y) * std::size_t(w) * 3;
    for (std::int32_t x = 0; x < w; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  return true;
}

struct Table {
  std::vector<std::vector<unsigned char>> pixels;
  std::vector<EmbeddedBitmap> bitmaps;

  Table() {
    pixels.resize(detail::kBmpFileCount);
    for (std::size_t i = 0; i < detail::kBmpFileCount; ++i) {
      int w = 0, h = 0;
      if (Decode(detail::kBmpFiles[i], w, h, pixels[i]))
        bitmaps.push_back({detail::kBmpFiles[i].id, w, h, pixels[i].data()});
    }
  }
};

}  // namespace

const EmbeddedBitmap* FindEmbeddedBitmap(int id) {
  static const Table table;
  for (const EmbeddedBitmap& bitmap : table.bitmaps)
    if (bitmap.id == id) return &bitmap;
  return nullptr;
}

}  // namespace panoravell::resources
