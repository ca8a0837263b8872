// GDI drawing for the editor: one surface per paint or event over the
// window's DC (or a memory DC), pens and fonts made on demand.
#include <cstring>

#include "platform/win32/gdi_win32.h"

namespace panoravell::platform::win32 {
namespace {

using TransparentBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);

// msimg32 is loaded at run time: a system without it still draws, through
// the mask. Looked up once; the library stays loaded for the process.
TransparentBltFn TransparentBltEntry() {
  static const TransparentBltFn entry = []() -> TransparentBltFn {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Only the NT family has a working TransparentBlt.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&version) || version.dwPlatformId < VER_PLATFORM_WIN32_NT) return nullptr;
#pragma GCC diagnostic pop
    HMODULE library = LoadLibraryA("msimg32.dll");
    if (library == nullptr) return nullptr;
    FARPROC proc = GetProcAddress(library, "TransparentBlt");
    // Through void(*)() so that the compiler accepts the change of signature.
    return reinterpret_cast<TransparentBltFn>(reinterpret_cast<void (*)()>(proc));
  }();
  return entry;
}

// Selects a bitmap into a memory DC for the length of one blit.
class SourceDc {
 public:
  SourceDc(HDC like, HBITMAP bitmap) : dc_(CreateCompatibleDC(like)) {
    if (dc_ != nullptr) saved_ = SelectObject(dc_, bitmap);
  }
  ~SourceDc() {
    if (dc_ == nullptr) return;
    SelectObject(dc_, saved_);
    DeleteDC(dc_);
  }
  SourceDc(const SourceDc&) = delete;
  SourceDc& operator=(const SourceDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ saved_ = nullptr;
};

// XOR the source in, AND the mask (1 keeps the destination), XOR the source
// out again: the source lands where the mask is 0.
void MaskBlit(HDC dest, const CRect& to, HDC source, CPoint from, COLORREF key) {
  const int width = to.width();
  const int height = to.height();
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  HDC maskDc = CreateCompatibleDC(dest);
  if (mask == nullptr || maskDc == nullptr) {
    if (maskDc != nullptr) DeleteDC(maskDc);
    if (mask != nullptr) DeleteObject(mask);
    return;
  }
  HGDIOBJ savedMask = SelectObject(maskDc, mask);
  // Colour to monochrome: pixels equal to the source's background become 1.
  const COLORREF sourceBk = SetBkColor(source, key);
  BitBlt(maskDc, 0, 0, width, height, source, from.h, from.v, SRCCOPY);
  SetBkColor(source, sourceBk);

  // Monochrome to colour: 1 becomes the background (white), 0 the text colour.
  const COLORREF destBk = SetBkColor(dest, RGB(255, 255, 255));
  const COLORREF destText = SetTextColor(dest, RGB(0, 0, 0));
  BitBlt(dest, to.left, to.top, width, height, source, from.h, from.v, SRCINVERT);
  BitBlt(dest, to.left, to.top, width, height, maskDc, 0, 0, SRCAND);
  BitBlt(dest, to.left, to.top, width, height, source, from.h, from.v, SRCINVERT);
  SetBkColor(dest, destBk);
  SetTextColor(dest, destText);

  SelectObject(maskDc, savedMask);
  DeleteDC(maskDc);
  DeleteObject(mask);
}

}  // namespace

bool HasTransparentBlt() { return TransparentBltEntry() != nullptr; }

GdiSurface::GdiSurface(HDC dc)
    : dc_(dc),
      savedPen_(GetCurrentObject(dc, OBJ_PEN)),
      savedFont_(GetCurrentObject(dc, OBJ_FONT)),
      savedBkMode_(SetBkMode(dc, TRANSPARENT)) {}

GdiSurface::~GdiSurface() {
  SelectObject(dc_, savedPen_);
  SelectObject(dc_, savedFont_);
  if (savedBkMode_ != 0) SetBkMode(dc_, savedBkMode_);
  if (pen_ != nullptr) DeleteObject(pen_);
  if (brush_ != nullptr) DeleteObject(brush_);
  if (font_ != nullptr) DeleteObject(font_);
}

