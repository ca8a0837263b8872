// Library-wide generators of the signal path: the anti-denormal noise (one
// state per channel) and the pseudo-random integers of the band drift. All
// effect instances in the process draw from the same states. Each block loads
// a state once and stores it back at the end, so concurrent blocks of two
// effects give a defined result (one of them wins the store). The kernels
// step the noise themselves, from the constants in StereoKernel.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "dsp/StereoKernel.h"

namespace panoravell {

/// Noise states as they stand when the library is loaded.
constexpr std::uint32_t kNoiseSeedLeft = 198;
constexpr std::uint32_t kNoiseSeedRight = 200;
constexpr std::uint32_t kRandomSeed = 1;

/// One step of the noise generator: a tiny float (2^-67 to 2^-66) of random sign.
inline float NoiseStep(std::uint32_t& state) {
  state = state * kNoiseMultiplier + kNoiseIncrement;
  const std::uint32_t bits = (state & kNoiseKeptBits) | kNoiseExponentBits;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

/// One draw of the drift's pseudo-random integer, 0..32767.
inline std::uint32_t RandomStep(std::uint32_t& state) {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFFu;
}

std::atomic<std::uint32_t>& NoiseStateLeft();
std::atomic<std::uint32_t>& NoiseStateRight();
std::atomic<std::uint32_t>& RandomState();

/// The random state for the length of one drift update.
class SharedRandom {
 public:
  SharedRandom() : state_(RandomState().load(std::memory_order_relaxed)) {}
  ~SharedRandom() { RandomState().store(state_, std::memory_order_relaxed); }
  SharedRandom(const SharedRandom&) = delete;
  SharedRandom& operator=(const SharedRandom&) = delete;

  std::uint32_t Next() { return RandomStep(state_); }

 private:
  std::uint32_t state_;
};

}  // namespace panoravell
