// The plug-in's editor as a Linux host sees it: the built module, its entry
// and dispatcher, a parent window of the test's own, real pointer input
// through XTest and the pixels on the screen. The monthly news goes to a
// server of the test's on the loopback address, which PANORAVELL_NEWS_SERVER
// names; the month of the last prompt is in settings of the test's own. The
// module remembers a prompt for the rest of the process, so each test that
// prompts runs in a process of its own. Skipped without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bounded_wait.h"
#include "editor/NewsUpdate.h"
#include "embedded_bitmaps.h"
#include "host/PluginLoader.h"
#include "host_handlers.h"
#include "loopback_http_server.h"
#include "support/PersistantStorage.h"
#include "x11_host_window.h"

#include <unistd.h>

#include <filesystem>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using panoravell::testing::HostHandlers;
using panoravell::testing::Within2s;

std::string gPluginPath;
std::filesystem::path gConfig;
constexpr int kParentX = 40;
constexpr int kParentY = 30;

struct HostLog {
  std::vector<VstInt32>
      edits;  ///< beginEdit as index + 100, automation as index, endEdit as -(index + 100)
  std::vector<float> automatedValues;
  std::vector<std::pair<VstIntPtr, VstIntPtr>> sizes;
  /// Runs at every host idle call, the only moment a control's mouse loop
  /// hands control back to the host.
  std::vector<std::function<void()>> atIdle;
  /// Runs inside the editor's request to resize the host's window.
  std::function<void(int width, int height)> onSizeWindow;
};
HostLog gLog;

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                   void* ptr, float opt) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterCanDo: return std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0;
    case audioMasterSizeWindow:
      gLog.sizes.emplace_back(index, value);
      if (gLog.onSizeWindow) gLog.onSizeWindow(index, static_cast<int>(value));
      return 1;
    case audioMasterBeginEdit: gLog.edits.push_back(index + 100); return 1;
    case audioMasterEndEdit: gLog.edits.push_back(-(index + 100)); return 1;
    case audioMasterAutomate:
      gLog.edits.push_back(index);
      gLog.automatedValues.push_back(opt);
      return 0;
    case audioMasterIdle:
      if (!gLog.atIdle.empty()) {
        auto step = gLog.atIdle.front();
        gLog.atIdle.erase(gLog.atIdle.begin());
        step();
      }
      return 0;
    default: return 0;
  }
}

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb ArtworkPixel(int id, int x, int y) {
  const panoravell::resources::EmbeddedBitmap* bitmap =
      panoravell::resources::FindEmbeddedBitmap(id);
  if (bitmap == nullptr) return {1, 2, 3};
  const unsigned char* p = bitmap->rgb + (static_cast<std::size_t>(y) * bitmap->width + x) * 3;
  return {p[0], p[1], p[2]};
}

/// Points of the faces away from every control.
constexpr struct { int x, y; } kProbes[] = {{150, 30}, {200, 175}, {8, 120}};

/// As if this month's news prompt had been shown: the editor opens on the front.
void SkipThisMonthsPrompt() {
  panoravell::WriteSettingInt(panoravell::CompanyKey, panoravell::news::kMonthValueName,
                              panoravell::news::CurrentMonthKey());
}

/// The month the settings say the prompt was last shown in; -1 for none.
std::int32_t StoredMonth() {
  std::int32_t stored = -1;
  return panoravell::ReadSettingInt(panoravell::CompanyKey, "RMD", stored) ? stored : -1;
}

