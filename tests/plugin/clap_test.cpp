// The CLAP edition through its own interface, as a CLAP host drives it: the
// entry and factory, the ports, the parameters with their texts, the state,
// and the sound, bit for bit the VST 2.x edition's, also where parameter
// events fall inside a block (against the VST 2.x effect with its blocks cut
// at the same frames).
//
//   clap_test VST_MODULE CLAP_MODULE
//
// Every instance of an edition in a process draws its noise from one shared
// generator, so the two editions sound alike only while they have processed
// the same frames with the same settings: the tests of the suite ClapSound
// process both side by side and nothing else, and run in a process of their
// own (the rest of the suite processes the CLAP edition alone).
#include <gtest/gtest.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/StereoParameters.h"
#include "host/ClapEvents.h"
#include "host/ClapHost.h"
#include "host/PluginLoader.h"

namespace panoravell {
namespace {

std::unique_ptr<host::PluginModule> gVst;
std::unique_ptr<host::ClapLibrary> gClap;
std::string gClapPath;
const clap_plugin_factory_t* gFactory = nullptr;

constexpr double kRate = 44100.0;
constexpr char kId[] = "com.vorelaudio.panoravell";
constexpr clap_id kProgramId = kNumParams;
constexpr std::uint32_t kMaxBlock = 4096;

std::uint32_t Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

float Input(int frame, int channel) {
  std::uint32_t seed = static_cast<std::uint32_t>(frame) * 2654435761u + (channel + 1) * 40503u;
  seed ^= seed >> 13;
  seed *= 0x5BD1E995u;
  return static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-32f +
         0.4f * static_cast<float>(std::sin(0.013 * frame * (channel + 1)));
}

/// The host value of a normalised value: per cent exactly, whole steps as
/// the VST 2.x edition derives them.
double Plain(int index, float normalised) {
  const ParameterInfo& p = Parameter(index);
  if (p.integer) return UserFromNormalised(index, normalised);
  return static_cast<double>(normalised) * p.maximum;
}

clap_event_param_value_t ValueEvent(clap_id id, double value, std::uint32_t time = 0) {
  return host::ParamValueEvent(id, value, time);
}

struct InputEvents {
  std::vector<const clap_event_header_t*> events;
  clap_input_events_t list{};
  InputEvents() {
    list.ctx = this;
    list.size = [](const clap_input_events_t* l) {
      return static_cast<std::uint32_t>(static_cast<InputEvents*>(l->ctx)->events.size());
    };
    list.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
      const auto& events = static_cast<InputEvents*>(l->ctx)->events;
      return i < events.size() ? events[i] : nullptr;
    };
  }
};

struct OutputEvents {
  std::vector<clap_event_param_value_t> values;
  clap_output_events_t list{};
  OutputEvents() {
    list.ctx = this;
    list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
      if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t)) {
        static_cast<OutputEvents*>(l->ctx)->values.push_back(
            *reinterpret_cast<const clap_event_param_value_t*>(e));
      }
      return true;
    };
  }
};

/// Where a state load reads from: a blob handed out a piece at a time, or a
/// stream that misbehaves.
struct Source {
  std::vector<std::uint8_t> bytes;
  std::size_t piece = SIZE_MAX;
  /// After this many bytes the stream fails (-1).
  std::size_t failAt = SIZE_MAX;
  /// Claims to have read more than it was asked for.
  bool overreports = false;
  /// Never ends: zeros for ever.
  bool endless = false;
  std::size_t at = 0;
  std::uint64_t asked = 0;
};

