// loop_scan.cpp — the per-sample scans of a loop's computation, several samples at a time.
#include "analysis/loop_scan.h"

#include <atomic>
#include <limits>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define CARDYX_LOOP_SCAN_AVX2 1
#endif

namespace Cardyx::LoopScan {

namespace {

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::atomic<bool> plainLoops{false};

// A plain loop's state: the best value so far and the index of its first occurrence.
template <class T>
struct Best {
  T value;
  std::int32_t index = -1;
};

// One step of a plain loop: value x at index i, larger (kMax) or smaller; NaN never wins.
template <bool kMax, class T>
inline void Keep(T x, std::size_t i, Best<T>& b) {
  if (kMax ? x > b.value : x < b.value) {
    b.value = x;
    b.index = static_cast<std::int32_t>(i);
  }
}

Extreme ToExtreme(std::int32_t index, bool seen) {
  Extreme e;
  e.index = index;
  e.seen = seen;
  return e;
}

// The sums' chains, one sample at a time (the plain loop's order).
struct Sums {
  double p0 = 0.0, v0 = 0.0;
  double area = 0.0, sum = 0.0, pPrev = 0.0, vPrev = 0.0;
  void Add(float p, float v) {
    const double pi = p;
    const double pj = pi - p0;
    const double vj = static_cast<double>(v) - v0;
    area += pj * vPrev - vj * pPrev;
    pPrev = pj;
    vPrev = vj;
    sum += pi;
  }
};

// The plain loops' state of one scan: the largest and smallest of two float series (a, b), the
// largest of a double series (c), and whether any b or c was not NaN.
struct ScanState {
  Best<float> aMax{-kInfF}, aMin{kInfF}, bMax{-kInfF}, bMin{kInfF};
  Best<double> c{-kInf};
  bool bSeen = false, cSeen = false;

  void Floats(std::size_t i, float a, float b) {
    Keep<true>(a, i, aMax);
    Keep<false>(a, i, aMin);
    Keep<true>(b, i, bMax);
    Keep<false>(b, i, bMin);
    bSeen = bSeen || b == b;
  }
  void Double(std::size_t i, double x) {
    Keep<true>(x, i, c);
    cSeen = cSeen || x == x;
  }
};

// The plain loops from sample `from` on, continuing the given states: a p, b v, c p/v.
void SamplesFrom(const float* p, const float* v, std::size_t from, std::size_t n, bool withRatio,
                 ScanState& s, Sums& sums) {
  for (std::size_t i = from; i < n; ++i) {
    s.Floats(i, p[i], v[i]);
    if (withRatio) s.Double(i, static_cast<double>(p[i]) / static_cast<double>(v[i]));
    sums.Add(p[i], v[i]);
  }
}

// a dp, b dv, c p·dv.
void DerivativesFrom(const float* p, const float* dp, const float* dv, std::size_t from,
                     std::size_t n, ScanState& s) {
  for (std::size_t i = from; i < n; ++i) {
    s.Floats(i, dp[i], dv[i]);
    s.Double(i, static_cast<double>(p[i]) * static_cast<double>(dv[i]));
  }
}

void DifferencesFrom(const float* x, std::size_t from, std::size_t n, double scale, float* y) {
  for (std::size_t i = from; i < n; ++i) {
    const float d = x[i] - x[i - 1];
    y[i] = static_cast<float>(static_cast<double>(d) * scale);
  }
}

double ChordSlope(const float* x, std::size_t k, double ref, std::int32_t offset) {
  return (static_cast<double>(x[k]) - ref) /
         static_cast<double>(static_cast<std::int32_t>(k) + offset);
}

template <bool kMax>
void ChordSlopesFrom(const float* x, std::size_t from, std::size_t n, double ref,
                     std::int32_t offset, Best<double>& b) {
  for (std::size_t k = from; k < n; ++k) Keep<kMax>(ChordSlope(x, k, ref, offset), k, b);
}

#ifdef CARDYX_LOOP_SCAN_AVX2
// AVX2 alone brings no fused multiply-add: every product and sum is rounded as in the plain
// loops. Each lane keeps the first occurrence of its best value (a strict comparison) and its
// index; merged, the best value wins, of equal ones the lowest index: the plain loop's state
// after the samples the lanes covered.

// The lanes of floats (eight) or doubles (four): each lane's best value (its bits) and its
// index.
template <class T>
struct Lanes {
  using Value = T;
  using Index = std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>;
  static constexpr int kCount = 32 / sizeof(T);
  __m256i best;
  __m256i index;
};
using Lanes8 = Lanes<float>;
using Lanes4 = Lanes<double>;

template <class T>
__attribute__((target("avx2"))) inline void Start(Lanes<T>& l, T value) {
  if constexpr (sizeof(T) == 4) {
    l.best = _mm256_castps_si256(_mm256_set1_ps(value));
  } else {
    l.best = _mm256_castpd_si256(_mm256_set1_pd(value));
  }
  l.index = _mm256_set1_epi32(-1);  // -1 in every 32- or 64-bit lane
}

// a's lanes where the mask is set take b's.
__attribute__((target("avx2"))) inline void Blend(__m256i& a, __m256i b, __m256 mask) {
  a = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), mask));
}

