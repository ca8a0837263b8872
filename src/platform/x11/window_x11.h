// The X11 child window behind NativeWindow. The windows of the process share
// one XCB connection, opened with the first window; a connection that breaks
// (the editor's client killed) takes its windows with it, and the next
// window opens a new one.
#pragma once

#include <memory>

#include "platform/window.h"

namespace panoravell::platform::x11 {

/// A child window of the X11 window whose id is parent; null when there is no
/// display or parent is not a window.
std::unique_ptr<NativeWindow> CreateChildWindow(void* parent, int width, int height,
                                                WindowEvents& events);
/// Handles one waiting exposure of a window of this process, if there is one.
void DispatchOnePaint();

/// The X11 window id of a window made here (tests read the screen through it).
unsigned long WindowId(const NativeWindow& window);
/// The cursor last defined on a window made here.
CursorKind DefinedCursor(const NativeWindow& window);

}  // namespace panoravell::platform::x11
