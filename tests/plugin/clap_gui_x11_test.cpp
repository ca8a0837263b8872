// The CLAP edition's editor as a Linux CLAP host shows it: the built .clap,
// its gui extension embedding the editor in a parent window of the test's
// own, the host's timer idling it, real pointer input through XTest and the
// pixels on the screen, and the parameter events the host gets from the
// editor's controls. Skipped without a display.
//
//   clap_gui_x11_test CLAP_MODULE
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clap_gui_host.h"
#include "editor/NewsUpdate.h"
#include "embedded_bitmaps.h"
#include "host/ClapHost.h"
#include "support/PersistantStorage.h"
#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using panoravell::testing::ClapGuiHost;
using panoravell::testing::EventsOf;
using panoravell::testing::SeenEvent;

std::unique_ptr<panoravell::host::ClapLibrary> gLibrary;
std::filesystem::path gConfig;

constexpr int kParentX = 40;
constexpr int kParentY = 30;
constexpr clap_id kWidth = 0;
// The Width knob and both meters, in editor pixels.
constexpr int kKnobX = 22, kKnobY = 65, kKnobSize = 78;
constexpr int kMetersX = 240, kMetersY = 65;

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb ArtworkPixel(int id, int x, int y) {
  const auto* bitmap = panoravell::resources::FindEmbeddedBitmap(id);
  if (bitmap == nullptr) return {1, 2, 3};
  const unsigned char* p = bitmap->rgb + (static_cast<std::size_t>(y) * bitmap->width + x) * 3;
  return {p[0], p[1], p[2]};
}

/// Points of the faces away from every control.
constexpr struct { int x, y; } kProbes[] = {{150, 30}, {200, 175}, {8, 120}};

/// Moves the one pointer of the display and presses its button, on a
/// connection of the caller's own.
class Pointer {
 public:
  explicit Pointer(Display* display) : display_(display) {}
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), kParentX + x, kParentY + y,
                         CurrentTime);
    XSync(display_, False);
  }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Click(int x, int y) {
    MoveTo(x, y);
    Button(1, true);
    Button(1, false);
  }

 private:
  Display* display_;
};

