// The toolkit on a real X11 window: a frame with a toggle button and a knob,
// clicked and dragged with XTest. Skipped when no display can be opened.
#include <gtest/gtest.h>

#include "bounded_wait.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/x11/window_x11.h"
#include "recording_editor.h"
#include "toolkit/Controls.h"
#include "toolkit/Frame.h"
#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace panoravell {
namespace {

constexpr CColor kOff{200, 0, 0, 0};
constexpr CColor kOn{0, 180, 0, 0};
constexpr int kParentX = 40;
constexpr int kParentY = 30;
const CRect kToggle(100, 20, 130, 60);
const CRect kKnob(20, 20, 60, 60);

using Effect = testing::RecordingHost;
using Listener = testing::RecordingListener;

// The two states stacked, each the button's size: off above, on below.
CBitmap* ToggleBitmap() {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 80; ++y) {
    const CColor c = y < 40 ? kOff : kOn;
    for (int x = 0; x < 30; ++x) rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return new CBitmap(platform::CreateBitmapFromPixels(30, 80, rgb.data()));
}

class Editor : public testing::ScriptedEditor {
 public:
  Editor(Effect* effect, Listener* listener) : ScriptedEditor(effect), listener_(listener) {}

  std::int32_t open(void* parent) override {
    CGuiEditor::open(parent);
    frame_ = new CEditorFrame(CRect(0, 0, 200, 100), parent, this);
    CBitmap* bitmap = ToggleBitmap();
    toggle = new CToggleButton(kToggle, listener_, 1, bitmap);
    bitmap->release();
    frame_->addView(toggle);
    knob = new CKnob(kKnob, listener_, 0, nullptr, nullptr);
    knob->setValue(0.2f);
    frame_->addView(knob);
    frame_->setOpen(true);
    frame_->setDirty(true);
    idle();
    return 1;
  }

  CToggleButton* toggle = nullptr;
  CKnob* knob = nullptr;

 private:
  Listener* listener_;
};

using testing::Within2s;

class X11Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "DISPLAY is not set";
    Within2s([&] { display_ = XOpenDisplay(nullptr); }, [&] { return display_ != nullptr; });
    if (display_ == nullptr) GTEST_SKIP() << "cannot open display " << name;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      GTEST_SKIP() << "the display has no XTest";
    }
    parent_ = testing::MakeHostWindow(display_, kParentX, kParentY, 200, 100);
    effect_ = std::make_unique<Effect>();
    editor_ = new Editor(effect_.get(), &listener_);
    editor_->setKnobMode(2);  // linear dragging
    editor_->open(reinterpret_cast<void*>(parent_));
    ASSERT_NE(editor_->getFrame()->window(), nullptr);
  }

  void TearDown() override {
    if (editor_ != nullptr) editor_->close();
    delete editor_;
    editor_ = nullptr;
    effect_.reset();
    if (display_ != nullptr) {
      XDestroyWindow(display_, parent_);
      XCloseDisplay(display_);
    }
  }

  void MoveTo(CPoint p) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), kParentX + p.h, kParentY + p.v,
                         CurrentTime);
    XSync(display_, False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }

  CColor ScreenPixel(CPoint p) {
    platform::NativeWindow* window = editor_->getFrame()->window();
    window->MouseState();  // a round trip: the editor's drawing is done
    XImage* image =
        XGetImage(display_, platform::x11::WindowId(*window), p.h, p.v, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return CColor{1, 2, 3, 0};
    const unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return CColor{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 0};
  }

  bool IdleUntil(const std::function<bool()>& done) {
    return Within2s([&] { editor_->idle(); }, done);
  }

  // Where the toggle button shows its state.
  const CPoint probe_{kToggle.left + 10, kToggle.top + 15};

  Display* display_ = nullptr;
  Window parent_ = 0;
  Listener listener_;
  std::unique_ptr<Effect> effect_;
  Editor* editor_ = nullptr;
};

TEST_F(X11Editor, ToggleClickSwitchesTheButtonOnScreen) {
  ASSERT_TRUE(IdleUntil([&] { return ScreenPixel(probe_) == kOff; })) << "never painted";
  MoveTo(CPoint(kToggle.left + 5, kToggle.top + 5));
  Button(true);
  Button(false);
  ASSERT_TRUE(IdleUntil([&] { return !listener_.changes.empty(); }));
  EXPECT_EQ(listener_.changes.back(), (std::pair<std::int32_t, float>(1, 1.0f)));
  EXPECT_TRUE(IdleUntil([&] { return ScreenPixel(probe_) == kOn; }));
}

TEST_F(X11Editor, KnobFollowsADragUntilTheButtonIsReleased) {
  ASSERT_TRUE(IdleUntil([&] { return ScreenPixel(probe_) == kOff; })) << "never painted";
  const CPoint start(40, 50);
  for (int i = 1; i <= 6; ++i) {
    editor_->script.push_back([this, start, i] { MoveTo(CPoint(start.h, start.v - 5 * i)); });
  }
  editor_->script.push_back([this] { Button(false); });
  MoveTo(start);
  Button(true);
  ASSERT_TRUE(IdleUntil([&] { return effect_->edits.size() == 2; })) << "the drag did not end";
  EXPECT_EQ(effect_->edits, (std::vector<int>{100, -100}));
  EXPECT_TRUE(editor_->script.empty());
  // Linear mode: 200 pixels span the range, so 30 pixels up add 0.15.
  ASSERT_FALSE(listener_.changes.empty());
  EXPECT_NEAR(editor_->knob->getValue(), 0.35f, 1e-4f);
  float previous = 0.0f;
  for (const auto& [tag, value] : listener_.changes) {
    EXPECT_EQ(tag, 0);
    EXPECT_GE(value, previous);
    previous = value;
  }
}

}  // namespace
}  // namespace panoravell
