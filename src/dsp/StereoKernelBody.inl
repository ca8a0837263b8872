// The body of the vector kernels, written once against a set of vector
// operations, Ops, that each kernel file defines for its instruction set.
// Include it inside an unnamed namespace, after Ops: each kernel file then
// has a private copy, compiled for its own instruction set, that no other
// file can link to. It needs <cstdint> and <cstring>, included before.
//
// The band-reject chain is serial within a frame, so its stages are skewed in
// time: in step s, stage j works on frame s - kChainSkew * j, taking the
// output stage j - 1 gave kChainSkew steps earlier (with two, a step waits
// only for its own filters' feedback, not for the whole row of adds of the
// stage below). The band-pass filters trail the chain by kLag steps, as does
// their sum: in step s, band-pass stage j works on frame s - kLag - j, and its
// output is added to the sum that stage j - 1 carried one step earlier, which
// started from the chain's last output. Every filter thus runs its own frames
// in order, and each frame's sum adds the chain and the band-pass outputs in
// stage order, as the scalar kernel does. Left and right sit side by side in
// each pair of lanes; pair j of the vectors is stage j. Lanes past the last
// stage compute on zeros and are never written back.

using Vec = Ops::Vec;
using IntVec = Ops::IntVec;
using Mask = Ops::Mask;
constexpr int kPairs = Ops::kPairs;
constexpr int kWidth = 2 * kPairs;

