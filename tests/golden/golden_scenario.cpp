#include "golden_scenario.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "stereo_reference.h"

namespace panoravell::golden {
namespace {

constexpr int kSilentFrames = 32;
constexpr int kCanaryFrames = 16;
constexpr std::uint32_t kCanaryBits = 0x7FC0DEADu;

// Drift updates fall on frames 0, 1029, 2058, 3087 and 4116. Nothing changes
// before 1029, so that update moves the bands with the program's own Dynamics
// (a zero step for programs 0 and 2). Every later change resets the steps, so
// 2058 and 3087 pick new targets and 4116 moves again, with 6 stages by then
// (program 5 starts with one stage and drifts only from there).
struct Step {
  int frames;  // a block of this many frames, or -1 for a parameter change
  int parameter;
  float value;
};

constexpr Step Block(int frames) { return {frames, 0, 0.0f}; }
constexpr Step Set(int parameter, float value) { return {-1, parameter, value}; }

constexpr Step kSteps[] = {
    Block(1),
    Block(0),
    Block(64),
    Block(333),
    Block(1000),
    Set(0, 0.75f),
    Block(7),  // Width
    Set(5, 0.8f),
    Block(1000),  // Dynamics
    Set(4, 0.3f),
    Set(3, 0.51f),
    Block(129),  // Shift of 307 samples, invert on
    Set(1, 0.6f),
    Set(2, 0.3f),
    Block(511),
    Block(1),  // 6 stages, LinearWidth
    Set(3, 0.5f),
    Block(255),  // invert off again (not above 0.5)
    Block(1058),
    // A long steady stretch, so that the output settles after the last change.
    Block(4096),
    Block(4096),
};

constexpr int MaxBlock() {
  int largest = 0;
  for (const Step& step : kSteps) largest = step.frames > largest ? step.frames : largest;
  return largest;
}

static_assert(MaxBlock() == kScenarioMaxBlock);

constexpr int TotalFrames() {
  int total = 0;
  for (const Step& step : kSteps) total += step.frames > 0 ? step.frames : 0;
  return total;
}

// Two sines from rotation oscillators and a little noise, after a short
// silence that leaves only the plug-in's own anti-denormal noise in the first
// outputs. Integer and plain float arithmetic only, so the input has the same
// bits whatever maths library the test is built against.
std::vector<float> MakeInput(int channel) {
  const float rate = channel == 0 ? 0.0626788f : 0.1689174f;  // ~440 Hz, ~1187 Hz at 44.1 kHz
  float x = 0.0f;
  float y = channel == 0 ? 0.45f : 0.4f;
  std::uint32_t seed = channel == 0 ? 12345u : 67890u;
  std::vector<float> samples(TotalFrames(), 0.0f);
  for (int i = kSilentFrames; i < TotalFrames(); ++i) {
    x = x + rate * y;
    y = y - rate * x;
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
    samples[i] = x + noise * 0.04f;
  }
  return samples;
}

class ReferenceEffect final : public ScenarioEffect {
 public:
  void Create(int) override { effect_ = std::make_unique<StereoReference>(); }
  void SelectProgram(int program) override { effect_->setProgram(program); }
  void SetParameter(int index, float value) override { effect_->setParameter(index, value); }
  void ProcessReplacing(float** inputs, float** outputs, int frames) override {
    effect_->processReplacing(inputs, outputs, frames);
  }
  void Close() override { effect_.reset(); }

 private:
  std::unique_ptr<StereoReference> effect_;
};

}  // namespace

std::vector<ScenarioOutput> RunScenarioOnReference() {
  ResetProcessState();
  ReferenceEffect effect;
  return RunScenario(effect);
}

std::vector<FrameRange> ChangeWindows(int settleFrames) {
  std::vector<FrameRange> windows;
  int position = 0;
  for (const Step& step : kSteps) {
    if (step.frames >= 0) {
      position += step.frames;
      continue;
    }
    if (!windows.empty() && position <= windows.back().end) {
      windows.back().end = std::min(position + settleFrames, TotalFrames());
    } else {
      windows.push_back({position, std::min(position + settleFrames, TotalFrames())});
    }
  }
  return windows;
}

std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t HashOutput(const ScenarioOutput& output) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (float sample : output) {
    const std::uint32_t bits = FloatBits(sample);
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (bits >> shift) & 0xFFu;
      hash *= 0x100000001B3ull;
    }
  }
  return hash;
}

std::vector<ScenarioOutput> RunScenario(ScenarioEffect& effect) {
  const std::vector<float> input[2] = {MakeInput(0), MakeInput(1)};
  const int capacity = MaxBlock() + kCanaryFrames;
  std::vector<float> in[2] = {std::vector<float>(capacity), std::vector<float>(capacity)};
  std::vector<float> out[2] = {std::vector<float>(capacity), std::vector<float>(capacity)};
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  float canary;
  std::memcpy(&canary, &kCanaryBits, sizeof canary);

  std::vector<ScenarioOutput> results;
  for (int program = 0; program < kScenarioPrograms; ++program) {
    effect.Create(kScenarioMaxBlock);
    effect.SelectProgram(program);
    ScenarioOutput result;
    result.reserve(2 * static_cast<std::size_t>(TotalFrames()));
    int position = 0;
    for (const Step& step : kSteps) {
      if (step.frames < 0) {
        effect.SetParameter(step.parameter, step.value);
        continue;
      }
      for (int ch = 0; ch < 2; ++ch) {
        std::memcpy(in[ch].data(), input[ch].data() + position, sizeof(float) * step.frames);
        std::fill(out[ch].begin(), out[ch].end(), canary);
      }
      effect.ProcessReplacing(inputs, outputs, step.frames);
      for (int ch = 0; ch < 2; ++ch) {
        for (int i = step.frames; i < capacity; ++i) {
          if (FloatBits(out[ch][i]) != kCanaryBits) {
            throw std::runtime_error("program " + std::to_string(program) + ": a block of " +
                                     std::to_string(step.frames) +
                                     " frames wrote past its end on channel " + std::to_string(ch));
          }
        }
      }
      for (int i = 0; i < step.frames; ++i) {
        result.push_back(out[0][i]);
        result.push_back(out[1][i]);
      }
      position += step.frames;
    }
    effect.Close();
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace panoravell::golden
