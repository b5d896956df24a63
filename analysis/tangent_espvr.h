// tangent_espvr.h — the common tangent line of the end-systolic corners of several loops.
//
// Method: each loop contributes a segment, its smoothed pressure and volume samples from the
// loop's Pmax sample on, cut where the pressure falls below 60 % of the pressure at the corner.
// A line P = b·V + c is moved (Levenberg–Marquardt: a fast pass with exact derivatives, the
// general bounded solver when it finds no line) so that on every segment the point whose local
// slope (ΔP/ΔV between neighbours) is closest to b lies on the line: one residual per segment, the
// distance P − (b·V + c) of that point, interpolated between the chosen sample and the one before
// it to where the distance changes sign. The touching point of each segment is the loop's tangent
// end-systolic point. FitTangentEspvrToLoops reads the segments of the analysed loops and fits the
// line; the results model keeps the outcome in a TangentEspvrCache until the loops or the relations
// change.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "analysis/results_host.h"
#include "foundation/special_numbers.h"

namespace Qor {
class WorkerPool;
}

namespace Cardyx {

struct TangentSegment {
  std::vector<float> pressures;
  std::vector<float> volumes;
  std::int32_t loopIndex = -1;
};

// Where a segment touches the line b·V + c: the touching point and its offset d − 1 (d the index
// of the sample whose slope towards the one before is closest to b; d = 0 when the segment has
// one sample or no volume change).
struct TangentTouch {
  float pressure = 0;
  float volume = 0;
  std::int32_t offset = -1;
  // The touching point before its rounding to float (the results model takes it into the loops'
  // units from these).
  double exactVolume = 0, exactPressure = 0;
  double residual = 0;  // of the touching point rounded to float
  // The same distance before the rounding: what the solver drives to zero, free of the floats'
  // rounding steps (which would swamp its difference quotients).
  double exactResidual = 0;
  // The derivatives of exactResidual by the line's slope and intercept, the chosen pair held (the
  // residual is smooth between the lines where the chosen pair changes). With e and e' the
  // distances P − (b·V + c) of the samples d − 1 and d on the same side of the line the
  // interpolated point's distance is 2·e·e' / (e + e'); on opposite sides it is 0 whatever the
  // line, so both derivatives are 0; without interpolation it is e', with −V and −1.
  double slopeDerivative = 0;
  double interceptDerivative = 0;
};
TangentTouch TouchSegment(const TangentSegment& segment, double slope, double intercept);

// The samples as TangentSlopes sees them: V' = (V − v0) / vs and P' = (P − p0) / ps, each
// rounded to a float (by default the samples themselves).
struct TangentSampleScale {
  double v0 = 0, p0 = 0, vs = 1, ps = 1;
};

// What the segments' touching points need apart from the line, computed once per fit: for each
// segment the samples j = 1 … n−1 whose local slope (Pj − Pj−1) / (Vj − Vj−1) is finite (a
// volume change, no NaN), ordered by that slope and then by j (a slope is recomputed from the
// segment's samples when compared, the same double every time). The sample whose slope is
// closest to b is then found by a search instead of a scan of the segment, with the same
// choice: the smallest j of the smallest |slope − b| (computed as the same doubles), none when
// that is not below the largest double. Each segment's search starts where its previous one
// ended, since the solver moves b a little at a time. The samples are copied in, side by side
// (a sample's volume and pressure and the sample before it in one cache line), each channel
// mapped as `scale` says; the segments need not outlive the object.
// With a worker pool the ordering and the residuals are shared out over its threads by ranges of
// segments: each segment's entries, residual and search place depend on that segment alone, so
// the results are the same bytes whatever the threads.
class TangentSlopes {
 public:
  explicit TangentSlopes(std::span<const TangentSegment> segments, Qor::WorkerPool* pool = nullptr,
                         const TangentSampleScale& scale = {});
  // d of segment `index` for the line's slope b: the chosen j, or 0 when no slope is chosen.
  std::size_t Closest(std::size_t index, double b);
  // TouchSegment of segment `index` (of its samples as scaled). While b stays between the two
  // slopes around the last search's place it is answered from a copy of those entries and their
  // samples (kept four segments to a block, read in order), without the segment's own samples.
  TangentTouch Touch(std::size_t index, double b, double c);
  // residuals[i] = Touch(i, b, c).exactResidual for every segment i. The segments answered from
  // their kept entries are computed four at a time where the processor has AVX2, with the same
  // operations in the same order: the same doubles.
  void Residuals(double b, double c, double* residuals, Qor::WorkerPool* pool = nullptr);
  // The same residuals and their derivatives by b (dSlope[i]) and by c (dIntercept[i]): Touch's
  // slopeDerivative and interceptDerivative.
  void Derivatives(double b, double c, double* residuals, double* dSlope, double* dIntercept,
                   Qor::WorkerPool* pool = nullptr);

