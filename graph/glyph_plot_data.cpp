#include "graph/glyph_plot_data.h"

#include <cmath>
#include <limits>

namespace MGraph1 {
namespace {

template <class Record>
bool NoFunctions(std::int32_t* count, const Record** functions) {
  if (count != nullptr) *count = 0;
  if (functions != nullptr) *functions = nullptr;
  return false;
}

}  // namespace

double ExponentialParameters::Evaluate(double x) const { return a * std::exp(b * x); }

double PolynomialParameters::Evaluate(double x) const {
  if (coefficients.empty()) return std::numeric_limits<double>::quiet_NaN();
  double y = coefficients[0];
  double power = x;  // x, then x² k, x³ k², …
  for (std::size_t i = 1; i < coefficients.size(); ++i) {
    y += coefficients[i] * power;
    power *= x * powerFactor;
  }
  return y;
}

bool FunctionGlyphPlotData::GetFunctions(double, double, std::int32_t, std::int32_t* count,
                                         const ExponentialFunctionRecord** functions) {
  return NoFunctions(count, functions);
}

bool FunctionGlyphPlotData::GetFunctions(double, double, std::int32_t, std::int32_t* count,
                                         const PolynomialFunctionRecord** functions) {
  return NoFunctions(count, functions);
}

}  // namespace MGraph1
