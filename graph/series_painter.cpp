/*
 * Paints one data series into a device context, a point at a time. The caller constructs the
 * painter, passes the points in series order to Point, calls Finish once and then destroys it.
 * Each point leaves its pixel position behind so that the next can be joined to it, which makes
 * the order matter. Lines, markers and legend share one cached pen, changed through UsePen, and
 * the legend takes whatever colour that pen had last.
 */
#include "graph/series_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "graph/line_clip.h"
#include "graph/pixel_math.h"

namespace MGraph1 {
namespace {

// Filled symbols reach 2.5 half sizes from their centre.
constexpr double kFilledReach = 2.5;
// The legend: 9-point dialog font, rows 1.5 text heights apart, line samples 15 average
// characters long, a label estimated at 1.3 average characters per character.
constexpr int kLegendPoints = 9;
constexpr double kLegendRowFactor = 1.5;
constexpr int kLegendSampleChars = 15;
constexpr double kLegendLabelCharFactor = 1.3;
// The highlight box reaches this many marker half sizes (times the highlight size).
constexpr std::int64_t kHighlightReach = 4;

// Polyline does not close a figure, so callers repeat the first point at the end.
void Polyline(HDC dc, std::initializer_list<POINT> points) {
  const std::vector<POINT> p(points);
  ::Polyline(dc, p.data(), static_cast<int>(p.size()));
}

// Filling a region uses the brush alone, so the selected pen adds no outline. The region is
// released here; the brush stays with the caller.
void FillPolygon(HDC dc, HBRUSH brush, std::initializer_list<POINT> points) {
  const std::vector<POINT> p(points);
  HRGN region = CreatePolygonRgn(p.data(), static_cast<int>(p.size()), ALTERNATE);
  FillRgn(dc, region, brush);
  DeleteObject(region);
}

}  // namespace

std::int32_t MarkerSymbolOf(std::int32_t flags) {
  for (std::int32_t symbol : kMarkerSymbols) {
    if (flags & symbol) return symbol;
  }
  return 0;
}

SeriesPainter::SeriesPainter(HDC dc, const DrawRecord& record, const Transform& x,
                             const Transform& y, int penStyle, float lineWidth,
                             std::int32_t drawPass, bool nanDash)
    : dc_(dc),
      record_(record),
      x_(x),
      y_(y),
      penStyle_(penStyle),
      penWidth_(TruncToInt(lineWidth)),
      lineWidth_(lineWidth),
      drawPass_(drawPass),
      nanDash_(nanDash) {
  // penColour_ still has its black default here, so black points go on using this first pen.
  pen_ = CreatePen(penStyle_, penWidth_, penColour_);
  previousPen_ = SelectObject(dc_, pen_);
}

// The previous pen goes back first, because GDI does not delete a pen that is still selected. The
// brush is never selected, only passed to FillRgn, and needs no such step.
SeriesPainter::~SeriesPainter() {
  SelectObject(dc_, previousPen_);
  DeleteObject(pen_);
  if (brush_ != nullptr) DeleteObject(brush_);
}

void SeriesPainter::UsePen(COLORREF colour) {
  if (colour == penColour_) return;
  HPEN pen = CreatePen(penStyle_, penWidth_, colour);
  // The new pen is selected before the old one is deleted, for the same reason as in the
  // destructor.
  SelectObject(dc_, pen);
  DeleteObject(pen_);
  pen_ = pen;
  penColour_ = colour;
}

// The painter keeps ownership of the brush; the handle is valid only until a call with another
// colour.
HBRUSH SeriesPainter::BrushOf(COLORREF colour) {
  if (brush_ == nullptr || brushColour_ != colour) {
    if (brush_ != nullptr) DeleteObject(brush_);
    brush_ = CreateSolidBrush(colour);
    brushColour_ = colour;
  }
  return brush_;
}

void SeriesPainter::Point(std::int32_t position, float xValue, float yValue, COLORREF colour) {
  const RECT& plot = record_.plot;
  const double px = x_.ToPixel(xValue, plot.left);
  const double py = y_.ToPixel(yValue, plot.top);
  if (!std::isfinite(px) || !std::isfinite(py)) {
    // A NaN y at a visible x shows as a dash on the top edge; the line restarts after the point.
    if (nanDash_ && record_.marker && std::isnan(py) && std::isfinite(px) && px >= plot.left &&
        px < plot.right) {
      UsePen(colour);
      MoveToEx(dc_, TruncToInt(px - record_.halfWidth), plot.top, nullptr);
      LineTo(dc_, TruncToInt(px + record_.halfWidth + 1), plot.top);
    }
    // Values 1, NaN, 3 therefore give no line between 1 and 3.
    havePrevious_ = false;
    return;
  }
  // The last pixel row counts as outside: with a bottom of 140, a py of 138.5 is inside and 139 is
  // not.
  const bool outside = px < plot.left || px >= plot.right || py < plot.top || py >= plot.bottom - 1;

  // Points of the same colour and pass that meet an existing hit record skip their marker, though
  // the record takes the newest values and the joining line is still drawn. Without a hit target,
  // or with kSeriesNoHits, every inside point is marked.
  bool alreadyDrawn = false;
  if (!(record_.flags & kSeriesNoHits) && !outside && record_.hitTarget != nullptr) {
    const int hx = TruncToInt(px - plot.left);
    const int hy = TruncToInt(py - plot.top);
    const std::int32_t index = record_.firstIndex + position;
    HitRecord hit;
    if (record_.hitTarget->FindHit(hx, hy, &hit)) {
      alreadyDrawn = hit.colour == colour && hit.drawPass == drawPass_;
      record_.hitTarget->SetHit(hx, hy, xValue, yValue, index, colour, drawPass_);
    } else {
      record_.hitTarget->InsertHit(hx, hy, HitRecord{-1, xValue, yValue, index, drawPass_, colour});
    }
  }

  // Drawn before the marker, so the marker lies on top. The line takes the colour of the point it
  // leads to.
  if (record_.join && havePrevious_) {
    Line(previousX_, previousY_, previousOutside_, px, py, outside, colour);
  }

  if (!alreadyDrawn && !outside) {
    UsePen(colour);
    if (record_.marker) {
      Symbol(MarkerSymbolOf(record_.flags), TruncToInt(px), TruncToInt(py), colour);
    } else {
      SetPixel(dc_, TruncToInt(px), TruncToInt(py), colour);
    }
  }
  // Points outside the plot are remembered too, so that a line entering or leaving it can be
  // clipped at the edge.
  havePrevious_ = true;
  previousX_ = px;
  previousY_ = py;
  previousOutside_ = outside;
}

void SeriesPainter::Line(double fromX, double fromY, bool fromOutside, double toX, double toY,
                         bool toOutside, COLORREF colour) {
  if (!fromOutside && !toOutside) {
    UsePen(colour);
    MoveToEx(dc_, TruncToInt(fromX), TruncToInt(fromY), nullptr);
    LineTo(dc_, TruncToInt(toX), TruncToInt(toY));
    return;
  }
  // Two outside ends may still have a visible stretch between them, so the clipper decides.
  // Clipping comes before the conversion to int because outside coordinates can be huge.
  Segment s{fromX, fromY, toX, toY};
  const ClipResult clip = ClipSegment(s, record_.plot);
  if (!clip.visible) return;
  UsePen(colour);
  // LineTo leaves out its end pixel: end on the point that is drawn anyway, or on the clipped
  // previous point when the current one was moved onto an edge.
  if (!clip.secondMoved) {
    MoveToEx(dc_, TruncToInt(s.x0), TruncToInt(s.y0), nullptr);
    LineTo(dc_, TruncToInt(s.x1), TruncToInt(s.y1));
  } else {
    MoveToEx(dc_, TruncToInt(s.x1), TruncToInt(s.y1), nullptr);
    LineTo(dc_, TruncToInt(s.x0), TruncToInt(s.y0));
  }
}

void SeriesPainter::Symbol(std::int32_t symbol, int x, int y, COLORREF colour) {
  const int w = record_.halfWidth;
  const int h = record_.halfHeight;
  // A half width of 2 gives a reach of 5 for filled symbols and the open diamond; the other open
  // shapes reach 2 * 2 = 4.
  const int e = TruncToInt(w * kFilledReach);
  const int f = TruncToInt(h * kFilledReach);
  switch (symbol) {
    case kFilledTriangleUp:
      FillPolygon(dc_, BrushOf(colour), {{x, y - f}, {x - e, y + f}, {x + e, y + f}});
      break;
    case kFilledSquare: {
      HRGN region = CreateRectRgn(x - e, y - f, x + e, y + f);
      FillRgn(dc_, region, BrushOf(colour));
      DeleteObject(region);
      break;
    }
    case kFilledDiamond:
      FillPolygon(dc_, BrushOf(colour), {{x - e, y}, {x, y + f}, {x + e, y}, {x, y - f}});
      break;
    case kFilledTriangleDown:
      FillPolygon(dc_, BrushOf(colour), {{x, y + f}, {x - e, y - f}, {x + e, y - f}});
      break;
    case kOpenTriangleUp:
      Polyline(dc_,
               {{x, y - 2 * h}, {x - 2 * w, y + 2 * h}, {x + 2 * w, y + 2 * h}, {x, y - 2 * h}});
      break;
    case kOpenSquare:
      Polyline(dc_, {{x - 2 * w, y + 2 * h},
                     {x + 2 * w, y + 2 * h},
                     {x + 2 * w, y - 2 * h},
                     {x - 2 * w, y - 2 * h},
                     {x - 2 * w, y + 2 * h}});
      break;
    case kOpenDiamond:
      Polyline(dc_, {{x - e, y}, {x, y + f}, {x + e, y}, {x, y - f}, {x - e, y}});
      break;
    case kOpenTriangleDown:
      Polyline(dc_,
               {{x, y + 2 * h}, {x - 2 * w, y - 2 * h}, {x + 2 * w, y - 2 * h}, {x, y + 2 * h}});
      break;
    default: {
      // Two diagonal strokes; g lengthens them by the pixel LineTo leaves out at thin widths.
      const int g = TruncToInt(2.0 - lineWidth_);
      MoveToEx(dc_, x - w, y + h, nullptr);
      LineTo(dc_, x + g + w, y - g - h);
      MoveToEx(dc_, x - w, y - h, nullptr);
      LineTo(dc_, x + g + w, y + h + g);
      break;
    }
  }
}

// Must follow the last point, since the legend reads the pen colour that the points left.
void SeriesPainter::Finish(XYCPlotDataBase* data) {
  if (data == nullptr) return;
  if (record_.flags & kSeriesLegend) Legend(*data);
  Highlight(*data);
}

void SeriesPainter::Legend(XYCPlotDataBase& data) {
  const COLORREF colour = penColour_;
  const int x0 = record_.plot.left + 1;
  const int y0 = record_.plot.top;
  const LOGFONTW logFont = MakeDialogFont(dc_, kLegendPoints, 0);
  HFONT font = CreateFontIndirectW(&logFont);
  HGDIOBJ previousFont = SelectObject(dc_, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc_, &tm);
  const int textHeight = tm.tmHeight;
  const int charWidth = tm.tmAveCharWidth;
  const int rowHeight = TruncToInt(kLegendRowFactor * textHeight);
  const int sampleWidth = kLegendSampleChars * charWidth;
  // The middle of the sample line. With a text height of 16 and a character width of 6, rows are
  // 24 high and the sample runs from 24 to 90, so the symbol sits at 57 and the label starts at
  // 102, all relative to x0.
  const int symbolX = x0 + TruncToInt((sampleWidth - rowHeight) / 2.0 + rowHeight);
  const int labelOffset = TruncToInt(rowHeight / 2.0 + sampleWidth);
  const int labelRaise = textHeight / 2;
  const std::int64_t step = std::int64_t{rowHeight} * data.LegendRow();
  const UINT previousAlign = SetTextAlign(dc_, TA_LEFT);

  int entry = 0;
  int lastY = 0;
  // Every symbol flag that is set gets its own row, unlike MarkerSymbolOf, which stops at the
  // first; with none set, no name is written.
  for (std::int32_t symbol : kMarkerSymbols) {
    if (!(record_.flags & symbol)) continue;
    ++entry;
    // With rows 24 high and a LegendRow of 1, the entries lie 48 and 72 below y0. The sum is made
    // in 64 bits, and the clamp to half the int range leaves room for the small offsets applied to
    // y and lastY below.
    const int y = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{y0} + rowHeight + entry * step, INT_MIN / 2, INT_MAX / 2));
    lastY = y;
    MoveToEx(dc_, x0 + rowHeight, y, nullptr);
    LineTo(dc_, x0 + sampleWidth, y);
    TextOutW(dc_, x0 + labelOffset, y - labelRaise, data.Name().c_str(),
             static_cast<int>(data.Name().Length()));
    Symbol(symbol, symbolX, y, colour);
  }

  // The extent is only ever widened, so what it already covered stays covered.
  LegendExtent& extent = data.Extent();
  extent.left = std::min(extent.left, x0 + rowHeight);
  extent.right = std::max(
      extent.right,
      x0 + labelOffset + TruncToInt(kLegendLabelCharFactor * charWidth * data.Name().Length()));
  extent.top = std::min(extent.top, y0 + rowHeight - rowHeight / 2);
  // Without an entry lastY is still 0 and says nothing about the legend, so the bottom is left
  // alone.
  if (entry > 0) extent.bottom = std::max(extent.bottom, lastY + rowHeight / 2);
  extent.rowHeight = std::max(extent.rowHeight, rowHeight);

  SetTextAlign(dc_, previousAlign);
  // The font has to leave the DC before it can be deleted.
  SelectObject(dc_, previousFont);
  DeleteObject(font);
}

