#include "platform/x11/window_x11.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cairo/surface_cairo.h"

#include <X11/cursorfont.h>
#include <cairo-xcb.h>
#include <xcb/xcb.h>

namespace panoravell::platform::x11 {
namespace {

class X11Window;

// Events, errors and replies are blocks that XCB allocated with malloc.
struct FreeWithFree {
  void operator()(void* block) const { std::free(block); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, FreeWithFree>;
using EventPtr = XcbPtr<xcb_generic_event_t>;

// The plug-in talks to the X server through XCB, not Xlib. Xlib ends the
// process when its connection breaks (an xkill of the editor, a server that
// drops the client): it calls the process-wide I/O error handler, whose
// default calls exit() before a per-display exit handler ever runs, and the
// process-wide handlers belong to the host. Every X error would likewise go
// to the host's process-wide error handler. XCB hands both to us: a broken
// connection is a flag, an error is an event or a checked request's answer.
//
// A connection is shared by the windows made while it works and used on the
// UI thread only. Hosts open and close editors often, so it stays open for
// the process; one that broke is replaced by a new one for the next window
// and closes when its last window is gone.
struct Connection {
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    // Cairo keeps state per connection, pictures of the bitmaps it uploaded
    // among it; all of it goes before the connection it was made on.
    if (device != nullptr) {
      cairo_device_finish(device);
      cairo_device_destroy(device);
    }
    if (xcb != nullptr) xcb_disconnect(xcb);
  }

  xcb_connection_t* xcb = nullptr;
  cairo_device_t* device = nullptr;
  xcb_cursor_t arrow = 0;
  xcb_cursor_t hand = 0;
  bool broken = false;
  std::unordered_map<xcb_window_t, X11Window*> windows;
  // Events read from the server and not handled yet, oldest first.
  std::deque<EventPtr> pending;
  // Nonzero while events are being handled; calls from inside a handler (a
  // drag loop's idle) deliver paints only.
  int dispatching = 0;
};

// The working connection, or null before the first window. Left open when
// the process ends, as the display connection always was.
std::shared_ptr<Connection>& Current() {
  static auto* current = new std::shared_ptr<Connection>();
  return *current;
}

xcb_cursor_t FontCursor(xcb_connection_t* c, xcb_font_t font, std::uint16_t glyph) {
  const xcb_cursor_t cursor = xcb_generate_id(c);
  // Black on white, as the server's own cursors are drawn.
  xcb_create_glyph_cursor(c, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
  return cursor;
}

std::shared_ptr<Connection> Connect() {
  auto connection = std::make_shared<Connection>();
  connection->xcb = xcb_connect(nullptr, nullptr);
  xcb_connection_t* c = connection->xcb;
  if (xcb_connection_has_error(c)) return nullptr;
  static const char kCursorFont[] = "cursor";
  const xcb_font_t font = xcb_generate_id(c);
  xcb_open_font(c, font, sizeof kCursorFont - 1, kCursorFont);
  connection->arrow = FontCursor(c, font, XC_left_ptr);
  connection->hand = FontCursor(c, font, XC_hand2);
  xcb_close_font(c, font);
  return connection;
}

void CheckConnection(Connection& connection);

std::shared_ptr<Connection> AcquireConnection() {
  std::shared_ptr<Connection>& current = Current();
  if (current != nullptr) CheckConnection(*current);
  if (current == nullptr || current->broken) current = Connect();
  return current;
}

// Moves whatever the server sent meanwhile behind the events already read.
void ReadEvents(Connection& connection) {
  if (connection.broken) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection.xcb)) {
    connection.pending.emplace_back(event);
  }
  CheckConnection(connection);
}

constexpr std::uint8_t TypeOf(const xcb_generic_event_t& event) {
  return event.response_type & 0x7F;
}

// The window an event is reported to; 0 for events no window of ours takes
// (an error of a request that failed among them: nothing more to do).
xcb_window_t WindowOf(const xcb_generic_event_t& event) {
  switch (TypeOf(event)) {
    case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t&>(event).window;
    case XCB_BUTTON_PRESS: return reinterpret_cast<const xcb_button_press_event_t&>(event).event;
    case XCB_MOTION_NOTIFY: return reinterpret_cast<const xcb_motion_notify_event_t&>(event).event;
    case XCB_CONFIGURE_NOTIFY:
      return reinterpret_cast<const xcb_configure_notify_event_t&>(event).event;
    case XCB_DESTROY_NOTIFY:
      return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).event;
    default: return 0;
  }
}

// Takes the first read event for which wanted holds; null when there is none.
template <class Wanted>
EventPtr TakePending(Connection& connection, Wanted&& wanted) {
  const auto found = std::find_if(connection.pending.begin(), connection.pending.end(),
                                  [&](const EventPtr& e) { return wanted(*e); });
  if (found == connection.pending.end()) return nullptr;
  EventPtr event = std::move(*found);
  connection.pending.erase(found);
  return event;
}

// The pixel value of an RGB colour on a true-colour visual.
std::uint32_t PixelOf(const xcb_visualtype_t& visual, CColor c) {
  auto channel = [](std::uint32_t mask, std::uint8_t value) -> std::uint32_t {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint32_t max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
  };
  return channel(visual.red_mask, c.red) | channel(visual.green_mask, c.green) |
         channel(visual.blue_mask, c.blue);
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
  X11Surface(std::shared_ptr<Connection> connection, cairo_surface_t* target)
      : CairoSurface(target), connection_(std::move(connection)) {}
  void ClipTo(const CRect& area) { painter_.ClipTo(area); }
  ~X11Surface() override {
    painter_.Finish();
    xcb_flush(connection_->xcb);
  }

 private:
  std::shared_ptr<Connection> connection_;
};

// What a window whose server side is gone draws on.
class DiscardingSurface final : public Surface {
 public:
  void Line(CPoint, CPoint, CColor, bool) override {}
  void Fill(const CRect&, CColor) override {}
  void Text(const char*, const CRect&, const FontSpec&, CColor, const CColor*, TextAlign) override {
  }
  void Blit(const PlatformBitmap&, const CRect&, CPoint, const CColor*) override {}
};

class X11Window final : public NativeWindow {
 public:
  X11Window(std::shared_ptr<Connection> connection, xcb_window_t window, xcb_window_t root,
            xcb_visualtype_t* visual, int width, int height, WindowEvents& events)
      : connection_(std::move(connection)),
        c_(connection_->xcb),
        window_(window),
        root_(root),
        visual_(visual),
        width_(width),
        height_(height),
        events_(events) {
    connection_->windows[window_] = this;
  }

