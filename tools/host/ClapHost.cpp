#include "ClapHost.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "ClapEvents.h"
#include "SharedLibrary.h"

namespace panoravell::host {
namespace {

/// What the VST 2.x interface lets a program name hold.
constexpr std::size_t kProgramNameChars = 24;
/// What this host's callers give for other texts, less the end.
constexpr std::size_t kTextChars = 63;

void CopyText(void* destination, const char* text, std::size_t most) {
  if (destination == nullptr) return;
  auto* out = static_cast<char*>(destination);
  const std::size_t length = text != nullptr ? strnlen(text, most) : 0;
  std::memcpy(out, text, length);
  out[length] = 0;
}

/// "a.b.c" as a * 1000 + b * 100 + c, the way VST 2.x versions are numbered.
VstInt32 VersionNumber(const char* version) {
  int part[3] = {0, 0, 0};
  if (version != nullptr) std::sscanf(version, "%d.%d.%d", &part[0], &part[1], &part[2]);
  return part[0] * 1000 + part[1] * 100 + part[2];
}

/// The plug-in's own events (the values a program change gave): the bridge
/// reads values from the plug-in when asked, so these are let go.
const clap_output_events_t kIgnoredOutput = {
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

class ClapEffect {
 public:
  ClapEffect(const clap_plugin_descriptor_t& descriptor, audioMasterCallback master);
  /// False when the plug-in could not be made or offers no stereo processing.
  bool Create(const clap_plugin_factory_t& factory);
  ~ClapEffect();

  AEffect* Effect() { return &effect_; }
  static ClapEffect& Of(AEffect* effect) { return *static_cast<ClapEffect*>(effect->object); }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  void SetParameter(VstInt32 index, float value);
  float GetParameter(VstInt32 index);
  void ProcessReplacing(float** inputs, float** outputs, VstInt32 frames);
  void ProcessAdding(float** inputs, float** outputs, VstInt32 frames);
  /// The plug-in asked for its values to be read again.
  void ValuesChanged() { master_(&effect_, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f); }

 private:
  const clap_param_info_t* Shown(VstInt32 index) const;
  /// The plug-in's value, or the last change still queued for it: a change
  /// on its way counts as made, as it would for a VST 2.x effect.
  double PlainValue(clap_id id);
  std::string ValueText(clap_id id, double value) const;
  /// A change from the caller: queued for the next block while switched on,
  /// flushed at once otherwise.
  void Change(clap_id id, double value);
  bool SwitchOn();
  void SwitchOff();
  VstIntPtr SaveChunk(void** data);
  VstIntPtr LoadChunk(const void* data, VstIntPtr size);
  void RunBlock(float** inputs, float** outputs, std::uint32_t frames);

  static const void* HostExtension(const clap_host_t* host, const char* id);

  AEffect effect_{};
  clap_host_t host_{};
  const clap_plugin_descriptor_t& descriptor_;
  audioMasterCallback master_;
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
  const clap_plugin_latency_t* latency_ = nullptr;
  std::vector<clap_param_info_t> shown_;
  std::optional<clap_param_info_t> program_;
  double rate_ = 44100.0;
  std::uint32_t maxBlock_ = 1024;
  bool active_ = false;
  std::int64_t steadyTime_ = 0;
  std::mutex queueLock_;
  std::vector<clap_event_param_value_t> queued_;
  ParamValueList delivering_;
  std::vector<std::uint8_t> chunk_;
  std::vector<float> scratch_[2];
  std::atomic<bool> callbackWanted_{false};
};

const clap_host_params_t kHostParams = {
    [](const clap_host_t* host, clap_param_rescan_flags) {
      static_cast<ClapEffect*>(host->host_data)->ValuesChanged();
    },
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {}, [](const clap_host_t*) {}};

const clap_host_state_t kHostState = {[](const clap_host_t*) {}};

const clap_host_latency_t kHostLatency = {[](const clap_host_t*) {}};

const void* ClapEffect::HostExtension(const clap_host_t*, const char* id) {
  if (id == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kHostParams;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kHostState;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kHostLatency;
  return nullptr;
}

ClapEffect::ClapEffect(const clap_plugin_descriptor_t& descriptor, audioMasterCallback master)
    : descriptor_(descriptor), master_(master) {
  host_.clap_version = CLAP_VERSION;
  host_.host_data = this;
  host_.name = "panoravell";
  host_.vendor = "Vorel Audio";
  host_.url = "";
  host_.version = "1.0";
  host_.get_extension = HostExtension;
  host_.request_restart = [](const clap_host_t*) {};
  host_.request_process = [](const clap_host_t*) {};
  host_.request_callback = [](const clap_host_t* host) {
    static_cast<ClapEffect*>(host->host_data)->callbackWanted_.store(true);
  };

  effect_.magic = kEffectMagic;
  effect_.object = this;
  effect_.dispatcher = [](AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                          float opt) -> VstIntPtr {
    return Of(e).Dispatch(opcode, index, value, ptr, opt);
  };
  effect_.setParameter = [](AEffect* e, VstInt32 index, float value) {
    Of(e).SetParameter(index, value);
  };
  effect_.getParameter = [](AEffect* e, VstInt32 index) { return Of(e).GetParameter(index); };
  effect_.processReplacing = [](AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    Of(e).ProcessReplacing(inputs, outputs, frames);
  };
  effect_.process = [](AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    Of(e).ProcessAdding(inputs, outputs, frames);
  };
  effect_.ioRatio = 1.0f;
  effect_.version = VersionNumber(descriptor_.version);
}

bool ClapEffect::Create(const clap_plugin_factory_t& factory) {
  plugin_ = factory.create_plugin(&factory, &host_, descriptor_.id);
  if (plugin_ == nullptr) return false;
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    return false;
  }
  const auto extension = [this](const char* id) { return plugin_->get_extension(plugin_, id); };
  params_ = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
  state_ = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
  latency_ = static_cast<const clap_plugin_latency_t*>(extension(CLAP_EXT_LATENCY));
  const auto* ports =
      static_cast<const clap_plugin_audio_ports_t*>(extension(CLAP_EXT_AUDIO_PORTS));

  clap_audio_port_info_t port{};
  if (ports == nullptr || ports->count(plugin_, true) < 1 || ports->count(plugin_, false) < 1) {
    return false;
  }
  if (ports->get(plugin_, 0, true, &port))
    effect_.numInputs = static_cast<VstInt32>(port.channel_count);
  if (ports->get(plugin_, 0, false, &port))
    effect_.numOutputs = static_cast<VstInt32>(port.channel_count);
  if (effect_.numInputs != 2 || effect_.numOutputs != 2) return false;

  const std::uint32_t count = params_ != nullptr ? params_->count(plugin_) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    if (!params_->get_info(plugin_, i, &info)) continue;
    if (std::strcmp(info.name, "Program") == 0 && (info.flags & CLAP_PARAM_IS_STEPPED) != 0) {
      program_ = info;
    } else {
      shown_.push_back(info);
    }
  }
  effect_.numParams = static_cast<VstInt32>(shown_.size());
  effect_.numPrograms =
      program_ ? static_cast<VstInt32>(program_->max_value - program_->min_value) + 1 : 1;
  effect_.flags = effFlagsCanReplacing | (state_ != nullptr ? effFlagsProgramChunks : 0);
  effect_.initialDelay = latency_ != nullptr ? static_cast<VstInt32>(latency_->get(plugin_)) : 0;
  return true;
}

ClapEffect::~ClapEffect() {
  if (plugin_ == nullptr) return;
  SwitchOff();
  plugin_->destroy(plugin_);
}

const clap_param_info_t* ClapEffect::Shown(VstInt32 index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= shown_.size()) return nullptr;
  return &shown_[static_cast<std::size_t>(index)];
}

double ClapEffect::PlainValue(clap_id id) {
  double value = 0.0;
  if (params_ != nullptr) params_->get_value(plugin_, id, &value);
  std::lock_guard<std::mutex> hold(queueLock_);
  for (const clap_event_param_value_t& event : queued_) {
    if (event.param_id == id) value = event.value;
  }
  return value;
}

std::string ClapEffect::ValueText(clap_id id, double value) const {
  char text[256] = {};
  if (params_ == nullptr || !params_->value_to_text(plugin_, id, value, text, sizeof text)) {
    return {};
  }
  return std::string(text, strnlen(text, sizeof text));
}

void ClapEffect::Change(clap_id id, double value) {
  const clap_event_param_value_t event = ParamValueEvent(id, value);
  if (active_) {
    std::lock_guard<std::mutex> hold(queueLock_);
    queued_.push_back(event);
    return;
  }
  if (params_ == nullptr) return;
  const ParamValueList events({event});
  params_->flush(plugin_, events.List(), &kIgnoredOutput);
}

void ClapEffect::SetParameter(VstInt32 index, float value) {
  const clap_param_info_t* info = Shown(index);
  if (info == nullptr) return;
  Change(info->id,
         info->min_value + static_cast<double>(value) * (info->max_value - info->min_value));
}

float ClapEffect::GetParameter(VstInt32 index) {
  const clap_param_info_t* info = Shown(index);
  if (info == nullptr || info->max_value <= info->min_value) return 0.0f;
  const double plain = PlainValue(info->id);
  return static_cast<float>((plain - info->min_value) / (info->max_value - info->min_value));
}

bool ClapEffect::SwitchOn() {
  if (active_) return true;
  if (!plugin_->activate(plugin_, rate_, 1, maxBlock_)) return false;
  if (!plugin_->start_processing(plugin_)) {
    plugin_->deactivate(plugin_);
    return false;
  }
  for (std::vector<float>& channel : scratch_) channel.assign(maxBlock_, 0.0f);
  delivering_.Events().reserve(64);
  active_ = true;
  return true;
}

void ClapEffect::SwitchOff() {
  if (!active_) return;
  plugin_->stop_processing(plugin_);
  plugin_->deactivate(plugin_);
  active_ = false;
  // What was queued for a block that never came is flushed instead.
  std::vector<clap_event_param_value_t> left;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    left.swap(queued_);
  }
  if (left.empty() || params_ == nullptr) return;
  const ParamValueList events(std::move(left));
  params_->flush(plugin_, events.List(), &kIgnoredOutput);
}

