#include "editor_session.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "commands.h"
#include "demo_signal.h"
#include "editor_host.h"
#include "effect_session.h"

namespace fs = std::filesystem;

namespace panoravell::tool {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kSampleRate = 44100.0;
constexpr int kBlockFrames = 512;
/// effEditIdle about thirty times a second, as hosts call it.
constexpr milliseconds kIdlePeriod{33};
/// Requests beyond this are no editor's.
constexpr int kMaxWindowSide = 8192;

constexpr auto kServerStartLimit = std::chrono::seconds(10);
/// The whole unattended run, the server's start included.
constexpr auto kScreenshotLimit = std::chrono::seconds(60);

VstIntPtr PANORAVELL_CALLBACK EditorHost(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float /*opt*/) {
  switch (opcode) {
    case audioMasterVersion: return kHostVersion;
    case audioMasterCanDo:
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? 1
                                                                                             : 0;
    case audioMasterSizeWindow: {
      // Only the editor asks, on the thread that runs the window.
      auto* window = static_cast<HostWindow*>(Effect::HostData(effect));
      if (window == nullptr || index <= 0 || value <= 0 || index > kMaxWindowSide ||
          value > kMaxWindowSide) {
        return 0;
      }
      window->SetSize(index, static_cast<int>(value));
      return 1;
    }
    case audioMasterBeginEdit:
    case audioMasterEndEdit: return 1;
    case audioMasterIdle:
    case audioMasterAutomate:
    default: return 0;
  }
}

/// Plays the demo signal through the effect on a thread of its own, one block
/// at a time at the pace of the clock, over and over; the output goes nowhere.
class DemoPlayer {
 public:
  DemoPlayer(Effect& effect, StereoBuffer signal) : effect_(effect), signal_(std::move(signal)) {
    effect_.Resume(signal_.sample_rate, kBlockFrames);
    // Ctrl+C is for the window's thread, which stops this one.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      effect_.Suspend();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  ~DemoPlayer() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
    effect_.Suspend();
  }

  DemoPlayer(const DemoPlayer&) = delete;
  DemoPlayer& operator=(const DemoPlayer&) = delete;

 private:
  void Run() {
    std::vector<float> in_left(kBlockFrames);
    std::vector<float> in_right(kBlockFrames);
    std::vector<float> out_left(kBlockFrames);
    std::vector<float> out_right(kBlockFrames);
    float* inputs[] = {in_left.data(), in_right.data()};
    float* outputs[] = {out_left.data(), out_right.data()};
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kBlockFrames / signal_.sample_rate));
    const std::size_t length = signal_.left.size();
    std::size_t position = 0;
    auto due = Clock::now();
    while (!stop_.load(std::memory_order_relaxed)) {
      for (int i = 0; i < kBlockFrames; ++i) {
        in_left[i] = signal_.left[position];
        in_right[i] = signal_.right[position];
        position = position + 1 == length ? 0 : position + 1;
      }
      effect_.Process(inputs, outputs, kBlockFrames);
      due += period;
      const auto now = Clock::now();
      // After a stall, carry on from now rather than rush to catch up.
      if (now - due > milliseconds(250)) due = now;
      std::this_thread::sleep_until(due);
    }
  }

  Effect& effect_;
  const StereoBuffer signal_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void RunUntilClosed(Effect& effect, HostWindow& window, std::ostream& out,
                    const std::function<bool()>& stop_requested) {
  out << "Editor open; close the window to quit.\n";
  out.flush();
  auto next_idle = Clock::now();
  for (;;) {
    if (!window.HandleEvents()) return;
    if (stop_requested()) throw Interrupted();
    const auto now = Clock::now();
    if (now >= next_idle) {
      effect.IdleEditor();
      next_idle += kIdlePeriod;
      if (next_idle < now) next_idle = now + kIdlePeriod;
    }
    window.WaitForEvents(std::chrono::ceil<milliseconds>(next_idle - Clock::now()));
  }
}

/// Colours of the picture within columns [left, right), counted up to limit.
std::size_t CountColours(const Picture& picture, int left, int right, std::size_t limit) {
  std::unordered_set<std::uint32_t> colours;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = std::max(0, left); x < std::min(right, picture.width); ++x) {
      colours.insert(picture.At(x, y));
      if (colours.size() >= limit) return limit;
    }
  }
  return colours.size();
}

