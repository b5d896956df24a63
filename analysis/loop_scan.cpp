// loop_scan.cpp — the per-sample scans of a loop's computation, several samples at a time.
#include "analysis/loop_scan.h"

#include <cstring>
#include <limits>

namespace Cardyx::LoopScan {

namespace {

// Eight floats or four doubles side by side, with their lanes' indices and comparison masks.
// Where the processor has no AVX2 the compiler splits each into two SSE2 halves.
using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
using Long4 = std::int64_t __attribute__((vector_size(32)));

constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The first occurrence of the best value so far in each lane (index −1: none better than the
// start, ±inf), and a plain loop's state after the lanes are merged.
template <class Value, class Index>
struct LaneBest {
  Value best;
  Index index;
};

template <class Value>
struct Best {
  Value value;
  std::int32_t index = -1;
};

// Larger (kMax) or smaller by value; NaN is never better.
template <bool kMax, class T>
[[gnu::always_inline]] inline bool Better(T a, T b) {
  return kMax ? a > b : a < b;
}

// One step of a plain loop: value x at index i.
template <bool kMax, class T>
[[gnu::always_inline]] inline void Keep(T x, std::size_t i, Best<T>& b) {
  if (Better<kMax>(x, b.value)) {
    b.value = x;
    b.index = static_cast<std::int32_t>(i);
  }
}

// The lanes merged: the best value, of equal ones the lowest index (each lane holds its own
// first occurrence), so the result is the plain loop's after the samples the lanes covered.
template <bool kMax, class T, class I, std::size_t kLanes, class Vector, class IndexVector>
[[gnu::always_inline]] inline void Merge(const LaneBest<Vector, IndexVector>& lanes, Best<T>& out) {
  T best[kLanes];
  I index[kLanes];
  std::memcpy(best, &lanes.best, sizeof best);
  std::memcpy(index, &lanes.index, sizeof index);
  for (std::size_t l = 0; l < kLanes; ++l) {
    if (index[l] < 0) continue;
    if (out.index < 0 || Better<kMax>(best[l], out.value) ||
        (best[l] == out.value && index[l] < out.index)) {
      out.value = best[l];
      out.index = static_cast<std::int32_t>(index[l]);
    }
  }
}

// x's lanes that beat the lanes' best take its values and indices `at`.
template <bool kMax, class Vector, class IndexVector>
[[gnu::always_inline]] inline void Update(const Vector& x, const IndexVector& at,
                                          LaneBest<Vector, IndexVector>& lanes) {
  const auto mask = kMax ? x > lanes.best : x < lanes.best;
  lanes.best = mask ? x : lanes.best;
  lanes.index = mask ? at : lanes.index;
}

// Every lane at `value`, with no index.
template <std::size_t kLanes, class Vector, class IndexVector, class T>
[[gnu::always_inline]] inline void Start(T value, LaneBest<Vector, IndexVector>& lanes) {
  for (std::size_t l = 0; l < kLanes; ++l) {
    lanes.best[l] = value;
    lanes.index[l] = -1;
  }
}

// The four floats from `at` in double.
[[gnu::always_inline]] inline void Widen(const float* at, Double4& out) {
  Float4 f;
  std::memcpy(&f, at, sizeof f);
  out = __builtin_convertvector(f, Double4);
}

[[gnu::always_inline]] inline bool AnyLane(const Int8& mask) {
  std::int32_t lanes[8];
  std::memcpy(lanes, &mask, sizeof lanes);
  std::int32_t any = 0;
  for (std::int32_t l : lanes) any |= l;
  return any != 0;
}
[[gnu::always_inline]] inline bool AnyLane(const Long4& mask) {
  std::int64_t lanes[4];
  std::memcpy(lanes, &mask, sizeof lanes);
  std::int64_t any = 0;
  for (std::int64_t l : lanes) any |= l;
  return any != 0;
}

[[gnu::always_inline]] inline Extreme ToExtreme(std::int32_t index, bool seen) {
  Extreme e;
  e.index = index;
  e.seen = seen;
  return e;
}

[[gnu::always_inline]] inline void SampleBody(const float* p, const float* v, std::size_t n,
                                              bool withRatio, SampleIndices& out) {
  using Lanes8 = LaneBest<Float8, Int8>;
  using Lanes4 = LaneBest<Double4, Long4>;
  Lanes8 pmax, pmin, vmax, vmin;
  Start<8>(-kInfF, pmax);
  Start<8>(kInfF, pmin);
  Start<8>(-kInfF, vmax);
  Start<8>(kInfF, vmin);
  Lanes4 ratioLow, ratioHigh;
  Start<4>(-kInf, ratioLow);
  Start<4>(-kInf, ratioHigh);
  Int8 seen = {};
  Int8 at = {0, 1, 2, 3, 4, 5, 6, 7};
  Long4 atLow = {0, 1, 2, 3}, atHigh = {4, 5, 6, 7};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Float8 x, y;
    std::memcpy(&x, p + i, sizeof x);
    std::memcpy(&y, v + i, sizeof y);
    Update<true>(x, at, pmax);
    Update<false>(x, at, pmin);
    Update<true>(y, at, vmax);
    Update<false>(y, at, vmin);
    seen |= y == y;
    if (withRatio) {
      Double4 pl, ph, vl, vh;
      Widen(p + i, pl);
      Widen(p + i + 4, ph);
      Widen(v + i, vl);
      Widen(v + i + 4, vh);
      const Double4 rl = pl / vl, rh = ph / vh;
      Update<true>(rl, atLow, ratioLow);
      Update<true>(rh, atHigh, ratioHigh);
    }
    at += 8;
    atLow += 8;
    atHigh += 8;
  }
  Best<float> bpmax{-kInfF}, bpmin{kInfF}, bvmax{-kInfF}, bvmin{kInfF};
  Best<double> bratio{-kInf};
  Merge<true, float, std::int32_t, 8>(pmax, bpmax);
  Merge<false, float, std::int32_t, 8>(pmin, bpmin);
  Merge<true, float, std::int32_t, 8>(vmax, bvmax);
  Merge<false, float, std::int32_t, 8>(vmin, bvmin);
  if (withRatio) {
    Merge<true, double, std::int64_t, 4>(ratioLow, bratio);
    Merge<true, double, std::int64_t, 4>(ratioHigh, bratio);
  }
  bool vSeen = AnyLane(seen);
  for (; i < n; ++i) {
    Keep<true>(p[i], i, bpmax);
    Keep<false>(p[i], i, bpmin);
    Keep<true>(v[i], i, bvmax);
    Keep<false>(v[i], i, bvmin);
    vSeen = vSeen || v[i] == v[i];
    if (withRatio) Keep<true>(static_cast<double>(p[i]) / static_cast<double>(v[i]), i, bratio);
  }
  out.pmax = ToExtreme(bpmax.index, false);
  out.pmin = ToExtreme(bpmin.index, false);
  out.vmax = ToExtreme(bvmax.index, vSeen);
  out.vmin = ToExtreme(bvmin.index, vSeen);
  out.ratio = ToExtreme(bratio.index, false);
}

[[gnu::always_inline]] inline void DerivativeBody(const float* p, const float* dp, const float* dv,
                                                  std::size_t n, DerivativeIndices& out) {
  using Lanes8 = LaneBest<Float8, Int8>;
  using Lanes4 = LaneBest<Double4, Long4>;
  Lanes8 dpMax, dpMin, dvMax, dvMin;
  Start<8>(-kInfF, dpMax);
  Start<8>(kInfF, dpMin);
  Start<8>(-kInfF, dvMax);
  Start<8>(kInfF, dvMin);
  Lanes4 powerLow, powerHigh;
  Start<4>(-kInf, powerLow);
  Start<4>(-kInf, powerHigh);
  Int8 dvSeen = {};
  Long4 powerSeen = {};
  Int8 at = {0, 1, 2, 3, 4, 5, 6, 7};
  Long4 atLow = {0, 1, 2, 3}, atHigh = {4, 5, 6, 7};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Float8 a, b;
    std::memcpy(&a, dp + i, sizeof a);
    std::memcpy(&b, dv + i, sizeof b);
    Update<true>(a, at, dpMax);
    Update<false>(a, at, dpMin);
    Update<true>(b, at, dvMax);
    Update<false>(b, at, dvMin);
    dvSeen |= b == b;
    Double4 pl, ph, vl, vh;
    Widen(p + i, pl);
    Widen(p + i + 4, ph);
    Widen(dv + i, vl);
    Widen(dv + i + 4, vh);
    const Double4 wl = pl * vl, wh = ph * vh;
    Update<true>(wl, atLow, powerLow);
    Update<true>(wh, atHigh, powerHigh);
    powerSeen |= (wl == wl) | (wh == wh);
    at += 8;
    atLow += 8;
    atHigh += 8;
  }
  Best<float> bdpMax{-kInfF}, bdpMin{kInfF}, bdvMax{-kInfF}, bdvMin{kInfF};
  Best<double> bpower{-kInf};
  Merge<true, float, std::int32_t, 8>(dpMax, bdpMax);
  Merge<false, float, std::int32_t, 8>(dpMin, bdpMin);
  Merge<true, float, std::int32_t, 8>(dvMax, bdvMax);
  Merge<false, float, std::int32_t, 8>(dvMin, bdvMin);
  Merge<true, double, std::int64_t, 4>(powerLow, bpower);
  Merge<true, double, std::int64_t, 4>(powerHigh, bpower);
  bool dvAny = AnyLane(dvSeen), powerAny = AnyLane(powerSeen);
  for (; i < n; ++i) {
    Keep<true>(dp[i], i, bdpMax);
    Keep<false>(dp[i], i, bdpMin);
    Keep<true>(dv[i], i, bdvMax);
    Keep<false>(dv[i], i, bdvMin);
    dvAny = dvAny || dv[i] == dv[i];
    const double w = static_cast<double>(p[i]) * static_cast<double>(dv[i]);
    Keep<true>(w, i, bpower);
    powerAny = powerAny || w == w;
  }
  out.dpMax = ToExtreme(bdpMax.index, false);
  out.dpMin = ToExtreme(bdpMin.index, false);
  out.dvMax = ToExtreme(bdvMax.index, false);
  out.dvMin = ToExtreme(bdvMin.index, dvAny);
  out.power = ToExtreme(bpower.index, powerAny);
}

[[gnu::always_inline]] inline void DifferenceBody(const float* x, std::size_t n, double scale,
                                                  float* y) {
  std::size_t i = 1;
  for (; i + 8 <= n; i += 8) {
    Float8 a, b;
    std::memcpy(&a, x + i, sizeof a);
    std::memcpy(&b, x + i - 1, sizeof b);
    const Float8 d = a - b;
    Float4 dl, dh;
    std::memcpy(&dl, &d, sizeof dl);
    std::memcpy(&dh, reinterpret_cast<const char*>(&d) + sizeof dl, sizeof dh);
    const Float4 yl = __builtin_convertvector(__builtin_convertvector(dl, Double4) * scale, Float4);
    const Float4 yh = __builtin_convertvector(__builtin_convertvector(dh, Double4) * scale, Float4);
    std::memcpy(y + i, &yl, sizeof yl);
    std::memcpy(y + i + 4, &yh, sizeof yh);
  }
  for (; i < n; ++i) {
    const float d = x[i] - x[i - 1];
    y[i] = static_cast<float>(static_cast<double>(d) * scale);
  }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
// AVX2 alone brings no fused multiply-add: every product is rounded as in the plain loop.
__attribute__((target("avx2"))) void SampleAvx2(const float* p, const float* v, std::size_t n,
                                                bool withRatio, SampleIndices& out) {
  SampleBody(p, v, n, withRatio, out);
}
__attribute__((target("avx2"))) void DerivativeAvx2(const float* p, const float* dp,
                                                    const float* dv, std::size_t n,
                                                    DerivativeIndices& out) {
  DerivativeBody(p, dp, dv, n, out);
}
__attribute__((target("avx2"))) void DifferenceAvx2(const float* x, std::size_t n, double scale,
                                                    float* y) {
  DifferenceBody(x, n, scale, y);
}
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
constexpr bool kAvx2Path = true;
#else
constexpr bool kAvx2Path = false;
bool HasAvx2() { return false; }
void SampleAvx2(const float*, const float*, std::size_t, bool, SampleIndices&) {}
void DerivativeAvx2(const float*, const float*, const float*, std::size_t, DerivativeIndices&) {}
void DifferenceAvx2(const float*, std::size_t, double, float*) {}
#endif

}  // namespace

SampleIndices ScanSampleExtremes(const float* p, const float* v, std::size_t n, bool withRatio) {
  SampleIndices out;
  if (kAvx2Path && HasAvx2()) {
    SampleAvx2(p, v, n, withRatio, out);
  } else {
    SampleBody(p, v, n, withRatio, out);
  }
  return out;
}

DerivativeIndices ScanDerivativeExtremes(const float* p, const float* dp, const float* dv,
                                         std::size_t n) {
  DerivativeIndices out;
  if (kAvx2Path && HasAvx2()) {
    DerivativeAvx2(p, dp, dv, n, out);
  } else {
    DerivativeBody(p, dp, dv, n, out);
  }
  return out;
}

void ScaledBackwardDifferences(const float* x, std::size_t n, double scale, float* y) {
  if (n < 2) return;
  if (kAvx2Path && HasAvx2()) {
    DifferenceAvx2(x, n, scale, y);
  } else {
    DifferenceBody(x, n, scale, y);
  }
}

}  // namespace Cardyx::LoopScan