class ClapGuiX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    display_ = panoravell::testing::OpenDisplayWithXTest(why);
    if (display_ == nullptr) GTEST_SKIP() << why;
    ASSERT_NE(gLibrary, nullptr);
    // The editor opens on its front: this month's news prompt was shown.
    std::filesystem::remove_all(gConfig);
    panoravell::WriteSettingInt(panoravell::CompanyKey, panoravell::news::kMonthValueName,
                                panoravell::news::CurrentMonthKey());
    setenv(panoravell::news::kServerVariable, "http://127.0.0.1:9", 1);
    parent_ = panoravell::testing::MakeHostWindow(display_, kParentX, kParentY, 500, 200);
    host_ = std::make_unique<ClapGuiHost>(gLibrary->Factory());
    ASSERT_NE(host_->plugin(), nullptr);
    ASSERT_NE(host_->gui, nullptr);
    ASSERT_NE(host_->timer, nullptr);
  }

  void TearDown() override {
    if (host_ != nullptr && host_->gui != nullptr) host_->gui->destroy(host_->plugin());
    host_.reset();
    if (display_ != nullptr) {
      if (parent_ != 0) XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
  }

  const clap_plugin_t* plugin() const { return host_->plugin(); }

  /// Creates the gui and embeds it in the parent, as a host shows it.
  void Open() {
    ASSERT_TRUE(host_->gui->create(plugin(), CLAP_WINDOW_API_X11, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent_;
    ASSERT_TRUE(host_->gui->set_parent(plugin(), &window));
    ASSERT_TRUE(host_->gui->show(plugin()));
    ASSERT_TRUE(host_->TimersUntil([&] { return ShowsFace(130); })) << "the front was never drawn";
  }

  /// The editor's window: the parent's one child, or 0.
  Window Child() { return panoravell::testing::OnlyChild(display_, parent_); }
  int ChildWidth() { return panoravell::testing::WindowWidth(display_, Child()); }

  /// The pixels of an area of the editor's window; empty when unreadable.
  std::vector<unsigned long> Capture(int x, int y, int width, int height) {
    const Window child = Child();
    if (child == 0) return {};
    XImage* image = XGetImage(display_, child, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<unsigned long> pixels;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFFu);
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  bool ShowsFace(int bitmapId) {
    return std::all_of(std::begin(kProbes), std::end(kProbes), [&](const auto& p) {
      const std::vector<unsigned long> seen = Capture(p.x, p.y, 1, 1);
      const Rgb artwork = ArtworkPixel(bitmapId, p.x, p.y);
      return seen.size() == 1 &&
             seen[0] == (static_cast<unsigned long>(artwork.r) << 16 |
                         static_cast<unsigned long>(artwork.g) << 8 | artwork.b);
    });
  }

  std::pair<std::uint32_t, std::uint32_t> GuiSize() {
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE(host_->gui->get_size(plugin(), &width, &height));
    return {width, height};
  }

  Display* display_ = nullptr;
  Window parent_ = 0;
  std::unique_ptr<ClapGuiHost> host_;
};

TEST_F(ClapGuiX11, EmbedsInTheHostWindowAndFollowsTheHost) {
  const clap_plugin_gui_t& gui = *host_->gui;
  EXPECT_TRUE(gui.is_api_supported(plugin(), CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui.is_api_supported(plugin(), CLAP_WINDOW_API_X11, true)) << "floating";
  EXPECT_FALSE(gui.is_api_supported(plugin(), CLAP_WINDOW_API_WIN32, false));
  EXPECT_FALSE(gui.is_api_supported(plugin(), CLAP_WINDOW_API_WAYLAND, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui.get_preferred_api(plugin(), &api, &floating));
  EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui.create(plugin(), CLAP_WINDOW_API_X11, true)) << "floating";
  EXPECT_TRUE(host_->timers.empty());

  ASSERT_TRUE(gui.create(plugin(), CLAP_WINDOW_API_X11, false));
  ASSERT_EQ(host_->timers.size(), 1u) << "the editor's idle needs the host's timer";
  EXPECT_EQ(host_->periods.at(0), 30u);
  EXPECT_FALSE(gui.can_resize(plugin()));
  EXPECT_EQ(GuiSize(), std::make_pair(276u, 189u));
  clap_window_t foreign{};
  foreign.api = CLAP_WINDOW_API_WIN32;
  foreign.win32 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_));
  EXPECT_FALSE(gui.set_parent(plugin(), &foreign));
  EXPECT_EQ(Child(), 0u);

  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent_;
  ASSERT_TRUE(gui.set_parent(plugin(), &window));
  ASSERT_TRUE(gui.show(plugin()));
  ASSERT_NE(Child(), 0u);
  ASSERT_TRUE(host_->TimersUntil([&] { return ShowsFace(130); })) << "the front was never drawn";
  // The front with the closed panel's strip: the editor asked the host.
  EXPECT_EQ(ChildWidth(), 288);
  EXPECT_EQ(GuiSize(), std::make_pair(288u, 189u));
  ASSERT_FALSE(host_->resizes.empty());
  EXPECT_EQ(host_->resizes.back(), std::make_pair(288u, 189u));

  // The host's values show on the knob: away and back to the same picture.
  const std::vector<unsigned long> full = Capture(kKnobX, kKnobY, kKnobSize, kKnobSize);
  ASSERT_FALSE(full.empty());
  host_->Flush({{kWidth, 0.0}});
  EXPECT_TRUE(host_->TimersUntil([&] {
    return Capture(kKnobX, kKnobY, kKnobSize, kKnobSize) != full;
  })) << "the knob did not follow the host";
  host_->Flush({{kWidth, 100.0}});
  EXPECT_TRUE(host_->TimersUntil([&] {
    return Capture(kKnobX, kKnobY, kKnobSize, kKnobSize) == full;
  })) << "the knob did not come back";

  // The logo turns the editor over, the back picture turns it back.
  Pointer pointer(display_);
  pointer.Click(100, 20);
  EXPECT_TRUE(host_->TimersUntil([&] { return ShowsFace(133); })) << "the back was never drawn";
  pointer.Click(20, 180);
  EXPECT_TRUE(host_->TimersUntil([&] { return ShowsFace(130); })) << "the front did not come back";

  // The panel arrow widens the editor and asks the host to follow.
  pointer.Click(267, 10);
  ASSERT_TRUE(host_->TimersUntil([&] { return ChildWidth() == 450; }));
  EXPECT_EQ(host_->resizes.back(), std::make_pair(450u, 189u));
  EXPECT_EQ(GuiSize(), std::make_pair(450u, 189u));
  EXPECT_TRUE(gui.set_size(plugin(), 450, 189));
  EXPECT_FALSE(gui.set_size(plugin(), 600, 189));

  // Hidden, the editor idles no more: a click waits for the next showing.
  ASSERT_TRUE(gui.hide(plugin()));
  pointer.Click(100, 20);
  host_->TimersUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(ShowsFace(130));
  ASSERT_TRUE(gui.show(plugin()));
  EXPECT_TRUE(host_->TimersUntil([&] { return ShowsFace(133); }));

  gui.destroy(plugin());
  XSync(display_, False);
  EXPECT_EQ(Child(), 0u) << "the editor left its window behind";
  EXPECT_TRUE(host_->timers.empty()) << "the timer was not handed back";

  // Made again: the panel is still open.
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ChildWidth(), 450);
}

TEST_F(ClapGuiX11, AWheelTurnReachesTheHostAtItsNextFlush) {
  ASSERT_NO_FATAL_FAILURE(Open());
  host_->ClearSeen();
  host_->flushRequests = 0;
  // A notch down over the Width knob (100 %): one gesture.
  Pointer pointer(display_);
  pointer.MoveTo(kKnobX + kKnobSize / 2, kKnobY + kKnobSize / 2);
  pointer.Button(5, true);
  pointer.Button(5, false);
  ASSERT_TRUE(host_->TimersUntil([&] { return host_->flushRequests >= 3; }))
      << "the editor never asked for a flush";
  EXPECT_TRUE(host_->Seen().empty()) << "events outside process and flush";
  EXPECT_EQ(host_->Value(kWidth), 100.0) << "the instance took the value before the host";

  host_->Flush();
  const std::vector<SeenEvent> seen = host_->Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(seen[1].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(seen[2].type, CLAP_EVENT_PARAM_GESTURE_END);
  for (const SeenEvent& e : seen) {
    EXPECT_EQ(e.param, kWidth);
    EXPECT_NE(e.flags & CLAP_EVENT_IS_LIVE, 0u);
  }
  EXPECT_NEAR(seen[1].value, 95.0, 1e-4);
  EXPECT_EQ(host_->Value(kWidth), seen[1].value);
}

TEST_F(ClapGuiX11, AKnobDragWhileItPlaysReachesTheHostInProcessAndTheMetersLight) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto* on = panoravell::resources::FindEmbeddedBitmap(124);
  ASSERT_NE(on, nullptr);
  const int meterWidth = 250 + on->width - kMetersX;
  // Silent, once the editor has drawn them and the meters have had time to
  // fall: dark, and staying so.
  auto meters = [&] { return Capture(kMetersX, kMetersY, meterWidth, on->height); };
  host_->TimersUntil([] { return false; }, std::chrono::milliseconds(300));
  const std::vector<unsigned long> dark = meters();
  host_->TimersUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(meters(), dark);
  ASSERT_NO_FATAL_FAILURE(host_->StartAudio());
  EXPECT_TRUE(host_->TimersUntil([&] {
    return Capture(kMetersX, kMetersY, meterWidth, on->height) != dark;
  })) << "the meters never lit";

  // The drag runs inside the editor's idle until the button goes up: another
  // connection moves the pointer, each step once the host has seen the last.
  auto widthEvents = [&](std::uint16_t type) {
    const std::vector<SeenEvent> events = EventsOf(host_->Seen(), kWidth);
    return std::count_if(events.begin(), events.end(),
                         [type](const SeenEvent& e) { return e.type == type; });
  };
  auto waitFor = [&](std::uint16_t type, long count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (widthEvents(type) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  };
  std::atomic<bool> dragged{true};
  std::thread hand([&] {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      dragged = false;
      return;
    }
    Pointer pointer(display);
    // Left of the knob's centre, then upwards: a turn to the right.
    pointer.MoveTo(kKnobX + 18, kKnobY + kKnobSize / 2);
    pointer.Button(1, true);
    if (!waitFor(CLAP_EVENT_PARAM_GESTURE_BEGIN, 1)) dragged = false;
    for (int step = 1; step <= 6 && dragged; ++step) {
      const long before = widthEvents(CLAP_EVENT_PARAM_VALUE);
      pointer.MoveTo(kKnobX + 18, kKnobY + kKnobSize / 2 - 6 * step);
      if (!waitFor(CLAP_EVENT_PARAM_VALUE, before + 1)) dragged = false;
    }
    pointer.Button(1, false);
    XCloseDisplay(display);
  });
  const bool ended = host_->TimersUntil(
      [&] { return widthEvents(CLAP_EVENT_PARAM_GESTURE_END) > 0; }, std::chrono::seconds(20));
  hand.join();
  host_->StopAudio();
  ASSERT_TRUE(dragged) << "the host did not see the drag's steps while it played";
  ASSERT_TRUE(ended) << "the drag did not end";

  const std::vector<SeenEvent> events = EventsOf(host_->Seen(), kWidth);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].type, CLAP_EVENT_PARAM_VALUE) << "event " << i;
    EXPECT_NE(events[i].flags & CLAP_EVENT_IS_LIVE, 0u);
  }
  const double last = events[events.size() - 2].value;
  EXPECT_GT(last, 0.0);
  EXPECT_LT(last, 100.0);
  EXPECT_EQ(host_->Value(kWidth), last) << "the instance did not take the drag's last value";
  EXPECT_EQ(host_->Seen().size(), events.size()) << "events of other parameters";
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLAP_MODULE\n", argv[0]);
    return 2;
  }
  // The plug-in's settings go to a folder of the test's own.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("panoravell-clap-gui-" + std::to_string(::getpid()));
  gConfig = root / "config";
  setenv("XDG_CONFIG_HOME", gConfig.c_str(), 1);
  std::string error;
  gLibrary = panoravell::host::ClapLibrary::Open(argv[1], error);
  if (gLibrary == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
  const int result = RUN_ALL_TESTS();
  gLibrary.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
