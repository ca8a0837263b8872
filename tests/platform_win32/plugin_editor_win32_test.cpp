// The plug-in DLL's editor as a Windows host drives it: the effect made
// through the DLL's entry, the editor opened in a window of the host's own,
// clicked and dragged with injected input, and checked against the artwork in
// the DLL on screen. Needs a display for Wine's window driver; skipped without
// one. The DLL's path is the first argument.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/PluginLoader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nothing waits longer than this: a lost message fails the test instead of
// hanging the run, and a loaded machine still gets plenty of time.
constexpr auto kPatience = std::chrono::seconds(10);

constexpr int kHostX = 40;
constexpr int kHostY = 30;
// Well away from every window of the run.
constexpr POINT kParking{900, 700};

constexpr int kFrontId = 130;
constexpr int kBackId = 133;
constexpr int kFrontPanelId = 131;
constexpr int kBackPanelId = 144;
constexpr int kFrontStripId = 141;

constexpr int kFaceWidth = 276;
constexpr int kFaceHeight = 189;
constexpr int kClosedFrontWidth = 288;
constexpr int kOpenWidth = 450;

// Where the test clicks, in editor pixels.
constexpr POINT kPanelOpenArrow{267, 10};
constexpr POINT kLogo{100, 20};
constexpr POINT kBackClick{20, 180};
// Left of the Width knob's centre (61, 104), then upwards: a turn to the right.
constexpr POINT kDragStart{40, 104};
constexpr int kDragSteps = 6;
constexpr int kDragStep = 6;

std::unique_ptr<panoravell::host::PluginModule> gModule;

// Rectangles in editor pixels, right and bottom exclusive.
struct Area {
  int left, top, right, bottom;
};

// Parts of each picture that no control, meter, text or arrow covers.
constexpr Area kFrontClear[] = {
    {2, 2, 20, 20}, {190, 60, 236, 140}, {4, 150, 20, 185}, {120, 150, 180, 185}};
constexpr Area kBackClear[] = {
    {4, 4, 40, 36}, {120, 20, 160, 38}, {4, 170, 40, 185}, {235, 170, 265, 185}};
constexpr Area kFrontStripClear[] = {{277, 20, 287, 140}};
constexpr Area kFrontPanelClear[] = {{282, 130, 300, 185}, {440, 30, 448, 80}};
constexpr Area kBackPanelClear[] = {{285, 100, 360, 185}, {400, 80, 440, 140}};

// What the plug-in asked of the host, in order.
struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};

struct HostState {
  std::vector<HostCall> calls;
  // Steps of a knob drag, one per idle request from inside the knob's mouse
  // loop; the loop owns the thread until the button goes up.
  std::vector<std::function<void()>> dragScript;
  bool dragging = false;
  std::optional<Clock::time_point> scriptEnded;
};
HostState gHost;

// The host's top-level window, one for the whole run: Wine waits up to two
// seconds for each top-level window it takes off an X display without a
// window manager.
HWND HostWindow() {
  static const HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "PanoravellPluginEditorTestHost";
    if (RegisterClassA(&wc) == 0) return HWND{};
    return CreateWindowExA(0, wc.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, kHostX, kHostY,
                           kFaceWidth, kFaceHeight, nullptr, nullptr, wc.hInstance, nullptr);
  }();
  return window;
}

void Mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

bool LeftButtonDown() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

