// The monthly news as a Windows host meets it: the news test build of the
// plug-in DLL, its server set to one of the test's own on the loopback address
// and its date set before any editor opens, driven with injected input and
// checked on screen against the artwork in the DLL. The month the prompt was
// last shown lives in the registry of the Wine prefix; the test removes it
// before and after. Needs a display for Wine's window driver; skipped without
// one. The DLL's path is the first argument.
#include "loopback_http_server_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "editor/NewsUpdate.h"
#include "host/PluginLoader.h"
#include "support/PersistantStorage.h"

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
// The faces with the panel closed: each picture and its panel's strip.
constexpr int kFrontWidth = 288;
constexpr int kBackWidth = 283;

// Where the test clicks, in editor pixels: the prompt's "[here]" and a point
// of the back picture away from every text.
constexpr POINT kHere{96, 115};
constexpr POINT kBackClick{20, 180};

// The news the server hands out, and the colour its line asks for.
constexpr char kNews[] = "<textline kNormalFontBig, color=255,200,0>News</textline>";
constexpr std::uint32_t kNewsColour = 0xffc800;

// Rectangles in editor pixels, right and bottom exclusive.
struct Area {
  int left, top, right, bottom;
};
// Parts of each picture that no control, text or arrow covers.
constexpr Area kFrontClear[] = {
    {2, 2, 20, 20}, {190, 60, 236, 140}, {4, 150, 20, 185}, {120, 150, 180, 185}};
constexpr Area kBackClear[] = {
    {4, 4, 40, 36}, {120, 20, 160, 38}, {4, 170, 40, 185}, {235, 170, 265, 185}};
// The lines of text on the back, and the web link below them, which the
// thank-you text and the news have and the prompt has not.
constexpr Area kTextLines{0, 44, 276, 145};
constexpr Area kWebLink{45, 145, 230, 165};

const std::string kSettingsKey = std::string("SOFTWARE\\") + panoravell::CompanyKey;

std::unique_ptr<panoravell::host::PluginModule> gModule;

// The host's top-level window, one for the whole run.
HWND HostWindow() {
  static const HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "PanoravellNewsTestHost";
    if (RegisterClassA(&wc) == 0) return HWND{};
    return CreateWindowExA(0, wc.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, kHostX, kHostY, 276,
                           189, nullptr, nullptr, wc.hInstance, nullptr);
  }();
  return window;
}

VstIntPtr PANORAVELL_CALLBACK HostCallback(AEffect*, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterCanDo:
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0;
    case audioMasterSizeWindow:
      SetWindowPos(HostWindow(), nullptr, 0, 0, index, static_cast<int>(value),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 1;
    default: return 0;
  }
}

// The month of the last prompt as the registry holds it under root.
std::optional<std::int32_t> StoredMonth(HKEY root) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueA(root, kSettingsKey.c_str(), panoravell::news::kMonthValueName, RRF_RT_REG_DWORD,
                   nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The store reads the user's value first and the machine's after it.
void ForgetMonth() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteKeyValueA(root, kSettingsKey.c_str(), panoravell::news::kMonthValueName);
  }
}

void Mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

bool LeftButtonDown() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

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

// How many pixels of the area pass the test; -1 when the window does not
// cover the area.
int Count(const Pixels& shown, const Area& a, const std::function<bool(int, int)>& test) {
  if (a.right > shown.width || a.bottom > shown.height) return -1;
  int count = 0;
  for (int y = a.top; y < a.bottom; ++y) {
    for (int x = a.left; x < a.right; ++x) count += test(x, y) ? 1 : 0;
  }
  return count;
}

// What the editor can show in this test.
enum class Face { kFront, kPrompt, kThanks, kNews };

const char* Name(Face face) {
  switch (face) {
    case Face::kFront: return "the front";
    case Face::kPrompt: return "the news prompt";
    case Face::kThanks: return "the thank-you text";
    case Face::kNews: return "the news";
  }
  return "?";
}

