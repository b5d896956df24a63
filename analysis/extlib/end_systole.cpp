/*
 * Finds the end-systolic sample of one pressure-volume loop. The span version with a workspace
 * does the work: first derivative, its extremes, second derivative over a limited range,
 * isovolumic segments, sine fit, then the search for the smallest slope. Each stage feeds the next
 * through the workspace's buffers, and a failing stage ends the run with false before result is
 * written. The deque versions copy their samples into the workspace first, and the versions
 * without a workspace build one for a single call.
 */
#include "analysis/extlib/end_systole.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/extlib/isovolumic_sine.h"
#include "analysis/extlib/sine_fit.h"

namespace Cardyx {

bool ConfigureDerivativeFilter(int window, int order, double sampleInterval,
                               std::span<const float> p, std::vector<float>& series,
                               ExtLib::DerivativeFilterHolder& filter) {
  return ExtLib::Derivative(window, order, sampleInterval, p, series, filter);
}

bool FindEndSystolicPoint(std::span<const float> p, std::span<const float> v, int iMin, double piso,
                          EndSystoleFit& result) {
  const int n = static_cast<int>(p.size());
  if (iMin < 1 || iMin >= n || v.size() < p.size()) return false;
  // The largest volume before iMin and the lowest pressure from iMin on (the first of equals),
  // each kept in a register while searching (NaN never wins, as when read back by index).
  float vref = v[0];
  // A NaN in v[0] stays as vref, because no comparison with it is true; every ratio below is then
  // NaN and the search reports failure.
  for (int i = 1; i < iMin; ++i) {
    if (v[i] > vref) vref = v[i];
  }
  int k = iMin;
  float pLowest = p[iMin];
  for (int i = iMin + 1; i < n; ++i) {
    if (p[i] < pLowest) {
      pLowest = p[i];
      k = i;
    }
  }
  int index = -1;
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < k; ++i) {
    // At the sample that supplied vref, dv is 0 and the ratio is infinite, or NaN when piso equals
    // p[i]; both are skipped. From iMin up to k a volume may exceed vref, so the magnitude is
    // compared. Example: with piso 200 and vref 120, the sample (p 100, v 50) gives 100 / 70 =
    // 1.43 and (110, 60) gives 90 / 60 = 1.5, so the first is kept.
    const float dv = vref - v[i];
    const double r = std::abs((piso - p[i]) / static_cast<double>(dv));
    if (std::isnan(r) || r >= std::numeric_limits<double>::max()) continue;
    if (index < 0 || r < best) {
      best = r;
      index = i;
    }
  }
  if (index < 0) return false;
  result.pes = p[index];
  result.ves = v[index];
  result.piso = piso;
  result.vref = vref;
  result.index = index;
  return true;
}

bool FitSinusoidalEndSystole(std::span<const float> p, std::span<const float> v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter,
                             EndSystoleWorkspace& workspace) {
  try {
    const std::size_t n = p.size();
    if (n < 3 || v.size() < n) return false;
    std::vector<float>& d1 = workspace.d1;
    std::vector<float>& d2 = workspace.d2;
    // The first derivative has to come first: the positions of its extremes set both the window
    // and the range of the second.
    if (!ConfigureDerivativeFilter(FirstDerivativeWindow(n), 1, sampleInterval, p, d1, filter)) {
      return false;
    }
    int iMax = 0, iMin = 0;
    if (!FindFirstDerivativeExtremes(d1, iMax, iMin)) return false;
    // The second derivative only where the landmarks' search reads it (the values there are
    // those of the whole series).
    int first = 0, last = 0;
    // The same iMax + 1 goes to FindIsovolumicSegments below, so that its reads of d2 stay inside
    // the span computed here. The span includes last, hence the + 1 in the count.
    SecondDerivativeSpan(d1, iMax, iMin, iMax + 1, first, last);
    if (!ExtLib::DerivativeRange(SecondDerivativeWindow(iMax, iMin), 2, sampleInterval, p,
                                 static_cast<std::size_t>(first),
                                 static_cast<std::size_t>(last - first + 1), d2, filter)) {
      return false;
    }
    IsovolumicSegments segments;
    if (!FindIsovolumicSegments(p, d1, d2, iMax, iMin, iMax + 1, segments)) return false;
    IsovolumicFitPoints(p, segments, workspace.x, workspace.y);
    const std::array<double, 4> start = IsovolumicSineStart(p, segments);
    std::vector<double>& fitted = workspace.fitted;
    if (!ExtLib::SineFitCmpfit(workspace.y, workspace.x, start, fitted, {}, workspace.fit)) {
      return false;
    }
    // The peak is where the sine equals 1, so only offset and amplitude matter: fitted[0] = 10 and
    // fitted[1] = 90 give 100.
    const double piso = fitted[0] + fitted[1] * std::sin(std::numbers::pi / 2.0);
    return FindEndSystolicPoint(p, v, iMin, piso, result);
  } catch (...) {
    return false;
  }
}

bool FitSinusoidalEndSystole(const std::deque<float>& p, const std::deque<float>& v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter,
                             EndSystoleWorkspace& workspace) {
  try {
    // A deque is not contiguous and cannot be viewed as a span. The inner call reads these two
    // copies while it fills the workspace's other buffers, so p and v must not serve as scratch
    // there.
    workspace.p.assign(p.begin(), p.end());
    workspace.v.assign(v.begin(), v.end());
    return FitSinusoidalEndSystole(workspace.p, workspace.v, sampleInterval, result, filter,
                                   workspace);
  } catch (...) {
    return false;
  }
}

bool FitSinusoidalEndSystole(std::span<const float> p, std::span<const float> v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter) {
  EndSystoleWorkspace workspace;
  return FitSinusoidalEndSystole(p, v, sampleInterval, result, filter, workspace);
}

bool FitSinusoidalEndSystole(const std::deque<float>& p, const std::deque<float>& v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter) {
  EndSystoleWorkspace workspace;
  return FitSinusoidalEndSystole(p, v, sampleInterval, result, filter, workspace);
}

}  // namespace Cardyx