float NoiseValue(std::uint32_t state) {
  const std::uint32_t bits = (state & kNoiseKeptBits) | kNoiseExponentBits;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float Magnitude(float v) { return v < 0.0f ? -v : v; }

constexpr std::uint32_t NoiseMultiplierOver(int steps) {
  std::uint32_t product = 1;
  for (int i = 0; i < steps; ++i) product *= kNoiseMultiplier;
  return product;
}

constexpr std::uint32_t NoiseIncrementOver(int steps) {
  std::uint32_t sum = 0;
  for (int i = 0; i < steps; ++i) sum = sum * kNoiseMultiplier + kNoiseIncrement;
  return sum;
}

/// The noise states of the next kWidth frames, one a lane.
IntVec NoiseLanes(std::uint32_t state) {
  std::uint32_t lanes[kWidth];
  for (std::uint32_t& lane : lanes) {
    state = state * kNoiseMultiplier + kNoiseIncrement;
    lane = state;
  }
  return Ops::LoadInt(lanes);
}

Vec NoiseValues(IntVec states) {
  return Ops::AsFloat(Ops::OrInt(Ops::AndInt(states, Ops::SetInt(kNoiseKeptBits)),
                                 Ops::SetInt(kNoiseExponentBits)));
}

/// The stretch's filter inputs, left and right side by side: input plus
/// noise. kWidth frames at a time, each lane a frame: the noise generator
/// jumps kWidth steps at once, which modulo 2^32 lands exactly where kWidth
/// single steps would.
void PrepareInput(KernelBlock& b, float* x) {
  constexpr std::uint32_t kJumpMultiplier = NoiseMultiplierOver(kWidth);
  constexpr std::uint32_t kJumpIncrement = NoiseIncrementOver(kWidth);
  std::uint32_t left = b.noise[0];
  std::uint32_t right = b.noise[1];
  std::int32_t t = 0;
  if (b.frames >= kWidth) {
    const IntVec multiplier = Ops::SetInt(kJumpMultiplier);
    const IntVec increment = Ops::SetInt(kJumpIncrement);
    IntVec leftLanes = NoiseLanes(left);
    IntVec rightLanes = NoiseLanes(right);
    for (; t + kWidth <= b.frames; t += kWidth) {
      const Vec l = Ops::Add(Ops::FiniteOrZero(Ops::Load(b.in[0] + t)), NoiseValues(leftLanes));
      const Vec r = Ops::Add(Ops::FiniteOrZero(Ops::Load(b.in[1] + t)), NoiseValues(rightLanes));
      Vec first, second;
      Ops::Interleave(l, r, first, second);
      Ops::Store(x + 2 * t, first);
      Ops::Store(x + 2 * t + kWidth, second);
      leftLanes = Ops::AddInt(Ops::MulInt(leftLanes, multiplier), increment);
      rightLanes = Ops::AddInt(Ops::MulInt(rightLanes, multiplier), increment);
      left = left * kJumpMultiplier + kJumpIncrement;
      right = right * kJumpMultiplier + kJumpIncrement;
    }
  }
  for (; t < b.frames; ++t) {
    left = left * kNoiseMultiplier + kNoiseIncrement;
    right = right * kNoiseMultiplier + kNoiseIncrement;
    x[2 * t] = FiniteOrZero(b.in[0][t]) + NoiseValue(left);
    x[2 * t + 1] = FiniteOrZero(b.in[1][t]) + NoiseValue(right);
  }
  b.noise[0] = left;
  b.noise[1] = right;
}

/// One two-pole step, multiplies and adds in the scalar kernel's order.
[[gnu::always_inline]] inline Vec Filter(Vec x, Vec b0, Vec b1, Vec b2, Vec a1, Vec a2, Vec x1,
                                         Vec x2, Vec y1, Vec y2) {
  Vec acc = Ops::Mul(x, b0);
  acc = Ops::Add(Ops::Mul(b1, x1), acc);
  acc = Ops::Add(Ops::Mul(b2, x2), acc);
  acc = Ops::Add(Ops::Mul(a1, y1), acc);
  return Ops::Add(Ops::Mul(a2, y2), acc);
}

/// Both filter banks of N stages in registers, lanes past the last stage
/// zeroed so that they stay silent.
template <int N>
struct Pipeline {
  static constexpr int kVectors = (N + kPairs - 1) / kPairs;
  /// Steps between a chain stage and the next one on the same frame: two
  /// when the step would wait mostly for the chain, one when it has
  /// arithmetic enough to hide the chain's latency (and a shorter pipe to
  /// fill). Where the line lies is measured per instruction set.
  static constexpr int kChainSkew = kVectors <= Ops::kSkewedVectors ? 2 : 1;
  /// The pair of the last stage in the last vector.
  static constexpr int kLast = (N - 1) % kPairs;
  /// Steps by which the band-pass stages trail the inputs.
  static constexpr int kLag = kChainSkew * (N - 1) + 1;
  /// Steps before the last band-pass stage starts on the first frame.
  static constexpr int kFill = kLag + N - 1;

  struct Bank {
    Vec b0[kVectors], b1[kVectors], b2[kVectors], a1[kVectors], a2[kVectors];
    Vec x1[kVectors], x2[kVectors], y1[kVectors], y2[kVectors];
    /// y1 as it stood two steps ago: the chain's link to the stage below.
    /// Unlike y2 it moves on in the steps where a stage has no frame, so that
    /// the stage above still gets the last output while the pipeline drains.
    Vec late[kVectors];

    explicit Bank(const FilterBank& f) {
#pragma GCC unroll 8
      for (int k = 0; k < kVectors; ++k) {
        const Mask live = Ops::FirstLanes(2 * N - k * kWidth);
        const int at = k * kWidth;
        b0[k] = Ops::Select(live, Ops::Load(f.b0 + at), Ops::Zero());
        b1[k] = Ops::Select(live, Ops::Load(f.b1 + at), Ops::Zero());
        b2[k] = Ops::Select(live, Ops::Load(f.b2 + at), Ops::Zero());
        a1[k] = Ops::Select(live, Ops::Load(f.a1 + at), Ops::Zero());
        a2[k] = Ops::Select(live, Ops::Load(f.a2 + at), Ops::Zero());
        x1[k] = Ops::Select(live, Ops::Load(f.x1 + at), Ops::Zero());
        x2[k] = Ops::Select(live, Ops::Load(f.x2 + at), Ops::Zero());
        y1[k] = Ops::Select(live, Ops::Load(f.y1 + at), Ops::Zero());
        y2[k] = Ops::Select(live, Ops::Load(f.y2 + at), Ops::Zero());
        late[k] = y1[k];
      }
    }

    /// Writes the histories back; lanes past the last stage keep theirs.
    void Save(FilterBank& f) const {
#pragma GCC unroll 8
      for (int k = 0; k < kVectors; ++k) {
        const Mask live = Ops::FirstLanes(2 * N - k * kWidth);
        const int at = k * kWidth;
        Ops::Store(f.x1 + at, Ops::Select(live, x1[k], Ops::Load(f.x1 + at)));
        Ops::Store(f.x2 + at, Ops::Select(live, x2[k], Ops::Load(f.x2 + at)));
        Ops::Store(f.y1 + at, Ops::Select(live, y1[k], Ops::Load(f.y1 + at)));
        Ops::Store(f.y2 + at, Ops::Select(live, y2[k], Ops::Load(f.y2 + at)));
      }
    }

    /// One step of vector k. A masked step changes only the active lanes and
    /// moves each history along. An unmasked one writes the new input and
    /// output over the oldest instead, which flips the histories' order: in
    /// a swapped step x2 and y2 hold the newest. Two such steps in a row
    /// restore the order, and each stores half as much, which counts where
    /// the histories live in memory rather than in registers.
    template <bool kMasked, bool kSwapped>
    [[gnu::always_inline]] Vec Step(int k, Vec in, Mask active) {
      static_assert(!(kMasked && kSwapped), "masked steps keep the histories in order");
      Vec& newestX = kSwapped ? x2[k] : x1[k];
      Vec& oldestX = kSwapped ? x1[k] : x2[k];
      Vec& newestY = kSwapped ? y2[k] : y1[k];
      Vec& oldestY = kSwapped ? y1[k] : y2[k];
      const Vec out =
          Filter(in, b0[k], b1[k], b2[k], a1[k], a2[k], newestX, oldestX, newestY, oldestY);
      if constexpr (kMasked) {
        late[k] = y1[k];
        x2[k] = Ops::Select(active, x1[k], x2[k]);
        x1[k] = Ops::Select(active, in, x1[k]);
        y2[k] = Ops::Select(active, y1[k], y2[k]);
        y1[k] = Ops::Select(active, out, y1[k]);
      } else {
        oldestX = in;
        oldestY = out;
      }
      return out;
    }

    /// After unmasked steps (histories in order): the link two steps back is y2.
    void Settle() {
#pragma GCC unroll 8
      for (int k = 0; k < kVectors; ++k) late[k] = y2[k];
    }
  };

  Bank reject;
  Bank pass;
  /// The running sums of the band-pass stages.
  Vec sum[kVectors];

  Pipeline(const FilterBank& r, const FilterBank& p) : reject(r), pass(p) {
#pragma GCC unroll 8
    for (int k = 0; k < kVectors; ++k) sum[k] = Ops::Zero();
  }

  /// Step s: x holds the stretch's inputs (readable from kLag frames before
  /// it to kFill frames after), y receives frame s - kFill's output.
  /// Inlined into each loop, so that the whole pipeline stays in registers.
  template <bool kMasked, bool kSwapped>
  [[gnu::always_inline]] void Step(int s, const float* x, float* y, int frames) {
    const Vec* newestOut = kSwapped ? reject.y2 : reject.y1;
    const Vec* olderOut = kMasked ? reject.late : kSwapped ? reject.y1 : reject.y2;
    const Vec* chain = kChainSkew == 2 ? olderOut : newestOut;
    const Vec* newestPass = kSwapped ? pass.x2 : pass.x1;
    const Vec chainEnd = newestOut[kVectors - 1];
    // From the top down, so that each vector takes its link from the one
    // below before that one moves on, and nothing needs holding meanwhile.
#pragma GCC unroll 8
    for (int k = kVectors - 1; k >= 0; --k) {
      const Vec rejectIn =
          Ops::ShiftIn(chain[k], k == 0 ? Ops::BroadcastPair(x + 2 * s) : chain[k - 1]);
      const Vec passIn = Ops::ShiftIn(
          newestPass[k], k == 0 ? Ops::BroadcastPair(x + 2 * (s - kLag)) : newestPass[k - 1]);
      const Vec sumIn = k == 0 ? Ops::template ShiftInFrom<kLast>(sum[0], chainEnd)
                               : Ops::ShiftIn(sum[k], sum[k - 1]);
      Mask rejectActive{};
      Mask passActive{};
      if constexpr (kMasked) {
        rejectActive = Ops::template Active<kChainSkew>(s - kChainSkew * k * kPairs, frames);
        passActive = Ops::template Active<1>(s - kLag - k * kPairs, frames);
      }
      reject.template Step<kMasked, kSwapped>(k, rejectIn, rejectActive);
      sum[k] = Ops::Add(sumIn, pass.template Step<kMasked, kSwapped>(k, passIn, passActive));
    }
    const int t = s - kFill;
    if (!kMasked || (t >= 0 && t < frames)) {
      Ops::template StorePair<kLast>(y + 2 * t, sum[kVectors - 1]);
    }
  }
};

template <int N>
void RunFilters(KernelBlock& b, const float* x, float* y) {
  Pipeline<N> pipeline(*b.reject, *b.pass);
  constexpr int kFill = Pipeline<N>::kFill;
  const int frames = b.frames;
  int s = 0;
  for (; s < kFill; ++s) pipeline.template Step<true, false>(s, x, y, frames);
  if (s + 1 < frames) {
    for (; s + 1 < frames; s += 2) {
      pipeline.template Step<false, false>(s, x, y, frames);
      pipeline.template Step<false, true>(s + 1, x, y, frames);
    }
    pipeline.reject.Settle();
  }
  for (; s < frames + kFill; ++s) pipeline.template Step<true, false>(s, x, y, frames);
  pipeline.reject.Save(*b.reject);
  pipeline.pass.Save(*b.pass);
}

float LargestLane(Vec v) {
  float lanes[kWidth];
  Ops::Store(lanes, v);
  float largest = 0.0f;
  for (float lane : lanes) {
    if (lane > largest) largest = lane;
  }
  return largest;
}

/// Largest magnitude of n samples, or peak if none is larger.
float Peak(const float* samples, std::int32_t n, float peak) {
  Vec largest = Ops::Zero();
  std::int32_t t = 0;
  for (; t + kWidth <= n; t += kWidth) {
    largest = Ops::Max(Ops::Abs(Ops::Load(samples + t)), largest);
  }
  const float vectorPeak = LargestLane(largest);
  if (vectorPeak > peak) peak = vectorPeak;
  for (; t < n; ++t) {
    if (Magnitude(samples[t]) > peak) peak = Magnitude(samples[t]);
  }
  return peak;
}

/// The right output through the delay line, in runs short enough that no
/// sample is overwritten before it is read.
void RunDelay(KernelBlock& b, const float* right) {
  const std::int32_t length = b.delayLength;
  std::int32_t write = b.delayWrite;
  for (std::int32_t done = 0; done < b.frames;) {
    std::int32_t run = b.frames - done;
    if (run > length - b.delay) run = length - b.delay;
    const std::int32_t first = write + 1 == length ? 0 : write + 1;
    const std::int32_t head = run < length - first ? run : length - first;
    std::memcpy(b.delayBuffer + first, right + done, sizeof(float) * head);
    std::memcpy(b.delayBuffer, right + done + head, sizeof(float) * (run - head));
    std::int32_t read = first - b.delay;
    if (read < 0) read += length;
    const std::int32_t readHead = run < length - read ? run : length - read;
    std::memcpy(b.out[1] + done, b.delayBuffer + read, sizeof(float) * readHead);
    std::memcpy(b.out[1] + done + readHead, b.delayBuffer, sizeof(float) * (run - readHead));
    write = first + run - 1;
    if (write >= length) write -= length;
    done += run;
  }
  b.delayWrite = write;
}

/// Dry/wet, polarity and mid/side for the stretch; the left output goes out,
/// the right one into scratch for the delay.
void Mix(KernelBlock& b, const float* x, const float* y, float* right) {
  const Vec dry = Ops::Set1(b.dry);
  const Vec wet = Ops::Set1(b.wet);
  const Vec width = Ops::Set1(b.linearWidth);
  const Vec half = Ops::Set1(0.5f);
  const Vec flip = Ops::Set1(b.invert ? -0.0f : 0.0f);
  float* left = b.out[0];
  Vec peak = Ops::Zero();
  std::int32_t t = 0;
  for (; t + kWidth <= b.frames; t += kWidth) {
    Vec xL, xR, yL, yR;
    Ops::Deinterleave(Ops::Load(x + 2 * t), Ops::Load(x + 2 * t + kWidth), xL, xR);
    Ops::Deinterleave(Ops::Load(y + 2 * t), Ops::Load(y + 2 * t + kWidth), yL, yR);
    const Vec l1 = Ops::Add(Ops::Mul(dry, xL), Ops::Mul(wet, yL));
    const Vec r1 = Ops::Xor(Ops::Add(Ops::Mul(dry, xR), Ops::Mul(wet, yR)), flip);
    const Vec mid = Ops::Mul(Ops::Add(l1, r1), half);
    const Vec side = Ops::Mul(Ops::Sub(l1, r1), width);
    const Vec outL = Ops::Add(side, mid);
    Ops::Store(left + t, outL);
    Ops::Store(right + t, Ops::Sub(mid, side));
    peak = Ops::Max(Ops::Abs(outL), peak);
  }
  const float vectorPeak = LargestLane(peak);
  if (vectorPeak > b.peak[0]) b.peak[0] = vectorPeak;
  for (; t < b.frames; ++t) {
    const float l1 = b.dry * x[2 * t] + b.wet * y[2 * t];
    float r1 = b.dry * x[2 * t + 1] + b.wet * y[2 * t + 1];
    if (b.invert) r1 = -r1;
    const float mid = (l1 + r1) * 0.5f;
    const float side = l1 - r1;
    left[t] = side * b.linearWidth + mid;
    right[t] = mid - side * b.linearWidth;
    if (Magnitude(left[t]) > b.peak[0]) b.peak[0] = Magnitude(left[t]);
  }
}

/// The filters of a stretch, for its number of stages.
void RunStages(KernelBlock& b, const float* x, float* y) {
  switch (b.stages) {
    case 1: RunFilters<1>(b, x, y); break;
    case 2: RunFilters<2>(b, x, y); break;
    case 3: RunFilters<3>(b, x, y); break;
    case 4: RunFilters<4>(b, x, y); break;
    case 5: RunFilters<5>(b, x, y); break;
    case 6: RunFilters<6>(b, x, y); break;
    case 7: RunFilters<7>(b, x, y); break;
    case 8: RunFilters<8>(b, x, y); break;
    case 9: RunFilters<9>(b, x, y); break;
    default: RunFilters<10>(b, x, y); break;
  }
}

/// One stretch, its filters run by filters (RunStages, or another
/// instantiation's).
void RunWith(KernelBlock& b, void (*filters)(KernelBlock&, const float*, float*)) {
  float* x = b.scratch->input + 2 * KernelScratch::kLeadFrames;
  float* y = b.scratch->filtered;
  PrepareInput(b, x);
  filters(b, x, y);
  Mix(b, x, y, b.scratch->right);
  RunDelay(b, b.scratch->right);
  b.peak[1] = Peak(b.out[1], b.frames, b.peak[1]);
}
