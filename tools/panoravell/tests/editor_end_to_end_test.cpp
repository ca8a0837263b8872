// The editor command run as a user would: the pictures it takes on a virtual
// display of its own, the window it opens on a display (a private Xvfb here,
// so that no desktop is disturbed) and how it ends.
#include <cairo.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "editor_host.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace panoravell::tool {
namespace {

using std::chrono::seconds;

bool XvfbInstalled() {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (access((std::filesystem::path(dir.empty() ? "." : dir) / "Xvfb").c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return false;
}

/// The tool's environment for a run: cairo and fontconfig keep font data
/// for the life of the process (the editor's text is drawn with them), which
/// the leak checker of a sanitizer build is told.
Environment ForTool(const TempDir& scratch, Environment environment) {
  const std::string suppressions = scratch / "lsan-suppressions";
  std::ofstream(suppressions) << "leak:libfontconfig.so\n";
  environment.emplace_back("LSAN_OPTIONS",
                           "suppressions=" + suppressions + ":print_suppressions=0");
  return environment;
}

struct Png {
  explicit Png(const std::string& path)
      : surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;

  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  std::uint32_t At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }

  cairo_surface_t* surface;
};

/// The share of pixels that differ between a and b within the face, the
/// first 276 columns, leaving out the rectangle skip (left, top, right, bottom).
double ShareDifferent(const Png& a, const Png& b, const int (&skip)[4] = {0, 0, 0, 0}) {
  int different = 0;
  int compared = 0;
  for (int y = 0; y < 189; ++y) {
    for (int x = 0; x < 276; ++x) {
      if (x >= skip[0] && x < skip[2] && y >= skip[1] && y < skip[3]) continue;
      ++compared;
      different += a.At(x, y) != b.At(x, y) ? 1 : 0;
    }
  }
  return static_cast<double>(different) / compared;
}

TEST(EditorCommand, ScreenshotsTheFourFacesOnAPrivateDisplay) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  TempDir dir;
  TempDir scratch;
  const std::string shots = dir / "shots";
  const std::string settings = dir / "settings";
  std::filesystem::create_directory(settings);
  // No display of the caller's: the tool brings its own. The user's settings
  // are not the pictures' business.
  const Result run = FinishTool(
      scratch,
      StartTool(scratch, {"editor", "--screenshot", shots, "--plugin", PANORAVELL_PLUGIN_PATH},
                ForTool(scratch, {{"DISPLAY", std::nullopt},
                                  {"PANORAVELL_PLUGIN", std::nullopt},
                                  {"XDG_CONFIG_HOME", settings}})),
      seconds(120));
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.status, 0) << run.err;

  const struct {
    const char* file;
    int width;
  } faces[] = {
      {"front.png", 288}, {"front-panel.png", 450}, {"back.png", 283}, {"back-panel.png", 450}};
  for (const auto& face : faces) {
    SCOPED_TRACE(face.file);
    const std::string path = (std::filesystem::path(shots) / face.file).string();
    EXPECT_NE(run.out.find(path), std::string::npos) << run.out;
    const Png png(path);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.width(), face.width);
    EXPECT_EQ(png.height(), 189);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shots),
                          std::filesystem::directory_iterator()),
            4);

  EXPECT_TRUE(std::filesystem::is_empty(settings));

  const Png front((std::filesystem::path(shots) / "front.png").string());
  const Png front_panel((std::filesystem::path(shots) / "front-panel.png").string());
  const Png back((std::filesystem::path(shots) / "back.png").string());
  const Png back_panel((std::filesystem::path(shots) / "back-panel.png").string());
  EXPECT_GT(ShareDifferent(front, back), 0.5);
  EXPECT_GT(ShareDifferent(front_panel, back_panel), 0.5);
  // Opening the panel leaves the face as it was, but for the meters and the
  // panel arrow, which the panel turns off.
  EXPECT_LT(ShareDifferent(front, front_panel, {236, 0, 276, 189}), 0.01);
  EXPECT_LT(ShareDifferent(back, back_panel, {262, 0, 276, 20}), 0.01);
}

TEST(EditorCommand, WithoutADisplaySaysSoInOneLine) {
  TempDir scratch;
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"DISPLAY unset", std::nullopt},
      {"DISPLAY empty", ""},
      {"no server there", ":65534"},
  };
  for (const auto& [what, display] : cases) {
    SCOPED_TRACE(what);
    const Result run =
        RunTool(scratch, {"editor", "--plugin", PANORAVELL_PLUGIN_PATH}, {{"DISPLAY", display}});
    ASSERT_FALSE(run.timed_out);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("panoravell: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("display"), std::string::npos) << run.err;
  }
}

/// The tool's window on a display of the test's own.
class EditorWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    // The tool's windows come and go while the test looks at them.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    server_ = StartPrivateDisplay(std::chrono::seconds(10));
    display_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(display_, nullptr);
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  /// With settings of the test's own: the user's are none of its business.
  pid_t Start() {
    return StartTool(scratch_, {"editor", "--plugin", PANORAVELL_PLUGIN_PATH},
                     ForTool(scratch_, {{"DISPLAY", server_->Name()},
                                        {"XDG_CONFIG_HOME", settings_.path().string()}}));
  }

  /// The tool's top-level window once it shows, or 0 after ten seconds.
  Window AwaitWindow() {
    const auto end = std::chrono::steady_clock::now() + seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
      Window found = 0;
      for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display_, children[i], &name) && name != nullptr) {
          if (std::string(name) == "Panoravell" &&
              XGetWindowAttributes(display_, children[i], &attributes) &&
              attributes.map_state == IsViewable) {
            found = children[i];
          }
          XFree(name);
        }
      }
      if (children != nullptr) XFree(children);
      if (found != 0) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  std::unique_ptr<PrivateDisplay> server_;
  Display* display_ = nullptr;
  TempDir scratch_;
  TempDir settings_;
};

TEST_F(EditorWindow, HoldsTheEditorAtItsSizeAndEndsWhenClosed) {
  const pid_t pid = Start();
  const Window window = AwaitWindow();
  if (window == 0) {
    kill(pid, SIGKILL);
    FAIL() << FinishTool(scratch_, pid).err;
  }
  // The editor asks for the width of the face it opens on (the front, or
  // the back with the monthly news prompt), the panel closed; the window
  // follows and holds that size.
  XWindowAttributes attributes{};
  const auto end = std::chrono::steady_clock::now() + seconds(10);
  auto followed = [&] {
    return XGetWindowAttributes(display_, window, &attributes) &&
           (attributes.width == 288 || attributes.width == 283);
  };
  while (!followed() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(attributes.width == 288 || attributes.width == 283) << attributes.width;
  EXPECT_EQ(attributes.height, 189);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display_, window, &hints, &supplied));
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, attributes.width);
  EXPECT_EQ(hints.max_width, attributes.width);
  EXPECT_EQ(hints.min_height, 189);
  EXPECT_EQ(hints.max_height, 189);

  // What a window manager sends when the user closes the window.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &close);
  XFlush(display_);
  const Result run = FinishTool(scratch_, pid, seconds(20));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("close the window to quit"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(EditorWindow, CtrlCClosesTheEditorAndEnds) {
  const pid_t pid = Start();
  const bool shown = AwaitWindow() != 0;
  // Let the editor idle and the audio run for a moment first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  const Result run = FinishTool(scratch_, pid, seconds(20));
  ASSERT_TRUE(shown) << run.err;
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err, "panoravell: interrupted\n");
}

}  // namespace
}  // namespace panoravell::tool
