// The effect's parameters in the units a user thinks in: Width and Dynamics
// in percent, LinearWidth in percent as the plug-in shows it (0-200 %),
// Resolution in filter stages, Shift in samples or milliseconds, Invert on or
// off. The plug-in itself only knows values from 0 to 1; this is the tool's
// own reading of them.
#pragma once

#include <string>
#include <string_view>

#include "cli_args.h"

namespace panoravell::tool {

/// The longest right-channel delay, in samples, at Shift = 1.
constexpr int kMaxShiftSamples = 1024;
/// Resolution 0..1 covers this many stages, from 1 up.
constexpr int kMaxStages = 10;

/// Reads VALUE of "NAME=VALUE" into setting.value (0..1), or leaves
/// setting.milliseconds for a Shift in ms. Accepts a plain number in 0..1,
/// "50%", "256smp", "5.8ms", "4stages", "on" and "off", each only where the
/// parameter has that unit. Throws UsageError.
void ReadSettingValue(ParameterSetting& setting);

/// The 0..1 Shift for a delay in milliseconds at a rate. Throws
/// std::runtime_error when that is longer than the effect can delay.
float ShiftValueForMilliseconds(double milliseconds, double sample_rate);

/// The right channel's delay in samples for a Shift value, as the effect
/// computes it.
int ShiftSamples(float value);

/// Filter stages for a Resolution value, as the effect computes them.
int StageCount(float value);

/// The value in user units ("50 %", "4 stages", "256 smp = 5.80 ms",
/// "on"); empty for a parameter this tool does not know.
std::string UserUnits(std::string_view name, float value, double sample_rate);

}  // namespace panoravell::tool
