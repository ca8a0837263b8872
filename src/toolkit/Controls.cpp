#include "toolkit/Controls.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/Frame.h"

namespace panoravell {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
/// A linear drag covers the whole range over this many pixels.
constexpr float kDragPixels = 200.0f;

/// The host's virtual key codes (CKeyCode::virt) that step a knob.
enum VirtualKey : unsigned char {
  kKeyLeft = 11,
  kKeyUp = 12,
  kKeyRight = 13,
  kKeyDown = 14,
};
/// The host's modifier bit (CKeyCode::modifier) for Shift: a tenth of the step.
constexpr unsigned char kShiftModifier = 1;
/// Left button and Control and nothing else: the knob goes to its default.
constexpr std::int32_t kResetClick = kLButton | kControl;

void Retain(CBitmap* bitmap) {
  if (bitmap != nullptr) bitmap->retain();
}

void Release(CBitmap* bitmap) {
  if (bitmap != nullptr) bitmap->release();
}

}  // namespace

CControl::CControl(const CRect& size, CValueListener* listener, std::int32_t tag,
                   CBitmap* background)
    : CView(size), listener_(listener), tag_(tag), background_(background) {
  Retain(background_);
  setTransparency(false);
  setMouseEnabled(true);
}

CControl::~CControl() { Release(background_); }

bool CControl::isDirty() const { return value_ != oldValue_ || CView::isDirty(); }

void CControl::setDirty(bool state) {
  CView::setDirty(state);
  if (state) {
    oldValue_ = value_ != -1.0f ? -1.0f : 0.0f;
  } else {
    oldValue_ = value_;
  }
}

void CControl::idleTick() {
  if (frame_ != nullptr) frame_->idleTick();
}

void CControl::setBackground(CBitmap* background) {
  Release(background_);
  background_ = background;
  Retain(background_);
}

void CControl::useSizeAsBackOffset() { backOffset_ = CPoint(size_.left, size_.top); }

void CControl::clampValue() {
  if (value_ > max_) {
    value_ = max_;
  } else if (value_ < min_) {
    value_ = min_;
  }
}

void CControl::DrawBitmap(CPaintContext* context, CBitmap* bmp, const CRect& rect, CPoint offset) {
  if (bmp == nullptr) return;
  if (getTransparency()) {
    bmp->drawTransparent(context, rect, offset);
  } else {
    bmp->draw(context, rect, offset);
  }
}

void CControl::Report(CPaintContext* context) {
  if (isDirty() && listener_ != nullptr) listener_->valueChanged(context, this);
}

CToggleButton::CToggleButton(const CRect& size, CValueListener* listener, std::int32_t tag,
                             CBitmap* background)
    : CControl(size, listener, tag, background) {}

void CToggleButton::draw(CPaintContext* context) {
  if (background_ != nullptr) {
    // The bitmap holds both states; the view shows one of them.
    const std::int32_t offset = value_ != 0.0f ? background_->getHeight() / 2 : 0;
    DrawBitmap(context, background_, size_, CPoint(0, offset));
  }
  setDirty(false);
}

void CToggleButton::onMouseDown(CPaintContext* context, CPoint) {
  if (!isMouseEnabled() || context == nullptr || (context->getMouseButtons() & kLButton) == 0) {
    return;
  }
  // The value is taken to the nearer state before switching, so a value the
  // host left between 0 and 1 flips the way it is shown to lean.
  value_ = std::trunc(value_ + 0.5f) == 0.0f ? 1.0f : 0.0f;
  idleTick();
  if (listener_ != nullptr) listener_->valueChanged(context, this);
}

CKnob::CKnob(const CRect& size, CValueListener* listener, std::int32_t tag, CBitmap* background,
             CBitmap* handleBitmap, CPoint offset)
    : CControl(size, listener, tag, background),
      offset_(offset),
      radius_(static_cast<float>(size.width()) / 2.0f) {
  if (handleBitmap != nullptr) setHandleBitmap(handleBitmap);
  startAngle_ = 5.0f * kPi / 4.0f;
  rangeAngle_ = -3.0f * kPi / 2.0f;
  Recompute();
  setDirty(true);
}

