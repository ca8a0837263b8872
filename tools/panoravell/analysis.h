// The figures a mastering engineer checks on a file: sample and true peak,
// loudness and loudness range (EBU R128 through libebur128), RMS, DC offset
// and the stereo image (L/R correlation, side-to-mid ratio, the level change
// when folded to mono). Gathered block by block, so a file never has to be
// held in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stereo_stats.h"

namespace panoravell::tool {

/// Levels in dB relative to full scale: a full-scale sine peaks at 0 dBFS and
/// has an RMS of -3.01 dBFS. Silence reads -inf; a figure that has no meaning
/// for the material (the correlation of silence) is NaN.
struct Analysis {
  int channels = 0;
  double sample_rate = 0.0;
  std::int64_t frames = 0;
  /// Only peaks and clipping were measured (--no-analysis).
  bool peaks_only = false;
  std::array<double, 2> sample_peak_db{};
  /// 4x oversampled, as ITU-R BS.1770 measures it.
  std::array<double, 2> true_peak_db{};
  std::array<double, 2> rms_db{};
  /// The mean of each channel, as a fraction of full scale.
  std::array<double, 2> dc_offset{};
  double integrated_lufs = 0.0;
  double loudness_range_lu = 0.0;
  /// sum(L*R) / sqrt(sum(L*L) * sum(R*R)): +1 for mono, 0 for unrelated
  /// channels, -1 for channels in opposite phase.
  double correlation = 0.0;
  /// Energy of S = (L-R)/2 over energy of M = (L+R)/2.
  double side_to_mid_db = 0.0;
  /// The mono fold-down (L+R)/2 against the mean of the two channels, by
  /// energy: 0 dB for mono, -3 dB for unrelated channels, -inf for opposite.
  double mono_fold_db = 0.0;
  /// Samples beyond full scale.
  std::int64_t overs = 0;

  double SamplePeakDb() const;
  double Seconds() const;
};

/// A correlation below this earns a warning: the fold to mono loses much.
constexpr double kNegativeCorrelation = -0.3;

/// Used from one thread. With background set, the measuring (true peak
/// above all, which oversamples) runs on a thread of its own, so that a
/// render and its two measurements share the processors.
class Analyzer {
 public:
  /// channels: 1 or 2; a mono file is measured as one channel and its image
  /// as that of identical channels. peaks_only: skip loudness, true peak and
  /// the rest (much faster).
  Analyzer(int channels, double sample_rate, bool peaks_only = false, bool background = false);
  ~Analyzer();
  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  /// frames of interleaved samples, channels() per frame.
  void Add(const float* interleaved, std::size_t frames);
  /// Waits for the background thread to catch up.
  Analysis Result();

 private:
  struct Loudness;
  struct Worker;
  void Measure(const float* interleaved, std::size_t frames);
  void Hand(bool all);
  std::unique_ptr<Worker> worker_;
  int channels_;
  double sample_rate_;
  bool peaks_only_;
  std::int64_t frames_ = 0;
  StereoSums stereo_;
  /// sum(L) and sum(R), for the DC offset.
  std::array<double, 2> sum_{};
  std::int64_t overs_ = 0;
  std::unique_ptr<Loudness> loudness_;
};

/// One column per analysis, side by side under its heading ("input",
/// "output", or a file name), a row per figure.
std::string FormatAnalysis(const std::vector<std::pair<std::string, Analysis>>& columns);

/// The one-line warnings the figures call for (strongly negative
/// correlation), each naming what it is about.
std::vector<std::string> AnalysisWarnings(const std::string& what, const Analysis& analysis);

/// The figures as JSON; -inf, +inf and NaN become null.
nlohmann::json AnalysisJson(const Analysis& analysis);

}  // namespace panoravell::tool
