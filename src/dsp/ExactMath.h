// Transcendental functions for the signal path, evaluated in double on the
// float argument and rounded once to float. Single-precision library maths
// differs between platforms; this keeps the effect's output identical, bit
// for bit, on every build.
#pragma once

#include <cmath>

namespace panoravell::exact {

inline float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float Acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
inline float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float Log(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

/// The float nearest 2*pi.
constexpr float kTwoPi = 6.2831855f;

}  // namespace panoravell::exact
