// plot_data.h — the base of every plot-data object and the hint record that hover lookups fill.
//
// A plotter never holds the numbers it draws: it asks its plot-data object each time it draws.
// The owner (a view) derives its data from these classes. Before drawing, a plotter copies its
// displayed intervals into the data and marks it changed, so the data may deliver only what is
// visible.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/qor_string.h"
#include "graph/graph_drawer.h"
#include "platform/win/gdi/wingdi.h"

namespace MGraph1 {

// What a hover lookup found, filled by plot data (GetHint) and by annotations; the engine keeps
// one per annotation in its hint list.
struct HintRecord {
  std::int32_t mouseX = 0, mouseY = 0;          // client coordinates
  std::int32_t plotMouseX = 0, plotMouseY = 0;  // from the plot rectangle's top-left corner
  RECT plot{0, 0, 0, 0};
  RECT client{0, 0, 0, 0};
  double pointX = 0.0, pointY = 0.0;            // values of the point found
  double mouseValueX = 0.0, mouseValueY = 0.0;  // values under the mouse
  Qor::String text;
  std::uint64_t reserved = 0;
  std::int32_t pointIndex = 0;
  bool found = false;
};
using HintList = std::vector<HintRecord>;

class PlotData {
 public:
  virtual ~PlotData();
};

class PlotDataBase : public PlotData {
 public:
  // Finds what lies under the hint's mouse position; false by default.
  virtual bool GetHint(std::int32_t seriesId, HintRecord* hint, const RECT& plot);
  virtual bool IsChanged() const { return changed_; }
  // Stores the flag; true also sets the rebuild and hint flags.
  virtual void SetChanged(bool changed);
  virtual void ClearChanged() { changed_ = false; }

  // Set with changed; the XY plotter clears it after a draw and rebuilds its hit map when set.
  bool Rebuild() const { return rebuild_; }
  void ClearRebuild() { rebuild_ = false; }
  // Set with changed; cleared by GetHint.
  bool HintFlag() const { return hint_; }
  void ClearHintFlag() { hint_ = false; }

  const Interval& XInterval() const { return x_; }
  const Interval& MiddleInterval() const { return middle_; }
  const Interval& YInterval() const { return y_; }
  void SetXInterval(const Interval& x) { x_ = x; }
  void SetMiddleInterval(const Interval& middle) { middle_ = middle; }
  void SetYInterval(const Interval& y) { y_ = y; }

 private:
  bool changed_ = false;
  bool rebuild_ = false;
  bool hint_ = false;
  Interval x_, middle_, y_;
};

}  // namespace MGraph1