/// A CLAP host's instance of the plug-in.
class Instance {
 public:
  explicit Instance(std::uint32_t hostMajor = CLAP_VERSION_MAJOR) {
    host_.clap_version = {hostMajor, 0, 0};
    host_.host_data = this;
    host_.name = "clap_test";
    host_.vendor = "";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = [](const clap_host_t*, const char* id) -> const void* {
      return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &kHostParams : nullptr;
    };
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t*) {};
    plugin_ = gFactory->create_plugin(gFactory, &host_, kId);
    if (plugin_ == nullptr) return;
    if (!plugin_->init(plugin_)) {
      plugin_->destroy(plugin_);
      plugin_ = nullptr;
      return;
    }
    params =
        static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state =
        static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
  }
  ~Instance() {
    if (plugin_ == nullptr) return;
    if (active_) {
      plugin_->stop_processing(plugin_);
      plugin_->deactivate(plugin_);
    }
    plugin_->destroy(plugin_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap_plugin_t* plugin() const { return plugin_; }
  template <typename T>
  const T* Extension(const char* id) const {
    return static_cast<const T*>(plugin_->get_extension(plugin_, id));
  }

  void Activate() {
    ASSERT_TRUE(plugin_->activate(plugin_, kRate, 1, kMaxBlock));
    ASSERT_TRUE(plugin_->start_processing(plugin_));
    active_ = true;
  }

  /// Runs a block in place with the given events (sorted by time).
  clap_process_status Process(float* left, float* right, std::uint32_t frames,
                              const std::vector<clap_event_param_value_t>& changes = {}) {
    float* channels[2] = {left, right};
    clap_audio_buffer_t buffer{};
    buffer.data32 = channels;
    buffer.channel_count = 2;
    return ProcessBuffers(&buffer, 1, &buffer, 1, frames, Headers(changes));
  }

  clap_process_status ProcessBuffers(const clap_audio_buffer_t* in, std::uint32_t inCount,
                                     clap_audio_buffer_t* out, std::uint32_t outCount,
                                     std::uint32_t frames,
                                     const std::vector<const clap_event_header_t*>& events) {
    InputEvents input;
    input.events = events;
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = frames;
    process.audio_inputs = in;
    process.audio_outputs = out;
    process.audio_inputs_count = inCount;
    process.audio_outputs_count = outCount;
    process.in_events = &input.list;
    process.out_events = &output.list;
    return plugin_->process(plugin_, &process);
  }

  void Flush(const std::vector<clap_event_param_value_t>& changes) {
    InputEvents input;
    input.events = Headers(changes);
    params->flush(plugin_, &input.list, &output.list);
  }

  double Value(clap_id id) const {
    double value = -1.0;
    EXPECT_TRUE(params->get_value(plugin_, id, &value)) << "id " << id;
    return value;
  }
  std::string Text(clap_id id, double value) const {
    char text[64];
    std::memset(text, 'x', sizeof text);
    if (!params->value_to_text(plugin_, id, value, text, sizeof text)) return "(refused)";
    return std::string(text, strnlen(text, sizeof text));
  }
  std::optional<double> FromText(clap_id id, const char* text) const {
    double value = -12345.0;
    if (!params->text_to_value(plugin_, id, text, &value)) {
      EXPECT_EQ(value, -12345.0) << "a refused text changed the value";
      return std::nullopt;
    }
    return value;
  }

  std::vector<std::uint8_t> Save() const {
    std::vector<std::uint8_t> blob;
    clap_ostream_t stream{};
    stream.ctx = &blob;
    stream.write = [](const clap_ostream_t* s, const void* data,
                      std::uint64_t size) -> std::int64_t {
      auto* out = static_cast<std::vector<std::uint8_t>*>(s->ctx);
      // A few bytes at a time, as a stream may take them.
      const std::uint64_t n = std::min<std::uint64_t>(size, 100);
      out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                  static_cast<const std::uint8_t*>(data) + n);
      return static_cast<std::int64_t>(n);
    };
    EXPECT_TRUE(state->save(plugin_, &stream));
    return blob;
  }

  bool Load(Source& source) {
    clap_istream_t stream{};
    stream.ctx = &source;
    stream.read = [](const clap_istream_t* s, void* data, std::uint64_t size) -> std::int64_t {
      auto& from = *static_cast<Source*>(s->ctx);
      from.asked += size;
      if (from.at >= from.failAt) return -1;
      if (from.endless) {
        std::memset(data, 0, static_cast<std::size_t>(size));
        from.at += static_cast<std::size_t>(size);
        return static_cast<std::int64_t>(size);
      }
      const std::size_t n = std::min<std::size_t>(
          {static_cast<std::size_t>(size), from.bytes.size() - from.at, from.piece});
      if (n == 0) return 0;
      std::memcpy(data, from.bytes.data() + from.at, n);
      from.at += n;
      return static_cast<std::int64_t>(from.overreports && n > 0 ? size + 1 : n);
    };
    return state->load(plugin_, &stream);
  }
  bool Load(const std::vector<std::uint8_t>& blob) {
    Source source{blob};
    return Load(source);
  }

  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_state_t* state = nullptr;
  OutputEvents output;
  std::vector<clap_param_rescan_flags> rescans;

 private:
  static std::vector<const clap_event_header_t*> Headers(
      const std::vector<clap_event_param_value_t>& changes) {
    std::vector<const clap_event_header_t*> headers;
    for (const clap_event_param_value_t& change : changes) headers.push_back(&change.header);
    return headers;
  }

  static const clap_host_params_t kHostParams;
  clap_host_t host_{};
  const clap_plugin_t* plugin_ = nullptr;
  bool active_ = false;
};

const clap_host_params_t Instance::kHostParams = {
    [](const clap_host_t* host, clap_param_rescan_flags flags) {
      static_cast<Instance*>(host->host_data)->rescans.push_back(flags);
    },
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {}, [](const clap_host_t*) {}};

VstIntPtr PANORAVELL_CALLBACK VstHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                      float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

/// The VST 2.x edition, for reference.
class VstEffect {
 public:
  VstEffect() : effect_(gVst->CreateEffect(VstHost)) {}
  ~VstEffect() {
    if (effect_ != nullptr) Dispatch(effClose);
  }
  VstEffect(const VstEffect&) = delete;
  VstEffect& operator=(const VstEffect&) = delete;

