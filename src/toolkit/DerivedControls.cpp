#include "toolkit/DerivedControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Assert.h"
#include "toolkit/Frame.h"

namespace panoravell {

CStaticText::CStaticText(const CRect& size, const char* text, std::int32_t fontIndex,
                         std::int32_t fontStyle)
    : CValueDisplay(size, nullptr, 0) {
  Guarded("CStaticText::CStaticText", [&] {
    if (text != nullptr) {
      std::strncpy(text_, text, kMaxChars);
      text_[kMaxChars] = 0;
    }
    setTransparency(true);
    setFont(fontIndex);
    setFontStyle(fontStyle);
  });
}

CStaticText::~CStaticText() = default;

void CStaticText::draw(CPaintContext* context) {
  Guarded("CStaticText::draw", [&] {
    DrawWithText(context, text_, nullptr);
    setDirty(false);
  });
}

CStaticBitmap::CStaticBitmap(const CRect& size, CBitmap* bitmap)
    : CControl(size, nullptr, 0, bitmap) {}

CStaticBitmap::~CStaticBitmap() = default;

void CStaticBitmap::draw(CPaintContext* context) {
  Guarded("CStaticBitmap::draw", [&] {
    DrawBitmap(context, background_, size_, CPoint());
    setDirty(false);
  });
}

CHotSpot::CHotSpot(const CRect& size, CValueListener* listener, bool showHand)
    : CControl(size, listener, 0, nullptr), showHand_(showHand) {}

CHotSpot::~CHotSpot() = default;

void CHotSpot::draw(CPaintContext*) {}

void CHotSpot::onMouseDown(CPaintContext* context, CPoint) {
  if (context == nullptr || (context->getMouseButtons() & kLButton) == 0) return;
  if (listener_ != nullptr) listener_->valueChanged(context, this);
}

void CHotSpot::onMouseMove(CPaintContext*, CPoint) {
  if (showHand_) SetCursorChoice(platform::CursorKind::kHand);
}

CLevelMeter::CLevelMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap,
                         std::int32_t steps, std::int32_t style)
    : CBarMeter(size, onBitmap, offBitmap, steps, style) {
  const float n = static_cast<float>(steps);
  scale_ = (n - 1.0f) / (std::log(1.0f / floor_) * n);
  offset_ = 1.0f - std::log(1.0f) * scale_;
}

CLevelMeter::~CLevelMeter() = default;

void CLevelMeter::setLevel(float level, float elapsed) {
  bool changed = false;
  holdCounter_ += elapsed;
  if (level > peak_) {
    peak_ = level;
    holdCounter_ = 0.0f;
    changed = true;
  }
  if (holdCounter_ >= holdTime_) {
    peak_ = level;
    changed = true;
  }
  if (!changed) return;
  // A peak of 0 (or anything not above 0) lights nothing; log would give -inf or NaN.
  const float shown = peak_ > 0.0f ? std::log(peak_) * scale_ + offset_ : 0.0f;
  setValue(std::clamp(shown, 0.0f, 1.0f));
}

}  // namespace panoravell
