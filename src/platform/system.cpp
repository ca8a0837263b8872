#include "platform/window.h"

#include "platform/shell.h"
#include "platform/surface.h"

namespace panoravell::platform {

/// The running platform's services; one definition per platform.
System& PlatformSystem();

namespace {

System* gTestSystem = nullptr;

}  // namespace

System& CurrentSystem() { return gTestSystem != nullptr ? *gTestSystem : PlatformSystem(); }

void SetSystemForTesting(System* system) { gTestSystem = system; }

bool System::OpenWebAddress(const char* address) { return platform::OpenWebAddress(address); }

bool System::BitmapSize(int id, int& width, int& height) {
  const std::unique_ptr<PlatformBitmap> bitmap = LoadBitmap(id);
  width = bitmap != nullptr ? bitmap->width() : 0;
  height = bitmap != nullptr ? bitmap->height() : 0;
  return bitmap != nullptr;
}

}  // namespace panoravell::platform
