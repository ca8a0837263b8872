// The AVX2 kernel: eight lanes, four stages of both channels per vector.
// Built with -mavx2 and reached only through the processor test.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/StereoKernel.h"

namespace panoravell {
namespace {

#include "dsp/StereoKernelVec256.inl"

struct Ops : Vec256 {
  using Mask = __m256;
  /// Pipelines of up to this many vectors per bank skew the chain by two steps.
  static constexpr int kSkewedVectors = 2;

  static Vec Select(Mask m, Vec a, Vec b) { return _mm256_blendv_ps(b, a, m); }

  /// Lanes below count.
  static Mask FirstLanes(int count) {
    return _mm256_castsi256_ps(
        _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  }
  /// Pairs i with 0 <= d - stride * i < frames.
  template <int stride>
  static Mask Active(int d, int frames) {
    const __m256i lag = _mm256_sub_epi32(
        _mm256_set1_epi32(d),
        _mm256_mullo_epi32(_mm256_set1_epi32(stride), _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
    return _mm256_castsi256_ps(
        _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), lag),
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(frames), lag)));
  }

  /// v moved up one pair; pair 0 from the top pair of below.
  static Vec ShiftIn(Vec v, Vec below) { return ShiftInFrom<3>(v, below); }
  /// v moved up one pair; pair 0 from pair q of below.
  template <int q>
  static Vec ShiftInFrom(Vec v, Vec below) {
    const __m256d up = _mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(2, 1, 0, 3));
    const __m256d from = _mm256_permute4x64_pd(_mm256_castps_pd(below), _MM_SHUFFLE(2, 1, 0, q));
    return _mm256_castpd_ps(_mm256_blend_pd(up, from, 1));
  }
  /// v, or 0 where v is infinite or NaN.
  static Vec FiniteOrZero(Vec v) {
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    const __m256i special =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(v), exponent), exponent);
    return _mm256_andnot_ps(_mm256_castsi256_ps(special), v);
  }
  /// Frames t..t+7 as pairs in a and b, split into left and right.
  static void Deinterleave(Vec a, Vec b, Vec& left, Vec& right) {
    const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    left = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), _MM_SHUFFLE(3, 1, 2, 0)));
    right = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(odd), _MM_SHUFFLE(3, 1, 2, 0)));
  }
};

#include "dsp/StereoKernelBody.inl"

void Run(KernelBlock& b) { RunWith(b, &RunStages); }

}  // namespace

const StereoKernel kAvx2StereoKernel = {"avx2", InstructionSet::kAvx2, 24, &Run};

}  // namespace panoravell
