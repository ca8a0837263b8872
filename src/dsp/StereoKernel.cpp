// The one place that knows the processor: which kernels this build has, what
// the processor and its operating system can run, and the choice between
// them, made once per process.
#include "dsp/StereoKernel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define PANORAVELL_X86 1
#endif

namespace panoravell {
namespace {

#if defined(__x86_64__)
const StereoKernel* const kBuilt[] = {&kScalarStereoKernel, &kAvx512StereoKernel,
                                      &kAvx2StereoKernel, &kSse2StereoKernel, nullptr};
#elif defined(__i386__)
const StereoKernel* const kBuilt[] = {&kScalarStereoKernel, &kAvx2StereoKernel, &kSse2StereoKernel,
                                      nullptr};
#else
const StereoKernel* const kBuilt[] = {&kScalarStereoKernel, nullptr};
#endif

#if defined(PANORAVELL_X86)
/// The register state the operating system saves on a task switch (XCR0).
std::uint64_t SavedRegisterState() {
  std::uint32_t low;
  std::uint32_t high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}
#endif

}  // namespace

CpuFeatures DetectCpuFeatures() {
  CpuFeatures cpu;
#if defined(PANORAVELL_X86)
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return cpu;
  cpu.sse2 = (d & bit_SSE2) != 0;
  // AVX registers are usable only if the operating system saves them: the
  // XMM and YMM state for AVX2, and the opmask and ZMM state for AVX-512.
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return cpu;
  const std::uint64_t saved = SavedRegisterState();
  const bool ymm = (saved & 0x06u) == 0x06u;
  const bool zmm = (saved & 0xE6u) == 0xE6u;
  if (__get_cpuid_max(0, nullptr) < 7) return cpu;
  __cpuid_count(7, 0, a, b, c, d);
  cpu.avx2 = ymm && (b & bit_AVX2) != 0;
  cpu.avx512 = cpu.avx2 && zmm && (b & bit_AVX512F) != 0 && (b & bit_AVX512VL) != 0;
#endif
  return cpu;
}

bool CanRun(const CpuFeatures& cpu, const StereoKernel& kernel) {
  switch (kernel.needs) {
    case InstructionSet::kBaseline: return true;
    case InstructionSet::kSse2: return cpu.sse2;
    case InstructionSet::kAvx2: return cpu.avx2;
    case InstructionSet::kAvx512: return cpu.avx512;
  }
  return false;
}

const StereoKernel* const* BuiltKernels() { return kBuilt; }

const StereoKernel& ChooseKernel(const CpuFeatures& cpu, const char* request) {
  if (request != nullptr) {
    for (const StereoKernel* const* k = kBuilt; *k != nullptr; ++k) {
      if (std::strcmp((*k)->name, request) == 0 && CanRun(cpu, **k)) return **k;
    }
  }
  // The scalar kernel is the last resort: every other one beats it.
  for (const StereoKernel* const* k = kBuilt + 1; *k != nullptr; ++k) {
    if (CanRun(cpu, **k)) return **k;
  }
  return ScalarKernel();
}

const StereoKernel& ProcessKernel() {
  static const StereoKernel& kernel =
      ChooseKernel(DetectCpuFeatures(), std::getenv(kKernelVariable));
  return kernel;
}

}  // namespace panoravell
