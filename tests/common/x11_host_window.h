// The window a host would embed the editor in, for the tests on an X
// display, and what they read of the editor's window inside it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <string>

namespace panoravell::testing {

/// The test display ($DISPLAY) with the XTest extension the tests drive the
/// pointer through; null, with the reason to skip in why, where there is none.
inline Display* OpenDisplayWithXTest(std::string& why) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = "DISPLAY is not set";
    return nullptr;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    why = std::string("cannot open display ") + name;
    return nullptr;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    why = "the display has no XTest";
    return nullptr;
  }
  return display;
}

/// A mapped top-level window at (x, y) that no window manager moves or
/// decorates, synced with the server.
inline Window MakeHostWindow(Display* display, int x, int y, unsigned width, unsigned height) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  return window;
}

/// The parent's one child, or 0 when it has none or several.
inline Window OnlyChild(Display* display, Window parent) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, parent, &root, &up, &children, &count);
  const Window child = count == 1 ? children[0] : 0;
  if (children != nullptr) XFree(children);
  return child;
}

/// The window's width, or 0 for no window.
inline int WindowWidth(Display* display, Window window) {
  XWindowAttributes attributes{};
  return window != 0 && XGetWindowAttributes(display, window, &attributes) ? attributes.width : 0;
}

}  // namespace panoravell::testing
