#include "platform/x11/window_x11.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "platform/cairo/surface_cairo.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>

namespace panoravell::platform::x11 {
namespace {

class X11Window;

// The process's connection, shared by all its windows and used on the UI
// thread only. Once open it stays open: hosts open and close editors often,
// and cairo loses track of image uploads still pending on a connection that
// is closed.
struct Connection {
  Display* display = nullptr;
  Cursor arrow = 0;
  Cursor hand = 0;
  std::unordered_map<Window, X11Window*> windows;
  // Nonzero while events are being handled; calls from inside a handler (a
  // drag loop's idle) deliver paints only.
  int dispatching = 0;
};

Connection gConnection;
XErrorHandler gPreviousErrorHandler = nullptr;
bool gErrorHandlerInstalled = false;

// A window of ours may vanish with its host's window before we hear of it;
// the default handler would end the host's process over that. Errors on
// other connections go on to the handler that was there before.
int OnXError(Display* display, XErrorEvent* error) {
  if (display == gConnection.display) return 0;
  return gPreviousErrorHandler != nullptr ? gPreviousErrorHandler(display, error) : 0;
}

Display* AcquireDisplay() {
  if (gConnection.display != nullptr) return gConnection.display;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  if (!gErrorHandlerInstalled) {
    gPreviousErrorHandler = XSetErrorHandler(OnXError);
    gErrorHandlerInstalled = true;
  }
  gConnection.display = display;
  gConnection.arrow = XCreateFontCursor(display, XC_left_ptr);
  gConnection.hand = XCreateFontCursor(display, XC_hand2);
  return display;
}

// The pixel value of an RGB colour on a true-colour visual.
unsigned long PixelOf(const Visual* visual, CColor c) {
  auto channel = [](unsigned long mask, std::uint8_t value) -> unsigned long {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
  };
  return channel(visual->red_mask, c.red) | channel(visual->green_mask, c.green) |
         channel(visual->blue_mask, c.blue);
}

// How long a click's buttons read as held when it is handled after it ended:
// long enough for the toolkit to act on the click, short enough that a drag
// loop ends without a noticeable delay.
constexpr auto kPressGrace = std::chrono::milliseconds(100);

// The colour shown before the first paint: the button face of the Windows
// product's window class.
constexpr CColor kBackground{240, 240, 240, 0};

class X11Surface final : public cairo_gui::CairoSurface<Surface> {
 public:
  X11Surface(Display* display, cairo_surface_t* target) : CairoSurface(target), display_(display) {}
  ~X11Surface() override {
    painter_.Finish();
    XFlush(display_);
  }

 private:
  Display* display_;
};

class X11Window final : public NativeWindow {
 public:
  X11Window(Display* display, Window window, Window root, Visual* visual, int width, int height,
            WindowEvents& events)
      : display_(display),
        window_(window),
        root_(root),
        visual_(visual),
        width_(width),
        height_(height),
        events_(events) {
    gConnection.windows[window_] = this;
  }

  ~X11Window() override {
    gConnection.windows.erase(window_);
    if (alive_) {
      XDestroyWindow(display_, window_);
      XFlush(display_);
    }
  }

  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  Window id() const { return window_; }
  CursorKind cursor() const { return cursor_; }
  bool exposing() const { return exposing_; }

  std::unique_ptr<Surface> CreateSurface() override {
    cairo_surface_t* target =
        cairo_xlib_surface_create(display_, window_, visual_, width_, height_);
    auto surface = std::make_unique<X11Surface>(display_, target);
    cairo_surface_destroy(target);  // the surface's context holds it now
    return surface;
  }

  CPoint ScreenOrigin() override {
    int x = 0;
    int y = 0;
    Window child = 0;
    if (alive_) XTranslateCoordinates(display_, window_, root_, 0, 0, &x, &y, &child);
    return {x, y};
  }

  CPoint PointerPosition() override {
    const Pointer p = QueryPointer();
    return {p.x, p.y};
  }

