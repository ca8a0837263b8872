// The product's editor on the recording platform: faces, panels, clicks,
// parameter values and meters, without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/StereoEditor.h"
#include "formats/vst2/Stereo.h"
#include "formats/vst2/Vst2Editor.h"
#include "geometry_printers.h"
#include "support/PersistantStorage.h"
#include "test_news_source.h"
#include "test_platform.h"

namespace panoravell {
namespace {

using testing::TestSystem;

struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};
std::vector<HostCall> gHostCalls;

VstIntPtr PANORAVELL_CALLBACK RecordingHost(AEffect*, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt) {
  gHostCalls.push_back({opcode, index, value, opt});
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterCanDo) return std::strcmp(static_cast<char*>(ptr), "sizeWindow") == 0;
  if (opcode == audioMasterSizeWindow) return 1;
  return 0;
}

int CountHostCalls(VstInt32 opcode) {
  int n = 0;
  for (const HostCall& call : gHostCalls) n += call.opcode == opcode;
  return n;
}

/// The artwork's sizes, as the editor's layout expects them.
void AddArtwork(TestSystem& system) {
  system.bitmaps = {{130, {276, 189}}, {133, {276, 189}}, {122, {78, 4914}}, {117, {78, 780}},
                    {120, {12, 76}},   {121, {12, 76}},   {124, {12, 75}},   {123, {12, 75}},
                    {131, {174, 189}}, {144, {174, 189}}, {141, {12, 189}},  {143, {7, 189}},
                    {138, {7, 16}},    {136, {7, 16}},    {139, {7, 16}},    {137, {7, 16}},
                    {135, {32, 18}},   {142, {14, 80}}};
}

int gParent = 0;

/// A fresh effect with its editor on the recording platform, opened in a
/// fake host window unless told otherwise.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    AddArtwork(system);
    // This month's prompt was shown already: the editor opens on the front,
    // and nothing could be fetched from anywhere but this machine anyway.
    testing::gNewsSource = &newsSource;
    newsSource.RememberPrompt(newsSource.CurrentMonth());
    gHostCalls.clear();
    effect = std::make_unique<AStereo>(RecordingHost, testing::CreateTestEditor);
    editor = &static_cast<Vst2Editor*>(effect->getEditor())->editor();
  }
  ~EditorTest() override {
    editor->setKnobMode(0);  // process-wide
    effect.reset();
    testing::gNewsSource = nullptr;
  }

  void Open() { ASSERT_EQ(editor->open(&gParent), 1); }

  CRect Rect(const CView* view) const {
    return view != nullptr ? view->size() : CRect(-1, -1, -1, -1);
  }

  /// A left click at where, as the window reports it.
  void Click(CPoint where) {
    testing::FakeWindow* window = system.lastWindow;
    window->Script({{kLButton, where}, {0, where}});
    window->events.OnMouseDown(where);
  }

  std::vector<CRect> FrameRects() const {
    std::vector<CRect> rects;
    CEditorFrame* frame = editor->getFrame();
    for (std::int32_t i = 0; i < frame->getViewCount(); ++i)
      rects.push_back(frame->getView(i)->size());
    return rects;
  }

  TestSystem system;
  testing::TestNewsSource newsSource;
  std::unique_ptr<AStereo> effect;
  StereoEditor* editor = nullptr;
};

TEST_F(EditorTest, ReportsTheFrontSizeBeforeTheFirstOpen) {
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(effect->getAeffect()->flags & effFlagsHasEditor, 0);
  ERect* rect = nullptr;
  ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
  EXPECT_EQ(rect->right - rect->left, 276);
  EXPECT_EQ(rect->bottom - rect->top, 189);
}

TEST(EditorCreation, AFailureRefusesThatEffectOnly) {
  {
    AStereo refused(nullptr, [](AStereo&) -> StereoEditorPort* { return nullptr; });
    EXPECT_FALSE(refused.Usable());
    EXPECT_EQ(refused.getAeffect()->flags & effFlagsHasEditor, 0);
  }
  testing::TestSystem system;
  AStereo next(nullptr, CreateVst2Editor);
  EXPECT_TRUE(next.Usable());
  EXPECT_NE(next.getAeffect()->flags & effFlagsHasEditor, 0);
}