class PluginEditorX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    display_ = panoravell::testing::OpenDisplayWithXTest(why);
    if (display_ == nullptr) GTEST_SKIP() << why;
    gLog = HostLog{};
    std::filesystem::remove_all(gConfig);
    // Nothing is ever fetched from anywhere but this machine.
    setenv(panoravell::news::kServerVariable, "http://127.0.0.1:9", 1);
    parent_ = panoravell::testing::MakeHostWindow(display_, kParentX, kParentY, 500, 200);
  }

  void TearDown() override {
    if (effect_ != nullptr) Dispatch(effClose);
    if (display_ != nullptr) {
      if (parent_ != 0) XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
  }

  /// Loads the module and creates an effect through its entry.
  void Load() {
    std::string failure;
    module_ = panoravell::host::LoadPluginModule(gPluginPath, failure);
    ASSERT_NE(module_, nullptr) << failure;
    NewEffect();
  }
  void NewEffect() {
    if (effect_ != nullptr) Dispatch(effClose);
    effect_ = module_->CreateEffect(Host);
    ASSERT_NE(effect_, nullptr);
  }
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                     void* ptr = nullptr) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, 0.0f);
  }

  /// The editor's window: the parent's one child, or 0.
  Window Child() { return panoravell::testing::OnlyChild(display_, parent_); }
  int ChildWidth() { return panoravell::testing::WindowWidth(display_, Child()); }

  Rgb ScreenPixel(int x, int y) {
    const Window child = Child();
    if (child == 0) return {1, 2, 3};
    XImage* image = XGetImage(display_, child, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {1, 2, 3};
    const unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  }

  /// How many pixels of the child's area at (x, y) differ from the artwork
  /// (id, from row firstRow) drawn there opaque; -1 when it cannot be read.
  int PixelsUnlikeArtwork(int x, int y, int id, int firstRow, int width, int height) {
    const Window child = Child();
    if (child == 0) return -1;
    XImage* image = XGetImage(display_, child, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int unlike = 0;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long v = XGetPixel(image, column, row);
        const Rgb seen{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
        unlike += seen == ArtworkPixel(id, column, firstRow + row) ? 0 : 1;
      }
    }
    XDestroyImage(image);
    return unlike;
  }

  bool ShowsFace(int bitmapId) {
    return std::all_of(std::begin(kProbes), std::end(kProbes), [&](const auto& p) {
      return ScreenPixel(p.x, p.y) == ArtworkPixel(bitmapId, p.x, p.y);
    });
  }

  bool IdleUntil(const std::function<bool()>& done) {
    return Within2s([&] { Dispatch(effEditIdle); }, done);
  }

  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), kParentX + x, kParentY + y,
                         CurrentTime);
    XSync(display_, False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Click(int x, int y) {
    MoveTo(x, y);
    Button(true);
    Button(false);
  }

  Display* display_ = nullptr;
  Window parent_ = 0;
  std::unique_ptr<panoravell::host::PluginModule> module_;
  AEffect* effect_ = nullptr;
};

TEST_F(PluginEditorX11, OpensInTheHostWindowAndAnswersThePointer) {
  SkipThisMonthsPrompt();
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_NE(effect_->flags & effFlagsHasEditor, 0);
  ERect* rect = nullptr;
  ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 276);
  EXPECT_EQ(rect->bottom - rect->top, 189);
  for (const auto& p : kProbes) {
    ASSERT_NE(ArtworkPixel(130, p.x, p.y), ArtworkPixel(133, p.x, p.y)) << "probe " << p.x;
  }

  Dispatch(effSetEditKnobMode, 0, 2);  // linear dragging
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
  ASSERT_NE(Child(), 0u);
  ASSERT_TRUE(IdleUntil([&] { return ShowsFace(130); })) << "the front was never drawn";
  EXPECT_EQ(ChildWidth(), 288);

  // The panel arrow widens the editor and asks the host to follow.
  Click(267, 10);
  ASSERT_TRUE(IdleUntil([&] { return ChildWidth() == 450; }));
  ASSERT_FALSE(gLog.sizes.empty());
  EXPECT_EQ(gLog.sizes.back(), (std::pair<VstIntPtr, VstIntPtr>(450, 189)));

  // A drag down the Width knob: begin, automation, end, in that order.
  const float before = effect_->getParameter(effect_, 0);
  for (int i = 1; i <= 6; ++i) gLog.atIdle.push_back([this, i] { MoveTo(61, 104 + 5 * i); });
  gLog.atIdle.push_back([this] { Button(false); });
  MoveTo(61, 104);
  Button(true);
  ASSERT_TRUE(IdleUntil([&] { return !gLog.edits.empty() && gLog.edits.back() == -100; }))
      << "the drag did not end";
  ASSERT_GE(gLog.edits.size(), 3u);
  EXPECT_EQ(gLog.edits.front(), 100);
  EXPECT_TRUE(
      std::all_of(gLog.edits.begin() + 1, gLog.edits.end() - 1, [](VstInt32 e) { return e == 0; }));
  const float after = effect_->getParameter(effect_, 0);
  EXPECT_LT(after, before);
  EXPECT_EQ(gLog.automatedValues.back(), after);

  // The logo turns the editor over, the back picture turns it back.
  Click(100, 20);
  EXPECT_TRUE(IdleUntil([&] { return ShowsFace(133); })) << "the back was never drawn";
  Click(20, 180);
  EXPECT_TRUE(IdleUntil([&] { return ShowsFace(130); })) << "the front did not come back";

  Dispatch(effEditClose);
  XSync(display_, False);
  EXPECT_EQ(Child(), 0u) << "the editor left its window behind";

  // Open again: the panel is still open.
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
  EXPECT_TRUE(IdleUntil([&] { return ChildWidth() == 450 && ShowsFace(130); }));
  Dispatch(effEditClose);
}

