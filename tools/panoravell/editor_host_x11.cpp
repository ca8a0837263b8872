// The editor command's windowing on X11: the host's top-level window, Xvfb
// as a private display, XTest for the pointer and cairo for PNG files.
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "editor_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace panoravell::tool {
namespace {

/// The plug-in may keep its own connection to the same server and installs
/// its error handler over ours; it passes on the errors of other connections.
int OnXError(Display* /*display*/, XErrorEvent* /*error*/) {
  // A failed request shows in its own result (a null image, a false status);
  // the default handler would end the process instead.
  return 0;
}

int OnXIOError(Display* /*display*/) {
  // Xlib ends the process after this returns; say why in the tool's words.
  std::fprintf(stderr, "panoravell: lost the connection to the X display\n");
  std::_Exit(1);
}

void InstallErrorHandlers() {
  static const bool installed = [] {
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    return true;
  }();
  (void)installed;
}

/// 8 bits of the channel that mask selects in an image or visual pixel.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

class X11HostWindow final : public HostWindow {
 public:
  X11HostWindow(Display* display, Window window, int width, int height)
      : display_(display), window_(window), width_(width), height_(height) {
    delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    XSetWMProtocols(display_, window_, &delete_, 1);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    has_xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
    FixSize();
  }

  ~X11HostWindow() override {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  X11HostWindow(const X11HostWindow&) = delete;
  X11HostWindow& operator=(const X11HostWindow&) = delete;

  void* NativeHandle() const override {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_));
  }

  void SetSize(int width, int height) override {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    FixSize();
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  void Show() override {
    XMapRaised(display_, window_);
    XFlush(display_);
  }

  bool HandleEvents() override {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols_ &&
          static_cast<Atom>(event.xclient.data.l[0]) == delete_) {
        closed_ = true;
      } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
        closed_ = true;
      }
    }
    return !closed_;
  }

  void WaitForEvents(std::chrono::milliseconds timeout) override {
    if (XPending(display_) > 0) return;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    // EINTR (Ctrl+C) simply ends the wait; the caller looks at why.
    poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout.count())));
  }

  Picture Capture() override {
    Picture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes) ||
        attributes.map_state != IsViewable) {
      return picture;
    }
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    // The image's masks are those of the window's visual.
    const unsigned long red = attributes.visual->red_mask;
    const unsigned long green = attributes.visual->green_mask;
    const unsigned long blue = attributes.visual->blue_mask;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.reserve(static_cast<std::size_t>(image->width) *
                           static_cast<std::size_t>(image->height));
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        picture.pixels.push_back(Channel(pixel, red) << 16 | Channel(pixel, green) << 8 |
                                 Channel(pixel, blue));
      }
    }
    XDestroyImage(image);
    return picture;
  }

  void MovePointer(int x, int y) override {
    RequireXTest();
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    XFlush(display_);
  }

  void SetButton(bool down) override {
    RequireXTest();
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XFlush(display_);
  }

 private:
  void RequireXTest() const {
    if (!has_xtest_) throw std::runtime_error("the X display has no XTest extension");
  }

  /// The window is as large as the editor asks, never what the user drags.
  void FixSize() {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width_;
    hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
  }

  Display* display_;
  Window window_;
  int width_;
  int height_;
  Atom delete_ = 0;
  Atom protocols_ = 0;
  bool has_xtest_ = false;
  bool closed_ = false;
};

