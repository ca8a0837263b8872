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
  /// Frames written past the end of the input.
  std::int64_t tail_frames = 0;
};

/// How far to render past the end of the input, so that a delayed channel
/// and the filters' ring-out are not cut off.
struct TailPolicy {
  /// false: the output is exactly as long as the input.
  bool enabled = false;
  /// At least this much silence is fed in: the longest delay of a channel.
  std::int64_t min_frames = 0;
  /// And never more than this.
  std::int64_t max_frames = 0;
  /// The output has rung out once it stays below this for quiet_frames.
  float threshold = 1e-6f;
  std::int64_t quiet_frames = 0;
};

/// -120 dBFS for at least 50 ms, no more than 2 s past the end.
TailPolicy DefaultTail(double sample_rate, std::int64_t delay_frames);

/// Called with the number of frames written so far; may throw to abandon.
using ProgressCallback = std::function<void(std::int64_t frames_done)>;

/// Runs every frame of source through the effect, which must have two inputs
/// and two outputs, and hands the output to sink (null: nowhere). The output
/// lines up with the input: the frames the effect reports as its delay are
/// dropped from the start and flushed out with silence at the end. It is as
/// long as the input, and with a tail it goes on to the last frame above the
/// tail's threshold. Switches the effect on and off around the run.
RenderResult Render(Effect& effect, FrameSource& source, FrameSink* sink, double sample_rate,
                    int block_size, const ProgressCallback& progress = {},
                    const TailPolicy& tail = {});

}  // namespace panoravell::tool
