// The editor's child window inside the host's window: one window class per
// loaded copy of the DLL, messages translated to the toolkit's events.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/win32/gdi_win32.h"

namespace panoravell::platform::win32 {
namespace {

// Process-wide, shared by every editor the DLL has open.
int gClassUses = 0;
bool gSwapButtons = false;

// The standard cursors by number, whatever the character set of the build.
constexpr int kArrowCursorId = 32512;  // IDC_ARROW
constexpr int kHandCursorId = 32649;   // IDC_HAND

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

bool AcquireClass() {
  if (gClassUses++ > 0) return true;
  // Read once: users rarely swap the buttons while a host is running.
  gSwapButtons = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  const std::string name = WindowClassName();
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(kArrowCursorId));
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = name.c_str();
  // Still there when a window of it outlived the last release.
  if (RegisterClassA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    gClassUses = 0;
    return false;
  }
  return true;
}

void ReleaseClass() {
  if (gClassUses <= 0 || --gClassUses > 0) return;
  UnregisterClassA(WindowClassName().c_str(), Instance());
}

CPoint MessagePoint(LPARAM lparam) {
  // Signed: a captured or dragged pointer can lie left of or above the window.
  return CPoint(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
}

bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

class Win32Window final : public NativeWindow {
 public:
  Win32Window(HWND window, WindowEvents& events) : window_(window), events_(events) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const HRESULT ole = OleInitialize(nullptr);
    // Another apartment model on this thread: the window works, drops do not.
    oleStarted_ = SUCCEEDED(ole);
    if (oleStarted_) drop_ = RegisterDropTarget(window_, events_);
  }

  std::uintptr_t Handle() const override { return reinterpret_cast<std::uintptr_t>(window_); }

  ~Win32Window() override {
    // Still there unless the host destroyed it; its drop target went with it.
    if (window_ != nullptr) {
      SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
      if (drop_ != nullptr) RevokeDropTarget(window_, drop_);
      DestroyWindow(window_);
    }
    if (oleStarted_) OleUninitialize();
    ReleaseClass();
  }

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  std::unique_ptr<Surface> CreateSurface() override {
    if (window_ == nullptr) return nullptr;
    HDC dc = GetDC(window_);
    if (dc == nullptr) return nullptr;
    return std::make_unique<WindowSurface>(window_, dc);
  }

  CPoint ScreenOrigin() override {
    RECT r{};
    if (window_ == nullptr || !GetWindowRect(window_, &r)) return {};
    return CPoint(r.left, r.top);
  }

  CPoint PointerPosition() override {
    POINT p{};
    GetCursorPos(&p);
    const CPoint origin = ScreenOrigin();
    return CPoint(p.x - origin.h, p.y - origin.v);
  }

  std::int32_t MouseState() override {
    // The async state is that of the physical buttons; the toolkit wants the
    // logical ones.
    std::int32_t state = 0;
    if (KeyDown(gSwapButtons ? VK_RBUTTON : VK_LBUTTON)) state |= kLButton;
    if (KeyDown(VK_MBUTTON)) state |= kMButton;
    if (KeyDown(gSwapButtons ? VK_LBUTTON : VK_RBUTTON)) state |= kRButton;
    if (KeyDown(VK_SHIFT)) state |= kShift;
    if (KeyDown(VK_CONTROL)) state |= kControl;
    if (KeyDown(VK_MENU)) state |= kAlt;
    return state;
  }

  bool Resize(int width, int height) override {
    return window_ != nullptr &&
           SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }

  bool ResizeWithAncestors(int width, int height) override {
    if (window_ == nullptr) return false;
    // Hosts put the editor in a few layers of their own windows; grow each
    // layer by what it had around its child, up to a real frame or dialog.
    const int limit = 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int dx = 0;
    int dy = 0;
    HWND w = window_;
    while (dx != limit && w != nullptr) {
      HWND parent = GetParent(w);
      if (parent == nullptr) break;
      char name[32] = {};
      GetClassNameA(parent, name, sizeof name);
      // MDI hosts lay out their children themselves.
      if (std::strcmp(name, "MDIClient") == 0) break;
      RECT own{};
      RECT around{};
      GetWindowRect(w, &own);
      GetWindowRect(parent, &around);
      SetWindowPos(w, nullptr, 0, 0, width + dx, height + dy, SWP_NOMOVE | SWP_NOZORDER);
      dx = (around.right - around.left) - (own.right - own.left);
      dy = (around.bottom - around.top) - (own.bottom - own.top);
      // A parent much larger than its child is not a mere frame around it.
      if (dx > 80 || dy > 80) return true;
      w = parent;
    }
    if (w != nullptr) {
      SetWindowPos(w, nullptr, 0, 0, width + dx, height + dy, SWP_NOMOVE | SWP_NOZORDER);
    }
    return true;
  }

  void ProcessEvents() override {}  // Windows calls the window procedure itself

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT: {
        if (!GetUpdateRect(window_, nullptr, FALSE)) break;
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window_, &ps);
        if (dc != nullptr) {
          GdiSurface surface(dc);
          events_.OnPaint(
              surface, CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom));
        }
        EndPaint(window_, &ps);
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN: events_.OnMouseDown(MessagePoint(lparam)); return 0;
      case WM_MOUSEMOVE: events_.OnMouseMove(MessagePoint(lparam)); return 0;
      case WM_MOUSEWHEEL: {
        // The point comes in screen coordinates; a turn the editor does not
        // take goes on to the host's window, as default handling does.
        const CPoint screen = MessagePoint(lparam);
        POINT where{screen.h, screen.v};
        HWND window = window_;
        ScreenToClient(window, &where);
        const float notches = static_cast<float>(static_cast<short>(HIWORD(wparam))) /
                              static_cast<float>(WHEEL_DELTA);
        if (events_.OnWheel(CPoint(where.x, where.y), notches)) return 0;
        return DefWindowProcA(window, message, wparam, lparam);
      }
      case WM_SETCURSOR: {
        const int id =
            events_.CurrentCursor() == CursorKind::kHand ? kHandCursorId : kArrowCursorId;
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)));
        return TRUE;
      }
      case WM_DESTROY: {
        // Destroyed from outside, with the host's window: forget the handle
        // so that nothing touches it again.
        HWND window = window_;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (drop_ != nullptr) {
          RevokeDropTarget(window, drop_);
          drop_ = nullptr;
        }
        window_ = nullptr;
        events_.OnDestroyed();
        return DefWindowProcA(window, message, wparam, lparam);
      }
      default: break;
    }
    return DefWindowProcA(window_, message, wparam, lparam);
  }

 private:
  // A surface on the window's DC, given back when drawing ends.
  class WindowSurface final : public DelegatingSurface<Surface> {
   public:
    WindowSurface(HWND window, HDC dc) : window_(window), dc_(dc) { surface_.emplace(dc); }
    ~WindowSurface() override {
      // The DC gets its own objects back before it is released.
      surface_.reset();
      ReleaseDC(window_, dc_);
    }
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

   protected:
    GdiSurface& gdi() override { return *surface_; }

   private:
    HWND window_;
    HDC dc_;
    std::optional<GdiSurface> surface_;
  };

  HWND window_;
  WindowEvents& events_;
  IDropTarget* drop_ = nullptr;
  bool oleStarted_ = false;
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

}  // namespace

std::string WindowClassName() {
  // Each loaded copy of the DLL has a class of its own.
  char name[32];
  std::snprintf(name, sizeof name, "Plugin%08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(Instance())));
  return name;
}

std::unique_ptr<NativeWindow> CreateWin32Window(HWND parent, int width, int height,
                                                WindowEvents& events) {
  // A handle that names no window (one the host destroyed, or no handle at
  // all) gets no child: the editor then answers that it did not open.
  if (parent == nullptr || !IsWindow(parent) || !AcquireClass()) return nullptr;
  HWND window = CreateWindowExA(0, WindowClassName().c_str(), "Window", WS_CHILD | WS_VISIBLE, 0, 0,
                                width, height, parent, nullptr, Instance(), nullptr);
  if (window == nullptr) {
    ReleaseClass();
    return nullptr;
  }
  return std::make_unique<Win32Window>(window, events);
}

}  // namespace panoravell::platform::win32
