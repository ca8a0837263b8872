// The SSE2 kernel: four lanes, two stages of both channels per vector. SSE2
// is the baseline of every x86-64 processor and of the 32-bit build.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/StereoKernel.h"

namespace panoravell {
namespace {

struct Ops {
  using Vec = __m128;
  using IntVec = __m128i;
  using Mask = __m128;
  static constexpr int kPairs = 2;
  /// Pipelines of up to this many vectors per bank skew the chain by two steps.
  static constexpr int kSkewedVectors = 1;

  static Vec Zero() { return _mm_setzero_ps(); }
  static Vec Set1(float v) { return _mm_set1_ps(v); }
  static Vec Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, Vec v) { _mm_storeu_ps(p, v); }
  static Vec Add(Vec a, Vec b) { return _mm_add_ps(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm_sub_ps(a, b); }
  static Vec Mul(Vec a, Vec b) { return _mm_mul_ps(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm_xor_ps(a, b); }
  static Vec Abs(Vec v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
  /// a where a > b, else b (also when a is NaN).
  static Vec Max(Vec a, Vec b) { return _mm_max_ps(a, b); }
  static Vec Select(Mask m, Vec a, Vec b) {
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
  }

  /// Lanes below count.
  static Mask FirstLanes(int count) {
    return _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3)));
  }
  /// Pairs i with 0 <= d - stride * i < frames.
  template <int stride>
  static Mask Active(int d, int frames) {
    const __m128i lag = _mm_sub_epi32(_mm_set1_epi32(d), _mm_setr_epi32(0, 0, stride, stride));
    return _mm_castsi128_ps(_mm_andnot_si128(_mm_cmplt_epi32(lag, _mm_setzero_si128()),
                                             _mm_cmplt_epi32(lag, _mm_set1_epi32(frames))));
  }

  /// The two floats at p in every pair.
  static Vec BroadcastPair(const float* p) {
    const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(pair, pair);
  }
  /// v moved up one pair; pair 0 from the top pair of below.
  static Vec ShiftIn(Vec v, Vec below) { return ShiftInFrom<1>(v, below); }
  /// v moved up one pair; pair 0 from pair q of below.
  template <int q>
  static Vec ShiftInFrom(Vec v, Vec below) {
    return _mm_castpd_ps(_mm_shuffle_pd(_mm_castps_pd(below), _mm_castps_pd(v), q));
  }
  template <int q>
  static void StorePair(float* p, Vec v) {
    if constexpr (q == 0) {
      _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    } else {
      _mm_storeh_pi(reinterpret_cast<__m64*>(p), v);
    }
  }
  /// Left and right of frames t..t+3 as pairs: t, t+1 in first, the rest in second.
  static void Interleave(Vec left, Vec right, Vec& first, Vec& second) {
    first = _mm_unpacklo_ps(left, right);
    second = _mm_unpackhi_ps(left, right);
  }
  /// v, or 0 where v is infinite or NaN.
  static Vec FiniteOrZero(Vec v) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i special = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent);
    return _mm_andnot_ps(_mm_castsi128_ps(special), v);
  }
  static IntVec SetInt(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static IntVec LoadInt(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static IntVec AddInt(IntVec a, IntVec b) { return _mm_add_epi32(a, b); }
  static IntVec AndInt(IntVec a, IntVec b) { return _mm_and_si128(a, b); }
  static IntVec OrInt(IntVec a, IntVec b) { return _mm_or_si128(a, b); }
  /// The low 32 bits of each product; SSE2 multiplies only every other lane.
  static IntVec MulInt(IntVec a, IntVec b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  static Vec AsFloat(IntVec v) { return _mm_castsi128_ps(v); }
  /// Frames t..t+3 as pairs in a and b, split into left and right.
  static void Deinterleave(Vec a, Vec b, Vec& left, Vec& right) {
    left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  }
};

#include "dsp/StereoKernelBody.inl"

void Run(KernelBlock& b) { RunWith(b, &RunStages); }

}  // namespace

const StereoKernel kSse2StereoKernel = {"sse2", InstructionSet::kSse2, 16, &Run};

}  // namespace panoravell
