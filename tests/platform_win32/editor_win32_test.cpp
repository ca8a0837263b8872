// The toolkit on a real Win32 window: a frame with the plug-in's invert switch
// and a bitmap knob from its DLL, clicked and dragged with injected input.
// Needs a display for Wine's window driver; skipped without one. The DLL's
// path is the first argument.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor_window_win32.h"
#include "platform/win32/gdi_win32.h"
#include "recording_editor.h"
#include "toolkit/Controls.h"
#include "toolkit/Frame.h"

namespace panoravell {
namespace {

std::string gDllPath;

constexpr std::int32_t kToggleTag = 1;
constexpr std::int32_t kKnobTag = 2;
// The invert switch: two states of 32 x 9 stacked, off above on.
constexpr int kSwitchId = 135;
const CRect kToggle(10, 10, 42, 19);
// The knob strip: 63 pictures of 78 x 78, value 0 at the top.
constexpr int kStripId = 122;
constexpr int kPictures = 63;
constexpr int kPicture = 78;
const CRect kKnob(60, 10, 60 + kPicture, 10 + kPicture);
const CRect kFrame(0, 0, 160, 100);

// Nothing waits longer than this: a lost message fails the test instead of
// hanging the run.
constexpr auto kEditorPatience = std::chrono::seconds(2);

using Effect = testing::RecordingHost;
using Listener = testing::RecordingListener;
using testing::Pixels;

// A bitmap of the plug-in's resources, and its pixels as loaded.
CBitmap* LoadFromDll(HMODULE module, int id, testing::Pixels& pixels) {
  HBITMAP handle = LoadBitmapA(module, MAKEINTRESOURCEA(id));
  if (handle == nullptr) return nullptr;
  pixels = testing::ReadBitmap(handle);
  return new CBitmap(std::make_unique<platform::win32::GdiBitmap>(handle), id);
}

class Editor : public testing::ScriptedEditor {
 public:
  Editor(Effect* effect, Listener* listener, CBitmap* switchStates, CBitmap* strip)
      : ScriptedEditor(effect), listener_(listener), switch_(switchStates), strip_(strip) {}

  std::int32_t open(void* parent) override {
    CGuiEditor::open(parent);
    frame_ = new CEditorFrame(kFrame, parent, this);
    toggle = new CToggleButton(kToggle, listener_, kToggleTag, switch_);
    frame_->addView(toggle);
    knob = new CBitmapKnob(kKnob, listener_, kKnobTag, kPictures, kPicture, strip_);
    knob->setValue(0.2f);
    frame_->addView(knob);
    frame_->setOpen(true);
    frame_->setDirty(true);
    return 1;
  }

  CToggleButton* toggle = nullptr;
  CBitmapKnob* knob = nullptr;

 private:
  Listener* listener_;
  CBitmap* switch_;
  CBitmap* strip_;
};

class Win32Editor : public testing::EditorWindowTest {
 protected:
  Win32Editor() : EditorWindowTest(kEditorPatience) {}

