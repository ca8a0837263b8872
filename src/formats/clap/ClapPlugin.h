// The CLAP edition: the format-free processor behind CLAP's plug-in
// interface and its extensions (audio ports, parameters, state, latency, and
// the editor's gui and timer support).
#pragma once

#include <clap/ext/params.h>
#include <clap/plugin.h>
#include <clap/stream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Assert.h"
#include "dsp/StereoProcessor.h"
#include "formats/clap/ClapEdits.h"

namespace panoravell {
class StereoEditorPort;
}

namespace panoravell::clap {

inline constexpr char kPluginId[] = "com.vorelaudio.panoravell";

const clap_plugin_descriptor_t& Descriptor();

/// Runs body under Guarded and answers its result, or fallback when it threw.
template <typename Result, typename Body>
Result GuardedResult(const char* context, Result fallback, Body&& body) noexcept {
  Result result = fallback;
  Guarded(context, [&] { result = body(); });
  return result;
}

/// A new instance for the host, to be freed through its destroy; null when
/// the host is not one this plug-in can work with or memory ran out.
const clap_plugin_t* CreatePlugin(const clap_host_t* host);

/// One of the host's extensions; null where the host has none by that id.
template <typename Extension>
const Extension* HostExtension(const clap_host_t* host, const char* id) {
  if (host->get_extension == nullptr) return nullptr;
  return static_cast<const Extension*>(host->get_extension(host, id));
}

/// The loudest output samples since an editor last looked: the audio thread
/// raises them, an editor takes them, neither waits for the other. The
/// editor times its meters by its own clock, so that they fall when the host
/// stops processing.
class MeterTap {
 public:
  /// Audio thread.
  void Add(float left, float right);
  /// Any thread: the peaks so far, leaving zeros behind.
  void Take(float& left, float& right);

 private:
  std::atomic<float> peak_[2] = {0.0f, 0.0f};
};

/// Most a saved state may weigh; the bank takes about a kilobyte.
inline constexpr std::size_t kMaxStateBytes = 4096;

/// What an instance holds of its editor: the glue between the gui extension
/// and the product's editor (ClapGui.cpp).
class EditorSide {
 public:
  virtual ~EditorSide() = default;
};

/// The gui and timer-support extensions, from ClapGui.cpp; null for other
/// ids. Builds that leave the editor out link ClapNoEditor.cpp instead.
const void* GuiExtension(const char* id);

/// One instance. The host calls init, activate, deactivate, the parameter
/// queries, state, the gui and timer calls and destroy on its main thread;
/// process, reset and (while active) flush on its audio thread, never two of
/// those at once. Process and flush allocate nothing and take no lock.
class Plugin {
 public:
  explicit Plugin(const clap_host_t* host);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap_plugin_t* Clap() const { return &clap_; }
  const clap_host_t* Host() const { return host_; }
  /// For the extensions: the editor shows and changes its values and reads
  /// its meters.
  StereoProcessor& Processor() { return processor_; }
  MeterTap& Meters() { return meters_; }
  /// The editor's changes on their way to the host and the processor.
  EditQueue& Edits() { return edits_; }
  const clap_host_params_t* HostParams() const { return hostParams_; }
  /// Main thread: the editor's glue, made at the first gui creation and kept
  /// (closed while no gui is wanted) until the instance goes, so that the
  /// audio thread may show values on it at any time.
  EditorSide* Editor() const { return editor_.get(); }
  void AttachEditor(std::unique_ptr<EditorSide> side, StereoEditorPort& view);
  static Plugin& Of(const clap_plugin_t* plugin) {
    return *static_cast<Plugin*>(plugin->plugin_data);
  }

  bool Init();
  void Activate(double rate);
  void Reset() { processor_.Restart(); }
  clap_process_status Process(const clap_process_t& process);

  bool Value(clap_id id, double& value) const;
  bool ValueText(clap_id id, double value, char* text, std::uint32_t size) const;
  bool TextValue(clap_id id, const char* text, double& value) const;
  void Flush(const clap_input_events_t* in, const clap_output_events_t* out);

  bool Save(const clap_ostream_t& stream) const;
  bool Load(const clap_istream_t& stream);

 private:
  /// Takes a parameter event that falls on frame at.
  void Take(const clap_event_header_t& event, std::uint32_t at, const clap_output_events_t* out);
  /// Makes a program current and applies its values, as the VST 2.x edition's
  /// program change does, and tells the host the six values it now has.
  void ChooseProgram(int program, std::uint32_t at, const clap_output_events_t* out);
  /// Applies what the events so far changed, then runs frames from..to.
  void Run(const float* const in[2], float* const out[2], std::uint32_t from, std::uint32_t to);
  void ApplyPending();
  /// Hands the editor's changes to the host (when out can take them) and to
  /// the processor, in the order they were made.
  void TakeEdits(const clap_output_events_t* out);
  /// Shows a value the processor took from the host on the editor.
  void ShowValue(int index);

  clap_plugin_t clap_;
  const clap_host_t* host_;
  const clap_host_params_t* hostParams_ = nullptr;
  StereoProcessor processor_;
  /// Values stored by events since the processor last applied them.
  bool pending_ = false;
  MeterTap meters_;
  EditQueue edits_;
  std::unique_ptr<EditorSide> editor_;
  /// The editor, for the audio thread: set once it exists, never taken back.
  std::atomic<StereoEditorPort*> view_{nullptr};
};

}  // namespace panoravell::clap
