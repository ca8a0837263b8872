#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace panoravell::tool {
namespace {
constexpr int kWidth = 40;
}

ProgressBar::ProgressBar(std::int64_t total_frames, double sample_rate) : total_(total_frames) {
  // libsndfile reports a huge frame count when it cannot tell the length.
  const bool known = total_frames > 0 && total_frames < (std::int64_t{1} << 48);
  enabled_ = known && sample_rate > 0.0 && total_frames / sample_rate > kMinSeconds &&
             isatty(STDERR_FILENO) == 1;
}

ProgressBar::~ProgressBar() {
  if (enabled_ && last_percent_ >= 0) std::fprintf(stderr, "\r%*s\r", kWidth + 20, "");
}

void ProgressBar::Update(std::int64_t frames_done) {
  if (!enabled_) return;
  const int percent = static_cast<int>(std::min<std::int64_t>(100, frames_done * 100 / total_));
  if (percent == last_percent_) return;
  last_percent_ = percent;
  const int filled = percent * kWidth / 100;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

}  // namespace panoravell::tool
