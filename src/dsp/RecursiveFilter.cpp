#include "dsp/RecursiveFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "core/Assert.h"
#include "dsp/ExactMath.h"

PANORAVELL_BUILD_RECORD(RecursiveFilter);

namespace panoravell {

namespace {

/// The terms both two-pole loaders share: pole radius R, R squared, cos of the
/// centre, the first feedback coefficient and the gain normaliser K.
struct TwoPoleTerms {
  float r, r2, c, a, k;
};

TwoPoleTerms ComputeTwoPole(float centre, float bandwidth) {
  TwoPoleTerms t;
  t.r = 1.0f - 3.0f * bandwidth;
  t.r2 = t.r * t.r;
  t.c = exact::Cos(exact::kTwoPi * centre);
  t.a = 2.0f * t.r * t.c;
  t.k = (1.0f - t.a + t.r2) / (2.0f * (1.0f - t.c));
  return t;
}

void Load(FilterBank& bank, int lane, const TwoPoleCoefficients& c) {
  bank.b0[lane] = c.b0;
  bank.b1[lane] = c.b1;
  bank.b2[lane] = c.b2;
  bank.a1[lane] = c.a1;
  bank.a2[lane] = c.a2;
}

}  // namespace

TwoPoleCoefficients BandPassCoefficients(float centre, float bandwidth) {
  const TwoPoleTerms t = ComputeTwoPole(centre, bandwidth);
  return {1.0f - t.k, 2.0f * (t.k - t.r) * t.c, t.r2 - t.k, t.a, -t.r2};
}

TwoPoleCoefficients BandRejectCoefficients(float centre, float bandwidth) {
  const TwoPoleTerms t = ComputeTwoPole(centre, bandwidth);
  return {t.k, -2.0f * t.k * t.c, t.k, t.a, -t.r2};
}

void ReadBandPass(const TwoPoleCoefficients& c, float& centre, float& bandwidth) {
  const float r = exact::Sqrt(-c.a2);
  bandwidth = (1.0f - r) / 3.0f;
  // Rounding can carry the cosine a hair past +-1 near the band edges; acos
  // would then give NaN and the drift would carry it into the filters.
  const float cosine = std::clamp(c.a1 / (2.0f * r), -1.0f, 1.0f);
  centre = exact::Acos(cosine) / exact::kTwoPi;
}

void SetBandPass(FilterBank& bank, int lane, float centre, float bandwidth) {
  Load(bank, lane, BandPassCoefficients(centre, bandwidth));
}

void SetBandReject(FilterBank& bank, int lane, float centre, float bandwidth) {
  Load(bank, lane, BandRejectCoefficients(centre, bandwidth));
}

TwoPoleCoefficients Coefficients(const FilterBank& bank, int lane) {
  return {bank.b0[lane], bank.b1[lane], bank.b2[lane], bank.a1[lane], bank.a2[lane]};
}

void ClearHistory(FilterBank& bank) {
  std::fill(std::begin(bank.x1), std::end(bank.x1), 0.0f);
  std::fill(std::begin(bank.x2), std::end(bank.x2), 0.0f);
  std::fill(std::begin(bank.y1), std::end(bank.y1), 0.0f);
  std::fill(std::begin(bank.y2), std::end(bank.y2), 0.0f);
}

void DelayLine::Reset() {
  buffer_.fill(0.0f);
  write_ = 0;
}

}  // namespace panoravell