  AEffect* get() const { return effect_; }
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) const {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  void Start() {
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    Dispatch(effSetBlockSize, 0, kMaxBlock);
    Dispatch(effMainsChanged, 0, 1);
  }
  std::string Display(int index) const {
    char text[64] = {};
    Dispatch(effGetParamDisplay, index, 0, text);
    return text;
  }
  std::vector<std::uint8_t> Chunk() const {
    void* data = nullptr;
    const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }

 private:
  AEffect* effect_;
};

TEST(ClapEntry, OffersOnePluginThatSaysWhatItIs) {
  const clap_plugin_entry_t& entry = gClap->Entry();
  EXPECT_EQ(entry.clap_version.major, 1u);
  EXPECT_EQ(entry.get_factory("clap.no-such-factory"), nullptr);
  ASSERT_EQ(gFactory->get_plugin_count(gFactory), 1u);
  EXPECT_EQ(gFactory->get_plugin_descriptor(gFactory, 1), nullptr);
  const clap_plugin_descriptor_t* d = gFactory->get_plugin_descriptor(gFactory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, kId);
  EXPECT_STREQ(d->name, "Panoravell");
  EXPECT_STREQ(d->vendor, "Vorel Audio");
  EXPECT_STREQ(d->version, "2.2");
  std::vector<std::string> features;
  for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
    features.push_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo"}));
}

TEST(ClapEntry, RefusesOtherIdsAndHostsOfAnotherMajorVersion) {
  clap_host_t host{};
  host.clap_version = CLAP_VERSION;
  host.name = "clap_test";
  host.version = "1";
  EXPECT_EQ(gFactory->create_plugin(gFactory, &host, "com.vorelaudio.other"), nullptr);
  EXPECT_EQ(gFactory->create_plugin(gFactory, &host, nullptr), nullptr);
  EXPECT_EQ(gFactory->create_plugin(gFactory, nullptr, kId), nullptr);
  Instance old(0);
  EXPECT_EQ(old.plugin(), nullptr);
}

