#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_platform.h"
#include "toolkit/DerivedControls.h"
#include "toolkit/Frame.h"

namespace panoravell {
namespace {

using testing::DrawOp;
using testing::FakeBitmap;
using testing::MouseStep;
using testing::TestSystem;

struct Listener : CValueListener {
  void valueChanged(CPaintContext*, CControl* control) override {
    values.push_back(control->getValue());
  }
  std::vector<float> values;
};

class EditHost : public CEditorHost {
 public:
  void BeginEdit(std::int32_t tag) override { edits.push_back("begin " + std::to_string(tag)); }
  void EndEdit(std::int32_t tag) override { edits.push_back("end " + std::to_string(tag)); }
  bool ResizeWindow(std::int32_t, std::int32_t, bool) override { return false; }
  void HostIdle() override {}
  std::vector<std::string> edits;
};

class Editor : public CGuiEditor {
 public:
  explicit Editor(EditHost* host) : CGuiEditor(host) {}
  std::int32_t open(void* parent) override {
    CGuiEditor::open(parent);
    frame_ = new CEditorFrame(CRect(0, 0, 400, 300), parent, this);
    return 1;
  }
  void close() override {
    if (frame_ != nullptr) frame_->release();
    frame_ = nullptr;
  }
};

CBitmap* Bitmap(int width, int height) {
  return new CBitmap(std::make_unique<FakeBitmap>(width, height));
}

/// A frame with a fake window, where controls can be clicked and dragged
/// along a mouse script.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = new EditHost;
    editor = new Editor(host);
    editor->open(&parent);
    frame = editor->getFrame();
    window = system.lastWindow;
    editor->setKnobMode(0);
  }
  void TearDown() override {
    editor->close();
    delete editor;
    delete host;
  }
  template <typename T>
  T* Add(T* control) {
    frame->addView(control);
    return control;
  }
  void Drag(std::vector<MouseStep> steps) {
    window->Script(std::move(steps));
    window->events.OnMouseDown(window->script[0].where);
  }

  TestSystem system;
  int parent = 0;
  EditHost* host;
  Editor* editor;
  CEditorFrame* frame;
  testing::FakeWindow* window;
  Listener listener;
};

/// A 100 x 100 knob at (100, 100) without bitmaps.
CKnob* MakeKnob(Listener& listener, std::int32_t tag = 3) {
  return new CKnob(CRect(100, 100, 200, 200), &listener, tag, nullptr, nullptr);
}

TEST_F(ControlTest, KnobAnglesAndDeadZone) {
  CKnob* knob = Add(MakeKnob(listener));
  const struct {
    float value;
    CPoint handle;
  } handles[] = {{0.0f, {17, 83}}, {0.5f, {50, 3}}, {1.0f, {83, 83}}};
  for (const auto& c : handles) {
    knob->setValue(c.value);
    CPoint p;
    knob->pointForValue(p);
    EXPECT_EQ(p, c.handle) << c.value;
  }
  const struct {
    CPoint point;
    float value;
  } points[] = {
      {{50, 0}, 0.5f},   {{0, 50}, 1.0f / 6.0f}, {{100, 50}, 5.0f / 6.0f},
      {{10, 90}, 0.0f},  {{90, 90}, 1.0f},       {{45, 100}, 0.0f},  // dead zone, start half
      {{55, 100}, 1.0f},                                             // dead zone, end half
  };
  for (const auto& c : points) {
    EXPECT_NEAR(knob->valueForPoint(c.point), c.value, 1e-3f) << c.point.h << "," << c.point.v;
  }
}

TEST_F(ControlTest, LinearDragCoversTheRangeIn200PixelsOr300WithShift) {
  editor->setKnobMode(2);
  CKnob* knob = Add(MakeKnob(listener));
  const struct {
    std::int32_t modifiers;
    CPoint end;
    float value;
  } cases[] = {
      {0, {150, 50}, 0.5f + 100.0f / 200.0f},      {0, {150, 100}, 0.75f}, {0, {200, 150}, 0.75f},
      {kShift, {150, 50}, 0.5f + 100.0f / 300.0f}, {0, {150, 400}, 0.0f},
  };
  for (const auto& c : cases) {
    knob->setValue(0.5f);
    const std::int32_t held = kLButton | c.modifiers;
    Drag({{held, {150, 150}}, {held, c.end}, {c.modifiers, c.end}});
    EXPECT_NEAR(knob->getValue(), std::min(1.0f, c.value), 1e-5f) << c.end.h << "," << c.end.v;
  }
  EXPECT_EQ(host->edits.front(), "begin 3");
  EXPECT_EQ(host->edits.back(), "end 3");
}

