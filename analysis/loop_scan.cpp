// loop_scan.cpp — the per-sample scans of a loop's computation, several samples at a time.
#include "analysis/loop_scan.h"

#include <atomic>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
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

// The plain loops from sample `from` on, continuing the given states.
struct SampleState {
  Best<float> pmax{-kInfF}, pmin{kInfF}, vmax{-kInfF}, vmin{kInfF};
  Best<double> ratio{-kInf};
  bool vSeen = false;
};

void SamplesFrom(const float* p, const float* v, std::size_t from, std::size_t n, bool withRatio,
                 SampleState& s, Sums& sums) {
  for (std::size_t i = from; i < n; ++i) {
    Keep<true>(p[i], i, s.pmax);
    Keep<false>(p[i], i, s.pmin);
    Keep<true>(v[i], i, s.vmax);
    Keep<false>(v[i], i, s.vmin);
    s.vSeen = s.vSeen || v[i] == v[i];
    if (withRatio) Keep<true>(static_cast<double>(p[i]) / static_cast<double>(v[i]), i, s.ratio);
    sums.Add(p[i], v[i]);
  }
}

struct DerivativeState {
  Best<float> dpMax{-kInfF}, dpMin{kInfF}, dvMax{-kInfF}, dvMin{kInfF};
  Best<double> power{-kInf};
  bool dvSeen = false, powerSeen = false;
};

void DerivativesFrom(const float* p, const float* dp, const float* dv, std::size_t from,
                     std::size_t n, DerivativeState& s) {
  for (std::size_t i = from; i < n; ++i) {
    Keep<true>(dp[i], i, s.dpMax);
    Keep<false>(dp[i], i, s.dpMin);
    Keep<true>(dv[i], i, s.dvMax);
    Keep<false>(dv[i], i, s.dvMin);
    s.dvSeen = s.dvSeen || dv[i] == dv[i];
    const double w = static_cast<double>(p[i]) * static_cast<double>(dv[i]);
    Keep<true>(w, i, s.power);
    s.powerSeen = s.powerSeen || w == w;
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

// Eight floats' lanes.
struct Lanes8 {
  __m256 best;
  __m256i index;
};
// Four doubles' lanes.
struct Lanes4 {
  __m256d best;
  __m256i index;
};

__attribute__((target("avx2"))) inline void Start(Lanes8& l, float value) {
  l.best = _mm256_set1_ps(value);
  l.index = _mm256_set1_epi32(-1);
}
__attribute__((target("avx2"))) inline void Start(Lanes4& l, double value) {
  l.best = _mm256_set1_pd(value);
  l.index = _mm256_set1_epi64x(-1);
}

template <bool kMax>
__attribute__((target("avx2"))) inline void Update(Lanes8& l, __m256 x, __m256i at) {
  const __m256 mask = _mm256_cmp_ps(x, l.best, kMax ? _CMP_GT_OQ : _CMP_LT_OQ);
  l.best = _mm256_blendv_ps(l.best, x, mask);
  l.index = _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(l.index), _mm256_castsi256_ps(at), mask));
}
template <bool kMax>
__attribute__((target("avx2"))) inline void Update(Lanes4& l, __m256d x, __m256i at) {
  const __m256d mask = _mm256_cmp_pd(x, l.best, kMax ? _CMP_GT_OQ : _CMP_LT_OQ);
  l.best = _mm256_blendv_pd(l.best, x, mask);
  l.index = _mm256_castpd_si256(
      _mm256_blendv_pd(_mm256_castsi256_pd(l.index), _mm256_castsi256_pd(at), mask));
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
template <bool kMax>
__attribute__((target("avx2"))) inline void Merge(const Lanes8& l, Best<float>& b) {
  alignas(32) float best[8];
  alignas(32) std::int32_t index[8];
  _mm256_store_ps(best, l.best);
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), l.index);
  for (int k = 0; k < 8; ++k) MergeLane<kMax>(best[k], index[k], b);
}
template <bool kMax>
__attribute__((target("avx2"))) inline void Merge(const Lanes4& l, Best<double>& b) {
  alignas(32) double best[4];
  alignas(32) std::int64_t index[4];
  _mm256_store_pd(best, l.best);
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), l.index);
  for (int k = 0; k < 4; ++k) MergeLane<kMax>(best[k], index[k], b);
}

__attribute__((target("avx2"))) inline bool AnyOrdered(__m256 mask) {
  return _mm256_movemask_ps(mask) != 0;
}

