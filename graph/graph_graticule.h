// graph_graticule.h — the display attributes of a graph's grid and the graticule that draws the
// dotted grid inside the plot from the ticks of the host's axis objects.
//
// With both axis objects answering their drawing interface, the grid lines stand at their ticks
// (the explicit grid: positions in [left, right) and [top, bottom)); with an axis object that has
// no drawing interface, at the evenly spaced offsets of the axis objects' tick spacing (positions
// up to and including right and bottom). Missing axis objects, axes less than 2 pixels long or a
// failing tick query draw nothing. Lines are drawn with one dotted pen (PS_DOT, width 0) in the
// attributes' colour, created and deleted within the draw; in dots mode only the grid crossings
// are set. The DC's pen is restored.
#pragma once
#include <cstdint>

#include "hostclient/graph_scale_interfaces.h"
#include "platform/win/gdi/wingdi.h"

namespace MGraph1 {

class GraphDisplayInfo {
 public:
  virtual ~GraphDisplayInfo() = default;

  std::int32_t reserved1 = 1;    // not read by the library; copied along by the views
  std::int32_t reserved2 = 175;  // likewise
  COLORREF colour = 0x00FFAFAF;  // RGB(175, 175, 255)
  std::int32_t dots = 0;         // non-zero: single pixels at the grid crossings
  bool visible = true;
};

class GraphGraticule {
 public:
  GraphGraticule() = default;
  // Releases both axis objects.
  virtual ~GraphGraticule();
  GraphGraticule(const GraphGraticule&) = delete;
  GraphGraticule& operator=(const GraphGraticule&) = delete;

  // Takes a reference to each new axis object (either may be null), then releases the old ones.
  void SetScales(IGraphScale* x, IGraphScale* y);
  IGraphScale* XScale() const { return x_; }
  IGraphScale* YScale() const { return y_; }

  // Set by the drawing engine before each draw.
  void SetPlotRect(const RECT& plot) { plot_ = plot; }
  const RECT& PlotRect() const { return plot_; }
  void SetDisplayInfo(const GraphDisplayInfo& info);
  const GraphDisplayInfo& DisplayInfo() const { return info_; }

  // Draws the grid into `target`; `attribute` (nullable) is not needed. With `clip` given, an
  // explicit grid is drawn only when the clip overlaps the plot rectangle.
  virtual void Draw(HDC target, HDC attribute, const RECT* clip);

 private:
  void DrawExplicit(HDC dc, const RECT* clip, const GraphScaleTick* xTicks, LONG xCount,
                    const GraphScaleTick* yTicks, LONG yCount) const;
  void DrawEvenlySpaced(HDC dc) const;

  RECT plot_{0, 0, 0, 0};
  IGraphScale* x_ = nullptr;
  IGraphScale* y_ = nullptr;
  GraphDisplayInfo info_;
  [[maybe_unused]] std::int32_t reserved_ = 2;  // not read
};

}  // namespace MGraph1