class XvfbDisplay final : public PrivateDisplay {
 public:
  XvfbDisplay(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
  ~XvfbDisplay() override { Stop(pid_); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& Name() const override { return name_; }

  /// Ends the server, politely first; returns its wait status.
  static int Stop(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

 private:
  pid_t pid_;
  std::string name_;
};

/// The line of the server's log that says why it stopped.
std::string ServerComplaint(int log) {
  if (log < 0) return {};
  char text[8192];
  const ssize_t n = pread(log, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  const std::string_view all(text, static_cast<std::size_t>(n));
  std::string_view rest = all;
  if (const auto fatal = all.find("Fatal server error:"); fatal != std::string_view::npos) {
    rest = all.substr(fatal + std::strlen("Fatal server error:"));
  }
  // The first line with something on it.
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
      return std::string(line.substr(line.find_first_not_of(" \t\r")));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

std::unique_ptr<HostWindow> OpenHostWindow(const std::string& display_name,
                                           const std::string& title, int width, int height) {
  std::string name = display_name;
  if (name.empty()) {
    const char* env = std::getenv("DISPLAY");
    if (env == nullptr || *env == '\0') {
      throw EditorUnavailable(
          "no X display: DISPLAY is not set (the editor needs an X11 desktop; "
          "'panoravell editor --screenshot DIR' needs none)");
    }
    name = env;
  }
  InstallErrorHandlers();
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) throw EditorUnavailable("cannot open the X display '" + name + "'");

  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask = StructureNotifyMask;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWBackPixel | CWEventMask, &attributes);
  if (window == 0) {
    XCloseDisplay(display);
    throw std::runtime_error("cannot create a window on '" + name + "'");
  }
  XStoreName(display, window, title.c_str());
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XClassHint class_hint{};
  std::string res_name = "panoravell";
  std::string res_class = "Panoravell";
  class_hint.res_name = res_name.data();
  class_hint.res_class = res_class.data();
  XSetClassHint(display, window, &class_hint);
  auto host = std::make_unique<X11HostWindow>(display, window, width, height);
  XSync(display, False);
  return host;
}

std::unique_ptr<PrivateDisplay> StartPrivateDisplay(std::chrono::milliseconds timeout) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(errno));
  }
  // The server's messages, kept for a failure report.
  const int log = memfd_create("xvfb-log", MFD_CLOEXEC);
  // Everything the child needs is made before the fork.
  const std::string fd_text = std::to_string(ready[1]);
  const char* const argv[] = {"Xvfb",       "-displayfd", fd_text.c_str(), "-screen",  "0",
                              "640x480x24", "-nolisten",  "tcp",           "-noreset", nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group keeps a Ctrl+C at the terminal away from it (the
    // tool stops it after closing the editor); it dies with the tool.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(log >= 0 ? log : null, STDERR_FILENO);
    fcntl(ready[1], F_SETFD, 0);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(ready[1]);
  if (pid < 0) {
    const int error = errno;
    close(ready[0]);
    if (log >= 0) close(log);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(error));
  }

  // Xvfb writes the display number and a newline once it accepts clients.
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool complete = false;
  while (!complete) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ready[0], POLLIN, 0};
    const int polled = poll(&fd, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char chunk[32];
    const ssize_t n = read(ready[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server went away
    reply.append(chunk, static_cast<std::size_t>(n));
    complete = reply.find('\n') != std::string::npos;
  }
  close(ready[0]);

  int number = -1;
  if (complete) {
    char* end = nullptr;
    const long value = std::strtol(reply.c_str(), &end, 10);
    if (end != reply.c_str() && value >= 0) number = static_cast<int>(value);
  }
  if (number < 0) {
    const int status = XvfbDisplay::Stop(pid);
    std::string why;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      why = "Xvfb was not found (install the xvfb package)";
    } else if (!complete && std::chrono::steady_clock::now() >= deadline) {
      why = "Xvfb did not start within " + std::to_string(timeout.count() / 1000) + " s";
    } else {
      why = "Xvfb failed to start";
      if (const std::string complaint = ServerComplaint(log); !complaint.empty()) {
        why += ": " + complaint;
      }
    }
    if (log >= 0) close(log);
    throw std::runtime_error(why);
  }
  if (log >= 0) close(log);
  std::string name(1, ':');
  name += std::to_string(number);
  return std::make_unique<XvfbDisplay>(pid, std::move(name));
}

void WritePng(const Picture& picture, const std::string& path) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
      // RGB24 keeps each pixel as a native-endian 0x00RRGGBB word.
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < picture.width; ++x) row[x] = picture.At(x, y);
    }
    cairo_surface_mark_dirty(surface);
    status = cairo_surface_write_to_png(surface, path.c_str());
  }
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
  }
}

}  // namespace panoravell::tool