TEST_F(ControlTest, ShiftChangeMidDragDoesNotJump) {
  editor->setKnobMode(2);
  CKnob* knob = Add(MakeKnob(listener));
  knob->setValue(0.2f);
  knob->setDirty(false);
  Drag({{kLButton, {150, 150}},
        {kLButton, {150, 130}},           // 20 px up: +0.1
        {kLButton | kShift, {150, 130}},  // Shift pressed, no movement
        {kLButton | kShift, {150, 129}},  // the pixel that notices it still moves coarsely
        {kLButton | kShift, {150, 128}},  // from here on, fine
        {0, {150, 128}}});
  ASSERT_EQ(listener.values.size(), 3u);
  EXPECT_NEAR(listener.values[0], 0.3f, 1e-5f);
  EXPECT_NEAR(listener.values[1], 0.305f, 1e-5f);
  EXPECT_NEAR(listener.values[2], 0.305f + 1.0f / 300.0f, 1e-5f);
}

TEST_F(ControlTest, CircularDragPinsAtTheEndItCameFrom) {
  CKnob* knob = Add(MakeKnob(listener));
  knob->setValue(0.9f);
  knob->setDirty(false);
  // Near the end of the range, then straight across the dead zone to the start.
  Drag({{kLButton, {190, 190}}, {kLButton, {110, 190}}, {0, {110, 190}}});
  EXPECT_EQ(knob->getValue(), 1.0f);
  knob->setValue(0.1f);
  Drag({{kLButton, {110, 190}}, {kLButton, {190, 190}}, {0, {190, 190}}});
  EXPECT_EQ(knob->getValue(), 0.0f);
}

TEST_F(ControlTest, AClickWithoutMovementChangesNothing) {
  CKnob* knob = Add(MakeKnob(listener));
  // The knob's centre, where no angle means anything, and a point of the
  // rim far from the value; single and double clicks; both modes, and Alt,
  // which swaps them.
  const struct {
    std::int32_t knobMode;
    std::int32_t modifiers;
    CPoint where;
    int clicks;
  } cases[] = {{0, 0, {150, 150}, 2},
               {0, 0, {110, 190}, 1},
               {2, kAlt, {150, 150}, 2},
               {2, 0, {150, 150}, 2},
               {0, kAlt, {110, 190}, 1}};
  for (const auto& c : cases) {
    editor->setKnobMode(c.knobMode);
    knob->setValue(1.0f);
    knob->setDirty(false);
    listener.values.clear();
    host->edits.clear();
    const std::int32_t held = kLButton | c.modifiers;
    for (int i = 0; i < c.clicks; ++i) Drag({{held, c.where}, {c.modifiers, c.where}});
    EXPECT_EQ(knob->getValue(), 1.0f) << c.knobMode << " " << c.modifiers << " " << c.where.h;
    EXPECT_TRUE(listener.values.empty());
    EXPECT_EQ(host->edits.size(), 2u * c.clicks) << "each click still is one gesture";
  }
  // Once the pointer leaves the click, a rotary drag follows it.
  editor->setKnobMode(0);
  Drag({{kLButton, {150, 150}}, {kLButton, {150, 100}}, {0, {150, 100}}});
  EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5f);
}