__attribute__((target("avx2"))) void SamplesAvx2(const float* p, const float* v, std::size_t n,
                                                 bool withRatio, SampleState& s, Sums& sums) {
  Lanes8 pmax, pmin, vmax, vmin;
  Start(pmax, -kInfF);
  Start(pmin, kInfF);
  Start(vmax, -kInfF);
  Start(vmin, kInfF);
  Lanes4 ratioLow, ratioHigh;
  Start(ratioLow, -kInf);
  Start(ratioHigh, -kInf);
  __m256 seen = _mm256_setzero_ps();
  __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i atLow = _mm256_setr_epi64x(0, 1, 2, 3), atHigh = _mm256_setr_epi64x(4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi32(8), eight64 = _mm256_set1_epi64x(8);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(p + i), y = _mm256_loadu_ps(v + i);
    Update<true>(pmax, x, at);
    Update<false>(pmin, x, at);
    Update<true>(vmax, y, at);
    Update<false>(vmin, y, at);
    seen = _mm256_or_ps(seen, _mm256_cmp_ps(y, y, _CMP_ORD_Q));
    if (withRatio) {
      const __m256d rl = _mm256_div_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)),
                                       _mm256_cvtps_pd(_mm256_castps256_ps128(y)));
      const __m256d rh = _mm256_div_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)),
                                       _mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)));
      Update<true>(ratioLow, rl, atLow);
      Update<true>(ratioHigh, rh, atHigh);
    }
    // The sums' chains run one sample after the other beside the lanes' work.
    for (std::size_t k = 0; k < 8; ++k) sums.Add(p[i + k], v[i + k]);
    at = _mm256_add_epi32(at, eight);
    atLow = _mm256_add_epi64(atLow, eight64);
    atHigh = _mm256_add_epi64(atHigh, eight64);
  }
  Merge<true>(pmax, s.pmax);
  Merge<false>(pmin, s.pmin);
  Merge<true>(vmax, s.vmax);
  Merge<false>(vmin, s.vmin);
  if (withRatio) {
    Merge<true>(ratioLow, s.ratio);
    Merge<true>(ratioHigh, s.ratio);
  }
  s.vSeen = AnyOrdered(seen);
  // The upper halves cleared before the plain code: GCC leaves that out here, and plain SSE code
  // after a dirty upper state runs several times slower.
  _mm256_zeroupper();
  SamplesFrom(p, v, i, n, withRatio, s, sums);
}

__attribute__((target("avx2"))) void DerivativesAvx2(const float* p, const float* dp,
                                                     const float* dv, std::size_t n,
                                                     DerivativeState& s) {
  Lanes8 dpMax, dpMin, dvMax, dvMin;
  Start(dpMax, -kInfF);
  Start(dpMin, kInfF);
  Start(dvMax, -kInfF);
  Start(dvMin, kInfF);
  Lanes4 powerLow, powerHigh;
  Start(powerLow, -kInf);
  Start(powerHigh, -kInf);
  __m256 dvSeen = _mm256_setzero_ps();
  __m256d powerSeen = _mm256_setzero_pd();
  __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i atLow = _mm256_setr_epi64x(0, 1, 2, 3), atHigh = _mm256_setr_epi64x(4, 5, 6, 7);
  const __m256i eight = _mm256_set1_epi32(8), eight64 = _mm256_set1_epi64x(8);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 a = _mm256_loadu_ps(dp + i), b = _mm256_loadu_ps(dv + i);
    Update<true>(dpMax, a, at);
    Update<false>(dpMin, a, at);
    Update<true>(dvMax, b, at);
    Update<false>(dvMin, b, at);
    dvSeen = _mm256_or_ps(dvSeen, _mm256_cmp_ps(b, b, _CMP_ORD_Q));
    const __m128 pl = _mm_loadu_ps(p + i), ph = _mm_loadu_ps(p + i + 4);
    const __m256d wl =
        _mm256_mul_pd(_mm256_cvtps_pd(pl), _mm256_cvtps_pd(_mm256_castps256_ps128(b)));
    const __m256d wh =
        _mm256_mul_pd(_mm256_cvtps_pd(ph), _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1)));
    Update<true>(powerLow, wl, atLow);
    Update<true>(powerHigh, wh, atHigh);
    powerSeen = _mm256_or_pd(powerSeen, _mm256_or_pd(_mm256_cmp_pd(wl, wl, _CMP_ORD_Q),
                                                     _mm256_cmp_pd(wh, wh, _CMP_ORD_Q)));
    at = _mm256_add_epi32(at, eight);
    atLow = _mm256_add_epi64(atLow, eight64);
    atHigh = _mm256_add_epi64(atHigh, eight64);
  }
  Merge<true>(dpMax, s.dpMax);
  Merge<false>(dpMin, s.dpMin);
  Merge<true>(dvMax, s.dvMax);
  Merge<false>(dvMin, s.dvMin);
  Merge<true>(powerLow, s.power);
  Merge<true>(powerHigh, s.power);
  s.dvSeen = AnyOrdered(dvSeen);
  s.powerSeen = _mm256_movemask_pd(powerSeen) != 0;
  _mm256_zeroupper();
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
  SampleState s;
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
  out.pmax = ToExtreme(s.pmax.index, false);
  out.pmin = ToExtreme(s.pmin.index, false);
  out.vmax = ToExtreme(s.vmax.index, s.vSeen);
  out.vmin = ToExtreme(s.vmin.index, s.vSeen);
  out.ratio = ToExtreme(s.ratio.index, false);
  out.area = sums.area;
  out.sum = sums.sum;
  return out;
}

DerivativeIndices ScanDerivativeExtremes(const float* p, const float* dp, const float* dv,
                                         std::size_t n) {
  DerivativeState s;
#ifdef CARDYX_LOOP_SCAN_AVX2
  if (Avx2()) {
    DerivativesAvx2(p, dp, dv, n, s);
  } else
#endif
  {
    DerivativesFrom(p, dp, dv, 0, n, s);
  }
  DerivativeIndices out;
  out.dpMax = ToExtreme(s.dpMax.index, false);
  out.dpMin = ToExtreme(s.dpMin.index, false);
  out.dvMax = ToExtreme(s.dvMax.index, false);
  out.dvMin = ToExtreme(s.dvMin.index, s.dvSeen);
  out.power = ToExtreme(s.power.index, s.powerSeen);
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
