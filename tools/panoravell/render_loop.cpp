#include "render_loop.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace panoravell::tool {

RenderResult Render(Effect& effect, FrameSource& source, FrameSink* sink, double sample_rate,
                    int block_size, const ProgressCallback& progress) {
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

  effect.Resume(sample_rate, block_size);
  for (;;) {
    std::int64_t n = 0;
    if (!ended) {
      n = source.Read(interleaved.data(), block_size);
      if (n == 0) ended = true;
    }
    if (ended) {
      // Silence to push the delayed tail out.
      const std::int64_t owed = read_total - written;
      if (owed <= 0) break;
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
    if (kept > 0) {
      output_stats.Add(out_left.data() + dropped, out_right.data() + dropped, kept);
      if (sink != nullptr) {
        for (std::int64_t i = 0; i < kept; ++i) {
          interleaved[2 * i] = out_left[dropped + i];
          interleaved[2 * i + 1] = out_right[dropped + i];
        }
        sink->Write(interleaved.data(), kept);
      }
      written += kept;
    }
    if (progress) progress(written);
  }
  effect.Suspend();
  return {input_stats.Result(), output_stats.Result()};
}

}  // namespace panoravell::tool
