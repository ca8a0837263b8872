// What the Windows files of the platform layer share: GDI surfaces and
// bitmaps, the module's instance handle and the drop target. Not part of the
// toolkit's view; the Windows tests include it to reach the GDI details.
#pragma once

#include <windows.h>
// The toolkit's System::LoadBitmap, not the ANSI/wide switch of <windows.h>.
#undef LoadBitmap

#include <memory>
#include <string>

#include "platform/window.h"

namespace panoravell::platform::win32 {

/// The plug-in DLL, or the executable when no DLL start-up ran (tests).
HINSTANCE Instance();

inline COLORREF ToColorRef(CColor c) { return RGB(c.red, c.green, c.blue); }

/// A bitmap the surface can select into a memory DC; owns the handle.
class GdiBitmap final : public PlatformBitmap {
 public:
  explicit GdiBitmap(HBITMAP handle);
  ~GdiBitmap() override;
  GdiBitmap(const GdiBitmap&) = delete;
  GdiBitmap& operator=(const GdiBitmap&) = delete;
  int width() const override { return width_; }
  int height() const override { return height_; }
  HBITMAP handle() const { return handle_; }

 private:
  HBITMAP handle_;
  int width_ = 0;
  int height_ = 0;
};

/// The module's bitmap resource with that numeric id; null when missing.
std::unique_ptr<PlatformBitmap> LoadResourceBitmap(int id);
/// The size of the bitmap resource id; false, with zeros, without one.
bool ResourceBitmapSize(int id, int& width, int& height);

/// How a colour-keyed blit is made: msimg32's TransparentBlt when the system
/// has it, or always the monochrome mask (the fallback, reachable by tests).
enum class KeyedPath { kBest, kMask };

/// True when msimg32's TransparentBlt was found.
bool HasTransparentBlt();

/// Drawing onto a device context it does not own. The DC's pen and font are
/// put back when the surface goes.
class GdiSurface final : public Surface {
 public:
  explicit GdiSurface(HDC dc);
  ~GdiSurface() override;
  GdiSurface(const GdiSurface&) = delete;
  GdiSurface& operator=(const GdiSurface&) = delete;

  void Line(CPoint from, CPoint to, CColor colour, bool dotted) override;
  void Fill(const CRect& area, CColor colour) override;
  void Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
            const CColor* background, TextAlign align) override;
  void Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
            const CColor* key) override;
  void BlitKeyed(const PlatformBitmap& bitmap, const CRect& destination, CPoint source, CColor key,
                 KeyedPath path);

  HDC dc() const { return dc_; }

 private:
  void UsePen(CColor colour, bool dotted);
  void UseFont(const FontSpec& font);

  HDC dc_;
  HGDIOBJ savedPen_;
  HGDIOBJ savedFont_;
  int savedBkMode_;
  // The last pen, brush and font made, kept while the next call wants the same.
  HPEN pen_ = nullptr;
  CColor penColour_;
  bool penDotted_ = false;
  HBRUSH brush_ = nullptr;
  CColor brushColour_;
  HFONT font_ = nullptr;
  FontSpec fontSpec_;
  std::string fontFace_;
};

/// A surface that draws through a GdiSurface it holds: the DC's owner
/// decides how the DC is made and given back.
template <typename Base>
class DelegatingSurface : public Base {
 public:
  void Line(CPoint from, CPoint to, CColor colour, bool dotted) override {
    gdi().Line(from, to, colour, dotted);
  }
  void Fill(const CRect& area, CColor colour) override { gdi().Fill(area, colour); }
  void Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
            const CColor* background, TextAlign align) override {
    gdi().Text(text, box, font, colour, background, align);
  }
  void Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
            const CColor* key) override {
    gdi().Blit(bitmap, destination, source, key);
  }

 protected:
  virtual GdiSurface& gdi() = 0;
};

/// An offscreen 24-bit image behind a memory DC, for tests and artwork checks.
class GdiOffscreen final : public DelegatingSurface<OffscreenSurface> {
 public:
  GdiOffscreen(int width, int height);
  ~GdiOffscreen() override;
  GdiOffscreen(const GdiOffscreen&) = delete;
  GdiOffscreen& operator=(const GdiOffscreen&) = delete;
  bool valid() const { return surface_ != nullptr; }

  CColor Pixel(int x, int y) const override;

  GdiSurface& gdi() override { return *surface_; }

 private:
  int width_;
  int height_;
  int stride_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ savedBitmap_ = nullptr;
  const std::uint8_t* bits_ = nullptr;
  std::unique_ptr<GdiSurface> surface_;
};

/// A 24-bit top-down DIB section; bits receives its memory. Rows are padded
/// to four bytes.
HBITMAP CreateDib(HDC dc, int width, int height, void** bits);

/// Registers the OLE drop target for window, reporting to events; the result
/// is released (and the target revoked) by RevokeDropTarget.
IDropTarget* RegisterDropTarget(HWND window, WindowEvents& events);
void RevokeDropTarget(HWND window, IDropTarget* target);
/// The drop target alone, for tests that drive it with their own data.
IDropTarget* CreateDropTarget(HWND window, WindowEvents& events);

/// The child window of the editor inside the host's parent; null on failure.
std::unique_ptr<NativeWindow> CreateWin32Window(HWND parent, int width, int height,
                                                WindowEvents& events);
/// The editor's window class name, "Plugin" and the instance in hex.
std::string WindowClassName();

}  // namespace panoravell::platform::win32
