// The X11 child window on a real display, driven with XTest. Skipped when no
// display can be opened; run under Xvfb.
#include <gtest/gtest.h>

#include "bounded_wait.h"
#include "geometry_printers.h"
#include "host_handlers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/x11/window_x11.h"
#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace panoravell::platform {
namespace {

constexpr CColor kPaintColour{0, 0, 255, 0};
constexpr CColor kDrawColour{255, 0, 0, 0};
// Where the test places its host window on the screen.
constexpr int kParentX = 50;
constexpr int kParentY = 60;

class Recorder final : public WindowEvents {
 public:
  void OnPaint(Surface& surface, const CRect& update) override {
    paints.push_back(update);
    surface.Fill(paintsEverything ? CRect(0, 0, 4096, 4096) : update, kPaintColour);
  }
  void OnMouseDown(CPoint where) override {
    downs.push_back(where);
    if (duringDown) duringDown();
  }
  void OnMouseMove(CPoint where) override { moves.push_back(where); }
  bool OnWheel(CPoint where, float notches) override {
    wheels.push_back({where, notches, stateAtWheel ? stateAtWheel() : 0});
    return true;
  }
  CursorKind CurrentCursor() override {
    ++cursorQueries;
    return cursor;
  }
  bool OnDrop(void**, std::int32_t, std::int32_t, CPoint) override { return false; }
  void OnDestroyed() override { destroyed = true; }

  struct Wheel {
    CPoint where;
    float notches;
    std::int32_t state;
    bool operator==(const Wheel&) const = default;
  };
  std::vector<CRect> paints;
  std::vector<CPoint> downs;
  std::vector<Wheel> wheels;
  /// Read while a wheel turn is handled.
  std::function<std::int32_t()> stateAtWheel;
  std::vector<CPoint> moves;
  int cursorQueries = 0;
  CursorKind cursor = CursorKind::kArrow;
  bool destroyed = false;
  std::function<void()> duringDown;
  /// Paints fill the whole window, as a toolkit that redraws whole views may.
  bool paintsEverything = false;
};

using testing::HostHandlers;
using testing::Within2s;

class X11Window : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "DISPLAY is not set";
    // A server without -noreset refuses connections for a moment after its
    // last client left; one that never answered is not waited for again.
    static bool unreachable = false;
    if (!unreachable) {
      Within2s([&] { display_ = XOpenDisplay(nullptr); }, [&] { return display_ != nullptr; });
    }
    unreachable = display_ == nullptr;
    if (display_ == nullptr) GTEST_SKIP() << "cannot open display " << name;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      GTEST_SKIP() << "the display has no XTest";
    }
    parent_ = NewParent(kParentX, kParentY);
  }

  void TearDown() override {
    if (display_ == nullptr) return;
    for (Window w : parents_) XDestroyWindow(display_, w);
    XCloseDisplay(display_);
  }

  Window NewParent(int x, int y) {
    const Window w = testing::MakeHostWindow(display_, x, y, 300, 200);
    parents_.push_back(w);
    return w;
  }

  std::unique_ptr<NativeWindow> Child(Window parent, Recorder& events, int width = 200,
                                      int height = 120) {
    auto window =
        CurrentSystem().CreateChildWindow(reinterpret_cast<void*>(parent), width, height, events);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // A child that has been shown and painted once.
  std::unique_ptr<NativeWindow> ShownChild(Recorder& events) {
    auto window = Child(parent_, events);
    if (window == nullptr) return window;
    EXPECT_TRUE(Within2s([&] { window->ProcessEvents(); }, [&] { return !events.paints.empty(); }))
        << "no first paint";
    return window;
  }

  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
  }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
    XSync(display_, False);
  }

  // The window's pixel as the server has it.
  CColor ScreenPixel(NativeWindow& window, int x, int y) {
    // A round trip on the window's own connection: its drawing has been done.
    window.MouseState();
    XImage* image = XGetImage(display_, x11::WindowId(window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return CColor{1, 2, 3, 0};
    const unsigned long p = XGetPixel(image, 0, 0);
    auto channel = [p](unsigned long mask) {
      int shift = 0;
      while (mask != 0 && ((mask >> shift) & 1u) == 0) ++shift;
      return static_cast<std::uint8_t>(((p & mask) >> shift) * 255 / (mask >> shift));
    };
    const CColor c{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask),
                   0};
    XDestroyImage(image);
    return c;
  }

  Display* display_ = nullptr;
  Window parent_ = 0;
  std::vector<Window> parents_;
};

