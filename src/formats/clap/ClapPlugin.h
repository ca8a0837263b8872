// The CLAP edition: the format-free processor behind CLAP's plug-in
// interface and its extensions (audio ports, parameters, state, latency).
#pragma once

#include <clap/plugin.h>

#include <atomic>
#include <cstdint>

namespace panoravell::clap {

inline constexpr char kPluginId[] = "com.vorelaudio.panoravell";

const clap_plugin_descriptor_t& Descriptor();

/// A new instance for the host, to be freed through its destroy; null when
/// the host is not one this plug-in can work with or memory ran out.
const clap_plugin_t* CreatePlugin(const clap_host_t* host);

/// The loudest output samples since an editor last looked, and the frames
/// they cover: the audio thread raises them, an editor takes them, neither
/// waits for the other.
class MeterTap {
 public:
  /// Audio thread.
  void Add(float left, float right, std::uint32_t frames);
  /// Any thread: the peaks and frames so far, leaving zeros behind.
  void Take(float& left, float& right, std::uint32_t& frames);

 private:
  std::atomic<float> peak_[2] = {0.0f, 0.0f};
  std::atomic<std::uint32_t> frames_{0};
};

/// Most a saved state may weigh; the bank takes about a kilobyte.
inline constexpr std::size_t kMaxStateBytes = 4096;

}  // namespace panoravell::clap
