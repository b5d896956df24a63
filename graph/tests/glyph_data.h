// glyph_data.h — glyph and function plot data for the graph tests: vectors of records handed out
// as they are.
#pragma once
#include <vector>

#include "graph/glyph_plot_data.h"

namespace graph_test {

using MGraph1::GlyphKind;
using MGraph1::GlyphRecord;

class Glyphs : public MGraph1::GlyphPlotData {
 public:
  std::vector<GlyphRecord> glyphs;
  bool answer = true;
  bool GetGlyphs(double, double, std::int32_t, std::int32_t* count,
                 const GlyphRecord** out) override {
    *count = static_cast<std::int32_t>(glyphs.size());
    *out = glyphs.data();
    return answer;
  }
};

class Functions : public MGraph1::FunctionGlyphPlotData {
 public:
  std::vector<MGraph1::ExponentialFunctionRecord> exponentials;
  std::vector<MGraph1::PolynomialFunctionRecord> polynomials;
  bool GetGlyphs(double, double, std::int32_t, std::int32_t* count,
                 const GlyphRecord** out) override {
    *count = 0;
    *out = nullptr;
    return false;
  }
  bool GetFunctions(double, double, std::int32_t, std::int32_t* count,
                    const MGraph1::ExponentialFunctionRecord** out) override {
    *count = static_cast<std::int32_t>(exponentials.size());
    *out = exponentials.data();
    return true;
  }
  bool GetFunctions(double, double, std::int32_t, std::int32_t* count,
                    const MGraph1::PolynomialFunctionRecord** out) override {
    *count = static_cast<std::int32_t>(polynomials.size());
    *out = polynomials.data();
    return true;
  }
};

inline GlyphRecord Glyph(GlyphKind kind, double x, double y, COLORREF colour = RGB(0, 0, 0),
                         const char16_t* label = u"", double x2 = 0, double y2 = 0) {
  GlyphRecord g;
  g.kind = kind;
  g.x = x;
  g.y = y;
  g.x2 = x2;
  g.y2 = y2;
  g.colour = colour;
  g.label = label;
  return g;
}

}  // namespace graph_test