TEST_F(X11Window, NoWindowWithoutAParentWindow) {
  HostHandlers host;
  const Pixmap pixmap = XCreatePixmap(display_, parent_, 4, 4, DefaultDepth(display_, 0));
  const Window gone = NewParent(kParentX, kParentY);
  XDestroyWindow(display_, gone);
  XSync(display_, False);
  parents_.pop_back();
  // None of them may end the process or reach the host's error handler.
  const struct {
    const char* what;
    std::uintptr_t parent;
  } parents[] = {{"no parent", 0},
                 {"a pixmap", pixmap},
                 {"a window that is gone", gone},
                 {"a number beyond any id", 0x7ffffffful},
                 {"a pointer", 0x7f0012345678ul}};
  for (const auto& p : parents) {
    Recorder events;
    EXPECT_EQ(CurrentSystem().CreateChildWindow(reinterpret_cast<void*>(p.parent), 10, 10, events),
              nullptr)
        << p.what;
  }
  XFreePixmap(display_, pixmap);
  XSync(display_, False);
  EXPECT_TRUE(host.InPlace());
  EXPECT_EQ(host.Errors(), 0);
}

TEST_F(X11Window, ExposuresArePaintedWithTheirArea) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(events.paints.front(), CRect(0, 0, 200, 120));
  EXPECT_EQ(ScreenPixel(*window, 100, 60), kPaintColour);

  XClearArea(display_, x11::WindowId(*window), 10, 20, 30, 40, True);
  XSync(display_, False);
  ASSERT_TRUE(
      Within2s([&] { window->ProcessEvents(); }, [&] { return events.paints.size() == 2; }));
  EXPECT_EQ(events.paints.back(), CRect(10, 20, 40, 60));

  // The toolkit's mouse loops let one paint through on their own.
  XClearArea(display_, x11::WindowId(*window), 0, 0, 5, 5, True);
  XSync(display_, False);
  ASSERT_TRUE(Within2s([] { CurrentSystem().DispatchOnePaint(); },
                       [&] { return events.paints.size() == 3; }));
  EXPECT_EQ(events.paints.back(), CRect(0, 0, 5, 5));
}

TEST_F(X11Window, APaintDrawsInsideItsAreaOnly) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  events.paintsEverything = true;
  window->CreateSurface()->Fill(CRect(0, 0, 200, 120), kDrawColour);
  // Both ways a paint is handled: with the window's events and on its own.
  const struct {
    bool onItsOwn;
    CRect area;
  } exposures[] = {{false, CRect(10, 20, 40, 60)}, {true, CRect(150, 0, 190, 10)}};
  for (const auto& e : exposures) {
    const std::size_t before = events.paints.size();
    XClearArea(display_, x11::WindowId(*window), e.area.left, e.area.top, e.area.width(),
               e.area.height(), True);
    XSync(display_, False);
    ASSERT_TRUE(Within2s(
        [&] {
          if (e.onItsOwn) {
            CurrentSystem().DispatchOnePaint();
          } else {
            window->ProcessEvents();
          }
        },
        [&] { return events.paints.size() > before; }));
    EXPECT_EQ(ScreenPixel(*window, e.area.left, e.area.top), kPaintColour);
    EXPECT_EQ(ScreenPixel(*window, e.area.right - 1, e.area.bottom - 1), kPaintColour);
    EXPECT_EQ(ScreenPixel(*window, e.area.right, e.area.top), kDrawColour);
    EXPECT_EQ(ScreenPixel(*window, e.area.left, e.area.bottom), kDrawColour);
  }
  EXPECT_EQ(ScreenPixel(*window, 100, 100), kDrawColour);
}

