#include "graph/glyph_plotter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "graph/line_clip.h"
#include "graph/pixel_math.h"

namespace MGraph1 {
namespace {

// The pen every glyph draw starts with.
constexpr COLORREF kStartPenColour = 0x00FFFF00;
// Marker arrow: tip 10 pixels below the top edge, shoulders 5 below it, 5 wide each side, the
// shaft 3 wide each side.
constexpr int kArrowTip = 10;
constexpr int kArrowShoulder = 5;
constexpr int kArrowHalfWidth = 5;
constexpr int kArrowShaft = 3;
// Labels of horizontal and vertical lines: 9 points, 2 pixels right of the line's start, and
// vertical labels 5 pixels above the bottom edge, rotated by 90°.
constexpr int kLineLabelPoints = 9;
constexpr int kLineLabelInset = 2;
constexpr int kVerticalLabelLift = 5;
constexpr int kVerticalEscapement = 900;
// Labels of sloped lines and curves: 10 points, 5 pixels right of the label x offset and 1 below
// the label y offset; the legend sample lies 5 points lower, 16 points long, 2 points before the
// label.
constexpr int kSlopedLabelPoints = 10;
// The smallest size a sloped line's label is set in to fit the plot's width; on two lines at it
// the label stays within the 12 points the Loop View leaves for it above the next.
constexpr int kSmallestLabelPoints = 6;
constexpr int kSlopedLabelInset = 5;
// What an equation that is whole at no size leaves in its place, after its relation's name: the
// longest that fits ("ESPVR: equation left out, too narrow"). Without a name the text starts
// after ": ".
constexpr const char16_t* kLeftOutNotes[] = {u": equation left out, too narrow",
                                             u": equation left out", u": left out"};
constexpr int kSampleDropPoints = 5;
constexpr int kSampleLengthPoints = 16;
constexpr int kSampleGapPoints = 2;
constexpr int kPointsPerInch = 72;

int PointsToPixels(int points, int dotsPerInch) {
  return TruncToInt(static_cast<double>(points) * dotsPerInch / kPointsPerInch);
}

// The DC set-up of one glyph or function draw and its undoing.
class GlyphPainter {
 public:
  GlyphPainter(HDC dc, HDC attribute, const GlyphPlotter& plotter)
      : dc_(dc), caps_(attribute != nullptr ? attribute : dc), plotter_(plotter) {
    previousPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    previousBrush_ = SelectObject(dc_, GetStockObject(BLACK_BRUSH));
    previousRop_ = SetROP2(dc_, plotter_.RasterOperation());
    previousFill_ = SetPolyFillMode(dc_, WINDING);
    pen_ = CreatePen(plotter_.PenStyle(), plotter_.PenWidth(), penColour_);
    SelectObject(dc_, pen_);
  }
  ~GlyphPainter() {
    SetPolyFillMode(dc_, previousFill_);
    SetROP2(dc_, previousRop_);
    SelectObject(dc_, previousBrush_);
    SelectObject(dc_, previousPen_);
    DeleteObject(pen_);
  }
  GlyphPainter(const GlyphPainter&) = delete;
  GlyphPainter& operator=(const GlyphPainter&) = delete;

  HDC dc() const { return dc_; }

  void UsePen(COLORREF colour) {
    if (colour == penColour_) return;
    HPEN pen = CreatePen(plotter_.PenStyle(), plotter_.PenWidth(), colour);
    SelectObject(dc_, pen);
    DeleteObject(pen_);
    pen_ = pen;
    penColour_ = colour;
  }

  void Line(int x0, int y0, int x1, int y1) {
    MoveToEx(dc_, x0, y0, nullptr);
    LineTo(dc_, x1, y1);
  }

  // Writes `text` at (x, y) with the alignment in a dialog font of `points` and `escapement`.
  void Label(const Qor::String& text, int x, int y, UINT align, int points, int escapement) {
    if (text.Length() == 0) return;
    HFONT font = nullptr;
    CreateDialogFontHandle(caps_, &font, points, escapement, false);
    HGDIOBJ previousFont = SelectObject(dc_, font);
    const UINT previousAlign = SetTextAlign(dc_, align);
    TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.Length()));
    SetTextAlign(dc_, previousAlign);
    SelectObject(dc_, previousFont);
    DeleteObject(font);
  }