TEST_F(EditorTest, FacesAreBuiltWithTheirViewsInPlace) {
  Open();
  // Closed front: strip, two knobs, two meters, the arrow, then the two flip areas.
  EXPECT_EQ(editor->editorRect().right, 288);
  EXPECT_EQ(system.lastWindow->width, 288);
  EXPECT_EQ(FrameRects(), (std::vector<CRect>{{276, 0, 288, 189},
                                              {22, 65, 100, 143},
                                              {105, 65, 183, 143},
                                              {240, 65, 252, 141},
                                              {250, 65, 262, 140},
                                              {264, 6, 271, 14},
                                              {0, 0, 260, 50},
                                              {277, 144, 288, 189}}));
  EXPECT_EQ(editor->panelOpenButton()->getValue(), 1.0f);

  // The logo turns to the back: about text, link, and the closed-panel strip.
  Click({100, 20});
  ASSERT_FALSE(editor->frontShown());
  EXPECT_EQ(editor->editorRect().right, 283);
  const char* about[] = {"Panoravell v2.2", nullptr, "VST technology by",
                         "Steinberg Media Technologies AG"};
  const std::int32_t aboutTops[] = {44, 64, 89, 104};
  ASSERT_EQ(editor->textLineCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Rect(editor->textLine(i)), CRect(0, aboutTops[i], 276, aboutTops[i] + 20));
    if (about[i] != nullptr) {
      EXPECT_STREQ(editor->textLine(i)->getText(), about[i]);
    }
  }
  EXPECT_EQ(editor->textLine(0)->getFont(), kNormalFontBig);
  EXPECT_EQ(editor->textLine(0)->getFontStyle(), kBoldFace);
  EXPECT_EQ(FrameRects().back(), CRect(269, 6, 276, 14));  // the back's panel arrow

  // The link opens the site and leaves the back as it is.
  Click({100, 150});
  EXPECT_EQ(system.openedAddresses, std::vector<std::string>{FlipEditor::kWebAddress});
  EXPECT_FALSE(editor->frontShown());

  // Anywhere else on the back picture turns it back.
  Click({20, 180});
  EXPECT_TRUE(editor->frontShown());
  EXPECT_EQ(editor->editorRect().right, 288);

  // The corner at the bottom right opens the site too.
  Click({284, 180});
  EXPECT_EQ(system.openedAddresses.size(), 2u);
  EXPECT_TRUE(editor->frontShown());
}

TEST_F(EditorTest, ThankYouLinesFollowOneAnother) {
  Open();
  editor->AddBackViews(kBackThanks);
  const std::int32_t tops[] = {44, 64, 94, 109, 124};
  ASSERT_EQ(editor->textLineCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Rect(editor->textLine(i)), CRect(0, tops[i], 276, tops[i] + 20)) << i;
  }
  EXPECT_STREQ(editor->textLine(3)->getText(), "site.  Click anywhere else to start");
}

TEST_F(EditorTest, PanelArrowsRebuildTheFaceInsideTheirClick) {
  effect->setParameter(kParamShift, 0.25f);
  effect->setParameter(kParamDynamics, 0.75f);
  effect->setParameter(kParamInvert, 1.0f);
  Open();
  EXPECT_EQ(editor->shiftKnob(), nullptr);
  const int sizeRequests = CountHostCalls(audioMasterSizeWindow);

  Click({267, 10});
  ASSERT_TRUE(editor->panelOpen());
  EXPECT_EQ(editor->editorRect().right, 450);
  EXPECT_EQ(system.lastWindow->width, 450);
  EXPECT_EQ(CountHostCalls(audioMasterSizeWindow), sizeRequests + 1);
  EXPECT_EQ(gHostCalls.back().index, 450);
  EXPECT_EQ(Rect(editor->shiftKnob()), CRect(280, 5, 358, 83));
  EXPECT_EQ(Rect(editor->linearWidthKnob()), CRect(358, 5, 436, 83));
  EXPECT_EQ(Rect(editor->dynamicsKnob()), CRect(358, 92, 436, 170));
  EXPECT_EQ(Rect(editor->invertSwitch()), CRect(302, 102, 334, 111));
  EXPECT_EQ(Rect(editor->panelCloseButton()), CRect(442, 6, 449, 14));
  // The new controls show the effect's values at once.
  EXPECT_EQ(editor->shiftKnob()->getValue(), 0.25f);
  EXPECT_EQ(editor->dynamicsKnob()->getValue(), 0.75f);
  EXPECT_EQ(editor->invertSwitch()->getValue(), 1.0f);
  // The open arrow shows its other state and takes no clicks.
  EXPECT_EQ(editor->panelOpenButton()->getValue(), 0.0f);
  EXPECT_FALSE(editor->panelOpenButton()->isMouseEnabled());
  EXPECT_EQ(FrameRects().back(), CRect(439, 144, 450, 189));  // the corner moved along

  // Turning over keeps the panel open on the back too.
  Click({100, 20});
  EXPECT_EQ(editor->editorRect().right, 450);
  EXPECT_EQ(Rect(editor->knobModeSwitch()), CRect(368, 25, 382, 65));

  Click({445, 10});
  EXPECT_FALSE(editor->panelOpen());
  EXPECT_EQ(editor->editorRect().right, 283);
}