  ~X11Window() override {
    connection_->windows.erase(window_);
    if (alive_) {
      // Checked, so that a window that went with its parent answers here
      // rather than as an error event; and a round trip, so that the window
      // is gone from the server, for the host too, when this returns.
      XcbPtr<xcb_generic_error_t> ignored(
          xcb_request_check(c_, xcb_destroy_window_checked(c_, window_)));
    }
  }

  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  xcb_window_t id() const { return window_; }
  std::uintptr_t Handle() const override { return window_; }
  CursorKind cursor() const { return cursor_; }
  bool exposing() const { return exposing_; }

  std::unique_ptr<Surface> CreateSurface() override { return NewSurface(nullptr); }

  CPoint ScreenOrigin() override {
    if (!alive_) return {};
    XcbPtr<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, window_, root_, 0, 0), nullptr));
    if (reply == nullptr) {
      CheckConnection(*connection_);
      return {};
    }
    return {reply->dst_x, reply->dst_y};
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
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width_),
                                  static_cast<std::uint32_t>(height_)};
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c_);
    return true;
  }

  // Hosts on Linux size their own frame around the editor.
  bool ResizeWithAncestors(int width, int height) override { return Resize(width, height); }
  bool CanResizeAncestors() const override { return false; }

  void ProcessEvents() override;

  /// The connection broke: the window went with it.
  void ConnectionLost() {
    if (!alive_) return;
    alive_ = false;
    events_.OnDestroyed();
  }

  /// Handles one event of this window. The object may be gone when a
  /// handler of the toolkit returns, so nothing is touched after one.
  void Handle(const xcb_generic_event_t& event) {
    switch (TypeOf(event)) {
      case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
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
          // Drawn inside the exposure only, as a paint on Windows is: the
          // toolkit redraws whole views, and one that reaches out of the
          // exposure must not cover the views on it there, which stay as
          // they were drawn.
          auto surface = NewSurface(&exposed_);
          events_.OnPaint(*surface, exposed_);
        }
        break;
      }
      case XCB_BUTTON_PRESS: {
        static constexpr std::uint16_t kButtonMasks[] = {XCB_BUTTON_MASK_1, XCB_BUTTON_MASK_2,
                                                         XCB_BUTTON_MASK_3};
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        const CPoint where(e.event_x, e.event_y);
        if (e.detail >= XCB_BUTTON_INDEX_1 && e.detail <= XCB_BUTTON_INDEX_3) {
          WithStateOfEvent(StateOf(e.state | kButtonMasks[e.detail - XCB_BUTTON_INDEX_1]),
                           [&] { events_.OnMouseDown(where); });
        } else if (e.detail == XCB_BUTTON_INDEX_4 || e.detail == XCB_BUTTON_INDEX_5) {
          // One notch each, up and away from the user for 4; buttons 6 and
          // 7 turn sideways, which nothing takes.
          const float notches = e.detail == XCB_BUTTON_INDEX_4 ? 1.0f : -1.0f;
          WithStateOfEvent(StateOf(e.state), [&] { events_.OnWheel(where, notches); });
        }
        break;
      }
      case XCB_MOTION_NOTIFY: {
        // Only the latest position matters.
        ReadEvents(*connection_);
        EventPtr latest;
        while (EventPtr later = TakePending(*connection_, [&](const xcb_generic_event_t& e) {
                 return TypeOf(e) == XCB_MOTION_NOTIFY && WindowOf(e) == window_;
               })) {
          latest = std::move(later);
        }
        const auto& e =
            reinterpret_cast<const xcb_motion_notify_event_t&>(latest != nullptr ? *latest : event);
        const xcb_window_t id = window_;
        const std::shared_ptr<Connection> connection = connection_;
        events_.OnMouseMove({e.event_x, e.event_y});
        if (connection->windows.count(id) != 0) UpdateCursor();
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.window == window_) {
          width_ = std::max(1, static_cast<int>(e.width));
          height_ = std::max(1, static_cast<int>(e.height));
        }
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (e.window == window_ && alive_) {
          alive_ = false;
          events_.OnDestroyed();
        }
        break;
      }
      default: break;
    }
  }

 private:
  struct Pointer {
    int x = 0;
    int y = 0;
    std::uint16_t mask = 0;
  };

  static std::int32_t StateOf(std::uint16_t mask) {
    // The server applies the button mapping: button 1 is the logical left.
    static constexpr struct {
      std::uint16_t mask;
      std::int32_t bit;
    } kBits[] = {{XCB_BUTTON_MASK_1, kLButton},    {XCB_BUTTON_MASK_2, kMButton},
                 {XCB_BUTTON_MASK_3, kRButton},    {XCB_MOD_MASK_SHIFT, kShift},
                 {XCB_MOD_MASK_CONTROL, kControl}, {XCB_MOD_MASK_1, kAlt}};
    std::int32_t state = 0;
    for (const auto& b : kBits) {
      if ((mask & b.mask) != 0) state |= b.bit;
    }
    return state;
  }

  // Hands a press to the toolkit. The host lets us see it only at its next
  // idle, when a quick click may be over already; the toolkit polls the
  // buttons and keys to act on it, so for a moment they also read as they
  // were at the press. The window may be gone when deliver returns.
  template <class Deliver>
  void WithStateOfEvent(std::int32_t state, Deliver&& deliver) {
    pressState_ = state;
    pressGraceEnd_ = std::chrono::steady_clock::now() + kPressGrace;
    pressing_ = true;
    const xcb_window_t id = window_;
    const std::shared_ptr<Connection> connection = connection_;
    deliver();
    const auto it = connection->windows.find(id);
    if (it != connection->windows.end() && it->second == this) pressing_ = false;
  }

  // A surface on the window; with clip, drawing lands inside it only.
  std::unique_ptr<Surface> NewSurface(const CRect* clip) {
    CheckConnection(*connection_);
    if (!alive_) return std::make_unique<DiscardingSurface>();
    cairo_surface_t* target = cairo_xcb_surface_create(c_, window_, visual_, width_, height_);
    if (connection_->device == nullptr && cairo_surface_get_device(target) != nullptr) {
      connection_->device = cairo_device_reference(cairo_surface_get_device(target));
    }
    auto surface = std::make_unique<X11Surface>(connection_, target);
    cairo_surface_destroy(target);  // the surface's context holds it now
    if (clip != nullptr) surface->ClipTo(*clip);
    return surface;
  }

  Pointer QueryPointer() {
    Pointer p;
    if (!alive_) return p;
    XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, window_), nullptr));
    if (reply == nullptr) {
      CheckConnection(*connection_);
      return p;
    }
    // On another screen the position means nothing; the mask is still valid.
    if (reply->same_screen) {
      p.x = reply->win_x;
      p.y = reply->win_y;
    }
    p.mask = reply->mask;
    return p;
  }

  void UpdateCursor() {
    const CursorKind wanted = events_.CurrentCursor();
    if (wanted == cursor_ || !alive_) return;
    cursor_ = wanted;
    const std::uint32_t cursor =
        wanted == CursorKind::kHand ? connection_->hand : connection_->arrow;
    xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &cursor);
    xcb_flush(c_);
  }

  std::shared_ptr<Connection> connection_;
  xcb_connection_t* c_;
  xcb_window_t window_;
  xcb_window_t root_;
  xcb_visualtype_t* visual_;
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