VstIntPtr ClapEffect::SaveChunk(void** data) {
  if (data == nullptr || state_ == nullptr) return 0;
  chunk_.clear();
  clap_ostream_t stream{};
  stream.ctx = &chunk_;
  stream.write = [](const clap_ostream_t* s, const void* buffer,
                    std::uint64_t size) -> std::int64_t {
    auto* bytes = static_cast<const std::uint8_t*>(buffer);
    static_cast<std::vector<std::uint8_t>*>(s->ctx)->insert(
        static_cast<std::vector<std::uint8_t>*>(s->ctx)->end(), bytes, bytes + size);
    return static_cast<std::int64_t>(size);
  };
  if (!state_->save(plugin_, &stream)) return 0;
  *data = chunk_.data();
  return static_cast<VstIntPtr>(chunk_.size());
}

VstIntPtr ClapEffect::LoadChunk(const void* data, VstIntPtr size) {
  if (data == nullptr || size <= 0 || state_ == nullptr) return 0;
  struct Source {
    const std::uint8_t* bytes;
    std::uint64_t size;
    std::uint64_t at;
  } source{static_cast<const std::uint8_t*>(data), static_cast<std::uint64_t>(size), 0};
  clap_istream_t stream{};
  stream.ctx = &source;
  stream.read = [](const clap_istream_t* s, void* buffer, std::uint64_t most) -> std::int64_t {
    auto& from = *static_cast<Source*>(s->ctx);
    const std::uint64_t n = std::min(most, from.size - from.at);
    std::memcpy(buffer, from.bytes + from.at, n);
    from.at += n;
    return static_cast<std::int64_t>(n);
  };
  return state_->load(plugin_, &stream) ? 1 : 0;
}

