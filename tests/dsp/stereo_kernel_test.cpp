// Every kernel this processor can run against the scalar kernel, bit for bit:
// one stretch at a time from random states, and the whole effect through
// blocks, parameter changes and drift updates. And the choice of kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dsp/RecursiveFilter.h"
#include "dsp/StereoKernel.h"
#include "dsp/StereoNoise.h"
#include "formats/vst2/Stereo.h"

namespace panoravell {
namespace {

std::uint32_t Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

/// The vector kernels the processor can run.
std::vector<const StereoKernel*> VectorKernels() {
  std::vector<const StereoKernel*> kernels;
  const CpuFeatures cpu = DetectCpuFeatures();
  for (const StereoKernel* const* k = BuiltKernels(); *k != nullptr; ++k) {
    if (*k != &ScalarKernel() && CanRun(cpu, **k)) kernels.push_back(*k);
  }
  return kernels;
}

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  /// Uniform in [-1, 1).
  float Signed() { return static_cast<float>(static_cast<std::int32_t>(Next())) * 0x1p-31f; }

 private:
  std::uint32_t state_;
};

constexpr int kGuard = 16;
constexpr std::uint32_t kCanary = 0x7FC0DEADu;

/// What a kernel reads and writes for one stretch, with guard samples after
/// the outputs. Heap-allocated: the banks want more alignment than some
/// stacks give.
struct Stretch {
  FilterBank reject;
  FilterBank pass;
  KernelScratch scratch;
  std::vector<float> delay = std::vector<float>(DelayLine::kLength);
  std::vector<float> in[2];
  std::vector<float> out[2];
  KernelBlock block{};

  /// The block pointing into this stretch's own storage.
  KernelBlock& Block() {
    block.in[0] = in[0].data();
    block.in[1] = in[1].data();
    block.out[0] = out[0].data();
    block.out[1] = out[1].data();
    block.reject = &reject;
    block.pass = &pass;
    block.scratch = &scratch;
    block.delayBuffer = delay.data();
    return block;
  }
};

struct Setting {
  float dry, wet, linearWidth;
  bool invert;
  std::int32_t delay;
};

/// A stretch of n stages from random but plausible state: band coefficients
/// as the effect loads them, ringing histories, and junk in the unused
/// lanes, which no kernel may touch.
std::unique_ptr<Stretch> MakeStretch(int stages, int frames, const Setting& setting,
                                     std::uint32_t seed) {
  Random random(seed);
  auto s = std::make_unique<Stretch>();
  for (FilterBank* bank : {&s->reject, &s->pass}) {
    for (float* lanes : {bank->b0, bank->b1, bank->b2, bank->a1, bank->a2, bank->x1, bank->x2,
                         bank->y1, bank->y2}) {
      for (int lane = 0; lane < FilterBank::kLanes; ++lane) lanes[lane] = random.Signed() * 3.0f;
    }
  }
  const float ratio = std::exp(std::log(0.005f) / static_cast<float>(2 * stages + 1));
  for (int lane = 0; lane < 2 * stages; ++lane) {
    const float centre = 0.5f * std::pow(ratio, static_cast<float>(lane));
    SetBandReject(s->reject, lane, centre, 0.001f);
    SetBandPass(s->pass, lane, centre * ratio, 0.001f);
    for (FilterBank* bank : {&s->reject, &s->pass}) {
      bank->x1[lane] = random.Signed() * 0.5f;
      bank->x2[lane] = random.Signed() * 0.5f;
      bank->y1[lane] = random.Signed() * 0.5f;
      bank->y2[lane] = random.Signed() * 0.5f;
    }
  }
  for (float& sample : s->delay) sample = random.Signed();
  for (int ch = 0; ch < 2; ++ch) {
    s->in[ch].resize(frames);
    for (float& sample : s->in[ch]) sample = random.Signed() * 0.8f;
    float canary;
    std::memcpy(&canary, &kCanary, sizeof canary);
    s->out[ch].assign(frames + kGuard, canary);
  }
  // Samples the kernels must not let into the filters.
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -1e30f};
  for (int i = 0; i < 3 && 3 * i + 1 < frames; ++i) s->in[i % 2][3 * i + 1] = odd[i];

