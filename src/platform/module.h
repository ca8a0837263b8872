// The loaded plug-in module, as the rest of the library needs to find it:
// the toolkit loads its bitmaps and registers its window class through it.
#pragma once

#include <string>

namespace panoravell::platform {

/// The platform's handle of the plug-in module (the instance handle on
/// Windows); null before the library's start-up hook has run.
void* ModuleHandle();

/// The file the plug-in module was loaded from; empty when unknown.
std::string ModulePath();

}  // namespace panoravell::platform