  void SetUp() override {
    if (testing::HostWindow() == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    module_ = LoadLibraryA(gDllPath.c_str());
    ASSERT_NE(module_, nullptr) << gDllPath;
    switch_ = LoadFromDll(module_, kSwitchId, switchPixels_);
    strip_ = LoadFromDll(module_, kStripId, stripPixels_);
    ASSERT_NE(switch_, nullptr);
    ASSERT_NE(strip_, nullptr);
    ASSERT_EQ(switch_->getWidth(), 32);
    ASSERT_EQ(switch_->getHeight(), 18);
    ASSERT_EQ(strip_->getWidth(), kPicture);
    ASSERT_EQ(strip_->getHeight(), kPictures * kPicture);
    ASSERT_FALSE(switchPixels_.rgb.empty() || stripPixels_.rgb.empty()) << "unreadable pixels";

    // Away from the editor until a test clicks.
    testing::Park();
    effect_ = std::make_unique<Effect>();
    editor_ = new Editor(effect_.get(), &listener_, switch_, strip_);
    editor_->setKnobMode(2);  // linear dragging
    editor_->open(testing::HostWindow());
    ASSERT_NE(editor_->getFrame()->window(), nullptr);
    child_ = GetWindow(testing::HostWindow(), GW_CHILD);
    ASSERT_NE(child_, nullptr);
  }

  void TearDown() override {
    if (editor_ != nullptr) editor_->close();
    delete editor_;
    editor_ = nullptr;
    effect_.reset();
    if (switch_ != nullptr) switch_->release();
    if (strip_ != nullptr) strip_->release();
    if (module_ != nullptr) FreeLibrary(module_);
    testing::ReleaseButton();
  }

  // Lets the editor redraw.
  void IdleEditor() override { editor_->idle(); }

  // Empty when the window shows, in area, the picture of source that starts
  // at row top; otherwise what differs first.
  std::string Mismatch(const CRect& area, const Pixels& source, int top) {
    const testing::Area a{area.left, area.top, area.right, area.bottom};
    return testing::PictureMismatch(testing::Capture(child_), source,
                                    POINT{area.left, area.top - top}, std::span(&a, 1));
  }
  bool Shows(const CRect& area, const Pixels& source, int top) {
    return Mismatch(area, source, top).empty();
  }

  bool ToggleShows(bool on) { return Shows(kToggle, switchPixels_, on ? 9 : 0); }
  bool KnobShows(int picture) { return Shows(kKnob, stripPixels_, picture * kPicture); }

  HMODULE module_ = nullptr;
  CBitmap* switch_ = nullptr;
  CBitmap* strip_ = nullptr;
  Pixels switchPixels_;
  Pixels stripPixels_;
  Listener listener_;
  std::unique_ptr<Effect> effect_;
  Editor* editor_ = nullptr;
};

TEST_F(Win32Editor, ToggleClickSwitchesTheButtonOnScreen) {
  ASSERT_TRUE(IdleUntil([&] { return ToggleShows(false); }))
      << "never painted: " << Mismatch(kToggle, switchPixels_, 0);
  ASSERT_TRUE(Click(POINT{kToggle.left + 5, kToggle.top + 4}, [&] {
    return !listener_.changes.empty();
  })) << "the click never reached the button";
  EXPECT_EQ(listener_.changes, (std::vector<std::pair<std::int32_t, float>>{{kToggleTag, 1.0f}}));
  EXPECT_EQ(editor_->toggle->getValue(), 1.0f);
  EXPECT_TRUE(effect_->edits.empty());
  EXPECT_TRUE(IdleUntil([&] { return ToggleShows(true); }))
      << "the lower half, rows 9 to 17: " << Mismatch(kToggle, switchPixels_, 9);
}

TEST_F(Win32Editor, KnobFollowsADragAndShowsItsPicture) {
  // 0.2 of 62 steps: picture 12.
  ASSERT_TRUE(IdleUntil([&] { return KnobShows(12); }))
      << "never painted: " << Mismatch(kKnob, stripPixels_, 12 * kPicture);
  const POINT start{kKnob.left + 39, kKnob.top + 60};
  for (int i = 1; i <= 6; ++i) {
    editor_->script.push_back([this, start, i] { MoveTo(POINT{start.x, start.y - 5 * i}); });
  }
  editor_->script.push_back([] { testing::Mouse(MOUSEEVENTF_LEFTUP); });
  MoveTo(start);
  testing::Mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(IdleUntil([&] { return effect_->edits.size() == 2; })) << "the drag did not end";
  EXPECT_EQ(effect_->edits, (std::vector<int>{kKnobTag + 100, -(kKnobTag + 100)}));
  EXPECT_TRUE(editor_->script.empty());
  // Linear mode: 200 pixels span the range, so 30 pixels up add 0.15.
  EXPECT_NEAR(editor_->knob->getValue(), 0.35f, 1e-4f);
  ASSERT_FALSE(listener_.changes.empty());
  EXPECT_EQ(listener_.changes.back().second, editor_->knob->getValue());
  float previous = 0.2f;
  for (const auto& [tag, value] : listener_.changes) {
    EXPECT_EQ(tag, kKnobTag);
    EXPECT_GT(value, previous);
    previous = value;
  }
  // 0.35 of 62 steps: picture 21.
  EXPECT_TRUE(IdleUntil([&] { return KnobShows(21); }))
      << Mismatch(kKnob, stripPixels_, 21 * kPicture);
  EXPECT_EQ(editor_->toggle->getValue(), 0.0f);
  EXPECT_TRUE(ToggleShows(false)) << "the drag touched only the knob";
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) return 2;
  panoravell::gDllPath = argv[1];
  // CMake hands over a Unix path; Wine shows the Unix root as drive Z:.
  if (!panoravell::gDllPath.empty() && panoravell::gDllPath[0] == '/') {
    for (char& c : panoravell::gDllPath) {
      if (c == '/') c = '\\';
    }
    panoravell::gDllPath = "Z:" + panoravell::gDllPath;
  }
  return RUN_ALL_TESTS();
}
