// The AVX-512 kernel: sixteen lanes, eight stages of both channels per
// vector, and for nine or ten stages eight lanes with AVX-512's shuffles and
// masks (two 512-bit vectors per bank would be three quarters empty).
// Built with -mavx512f -mavx512vl and reached only through the processor
// test.
// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its own uninitialised-use warnings then report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <cstring>

#include "dsp/StereoKernel.h"

namespace panoravell {
namespace {

/// Nine and ten stages: three 256-bit vectors per bank.
namespace narrow {

#include "dsp/StereoKernelVec256.inl"

struct Ops : Vec256 {
  using Mask = __mmask8;
  /// Measured: the two-step chain pays even with three vectors here.
  static constexpr int kSkewedVectors = 3;

  static Vec Select(Mask m, Vec a, Vec b) { return _mm256_mask_blend_ps(m, b, a); }
  static Mask FirstLanes(int count) {
    return count >= 8 ? Mask{0xFF} : static_cast<Mask>((1u << count) - 1u);
  }
  template <int stride>
  static Mask Active(int d, int frames) {
    const __m256i pair =
        _mm256_setr_epi32(0, 0, stride, stride, 2 * stride, 2 * stride, 3 * stride, 3 * stride);
    const __m256i lag = _mm256_sub_epi32(_mm256_set1_epi32(d), pair);
    return _mm256_cmplt_epu32_mask(lag, _mm256_set1_epi32(frames));
  }
  static Vec ShiftIn(Vec v, Vec below) {
    return _mm256_castsi256_ps(
        _mm256_alignr_epi32(_mm256_castps_si256(v), _mm256_castps_si256(below), 6));
  }
  template <int q>
  static Vec ShiftInFrom(Vec v, Vec below) {
    if constexpr (q == kPairs - 1) {
      return ShiftIn(v, below);
    } else {
      const __m256i index = _mm256_setr_epi32(2 * q, 2 * q + 1, 8, 9, 10, 11, 12, 13);
      return _mm256_permutex2var_ps(below, index, v);
    }
  }
  static void Deinterleave(Vec a, Vec b, Vec& left, Vec& right) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15);
    left = _mm256_permutex2var_ps(a, even, b);
    right = _mm256_permutex2var_ps(a, odd, b);
  }
  static Vec FiniteOrZero(Vec v) {
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    return _mm256_maskz_mov_ps(
        _mm256_cmpneq_epi32_mask(_mm256_and_si256(_mm256_castps_si256(v), exponent), exponent), v);
  }
};

// Only the filters of this instantiation run; the rest of the body stays unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "dsp/StereoKernelBody.inl"
#pragma GCC diagnostic pop

}  // namespace narrow

struct Ops {
  using Vec = __m512;
  using IntVec = __m512i;
  using Mask = __mmask16;
  static constexpr int kPairs = 8;
  /// Pipelines of up to this many vectors per bank skew the chain by two steps.
  static constexpr int kSkewedVectors = 2;

  static Vec Zero() { return _mm512_setzero_ps(); }
  static Vec Set1(float v) { return _mm512_set1_ps(v); }
  static Vec Load(const float* p) { return _mm512_loadu_ps(p); }
  static void Store(float* p, Vec v) { _mm512_storeu_ps(p, v); }
  static Vec Add(Vec a, Vec b) { return _mm512_add_ps(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm512_sub_ps(a, b); }
  static Vec Mul(Vec a, Vec b) { return _mm512_mul_ps(a, b); }
  static Vec Xor(Vec a, Vec b) {
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
  }
  static Vec Abs(Vec v) {
    return _mm512_castsi512_ps(
        _mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7FFFFFFF)));
  }
  /// a where a > b, else b (also when a is NaN).
  static Vec Max(Vec a, Vec b) { return _mm512_max_ps(a, b); }
  static Vec Select(Mask m, Vec a, Vec b) { return _mm512_mask_blend_ps(m, b, a); }

  /// Lanes below count.
  static Mask FirstLanes(int count) {
    return count >= 16 ? Mask{0xFFFF} : static_cast<Mask>((1u << count) - 1u);
  }
  /// Pairs i with 0 <= d - stride * i < frames.
  template <int stride>
  static Mask Active(int d, int frames) {
    const __m512i pair = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i lag =
        _mm512_sub_epi32(_mm512_set1_epi32(d), _mm512_mullo_epi32(_mm512_set1_epi32(stride), pair));
    return _mm512_cmplt_epu32_mask(lag, _mm512_set1_epi32(frames));
  }

  /// The two floats at p in every pair.
  static Vec BroadcastPair(const float* p) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm512_castsi512_ps(_mm512_broadcastq_epi64(pair));
  }
  /// v moved up one pair; pair 0 from the top pair of below.
  static Vec ShiftIn(Vec v, Vec below) {
    return _mm512_castsi512_ps(
        _mm512_alignr_epi32(_mm512_castps_si512(v), _mm512_castps_si512(below), 14));
  }
  /// v moved up one pair; pair 0 from pair q of below.
  template <int q>
  static Vec ShiftInFrom(Vec v, Vec below) {
    if constexpr (q == kPairs - 1) {
      return ShiftIn(v, below);
    } else {
      const __m512i index = _mm512_setr_epi32(2 * q, 2 * q + 1, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                              25, 26, 27, 28, 29);
      return _mm512_permutex2var_ps(below, index, v);
    }
  }
  template <int q>
  static void StorePair(float* p, Vec v) {
    const __m128 quarter = _mm512_extractf32x4_ps(v, q / 2);
    if constexpr (q % 2 == 0) {
      _mm_storel_pi(reinterpret_cast<__m64*>(p), quarter);
    } else {
      _mm_storeh_pi(reinterpret_cast<__m64*>(p), quarter);
    }
  }
  /// Left and right of frames t..t+15 as pairs: t..t+7 in first, the rest in second.
  static void Interleave(Vec left, Vec right, Vec& first, Vec& second) {
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    first = _mm512_permutex2var_ps(left, low, right);
    second = _mm512_permutex2var_ps(left, high, right);
  }
  /// v, or 0 where v is infinite or NaN.
  static Vec FiniteOrZero(Vec v) {
    const __m512i exponent = _mm512_set1_epi32(0x7F800000);
    const __mmask16 finite =
        _mm512_cmpneq_epi32_mask(_mm512_and_si512(_mm512_castps_si512(v), exponent), exponent);
    return _mm512_maskz_mov_ps(finite, v);
  }
  static IntVec SetInt(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static IntVec LoadInt(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  static IntVec AddInt(IntVec a, IntVec b) { return _mm512_add_epi32(a, b); }
  static IntVec AndInt(IntVec a, IntVec b) { return _mm512_and_si512(a, b); }
  static IntVec OrInt(IntVec a, IntVec b) { return _mm512_or_si512(a, b); }
  static IntVec MulInt(IntVec a, IntVec b) { return _mm512_mullo_epi32(a, b); }
  static Vec AsFloat(IntVec v) { return _mm512_castsi512_ps(v); }
  /// Frames t..t+15 as pairs in a and b, split into left and right.
  static void Deinterleave(Vec a, Vec b, Vec& left, Vec& right) {
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    left = _mm512_permutex2var_ps(a, even, b);
    right = _mm512_permutex2var_ps(a, odd, b);
  }
};

#include "dsp/StereoKernelBody.inl"

void Run(KernelBlock& b) { RunWith(b, b.stages > 8 ? &narrow::RunStages : &RunStages); }

}  // namespace

const StereoKernel kAvx512StereoKernel = {"avx512", InstructionSet::kAvx512, 24, &Run};

}  // namespace panoravell
