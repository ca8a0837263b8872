// Feeds arbitrary bytes to the CLAP edition's state load, through its entry
// as a host calls it. The first byte steers: how many bytes the stream hands
// out at a time, whether the blob's checksum is set right first (so that
// what lies behind the checksum gets explored too), and whether a block is
// processed afterwards. A refused state must leave the instance's state as it
// was; a taken one must give values in range and be saved and loaded back
// to the same state. Any exception the plug-in catches ends the run as a
// finding.
#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Assert.h"

namespace panoravell {

void ReportException(const char* context) noexcept {
  std::fprintf(stderr, "clap_state_fuzz: exception caught in %s\n", context);
  std::abort();
}

// No fault is ever injected here.
namespace detail {
std::atomic<FaultHook> gFaultHook{nullptr};
}  // namespace detail

}  // namespace panoravell

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "clap_state_fuzz: %s\n", what);
    std::abort();
  }
}

struct Source {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t piece;
  std::size_t at = 0;
};

std::int64_t Read(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
  auto& from = *static_cast<Source*>(stream->ctx);
  std::size_t n = from.size - from.at;
  if (n > size) n = static_cast<std::size_t>(size);
  if (n > from.piece) n = from.piece;
  if (n == 0) return 0;
  std::memcpy(buffer, from.bytes + from.at, n);
  from.at += n;
  return static_cast<std::int64_t>(n);
}

std::int64_t Write(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(stream->ctx);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  out->insert(out->end(), bytes, bytes + size);
  return static_cast<std::int64_t>(size);
}

/// The state's checksum (FNV-1a over all but its last four bytes) set right.
void SetChecksum(std::vector<std::uint8_t>& blob) {
  if (blob.size() < 4) return;
  std::uint32_t hash = 0x811C9DC5u;
  for (std::size_t i = 0; i < blob.size() - 4; ++i) {
    hash ^= blob[i];
    hash *= 0x01000193u;
  }
  for (int k = 0; k < 4; ++k)
    blob[blob.size() - 4 + k] = static_cast<std::uint8_t>(hash >> (8 * k));
}

const clap_host_t kHost = {CLAP_VERSION_INIT,
                           nullptr,
                           "clap_state_fuzz",
                           "",
                           "",
                           "1",
                           [](const clap_host_t*, const char*) -> const void* { return nullptr; },
                           [](const clap_host_t*) {},
                           [](const clap_host_t*) {},
                           [](const clap_host_t*) {}};

class Instance {
 public:
  Instance() {
    static const auto* factory =
        static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    plugin_ =
        factory->create_plugin(factory, &kHost, factory->get_plugin_descriptor(factory, 0)->id);
    Check(plugin_ != nullptr && plugin_->init(plugin_), "no instance");
    params_ =
        static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state_ =
        static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
  }
  ~Instance() { plugin_->destroy(plugin_); }

  std::vector<std::uint8_t> Save() const {
    std::vector<std::uint8_t> blob;
    clap_ostream_t stream{&blob, Write};
    Check(state_->save(plugin_, &stream), "save failed");
    return blob;
  }
  bool Load(const std::uint8_t* bytes, std::size_t size, std::size_t piece) {
    Source source{bytes, size, piece};
    clap_istream_t stream{&source, Read};
    return state_->load(plugin_, &stream);
  }

  void CheckValues() const {
    const std::uint32_t count = params_->count(plugin_);
    for (std::uint32_t i = 0; i < count; ++i) {
      clap_param_info_t info{};
      Check(params_->get_info(plugin_, i, &info), "no parameter info");
      double value = 0.0;
      Check(params_->get_value(plugin_, info.id, &value), "no value");
      Check(std::isfinite(value) && value >= info.min_value && value <= info.max_value,
            "a value out of its range");
      char text[16];
      Check(params_->value_to_text(plugin_, info.id, value, text, sizeof text), "no text");
      Check(std::memchr(text, 0, sizeof text) != nullptr, "an unterminated text");
    }
  }

  void ProcessBlock() {
    Check(plugin_->activate(plugin_, 48000.0, 1, 64), "not activated");
    float left[64], right[64];
    for (int i = 0; i < 64; ++i) {
      left[i] = std::sin(0.1f * static_cast<float>(i));
      right[i] = -left[i];
    }
    float* channels[2] = {left, right};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    clap_process_t process{};
    process.steady_time = -1;
    process.frames_count = 64;
    process.audio_inputs = &buffer;
    process.audio_outputs = &buffer;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    Check(plugin_->process(plugin_, &process) == CLAP_PROCESS_CONTINUE, "a block refused");
    plugin_->deactivate(plugin_);
  }

 private:
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t steer = data[0];
  std::vector<std::uint8_t> blob(data + 1, data + size);
  if ((steer & 1) != 0) SetChecksum(blob);
  constexpr std::size_t kPieces[] = {SIZE_MAX, 1, 7, 64};
  const std::size_t piece = kPieces[(steer >> 1) & 3];

  Instance instance;
  const std::vector<std::uint8_t> before = instance.Save();
  if (!instance.Load(blob.data(), blob.size(), piece)) {
    Check(instance.Save() == before, "a refused state changed the instance");
    return 0;
  }
  instance.CheckValues();
  const std::vector<std::uint8_t> saved = instance.Save();
  Instance again;
  Check(again.Load(saved.data(), saved.size(), SIZE_MAX), "a saved state refused");
  Check(again.Save() == saved, "a saved state loaded back differently");
  if ((steer & 8) != 0) instance.ProcessBlock();
  return 0;
}
