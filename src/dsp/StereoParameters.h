// The six parameters as every plug-in format shows them: names, labels and
// display texts as hosts read them, and the units users see (per cent,
// stages, samples) with the mapping to and from the processor's normalised
// 0..1 values. One table for all formats and for the files that describe
// them, so that nothing can drift.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/StereoProcessor.h"

namespace panoravell {

enum class ParameterUnit { kPercent, kStages, kSwitch, kSamples };

struct ParameterInfo {
  /// As hosts list it ("Width").
  const char* name;
  /// Host label, with the leading blank hosts have always been given.
  const char* label;
  /// A short identifier: letters, digits and underscores ("linear_width").
  const char* symbol;
  ParameterUnit unit;
  /// The range in the unit users see.
  float minimum;
  float maximum;
  /// Whole numbers only (stages, samples, the switch).
  bool integer;
};

const ParameterInfo& Parameter(int index);

/// The normalised value for a value in the user's unit. Any input, even NaN,
/// lands in the parameter's range; whole-number units are rounded.
float NormalisedFromUser(int index, float user);
/// The value in the user's unit of a normalised one, chosen so that
/// NormalisedFromUser gives the normalised value back, bit for bit, wherever
/// such a value exists (for every factory program's values it does).
float UserFromNormalised(int index, float normalised);

/// The text a host shows for a value ("0.500000", "9", "150%", "On"): the
/// stage count and the polarity as the processor last derived them. text
/// holds at least nine bytes.
void ParameterDisplay(int index, float normalised, int stages, bool inverted, char* text,
                      std::size_t capacity);

}  // namespace panoravell
