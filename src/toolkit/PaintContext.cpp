#include "toolkit/PaintContext.h"

#include "platform/window.h"
#include "toolkit/Frame.h"

namespace panoravell {
namespace {

struct FontEntry {
  const char* face;
  std::int32_t size;
};

/// The sizes the editor's layout was made for, in pixels of character height.
constexpr FontEntry kFontTable[kNumFonts] = {
    {"Arial", 12}, {"Arial", 18}, {"Arial", 14}, {"Arial", 12},
    {"Arial", 11}, {"Arial", 10}, {"Arial", 9},  {"Symbol", 13},
};

}  // namespace

platform::FontSpec FontFor(std::int32_t index, std::int32_t size, std::int32_t style) {
  if (index < 0 || index >= kNumFonts) index = kSystemFont;
  platform::FontSpec font;
  font.face = kFontTable[index].face;
  font.size = size == 0 ? kFontTable[index].size : size;
  font.bold = index == kSystemFont || (style & kBoldFace) != 0;
  font.italic = (style & kItalicFace) != 0;
  font.underline = (style & kUnderlineFace) != 0;
  font.decorative = index == kSymbolFont;
  return font;
}

CPaintContext::CPaintContext(CEditorFrame* frame, platform::Surface* surface,
                             platform::NativeWindow* window)
    : surface_(surface),
      window_(window),
      frame_(frame),
      fontSpec_(FontFor(kSystemFont, 0, 0)),
      clip_(frame != nullptr ? frame->size() : CRect(0, 0, 1000, 1000)) {
  if (window_ != nullptr) origin_ = window_->ScreenOrigin();
  setLineColor(kWhiteCColor);
  setLineStyle(kLineSolid);
  setFillColor(kBlackCColor);
  setTextColor(kWhiteCColor);
}

CPaintContext::~CPaintContext() = default;

void CPaintContext::moveTo(CPoint point) { pen_ = point; }

void CPaintContext::lineTo(CPoint point) {
  if (surface_ != nullptr) surface_->Line(pen_, point, lineColor_, lineStyle_ == kLineOnOffDash);
  pen_ = point;
}

void CPaintContext::drawRect(const CRect& rect) {
  moveTo(CPoint(rect.left, rect.top));
  lineTo(CPoint(rect.right, rect.top));
  lineTo(CPoint(rect.right, rect.bottom));
  lineTo(CPoint(rect.left, rect.bottom));
  lineTo(CPoint(rect.left, rect.top));
}

void CPaintContext::fillRect(const CRect& rect) {
  if (surface_ == nullptr) return;
  const CRect inside(rect.left + 1, rect.top + 1, rect.right, rect.bottom);
  if (inside.width() > 0 && inside.height() > 0) surface_->Fill(inside, fillColor_);
}

void CPaintContext::setLineStyle(std::int32_t style) {
  lineStyle_ = style == kLineOnOffDash ? kLineOnOffDash : kLineSolid;
}

void CPaintContext::setLineColor(CColor colour) { lineColor_ = colour; }
void CPaintContext::setFillColor(CColor colour) { fillColor_ = colour; }
void CPaintContext::setTextColor(CColor colour) { textColor_ = colour; }

void CPaintContext::setFont(std::int32_t index, std::int32_t size, std::int32_t style) {
  if (index < 0 || index >= kNumFonts) index = kSystemFont;
  fontSpec_ = FontFor(index, size, style);
  fontIndex_ = index;
  fontSize_ = fontSpec_.size;
}

void CPaintContext::drawText(const char* text, const CRect& rect, bool opaque,
                             std::int32_t alignment) {
  if (text == nullptr || surface_ == nullptr) return;
  platform::TextAlign align = platform::TextAlign::kLeft;
  if (alignment == kCenterText) align = platform::TextAlign::kCenter;
  if (alignment == kRightText) align = platform::TextAlign::kRight;
  surface_->Text(text, rect, fontSpec_, textColor_, opaque ? &fillColor_ : nullptr, align);
}

std::int32_t CPaintContext::getMouseButtons() {
  return window_ != nullptr ? window_->MouseState() : 0;
}

void CPaintContext::getMouseLocation(CPoint& point) {
  if (window_ != nullptr) point = window_->PointerPosition();
}

CBitmap::CBitmap(std::int32_t resourceId)
    : CBitmap(platform::CurrentSystem().LoadBitmap(resourceId), resourceId) {}

CBitmap::CBitmap(std::unique_ptr<platform::PlatformBitmap> bitmap, std::int32_t resourceId)
    : resourceId_(resourceId), bitmap_(std::move(bitmap)) {
  if (bitmap_ != nullptr) {
    width_ = bitmap_->width();
    height_ = bitmap_->height();
  }
}

CBitmap::~CBitmap() = default;

void CBitmap::release() {
  if (references_ <= 0) return;
  if (--references_ == 0) delete this;
}

void CBitmap::Blit(CPaintContext* context, const CRect& rect, CPoint offset, const CColor* key) {
  if (bitmap_ == nullptr || context == nullptr || context->surface() == nullptr) return;
  context->surface()->Blit(*bitmap_, rect, offset, key);
}

void CBitmap::draw(CPaintContext* context, const CRect& rect, CPoint offset) {
  Blit(context, rect, offset, nullptr);
}

void CBitmap::drawTransparent(CPaintContext* context, const CRect& rect, CPoint offset) {
  Blit(context, rect, offset, &transparentColor_);
}

}  // namespace panoravell
