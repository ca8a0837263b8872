#include "analysis.h"

#include <ebur128.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace panoravell::tool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Db(double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -kInf; }

double EnergyRatioDb(double numerator, double denominator) {
  if (denominator > 0.0)
    return numerator > 0.0 ? 10.0 * std::log10(numerator / denominator) : -kInf;
  return numerator > 0.0 ? kInf : kNaN;
}

std::string Cell(double value, const char* format, int width) {
  char text[48];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "%*s", width, "n/a");
  } else if (std::isinf(value)) {
    std::snprintf(text, sizeof text, "%*s", width, value > 0 ? "+inf" : "-inf");
  } else {
    std::snprintf(text, sizeof text, format, width, value);
  }
  return text;
}

nlohmann::json Number(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

nlohmann::json Pair(const std::array<double, 2>& values, int channels) {
  nlohmann::json list = nlohmann::json::array();
  for (int c = 0; c < channels; ++c) list.push_back(Number(values[c]));
  return list;
}

}  // namespace

struct Analyzer::Loudness {
  ebur128_state* state = nullptr;
  ~Loudness() {
    if (state != nullptr) ebur128_destroy(&state);
  }
};

double Analysis::SamplePeakDb() const {
  return channels > 1 ? std::max(sample_peak_db[0], sample_peak_db[1]) : sample_peak_db[0];
}

double Analysis::Seconds() const { return sample_rate > 0.0 ? frames / sample_rate : 0.0; }

/// Blocks go to the thread in pieces this long; a few may wait.
constexpr std::size_t kWorkerFrames = 16384;
constexpr std::size_t kWorkerQueue = 8;

struct Analyzer::Worker {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<float>> queue;
  /// Collects frames until a piece is full.
  std::vector<float> pending;
  bool measuring = false;
  bool stop = false;
};