  // The height in pixels of a line of text in the dialog font of `points`.
  int LineHeight(int points) {
    HFONT font = nullptr;
    CreateDialogFontHandle(caps_, &font, points, 0, false);
    HGDIOBJ previousFont = SelectObject(dc_, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    SelectObject(dc_, previousFont);
    DeleteObject(font);
    return metrics.tmHeight;
  }

  // The width in pixels of `text` in the dialog font of `points`.
  int TextWidth(std::u16string_view text, int points) {
    HFONT font = nullptr;
    CreateDialogFontHandle(caps_, &font, points, 0, false);
    HGDIOBJ previousFont = SelectObject(dc_, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc_, previousFont);
    DeleteObject(font);
    return size.cx;
  }

  // The label of a sloped line or curve at the plotter's label offsets, after its legend sample
  // when asked. A left-aligned label (an equation) is drawn whole within the plot's width or not
  // at all: at 10 points when it fits, else at the largest smaller size down to
  // kSmallestLabelPoints, else at that size on two lines (which stay within the line of the label
  // below it), broken at a space between terms, never within a number. An equation that fits in
  // none of these ways is replaced by its relation's name and a note that it is left out, set by
  // the same rule, so that the picture says so rather than show nothing. The label stands on a
  // box of the plot's white, a pixel wider than its text on every side, so that it reads over
  // the loops and lines drawn before it.
  void OffsetLabel(const RECT& plot, const Qor::String& text, bool legendSample) {
    if (text.Length() == 0) return;
    const int dpiX = GetDeviceCaps(caps_, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(caps_, LOGPIXELSY);
    const int labelDrop = PointsToPixels(plotter_.LabelYOffsetPoints(), dpiY);
    int x = plot.left + plotter_.LabelXOffsetPixels() + kSlopedLabelInset;
    const int y = plot.top + labelDrop + 1;
    const UINT align = static_cast<UINT>(plotter_.LabelAlignment());
    if ((align & (TA_CENTER | TA_RIGHT)) != 0) {
      DrawSample(legendSample, x, y, dpiX, dpiY);
      Label(text, x, y, align, kSlopedLabelPoints, 0);
      return;
    }
    const int sampleWidth =
        legendSample ? PointsToPixels(kSampleLengthPoints + kSampleGapPoints, dpiX) : 0;
    const int room = plot.right - x - sampleWidth;
    if (room <= 0) return;
    // The lines must also end above the plot's bottom (a plot only a few rows high).
    rows_ = plot.bottom - y;
    SetLabel set;
    if (!Fit(text.View(), room, set)) {
      // A short note in the equation's place, in the smallest size (it stands in for an equation
      // that would be set in it): its relation's name (before ":" in "ESPVR: Pes = …", else the
      // left side of "SW = …"), then the longest note that fits.
      const std::u16string_view whole = text.View();
      std::size_t nameEnd = whole.find(u':');
      if (nameEnd == std::u16string_view::npos) nameEnd = whole.find(u" = ");
      const std::u16string name(
          whole.substr(0, nameEnd == std::u16string_view::npos ? 0 : nameEnd));
      // One line of a shorter note before two lines of a longer one.
      const auto fitsNote = [&](bool twoLines) {
        return std::any_of(std::begin(kLeftOutNotes), std::end(kLeftOutNotes),
                           [&](const char16_t* note) {
                             const std::u16string candidate =
                                 name.empty() ? std::u16string(note + 2) : name + note;
                             return Fit(candidate, room, set, twoLines, kSmallestLabelPoints);
                           });
      };
      const bool fits = fitsNote(false) || fitsNote(true);
      if (!fits) return;  // not even the note is whole at any size: nothing drawn
    }
    const int lineHeight = LineHeight(set.points);
    int widest = 0;
    for (const std::u16string& line : set.lines)
      widest = std::max(widest, TextWidth(line, set.points));
    const int pad = std::max(1, dpiX / 96);
    RECT box{x - pad, y - pad, x + sampleWidth + widest + pad,
             y + static_cast<int>(set.lines.size()) * lineHeight + pad};
    box = RECT{std::max(box.left, plot.left), std::max(box.top, plot.top),
               std::min(box.right, plot.right), std::min(box.bottom, plot.bottom)};
    FillRect(dc_, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    x = DrawSample(legendSample, x, y, dpiX, dpiY);
    for (std::size_t i = 0; i < set.lines.size(); ++i)
      Label(Qor::String(std::u16string_view(set.lines[i])), x, y + static_cast<int>(i) * lineHeight,
            align, set.points, 0);
  }

  // The lines and size a left-aligned label is set in.
  struct SetLabel {
    std::vector<std::u16string> lines;
    int points = kSlopedLabelPoints;
  };

  // Sets `whole` within `room` pixels: on one line at the largest size from `largest` points down
  // to kSmallestLabelPoints that fits, else (when allowed) at that size on two lines; false when
  // neither fits.
  bool Fit(std::u16string_view whole, int room, SetLabel& set, bool twoLines = true,
           int largest = kSlopedLabelPoints) {
    for (int points = largest; points >= kSmallestLabelPoints; --points) {
      if (TextWidth(whole, points) > room || LineHeight(points) > rows_) continue;
      set.lines = {std::u16string(whole)};
      set.points = points;
      return true;
    }
    if (!twoLines || 2 * LineHeight(kSmallestLabelPoints) > rows_) return false;
    // Two lines: the break at the space nearest the middle whose lines both fit, after a comma
    // when one fits. A space after an operator or a sign stays: the term goes with its operator.
    const int points = kSmallestLabelPoints;
    std::size_t best = std::u16string_view::npos;
    bool bestAfterComma = false;
    for (std::size_t i = 1; i + 1 < whole.size(); ++i) {
      if (whole[i] != u' ') continue;
      const char16_t before = whole[i - 1];
      if (before == u'=' || before == u'+' || before == u'-' || before == u'*' || before == u'/' ||
          before == u'\u2212')
        continue;
      if (TextWidth(whole.substr(0, i), points) > room ||
          TextWidth(whole.substr(i + 1), points) > room)
        continue;
      const bool afterComma = before == u',';
      const auto distance = [&](std::size_t k) {
        return k > whole.size() / 2 ? k - whole.size() / 2 : whole.size() / 2 - k;
      };
      if (best == std::u16string_view::npos || (afterComma && !bestAfterComma) ||
          (afterComma == bestAfterComma && distance(i) < distance(best))) {
        best = i;
        bestAfterComma = afterComma;
      }
    }
    if (best == std::u16string_view::npos) return false;
    set.lines = {std::u16string(whole.substr(0, best)), std::u16string(whole.substr(best + 1))};
    set.points = points;
    return true;
  }

  // The legend sample before a label at (x, y) when asked; the label's x after it.
  int DrawSample(bool legendSample, int x, int y, int dpiX, int dpiY) {
    if (!legendSample) return x;
    const int sampleY = y + PointsToPixels(kSampleDropPoints, dpiY);
    const int sampleEnd = x + PointsToPixels(kSampleLengthPoints, dpiX);
    Line(x, sampleY, sampleEnd, sampleY);
    return sampleEnd + PointsToPixels(kSampleGapPoints, dpiX);
  }

 private:
  HDC dc_;
  HDC caps_;
  const GlyphPlotter& plotter_;
  HGDIOBJ previousPen_ = nullptr;
  HGDIOBJ previousBrush_ = nullptr;
  int previousRop_ = R2_COPYPEN;
  int previousFill_ = ALTERNATE;
  HPEN pen_ = nullptr;
  COLORREF penColour_ = kStartPenColour;
  int rows_ = 0;  // the pixels below a label's top to the plot's bottom
};

// What one draw of a plotter covers: everything, the data alone (its equations follow in a pass
// of their own), or the equations alone.
enum class Pass { kAll, kData, kLabels };

void DrawGlyph(GlyphPainter& painter, const GlyphRecord& glyph, const RECT& plot,
               const Transform& xt, const Transform& yt, Pass pass) {
  if (pass == Pass::kLabels && glyph.kind != GlyphKind::kLine) return;
  const double gx = xt.ToPixel(glyph.x, plot.left);
  const double gy = yt.ToPixel(glyph.y, plot.top);
  HDC dc = painter.dc();
  switch (glyph.kind) {
    case GlyphKind::kMarkerArrow: {
      if (!(plot.left < gx && gx < plot.right)) return;
      const int x = TruncToInt(gx);
      const int t = plot.top;
      const POINT arrow[] = {{x, t + kArrowTip},
                             {x + kArrowHalfWidth, t + kArrowShoulder},
                             {x + kArrowShaft, t + kArrowShoulder},
                             {x + kArrowShaft, t},
                             {x - kArrowShaft, t},
                             {x - kArrowShaft, t + kArrowShoulder},
                             {x - kArrowHalfWidth, t + kArrowShoulder}};
      Polygon(dc, arrow, static_cast<int>(std::size(arrow)));
      return;
    }
    case GlyphKind::kHorizontalLine: {
      if (!(plot.top < gy && gy < plot.bottom)) return;
      const int y = TruncToInt(gy);
      painter.Line(plot.left, y, plot.right, y);
      painter.Label(glyph.label, plot.left + kLineLabelInset, y, TA_BOTTOM | TA_LEFT,
                    kLineLabelPoints, 0);
      return;
    }
    case GlyphKind::kHorizontalSegment: {
      const double gx2 = xt.ToPixel(glyph.x2, plot.left);
      const bool firstInside = plot.left < gx && gx < plot.right;
      const bool secondInside = plot.left < gx2 && gx2 < plot.right;
      if (!(plot.top < gy && gy < plot.bottom) || !(firstInside || secondInside)) return;
      const int y = TruncToInt(gy);
      // From max(gx, left) to min(second x, right), each end also kept within the plot so that an
      // end beyond the other edge draws nothing outside it; a NaN end lies at the plot's edge.
      const int start =
          gx > plot.left ? (gx < plot.right ? TruncToInt(gx) : plot.right) : plot.left;
      const int end =
          gx2 < plot.right ? (gx2 > plot.left ? TruncToInt(gx2) : plot.left) : plot.right;
      painter.Line(start, y, end, y);
      painter.Label(glyph.label, start + kLineLabelInset, y, TA_BOTTOM | TA_LEFT, kLineLabelPoints,
                    0);
      return;
    }
    case GlyphKind::kLine: {
      const double gx2 = xt.ToPixel(glyph.x2, plot.left);
      const double gy2 = yt.ToPixel(glyph.y2, plot.top);
      if (std::isnan(gx) || std::isnan(gy) || std::isnan(gx2) || std::isnan(gy2)) return;
      Segment s{gx, gy, gx2, gy2};
      if (!ClipSegment(s, plot).visible) return;
      if (pass != Pass::kLabels)
        painter.Line(TruncToInt(s.x0), TruncToInt(s.y0), TruncToInt(s.x1), TruncToInt(s.y1));
      if (pass != Pass::kData) painter.OffsetLabel(plot, glyph.label, glyph.legendSample);
      return;
    }
    case GlyphKind::kVerticalLine: {
      if (!(plot.left < gx && gx < plot.right)) return;
      const int x = TruncToInt(gx);
      painter.Line(x, plot.top, x, plot.bottom);
      painter.Label(glyph.label, x, plot.bottom - kVerticalLabelLift, TA_BOTTOM | TA_LEFT,
                    kLineLabelPoints, kVerticalEscapement);
      return;
    }
  }
}

// A pixel coordinate clamped into [low, high] and rounded down after adding 0.5; NaN stays out.
int RoundClamped(double pixel, double low, double high) {
  return TruncToInt(std::floor(std::clamp(pixel, low, high) + 0.5));
}

}  // namespace

ClipGuard ClipToRect(HDC dc, const RECT& rect) {
  ClipGuard guard{dc, false};
  HRGN existing = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, existing) == 1) guard.saved = SaveDC(dc) != 0;
  DeleteObject(existing);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  return guard;
}