CKnob::~CKnob() { Release(handleBitmap_); }

void CKnob::Recompute() {
  halfDeadAngle_ = (kTwoPi - std::fabs(rangeAngle_)) / 2.0f;
  a_ = (max_ - min_) / rangeAngle_;
  b_ = min_ - a_ * startAngle_;
}

void CKnob::setStartAngle(float angle) {
  startAngle_ = angle;
  Recompute();
  setDirty(true);
}

void CKnob::setRangeAngle(float angle) {
  rangeAngle_ = angle;
  Recompute();
  setDirty(true);
}

void CKnob::setShadowColor(CColor colour) {
  shadowColor_ = colour;
  setDirty(true);
}

void CKnob::setHandleColor(CColor colour) {
  handleColor_ = colour;
  setDirty(true);
}

void CKnob::setHandleBitmap(CBitmap* bitmap) {
  Release(handleBitmap_);
  handleBitmap_ = bitmap;
  if (bitmap == nullptr) return;
  bitmap->retain();
  inset_ = static_cast<std::int32_t>(static_cast<float>(bitmap->getWidth()) / 2.0f + 2.5f);
}

void CKnob::pointForValue(CPoint& point) const {
  const float angle = (value_ - b_) / a_;
  const float reach = radius_ - static_cast<float>(inset_);
  point.h = static_cast<std::int32_t>(radius_ + std::cos(angle) * reach + 0.5f);
  point.v = static_cast<std::int32_t>(radius_ - std::sin(angle) * reach + 0.5f);
}

float CKnob::valueForPoint(CPoint point) const {
  float alpha =
      std::atan2(radius_ - static_cast<float>(point.v), static_cast<float>(point.h) - radius_);
  if (alpha < 0.0f) alpha += kTwoPi;
  if (rangeAngle_ >= 0.0f) {
    float g = alpha - startAngle_;
    if (g < 0.0f) g += kTwoPi;
    if (g > kTwoPi) g -= kTwoPi;
    if (g > rangeAngle_ + halfDeadAngle_) return min_;
    if (g > rangeAngle_) return max_;
    float e = alpha - startAngle_;
    if (e > rangeAngle_ + halfDeadAngle_) {
      e -= kTwoPi;
    } else if (e < -halfDeadAngle_) {
      e += kTwoPi;
    }
    return e * a_ + min_;
  }
  float e = alpha - startAngle_ - rangeAngle_;
  float g = e;
  if (g < 0.0f) g += kTwoPi;
  if (g > kTwoPi) g -= kTwoPi;
  if (g > halfDeadAngle_ - rangeAngle_) return max_;
  if (g > -rangeAngle_) return min_;
  if (e > halfDeadAngle_ - rangeAngle_) {
    e -= kTwoPi;
  } else if (e < -halfDeadAngle_) {
    e += kTwoPi;
  }
  return e * a_ + max_;
}

void CKnob::draw(CPaintContext* context) {
  DrawBitmap(context, background_, size_, offset_);
  drawHandle(context);
  setDirty(false);
}

void CKnob::drawHandle(CPaintContext* context) {
  CPoint where;
  pointForValue(where);
  where.offset(size_.left, size_.top);
  if (handleBitmap_ != nullptr) {
    const std::int32_t w = handleBitmap_->getWidth();
    const std::int32_t h = handleBitmap_->getHeight();
    const CRect rect(where.h - w / 2, where.v - h / 2, where.h - w / 2 + w, where.v - h / 2 + h);
    handleBitmap_->drawTransparent(context, rect, CPoint());
    return;
  }
  const CPoint centre(size_.left + size_.width() / 2, size_.top + size_.height() / 2);
  context->setLineColor(shadowColor_);
  context->moveTo(CPoint(where.h - 1, where.v));
  context->lineTo(CPoint(centre.h - 1, centre.v));
  context->setLineColor(handleColor_);
  context->moveTo(CPoint(where.h, where.v - 1));
  context->lineTo(CPoint(centre.h, centre.v - 1));
}

