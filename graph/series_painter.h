// series_painter.h — the drawing half of the XY plotters: one point at a time, with its hit-map
// record, joining line, pen changes and marker symbol, then the legend and the highlight box.
//
// A painter selects its own pen into the DC when constructed and puts the previous pen back, and
// deletes every object it created, when destroyed. Pens are created only when the colour changes
// from one drawn item to the next; the brush of filled symbols only when its colour changes.
#pragma once
#include <cstdint>

#include "graph/graph_drawer.h"
#include "graph/xyc_plotter.h"

namespace MGraph1 {

class SeriesPainter {
 public:
  // `nanDash`: a NaN y drawn with markers puts a dash on the plot's top edge.
  SeriesPainter(HDC dc, const DrawRecord& record, const Transform& x, const Transform& y,
                int penStyle, float lineWidth, std::int32_t drawPass, bool nanDash);
  ~SeriesPainter();
  SeriesPainter(const SeriesPainter&) = delete;
  SeriesPainter& operator=(const SeriesPainter&) = delete;

  // The point at `position` in the series.
  void Point(std::int32_t position, float x, float y, COLORREF colour);
  // After the last point: the legend (when the flags ask for it) in the pen's colour, then the
  // highlight box of `data` (nothing without data).
  void Finish(XYCPlotDataBase* data);

 private:
  void UsePen(COLORREF colour);
  HBRUSH BrushOf(COLORREF colour);
  void Line(double fromX, double fromY, bool fromOutside, double toX, double toY, bool toOutside,
            COLORREF colour);
  void Symbol(std::int32_t symbol, int x, int y, COLORREF colour);
  void Legend(XYCPlotDataBase& data);
  void Highlight(const XYCPlotDataBase& data);

  HDC dc_;
  const DrawRecord& record_;
  const Transform& x_;
  const Transform& y_;
  int penStyle_;
  int penWidth_;
  float lineWidth_;
  std::int32_t drawPass_;
  bool nanDash_;
  HPEN pen_ = nullptr;
  HGDIOBJ previousPen_ = nullptr;
  COLORREF penColour_ = RGB(0, 0, 0);
  HBRUSH brush_ = nullptr;
  COLORREF brushColour_ = 0;
  bool havePrevious_ = false;
  double previousX_ = 0.0, previousY_ = 0.0;
  bool previousOutside_ = false;
};

// The symbol the flags choose: the first of kMarkerSymbols set, or 0 for the cross.
std::int32_t MarkerSymbolOf(std::int32_t flags);

}  // namespace MGraph1
