// The editor's child window with real Win32 messages. Needs a display for
// Wine's window driver.
#include <gtest/gtest.h>

#include "geometry_printers.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi_win32.h"

namespace panoravell::platform::win32 {
namespace {

class Recorder : public WindowEvents {
 public:
  std::vector<std::string> log;
  CursorKind cursor = CursorKind::kArrow;
  bool takesWheel = true;

  void OnPaint(Surface& surface, const CRect& update) override {
    Note("paint", update.left, update.top, update.right, update.bottom);
    surface.Fill(update, kRedCColor);
  }
  void OnMouseDown(CPoint where) override { Note("down", where.h, where.v); }
  void OnMouseMove(CPoint where) override { Note("move", where.h, where.v); }
  bool OnWheel(CPoint where, float notches) override {
    Note("wheel", where.h, where.v, static_cast<int>(notches * 100.0f));
    return takesWheel;
  }
  CursorKind CurrentCursor() override { return cursor; }
  bool OnDrop(void**, std::int32_t, std::int32_t, CPoint) override { return false; }
  void OnDestroyed() override { log.push_back("destroyed"); }

 private:
  template <typename... Values>
  void Note(const char* what, Values... values) {
    std::string line = what;
    for (int v : {values...}) line.append(" ").append(std::to_string(v));
    log.push_back(line);
  }
};

// Paint requests go out before the test looks, so that only its own remain.
void Settle() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

ATOM HostClass() {
  static const ATOM host = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PanoravellTestHost";
    return RegisterClassA(&wc);
  }();
  return host;
}

// One top-level window for the whole run: Wine waits up to two seconds for
// each top-level window it takes off an X display without a window manager.
HWND Desk() {
  static const HWND desk =
      HostClass() == 0
          ? nullptr
          : CreateWindowExA(0, "PanoravellTestHost", "Desk", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  return desk;
}

// A host's window, standing in for the top-level one when parent is null.
HWND MakeHost(HWND parent, int width, int height) {
  if (parent == nullptr) parent = Desk();
  if (parent == nullptr) return nullptr;
  return CreateWindowExA(0, "PanoravellTestHost", "Host", WS_CHILD | WS_VISIBLE, 20, 30, width,
                         height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

bool ClassRegistered() {
  WNDCLASSA wc{};
  return GetClassInfoA(GetModuleHandleA(nullptr), WindowClassName().c_str(), &wc) != 0;
}

class Win32Window : public testing::Test {
 protected:
  void SetUp() override {
    host_ = MakeHost(nullptr, 300, 200);
    if (host_ == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    window_ = CurrentSystem().CreateChildWindow(host_, 100, 80, events_);
    ASSERT_NE(window_, nullptr);
    child_ = GetWindow(host_, GW_CHILD);
    ASSERT_NE(child_, nullptr);
    Settle();
    events_.log.clear();
  }
  void TearDown() override {
    window_.reset();
    if (host_ != nullptr) DestroyWindow(host_);
    EXPECT_FALSE(ClassRegistered());
  }

  Recorder events_;
  HWND host_ = nullptr;
  std::unique_ptr<NativeWindow> window_;
  HWND child_ = nullptr;
};

TEST(Win32System, NoParentNoWindow) {
  std::vector<std::pair<const char*, HWND>> parents = {{"no parent", nullptr}};
  if (const HWND gone = MakeHost(nullptr, 50, 50); gone != nullptr) {
    DestroyWindow(gone);
    parents.emplace_back("a window that is gone", gone);
  }
  for (const auto& [what, parent] : parents) {
    Recorder events;
    EXPECT_EQ(CurrentSystem().CreateChildWindow(parent, 100, 80, events), nullptr) << what;
    EXPECT_FALSE(ClassRegistered()) << what;
  }
}

TEST_F(Win32Window, IsAVisibleChildAtTheParentsOrigin) {
  char name[64];
  char expected[64];
  GetClassNameA(child_, name, sizeof name);
  std::snprintf(expected, sizeof expected, "Plugin%08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr))));
  EXPECT_STREQ(name, expected);
  GetWindowTextA(child_, name, sizeof name);
  EXPECT_STREQ(name, "Window");
  EXPECT_EQ(GetWindowLongA(child_, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
  const RECT host = WindowRect(host_);
  const RECT child = WindowRect(child_);
  EXPECT_EQ(child.left, host.left);
  EXPECT_EQ(child.top, host.top);
  EXPECT_EQ(child.right - child.left, 100);
  EXPECT_EQ(child.bottom - child.top, 80);
  EXPECT_EQ(window_->ScreenOrigin(), CPoint(child.left, child.top));
}

TEST_F(Win32Window, MouseMessagesArriveWithSignedClientPoints) {
  struct Case {
    UINT message;
    int x, y;
    const char* logged;  // null: not an event
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, 12, 34, "down 12 34"}, {WM_RBUTTONDOWN, 1, 2, "down 1 2"},
      {WM_MBUTTONDOWN, 99, 79, "down 99 79"}, {WM_MOUSEMOVE, -5, 7, "move -5 7"},
      {WM_MOUSEMOVE, 3, -2, "move 3 -2"},     {WM_LBUTTONUP, 12, 34, nullptr},
      {WM_LBUTTONDBLCLK, 12, 34, nullptr},
  };
  for (const Case& c : cases) {
    events_.log.clear();
    EXPECT_EQ(SendMessageA(child_, c.message, 0, MAKELPARAM(c.x, c.y)), 0);
    EXPECT_EQ(events_.log,
              c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
        << "message " << c.message;
  }
}

// The wheel turns a host's window heard.
int gHostWheelTurns = 0;

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_MOUSEWHEEL) ++gHostWheelTurns;
  return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(Win32Window, WheelTurnsArriveInNotchesAtClientPoints) {
  // The host's window hears the turns the editor does not take.
  SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostProcedure));
  const RECT child = WindowRect(child_);
  const struct {
    short delta;
    int x, y;  // in the window
    bool taken;
    const char* logged;
  } cases[] = {{WHEEL_DELTA, 12, 34, true, "wheel 12 34 100"},
               {-2 * WHEEL_DELTA, 0, 79, true, "wheel 0 79 -200"},
               {WHEEL_DELTA / 2, 5, 5, true, "wheel 5 5 50"},
               {WHEEL_DELTA, 7, 8, false, "wheel 7 8 100"}};
  for (const auto& c : cases) {
    events_.log.clear();
    gHostWheelTurns = 0;
    events_.takesWheel = c.taken;
    SendMessageA(child_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)),
                 MAKELPARAM(child.left + c.x, child.top + c.y));
    EXPECT_EQ(events_.log, std::vector<std::string>{c.logged});
    EXPECT_EQ(gHostWheelTurns, c.taken ? 0 : 1) << c.logged;
  }
  SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
}

TEST_F(Win32Window, SetCursorShowsTheToolkitsChoice) {
  const struct {
    CursorKind kind;
    int id;
  } cases[] = {{CursorKind::kHand, 32649}, {CursorKind::kArrow, 32512}, {CursorKind::kHand, 32649}};
  for (const auto& c : cases) {
    events_.cursor = c.kind;
    EXPECT_EQ(SendMessageA(child_, WM_SETCURSOR, reinterpret_cast<WPARAM>(child_),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              1);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(c.id))) << c.id;
  }
}

TEST_F(Win32Window, PaintsOnlyWhatIsInvalid) {
  SendMessageA(child_, WM_PAINT, 0, 0);
  EXPECT_TRUE(events_.log.empty()) << "nothing invalid, nothing to paint";

  const RECT area{5, 6, 20, 30};
  InvalidateRect(child_, &area, FALSE);
  UpdateWindow(child_);
  EXPECT_EQ(events_.log, std::vector<std::string>{"paint 5 6 20 30"});

  events_.log.clear();
  const RECT other{1, 2, 3, 4};
  InvalidateRect(child_, &other, FALSE);
  CurrentSystem().DispatchOnePaint();
  EXPECT_EQ(events_.log, std::vector<std::string>{"paint 1 2 3 4"});
  CurrentSystem().DispatchOnePaint();
  EXPECT_EQ(events_.log.size(), 1u) << "one paint per call, and none was left";
}

TEST_F(Win32Window, SurfaceDrawsOnTheWindow) {
  // Red from the first paint below it.
  window_->CreateSurface()->Fill(CRect(10, 10, 20, 20), kWhiteCColor);
  HDC dc = GetDC(child_);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 19, 19), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 0, 0));
  ReleaseDC(child_, dc);
}

