// xyc_plot_data.h — plot data of point series (x, y and a colour per point) with the per-pixel
// hit map that hover hints and tracking markers search instead of the data.
//
// While a series is drawn, the XY plotter records in the hit map, for each plotted pixel, which
// point lies there. Pixels are measured from the plot rectangle's top-left corner; a map of width
// W keys pixel (x, y) as x + y * W. The map lives as long as the data object: the plotter clears
// it whenever it rebuilds it, and keeps it (old hits stay findable) for a draw made with
// skip-prepare set.
#pragma once
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "foundation/qor_string.h"
#include "graph/plot_data.h"

namespace MGraph1 {

// Flags a series' data gives with GetSeries.
inline constexpr std::int32_t kSeriesJoin = 0x1;          // join the points with lines
inline constexpr std::int32_t kSeriesMarkers = 0x2;       // a marker at each point, else one pixel
inline constexpr std::int32_t kSeriesLegend = 0x4;        // draw the legend entries
inline constexpr std::int32_t kSeriesMarkerMask = 0x7F8;  // bits 3..10: the marker shapes
inline constexpr std::int32_t kSeriesNoHits = 0x1000;     // do not record the points in the hit map

// "No highlight point": both highlight coordinates at this value suppress the highlight box.
inline constexpr double kNoHighlight = 2147483647.0;

// One plotted pixel.
struct HitRecord {
  std::int32_t kind = -1;
  double x = 0.0;  // the point's values
  double y = 0.0;
  std::int32_t pointIndex = 0;  // the series' first index plus the position in the series
  std::int32_t drawPass = 0;    // the plotter's draw pass that recorded it
  COLORREF colour = 0;          // the colour the point was drawn in
};

// The area the legend entries of a series cover, widened by each legend draw.
struct LegendExtent {
  std::int32_t left = INT_MAX;
  std::int32_t right = -2147483647;
  std::int32_t top = INT_MAX;
  std::int32_t bottom = -2147483647;
  std::int32_t rowHeight = -2147483647;
};

class XYCPlotDataBase : public PlotDataBase {
 public:
  // Finds the nearest hit within kHintRadius pixels of the record's plot-relative mouse position;
  // copies its values and point index into the record and sets found. Ignores the series id and
  // the rectangle; false for a null record or when nothing is near. Clears the record's found
  // flag and the data's hint flag first.
  bool GetHint(std::int32_t seriesId, HintRecord* hint, const RECT& plot) override;

  // Starts a build of the map for a plot of width x height pixels. False (the map unchanged) when
  // a side is below 1 or a build is running. A new size (or a non-zero origin) clears the map;
  // the same size keeps its hits. The origin becomes 0 and is written to the out values.
  virtual bool BeginHitMap(std::int32_t width, std::int32_t height, std::int32_t* originX,
                           std::int32_t* originY);
  virtual void EndHitMap();
  virtual void ClearHitMap();
  // The hit nearest (x, y) with a squared distance below radius²: rows y - radius .. y + radius - 1
  // and columns x - radius .. x + radius - 1 (within the map) are scanned top to bottom, left to
  // right, so among equally near hits the upper row, then the left column, wins.
  virtual bool FindNearestHit(std::int32_t x, std::int32_t y, std::int32_t radius,
                              HitRecord* hit) const;
  // Exact lookup; false outside the map or for a pixel without a record.
  virtual bool FindHit(std::int32_t x, std::int32_t y, HitRecord* hit) const;
  // Create or overwrite the pixel's record (kind -1); ignored outside the map.
  virtual void SetHit(std::int32_t x, std::int32_t y, double xValue, double yValue,
                      std::int32_t pointIndex, COLORREF colour, std::int32_t drawPass);
  virtual void SetHitRecord(std::int32_t x, std::int32_t y, const HitRecord& hit);
  // Adds the record when the pixel has none; ignored outside the map.
  virtual void InsertHit(std::int32_t x, std::int32_t y, const HitRecord& hit);

  static constexpr std::int32_t kHintRadius = 20;  // pixels

  bool Building() const { return building_; }
  std::size_t HitCount() const { return hits_.size(); }
  std::int32_t HitMapWidth() const { return width_; }
  std::int32_t HitMapHeight() const { return height_; }

