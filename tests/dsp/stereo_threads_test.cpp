// One thread processes audio while another sets parameters and switches
// programs, as a host's automation and user interface do. Run under the
// thread sanitizer, this shows that the hand-over is free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/Stereo.h"

namespace panoravell {
namespace {

TEST(StereoThreads, ParametersChangeWhileAnotherThreadProcesses) {
  AStereo effect(nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  bool finite = true;

  std::thread audio([&] {
    std::vector<float> inL(256), inR(256), outL(256), outR(256);
    for (int i = 0; i < 256; ++i) {
      inL[i] = std::sin(0.01f * i);
      inR[i] = std::cos(0.013f * i);
    }
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    while (!done.load() || blocks.load() < 200) {
      effect.processReplacing(in, out, 256);
      for (int i = 0; i < 256; ++i)
        finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
      blocks.fetch_add(1);
    }
  });

  for (int round = 0; round < 2000; ++round) {
    effect.setParameter(round % 6, static_cast<float>(round % 11) / 10.0f);
    if (round % 97 == 0) effect.setProgram(round % 20);
    char text[64];
    effect.getParameterDisplay(round % 6, text);
    (void)effect.getParameter(round % 6);
  }
  done.store(true);
  audio.join();
  EXPECT_TRUE(finite);
  EXPECT_GE(blocks.load(), 200);
}

TEST(StereoThreads, TwoEffectsProcessAtOnce) {
  AStereo a(nullptr);
  AStereo b(nullptr);
  auto run = [](AStereo& effect) {
    std::vector<float> l(512, 0.1f), r(512, -0.1f);
    float* io[2] = {l.data(), r.data()};
    for (int i = 0; i < 300; ++i) effect.processReplacing(io, io, 512);
  };
  std::thread first([&] { run(a); });
  std::thread second([&] { run(b); });
  first.join();
  second.join();
  SUCCEED();
}

}  // namespace
}  // namespace panoravell
