#include "formats/clap/ClapPlugin.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/Assert.h"
#include "core/Product.h"
#include "dsp/StereoProcessor.h"
#include "dsp/StereoState.h"
#include "editor/EditorHost.h"
#include "formats/clap/ClapEventBuild.h"
#include "formats/clap/ClapParameters.h"

namespace panoravell::clap {
namespace {

static_assert(std::atomic<float>::is_always_lock_free);

std::uint32_t Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

bool PluginInit(const clap_plugin_t* plugin) {
  return GuardedResult("ClapPlugin::init", false, [&] { return Plugin::Of(plugin).Init(); });
}

void PluginDestroy(const clap_plugin_t* plugin) {
  Guarded("ClapPlugin::destroy", [&] { delete &Plugin::Of(plugin); });
}

bool PluginActivate(const clap_plugin_t* plugin, double rate, std::uint32_t, std::uint32_t) {
  return GuardedResult("ClapPlugin::activate", false, [&] {
    Plugin::Of(plugin).Activate(rate);
    return true;
  });
}

void PluginDeactivate(const clap_plugin_t*) {}
bool PluginStartProcessing(const clap_plugin_t*) { return true; }
void PluginStopProcessing(const clap_plugin_t*) {}

void PluginReset(const clap_plugin_t* plugin) {
  Guarded("ClapPlugin::reset", [&] { Plugin::Of(plugin).Reset(); });
}

clap_process_status PluginProcess(const clap_plugin_t* plugin, const clap_process_t* process) {
  if (process == nullptr) return CLAP_PROCESS_ERROR;
  return GuardedResult("ClapPlugin::process", clap_process_status{CLAP_PROCESS_ERROR},
                       [&] { return Plugin::Of(plugin).Process(*process); });
}

const void* PluginExtension(const clap_plugin_t* plugin, const char* id);

void PluginOnMainThread(const clap_plugin_t*) {}

// Audio ports: one stereo pair in and out, which may share their buffers.

std::uint32_t AudioPortCount(const clap_plugin_t*, bool) { return 1; }

bool AudioPortInfo(const clap_plugin_t*, std::uint32_t index, bool isInput,
                   clap_audio_port_info_t* info) {
  if (index != 0 || info == nullptr) return false;
  *info = clap_audio_port_info_t{};
  info->id = 0;
  std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  info->in_place_pair = 0;
  return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {AudioPortCount, AudioPortInfo};

std::uint32_t ParamCount(const clap_plugin_t*) { return kParamCount; }

bool ParamInfo(const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
  return info != nullptr && DescribeParam(index, *info);
}

bool ParamValue(const clap_plugin_t* plugin, clap_id id, double* value) {
  if (value == nullptr) return false;
  return GuardedResult("ClapPlugin::params.get_value", false,
                       [&] { return Plugin::Of(plugin).Value(id, *value); });
}

bool ParamValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* text,
                      std::uint32_t size) {
  if (text == nullptr || size == 0) return false;
  return GuardedResult("ClapPlugin::params.value_to_text", false,
                       [&] { return Plugin::Of(plugin).ValueText(id, value, text, size); });
}

bool ParamTextToValue(const clap_plugin_t* plugin, clap_id id, const char* text, double* value) {
  if (text == nullptr || value == nullptr) return false;
  return GuardedResult("ClapPlugin::params.text_to_value", false,
                       [&] { return Plugin::Of(plugin).TextValue(id, text, *value); });
}

void ParamFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                const clap_output_events_t* out) {
  Guarded("ClapPlugin::params.flush", [&] { Plugin::Of(plugin).Flush(in, out); });
}

const clap_plugin_params_t kParams = {ParamCount,       ParamInfo,        ParamValue,
                                      ParamValueToText, ParamTextToValue, ParamFlush};

// State: the bank as the VST 2.x edition keeps it in its chunk.

bool StateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  if (stream == nullptr || stream->write == nullptr) return false;
  return GuardedResult("ClapPlugin::state.save", false,
                       [&] { return Plugin::Of(plugin).Save(*stream); });
}

bool StateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  if (stream == nullptr || stream->read == nullptr) return false;
  return GuardedResult("ClapPlugin::state.load", false,
                       [&] { return Plugin::Of(plugin).Load(*stream); });
}

