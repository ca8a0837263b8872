// The editor command: the plug-in's editor in a window of the tool's own,
// hosted the way a Linux VST 2.x host does it, with the demo signal running
// through the effect in real time so that the meters move.
#pragma once

#include <functional>
#include <ostream>

#include "cli_args.h"

namespace panoravell::tool {

/// With options.screenshot_dir empty: shows the editor until the user closes
/// the window. Otherwise drives the editor on a private virtual display and
/// writes front.png, front-panel.png, back.png and back-panel.png there.
/// stop_requested is polled while the editor runs; when it turns true the
/// editor is closed and Interrupted thrown. Throws std::runtime_error
/// (EditorUnavailable without a display).
void RunEditorSession(const Options& options, std::ostream& out,
                      const std::function<bool()>& stop_requested);

}  // namespace panoravell::tool
