// The editor's native child window inside the host's window, and the
// operating-system services around it. The toolkit sees only these
// interfaces; each platform implements them in its own folder.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/geometry.h"
#include "platform/surface.h"

namespace panoravell::platform {

enum class CursorKind { kArrow, kHand };

/// What a native window reports to the toolkit. All calls come on the thread
/// that owns the window.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  /// The platform asks for the window's contents inside update; the surface
  /// draws there only.
  virtual void OnPaint(Surface& surface, const CRect& update) = 0;
  virtual void OnMouseDown(CPoint where) = 0;
  virtual void OnMouseMove(CPoint where) = 0;
  /// The wheel turned by notches (positive: away from the user) with the
  /// pointer at where; MouseState gives the keys held at the turn while this
  /// runs. True when the toolkit took the turn; one it did not take goes on
  /// to the host's window where the platform passes such turns up.
  virtual bool OnWheel(CPoint where, float notches) = 0;
  /// The cursor the pointer should show over the window now.
  virtual CursorKind CurrentCursor() = 0;
  /// Dropped files (type 0: data is an array of count file names) or text
  /// (type 1: data is a one-element array holding the text).
  virtual bool OnDrop(void** data, std::int32_t count, std::int32_t type, CPoint where) = 0;
  /// The platform destroyed the window (for example with its parent).
  virtual void OnDestroyed() = 0;
};

class NativeWindow {
 public:
  /// Destroys the window; no event arrives afterwards.
  virtual ~NativeWindow() = default;
  /// A surface drawing onto the window now, outside a paint.
  virtual std::unique_ptr<Surface> CreateSurface() = 0;
  /// The window as the platform names it (X11: its window id; Windows: its
  /// HWND), for hosts that embed it by that name.
  virtual std::uintptr_t Handle() const = 0;
  /// The window's top-left corner in screen coordinates.
  virtual CPoint ScreenOrigin() = 0;
  /// The pointer, relative to the window's top-left corner.
  virtual CPoint PointerPosition() = 0;
  /// Live mouse buttons and modifier keys (kLButton...kAlt); the left button
  /// is the logical one, so swapped buttons are honoured.
  virtual std::int32_t MouseState() = 0;
  /// Resizes the window alone, keeping its position.
  virtual bool Resize(int width, int height) = 0;
  /// Resizes the window and, where the host gives no help, the windows that
  /// hold it, so that the new size shows.
  virtual bool ResizeWithAncestors(int width, int height) = 0;
  /// False where the host's windows are not ours to resize (X11: the host's
  /// frame belongs to another client's window manager protocol); the host
  /// is then always asked to resize instead.
  virtual bool CanResizeAncestors() const { return true; }
  /// Delivers events that are waiting for the window (platforms that do not
  /// call the toolkit by themselves deliver them here, at idle).
  virtual void ProcessEvents() = 0;
};

/// The operating-system services the toolkit uses. Tests substitute their own.
class System {
 public:
  virtual ~System() = default;
  /// Milliseconds, wrapping at 2^32.
  virtual std::uint32_t TickCount() = 0;
  virtual void Sleep(int milliseconds) = 0;
  /// Removes one waiting paint request of this thread, if any, and handles it.
  virtual void DispatchOnePaint() = 0;
  /// A child window in parent (a host window); null when parent is null,
  /// names no window, or the window cannot be made. Neither this nor any
  /// later call on the window ends the process or replaces a process-wide
  /// handler of the window system (the host's).
  virtual std::unique_ptr<NativeWindow> CreateChildWindow(void* parent, int width, int height,
                                                          WindowEvents& events) = 0;
  /// A bitmap of the plug-in's resources by id; null when there is none.
  virtual std::unique_ptr<PlatformBitmap> LoadBitmap(int id) = 0;
  /// The size of a resource bitmap, without keeping its pixels; false (and
  /// 0 x 0) when there is none. The base loads the bitmap to measure it.
  virtual bool BitmapSize(int id, int& width, int& height);
  /// Asks the desktop to open a web address; false when that could not start.
  virtual bool OpenWebAddress(const char* address);
};

/// The platform's services, or the ones a test put in place.
System& CurrentSystem();
/// Puts services in place for a test; null restores the platform's.
void SetSystemForTesting(System* system);

/// Builds a bitmap from top-down rows of R, G, B bytes (tests, generated art).
std::unique_ptr<PlatformBitmap> CreateBitmapFromPixels(int width, int height,
                                                       const std::uint8_t* rgb);
/// An offscreen image of the given size, filled black.
std::unique_ptr<OffscreenSurface> CreateOffscreenSurface(int width, int height);

}  // namespace panoravell::platform
