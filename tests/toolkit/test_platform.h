// A platform for the toolkit's tests: a clock the test moves, windows whose
// mouse follows a script, and surfaces that record what was drawn.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace panoravell::testing {

struct DrawOp {
  enum Kind { kLine, kFill, kText, kBlit };
  explicit DrawOp(Kind kind) : kind(kind) {}
  Kind kind;
  CPoint from;
  CPoint to;
  CRect rect;
  CColor colour;
  std::string text;
  CPoint source;
  bool keyed = false;
  CColor key;
  int bitmapWidth = 0;
  int bitmapHeight = 0;
  bool opaque = false;
  platform::FontSpec font;
  platform::TextAlign align = platform::TextAlign::kLeft;
};

class RecordingSurface : public platform::Surface {
 public:
  explicit RecordingSurface(std::vector<DrawOp>& log) : log_(log) {}
  void Line(CPoint from, CPoint to, CColor colour, bool) override {
    DrawOp op(DrawOp::kLine);
    op.from = from;
    op.to = to;
    op.colour = colour;
    log_.push_back(op);
  }
  void Fill(const CRect& area, CColor colour) override {
    DrawOp op(DrawOp::kFill);
    op.rect = area;
    op.colour = colour;
    log_.push_back(op);
  }
  void Text(const char* text, const CRect& box, const platform::FontSpec& font, CColor colour,
            const CColor* background, platform::TextAlign align) override {
    DrawOp op(DrawOp::kText);
    op.text = text;
    op.rect = box;
    op.font = font;
    op.colour = colour;
    op.opaque = background != nullptr;
    op.align = align;
    log_.push_back(op);
  }
  void Blit(const platform::PlatformBitmap& bitmap, const CRect& destination, CPoint source,
            const CColor* key) override {
    DrawOp op(DrawOp::kBlit);
    op.rect = destination;
    op.source = source;
    op.keyed = key != nullptr;
    if (key != nullptr) op.key = *key;
    op.bitmapWidth = bitmap.width();
    op.bitmapHeight = bitmap.height();
    log_.push_back(op);
  }

 private:
  std::vector<DrawOp>& log_;
};

class FakeBitmap : public platform::PlatformBitmap {
 public:
  FakeBitmap(int width, int height) : width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }

 private:
  int width_;
  int height_;
};

struct MouseStep {
  std::int32_t buttons;
  CPoint where;
};

class FakeWindow : public platform::NativeWindow {
 public:
  std::uintptr_t Handle() const override { return reinterpret_cast<std::uintptr_t>(this); }
  FakeWindow(platform::WindowEvents& events, std::vector<DrawOp>& log, int width, int height)
      : events(events), log(log), width(width), height(height) {}
  std::unique_ptr<platform::Surface> CreateSurface() override {
    ++surfaces;
    return std::make_unique<RecordingSurface>(log);
  }
  CPoint ScreenOrigin() override { return CPoint(100, 200); }
  /// Each read of the pointer moves the script on by one step.
  CPoint PointerPosition() override {
    if (step + 1 < script.size()) ++step;
    return script.empty() ? CPoint() : script[step].where;
  }
  std::int32_t MouseState() override { return script.empty() ? 0 : script[step].buttons; }
  bool Resize(int w, int h) override {
    width = w;
    height = h;
    ++resizes;
    return true;
  }
  bool ResizeWithAncestors(int w, int h) override {
    width = w;
    height = h;
    ++ancestorResizes;
    return true;
  }
  void ProcessEvents() override {}

  /// Starts a mouse script at its first step.
  void Script(std::vector<MouseStep> steps) {
    script = std::move(steps);
    step = 0;
  }

  platform::WindowEvents& events;
  std::vector<DrawOp>& log;
  int width;
  int height;
  int surfaces = 0;
  int resizes = 0;
  int ancestorResizes = 0;
  std::vector<MouseStep> script;
  size_t step = 0;
};

class TestSystem : public platform::System {
 public:
  TestSystem() { platform::SetSystemForTesting(this); }
  ~TestSystem() override { platform::SetSystemForTesting(nullptr); }

  std::uint32_t TickCount() override { return now; }
  void Sleep(int milliseconds) override {
    sleeps.push_back(milliseconds);
    now += static_cast<std::uint32_t>(milliseconds);
  }
  void DispatchOnePaint() override { ++paintDispatches; }
  std::unique_ptr<platform::NativeWindow> CreateChildWindow(
      void* parent, int width, int height, platform::WindowEvents& events) override {
    if (parent == nullptr || parent == notAWindow) return nullptr;
    auto window = std::make_unique<FakeWindow>(events, log, width, height);
    lastWindow = window.get();
    return window;
  }
  std::unique_ptr<platform::PlatformBitmap> LoadBitmap(int id) override {
    if (failingBitmap == id) throw std::runtime_error("no memory for the bitmap");
    const auto found = bitmaps.find(id);
    if (found == bitmaps.end()) return nullptr;
    return std::make_unique<FakeBitmap>(found->second.first, found->second.second);
  }

  bool OpenWebAddress(const char* address) override {
    openedAddresses.push_back(address != nullptr ? address : "");
    return true;
  }

  std::uint32_t now = 1000;
  std::vector<int> sleeps;
  int paintDispatches = 0;
  std::vector<DrawOp> log;
  FakeWindow* lastWindow = nullptr;
  /// Resource id to width and height.
  std::map<int, std::pair<int, int>> bitmaps;
  /// Loading this id throws, as a failed allocation would.
  int failingBitmap = -1;
  /// A parent the platform finds to be no window.
  const void* notAWindow = nullptr;
  std::vector<std::string> openedAddresses;
};

}  // namespace panoravell::testing