void CKnob::onMouseDown(CPaintContext* context, CPoint where) {
  if (!isMouseEnabled() || context == nullptr) return;
  const std::int32_t buttons = context->getMouseButtons();
  if ((buttons & kLButton) == 0) return;
  if (buttons == kResetClick) {
    value_ = defaultValue_;
    Report(context);
    return;
  }
  Drag drag = StartDrag(where, buttons);
  CEditorHost* host = EditorHost();
  if (host != nullptr) host->BeginEdit(tag_);
  if (frame_ != nullptr) frame_->setFocusView(this);
  TrackMouse(context, drag, where);
  if (host != nullptr) host->EndEdit(tag_);
}

CKnob::DragMode CKnob::ModeFor(std::int32_t buttons) const {
  const bool linearMode = frame_ != nullptr && frame_->getKnobMode() == kLinearKnobMode;
  const bool alt = (buttons & kAlt) != 0;
  return linearMode != alt ? DragMode::kLinear : DragMode::kRotary;
}

float CKnob::LinearPerPixel(std::int32_t buttons) const {
  float pixels = kDragPixels;
  if ((buttons & kShift) != 0) pixels *= fineFactor_;
  return (max_ - min_) / pixels;
}

CKnob::Drag CKnob::StartDrag(CPoint where, std::int32_t buttons) const {
  Drag drag;
  drag.mode = ModeFor(buttons);
  drag.click = where;
  drag.previousValue = valueForPoint(CPoint(where.h - size_.left, where.v - size_.top));
  drag.entryValue = value_;
  drag.perPixel = LinearPerPixel(buttons);
  drag.buttons = buttons;
  return drag;
}

void CKnob::TrackMouse(CPaintContext* context, Drag& drag, CPoint where) {
  CPoint last(-1, -1);
  std::int32_t buttons;
  do {
    buttons = context->getMouseButtons();
    if (!(where == last)) {
      last = where;
      FollowPointer(drag, where, buttons);
      Report(context);
    }
    context->getMouseLocation(where);
    idleTick();
  } while ((buttons & kLButton) != 0);
}

void CKnob::FollowPointer(Drag& drag, CPoint where, std::int32_t buttons) {
  if (drag.mode == DragMode::kLinear) {
    FollowLinear(drag, where, buttons);
  } else {
    FollowRotary(drag, where);
  }
}

void CKnob::FollowLinear(Drag& drag, CPoint where, std::int32_t buttons) {
  const float distance = static_cast<float>((drag.click.v - where.v) + (where.h - drag.click.h));
  if (buttons != drag.buttons) {
    // Shift pressed or let go: the value stays where it is and moves on at
    // the new pace from here.
    const float perPixel = LinearPerPixel(buttons);
    drag.entryValue += distance * (drag.perPixel - perPixel);
    drag.perPixel = perPixel;
    drag.buttons = buttons;
  }
  value_ = distance * drag.perPixel + drag.entryValue;
  clampValue();
}

void CKnob::FollowRotary(Drag& drag, CPoint where) {
  // Until the pointer leaves the click the value stays: a click is no wish
  // to turn, and at the knob's centre, where double-clicks land, the angle
  // of the pointer means nothing.
  if (!drag.moved && where == drag.click) return;
  drag.moved = true;
  value_ = valueForPoint(CPoint(where.h - size_.left, where.v - size_.top));
  // A jump across the dead zone holds the value at the end it came from.
  const float halfRange = (max_ - min_) / 2.0f;
  if (drag.previousValue - value_ > halfRange) {
    value_ = max_;
  } else if (value_ - drag.previousValue > halfRange) {
    value_ = min_;
  } else {
    drag.previousValue = value_;
  }
}