TEST_F(EditorTest, KnobModeSwitchSetsTheProcessWideMode) {
  Open();
  Click({267, 10});  // open the panel
  Click({100, 20});  // to the back
  ASSERT_NE(editor->knobModeSwitch(), nullptr);
  EXPECT_EQ(editor->knobModeSwitch()->getValue(), 0.0f);
  Click({375, 40});
  EXPECT_EQ(CGuiEditor::KnobMode(), 2);
  Click({445, 10});  // closing the panel keeps it
  EXPECT_EQ(CGuiEditor::KnobMode(), 2);
  Click({272, 10});  // reopened: the switch shows linear
  ASSERT_NE(editor->knobModeSwitch(), nullptr);
  EXPECT_EQ(editor->knobModeSwitch()->getValue(), 1.0f);
}

TEST_F(EditorTest, ControlsReachTheEffectAndTheHost) {
  Open();
  editor->widthKnob()->setValue(0.3f);
  editor->valueChanged(nullptr, editor->widthKnob());
  EXPECT_EQ(effect->getParameter(kParamWidth), 0.3f);
  ASSERT_EQ(CountHostCalls(audioMasterAutomate), 1);
  EXPECT_EQ(gHostCalls.back().opt, 0.3f);

  // Tag 1000 never reaches the effect, and neither do editor-internal tags.
  for (const std::int32_t tag : {kTagNoParameter, kTagPanelButton}) {
    auto* button = new CToggleButton(CRect(0, 0, 5, 5), editor, tag, nullptr);
    button->setValue(1.0f);
    editor->valueChanged(nullptr, button);
    button->release();
  }
  EXPECT_EQ(CountHostCalls(audioMasterAutomate), 1);
}

TEST_F(EditorTest, WheelTurnsReachTheHostAsOneGestureEach) {
  Open();
  testing::FakeWindow* window = system.lastWindow;
  auto turn = [&](CPoint where, float notches, std::int32_t keys = 0) {
    gHostCalls.clear();
    window->Script({{keys, where}});
    return window->events.OnWheel(where, notches);
  };
  auto opcodes = [] {
    std::vector<VstInt32> seen;
    for (const HostCall& call : gHostCalls) seen.push_back(call.opcode);
    return seen;
  };
  // Width: a twentieth of the range per notch, a hundredth with Shift.
  effect->setParameter(kParamWidth, 0.5f);
  editor->idle();
  const struct {
    float notches;
    std::int32_t keys;
    float width;
  } turns[] = {{-1.0f, 0, 0.45f}, {2.0f, kShift, 0.47f}, {1.0f, 0, 0.52f}};
  for (const auto& t : turns) {
    EXPECT_TRUE(turn({61, 104}, t.notches, t.keys));
    EXPECT_NEAR(effect->getParameter(kParamWidth), t.width, 1e-5f);
    EXPECT_EQ(opcodes(), (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate,
                                                audioMasterEndEdit}));
    EXPECT_EQ(gHostCalls[0].index, kParamWidth);
    EXPECT_EQ(gHostCalls[2].index, kParamWidth);
  }
  // Resolution: one stage per notch, Shift or not.
  effect->setParameter(kParamResolution, 0.0f);
  editor->idle();
  for (int stage = 1; stage <= 9; ++stage) {
    turn({144, 104}, 1.0f, stage % 2 == 0 ? kShift : 0);
    editor->idle();
    EXPECT_EQ(effect->getParameter(kParamResolution), static_cast<float>(stage) / 9.0f) << stage;
  }
  turn({144, 104}, -2.0f);
  EXPECT_EQ(effect->getParameter(kParamResolution), 7.0f / 9.0f);
  // Away from the knobs nothing takes the turn, and the host hears nothing.
  EXPECT_FALSE(turn({150, 30}, 1.0f));
  EXPECT_TRUE(gHostCalls.empty());
}

