// The toolkit on a real Win32 window: a frame with the plug-in's invert switch
// and a bitmap knob from its DLL, clicked and dragged with injected input.
// Needs a display for Wine's window driver; skipped without one. The DLL's
// path is the first argument.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/gdi_win32.h"
#include "recording_editor.h"
#include "toolkit/Controls.h"
#include "toolkit/Frame.h"

namespace panoravell {
namespace {

std::string gDllPath;

constexpr int kParentX = 40;
constexpr int kParentY = 30;
constexpr std::int32_t kToggleTag = 1;
constexpr std::int32_t kKnobTag = 2;
// The invert switch: two states of 32 x 9 stacked, off above on.
constexpr int kSwitchId = 135;
const CRect kToggle(10, 10, 42, 19);
// The knob strip: 63 pictures of 78 x 78, value 0 at the top.
constexpr int kStripId = 122;
constexpr int kPictures = 63;
constexpr int kPicture = 78;
const CRect kKnob(60, 10, 60 + kPicture, 10 + kPicture);
const CRect kFrame(0, 0, 160, 100);

using Clock = std::chrono::steady_clock;

// Nothing waits longer than this: a lost message fails the test instead of
// hanging the run.
constexpr auto kPatience = std::chrono::seconds(2);

using Effect = testing::RecordingEffect;
using Listener = testing::RecordingListener;

// A picture's pixels as 0x00RRGGBB, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

Pixels ReadBitmap(HBITMAP bitmap) {
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  Pixels p;
  p.width = info.bmWidth;
  p.height = info.bmHeight;
  p.rgb.resize(static_cast<size_t>(p.width * p.height));
  BITMAPINFO want{};
  want.bmiHeader.biSize = sizeof want.bmiHeader;
  want.bmiHeader.biWidth = p.width;
  want.bmiHeader.biHeight = -p.height;  // top-down
  want.bmiHeader.biPlanes = 1;
  want.bmiHeader.biBitCount = 32;
  want.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(p.height), p.rgb.data(), &want,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != p.height) p.rgb.assign(p.rgb.size(), 0xff000000u);  // matches no screen pixel
  for (std::uint32_t& v : p.rgb) v &= 0xffffffu;
  return p;
}

// A bitmap of the plug-in's resources, and its pixels as loaded.
CBitmap* LoadFromDll(HMODULE module, int id, Pixels& pixels) {
  HBITMAP handle = LoadBitmapA(module, MAKEINTRESOURCEA(id));
  if (handle == nullptr) return nullptr;
  pixels = ReadBitmap(handle);
  return new CBitmap(std::make_unique<platform::win32::GdiBitmap>(handle), id);
}

class Editor : public testing::ScriptedEditor {
 public:
  Editor(Effect* effect, Listener* listener, CBitmap* switchStates, CBitmap* strip)
      : ScriptedEditor(effect), listener_(listener), switch_(switchStates), strip_(strip) {}

  VstInt32 open(void* parent) override {
    CGuiEditor::open(parent);
    frame_ = new CEditorFrame(kFrame, parent, this);
    toggle = new CToggleButton(kToggle, listener_, kToggleTag, switch_);
    frame_->addView(toggle);
    knob = new CBitmapKnob(kKnob, listener_, kKnobTag, kPictures, kPicture, strip_);
    knob->setValue(0.2f);
    frame_->addView(knob);
    frame_->setOpen(true);
    frame_->setDirty(true);
    return 1;
  }

  CToggleButton* toggle = nullptr;
  CBitmapKnob* knob = nullptr;

 private:
  Listener* listener_;
  CBitmap* switch_;
  CBitmap* strip_;
};

// One top-level window for the whole run: Wine waits up to two seconds for
// each top-level window it takes off an X display without a window manager.
HWND Parent() {
  static const HWND parent = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PanoravellEditorTestHost";
    if (RegisterClassA(&wc) == 0) return HWND{};
    return CreateWindowExA(0, wc.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, kParentX, kParentY,
                           200, 120, nullptr, nullptr, wc.hInstance, nullptr);
  }();
  return parent;
}

void Mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