 private:
  struct Range {
    std::size_t begin, end;  // the segment's entries of its order array
    std::size_t place;       // where its last search ended
    std::size_t first;       // its first sample in samples_
    std::size_t count;       // its samples
  };
  // Touch by a search of the segment's ordered slopes (Closest).
  TangentTouch Search(std::size_t index, double b, double c);
  // Asks the processor for the memory a Search of segment `index` will read.
  void Prefetch(std::size_t index) const;
  // Touch from the kept entries, when b is still between them and no run of equal distances
  // reaches beyond them; false otherwise.
  bool TouchNear(std::size_t index, double b, double c, TangentTouch& touch) const;
  // The residuals of segments first … last − 1 and, with kDerivatives, their derivatives.
  template <bool kDerivatives>
  void ResidualsOf(std::size_t first, std::size_t last, double b, double c, double* residuals,
                   double* dSlope, double* dIntercept);
  void Remember(std::size_t index, std::size_t p);
  // The entries of segment `index`: j by (slope, j), in the narrowest of three arrays that
  // holds the segment's sample numbers (a quarter of the memory for the usual segments of tens
  // of samples): 8 bits up to 256 samples, 16 bits up to 65 536, else 32.
  enum class Width : unsigned char { k8, k16, k32 };
  Width WidthOf(std::size_t index) const {
    const std::size_t n = ranges_[index].count;
    // j < n: n samples number within 0 … n − 1.
    if (n <= (std::size_t{1} << 8)) return Width::k8;
    return n <= (std::size_t{1} << 16) ? Width::k16 : Width::k32;
  }
  // f(order) with the order array of segment `index`'s width (its entries start at
  // ranges_[index].begin).
  template <class F>
  decltype(auto) WithOrder(std::size_t index, F&& f) const {
    switch (WidthOf(index)) {
      case Width::k8:
        return f(order8_.get());
      case Width::k16:
        return f(order16_.get());
      case Width::k32:
        break;
    }
    return f(order32_.get());
  }
  template <class Index>
  std::size_t ClosestIn(const Index* order, std::size_t index, double b);
  std::size_t Entry(std::size_t index, std::size_t k) const;
  // Sample j of segment `index`: its volume at [0] and pressure at [1]; the sample before at
  // [-2] and [-1].
  const float* Sample(std::size_t index, std::size_t j) const {
    return samples_.get() + 2 * (ranges_[index].first + j);
  }
  // Written once, in full, when made: taken without being cleared first.
  std::unique_ptr<float[]> samples_;          // volume, pressure; segment after segment
  std::unique_ptr<std::uint8_t[]> order8_;    // segment after segment
  std::unique_ptr<std::uint16_t[]> order16_;  // segment after segment
  std::unique_ptr<std::uint32_t[]> order32_;  // segment after segment
  std::vector<Range> ranges_;                 // one per segment
  // For four segments side by side (lanes): the slopes of the entries p − 2 … p + 1 around each
  // one's last search's place p (for an entry that does not exist −∞ at p − 1, +∞ at p, NaN at
  // p − 2 and p + 1; all NaN before the first search), and of the entries p − 1 and p (m = 0, 1)
  // the sample j and the samples j and j − 1 (unset when the entry does not exist). What one
  // evaluation reads of four segments is one block, and a search rewrites one block.
  struct NearBlock {
    double slope[4][4];
    std::uint32_t j[2][4];
    float v[2][4], p[2][4], vBefore[2][4], pBefore[2][4];
  };
  std::vector<NearBlock> near_;  // segment i in block i / 4, lane i % 4
};
TangentTouch TouchSegment(const TangentSegment& segment, TangentSlopes& slopes, std::size_t index,
                          double slope, double intercept);

// The segments handed to a thread at a time when the slopes' work is shared out.
inline constexpr std::size_t kTangentSegmentsPerTask = 512;
// The threads a fit of `segments` segments uses: 1 below kTangentParallelSegments (an evaluation
// then takes some 50 microseconds on one thread, about what waking a worker costs: a second
// thread saves no time and costs processor time), else the idle processors of the affinity
// mask, at most 4.
inline constexpr std::size_t kTangentParallelSegments = 16384;
unsigned TangentFitThreads(std::size_t segments);

// Residuals of the solver: residuals[i] = touching P − (b·V + c) of segment i.
void TangentResiduals(std::span<const TangentSegment> segments, double slope, double intercept,
                      double* residuals);

// Which solver FitCommonTangentLine runs: the fast pass (a dense Levenberg–Marquardt over the
// two parameters with the residuals' exact derivatives) and, when it finds no line, the general
// bounded solver (derivative by the slope from differences); or one of them alone (comparisons).
enum class TangentSolver { kFastFirst, kFast, kGeneral };

// Runs the two-parameter solver from start = {slope, intercept}. The solver works on the
// samples and the line mapped onto numbers of order one (each channel less the middle of its
// samples, over their span), so the line found is the same, after the unit factors, in whatever
// units the segments are given. True when the solver converges; params then holds {slope,
// intercept} and, when touches is given, it receives one entry per segment at the final
// parameters. False (params untouched) for a non-finite start, a failed solver, or a solver
// that reaches `maxIterations` without converging (the fast pass then hands over to the general
// solver, from the same start). `evaluations`, when given, receives how many times the solvers
// evaluated the residuals (a point asked for again straight after is answered from the last
// evaluation and not counted). From the far start the fit takes (a thousand times the first
// segment's slope) the general solver's touching points move a little with each step:
// noise-free loops take it some 250 iterations, hence a limit above cmpfit's customary 200.
// The fast pass stops when its step falls below kTangentStepTolerance of the parameters (mapped
// as above). `threads` is the threads that compute the residuals (0: TangentFitThreads); the
// outcome is the same for any number.
inline constexpr int kTangentFitIterations = 1000;
inline constexpr double kTangentStepTolerance = 1e-10;
bool FitCommonTangentLine(std::span<const TangentSegment> segments, const double start[2],
                          double params[2], std::vector<TangentTouch>* touches,
                          int* evaluations = nullptr, int maxIterations = kTangentFitIterations,
                          unsigned threads = 0, TangentSolver solver = TangentSolver::kFastFirst);

// Least-squares line y = slope·x + intercept over the pairs with finite values. False (outputs
// untouched) for fewer than 2 pairs or x without spread at the data's scale; y without spread
// gives the level line with r² NaN (LineSums::FitRelation).
bool FitLineToFloatPairs(std::span<const float> y, std::span<const float> x, double& intercept,
                         double& slope, double& rSquared);

// The outcome of one tangent fit: the line, its r² (the straight line through the touching
// points) and each fitted loop's tangent end-systolic point, by {record, first sample}.
class TangentEspvrCache {
 public:
  struct Key {
    std::int32_t record;
    std::int32_t firstSample;
    auto operator<=>(const Key&) const = default;
  };

