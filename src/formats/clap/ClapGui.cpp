// The CLAP edition's editor: the product's editor embedded in the host's
// window (X11 on Linux, Win32 on Windows), idled by a timer of the host's, its
// changes reaching the host as the instance's output events. Everything here
// runs on the host's main thread.
//
// The editor opens at set_parent. Hide stops its idling and show takes it up
// again; the window stays in the host's, which hides it with its own. A host
// without timer support cannot have the editor: nothing would ever idle it,
// so is_api_supported and create answer false there and the host shows its
// own controls.
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/timer-support.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "core/Assert.h"
#include "editor/EditorHost.h"
#include "editor/StereoEditor.h"
#include "formats/clap/ClapParameters.h"
#include "formats/clap/ClapPlugin.h"

namespace panoravell::clap {
namespace {

#ifdef _WIN32
constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

/// About 33 idle calls a second, as the VST 2.x hosts give.
constexpr std::uint32_t kIdlePeriodMs = 30;

const clap_host_timer_support_t* HostTimers(const clap_host_t* host) {
  const auto* timers = HostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
  if (timers == nullptr || timers->register_timer == nullptr ||
      timers->unregister_timer == nullptr) {
    return nullptr;
  }
  return timers;
}

bool Supported(const clap_plugin_t* plugin, const char* api, bool floating) {
  return !floating && api != nullptr && std::strcmp(api, kWindowApi) == 0 &&
         HostTimers(Plugin::Of(plugin).Host()) != nullptr;
}

/// The glue: what the editor asks of the plug-in goes to the instance and
/// its host, what the host asks of the gui goes to the editor.
class ClapEditor final : public EditorSide, public EditorHost {
 public:
  explicit ClapEditor(Plugin& plugin)
      : plugin_(plugin),
        editor_(this),
        hostGui_(HostExtension<clap_host_gui_t>(plugin.Host(), CLAP_EXT_GUI)) {}
  ~ClapEditor() override { Destroy(); }
  ClapEditor(const ClapEditor&) = delete;
  ClapEditor& operator=(const ClapEditor&) = delete;

  StereoEditor& View() { return editor_; }

  /// Takes a timer of the host's for the editor's idle; false without one.
  bool Create() {
    if (created_) return true;
    const clap_host_timer_support_t* timers = HostTimers(plugin_.Host());
    clap_id timer = CLAP_INVALID_ID;
    if (timers == nullptr || !timers->register_timer(plugin_.Host(), kIdlePeriodMs, &timer)) {
      return false;
    }
    timers_ = timers;
    timer_ = timer;
    created_ = true;
    hidden_ = false;
    return true;
  }

  void Destroy() {
    editor_.close();
    parent_ = nullptr;
    if (!created_) return;
    created_ = false;
    timers_->unregister_timer(plugin_.Host(), timer_);
    timer_ = CLAP_INVALID_ID;
  }

  bool SetParent(void* parent) {
    if (!created_ || parent == nullptr) return false;
    parent_ = parent;
    if (editor_.open(parent) != 1) {
      parent_ = nullptr;
      return false;
    }
    // The meters start from what plays from now on.
    float left, right;
    plugin_.Meters().Take(left, right);
    lastMeters_ = std::chrono::steady_clock::now();
    return true;
  }

  bool Show() {
    hidden_ = false;
    return parent_ != nullptr;
  }
  bool Hide() {
    hidden_ = true;
    return parent_ != nullptr;
  }

  bool Size(std::uint32_t& width, std::uint32_t& height) const {
    if (!created_) return false;
    const CRect& rect = editor_.getRect();
    width = static_cast<std::uint32_t>(rect.width());
    height = static_cast<std::uint32_t>(rect.height());
    return true;
  }

  void OnTimer(clap_id timer) {
    // A knob's drag runs inside an idle call until the button goes up; a
    // host that fires its timers from there gets nothing.
    if (!created_ || timer != timer_ || hidden_ || parent_ == nullptr || idling_) return;
    idling_ = true;
    Guarded("ClapGui::idle", [&] {
      Tick();
      editor_.idle();
    });
    idling_ = false;
  }

  float GetParameter(std::int32_t index) override {
    return index >= 0 && index < kNumParams ? Shown(index) : 0.0f;
  }

  void ChangeParameter(std::int32_t index, float value) override {
    if (index < 0 || index >= kNumParams) return;
    sent_[index] = value;
    serials_[index] = Post(Edit::Kind::kValue, index, PlainFromNormalised(index, value));
  }

  void RefreshValues() override {
    for (int i = 0; i < kNumParams; ++i) editor_.setParameter(i, Shown(i));
  }

  void BeginEdit(std::int32_t tag) override {
    if (tag >= 0 && tag < kNumParams) Post(Edit::Kind::kBegin, tag, 0.0);
  }
  void EndEdit(std::int32_t tag) override {
    if (tag >= 0 && tag < kNumParams) Post(Edit::Kind::kEnd, tag, 0.0);
  }

  bool ResizeWindow(std::int32_t width, std::int32_t height, bool) override {
    if (hostGui_ == nullptr || hostGui_->request_resize == nullptr || width <= 0 || height <= 0) {
      return false;
    }
    return hostGui_->request_resize(plugin_.Host(), static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height));
  }

  // Also called from inside a knob's drag, where the timer cannot come.
  void HostIdle() override { Tick(); }

 private:
  std::uint32_t Post(Edit::Kind kind, std::int32_t index, double value) {
    const std::uint32_t serial =
        plugin_.Edits().Post(kind, static_cast<std::uint32_t>(index), value);
    RequestFlush();
    return serial;
  }

