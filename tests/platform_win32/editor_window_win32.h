// An editor in a real window under Wine, driven as a user and a host drive
// it: the host's top-level window, clicks and drags injected with SendInput,
// what the window shows read back from the screen, and bounded waits that hand
// over messages and the editor's idle calls. Wine's window driver needs an X
// display: without one there is no host window and the tests skip.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace panoravell::testing {

using Clock = std::chrono::steady_clock;

// Nothing waits longer than this unless a test asks for less: a lost message
// fails the test instead of hanging the run, and a loaded machine still gets
// plenty of time.
constexpr auto kPatience = std::chrono::seconds(10);

// Where the host's window stands, and its size until it is fitted to an
// editor: that of the plug-in's faces.
constexpr int kHostX = 40;
constexpr int kHostY = 30;
constexpr SIZE kHostSize{276, 189};
// Well away from every window of the run.
constexpr POINT kParking{900, 700};

// The host's top-level window, one for the whole run: Wine waits up to two
// seconds for each top-level window it takes off an X display without a
// window manager. Null without a display.
inline HWND HostWindow() {
  static const HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "PanoravellTestHost";
    if (RegisterClassA(&wc) == 0) return HWND{};
    return CreateWindowExA(0, wc.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, kHostX, kHostY,
                           kHostSize.cx, kHostSize.cy, nullptr, nullptr, wc.hInstance, nullptr);
  }();
  return window;
}

// Hands over the messages waiting for this thread, as a host's message loop does.
inline void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

inline void Mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

inline bool LeftButtonDown() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

// The next test starts with the button up whatever happened in this one.
inline void ReleaseButton() {
  if (LeftButtonDown()) Mouse(MOUSEEVENTF_LEFTUP);
}

inline void Park() { SetCursorPos(kParking.x, kParking.y); }

// A picture's pixels as 0x00RRGGBB, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

inline BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A bitmap's pixels; empty when they cannot be read.
inline Pixels ReadBitmap(HBITMAP bitmap) {
  Pixels p;
  BITMAP info{};
  if (GetObjectA(bitmap, sizeof info, &info) == 0) return p;
  p.width = info.bmWidth;
  p.height = info.bmHeight;
  p.rgb.resize(static_cast<size_t>(p.width * p.height));
  BITMAPINFO want = TopDown32(p.width, p.height);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(p.height), p.rgb.data(), &want,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != p.height) return Pixels{};
  for (std::uint32_t& v : p.rgb) v &= 0xffffffu;
  return p;
}

// A bitmap of a DLL's resources as the DLL's own loader finds it.
inline Pixels Artwork(HMODULE module, int id) {
  auto* bitmap = static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return Pixels{};
  Pixels p = ReadBitmap(bitmap);
  DeleteObject(bitmap);
  return p;
}

// What the window shows, read back through its own device context.
inline Pixels Capture(HWND window) {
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

// Rectangles in window pixels, right and bottom exclusive.
struct Area {
  int left, top, right, bottom;
};

// The plug-in's faces in the DLL's artwork.
constexpr int kFrontId = 130;
constexpr int kBackId = 133;
// Parts of each face that no control, meter, text or arrow covers.
constexpr Area kFrontClear[] = {
    {2, 2, 20, 20}, {190, 60, 236, 140}, {4, 150, 20, 185}, {120, 150, 180, 185}};
constexpr Area kBackClear[] = {
    {4, 4, 40, 36}, {120, 20, 160, 38}, {4, 170, 40, 185}, {235, 170, 265, 185}};
// A point of the back picture away from every text: a click there turns the
// editor over.
constexpr POINT kBackClick{20, 180};
// The logo: a click there turns the editor to the back.
constexpr POINT kLogo{100, 20};

// Empty when what the window shows is the picture, placed with its top-left
// corner at origin, in every area; otherwise what differs first.
inline std::string PictureMismatch(const Pixels& shown, const Pixels& picture, POINT origin,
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
        const std::uint32_t wanted = picture.at(x - origin.x, y - origin.y);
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

// A test with an editor in a window of its own, child_, inside the host's.
class EditorWindowTest : public ::testing::Test {
 protected:
  explicit EditorWindowTest(Clock::duration patience = kPatience) : patience_(patience) {}

  // The editor's idle call, as the host's timer makes it.
  virtual void IdleEditor() = 0;

  // Hands over waiting messages and the editor's idle call, as a host's
  // message loop and timer do.
  void IdleOnce() {
    Pump();
    IdleEditor();
  }

  // Idles until done holds, for as long as the test's patience lasts.
  bool IdleUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + patience_;
    while (Clock::now() < end) {
      IdleOnce();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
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
    Park();
    return answered;
  }

  HWND child_ = nullptr;

 private:
  Clock::duration patience_;
};

}  // namespace panoravell::testing
