// series_data.h — vector-backed plot data for the plotter tests: XYCPlotData over arrays and
// XYCPlotData2 over iterators that hand out the same vectors a buffer at a time.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph/xyc_plot_data.h"

namespace graph_test {

// x and y may differ in length; the shorter one sets the point count. A non-empty `colours` needs
// an entry for each point, since the plotter is given a pointer without a length.
struct Series {
  std::vector<float> x, y;
  std::vector<COLORREF> colours{};  // empty: every point takes `colour`
  COLORREF colour = RGB(255, 0, 0);
  std::int32_t flags = 0;
  std::int32_t firstIndex = 0;
};

class VectorPlotData : public MGraph1::XYCPlotData {
 public:
  explicit VectorPlotData(Series s = {}) : series(std::move(s)) {}
  // Counts the call and notes the id before it can decline, so a refused call is visible to tests;
  // the outputs are then left untouched. The pointers lead into `series` and hold only until its
  // vectors change.
  bool GetSeries(std::int32_t seriesId, std::int32_t* count, std::int32_t* firstIndex,
                 const float** x, const float** y, const COLORREF** colours, COLORREF* colour,
                 std::int32_t* flags) override {
    ++getCalls;
    lastSeriesId = seriesId;
    if (!getResult) return false;
    *count = static_cast<std::int32_t>(std::min(series.x.size(), series.y.size()));
    *firstIndex = series.firstIndex;
    *x = series.x.data();
    *y = series.y.data();
    *colours = series.colours.empty() ? nullptr : series.colours.data();
    *colour = series.colour;
    *flags = series.flags;
    return true;
  }
  bool PrepareSeries(std::int32_t) override {
    ++prepareCalls;
    return prepareResult;
  }

  Series series;
  bool getResult = true;
  bool prepareResult = true;
  int getCalls = 0;
  int prepareCalls = 0;
  std::int32_t lastSeriesId = -1;
};

template <class T>
class VectorIterator : public MGraph1::SeriesIterator<T> {
 public:
  // Keeps a pointer, not a copy, and rewinds to the first value. It must run before Fill, as
  // values_ starts out null.
  void Reset(const std::vector<T>* values) {
    values_ = values;
    next_ = 0;
  }
  // Copies what fits and advances: 300 values with a capacity of 128 come as 128, 128 and 44, and
  // a further call returns 0.
  std::int32_t Fill(T* buffer, std::int32_t capacity) override {
    ++fills;
    largestRequest = std::max(largestRequest, capacity);
    const std::size_t n = std::min<std::size_t>(capacity, values_->size() - next_);
    std::copy_n(values_->begin() + static_cast<std::ptrdiff_t>(next_), n, buffer);
    next_ += n;
    return static_cast<std::int32_t>(n);
  }
  int fills = 0;
  std::int32_t largestRequest = 0;

 private:
  const std::vector<T>* values_ = nullptr;
  std::size_t next_ = 0;
};

class VectorPlotData2 : public MGraph1::XYCPlotData2 {
 public:
  explicit VectorPlotData2(Series s = {}) : series(std::move(s)) {}
  // Rewinds the three member iterators on each call, so every draw reads from the start; two
  // readers at once would share one position.
  bool GetSeries(std::int32_t, std::int32_t* count, std::int32_t* firstIndex,
                 MGraph1::ValueIterator** x, MGraph1::ValueIterator** y,
                 MGraph1::ColourIterator** colours, COLORREF* colour,
                 std::int32_t* flags) override {
    xs.Reset(&series.x);
    ys.Reset(&series.y);
    cs.Reset(&series.colours);
    *count = static_cast<std::int32_t>(std::min(series.x.size(), series.y.size()));
    *firstIndex = series.firstIndex;
    *x = &xs;
    *y = &ys;
    *colours = series.colours.empty() ? nullptr : &cs;
    *colour = series.colour;
    *flags = series.flags;
    return true;
  }

  Series series;
  VectorIterator<float> xs, ys;
  VectorIterator<COLORREF> cs;
};

}  // namespace graph_test