  KernelBlock& b = s->Block();
  b.frames = frames;
  b.stages = stages;
  b.dry = setting.dry;
  b.wet = setting.wet;
  b.linearWidth = setting.linearWidth;
  b.invert = setting.invert;
  b.delayLength = DelayLine::kLength;
  b.delay = setting.delay;
  b.delayWrite = static_cast<std::int32_t>(random.Next() % DelayLine::kLength);
  b.noise[0] = random.Next();
  b.noise[1] = random.Next();
  b.peak[0] = 0.25f;
  b.peak[1] = 0.0f;
  return s;
}

std::unique_ptr<Stretch> Copy(const Stretch& original) {
  auto copy = std::make_unique<Stretch>(original);
  copy->Block();
  return copy;
}

/// The first difference between two stretches after their runs, or "".
std::string Difference(const Stretch& want, const Stretch& got) {
  for (int ch = 0; ch < 2; ++ch) {
    for (std::size_t i = 0; i < want.out[ch].size(); ++i) {
      if (Bits(want.out[ch][i]) != Bits(got.out[ch][i])) {
        return "output " + std::to_string(ch) + " frame " + std::to_string(i);
      }
    }
  }
  const char* names[] = {"b0", "b1", "b2", "a1", "a2", "x1", "x2", "y1", "y2"};
  for (int kind = 0; kind < 2; ++kind) {
    const FilterBank& w = kind == 0 ? want.reject : want.pass;
    const FilterBank& g = kind == 0 ? got.reject : got.pass;
    const float* wantLanes[] = {w.b0, w.b1, w.b2, w.a1, w.a2, w.x1, w.x2, w.y1, w.y2};
    const float* gotLanes[] = {g.b0, g.b1, g.b2, g.a1, g.a2, g.x1, g.x2, g.y1, g.y2};
    for (int field = 0; field < 9; ++field) {
      for (int lane = 0; lane < FilterBank::kLanes; ++lane) {
        if (Bits(wantLanes[field][lane]) != Bits(gotLanes[field][lane])) {
          return std::string(kind == 0 ? "reject " : "pass ") + names[field] + " lane " +
                 std::to_string(lane);
        }
      }
    }
  }
  for (std::size_t i = 0; i < want.delay.size(); ++i) {
    if (Bits(want.delay[i]) != Bits(got.delay[i])) return "delay sample " + std::to_string(i);
  }
  if (want.block.delayWrite != got.block.delayWrite) return "delay write position";
  if (want.block.noise[0] != got.block.noise[0] || want.block.noise[1] != got.block.noise[1]) {
    return "noise states";
  }
  if (Bits(want.block.peak[0]) != Bits(got.block.peak[0]) ||
      Bits(want.block.peak[1]) != Bits(got.block.peak[1])) {
    return "peaks";
  }
  return "";
}

TEST(StereoKernels, StretchesMatchTheScalarKernelBitForBit) {
  const Setting settings[] = {
      {0.0f, 1.0f, 1.0f, true, 1024},
      {0.25f, 0.75f, 0.5f, false, 0},
      {1.0f, 0.0f, 0.0f, false, 7},
      // The longest delay the store holds: the kernel's delay runs shrink to one frame.
      {0.5f, 0.5f, 0.3f, true, DelayLine::kLength - 1},
  };
  std::vector<int> lengths;
  for (int frames = 1; frames <= 48; ++frames) lengths.push_back(frames);
  for (int frames : {63, 64, 65, 100, 257, 1000, kMaxStretch}) lengths.push_back(frames);

  const std::vector<const StereoKernel*> kernels = VectorKernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  std::uint32_t seed = 1;
  for (const StereoKernel* kernel : kernels) {
    for (int stages = 1; stages <= kMaxStages; ++stages) {
      for (int frames : lengths) {
        const Setting& setting = settings[seed % std::size(settings)];
        const std::unique_ptr<Stretch> want = MakeStretch(stages, frames, setting, seed++);
        const std::unique_ptr<Stretch> got = Copy(*want);
        ScalarKernel().run(want->block);
        kernel->run(got->block);
        const std::string difference = Difference(*want, *got);
        ASSERT_EQ(difference, "") << kernel->name << ", " << stages << " stages, " << frames
                                  << " frames";
      }
    }
  }
}

