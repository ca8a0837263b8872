#include <cerrno>
#include <ctime>

#include "platform/cairo/surface_cairo.h"
#include "platform/x11/window_x11.h"

namespace panoravell::platform {
namespace {

class X11System final : public System {
 public:
  std::uint32_t TickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
  }

  void Sleep(int milliseconds) override {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  void DispatchOnePaint() override { x11::DispatchOnePaint(); }

  std::unique_ptr<NativeWindow> CreateChildWindow(void* parent, int width, int height,
                                                  WindowEvents& events) override {
    return x11::CreateChildWindow(parent, width, height, events);
  }

  std::unique_ptr<PlatformBitmap> LoadBitmap(int id) override {
    return cairo_gui::LoadEmbeddedBitmap(id);
  }

  bool BitmapSize(int id, int& width, int& height) override {
    return cairo_gui::EmbeddedBitmapSize(id, width, height);
  }
};

}  // namespace

System& PlatformSystem() {
  static X11System system;
  return system;
}

}  // namespace panoravell::platform
