// Pins the plug-in's float32 output bit for bit: the golden session
// (golden_scenario.h) is run on the built plug-in through its effect record,
// exactly as a host drives it, and each program's output is compared with the
// hash pinned in stereo_golden.inc. On a mismatch the reference is run too and
// the first differing sample is reported.
//
// The plug-in's noise and drift state are process-wide and cannot be reset,
// so the plug-in runs the session once per process and both tests share the
// cached outputs.
//
//   golden_test <path of the plug-in module> [GoogleTest flags]
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/StereoKernel.h"
#include "golden_scenario.h"
#include "host/PluginLoader.h"
#include "stereo_reference.h"

namespace panoravell::golden {
namespace {

struct PinnedProgram {
  int program;
  int frames;
  std::uint64_t hash;
  std::uint32_t firstLeft[8];
  std::uint32_t firstRight[8];
};

constexpr PinnedProgram kPinned[] = {
#include "stereo_golden.inc"
};
static_assert(std::size(kPinned) == kScenarioPrograms);

std::string gPluginPath;

VstIntPtr PANORAVELL_CALLBACK HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                           float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

/// Drives the plug-in only through its effect record.
class PluginEffect final : public ScenarioEffect {
 public:
  explicit PluginEffect(host::PluginModule& module) : module_(module) {}

  void Create(int maxBlockSize) override {
    effect_ = module_.CreateEffect(HostCallback);
    if (effect_ == nullptr) throw std::runtime_error("the plug-in created no effect");
    if (effect_->processReplacing == nullptr || effect_->setParameter == nullptr) {
      throw std::runtime_error("the effect record lacks processReplacing or setParameter");
    }
    Dispatch(effOpen, 0, 0.0f);
    Dispatch(effSetSampleRate, 0, 44100.0f);
    Dispatch(effSetBlockSize, maxBlockSize, 0.0f);
    Dispatch(effMainsChanged, 1, 0.0f);
  }
  void SelectProgram(int program) override { Dispatch(effSetProgram, program, 0.0f); }
  void SetParameter(int index, float value) override {
    effect_->setParameter(effect_, index, value);
  }
  void ProcessReplacing(float** inputs, float** outputs, int frames) override {
    effect_->processReplacing(effect_, inputs, outputs, frames);
  }
  void Close() override {
    Dispatch(effClose, 0, 0.0f);
    effect_ = nullptr;
  }

 private:
  void Dispatch(VstInt32 opcode, VstIntPtr value, float opt) {
    effect_->dispatcher(effect_, opcode, 0, value, nullptr, opt);
  }

  host::PluginModule& module_;
  AEffect* effect_ = nullptr;
};

struct PluginRun {
  std::vector<ScenarioOutput> outputs;
  std::string error;
};

PluginRun RunPlugin() {
  PluginRun run;
  if (gPluginPath.empty()) {
    run.error = "no plug-in path: run as golden_test <plug-in module>";
    return run;
  }
  std::unique_ptr<host::PluginModule> module = host::LoadPluginModule(gPluginPath, run.error);
  if (module == nullptr) return run;
  try {
    PluginEffect effect(*module);
    run.outputs = RunScenario(effect);
  } catch (const std::exception& e) {
    run.error = e.what();
  }
  return run;
}

const PluginRun& PluginOutputs() {
  static const PluginRun run = RunPlugin();
  return run;
}

const std::vector<ScenarioOutput>& ReferenceOutputs() {
  static const std::vector<ScenarioOutput> outputs = RunScenarioOnReference();
  return outputs;
}

std::string Describe(float value) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%08lX (%.9g)", static_cast<unsigned long>(FloatBits(value)),
                static_cast<double>(value));
  return text;
}

