/*
 * Gives plot data its defaults; SetChanged(false) leaves rebuild and hint flags set earlier still
 * pending.
 */
#include "graph/plot_data.h"

namespace MGraph1 {

PlotData::~PlotData() = default;

bool PlotDataBase::GetHint(std::int32_t, HintRecord*, const RECT&) { return false; }

void PlotDataBase::SetChanged(bool changed) {
  changed_ = changed;
  if (changed) {
    rebuild_ = true;
    hint_ = true;
  }
}

}  // namespace MGraph1