// The lanes where x beats the best take x and its index; a comparison's mask fills its whole
// lane, so one blend of 32-bit lanes serves either width.
template <bool kMax, class T>
__attribute__((target("avx2"))) inline void Update(Lanes<T>& l, __m256i x, __m256i at) {
  constexpr int kOp = kMax ? _CMP_GT_OQ : _CMP_LT_OQ;
  __m256 mask;
  if constexpr (sizeof(T) == 4) {
    mask = _mm256_cmp_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(l.best), kOp);
  } else {
    mask =
        _mm256_castpd_ps(_mm256_cmp_pd(_mm256_castsi256_pd(x), _mm256_castsi256_pd(l.best), kOp));
  }
  Blend(l.best, x, mask);
  Blend(l.index, at, mask);
}
template <bool kMax>
__attribute__((target("avx2"))) inline void Update(Lanes8& l, __m256 x, __m256i at) {
  Update<kMax>(l, _mm256_castps_si256(x), at);
}
template <bool kMax>
__attribute__((target("avx2"))) inline void Update(Lanes4& l, __m256d x, __m256i at) {
  Update<kMax>(l, _mm256_castpd_si256(x), at);
}

template <bool kMax, class T>
inline void MergeLane(T value, std::int64_t index, Best<T>& b) {
  if (index < 0) return;
  if (b.index < 0 || (kMax ? value > b.value : value < b.value) ||
      (value == b.value && index < b.index)) {
    b.value = value;
    b.index = static_cast<std::int32_t>(index);
  }
}
// The lanes merged in registers: the best value of all lanes (a lane never updated holds the
// start, which every updated one beats), then the lowest index of the lanes holding it (unsigned:
// -1, none, is the largest); then into the plain state.
template <bool kMax>
__attribute__((target("avx2"))) inline __m256 Best8(__m256 a, __m256 b) {
  return kMax ? _mm256_max_ps(a, b) : _mm256_min_ps(a, b);
}
template <bool kMax>
__attribute__((target("avx2"))) inline __m256d Best4(__m256d a, __m256d b) {
  return kMax ? _mm256_max_pd(a, b) : _mm256_min_pd(a, b);
}
// The lanes of a and b with the smaller unsigned 64-bit value.
__attribute__((target("avx2"))) inline __m256i LowerUnsigned64(__m256i a, __m256i b) {
  const __m256i sign = _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min());
  const __m256i aAbove = _mm256_cmpgt_epi64(_mm256_xor_si256(a, sign), _mm256_xor_si256(b, sign));
  return _mm256_blendv_epi8(a, b, aAbove);
}

