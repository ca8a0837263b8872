#include "dsp/StereoNoise.h"

namespace panoravell {
namespace {

constinit std::atomic<std::uint32_t> gNoiseLeft{kNoiseSeedLeft};
constinit std::atomic<std::uint32_t> gNoiseRight{kNoiseSeedRight};
constinit std::atomic<std::uint32_t> gRandom{kRandomSeed};

}  // namespace

std::atomic<std::uint32_t>& NoiseStateLeft() { return gNoiseLeft; }
std::atomic<std::uint32_t>& NoiseStateRight() { return gNoiseRight; }
std::atomic<std::uint32_t>& RandomState() { return gRandom; }

}  // namespace panoravell
