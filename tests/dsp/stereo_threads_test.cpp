// One thread processes audio while another sets parameters and switches
// programs, as a host's automation and user interface do. Run under the
// thread sanitizer, this shows that the hand-over is free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "formats/vst2/Stereo.h"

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

TEST(StereoThreads, TwoEffectsProcessAtOnceAsEachDoesAlone) {
  // Each effect's last block; the effects share nothing but the noise
  // generator, whose draws are far below the tolerance.
  const auto run = [](AStereo& effect, std::vector<float>& last) {
    std::vector<float> l(512), r(512), outL(512), outR(512);
    for (int i = 0; i < 512; ++i) {
      l[i] = 0.5f * std::sin(0.02f * i);
      r[i] = 0.3f * std::sin(0.031f * i + 1.0f);
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int i = 0; i < 300; ++i) effect.processReplacing(in, out, 512);
    last = outL;
    last.insert(last.end(), outR.begin(), outR.end());
  };
  AStereo alone(nullptr);
  std::vector<float> expected;
  run(alone, expected);

  AStereo a(nullptr);
  AStereo b(nullptr);
  std::vector<float> fromA;
  std::vector<float> fromB;
  std::thread first([&] { run(a, fromA); });
  std::thread second([&] { run(b, fromB); });
  first.join();
  second.join();
  ASSERT_EQ(fromA.size(), expected.size());
  ASSERT_EQ(fromB.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NEAR(fromA[i], expected[i], 1e-6f) << i;
    ASSERT_NEAR(fromB[i], expected[i], 1e-6f) << i;
  }
}

}  // namespace
}  // namespace panoravell
