// The plug-in DLL's editor as a Windows host drives it: the effect made
// through the DLL's entry, the editor opened in a window of the host's own,
// clicked and dragged with injected input, and checked against the artwork in
// the DLL on screen. Needs a display for Wine's window driver; skipped without
// one. The DLL's path is the first argument.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plugin_host_win32.h"

namespace {

using namespace panoravell::testing;

constexpr int kFrontPanelId = 131;
constexpr int kBackPanelId = 144;
constexpr int kFrontStripId = 141;

constexpr int kOpenWidth = 450;

// Where the test clicks, in editor pixels.
constexpr POINT kPanelOpenArrow{267, 10};
// Left of the Width knob's centre (61, 104), then upwards: a turn to the right.
constexpr POINT kDragStart{40, 104};
constexpr int kDragSteps = 6;
constexpr int kDragStep = 6;

// Parts of the panel's pictures that no control, meter, text or arrow covers.
constexpr Area kFrontStripClear[] = {{277, 20, 287, 140}};
constexpr Area kFrontPanelClear[] = {{282, 130, 300, 185}, {440, 30, 448, 80}};
constexpr Area kBackPanelClear[] = {{285, 100, 360, 185}, {400, 80, 440, 140}};

// Steps of a knob drag, one per idle request from inside the knob's mouse
// loop; the loop owns the thread until the button goes up.
struct DragScript {
  std::vector<std::function<void()>> steps;
  std::optional<Clock::time_point> ended;
};
DragScript gDrag;

void DragIdle() {
  if (!gHost.editing) return;
  if (!gDrag.steps.empty()) {
    auto step = std::move(gDrag.steps.front());
    gDrag.steps.erase(gDrag.steps.begin());
    step();
    if (gDrag.steps.empty()) gDrag.ended = Clock::now();
  } else if (gDrag.ended && Clock::now() - *gDrag.ended > kPatience) {
    std::fprintf(stderr, "the knob still tracks the mouse long after the release\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
}

SIZE WindowSize(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

class PluginEditor : public PluginHostTest {
 protected:
  static void SetUpTestSuite() {
    gHost.idle = DragIdle;
    if (gModule == nullptr) return;
    // The artwork, read from the very copy of the DLL that the host loaded.
    AEffect* probe = gModule->CreateEffect(HostCallback);
    if (probe == nullptr) return;
    const HMODULE module = ModuleOf(probe);
    sModule = module;
    sFront = Artwork(module, kFrontId);
    sBack = Artwork(module, kBackId);
    sFrontPanel = Artwork(module, kFrontPanelId);
    sBackPanel = Artwork(module, kBackPanelId);
    sFrontStrip = Artwork(module, kFrontStripId);
    // The first opening of a month offers the maker's news instead of the
    // front, and only that one: opened once here, every test starts on the
    // front. No answer is given, so nothing is fetched.
    if (HostWindow() != nullptr) {
      probe->dispatcher(probe, effEditOpen, 0, 0, HostWindow(), 0.0f);
      probe->dispatcher(probe, effEditClose, 0, 0, nullptr, 0.0f);
    }
    probe->dispatcher(probe, effClose, 0, 0, nullptr, 0.0f);
  }

  void SetUp() override {
    PluginHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(sModule, nullptr) << "no effect to find the DLL by";
    for (const Pixels* art : {&sFront, &sBack, &sFrontPanel, &sBackPanel, &sFrontStrip}) {
      ASSERT_FALSE(art->rgb.empty()) << "a bitmap is missing from the DLL";
    }
  }

  void TearDown() override {
    gDrag = DragScript{};
    gHost.editing = false;
    PluginHostTest::TearDown();
  }

  // Each loaded copy of the DLL registers a class of its own for its windows.
  static std::string EditorClassName() {
    char name[32];
    std::snprintf(name, sizeof name, "Plugin%08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(sModule)));
    return name;
  }
  static bool EditorClassRegistered() {
    WNDCLASSA wc{};
    return GetClassInfoA(sModule, EditorClassName().c_str(), &wc) != 0;
  }

  // Waits until the editor's window shows every picture part asked for;
  // empty on success, else what the window showed last.
  struct Part {
    const Pixels& picture;
    int left;
    std::span<const Area> areas;
  };
  std::string WaitFor(std::initializer_list<Part> parts) {
    std::string why;
    IdleUntil([&] {
      const Pixels shown = Capture(child_);
      for (const Part& part : parts) {
        why = PictureMismatch(shown, part.picture, POINT{part.left, 0}, part.areas);
        if (!why.empty()) return false;
      }
      return true;
    });
    return why;
  }

  bool OpenPanel() {
    const std::size_t before = CallsOf(audioMasterSizeWindow).size();
    return Click(kPanelOpenArrow, [&] { return CallsOf(audioMasterSizeWindow).size() > before; });
  }

  static inline HMODULE sModule = nullptr;
  static inline Pixels sFront;
  static inline Pixels sBack;
  static inline Pixels sFrontPanel;
  static inline Pixels sBackPanel;
  static inline Pixels sFrontStrip;
};
TEST_F(PluginEditor, OpensOnTheFrontInAChildOfTheHostsWindow) {
  EXPECT_EQ(effect_->flags & effFlagsHasEditor, effFlagsHasEditor);
  const SIZE before = EditorRect();
  EXPECT_EQ(before.cx, kFaceWidth);
  EXPECT_EQ(before.cy, kFaceHeight);

  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(child_, nullptr) << "no editor window inside the host's";
  char name[64];
  GetClassNameA(child_, name, sizeof name);
  EXPECT_EQ(name, EditorClassName());
  // The closed panel's strip widens the front; the host is asked to follow.
  ASSERT_EQ(CallsOf(audioMasterSizeWindow).size(), 1u);
  EXPECT_EQ(CallsOf(audioMasterSizeWindow)[0].index, kClosedFrontWidth);
  EXPECT_EQ(CallsOf(audioMasterSizeWindow)[0].value, kFaceHeight);
  EXPECT_EQ(EditorRect().cx, kClosedFrontWidth);
  EXPECT_EQ(WindowSize(child_).cx, kClosedFrontWidth);
  EXPECT_EQ(WindowSize(child_).cy, kFaceHeight);

  // Each area tells the faces apart, so that a check of one face fails on the other.
  for (const Area& a : kFrontClear) {
    EXPECT_FALSE(PictureMismatch(sFront, sBack, {}, std::span(&a, 1)).empty())
        << a.left << "," << a.top;
  }
  for (const Area& a : kBackClear) {
    EXPECT_FALSE(PictureMismatch(sBack, sFront, {}, std::span(&a, 1)).empty())
        << a.left << "," << a.top;
  }
  const std::string why =
      WaitFor({{sFront, 0, kFrontClear}, {sFrontStrip, kFaceWidth, kFrontStripClear}});
  EXPECT_TRUE(why.empty()) << "the front never showed: " << why;
  EXPECT_EQ(gHost.calls.size(), 1u) << "only the size request, no automation";
}

TEST_F(PluginEditor, PanelArrowWidensTheEditorThroughTheHost) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  ASSERT_TRUE(OpenPanel()) << "the click on the arrow never reached the editor";
  const HostCall last = CallsOf(audioMasterSizeWindow).back();
  EXPECT_EQ(last.index, kOpenWidth);
  EXPECT_EQ(last.value, kFaceHeight);
  EXPECT_EQ(WindowSize(child_).cx, kOpenWidth);
  EXPECT_EQ(WindowSize(child_).cy, kFaceHeight);
  EXPECT_EQ(EditorRect().cx, kOpenWidth);
  const std::string why =
      WaitFor({{sFront, 0, kFrontClear}, {sFrontPanel, kFaceWidth, kFrontPanelClear}});
  EXPECT_TRUE(why.empty()) << "the open panel never showed: " << why;
  EXPECT_TRUE(CallsOf(audioMasterAutomate).empty()) << "the arrow is no parameter";
}

TEST_F(PluginEditor, WidthKnobDragIsOneAutomationGesture) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  const float before = effect_->getParameter(effect_, 0);
  gHost.calls.clear();  // the opening's size request
  for (int i = 1; i <= kDragSteps; ++i) {
    gDrag.steps.push_back([this, i] { MoveTo(POINT{kDragStart.x, kDragStart.y - kDragStep * i}); });
  }
  gDrag.steps.push_back([] { Mouse(MOUSEEVENTF_LEFTUP); });
  MoveTo(kDragStart);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(IdleUntil([] { return !CallsOf(audioMasterEndEdit).empty(); }))
      << "the drag never ended";
  EXPECT_TRUE(gDrag.steps.empty()) << "the knob let go before the release";

  // beginEdit, the knob's automation, endEdit: all for Width, nothing else.
  ASSERT_GE(gHost.calls.size(), 3u);
  EXPECT_EQ(gHost.calls.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(gHost.calls.back().opcode, audioMasterEndEdit);
  std::vector<float> values;
  for (const HostCall& call : gHost.calls) {
    EXPECT_EQ(call.index, 0) << "opcode " << call.opcode;
    if (call.opcode == audioMasterAutomate) values.push_back(call.opt);
  }
  EXPECT_EQ(CallsOf(audioMasterBeginEdit).size(), 1u);
  EXPECT_EQ(CallsOf(audioMasterEndEdit).size(), 1u);
  ASSERT_FALSE(values.empty()) << "no automation between beginEdit and endEdit";
  EXPECT_GT(values.back(), values.front()) << "turned upwards: the value grows";
  const float after = effect_->getParameter(effect_, 0);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, values.back()) << "the effect holds what the host was told";
}

TEST_F(PluginEditor, LogoAndBackTurnTheEditorOver) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(OpenPanel()) << "the click on the arrow never reached the editor";
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  const std::size_t sizeRequests = CallsOf(audioMasterSizeWindow).size();

  std::string why;
  const bool turned = Click(kLogo, [&] {
    why = PictureMismatch(Capture(child_), sBack, {}, kBackClear);
    return why.empty();
  });
  EXPECT_TRUE(turned) << "the back never showed: " << why;
  why = WaitFor({{sBack, 0, kBackClear}, {sBackPanel, kFaceWidth, kBackPanelClear}});
  EXPECT_TRUE(why.empty()) << "the back with its open panel: " << why;
  EXPECT_EQ(WindowSize(child_).cx, kOpenWidth);

  const bool back = Click(kBackClick, [&] {
    why = PictureMismatch(Capture(child_), sFront, {}, kFrontClear);
    return why.empty();
  });
  EXPECT_TRUE(back) << "the front never came back: " << why;
  why = WaitFor({{sFront, 0, kFrontClear}, {sFrontPanel, kFaceWidth, kFrontPanelClear}});
  EXPECT_TRUE(why.empty()) << "the front with its open panel: " << why;
  // Both faces are as wide with the panel open: nothing more to ask the host.
  EXPECT_EQ(CallsOf(audioMasterSizeWindow).size(), sizeRequests);
  EXPECT_TRUE(CallsOf(audioMasterAutomate).empty());
}

TEST_F(PluginEditor, CloseTakesTheWindowAndReopeningBuildsItAgain) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(child_, nullptr);
  ASSERT_TRUE(OpenPanel()) << "the click on the arrow never reached the editor";
  const HWND first = child_;
  EXPECT_TRUE(EditorClassRegistered());
  Close();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetWindow(HostWindow(), GW_CHILD), nullptr);
  EXPECT_FALSE(EditorClassRegistered()) << "the class goes with the last window";

  // The panel stays open for this effect: the editor asks for its full width.
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(child_, nullptr);
  EXPECT_EQ(CallsOf(audioMasterSizeWindow).back().index, kOpenWidth);
  EXPECT_EQ(WindowSize(child_).cx, kOpenWidth);
  const std::string why =
      WaitFor({{sFront, 0, kFrontClear}, {sFrontPanel, kFaceWidth, kFrontPanelClear}});
  EXPECT_TRUE(why.empty()) << "the reopened editor never showed: " << why;
  const HWND second = child_;
  Close();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(EditorClassRegistered());
}

TEST_F(PluginEditor, ClosingTheEffectWithItsEditorOpenTakesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(child_, nullptr);
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  Dispatch(effClose);
  effect_ = nullptr;
  open_ = false;
  EXPECT_FALSE(IsWindow(child_));
}

}  // namespace

int main(int argc, char** argv) { return panoravell::testing::RunWithPlugin(argc, argv); }
