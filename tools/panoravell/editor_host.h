// The windowing side of the editor command: a top-level window of the tool's
// own to hold the plug-in's editor, a private virtual X server for unattended
// pictures, and PNG output. Linux implements it on X11 (editor_host_x11.cpp);
// elsewhere every entry point throws EditorUnavailable.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace panoravell::tool {

/// The editor cannot be shown here (no display, no X11 on this platform).
class EditorUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A picture of a window: rows top to bottom, 0xRRGGBB per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

/// The window a host gives the plug-in's editor. All calls on one thread.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  /// What effEditOpen takes as its parent: the native window id in a void*.
  virtual void* NativeHandle() const = 0;
  /// Sets the size of the window's inside; the user cannot change it.
  virtual void SetSize(int width, int height) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  /// Puts the window on the screen.
  virtual void Show() = 0;
  /// Handles the events that are waiting; false once the user closed the window.
  virtual bool HandleEvents() = 0;
  /// Returns when an event arrives, a signal interrupts, or timeout passes.
  virtual void WaitForEvents(std::chrono::milliseconds timeout) = 0;
  /// What the window shows now, the editor inside it included; empty when it
  /// cannot be read (not on the screen).
  virtual Picture Capture() = 0;
  /// Synthetic pointer input, as a user's: move to a point of the window and
  /// press or release the left button there.
  virtual void MovePointer(int x, int y) = 0;
  virtual void SetButton(bool down) = 0;
};

/// Opens a hidden window of the given size on the display named (empty: the
/// one DISPLAY names). Throws EditorUnavailable when there is no display.
std::unique_ptr<HostWindow> OpenHostWindow(const std::string& display, const std::string& title,
                                           int width, int height);

/// A virtual X server of the tool's own, stopped when this goes.
class PrivateDisplay {
 public:
  virtual ~PrivateDisplay() = default;
  /// The display's name, e.g. ":3".
  virtual const std::string& Name() const = 0;
};

/// Starts Xvfb on a free display number and waits until it accepts clients.
/// Throws std::runtime_error when it cannot be started within timeout.
std::unique_ptr<PrivateDisplay> StartPrivateDisplay(std::chrono::milliseconds timeout);

/// Writes picture as a PNG file. Throws std::runtime_error.
void WritePng(const Picture& picture, const std::string& path);

}  // namespace panoravell::tool
