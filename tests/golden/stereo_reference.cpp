#include "stereo_reference.h"

#include <cmath>
#include <cstring>

namespace panoravell::golden {
namespace {

/// The float32 nearest 2*pi.
constexpr float kTwoPi = 6.2831855f;
constexpr float kBandwidth = 0.001f;
/// Frames between two drift updates, minus one.
constexpr int kDriftInterval = 1028;

// The transcendental functions are evaluated in double on the float argument
// and rounded once, which is what the plug-in does on every platform.
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float Log(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

}  // namespace

const std::array<FactoryProgram, 9> kFactoryPrograms = {{
    {"On The Perc", {1.0f, 0.88889f, 1.0f, 0.0f, 0.0f, 0.0f}},
    {"Pads Only", {1.0f, 0.66667f, 1.0f, 1.0f, 0.67844f, 1.0f}},
    {"Phased Out", {0.0f, 0.77778f, 0.05199f, 1.0f, 0.0f, 0.0f}},
    {"Spectral Shifter", {1.0f, 0.77778f, 0.5f, 0.0f, 0.0f, 1.0f}},
    {"Subtle", {0.6155f, 0.44444f, 0.7598f, 0.0f, 0.0f, 0.3458f}},
    {"Tweak", {1.0f, 0.11111f, 0.84511f, 0.0f, 0.0575f, 0.0f}},
    {"Up To 11", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {"Wide & Compatible", {1.0f, 0.88889f, 1.0f, 0.0f, 0.0f, 0.25124f}},
    {"Wider Shifter", {1.0f, 0.77778f, 1.0f, 1.0f, 0.0f, 1.0f}},
}};

// RecursiveFilter

RecursiveFilter::RecursiveFilter(int forwardTaps, int feedbackTaps)
    : forwardTaps_(forwardTaps), feedbackTaps_(feedbackTaps) {
  Reset();
}

void RecursiveFilter::ClearHistory() {
  inputs_.fill(0.0f);
  outputs_.fill(0.0f);
}

void RecursiveFilter::Reset() {
  inputs_.fill(0.0f);
  outputs_.fill(0.0f);
  b_.fill(0.0f);
  a_.fill(0.0f);
  position_ = 0;
}

float RecursiveFilter::Tick(float x) {
  float acc = x * b_[0];
  int k = position_;
  for (int i = 1; i <= forwardTaps_; ++i) {
    acc = b_[i] * inputs_[k] + acc;
    k = k - 1 < 0 ? 5 : k - 1;
  }
  k = position_;
  for (int j = 1; j <= feedbackTaps_; ++j) {
    acc = a_[j] * outputs_[k] + acc;
    k = k - 1 < 0 ? 5 : k - 1;
  }
  position_ = position_ + 1 > 5 ? 0 : position_ + 1;
  inputs_[position_] = x;
  outputs_[position_] = acc;
  return acc;
}

void RecursiveFilter::SetBandPass(float f, float w) {
  const float r = 1.0f - 3.0f * w;
  const float r2 = r * r;
  const float c = Cos(kTwoPi * f);
  const float a = 2.0f * r * c;
  const float k = (1.0f - a + r2) / (2.0f * (1.0f - c));
  b_[0] = 1.0f - k;
  b_[1] = 2.0f * (k - r) * c;
  b_[2] = r2 - k;
  a_[1] = a;
  a_[2] = -r2;
}

void RecursiveFilter::SetBandReject(float f, float w) {
  const float r = 1.0f - 3.0f * w;
  const float r2 = r * r;
  const float c = Cos(kTwoPi * f);
  const float a = 2.0f * r * c;
  const float k = (1.0f - a + r2) / (2.0f * (1.0f - c));
  b_[0] = k;
  b_[1] = -2.0f * k * c;
  b_[2] = k;
  a_[1] = a;
  a_[2] = -r2;
}

void RecursiveFilter::ReadBandPass(float& f, float& w) const {
  const float r = Sqrt(-a_[2]);
  w = (1.0f - r) / 3.0f;
  f = Acos(a_[1] / (2.0f * r)) / kTwoPi;
}

// DelayLine

DelayLine::DelayLine() { Reset(); }

void DelayLine::Reset() {
  buffer_.fill(0.0f);
  writePosition_ = 0;
}

float DelayLine::Tick(float x) {
  writePosition_ = writePosition_ + 1 > kSize - 1 ? 0 : writePosition_ + 1;
  buffer_[writePosition_] = x;
  int r = writePosition_ - delay_;
  if (r < 0) r += kSize;
  return buffer_[r];
}

// NoiseSource, RandomSource

std::uint32_t NoiseSource::left_ = 198;
std::uint32_t NoiseSource::right_ = 200;

float NoiseSource::Next(std::uint32_t& state) {
  state = state * 1234567u + 890123u;
  const std::uint32_t bits = (state & 0x807F0000u) | 0x1E000000u;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void NoiseSource::Reset() {
  left_ = 198;
  right_ = 200;
}

std::uint32_t RandomSource::state_ = 1;

int RandomSource::Next() {
  state_ = state_ * 214013u + 2531011u;
  return static_cast<int>((state_ >> 16) & 0x7FFFu);
}

void RandomSource::Reset() { state_ = 1; }

void ResetProcessState() {
  NoiseSource::Reset();
  RandomSource::Reset();
}

// StereoReference

StereoReference::StereoReference() {
  for (Program& program : programs_) {
    const float defaults[kParameters] = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    std::memcpy(program.values, defaults, sizeof defaults);
  }
  for (std::size_t p = 0; p < kFactoryPrograms.size(); ++p) {
    std::memcpy(programs_[p].values, kFactoryPrograms[p].values, sizeof programs_[p].values);
  }
  setProgram(0);
}

void StereoReference::setParameter(int index, float value) {
  if (index < 0 || index >= kParameters) return;
  Values()[index] = value;
  ParameterChanged();
}

float StereoReference::getParameter(int index) const {
  return index >= 0 && index < kParameters ? programs_[currentProgram_].values[index] : 0.0f;
}

void StereoReference::setProgram(int program) {
  if (program < 0 || program >= kPrograms) return;
  currentProgram_ = program;
  // Each value is read just before it is set: setting one rewrites Resolution.
  for (int i = 0; i < kParameters; ++i) setParameter(i, Values()[i]);
}

void StereoReference::ParameterChanged() {
  float* p = Values();
  int n = static_cast<int>(p[1] * 9.0f + 1.0f);
  if (n < 1) n = 1;
  if (n > 10) n = 10;
  stages_ = n;
  p[1] = static_cast<float>(n - 1) / 9.0f;

  const float ln = Log(0.005f);
  const float ratio = Exp(ln / static_cast<float>(2 * n + 1));
  for (int ch = 0; ch < 2; ++ch) {
    float f = ch == 0 ? 0.5f : 0.5f * ratio;
    for (int j = 0; j < n; ++j) {
      bandReject_[ch][j].SetBandReject(f, kBandwidth);
      f = f * ratio;
      bandPass_[ch][j].SetBandPass(f, kBandwidth);
      targets_[ch][j] = f;
      steps_[ch][j] = 1.0f;
      f = f * ratio;
    }
  }
  invert_ = p[3] > 0.5f;
  shift_.SetDelay(static_cast<int>(p[4] * 1024.0f));
}

void StereoReference::DriftUpdate() {
  const int n = stages_;
  float centre[2][10] = {};
  for (int ch = 0; ch < 2; ++ch) {
    for (int m = 0; m < n; ++m) {
      float unusedWidth;
      bandPass_[ch][m].ReadBandPass(centre[ch][m], unusedWidth);
    }
  }
  const float dynamics = Values()[5];
  for (int ch = 0; ch < 2; ++ch) {
    for (int m = 1; m < n; ++m) {
      float* t = targets_[ch];
      float& step = steps_[ch][m];
      const float f = centre[ch][m];
      if (std::fabs(t[m] - f) < std::fabs(step)) {
        const int lo = m - 1;
        const int hi = m == n - 1 ? m : m + 1;
        const int r = RandomSource::Next() & 127;
        t[m] = static_cast<float>(r) / 128.0f * (t[hi] - t[lo]) + t[lo];
        step = (t[m] - f) * dynamics / 20.0f;
      } else {
        const float g = f + step;
        bandPass_[ch][m].SetBandPass(g, kBandwidth);
        // The reject filter that ParameterChanged tuned to this band's
        // centre follows it: right at M, left at M + 1 (none past the end).
        if (ch == 0) {
          bandReject_[1][m].SetBandReject(g, kBandwidth);
        } else if (m + 1 < n) {
          bandReject_[0][m + 1].SetBandReject(g, kBandwidth);
        }
      }
    }
  }
}

void StereoReference::processReplacing(const float* const* inputs, float* const* outputs,
                                       int frames) {
  if (stages_ != blockStages_) {
    // A block that runs with a new stage count starts every filter from
    // silence: every centre has moved.
    for (int ch = 0; ch < 2; ++ch) {
      for (int j = 0; j < 10; ++j) {
        bandReject_[ch][j].ClearHistory();
        bandPass_[ch][j].ClearHistory();
      }
    }
    blockStages_ = stages_;
  }
  const float* p = Values();
  const float dry = 1.0f - p[0];
  const float wet = p[0];
  const float linearWidth = p[2];
  for (int i = 0; i < frames; ++i) {
    const float noiseL = NoiseSource::NextLeft();
    const float noiseR = NoiseSource::NextRight();
    const float x[2] = {inputs[0][i] + noiseL, inputs[1][i] + noiseR};
    float y[2];
    for (int ch = 0; ch < 2; ++ch) {
      float u = x[ch];
      for (int j = 0; j < stages_; ++j) u = bandReject_[ch][j].Tick(u);
      for (int j = 0; j < stages_; ++j) u = u + bandPass_[ch][j].Tick(x[ch]);
      y[ch] = u;
    }
    const float left = dry * x[0] + wet * y[0];
    float right = dry * x[1] + wet * y[1];
    if (invert_) right = -right;
    const float mid = (left + right) * 0.5f;
    const float side = left - right;
    outputs[0][i] = side * linearWidth + mid;
    outputs[1][i] = shift_.Tick(mid - side * linearWidth);

    const int old = countdown_;
    countdown_ = old - 1;
    if (old <= 0) {
      countdown_ = kDriftInterval;
      DriftUpdate();
    }
  }
}

}  // namespace panoravell::golden
