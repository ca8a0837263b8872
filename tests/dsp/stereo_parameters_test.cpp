#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dsp/StereoParameters.h"

namespace panoravell {
namespace {

TEST(StereoParameters, UserUnitsMapOntoTheNormalisedValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int index;
    float user;
    float normalised;
  } cases[] = {
      {kParamWidth, 50.0f, 0.5f},
      {kParamWidth, 100.0f, 1.0f},
      {kParamWidth, 250.0f, 1.0f},
      {kParamWidth, -3.0f, 0.0f},
      {kParamWidth, nan, 0.0f},
      {kParamResolution, 1.0f, 0.0f},
      {kParamResolution, 5.0f, 4.0f / 9.0f},
      {kParamResolution, 9.6f, 1.0f},
      {kParamResolution, 0.0f, 0.0f},
      {kParamLinearWidth, 100.0f, 0.5f},
      {kParamLinearWidth, 200.0f, 1.0f},
      {kParamInvert, 1.0f, 1.0f},
      {kParamInvert, 0.4f, 0.0f},
      {kParamShift, 512.0f, 0.5f},
      {kParamShift, 693.6f, 694.0f / 1024.0f},
      {kParamShift, 5000.0f, 1.0f},
      {kParamDynamics, 25.0f, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << Parameter(c.index).name << " " << c.user);
    EXPECT_EQ(NormalisedFromUser(c.index, c.user), c.normalised);
  }
}

TEST(StereoParameters, EveryFactoryProgramSoundsTheSameFromUserUnits) {
  // A program given in the units users see (as other formats carry it) must
  // reach the processor as exactly the values it holds, or the two would
  // not sound the same bit for bit.
  for (int program = 0; program < kFactoryProgramCount; ++program) {
    const StereoProgram& p = FactoryProgram(program);
    for (int i = 0; i < kNumParams; ++i) {
      SCOPED_TRACE(::testing::Message() << p.name << ", " << Parameter(i).name);
      const float back = NormalisedFromUser(i, UserFromNormalised(i, p.values[i]));
      switch (i) {
        case kParamResolution: EXPECT_EQ(StageCountFor(back), StageCountFor(p.values[i])); break;
        case kParamInvert: EXPECT_EQ(back > 0.5f, p.values[i] > 0.5f); break;
        case kParamShift: EXPECT_EQ(ShiftDelayFor(back), ShiftDelayFor(p.values[i])); break;
        default: EXPECT_EQ(std::memcmp(&back, &p.values[i], sizeof back), 0) << back; break;
      }
    }
  }
}

TEST(StereoParameters, DisplayTextsAsHostsShowThem) {
  const struct {
    int index;
    float value;
    const char* text;
  } cases[] = {
      {kParamWidth, 0.6155f, "0.615499"}, {kParamResolution, 0.5f, "5"},
      {kParamLinearWidth, 0.75f, "150%"}, {kParamInvert, 1.0f, "On"},
      {kParamShift, 1.0f, "1.000000"},    {kParamLinearWidth, 1e30f, "20000000"},
  };
  for (const auto& c : cases) {
    char text[9] = {};
    ParameterDisplay(c.index, c.value, 5, true, text, sizeof text);
    EXPECT_STREQ(text, c.text) << Parameter(c.index).name;
  }
}

}  // namespace
}  // namespace panoravell
