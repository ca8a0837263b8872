#include "platform/window.h"

namespace panoravell::platform {

/// The running platform's services; one definition per platform.
System& PlatformSystem();

namespace {

System* gTestSystem = nullptr;

}  // namespace

System& CurrentSystem() { return gTestSystem != nullptr ? *gTestSystem : PlatformSystem(); }

void SetSystemForTesting(System* system) { gTestSystem = system; }

}  // namespace panoravell::platform