  std::int32_t MouseState() override {
    std::int32_t state = StateOf(QueryPointer().mask);
    if (pressing_ && std::chrono::steady_clock::now() < pressGraceEnd_) state |= pressState_;
    return state;
  }

  bool Resize(int width, int height) override {
    if (!alive_) return false;
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    XResizeWindow(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    XFlush(display_);
    return true;
  }

  // Hosts on Linux size their own frame around the editor.
  bool ResizeWithAncestors(int width, int height) override { return Resize(width, height); }
  bool CanResizeAncestors() const override { return false; }

  void ProcessEvents() override;

  /// Handles one event of this window. The object may be gone when a
  /// handler of the toolkit returns, so nothing is touched after one.
  void Handle(XEvent& event) {
    switch (event.type) {
      case Expose: {
        const XExposeEvent& e = event.xexpose;
        const CRect area(e.x, e.y, e.x + e.width, e.y + e.height);
        if (!exposing_) {
          exposed_ = area;
          exposing_ = true;
        } else {
          exposed_ =
              CRect(std::min(exposed_.left, area.left), std::min(exposed_.top, area.top),
                    std::max(exposed_.right, area.right), std::max(exposed_.bottom, area.bottom));
        }
        if (e.count == 0) {
          exposing_ = false;
          auto surface = CreateSurface();
          events_.OnPaint(*surface, exposed_);
        }
        break;
      }
      case ButtonPress: {
        // Buttons 4 and up are wheel turns, which the editor does not take.
        static constexpr unsigned int kButtonMasks[] = {Button1Mask, Button2Mask, Button3Mask};
        const unsigned int button = event.xbutton.button;
        if (button < Button1 || button > Button3) break;
        // The host lets us see the click only at its next idle, when a quick
        // click may be over already; the toolkit polls the buttons to act on
        // it, so for a moment they also read as they were at the click.
        pressState_ = StateOf(event.xbutton.state | kButtonMasks[button - Button1]);
        pressGraceEnd_ = std::chrono::steady_clock::now() + kPressGrace;
        pressing_ = true;
        const Window id = window_;
        events_.OnMouseDown({event.xbutton.x, event.xbutton.y});
        const auto it = gConnection.windows.find(id);
        if (it != gConnection.windows.end() && it->second == this) pressing_ = false;
        break;
      }
      case MotionNotify: {
        // Only the latest position matters.
        while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &event)) {
        }
        events_.OnMouseMove({event.xmotion.x, event.xmotion.y});
        if (gConnection.windows.count(window_) != 0) UpdateCursor();
        break;
      }
      case ConfigureNotify:
        if (event.xconfigure.window == window_) {
          width_ = std::max(1, event.xconfigure.width);
          height_ = std::max(1, event.xconfigure.height);
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window_ && alive_) {
          alive_ = false;
          events_.OnDestroyed();
        }
        break;
      default: break;
    }
  }

 private:
  struct Pointer {
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
  };

  static std::int32_t StateOf(unsigned int mask) {
    // The server applies the button mapping: Button1 is the logical left.
    static constexpr struct {
      unsigned int mask;
      std::int32_t bit;
    } kBits[] = {{Button1Mask, kLButton}, {Button2Mask, kMButton}, {Button3Mask, kRButton},
                 {ShiftMask, kShift},     {ControlMask, kControl}, {Mod1Mask, kAlt}};
    std::int32_t state = 0;
    for (const auto& b : kBits) {
      if ((mask & b.mask) != 0) state |= b.bit;
    }
    return state;
  }

  Pointer QueryPointer() {
    Pointer p;
    if (!alive_) return p;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    // False means the pointer is on another screen; the mask is still valid.
    if (!XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &p.x, &p.y, &p.mask)) {
      p.x = p.y = 0;
    }
    return p;
  }