/// The share of pixels that differ between a and b where both have pixels.
double ShareChanged(const Picture& a, const Picture& b) {
  const int width = std::min(a.width, b.width);
  const int height = std::min(a.height, b.height);
  if (width <= 0 || height <= 0) return 1.0;
  std::size_t changed = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) changed += a.At(x, y) != b.At(x, y) ? 1 : 0;
  }
  return static_cast<double>(changed) / (static_cast<double>(width) * height);
}

/// A window the editor has painted shows its artwork; one waiting for its
/// paint shows a colour or two.
bool Painted(const Picture& picture, int left, int right) {
  constexpr std::size_t kArtworkColours = 16;
  return CountColours(picture, left, right, kArtworkColours) >= kArtworkColours;
}

/// What a click is expected to do to the window.
enum class Change { kNone, kAltered, kWider, kNarrower, kTurned };

bool Shows(Change change, const Picture& before, const Picture& now) {
  switch (change) {
    case Change::kNone: return Painted(now, 0, now.width);
    case Change::kAltered:
      return now.width == before.width && ShareChanged(before, now) > 0.002 &&
             Painted(now, 0, now.width);
    case Change::kWider: return now.width > before.width && Painted(now, before.width, now.width);
    case Change::kNarrower: return now.width < before.width && Painted(now, 0, now.width);
    case Change::kTurned: return ShareChanged(before, now) > 0.5 && Painted(now, 0, now.width);
  }
  return false;
}

/// Drives the open editor with the pointer and waits for what it shows,
/// idling it all the while; everything ends by one deadline.
class EditorDriver {
 public:
  EditorDriver(Effect& effect, HostWindow& window, Clock::time_point deadline,
               const std::function<bool()>& stop_requested)
      : effect_(effect), window_(window), deadline_(deadline), stop_requested_(stop_requested) {}

  /// Handles the window's events and idles the editor for duration.
  void Run(Clock::duration duration) {
    const auto end = Clock::now() + duration;
    for (;;) {
      if (stop_requested_()) throw Interrupted();
      if (!window_.HandleEvents()) throw std::runtime_error("the editor's window was closed");
      const auto now = Clock::now();
      if (now >= deadline_) {
        throw std::runtime_error("the editor did not show " + awaited_ + " within " +
                                 std::to_string(kScreenshotLimit.count()) + " s");
      }
      if (now >= next_idle_) {
        effect_.IdleEditor();
        next_idle_ = std::max(next_idle_ + kIdlePeriod, now);
      }
      if (now >= end) return;
      window_.WaitForEvents(std::chrono::ceil<milliseconds>(std::min(end, next_idle_) - now));
    }
  }

  void Click(int x, int y) {
    window_.MovePointer(x, y);
    Run(milliseconds(60));
    // Held a moment, as a hand would; the editor acts on the press.
    window_.SetButton(true);
    Run(milliseconds(100));
    window_.SetButton(false);
  }

  /// The window's picture once it shows change against before and holds still
  /// (the meters aside): a face is built at once, but the exposures of a
  /// resized window arrive later.
  Picture Await(const std::string& what, Change change, const Picture& before) {
    awaited_ = what;
    for (;;) {
      Run(kIdlePeriod);
      const Picture seen = window_.Capture();
      if (seen.empty() || !Shows(change, before, seen)) continue;
      Run(milliseconds(300));
      const Picture first = window_.Capture();
      Run(milliseconds(100));
      Picture second = window_.Capture();
      if (first.empty() || second.empty() || first.width != second.width ||
          first.height != second.height || !Shows(change, before, second)) {
        continue;
      }
      if (ShareChanged(first, second) < 0.02) return second;
    }
  }

 private:
  Effect& effect_;
  HostWindow& window_;
  const Clock::time_point deadline_;
  const std::function<bool()>& stop_requested_;
  Clock::time_point next_idle_ = Clock::now();
  std::string awaited_ = "its face";
};

struct Shot {
  const char* file;  ///< empty: a step on the way, not kept
  const char* what;
  int x;  ///< where to click first; x < 0: no click
  int y;
  Change change;
};

/// The tour of the faces, in the editor's own geometry: the front's panel
/// arrow, the panel's close arrow, the product logo, the back's panel arrow
/// and the back picture away from the link.
constexpr Shot kTour[] = {
    {"front-panel.png", "the front with its panel open", 267, 10, Change::kWider},
    {"", "the front with its panel closed again", 445, 10, Change::kNarrower},
    {"back.png", "the back", 130, 25, Change::kTurned},
    {"back-panel.png", "the back with its panel open", 272, 10, Change::kWider},
    {"", "the front again", 20, 100, Change::kTurned},
};