void RestoreClipRegion(const ClipGuard& guard) {
  if (guard.dc == nullptr) return;
  if (guard.saved) {
    RestoreDC(guard.dc, -1);
  } else {
    SelectClipRgn(guard.dc, nullptr);
  }
}

// ---- GlyphPlotter -------------------------------------------------------------------------------

void GlyphPlotter::OnXIntervalChanged(double, double) {
  CopyIntervalInto(dynamic_cast<GlyphPlotData*>(Data()), true);
}

void GlyphPlotter::OnYIntervalChanged(double, double) {
  CopyIntervalInto(dynamic_cast<GlyphPlotData*>(Data()), false);
}

void GlyphPlotter::OnDraw(HDC target, HDC attribute, RECT plot, RECT) {
  DrawPass(target, attribute, plot, deferLabels_ ? 1 : 0);
}

void GlyphPlotter::OnDrawLabels(HDC target, HDC attribute, RECT plot, RECT) {
  if (deferLabels_) DrawPass(target, attribute, plot, 2);
}

void GlyphPlotter::DrawPass(HDC target, HDC attribute, const RECT& plot, int pass) {
  auto* data = dynamic_cast<GlyphPlotData*>(Data());
  if (data == nullptr) return;
  std::int32_t count = 0;
  const GlyphRecord* glyphs = nullptr;
  if (!data->GetGlyphs(XInterval().minimum, XInterval().maximum, SeriesId(), &count, &glyphs) ||
      glyphs == nullptr) {
    return;
  }
  GlyphPainter painter(target, attribute, *this);
  const Transform& xt = TransformOrDefault(TransformKind::kXPixel);
  const Transform& yt = TransformOrDefault(TransformKind::kYPixel);
  for (std::int32_t i = 0; i < count; ++i) {
    painter.UsePen(glyphs[i].colour);
    DrawGlyph(painter, glyphs[i], plot, xt, yt, static_cast<Pass>(pass));
  }
}

