#include "editor/StereoEditor.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/Assert.h"
#include "core/Product.h"

PANORAVELL_BUILD_RECORD(StereoEditor);

namespace panoravell {
namespace {

constexpr float kPi = 3.14159265f;

/// Bitmap resource ids of the editor's artwork.
enum BitmapId : std::int32_t {
  kFrontFace = 130,
  kBackFace = 133,
  kKnobStrip = 122,
  kResolutionStrip = 117,
  kLeftMeterOn = 120,
  kLeftMeterOff = 121,
  kRightMeterOn = 124,
  kRightMeterOff = 123,
  kFrontPanel = 131,
  kBackPanel = 144,
  kFrontPanelStrip = 141,
  kBackPanelStrip = 143,
  kFrontOpenArrow = 138,
  kBackOpenArrow = 136,
  kFrontCloseArrow = 139,
  kBackCloseArrow = 137,
  kInvertSwitch = 135,
  kKnobModeSwitch = 142,
};

constexpr std::int32_t kFaceWidth = 276;
constexpr std::int32_t kPanelWidth = 174;
constexpr std::int32_t kKnobSize = 78;
constexpr std::int32_t kKnobImages = 63;
constexpr std::int32_t kResolutionImages = 10;
/// The value between two of Resolution's stages.
constexpr float kResolutionStep = 1.0f / static_cast<float>(kResolutionImages - 1);
constexpr std::int32_t kMeterSteps = 7;
/// The panel's close arrow sits in its top-right corner on both faces.
constexpr CPoint kCloseArrowAt(442, 6);
/// The meters fall back by at most a fifth of their range per redraw.
constexpr float kMeterFallStep = 0.2f;
constexpr float kFineFactor = 10.0f;
/// The knob pictures are drawn on these background colours; those pixels
/// are left out so the face shows through.
constexpr CColor kFrontKnobKey{80, 82, 118, 0};
constexpr CColor kPanelKnobKey{83, 94, 126, 0};

/// A bitmap that the views using it retain; the caller's reference goes when
/// it leaves scope.
class LoadedBitmap {
 public:
  explicit LoadedBitmap(std::int32_t id) : bitmap_(new CBitmap(id)) {}
  ~LoadedBitmap() { bitmap_->release(); }
  LoadedBitmap(const LoadedBitmap&) = delete;
  LoadedBitmap& operator=(const LoadedBitmap&) = delete;
  CBitmap* get() const { return bitmap_; }
  CBitmap* operator->() const { return bitmap_; }