  // Legend entries of the series are drawn this many rows below the legend origin.
  std::int32_t LegendRow() const { return legendRow_; }
  void SetLegendRow(std::int32_t row) { legendRow_ = row; }
  LegendExtent& Extent() { return extent_; }
  const LegendExtent& Extent() const { return extent_; }

  // A box is drawn around this point when both values are finite and not kNoHighlight.
  double HighlightX() const { return highlightX_; }
  double HighlightY() const { return highlightY_; }
  void SetHighlight(double x, double y) {
    highlightX_ = x;
    highlightY_ = y;
  }
  // Multiplier of the marker size for the highlight box.
  std::int32_t HighlightSize() const { return highlightSize_; }
  void SetHighlightSize(std::int32_t size) { highlightSize_ = size; }
  COLORREF HighlightColour() const { return highlightColour_; }
  void SetHighlightColour(COLORREF colour) { highlightColour_ = colour; }

  // When set, the next draw keeps the hit map and does not call PrepareSeries; the plotter clears
  // it.
  bool SkipPrepare() const { return skipPrepare_; }
  void SetSkipPrepare(bool skip) { skipPrepare_ = skip; }

  // The text of the series' legend entries.
  const Qor::String& Name() const { return name_; }
  void SetName(const Qor::String& name) { name_ = name; }

 private:
  bool Inside(std::int32_t x, std::int32_t y) const;
  std::int64_t Key(std::int32_t x, std::int32_t y) const;

  std::int32_t legendRow_ = -1;
  LegendExtent extent_;
  double highlightX_ = kNoHighlight;
  double highlightY_ = kNoHighlight;
  std::int32_t highlightSize_ = 0;
  COLORREF highlightColour_ = 0;
  bool skipPrepare_ = false;
  bool building_ = false;
  std::unordered_map<std::int64_t, HitRecord> hits_;
  Qor::String name_;
  std::int32_t width_ = -1;
  std::int32_t height_ = -1;
  std::int32_t originX_ = 0;
  std::int32_t originY_ = 0;
};

// The series interface over arrays of values V and colours C; it adds no data.
template <class V, class C>
class XYCPlotDataCore : public XYCPlotDataBase {
 public:
  // Supplied by the owner. Fills count, the first index (added to a point's position to form its
  // point index), arrays of count x and y values, the colours (one per point, or null: every
  // point takes `colour`) and the flags (kSeries…, marker shapes in bits 3..10). The arrays stay
  // owned by the data and valid until the plotter's draw returns. False draws nothing.
  virtual bool GetSeries(std::int32_t seriesId, std::int32_t* count, std::int32_t* firstIndex,
                         V** x, V** y, C** colours, COLORREF* colour, std::int32_t* flags) = 0;
  // Called before GetSeries on every draw except one made with skip-prepare set; false skips the
  // draw. True by default.
  virtual bool PrepareSeries(std::int32_t) { return true; }
};

// The plot data of every plotted series: float values and COLORREF colours.
class XYCPlotData : public XYCPlotDataCore<const float, const COLORREF> {};

// A source of a series' values that fills a buffer at a time: Fill writes at most `capacity`
// values (the next ones of the series) and returns how many it wrote, 0 at the end.
template <class T>
class SeriesIterator {
 public:
  virtual ~SeriesIterator() = default;
  virtual std::int32_t Fill(T* buffer, std::int32_t capacity) = 0;
};
using ValueIterator = SeriesIterator<float>;
using ColourIterator = SeriesIterator<COLORREF>;

// The plot data of the iterator-based XY plotter: the series comes through iterators that the data
// owns and keeps valid until the draw returns (colours null: every point takes `colour`).
class XYCPlotData2 : public XYCPlotDataBase {
 public:
  virtual bool GetSeries(std::int32_t seriesId, std::int32_t* count, std::int32_t* firstIndex,
                         ValueIterator** x, ValueIterator** y, ColourIterator** colours,
                         COLORREF* colour, std::int32_t* flags) = 0;
  virtual bool PrepareSeries(std::int32_t) { return true; }
};

}  // namespace MGraph1