void ClapEffect::RunBlock(float** inputs, float** outputs, std::uint32_t frames) {
  std::vector<clap_event_param_value_t>& events = delivering_.Events();
  events.clear();
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    events.swap(queued_);
  }
  clap_audio_buffer_t in{};
  in.data32 = inputs;
  in.channel_count = 2;
  clap_audio_buffer_t out{};
  out.data32 = outputs;
  out.channel_count = 2;
  clap_process_t process{};
  process.steady_time = steadyTime_;
  process.frames_count = frames;
  process.audio_inputs = &in;
  process.audio_outputs = &out;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = delivering_.List();
  process.out_events = &kIgnoredOutput;
  plugin_->process(plugin_, &process);
  steadyTime_ += frames;
  events.clear();
}

void ClapEffect::ProcessReplacing(float** inputs, float** outputs, VstInt32 frames) {
  if (inputs == nullptr || outputs == nullptr || frames <= 0) return;
  if (!active_) {
    for (int ch = 0; ch < 2; ++ch) std::fill_n(outputs[ch], frames, 0.0f);
    return;
  }
  // The plug-in was promised blocks of at most maxBlock_ frames.
  for (VstInt32 done = 0; done < frames;) {
    const auto n = static_cast<std::uint32_t>(
        std::min<std::int64_t>(frames - done, static_cast<std::int64_t>(maxBlock_)));
    float* in[2] = {inputs[0] + done, inputs[1] + done};
    float* out[2] = {outputs[0] + done, outputs[1] + done};
    RunBlock(in, out, n);
    done += static_cast<VstInt32>(n);
  }
}

