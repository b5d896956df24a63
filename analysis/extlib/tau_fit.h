// tau_fit.h — the time constant of isovolumic relaxation, Tau.
//
// Method: the relaxation window starts at the most negative dP/dt (central differences) and
// runs while the pressure stays positive and keeps falling. The window's pressures, against
// time in seconds from the window's start, are fitted with one of three relaxation models
// (fit_models.h) by FitModel with the coefficient of determination requested:
//   type 0, Weiss: P = c · exp(k t), Tau = −1000 / k;
//   type 1, Glantz: P = A · exp(k t) + B, Tau = −1000 / k;
//   type 2, logistic: P = A / (1 + exp(k t)) + B, Tau = 1000 / k;
//   type 3 (or any other): no Tau.
// Tau is in milliseconds. A window of fewer than 3 samples, a failed fit or an unknown type
// gives InvalidNumber() (special_numbers.h).
#pragma once

#include <deque>
#include <span>
#include <vector>

#include "foundation/special_numbers.h"

namespace Cardyx {

enum TauType : int { kTauWeiss = 0, kTauGlantz = 1, kTauLogistic = 2, kTauNone = 3 };

// Central differences of x taken sampleInterval seconds apart, in x's unit per second:
// one-sided at both ends, (x[i+1] − x[i−1]) / (2 Δt) inside. The differences are formed in
// float and divided in double. y is empty for fewer than 2 samples.
void CentralDifferences(std::span<const float> x, double sampleInterval, std::vector<float>& y);

// The relaxation window of p, [first, end): from the first most negative central difference
// (the first difference is never replaced by a NaN's; NaN never chosen) while the pressure stays
// positive and its central difference negative. Empty (0, 0) for fewer than 2 samples.
struct RelaxationWindow {
  std::size_t first = 0, end = 0;
};
RelaxationWindow FindRelaxationWindow(std::span<const float> p, double sampleInterval);

// Tau of the loop pressure p (index 0 at the loop's start), in milliseconds.
double ComputeTau(int tauType, std::span<const float> p, double sampleInterval);
double ComputeTau(int tauType, const std::deque<float>& p, double sampleInterval);

}  // namespace Cardyx
