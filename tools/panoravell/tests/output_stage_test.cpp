#include "output_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace panoravell::tool {
namespace {

TEST(TpdfDither, IsTriangularAndOneStepWide) {
  TpdfDither dither(16);
  constexpr double kStep = 1.0 / 32768.0;
  constexpr int kDraws = 200000;
  double sum = 0.0;
  double squares = 0.0;
  int inner_half = 0;
  for (int i = 0; i < kDraws; ++i) {
    const double x = dither.Next();
    ASSERT_LT(std::fabs(x), kStep);
    sum += x;
    squares += x * x;
    inner_half += std::fabs(x) < kStep / 2;
  }
  EXPECT_NEAR(sum / kDraws / kStep, 0.0, 0.01);
  // A triangle one step either way: variance step^2 / 6, three quarters
  // of it within half a step (a rectangle would have half, a Gaussian more).
  EXPECT_NEAR(squares / kDraws / (kStep * kStep), 1.0 / 6.0, 0.005);
  EXPECT_NEAR(static_cast<double>(inner_half) / kDraws, 0.75, 0.01);

  TpdfDither again(16);
  EXPECT_EQ(again.Next(), TpdfDither(16).Next()) << "the same on every run";
}

class Collect final : public FrameSink {
 public:
  void Write(const float* interleaved, std::int64_t frames) override {
    samples.insert(samples.end(), interleaved, interleaved + 2 * frames);
  }
  std::vector<float> samples;
};

TEST(OutputStage, MeasuresTheGainedSignalAndDithersOnlyTheFile) {
  const std::vector<float> in{0.5f, -0.5f, 1.0f, 0.25f};
  for (const int bits : {0, 16}) {
    SCOPED_TRACE(bits);
    Collect file;
    Analyzer analyzer(2, 48000, true);
    OutputStage stage(file, 6.0206, bits, analyzer);
    stage.Write(in.data(), 2);
    const Analysis a = analyzer.Result();
    EXPECT_NEAR(a.sample_peak_db[0], 6.02, 0.01) << "1.0 doubled";
    EXPECT_EQ(a.overs, 1) << "only the doubled 1.0 is beyond full scale";
    ASSERT_EQ(file.samples.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float exact = 2.0f * in[i];
      if (bits == 0) {
        EXPECT_EQ(file.samples[i], exact);
      } else {
        EXPECT_NEAR(file.samples[i], exact, 1.0 / 32768.0);
      }
    }
  }
}

}  // namespace
}  // namespace panoravell::tool
