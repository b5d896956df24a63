// xyc_plotter.h — the XY plotters: point series drawn as pixels or marker symbols, joined by lines
// clipped to the plot, with a legend and a highlight box, every plotted point recorded in the
// data's hit map.
//
// Pixel mapping: px = (x + x offset) * x scale + plot left, py likewise with y and plot top, with
// the element's x and y pixel transforms ({1, 0} when none is set). A point is outside when
// px < left, px >= right, py < top or py >= bottom - 1; outside points are neither drawn nor
// recorded. A point whose pixel x or y is not finite is neither drawn nor recorded and breaks the
// joining line; the one exception is a NaN y drawn with markers by XYCPlotter, which puts a short
// dash on the plot's top edge at the point's x.
//
// Every draw deletes the GDI objects it created and leaves the DC's pen, brush, font and text
// alignment as it found them. A plotter without data, with data of another class or whose data
// declines draws nothing.
#pragma once
#include <array>
#include <cstdint>

#include "graph/plotter.h"
#include "graph/xyc_plot_data.h"

namespace MGraph1 {

// Marker symbols (flags bits 3..10); the first one set, in this order, chooses the symbol.
inline constexpr std::int32_t kFilledTriangleUp = 0x8;
inline constexpr std::int32_t kFilledSquare = 0x10;
inline constexpr std::int32_t kFilledDiamond = 0x20;
inline constexpr std::int32_t kFilledTriangleDown = 0x40;
inline constexpr std::int32_t kOpenTriangleUp = 0x80;
inline constexpr std::int32_t kOpenSquare = 0x100;
inline constexpr std::int32_t kOpenDiamond = 0x200;
inline constexpr std::int32_t kOpenTriangleDown = 0x400;
inline constexpr std::array<std::int32_t, 8> kMarkerSymbols = {
    kFilledTriangleUp, kFilledSquare, kFilledDiamond, kFilledTriangleDown,
    kOpenTriangleUp,   kOpenSquare,   kOpenDiamond,   kOpenTriangleDown};

// What OnDraw hands to DrawSeries.
struct DrawRecord {
  RECT plot{0, 0, 0, 0};
  RECT client{0, 0, 0, 0};
  std::int32_t count = 0;
  const float* y = nullptr;  // XYCPlotter: count values each
  const float* x = nullptr;
  Interval xInterval, yInterval;
  COLORREF colour = 0;                   // the single colour when there is no colour array
  const COLORREF* colours = nullptr;     // one per point, or null
  std::int32_t colourStride = 0;         // 1 with colours, 0 without
  XYCPlotDataBase* hitTarget = nullptr;  // the data when its hit map is being built
  std::int32_t firstIndex = 0;
  bool marker = false;
  bool join = false;
  std::int32_t halfWidth = 2;  // marker half sizes in pixels
  std::int32_t halfHeight = 2;
  std::int32_t flags = 0;
  // XYCPlotter2: the series' iterators (colours null: the single colour).
  ValueIterator* xValues = nullptr;
  ValueIterator* yValues = nullptr;
  ColourIterator* colourValues = nullptr;
};

class XYCPlotterBase : public Plotter {
 public:
  // Copy a valid plotter interval that differs from the data's into the data and mark it changed.
  void OnXIntervalChanged(double minimum, double maximum) override;
  void OnYIntervalChanged(double minimum, double maximum) override;
  void OnPlotDataChanged() override;
  // True without XY data or when the data's rebuild flag is set.
  bool IsStale() const override;
  // The dirty flag, or the data's rebuild or skip-prepare flag; false without XY data.
  bool IsDirty() const override;

  // The data as the plot data of this plotter's class, or null.
  virtual XYCPlotDataBase* GetPlotData();
  virtual const XYCPlotDataBase* GetPlotData() const;

  // Gets the series (PrepareSeries first unless skip-prepare is set), builds or keeps the hit map
  // and draws through DrawSeries; clears dirty unless there is no data of the right class.
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
  virtual void DrawSeries(HDC target, const DrawRecord& record) = 0;

  // Marker width and height in points (default 3 x 3); half sizes in pixels are
  // max(2, trunc(LOGPIXELS * size / 72)) of the attribute DC, else of the target.
  void SetMarkerSize(double widthPoints, double heightPoints);
  double MarkerWidth() const { return markerWidth_; }
  double MarkerHeight() const { return markerHeight_; }

 protected:
  // Asks the data for the series (PrepareSeries first when `prepare`) and fills the record's
  // count, values, colours, first index and flags. False when the data declines.
  virtual bool FetchSeries(bool prepare, DrawRecord& record) = 0;

 private:
  void CopyInterval(bool xAxis);

  double markerWidth_ = 3.0;
  double markerHeight_ = 3.0;
};

// Draws the arrays of an XYCPlotData.
class XYCPlotter : public XYCPlotterBase {
 public:
  XYCPlotData* GetPlotData() override;
  const XYCPlotData* GetPlotData() const override;
  void DrawSeries(HDC target, const DrawRecord& record) override;

  // The draw pass counter shared by every XYCPlotter of the process: increased (wrapping as
  // unsigned arithmetic) once per series drawn, stored in the hit records.
  static std::int32_t DrawPass();
  static void SetDrawPass(std::int32_t pass);

 protected:
  bool FetchSeries(bool prepare, DrawRecord& record) override;
};

// Draws an XYCPlotData2 through its iterators, kBufferSize values at a time. Unlike XYCPlotter it
// draws no dash for a NaN y, and it keeps its own draw pass counter.
class XYCPlotter2 : public XYCPlotterBase {
 public:
  static constexpr std::int32_t kBufferSize = 128;

  XYCPlotData2* GetPlotData() override;
  const XYCPlotData2* GetPlotData() const override;
  void DrawSeries(HDC target, const DrawRecord& record) override;

  static std::int32_t DrawPass();
  static void SetDrawPass(std::int32_t pass);

 protected:
  bool FetchSeries(bool prepare, DrawRecord& record) override;

 private:
  std::array<float, kBufferSize> xBuffer_{};
  std::array<float, kBufferSize> yBuffer_{};
  std::array<COLORREF, kBufferSize> colourBuffer_{};
};

}  // namespace MGraph1