const clap_plugin_state_t kState = {StateSave, StateLoad};

std::uint32_t LatencyGet(const clap_plugin_t*) { return 0; }

const clap_plugin_latency_t kLatency = {LatencyGet};

const void* PluginExtension(const clap_plugin_t*, const char* id) {
  if (id == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
  return GuiExtension(id);
}

/// The stereo pair of the first port on each side; false when the host gave
/// something else.
bool StereoBuffers(const clap_process_t& process, const float* in[2], float* out[2]) {
  if (process.frames_count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
      process.audio_inputs_count < 1 || process.audio_outputs_count < 1 ||
      process.audio_inputs == nullptr || process.audio_outputs == nullptr) {
    return false;
  }
  const clap_audio_buffer_t& input = process.audio_inputs[0];
  const clap_audio_buffer_t& output = process.audio_outputs[0];
  if (input.channel_count != 2 || output.channel_count != 2 || input.data32 == nullptr ||
      output.data32 == nullptr) {
    return false;
  }
  for (int ch = 0; ch < 2; ++ch) {
    in[ch] = input.data32[ch];
    out[ch] = output.data32[ch];
    if (in[ch] == nullptr || out[ch] == nullptr) return false;
  }
  return true;
}

void Silence(const clap_process_t& process) {
  if (process.audio_outputs == nullptr) return;
  for (std::uint32_t port = 0; port < process.audio_outputs_count; ++port) {
    const clap_audio_buffer_t& output = process.audio_outputs[port];
    if (output.data32 == nullptr) continue;
    for (std::uint32_t ch = 0; ch < output.channel_count; ++ch) {
      if (output.data32[ch] != nullptr) std::fill_n(output.data32[ch], process.frames_count, 0.0f);
    }
  }
}

void RaiseTo(std::atomic<float>& held, float value) {
  float seen = held.load(std::memory_order_relaxed);
  while (value > seen && !held.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

Plugin::Plugin(const clap_host_t* host) : host_(host) {
  clap_.desc = &Descriptor();
  clap_.plugin_data = this;
  clap_.init = PluginInit;
  clap_.destroy = PluginDestroy;
  clap_.activate = PluginActivate;
  clap_.deactivate = PluginDeactivate;
  clap_.start_processing = PluginStartProcessing;
  clap_.stop_processing = PluginStopProcessing;
  clap_.reset = PluginReset;
  clap_.process = PluginProcess;
  clap_.get_extension = PluginExtension;
  clap_.on_main_thread = PluginOnMainThread;
}

// The editor goes first, while the instance it works on is whole: its glue
// closes the window and hands the host back its timer.
Plugin::~Plugin() { editor_.reset(); }

void Plugin::AttachEditor(std::unique_ptr<EditorSide> side, StereoEditorPort& view) {
  editor_ = std::move(side);
  view_.store(&view, std::memory_order_release);
}

void Plugin::ShowValue(int index) {
  if (StereoEditorPort* view = view_.load(std::memory_order_acquire)) {
    view->setParameter(index, processor_.Value(index));
  }
}

void Plugin::TakeEdits(const clap_output_events_t* out) {
  const bool tell = out != nullptr && out->try_push != nullptr;
  while (const Edit* edit = edits_.Front()) {
    if (tell) {
      // Live: the user is at the control now.
      bool pushed;
      if (edit->kind == Edit::Kind::kValue) {
        const clap_event_param_value_t event =
            ParamValueEvent(edit->param, edit->value, 0, CLAP_EVENT_IS_LIVE);
        pushed = out->try_push(out, &event.header);
      } else {
        clap_event_param_gesture_t gesture{};
        gesture.header = EventHeader(sizeof gesture,
                                edit->kind == Edit::Kind::kBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                 : CLAP_EVENT_PARAM_GESTURE_END,
                                0, CLAP_EVENT_IS_LIVE);
        gesture.param_id = edit->param;
        pushed = out->try_push(out, &gesture.header);
      }
      // The host's list is full: the rest waits for the next block, in order.
      if (!pushed) return;
    }
    if (edit->kind == Edit::Kind::kValue && edit->param < static_cast<std::uint32_t>(kNumParams)) {
      const auto index = static_cast<int>(edit->param);
      const float value = NormalisedFromPlain(index, edit->value);
      if (Bits(value) != Bits(processor_.Value(index))) {
        processor_.StoreValue(index, value);
        pending_ = true;
      }
    }
    edits_.Pop();
  }
}

bool Plugin::Init() {
  hostParams_ = HostExtension<clap_host_params_t>(host_, CLAP_EXT_PARAMS);
  processor_.CreateSignalPath();
  // Program 0 is current; its values are what the signal path starts with.
  processor_.ApplyValues();
  return true;
}

void Plugin::Activate(double rate) {
  processor_.SetSampleRate(static_cast<float>(rate));
  // As a fresh instance: nothing from before a deactivation comes back.
  processor_.Restart();
}

void Plugin::ApplyPending() {
  if (!pending_) return;
  pending_ = false;
  processor_.ApplyValues();
}

void Plugin::Run(const float* const in[2], float* const out[2], std::uint32_t from,
                 std::uint32_t to) {
  ApplyPending();
  if (to <= from) return;
  const float* inputs[2] = {in[0] + from, in[1] + from};
  float* outputs[2] = {out[0] + from, out[1] + from};
  BlockPeaks peaks;
  if (processor_.Process(inputs, outputs, static_cast<std::int32_t>(to - from), peaks)) {
    meters_.Add(peaks.left, peaks.right);
  }
}

clap_process_status Plugin::Process(const clap_process_t& process) {
  const float* in[2] = {};
  float* out[2] = {};
  const bool audio = StereoBuffers(process, in, out);
  const std::uint32_t frames = audio ? process.frames_count : 0;
  // Each change sounds from its own frame: the block is run in stretches
  // between the events' times.
  std::uint32_t done = 0;
  // What the user did on the editor since the last block sounds from its
  // start; the host's own events for the block come after it.
  TakeEdits(process.out_events);
  const clap_input_events_t* events = process.in_events;
  const std::uint32_t count = events != nullptr && events->size != nullptr && events->get != nullptr
                                  ? events->size(events)
                                  : 0;
  for (std::uint32_t e = 0; e < count; ++e) {
    const clap_event_header_t* event = events->get(events, e);
    if (event == nullptr) continue;
    // Times out of order or past the block count from where the block stands.
    const std::uint32_t at = std::clamp(event->time, done, frames);
    if (at > done) {
      Run(in, out, done, at);
      done = at;
    }
    Take(*event, at, process.out_events);
  }
  if (!audio) {
    ApplyPending();
    Silence(process);
    return CLAP_PROCESS_ERROR;
  }
  Run(in, out, done, frames);
  return CLAP_PROCESS_CONTINUE;
}

void Plugin::Take(const clap_event_header_t& event, std::uint32_t at,
                  const clap_output_events_t* out) {
  if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE ||
      event.size < sizeof(clap_event_param_value_t)) {
    return;
  }
  const auto& change = reinterpret_cast<const clap_event_param_value_t&>(event);
  if (change.param_id < static_cast<clap_id>(kNumParams)) {
    const auto index = static_cast<int>(change.param_id);
    const float value = NormalisedFromPlain(index, change.value);
    // A value sent again as it is changes nothing.
    if (Bits(value) == Bits(processor_.Value(index))) return;
    processor_.StoreValue(index, value);
    pending_ = true;
    ShowValue(index);
  } else if (change.param_id == kProgramParamId) {
    ChooseProgram(ProgramFromPlain(change.value), at, out);
  }
}

void Plugin::ChooseProgram(int program, std::uint32_t at, const clap_output_events_t* out) {
  if (!processor_.SelectProgram(program)) return;
  pending_ = true;
  for (int i = 0; i < kNumParams; ++i) ShowValue(i);
  if (out == nullptr || out->try_push == nullptr) return;
  for (int i = 0; i < kNumParams; ++i) {
    const clap_event_param_value_t event =
        ParamValueEvent(static_cast<clap_id>(i), PlainFromNormalised(i, processor_.Value(i)), at);
    out->try_push(out, &event.header);
  }
}

void Plugin::Flush(const clap_input_events_t* in, const clap_output_events_t* out) {
  TakeEdits(out);
  if (in != nullptr && in->size != nullptr && in->get != nullptr) {
    const std::uint32_t count = in->size(in);
    for (std::uint32_t e = 0; e < count; ++e) {
      if (const clap_event_header_t* event = in->get(in, e)) Take(*event, 0, out);
    }
  }
  ApplyPending();
}

bool Plugin::Value(clap_id id, double& value) const {
  if (id < static_cast<clap_id>(kNumParams)) {
    const auto index = static_cast<int>(id);
    value = PlainFromNormalised(index, processor_.Value(index));
    return true;
  }
  if (id == kProgramParamId) {
    // A bank from the VST 2.x edition may have a slot past the factory
    // programs current; the parameter shows the nearest it can.
    value = std::min(processor_.CurrentProgram(), kChoosablePrograms - 1);
    return true;
  }
  return false;
}

bool Plugin::ValueText(clap_id id, double value, char* text, std::uint32_t size) const {
  if (id < static_cast<clap_id>(kNumParams)) {
    PlainText(static_cast<int>(id), value, text, size);
    return true;
  }
  if (id == kProgramParamId) {
    const StereoProgram program = processor_.ReadProgram(ProgramFromPlain(value));
    std::snprintf(text, size, "%s", program.name);
    return true;
  }
  return false;
}

bool Plugin::TextValue(clap_id id, const char* text, double& value) const {
  if (id < static_cast<clap_id>(kNumParams))
    return PlainFromText(static_cast<int>(id), text, value);
  if (id == kProgramParamId) return ProgramFromText(processor_, text, value);
  return false;
}

bool Plugin::Save(const clap_ostream_t& stream) const {
  const std::vector<std::uint8_t> blob = SaveBank(CaptureBank(processor_));
  std::size_t written = 0;
  while (written < blob.size()) {
    const std::int64_t n = stream.write(&stream, blob.data() + written, blob.size() - written);
    if (n <= 0 || static_cast<std::uint64_t>(n) > blob.size() - written) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool Plugin::Load(const clap_istream_t& stream) {
  // One byte more than the most a state may hold tells a blob that is too
  // long from one that just fits; nothing past it is read.
  std::uint8_t bytes[kMaxStateBytes + 1];
  std::size_t size = 0;
  while (size < sizeof bytes) {
    const std::int64_t n = stream.read(&stream, bytes + size, sizeof bytes - size);
    if (n == 0) break;
    if (n < 0 || static_cast<std::uint64_t>(n) > sizeof bytes - size) return false;
    size += static_cast<std::size_t>(n);
  }
  if (size > kMaxStateBytes) return false;
  BankState bank;
  if (!ReadBank(bytes, size, bank)) return false;
  RestoreBank(processor_, bank);
  processor_.ApplyValues();
  for (int i = 0; i < kNumParams; ++i) ShowValue(i);
  if (hostParams_ != nullptr && hostParams_->rescan != nullptr) {
    // Values, and the Program parameter's texts: the bank names its slots.
    hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
  }
  return true;
}

void MeterTap::Add(float left, float right) {
  RaiseTo(peak_[0], left);
  RaiseTo(peak_[1], right);
}

void MeterTap::Take(float& left, float& right) {
  left = peak_[0].exchange(0.0f, std::memory_order_relaxed);
  right = peak_[1].exchange(0.0f, std::memory_order_relaxed);
}

const clap_plugin_descriptor_t& Descriptor() {
  static const char* features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO,
                                   nullptr};
  static const clap_plugin_descriptor_t descriptor = {
      CLAP_VERSION_INIT,
      kPluginId,
      ProductName(),
      VendorName(),
      "http://www.vorelaudio.com",
      "",
      "",
      ProductVersion(),
      "Widens, narrows, inverts or shifts the stereo image",
      features};
  return descriptor;
}

const clap_plugin_t* CreatePlugin(const clap_host_t* host) {
  if (host == nullptr || !clap_version_is_compatible(host->clap_version)) return nullptr;
  Plugin* plugin = nullptr;
  Guarded("ClapPlugin::create", [&] { plugin = new (std::nothrow) Plugin(host); });
  return plugin != nullptr ? plugin->Clap() : nullptr;
}

}  // namespace panoravell::clap
