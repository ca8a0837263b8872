// Plain 256-bit float and integer operations that the AVX2 kernel and the
// AVX-512 kernel's 256-bit form share. Included inside each variant's
// unnamed namespace, so every file compiles its own copy with its own target
// flags and nothing built for one processor leaks into code for another.

/// Four left/right pairs per vector.
struct Vec256 {
  using Vec = __m256;
  using IntVec = __m256i;
  static constexpr int kPairs = 4;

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

  /// The two floats at p in every pair.
  static Vec BroadcastPair(const float* p) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_castsi256_ps(_mm256_broadcastq_epi64(pair));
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

  static IntVec SetInt(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static IntVec LoadInt(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static IntVec AddInt(IntVec a, IntVec b) { return _mm256_add_epi32(a, b); }
  static IntVec AndInt(IntVec a, IntVec b) { return _mm256_and_si256(a, b); }
  static IntVec OrInt(IntVec a, IntVec b) { return _mm256_or_si256(a, b); }
  static IntVec MulInt(IntVec a, IntVec b) { return _mm256_mullo_epi32(a, b); }
  static Vec AsFloat(IntVec v) { return _mm256_castsi256_ps(v); }
};