TEST_F(X11Window, SurfaceDrawsOntoTheWindow) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  auto surface = window->CreateSurface();
  ASSERT_NE(surface, nullptr);
  surface->Fill(CRect(20, 10, 40, 30), kDrawColour);
  surface->Line({0, 50}, {100, 50}, kWhiteCColor, false);
  // Key pixels on the diagonal, the rest a pattern.
  const CColor key = kWhiteCColor;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const CColor c = x == y ? key : CColor{std::uint8_t(40 * x + 10), std::uint8_t(50 * y), 7, 0};
      rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    }
  }
  auto bitmap = CreateBitmapFromPixels(4, 4, rgb.data());
  ASSERT_NE(bitmap, nullptr);
  surface->Blit(*bitmap, CRect(60, 10, 64, 14), CPoint(), &key);
  surface->Blit(*bitmap, CRect(70, 10, 74, 14), CPoint(), nullptr);
  // A mouse loop draws through one surface for its whole length: what it
  // drew shows while the surface lives.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* p = &rgb[(y * 4 + x) * 3];
      const CColor expected = x == y ? kPaintColour : CColor{p[0], p[1], p[2], 0};
      EXPECT_EQ(ScreenPixel(*window, 60 + x, 10 + y), expected) << x << "," << y;
      EXPECT_EQ(ScreenPixel(*window, 70 + x, 10 + y), (CColor{p[0], p[1], p[2], 0}));
    }
  }
  EXPECT_EQ(ScreenPixel(*window, 20, 10), kDrawColour);
  EXPECT_EQ(ScreenPixel(*window, 39, 29), kDrawColour);
  EXPECT_EQ(ScreenPixel(*window, 40, 29), kPaintColour);
  EXPECT_EQ(ScreenPixel(*window, 99, 50), kWhiteCColor);
  EXPECT_EQ(ScreenPixel(*window, 100, 50), kPaintColour);
}

TEST_F(X11Window, ButtonsArriveAtWindowCoordinates) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  // Wheel turns first: they must not count as clicks.
  MoveTo(kParentX + 5, kParentY + 5);
  Button(4, true);
  Button(4, false);
  Button(5, true);
  Button(5, false);
  const struct {
    unsigned button;
    CPoint where;
  } clicks[] = {{1, {10, 20}}, {3, {199, 119}}, {2, {0, 0}}};
  for (const auto& c : clicks) {
    const std::size_t before = events.downs.size();
    MoveTo(kParentX + c.where.h, kParentY + c.where.v);
    Button(c.button, true);
    Button(c.button, false);
    ASSERT_TRUE(
        Within2s([&] { window->ProcessEvents(); }, [&] { return events.downs.size() > before; }))
        << "button " << c.button;
    EXPECT_EQ(events.downs.size(), before + 1) << "button " << c.button;
    EXPECT_EQ(events.downs.back(), c.where) << "button " << c.button;
  }
}

TEST_F(X11Window, WheelTurnsArriveWithTheKeysHeldAtTheTurn) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  events.stateAtWheel = [&] { return window->MouseState(); };
  const struct {
    unsigned button;
    KeySym key;
    CPoint where;
    Recorder::Wheel seen;  // notches 0: not a wheel turn
  } turns[] = {{4, 0, {10, 20}, {{10, 20}, 1.0f, 0}},
               {5, 0, {199, 119}, {{199, 119}, -1.0f, 0}},
               {4, XK_Shift_L, {30, 40}, {{30, 40}, 1.0f, kShift}},
               {6, 0, {30, 40}, {{}, 0.0f, 0}},
               {7, 0, {30, 40}, {{}, 0.0f, 0}}};
  for (const auto& t : turns) {
    events.wheels.clear();
    MoveTo(kParentX + t.where.h, kParentY + t.where.v);
    // Over before it is handled, as a host's idle sees it.
    if (t.key != 0) Key(t.key, true);
    Button(t.button, true);
    Button(t.button, false);
    if (t.key != 0) Key(t.key, false);
    // A click after it shows when everything before was handled.
    Button(1, true);
    Button(1, false);
    const std::size_t before = events.downs.size();
    ASSERT_TRUE(
        Within2s([&] { window->ProcessEvents(); }, [&] { return events.downs.size() > before; }))
        << "button " << t.button;
    const std::vector<Recorder::Wheel> expected = t.seen.notches != 0.0f
                                                      ? std::vector<Recorder::Wheel>{t.seen}
                                                      : std::vector<Recorder::Wheel>{};
    EXPECT_EQ(events.wheels, expected) << "button " << t.button;
    EXPECT_EQ(events.downs.size(), before + 1) << "a turn is no click";
  }
}

