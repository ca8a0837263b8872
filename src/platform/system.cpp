#include "platform/window.h"

#include "platform/shell.h"

namespace panoravell::platform {

/// The running platform's services; one definition per platform.
System& PlatformSystem();

namespace {

System* gTestSystem = nullptr;

}  // namespace

System& CurrentSystem() { return gTestSystem != nullptr ? *gTestSystem : PlatformSystem(); }

void SetSystemForTesting(System* system) { gTestSystem = system; }

bool System::OpenWebAddress(const char* address) { return platform::OpenWebAddress(address); }

}  // namespace panoravell::platform