Analyzer::Analyzer(int channels, double sample_rate, bool peaks_only, bool background)
    : channels_(channels), sample_rate_(sample_rate), peaks_only_(peaks_only) {
  if (channels != 1 && channels != 2) {
    throw std::runtime_error("only mono and stereo can be measured, not " +
                             std::to_string(channels) + " channels");
  }
  if (peaks_only) return;
  loudness_ = std::make_unique<Loudness>();
  loudness_->state = ebur128_init(static_cast<unsigned>(channels),
                                  static_cast<unsigned long>(std::lround(sample_rate)),
                                  EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  if (loudness_->state == nullptr) {
    throw std::runtime_error("cannot measure loudness at " + std::to_string(sample_rate) + " Hz");
  }
  if (!background) return;
  worker_ = std::make_unique<Worker>();
  // The thread takes no signals: Ctrl-C and SIGTERM stay with the thread
  // that renders and watches for them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  worker_->thread = std::thread([this] {
    Worker& w = *worker_;
    std::unique_lock lock(w.mutex);
    for (;;) {
      w.changed.wait(lock, [&] { return w.stop || !w.queue.empty(); });
      if (w.queue.empty()) return;
      std::vector<float> piece = std::move(w.queue.front());
      w.queue.pop_front();
      w.measuring = true;
      lock.unlock();
      Measure(piece.data(), piece.size() / static_cast<std::size_t>(channels_));
      lock.lock();
      w.measuring = false;
      w.changed.notify_all();
    }
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

Analyzer::~Analyzer() {
  if (worker_ == nullptr) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->queue.clear();
    worker_->stop = true;
  }
  worker_->changed.notify_all();
  worker_->thread.join();
}

void Analyzer::Add(const float* interleaved, std::size_t frames) {
  if (worker_ == nullptr) return Measure(interleaved, frames);
  worker_->pending.insert(worker_->pending.end(), interleaved, interleaved + frames * channels_);
  if (worker_->pending.size() >= kWorkerFrames * channels_) Hand(false);
}

void Analyzer::Hand(bool all) {
  Worker& w = *worker_;
  std::unique_lock lock(w.mutex);
  if (!w.pending.empty()) {
    w.changed.wait(lock, [&] { return w.queue.size() < kWorkerQueue; });
    w.queue.push_back(std::move(w.pending));
    w.pending.clear();
    w.changed.notify_all();
  }
  if (all) w.changed.wait(lock, [&] { return w.queue.empty() && !w.measuring; });
}

void Analyzer::Measure(const float* interleaved, std::size_t frames) {
  if (frames == 0) return;
  frames_ += static_cast<std::int64_t>(frames);
  if (peaks_only_) {
    for (std::size_t i = 0; i < frames * channels_; ++i) {
      const double x = std::fabs(interleaved[i]);
      double& peak = stereo_.peak[i % channels_];
      peak = std::max(peak, x);
      overs_ += x > 1.0;
    }
    return;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    const double l = interleaved[i * channels_];
    const double r = interleaved[i * channels_ + channels_ - 1];
    stereo_.Add(l, r);
    overs_ += (std::fabs(l) > 1.0) + (channels_ > 1 && std::fabs(r) > 1.0);
    sum_[0] += l;
    sum_[1] += r;
  }
  ebur128_add_frames_float(loudness_->state, interleaved, frames);
}

Analysis Analyzer::Result() {
  if (worker_ != nullptr) Hand(true);
  Analysis a;
  a.channels = channels_;
  a.sample_rate = sample_rate_;
  a.frames = frames_;
  a.peaks_only = peaks_only_;
  a.overs = overs_;
  const std::array<double, 2> peak =
      channels_ == 1 ? std::array<double, 2>{stereo_.peak[0], stereo_.peak[0]} : stereo_.peak;
  for (int c = 0; c < 2; ++c) a.sample_peak_db[c] = Db(peak[c]);
  if (peaks_only_) {
    a.true_peak_db = a.rms_db = a.dc_offset = {kNaN, kNaN};
    a.integrated_lufs = a.loudness_range_lu = a.correlation = a.side_to_mid_db = a.mono_fold_db =
        kNaN;
    return a;
  }
  for (int c = 0; c < 2; ++c) {
    a.rms_db[c] = frames_ > 0 ? Db(std::sqrt(stereo_.energy[c] / frames_)) : kNaN;
    a.dc_offset[c] = frames_ > 0 ? sum_[c] / frames_ : kNaN;
    double true_peak = 0.0;
    ebur128_true_peak(loudness_->state, static_cast<unsigned>(std::min(c, channels_ - 1)),
                      &true_peak);
    // Never below the sample peak, whatever the interpolation made of it.
    a.true_peak_db[c] = frames_ > 0 ? Db(std::max(true_peak, peak[c])) : kNaN;
  }
  double lufs = -kInf;
  double range = 0.0;
  ebur128_loudness_global(loudness_->state, &lufs);
  ebur128_loudness_range(loudness_->state, &range);
  a.integrated_lufs = frames_ > 0 ? lufs : kNaN;
  a.loudness_range_lu = frames_ > 0 ? range : kNaN;
  // The image of what lies below -120 dBFS RMS is the image of noise (the
  // effect's own anti-denormal noise, say): silence has none.
  const double floor = frames_ * 1e-12;
  if (stereo_.energy[0] <= floor || stereo_.energy[1] <= floor) {
    a.correlation = a.side_to_mid_db = a.mono_fold_db = kNaN;
    return a;
  }
  const double norm = std::sqrt(stereo_.energy[0] * stereo_.energy[1]);
  a.correlation = std::clamp(stereo_.lr / norm, -1.0, 1.0);
  a.side_to_mid_db = EnergyRatioDb(stereo_.side, stereo_.mid);
  // (L+R)/2 squared is stereo_.mid / 4; the mean channel energy is (LL + RR) / 2.
  a.mono_fold_db = EnergyRatioDb(stereo_.mid / 4.0, (stereo_.energy[0] + stereo_.energy[1]) / 2.0);
  return a;
}

std::string FormatAnalysis(const std::vector<std::pair<std::string, Analysis>>& columns) {
  constexpr int kLabel = 22;
  constexpr int kHalf = 8;
  constexpr int kColumn = 2 * kHalf + 2;
  std::string out;
  auto label = [&](const char* text) {
    char cell[64];
    std::snprintf(cell, sizeof cell, "%-*s", kLabel, text);
    out += cell;
  };
  bool headed = false;
  for (const auto& column : columns) headed = headed || !column.first.empty();
  if (headed) label("");
  for (const auto& [heading, analysis] : columns) {
    if (!headed) break;
    std::string head = heading.size() > kColumn - 2
                           ? "..." + heading.substr(heading.size() - (kColumn - 5))
                           : heading;
    char cell[64];
    std::snprintf(cell, sizeof cell, "%*s", kColumn, head.c_str());
    out += cell;
  }
  if (headed) out += '\n';
  auto pair_row = [&](const char* name, auto get, const char* format) {
    label(name);
    for (const auto& [heading, a] : columns) {
      const std::array<double, 2> values = get(a);
      out += "  " + Cell(values[0], format, kHalf) + Cell(values[1], format, kHalf);
    }
    out += '\n';
  };
  auto row = [&](const char* name, auto get, const char* format) {
    label(name);
    for (const auto& [heading, a] : columns) out += "  " + Cell(get(a), format, 2 * kHalf);
    out += '\n';
  };
  bool full = false;
  for (const auto& column : columns) full = full || !column.second.peaks_only;

  label("");
  for (std::size_t i = 0; i < columns.size(); ++i) out += "         L       R";
  out += '\n';
  pair_row(
      "Sample peak (dBFS)", [](const Analysis& a) { return a.sample_peak_db; }, "%*.2f");
  if (full) {
    pair_row(
        "True peak (dBTP)", [](const Analysis& a) { return a.true_peak_db; }, "%*.2f");
    pair_row(
        "RMS (dBFS)", [](const Analysis& a) { return a.rms_db; }, "%*.2f");
    pair_row(
        "DC offset (%)",
        [](const Analysis& a) {
          return std::array<double, 2>{100.0 * a.dc_offset[0], 100.0 * a.dc_offset[1]};
        },
        "%+*.4f");
    row(
        "Loudness (LUFS)", [](const Analysis& a) { return a.integrated_lufs; }, "%*.1f");
    row(
        "Loudness range (LU)", [](const Analysis& a) { return a.loudness_range_lu; }, "%*.1f");
    row(
        "L/R correlation", [](const Analysis& a) { return a.correlation; }, "%+*.3f");
    row(
        "Side to mid (dB)", [](const Analysis& a) { return a.side_to_mid_db; }, "%*.2f");
    row(
        "Folded to mono (dB)", [](const Analysis& a) { return a.mono_fold_db; }, "%+*.2f");
  }
  row(
      "Length (s)", [](const Analysis& a) { return a.Seconds(); }, "%*.2f");
  return out;
}

std::vector<std::string> AnalysisWarnings(const std::string& what, const Analysis& analysis) {
  std::vector<std::string> warnings;
  if (analysis.correlation < kNegativeCorrelation) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%s: L/R correlation %+.2f, folded to mono it loses %.1f dB (phase trouble)",
                  what.c_str(), analysis.correlation, -analysis.mono_fold_db);
    warnings.push_back(text);
  }
  return warnings;
}

nlohmann::json AnalysisJson(const Analysis& a) {
  nlohmann::json j;
  j["channels"] = a.channels;
  j["sample_rate"] = a.sample_rate;
  j["frames"] = a.frames;
  j["seconds"] = a.Seconds();
  j["sample_peak_dbfs"] = Pair(a.sample_peak_db, a.channels);
  j["overs"] = a.overs;
  if (a.peaks_only) return j;
  j["true_peak_dbtp"] = Pair(a.true_peak_db, a.channels);
  j["rms_dbfs"] = Pair(a.rms_db, a.channels);
  j["dc_offset"] = Pair(a.dc_offset, a.channels);
  j["integrated_lufs"] = Number(a.integrated_lufs);
  j["loudness_range_lu"] = Number(a.loudness_range_lu);
  j["correlation"] = Number(a.correlation);
  j["side_to_mid_db"] = Number(a.side_to_mid_db);
  j["mono_fold_db"] = Number(a.mono_fold_db);
  return j;
}

}  // namespace panoravell::tool
