/*
 * Takes a beat through first derivative, second derivative, segment search and sine fit, returning
 * as soon as the requested output exists. Types 0 to 2 therefore succeed on beats whose fit would
 * fail. The output starts as NaN and the later types overwrite only their span, so untouched
 * samples stay NaN.
 */
#include "analysis/extlib/beat_sine_fit.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/extlib/curve_fit.h"
#include "analysis/extlib/isovolumic_sine.h"
#include "analysis/extlib/sine_fit.h"

namespace Cardyx {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

int Fail(std::size_t n, std::vector<float>& output) {
  // Refilling the whole output also wipes values written before the failure.
  output.assign(n, kNaN);
  return 1;
}

}  // namespace

int BeatSineFit(std::span<const float> p, ExtLib::DerivativeFilterHolder& filter,
                double sampleInterval, std::vector<float>& output, int outputType) {
  const std::size_t n = p.size();
  try {
    output.assign(n, kNaN);
    if (n < 3) return Fail(n, output);
    std::vector<float> d1, d2;
    if (!ExtLib::Derivative(FirstDerivativeWindow(n), 1, sampleInterval, p, d1, filter)) {
      return Fail(n, output);
    }
    if (outputType == 0) {
      output = d1;
      return 0;
    }
    int iMax = 0, iMin = 0;
    if (!FindFirstDerivativeExtremes(d1, iMax, iMin)) return Fail(n, output);
    // The window depends on iMax and iMin, so the extremes must be found first, and type 1 fails
    // on a beat without them although type 0 succeeds.
    if (!ExtLib::Derivative(SecondDerivativeWindow(iMax, iMin), 2, sampleInterval, p, d2, filter)) {
      return Fail(n, output);
    }
    if (outputType == 1) {
      output = d2;
      return 0;
    }
    IsovolumicSegments s;
    if (!FindIsovolumicSegments(p, d1, d2, iMax, iMin, iMax, s)) return Fail(n, output);
    if (outputType == 2) {
      for (int i = s.contractionStart; i <= s.contractionEnd; ++i) output[i] = p[i];
      for (int i = s.fitStart2; i <= s.fitEnd2; ++i) output[i] = p[i];
      return 0;
    }

    std::vector<double> x, y;
    IsovolumicFitPoints(p, s, x, y);
    const std::array<double, 4> start = IsovolumicSineStart(p, s);
    std::vector<double> r;
    // Type 6 asks for r², so a fit whose statistics cannot be formed counts as failed.
    double rSquared = 0.0;
    const bool fitted = outputType == 6
                            ? ExtLib::FitModel(ExtLib::SineFunc(), 4, y, x, r, &rSquared, start)
                            : ExtLib::SineFitCmpfit(y, x, start, r, 0);
    // The wave below reads r[0] to r[3].
    if (!fitted || r.size() != 4) return Fail(n, output);

    const auto wave = [&r](int i) {
      // The angle runs over the sample index, not seconds; sampleInterval affects only the
      // derivatives. With r = {50, 40, 0.02, -1.2}, sample 60 has angle 0 and yields 50.
      return static_cast<float>(r[1] * std::sin(r[2] * i + r[3]) + r[0]);
    };
    switch (outputType) {
      case 4:
      case 6:
        for (int i = s.contractionStart; i <= s.fitEnd2; ++i) output[i] = wave(i);
        break;
      case 3:
        for (int i = s.contractionStart; i <= s.contractionEnd; ++i) output[i] = wave(i);
        for (int i = s.fitStart2; i <= s.fitEnd2; ++i) output[i] = wave(i);
        break;
      // The start curve is reached only after a successful fit, though it uses none of the fitted
      // values. start[0] serves as both offset and amplitude: with 50, index 0 gives 50 ·
      // sin(−0.4π) + 50, about 2.4.
      case 5:
        for (int i = s.contractionStart; i <= s.fitEnd2; ++i) {
          output[i] = static_cast<float>(
              start[0] * std::sin(start[2] * i - 0.4 * std::numbers::pi) + start[0]);
        }
        break;
      default:
        output.assign(n, 0.0f);
        break;
    }
    return 0;
  } catch (...) {
    return Fail(n, output);
  }
}

}  // namespace Cardyx
