// tangent_espvr.h — the common tangent line of the end-systolic corners of several loops.
//
// Method: each loop contributes a segment, its smoothed pressure and volume samples from the
// loop's Pmax sample on, cut where the pressure falls below 60 % of the pressure at the corner.
// A line P = b·V + c is moved (Levenberg–Marquardt, cmpfit-style solver with bounds support) so
// that on every segment the point whose local slope (ΔP/ΔV between neighbours) is closest to b
// lies on the line: one residual per segment, the distance P − (b·V + c) of that point,
// interpolated between the chosen sample and the one before it to where the distance changes
// sign. The touching point of each segment is the loop's tangent end-systolic point.
// The fit itself is CardyxData::FitTangentEspvr (cached per analysis); these are its parts.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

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
  double residual = 0;
};
TangentTouch TouchSegment(const TangentSegment& segment, double slope, double intercept);

// Residuals of the solver: residuals[i] = touching P − (b·V + c) of segment i.
void TangentResiduals(std::span<const TangentSegment> segments, double slope, double intercept,
                      double* residuals);

// Runs the two-parameter solver from start = {slope, intercept}. True when the solver reports a
// fit; params then holds {slope, intercept} and, when touches is given, it receives one entry
// per segment at the final parameters. False for a non-finite start or a failed solver.
bool FitCommonTangentLine(std::span<const TangentSegment> segments, const double start[2],
                          double params[2], std::vector<TangentTouch>* touches);

// Least-squares line y = slope·x + intercept over the pairs with finite values. False (outputs
// untouched) for fewer than 2 pairs or |Sxx|, |Syy| not above 2^-52.
bool FitLineToFloatPairs(std::span<const float> y, std::span<const float> x, double& intercept,
                         double& slope, double& rSquared);

}  // namespace Cardyx
