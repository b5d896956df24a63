// glyph_plotter.h — plotters of what a view computes rather than raw points: glyphs (marker
// arrows on the top edge, horizontal, vertical and sloped reference lines with labels) and fitted
// curves y = f(x) sampled once per pixel column, for an exponential or a polynomial function.
//
// Pixel mapping as for the XY plotters: px = (x + x offset) × x scale + plot left, py likewise
// with y and plot top. A draw selects the stock black pen and brush, the plotter's raster
// operation and the WINDING fill mode, draws with a pen of the plotter's style and width that
// starts in colour 0x00FFFF00 and is replaced only when a glyph's or function's colour differs,
// and restores the DC's pen, brush, font, text alignment, raster operation and fill mode; every
// GDI object it created is deleted before it returns. A plotter without data, with data of
// another class, or whose data declines draws nothing.
//
// Labels use the dialog font (CreateDialogFontHandle): 9 points for horizontal and vertical
// lines, 10 points for sloped lines and curves, at the resolution of the attribute DC when given.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph/glyph_plot_data.h"
#include "graph/plotter.h"

namespace MGraph1 {

// A clipping section opened on a device context. With `saved`, the DC's state was saved when the
// section was opened (SaveDC) and closing it restores that state; otherwise closing it removes
// the clip region.
struct ClipGuard {
  HDC dc = nullptr;
  bool saved = false;
};
// Clips `dc` to `rect`. When the DC already had a clip region, its state is saved first so that
// closing the section gives that region back.
ClipGuard ClipToRect(HDC dc, const RECT& rect);
// Ends a clipping section: RestoreDC(dc, -1) when the state was saved, else SelectClipRgn(dc,
// none).
void RestoreClipRegion(const ClipGuard& guard);

// The equations (left-aligned labels of sloped lines and curves) of one graph, set together so that
// each stays whole and none is lost to another's room. Each equation is drawn at the largest size
// from 10 points down to 6 that fits its line's width, else at 6 points on two lines (broken at a
// space between terms, never within a number), else replaced by a note, its relation's name and
// "equation left out" (or "left out" where that is too wide; on two lines where one is too wide).
// The labels stand one under the other at their own offsets; one that would end below the plot's
// bottom moves up, but never above the end of the label before it. Every equation first gets the
// form that takes the fewest rows; then, from the top, each gets the best form that still leaves
// the rest theirs, so a second line of one equation never takes the row another's note needs.
// The boxes together cover at most a third of the plot's area (SetCoveredShare): beyond it the
// largest takes its next smaller form (a smaller size, then its note) until they are within it, so
// that the data they stand on stay in sight; notes still over it give way to one note for them all.
// Where the plot holds not even that, one note stands for them all ("ESPVR, EDPVR: equations left
// out", or "…: left out", on one line or two); where not even that fits, none is drawn, nor where
// it covers more than the share and hides data wherever it stands. A note stands where it hides
// the fewest data pixels (its own place or a corner), or is left to the owner (SetNotesElsewhere).
// Each label stands on a box of white a pixel wider than its text on every side, so that it reads
// over the data drawn before it.
class EquationSetter {
 public:
  struct Request {
    RECT plot{0, 0, 0, 0};
    Qor::String text;
    bool legendSample = false;
    int x = 0;  // the left of the legend sample, or of the text without one
    int y = 0;  // the top of the label at its own offset
    COLORREF colour = 0;
    std::int32_t penStyle = 0;
    int penWidth = 1;
    std::int32_t rop2 = R2_COPYPEN;
  };
  // The part of the plot's area the boxes may cover together: at most one `denominator`th (3
  // unless set; 1 lets them cover the whole plot).
  void SetCoveredShare(int denominator) { shareDenominator_ = std::max(denominator, 1); }
  // A note carries no value: set, the notes are not drawn on the plot but left to the graph's
  // owner to say (Draw then returns false); unset, each note stands where it hides the fewest
  // pixels of the data already drawn: its own place or a corner of the plot.
  void SetNotesElsewhere(bool elsewhere) { notesElsewhere_ = elsewhere; }
  // How many equations the last Draw left out unsaid on the plot.
  int LeftOutUnsaid() const { return leftOutUnsaid_; }
  void Add(Request request) { requests_.push_back(std::move(request)); }
  // Sets and draws every equation added on `dc` (its fonts at the resolution of `attribute` when
  // given) within the plot of the first, then forgets them. False when equations were added and
  // the plot held not even a note for them: they are left out without a word here, and the
  // graph's owner may say so elsewhere.
  bool Draw(HDC dc, HDC attribute);

 private:
  std::vector<Request> requests_;
  int shareDenominator_ = 3;
  bool notesElsewhere_ = false;
  int leftOutUnsaid_ = 0;
};

class GlyphPlotter : public Plotter {
 public:
  GlyphPlotter() = default;

  // Copy a valid plotter interval that differs from the data's into the glyph data and mark it
  // changed, as the XY plotters do.
  void OnXIntervalChanged(double minimum, double maximum) override;
  void OnYIntervalChanged(double minimum, double maximum) override;
  bool IsStale() const override { return true; }

  // Draws the glyphs with their labels; with the labels deferred (a graph drawing every plotter,
  // Graph2DDrawer), the labels of sloped lines and curves (the equations) are left for
  // OnDrawLabels, which the graph calls once every plotter has drawn its data.
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
  void OnDrawLabels(HDC target, HDC attribute, RECT plot, RECT client) override;
  void DeferLabels(bool defer) override { deferLabels_ = defer; }
  void ShareEquations(EquationSetter* setter) override { equations_ = setter; }
  EquationSetter* SharedEquations() const { return equations_; }