TEST(StereoGolden, ReferenceReproducesPinnedOutput) {
  const std::vector<ScenarioOutput>& outputs = ReferenceOutputs();
  ASSERT_EQ(outputs.size(), std::size(kPinned));
  for (const PinnedProgram& pinned : kPinned) {
    SCOPED_TRACE("program " + std::to_string(pinned.program) + " \"" +
                 kFactoryPrograms[pinned.program].name + "\"");
    const ScenarioOutput& output = outputs[pinned.program];
    ASSERT_EQ(output.size(), 2 * static_cast<std::size_t>(pinned.frames));
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(FloatBits(output[2 * i]), pinned.firstLeft[i]) << "left sample " << i;
      EXPECT_EQ(FloatBits(output[2 * i + 1]), pinned.firstRight[i]) << "right sample " << i;
    }
    EXPECT_EQ(HashOutput(output), pinned.hash);
  }
}

/// A change settles within two fades and two of the longest shift: the fade
/// under way when it comes ends, then one more brings the output to it, each
/// the shift later on the right. The plug-in fades for 20 ms, 882 frames at
/// the session's 44.1 kHz.
constexpr int kSettleFrames = 2 * (882 + 1024);

TEST(StereoGolden, PluginMatchesTheReferenceWhereverItIsNotFading) {
  const PluginRun& run = PluginOutputs();
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_EQ(run.outputs.size(), std::size(kPinned));
  const std::vector<FrameRange> windows = ChangeWindows(kSettleFrames);
  ASSERT_FALSE(windows.empty());
  ASSERT_LT(windows.back().end, kPinned[0].frames) << "the session must end steady";
  for (const PinnedProgram& pinned : kPinned) {
    const ScenarioOutput& output = run.outputs[pinned.program];
    const ScenarioOutput& reference = ReferenceOutputs()[pinned.program];
    const std::string name = "program " + std::to_string(pinned.program) + " \"" +
                             kFactoryPrograms[pinned.program].name + "\"";
    if (output.size() != reference.size()) {
      ADD_FAILURE() << name << ": " << output.size() / 2 << " frames, reference "
                    << reference.size() / 2;
      continue;
    }
    std::size_t fading = 0;
    std::size_t compared = 0;
    std::size_t first = output.size();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
      const int frame = static_cast<int>(i / 2);
      const bool inWindow = std::any_of(windows.begin(), windows.end(), [&](const FrameRange& w) {
        return frame >= w.first && frame < w.end;
      });
      if (inWindow) {
        ++fading;
        EXPECT_TRUE(std::isfinite(output[i])) << name << ", frame " << frame;
        continue;
      }
      ++compared;
      if (FloatBits(output[i]) != FloatBits(reference[i]) && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << name << ": " << differ << " of " << compared
                          << " samples outside the fades differ, the first at frame " << first / 2
                          << (first % 2 == 0 ? " left" : " right") << ": plug-in "
                          << Describe(output[first]) << ", reference "
                          << Describe(reference[first]);
    EXPECT_GT(compared, fading) << name;
  }
}

/// The kernel the plug-in's signal path runs, as the module itself reports it.
std::string KernelOfThePlugin() {
  std::string error;
  std::unique_ptr<host::PluginModule> module = host::LoadPluginModule(gPluginPath, error);
  if (module == nullptr) return "(no module: " + error + ")";
  AEffect* effect = module->CreateEffect(HostCallback);
  if (effect == nullptr) return "(no effect)";
  char name[16] = {};
  const VstIntPtr answer = effect->dispatcher(effect, effVendorSpecific, effect->uniqueID,
                                              FourCharCode('k', 'e', 'r', 'n'), name, 0.0f);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  return answer == 1 ? name : "(not reported)";
}

// With PANORAVELL_KERNEL set, the plug-in runs the kernel it names, when the
// processor has it; without, the best one the processor has.
TEST(StereoGolden, RunsTheRequestedKernel) {
  const char* request = std::getenv(kKernelVariable);
  const StereoKernel& expected = ChooseKernel(DetectCpuFeatures(), request);
  EXPECT_EQ(KernelOfThePlugin(), expected.name);
  if (request != nullptr && std::strcmp(expected.name, request) != 0) {
    GTEST_SKIP() << "this processor cannot run the " << request << " kernel; " << expected.name
                 << " ran instead";
  }
}

}  // namespace
}  // namespace panoravell::golden

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) panoravell::golden::gPluginPath = argv[1];
  return RUN_ALL_TESTS();
}