void DragIdle() {
  if (!gHost.dragging) return;
  if (!gHost.dragScript.empty()) {
    auto step = std::move(gHost.dragScript.front());
    gHost.dragScript.erase(gHost.dragScript.begin());
    step();
    if (gHost.dragScript.empty()) gHost.scriptEnded = Clock::now();
  } else if (gHost.scriptEnded && Clock::now() - *gHost.scriptEnded > kPatience) {
    std::fprintf(stderr, "the knob still tracks the mouse long after the release\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
}

VstIntPtr PANORAVELL_CALLBACK HostCallback(AEffect*, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterCanDo:
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0;
    case audioMasterSizeWindow:
      gHost.calls.push_back({opcode, index, value, opt});
      // As a host does: its window takes the editor's new size.
      SetWindowPos(HostWindow(), nullptr, 0, 0, index, static_cast<int>(value),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 1;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      gHost.dragging = opcode == audioMasterBeginEdit;
      gHost.calls.push_back({opcode, index, value, opt});
      return 1;
    case audioMasterAutomate: gHost.calls.push_back({opcode, index, value, opt}); return 0;
    case audioMasterIdle: DragIdle(); return 0;
    default: return 0;
  }
}

std::vector<HostCall> CallsOf(VstInt32 opcode) {
  std::vector<HostCall> found;
  for (const HostCall& call : gHost.calls) {
    if (call.opcode == opcode) found.push_back(call);
  }
  return found;
}

SIZE WindowSize(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// A picture's pixels as 0x00RRGGBB, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A bitmap of the DLL's resources as the DLL's own loader finds it.
Pixels Artwork(HMODULE module, int id) {
  Pixels p;
  auto* bitmap = static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return p;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  p.width = info.bmWidth;
  p.height = info.bmHeight;
  p.rgb.resize(static_cast<size_t>(p.width * p.height));
  BITMAPINFO want = TopDown32(p.width, p.height);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(p.height), p.rgb.data(), &want,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  if (rows != p.height) return Pixels{};
  for (std::uint32_t& v : p.rgb) v &= 0xffffffu;
  return p;
}

// What the window shows, read back through its own device context.
Pixels Capture(HWND window) {
  Pixels p;
  RECT client{};
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return p;
  BITMAPINFO info = TopDown32(client.right, client.bottom);
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(screen);
  if (dib != nullptr && memory != nullptr) {
    HGDIOBJ old = SelectObject(memory, dib);
    HDC dc = GetDC(window);
    const bool copied = BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    GdiFlush();
    if (copied) {
      p.width = client.right;
      p.height = client.bottom;
      const auto* words = static_cast<const std::uint32_t*>(bits);
      p.rgb.assign(words, words + static_cast<size_t>(p.width * p.height));
      for (std::uint32_t& v : p.rgb) v &= 0xffffffu;
    }
    SelectObject(memory, old);
  }
  if (memory != nullptr) DeleteDC(memory);
  if (dib != nullptr) DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  return p;
}

// Empty when the window shows the picture, placed with its left edge at
// pictureLeft, in every area; otherwise what differs first.
std::string Mismatch(const Pixels& shown, const Pixels& picture, int pictureLeft,
                     std::span<const Area> areas) {
  for (const Area& a : areas) {
    if (a.right > shown.width || a.bottom > shown.height) {
      return "the window (" + std::to_string(shown.width) + " x " + std::to_string(shown.height) +
             ") does not reach " + std::to_string(a.right) + ", " + std::to_string(a.bottom);
    }
    int count = 0;
    char first[96] = "";
    for (int y = a.top; y < a.bottom; ++y) {
      for (int x = a.left; x < a.right; ++x) {
        const std::uint32_t seen = shown.at(x, y);
        const std::uint32_t wanted = picture.at(x - pictureLeft, y);
        if (seen == wanted) continue;
        if (count++ == 0) {
          std::snprintf(first, sizeof first, "(%d,%d): %06x instead of %06x", x, y,
                        static_cast<unsigned>(seen), static_cast<unsigned>(wanted));
        }
      }
    }
    if (count != 0) return std::to_string(count) + " pixels differ, first at " + first;
  }
  return {};
}

class PluginEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (gModule == nullptr) return;
    // The artwork, read from the very copy of the DLL that the host loaded.
    AEffect* probe = gModule->CreateEffect(HostCallback);
    if (probe == nullptr) return;
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(probe->dispatcher), &module);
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
    if (HostWindow() == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    ASSERT_NE(gModule, nullptr) << "the DLL did not load";
    ASSERT_NE(sModule, nullptr) << "no effect to find the DLL by";
    for (const Pixels* art : {&sFront, &sBack, &sFrontPanel, &sBackPanel, &sFrontStrip}) {
      ASSERT_FALSE(art->rgb.empty()) << "a bitmap is missing from the DLL";
    }
    gHost.calls.clear();
    SetCursorPos(kParking.x, kParking.y);
    effect_ = gModule->CreateEffect(HostCallback);
    ASSERT_NE(effect_, nullptr);
  }

  void TearDown() override {
    // The next test starts with the button up whatever happened here.
    if (LeftButtonDown()) Mouse(MOUSEEVENTF_LEFTUP);
    gHost.dragScript.clear();
    gHost.scriptEnded.reset();
    gHost.dragging = false;
    if (effect_ == nullptr) return;
    if (open_) Dispatch(effEditClose);
    Dispatch(effClose);
    effect_ = nullptr;
    Pump();
    EXPECT_EQ(GetWindow(HostWindow(), GW_CHILD), nullptr) << "the editor left a window behind";
  }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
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

  SIZE EditorRect() {
    ERect* rect = nullptr;
    if (Dispatch(effEditGetRect, 0, 0, &rect) != 1 || rect == nullptr) return SIZE{};
    return SIZE{rect->right - rect->left, rect->bottom - rect->top};
  }

  // As a host opens an editor: its window fitted to the editor's rectangle,
  // then handed over.
  void Open() {
    const SIZE size = EditorRect();
    SetWindowPos(HostWindow(), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, HostWindow()), 1);
    open_ = true;
    child_ = GetWindow(HostWindow(), GW_CHILD);
  }

  void Close() {
    Dispatch(effEditClose);
    open_ = false;
  }

  static void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  // Hands over waiting messages and the editor's idle calls, as a host's
  // message loop and timer do, until done holds.
  bool IdleUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      Pump();
      if (open_) Dispatch(effEditIdle);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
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
        why = Mismatch(shown, part.picture, part.left, part.areas);
        if (!why.empty()) return false;
      }
      return true;
    });
    return why;
  }

  POINT Screen(POINT p) const {
    RECT r{};
    GetWindowRect(child_, &r);
    return POINT{r.left + p.x, r.top + p.y};
  }
  void MoveTo(POINT p) {
    const POINT s = Screen(p);
    SetCursorPos(s.x, s.y);
  }

  // The toolkit reads the live button state when the press arrives, so the
  // button stays down until the editor has answered (done), as a user's does.
  bool Click(POINT where, const std::function<bool()>& done) {
    MoveTo(where);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    const bool answered = IdleUntil(done);
    Mouse(MOUSEEVENTF_LEFTUP);
    IdleUntil([] { return !LeftButtonDown(); });
    SetCursorPos(kParking.x, kParking.y);
    return answered;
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

  AEffect* effect_ = nullptr;
  bool open_ = false;
  HWND child_ = nullptr;
};