TEST_F(Win32Window, PointerIsRelativeToTheWindow) {
  const RECT child = WindowRect(child_);
  ASSERT_TRUE(SetCursorPos(child.left + 7, child.top + 9));
  EXPECT_EQ(window_->PointerPosition(), CPoint(7, 9));
}

// Input injected as a user's would be: the state is read back live.
TEST_F(Win32Window, MouseStateReportsButtonsAndModifiers) {
  const RECT desk = WindowRect(Desk());
  SetCursorPos(desk.right - 5, desk.bottom - 5);  // away from the editor
  auto mouse = [](DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
  };
  auto key = [](WORD vk, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = flags;
    return input;
  };
  const struct {
    INPUT press, release;
    std::int32_t state;
  } cases[] = {
      {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP), kLButton},
      {mouse(MOUSEEVENTF_MIDDLEDOWN), mouse(MOUSEEVENTF_MIDDLEUP), kMButton},
      {mouse(MOUSEEVENTF_RIGHTDOWN), mouse(MOUSEEVENTF_RIGHTUP), kRButton},
      {key(VK_SHIFT, 0), key(VK_SHIFT, KEYEVENTF_KEYUP), kShift},
      {key(VK_CONTROL, 0), key(VK_CONTROL, KEYEVENTF_KEYUP), kControl},
      {key(VK_MENU, 0), key(VK_MENU, KEYEVENTF_KEYUP), kAlt},
  };
  EXPECT_EQ(window_->MouseState(), 0);
  for (auto c : cases) {
    ASSERT_EQ(SendInput(1, &c.press, sizeof c.press), 1u);
    Settle();
    EXPECT_EQ(window_->MouseState(), c.state);
    SendInput(1, &c.release, sizeof c.release);
    Settle();
    EXPECT_EQ(window_->MouseState(), 0) << c.state;
  }
}