template <bool kMax>
__attribute__((target("avx2"))) inline void Merge(const Lanes8& l, Best<float>& b) {
  const __m256 v = _mm256_castsi256_ps(l.best);
  __m256 m = Best8<kMax>(v, _mm256_permute2f128_ps(v, v, 1));
  m = Best8<kMax>(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = Best8<kMax>(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m256i equal = _mm256_castps_si256(_mm256_cmp_ps(v, m, _CMP_EQ_OQ));
  __m256i i = _mm256_blendv_epi8(_mm256_set1_epi32(-1), l.index, equal);
  i = _mm256_min_epu32(i, _mm256_permute2x128_si256(i, i, 1));
  i = _mm256_min_epu32(i, _mm256_shuffle_epi32(i, _MM_SHUFFLE(1, 0, 3, 2)));
  i = _mm256_min_epu32(i, _mm256_shuffle_epi32(i, _MM_SHUFFLE(2, 3, 0, 1)));
  MergeLane<kMax>(_mm256_cvtss_f32(m), _mm256_cvtsi256_si32(i), b);
}
template <bool kMax>
__attribute__((target("avx2"))) inline void Merge(const Lanes4& l, Best<double>& b) {
  const __m256d v = _mm256_castsi256_pd(l.best);
  __m256d m = Best4<kMax>(v, _mm256_permute2f128_pd(v, v, 1));
  m = Best4<kMax>(m, _mm256_shuffle_pd(m, m, 0b0101));
  const __m256i equal = _mm256_castpd_si256(_mm256_cmp_pd(v, m, _CMP_EQ_OQ));
  __m256i i = _mm256_blendv_epi8(_mm256_set1_epi64x(-1), l.index, equal);
  i = LowerUnsigned64(i, _mm256_permute2x128_si256(i, i, 1));
  i = LowerUnsigned64(i, _mm256_shuffle_epi32(i, _MM_SHUFFLE(1, 0, 3, 2)));
  MergeLane<kMax>(_mm256_cvtsd_f64(m), _mm_cvtsi128_si64(_mm256_castsi256_si128(i)), b);
}

// The lanes of one scan: the largest and smallest of two float series (a, b) eight samples at a
// time, and the largest of a double series (c) as two halves of four; with the lanes' indices,
// and whether any b or c was not NaN.
struct ScanLanes {
  Lanes8 aMax, aMin, bMax, bMin;
  Lanes4 cLow, cHigh;
  __m256i at, atLow, atHigh;
  __m256 bSeen;
  __m256d cSeen;

  __attribute__((target("avx2"))) ScanLanes() {
    Start(aMax, -kInfF);
    Start(aMin, kInfF);
    Start(bMax, -kInfF);
    Start(bMin, kInfF);
    Start(cLow, -kInf);
    Start(cHigh, -kInf);
    at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    atLow = _mm256_setr_epi64x(0, 1, 2, 3);
    atHigh = _mm256_setr_epi64x(4, 5, 6, 7);
    bSeen = _mm256_setzero_ps();
    cSeen = _mm256_setzero_pd();
  }
  __attribute__((target("avx2"))) void Floats(__m256 a, __m256 b) {
    Update<true>(aMax, a, at);
    Update<false>(aMin, a, at);
    Update<true>(bMax, b, at);
    Update<false>(bMin, b, at);
    bSeen = _mm256_or_ps(bSeen, _mm256_cmp_ps(b, b, _CMP_ORD_Q));
  }
  __attribute__((target("avx2"))) void Doubles(__m256d low, __m256d high) {
    Update<true>(cLow, low, atLow);
    Update<true>(cHigh, high, atHigh);
    cSeen = _mm256_or_pd(cSeen, _mm256_or_pd(_mm256_cmp_pd(low, low, _CMP_ORD_Q),
                                             _mm256_cmp_pd(high, high, _CMP_ORD_Q)));
  }
  __attribute__((target("avx2"))) void Next() {
    at = _mm256_add_epi32(at, _mm256_set1_epi32(8));
    atLow = _mm256_add_epi64(atLow, _mm256_set1_epi64x(8));
    atHigh = _mm256_add_epi64(atHigh, _mm256_set1_epi64x(8));
  }
  // The lanes merged into the plain loops' states; then the upper halves are cleared: GCC leaves
  // that out in these functions, and plain SSE code after a dirty upper state runs several times
  // slower.
  __attribute__((target("avx2"))) void Finish(ScanState& s, bool withDoubles) {
    Merge<true>(aMax, s.aMax);
    Merge<false>(aMin, s.aMin);
    Merge<true>(bMax, s.bMax);
    Merge<false>(bMin, s.bMin);
    if (withDoubles) {
      Merge<true>(cLow, s.c);
      Merge<true>(cHigh, s.c);
    }
    s.bSeen = _mm256_movemask_ps(bSeen) != 0;
    s.cSeen = _mm256_movemask_pd(cSeen) != 0;
    _mm256_zeroupper();
  }
};

// The lower and upper four floats of x in double.
__attribute__((target("avx2"))) inline __m256d Low(__m256 x) {
  return _mm256_cvtps_pd(_mm256_castps256_ps128(x));
}
__attribute__((target("avx2"))) inline __m256d High(__m256 x) {
  return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
}

__attribute__((target("avx2"))) void SamplesAvx2(const float* p, const float* v, std::size_t n,
                                                 bool withRatio, ScanState& s, Sums& sums) {
  ScanLanes lanes;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(p + i), y = _mm256_loadu_ps(v + i);
    lanes.Floats(x, y);
    if (withRatio) lanes.Doubles(_mm256_div_pd(Low(x), Low(y)), _mm256_div_pd(High(x), High(y)));
    // The sums' chains run one sample after the other beside the lanes' work.
    for (std::size_t k = 0; k < 8; ++k) sums.Add(p[i + k], v[i + k]);
    lanes.Next();
  }
  lanes.Finish(s, withRatio);
  SamplesFrom(p, v, i, n, withRatio, s, sums);
}

__attribute__((target("avx2"))) void DerivativesAvx2(const float* p, const float* dp,
                                                     const float* dv, std::size_t n, ScanState& s) {
  ScanLanes lanes;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 a = _mm256_loadu_ps(dp + i), b = _mm256_loadu_ps(dv + i);
    lanes.Floats(a, b);
    const __m256 x = _mm256_loadu_ps(p + i);
    lanes.Doubles(_mm256_mul_pd(Low(x), Low(b)), _mm256_mul_pd(High(x), High(b)));
    lanes.Next();
  }
  lanes.Finish(s, true);
  DerivativesFrom(p, dp, dv, i, n, s);
}

