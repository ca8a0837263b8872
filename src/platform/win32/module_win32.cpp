#include <windows.h>

#include "platform/module.h"

namespace {

// Written by the loader's calls to DllMain, read by the toolkit when it
// registers its window class and loads its bitmaps.
HINSTANCE gInstance = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
  gInstance = instance;
  return TRUE;
}

namespace panoravell::platform {

void* ModuleHandle() { return gInstance; }

std::string ModulePath() {
  if (gInstance == nullptr) return {};
  char path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(gInstance, path, sizeof path);
  // Zero is failure; a full buffer means the path was cut short.
  if (length == 0 || length >= sizeof path) return {};
  return std::string(path, length);
}

}  // namespace panoravell::platform