class PluginNews : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HostWindow() == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    ASSERT_NE(gModule, nullptr) << "the DLL did not load";
    ASSERT_TRUE(server_.Address().rfind("http://127.0.0.1:", 0) == 0) << "no loopback server";
    SetCursorPos(kParking.x, kParking.y);
    ASSERT_NO_FATAL_FAILURE(NewEffect());
    // The DLL the host loaded, for its hook and its artwork.
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(effect_->dispatcher), &module));
    setNews_ = reinterpret_cast<void (*)(const char*, int, int)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "PanoravellNewsForTesting")));
    ASSERT_NE(setNews_, nullptr) << "the DLL has no news hook";
    front_ = Artwork(module, kFrontId);
    back_ = Artwork(module, kBackId);
    ASSERT_FALSE(front_.rgb.empty() || back_.rgb.empty()) << "a face is missing from the DLL";
    ForgetMonth();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      ASSERT_EQ(StoredMonth(root), std::nullopt) << "the last month could not be removed";
    }
  }

  void TearDown() override {
    if (LeftButtonDown()) Mouse(MOUSEEVENTF_LEFTUP);
    CloseEffect();
    if (setNews_ != nullptr) setNews_(nullptr, 0, 0);
    ForgetMonth();
    if (HostWindow() != nullptr) {
      EXPECT_EQ(GetWindow(HostWindow(), GW_CHILD), nullptr) << "the editor left a window behind";
    }
  }

  VstIntPtr Dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
    return effect_->dispatcher(effect_, opcode, 0, value, ptr, 0.0f);
  }

  void CloseEffect() {
    if (effect_ == nullptr) return;
    if (open_) Close();
    Dispatch(effClose);
    effect_ = nullptr;
  }

  // Another instance of the plug-in, as a host adds one.
  void NewEffect() {
    CloseEffect();
    effect_ = gModule->CreateEffect(HostCallback);
    ASSERT_NE(effect_, nullptr);
  }

  // As a host opens an editor: its window fitted to the editor's rectangle,
  // then handed over.
  void Open() {
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effEditGetRect, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    SetWindowPos(HostWindow(), nullptr, 0, 0, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Dispatch(effEditOpen, 0, HostWindow()), 1);
    open_ = true;
    child_ = GetWindow(HostWindow(), GW_CHILD);
    ASSERT_NE(child_, nullptr) << "no editor window inside the host's";
  }

  void Close() {
    Dispatch(effEditClose);
    open_ = false;
    child_ = nullptr;
  }

  // Hands over waiting messages and the editor's idle call, as a host's
  // message loop and timer do.
  void IdleOnce() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (open_) Dispatch(effEditIdle);
  }

  bool IdleUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      IdleOnce();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Empty when the editor's window shows the face, otherwise what is wrong.
  std::string Mismatch(Face face) {
    const Pixels shown = Capture(child_);
    const bool onFront = face == Face::kFront;
    const int wantWidth = onFront ? kFrontWidth : kBackWidth;
    if (shown.width != wantWidth) return "the window is " + std::to_string(shown.width) + " wide";
    const Pixels& picture = onFront ? front_ : back_;
    for (const Area& a : onFront ? std::span(kFrontClear) : std::span(kBackClear)) {
      const int differ =
          Count(shown, a, [&](int x, int y) { return shown.at(x, y) != picture.at(x, y); });
      if (differ != 0) {
        return std::to_string(differ) + " pixels differ from the picture near (" +
               std::to_string(a.left) + "," + std::to_string(a.top) + ")";
      }
    }
    if (onFront) return {};
    // On the back: the text drawn over the picture, and the news' colour.
    const auto ink = [&](int x, int y) { return shown.at(x, y) != back_.at(x, y); };
    const int text = Count(shown, kTextLines, ink);
    const int link = Count(shown, kWebLink, ink);
    const int news =
        Count(shown, kTextLines, [&](int x, int y) { return shown.at(x, y) == kNewsColour; });
    const bool wantLink = face != Face::kPrompt;
    const bool wantNews = face == Face::kNews;
    if (text <= 0 || (link > 0) != wantLink || (news > 0) != wantNews) {
      return "text " + std::to_string(text) + ", link " + std::to_string(link) + ", news colour " +
             std::to_string(news) + " pixels";
    }
    return {};
  }

  // Waits until the editor shows the face; empty then, else what it showed last.
  std::string WaitFor(Face face) {
    std::string why;
    IdleUntil([&] {
      why = Mismatch(face);
      return why.empty();
    });
    return why.empty() ? why : std::string(Name(face)) + " never showed: " + why;
  }

  // The toolkit reads the live button state when the press arrives, so the
  // button stays down until the editor shows the face, as a user's does.
  std::string Click(POINT where, Face face) {
    RECT r{};
    GetWindowRect(child_, &r);
    SetCursorPos(r.left + where.x, r.top + where.y);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    const std::string why = WaitFor(face);
    Mouse(MOUSEEVENTF_LEFTUP);
    IdleUntil([] { return !LeftButtonDown(); });
    SetCursorPos(kParking.x, kParking.y);
    return why;
  }

  panoravell::testing::LoopbackHttpServer server_{panoravell::testing::HttpReply(200, kNews)};
  void (*setNews_)(const char*, int, int) = nullptr;
  Pixels front_;
  Pixels back_;
  AEffect* effect_ = nullptr;
  bool open_ = false;
  HWND child_ = nullptr;
};

TEST_F(PluginNews, OffersTheNewsOnceAMonthAndFetchesOnlyWhenAsked) {
  using panoravell::news::MonthKey;
  setNews_(server_.Address().c_str(), 6, 2026);

  // The first opening ever: the prompt on the back, the month remembered.
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(WaitFor(Face::kPrompt), "");
  EXPECT_EQ(StoredMonth(HKEY_CURRENT_USER), MonthKey(6, 2026));

  // "[here]" declines without a connection; the back picture then turns it over.
  EXPECT_EQ(Click(kHere, Face::kThanks), "");
  EXPECT_EQ(server_.Connections(), 0) << "declining opened a connection";
  EXPECT_EQ(Click(kBackClick, Face::kFront), "");
  Close();

  // The same month, another instance: the front at once.
  ASSERT_NO_FATAL_FAILURE(NewEffect());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(WaitFor(Face::kFront), "");
  Close();

  // A new month prompts again; going on fetches, once.
  setNews_(server_.Address().c_str(), 7, 2026);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(WaitFor(Face::kPrompt), "");
  EXPECT_EQ(StoredMonth(HKEY_CURRENT_USER), MonthKey(7, 2026));
  EXPECT_EQ(server_.Connections(), 0);
  EXPECT_EQ(Click(kBackClick, Face::kNews), "");
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "GET /info/info.php?id=Panoravell&version=2.2&scheme=1&height=131&ls=2&width=184"
            "&firsttime=0 HTTP/1.1\r\n"
            "Host: 127.0.0.1\r\n"
            "User-Agent: Microsoft-ATL-Native/7.00\r\n\r\n");

  // The news stays up until the user turns the editor over.
  for (int i = 0; i < 20; ++i) IdleOnce();
  EXPECT_EQ(Mismatch(Face::kNews), "");
  EXPECT_EQ(server_.Connections(), 1);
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
