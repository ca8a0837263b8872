#include "dsp/RecursiveFilter.h"

#include <algorithm>

#include "core/Assert.h"
#include "dsp/ExactMath.h"

PANORAVELL_BUILD_RECORD(RecursiveFilter);

namespace panoravell {

RecursiveFilter::RecursiveFilter(int forwardTaps, int feedbackTaps)
    : forwardTaps_(std::clamp(forwardTaps, 0, kMaxTaps)),
      feedbackTaps_(std::clamp(feedbackTaps, 0, kMaxTaps)) {
  Reset();
}

void RecursiveFilter::Reset() {
  in_.fill(0.0f);
  b_.fill(0.0f);
  out_.fill(0.0f);
  a_.fill(0.0f);
  position_ = 0;
}

void RecursiveFilter::ClearHistory() {
  in_.fill(0.0f);
  out_.fill(0.0f);
}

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

}  // namespace

void RecursiveFilter::SetBandPass(float centre, float bandwidth) {
  const TwoPoleTerms t = ComputeTwoPole(centre, bandwidth);
  b_[0] = 1.0f - t.k;
  b_[1] = 2.0f * (t.k - t.r) * t.c;
  b_[2] = t.r2 - t.k;
  a_[1] = t.a;
  a_[2] = -t.r2;
}

void RecursiveFilter::SetBandReject(float centre, float bandwidth) {
  const TwoPoleTerms t = ComputeTwoPole(centre, bandwidth);
  b_[0] = t.k;
  b_[1] = -2.0f * t.k * t.c;
  b_[2] = t.k;
  a_[1] = t.a;
  a_[2] = -t.r2;
}

void RecursiveFilter::ReadBandPass(float& centre, float& bandwidth) const {
  const float r = exact::Sqrt(-a_[2]);
  bandwidth = (1.0f - r) / 3.0f;
  // Rounding can carry the cosine a hair past +-1 near the band edges; acos
  // would then give NaN and the drift would carry it into the filters.
  const float cosine = std::clamp(a_[1] / (2.0f * r), -1.0f, 1.0f);
  centre = exact::Acos(cosine) / exact::kTwoPi;
}

void DelayLine::Reset() {
  buffer_.fill(0.0f);
  write_ = 0;
}

}  // namespace panoravell