CEditorHost* CKnob::EditorHost() const {
  CGuiEditor* editor = getEditor();
  return editor != nullptr ? editor->host() : nullptr;
}

std::int32_t CKnob::onKeyDown(CKeyCode& key) {
  float direction;
  switch (key.virt) {
    case kKeyLeft: direction = -1.0f; break;
    case kKeyUp: direction = 1.0f; break;
    case kKeyRight: direction = 1.0f; break;
    case kKeyDown: direction = -1.0f; break;
    default: return -1;
  }
  if ((key.modifier & kShiftModifier) != 0) direction *= 0.1f;
  value_ += keyStep_ * direction;
  clampValue();
  Report(nullptr);
  return 1;
}

bool CKnob::onWheel(CPaintContext* context, CPoint, float distance) {
  if (!isMouseEnabled()) return false;
  const std::int32_t buttons = context != nullptr ? context->getMouseButtons() : 0;
  const float step = (buttons & kShift) != 0 ? fineWheelStep_ : wheelStep_;
  const float before = value_;
  value_ += distance * step * (max_ - min_);
  clampValue();
  if (value_ == before) return true;
  CEditorHost* host = EditorHost();
  if (host != nullptr) host->BeginEdit(tag_);
  if (listener_ != nullptr) listener_->valueChanged(context, this);
  if (host != nullptr) host->EndEdit(tag_);
  return true;
}

CBitmapKnob::CBitmapKnob(const CRect& size, CValueListener* listener, std::int32_t tag,
                         std::int32_t subPictures, std::int32_t subPictureHeight,
                         CBitmap* background, CPoint offset)
    : CKnob(size, listener, tag, background, nullptr, offset),
      subPictures_(subPictures),
      subPictureHeight_(subPictureHeight) {
  inset_ = 0;
}

void CBitmapKnob::draw(CPaintContext* context) {
  CPoint source;
  if (value_ >= 0.0f && subPictureHeight_ > 0) {
    const std::int32_t range = (subPictures_ - 1) * subPictureHeight_;
    std::int32_t y = static_cast<std::int32_t>(static_cast<float>(range) * value_);
    if (y <= range) y = y / subPictureHeight_ * subPictureHeight_;
    source = CPoint(0, y);
  }
  DrawBitmap(context, background_, size_, source);
  setDirty(false);
}

CValueDisplay::CValueDisplay(const CRect& size, CBitmap* background, std::int32_t style)
    : CControl(size, nullptr, 0, background), style_(style) {
  if ((style_ & kNoDrawStyle) != 0) setDirty(false);
}

void CValueDisplay::draw(CPaintContext* context) {
  char text[kTextSize] = {};
  if (convertWithData_ != nullptr) {
    convertWithData_(value_, text, userData_);
  } else if (convert_ != nullptr) {
    convert_(value_, text);
  } else {
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(value_));
  }
  text[kTextSize - 1] = 0;
  DrawWithText(context, text, nullptr);
}

void CValueDisplay::DrawWithText(CPaintContext* context, const char* text, CBitmap* bitmap) {
  setDirty(false);
  if ((style_ & kNoDrawStyle) != 0 || context == nullptr) return;

  CBitmap* picture = bitmap != nullptr ? bitmap : background_;
  const bool border = (style_ & (kSunkenStyle | kRaisedStyle)) != 0;
  if (picture != nullptr) {
    DrawBitmap(context, picture, size_, backOffset_);
  } else if (!getTransparency()) {
    context->setFillColor(backColor_);
    context->fillRect(size_);
    if (!border) {
      context->setLineColor(frameColor_);
      context->drawRect(size_);
    }
  }
  if (border) {
    const bool sunken = (style_ & kSunkenStyle) != 0;
    context->setLineColor(sunken ? backColor_ : frameColor_);
    context->moveTo(CPoint(size_.left, size_.bottom));
    context->lineTo(CPoint(size_.left, size_.top));
    context->lineTo(CPoint(size_.right + 1, size_.top));
    context->setLineColor(sunken ? frameColor_ : backColor_);
    context->moveTo(CPoint(size_.right, size_.top + 1));
    context->lineTo(CPoint(size_.right, size_.bottom));
    context->lineTo(CPoint(size_.left, size_.bottom));
  }
  if ((style_ & kNoTextStyle) != 0 || text == nullptr) return;

  context->setFont(fontIndex_, 0, fontStyle_);
  const bool opaque = !textTransparent_;
  if ((style_ & kShadowText) != 0) {
    CRect shadow = size_;
    shadow.offset(1, 1);
    context->setTextColor(shadowColor_);
    context->drawText(text, shadow, opaque, alignment_);
  }
  context->setTextColor(textColor_);
  context->drawText(text, size_, opaque, alignment_);
}

