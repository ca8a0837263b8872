// Number texts for parameter displays, the same in every plug-in format.
#pragma once

namespace panoravell {

/// At most eight characters, the point and any sign included: the integer
/// digits, a point, and as many fraction digits as fit, cut rather than
/// rounded (0.5 gives "0.500000", 12.25 "12.25000"). Values whose integer part
/// does not fit, and NaN, give "Huge!". text must hold nine bytes.
void EightCharacterNumber(float value, char* text);

}  // namespace panoravell