// ---- FunctionGlyphPlotterBase -------------------------------------------------------------------

void FunctionGlyphPlotterBase::DrawCurve(HDC dc, const RECT& plot, const Transform& xt,
                                         const Transform& yt, double x0, double x1,
                                         const Curve& curve) {
  if (curve.evaluate == nullptr) return;
  if ((curve.flags & kFunctionHasMinimumX) && curve.minimumX > x0) x0 = curve.minimumX;
  if ((curve.flags & kFunctionHasMaximumX) && curve.maximumX < x1) x1 = curve.maximumX;
  const int width = plot.right - plot.left;
  if (width < 1 || !std::isfinite(x0) || !std::isfinite(x1)) return;
  const double xLow = plot.left - kCurveMargin, xHigh = plot.right + kCurveMargin;
  const double yLow = plot.top - kCurveMargin, yHigh = plot.bottom + kCurveMargin;
  std::array<POINT, 2 * kCurveChunk> points;
  std::array<DWORD, kCurveChunk> counts;
  double start = x0;
  for (int column = 0; column < width; column += kCurveChunk) {
    const int n = std::min(kCurveChunk, width - column);
    const double end = start + (x1 - x0) * n / width;
    DWORD segments = 0;
    bool havePrevious = false;
    POINT previous{0, 0};
    double x = start;
    const double step = n > 1 ? (end - start) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
      if (i > 0) x += step;
      const double fx = curve.evaluate(curve.record, x);
      const double pxReal = xt.ToPixel(x, plot.left);
      if (std::isnan(fx) || std::isnan(pxReal)) continue;
      // floor(v + 0.5) of the mapped value; the plot's edges are whole pixels, so adding the
      // origin before or after rounding gives the same point.
      const POINT point{RoundClamped(pxReal, xLow, xHigh),
                        RoundClamped(yt.ToPixel(fx, plot.top), yLow, yHigh)};
      if (!havePrevious) {
        // The chunk's first point (or the first with a value) starts the curve.
        previous = point;
        havePrevious = true;
        continue;
      }
      if (point.y < plot.top) continue;  // above the plot: dropped
      points[2 * segments] = previous;
      points[2 * segments + 1] = point;
      counts[segments] = 2;
      ++segments;
      previous = point;
    }
    if (segments > 0) PolyPolyline(dc, points.data(), counts.data(), segments);
    start = end;
  }
}