void GdiSurface::UsePen(CColor colour, bool dotted) {
  if (pen_ != nullptr && colour == penColour_ && dotted == penDotted_) return;
  HPEN pen = CreatePen(dotted ? PS_DOT : PS_SOLID, 1, ToColorRef(colour));
  if (pen == nullptr) return;
  SelectObject(dc_, pen);
  if (pen_ != nullptr) DeleteObject(pen_);
  pen_ = pen;
  penColour_ = colour;
  penDotted_ = dotted;
}

void GdiSurface::UseFont(const FontSpec& font) {
  const char* face = font.face != nullptr ? font.face : "Arial";
  if (font_ != nullptr && fontFace_ == face && font.size == fontSpec_.size &&
      font.bold == fontSpec_.bold && font.italic == fontSpec_.italic &&
      font.underline == fontSpec_.underline && font.decorative == fontSpec_.decorative) {
    return;
  }
  // A negative height asks for the character height without internal leading.
  HFONT made =
      CreateFontA(-font.size, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                  FALSE, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS, DEFAULT_QUALITY,
                  (font.decorative ? FF_DECORATIVE : FF_SWISS) | VARIABLE_PITCH, face);
  if (made == nullptr) return;
  SelectObject(dc_, made);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = made;
  fontSpec_ = font;
  fontFace_ = face;
}

void GdiSurface::Line(CPoint from, CPoint to, CColor colour, bool dotted) {
  UsePen(colour, dotted);
  MoveToEx(dc_, from.h, from.v, nullptr);
  // GDI leaves the end point out, as the toolkit wants.
  LineTo(dc_, to.h, to.v);
}

void GdiSurface::Fill(const CRect& area, CColor colour) {
  if (brush_ == nullptr || !(colour == brushColour_)) {
    HBRUSH brush = CreateSolidBrush(ToColorRef(colour));
    // A brush that cannot be made leaves the previous one in use.
    if (brush != nullptr) {
      if (brush_ != nullptr) DeleteObject(brush_);
      brush_ = brush;
      brushColour_ = colour;
    }
  }
  if (brush_ == nullptr) return;
  const RECT r{area.left, area.top, area.right, area.bottom};
  FillRect(dc_, &r, brush_);
}

void GdiSurface::Text(const char* text, const CRect& box, const FontSpec& font, CColor colour,
                      const CColor* background, TextAlign align) {
  if (text == nullptr) return;
  UseFont(font);
  SetTextColor(dc_, ToColorRef(colour));
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  RECT r{box.left, box.top, box.right, box.bottom};
  switch (align) {
    case TextAlign::kCenter: format |= DT_CENTER; break;
    case TextAlign::kRight: format |= DT_RIGHT; break;
    default:
      format |= DT_LEFT;
      r.left += 1;
      break;
  }
  if (background != nullptr) {
    SetBkColor(dc_, ToColorRef(*background));
    SetBkMode(dc_, OPAQUE);
  }
  DrawTextA(dc_, text, -1, &r, format);
  SetBkMode(dc_, TRANSPARENT);
}

void GdiSurface::Blit(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
                      const CColor* key) {
  if (key != nullptr) {
    BlitKeyed(bitmap, destination, source, *key, KeyedPath::kBest);
    return;
  }
  const auto& gdi = static_cast<const GdiBitmap&>(bitmap);
  if (gdi.handle() == nullptr) return;
  SourceDc from(dc_, gdi.handle());
  if (from.get() == nullptr) return;
  BitBlt(dc_, destination.left, destination.top, destination.width(), destination.height(),
         from.get(), source.h, source.v, SRCCOPY);
}

void GdiSurface::BlitKeyed(const PlatformBitmap& bitmap, const CRect& destination, CPoint source,
                           CColor key, KeyedPath path) {
  const auto& gdi = static_cast<const GdiBitmap&>(bitmap);
  if (gdi.handle() == nullptr || destination.width() <= 0 || destination.height() <= 0) return;
  SourceDc from(dc_, gdi.handle());
  if (from.get() == nullptr) return;
  const TransparentBltFn transparentBlt =
      path == KeyedPath::kBest ? TransparentBltEntry() : nullptr;
  if (transparentBlt != nullptr) {
    transparentBlt(dc_, destination.left, destination.top, destination.width(),
                   destination.height(), from.get(), source.h, source.v, destination.width(),
                   destination.height(), ToColorRef(key));
  } else {
    MaskBlit(dc_, destination, from.get(), source, ToColorRef(key));
  }
}

}  // namespace panoravell::platform::win32
