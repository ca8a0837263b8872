// Changes do not click. On low, steady tones, a value switched back and forth
// at block boundaries (so that the switches meet the waveform at every phase)
// must not make the output jump: the largest step from one output sample to
// the next stays within twice the largest step of the steady output at either
// value. The same for program changes.
//
// Runs against the built module, like a host; its path is the first argument.
// A second argument "--table" prints every ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/PluginLoader.h"

namespace {

std::string gPluginPath;
std::unique_ptr<panoravell::host::PluginModule> gModule;
bool gPrintTable = false;

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kPrograms = 9;
/// Blocks before the steady output is measured: the band filters ring up
/// from silence within a few hundred frames. The measurement starts while
/// the bands are still near where every change puts them back, and goes on
/// while they wander with the programs that let them.
constexpr int kRingUpBlocks = 6;
/// Blocks before the switching starts.
constexpr int kSettleBlocks = 40;
constexpr int kSwitchingBlocks = 240;
constexpr double kMaxRatio = 2.0;

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

/// A value to set: a parameter, or the program when parameter is -1.
struct Setting {
  int parameter;
  float value;
};

void Apply(AEffect* effect, const Setting& s) {
  if (s.parameter < 0) {
    effect->dispatcher(effect, effSetProgram, 0, static_cast<VstIntPtr>(s.value), nullptr, 0.0f);
  } else {
    effect->setParameter(effect, s.parameter, s.value);
  }
}

/// Plays 110 Hz on the left and 165 Hz on the right through a fresh effect
/// on a program, calling beforeBlock(block) before each block, and answers the
/// largest sample-to-sample step of the output from block `from` on.
float LargestStep(int program, int blocks, int from,
                  const std::function<void(AEffect*, int)>& beforeBlock, bool accumulate = false) {
  AEffect* effect = gModule->CreateEffect(Host);
  if (effect == nullptr) {
    ADD_FAILURE() << "the module created no effect";
    return 0.0f;
  }
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
  effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
  std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  float last[2] = {0.0f, 0.0f};
  float largest = 0.0f;
  long frame = 0;
  for (int block = 0; block < blocks; ++block) {
    for (int i = 0; i < kBlock; ++i, ++frame) {
      const double t = static_cast<double>(frame) / kRate;
      in[0][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 110.0 * t));
      in[1][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 165.0 * t));
    }
    beforeBlock(effect, block);
    if (accumulate) {
      std::fill(out[0].begin(), out[0].end(), 0.0f);
      std::fill(out[1].begin(), out[1].end(), 0.0f);
      effect->process(effect, inputs, outputs, kBlock);
    } else {
      effect->processReplacing(effect, inputs, outputs, kBlock);
    }
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < kBlock; ++i) {
        if (block >= from) largest = std::max(largest, std::fabs(out[ch][i] - last[ch]));
        last[ch] = out[ch][i];
      }
    }
  }
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  return largest;
}

float SteadyStep(int program, const Setting& s) {
  static std::map<std::pair<int, std::pair<int, float>>, float> known;
  const auto key = std::make_pair(program, std::make_pair(s.parameter, s.value));
  auto found = known.find(key);
  if (found != known.end()) return found->second;
  const float step = LargestStep(program, kSettleBlocks + kSwitchingBlocks, kRingUpBlocks,
                                 [&](AEffect* e, int block) {
                                   if (block == 0) Apply(e, s);
                                 });
  known[key] = step;
  return step;
}

float SwitchingStep(int program, const Setting& a, const Setting& b, int everyBlocks,
                    bool accumulate = false) {
  return LargestStep(
      program, kSettleBlocks + kSwitchingBlocks, kSettleBlocks,
      [&](AEffect* e, int block) {
        if (block == 0) Apply(e, a);
        if (block < kSettleBlocks || (block - kSettleBlocks) % everyBlocks != 0) return;
        Apply(e, ((block - kSettleBlocks) / everyBlocks) % 2 == 0 ? b : a);
      },
      accumulate);
}

struct Change {
  const char* what;
  Setting a;
  Setting b;
};

void ExpectNoClicks(const Change& change, int program) {
  const float steady = std::max(SteadyStep(program, change.a), SteadyStep(program, change.b));
  ASSERT_GT(steady, 0.0f);
  for (int every : {1, 6}) {
    const float ratio = SwitchingStep(program, change.a, change.b, every) / steady;
    if (gPrintTable) {
      std::printf("%-28s program %d, every %d block%s: %.2f\n", change.what, program, every,
                  every == 1 ? "" : "s", static_cast<double>(ratio));
    }
    EXPECT_LE(ratio, kMaxRatio) << change.what << " on program " << program << ", switched every "
                                << every << " blocks";
  }
}

TEST(Clicks, ParameterChangesGlide) {
  const Change changes[] = {
      {"Invert off/on", {3, 0.0f}, {3, 1.0f}},
      {"Shift 1024/100 samples", {4, 1.0f}, {4, 100.0f / 1024.0f}},
      {"Shift 0/512 samples", {4, 0.0f}, {4, 0.5f}},
      {"LinearWidth 200/0 %", {2, 1.0f}, {2, 0.0f}},
      {"LinearWidth 100/200 %", {2, 0.5f}, {2, 1.0f}},
      {"Resolution 10/2 stages", {1, 1.0f}, {1, 1.0f / 9.0f}},
      {"Resolution 2/1 stages", {1, 1.0f / 9.0f}, {1, 0.0f}},
      {"Width 100/30 %", {0, 1.0f}, {0, 0.3f}},
      {"Width 0/100 %", {0, 0.0f}, {0, 1.0f}},
      {"Dynamics 0/100 %", {5, 0.0f}, {5, 1.0f}},
  };
  for (const Change& change : changes) {
    for (int program = 0; program < kPrograms; ++program) ExpectNoClicks(change, program);
  }
}

TEST(Clicks, ProgramChangesCrossfade) {
  const Change changes[] = {
      {"Subtle/Up To 11", {-1, 4}, {-1, 6}},
      {"On The Perc/Phased Out", {-1, 0}, {-1, 2}},
      {"Tweak/Pads Only", {-1, 5}, {-1, 1}},
  };
  for (const Change& change : changes) ExpectNoClicks(change, static_cast<int>(change.a.value));
}

TEST(Clicks, TheAccumulatingCallGlidesToo) {
  // process() runs the effect one frame at a time: the fade must span calls.
  const Setting off{3, 0.0f};
  const Setting on{3, 1.0f};
  const float steady = std::max(SteadyStep(0, off), SteadyStep(0, on));
  EXPECT_LE(SwitchingStep(0, off, on, 6, true) / steady, kMaxRatio);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PLUGIN [--table]\n", argv[0]);
    return 2;
  }
  gPluginPath = argv[1];
  gPrintTable = argc > 2 && std::strcmp(argv[2], "--table") == 0;
  std::string error;
  gModule = panoravell::host::LoadPluginModule(gPluginPath, error);
  if (gModule == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  gModule.reset();
  return result;
}