void ClapEffect::ProcessAdding(float** inputs, float** outputs, VstInt32 frames) {
  if (inputs == nullptr || outputs == nullptr || frames <= 0 || !active_) return;
  for (VstInt32 done = 0; done < frames;) {
    const auto n = static_cast<std::uint32_t>(
        std::min<std::int64_t>(frames - done, static_cast<std::int64_t>(maxBlock_)));
    float* in[2] = {inputs[0] + done, inputs[1] + done};
    float* out[2] = {scratch_[0].data(), scratch_[1].data()};
    RunBlock(in, out, n);
    for (int ch = 0; ch < 2; ++ch) {
      for (std::uint32_t i = 0; i < n; ++i)
        outputs[ch][done + static_cast<VstInt32>(i)] += out[ch][i];
    }
    done += static_cast<VstInt32>(n);
  }
}

VstIntPtr ClapEffect::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
  if (callbackWanted_.exchange(false)) plugin_->on_main_thread(plugin_);
  switch (opcode) {
    case effClose: delete this; return 1;
    case effSetProgram:
      if (program_ && value >= 0 && value < effect_.numPrograms) {
        Change(program_->id, program_->min_value + static_cast<double>(value));
      }
      return 0;
    case effGetProgram:
      return program_ ? static_cast<VstIntPtr>(PlainValue(program_->id) - program_->min_value) : 0;
    case effGetProgramName:
      if (!program_) return 0;
      CopyText(ptr, ValueText(program_->id, PlainValue(program_->id)).c_str(), kProgramNameChars);
      return 1;
    case effGetProgramNameIndexed:
      if (!program_ || index < 0 || index >= effect_.numPrograms) return 0;
      CopyText(ptr, ValueText(program_->id, program_->min_value + index).c_str(),
               kProgramNameChars);
      return 1;
    case effGetParamLabel: CopyText(ptr, "", 0); return 0;
    case effGetParamDisplay:
      if (const clap_param_info_t* info = Shown(index)) {
        CopyText(ptr, ValueText(info->id, PlainValue(info->id)).c_str(), kTextChars);
      }
      return 0;
    case effGetParamName:
      if (const clap_param_info_t* info = Shown(index)) CopyText(ptr, info->name, kTextChars);
      return 0;
    // The instance was activated with the rate and the longest block: they
    // hold until it is switched off.
    case effSetSampleRate:
      if (!active_) rate_ = opt;
      return 0;
    case effSetBlockSize:
      if (!active_) maxBlock_ = static_cast<std::uint32_t>(std::max<VstIntPtr>(value, 1));
      return 0;
    case effMainsChanged:
      if (value != 0) return SwitchOn() ? 1 : 0;
      SwitchOff();
      return 0;
    case effGetChunk: return SaveChunk(static_cast<void**>(ptr));
    case effSetChunk: return LoadChunk(ptr, value);
    case effCanBeAutomated: {
      const clap_param_info_t* info = Shown(index);
      return info != nullptr && (info->flags & CLAP_PARAM_IS_AUTOMATABLE) != 0;
    }
    case effGetEffectName: CopyText(ptr, descriptor_.name, kTextChars); return 1;
    case effGetVendorString: CopyText(ptr, descriptor_.vendor, kTextChars); return 1;
    // CLAP knows plug-ins by their id where VST 2.x has a product string.
    case effGetProductString: CopyText(ptr, descriptor_.id, kTextChars); return 1;
    case effGetVendorVersion: return effect_.version;
    case effGetPlugCategory: return kPlugCategEffect;
    case effGetVstVersion: return 2400;
    default: return 0;
  }
}

