/*
 * Image holds packed 8-bit RGB triples, row by row, three bytes per pixel. crop, blit and
 * blit_part copy rectangles between images, skipping out-of-range pixels on either side and,
 * optionally, pixels of a key colour. encode_bmp and read_bmp convert to and from uncompressed
 * 24-bit bottom-up BMP. read_bmp accepts only that layout, which lets a verify run compare written
 * files byte for byte.
 */
#include "raster.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace artwork {

// Pixel (x, y) starts at byte (y * width + x) * 3; a zero width or height gives an empty buffer.
Image::Image(int w, int h, Rgb fill) : width(w), height(h), rgb(size_t(w) * h * 3) {
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = fill.r;
    rgb[i + 1] = fill.g;
    rgb[i + 2] = fill.b;
  }
}

// at and set do not check bounds, so callers must keep x and y inside the image.
Rgb Image::at(int x, int y) const {
  const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

void Image::set(int x, int y, Rgb c) {
  uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// Any part of the requested area that lies outside the source keeps the new image's default fill.
Image Image::crop(int x, int y, int w, int h) const {
  Image out(w, h);
  out.blit_part(*this, x, y, w, h, 0, 0);
  return out;
}

void Image::blit(const Image& src, int x, int y, const Rgb* key) {
  blit_part(src, 0, 0, src.width, src.height, x, y, key);
}

// Pixels outside either image are skipped, as are source pixels matching *key, which leave the
// destination unchanged. Blitting a 10×10 source at x = −3 writes only source columns 3–9, into
// destination columns 0–6.
void Image::blit_part(const Image& src, int sx, int sy, int w, int h, int x, int y,
                      const Rgb* key) {
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const int dx = x + i, dy = y + j, px = sx + i, py = sy + j;
      if (dx < 0 || dy < 0 || dx >= width || dy >= height) continue;
      if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
      const Rgb c = src.at(px, py);
      if (key && c == *key) continue;
      set(dx, dy, c);
    }
  }
}

namespace {
// Writes little-endian, as the BMP header requires.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}
uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
         uint32_t(v[at + 3]) << 24;
}
}  // namespace

std::vector<uint8_t> encode_bmp(const Image& image) {
  // Each row is padded to a multiple of 4 bytes, so width 5 needs 15 bytes and gets a stride of
  // 16.
  const uint32_t stride = (uint32_t(image.width) * 3 + 3) & ~3u;
  const uint32_t data_size = stride * uint32_t(image.height);
  std::vector<uint8_t> out;
  out.reserve(54 + data_size);
  out.push_back('B');
  out.push_back('M');
  // The file size is the 54-byte header plus the pixel data. The pixel data starts at offset 54,
  // after the 40-byte info header.
  put32(out, 54 + data_size);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, uint32_t(image.width));
  put32(out, uint32_t(image.height));  // positive: bottom-up
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // BI_RGB
  put32(out, data_size);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  // Writes the rows bottom first, in blue, green, red order, with zero padding up to the stride.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb c = image.at(x, y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    for (uint32_t pad = uint32_t(image.width) * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream state reports both a failed open and a failed write.
  return bool(f);
}

bool write_bmp(const std::string& path, const Image& image) {
  return write_file(path, encode_bmp(image));
}

// Accepts only a 40-byte info header, 24 bits per pixel and no compression, with positive width
// and height, so top-down files are rejected. On failure, image is left unchanged.
bool read_bmp(const std::string& path, Image& image) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> v((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (v.size() < 54 || v[0] != 'B' || v[1] != 'M') return false;
  const uint32_t offset = get32(v, 10);
  const int w = int(get32(v, 18));
  const int h = int(get32(v, 22));
  if (get32(v, 14) != 40 || v[28] != 24 || get32(v, 30) != 0 || w <= 0 || h <= 0) return false;
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // Rejects files too short to hold every padded row.
  if (v.size() < offset + stride * h) return false;
  image = Image(w, h);
  for (int y = 0; y < h; ++y) {
    // Row y comes from file row h − 1 − y, because the file stores rows bottom-up.
    const uint8_t* row = &v[offset + stride * (h - 1 - y)];
    for (int x = 0; x < w; ++x) image.set(x, y, {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
  }
  return true;
}

}  // namespace artwork