struct Buffers {
  explicit Buffers(int frames) : samples{std::vector<float>(frames), std::vector<float>(frames)} {}
  float** channels() {
    pointers[0] = samples[0].data();
    pointers[1] = samples[1].data();
    return pointers;
  }
  std::vector<float> samples[2];
  float* pointers[2];
};

/// A session of blocks and parameter changes, with drift and both process
/// calls, from fixed generator states; returns every output sample.
std::vector<float> RunSession(const StereoKernel& kernel, int program) {
  NoiseStateLeft().store(kNoiseSeedLeft);
  NoiseStateRight().store(kNoiseSeedRight);
  RandomState().store(kRandomSeed);
  AStereo effect(nullptr);
  effect.UseKernel(kernel);
  effect.setProgram(program);
  Random random(static_cast<std::uint32_t>(program) + 7u);
  std::vector<float> all;
  const struct {
    int frames;
    int parameter;  // changed before the block, or -1
    float value;
    bool accumulate;
  } blocks[] = {
      {1, -1, 0, false},
      {0, -1, 0, false},
      {64, -1, 0, false},
      {333, -1, 0, false},
      {2100, kParamDynamics, 0.7f, false},
      {7, -1, 0, true},
      {512, -1, 0, false},
      {1029, kParamResolution, 0.5f, false},
      {40, kParamShift, 0.3f, true},
      {4096, kParamInvert, 1.0f, false},
      {30, kParamResolution, 1.0f, false},
      {1500, kParamLinearWidth, 0.1f, false},
  };
  for (const auto& b : blocks) {
    if (b.parameter >= 0) effect.setParameter(b.parameter, b.value);
    Buffers in(b.frames);
    Buffers out(b.frames);
    for (int ch = 0; ch < 2; ++ch) {
      for (float& s : in.samples[ch]) s = random.Signed() * 0.7f;
      for (float& s : out.samples[ch]) s = 0.125f;
    }
    if (b.accumulate) {
      effect.process(in.channels(), out.channels(), b.frames);
    } else {
      effect.processReplacing(in.channels(), out.channels(), b.frames);
    }
    for (int i = 0; i < b.frames; ++i) {
      all.push_back(out.samples[0][i]);
      all.push_back(out.samples[1][i]);
    }
  }
  return all;
}

TEST(StereoKernels, EffectOutputIsTheSameWithEveryKernel) {
  const std::vector<const StereoKernel*> kernels = VectorKernels();
  if (kernels.empty()) GTEST_SKIP() << "this processor runs no vector kernel";
  for (int program = 0; program < 9; ++program) {
    const std::vector<float> want = RunSession(ScalarKernel(), program);
    for (const StereoKernel* kernel : kernels) {
      const std::vector<float> got = RunSession(*kernel, program);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(Bits(got[i]), Bits(want[i]))
            << kernel->name << ", program " << program << ", frame " << i / 2
            << (i % 2 == 0 ? " left" : " right");
      }
    }
  }
}