class ClapModule final : public PluginModule {
 public:
  ClapModule(std::unique_ptr<ClapLibrary> library, const clap_plugin_factory_t& factory,
             const clap_plugin_descriptor_t& descriptor)
      : library_(std::move(library)), factory_(factory), descriptor_(descriptor) {}

  AEffect* CreateEffect(audioMasterCallback callback) override {
    if (callback == nullptr || callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
      return nullptr;
    }
    auto effect = std::make_unique<ClapEffect>(descriptor_, callback);
    if (!effect->Create(factory_)) return nullptr;
    return effect.release()->Effect();
  }
  const std::string& EntryName() const override { return name_; }

 private:
  std::unique_ptr<ClapLibrary> library_;
  const clap_plugin_factory_t& factory_;
  const clap_plugin_descriptor_t& descriptor_;
  std::string name_ = "clap_entry";
};

}  // namespace

std::unique_ptr<ClapLibrary> ClapLibrary::Open(const std::string& path, std::string& error) {
  void* handle = OpenSharedLibrary(path, error);
  if (handle == nullptr) return nullptr;
  const auto* entry =
      static_cast<const clap_plugin_entry_t*>(SharedLibrarySymbol(handle, "clap_entry"));
  if (entry == nullptr || !clap_version_is_compatible(entry->clap_version) ||
      entry->init == nullptr || entry->deinit == nullptr || entry->get_factory == nullptr) {
    CloseSharedLibrary(handle);
    error = "not a CLAP plug-in (no usable clap_entry): " + path;
    return nullptr;
  }
  if (!entry->init(path.c_str())) {
    CloseSharedLibrary(handle);
    error = "the CLAP plug-in refused to start: " + path;
    return nullptr;
  }
  return std::unique_ptr<ClapLibrary>(new ClapLibrary(handle, entry));
}

ClapLibrary::~ClapLibrary() {
  entry_->deinit();
  CloseSharedLibrary(handle_);
}

const clap_plugin_factory_t* ClapLibrary::Factory() const {
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

std::unique_ptr<PluginModule> LoadClapModule(const std::string& path, std::string& error) {
  std::unique_ptr<ClapLibrary> library = ClapLibrary::Open(path, error);
  if (library == nullptr) return nullptr;
  const clap_plugin_factory_t* factory = library->Factory();
  const clap_plugin_descriptor_t* descriptor =
      factory != nullptr && factory->get_plugin_count(factory) > 0
          ? factory->get_plugin_descriptor(factory, 0)
          : nullptr;
  if (descriptor == nullptr || descriptor->id == nullptr) {
    error = "the CLAP plug-in offers no plug-in: " + path;
    return nullptr;
  }
  return std::make_unique<ClapModule>(std::move(library), *factory, *descriptor);
}

}  // namespace panoravell::host
