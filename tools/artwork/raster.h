// Plain RGB images and the 24-bit BMP files the editor's bitmaps are kept in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artwork {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top-down rows, R,G,B

  Image() = default;
  Image(int w, int h, Rgb fill = {});
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb c);
  Image crop(int x, int y, int w, int h) const;
  // Copies src to (x, y); with a key, pixels equal to it are skipped.
  void blit(const Image& src, int x, int y, const Rgb* key = nullptr);
  void blit_part(const Image& src, int sx, int sy, int w, int h, int x, int y,
                 const Rgb* key = nullptr);
};

// 24-bit uncompressed, BITMAPINFOHEADER, bottom-up rows padded to 4 bytes.
std::vector<uint8_t> encode_bmp(const Image& image);
bool write_bmp(const std::string& path, const Image& image);
bool read_bmp(const std::string& path, Image& image);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace artwork
