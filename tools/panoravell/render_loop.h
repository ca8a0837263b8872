// The block loop shared by the render and demo commands.
#pragma once

#include <cstdint>
#include <functional>

#include "effect_session.h"
#include "stereo_stats.h"

namespace panoravell::tool {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  /// 1 or 2; a mono source is fed to both inputs.
  virtual int Channels() const = 0;
  /// Reads up to frames interleaved frames; returns how many, 0 at the end.
  virtual std::int64_t Read(float* interleaved, std::int64_t frames) = 0;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Write(const float* interleaved_stereo, std::int64_t frames) = 0;
};

struct RenderResult {
  StereoStats input;
  StereoStats output;
};

/// Called with the number of frames written so far; may throw to abandon.
using ProgressCallback = std::function<void(std::int64_t frames_done)>;

/// Runs every frame of source through the effect, which must have two inputs
/// and two outputs, and hands the output to sink (null: nowhere). The output
/// is as long as the input and lines up with it: the frames the effect
/// reports as its delay are dropped from the start and flushed out with
/// silence at the end. Switches the effect on and off around the run.
RenderResult Render(Effect& effect, FrameSource& source, FrameSink* sink, double sample_rate,
                    int block_size, const ProgressCallback& progress = {});

}  // namespace panoravell::tool
