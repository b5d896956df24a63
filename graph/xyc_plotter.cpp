/*
 * Draws a point series with the joining lines and markers its flags ask for. The base class runs
 * each draw and two subclasses supply the points, one from whole arrays and one through iterators
 * in blocks. A draw first brings the data's intervals up to date, then decides whether the series
 * must be prepared again, has the subclass fill a DrawRecord, and opens the hit map around
 * DrawSeries, which passes the points one by one to a SeriesPainter. The data's rebuild and
 * skip-prepare flags carry state from one draw to the next and are touched only after a successful
 * fetch.
 */
#include "graph/xyc_plotter.h"

#include <algorithm>
#include <cstdlib>

#include "graph/pixel_math.h"
#include "graph/series_painter.h"

namespace MGraph1 {
namespace {

constexpr double kPointsPerInch = 72.0;

// Marker half size in pixels for a size in points at a resolution in dots per inch.
std::int32_t HalfSize(int dotsPerInch, double points) {
  // At 96 dots per inch a 3-point marker gets 96 * 3 / 72 = 4 pixels, while 1 point gives 1.33,
  // truncated to 1 and raised to the minimum of 2.
  return std::max(2, TruncToInt(dotsPerInch * points / kPointsPerInch));
}

// Process-wide draw pass counters, increased with unsigned wrap-around.
std::uint32_t& PassCounter() {
  static std::uint32_t counter = 0;
  return counter;
}
std::uint32_t& PassCounter2() {
  static std::uint32_t counter = 0;
  return counter;
}
// The count is raised before it is returned, so the first pass is 1. Adding on the unsigned type
// avoids signed overflow: 2147483647 is followed by -2147483648.
std::int32_t NextPass(std::uint32_t& counter) { return static_cast<std::int32_t>(++counter); }

}  // namespace

// ---- XYCPlotterBase -----------------------------------------------------------------------------

void XYCPlotterBase::CopyInterval(bool xAxis) { CopyIntervalInto(GetPlotData(), xAxis); }

void XYCPlotterBase::OnXIntervalChanged(double, double) { CopyInterval(true); }

void XYCPlotterBase::OnYIntervalChanged(double, double) { CopyInterval(false); }

void XYCPlotterBase::OnPlotDataChanged() {
  CopyInterval(true);
  CopyInterval(false);
}

bool XYCPlotterBase::IsStale() const {
  const XYCPlotDataBase* data = GetPlotData();
  return data == nullptr || data->Rebuild();
}

// The null test comes first, so without XY data even the plotter's own dirty flag is not reported,
// although IsStale answers true in that case.
bool XYCPlotterBase::IsDirty() const {
  const XYCPlotDataBase* data = GetPlotData();
  if (data == nullptr) return false;
  return Plotter::IsDirty() || data->Rebuild() || data->SkipPrepare();
}

// The cast gives null both for no data and for data of another class, so callers need a single
// test. Subclasses override this with a narrower type.
XYCPlotDataBase* XYCPlotterBase::GetPlotData() { return dynamic_cast<XYCPlotDataBase*>(Data()); }

const XYCPlotDataBase* XYCPlotterBase::GetPlotData() const {
  return dynamic_cast<const XYCPlotDataBase*>(Data());
}

void XYCPlotterBase::SetMarkerSize(double widthPoints, double heightPoints) {
  markerWidth_ = widthPoints;
  markerHeight_ = heightPoints;
}

void XYCPlotterBase::OnDraw(HDC target, HDC attribute, RECT plot, RECT client) {
  XYCPlotDataBase* data = GetPlotData();
  if (data == nullptr) return;
  // The intervals are copied before the flags are read, so that a change they mark in the data
  // already counts in this draw.
  CopyInterval(true);
  CopyInterval(false);

  // A changed series (or a draw without skip-prepare) is prepared again and gets a new hit map;
  // a skip-prepare draw keeps the old hits findable.
  const bool rebuild = data->Rebuild() || !data->SkipPrepare();
  DrawRecord record;
  // When the data declines, the rebuild and skip-prepare flags stay as they are, and a set one
  // keeps IsDirty true even though the plotter's own flag is cleared.
  if (!FetchSeries(rebuild, record)) {
    SetDirty(false);
    return;
  }
  // Skip-prepare is used up by the draw that honours it; the next one prepares the series again
  // unless the flag is set anew.
  if (!rebuild) data->SetSkipPrepare(false);
  data->ClearRebuild();

  record.plot = plot;
  record.client = client;
  record.xInterval = XInterval();
  record.yInterval = YInterval();
  record.colourStride = record.colours != nullptr ? 1 : 0;
  record.marker = (record.flags & kSeriesMarkers) != 0;
  record.join = (record.flags & kSeriesJoin) != 0;
  HDC caps = attribute != nullptr ? attribute : target;
  record.halfWidth = HalfSize(GetDeviceCaps(caps, LOGPIXELSX), markerWidth_);
  record.halfHeight = HalfSize(GetDeviceCaps(caps, LOGPIXELSY), markerHeight_);

  if (rebuild) data->ClearHitMap();
  std::int32_t originX = 0, originY = 0;
  // EndHitMap is paired only with a BeginHitMap that succeeded. The absolute values keep the map's
  // size positive for a rectangle with swapped edges.
  const bool mapping = data->BeginHitMap(std::abs(plot.right - plot.left),
                                         std::abs(plot.bottom - plot.top), &originX, &originY);
  record.hitTarget = mapping ? data : nullptr;
  DrawSeries(target, record);
  if (mapping) data->EndHitMap();
  SetDirty(false);
}

// ---- XYCPlotter ---------------------------------------------------------------------------------

XYCPlotData* XYCPlotter::GetPlotData() { return dynamic_cast<XYCPlotData*>(Data()); }

const XYCPlotData* XYCPlotter::GetPlotData() const {
  return dynamic_cast<const XYCPlotData*>(Data());
}

bool XYCPlotter::FetchSeries(bool prepare, DrawRecord& record) {
  XYCPlotData* data = GetPlotData();
  if (data == nullptr) return false;
  if (prepare && !data->PrepareSeries(SeriesId())) return false;
  if (!data->GetSeries(SeriesId(), &record.count, &record.firstIndex, &record.x, &record.y,
                       &record.colours, &record.colour, &record.flags)) {
    return false;
  }
  // An empty series succeeds even with null arrays, so OnDraw still clears the flags and the old
  // hit map for it.
  return record.count < 1 || (record.x != nullptr && record.y != nullptr);
}

void XYCPlotter::DrawSeries(HDC target, const DrawRecord& record) {
  // The pass number is taken before the test for an empty series, so an empty series uses one up
  // too.
  const std::int32_t pass = NextPass(PassCounter());
  if (record.count < 1) return;
  SeriesPainter painter(target, record, TransformOrDefault(TransformKind::kXPixel),
                        TransformOrDefault(TransformKind::kYPixel), PenStyle(), LineWidth(), pass,
                        /*nanDash=*/true);
  for (std::int32_t i = 0; i < record.count; ++i) {
    const COLORREF colour =
        record.colours != nullptr ? record.colours[i * record.colourStride] : record.colour;
    painter.Point(i, record.x[i], record.y[i], colour);
  }
  painter.Finish(GetPlotData());
}

std::int32_t XYCPlotter::DrawPass() { return static_cast<std::int32_t>(PassCounter()); }

// The next series drawn gets pass + 1; setting -1, for example, makes the next pass 0.
void XYCPlotter::SetDrawPass(std::int32_t pass) {
  PassCounter() = static_cast<std::uint32_t>(pass);
}

// ---- XYCPlotter2 --------------------------------------------------------------------------------

XYCPlotData2* XYCPlotter2::GetPlotData() { return dynamic_cast<XYCPlotData2*>(Data()); }

const XYCPlotData2* XYCPlotter2::GetPlotData() const {
  return dynamic_cast<const XYCPlotData2*>(Data());
}

bool XYCPlotter2::FetchSeries(bool prepare, DrawRecord& record) {
  XYCPlotData2* data = GetPlotData();
  if (data == nullptr) return false;
  if (prepare && !data->PrepareSeries(SeriesId())) return false;
  if (!data->GetSeries(SeriesId(), &record.count, &record.firstIndex, &record.xValues,
                       &record.yValues, &record.colourValues, &record.colour, &record.flags)) {
    return false;
  }
  return record.count < 1 || (record.xValues != nullptr && record.yValues != nullptr);
}

void XYCPlotter2::DrawSeries(HDC target, const DrawRecord& record) {
  const std::int32_t pass = NextPass(PassCounter2());
  if (record.count < 1) return;
  SeriesPainter painter(target, record, TransformOrDefault(TransformKind::kXPixel),
                        TransformOrDefault(TransformKind::kYPixel), PenStyle(), LineWidth(), pass,
                        /*nanDash=*/false);
  // Slot 0 holds the single colour for the whole series; with a colour iterator, Fill overwrites
  // it in the first block.
  colourBuffer_[0] = record.colour;
  std::int32_t done = 0;
  // A series of 300 points is read as 128, 128 and 44. If the y iterator gives only 100 of the
  // first 128, n is 100, those points are painted and the loop ends. The clamp turns a negative
  // answer into 0, and since a short block breaks the loop, it can't spin without progress.
  while (done < record.count) {
    const std::int32_t want = std::min(kBufferSize, record.count - done);
    const std::int32_t xs = record.xValues->Fill(xBuffer_.data(), want);
    const std::int32_t ys = record.yValues->Fill(yBuffer_.data(), want);
    const std::int32_t cs = record.colourValues != nullptr
                                ? record.colourValues->Fill(colourBuffer_.data(), want)
                                : want;
    // An iterator that ends early (or returns nonsense) ends the series where they all agree.
    const std::int32_t n = std::clamp(std::min({xs, ys, cs}), 0, want);
    for (std::int32_t j = 0; j < n; ++j) {
      const COLORREF colour = record.colourValues != nullptr ? colourBuffer_[j] : colourBuffer_[0];
      // The index counts from the start of the series, not of the block, as in XYCPlotter.
      painter.Point(done + j, xBuffer_[j], yBuffer_[j], colour);
    }
    done += n;
    if (n < want) break;
  }
  painter.Finish(GetPlotData());
}

std::int32_t XYCPlotter2::DrawPass() { return static_cast<std::int32_t>(PassCounter2()); }

void XYCPlotter2::SetDrawPass(std::int32_t pass) {
  PassCounter2() = static_cast<std::uint32_t>(pass);
}

}  // namespace MGraph1