TEST_F(PluginEditorX11, ADoubleClickOnARotaryKnobChangesNothing) {
  SkipThisMonthsPrompt();
  ASSERT_NO_FATAL_FAILURE(Load());
  Dispatch(effSetEditKnobMode, 0, 0);
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
  ASSERT_TRUE(IdleUntil([&] { return ShowsFace(130); }));
  const float before = effect_->getParameter(effect_, 0);
  // The Width knob's centre.
  Click(61, 104);
  Click(61, 104);
  ASSERT_TRUE(IdleUntil([&] { return gLog.edits.size() >= 4 && gLog.edits.back() == -100; }))
      << "the clicks did not end";
  EXPECT_EQ(gLog.edits, (std::vector<VstInt32>{100, -100, 100, -100}));
  EXPECT_EQ(effect_->getParameter(effect_, 0), before);
  Dispatch(effEditClose);
}

TEST_F(PluginEditorX11, AWheelTurnOverAKnobIsOneEditGesture) {
  SkipThisMonthsPrompt();
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
  ASSERT_TRUE(IdleUntil([&] { return ShowsFace(130); }));
  effect_->setParameter(effect_, 0, 0.5f);
  // Over the Width knob: down a notch, then up two with Shift held.
  const struct {
    unsigned button;
    int turns;
    bool shift;
    float width;
  } steps[] = {{5, 1, false, 0.45f}, {4, 2, true, 0.47f}};
  MoveTo(61, 104);
  for (const auto& s : steps) {
    gLog.edits.clear();
    if (s.shift) Key(XK_Shift_L, true);
    for (int i = 0; i < s.turns; ++i) {
      XTestFakeButtonEvent(display_, s.button, True, CurrentTime);
      XTestFakeButtonEvent(display_, s.button, False, CurrentTime);
    }
    XSync(display_, False);
    if (s.shift) Key(XK_Shift_L, false);
    const std::size_t expected = 3u * static_cast<std::size_t>(s.turns);
    ASSERT_TRUE(IdleUntil([&] { return gLog.edits.size() >= expected; })) << "button " << s.button;
    std::vector<VstInt32> gestures;
    for (int i = 0; i < s.turns; ++i) gestures.insert(gestures.end(), {100, 0, -100});
    EXPECT_EQ(gLog.edits, gestures);
    EXPECT_NEAR(effect_->getParameter(effect_, 0), s.width, 1e-5f);
  }
  Dispatch(effEditClose);
}

