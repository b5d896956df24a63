// tangent_espvr.cpp — segments, residuals, the tangent ESPVR fit over the loops and its cache.
#include "analysis/tangent_espvr.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <limits>
#include <utility>

#include "analysis/extlib/derivative.h"
#include "analysis/extlib/mp_fit.h"
#include "analysis/extlib/tiny_fit.h"
#include "analysis/line_fit.h"
#include "analysis/vchan_data.h"
#include "foundation/worker_pool.h"

namespace Cardyx {

namespace {
// The local slope towards sample j (j >= 1) of a segment, as the touching point compares it.
double LocalSlope(const TangentSegment& s, std::size_t j) {
  const double dv = static_cast<double>(s.volumes[j]) - s.volumes[j - 1];
  return (static_cast<double>(s.pressures[j]) - s.pressures[j - 1]) / dv;
}
// The same of a sample kept side by side with the one before it (volume, pressure at [0], [1];
// the sample before at [-2], [-1]).
double LocalSlope(const float* sample) {
  const double dv = static_cast<double>(sample[0]) - sample[-2];
  return (static_cast<double>(sample[1]) - sample[-1]) / dv;
}
}  // namespace

std::size_t TangentSlopes::Entry(std::size_t index, std::size_t k) const {
  return WithOrder(index, [k](const auto* order) { return std::size_t{order[k]}; });
}

namespace {
// work(first, last) over the ranges of segments 0 … count − 1, on the pool's threads when there
// is more than one range. An exception of the work (memory refused) reaches the caller when every
// range has ended, as it would on one thread.
template <class Work>
void ForSegmentRanges(Qor::WorkerPool* pool, std::size_t count, const Work& work) {
  const std::size_t tasks = (count + kTangentSegmentsPerTask - 1) / kTangentSegmentsPerTask;
  if (pool == nullptr || tasks < 2) {
    work(std::size_t{0}, count);
    return;
  }
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  pool->Run(tasks, [&](std::size_t k) {
    const std::size_t first = k * kTangentSegmentsPerTask;
    try {
      work(first, std::min(count, first + kTangentSegmentsPerTask));
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

struct SlopeEntry {
  double slope;
  std::uint32_t j;
};

// Orders a segment's entries (made in increasing j) by slope and then by j. The j are distinct,
// so the order is the one of that comparison, whatever the method: a stable insertion by slope
// for the usual short and nearly ordered segments, a sort by (slope, j) for long ones.
void OrderEntries(std::vector<SlopeEntry>& entries) {
  constexpr std::size_t kInsertionLimit = 64;
  if (entries.size() > kInsertionLimit) {
    std::sort(entries.begin(), entries.end(), [](const SlopeEntry& a, const SlopeEntry& b) {
      return a.slope < b.slope || (a.slope == b.slope && a.j < b.j);
    });
    return;
  }
  SlopeEntry* const e = entries.data();
  for (std::size_t k = 1; k < entries.size(); ++k) {
    const SlopeEntry x = e[k];
    std::size_t at = k;
    for (; at > 0 && x.slope < e[at - 1].slope; --at) e[at] = e[at - 1];
    e[at] = x;
  }
}

template <class Index>
std::size_t Store(const std::vector<SlopeEntry>& entries, Index* order) {
  for (std::size_t k = 0; k < entries.size(); ++k) order[k] = static_cast<Index>(entries[k].j);
  return entries.size();
}
}  // namespace

TangentSlopes::TangentSlopes(std::span<const TangentSegment> segments, Qor::WorkerPool* pool,
                             const TangentSampleScale& scale) {
  // Each segment's samples and entries get their places beforehand (room for n − 1 entries), so
  // that the segments can be copied and ordered independently of each other.
  std::size_t sizes[3] = {0, 0, 0};
  std::size_t samples = 0;
  ranges_.resize(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::size_t n = std::min(segments[i].pressures.size(), segments[i].volumes.size());
    Range& range = ranges_[i];
    range.first = samples;
    range.count = n;
    samples += n;
    std::size_t& size = sizes[static_cast<int>(WidthOf(i))];
    range.begin = range.end = range.place = size;
    size += n > 0 ? n - 1 : 0;
  }
  samples_ = std::make_unique_for_overwrite<float[]>(2 * samples);
  order8_ = std::make_unique_for_overwrite<std::uint8_t[]>(sizes[0]);
  order16_ = std::make_unique_for_overwrite<std::uint16_t[]>(sizes[1]);
  order32_ = std::make_unique_for_overwrite<std::uint32_t[]>(sizes[2]);
  NearBlock unset;
  for (auto& slope : unset.slope)
    std::fill(std::begin(slope), std::end(slope), std::numeric_limits<double>::quiet_NaN());
  for (int m = 0; m < 2; ++m) {
    std::fill(std::begin(unset.j[m]), std::end(unset.j[m]), 0u);
    for (float* item : {unset.v[m], unset.p[m], unset.vBefore[m], unset.pBefore[m]})
      std::fill(item, item + 4, 0.f);
  }
  near_.assign((segments.size() + 3) / 4, unset);
  const auto order = [&](std::size_t first, std::size_t last) {
    std::vector<SlopeEntry> entries;
    for (std::size_t i = first; i < last; ++i) {
      const TangentSegment& s = segments[i];
      const std::size_t n = ranges_[i].count;
      float* const out = samples_.get() + 2 * ranges_[i].first;
      // (x − 0) / 1 is x: the samples as they are when no scale is given.
      for (std::size_t j = 0; j < n; ++j) {
        out[2 * j] = static_cast<float>((s.volumes[j] - scale.v0) / scale.vs);
        out[2 * j + 1] = static_cast<float>((s.pressures[j] - scale.p0) / scale.ps);
      }
      entries.clear();
      for (std::size_t j = 1; j < n; ++j) {
        // No volume change: no slope. An infinite or NaN slope is never chosen: its distance
        // from a finite b is infinite or NaN.
        if (static_cast<double>(out[2 * j]) - out[2 * j - 2] == 0) continue;
        const double slope = LocalSlope(out + 2 * j);
        if (std::isfinite(slope)) entries.push_back({slope, static_cast<std::uint32_t>(j)});
      }
      OrderEntries(entries);
      Range& range = ranges_[i];
      range.end = range.begin +
                  WithOrder(i, [&](auto* order) { return Store(entries, order + range.begin); });
    }
  };
  ForSegmentRanges(pool, segments.size(), order);
}

std::size_t TangentSlopes::Closest(std::size_t index, double b) {
  return WithOrder(index, [&](const auto* order) { return ClosestIn(order, index, b); });
}

template <class Index>
std::size_t TangentSlopes::ClosestIn(const Index* order, std::size_t index, double b) {
  Range& range = ranges_[index];
  const std::size_t lo = range.begin, hi = range.end;
  // A non-finite b is at an infinite or NaN distance from every slope: nothing is chosen.
  if (!std::isfinite(b) || lo == hi) return 0;
  const float* const samples = Sample(index, 0);
  auto slope = [&](std::size_t k) { return LocalSlope(samples + 2 * std::size_t{order[k]}); };
  // p: the first entry whose slope is at or above b, found from the previous search's place.
  std::size_t p = range.place;
  constexpr int kSteps = 8;
  int steps = 0;
  while (p > lo && slope(p - 1) >= b && ++steps <= kSteps) --p;
  while (p < hi && slope(p) < b && ++steps <= kSteps) ++p;
  if (steps > kSteps) {
    std::size_t first = lo, count = hi - lo;
    while (count > 0) {
      const std::size_t half = count / 2;
      if (slope(first + half) < b) {
        first += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    p = first;
  }
  range.place = p;
  Remember(index, p);
  // |slope − b| rounds monotonically: it does not decrease from p upwards, nor from p − 1
  // downwards. So the entries at the smallest distance are a run around p.
  auto distance = [&](std::size_t k) { return std::abs(slope(k) - b); };
  double best = DBL_MAX;
  if (p < hi) best = std::min(best, distance(p));
  if (p > lo) best = std::min(best, distance(p - 1));
  if (!(best < DBL_MAX)) return 0;
  std::size_t d = SIZE_MAX;
  for (std::size_t k = p; k < hi && distance(k) == best; ++k)
    d = std::min<std::size_t>(d, order[k]);
  for (std::size_t k = p; k > lo && distance(k - 1) == best; --k)
    d = std::min<std::size_t>(d, order[k - 1]);
  return d;
}

namespace {
// The kept slope of an entry that does not exist: for p − 1, −∞, below every b, and for p, +∞,
// above every b, so that b is between them and the missing side is at an infinite distance,
// never the closest; for p − 2 and p + 1, NaN, at no distance. Never a finite slope (every
// entry's slope is finite).
constexpr double kNoEntry[4] = {std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL, HUGE_VAL,
                                std::numeric_limits<double>::quiet_NaN()};
}  // namespace

void TangentSlopes::Remember(std::size_t index, std::size_t p) {
  const Range& range = ranges_[index];
  NearBlock& block = near_[index / 4];
  const std::size_t lane = index % 4;
  for (int k = 0; k < 4; ++k) {
    if (p + k < range.begin + 2 || p + k - 2 >= range.end) {
      block.slope[k][lane] = kNoEntry[k];
      continue;
    }
    const std::size_t j = Entry(index, p + k - 2);
    const float* const sample = Sample(index, j);
    block.slope[k][lane] = LocalSlope(sample);
    if (k == 1 || k == 2) {
      block.j[k - 1][lane] = static_cast<std::uint32_t>(j);
      block.v[k - 1][lane] = sample[0];
      block.p[k - 1][lane] = sample[1];
      block.vBefore[k - 1][lane] = sample[-2];
      block.pBefore[k - 1][lane] = sample[-1];
    }
  }
}

namespace {
// The touching point at d from the samples d and d − 1 (interpolated to the distance's zero
// crossing when d > 1).
[[gnu::always_inline]] inline TangentTouch TouchAt(std::size_t d, float vd, float pd, float vBefore,
                                                  float pBefore, double b, double c) {
  TangentTouch t;
  double v = vd, p = pd;
  double slopeDerivative = -static_cast<double>(vd), interceptDerivative = -1;
  if (d > 1) {
    const double qd = b * vd + c - pd, qp = b * vBefore + c - pBefore;
    const double rd = std::abs(qd);
    const double rp = std::abs(qp);
    const double h = rp / (rd + rp);
    if (std::isfinite(h)) {
      v = (1 - h) * vBefore + h * vd;
      p = (1 - h) * pBefore + h * pd;
      // Both samples on one side: the distance 2·e·e' / (e + e') with e, e' each's distance,
      // whose derivatives by e and e' are 2·e'² / (e + e')² and 2·e² / (e + e')² (as shares of
      // the sum, which stay finite for any line); on either side, or one on the line, 0.
      slopeDerivative = interceptDerivative = 0;
      if ((qd > 0 && qp > 0) || (qd < 0 && qp < 0)) {
        const double sum = qd + qp;
        const double shareD = qd / sum, shareP = qp / sum;
        slopeDerivative = -2 * (shareD * shareD * vBefore + shareP * shareP * vd);
        interceptDerivative = -2 * (shareD * shareD + shareP * shareP);
      }
    }
  }
  t.slopeDerivative = slopeDerivative;
  t.interceptDerivative = interceptDerivative;
  t.exactVolume = v;
  t.exactPressure = p;
  t.volume = static_cast<float>(v);
  t.pressure = static_cast<float>(p);
  t.offset = static_cast<std::int32_t>(d) - 1;
  t.residual = static_cast<double>(t.pressure) - (b * t.volume + c);
  t.exactResidual = p - (b * v + c);
  return t;
}

// The residuals of four segments side by side where b is still between their kept entries
// (lanes of `done`), each computed as TouchNear and TouchAt compute it: the same operations on
// the same doubles in the same order (no contraction of a product and a sum), so the same
// results. A missing entry's kept slope (kNoEntry; NaN before the first search) answers every
// comparison as the single segment's tests of the entry's presence do.
using Double4 = double __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));
using Index4 = std::uint32_t __attribute__((vector_size(16)));
using Mask4 = std::int64_t __attribute__((vector_size(32)));

template <class T, class V>
__attribute__((target("avx2"), always_inline)) inline V Load4(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// |x|: the sign bit cleared, as std::abs does.
__attribute__((target("avx2"), always_inline)) inline Double4 Abs4(Double4 x) {
  Mask4 bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= Mask4{} + INT64_MAX;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// item[1] where k1, else item[0], widened.
__attribute__((target("avx2"), always_inline)) inline Double4 Pick4(const float (&item)[2][4],
                                                                    Mask4 k1) {
  const Double4 x0 = __builtin_convertvector(Load4<float, Float4>(item[0]), Double4);
  const Double4 x1 = __builtin_convertvector(Load4<float, Float4>(item[1]), Double4);
  return k1 ? x1 : x0;
}

// Segments first … last − 1 (first a multiple of four), four at a time from their blocks (a last
// incomplete four is left); the residuals of the lanes answered from the kept entries are
// written, the others' segment numbers go to `misses`. Returns where it stopped and the misses'
// count.
// With kDerivatives the lanes' derivatives (TouchAt's, the same operations) go to dSlope and
// dIntercept as well.
template <bool kDerivatives, class Block>
__attribute__((target("avx2"))) std::size_t NearResidualsAvx2(
    const Block* blocks, std::size_t first, std::size_t last, double b, double c, double* residuals,
    double* dSlope, double* dIntercept, std::uint32_t* misses, std::size_t& missCount) {
  const Double4 bv = Double4{} + b, cv = Double4{} + c, largest = Double4{} + DBL_MAX;
  const Double4 one = Double4{} + 1.0;
  std::size_t i = first;
  for (; i + 4 <= last; i += 4) {
    const Block& a = blocks[i / 4];
    const Double4 s0 = Load4<double, Double4>(a.slope[0]);
    const Double4 s1 = Load4<double, Double4>(a.slope[1]);
    const Double4 s2 = Load4<double, Double4>(a.slope[2]);
    const Double4 s3 = Load4<double, Double4>(a.slope[3]);
    Mask4 ok = (s1 < bv) & (s2 >= bv);
    const Double4 right = Abs4(s2 - bv), left = Abs4(s1 - bv);
    Double4 best = right < largest ? right : largest;
    best = left < best ? left : best;
    ok &= best < largest;
    const Mask4 takeRight = right == best, takeLeft = left == best;
    const Mask4 runRight = takeRight & (Abs4(s3 - bv) == best);
    const Mask4 runLeft = takeLeft & (Abs4(s0 - bv) == best);
    ok &= ~(runRight | runLeft);
    const Double4 j0 = __builtin_convertvector(Load4<std::uint32_t, Index4>(a.j[0]), Double4);
    const Double4 j1 = __builtin_convertvector(Load4<std::uint32_t, Index4>(a.j[1]), Double4);
    const Mask4 k1 = takeRight & (~takeLeft | (j1 < j0));
    const Double4 d = k1 ? j1 : j0;
    const Double4 vd = Pick4(a.v, k1), pd = Pick4(a.p, k1);
    const Double4 vBefore = Pick4(a.vBefore, k1), pBefore = Pick4(a.pBefore, k1);
    const Double4 qd = bv * vd + cv - pd, qp = bv * vBefore + cv - pBefore;
    const Double4 rd = Abs4(qd);
    const Double4 rp = Abs4(qp);
    const Double4 h = rp / (rd + rp);
    const Mask4 between = (d > one) & (h - h == Double4{});  // d > 1 and h finite
    const Double4 v = between ? (one - h) * vBefore + h * vd : vd;
    const Double4 p = between ? (one - h) * pBefore + h * pd : pd;
    const Double4 r = p - (bv * v + cv);
    Double4 ds = {}, dc = {};
    if constexpr (kDerivatives) {
      const Double4 zero = {}, two = one + one;
      const Mask4 sameSide = ((qd > zero) & (qp > zero)) | ((qd < zero) & (qp < zero));
      const Double4 sum = qd + qp;
      const Double4 shareD = qd / sum, shareP = qp / sum;
      const Double4 interpolatedS = -two * (shareD * shareD * vBefore + shareP * shareP * vd);
      const Double4 interpolatedC = -two * (shareD * shareD + shareP * shareP);
      ds = between ? (sameSide ? interpolatedS : zero) : -vd;
      dc = between ? (sameSide ? interpolatedC : zero) : -one;
    }
    // Usually all four are answered: one store.
    if (__builtin_ia32_movmskpd256(reinterpret_cast<Double4>(ok)) == 0xF) {
      std::memcpy(residuals + i, &r, sizeof r);
      if constexpr (kDerivatives) {
        std::memcpy(dSlope + i, &ds, sizeof ds);
        std::memcpy(dIntercept + i, &dc, sizeof dc);
      }
      continue;
    }
    for (int lane = 0; lane < 4; ++lane) {
      if (ok[lane]) {
        residuals[i + lane] = r[lane];
        if constexpr (kDerivatives) {
          dSlope[i + lane] = ds[lane];
          dIntercept[i + lane] = dc[lane];
        }
      } else {
        misses[missCount++] = static_cast<std::uint32_t>(i + lane);
      }
    }
  }
  return i;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace

[[gnu::always_inline]] inline bool TangentSlopes::TouchNear(std::size_t i, double b, double c,
                                                            TangentTouch& touch) const {
  const NearBlock& block = near_[i / 4];
  const std::size_t lane = i % 4;
  const double s0 = block.slope[0][lane], s1 = block.slope[1][lane], s2 = block.slope[2][lane],
               s3 = block.slope[3][lane];
  const bool has0 = std::isfinite(s0), has1 = std::isfinite(s1), has2 = std::isfinite(s2),
             has3 = std::isfinite(s3);
  if (!(has0 || has1 || has2 || has3) || !std::isfinite(b) || (has1 && !(s1 < b)) ||
      (has2 && !(s2 >= b))) {
    return false;
  }
  double best = DBL_MAX;
  const double right = has2 ? std::abs(s2 - b) : 0;
  const double left = has1 ? std::abs(s1 - b) : 0;
  if (has2) best = std::min(best, right);
  if (has1) best = std::min(best, left);
  if (!(best < DBL_MAX)) return false;
  const bool takeRight = has2 && right == best;
  const bool takeLeft = has1 && left == best;
  const bool runRight = takeRight && has3 && std::abs(s3 - b) == best;
  const bool runLeft = takeLeft && has0 && std::abs(s0 - b) == best;
  if (runRight || runLeft) return false;
  const int k = takeRight && (!takeLeft || block.j[1][lane] < block.j[0][lane]) ? 1 : 0;
  touch = TouchAt(block.j[k][lane], block.v[k][lane], block.p[k][lane], block.vBefore[k][lane],
                  block.pBefore[k][lane], b, c);
  return true;
}

TangentTouch TangentSlopes::Touch(std::size_t index, double b, double c) {
  TangentTouch touch;
  if (TouchNear(index, b, c, touch)) return touch;
  return Search(index, b, c);
}

template <bool kDerivatives>
void TangentSlopes::ResidualsOf(std::size_t first, std::size_t last, double b, double c,
                                double* residuals, double* dSlope, double* dIntercept) {
  std::size_t i = first;
  const auto store = [&](std::size_t k, const TangentTouch& touch) {
    residuals[k] = touch.exactResidual;
    if constexpr (kDerivatives) {
      dSlope[k] = touch.slopeDerivative;
      dIntercept[k] = touch.interceptDerivative;
    }
  };
  const auto one = [&](std::size_t k) {
    TangentTouch touch;
    store(k, TouchNear(k, b, c, touch) ? touch : Search(k, b, c));
  };
  if (HasAvx2() && std::isfinite(b)) {
    for (; i % 4 != 0 && i < last; ++i) one(i);  // up to the first whole block
    constexpr std::size_t kChunk = 256;
    std::uint32_t misses[kChunk];
    while (i + 4 <= last) {
      std::size_t missCount = 0;
      const std::size_t stop = std::min(last, i + kChunk);
      const std::size_t next = NearResidualsAvx2<kDerivatives>(
          near_.data(), i, stop, b, c, residuals, dSlope, dIntercept, misses, missCount);
      // A lane the four-wide test refused is refused by TouchNear too: it is searched. The
      // searches read memory no evaluation has read for a while (the segment's ordered entries
      // and samples): it is asked for, for all of them, before the first search waits for it.
      for (std::size_t k = 0; k < missCount; ++k) Prefetch(misses[k]);
      for (std::size_t k = 0; k < missCount; ++k) store(misses[k], Search(misses[k], b, c));
      i = next;
    }
  }
  for (; i < last; ++i) one(i);
}

void TangentSlopes::Residuals(double b, double c, double* residuals, Qor::WorkerPool* pool) {
  ForSegmentRanges(pool, ranges_.size(), [&](std::size_t first, std::size_t last) {
    ResidualsOf<false>(first, last, b, c, residuals, nullptr, nullptr);
  });
}

void TangentSlopes::Derivatives(double b, double c, double* residuals, double* dSlope,
                                double* dIntercept, Qor::WorkerPool* pool) {
  ForSegmentRanges(pool, ranges_.size(), [&](std::size_t first, std::size_t last) {
    ResidualsOf<true>(first, last, b, c, residuals, dSlope, dIntercept);
  });
}

void TangentSlopes::Prefetch(std::size_t index) const {
  const Range& range = ranges_[index];
  WithOrder(index, [&](const auto* order) { __builtin_prefetch(order + range.place); });
  // The samples, up to 8 cache lines of them (a usual segment's all).
  constexpr std::size_t kLine = 64, kLines = 8;
  const char* const first = reinterpret_cast<const char*>(Sample(index, 0));
  const std::size_t bytes = std::min(2 * sizeof(float) * range.count, kLines * kLine);
  for (std::size_t at = 0; at < bytes; at += kLine) __builtin_prefetch(first + at);
}

TangentTouch TangentSlopes::Search(std::size_t index, double b, double c) {
  const std::size_t n = ranges_[index].count;
  if (n == 0) return TangentTouch{};
  const std::size_t d = n > 1 ? Closest(index, b) : 0;
  const float* const sample = Sample(index, d);
  return TouchAt(d, sample[0], sample[1], d > 0 ? sample[-2] : 0.f, d > 0 ? sample[-1] : 0.f, b, c);
}

TangentTouch TouchSegment(const TangentSegment&, TangentSlopes& slopes, std::size_t index,
                          double b, double c) {
  return slopes.Touch(index, b, c);
}

// A scan of the segment's local slopes: the smallest j of the smallest |slope − b| below the
// largest double, the choice the ordered slopes' search makes (an infinite or NaN slope, or b,
// is at no such distance).
TangentTouch TouchSegment(const TangentSegment& s, double b, double c) {
  const std::size_t n = std::min(s.pressures.size(), s.volumes.size());
  if (n == 0) return TangentTouch{};
  std::size_t d = 0;
  double best = DBL_MAX;
  for (std::size_t j = 1; j < n; ++j) {
    if (static_cast<double>(s.volumes[j]) - s.volumes[j - 1] == 0) continue;
    const double distance = std::abs(LocalSlope(s, j) - b);
    if (distance < best) {
      best = distance;
      d = j;
    }
  }
  return TouchAt(d, s.volumes[d], s.pressures[d], d > 0 ? s.volumes[d - 1] : 0.f,
                 d > 0 ? s.pressures[d - 1] : 0.f, b, c);
}

void TangentResiduals(std::span<const TangentSegment> segments, double b, double c,
                      double* residuals) {
  for (std::size_t i = 0; i < segments.size(); ++i)
    residuals[i] = TouchSegment(segments[i], b, c).residual;
}

namespace {
// The segments of one fit with their slopes, computed once for every evaluation of the solver,
// and the threads that share the residuals. The solver asks once more for the residuals at the
// point it has just accepted, with the Jacobian (about a third of its requests on the loops of an
// hour): the last point's residuals are kept and handed over when the same two doubles come back.
struct TangentProblem {
  TangentSlopes slopes;
  Qor::WorkerPool* pool = nullptr;
  int evaluations = 0;
  double lastX[2] = {0, 0};
  std::vector<double> lastResiduals;  // empty until the first evaluation
};

int TangentFunc(int m, int, const double* x, double* fvec, double** dvec, void* data) {
  auto* problem = static_cast<TangentProblem*>(data);
  ++problem->evaluations;
  std::vector<double>& kept = problem->lastResiduals;
  const auto count = static_cast<std::size_t>(m);
  if (kept.size() == count && std::memcmp(x, problem->lastX, sizeof problem->lastX) == 0) {
    std::copy_n(kept.data(), count, fvec);
  } else {
    problem->slopes.Residuals(x[0], x[1], fvec, problem->pool);
    kept.assign(fvec, fvec + count);
    std::memcpy(problem->lastX, x, sizeof problem->lastX);
  }
  if (dvec && dvec[1])
    for (int i = 0; i < m; ++i) dvec[1][i] = -1.0;
  return 0;
}
}  // namespace

namespace {
// The fast pass's view of the same problem: the residuals as the general solver has them and their
// exact derivatives (the chosen pairs held), computed in one pass. The pass asks for the residuals
// at a trial point and, when it accepts the point, for the residuals and derivatives there again:
// every evaluation computes both and keeps them, and the second request at the same two doubles
// is answered from what was kept (in a steady state, where the pass accepts step after step, that
// halves the evaluations). The numbers are those of a fresh evaluation: the derivatives come from
// the same pass as the residuals, and a second evaluation at the same point would search nothing
// anew.
class TangentFastProblem final : public ExtLib::TinyProblem {
 public:
  explicit TangentFastProblem(TangentProblem& problem) : problem_(problem) {}
  bool Evaluate(const double* x, int m, double* residuals, double* jacobian) override {
    const auto count = static_cast<std::size_t>(m);
    if (kept_.size() != 3 * count || std::memcmp(x, keptAt_, sizeof keptAt_) != 0) {
      ++problem_.evaluations;
      kept_.resize(3 * count);
      problem_.slopes.Derivatives(x[0], x[1], kept_.data(), kept_.data() + count,
                                  kept_.data() + 2 * count, problem_.pool);
      std::memcpy(keptAt_, x, sizeof keptAt_);
    }
    std::copy_n(kept_.data(), count, residuals);
    if (jacobian) std::copy_n(kept_.data() + count, 2 * count, jacobian);
    return true;
  }

 private:
  TangentProblem& problem_;
  std::vector<double> kept_;  // residuals, slope derivatives, intercept derivatives
  double keptAt_[2] = {0, 0};
};
}  // namespace

namespace {
// The segments' samples mapped onto numbers of order one, V' = (V − v0) / vs and
// P' = (P − p0) / ps, with v0, p0 the middles and vs, ps the spans of every finite sample: a line
// P = b·V + c is P' = b'·V' + c' with b' = b·vs / ps and c' = (b·v0 + c − p0) / ps. The solver
// works on b' and c', so that its difference steps, its step test and its path are the same
// whatever units the channels are recorded in; the segments' spans change with the units by the
// same factor as the parameters.
struct TangentScale : TangentSampleScale {
  static TangentScale Of(std::span<const TangentSegment> segments) {
    double vMin = HUGE_VAL, vMax = -HUGE_VAL, pMin = HUGE_VAL, pMax = -HUGE_VAL;
    for (const TangentSegment& s : segments) {
      const std::size_t n = std::min(s.pressures.size(), s.volumes.size());
      for (std::size_t j = 0; j < n; ++j) {
        const double v = s.volumes[j], p = s.pressures[j];
        if (!std::isfinite(v) || !std::isfinite(p)) continue;
        vMin = std::min(vMin, v), vMax = std::max(vMax, v);
        pMin = std::min(pMin, p), pMax = std::max(pMax, p);
      }
    }
    TangentScale scale;
    const double vs = vMax - vMin, ps = pMax - pMin;
    // Without a spread in both (no fit is possible then anyway) the samples stay as they are.
    if (!(vs > 0) || !(ps > 0) || !std::isfinite(vs) || !std::isfinite(ps)) return scale;
    scale.v0 = vMin + vs / 2, scale.p0 = pMin + ps / 2;
    scale.vs = vs, scale.ps = ps;
    return scale;
  }
  void ToScaled(const double line[2], double scaled[2]) const {
    scaled[0] = line[0] * vs / ps;
    scaled[1] = (line[0] * v0 + line[1] - p0) / ps;
  }
  void FromScaled(const double scaled[2], double line[2]) const {
    line[0] = scaled[0] * ps / vs;
    line[1] = p0 + ps * scaled[1] - line[0] * v0;
  }
};

// The difference step of the scaled slope: the touching points move with the slope only between
// samples, so the difference quotient needs a step that is small against the slopes' spread from
// sample to sample, yet far above the residuals' rounding (about 1e-16 of numbers of order one).
constexpr double kScaledSlopeStep = 1e-7;
}  // namespace

unsigned TangentFitThreads(std::size_t segments) {
  if (segments < kTangentParallelSegments) return 1;
  return Qor::IdleWorkerThreads();
}

bool FitCommonTangentLine(std::span<const TangentSegment> segments, const double start[2],
                          double params[2], std::vector<TangentTouch>* touches, int* evaluations,
                          int maxIterations, unsigned threads, TangentSolver solver) {
  if (!std::isfinite(start[0]) || !std::isfinite(start[1])) return false;
  const TangentScale scale = TangentScale::Of(segments);
  double scaled[2];
  scale.ToScaled(start, scaled);
  if (!std::isfinite(scaled[0]) || !std::isfinite(scaled[1])) return false;
  Qor::WorkerPool pool(threads > 0 ? threads : TangentFitThreads(segments.size()));
  // The slopes read the samples mapped onto the scale.
  TangentProblem problem{TangentSlopes(segments, &pool, scale), &pool, 0, {0, 0}, {}};
  const int m = static_cast<int>(segments.size());
  bool found = false;
  if (solver != TangentSolver::kGeneral) {
    TangentFastProblem fast(problem);
    std::vector<double> x = {scaled[0], scaled[1]};
    ExtLib::TinyFitOptions options;
    options.maxIterations = std::max(maxIterations, 1);
    options.parameterTolerance = kTangentStepTolerance;
    found = ExtLib::TinyUnboundedFit(fast, m, x, options);
    if (found) scaled[0] = x[0], scaled[1] = x[1];
  }
  if (!found && solver != TangentSolver::kFast) {
    ExtLib::MpPar pars[2];
    pars[0].side = ExtLib::kMpSideForward;
    pars[0].step = kScaledSlopeStep;
    pars[1].side = ExtLib::kMpSideAnalytic;
    ExtLib::MpConfig config;
    config.maxiter = std::max(maxIterations, 1);
    ExtLib::MpResult result;
    const int status = ExtLib::MpFit(&TangentFunc, m, 2, scaled, pars, config, &problem, result);
    // A solver stopped by its iteration limit has not found the line: where it stopped depends on
    // the path, not on the loops.
    found = status > 0 && status != ExtLib::kMpMaxIter;
  }
  if (evaluations) *evaluations = problem.evaluations;
  if (!found) return false;
  double line[2];
  scale.FromScaled(scaled, line);
  if (!std::isfinite(line[0]) || !std::isfinite(line[1])) return false;
  params[0] = line[0];
  params[1] = line[1];
  if (touches) {
    touches->assign(segments.size(), TangentTouch{});
    ForSegmentRanges(&pool, segments.size(), [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i)
        (*touches)[i] = TouchSegment(segments[i], line[0], line[1]);
    });
  }
  return true;
}

bool FitLineToFloatPairs(std::span<const float> y, std::span<const float> x, double& intercept,
                         double& slope, double& rSquared) {
  LineSums sums;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) sums.Add(x[i], y[i]);
  LineFit fit;
  if (!sums.FitRelation(fit)) return false;
  intercept = fit.intercept;
  slope = fit.slope;
  rSquared = fit.rSquared;
  return true;
}

// A segment qualifies for the fit when it has two samples with a volume change between them
// (among its first n samples).
static bool HasVolumeChange(const std::vector<float>& volumes, std::size_t n) {
  for (std::size_t j = 1; j < n; ++j)
    if (volumes[j] != volumes[j - 1]) return true;
  return false;
}

void TangentEspvrCache::Reset() { *this = TangentEspvrCache{}; }

void TangentEspvrCache::Store(double slope, double intercept, double rSquared,
                              std::vector<Key> keys, std::vector<float> pressures,
                              std::vector<float> volumes, std::vector<std::int32_t> samples) {
  rSquared_ = rSquared;
  coefficients_ = {slope, intercept};
  keys_ = std::move(keys);
  pressures_ = std::move(pressures);
  volumes_ = std::move(volumes);
  samples_ = std::move(samples);
  done_ = true;
}

bool TangentEspvrCache::Line(double& intercept, double& slope, double& rSquared) const {
  rSquared = rSquared_;
  if (coefficients_.size() < 2) {
    intercept = slope = InvalidNumber();
    return false;
  }
  slope = coefficients_[0];
  intercept = coefficients_[1];
  return true;
}

std::int32_t TangentEspvrCache::Point(std::int32_t record, std::int32_t firstSample, float& volume,
                                      float& pressure) const {
  const Key key{record, firstSample};
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || !(*it == key)) return -1;
  const auto pos = static_cast<std::size_t>(it - keys_.begin());
  if (pos >= pressures_.size() || pos >= volumes_.size() || pos >= samples_.size()) return -1;
  volume = volumes_[pos];
  pressure = pressures_[pos];
  return samples_[pos];
}

namespace {

// The smoothing filters of one thread. The host's filter reads its settings text again whenever
// the window changes (the text parsed, the weights computed afresh), and the windows of
// neighbouring loops differ: each window gets a filter of its own, up to kTangentFilterWindows
// of them, the later windows sharing one. A filter's output depends on its settings and the
// samples alone: the same numbers whichever filter a window gets.
class WindowFilters {
 public:
  // The holders come from `make`, one for each window as it first comes, one for the rest.
  explicit WindowFilters(std::function<ExtLib::DerivativeFilterHolder()> make)
      : make_(std::move(make)) {
    filters_.reserve(kTangentFilterWindows);
  }

  ExtLib::DerivativeFilterHolder& Of(int window) {
    for (Slot& slot : filters_)
      if (slot.window == window) return slot.holder;
    if (filters_.size() < kTangentFilterWindows)
      return filters_.emplace_back(Slot{window, make_()}).holder;
    if (!others_) others_ = std::make_unique<ExtLib::DerivativeFilterHolder>(make_());
    return *others_;
  }

  // Holders for a WindowFilters on another thread: every filter it can ask for, created here
  // (a holder whose filter cannot be created is left without a factory, so that the other
  // thread never calls into the host).
  static std::vector<ExtLib::DerivativeFilterHolder> Prepared(
      const ExtLib::DerivativeFilterFactory& factory) {
    std::vector<ExtLib::DerivativeFilterHolder> holders;
    holders.reserve(kTangentFilterWindows + 1);
    for (std::size_t k = 0; k <= kTangentFilterWindows; ++k) {
      ExtLib::DerivativeFilterHolder& holder = holders.emplace_back(factory);
      if (holder.Get() == nullptr) holder = ExtLib::DerivativeFilterHolder();
    }
    return holders;
  }

 private:
  struct Slot {
    int window;
    ExtLib::DerivativeFilterHolder holder;
  };
  std::function<ExtLib::DerivativeFilterHolder()> make_;
  std::vector<Slot> filters_;
  std::unique_ptr<ExtLib::DerivativeFilterHolder> others_;
};

// What a segment is cut from: a loop's samples from Pmax on, as read through the host, and the
// loop's values the cut compares them with.
struct LoopStretch {
  std::int32_t loopIndex = 0, record = 0, firstSample = 0, start = 0;
  std::int32_t length = 0;  // the samples asked for
  std::size_t count = 0;    // the samples read (at most length)
  double pmax = 0, pmin = 0, vmax = 0, vmin = 0, ved = 0, ped = 0;
};

// Loop i's stretch without its samples; false when the loop gives none (not computed, or nothing
// to read).
bool StretchOfLoop(VChanData& loopData, std::int32_t i, LoopStretch& stretch) {
  CardyxEvent loop;
  std::int32_t record = 0x7FFFFFFF;
  if (!loopData.GetLoop(i, loop, &record) || loop.status != kLoopStatusComputed) return false;
  const std::int32_t start = loop.firstSample + loop.pmaxIndex;
  std::int32_t end = loop.firstSample + loop.pminIndex;
  if (end < start) end = start + (loop.endSample - loop.firstSample) / 4;
  const std::int32_t length = end - start;
  if (length <= 0) return false;  // nothing to read: no tangent point for this loop
  stretch.loopIndex = i;
  stretch.record = record;
  stretch.firstSample = loop.firstSample;
  stretch.start = start;
  stretch.length = length;
  stretch.pmax = loop.pmax;
  stretch.pmin = loop.pmin;
  stretch.vmax = loop.vmax;
  stretch.vmin = loop.vmin;
  stretch.ved = loop.ved;
  stretch.ped = loop.ped;
  return true;
}

// Reads the stretch's samples through the host into volumes and pressures (room for its length
// each), its count set to those read in both; false when the host gives no reader.
bool ReadStretch(ResultsHost& host, std::int32_t pressureChannel, std::int32_t volumeChannel,
                 LoopStretch& stretch, float* volumes, float* pressures) {
  IEnumFloatEx* vReader = host.OpenSamples(volumeChannel, stretch.record, stretch.start);
  IEnumFloatEx* pReader = host.OpenSamples(pressureChannel, stretch.record, stretch.start);
  if (!vReader || !pReader) {
    if (vReader) vReader->Release();
    if (pReader) pReader->Release();
    return false;
  }
  LONG gotV = 0, gotP = 0;
  vReader->Next(stretch.length, volumes, &gotV);
  pReader->Next(stretch.length, pressures, &gotP);
  vReader->Release();
  pReader->Release();
  stretch.count = static_cast<std::size_t>(std::max<LONG>(0, std::min(gotV, gotP)));
  return true;
}

// The segments cut from consecutive loops, and the solver's start direction from the loop that
// gave the first of them.
struct SegmentRun {
  std::vector<TangentSegment> segments;
  std::vector<TangentEspvrCache::Key> keys;
  std::vector<std::int32_t> pmaxSamples;
  double dirP = 0, dirV = 0, pointP = 0, pointV = 0;
};

// One thread's buffers for cutting, reused from loop to loop.
struct CutBuffers {
  std::vector<float> volumes, pressures, smoothed;
};

// Smooths a stretch's samples (in buffers.volumes and .pressures, its count of them) and cuts
// its segment, appended to `run` when the loop gives one. A segment keeps only its cut, in lists
// of exactly that size, the samples as stored (TangentSegments); the farthest point (against the
// loop's end-diastolic corner) and the cut compare values in the loops' own units, the base units
// of what the channels show, each sample taken there as the analysis reads it: the conversion
// applied in double, rounded once to float (the sample itself without one).
void CutStretch(const LoopStretch& stretch, double sampleInterval, WindowFilters& filters,
                const UnitsConversion& volumeToBase, const UnitsConversion& pressureToBase,
                CutBuffers& buffers, SegmentRun& run) {
  std::vector<float>& volumes = buffers.volumes;
  std::vector<float>& pressures = buffers.pressures;
  std::vector<float>& smoothed = buffers.smoothed;
  const std::size_t m = stretch.count;
  const auto base = [](float x, const UnitsConversion& c) {
    return static_cast<float>((x + c.offset) * c.scale);
  };
  const int q = static_cast<int>(std::floor(stretch.length * 0.25));
  const int w = (q % 2 == 1) ? q : q + 1;
  if (static_cast<std::size_t>(w) <= m) {
    ExtLib::DerivativeFilterHolder& holder = filters.Of(w);
    if (ExtLib::Derivative(w, 0, sampleInterval, volumes, smoothed, holder) &&
        smoothed.size() == m)
      volumes.swap(smoothed);
    if (ExtLib::Derivative(w, 0, sampleInterval, pressures, smoothed, holder) &&
        smoothed.size() == m)
      pressures.swap(smoothed);
  }
  // A segment of fewer than two samples or without a volume change gives no tangent point.
  if (m < 2 || !HasVolumeChange(volumes, m)) return;

  const double s = std::abs((stretch.pmax - stretch.pmin) / (stretch.vmax - stretch.vmin));
  std::size_t j = 0;
  double farthest = -1;
  for (std::size_t k = 0; k < m; ++k) {
    const double dv = base(volumes[k], volumeToBase) - stretch.ved;
    const double dp = base(pressures[k], pressureToBase) - stretch.ped;
    const double dist = s * s * dv * dv + dp * dp;
    if (dist > farthest) {
      farthest = dist;
      j = k;
    }
  }
  if (j == 0) j = 1;
  if (run.segments.empty()) {
    run.pointV = volumes[j];
    run.pointP = pressures[j];
    run.dirV = static_cast<double>(volumes[j - 1]) - volumes[j];
    run.dirP = static_cast<double>(pressures[j - 1]) - pressures[j];
  }
  std::size_t cut = j;
  const double limit = 0.6 * base(pressures[j], pressureToBase);
  while (cut < m && base(pressures[cut], pressureToBase) >= limit) ++cut;
  if (cut < 2 || !HasVolumeChange(volumes, cut)) return;
  TangentSegment& seg = run.segments.emplace_back();
  seg.loopIndex = stretch.loopIndex;
  seg.volumes.assign(volumes.begin(), volumes.begin() + static_cast<std::ptrdiff_t>(cut));
  seg.pressures.assign(pressures.begin(), pressures.begin() + static_cast<std::ptrdiff_t>(cut));
  run.keys.push_back({stretch.record, stretch.firstSample});
  run.pmaxSamples.push_back(stretch.start);
}

// The runs' segments, in order, into `out` with the solver's start; false for fewer than two.
bool TakeRuns(std::deque<SegmentRun>& runs, TangentSegments& out) {
  std::size_t total = 0;
  for (const SegmentRun& run : runs) total += run.segments.size();
  out.segments.clear();
  out.keys.clear();
  out.pmaxSamples.clear();
  if (total < 2) return false;
  out.segments.reserve(total);
  out.keys.reserve(total);
  out.pmaxSamples.reserve(total);
  const SegmentRun* first = nullptr;
  for (SegmentRun& run : runs) {
    if (first == nullptr && !run.segments.empty()) first = &run;
    std::move(run.segments.begin(), run.segments.end(), std::back_inserter(out.segments));
    out.keys.insert(out.keys.end(), run.keys.begin(), run.keys.end());
    out.pmaxSamples.insert(out.pmaxSamples.end(), run.pmaxSamples.begin(),
                           run.pmaxSamples.end());
  }
  out.start[0] = 1000.0 * (first->dirP / first->dirV);
  out.start[1] = first->pointP - out.start[0] * first->pointV;
  return true;
}

ExtLib::DerivativeFilterFactory HostFilterFactory(ResultsHost& host) {
  return [&host] { return host.CreateDerivativeFilter(); };
}

}  // namespace

bool ReadTangentSegments(ResultsHost& host, VChanData& loopData, std::int32_t pressureChannel,
                         std::int32_t volumeChannel, double sampleInterval, TangentSegments& out) {
  const ExtLib::DerivativeFilterFactory factory = HostFilterFactory(host);
  WindowFilters filters([&factory] { return ExtLib::DerivativeFilterHolder(factory); });
  out.volumeToBase = host.StoredToBase(volumeChannel);
  out.pressureToBase = host.StoredToBase(pressureChannel);
  const std::int32_t loops = loopData.LoopCount();
  std::deque<SegmentRun> runs(1);
  SegmentRun& run = runs.front();
  run.segments.reserve(static_cast<std::size_t>(std::max(loops, 0)));
  run.keys.reserve(run.segments.capacity());
  run.pmaxSamples.reserve(run.segments.capacity());
  CutBuffers buffers;
  for (std::int32_t i = 0; i < loops; ++i) {
    LoopStretch stretch;
    if (!StretchOfLoop(loopData, i, stretch)) continue;
    buffers.volumes.resize(static_cast<std::size_t>(stretch.length));
    buffers.pressures.resize(static_cast<std::size_t>(stretch.length));
    if (!ReadStretch(host, pressureChannel, volumeChannel, stretch, buffers.volumes.data(),
                     buffers.pressures.data()))
      return false;
    buffers.volumes.resize(stretch.count);
    buffers.pressures.resize(stretch.count);
    CutStretch(stretch, sampleInterval, filters, out.volumeToBase, out.pressureToBase, buffers,
               run);
  }
  return TakeRuns(runs, out);
}

// The loops' stretches in blocks of about blockSamples samples per channel, read one after the
// other by Read and cut by whichever thread takes them; each block's segments go into its own
// run, the runs joined in order at the end.
struct TangentSegmentReader::State {
  std::size_t blockSamples = 0;
  // Blocks waiting beyond which Read cuts one itself rather than read on.
  static constexpr std::size_t kWaiting = 2;
  struct Block {
    std::vector<LoopStretch> stretches;
    std::vector<float> volumes, pressures;  // the stretches' samples one after the other
    std::size_t run = 0;                    // where its segments go
  };

  // Cuts the block's stretches into its run (the run is this thread's until the block is done).
  void Cut(const Block& block, WindowFilters& filters, CutBuffers& buffers, SegmentRun& run) {
    std::size_t at = 0;
    for (const LoopStretch& stretch : block.stretches) {
      const auto from = block.volumes.begin() + static_cast<std::ptrdiff_t>(at);
      buffers.volumes.assign(from, from + static_cast<std::ptrdiff_t>(stretch.count));
      const auto pfrom = block.pressures.begin() + static_cast<std::ptrdiff_t>(at);
      buffers.pressures.assign(pfrom, pfrom + static_cast<std::ptrdiff_t>(stretch.count));
      at += stretch.count;
      CutStretch(stretch, sampleInterval, filters, volumeToBase, pressureToBase, buffers, run);
    }
  }

  // A block to fill: one let go before, or a new one (under the lock).
  std::unique_ptr<Block> Fresh() {
    std::unique_ptr<Block> block;
    if (!spare.empty()) {
      block = std::move(spare.back());
      spare.pop_back();
    } else {
      block = std::make_unique<Block>();
    }
    block->stretches.clear();
    block->volumes.clear();
    block->pressures.clear();
    block->run = runs.size();
    runs.emplace_back();
    return block;
  }

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::unique_ptr<Block>> waiting;
  std::vector<std::unique_ptr<Block>> spare;
  std::deque<SegmentRun> runs;  // stable: each block's thread writes its own
  bool ended = false, failed = false;
  double sampleInterval = 0;
  UnitsConversion volumeToBase, pressureToBase;
  std::vector<ExtLib::DerivativeFilterHolder> helperFilters;  // for Cut's thread
};

TangentSegmentReader::TangentSegmentReader(std::size_t blockSamples)
    : state_(std::make_unique<State>()) {
  state_->blockSamples = std::max<std::size_t>(blockSamples, 1);
}
TangentSegmentReader::~TangentSegmentReader() = default;

bool TangentSegmentReader::Read(ResultsHost& host, VChanData& loopData,
                                std::int32_t pressureChannel, std::int32_t volumeChannel,
                                double sampleInterval) {
  State& state = *state_;
  // However Read ends (also by an exception), Cut is told: it then takes what is left.
  struct Ending {
    State& state;
    bool failed = true;
    ~Ending() {
      {
        const std::lock_guard lock(state.mutex);
        state.ended = true;
        state.failed = failed;
      }
      state.ready.notify_all();
    }
  } ending{state};
  const ExtLib::DerivativeFilterFactory factory = HostFilterFactory(host);
  std::unique_ptr<State::Block> block;
  {
    std::vector<ExtLib::DerivativeFilterHolder> prepared = WindowFilters::Prepared(factory);
    const std::lock_guard lock(state.mutex);
    state.sampleInterval = sampleInterval;
    state.volumeToBase = host.StoredToBase(volumeChannel);
    state.pressureToBase = host.StoredToBase(pressureChannel);
    state.helperFilters = std::move(prepared);
    block = state.Fresh();
  }
  WindowFilters filters([&factory] { return ExtLib::DerivativeFilterHolder(factory); });
  CutBuffers buffers;
  const auto hand = [&state, &filters, &buffers](std::unique_ptr<State::Block> full) {
    std::unique_ptr<State::Block> mine;
    {
      const std::lock_guard lock(state.mutex);
      state.waiting.push_back(std::move(full));
      if (state.waiting.size() > State::kWaiting) {
        mine = std::move(state.waiting.front());
        state.waiting.pop_front();
      }
    }
    state.ready.notify_one();
    if (mine == nullptr) return;
    state.Cut(*mine, filters, buffers, state.runs[mine->run]);
    const std::lock_guard lock(state.mutex);
    state.spare.push_back(std::move(mine));
  };
  const std::int32_t loops = loopData.LoopCount();
  for (std::int32_t i = 0; i < loops; ++i) {
    LoopStretch stretch;
    if (!StretchOfLoop(loopData, i, stretch)) continue;
    const std::size_t at = block->volumes.size();
    block->volumes.resize(at + static_cast<std::size_t>(stretch.length));
    block->pressures.resize(at + static_cast<std::size_t>(stretch.length));
    if (!ReadStretch(host, pressureChannel, volumeChannel, stretch, block->volumes.data() + at,
                     block->pressures.data() + at))
      return false;
    block->volumes.resize(at + stretch.count);
    block->pressures.resize(at + stretch.count);
    block->stretches.push_back(stretch);
    if (block->volumes.size() >= state.blockSamples) {
      hand(std::move(block));
      const std::lock_guard lock(state.mutex);
      block = state.Fresh();
    }
  }
  hand(std::move(block));
  ending.failed = false;
  return true;
}

bool TangentSegmentReader::Cut(TangentSegments& out) {
  State& state = *state_;
  std::unique_ptr<WindowFilters> filters;
  CutBuffers buffers;
  std::unique_lock lock(state.mutex);
  for (;;) {
    state.ready.wait(lock, [&state] { return !state.waiting.empty() || state.ended; });
    if (state.failed) return false;
    if (state.waiting.empty()) break;  // ended, every block cut
    std::unique_ptr<State::Block> block = std::move(state.waiting.front());
    state.waiting.pop_front();
    if (filters == nullptr) {
      filters = std::make_unique<WindowFilters>([&state, next = std::size_t{0}]() mutable {
        return next < state.helperFilters.size() ? state.helperFilters[next++]
                                                 : ExtLib::DerivativeFilterHolder();
      });
    }
    SegmentRun& run = state.runs[block->run];
    lock.unlock();
    state.Cut(*block, *filters, buffers, run);
    lock.lock();
    state.spare.push_back(std::move(block));
  }
  out.volumeToBase = state.volumeToBase;
  out.pressureToBase = state.pressureToBase;
  return TakeRuns(state.runs, out);
}

bool FitTangentSegments(TangentSegments&& in, TangentEspvrCache& cache, double& intercept,
                        double& slope, double& rSquared) {
  cache.Reset();
  intercept = slope = rSquared = InvalidNumber();
  // Taken over, so that they are let go on the fitting thread, not by whoever holds `in` after.
  const std::vector<TangentSegment> segments = std::move(in.segments);
  double params[2];
  std::vector<TangentTouch> touches;
  if (segments.size() < 2 || !FitCommonTangentLine(segments, in.start, params, &touches)) {
    cache.MarkFailed();
    return false;
  }
  // The line and the touching points from the stored units into the loops': with
  // P = (Ps + op)·sp and V = (Vs + ov)·sv, Ps = b·Vs + c is P = (sp·b / sv)·V + sp·(c + op − b·ov).
  // Without a conversion (scale 1, offset 0) each is the stored number itself.
  const UnitsConversion& pc = in.pressureToBase;
  const UnitsConversion& vc = in.volumeToBase;
  slope = pc.scale * params[0] / vc.scale;
  intercept = pc.scale * (params[1] + pc.offset - params[0] * vc.offset);
  if (!std::isfinite(slope) || !std::isfinite(intercept)) {
    intercept = slope = InvalidNumber();
    cache.MarkFailed();
    return false;
  }
  std::vector<float> tp, tv;
  for (const TangentTouch& t : touches) {
    tp.push_back(static_cast<float>((t.exactPressure + pc.offset) * pc.scale));
    tv.push_back(static_cast<float>((t.exactVolume + vc.offset) * vc.scale));
  }
  // Touching points that do not spread in volume (identical loops touch the line at one point)
  // leave the line undetermined: any tangent of their common corner fits them. No line then.
  // Touching points of one pressure give their level with r² NaN (LineSums::FitRelation).
  double li, ls, lr2;
  if (!FitLineToFloatPairs(tp, tv, li, ls, lr2)) {
    intercept = slope = InvalidNumber();
    cache.MarkFailed();
    return false;
  }
  rSquared = lr2;
  if (!std::isfinite(lr2)) {
    // The touching points lie at one pressure: the line is their level, as for every relation
    // whose fitted quantity has no spread (the solver's slope there is 0 up to its tolerance).
    slope = ls;
    intercept = li;
  }
  std::vector<std::int32_t> samples;
  for (std::size_t k = 0; k < segments.size(); ++k)
    samples.push_back(in.pmaxSamples[k] + touches[k].offset);
  cache.Store(slope, intercept, rSquared, std::move(in.keys), std::move(tp), std::move(tv),
              std::move(samples));
  return true;
}

bool FitTangentEspvrToLoops(ResultsHost& host, VChanData& loopData, std::int32_t pressureChannel,
                            std::int32_t volumeChannel, double sampleInterval,
                            TangentEspvrCache& cache, double& intercept, double& slope,
                            double& rSquared) {
  TangentSegments segments;
  if (!ReadTangentSegments(host, loopData, pressureChannel, volumeChannel, sampleInterval,
                           segments)) {
    cache.Reset();
    cache.MarkFailed();
    intercept = slope = rSquared = InvalidNumber();
    return false;
  }
  return FitTangentSegments(std::move(segments), cache, intercept, slope, rSquared);
}

}  // namespace Cardyx
