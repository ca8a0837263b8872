// Opening a web address on Windows: the shell hands it to the default browser.
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "platform/shell.h"

namespace panoravell::platform {

bool OpenWebAddress(const char* address) noexcept {
  if (address == nullptr || address[0] == '\0' || address[0] == '-') return false;
  const HINSTANCE result = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  // Not a handle: a number, above 32 on success and an error code otherwise.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace panoravell::platform
