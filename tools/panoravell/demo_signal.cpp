#include "demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace panoravell::tool {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBeat = 60.0 / 160.0;
constexpr int kBeatsPerBar = 4;
constexpr int kBars = 4;
constexpr double kBar = kBeat * kBeatsPerBar;
constexpr double kPeak = 0.5;  // -6 dBFS: room for a widened image

/// A tiny xorshift generator of our own, so the noise is the same everywhere.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

double MidiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

class Mix {
 public:
  Mix(double sample_rate, double seconds)
      : rate_(sample_rate),
        left_(static_cast<std::size_t>(std::lround(sample_rate * seconds))),
        right_(left_.size()) {}

  double rate() const { return rate_; }
  std::size_t size() const { return left_.size(); }

  /// Adds sample i with constant-power pan (-1 left .. +1 right).
  void Add(std::size_t i, double value, double pan) {
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    left_[i] += value * std::cos(angle);
    right_[i] += value * std::sin(angle);
  }
  void AddStereo(std::size_t i, double l, double r) {
    left_[i] += l;
    right_[i] += r;
  }

  /// Sample range [start, start + seconds), clipped to the buffer.
  std::pair<std::size_t, std::size_t> Span(double start, double seconds) const {
    const auto begin = std::min(size(), static_cast<std::size_t>(start * rate_));
    const auto end = std::min(size(), static_cast<std::size_t>((start + seconds) * rate_));
    return {begin, end};
  }

  StereoBuffer Finish() const {
    double peak = 0.0;
    for (std::size_t i = 0; i < size(); ++i) {
      peak = std::max({peak, std::fabs(left_[i]), std::fabs(right_[i])});
    }
    const double gain = peak > 0.0 ? kPeak / peak : 0.0;
    // Short fades so the first and last samples do not click.
    const auto fade = static_cast<std::size_t>(0.005 * rate_);
    StereoBuffer out{rate_, std::vector<float>(size()), std::vector<float>(size())};
    for (std::size_t i = 0; i < size(); ++i) {
      const std::size_t edge = std::min(i, size() - 1 - i);
      const double g = gain * (edge < fade ? static_cast<double>(edge) / fade : 1.0);
      out.left[i] = static_cast<float>(left_[i] * g);
      out.right[i] = static_cast<float>(right_[i] * g);
    }
    return out;
  }

 private:
  double rate_;
  std::vector<double> left_;
  std::vector<double> right_;
};

/// A soft organ-like voice held for one bar.
void AddPadNote(Mix& mix, double start, int note, double pan) {
  const double hz = MidiToHz(note);
  const auto [begin, end] = mix.Span(start, kBar);
  constexpr int kHarmonics = 5;
  double weight[kHarmonics];
  for (int k = 0; k < kHarmonics; ++k) weight[k] = std::pow(k + 1, -1.5);
  for (std::size_t i = begin; i < end; ++i) {
    const double t = static_cast<double>(i) / mix.rate() - start;
    const double attack = std::min(1.0, t / 0.03);
    const double release = std::min(1.0, (kBar - t) / 0.06);
    const double env = attack * release * (0.6 + 0.4 * std::exp(-t / 0.3));
    double v = 0.0;
    for (int k = 0; k < kHarmonics; ++k) v += weight[k] * std::sin(kTwoPi * hz * (k + 1) * t);
    mix.Add(i, 0.08 * env * v, pan);
  }
}

void AddBass(Mix& mix, double start, int note) {
  const double hz = MidiToHz(note);
  const auto [begin, end] = mix.Span(start, 2 * kBeat);
  for (std::size_t i = begin; i < end; ++i) {
    const double t = static_cast<double>(i) / mix.rate() - start;
    const double env =
        std::min(1.0, t / 0.005) * std::exp(-t / 0.4) * std::min(1.0, (2 * kBeat - t) / 0.02);
    const double v = std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * 2 * hz * t);
    mix.Add(i, 0.2 * env * v, 0.0);
  }
}

void AddKick(Mix& mix, double start) {
  const auto [begin, end] = mix.Span(start, 0.4);
  double phase = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const double t = static_cast<double>(i) / mix.rate() - start;
    const double hz = 45.0 + 75.0 * std::exp(-t / 0.04);
    phase += kTwoPi * hz / mix.rate();
    mix.Add(i, 0.5 * std::exp(-t / 0.12) * std::sin(phase), 0.0);
  }
}

/// Noise that is only partly shared between the sides, over a centred body.
void AddSnare(Mix& mix, double start, Noise& noise) {
  const auto [begin, end] = mix.Span(start, 0.3);
  for (std::size_t i = begin; i < end; ++i) {
    const double t = static_cast<double>(i) / mix.rate() - start;
    const double env = std::exp(-t / 0.07);
    const double shared = noise.Next();
    const double own = noise.Next();
    const double body = 0.5 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.05);
    mix.AddStereo(i, 0.25 * (env * shared + body),
                  0.25 * (env * (0.6 * shared + 0.8 * own) + body));
  }
}

void AddHat(Mix& mix, double start, double pan, Noise& noise) {
  const auto [begin, end] = mix.Span(start, 0.12);
  double previous = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const double t = static_cast<double>(i) / mix.rate() - start;
    const double white = noise.Next();
    // A first difference keeps mostly the top end.
    mix.Add(i, 0.1 * std::exp(-t / 0.03) * (white - previous), pan);
    previous = white;
  }
}

}  // namespace

StereoBuffer MakeDemoSignal(double sample_rate) {
  struct Chord {
    int bass;
    int notes[3];
  };
  // Am F C G, the three chord tones spread left, centre, right.
  constexpr Chord kChords[kBars] = {
      {33, {57, 60, 64}}, {29, {53, 57, 60}}, {36, {60, 64, 67}}, {31, {55, 59, 62}}};
  constexpr double kPans[3] = {-0.8, 0.0, 0.8};

  Mix mix(sample_rate, kBars * kBar);
  Noise noise(0x5eed1234u);
  for (int bar = 0; bar < kBars; ++bar) {
    const double bar_start = bar * kBar;
    for (int v = 0; v < 3; ++v) AddPadNote(mix, bar_start, kChords[bar].notes[v], kPans[v]);
    for (int half = 0; half < 2; ++half) {
      const double t = bar_start + half * 2 * kBeat;
      AddBass(mix, t, kChords[bar].bass);
      AddKick(mix, t);
      AddSnare(mix, t + kBeat, noise);
    }
    for (int eighth = 0; eighth < 2 * kBeatsPerBar; ++eighth) {
      AddHat(mix, bar_start + eighth * kBeat / 2, eighth % 2 == 0 ? 0.5 : -0.3, noise);
    }
  }
  return mix.Finish();
}

}  // namespace panoravell::tool
