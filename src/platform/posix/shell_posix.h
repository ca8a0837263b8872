// The opener behind OpenWebAddress on Linux, with the program as a parameter
// so that tests can put a script of their own in xdg-open's place.
#pragma once

namespace panoravell::platform::posix {

/// OpenWebAddress with program started instead of xdg-open: an absolute path,
/// or a name looked up in PATH's absolute directories. address becomes the
/// program's one argument.
bool OpenWebAddressWith(const char* program, const char* address) noexcept;

}  // namespace panoravell::platform::posix