  void UpdateCursor() {
    const CursorKind wanted = events_.CurrentCursor();
    if (wanted == cursor_ || !alive_) return;
    cursor_ = wanted;
    XDefineCursor(display_, window_,
                  wanted == CursorKind::kHand ? gConnection.hand : gConnection.arrow);
    XFlush(display_);
  }

  Display* display_;
  Window window_;
  Window root_;
  Visual* visual_;
  int width_;
  int height_;
  WindowEvents& events_;
  bool alive_ = true;
  CursorKind cursor_ = CursorKind::kArrow;
  bool exposing_ = false;
  CRect exposed_;
  // While a click is being handled: its buttons and keys, until the grace ends.
  bool pressing_ = false;
  std::int32_t pressState_ = 0;
  std::chrono::steady_clock::time_point pressGraceEnd_;
};

void Dispatch(XEvent& event) {
  const auto it = gConnection.windows.find(event.xany.window);
  if (it != gConnection.windows.end()) it->second->Handle(event);
}

// Enough for a burst of input; the rest waits for the next idle.
constexpr int kMaxEventsPerCall = 1000;

void X11Window::ProcessEvents() {
  Display* display = gConnection.display;
  if (display == nullptr) return;
  if (gConnection.dispatching > 0) {
    // Inside a handler (a drag loop): paints only, input waits its turn.
    for (int i = 0; i < kMaxEventsPerCall; ++i) {
      XEvent event;
      if (!XCheckTypedEvent(display, Expose, &event)) break;
      Dispatch(event);
    }
    return;
  }
  ++gConnection.dispatching;
  // Events of every window of the connection are taken here and handed to
  // their own window.
  for (int i = 0; i < kMaxEventsPerCall && XPending(display) > 0; ++i) {
    XEvent event;
    XNextEvent(display, &event);
    Dispatch(event);
  }
  --gConnection.dispatching;
}

const X11Window& Cast(const NativeWindow& window) { return dynamic_cast<const X11Window&>(window); }

}  // namespace

std::unique_ptr<NativeWindow> CreateChildWindow(void* parent, int width, int height,
                                                WindowEvents& events) {
  if (parent == nullptr) return nullptr;
  Display* display = AcquireDisplay();
  if (display == nullptr) return nullptr;
  const auto parentId = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
  XWindowAttributes parentAttributes{};
  // A round trip: a parent that is no window fails here, not later.
  if (!XGetWindowAttributes(display, parentId, &parentAttributes)) return nullptr;
  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask;
  attributes.cursor = gConnection.arrow;
  attributes.background_pixel = parentAttributes.visual->c_class == TrueColor
                                    ? PixelOf(parentAttributes.visual, kBackground)
                                    : WhitePixelOfScreen(parentAttributes.screen);
  width = std::max(1, width);
  height = std::max(1, height);
  const Window window =
      XCreateWindow(display, parentId, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWEventMask | CWCursor | CWBackPixel, &attributes);
  if (window == 0) return nullptr;
  auto result = std::make_unique<X11Window>(display, window, parentAttributes.root,
                                            parentAttributes.visual, width, height, events);
  XMapWindow(display, window);
  XFlush(display);
  return result;
}

void DispatchOnePaint() {
  Display* display = gConnection.display;
  if (display == nullptr) return;
  XEvent event;
  if (!XCheckTypedEvent(display, Expose, &event)) return;
  const auto it = gConnection.windows.find(event.xany.window);
  if (it == gConnection.windows.end()) return;
  // One paint covers the whole exposure, which may come in several parts.
  X11Window* window = it->second;
  const Window id = window->id();
  window->Handle(event);
  while (gConnection.windows.count(id) != 0 && window->exposing() &&
         XCheckTypedWindowEvent(display, id, Expose, &event)) {
    window->Handle(event);
  }
}

unsigned long WindowId(const NativeWindow& window) { return Cast(window).id(); }

CursorKind DefinedCursor(const NativeWindow& window) { return Cast(window).cursor(); }

}  // namespace panoravell::platform::x11