void CValueDisplay::setFont(std::int32_t index) { SetDrawn(fontIndex_, index); }
void CValueDisplay::setTextColor(CColor colour) { SetDrawn(textColor_, colour); }
void CValueDisplay::setBackColor(CColor colour) { SetDrawn(backColor_, colour); }
void CValueDisplay::setFrameColor(CColor colour) { SetDrawn(frameColor_, colour); }
void CValueDisplay::setShadowColor(CColor colour) { SetDrawn(shadowColor_, colour); }
void CValueDisplay::setAlignment(std::int32_t alignment) { SetDrawn(alignment_, alignment); }
void CValueDisplay::setStyle(std::int32_t style) { SetDrawn(style_, style); }
void CValueDisplay::setFontStyle(std::int32_t style) { SetDrawn(fontStyle_, style); }
void CValueDisplay::setTextTransparency(bool state) { SetDrawn(textTransparent_, state); }
void CValueDisplay::setConvertWithData(ConvertWithData convert, void* userData) {
  convertWithData_ = convert;
  userData_ = userData;
}
void CValueDisplay::setConvert(Convert convert) { convert_ = convert; }

CBarMeter::CBarMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, std::int32_t steps,
                     std::int32_t style)
    : CControl(size),
      onBitmap_(onBitmap),
      offBitmap_(offBitmap),
      steps_(steps),
      style_(style),
      lit_(size),
      unlit_(size) {
  Retain(onBitmap_);
  Retain(offBitmap_);
}

CBarMeter::~CBarMeter() {
  Release(onBitmap_);
  Release(offBitmap_);
}

void CBarMeter::setDirty(bool state) { CView::setDirty(state); }

void CBarMeter::draw(CPaintContext* context) {
  if (onBitmap_ == nullptr || steps_ <= 0) return;
  clampValue();
  float shown = oldValue_ - fallStep_;
  if (shown < value_) shown = value_;
  oldValue_ = shown;

  lit_ = size_;
  unlit_ = size_;
  const float steps = static_cast<float>(steps_);
  if ((style_ & kHorizontal) != 0) {
    const auto n = static_cast<std::int32_t>(steps * shown + 0.5f);
    const auto x = static_cast<std::int32_t>(static_cast<float>(onBitmap_->getWidth()) *
                                             static_cast<float>(n) / steps);
    unlit_.left = lit_.right = size_.left + x;
    if (offBitmap_ != nullptr) DrawBitmap(context, offBitmap_, unlit_, CPoint(x, 0));
    DrawBitmap(context, onBitmap_, lit_, CPoint(0, 0));
  } else {
    const auto n = static_cast<std::int32_t>((max_ - shown) * steps + 0.5f);
    const auto y = static_cast<std::int32_t>(static_cast<float>(onBitmap_->getHeight()) *
                                             static_cast<float>(n) / steps);
    unlit_.bottom = lit_.top = size_.top + y;
    if (offBitmap_ != nullptr) DrawBitmap(context, offBitmap_, unlit_, CPoint(0, 0));
    DrawBitmap(context, onBitmap_, lit_, CPoint(0, y));
  }
}

}  // namespace panoravell
