#include "render_loop.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace panoravell::tool {

TailPolicy DefaultTail(double sample_rate, std::int64_t delay_frames) {
  TailPolicy tail;
  tail.enabled = true;
  tail.min_frames = delay_frames;
  tail.max_frames = static_cast<std::int64_t>(std::ceil(2.0 * sample_rate));
  tail.threshold = 1e-6f;
  // Longer than any pause in the ring-out of the lowest band (about 110 Hz).
  tail.quiet_frames = static_cast<std::int64_t>(std::ceil(0.05 * sample_rate));
  return tail;
}

RenderResult Render(Effect& effect, FrameSource& source, FrameSink* sink, double sample_rate,
                    int block_size, const ProgressCallback& progress, const TailPolicy& tail) {
  if (effect.NumInputs() != 2 || effect.NumOutputs() != 2) {
    throw std::runtime_error("expected a stereo effect, but it has " +
                             std::to_string(effect.NumInputs()) + " inputs and " +
                             std::to_string(effect.NumOutputs()) + " outputs");
  }
  const int channels = source.Channels();
  if (channels != 1 && channels != 2) {
    throw std::runtime_error("only mono and stereo input can be processed, not " +
                             std::to_string(channels) + " channels");
  }

  const auto block = static_cast<std::size_t>(block_size);
  std::vector<float> interleaved(block * 2);
  std::vector<float> in_left(block), in_right(block), out_left(block), out_right(block);
  float* inputs[2] = {in_left.data(), in_right.data()};
  float* outputs[2] = {out_left.data(), out_right.data()};

  StereoStatsAccumulator input_stats;
  StereoStatsAccumulator output_stats;
  std::int64_t skip = std::max(0, effect.InitialDelay());
  std::int64_t read_total = 0;
  std::int64_t written = 0;
  bool ended = false;
  // The tail is held back until it is known where it rings out.
  std::vector<float> tail_left, tail_right;
  std::int64_t tail_loud_end = 0;
  std::int64_t quiet_run = 0;
  const std::int64_t tail_limit = tail.enabled ? tail.max_frames : 0;

  auto emit = [&](const float* left, const float* right, std::int64_t n) {
    output_stats.Add(left, right, static_cast<std::size_t>(n));
    if (sink != nullptr) {
      for (std::int64_t i = 0; i < n; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
      }
      sink->Write(interleaved.data(), n);
    }
    written += n;
  };

  effect.Resume(sample_rate, block_size);
  for (;;) {
    std::int64_t n = 0;
    if (!ended) {
      n = source.Read(interleaved.data(), block_size);
      if (n == 0) ended = true;
    }
    if (ended) {
      // Silence to push the delayed output and the ring-out out.
      const std::int64_t tail_held = static_cast<std::int64_t>(tail_left.size());
      const std::int64_t owed = read_total - written + (tail_limit - tail_held);
      const bool rung_out =
          tail_held >= tail.min_frames && quiet_run >= tail.quiet_frames && written >= read_total;
      if (owed <= 0 || (tail.enabled && rung_out)) break;
      n = std::min<std::int64_t>(block_size, owed + skip);
      std::fill_n(in_left.begin(), n, 0.0f);
      std::fill_n(in_right.begin(), n, 0.0f);
    } else {
      read_total += n;
      for (std::int64_t i = 0; i < n; ++i) {
        in_left[i] = interleaved[i * channels];
        in_right[i] = interleaved[i * channels + channels - 1];
      }
      input_stats.Add(in_left.data(), in_right.data(), n);
    }

    effect.Process(inputs, outputs, static_cast<int>(n));

    const std::int64_t dropped = std::min(skip, n);
    skip -= dropped;
    const std::int64_t kept = std::min(n - dropped, read_total - written);
    if (kept > 0) emit(out_left.data() + dropped, out_right.data() + dropped, kept);
    for (std::int64_t i = dropped + std::max<std::int64_t>(kept, 0); i < n; ++i) {
      if (!ended || static_cast<std::int64_t>(tail_left.size()) >= tail_limit) break;
      tail_left.push_back(out_left[i]);
      tail_right.push_back(out_right[i]);
      const bool loud =
          std::fabs(out_left[i]) >= tail.threshold || std::fabs(out_right[i]) >= tail.threshold;
      quiet_run = loud ? 0 : quiet_run + 1;
      if (loud) tail_loud_end = static_cast<std::int64_t>(tail_left.size());
    }
    if (progress) progress(written);
  }
  effect.Suspend();
  for (std::int64_t done = 0; done < tail_loud_end;) {
    const std::int64_t n = std::min<std::int64_t>(block_size, tail_loud_end - done);
    emit(tail_left.data() + done, tail_right.data() + done, n);
    done += n;
  }
  return {input_stats.Result(), output_stats.Result(), tail_loud_end};
}

}  // namespace panoravell::tool