TEST_F(X11Window, MouseStateFollowsButtonsAndKeysLive) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  MoveTo(kParentX + 30, kParentY + 30);
  EXPECT_EQ(window->MouseState(), 0);
  const struct {
    unsigned button;
    KeySym key;
    std::int32_t bit;
  } inputs[] = {{1, 0, kLButton},
                {2, 0, kMButton},
                {3, 0, kRButton},
                {0, XK_Shift_L, kShift},
                {0, XK_Control_L, kControl},
                {0, XK_Alt_L, kAlt}};
  for (const auto& in : inputs) {
    if (in.button != 0) Button(in.button, true);
    if (in.key != 0) Key(in.key, true);
    EXPECT_EQ(window->MouseState(), in.bit) << "held: " << in.bit;
    if (in.button != 0) Button(in.button, false);
    if (in.key != 0) Key(in.key, false);
    EXPECT_EQ(window->MouseState(), 0) << "released: " << in.bit;
  }
  // The press while the left button is held arrived as one click.
  ASSERT_TRUE(Within2s([&] { window->ProcessEvents(); }, [&] { return !events.downs.empty(); }));
  EXPECT_EQ(events.downs.front(), CPoint(30, 30));
}

TEST_F(X11Window, ClickThatEndedBeforeItWasHandledStillReadsAsHeld) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  const struct {
    KeySym key;
    std::int32_t state;
  } clicks[] = {{0, kLButton}, {XK_Shift_L, kLButton | kShift}};
  for (const auto& c : clicks) {
    std::vector<std::int32_t> seen;
    events.duringDown = [&] {
      seen.push_back(window->MouseState());
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      seen.push_back(window->MouseState());
    };
    MoveTo(kParentX + 10, kParentY + 10);
    if (c.key != 0) Key(c.key, true);
    Button(1, true);
    Button(1, false);
    if (c.key != 0) Key(c.key, false);
    const std::size_t before = events.downs.size();
    ASSERT_TRUE(
        Within2s([&] { window->ProcessEvents(); }, [&] { return events.downs.size() > before; }));
    // As at the click first, live once the moment has passed.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{c.state, 0}));
    EXPECT_EQ(window->MouseState(), 0);
  }
}

TEST_F(X11Window, DragLoopPollsTheReleaseAndKeepsInputForLater) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  int passes = 0;
  int depth = 0;
  int deepest = 0;
  bool released = false;
  // A control's mouse loop: poll the buttons, idle (which may process events
  // and paint), stop when the left button is up.
  events.duringDown = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      if ((window->MouseState() & kLButton) == 0) {
        released = true;
        break;
      }
      if (++passes == 3) {
        MoveTo(kParentX + 60, kParentY + 70);
        Button(1, false);
        Button(1, true);  // a second click, which must wait for the loop to end
        Button(1, false);
      }
      window->ProcessEvents();
      CurrentSystem().DispatchOnePaint();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    --depth;
  };
  MoveTo(kParentX + 20, kParentY + 25);
  Button(1, true);
  ASSERT_TRUE(Within2s([&] { window->ProcessEvents(); }, [&] { return events.downs.size() == 2; }));
  EXPECT_TRUE(released);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(events.downs[0], CPoint(20, 25));
  EXPECT_EQ(events.downs[1], CPoint(60, 70));
}

TEST_F(X11Window, PointerAndOriginAreInScreenAndWindowTerms) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ScreenOrigin(), CPoint(kParentX, kParentY));
  MoveTo(kParentX + 33, kParentY + 44);
  EXPECT_EQ(window->PointerPosition(), CPoint(33, 44));
  MoveTo(kParentX - 10, kParentY + 2);
  EXPECT_EQ(window->PointerPosition(), CPoint(-10, 2));
}

TEST_F(X11Window, MotionIsDeliveredAndSetsTheCursorTheToolkitWants) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(x11::DefinedCursor(*window), CursorKind::kArrow);
  const struct {
    CursorKind wanted;
    CPoint where;
  } steps[] = {
      {CursorKind::kHand, {40, 40}}, {CursorKind::kHand, {41, 40}}, {CursorKind::kArrow, {80, 90}}};
  for (const auto& s : steps) {
    events.cursor = s.wanted;
    const int queries = events.cursorQueries;
    MoveTo(kParentX + s.where.h, kParentY + s.where.v);
    ASSERT_TRUE(
        Within2s([&] { window->ProcessEvents(); }, [&] { return events.cursorQueries > queries; }));
    EXPECT_EQ(events.moves.back(), s.where);
    EXPECT_EQ(x11::DefinedCursor(*window), s.wanted);
  }
}