void CheckConnection(Connection& connection) {
  if (connection.broken || !xcb_connection_has_error(connection.xcb)) return;
  connection.broken = true;
  connection.pending.clear();
  std::vector<xcb_window_t> ids;
  for (const auto& entry : connection.windows) ids.push_back(entry.first);
  for (const xcb_window_t id : ids) {
    const auto it = connection.windows.find(id);
    if (it != connection.windows.end()) it->second->ConnectionLost();
  }
}

void Dispatch(Connection& connection, const xcb_generic_event_t& event) {
  const auto it = connection.windows.find(WindowOf(event));
  if (it != connection.windows.end()) it->second->Handle(event);
}

// Enough for a burst of input; the rest waits for the next idle.
constexpr int kMaxEventsPerCall = 1000;

bool IsExpose(const xcb_generic_event_t& event) { return TypeOf(event) == XCB_EXPOSE; }

void X11Window::ProcessEvents() {
  // A handler may destroy this window; the connection stays while in use.
  const std::shared_ptr<Connection> connection = connection_;
  ReadEvents(*connection);
  if (connection->dispatching > 0) {
    // Inside a handler (a drag loop): paints only, input waits its turn.
    for (int i = 0; i < kMaxEventsPerCall; ++i) {
      EventPtr event = TakePending(*connection, IsExpose);
      if (event == nullptr) break;
      Dispatch(*connection, *event);
    }
    return;
  }
  ++connection->dispatching;
  // Events of every window of the connection are taken here and handed to
  // their own window.
  for (int i = 0; i < kMaxEventsPerCall; ++i) {
    if (connection->pending.empty()) ReadEvents(*connection);
    if (connection->pending.empty()) break;
    EventPtr event = std::move(connection->pending.front());
    connection->pending.pop_front();
    Dispatch(*connection, *event);
  }
  --connection->dispatching;
}

