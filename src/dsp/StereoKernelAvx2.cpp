// The AVX2 kernel: eight lanes, four stages of both channels per vector.
// Built with -mavx2 and reached only through the processor test.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/StereoKernel.h"

namespace panoravell {
namespace {

struct Ops {
  using Vec = __m256;
  using IntVec = __m256i;
  using Mask = __m256;
  static constexpr int kPairs = 4;
  /// Pipelines of up to this many vectors per bank skew the chain by two steps.
  static constexpr int kSkewedVectors = 2;

  static Vec Zero() { return _mm256_setzero_ps(); }
  static Vec Set1(float v) { return _mm256_set1_ps(v); }
  static Vec Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Vec v) { _mm256_storeu_ps(p, v); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_ps(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_ps(a, b); }
  static Vec Mul(Vec a, Vec b) { return _mm256_mul_ps(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm256_xor_ps(a, b); }
  static Vec Abs(Vec v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
  /// a where a > b, else b (also when a is NaN).
  static Vec Max(Vec a, Vec b) { return _mm256_max_ps(a, b); }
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

  /// The two floats at p in every pair.
  static Vec BroadcastPair(const float* p) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_castsi256_ps(_mm256_broadcastq_epi64(pair));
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
  template <int q>
  static void StorePair(float* p, Vec v) {
    const __m128 half = q < 2 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
    if constexpr (q % 2 == 0) {
      _mm_storel_pi(reinterpret_cast<__m64*>(p), half);
    } else {
      _mm_storeh_pi(reinterpret_cast<__m64*>(p), half);
    }
  }
  /// Left and right of frames t..t+7 as pairs: t..t+3 in first, the rest in second.
  static void Interleave(Vec left, Vec right, Vec& first, Vec& second) {
    const __m256 low = _mm256_unpacklo_ps(left, right);
    const __m256 high = _mm256_unpackhi_ps(left, right);
    first = _mm256_permute2f128_ps(low, high, 0x20);
    second = _mm256_permute2f128_ps(low, high, 0x31);
  }
  /// v, or 0 where v is infinite or NaN.
  static Vec FiniteOrZero(Vec v) {
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    const __m256i special =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(v), exponent), exponent);
    return _mm256_andnot_ps(_mm256_castsi256_ps(special), v);
  }
  static IntVec SetInt(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static IntVec LoadInt(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static IntVec AddInt(IntVec a, IntVec b) { return _mm256_add_epi32(a, b); }
  static IntVec AndInt(IntVec a, IntVec b) { return _mm256_and_si256(a, b); }
  static IntVec OrInt(IntVec a, IntVec b) { return _mm256_or_si256(a, b); }
  static IntVec MulInt(IntVec a, IntVec b) { return _mm256_mullo_epi32(a, b); }
  static Vec AsFloat(IntVec v) { return _mm256_castsi256_ps(v); }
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
