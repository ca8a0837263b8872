// processReplacing cost per frame for the cheapest factory program ("Tweak",
// one stage) and the most expensive ("Up To 11", ten stages, drifting bands),
// over typical host block sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/Stereo.h"

namespace {

void ProcessReplacing(benchmark::State& state, int program) {
  panoravell::AStereo effect(nullptr);
  effect.setProgram(program);
  const auto frames = static_cast<VstInt32>(state.range(0));
  std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
  for (VstInt32 i = 0; i < frames; ++i) {
    inL[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    inR[i] = 0.5f * std::cos(0.017f * static_cast<float>(i));
  }
  float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  for (auto _ : state) {
    effect.processReplacing(in, out, frames);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(frames) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Cheapest(benchmark::State& state) { ProcessReplacing(state, 5); }
void MostExpensive(benchmark::State& state) { ProcessReplacing(state, 6); }

BENCHMARK(Cheapest)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(MostExpensive)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
