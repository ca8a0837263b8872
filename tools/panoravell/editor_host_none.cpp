// The editor command where the tool has no X11: every entry point says so.
#include "editor_host.h"

namespace panoravell::tool {
namespace {

[[noreturn]] void Unavailable() {
  throw EditorUnavailable("the editor command needs Linux with X11");
}

}  // namespace

std::unique_ptr<HostWindow> OpenHostWindow(const std::string&, const std::string&, int, int) {
  Unavailable();
}

std::unique_ptr<PrivateDisplay> StartPrivateDisplay(std::chrono::milliseconds) { Unavailable(); }

void WritePng(const Picture&, const std::string&) { Unavailable(); }

}  // namespace panoravell::tool