TEST_F(ControlTest, WheelStepsTheKnobAsOneGesture) {
  // The gesture and the change in the order the host hears them.
  struct Recorder : CValueListener {
    std::vector<std::string>* log;
    void valueChanged(CPaintContext*, CControl*) override { log->push_back("change"); }
  } recorder;
  recorder.log = &host->edits;
  auto* knob = Add(new CKnob(CRect(100, 100, 200, 200), &recorder, 3, nullptr, nullptr));
  const struct {
    std::int32_t keys;
    float notches;
    float before;
    float after;
  } cases[] = {
      {0, 1.0f, 0.5f, 0.55f},       {kShift, 1.0f, 0.5f, 0.51f}, {0, -2.0f, 0.5f, 0.4f},
      {kShift, -1.0f, 0.5f, 0.49f}, {0, 0.5f, 0.5f, 0.525f},     {0, 1.0f, 0.98f, 1.0f},
      {0, -3.0f, 0.1f, 0.0f},
  };
  for (const auto& c : cases) {
    knob->setValue(c.before);
    knob->setDirty(false);
    host->edits.clear();
    window->Script({{c.keys, {150, 150}}});
    EXPECT_TRUE(window->events.OnWheel(CPoint(150, 150), c.notches));
    EXPECT_NEAR(knob->getValue(), c.after, 1e-5f) << c.keys << " " << c.notches;
    EXPECT_EQ(host->edits, (std::vector<std::string>{"begin 3", "change", "end 3"}));
  }
  // At the end of the range there is nothing to change and no gesture.
  const struct {
    float value;
    float notches;
  } ends[] = {{1.0f, 1.0f}, {0.0f, -1.0f}};
  for (const auto& e : ends) {
    knob->setValue(e.value);
    host->edits.clear();
    window->Script({{0, {150, 150}}});
    EXPECT_TRUE(window->events.OnWheel(CPoint(150, 150), e.notches)) << "the knob takes it";
    EXPECT_EQ(knob->getValue(), e.value);
    EXPECT_TRUE(host->edits.empty());
  }
  // Steps of the knob's own; a knob that takes no mouse takes no wheel.
  knob->setWheelSteps(1.0f / 9.0f, 1.0f / 9.0f);
  knob->setValue(0.0f);
  EXPECT_TRUE(window->events.OnWheel(CPoint(150, 150), 1.0f));
  EXPECT_NEAR(knob->getValue(), 1.0f / 9.0f, 1e-6f);
  knob->setMouseEnabled(false);
  EXPECT_FALSE(window->events.OnWheel(CPoint(150, 150), 1.0f));
  EXPECT_NEAR(knob->getValue(), 1.0f / 9.0f, 1e-6f);
}

TEST_F(ControlTest, ControlClickResetsToTheDefault) {
  CKnob* knob = Add(MakeKnob(listener));
  knob->setValue(0.9f);
  knob->setDirty(false);
  Drag({{kLButton | kControl, {150, 150}}});
  EXPECT_EQ(knob->getValue(), 0.5f);
  EXPECT_EQ(listener.values, std::vector<float>{0.5f});
  EXPECT_TRUE(host->edits.empty()) << "no drag, no edit gesture";

  listener.values.clear();
  editor->setKnobMode(2);
  Drag({{kLButton | kControl | kShift, {150, 150}},
        {kLButton | kControl | kShift, {150, 120}},
        {0, {150, 120}}});
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5f) << "Control+Shift starts a normal (fine) drag";
}

TEST_F(ControlTest, ArrowKeysStepTheFocusedKnob) {
  CKnob* knob = Add(MakeKnob(listener));
  CKnob* other = Add(new CKnob(CRect(0, 0, 50, 50), &listener, 4, nullptr, nullptr));
  knob->setValue(0.5f);
  other->setValue(0.5f);
  Drag({{kLButton, {150, 100}}, {0, {150, 100}}});
  const float dragged = knob->getValue();
  CKeyCode up{0, 12, 0};
  EXPECT_EQ(editor->onKeyDown(up), 1);
  EXPECT_NEAR(knob->getValue(), dragged + 0.1f, 1e-5f) << "the dragged knob has the focus";
  EXPECT_EQ(other->getValue(), 0.5f);
  CKeyCode fine{0, 14, 1};
  knob->onKeyDown(fine);
  EXPECT_NEAR(knob->getValue(), dragged + 0.09f, 1e-5f);
  CKeyCode letter{'a', 0, 0};
  EXPECT_EQ(knob->onKeyDown(letter), -1);

  knob->setValue(1.0f);
  knob->setDirty(false);
  listener.values.clear();
  EXPECT_EQ(knob->onKeyDown(up), 1);
  EXPECT_EQ(knob->getValue(), 1.0f);
  EXPECT_TRUE(listener.values.empty()) << "unchanged and drawn: nothing to report";
}