void FunctionGlyphPlotterBase::DrawPass(HDC target, HDC attribute, const RECT& plot, int pass) {
  auto* data = dynamic_cast<FunctionGlyphPlotData*>(Data());
  if (data == nullptr) return;
  std::int32_t count = 0;
  const void* records = nullptr;
  if (!FetchCurves(*data, &count, &records)) return;
  GlyphPainter painter(target, attribute, *this);
  const Transform* xUnit = GetTransform(TransformKind::kXUnit);
  const Transform* yUnit = GetTransform(TransformKind::kYUnit);
  for (std::int32_t i = 0; i < count; ++i) {
    const Curve curve = CurveOf(records, i);
    painter.UsePen(curve.colour);
    const ClipGuard clip = ClipToRect(target, plot);
    // The function's own x and y are divided by the units' factors before the pixel mapping: a
    // curve takes and gives the values the axes show, while the pixel transforms map stored ones.
    Transform xt = TransformOrDefault(TransformKind::kXPixel);
    Transform yt = TransformOrDefault(TransformKind::kYPixel);
    if (xUnit != nullptr) {
      xt.scale /= xUnit->scale;
      xt.offset *= xUnit->scale;
    }
    if (yUnit != nullptr) {
      yt.scale /= yUnit->scale;
      yt.offset *= yUnit->scale;
    }
    if (static_cast<Pass>(pass) != Pass::kLabels)
      DrawCurve(target, plot, xt, yt, XInterval().minimum, XInterval().maximum, curve);
    if (curve.label != nullptr && static_cast<Pass>(pass) != Pass::kData)
      painter.OffsetLabel(plot, *curve.label, curve.legendSample);
    RestoreClipRegion(clip);
  }
}

}  // namespace MGraph1