__attribute__((target("avx2"))) void DifferencesAvx2(const float* x, std::size_t n, double scale,
                                                     float* y) {
  const __m256d k = _mm256_set1_pd(scale);
  std::size_t i = 1;
  for (; i + 8 <= n; i += 8) {
    const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(x + i - 1));
    const __m128 low =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(d)), k));
    const __m128 high =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)), k));
    _mm_storeu_ps(y + i, low);
    _mm_storeu_ps(y + i + 4, high);
  }
  _mm256_zeroupper();
  DifferencesFrom(x, i, n, scale, y);
}

__attribute__((target("avx2"))) std::int32_t FirstSmallestAvx2(const float* x, std::size_t n) {
  Lanes8 lanes;
  Start(lanes, kInfF);
  __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi32(8);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Update<false>(lanes, _mm256_loadu_ps(x + i), at);
    at = _mm256_add_epi32(at, eight);
  }
  Best<float> b{kInfF};
  Merge<false>(lanes, b);
  _mm256_zeroupper();
  for (; i < n; ++i) Keep<false>(x[i], i, b);
  return b.index;
}

template <bool kMax>
__attribute__((target("avx2"))) void ChordSlopesAvx2(const float* x, std::size_t n, double ref,
                                                     std::int32_t offset, Best<double>& b) {
  Lanes4 lanes;
  Start(lanes, b.value);
  const __m256d r = _mm256_set1_pd(ref);
  __m128i k = _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(offset));
  __m256i at = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m128i four = _mm_set1_epi32(4);
  const __m256i four64 = _mm256_set1_epi64x(4);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d s = _mm256_div_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + i)), r),
                                    _mm256_cvtepi32_pd(k));
    Update<kMax>(lanes, s, at);
    k = _mm_add_epi32(k, four);
    at = _mm256_add_epi64(at, four64);
  }
  // The lanes hold values better than the start only: merged into the start's state.
  Merge<kMax>(lanes, b);
  _mm256_zeroupper();
  ChordSlopesFrom<kMax>(x, i, n, ref, offset, b);
}