TEST(ClapInstance, HasOneStereoPairInAndOutThatMayShareBuffers) {
  Instance instance;
  ASSERT_NE(instance.plugin(), nullptr);
  const auto* ports = instance.Extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  ASSERT_NE(ports, nullptr);
  for (bool input : {true, false}) {
    SCOPED_TRACE(input ? "input" : "output");
    ASSERT_EQ(ports->count(instance.plugin(), input), 1u);
    clap_audio_port_info_t info{};
    ASSERT_TRUE(ports->get(instance.plugin(), 0, input, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
    EXPECT_EQ(info.flags, static_cast<std::uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
    EXPECT_EQ(info.in_place_pair, 0u);
    EXPECT_FALSE(ports->get(instance.plugin(), 1, input, &info));
  }
  const auto* latency = instance.Extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  ASSERT_NE(latency, nullptr);
  EXPECT_EQ(latency->get(instance.plugin()), 0u);
  EXPECT_EQ(instance.Extension<void>("clap.no-such-extension"), nullptr);
}

TEST(ClapInstance, OffersNoEditorToAHostWithoutTimers) {
  // Nothing would ever idle the editor: the host shows its own controls.
  Instance instance;
  ASSERT_NE(instance.plugin(), nullptr);
  const auto* gui = instance.Extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  ASSERT_NE(instance.Extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT), nullptr);
#ifdef _WIN32
  const char* api = CLAP_WINDOW_API_WIN32;
#else
  const char* api = CLAP_WINDOW_API_X11;
#endif
  EXPECT_FALSE(gui->is_api_supported(instance.plugin(), api, false));
  EXPECT_FALSE(gui->create(instance.plugin(), api, false));
  std::uint32_t width = 0, height = 0;
  EXPECT_FALSE(gui->get_size(instance.plugin(), &width, &height));
  gui->destroy(instance.plugin());
}

TEST(ClapInstance, ParametersAreTheSixInUserUnitsAndTheProgram) {
  struct Expected {
    const char* name;
    double min, max, fallback;
    bool stepped, automatable;
  };
  // The defaults are program 0's values ("On The Perc").
  const Expected expected[] = {
      {"Width", 0, 100, 100, false, true},       {"Resolution", 1, 10, 9, true, true},
      {"LinearWidth", 0, 200, 200, false, true}, {"Invert", 0, 1, 0, true, true},
      {"Shift", 0, 1024, 0, true, true},         {"Dynamics", 0, 100, 0, false, true},
      {"Program", 0, 8, 0, true, false}};
  Instance instance;
  ASSERT_NE(instance.params, nullptr);
  ASSERT_EQ(instance.params->count(instance.plugin()), 7u);
  for (std::uint32_t i = 0; i < 7; ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    clap_param_info_t info{};
    ASSERT_TRUE(instance.params->get_info(instance.plugin(), i, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_STREQ(info.name, e.name);
    EXPECT_EQ(info.min_value, e.min);
    EXPECT_EQ(info.max_value, e.max);
    EXPECT_EQ(info.default_value, e.fallback);
    EXPECT_EQ(instance.Value(i), e.fallback);
    EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped);
    EXPECT_EQ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, e.automatable);
    EXPECT_EQ(info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS |
                            CLAP_PARAM_IS_MODULATABLE),
              0u);
  }
  clap_param_info_t info{};
  EXPECT_FALSE(instance.params->get_info(instance.plugin(), 7, &info));
  double value = 0.0;
  EXPECT_FALSE(instance.params->get_value(instance.plugin(), 7, &value));
  EXPECT_EQ(instance.Text(7, 0.0), "(refused)");
}

TEST(ClapText, ValuesShowAsTheVstEditionShowsThem) {
  // Each factory program's values, and each parameter swept through its
  // range, against the VST 2.x edition given the same value.
  VstEffect vst;
  ASSERT_NE(vst.get(), nullptr);
  Instance instance;
  for (int program = 0; program < kFactoryProgramCount; ++program) {
    instance.Flush({ValueEvent(kProgramId, program)});
    EXPECT_EQ(instance.Value(kProgramId), program);
    EXPECT_EQ(instance.Text(kProgramId, program), FactoryProgram(program).name);
    for (int i = 0; i < kNumParams; ++i) {
      const ParameterInfo& p = Parameter(i);
      const float shown =
          static_cast<float>((instance.Value(i) - p.minimum) / (p.maximum - p.minimum));
      vst.get()->setParameter(vst.get(), i, shown);
      EXPECT_EQ(instance.Text(i, instance.Value(i)), vst.Display(i))
          << "program " << program << ", " << Parameter(i).name;
    }
  }
  for (int i = 0; i < kNumParams; ++i) {
    const ParameterInfo& p = Parameter(i);
    const int steps = p.integer ? static_cast<int>(p.maximum - p.minimum) : 1000;
    for (int k = 0; k <= steps; ++k) {
      const double plain = p.minimum + (p.maximum - p.minimum) * k / steps;
      vst.get()->setParameter(vst.get(), i,
                              static_cast<float>((plain - p.minimum) / (p.maximum - p.minimum)));
      ASSERT_EQ(instance.Text(i, plain), vst.Display(i)) << p.name << " " << plain;
    }
  }
}

TEST(ClapText, TypedTextIsReadBackAsItWasShown) {
  // For every text the plug-in shows, reading it gives a value shown the same
  // way; whole steps come back exactly.
  Instance instance;
  for (int i = 0; i < kNumParams; ++i) {
    const ParameterInfo& p = Parameter(i);
    const int steps = p.integer ? static_cast<int>(p.maximum - p.minimum) : 4000;
    for (int k = 0; k <= steps; ++k) {
      const double plain = p.minimum + (p.maximum - p.minimum) * k / steps;
      const std::string text = instance.Text(i, plain);
      const std::optional<double> read = instance.FromText(i, text.c_str());
      ASSERT_TRUE(read) << p.name << ": \"" << text << "\" refused";
      ASSERT_EQ(instance.Text(i, *read), text) << p.name;
      if (p.integer) {
        ASSERT_EQ(*read, plain) << p.name << ": \"" << text << "\"";
      }
    }
  }
  for (int program = 0; program < kFactoryProgramCount; ++program) {
    EXPECT_EQ(instance.FromText(kProgramId, instance.Text(kProgramId, program).c_str()), program);
  }
}

TEST(ClapText, TypedEntryTakesTheUnitsUsersSee) {
  struct Case {
    clap_id id;
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {kParamWidth, "61.5 %", 61.5},
      {kParamWidth, "61.5%", 61.5},
      {kParamWidth, " 0.5 ", 50.0},
      {kParamWidth, "+0.25", 25.0},
      {kParamWidth, "1.000000", 100.0},
      {kParamWidth, "1.5", std::nullopt},
      {kParamWidth, "150 %", std::nullopt},
      {kParamWidth, "-1 %", std::nullopt},
      {kParamWidth, "61.5 smp", std::nullopt},
      {kParamWidth, "", std::nullopt},
      {kParamWidth, "%", std::nullopt},
      {kParamWidth, "abc", std::nullopt},
      {kParamWidth, "nan", std::nullopt},
      {kParamWidth, "inf %", std::nullopt},
      {kParamWidth, "0,5", std::nullopt},
      {kParamResolution, "9", 9.0},
      {kParamResolution, "9 stages", 9.0},
      {kParamResolution, "1 stage", 1.0},
      {kParamResolution, "10STAGES", 10.0},
      {kParamResolution, "4.5", std::nullopt},
      {kParamResolution, "0", std::nullopt},
      {kParamResolution, "11 stages", std::nullopt},
      {kParamResolution, "9 smp", std::nullopt},
      {kParamLinearWidth, "150%", 150.0},
      {kParamLinearWidth, "150 %", 150.0},
      {kParamLinearWidth, "150", 150.0},
      {kParamLinearWidth, "201%", std::nullopt},
      {kParamInvert, "On", 1.0},
      {kParamInvert, "off", 0.0},
      {kParamInvert, "1", 1.0},
      {kParamInvert, "0", 0.0},
      {kParamInvert, "2", std::nullopt},
      {kParamInvert, "maybe", std::nullopt},
      {kParamShift, "512 smp", 512.0},
      {kParamShift, "1 sample", 1.0},
      {kParamShift, "1024 samples", 1024.0},
      {kParamShift, "0.500000", 512.0},
      {kParamShift, "0.677734", 694.0},
      {kParamShift, "1025 smp", std::nullopt},
      {kParamShift, "10.5 smp", std::nullopt},
      {kParamShift, "512", std::nullopt},
      {kParamShift, "5 ms", std::nullopt},
      {kParamDynamics, "100%", 100.0},
      {kParamDynamics, "0.25", 25.0},
      {kProgramId, "Subtle", 4.0},
      {kProgramId, " up to 11 ", 6.0},
      {kProgramId, "4", 4.0},
      {kProgramId, "8", 8.0},
      {kProgramId, "9", std::nullopt},
      {kProgramId, "Default", std::nullopt},
      {kProgramId, "Subtle Two", std::nullopt},
      {kNumParams + 1, "1", std::nullopt},
  };
  Instance instance;
  for (const Case& c : cases) {
    EXPECT_EQ(instance.FromText(c.id, c.text), c.value)
        << "id " << c.id << ": \"" << c.text << "\"";
  }
}

TEST(ClapPrograms, AProgramChangeTellsTheHostTheSixValuesAtItsFrame) {
  Instance instance;
  instance.Activate();
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  ASSERT_EQ(instance.Process(left.data(), right.data(), 512, {ValueEvent(kProgramId, 1, 200)}),
            CLAP_PROCESS_CONTINUE);
  ASSERT_EQ(instance.output.values.size(), 6u);
  for (int i = 0; i < kNumParams; ++i) {
    const clap_event_param_value_t& e = instance.output.values[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.param_id, static_cast<clap_id>(i));
    EXPECT_EQ(e.header.time, 200u);
    EXPECT_EQ(e.value, instance.Value(i));
    EXPECT_EQ(e.value, Plain(i, FactoryProgram(1).values[i])) << Parameter(i).name;
  }
  EXPECT_EQ(instance.Value(kProgramId), 1.0);

  // Outside processing, through a flush, the same.
  instance.output.values.clear();
  instance.Flush({ValueEvent(kProgramId, 6)});
  ASSERT_EQ(instance.output.values.size(), 6u);
  EXPECT_EQ(instance.output.values[kParamShift].value, 1024.0);
  EXPECT_EQ(instance.Value(kProgramId), 6.0);

  // Values changed in one program stay with it, as in the VST 2.x edition.
  instance.Flush({ValueEvent(kParamWidth, 12.5)});
  instance.Flush({ValueEvent(kProgramId, 0)});
  EXPECT_EQ(instance.Value(kParamWidth), 100.0);
  instance.Flush({ValueEvent(kProgramId, 6)});
  EXPECT_EQ(instance.Value(kParamWidth), 12.5);
}

TEST(ClapPrograms, ValuesOutOfRangeLandInIt) {
  struct Case {
    clap_id id;
    double sent;
    double kept;
  };
  const Case cases[] = {
      {kParamWidth, 250.0, 100.0},      {kParamWidth, -3.0, 0.0},
      {kParamWidth, std::nan(""), 0.0}, {kParamResolution, 9.99, 9.0},
      {kParamResolution, 40.0, 10.0},   {kParamResolution, -1.0, 1.0},
      {kParamInvert, 0.7, 0.0},         {kParamShift, 2000.0, 1024.0},
      {kParamShift, 10.9, 10.0},        {kProgramId, 99.0, 8.0},
      {kProgramId, -5.0, 0.0},          {kProgramId, std::nan(""), 0.0},
  };
  Instance instance;
  for (const Case& c : cases) {
    instance.Flush({ValueEvent(c.id, c.sent)});
    EXPECT_EQ(instance.Value(c.id), c.kept) << "id " << c.id << " sent " << c.sent;
  }
}

TEST(ClapPrograms, BlocksWithoutUsableBuffersAreRefusedButTheirEventsTaken) {
  Instance instance;
  instance.Activate();
  std::vector<float> out(64, 1.0f);
  float* outChannels[2] = {out.data(), out.data()};
  double* none[2] = {nullptr, nullptr};
  const clap_event_param_value_t change = ValueEvent(kParamWidth, 25.0, 10);
  clap_event_param_value_t foreign = ValueEvent(kParamWidth, 75.0, 20);
  foreign.header.space_id = 7;
  clap_event_param_value_t shortened = ValueEvent(kParamWidth, 75.0, 30);
  shortened.header.size = sizeof(clap_event_header_t);
  clap_event_param_value_t modulation = ValueEvent(kParamWidth, 75.0, 40);
  modulation.header.type = CLAP_EVENT_PARAM_MOD;

  clap_audio_buffer_t mono{};
  mono.data32 = outChannels;
  mono.channel_count = 1;
  clap_audio_buffer_t wide{};
  wide.data64 = none;
  wide.channel_count = 2;
  clap_audio_buffer_t stereo{};
  stereo.data32 = outChannels;
  stereo.channel_count = 2;
  struct Case {
    const char* what;
    const clap_audio_buffer_t* in;
    std::uint32_t inCount;
    clap_audio_buffer_t* out;
    std::uint32_t outCount;
  };
  const Case cases[] = {{"no input port", nullptr, 0, &stereo, 1},
                        {"one channel in", &mono, 1, &stereo, 1},
                        {"64-bit buffers in", &wide, 1, &stereo, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(out.begin(), out.end(), 1.0f);
    instance.Flush({ValueEvent(kParamWidth, 100.0)});
    EXPECT_EQ(instance.ProcessBuffers(
                  c.in, c.inCount, c.out, c.outCount, 64,
                  {&change.header, &foreign.header, &shortened.header, &modulation.header}),
              CLAP_PROCESS_ERROR);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 64) << "the output is silenced";
    EXPECT_EQ(instance.Value(kParamWidth), 25.0) << "only the sound event is taken";
  }
}

/// A change at an absolute frame: a parameter to a normalised value, or the
/// program (param kProgramId) to a number.
struct Move {
  int frame;
  clap_id param;
  float value;
};

constexpr int kFrames = 6000;

std::vector<float> RunVst(int program, int block, const std::vector<Move>& moves) {
  VstEffect vst;
  if (vst.get() == nullptr) return {};
  vst.Dispatch(effSetProgram, 0, program);
  vst.Start();
  std::vector<float> out;
  std::vector<float> buffer[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
  std::size_t next = 0;
  for (int start = 0; start < kFrames;) {
    // The block as the CLAP host runs it, cut short at the next change.
    int end = std::min(kFrames, (start / block + 1) * block);
    while (next < moves.size() && moves[next].frame <= start) {
      const Move& m = moves[next++];
      if (m.param == kProgramId) {
        vst.Dispatch(effSetProgram, 0, static_cast<VstIntPtr>(m.value));
      } else {
        vst.get()->setParameter(vst.get(), static_cast<VstInt32>(m.param), m.value);
      }
    }
    if (next < moves.size()) end = std::min(end, moves[next].frame);
    const int n = end - start;
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < n; ++i) buffer[ch][static_cast<std::size_t>(i)] = Input(start + i, ch);
    }
    float* inputs[2] = {buffer[0].data(), buffer[1].data()};
    float* outputs[2] = {buffer[0].data(), buffer[1].data()};
    vst.get()->processReplacing(vst.get(), inputs, outputs, n);
    for (int i = 0; i < n; ++i) {
      out.push_back(buffer[0][static_cast<std::size_t>(i)]);
      out.push_back(buffer[1][static_cast<std::size_t>(i)]);
    }
    start = end;
  }
  return out;
}