TEST_F(PluginEditor, OpensOnTheFrontInAChildOfTheHostsWindow) {
  EXPECT_EQ(effect_->flags & effFlagsHasEditor, effFlagsHasEditor);
  const SIZE before = EditorRect();
  EXPECT_EQ(before.cx, kFaceWidth);
  EXPECT_EQ(before.cy, kFaceHeight);

  Open();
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
    EXPECT_FALSE(Mismatch(sFront, sBack, 0, std::span(&a, 1)).empty()) << a.left << "," << a.top;
  }
  for (const Area& a : kBackClear) {
    EXPECT_FALSE(Mismatch(sBack, sFront, 0, std::span(&a, 1)).empty()) << a.left << "," << a.top;
  }
  const std::string why =
      WaitFor({{sFront, 0, kFrontClear}, {sFrontStrip, kFaceWidth, kFrontStripClear}});
  EXPECT_TRUE(why.empty()) << "the front never showed: " << why;
  EXPECT_EQ(gHost.calls.size(), 1u) << "only the size request, no automation";
}

TEST_F(PluginEditor, PanelArrowWidensTheEditorThroughTheHost) {
  Open();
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
  Open();
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  const float before = effect_->getParameter(effect_, 0);
  gHost.calls.clear();  // the opening's size request
  for (int i = 1; i <= kDragSteps; ++i) {
    gHost.dragScript.push_back([this, i] {
      MoveTo(POINT{kDragStart.x, kDragStart.y - kDragStep * i});
    });
  }
  gHost.dragScript.push_back([] { Mouse(MOUSEEVENTF_LEFTUP); });
  MoveTo(kDragStart);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(IdleUntil([] { return !CallsOf(audioMasterEndEdit).empty(); }))
      << "the drag never ended";
  EXPECT_TRUE(gHost.dragScript.empty()) << "the knob let go before the release";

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
  Open();
  ASSERT_TRUE(OpenPanel()) << "the click on the arrow never reached the editor";
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  const std::size_t sizeRequests = CallsOf(audioMasterSizeWindow).size();

  std::string why;
  const bool turned = Click(kLogo, [&] {
    why = Mismatch(Capture(child_), sBack, 0, kBackClear);
    return why.empty();
  });
  EXPECT_TRUE(turned) << "the back never showed: " << why;
  why = WaitFor({{sBack, 0, kBackClear}, {sBackPanel, kFaceWidth, kBackPanelClear}});
  EXPECT_TRUE(why.empty()) << "the back with its open panel: " << why;
  EXPECT_EQ(WindowSize(child_).cx, kOpenWidth);

  const bool back = Click(kBackClick, [&] {
    why = Mismatch(Capture(child_), sFront, 0, kFrontClear);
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
  Open();
  ASSERT_NE(child_, nullptr);
  ASSERT_TRUE(OpenPanel()) << "the click on the arrow never reached the editor";
  const HWND first = child_;
  EXPECT_TRUE(EditorClassRegistered());
  Close();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetWindow(HostWindow(), GW_CHILD), nullptr);
  EXPECT_FALSE(EditorClassRegistered()) << "the class goes with the last window";

  // The panel stays open for this effect: the editor asks for its full width.
  Open();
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
  Open();
  ASSERT_NE(child_, nullptr);
  ASSERT_TRUE(WaitFor({{sFront, 0, kFrontClear}}).empty()) << "the front never showed";
  Dispatch(effClose);
  effect_ = nullptr;
  open_ = false;
  EXPECT_FALSE(IsWindow(child_));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) return 2;
  std::string error;
  gModule = panoravell::host::LoadPluginModule(argv[1], error);
  if (gModule == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
  const int result = RUN_ALL_TESTS();
  gModule.reset();
  return result;
}