TEST_F(ControlTest, ToggleButtonSwitchesAndDrawsItsHalves) {
  CBitmap* bitmap = Bitmap(32, 18);
  auto* toggle = Add(new CToggleButton(CRect(10, 10, 42, 19), &listener, 3, bitmap));
  bitmap->release();
  const struct {
    float before;
    float after;
  } cases[] = {{0.7f, 0.0f}, {0.3f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
  for (const auto& c : cases) {
    toggle->setValue(c.before);
    Drag({{kLButton, {20, 15}}});
    EXPECT_EQ(toggle->getValue(), c.after) << c.before;
  }
  EXPECT_EQ(listener.values.size(), 4u);
  Drag({{kRButton, {20, 15}}});
  EXPECT_EQ(listener.values.size(), 4u) << "only the left button switches";

  system.log.clear();
  toggle->setValue(0.0f);
  frame->redrawView(toggle);
  toggle->setValue(1.0f);
  frame->redrawView(toggle);
  ASSERT_EQ(system.log.size(), 2u);
  EXPECT_EQ(system.log[0].source, CPoint(0, 0));
  EXPECT_EQ(system.log[1].source, CPoint(0, 9)) << "the lower of the bitmap's two halves";
  EXPECT_FALSE(system.log[1].keyed);
}

TEST_F(ControlTest, BitmapKnobPicksItsSubPicture) {
  CBitmap* strip = Bitmap(40, 31 * 40);
  auto* knob = Add(new CBitmapKnob(CRect(0, 0, 40, 40), &listener, 0, 31, 40, strip));
  strip->release();
  EXPECT_EQ(knob->getInset(), 0);
  const struct {
    float value;
    std::int32_t y;
  } cases[] = {{0.5f, 600}, {0.0f, 0}, {1.0f, 1200}, {0.51f, 600}, {-0.2f, 0}, {1.5f, 1800}};
  knob->setTransparency(true);
  for (const auto& c : cases) {
    system.log.clear();
    knob->setValue(c.value);
    frame->redrawView(knob);
    ASSERT_EQ(system.log.size(), 1u);
    EXPECT_EQ(system.log[0].source, CPoint(0, c.y)) << c.value;
    EXPECT_TRUE(system.log[0].keyed);
  }
}

TEST_F(ControlTest, ValueDisplayTextAndStyles) {
  auto* display = Add(new CValueDisplay(CRect(0, 0, 50, 20)));
  display->setValue(0.5f);
  frame->redrawView(display);
  ASSERT_FALSE(system.log.empty());
  EXPECT_EQ(system.log.back().text, "0.50");
  EXPECT_EQ(system.log[0].kind, DrawOp::kFill) << "box filled, then outlined";

  display->setConvert([](float v, char* text) { std::snprintf(text, 8, "%d%%", int(v * 100)); });
  display->setStyle(kShadowText | kSunkenStyle);
  display->setDirty(false);
  display->setTextColor(kWhiteCColor);
  EXPECT_FALSE(display->isDirty()) << "setting the same colour marks nothing";
  display->setShadowColor(CColor{1, 2, 3, 0});
  EXPECT_TRUE(display->isDirty());
  system.log.clear();
  frame->redrawView(display);
  std::vector<std::string> texts;
  for (const auto& op : system.log)
    if (op.kind == DrawOp::kText) texts.push_back(op.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"50%", "50%"}));
  EXPECT_EQ(system.log.back().colour, kWhiteCColor);

  auto* hidden = Add(new CValueDisplay(CRect(0, 0, 5, 5), nullptr, kNoDrawStyle));
  EXPECT_FALSE(hidden->isDirty());
}

