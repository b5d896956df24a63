/*
 * Keeps a plotter's drawing settings and its link to plot data, and hands its displayed intervals
 * on to that data.
 */
#include "graph/plotter.h"

#include "graph/pixel_math.h"

namespace MGraph1 {

Plotter::Plotter() = default;

Plotter::~Plotter() {
  if (ownsData_) delete data_;
}

std::int32_t Plotter::SetPenStyle(std::int32_t style) {
  const std::int32_t previous = penStyle_;
  penStyle_ = style;
  return previous;
}

void Plotter::SetPlotData(PlotData* data, std::int32_t seriesId, bool owns) {
  // Setting the same object again must not delete it, since it is stored once more below.
  if (ownsData_ && data_ != data) delete data_;
  ownsData_ = owns;
  seriesId_ = seriesId;
  data_ = data;
  OnPlotDataChanged();
}

bool Plotter::GetHint(HintRecord* hint) {
  if (hint == nullptr) return false;
  hint->text = u"Dummy hint";
  return true;
}

void Plotter::CopyIntervalInto(PlotDataBase* data, bool xAxis) const {
  if (data == nullptr) return;
  const Interval& mine = xAxis ? XInterval() : YInterval();
  const Interval& theirs = xAxis ? data->XInterval() : data->YInterval();
  // Equal intervals return early, so the data is not marked changed, with its rebuild flag set,
  // for nothing.
  if (!mine.Valid() || mine == theirs) return;
  if (xAxis) {
    data->SetXInterval(mine);
  } else {
    data->SetYInterval(mine);
  }
  data->SetChanged(true);
}

int Plotter::PenWidth() const { return TruncToInt(lineWidth_); }

}  // namespace MGraph1