TEST_F(EditorTest, ParameterValuesWaitForTheUserInterfaceThread) {
  // Before the editor was ever opened: nothing to show and nothing fails.
  effect->setParameter(kParamWidth, 0.1f);
  Open();
  EXPECT_EQ(editor->widthKnob()->getValue(), 0.1f);

  editor->setParameter(kParamWidth, 0.7f);
  EXPECT_EQ(editor->widthKnob()->getValue(), 0.1f);  // not yet: no view is touched here
  editor->idle();
  EXPECT_EQ(editor->widthKnob()->getValue(), 0.7f);

  // With the panel closed its values are kept for the effect to resend.
  effect->setParameter(kParamDynamics, 0.6f);
  editor->idle();
  Click({267, 10});
  EXPECT_EQ(editor->dynamicsKnob()->getValue(), 0.6f);

  // Closed and reopened: the front shows the effect's current values.
  editor->close();
  effect->setParameter(kParamWidth, 0.9f);
  Open();
  EXPECT_EQ(editor->widthKnob()->getValue(), 0.9f);
  EXPECT_TRUE(editor->panelOpen());
}

TEST_F(EditorTest, MetersHoldALoudBlockThenFall) {
  Open();
  CLevelMeter* left = editor->leftMeter();
  editor->SetOutputLevels(1.0f, 0.5f, 0.01f);
  EXPECT_EQ(left->getValue(), 0.0f);  // the audio thread never touches the meter
  editor->idle();
  EXPECT_EQ(left->getValue(), 1.0f);
  EXPECT_GT(editor->rightMeter()->getValue(), 0.5f);

  editor->SetOutputLevels(0.0f, 0.0f, 0.05f);
  editor->idle();
  EXPECT_EQ(left->getValue(), 1.0f);  // held
  editor->SetOutputLevels(0.0f, 0.0f, 0.06f);
  editor->idle();
  EXPECT_EQ(left->getValue(), 0.0f);  // 0.11 s later it follows the level

  // The back shows no meters and queues nothing for them.
  editor->SetOutputLevels(1.0f, 1.0f, 0.01f);
  Click({100, 20});
  editor->SetOutputLevels(1.0f, 1.0f, 0.01f);
  Click({20, 180});
  editor->idle();
  EXPECT_EQ(editor->leftMeter()->getValue(), 0.0f);
}

TEST_F(EditorTest, ReportsMergeWhenTheInterfaceFallsBehind) {
  Open();
  for (std::uint32_t i = 0; i < LevelQueue::kSlots + 10; ++i) {
    editor->SetOutputLevels(i == LevelQueue::kSlots + 5 ? 1.0f : 0.0f, 0.0f, 0.001f);
  }
  editor->idle();
  editor->SetOutputLevels(0.0f, 0.0f, 0.0f);  // hands over the merged report
  editor->idle();
  EXPECT_EQ(editor->leftMeter()->getValue(), 1.0f);
}

TEST_F(EditorTest, AFaceBuildThatFailsLeavesAnEditorThatStillWorks) {
  Open();
  system.failingBitmap = 131;  // the open front panel
  Click({267, 10});
  EXPECT_TRUE(editor->panelOpen());
  editor->idle();
  editor->close();
  system.failingBitmap = -1;
  Open();
  EXPECT_EQ(editor->editorRect().right, 450);
  EXPECT_NE(editor->dynamicsKnob(), nullptr);
  editor->close();
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_FALSE(editor->ViewsReady());
}

TEST_F(EditorTest, ClosingAndReopeningKeepsTheBackMode) {
  Open();
  editor->AddBackViews(kBackThanks);
  editor->close();
  Open();
  EXPECT_EQ(editor->backMode(), kBackThanks);
  EXPECT_TRUE(editor->frontShown());
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  // Failures the tests provoke on purpose write their report here.
  const std::filesystem::path reports =
      std::filesystem::temp_directory_path() /
      ("panoravell-editor-test-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(reports);
#if defined(_WIN32)
  _putenv_s("TEMP", reports.string().c_str());
  _putenv_s("TMP", reports.string().c_str());
#else
  setenv("TMPDIR", reports.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (reports / "config").c_str(), 1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(reports, ignored);
  return result;
}