TEST_F(X11Window, EventsOfOtherWindowsReachTheirOwnWindow) {
  Recorder first;
  Recorder second;
  auto a = ShownChild(first);
  const Window otherParent = NewParent(kParentX + 320, kParentY);
  auto b = Child(otherParent, second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  MoveTo(kParentX + 320 + 7, kParentY + 8);
  Button(1, true);
  Button(1, false);
  // Only the first window is asked to process.
  ASSERT_TRUE(Within2s([&] { a->ProcessEvents(); }, [&] { return !second.downs.empty(); }));
  EXPECT_EQ(second.downs.front(), CPoint(7, 8));
  EXPECT_TRUE(first.downs.empty());
  EXPECT_FALSE(second.paints.empty());
}

TEST_F(X11Window, ResizeChangesTheWindowOnTheServer) {
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  const struct {
    bool ancestors;
    int width, height;
  } sizes[] = {{false, 150, 90}, {true, 260, 180}};
  for (const auto& s : sizes) {
    EXPECT_TRUE(s.ancestors ? window->ResizeWithAncestors(s.width, s.height)
                            : window->Resize(s.width, s.height));
    XWindowAttributes a{};
    EXPECT_TRUE(Within2s([&] { XGetWindowAttributes(display_, x11::WindowId(*window), &a); },
                         [&] { return a.width == s.width && a.height == s.height; }))
        << s.width << "x" << s.height;
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
  }
  // Drawing reaches the new area.
  window->ProcessEvents();
  window->CreateSurface()->Fill(CRect(250, 170, 260, 180), kDrawColour);
  EXPECT_EQ(ScreenPixel(*window, 255, 175), kDrawColour);
}

TEST_F(X11Window, DestroyedWithItsHostWindow) {
  HostHandlers host;
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  XDestroyWindow(display_, parent_);
  XSync(display_, False);
  parents_.clear();
  ASSERT_TRUE(Within2s([&] { window->ProcessEvents(); }, [&] { return events.destroyed; }));
  // What the toolkit may still call must neither fail nor end the process.
  EXPECT_EQ(window->MouseState(), 0);
  EXPECT_FALSE(window->Resize(10, 10));
  window->CreateSurface()->Fill(CRect(0, 0, 5, 5), kDrawColour);
  window.reset();
  // The connection still works for a new window.
  const Window again = NewParent(kParentX, kParentY);
  Recorder next;
  auto other = Child(again, next);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(Within2s([&] { other->ProcessEvents(); }, [&] { return !next.paints.empty(); }));
  // Closed before it heard that its host's window went: destroying it fails,
  // and the failure is the window's own business.
  XDestroyWindow(display_, again);
  XSync(display_, False);
  parents_.clear();
  other.reset();
  EXPECT_TRUE(host.InPlace());
  EXPECT_EQ(host.Errors(), 0);
}

TEST_F(X11Window, AKilledConnectionTakesItsWindowsAndSparesTheProcess) {
  HostHandlers host;
  Recorder events;
  auto window = ShownChild(events);
  ASSERT_NE(window, nullptr);
  // What xkill does to the editor's window: the server drops its client.
  XKillClient(display_, x11::WindowId(*window));
  XSync(display_, False);
  ASSERT_TRUE(Within2s([&] { window->ProcessEvents(); }, [&] { return events.destroyed; }));
  // What the toolkit may still call must neither fail nor end the process.
  EXPECT_EQ(window->MouseState(), 0);
  EXPECT_EQ(window->PointerPosition(), CPoint());
  EXPECT_EQ(window->ScreenOrigin(), CPoint());
  EXPECT_FALSE(window->Resize(10, 10));
  window->CreateSurface()->Fill(CRect(0, 0, 5, 5), kDrawColour);
  CurrentSystem().DispatchOnePaint();
  window->ProcessEvents();
  window.reset();
  // The next window comes on a new connection, and works.
  Recorder next;
  auto other = Child(parent_, next);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(Within2s([&] { other->ProcessEvents(); }, [&] { return !next.paints.empty(); }));
  EXPECT_EQ(ScreenPixel(*other, 100, 60), kPaintColour);
  EXPECT_TRUE(host.InPlace());
  EXPECT_EQ(host.Errors(), 0);
}

}  // namespace
}  // namespace panoravell::platform