TEST_F(Win32Window, ResizeKeepsThePosition) {
  const RECT before = WindowRect(child_);
  EXPECT_TRUE(window_->Resize(120, 90));
  const RECT after = WindowRect(child_);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, 120);
  EXPECT_EQ(after.bottom - after.top, 90);
}

TEST_F(Win32Window, ClassIsSharedAndGoesWithTheLastWindow) {
  EXPECT_TRUE(ClassRegistered());
  // The second editor's host closes first: its window is gone, but the
  // editor still counts as a user of the class.
  HWND otherHost = MakeHost(nullptr, 60, 60);
  Recorder other;
  auto second = CurrentSystem().CreateChildWindow(otherHost, 50, 50, other);
  ASSERT_NE(second, nullptr);
  DestroyWindow(otherHost);
  window_.reset();
  EXPECT_TRUE(ClassRegistered()) << "the second editor still uses it";
  second.reset();
  EXPECT_FALSE(ClassRegistered());
}

TEST_F(Win32Window, DestroyedWithItsParent) {
  DestroyWindow(host_);
  host_ = nullptr;
  EXPECT_EQ(events_.log, std::vector<std::string>{"destroyed"});
  EXPECT_EQ(window_->CreateSurface(), nullptr);
  EXPECT_FALSE(window_->Resize(10, 10));
  EXPECT_TRUE(ClassRegistered()) << "until the toolkit lets the window go";
}

// The host's own layers around the editor: a frame that holds an inner panel
// exactly the editor's size. Layers grow with the editor until one is far
// larger than what it holds.
TEST(Win32WindowLayers, ResizeWithAncestorsGrowsTheHostsFrames) {
  struct Case {
    int frameWidth, frameHeight;
    int grownWidth, grownHeight;  // the frame's size afterwards
  };
  const Case cases[] = {
      {110, 90, 160, 130},   // a border of 10: kept around the new size
      {300, 200, 300, 200},  // far larger than the panel: not a mere frame
  };
  for (const Case& c : cases) {
    HWND frame = MakeHost(nullptr, c.frameWidth, c.frameHeight);
    if (frame == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    HWND panel = MakeHost(frame, 100, 80);
    Recorder events;
    auto window = CurrentSystem().CreateChildWindow(panel, 100, 80, events);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->ResizeWithAncestors(150, 120));
    const RECT editor = WindowRect(GetWindow(panel, GW_CHILD));
    const RECT inner = WindowRect(panel);
    const RECT outer = WindowRect(frame);
    EXPECT_EQ(editor.right - editor.left, 150);
    EXPECT_EQ(editor.bottom - editor.top, 120);
    EXPECT_EQ(inner.right - inner.left, 150);
    EXPECT_EQ(inner.bottom - inner.top, 120);
    EXPECT_EQ(outer.right - outer.left, c.grownWidth) << c.frameWidth;
    EXPECT_EQ(outer.bottom - outer.top, c.grownHeight) << c.frameWidth;
    window.reset();
    DestroyWindow(frame);
  }
}

}  // namespace
}  // namespace panoravell::platform::win32
