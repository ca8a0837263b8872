// Bitmaps for the editor: resources of the plug-in DLL by numeric id, DIB
// sections built from pixels, and offscreen images to read back.
#include <cstring>

#include "platform/module.h"
#include "platform/win32/gdi_win32.h"

namespace panoravell::platform {
namespace win32 {

HINSTANCE Instance() {
  if (void* module = ModuleHandle(); module != nullptr) return static_cast<HINSTANCE>(module);
  // No DllMain ran: a test executable, whose resources are its own.
  return GetModuleHandleA(nullptr);
}

GdiBitmap::GdiBitmap(HBITMAP handle) : handle_(handle) {
  BITMAP info{};
  if (handle_ != nullptr && GetObjectA(handle_, sizeof info, &info) != 0) {
    width_ = info.bmWidth;
    // Top-down DIB sections report a negative height.
    height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  }
}

GdiBitmap::~GdiBitmap() {
  if (handle_ != nullptr) DeleteObject(handle_);
}

std::unique_ptr<PlatformBitmap> LoadResourceBitmap(int id) {
  HBITMAP handle = LoadBitmapA(Instance(), MAKEINTRESOURCEA(id));
  if (handle == nullptr) return nullptr;
  return std::make_unique<GdiBitmap>(handle);
}

bool ResourceBitmapSize(int id, int& width, int& height) {
  // The resource's own header: no bitmap is made to learn its size.
  width = height = 0;
  HRSRC found = FindResourceA(Instance(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  HGLOBAL loaded = found != nullptr ? LoadResource(Instance(), found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr || SizeofResource(Instance(), found) < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  width = header.biWidth;
  // Bottom-up bitmaps give a positive height, top-down ones a negative one.
  height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  return width > 0 && height > 0;
}

namespace {

int Stride(int width) { return (width * 3 + 3) & ~3; }

}  // namespace

HBITMAP CreateDib(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: the first row is the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

GdiOffscreen::GdiOffscreen(int width, int height)
    : width_(width), height_(height), stride_(Stride(width)) {
  if (width <= 0 || height <= 0) return;
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) return;
  void* bits = nullptr;
  bitmap_ = CreateDib(dc_, width, height, &bits);
  if (bitmap_ == nullptr) return;
  // A new DIB section is zero-filled: black.
  bits_ = static_cast<const std::uint8_t*>(bits);
  savedBitmap_ = SelectObject(dc_, bitmap_);
  surface_ = std::make_unique<GdiSurface>(dc_);
}

GdiOffscreen::~GdiOffscreen() {
  surface_.reset();
  if (savedBitmap_ != nullptr) SelectObject(dc_, savedBitmap_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (dc_ != nullptr) DeleteDC(dc_);
}

CColor GdiOffscreen::Pixel(int x, int y) const {
  if (bits_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // GDI may batch drawing; the memory is current only after a flush.
  GdiFlush();
  const std::uint8_t* p = bits_ + y * stride_ + x * 3;
  return CColor{p[2], p[1], p[0], 0};
}

}  // namespace win32

std::unique_ptr<PlatformBitmap> CreateBitmapFromPixels(int width, int height,
                                                       const std::uint8_t* rgb) {
  if (width <= 0 || height <= 0 || rgb == nullptr) return nullptr;
  void* bits = nullptr;
  HBITMAP handle = win32::CreateDib(nullptr, width, height, &bits);
  if (handle == nullptr) return nullptr;
  const int stride = win32::Stride(width);
  auto* rows = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* from = rgb + (y * width + x) * 3;
      std::uint8_t* to = rows + y * stride + x * 3;
      to[0] = from[2];  // DIBs store blue, green, red
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return std::make_unique<win32::GdiBitmap>(handle);
}

std::unique_ptr<OffscreenSurface> CreateOffscreenSurface(int width, int height) {
  auto surface = std::make_unique<win32::GdiOffscreen>(width, height);
  if (!surface->valid()) return nullptr;
  return surface;
}

}  // namespace panoravell::platform
