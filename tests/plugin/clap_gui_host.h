// A CLAP host for the editor tests: one instance of the built .clap with the
// host extensions an editor meets (timer support, gui, parameters), its
// timers fired by the test on its own thread as a host's event loop would,
// and the parameter events the instance hands out in process() or flush()
// kept in order. process() may run on a thread of its own, as an audio
// thread, while the test drives the editor.
#pragma once

#include <gtest/gtest.h>

#include <clap/events.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/ClapEvents.h"

namespace panoravell::testing {

inline constexpr char kClapId[] = "com.vorelaudio.panoravell";

/// A parameter event as the host saw it.
struct SeenEvent {
  std::uint16_t type;
  clap_id param;
  double value;
  std::uint32_t flags;
};

class ClapGuiHost {
 public:
  struct Options {
    bool timers = true;
  };

  ClapGuiHost(const clap_plugin_factory_t* factory, Options options) : options_(options) {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "clap_gui_test";
    host_.vendor = "";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = [](const clap_host_t* host, const char* id) -> const void* {
      const auto& self = *static_cast<ClapGuiHost*>(host->host_data);
      if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) {
        return self.options_.timers ? &kTimers : nullptr;
      }
      if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
      if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
      return nullptr;
    };
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t*) {};
    plugin_ = factory->create_plugin(factory, &host_, kClapId);
    if (plugin_ == nullptr) return;
    if (!plugin_->init(plugin_)) {
      plugin_->destroy(plugin_);
      plugin_ = nullptr;
      return;
    }
    gui = Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    timer = Extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    params = Extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  }
  explicit ClapGuiHost(const clap_plugin_factory_t* factory) : ClapGuiHost(factory, Options{}) {}

  ~ClapGuiHost() {
    StopAudio();
    if (plugin_ == nullptr) return;
    if (active_) plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
  }
  ClapGuiHost(const ClapGuiHost&) = delete;
  ClapGuiHost& operator=(const ClapGuiHost&) = delete;

  const clap_plugin_t* plugin() const { return plugin_; }
  template <typename T>
  const T* Extension(const char* id) const {
    return static_cast<const T*>(plugin_->get_extension(plugin_, id));
  }

  /// Fires every registered timer once, as the host's event loop does.
  void FireTimers() {
    const std::vector<clap_id> due = timers;
    for (const clap_id id : due) timer->on_timer(plugin_, id);
  }
  /// Fires the timers every 10 ms until done() holds; false after the limit.
  bool TimersUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      FireTimers();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  /// A parameter's value as the host reads it.
  double Value(clap_id id) const {
    double value = -1.0;
    EXPECT_TRUE(params->get_value(plugin_, id, &value));
    return value;
  }

  /// Flushes with the given value changes, as a host does while not
  /// processing; the instance's output events are kept.
  void Flush(const std::vector<std::pair<clap_id, double>>& changes = {}) {
    host::ParamValueList input;
    for (const auto& [id, value] : changes) {
      input.Events().push_back(host::ParamValueEvent(id, value));
    }
    params->flush(plugin_, input.List(), output_.List());
  }

  /// Activates the instance and runs blocks of a loud tone on a thread of
  /// their own until StopAudio.
  void StartAudio() {
    ASSERT_TRUE(plugin_->activate(plugin_, kRate, 1, kBlock));
    active_ = true;
    ASSERT_TRUE(plugin_->start_processing(plugin_));
    playing_ = true;
    audio_ = std::thread([this] {
      std::vector<float> left(kBlock), right(kBlock);
      float* channels[2] = {left.data(), right.data()};
      std::uint64_t frame = 0;
      const host::ParamValueList input;
      while (playing_.load()) {
        for (std::uint32_t i = 0; i < kBlock; ++i, ++frame) {
          left[i] = 0.8f * static_cast<float>(std::sin(0.05 * static_cast<double>(frame)));
          right[i] = left[i];
        }
        clap_audio_buffer_t buffer{};
        buffer.data32 = channels;
        buffer.channel_count = 2;
        clap_process_t process{};
        process.steady_time = static_cast<std::int64_t>(frame);
        process.frames_count = kBlock;
        process.audio_inputs = &buffer;
        process.audio_outputs = &buffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = input.List();
        process.out_events = output_.List();
        plugin_->process(plugin_, &process);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
  }
  void StopAudio() {
    if (!audio_.joinable()) return;
    playing_ = false;
    audio_.join();
    plugin_->stop_processing(plugin_);
  }

  /// The parameter events handed out so far; any thread.
  std::vector<SeenEvent> Seen() const { return output_.Seen(); }
  void ClearSeen() { output_.Clear(); }

  const clap_plugin_gui_t* gui = nullptr;
  const clap_plugin_timer_support_t* timer = nullptr;
  const clap_plugin_params_t* params = nullptr;

  /// The timers registered and not unregistered, and each one's period.
  std::vector<clap_id> timers;
  std::vector<std::uint32_t> periods;
  /// The sizes the gui asked for, in order, and what the host answers.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
  std::function<bool(std::uint32_t, std::uint32_t)> onResize = [](std::uint32_t, std::uint32_t) {
    return true;
  };
  std::atomic<int> flushRequests{0};

 private:
  static constexpr double kRate = 44100.0;
  static constexpr std::uint32_t kBlock = 256;

  class OutputList {
   public:
    OutputList() {
      list_.ctx = this;
      list_.try_push = [](const clap_output_events_t* list, const clap_event_header_t* e) {
        auto& self = *static_cast<OutputList*>(list->ctx);
        SeenEvent seen{e->type, CLAP_INVALID_ID, 0.0, e->flags};
        if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
        if (e->type == CLAP_EVENT_PARAM_VALUE) {
          const auto& value = *reinterpret_cast<const clap_event_param_value_t*>(e);
          seen.param = value.param_id;
          seen.value = value.value;
        } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                   e->type == CLAP_EVENT_PARAM_GESTURE_END) {
          seen.param = reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
        }
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.seen_.push_back(seen);
        return true;
      };
    }
    const clap_output_events_t* List() const { return &list_; }
    std::vector<SeenEvent> Seen() const {
      std::lock_guard<std::mutex> lock(mutex_);
      return seen_;
    }
    void Clear() {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.clear();
    }

   private:
    clap_output_events_t list_{};
    mutable std::mutex mutex_;
    std::vector<SeenEvent> seen_;
  };

  static const clap_host_timer_support_t kTimers;
  static const clap_host_gui_t kGui;
  static const clap_host_params_t kParams;

  static ClapGuiHost& Of(const clap_host_t* host) {
    return *static_cast<ClapGuiHost*>(host->host_data);
  }

  Options options_;
  clap_host_t host_{};
  const clap_plugin_t* plugin_ = nullptr;
  clap_id nextTimer_ = 7;
  bool active_ = false;
  std::atomic<bool> playing_{false};
  std::thread audio_;
  OutputList output_;
};

inline const clap_host_timer_support_t ClapGuiHost::kTimers = {
    [](const clap_host_t* host, std::uint32_t period, clap_id* id) {
      ClapGuiHost& self = Of(host);
      *id = self.nextTimer_++;
      self.timers.push_back(*id);
      self.periods.push_back(period);
      return true;
    },
    [](const clap_host_t* host, clap_id id) {
      auto& timers = Of(host).timers;
      const auto found = std::find(timers.begin(), timers.end(), id);
      if (found == timers.end()) return false;
      timers.erase(found);
      return true;
    }};

inline const clap_host_gui_t ClapGuiHost::kGui = {
    [](const clap_host_t*) {},
    [](const clap_host_t* host, std::uint32_t width, std::uint32_t height) {
      ClapGuiHost& self = Of(host);
      self.resizes.emplace_back(width, height);
      return self.onResize(width, height);
    },
    [](const clap_host_t*) { return false; }, [](const clap_host_t*) { return false; },
    [](const clap_host_t*, bool) {}};

inline const clap_host_params_t ClapGuiHost::kParams = {
    [](const clap_host_t*, clap_param_rescan_flags) {},
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [](const clap_host_t* host) { ++Of(host).flushRequests; }};

/// The events of one parameter, in order.
inline std::vector<SeenEvent> EventsOf(const std::vector<SeenEvent>& events, clap_id param) {
  std::vector<SeenEvent> of;
  for (const SeenEvent& e : events) {
    if (e.param == param) of.push_back(e);
  }
  return of;
}

}  // namespace panoravell::testing
