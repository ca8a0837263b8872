// The block kernels of the signal path: one stretch of frames with fixed
// coefficients (noise, both channels' band-reject chains and band-pass sums,
// dry/wet, polarity, mid/side, delay and peaks) in one call. The effect
// splits each block at the frames where the band drift runs and calls the
// kernel chosen for the processor once at load for every stretch between.
//
// Every kernel gives the bits of the scalar one: each filter does its
// multiplies and adds in the order of the scalar step, the band-pass outputs
// are summed in stage order, and the noise draws the same sequence.
//
// This header is included by the files built with wider instruction sets
// than the rest of the library, so it defines no function with external
// linkage: an inline function compiled with AVX in one of those files could
// be the copy the linker keeps for every caller.
#pragma once

#include <cstdint>
#include <cstring>

namespace panoravell {
namespace {

/// An infinity or a NaN would stay in the filter histories for good: such a
/// sample counts as silence. By its bits, so that no build of it depends on
/// the floating-point environment; in an unnamed namespace, so that each
/// kernel file keeps its own copy, built for its own instruction set.
inline float FiniteOrZero(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7F800000u) != 0x7F800000u ? v : 0.0f;
}

}  // namespace

constexpr int kMaxStages = 10;

/// One step of the anti-denormal noise: state = state * multiplier + increment.
constexpr std::uint32_t kNoiseMultiplier = 1234567u;
constexpr std::uint32_t kNoiseIncrement = 890123u;
/// The noise value keeps the state's sign bit and its seven highest mantissa
/// bits, with an exponent that makes it 2^-67 to 2^-66 in magnitude.
constexpr std::uint32_t kNoiseKeptBits = 0x807F0000u;
constexpr std::uint32_t kNoiseExponentBits = 0x1E000000u;

/// Frames between drift updates, minus one.
constexpr std::int32_t kDriftInterval = 1028;
/// The longest stretch a kernel is given: the frames from one drift update to the next.
constexpr std::int32_t kMaxStretch = kDriftInterval + 1;

/// The two-pole filters of one kind (band-reject or band-pass) at every stage
/// of both channels, stored lane by lane: the filter of stage j on channel ch
/// is lane 2 * j + ch. Each filter computes
///   y = x * b0 + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2
/// adding from left to right, with x1, x2 its last two inputs and y1, y2 its
/// last two outputs.
struct FilterBank {
  /// Two lanes per stage, padded to whole 512-bit vectors.
  static constexpr int kLanes = 32;

  alignas(64) float b0[kLanes] = {};
  alignas(64) float b1[kLanes] = {};
  alignas(64) float b2[kLanes] = {};
  alignas(64) float a1[kLanes] = {};
  alignas(64) float a2[kLanes] = {};
  alignas(64) float x1[kLanes] = {};
  alignas(64) float x2[kLanes] = {};
  alignas(64) float y1[kLanes] = {};
  alignas(64) float y2[kLanes] = {};
};

/// Room a kernel may use between calls: the stretch's filter inputs and
/// outputs, frame by frame with left and right side by side, with zeros
/// around the inputs for the pipelines to run into.
struct KernelScratch {
  static constexpr int kLeadFrames = 32;
  static constexpr int kTrailFrames = 48;

  alignas(64) float input[2 * (kLeadFrames + kMaxStretch + kTrailFrames)];
  alignas(64) float filtered[2 * (kMaxStretch + kTrailFrames)];
  alignas(64) float right[kMaxStretch + kTrailFrames];
};

/// Everything one kernel call reads and writes. The effect fills it from its
/// state before the call and takes the noise states, the delay's write
/// position and the peaks back after it.
struct KernelBlock {
  const float* in[2];
  float* out[2];
  /// 1..kMaxStretch.
  std::int32_t frames;
  std::int32_t stages;
  float dry;
  float wet;
  float linearWidth;
  bool invert;
  FilterBank* reject;
  FilterBank* pass;
  KernelScratch* scratch;
  /// The right channel's delay line: delayLength samples, the most recent at
  /// delayWrite, read delay samples back.
  float* delayBuffer;
  std::int32_t delayLength;
  std::int32_t delay;
  std::int32_t delayWrite;
  std::uint32_t noise[2];
  float peak[2];
};

/// The instruction sets a kernel may need beyond the build's baseline.
enum class InstructionSet { kBaseline, kSse2, kAvx2, kAvx512 };

/// What this processor (and its operating system) can run.
struct CpuFeatures {
  bool sse2 = false;
  bool avx2 = false;
  /// AVX-512 F and VL.
  bool avx512 = false;
};

struct StereoKernel {
  const char* name;
  InstructionSet needs;
  /// Shorter stretches go through the scalar kernel: filling and draining
  /// the kernel's pipeline would cost more than it saves.
  std::int32_t shortestStretch;
  void (*run)(KernelBlock& block);
};

/// The scalar kernel, the reference of all others; runs anywhere.
const StereoKernel& ScalarKernel();

extern const StereoKernel kScalarStereoKernel;
/// The vector kernels, each in its own file built for its instruction set.
/// Only the processor test may reach them.
extern const StereoKernel kSse2StereoKernel;
extern const StereoKernel kAvx2StereoKernel;
extern const StereoKernel kAvx512StereoKernel;

CpuFeatures DetectCpuFeatures();
bool CanRun(const CpuFeatures& cpu, const StereoKernel& kernel);

/// Every kernel of this build, scalar first, then in order of preference.
/// Null-terminated.
const StereoKernel* const* BuiltKernels();

/// The kernel for a processor: the one named by request if this build has it
/// and the processor can run it, else the best one the processor can run.
/// Never one the processor lacks.
const StereoKernel& ChooseKernel(const CpuFeatures& cpu, const char* request);

/// The environment variable a test sets to force a kernel by name.
constexpr const char* kKernelVariable = "PANORAVELL_KERNEL";

/// The kernel of this process, chosen once, on first use, from the
/// processor's features and kKernelVariable.
const StereoKernel& ProcessKernel();

}  // namespace panoravell