std::vector<clap_event_param_value_t> EventsFor(const std::vector<Move>& moves, int start, int n) {
  std::vector<clap_event_param_value_t> events;
  for (const Move& m : moves) {
    if (m.frame < start || m.frame >= start + n) continue;
    const double plain =
        m.param == kProgramId ? m.value : Plain(static_cast<int>(m.param), m.value);
    events.push_back(ValueEvent(m.param, plain, static_cast<std::uint32_t>(m.frame - start)));
  }
  return events;
}

std::vector<float> RunClap(Instance& instance, int block, const std::vector<Move>& moves) {
  instance.Activate();
  std::vector<float> out;
  std::vector<float> buffer[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
  for (int start = 0; start < kFrames; start += block) {
    const int n = std::min(block, kFrames - start);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < n; ++i) buffer[ch][static_cast<std::size_t>(i)] = Input(start + i, ch);
    }
    if (instance.Process(buffer[0].data(), buffer[1].data(), static_cast<std::uint32_t>(n),
                         EventsFor(moves, start, n)) != CLAP_PROCESS_CONTINUE) {
      return {};
    }
    for (int i = 0; i < n; ++i) {
      out.push_back(buffer[0][static_cast<std::size_t>(i)]);
      out.push_back(buffer[1][static_cast<std::size_t>(i)]);
    }
  }
  return out;
}

