// glyph_plot_data.h — plot data of glyphs (marker arrows and reference lines with labels) and of
// fitted functions, which the glyph and function plotters draw.
//
// The arrays a data object delivers stay owned by it and valid until the plotter's draw returns.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/qor_string.h"
#include "graph/plot_data.h"

namespace MGraph1 {

enum class GlyphKind : std::int32_t {
  kMarkerArrow = 0,        // a marker arrow at x on the top edge
  kHorizontalLine = 1,     // across the plot at y
  kVerticalLine = 2,       // across the plot at x
  kHorizontalSegment = 4,  // from x to the second x at y
  kLine = 5,               // from (x, y) to (second x, second y)
};

struct GlyphRecord {
  double x = 0.0;
  double y = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  GlyphKind kind = GlyphKind::kMarkerArrow;
  COLORREF colour = 0;
  Qor::String label;
  bool legendSample = false;  // a short line sample before the label of a kLine glyph
};

// Bits of FunctionRecord::flags.
inline constexpr std::uint32_t kFunctionHasMinimumX = 0x80000000u;
inline constexpr std::uint32_t kFunctionHasMaximumX = 0x40000000u;

// y = a * exp(b * x).
struct ExponentialParameters {
  double a = 0.0;
  double b = 0.0;
  double Evaluate(double x) const;
};

// y = c0 + c1 x + c2 k x² + … + cn k^(n-1) xⁿ: each further power is multiplied by x k. Without
// coefficients there is no function (Evaluate gives NaN).
struct PolynomialParameters {
  std::vector<double> coefficients;
  double powerFactor = 1.0;
  double Evaluate(double x) const;
};

// A fitted function to draw, with the parameters of one policy's layout.
template <class Parameters>
struct FunctionRecord {
  COLORREF colour = 0;
  Qor::String label;  // drawn when not empty
  bool legendSample = false;
  std::uint32_t flags = 0;  // kFunctionHasMinimumX, kFunctionHasMaximumX
  double minimumX = 0.0;
  double maximumX = 0.0;
  Parameters parameters;
};
using ExponentialFunctionRecord = FunctionRecord<ExponentialParameters>;
using PolynomialFunctionRecord = FunctionRecord<PolynomialParameters>;

class GlyphPlotData : public PlotDataBase {
 public:
  // Supplied by the owner: the glyphs of the series for the x interval. False draws nothing.
  virtual bool GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId,
                         std::int32_t* count, const GlyphRecord** glyphs) = 0;
};

class FunctionGlyphPlotData : public GlyphPlotData {
 public:
  // The functions of the series in one policy's layout; a plotter reads only its policy's. By
  // default: count 0, no array, false.
  virtual bool GetFunctions(double xMinimum, double xMaximum, std::int32_t seriesId,
                            std::int32_t* count, const ExponentialFunctionRecord** functions);
  virtual bool GetFunctions(double xMinimum, double xMaximum, std::int32_t seriesId,
                            std::int32_t* count, const PolynomialFunctionRecord** functions);
};

}  // namespace MGraph1