  // Forgets the outcome: not done, r² InvalidNumber().
  void Reset();
  bool Done() const { return done_; }
  // A fit was tried and gave no line.
  void MarkFailed() { done_ = true; }
  // A fit gave the line; keys in loop order, with the touching points and their absolute samples.
  void Store(double slope, double intercept, double rSquared, std::vector<Key> keys,
             std::vector<float> pressures, std::vector<float> volumes,
             std::vector<std::int32_t> samples);
  // The cached line (call only when Done()): r² always; the slope and intercept, or
  // InvalidNumber() for both and false when the fit gave no line.
  bool Line(double& intercept, double& slope, double& rSquared) const;
  // The tangent end-systolic point of a loop: its absolute sample, volume and pressure; -1
  // (outputs untouched) when the loop has none.
  std::int32_t Point(std::int32_t record, std::int32_t firstSample, float& volume,
                     float& pressure) const;

 private:
  std::vector<float> pressures_, volumes_;
  std::vector<Key> keys_;
  std::vector<std::int32_t> samples_;
  std::vector<double> coefficients_;  // slope, intercept
  double rSquared_ = InvalidNumber();
  bool done_ = false;
};

class VChanData;

// The host filters a fit over loops keeps, one per smoothing window.
inline constexpr std::size_t kTangentFilterWindows = 16;

// Fits the tangent ESPVR to the computed loops (status 0) of `loops`, reading each loop's samples
// from Pmax on through `host` (channels by index; smoothed as stored with the host's derivative
// filter at `sampleInterval` seconds, a filter per window up to kTangentFilterWindows; fitted
// there and taken into the loops' base units with the host's StoredToBase):
// the line and the touching points are in the units of the loop values. It stores the outcome in
// `cache` (reset first; always done afterwards). True with the line and its r² when at least two
// loops give a segment, the solver converges and the touching points determine a line of their
// own (FitLineToFloatPairs, whose r² is the fit's: identical loops touch at one point and leave
// the line undetermined; touching points at one pressure give their level, slope 0, r² NaN);
// false (outputs InvalidNumber()) otherwise, also when the host gives no sample reader.
// The segments FitTangentEspvrToLoops reads, with what the fit needs besides them: the loops'
// keys and Pmax samples in segment order and the solver's start.
// The segments hold the channels' samples as stored (smoothed), and the start is a line in those
// units: the line is fitted there and only then taken into the loops' units by the channels'
// conversions (base = (stored + offset) · scale). A channel shown in another unit, the same stored
// samples under another conversion, so gives the same fit, its samples not rounded again, and a
// line that differs only by the unit factor.
struct TangentSegments {
  std::vector<TangentSegment> segments;
  std::vector<TangentEspvrCache::Key> keys;
  std::vector<std::int32_t> pmaxSamples;
  double start[2] = {0, 0};
  UnitsConversion volumeToBase, pressureToBase;
};
// FitTangentEspvrToLoops in two parts: the segments read through the host and the loops (on the
// thread that may use them), false when the host gives no sample reader or fewer than two loops
// give a segment; then the line fitted from them, touching nothing else (any thread), its outcome
// stored in `cache` as FitTangentEspvrToLoops stores it (the segments taken out of `in` and let go
// there).
bool ReadTangentSegments(ResultsHost& host, VChanData& loops, std::int32_t pressureChannel,
                         std::int32_t volumeChannel, double sampleInterval, TangentSegments& out);
// ReadTangentSegments shared with one other thread. Read, on the thread that may use the host,
// reads the loops' samples through it in blocks, handing them over as it goes, and smooths and
// cuts a block itself only when more than two wait; Cut, on one other thread at the same time,
// smooths and cuts the blocks as they come and, once Read has ended, gives the segments, start
// and conversions ReadTangentSegments gives (the same filters' numbers, in the same order). Read
// is false when the host gives no sample reader, and Cut is then false too; Cut is also false for
// fewer than two segments, or when Read ended by an exception. Read is called once, Cut once.
class TangentSegmentReader {
 public:
  // Blocks of at least `blockSamples` samples of each channel (the last one excepted).
  explicit TangentSegmentReader(std::size_t blockSamples = std::size_t{1} << 14);
  ~TangentSegmentReader();
  TangentSegmentReader(const TangentSegmentReader&) = delete;
  TangentSegmentReader& operator=(const TangentSegmentReader&) = delete;

  bool Read(ResultsHost& host, VChanData& loops, std::int32_t pressureChannel,
            std::int32_t volumeChannel, double sampleInterval);
  bool Cut(TangentSegments& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
bool FitTangentSegments(TangentSegments&& in, TangentEspvrCache& cache, double& intercept,
                        double& slope, double& rSquared);

bool FitTangentEspvrToLoops(ResultsHost& host, VChanData& loops, std::int32_t pressureChannel,
                            std::int32_t volumeChannel, double sampleInterval,
                            TangentEspvrCache& cache, double& intercept, double& slope,
                            double& rSquared);

}  // namespace Cardyx
