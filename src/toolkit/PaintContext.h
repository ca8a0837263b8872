// Drawing state and bitmaps. A CPaintContext lives for one paint, mouse event
// or redraw and draws straight onto the window (no offscreen buffer); views
// never keep one. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry.h"
#include "platform/surface.h"

namespace panoravell {

namespace platform {
class NativeWindow;
}

class CEditorFrame;

enum CFont : std::int32_t {
  kSystemFont = 0,
  kNormalFontVeryBig,
  kNormalFontBig,
  kNormalFont,
  kNormalFontSmall,
  kNormalFontSmaller,
  kNormalFontVerySmall,
  kSymbolFont,
  kNumFonts
};

enum CTxtFace : std::int32_t {
  kBoldFace = 1,
  kItalicFace = 2,
  kUnderlineFace = 4,
};

enum CHoriTxtAlign : std::int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

enum CLineStyle : std::int32_t { kLineSolid = 0, kLineOnOffDash = 1 };

/// The font a table index and style give, as the platform makes it.
platform::FontSpec FontFor(std::int32_t index, std::int32_t size, std::int32_t style);

class CPaintContext {
 public:
  /// surface and window may be null (no drawing, no mouse state).
  CPaintContext(CEditorFrame* frame, platform::Surface* surface, platform::NativeWindow* window);
  virtual ~CPaintContext();

  CPaintContext(const CPaintContext&) = delete;
  CPaintContext& operator=(const CPaintContext&) = delete;

  void moveTo(CPoint point);
  /// Draws up to, not including, point and moves there.
  void lineTo(CPoint point);
  void drawRect(const CRect& rect);
  /// Fills inside the rectangle's outline: left + 1 .. right - 1, top + 1 .. bottom - 1.
  void fillRect(const CRect& rect);
  void setLineStyle(std::int32_t style);
  void setLineColor(CColor colour);
  void setFillColor(CColor colour);
  void setTextColor(CColor colour);
  /// An index outside the table is taken as kSystemFont; size 0 is the table's size.
  void setFont(std::int32_t index, std::int32_t size = 0, std::int32_t style = 0);
  void drawText(const char* text, const CRect& rect, bool opaque = true,
                std::int32_t alignment = kCenterText);

  /// Live mouse buttons and modifiers (kLButton...kAlt); 0 without a window.
  std::int32_t getMouseButtons();
  /// The pointer relative to the window.
  void getMouseLocation(CPoint& point);

  platform::Surface* surface() const { return surface_; }
  CEditorFrame* frame() const { return frame_; }
  CPoint windowOrigin() const { return origin_; }
  std::int32_t fontSize() const { return fontSize_; }
  std::int32_t fontIndex() const { return fontIndex_; }
  const platform::FontSpec& font() const { return fontSpec_; }
  CColor lineColor() const { return lineColor_; }
  CColor fillColor() const { return fillColor_; }
  CColor textColor() const { return textColor_; }
  std::int32_t lineStyle() const { return lineStyle_; }
  const CRect& clipRect() const { return clip_; }

 private:
  CPoint origin_;
  platform::Surface* surface_;
  platform::NativeWindow* window_;
  CEditorFrame* frame_;
  std::int32_t fontSize_ = 12;
  std::int32_t fontIndex_ = kSystemFont;
  platform::FontSpec fontSpec_;
  CColor textColor_ = kWhiteCColor;
  std::int32_t lineWidth_ = 1;
  CColor lineColor_ = kWhiteCColor;
  CColor fillColor_ = kBlackCColor;
  std::int32_t lineStyle_ = kLineSolid;
  CRect clip_;
  CPoint pen_;
};

/// A picture from the plug-in's resources, reference counted like views.
class CBitmap {
 public:
  /// Loads the bitmap with this resource id; a missing one gives a 0 x 0 bitmap.
  explicit CBitmap(std::int32_t resourceId);
  /// Wraps a bitmap the caller made (generated pictures, tests).
  CBitmap(std::unique_ptr<platform::PlatformBitmap> bitmap, std::int32_t resourceId = 0);

  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  void retain() { ++references_; }
  void release();
  std::int32_t getReferenceCount() const { return references_; }

  std::int32_t getResourceId() const { return resourceId_; }
  std::int32_t getWidth() const { return width_; }
  std::int32_t getHeight() const { return height_; }
  bool isLoaded() const { return bitmap_ != nullptr; }
  void setTransparentColor(CColor colour) { transparentColor_ = colour; }
  CColor getTransparentColor() const { return transparentColor_; }

  /// Copies rect's size of pixels from offset in the bitmap to rect's top-left.
  void draw(CPaintContext* context, const CRect& rect, CPoint offset = CPoint());
  /// As draw, but pixels equal to the transparent colour are skipped.
  void drawTransparent(CPaintContext* context, const CRect& rect, CPoint offset = CPoint());

 private:
  ~CBitmap();
  void Blit(CPaintContext* context, const CRect& rect, CPoint offset, const CColor* key);

  std::int32_t resourceId_;
  std::int32_t references_ = 1;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  CColor transparentColor_ = kWhiteCColor;
  std::unique_ptr<platform::PlatformBitmap> bitmap_;
};

}  // namespace panoravell