  void RequestFlush() {
    const clap_host_t* host = plugin_.Host();
    const clap_host_params_t* params = plugin_.HostParams();
    if (params != nullptr && params->request_flush != nullptr) {
      params->request_flush(host);
    } else if (host->request_process != nullptr) {
      host->request_process(host);
    }
  }

  /// Moves held-back edits on and feeds the meters the peaks since the last
  /// tick, with the time that passed: when nothing plays they fall.
  void Tick() {
    if (plugin_.Edits().Holding()) {
      plugin_.Edits().Pump();
      RequestFlush();
    }
    float left, right;
    plugin_.Meters().Take(left, right);
    const auto now = std::chrono::steady_clock::now();
    const float seconds =
        lastMeters_ ? std::chrono::duration<float>(now - *lastMeters_).count() : 0.0f;
    lastMeters_ = now;
    if (editor_.ViewsReady()) editor_.SetOutputLevels(left, right, seconds);
  }

  /// The value the editor should show: its own while the instance has not
  /// yet taken it, else the processor's.
  float Shown(int index) const {
    const auto ahead = static_cast<std::int32_t>(serials_[index] - plugin_.Edits().Taken());
    return serials_[index] != 0 && ahead > 0 ? sent_[index] : plugin_.Processor().Value(index);
  }

  Plugin& plugin_;
  StereoEditor editor_;
  const clap_host_gui_t* hostGui_;
  const clap_host_timer_support_t* timers_ = nullptr;
  clap_id timer_ = CLAP_INVALID_ID;
  bool created_ = false;
  bool hidden_ = false;
  bool idling_ = false;
  void* parent_ = nullptr;
  /// The last value the editor sent for each parameter, and its edit.
  float sent_[kNumParams] = {};
  std::uint32_t serials_[kNumParams] = {};
  std::optional<std::chrono::steady_clock::time_point> lastMeters_;
};

ClapEditor* EditorOf(const clap_plugin_t* plugin) {
  return static_cast<ClapEditor*>(Plugin::Of(plugin).Editor());
}

bool GuiIsApiSupported(const clap_plugin_t* plugin, const char* api, bool floating) {
  return GuardedResult("ClapGui::is_api_supported", false,
                       [&] { return Supported(plugin, api, floating); });
}

bool GuiPreferredApi(const clap_plugin_t*, const char** api, bool* floating) {
  if (api == nullptr || floating == nullptr) return false;
  *api = kWindowApi;
  *floating = false;
  return true;
}

bool GuiCreate(const clap_plugin_t* plugin, const char* api, bool floating) {
  return GuardedResult("ClapGui::create", false, [&] {
    if (!Supported(plugin, api, floating)) return false;
    Plugin& instance = Plugin::Of(plugin);
    if (instance.Editor() == nullptr) {
      auto editor = std::make_unique<ClapEditor>(instance);
      StereoEditor& view = editor->View();
      instance.AttachEditor(std::move(editor), view);
    }
    return EditorOf(plugin)->Create();
  });
}

void GuiDestroy(const clap_plugin_t* plugin) {
  Guarded("ClapGui::destroy", [&] {
    if (ClapEditor* editor = EditorOf(plugin)) editor->Destroy();
  });
}

bool GuiSetScale(const clap_plugin_t*, double) { return false; }

bool GuiGetSize(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
  if (width == nullptr || height == nullptr) return false;
  return GuardedResult("ClapGui::get_size", false, [&] {
    const ClapEditor* editor = EditorOf(plugin);
    return editor != nullptr && editor->Size(*width, *height);
  });
}

// The editor sizes itself (the panel slides out and back) and asks the host
// to follow.
bool GuiCanResize(const clap_plugin_t*) { return false; }
bool GuiResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
bool GuiAdjustSize(const clap_plugin_t*, std::uint32_t*, std::uint32_t*) { return false; }

bool GuiSetSize(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) {
  // Only the size the editor has already.
  std::uint32_t w = 0, h = 0;
  return GuiGetSize(plugin, &w, &h) && w == width && h == height;
}

bool GuiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
  if (window == nullptr || window->api == nullptr || std::strcmp(window->api, kWindowApi) != 0) {
    return false;
  }
  return GuardedResult("ClapGui::set_parent", false, [&] {
    ClapEditor* editor = EditorOf(plugin);
#ifdef _WIN32
    void* parent = window->win32;
#else
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->x11));
#endif
    return editor != nullptr && editor->SetParent(parent);
  });
}

bool GuiSetTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void GuiSuggestTitle(const clap_plugin_t*, const char*) {}

bool GuiShow(const clap_plugin_t* plugin) {
  return GuardedResult("ClapGui::show", false, [&] {
    ClapEditor* editor = EditorOf(plugin);
    return editor != nullptr && editor->Show();
  });
}

bool GuiHide(const clap_plugin_t* plugin) {
  return GuardedResult("ClapGui::hide", false, [&] {
    ClapEditor* editor = EditorOf(plugin);
    return editor != nullptr && editor->Hide();
  });
}

const clap_plugin_gui_t kGui = {GuiIsApiSupported, GuiPreferredApi, GuiCreate,    GuiDestroy,
                                GuiSetScale,       GuiGetSize,      GuiCanResize, GuiResizeHints,
                                GuiAdjustSize,     GuiSetSize,      GuiSetParent, GuiSetTransient,
                                GuiSuggestTitle,   GuiShow,         GuiHide};

void TimerFired(const clap_plugin_t* plugin, clap_id timer) {
  Guarded("ClapGui::on_timer", [&] {
    if (ClapEditor* editor = EditorOf(plugin)) editor->OnTimer(timer);
  });
}

const clap_plugin_timer_support_t kTimerSupport = {TimerFired};

}  // namespace

const void* GuiExtension(const char* id) {
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerSupport;
  return nullptr;
}

}  // namespace panoravell::clap