void SeriesPainter::Highlight(const XYCPlotDataBase& data) {
  const double hx = data.HighlightX();
  const double hy = data.HighlightY();
  if (!std::isfinite(hx) || !std::isfinite(hy) || hx == kNoHighlight || hy == kNoHighlight) return;
  const RECT& plot = record_.plot;
  const double cxReal = x_.ToPixel(hx, plot.left);
  const double cyReal = y_.ToPixel(hy, plot.top);
  // Far outside the plot: no box (and no conversion of an unbounded value to int).
  if (!(cxReal > plot.left && cxReal < plot.right && cyReal > plot.top && cyReal < plot.bottom)) {
    return;
  }
  const int cx = TruncToInt(cxReal);
  const int cy = TruncToInt(cyReal);
  // Size 1 with a half width of 2 reaches 8 pixels each way. The product is made in 64 bits so
  // that a large size does not overflow int.
  std::int64_t sx = std::int64_t{data.HighlightSize()} * record_.halfWidth * kHighlightReach;
  std::int64_t sy = std::int64_t{data.HighlightSize()} * record_.halfHeight * kHighlightReach;
  // Shrinks the box evenly about its centre: with cx = 295, a right edge of 300 and sx = 8, sx
  // becomes 4 and the box ends at 299.
  if (cx + sx >= plot.right) sx = plot.right - cx - 1;
  if (cy + sy >= plot.bottom) sy = plot.bottom - cy - 1;
  // Drops a box squeezed to almost nothing: at cx = 298 with the same edge, sx is 1 and nothing is
  // drawn.
  if (!(sx > 1 && sy > 1 && plot.left + 1 < cx && cx < plot.right - 1 && plot.top + 1 < cy &&
        cy < plot.bottom - 1)) {
    return;
  }
  const int w = static_cast<int>(sx);
  const int h = static_cast<int>(sy);
  // A separate pen, not UsePen, so pen_ and penColour_ still describe what is selected once the
  // previous pen is back.
  HPEN pen = CreatePen(penStyle_, penWidth_, data.HighlightColour());
  HGDIOBJ previous = SelectObject(dc_, pen);
  Polyline(
      dc_,
      {{cx - w, cy + h}, {cx + w, cy + h}, {cx + w, cy - h}, {cx - w, cy - h}, {cx - w, cy + h}});
  SelectObject(dc_, previous);
  DeleteObject(pen);
}

}  // namespace MGraph1