bool Avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && !plainLoops.load(std::memory_order_relaxed);
}
#endif

}  // namespace

SampleScan ScanSamples(const float* p, const float* v, std::size_t n, bool withRatio) {
  ScanState s;
  Sums sums;
  if (n > 0) {
    sums.p0 = p[0];
    sums.v0 = v[0];
#ifdef CARDYX_LOOP_SCAN_AVX2
    if (Avx2()) {
      SamplesAvx2(p, v, n, withRatio, s, sums);
    } else
#endif
    {
      SamplesFrom(p, v, 0, n, withRatio, s, sums);
    }
  }
  SampleScan out;
  out.pmax = ToExtreme(s.aMax.index, false);
  out.pmin = ToExtreme(s.aMin.index, false);
  out.vmax = ToExtreme(s.bMax.index, s.bSeen);
  out.vmin = ToExtreme(s.bMin.index, s.bSeen);
  out.ratio = ToExtreme(s.c.index, false);
  out.area = sums.area;
  out.sum = sums.sum;
  return out;
}

DerivativeIndices ScanDerivativeExtremes(const float* p, const float* dp, const float* dv,
                                         std::size_t n) {
  ScanState s;
#ifdef CARDYX_LOOP_SCAN_AVX2
  if (Avx2()) {
    DerivativesAvx2(p, dp, dv, n, s);
  } else
#endif
  {
    DerivativesFrom(p, dp, dv, 0, n, s);
  }
  DerivativeIndices out;
  out.dpMax = ToExtreme(s.aMax.index, false);
  out.dpMin = ToExtreme(s.aMin.index, false);
  out.dvMax = ToExtreme(s.bMax.index, false);
  out.dvMin = ToExtreme(s.bMin.index, s.bSeen);
  out.power = ToExtreme(s.c.index, s.cSeen);
  return out;
}

void ScaledBackwardDifferences(const float* x, std::size_t n, double scale, float* y) {
  if (n < 2) return;
#ifdef CARDYX_LOOP_SCAN_AVX2
  if (Avx2()) return DifferencesAvx2(x, n, scale, y);
#endif
  DifferencesFrom(x, 1, n, scale, y);
}

std::int32_t FirstSmallest(const float* x, std::size_t n) {
#ifdef CARDYX_LOOP_SCAN_AVX2
  if (Avx2()) return FirstSmallestAvx2(x, n);
#endif
  Best<float> b{kInfF};
  for (std::size_t i = 0; i < n; ++i) Keep<false>(x[i], i, b);
  return b.index;
}

namespace {
template <bool kMax>
double ChordSlopeBest(const float* x, std::size_t n, double ref, std::int32_t offset,
                      double start) {
  Best<double> b{start};
#ifdef CARDYX_LOOP_SCAN_AVX2
  if (Avx2()) {
    ChordSlopesAvx2<kMax>(x, n, ref, offset, b);
  } else
#endif
  {
    ChordSlopesFrom<kMax>(x, 0, n, ref, offset, b);
  }
  // The value at its first occurrence, computed again (of equal zeros, the sign of the first).
  return b.index >= 0 ? ChordSlope(x, static_cast<std::size_t>(b.index), ref, offset) : start;
}
}  // namespace

double LargestChordSlope(const float* x, std::size_t n, double ref, std::int32_t offset,
                         double floor) {
  return ChordSlopeBest<true>(x, n, ref, offset, floor);
}

double SmallestChordSlope(const float* x, std::size_t n, double ref, std::int32_t offset,
                          double ceiling) {
  return ChordSlopeBest<false>(x, n, ref, offset, ceiling);
}

void UsePlainLoops(bool plain) { plainLoops.store(plain, std::memory_order_relaxed); }

}  // namespace Cardyx::LoopScan