TEST_F(PluginEditorX11, PanelControlsShowAtTheirFirstPaintWhenTheHostResizesLater) {
  HostHandlers host;
  SkipThisMonthsPrompt();
  ASSERT_NO_FATAL_FAILURE(Load());
  Dispatch(effSetEditKnobMode, 0, 0);
  // The panel's controls at value 0 (the factory program's Shift and Invert,
  // rotary knobs), drawn opaque from the top of their artwork.
  struct Control {
    const char* name;
    int x, y, id, width, height;
  };
  const std::vector<Control> frontControls = {{"Shift", 280, 5, 122, 78, 78},
                                              {"Invert", 302, 102, 135, 32, 9}};
  const std::vector<Control> backControls = {{"knob mode", 368, 25, 142, 14, 40}};
  // Ardour resizes its window at its next step, after the editor grew and
  // drew; its window starts wider than the closed face. The tool's own host
  // resizes inside the request.
  const struct {
    const char* host;
    bool back;
    int parentWidth;
    bool resizesInsideTheRequest;
  } cases[] = {
      {"resizing later from a wider window", false, 392, false},
      {"resizing later from a wider window, back", true, 392, false},
      {"resizing later from the face's width", false, 288, false},
      {"resizing inside the request", false, 288, true},
      {"resizing inside the request, back", true, 283, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_NO_FATAL_FAILURE(NewEffect());
    XResizeWindow(display_, parent_, static_cast<unsigned>(c.parentWidth), 200);
    XSync(display_, False);
    gLog.onSizeWindow = nullptr;
    if (c.resizesInsideTheRequest) {
      gLog.onSizeWindow = [this](int width, int) {
        XResizeWindow(display_, parent_, static_cast<unsigned>(width), 200);
        XSync(display_, False);
      };
    }
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
    ASSERT_TRUE(IdleUntil([&] { return ShowsFace(130); }));
    if (c.back) {
      Click(100, 20);
      ASSERT_TRUE(IdleUntil([&] { return ShowsFace(133); }));
    }
    Click(c.back ? 272 : 267, 10);
    ASSERT_TRUE(IdleUntil([&] { return ChildWidth() == 450; }));
    if (!c.resizesInsideTheRequest) {
      XResizeWindow(display_, parent_, 450, 200);
      XSync(display_, False);
    }
    // The panel's right edge shows once its first paint has been handled.
    const int panel = c.back ? 144 : 131;
    ASSERT_TRUE(IdleUntil([&] { return ScreenPixel(446, 100) == ArtworkPixel(panel, 170, 100); }));
    for (const Control& control : c.back ? backControls : frontControls) {
      EXPECT_EQ(
          PixelsUnlikeArtwork(control.x, control.y, control.id, 0, control.width, control.height),
          0)
          << control.name << " is not drawn";
    }
    Dispatch(effEditClose);
  }
  gLog.onSizeWindow = nullptr;
  EXPECT_EQ(host.Errors(), 0);
}

TEST_F(PluginEditorX11, TheFirstOpeningOfTheMonthPromptsAndHereDeclinesWithoutAConnection) {
  using panoravell::testing::HttpReply;
  panoravell::testing::LoopbackHttpServer server(
      HttpReply(200, "<textline kNormalFontBig, color=255,200,0>News</textline>"));
  ASSERT_FALSE(server.Address().empty());
  setenv(panoravell::news::kServerVariable, server.Address().c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(Load());
  auto* parent = reinterpret_cast<void*>(parent_);

  // The first opening ever: the prompt on the back, the month remembered.
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, parent), 1);
  ASSERT_TRUE(IdleUntil([&] { return ChildWidth() == 283 && ShowsFace(133); }));
  EXPECT_EQ(StoredMonth(), panoravell::news::CurrentMonthKey());

  // "[here]" declines without a connection; the back picture then turns it over.
  Click(96, 115);
  Click(20, 180);
  EXPECT_TRUE(IdleUntil([&] { return ChildWidth() == 288 && ShowsFace(130); }));
  EXPECT_EQ(server.Connections(), 0);
  Dispatch(effEditClose);

  // The same month, another instance: the front at once.
  NewEffect();
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, parent), 1);
  EXPECT_TRUE(IdleUntil([&] { return ChildWidth() == 288 && ShowsFace(130); }));
  Dispatch(effEditClose);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(PluginEditorX11, ANewMonthPromptsAgainAndGoingOnFetchesOnce) {
  using panoravell::testing::HttpReply;
  panoravell::testing::LoopbackHttpServer server(
      HttpReply(200, "<textline kNormalFontBig, color=255,200,0>News</textline>"));
  ASSERT_FALSE(server.Address().empty());
  setenv(panoravell::news::kServerVariable, server.Address().c_str(), 1);
  // The settings hold a month long past.
  panoravell::WriteSettingInt(panoravell::CompanyKey, panoravell::news::kMonthValueName,
                              panoravell::news::MonthKey(1, 2000));
  ASSERT_NO_FATAL_FAILURE(Load());
  auto* parent = reinterpret_cast<void*>(parent_);

  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, parent), 1);
  ASSERT_TRUE(IdleUntil([&] { return ShowsFace(133); }));
  EXPECT_EQ(StoredMonth(), panoravell::news::CurrentMonthKey());
  EXPECT_EQ(server.Connections(), 0);
  Click(20, 180);
  ASSERT_TRUE(IdleUntil([&] { return server.Connections() == 1; }));
  const std::string request = server.Requests().at(0);
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            "GET /info/info.php?id=Panoravell&version=2.2&scheme=1&height=131&ls=2&width=184"
            "&firsttime=0 HTTP/1.1");
  // The news stays up until the user turns the editor over.
  for (int i = 0; i < 10; ++i) Dispatch(effEditIdle);
  EXPECT_TRUE(ShowsFace(133));
  EXPECT_EQ(server.Connections(), 1);
  Dispatch(effEditClose);
}