std::vector<float> RunClap(int program, int block, const std::vector<Move>& moves) {
  Instance instance;
  if (instance.plugin() == nullptr) return {};
  // Chosen before the instance is switched on, as a host restores a session.
  instance.Flush({ValueEvent(kProgramId, program)});
  return RunClap(instance, block, moves);
}

void ExpectSameBits(const std::vector<float>& vst, const std::vector<float>& clap) {
  ASSERT_EQ(vst.size(), 2u * kFrames);
  ASSERT_EQ(clap.size(), vst.size());
  for (std::size_t i = 0; i < vst.size(); ++i) {
    ASSERT_EQ(Bits(vst[i]), Bits(clap[i])) << "frame " << i / 2 << (i % 2 == 0 ? " left" : " right")
                                           << ": " << vst[i] << " vs " << clap[i];
  }
}

TEST(ClapSound, EachProgramAtEachBlockLengthAsTheVstEdition) {
  for (int block : {1, 64, 512, 4096}) {
    for (int program = 0; program < kFactoryProgramCount; ++program) {
      SCOPED_TRACE(::testing::Message() << "program " << program << ", blocks of " << block);
      const std::vector<float> vst = RunVst(program, block, {});
      ExpectSameBits(vst, RunClap(program, block, {}));
    }
  }
}

