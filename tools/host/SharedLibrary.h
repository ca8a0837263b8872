// Opening a shared library and finding a symbol in it, one implementation per
// platform (loader_posix.cpp, loader_win32.cpp).
#pragma once

#include <string>

namespace panoravell::host {

/// Null, with a one-line reason in error, when the library cannot be opened.
void* OpenSharedLibrary(const std::string& path, std::string& error);
void* SharedLibrarySymbol(void* library, const char* name);
void CloseSharedLibrary(void* library);

}  // namespace panoravell::host