TEST_F(ControlTest, BarMeterSplitsAndFallsOneStepPerDrawing) {
  CBitmap* on = Bitmap(12, 100);
  CBitmap* off = Bitmap(12, 100);
  auto* meter = Add(new CBarMeter(CRect(0, 0, 12, 100), on, off, 10, kVertical));
  on->release();
  off->release();
  meter->setOldValue(0.0f);
  meter->setValue(0.34f);
  system.log.clear();
  frame->redrawView(meter);
  EXPECT_EQ(meter->unlitRect(), CRect(0, 0, 12, 70)) << "n = 7: the upper 70% unlit";
  EXPECT_EQ(meter->litRect(), CRect(0, 70, 12, 100));
  ASSERT_EQ(system.log.size(), 2u);
  EXPECT_EQ(system.log[1].source, CPoint(0, 70));

  meter->setValue(0.0f);
  int drawings = 0;
  while (meter->isDirty() && drawings < 20) {
    meter->update(nullptr);
    ++drawings;
  }
  EXPECT_EQ(drawings, 4) << "0.34 falls to 0 in steps of 0.1";

  CBitmap* wideOn = Bitmap(100, 10);
  auto* row = Add(new CBarMeter(CRect(0, 0, 100, 10), wideOn, nullptr, 10, kHorizontal));
  wideOn->release();
  row->setValue(0.5f);
  row->update(nullptr);
  EXPECT_EQ(row->litRect(), CRect(0, 0, 90, 10)) << "a new meter starts full and falls";
}

TEST_F(ControlTest, StaticTextKeeps259CharactersAndAcceptsNull) {
  const std::string longText(300, 'x');
  auto* text =
      Add(new CStaticText(CRect(0, 0, 100, 20), longText.c_str(), kNormalFontSmall, kItalicFace));
  EXPECT_EQ(std::string(text->getText()), std::string(259, 'x'));
  EXPECT_TRUE(text->getTransparency());
  auto* empty = Add(new CStaticText(CRect(0, 0, 100, 20), nullptr, 0, 0));
  EXPECT_STREQ(empty->getText(), "");
  system.log.clear();
  frame->redrawView(text);
  ASSERT_EQ(system.log.size(), 1u) << "transparent: no box, only the text";
  EXPECT_EQ(system.log[0].font.size, 11);
  EXPECT_TRUE(system.log[0].font.italic);
  frame->redrawView(empty);
}

TEST_F(ControlTest, HotSpotReportsLeftClicksAndShowsTheHand) {
  auto* link = Add(new CHotSpot(CRect(0, 0, 50, 20), &listener, true));
  auto* plain = Add(new CHotSpot(CRect(0, 100, 50, 120), &listener, false));
  Drag({{kRButton, {10, 10}}});
  EXPECT_TRUE(listener.values.empty());
  Drag({{kLButton, {10, 10}}});
  EXPECT_EQ(listener.values.size(), 1u);

  window->events.OnMouseMove(CPoint(10, 10));
  EXPECT_EQ(window->events.CurrentCursor(), platform::CursorKind::kHand);
  window->events.OnMouseMove(CPoint(300, 10));
  EXPECT_EQ(window->events.CurrentCursor(), platform::CursorKind::kArrow);
  window->events.OnMouseMove(CPoint(10, 110));
  EXPECT_EQ(window->events.CurrentCursor(), platform::CursorKind::kArrow);
  (void)link;
  (void)plain;
}

TEST_F(ControlTest, LevelMeterHoldsPeaksOnADecibelScale) {
  const struct {
    std::vector<std::pair<float, float>> feed;  ///< level, elapsed
    float value;
  } cases[] = {
      {{{1.0f, 0.01f}}, 1.0f},
      {{{1.0f, 0.01f}, {0.03f, 0.2f}}, 0.1f},
      {{{1.0f, 0.01f}, {0.0f, 0.2f}}, 0.0f},
      {{{1.0f, 0.01f}, {0.03f, 0.05f}}, 1.0f},  // still held
      {{{0.5f, 0.01f}, {0.2f, 0.05f}, {0.2f, 0.06f}}, -1.0f},
  };
  for (const auto& c : cases) {
    auto* meter = new CLevelMeter(CRect(0, 0, 12, 76), nullptr, nullptr, 10);
    for (const auto& [level, elapsed] : c.feed) meter->setLevel(level, elapsed);
    if (c.value >= 0.0f) {
      EXPECT_NEAR(meter->getValue(), c.value, 1e-5f);
    } else {
      // After the hold the peak follows the level: 0.2 is about -14 dB.
      EXPECT_NEAR(meter->getValue(), std::log(0.2f) * (9.0f / (std::log(1 / 0.03f) * 10)) + 1,
                  1e-5f);
    }
    meter->release();
  }
}

}  // namespace
}  // namespace panoravell