TEST(ClapSound, EventsInsideBlocksAsChangesAtTheSameFrames) {
  struct Case {
    const char* what;
    int program;
    int block;
    std::vector<Move> moves;
  };
  const Case cases[] = {
      {"Width at frame 300 of a 512 block", 0, 512, {{300, kParamWidth, 0.3f}}},
      {"a change on a block's first frame", 4, 512, {{1024, kParamDynamics, 0.5f}}},
      {"two changes on one frame, one later",
       7,
       512,
       {{1000, kParamResolution, 2.0f / 9.0f},
        {1000, kParamInvert, 1.0f},
        {1400, kParamShift, 0.1f}}},
      {"a change while the last one still fades",
       3,
       4096,
       {{300, kParamWidth, 0.2f}, {500, kParamWidth, 0.9f}, {3333, kParamLinearWidth, 0.25f}}},
      {"program changes inside blocks", 0, 512, {{2100, kProgramId, 6}, {4000, kProgramId, 1}}},
      {"a value sent again as it is", 0, 64, {{300, kParamWidth, 1.0f}, {301, kParamShift, 0.0f}}},
      {"changes in one-frame blocks", 5, 1, {{17, kParamShift, 0.5f}, {18, kParamInvert, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> vst = RunVst(c.program, c.block, c.moves);
    ExpectSameBits(vst, RunClap(c.program, c.block, c.moves));
  }
}

TEST(ClapSound, StateSavedIsTheVstChunkAndLoadsIntoAFreshInstance) {
  // The same settings made in both editions: the CLAP state is the VST 2.x
  // chunk, byte for byte.
  VstEffect vst;
  ASSERT_NE(vst.get(), nullptr);
  vst.Dispatch(effSetProgram, 0, 4);
  vst.get()->setParameter(vst.get(), kParamWidth, 0.3f);
  vst.get()->setParameter(vst.get(), kParamShift, 300.0f / 1024.0f);
  Instance made;
  made.Flush({ValueEvent(kProgramId, 4), ValueEvent(kParamWidth, Plain(kParamWidth, 0.3f)),
              ValueEvent(kParamShift, 300.0)});
  const std::vector<std::uint8_t> state = made.Save();
  EXPECT_EQ(state, vst.Chunk());

  Instance loaded;
  ASSERT_TRUE(loaded.Load(state));
  ASSERT_EQ(loaded.rescans.size(), 1u);
  EXPECT_NE(loaded.rescans[0] & CLAP_PARAM_RESCAN_VALUES, 0u);
  for (clap_id id = 0; id <= kProgramId; ++id) EXPECT_EQ(loaded.Value(id), made.Value(id));
  EXPECT_EQ(loaded.Save(), state);

  // The loaded instance sounds as the VST 2.x effect given the chunk.
  VstEffect reference;
  std::vector<std::uint8_t> chunk = state;
  ASSERT_EQ(reference.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()),
            1);
  const std::vector<Move> none;
  std::vector<float> expected;
  {
    reference.Start();
    std::vector<float> buffer[2] = {std::vector<float>(512), std::vector<float>(512)};
    for (int start = 0; start < kFrames; start += 512) {
      const int n = std::min(512, kFrames - start);
      for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < n; ++i) buffer[ch][static_cast<std::size_t>(i)] = Input(start + i, ch);
      }
      float* channels[2] = {buffer[0].data(), buffer[1].data()};
      reference.get()->processReplacing(reference.get(), channels, channels, n);
      for (int i = 0; i < n; ++i) {
        expected.push_back(buffer[0][static_cast<std::size_t>(i)]);
        expected.push_back(buffer[1][static_cast<std::size_t>(i)]);
      }
    }
  }
  ExpectSameBits(expected, RunClap(loaded, 512, none));
}