 private:
  CBitmap* bitmap_;
};

/// The name the back face shows: "Panoravell v2.2".
const char* DisplayName() {
  static const std::string name = std::string(ProductName()) + " v" + ProductVersion();
  return name.c_str();
}

CRect At(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  return CRect(left, top, left + width, top + height);
}

}  // namespace

void LevelQueue::Push(const LevelReport& report) {
  LevelReport next = report;
  if (holding_) {
    next.left = std::max(held_.left, report.left);
    next.right = std::max(held_.right, report.right);
    next.seconds = held_.seconds + report.seconds;
    holding_ = false;
  }
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint32_t head = head_.load(std::memory_order_acquire);
  if (tail - head >= kSlots) {
    held_ = next;
    holding_ = true;
    return;
  }
  slots_[tail % kSlots] = next;
  tail_.store(tail + 1, std::memory_order_release);
}

bool LevelQueue::Pop(LevelReport& report) {
  const std::uint32_t head = head_.load(std::memory_order_relaxed);
  const std::uint32_t tail = tail_.load(std::memory_order_acquire);
  if (head == tail) return false;
  report = slots_[head % kSlots];
  head_.store(head + 1, std::memory_order_release);
  return true;
}

StereoEditor::StereoEditor(EditorHost* host, news::Source& newsSource)
    : FlipEditor(host, kFrontFace, kBackFace, CRect(0, 0, 260, 50), 11, 45,
                 CRect(45, 145, 230, 165), 41, 172, 184, newsSource) {
  setProductDisplayName(DisplayName());
  for (std::atomic<float>& value : values_) value.store(0.0f, std::memory_order_relaxed);
  ClearInnerViews();
}

template <typename View>
View* StereoEditor::Add(View* view) {
  if (getFrame()->addView(view)) return view;
  view->release();
  return nullptr;
}

void StereoEditor::ClearInnerViews() {
  widthKnob_ = nullptr;
  resolutionKnob_ = nullptr;
  leftMeter_ = nullptr;
  rightMeter_ = nullptr;
  shiftKnob_ = nullptr;
  linearWidthKnob_ = nullptr;
  dynamicsKnob_ = nullptr;
  panelOpenButton_ = nullptr;
  panelCloseButton_ = nullptr;
  invertSwitch_ = nullptr;
  knobModeSwitch_ = nullptr;
}

void StereoEditor::SetFaceWidth(std::int32_t width, std::int32_t height) {
  editorRect().right = editorRect().left + width;
  getFrame()->setSize(width, height);
}

void StereoEditor::AddPanelView(std::int32_t bitmapId, std::int32_t height) {
  LoadedBitmap picture(bitmapId);
  const std::int32_t width = panelOpen_ ? kPanelWidth : picture->getWidth();
  SetFaceWidth(kFaceWidth + width, height);
  panelView_ = Add(new CStaticBitmap(At(kFaceWidth, 0, width, height), picture.get()));
  if (panelView_ != nullptr) panelView_->setDirty(true);
}

CToggleButton* StereoEditor::AddToggle(std::int32_t bitmapId, CPoint where, std::int32_t tag) {
  // Two states stacked in one picture: the button is the size of one.
  LoadedBitmap states(bitmapId);
  return Add(new CToggleButton(At(where.h, where.v, states->getWidth(), states->getHeight() / 2),
                               this, tag, states.get()));
}

CLevelMeter* StereoEditor::AddMeter(std::int32_t onId, std::int32_t offId, CPoint where) {
  LoadedBitmap on(onId);
  LoadedBitmap off(offId);
  auto* meter = new CLevelMeter(At(where.h, where.v, on->getWidth(), on->getHeight()), on.get(),
                                off.get(), kMeterSteps, kVertical);
  meter->setFallStep(kMeterFallStep);
  return Add(meter);
}

void StereoEditor::AddPanelOpenArrow(std::int32_t openArrowId, CPoint openAt) {
  panelOpenButton_ = AddToggle(openArrowId, openAt, kTagPanelButton);
  if (panelOpenButton_ != nullptr) {
    // Shown in its other state and deaf to clicks while the panel is open.
    panelOpenButton_->setValue(panelOpen_ ? 0.0f : 1.0f);
    if (panelOpen_) panelOpenButton_->setMouseEnabled(false);
  }
}

void StereoEditor::AddFrontSlidingPanel() {
  Guarded("StereoEditor::AddFrontSlidingPanel", [&] {
    AddPanelView(panelOpen_ ? kFrontPanel : kFrontPanelStrip, frontHeight());
    if (!panelOpen_) return;

    const struct {
      CBitmapKnob*& knob;
      std::int32_t tag;
      CPoint where;
    } knobs[] = {{shiftKnob_, kParamShift, CPoint(280, 5)},
                 {linearWidthKnob_, kParamLinearWidth, CPoint(358, 5)},
                 {dynamicsKnob_, kParamDynamics, CPoint(358, 92)}};
    for (const auto& k : knobs) {
      LoadedBitmap strip(kKnobStrip);
      strip->setTransparentColor(kPanelKnobKey);
      auto* knob = new CBitmapKnob(At(k.where.h, k.where.v, kKnobSize, kKnobSize), this, k.tag,
                                   kKnobImages, kKnobSize, strip.get(), CPoint(0, 0));
      knob->setInset(0);
      knob->setTransparency(true);
      knob->setFineFactor(kFineFactor);
      k.knob = Add(knob);
      if (k.knob != nullptr) k.knob->setDirty(true);
    }

    invertSwitch_ = AddToggle(kInvertSwitch, CPoint(302, 102), kParamInvert);
    panelCloseButton_ = AddToggle(kFrontCloseArrow, kCloseArrowAt, kTagPanelButton);
    if (panelCloseButton_ != nullptr) panelCloseButton_->setValue(1.0f);
  });
}

void StereoEditor::AddFrontViewsInner() {
  Guarded("StereoEditor::AddFrontViewsInner", [&] {
    {
      LoadedBitmap strip(kKnobStrip);
      strip->setTransparentColor(kFrontKnobKey);
      auto* knob = new CBitmapKnob(At(22, 65, kKnobSize, kKnobSize), this, kParamWidth, kKnobImages,
                                   kKnobSize, strip.get(), CPoint(0, 0));
      knob->setInset(0);
      knob->setTransparency(true);
      knob->setStartAngle(5.0f * kPi / 4.0f);
      knob->setRangeAngle(-3.0f * kPi / 2.0f);
      knob->setFineFactor(kFineFactor);
      knob->setDirty(true);
      widthKnob_ = Add(knob);
    }
    {
      LoadedBitmap strip(kResolutionStrip);
      strip->setTransparentColor(kFrontKnobKey);
      auto* knob = new CBitmapKnob(At(105, 65, kKnobSize, kKnobSize), this, kParamResolution,
                                   kResolutionImages, kKnobSize, strip.get(), CPoint(0, 0));
      knob->setInset(0);
      knob->setTransparency(true);
      knob->setStartAngle(1.45f * kPi);
      knob->setRangeAngle(-1.8f * kPi);
      // The effect keeps whole stages only: one stage per notch of the wheel.
      knob->setWheelSteps(kResolutionStep, kResolutionStep);
      knob->setDirty(true);
      resolutionKnob_ = Add(knob);
    }
    // The right meter overlaps the left by two columns and is drawn over it.
    leftMeter_ = AddMeter(kLeftMeterOn, kLeftMeterOff, CPoint(240, 65));
    rightMeter_ = AddMeter(kRightMeterOn, kRightMeterOff, CPoint(250, 65));
    AddPanelOpenArrow(kFrontOpenArrow, CPoint(264, 6));
  });
}

void StereoEditor::AddBackSlidingPanel() {
  Guarded("StereoEditor::AddBackSlidingPanel", [&] {
    AddPanelView(panelOpen_ ? kBackPanel : kBackPanelStrip, backHeight());
    if (!panelOpen_) return;

    // Value 0 stands for rotary knob handling, 1 for linear.
    knobModeSwitch_ = AddToggle(kKnobModeSwitch, CPoint(368, 25), kTagPanelButton);
    if (knobModeSwitch_ != nullptr) {
      knobModeSwitch_->setValue(KnobMode() != kCircularKnobMode ? 1.0f : 0.0f);
    }
    panelCloseButton_ = AddToggle(kBackCloseArrow, kCloseArrowAt, kTagPanelButton);
    if (panelCloseButton_ != nullptr) panelCloseButton_->setValue(1.0f);
  });
}

void StereoEditor::AddBackViewsInner() {
  Guarded("StereoEditor::AddBackViewsInner",
          [&] { AddPanelOpenArrow(kBackOpenArrow, CPoint(269, 6)); });
}

void StereoEditor::valueChanged(CPaintContext* context, CControl* control) {
  Guarded("StereoEditor::valueChanged", [&] {
    if (control == nullptr) return;
    if (control == panelOpenButton_ && !panelOpen_) {
      panelOpen_ = true;
      RebuildViews();
    } else if (control == panelCloseButton_ && panelOpen_) {
      panelOpen_ = false;
      RebuildViews();
    } else if (control == knobModeSwitch_ && panelOpen_) {
      setKnobMode(control->getValue() == 0.0f ? kCircularKnobMode : kLinearKnobMode);
    } else {
      FlipEditor::valueChanged(context, control);
    }
  });
}

CControl* StereoEditor::ControlFor(std::int32_t index) const {
  switch (index) {
    case kParamWidth: return widthKnob_;
    case kParamResolution: return resolutionKnob_;
    case kParamLinearWidth: return linearWidthKnob_;
    case kParamInvert: return invertSwitch_;
    case kParamShift: return shiftKnob_;
    case kParamDynamics: return dynamicsKnob_;
    default: return nullptr;
  }
}

void StereoEditor::setParameter(std::int32_t index, float value) {
  // Any thread: only the value and a pending mark are stored here; the
  // user-interface thread puts them on the controls.
  if (index < 0 || index >= kNumParams) return;
  values_[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
  pending_.fetch_or(1u << index, std::memory_order_release);
}

void StereoEditor::ApplyPendingValues() {
  const std::uint32_t pending = pending_.exchange(0, std::memory_order_acquire);
  if (pending == 0 || !viewsReady()) return;
  Guarded("StereoEditor::ApplyPendingValues", [&] {
    for (std::int32_t index = 0; index < kNumParams; ++index) {
      if ((pending & (1u << index)) == 0) continue;
      CControl* control = ControlFor(index);
      if (control == nullptr) continue;
      control->setValue(values_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed));
      control->setDirty(true);
    }
    postUpdate();
  });
}

void StereoEditor::SetOutputLevels(float left, float right, float seconds) {
  // Audio thread: never touches a view.
  if (!frontShown()) return;
  levels_.Push(LevelReport{left, right, seconds});
}

void StereoEditor::DrainLevels(bool show) {
  LevelReport report;
  while (levels_.Pop(report)) {
    if (!show) continue;
    Guarded("StereoEditor::DrainLevels", [&] {
      if (leftMeter_ != nullptr) leftMeter_->setLevel(report.left, report.seconds);
      if (rightMeter_ != nullptr) rightMeter_->setLevel(report.right, report.seconds);
    });
  }
}

void StereoEditor::FaceBuilt() {
  // Reports from before this build belong to meters that are gone.
  DrainLevels(false);
  ApplyPendingValues();
}

void StereoEditor::idle() {
  ApplyPendingValues();
  DrainLevels(viewsReady() && frontShown());
  FlipEditor::idle();
}

}  // namespace panoravell