/// The front with the panel closed; the back is narrower.
constexpr int kFrontWidth = 288;
/// The "[here]" of the monthly news prompt, which declines the news without
/// a connection, and a point of the back picture that turns to the front.
constexpr int kDeclineX = 96;
constexpr int kDeclineY = 115;
constexpr int kBackX = 20;
constexpr int kBackY = 100;

void TakeScreenshots(Effect& effect, HostWindow& window, const fs::path& dir,
                     Clock::time_point deadline, std::ostream& out,
                     const std::function<bool()>& stop_requested) {
  EditorDriver driver(effect, window, deadline, stop_requested);
  Picture last = driver.Await("its first face", Change::kNone, {});
  if (last.width != kFrontWidth) {
    // The editor opened on its monthly news prompt (the plug-in's settings
    // are new for this run): decline it, so that nothing is fetched, and
    // turn from the thank-you text to the front.
    driver.Click(kDeclineX, kDeclineY);
    last = driver.Await("its answer to the news prompt", Change::kAltered, last);
    driver.Click(kBackX, kBackY);
    last = driver.Await("the front", Change::kTurned, last);
    if (last.width != kFrontWidth) {
      throw std::runtime_error("the editor opened on a face that is not its front");
    }
  }
  std::vector<std::pair<std::string, Picture>> kept{{"front.png", last}};
  for (const Shot& shot : kTour) {
    driver.Click(shot.x, shot.y);
    last = driver.Await(shot.what, shot.change, last);
    if (*shot.file != '\0') kept.emplace_back(shot.file, last);
  }
  effect.CloseEditor();
  for (const auto& [file, picture] : kept) {
    const std::string path = (dir / file).string();
    WritePng(picture, path);
    out << path << " (" << picture.width << "x" << picture.height << ")\n";
  }
}

/// A settings folder of the run's own for the plug-in, removed afterwards:
/// the pictures do not depend on what the user's editor remembers, and the
/// run leaves the user's settings as they were.
class PrivateSettings {
 public:
  PrivateSettings() {
    std::string pattern = (fs::temp_directory_path() / "panoravell-settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a settings folder in " +
                               fs::temp_directory_path().string());
    }
    path_ = pattern;
    setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~PrivateSettings() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

 private:
  fs::path path_;
};

}  // namespace

void RunEditorSession(const Options& options, std::ostream& out,
                      const std::function<bool()>& stop_requested) {
  const bool unattended = !options.screenshot_dir.empty();
  const auto deadline = Clock::now() + kScreenshotLimit;
  const fs::path dir(options.screenshot_dir);

  // Torn down in reverse: the audio stops, the editor closes, the effect
  // goes, then the window, the module, the private server and settings.
  std::unique_ptr<PrivateSettings> settings;
  std::unique_ptr<PrivateDisplay> server;
  std::string display;
  if (unattended) {
    settings = std::make_unique<PrivateSettings>();
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
      throw std::runtime_error("cannot create " + options.screenshot_dir + ": " + error.message());
    }
    server = StartPrivateDisplay(kServerStartLimit);
    display = server->Name();
    // The plug-in opens its own connection, to the display DISPLAY names.
    setenv("DISPLAY", display.c_str(), 1);
  }
  // The window comes first so that a missing display is the first thing said.
  const std::unique_ptr<HostWindow> window = OpenHostWindow(display, "Panoravell", 1, 1);
  const auto module = LoadPlugin(ResolvePluginPath(options.plugin_path));
  Effect effect(module, &EditorHost);
  if (!effect.HasEditor()) throw std::runtime_error("the plug-in has no editor");
  if (effect.NumInputs() != 2 || effect.NumOutputs() != 2) {
    throw std::runtime_error("the plug-in is not a stereo effect");
  }
  int width = 0;
  int height = 0;
  if (!effect.EditorSize(width, height) || width > kMaxWindowSide || height > kMaxWindowSide) {
    throw std::runtime_error("the plug-in reports no usable editor size");
  }
  window->SetSize(width, height);
  effect.SetHostData(window.get());

  DemoPlayer player(effect, MakeDemoSignal(kSampleRate));
  if (!effect.OpenEditor(window->NativeHandle())) {
    throw std::runtime_error("the plug-in's editor did not open");
  }
  window->Show();
  if (unattended) {
    TakeScreenshots(effect, *window, dir, deadline, out, stop_requested);
  } else {
    RunUntilClosed(effect, *window, out, stop_requested);
  }
  effect.CloseEditor();
}

}  // namespace panoravell::tool
