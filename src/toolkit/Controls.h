// Views that carry a value and report its changes to a listener: the control
// base and the standard controls. User-interface thread only.
#pragma once

#include <cstdint>

#include "toolkit/PaintContext.h"
#include "toolkit/View.h"

namespace panoravell {

class CEditorHost;

class CControl : public CView {
 public:
  /// background is retained; listener and background may be null.
  CControl(const CRect& size, CValueListener* listener = nullptr, std::int32_t tag = 0,
           CBitmap* background = nullptr);

  /// Dirty while the value differs from the one last drawn, or when flagged.
  bool isDirty() const override;
  void setDirty(bool state = true) override;

  virtual void idleTick();
  virtual void setValue(float value) { value_ = value; }
  virtual float getValue() const { return value_; }
  virtual void setMin(float value) { min_ = value; }
  virtual float getMin() const { return min_; }
  virtual void setMax(float value) { max_ = value; }
  virtual float getMax() const { return max_; }
  virtual void setOldValue(float value) { oldValue_ = value; }
  virtual float getOldValue() const { return oldValue_; }
  virtual void setDefaultValue(float value) { defaultValue_ = value; }
  virtual float getDefaultValue() const { return defaultValue_; }
  virtual void setTag(std::int32_t tag) { tag_ = tag; }
  virtual void setBackground(CBitmap* background);
  virtual CBitmap* getBackground() const { return background_; }
  virtual void setBackOffset(CPoint offset) { backOffset_ = offset; }
  /// For a control drawn over a full-window background: start at its own corner.
  virtual void useSizeAsBackOffset();
  virtual void setKeyStep(float step) { keyStep_ = step; }
  virtual float getKeyStep() const { return keyStep_; }
  virtual void clampValue();

  std::int32_t getTag() const { return tag_; }
  CValueListener* getListener() const { return listener_; }
  CPoint getBackOffset() const { return backOffset_; }

 protected:
  ~CControl() override;
  /// Draws bmp into the size from offset, keyed when the view is transparent.
  void DrawBitmap(CPaintContext* context, CBitmap* bmp, const CRect& rect, CPoint offset);
  void Report(CPaintContext* context);

  CValueListener* listener_;
  std::int32_t tag_;
  float oldValue_ = 1.0f;
  float defaultValue_ = 0.5f;
  float value_ = 0.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float keyStep_ = 0.1f;
  CBitmap* background_ = nullptr;
  CPoint backOffset_;
};

/// Two states stacked in one bitmap: the upper half for 0, the lower for anything else.
class CToggleButton : public CControl {
 public:
  CToggleButton(const CRect& size, CValueListener* listener, std::int32_t tag, CBitmap* background);
  void draw(CPaintContext* context) override;
  void onMouseDown(CPaintContext* context, CPoint where) override;
};

class CKnob : public CControl {
 public:
  CKnob(const CRect& size, CValueListener* listener, std::int32_t tag, CBitmap* background,
        CBitmap* handleBitmap, CPoint offset = CPoint());

  void draw(CPaintContext* context) override;
  void onMouseDown(CPaintContext* context, CPoint where) override;
  std::int32_t onKeyDown(CKeyCode& key) override;
  /// Turns the value by one wheel step per notch (the fine step with Shift),
  /// reported as one edit gesture; true unless the knob takes no mouse.
  bool onWheel(CPaintContext* context, CPoint where, float distance) override;

  virtual void drawHandle(CPaintContext* context);
  virtual void setStartAngle(float angle);
  virtual float getStartAngle() const { return startAngle_; }
  virtual void setRangeAngle(float angle);
  virtual float getRangeAngle() const { return rangeAngle_; }
  /// Where the handle sits for the current value, relative to the knob's corner.
  virtual void pointForValue(CPoint& point) const;
  /// The value a point (relative to the knob's corner) stands for.
  virtual float valueForPoint(CPoint point) const;
  virtual void setInset(std::int32_t inset) { inset_ = inset; }
  virtual void setShadowColor(CColor colour);
  virtual void setHandleColor(CColor colour);
  virtual void setHandleBitmap(CBitmap* bitmap);
  /// How much finer a linear drag gets with Shift held.
  virtual void setFineFactor(float factor) { fineFactor_ = factor; }
  virtual float getFineFactor() const { return fineFactor_; }
  /// What one notch of the wheel turns, as shares of the range: 1/20, and
  /// 1/100 with Shift, unless set otherwise.
  void setWheelSteps(float step, float fineStep) {
    wheelStep_ = step;
    fineWheelStep_ = fineStep;
  }

  std::int32_t getInset() const { return inset_; }

 protected:
  /// How a drag moves the value: rotary follows the pointer's angle round
  /// the knob, linear the distance it moved up and right.
  enum class DragMode { kRotary, kLinear };

  /// What a drag keeps from one position of the pointer to the next.
  struct Drag {
    DragMode mode = DragMode::kRotary;
    CPoint click;
    /// Rotary: until the pointer first leaves the click, the value stays.
    bool moved = false;
    /// Rotary: the value of the last position that did not cross the dead zone.
    float previousValue = 0.0f;
    /// Linear: the value at the click's distance and the change per pixel,
    /// for the buttons and keys they were set for.
    float entryValue = 0.0f;
    float perPixel = 0.0f;
    std::int32_t buttons = 0;
  };

