// The scalar kernel: the signal path frame by frame, filter by filter. It is
// the reference every vector kernel must match bit for bit, the fallback on
// processors without them, and their path for short stretches.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/RecursiveFilter.h"
#include "dsp/StereoKernel.h"
#include "dsp/StereoNoise.h"

namespace panoravell {
namespace {

void Run(KernelBlock& b) {
  FilterBank& reject = *b.reject;
  FilterBank& pass = *b.pass;
  const int n = b.stages;
  float peakL = b.peak[0];
  float peakR = b.peak[1];
  std::int32_t write = b.delayWrite;
  for (std::int32_t i = 0; i < b.frames; ++i) {
    const float nL = NoiseStep(b.noise[0]);
    const float nR = NoiseStep(b.noise[1]);
    const float x[2] = {FiniteOrZero(b.in[0][i]) + nL, FiniteOrZero(b.in[1][i]) + nR};

    float y[2];
    for (int ch = 0; ch < 2; ++ch) {
      float u = x[ch];
      for (int j = 0; j < n; ++j) u = Tick(reject, 2 * j + ch, u);
      for (int j = 0; j < n; ++j) u = u + Tick(pass, 2 * j + ch, x[ch]);
      y[ch] = u;
    }

    const float l1 = b.dry * x[0] + b.wet * y[0];
    float r1 = b.dry * x[1] + b.wet * y[1];
    if (b.invert) r1 = -r1;
    const float mid = (l1 + r1) * 0.5f;
    const float side = l1 - r1;
    const float outL = side * b.linearWidth + mid;
    if (++write == b.delayLength) write = 0;
    b.delayBuffer[write] = mid - side * b.linearWidth;
    std::int32_t read = write - b.delay;
    if (read < 0) read += b.delayLength;
    const float outR = b.delayBuffer[read];

    b.out[0][i] = outL;
    b.out[1][i] = outR;
    if (std::fabs(outL) > peakL) peakL = std::fabs(outL);
    if (std::fabs(outR) > peakR) peakR = std::fabs(outR);
  }
  b.delayWrite = write;
  b.peak[0] = peakL;
  b.peak[1] = peakR;
}

}  // namespace

const StereoKernel kScalarStereoKernel = {"scalar", InstructionSet::kBaseline, 0, &Run};

const StereoKernel& ScalarKernel() { return kScalarStereoKernel; }

}  // namespace panoravell
