// A one-line progress bar on stderr for long renders.
#pragma once

#include <cstdint>

namespace panoravell::tool {

class ProgressBar {
 public:
  /// Shown only when stderr is a terminal and the input lasts longer than
  /// kMinSeconds; otherwise every call does nothing.
  ProgressBar(std::int64_t total_frames, double sample_rate);
  /// Erases the bar, so whatever is printed next starts on a clean line.
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(std::int64_t frames_done);

  static constexpr double kMinSeconds = 5.0;

 private:
  bool enabled_ = false;
  std::int64_t total_ = 0;
  int last_percent_ = -1;
};

}  // namespace panoravell::tool
