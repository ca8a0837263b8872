// The product's editor: the six parameter controls, two output meters and a
// sliding panel to the right of both faces.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/StereoProcessor.h"
#include "editor/EditorHost.h"
#include "editor/FlipEditor.h"

namespace panoravell {

/// Editor-internal buttons: the panel arrows and the knob-mode switch.
constexpr std::int32_t kTagPanelButton = 999;

/// One block's output peaks and its length in seconds.
struct LevelReport {
  float left = 0.0f;
  float right = 0.0f;
  float seconds = 0.0f;
};

/// Carries level reports from the audio thread to the user-interface thread
/// without a lock: one producer, one consumer. When the consumer falls
/// behind, the newest reports merge into one (larger peaks, summed seconds),
/// so the meters still see every peak and the time that passed.
class LevelQueue {
 public:
  static constexpr std::uint32_t kSlots = 64;

  /// Producer only.
  void Push(const LevelReport& report);
  /// Consumer only; false when nothing is waiting.
  bool Pop(LevelReport& report);

 private:
  std::array<LevelReport, kSlots> slots_{};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
  /// A report that found the queue full, merged with any that followed it.
  LevelReport held_;
  bool holding_ = false;
};

/// Threads: the effect calls setParameter() from whatever thread set the
/// parameter and SetOutputLevels() from the audio thread; both only store
/// into atomics owned here. The user-interface thread moves those values onto
/// the controls and meters at the start of every idle() and after every face
/// build. No other thread ever touches a view.
class StereoEditor : public FlipEditor, public StereoEditorPort {
 public:
  explicit StereoEditor(EditorHost* host, news::Source& newsSource = news::ShippedSource());

  /// Any thread.
  void setParameter(std::int32_t index, float value) override;
  /// Any thread.
  bool ViewsReady() const override { return viewsReady(); }
  /// Audio thread.
  void SetOutputLevels(float left, float right, float seconds) override;

  void valueChanged(CPaintContext* context, CControl* control) override;
  void idle() override;

  bool panelOpen() const { return panelOpen_; }
  CBitmapKnob* widthKnob() const { return widthKnob_; }
  CBitmapKnob* resolutionKnob() const { return resolutionKnob_; }
  CBitmapKnob* shiftKnob() const { return shiftKnob_; }
  CBitmapKnob* linearWidthKnob() const { return linearWidthKnob_; }
  CBitmapKnob* dynamicsKnob() const { return dynamicsKnob_; }
  CToggleButton* invertSwitch() const { return invertSwitch_; }
  CToggleButton* panelOpenButton() const { return panelOpenButton_; }
  CToggleButton* panelCloseButton() const { return panelCloseButton_; }
  CToggleButton* knobModeSwitch() const { return knobModeSwitch_; }
  CLevelMeter* leftMeter() const { return leftMeter_; }
  CLevelMeter* rightMeter() const { return rightMeter_; }

 protected:
  void AddFrontViewsInner() override;
  void ClearInnerViews() override;
  void AddBackViewsInner() override;
  void AddFrontSlidingPanel() override;
  void AddBackSlidingPanel() override;
  void FaceBuilt() override;

 private:
  /// Moves parameter values that arrived since the last call onto the controls.
  void ApplyPendingValues();
  /// Feeds the meters with the levels reported since the last call.
  void DrainLevels(bool show);
  CControl* ControlFor(std::int32_t index) const;
  /// Sets the editor's width and the frame's size for a face with this panel.
  void SetFaceWidth(std::int32_t width, std::int32_t height);
  /// The panel picture (open) or the closed-panel strip at the face's right
  /// edge; the editor takes the width that goes with it.
  void AddPanelView(std::int32_t bitmapId, std::int32_t height);
  /// A two-state button drawn from the bitmap with this id.
  CToggleButton* AddToggle(std::int32_t bitmapId, CPoint where, std::int32_t tag);
  /// A column of lamps from its lit and unlit pictures.
  CLevelMeter* AddMeter(std::int32_t onId, std::int32_t offId, CPoint where);
  /// The arrow that opens the panel, as the panel's state wants it.
  void AddPanelOpenArrow(std::int32_t openArrowId, CPoint openAt);
  /// Adds a view, or releases it when the frame cannot take it.
  template <typename View>
  View* Add(View* view);

  CBitmapKnob* widthKnob_ = nullptr;
  CBitmapKnob* resolutionKnob_ = nullptr;
  CLevelMeter* leftMeter_ = nullptr;
  CLevelMeter* rightMeter_ = nullptr;
  CBitmapKnob* shiftKnob_ = nullptr;
  CBitmapKnob* linearWidthKnob_ = nullptr;
  CBitmapKnob* dynamicsKnob_ = nullptr;
  CToggleButton* panelOpenButton_ = nullptr;
  CToggleButton* panelCloseButton_ = nullptr;
  CToggleButton* invertSwitch_ = nullptr;
  CToggleButton* knobModeSwitch_ = nullptr;
  bool panelOpen_ = false;
  CStaticBitmap* panelView_ = nullptr;

  /// The latest value of each parameter and a bit per parameter still to show.
  std::array<std::atomic<float>, kNumParams> values_{};
  std::atomic<std::uint32_t> pending_{0};
  LevelQueue levels_;
};

}  // namespace panoravell
