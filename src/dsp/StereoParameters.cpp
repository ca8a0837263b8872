#include "dsp/StereoParameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "support/NumberText.h"

namespace panoravell {
namespace {

constexpr ParameterInfo kParameters[kNumParams] = {
    {"Width", " Width", "width", ParameterUnit::kPercent, 0.0f, 100.0f, false},
    {"Resolution", " Resolution", "resolution", ParameterUnit::kStages, 1.0f,
     static_cast<float>(kMaxStages), true},
    {"LinearWidth", " Linear Width", "linear_width", ParameterUnit::kPercent, 0.0f, 200.0f, false},
    {"Invert", " Phase Invert", "invert", ParameterUnit::kSwitch, 0.0f, 1.0f, true},
    {"Shift", " Phase Shift", "shift", ParameterUnit::kSamples, 0.0f,
     static_cast<float>(DelayLine::kMaxDelay), true},
    {"Dynamics", " Dynamics", "dynamics", ParameterUnit::kPercent, 0.0f, 100.0f, false},
};

/// Host display texts are conventionally limited to eight characters.
constexpr std::size_t kDisplayChars = 8;

float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

std::uint32_t Bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

const ParameterInfo& Parameter(int index) { return kParameters[index]; }

float NormalisedFromUser(int index, float user) {
  const ParameterInfo& p = kParameters[index];
  const float v = Clamp(user, p.minimum, p.maximum);
  switch (index) {
    case kParamResolution: return NormalisedStages(static_cast<int>(std::lround(v)));
    case kParamInvert: return v > 0.5f ? 1.0f : 0.0f;
    case kParamShift: return static_cast<float>(std::lround(v)) / p.maximum;
    default: return v / p.maximum;
  }
}

float UserFromNormalised(int index, float normalised) {
  switch (index) {
    case kParamResolution: return static_cast<float>(StageCountFor(normalised));
    case kParamInvert: return normalised > 0.5f ? 1.0f : 0.0f;
    case kParamShift: return static_cast<float>(ShiftDelayFor(normalised));
    default: break;
  }
  const ParameterInfo& p = kParameters[index];
  const float first = Clamp(normalised * p.maximum, p.minimum, p.maximum);
  // The product rounds: look among its neighbours for the value that maps
  // back exactly.
  float below = first;
  float above = first;
  for (int step = 0; step < 64; ++step) {
    if (Bits(NormalisedFromUser(index, below)) == Bits(normalised)) return below;
    if (Bits(NormalisedFromUser(index, above)) == Bits(normalised)) return above;
    below = std::nextafter(below, -std::numeric_limits<float>::infinity());
    above = std::nextafter(above, std::numeric_limits<float>::infinity());
  }
  return first;
}

void ParameterDisplay(int index, float normalised, int stages, bool inverted, char* text,
                      std::size_t capacity) {
  if (text == nullptr || capacity == 0) return;
  char shown[64];
  switch (index) {
    case kParamResolution: std::snprintf(shown, sizeof shown, "%i", stages); break;
    case kParamLinearWidth:
      std::snprintf(shown, sizeof shown, "%.0f%%", static_cast<double>(normalised * 200.0f));
      break;
    case kParamInvert: std::snprintf(shown, sizeof shown, "%s", inverted ? "On" : "Off"); break;
    default: EightCharacterNumber(normalised, shown); break;
  }
  // In-range values never come near the limit; a host that sends absurd
  // values must still not get more than a display's worth of text.
  shown[kDisplayChars] = 0;
  std::snprintf(text, capacity, "%s", shown);
}

}  // namespace panoravell
