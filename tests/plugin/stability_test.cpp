// The effect driven the way people and hosts drive it: a knob dragged slowly,
// Resolution stepped while audio runs, every parameter automated at random.
// Whatever happens, the output stays finite, and a drag or a step never makes
// it much louder than the same input gets at any fixed setting.
//
// Runs against the built module, like a host; its path is the first argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/PluginLoader.h"

namespace {

std::string gPluginPath;
std::unique_ptr<panoravell::host::PluginModule> gModule;

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kLoopFrames = 2 * kRate;
constexpr int kPrograms = 9;
/// How much louder than the loudest fixed setting a moving one may get.
constexpr double kHeadroomDb = 3.0;

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

/// A small deterministic generator, so every run sees the same moves.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }

 private:
  std::uint32_t state_;
};

/// Bass-heavy material: one-pole low-passed noise peaking near 0.7, a
/// different noise on each side, looped every two seconds.
struct LoopedInput {
  LoopedInput() {
    for (int ch = 0; ch < 2; ++ch) {
      Random random(ch == 0 ? 11u : 23u);
      std::vector<float>& samples = channel[ch];
      samples.resize(kLoopFrames);
      float y = 0.0f;
      for (float& s : samples) {
        y += 0.02f * ((random.Unit() * 2.0f - 1.0f) - y);
        s = y;
      }
      float peak = 0.0f;
      for (float s : samples) peak = std::max(peak, std::fabs(s));
      for (float& s : samples) s *= 0.7f / peak;
    }
  }
  std::vector<float> channel[2];
};

const LoopedInput& Input() {
  static const LoopedInput input;
  return input;
}

struct Outcome {
  float peak = 0.0f;
  bool finite = true;
};

/// One fresh effect on one program, fed the looped input block by block;
/// beforeBlock(effect, block) may move parameters between blocks.
Outcome Play(int program, double seconds, int blockFrames,
             const std::function<void(AEffect*, int)>& beforeBlock) {
  AEffect* effect = gModule->CreateEffect(Host);
  if (effect == nullptr) {
    ADD_FAILURE() << "the module created no effect";
    return {};
  }
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
  effect->dispatcher(effect, effSetBlockSize, 0, blockFrames, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);

  const LoopedInput& input = Input();
  std::vector<float> in[2] = {std::vector<float>(blockFrames), std::vector<float>(blockFrames)};
  std::vector<float> out[2] = {std::vector<float>(blockFrames), std::vector<float>(blockFrames)};
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  Outcome outcome;
  const int blocks = static_cast<int>(seconds * kRate) / blockFrames;
  int position = 0;
  for (int block = 0; block < blocks && outcome.finite; ++block) {
    for (int i = 0; i < blockFrames; ++i) {
      in[0][i] = input.channel[0][position];
      in[1][i] = input.channel[1][position];
      position = position + 1 == kLoopFrames ? 0 : position + 1;
    }
    if (beforeBlock) beforeBlock(effect, block);
    effect->processReplacing(effect, inputs, outputs, blockFrames);
    for (int ch = 0; ch < 2; ++ch) {
      for (float s : out[ch]) {
        if (!std::isfinite(s)) outcome.finite = false;
        outcome.peak = std::max(outcome.peak, std::fabs(s));
      }
    }
  }
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  return outcome;
}

float ResolutionFor(int stages) { return static_cast<float>(stages - 1) / 9.0f; }

/// The loudest the input gets through a program with Width and Resolution
/// held still anywhere in their ranges. Width mixes two signals linearly, so
/// its ends bound everything between them.
float StaticPeak(int program) {
  float peak = Play(program, 4.0, kBlock, [](AEffect* e, int block) {
                 if (block == 0) e->setParameter(e, 0, 0.0f);
               }).peak;
  for (int stages = 1; stages <= 10; ++stages) {
    const Outcome fixed = Play(program, 4.0, kBlock, [stages](AEffect* e, int block) {
      if (block != 0) return;
      e->setParameter(e, 0, 1.0f);
      e->setParameter(e, 1, ResolutionFor(stages));
    });
    EXPECT_TRUE(fixed.finite) << "program " << program << ", " << stages << " stages";
    peak = std::max(peak, fixed.peak);
  }
  return peak;
}

double OverDb(float peak, float reference) {
  return 20.0 * std::log10(static_cast<double>(peak) / static_cast<double>(reference));
}

TEST(Stability, DraggingWidthOrSteppingResolutionStaysBounded) {
  double worstDrag = -100.0;
  double worstStep = -100.0;
  for (int program = 0; program < kPrograms; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    const float reference = StaticPeak(program);
    ASSERT_GT(reference, 0.0f);

    for (int every : {1, 2, 4, 8, 16}) {
      // Width sweeps 0 -> 1 -> 0 ... in 1 % steps, one step every few blocks.
      const Outcome drag = Play(program, 20.0, kBlock, [every](AEffect* e, int block) {
        if (block % every != 0) return;
        const int step = (block / every) % 200;
        e->setParameter(e, 0, static_cast<float>(step <= 100 ? step : 200 - step) / 100.0f);
      });
      const double over = OverDb(drag.peak, reference);
      worstDrag = std::max(worstDrag, drag.finite ? over : 1000.0);
      EXPECT_TRUE(drag.finite) << "Width stepped every " << every << " blocks";
      EXPECT_LE(over, kHeadroomDb) << "Width stepped every " << every << " blocks";
    }

    // A new stage count every half second.
    Random random(program + 1u);
    const int halfSecond = kRate / 2 / kBlock;
    const Outcome steps = Play(program, 20.0, kBlock, [&](AEffect* e, int block) {
      if (block % halfSecond == 0) e->setParameter(e, 1, ResolutionFor(1 + random.Next() % 10));
    });
    const double over = OverDb(steps.peak, reference);
    worstStep = std::max(worstStep, steps.finite ? over : 1000.0);
    EXPECT_TRUE(steps.finite) << "Resolution stepped";
    EXPECT_LE(over, kHeadroomDb) << "Resolution stepped";
  }
  std::printf(
      "worst peak over the fixed-setting maximum: Width drag %+.1f dB, Resolution step %+.1f dB\n",
      worstDrag, worstStep);
}

TEST(Stability, RandomAutomationOfEveryParameterStaysFinite) {
  Random random(7u);
  const Outcome outcome = Play(3, 60.0, 32, [&](AEffect* e, int) {
    for (int index = 0; index < 6; ++index) e->setParameter(e, index, random.Unit());
  });
  EXPECT_TRUE(outcome.finite);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: stability_test <plug-in module>\n");
    return 2;
  }
  gPluginPath = argv[1];
  std::string error;
  gModule = panoravell::host::LoadPluginModule(gPluginPath, error);
  if (gModule == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", gPluginPath.c_str(), error.c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  gModule.reset();
  return result;
}
