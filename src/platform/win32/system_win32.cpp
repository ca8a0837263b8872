// The Windows services behind the toolkit: clock, paint dispatch, the
// editor's window and the DLL's bitmaps.
#include "platform/win32/gdi_win32.h"

namespace panoravell::platform {
namespace {

class Win32System final : public System {
 public:
  std::uint32_t TickCount() override { return GetTickCount(); }
  void Sleep(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }
  void DispatchOnePaint() override {
    MSG message;
    if (PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&message);
  }
  std::unique_ptr<NativeWindow> CreateChildWindow(void* parent, int width, int height,
                                                  WindowEvents& events) override {
    return win32::CreateWin32Window(static_cast<HWND>(parent), width, height, events);
  }
  std::unique_ptr<PlatformBitmap> LoadBitmap(int id) override {
    return win32::LoadResourceBitmap(id);
  }
  bool BitmapSize(int id, int& width, int& height) override {
    return win32::ResourceBitmapSize(id, width, height);
  }
};

}  // namespace

System& PlatformSystem() {
  static Win32System system;
  return system;
}

}  // namespace panoravell::platform
