// Handing a web address to the desktop, for the editor's link to the maker's
// site. Which browser opens, and whether one does, is the desktop's business.
#pragma once

namespace panoravell::platform {

/// Asks the desktop to open address, normally in the user's web browser.
/// Called on the editor's (the host's UI) thread; returns within a few
/// milliseconds and leaves nothing behind in the host process. Answers false
/// when the request could not even be started, and for a null or empty address
/// or one that starts with '-' (the opener could read it as an option).
bool OpenWebAddress(const char* address) noexcept;

}  // namespace panoravell::platform
