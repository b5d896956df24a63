// plotter.h — the base of the graph elements that turn plot data into pixels.
//
// A plotter holds a borrowed or owned plot-data object and a series id that it passes with every
// request; it never keeps the numbers it draws. The engine draws a visible plotter again when
// IsStale or IsDirty is true.
#pragma once
#include <cstdint>

#include "graph/graph_drawer.h"
#include "graph/plot_data.h"

namespace MGraph1 {

class Plotter : public GraphDrawer {
 public:
  Plotter();
  // Deletes the data when owned; the base then deletes the owned transforms.
  ~Plotter() override;

  // Stored for the owner; the library's plotters take their colours from the data.
  virtual void SetColour(COLORREF colour) { colour_ = colour; }
  virtual void SetLinePattern(std::int32_t pattern) { linePattern_ = pattern; }
  // Pens are created with the integer part of the width.
  virtual void SetLineWidth(float width) { lineWidth_ = width; }
  // A Win32 pen style (PS_SOLID …); returns the previous one.
  virtual std::int32_t SetPenStyle(std::int32_t style);
  // When the plotter owns its current data and `data` is another object, deletes the old one;
  // then stores ownership, series id and data and calls OnPlotDataChanged.
  virtual void SetPlotData(PlotData* data, std::int32_t seriesId, bool owns);
  // False for a null record; otherwise sets its text to "Dummy hint" and returns true.
  virtual bool GetHint(HintRecord* hint);
  virtual void OnPlotDataChanged() {}
  virtual bool IsStale() const { return true; }
  virtual bool IsDirty() const { return dirty_; }

  // Set by the engine whenever the displayed intervals change; the XY plotters clear it after
  // each draw.
  void SetDirty(bool dirty) { dirty_ = dirty; }

  COLORREF Colour() const { return colour_; }
  std::int32_t LinePattern() const { return linePattern_; }
  float LineWidth() const { return lineWidth_; }
  std::int32_t PenStyle() const { return penStyle_; }
  // The integer part of the line width, the width pens are created with.
  int PenWidth() const;
  std::int32_t SeriesId() const { return seriesId_; }
  bool OwnsData() const { return ownsData_; }
  PlotData* Data() const { return data_; }

 protected:
  // Copies this plotter's x (or y) interval into `data` when the interval is valid (maximum >
  // minimum) and differs from the data's, and marks the data changed. Nothing for null data.
  void CopyIntervalInto(PlotDataBase* data, bool xAxis) const;

 private:
  std::int32_t seriesId_ = 0;
  COLORREF colour_ = 0x000000FF;
  std::int32_t linePattern_ = 0xFFFF;
  float lineWidth_ = 1.0f;
  std::int32_t penStyle_ = PS_SOLID;
  bool dirty_ = true;
  bool ownsData_ = false;
  PlotData* data_ = nullptr;
};

}  // namespace MGraph1