TEST(StereoKernels, RecoverFromOneBlockThatOverflowsTheFilters) {
  // Finite input near the top of the float range overflows the filters; the
  // effect must not stay stuck on NaN or infinity once the input is sane again.
  std::vector<const StereoKernel*> kernels = VectorKernels();
  kernels.insert(kernels.begin(), &ScalarKernel());
  constexpr int kFrames = 512;
  for (const StereoKernel* kernel : kernels) {
    for (int program = 0; program < 9; ++program) {
      SCOPED_TRACE(::testing::Message() << kernel->name << ", program " << program);
      AStereo effect(nullptr);
      effect.UseKernel(*kernel);
      effect.setProgram(program);
      Random random(static_cast<std::uint32_t>(program) + 3u);
      Buffers in(kFrames);
      Buffers out(kFrames);
      const float levels[] = {0.5f, 3e38f, 0.5f, 0.5f};
      for (int block = 0; block < 4; ++block) {
        for (int ch = 0; ch < 2; ++ch) {
          for (float& s : in.samples[ch]) s = random.Signed() * levels[block];
        }
        effect.processReplacing(in.channels(), out.channels(), kFrames);
        if (block < 2) continue;
        for (int ch = 0; ch < 2; ++ch) {
          for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(std::isfinite(out.samples[ch][i]))
                << "block " << block << ", channel " << ch << ", frame " << i;
          }
        }
      }
    }
  }
}

TEST(StereoKernels, NeverChoosesOneTheProcessorLacks) {
  // The kernel chosen for each processor (by its features) and each request,
  // as this build's kernels allow: AVX-512 only in 64-bit x86 builds, no
  // vector kernel off x86.
  const char* const requests[] = {nullptr, "scalar", "sse2", "avx2", "avx512", "neon", ""};
  const struct {
    CpuFeatures cpu;
    const char* chosen[std::size(requests)];
  } cases[] = {
#if defined(__x86_64__)
    {{false, false, false}, {"scalar", "scalar", "scalar", "scalar", "scalar", "scalar", "scalar"}},
    {{true, false, false}, {"sse2", "scalar", "sse2", "sse2", "sse2", "sse2", "sse2"}},
    {{true, true, false}, {"avx2", "scalar", "sse2", "avx2", "avx2", "avx2", "avx2"}},
    {{true, true, true}, {"avx512", "scalar", "sse2", "avx2", "avx512", "avx512", "avx512"}},
#elif defined(__i386__)
    {{false, false, false}, {"scalar", "scalar", "scalar", "scalar", "scalar", "scalar", "scalar"}},
    {{true, false, false}, {"sse2", "scalar", "sse2", "sse2", "sse2", "sse2", "sse2"}},
    {{true, true, false}, {"avx2", "scalar", "sse2", "avx2", "avx2", "avx2", "avx2"}},
    {{true, true, true}, {"avx2", "scalar", "sse2", "avx2", "avx2", "avx2", "avx2"}},
#else
    {{false, false, false}, {"scalar", "scalar", "scalar", "scalar", "scalar", "scalar", "scalar"}},
    {{true, true, true}, {"scalar", "scalar", "scalar", "scalar", "scalar", "scalar", "scalar"}},
#endif
  };
  for (const auto& c : cases) {
    for (std::size_t r = 0; r < std::size(requests); ++r) {
      SCOPED_TRACE(::testing::Message() << "sse2 " << c.cpu.sse2 << ", avx2 " << c.cpu.avx2
                                        << ", avx512 " << c.cpu.avx512 << ", request "
                                        << (requests[r] != nullptr ? requests[r] : "none"));
      const StereoKernel& chosen = ChooseKernel(c.cpu, requests[r]);
      EXPECT_STREQ(chosen.name, c.chosen[r]);
      EXPECT_TRUE(CanRun(c.cpu, chosen));
    }
  }
  EXPECT_FALSE(CanRun({true, true, false}, {"", InstructionSet::kAvx512, 0, nullptr}));
  EXPECT_FALSE(CanRun({true, false, true}, {"", InstructionSet::kAvx2, 0, nullptr}));
}

TEST(StereoKernels, ProcessorFeaturesComeInOrder) {
  const CpuFeatures cpu = DetectCpuFeatures();
  EXPECT_TRUE(!cpu.avx512 || cpu.avx2);
  EXPECT_TRUE(!cpu.avx2 || cpu.sse2);
  EXPECT_TRUE(CanRun(cpu, ProcessKernel()));
}

}  // namespace
}  // namespace panoravell