  ~CKnob() override;
  void Recompute();
  /// The host's knob mode, with Alt choosing the other one.
  DragMode ModeFor(std::int32_t buttons) const;
  /// Value per pixel of a linear drag: the range over 200 pixels, finer with Shift.
  float LinearPerPixel(std::int32_t buttons) const;
  Drag StartDrag(CPoint where, std::int32_t buttons) const;
  /// Follows the mouse until the left button is up, reporting each change.
  void TrackMouse(CPaintContext* context, Drag& drag, CPoint where);
  /// Moves the value to where the pointer now is.
  void FollowPointer(Drag& drag, CPoint where, std::int32_t buttons);
  void FollowLinear(Drag& drag, CPoint where, std::int32_t buttons);
  void FollowRotary(Drag& drag, CPoint where);
  /// Whom the gestures go to; null when nobody listens.
  CEditorHost* EditorHost() const;

  CPoint offset_;
  CColor handleColor_ = kWhiteCColor;
  CColor shadowColor_ = kGreyCColor;
  CBitmap* handleBitmap_ = nullptr;
  std::int32_t inset_ = 3;
  float startAngle_ = 0.0f;
  float rangeAngle_ = 0.0f;
  float halfDeadAngle_ = 0.0f;
  /// Angle to value: value = a * angle + b.
  float a_ = 0.0f;
  float b_ = 0.0f;
  float radius_;
  float fineFactor_ = 1.5f;
  float wheelStep_ = 1.0f / 20.0f;
  float fineWheelStep_ = 1.0f / 100.0f;
};

/// A knob drawn from a vertical strip of pictures, value 0 at the top.
class CBitmapKnob : public CKnob {
 public:
  CBitmapKnob(const CRect& size, CValueListener* listener, std::int32_t tag,
              std::int32_t subPictures, std::int32_t subPictureHeight, CBitmap* background,
              CPoint offset = CPoint());
  void draw(CPaintContext* context) override;

 protected:
  std::int32_t subPictures_;
  std::int32_t subPictureHeight_;
};

enum CValueDisplayStyle : std::int32_t {
  kShadowText = 0x4,
  kSunkenStyle = 0x80,
  kRaisedStyle = 0x100,
  kNoTextStyle = 0x800,
  kNoDrawStyle = 0x1000,
};

/// Shows a value (or, in CStaticText, a fixed text) over a bitmap or a box.
class CValueDisplay : public CControl {
 public:
  using Convert = void (*)(float value, char* text);
  using ConvertWithData = void (*)(float value, char* text, void* userData);
  static constexpr int kTextSize = 260;

  CValueDisplay(const CRect& size, CBitmap* background = nullptr, std::int32_t style = 0);

  void draw(CPaintContext* context) override;

  virtual void setFont(std::int32_t index);
  virtual void setTextColor(CColor colour);
  virtual void setBackColor(CColor colour);
  virtual void setFrameColor(CColor colour);
  virtual void setShadowColor(CColor colour);
  virtual void setAlignment(std::int32_t alignment);
  virtual void setConvertWithData(ConvertWithData convert, void* userData);
  virtual void setConvert(Convert convert);
  virtual void setUserValue(std::int32_t value) { userValue_ = value; }
  virtual void setStyle(std::int32_t style);
  virtual void setFontStyle(std::int32_t style);
  virtual void setTextTransparency(bool state);

  std::int32_t getStyle() const { return style_; }
  std::int32_t getFont() const { return fontIndex_; }
  std::int32_t getFontStyle() const { return fontStyle_; }
  std::int32_t getAlignment() const { return alignment_; }
  CColor getTextColor() const { return textColor_; }

 protected:
  /// Draws the display with the given text over bitmap (or the background).
  void DrawWithText(CPaintContext* context, const char* text, CBitmap* bitmap);
  template <typename T>
  void SetDrawn(T& field, const T& value) {
    if (!(field == value)) {
      field = value;
      setDirty(true);
    }
  }

  Convert convert_ = nullptr;
  ConvertWithData convertWithData_ = nullptr;
  std::int32_t userValue_ = 0;
  void* userData_ = nullptr;
  std::int32_t alignment_ = kCenterText;
  std::int32_t style_;
  std::int32_t fontIndex_ = kNormalFont;
  std::int32_t fontStyle_ = 0;
  CColor textColor_ = kWhiteCColor;
  CColor backColor_ = kBlackCColor;
  CColor frameColor_ = kBlackCColor;
  CColor shadowColor_ = kRedCColor;
  bool textTransparent_ = true;
};

enum CBarMeterStyle : std::int32_t { kVertical = 0, kHorizontal = 1 };

/// A row or column of lamps: the lit part from onBitmap, the rest from
/// offBitmap. A falling value is shown falling one step per drawing.
class CBarMeter : public CControl {
 public:
  CBarMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, std::int32_t steps,
            std::int32_t style = kVertical);

  void draw(CPaintContext* context) override;
  /// Only the view's own flag: the level shown may stay behind the value.
  void setDirty(bool state = true) override;
  virtual void setFallStep(float step) { fallStep_ = step; }

  const CRect& litRect() const { return lit_; }
  const CRect& unlitRect() const { return unlit_; }

 protected:
  ~CBarMeter() override;

  CBitmap* onBitmap_;
  CBitmap* offBitmap_;
  std::int32_t steps_;
  std::int32_t style_;
  float fallStep_ = 0.1f;
  CRect lit_;
  CRect unlit_;
};

}  // namespace panoravell
