// What the LV2 edition is called and how its ports are numbered, shared by
// the plug-in, its editor and the tool that writes its description.
#pragma once

#include <cstdint>

#include "dsp/StereoProcessor.h"

namespace panoravell::lv2 {

inline constexpr char kPluginUri[] = "http://www.vorelaudio.com/plugins/panoravell";
inline constexpr char kUiUri[] = "http://www.vorelaudio.com/plugins/panoravell#ui";
inline constexpr char kDspBinary[] = "Panoravell_dsp.so";
inline constexpr char kUiBinary[] = "Panoravell_ui.so";

/// Port indices: the audio, then the six parameters in their usual order,
/// then the two output peaks the meters show.
enum Port : std::uint32_t {
  kInputLeft = 0,
  kInputRight,
  kOutputLeft,
  kOutputRight,
  kFirstParameter,
  kPeakLeft = kFirstParameter + static_cast<std::uint32_t>(kNumParams),
  kPeakRight,
  kPortCount
};

/// Seconds over which each peak port holds the loudest sample, so that an
/// editor that reads the ports a few dozen times a second misses no peak.
inline constexpr double kPeakHoldSeconds = 0.05;

}  // namespace panoravell::lv2
