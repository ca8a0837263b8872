// processReplacing cost per frame through the scalar kernel and each vector
// kernel this processor can run, for every factory program at block sizes 1,
// 64, 512 and 4096. After the runs it prints one table: nanoseconds per frame
// and each kernel's speed-up over the scalar kernel, measured in the same run.
//
// Built with Google Benchmark where the build has it. Cross builds for
// Windows have none; there the same cases are timed by a plain loop (the
// best of a few repetitions of at least 0.2 s each), to run under Wine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formats/vst2/Stereo.h"
#include "dsp/StereoKernel.h"

#if !defined(PANORAVELL_PLAIN_BENCHMARK)
#include <benchmark/benchmark.h>
#endif

namespace {

using panoravell::StereoKernel;

constexpr int kPrograms = 9;
constexpr int kBlockSizes[] = {1, 64, 512, 4096};

struct Case {
  const StereoKernel* kernel;
  int program;
  int frames;
};

/// The scalar kernel first, then the vector kernels the processor can run.
std::vector<const StereoKernel*> Kernels() {
  std::vector<const StereoKernel*> kernels = {&panoravell::ScalarKernel()};
  const panoravell::CpuFeatures cpu = panoravell::DetectCpuFeatures();
  for (const StereoKernel* const* k = panoravell::BuiltKernels(); *k != nullptr; ++k) {
    if (*k != kernels.front() && panoravell::CanRun(cpu, **k)) kernels.push_back(*k);
  }
  return kernels;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int program = 0; program < kPrograms; ++program) {
    for (int frames : kBlockSizes) {
      for (const StereoKernel* kernel : Kernels()) cases.push_back({kernel, program, frames});
    }
  }
  return cases;
}

std::string Name(const Case& c) {
  return "program" + std::to_string(c.program) + "/" + c.kernel->name + "/" +
         std::to_string(c.frames);
}

/// One effect on one program and kernel, with a block of two tones.
class Block {
 public:
  explicit Block(const Case& c)
      : effect_(nullptr),
        frames_(c.frames),
        in_{std::vector<float>(c.frames), std::vector<float>(c.frames)},
        out_{std::vector<float>(c.frames), std::vector<float>(c.frames)} {
    effect_.UseKernel(*c.kernel);
    effect_.setProgram(c.program);
    for (int i = 0; i < frames_; ++i) {
      in_[0][i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
      in_[1][i] = 0.5f * std::cos(0.017f * static_cast<float>(i));
    }
  }
  void Process() {
    float* in[2] = {in_[0].data(), in_[1].data()};
    float* out[2] = {out_[0].data(), out_[1].data()};
    effect_.processReplacing(in, out, frames_);
  }
  const float* output() const { return out_[0].data(); }

 private:
  panoravell::AStereo effect_;
  int frames_;
  std::vector<float> in_[2];
  std::vector<float> out_[2];
};

/// Nanoseconds per frame by case name.
std::map<std::string, double> gResults;

void PrintTable() {
  const std::vector<const StereoKernel*> kernels = Kernels();
  std::printf("\nns per frame (speed-up over scalar)\n\n| program | B |");
  for (const StereoKernel* kernel : kernels) std::printf(" %s |", kernel->name);
  std::printf("\n|---|---|");
  for (std::size_t k = 0; k < kernels.size(); ++k) std::printf("---|");
  std::printf("\n");
  for (int program = 0; program < kPrograms; ++program) {
    for (int frames : kBlockSizes) {
      const auto scalar = gResults.find(Name({kernels.front(), program, frames}));
      if (scalar == gResults.end()) continue;
      std::printf("| %d | %d |", program, frames);
      for (const StereoKernel* kernel : kernels) {
        const auto result = gResults.find(Name({kernel, program, frames}));
        if (result == gResults.end()) {
          std::printf(" - |");
        } else if (kernel == kernels.front()) {
          std::printf(" %.2f |", result->second);
        } else {
          std::printf(" %.2f (%.1fx) |", result->second, scalar->second / result->second);
        }
      }
      std::printf("\n");
    }
  }
}

#if defined(PANORAVELL_PLAIN_BENCHMARK)

double NanosecondsPerFrame(const Case& c) {
  using Clock = std::chrono::steady_clock;
  Block block(c);
  for (int i = 0; i < 10; ++i) block.Process();
  double best = 1e300;
  for (int repetition = 0; repetition < 5; ++repetition) {
    long long blocks = 0;
    const Clock::time_point start = Clock::now();
    Clock::duration elapsed{};
    while (elapsed < std::chrono::milliseconds(200)) {
      for (int i = 0; i < 64; ++i) block.Process();
      blocks += 64;
      elapsed = Clock::now() - start;
    }
    const double ns = std::chrono::duration<double, std::nano>(elapsed).count();
    best = std::min(best, ns / static_cast<double>(blocks * c.frames));
  }
  return best;
}

}  // namespace

/// stereo_bench [part of a case name]: only the cases whose names contain it.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  for (const Case& c : Cases()) {
    if (Name(c).find(only) == std::string::npos) continue;
    gResults[Name(c)] = NanosecondsPerFrame(c);
    std::printf("%-28s %10.2f ns/frame\n", Name(c).c_str(), gResults[Name(c)]);
  }
  PrintTable();
  return 0;
}

#else

void ProcessReplacing(benchmark::State& state, const Case& c) {
  Block block(c);
  for (auto _ : state) {
    block.Process();
    benchmark::DoNotOptimize(block.output());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(c.frames) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The console report, and each run's time per frame kept for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto counter = run.counters.find("ns_per_frame");
      if (counter == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      const auto known = gResults.find(name);
      gResults[name] = known == gResults.end() ? counter->second.value
                                               : std::min(known->second, counter->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintTable();
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark(Name(c).c_str(),
                                 [c](benchmark::State& state) { ProcessReplacing(state, c); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#endif