  void SetRasterOperation(std::int32_t rop2) { rop2_ = rop2; }
  std::int32_t RasterOperation() const { return rop2_; }
  // The text alignment of sloped-line and curve labels; unset: TA_LEFT | TA_TOP.
  void SetLabelAlignment(std::int32_t align) {
    labelAlign_ = align;
    useLabelAlign_ = true;
  }
  void ClearLabelAlignment() { useLabelAlign_ = false; }
  // Where sloped-line and curve labels start: y offset from the plot's top in points, x offset
  // from its left in pixels.
  void SetLabelOffset(std::int32_t yPoints, std::int32_t xPixels) {
    labelYPoints_ = yPoints;
    labelXPixels_ = xPixels;
  }
  std::int32_t LabelYOffsetPoints() const { return labelYPoints_; }
  std::int32_t LabelXOffsetPixels() const { return labelXPixels_; }
  std::int32_t LabelAlignment() const { return useLabelAlign_ ? labelAlign_ : TA_LEFT | TA_TOP; }

 protected:
  // One draw: pass 0 everything, 1 the data without the equations, 2 the equations alone.
  virtual void DrawPass(HDC target, HDC attribute, const RECT& plot, int pass);

 private:
  bool deferLabels_ = false;
  EquationSetter* equations_ = nullptr;
  std::int32_t rop2_ = R2_COPYPEN;
  std::int32_t labelAlign_ = 0;
  bool useLabelAlign_ = false;
  std::int32_t labelYPoints_ = 0;
  std::int32_t labelXPixels_ = 0;
};

// y = A · exp(B · x), from ExponentialFunctionRecord.
struct ExponentialFunctionPolicy {
  using Record = ExponentialFunctionRecord;
  static bool HasFunction(const Record&) { return true; }
  static double Evaluate(const Record& record, double x) { return record.parameters.Evaluate(x); }
};
// The polynomial of PolynomialFunctionRecord; a record without coefficients draws nothing.
struct PolynomialFunctionPolicy {
  using Record = PolynomialFunctionRecord;
  static bool HasFunction(const Record& record) { return !record.parameters.coefficients.empty(); }
  static double Evaluate(const Record& record, double x) { return record.parameters.Evaluate(x); }
};

// The curve drawing shared by the function plotters of every policy.
//
// Per function: the x interval is the plotter's, narrowed to the record's minimum and maximum x
// when given; the plot's columns are split into chunks of at most kCurveChunk columns, each drawn
// with one PolyPolyline of two-point segments. A point at or below the top edge ends a segment
// from the last point kept; a point above the top edge or with a NaN value is dropped. Pixel rows
// are clamped to [top − kCurveMargin, bottom + kCurveMargin] (columns likewise) before they are
// converted, so a curve far outside the plot still clips correctly. Drawing is clipped to the
// plot rectangle; the label follows (after its legend sample when asked).
class FunctionGlyphPlotterBase : public GlyphPlotter {
 public:
  static constexpr int kCurveChunk = 512;        // columns per PolyPolyline
  static constexpr double kCurveMargin = 32768;  // pixels beyond the plot a point may lie

  // The function as the curve drawer sees it.
  struct Curve {
    COLORREF colour = 0;
    const Qor::String* label = nullptr;
    bool legendSample = false;
    std::uint32_t flags = 0;
    double minimumX = 0.0;
    double maximumX = 0.0;
    double (*evaluate)(const void* record, double x) = nullptr;
    const void* record = nullptr;
  };

  // Draws the curve over columns [plot left, plot right) for x in [x0, x1] with the transforms.
  static void DrawCurve(HDC dc, const RECT& plot, const Transform& x, const Transform& y, double x0,
                        double x1, const Curve& curve);

 protected:
  // Asks the data for the functions of this plotter's policy.
  virtual bool FetchCurves(FunctionGlyphPlotData& data, std::int32_t* count,
                           const void** records) = 0;
  virtual Curve CurveOf(const void* records, std::int32_t index) const = 0;

 protected:
  void DrawPass(HDC target, HDC attribute, const RECT& plot, int pass) override;
};

template <class Policy>
class FunctionGlyphPlotter : public FunctionGlyphPlotterBase {
 protected:
  using Record = typename Policy::Record;

  bool FetchCurves(FunctionGlyphPlotData& data, std::int32_t* count,
                   const void** records) override {
    const Record* functions = nullptr;
    const bool ok =
        data.GetFunctions(XInterval().minimum, XInterval().maximum, SeriesId(), count, &functions);
    *records = functions;
    return ok && functions != nullptr;
  }
  Curve CurveOf(const void* records, std::int32_t index) const override {
    const Record& r = static_cast<const Record*>(records)[index];
    Curve curve;
    curve.colour = r.colour;
    curve.label = &r.label;
    curve.legendSample = r.legendSample;
    curve.flags = r.flags;
    curve.minimumX = r.minimumX;
    curve.maximumX = r.maximumX;
    if (Policy::HasFunction(r)) {
      curve.evaluate = [](const void* record, double x) {
        return Policy::Evaluate(*static_cast<const Record*>(record), x);
      };
    }
    curve.record = &r;
    return curve;
  }
};

using ExponentialFunctionPlotter = FunctionGlyphPlotter<ExponentialFunctionPolicy>;
using PolynomialFunctionPlotter = FunctionGlyphPlotter<PolynomialFunctionPolicy>;

}  // namespace MGraph1