const X11Window& Cast(const NativeWindow& window) { return dynamic_cast<const X11Window&>(window); }

// The screen whose root is root, with the visual of that id; nulls when
// the connection has none.
std::pair<xcb_screen_t*, xcb_visualtype_t*> FindVisual(xcb_connection_t* c, xcb_window_t root,
                                                       xcb_visualid_t id) {
  for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem > 0; xcb_screen_next(&s)) {
    if (s.data->root != root) continue;
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == id) return {s.data, v.data};
      }
    }
  }
  return {nullptr, nullptr};
}

}  // namespace

std::unique_ptr<NativeWindow> CreateChildWindow(void* parent, int width, int height,
                                                WindowEvents& events) {
  const auto parentValue = reinterpret_cast<std::uintptr_t>(parent);
  // Window ids have 29 bits; anything else names no window.
  if (parentValue == 0 || parentValue > 0x1FFFFFFFu) return nullptr;
  const auto parentId = static_cast<xcb_window_t>(parentValue);
  std::shared_ptr<Connection> connection = AcquireConnection();
  if (connection == nullptr) return nullptr;
  xcb_connection_t* c = connection->xcb;
  // Asked with replies, so that a parent that is no window fails here, with
  // the errors ours.
  const auto attributesCookie = xcb_get_window_attributes(c, parentId);
  const auto geometryCookie = xcb_get_geometry(c, parentId);
  xcb_generic_error_t* error = nullptr;
  XcbPtr<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, attributesCookie, &error));
  std::free(error);
  error = nullptr;
  XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
  std::free(error);
  CheckConnection(*connection);
  if (attributes == nullptr || geometry == nullptr || connection->broken ||
      attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
    return nullptr;
  }
  const auto [screen, visual] = FindVisual(c, geometry->root, attributes->visual);
  if (screen == nullptr || visual == nullptr) return nullptr;
  width = std::max(1, width);
  height = std::max(1, height);
  // In the order of their mask bits.
  const std::uint32_t values[] = {
      visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ? PixelOf(*visual, kBackground)
                                                    : screen->white_pixel,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION |
          XCB_EVENT_MASK_STRUCTURE_NOTIFY,
      connection->arrow};
  const xcb_window_t window = xcb_generate_id(c);
  XcbPtr<xcb_generic_error_t> failed(xcb_request_check(
      c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window, parentId, 0, 0,
                                   static_cast<std::uint16_t>(std::min(width, 0xFFFF)),
                                   static_cast<std::uint16_t>(std::min(height, 0xFFFF)), 0,
                                   XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                   XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values)));
  if (failed != nullptr || xcb_connection_has_error(c)) return nullptr;
  auto result = std::make_unique<X11Window>(connection, window, geometry->root, visual, width,
                                            height, events);
  xcb_map_window(c, window);
  xcb_flush(c);
  return result;
}

void DispatchOnePaint() {
  const std::shared_ptr<Connection> connection = Current();
  if (connection == nullptr) return;
  ReadEvents(*connection);
  EventPtr event = TakePending(*connection, IsExpose);
  if (event == nullptr) return;
  const auto it = connection->windows.find(WindowOf(*event));
  if (it == connection->windows.end()) return;
  // One paint covers the whole exposure, which may come in several parts.
  X11Window* window = it->second;
  const xcb_window_t id = window->id();
  window->Handle(*event);
  while (connection->windows.count(id) != 0 && window->exposing()) {
    event = TakePending(*connection, [id](const xcb_generic_event_t& e) {
      return TypeOf(e) == XCB_EXPOSE && WindowOf(e) == id;
    });
    if (event == nullptr) break;
    window->Handle(*event);
  }
}

unsigned long WindowId(const NativeWindow& window) { return Cast(window).id(); }

CursorKind DefinedCursor(const NativeWindow& window) { return Cast(window).cursor(); }

}  // namespace panoravell::platform::x11
