// What the editor costs the host's user-interface thread per idle call: with
// nothing changing (the common case: it should do next to nothing), after a
// parameter change (one knob redrawn), and with the meters fed every block.
// Drawing goes to an offscreen image through the platform's real surface,
// with the real artwork; there is no window and no display.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/StereoEditor.h"
#include "formats/vst2/Stereo.h"
#include "formats/vst2/Vst2Editor.h"
#include "platform/window.h"

namespace {

using namespace panoravell;

/// Draws onto the window's image.
class ForwardingSurface : public platform::Surface {
 public:
  explicit ForwardingSurface(platform::Surface& target) : target_(target) {}
  void Line(CPoint from, CPoint to, CColor colour, bool dotted) override {
    target_.Line(from, to, colour, dotted);
  }
  void Fill(const CRect& area, CColor colour) override { target_.Fill(area, colour); }
  void Text(const char* text, const CRect& box, const platform::FontSpec& font, CColor colour,
            const CColor* background, platform::TextAlign align) override {
    target_.Text(text, box, font, colour, background, align);
  }
  void Blit(const platform::PlatformBitmap& bitmap, const CRect& destination, CPoint source,
            const CColor* key) override {
    target_.Blit(bitmap, destination, source, key);
  }

 private:
  platform::Surface& target_;
};

class OffscreenWindow : public platform::NativeWindow {
 public:
  std::uintptr_t Handle() const override { return reinterpret_cast<std::uintptr_t>(this); }
  explicit OffscreenWindow(platform::WindowEvents& events)
      : events(events), image(platform::CreateOffscreenSurface(450, 189)) {}
  std::unique_ptr<platform::Surface> CreateSurface() override {
    return std::make_unique<ForwardingSurface>(*image);
  }
  CPoint ScreenOrigin() override { return {}; }
  CPoint PointerPosition() override { return {}; }
  std::int32_t MouseState() override { return 0; }
  bool Resize(int, int) override { return true; }
  bool ResizeWithAncestors(int, int) override { return true; }
  void ProcessEvents() override {}

  platform::WindowEvents& events;
  std::unique_ptr<platform::OffscreenSurface> image;
};

/// The platform's own clock and artwork, with offscreen windows.
class OffscreenSystem : public platform::System {
 public:
  OffscreenSystem() : real_(platform::CurrentSystem()) { platform::SetSystemForTesting(this); }
  ~OffscreenSystem() override { platform::SetSystemForTesting(nullptr); }
  std::uint32_t TickCount() override { return real_.TickCount(); }
  void Sleep(int milliseconds) override { real_.Sleep(milliseconds); }
  void DispatchOnePaint() override {}
  std::unique_ptr<platform::NativeWindow> CreateChildWindow(
      void*, int, int, platform::WindowEvents& events) override {
    auto window = std::make_unique<OffscreenWindow>(events);
    last = window.get();
    return window;
  }
  std::unique_ptr<platform::PlatformBitmap> LoadBitmap(int id) override {
    return real_.LoadBitmap(id);
  }
  OffscreenWindow* last = nullptr;

 private:
  platform::System& real_;
};

int gParent = 0;

/// An open editor whose window has had its first paint.
struct OpenEditor {
  OpenEditor() : effect(nullptr, CreateVst2Editor) {
    editor = &static_cast<Vst2Editor*>(effect.getEditor())->editor();
    editor->open(&gParent);
    std::unique_ptr<platform::Surface> surface = system.last->CreateSurface();
    system.last->events.OnPaint(*surface, CRect(0, 0, 450, 189));
    editor->idle();
  }
  ~OpenEditor() { editor->close(); }
  OffscreenSystem system;
  AStereo effect;
  StereoEditor* editor = nullptr;
};

void IdleNothingChanged(benchmark::State& state) {
  OpenEditor open;
  for (auto _ : state) open.editor->idle();
}

void IdleAfterAParameterChange(benchmark::State& state) {
  OpenEditor open;
  float value = 0.0f;
  for (auto _ : state) {
    value = value > 0.5f ? 0.0f : 1.0f;
    open.editor->setParameter(kParamWidth, value);
    open.editor->idle();
  }
}

void IdleWithMetersMoving(benchmark::State& state) {
  OpenEditor open;
  float level = 0.0f;
  for (auto _ : state) {
    level = level > 0.5f ? 0.05f : 1.0f;
    open.editor->SetOutputLevels(level, level, 0.2f);
    open.editor->idle();
  }
}

BENCHMARK(IdleNothingChanged);
BENCHMARK(IdleAfterAParameterChange);
BENCHMARK(IdleWithMetersMoving);

}  // namespace

BENCHMARK_MAIN();