/// The VST 2.x edition's chunk of its current program alone.
std::vector<std::uint8_t> ProgramChunk() {
  VstEffect vst;
  void* data = nullptr;
  const VstIntPtr size = vst.Dispatch(effGetChunk, 1, 0, &data);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

TEST(ClapState, BadOrForeignStatesAreRefusedAndChangeNothing) {
  Instance donor;
  donor.Flush({ValueEvent(kProgramId, 2)});
  const std::vector<std::uint8_t> good = donor.Save();
  ASSERT_GT(good.size(), 100u);
  ASSERT_LT(good.size(), 4096u);

  auto with = [&](auto change) {
    std::vector<std::uint8_t> blob = good;
    change(blob);
    return blob;
  };
  struct Case {
    const char* what;
    Source source;
  };
  std::vector<Case> cases = {
      {"empty", Source{}},
      {"cut short by one byte", Source{with([](auto& b) { b.pop_back(); })}},
      {"one byte too many", Source{with([](auto& b) { b.push_back(0); })}},
      {"a byte changed", Source{with([](auto& b) { b[b.size() / 2] ^= 0x10; })}},
      {"another magic", Source{with([](auto& b) { b[0] = 'X'; })}},
      {"a later version", Source{with([](auto& b) { b[4] = 2; })}},
      {"one program, not a bank", Source{ProgramChunk()}},
      {"the bank twice",
       Source{with([&](auto& b) { b.insert(b.end(), good.begin(), good.end()); })}},
      {"8 kB", Source{with([](auto& b) { b.resize(8192, 0xAB); })}},
      {"random bytes", Source{with([](auto& b) {
         std::uint32_t seed = 12345;
         for (auto& byte : b)
           byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
       })}},
  };
  Source failing{good};
  failing.failAt = 500;
  failing.piece = 100;
  cases.push_back({"a stream that fails", failing});
  Source lying{good};
  lying.overreports = true;
  cases.push_back({"a stream that reads more than asked", lying});

  Instance instance;
  instance.Flush({ValueEvent(kProgramId, 5), ValueEvent(kParamWidth, 42.0)});
  const std::vector<std::uint8_t> before = instance.Save();
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(instance.Load(c.source));
    EXPECT_EQ(instance.Save(), before);
    EXPECT_TRUE(instance.rescans.empty());
  }

  // A stream without end is read no further than the most a state can be.
  Source endless;
  endless.endless = true;
  EXPECT_FALSE(instance.Load(endless));
  EXPECT_LE(endless.asked, 8192u);
  EXPECT_EQ(instance.Save(), before);

  // The good one, a byte at a time, is taken.
  Source trickle{good};
  trickle.piece = 1;
  EXPECT_TRUE(instance.Load(trickle));
  EXPECT_EQ(instance.Save(), good);
  EXPECT_EQ(instance.Value(kProgramId), 2.0);
}

// The render tool's bridge activated the instance for blocks of at most the
// size it had when switched on: a new size or rate waits for the next switch
// on, and the accumulating call still hands over blocks of the old size.
TEST(ClapBridge, KeepsTheBlockSizeItWasSwitchedOnWith) {
  std::string error;
  const std::unique_ptr<host::PluginModule> bridge = host::LoadPluginModule(gClapPath, error);
  ASSERT_NE(bridge, nullptr) << error;
  constexpr VstInt32 kSmall = 64, kLong = 4096;
  std::vector<float> input[2];
  for (int ch = 0; ch < 2; ++ch) {
    input[ch].resize(kLong);
    for (VstInt32 i = 0; i < kLong; ++i) input[ch][i] = Input(i, ch);
  }
  float* in[2] = {input[0].data(), input[1].data()};
  std::vector<float> output[2][2];
  for (int run = 0; run < 2; ++run) {
    AEffect* effect = bridge->CreateEffect(VstHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    effect->dispatcher(effect, effSetBlockSize, 0, kSmall, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    for (auto& channel : output[run]) channel.assign(kLong, 0.0f);
    float* out[2] = {output[run][0].data(), output[run][1].data()};
    if (run == 0) {
      effect->processReplacing(effect, in, out, kLong);
    } else {
      effect->dispatcher(effect, effSetBlockSize, 0, kLong, nullptr, 0.0f);
      effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
      effect->process(effect, in, out, kLong);
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
  EXPECT_EQ(output[1][0], output[0][0]);
  EXPECT_EQ(output[1][1], output[0][1]);
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s VST_MODULE CLAP_MODULE\n", argv[0]);
    return 2;
  }
  std::string error;
  panoravell::gVst = panoravell::host::LoadPluginModule(argv[1], error);
  if (panoravell::gVst == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  panoravell::gClapPath = argv[2];
  panoravell::gClap = panoravell::host::ClapLibrary::Open(argv[2], error);
  if (panoravell::gClap == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  panoravell::gFactory = panoravell::gClap->Factory();
  if (panoravell::gFactory == nullptr) {
    std::fprintf(stderr, "%s: no plug-in factory\n", argv[2]);
    return 1;
  }
  return RUN_ALL_TESTS();
}