class Win32Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Parent() == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    module_ = LoadLibraryA(gDllPath.c_str());
    ASSERT_NE(module_, nullptr) << gDllPath;
    switch_ = LoadFromDll(module_, kSwitchId, switchPixels_);
    strip_ = LoadFromDll(module_, kStripId, stripPixels_);
    ASSERT_NE(switch_, nullptr);
    ASSERT_NE(strip_, nullptr);
    ASSERT_EQ(switch_->getWidth(), 32);
    ASSERT_EQ(switch_->getHeight(), 18);
    ASSERT_EQ(strip_->getWidth(), kPicture);
    ASSERT_EQ(strip_->getHeight(), kPictures * kPicture);

    // Away from the editor until a test clicks.
    SetCursorPos(kParentX + 190, kParentY + 110);
    effect_ = std::make_unique<Effect>();
    editor_ = new Editor(effect_.get(), &listener_, switch_, strip_);
    editor_->setKnobMode(2);  // linear dragging
    editor_->open(Parent());
    ASSERT_NE(editor_->getFrame()->window(), nullptr);
    window_ = GetWindow(Parent(), GW_CHILD);
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    if (editor_ != nullptr) editor_->close();
    effect_.reset();  // the effect deletes its editor
    if (switch_ != nullptr) switch_->release();
    if (strip_ != nullptr) strip_->release();
    if (module_ != nullptr) FreeLibrary(module_);
    // The next test starts with the pointer up whatever happened here.
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) Mouse(MOUSEEVENTF_LEFTUP);
  }

  // Hands over waiting messages and lets the editor redraw, until done holds.
  bool IdleUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      editor_->idle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  POINT Screen(CPoint p) const {
    RECT r{};
    GetWindowRect(window_, &r);
    return POINT{r.left + p.h, r.top + p.v};
  }
  void MoveTo(CPoint p) {
    const POINT s = Screen(p);
    SetCursorPos(s.x, s.y);
  }

  // Pixels of the window that differ from the picture at (left, top) of
  // source; the first one is described in where.
  int Differences(const CRect& area, const Pixels& source, int top, std::string& where) {
    platform::win32::GdiOffscreen shot(area.width(), area.height());
    if (!shot.valid()) {
      where = "no offscreen copy";
      return area.width() * area.height();
    }
    HDC dc = GetDC(window_);
    BitBlt(shot.gdi().dc(), 0, 0, area.width(), area.height(), dc, area.left, area.top, SRCCOPY);
    ReleaseDC(window_, dc);
    int count = 0;
    for (int y = 0; y < area.height(); ++y) {
      for (int x = 0; x < area.width(); ++x) {
        const CColor c = shot.Pixel(x, y);
        const std::uint32_t seen = (std::uint32_t{c.red} << 16) | (c.green << 8) | c.blue;
        const std::uint32_t wanted = source.at(x, top + y);
        if (seen == wanted) continue;
        if (count++ == 0) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d,%d): %06x instead of %06x", x, y,
                        static_cast<unsigned>(seen), static_cast<unsigned>(wanted));
          where = text;
        }
      }
    }
    return count;
  }
  bool Shows(const CRect& area, const Pixels& source, int top) {
    std::string where;
    return Differences(area, source, top, where) == 0;
  }
  std::string Describe(const CRect& area, const Pixels& source, int top) {
    std::string where;
    const int count = Differences(area, source, top, where);
    return std::to_string(count) + " pixels differ, first at " + where;
  }

  bool ToggleShows(bool on) { return Shows(kToggle, switchPixels_, on ? 9 : 0); }
  bool KnobShows(int picture) { return Shows(kKnob, stripPixels_, picture * kPicture); }

  HMODULE module_ = nullptr;
  CBitmap* switch_ = nullptr;
  CBitmap* strip_ = nullptr;
  Pixels switchPixels_;
  Pixels stripPixels_;
  Listener listener_;
  std::unique_ptr<Effect> effect_;
  Editor* editor_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(Win32Editor, ToggleClickSwitchesTheButtonOnScreen) {
  ASSERT_TRUE(IdleUntil([&] { return ToggleShows(false); }))
      << "never painted: " << Describe(kToggle, switchPixels_, 0);
  MoveTo(CPoint(kToggle.left + 5, kToggle.top + 4));
  // The button reads the live state: it must still be down when the
  // message arrives.
  Mouse(MOUSEEVENTF_LEFTDOWN);
  const bool reported = IdleUntil([&] { return !listener_.changes.empty(); });
  Mouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(reported) << "the click never reached the button";
  IdleUntil([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; });
  EXPECT_EQ(listener_.changes, (std::vector<std::pair<std::int32_t, float>>{{kToggleTag, 1.0f}}));
  EXPECT_EQ(editor_->toggle->getValue(), 1.0f);
  EXPECT_TRUE(effect_->edits.empty());
  EXPECT_TRUE(IdleUntil([&] { return ToggleShows(true); }))
      << "the lower half, rows 9 to 17: " << Describe(kToggle, switchPixels_, 9);
}

TEST_F(Win32Editor, KnobFollowsADragAndShowsItsPicture) {
  // 0.2 of 62 steps: picture 12.
  ASSERT_TRUE(IdleUntil([&] { return KnobShows(12); }))
      << "never painted: " << Describe(kKnob, stripPixels_, 12 * kPicture);
  const CPoint start(kKnob.left + 39, kKnob.top + 60);
  for (int i = 1; i <= 6; ++i) {
    editor_->script.push_back([this, start, i] { MoveTo(CPoint(start.h, start.v - 5 * i)); });
  }
  editor_->script.push_back([] { Mouse(MOUSEEVENTF_LEFTUP); });
  MoveTo(start);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(IdleUntil([&] { return effect_->edits.size() == 2; })) << "the drag did not end";
  EXPECT_EQ(effect_->edits, (std::vector<int>{kKnobTag + 100, -(kKnobTag + 100)}));
  EXPECT_TRUE(editor_->script.empty());
  // Linear mode: 200 pixels span the range, so 30 pixels up add 0.15.
  EXPECT_NEAR(editor_->knob->getValue(), 0.35f, 1e-4f);
  ASSERT_FALSE(listener_.changes.empty());
  EXPECT_EQ(listener_.changes.back().second, editor_->knob->getValue());
  float previous = 0.2f;
  for (const auto& [tag, value] : listener_.changes) {
    EXPECT_EQ(tag, kKnobTag);
    EXPECT_GT(value, previous);
    previous = value;
  }
  // 0.35 of 62 steps: picture 21.
  EXPECT_TRUE(IdleUntil([&] { return KnobShows(21); }))
      << Describe(kKnob, stripPixels_, 21 * kPicture);
  EXPECT_EQ(editor_->toggle->getValue(), 0.0f);
  EXPECT_TRUE(ToggleShows(false)) << "the drag touched only the knob";
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) return 2;
  panoravell::gDllPath = argv[1];
  // CMake hands over a Unix path; Wine shows the Unix root as drive Z:.
  if (!panoravell::gDllPath.empty() && panoravell::gDllPath[0] == '/') {
    for (char& c : panoravell::gDllPath) {
      if (c == '/') c = '\\';
    }
    panoravell::gDllPath = "Z:" + panoravell::gDllPath;
  }
  return RUN_ALL_TESTS();
}