TEST_F(PluginEditorX11, AParentThatIsNoWindowOpensNothingAndKeepsTheMonthsPrompt) {
  HostHandlers host;
  ASSERT_NO_FATAL_FAILURE(Load());
  const Pixmap pixmap = XCreatePixmap(display_, parent_, 4, 4, DefaultDepth(display_, 0));
  const Window gone = XCreateSimpleWindow(display_, parent_, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display_, gone);
  XSync(display_, False);
  const struct {
    const char* what;
    std::uintptr_t parent;
  } parents[] = {{"no parent", 0}, {"a pixmap", pixmap}, {"a window that is gone", gone}};
  for (const auto& p : parents) {
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(p.parent)), 0) << p.what;
    Dispatch(effEditIdle);
    Dispatch(effEditClose);
    EXPECT_EQ(StoredMonth(), -1) << p.what << " used up the month's prompt";
  }
  XFreePixmap(display_, pixmap);

  // The host's own window gets the prompt.
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
  EXPECT_TRUE(IdleUntil([&] { return ChildWidth() == 283 && ShowsFace(133); }));
  EXPECT_EQ(StoredMonth(), panoravell::news::CurrentMonthKey());
  Dispatch(effEditClose);
  XSync(display_, False);
  EXPECT_TRUE(host.InPlace());
  EXPECT_EQ(host.Errors(), 0);
}

TEST_F(PluginEditorX11, CloseReturnsOnceTheWindowIsGone) {
  SkipThisMonthsPrompt();
  ASSERT_NO_FATAL_FAILURE(Load());
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent_)), 1);
  ASSERT_TRUE(IdleUntil([&] { return ShowsFace(130); }));
  // While the server serves the host alone, a close that waits for the
  // server to destroy the window cannot end.
  XGrabServer(display_);
  XSync(display_, False);
  auto closing = std::async(std::launch::async, [this] { Dispatch(effEditClose); });
  const bool endedUnseen =
      closing.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
  XUngrabServer(display_);
  XSync(display_, False);
  closing.get();
  EXPECT_FALSE(endedUnseen) << "the close returned before the server had destroyed the window";
  EXPECT_EQ(Child(), 0u) << "the editor left its window behind";
}

TEST_F(PluginEditorX11, SurvivesTheKillOfItsConnectionAndOpensAgain) {
  HostHandlers host;
  SkipThisMonthsPrompt();
  ASSERT_NO_FATAL_FAILURE(Load());
  auto* parent = reinterpret_cast<void*>(parent_);
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, parent), 1);
  ASSERT_TRUE(IdleUntil([&] { return ShowsFace(130); }));

  // xkill on the editor: the server drops the plug-in's client.
  XKillClient(display_, Child());
  XSync(display_, False);
  EXPECT_EQ(Child(), 0u);
  // The host goes on idling and changing values; the editor draws nowhere.
  for (int i = 0; i < 20; ++i) {
    effect_->setParameter(effect_, 0, static_cast<float>(i) / 20.0f);
    Dispatch(effEditIdle);
  }
  Dispatch(effEditClose);

  // The next opening comes on a new connection and works.
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, parent), 1);
  EXPECT_TRUE(IdleUntil([&] { return ShowsFace(130); })) << "the new editor was never drawn";
  Click(100, 20);
  EXPECT_TRUE(IdleUntil([&] { return ShowsFace(133); })) << "the new editor took no click";
  Dispatch(effEditClose);
  XSync(display_, False);
  EXPECT_EQ(Child(), 0u);
  EXPECT_TRUE(host.InPlace());
  EXPECT_EQ(host.Errors(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) gPluginPath = argv[1];
  // The plug-in's settings go to a folder of the test's own.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("panoravell-editor-x11-" + std::to_string(::getpid()));
  gConfig = root / "config";
  setenv("XDG_CONFIG_HOME", gConfig.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
