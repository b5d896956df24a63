// annotation.h — graph elements drawn over the plot after the engine copied its bitmap to the
// target, so they follow the mouse without the plot being drawn again: the annotation protocol,
// the click annotation and the tracking marker.
//
// A BasicAnnotation asks a value source (normally the XY data of a series, whose hit map finds the
// plotted point nearest to the mouse) for the point under the mouse and draws a small marker there
// in the target's current pen: a cross of half size a (pixels) inside the plot, a chevron on the
// top edge for a point above it and one 2 pixels above the bottom edge for a point below it. With
// the raster operation R2_NOT the marker is erased by drawing it again, so a moved marker first
// inverts its old pixels back (the crossing pixel of a cross is inverted twice and keeps the plot's
// colour) — until the plot was drawn again (OnBeginRedraw), which already removed it.
#pragma once
#include <cstdint>

#include "foundation/qor_string.h"
#include "graph/graph_drawer.h"
#include "graph/plot_data.h"

namespace MGraph1 {

class Annotation : public GraphDrawer {
 public:
  // True when the annotation took the click (the engine then asks no other). Points are client
  // coordinates; false by default.
  virtual bool OnClick(const RECT& plot, UINT keyFlags, POINT down, POINT up);
  // The mouse moved to client (x, y); true when the annotation changed and must be drawn again.
  virtual bool OnMouseMove(int x, int y, const RECT& plot, const RECT& client);
  // Places the annotation at the values (x, y).
  virtual bool SetPosition(double x, double y, const RECT& plot);
  // True when the annotation has a hint, written to *text; false by default.
  virtual bool GetHint(Qor::String* text);
  // The plot is being drawn again: whatever the annotation drew over it is gone.
  virtual void OnBeginRedraw() {}
  // True when a change can be shown by drawing the annotation over the current picture; false
  // (the default) makes the engine repaint the window.
  virtual bool CanDrawLocally() const { return false; }
};

class BasicAnnotation : public Annotation {
 public:
  BasicAnnotation();
  // Deletes the value source when owned; the base deletes the owned transforms.
  ~BasicAnnotation() override;

  // Without both pixel transforms false. The values under the mouse become the current values;
  // the source is asked for its point near the mouse (see QuerySource). Returns has-value.
  bool OnMouseMove(int x, int y, const RECT& plot, const RECT& client) override;
  // Stores the values as the current ones and asks the source about them; true always.
  bool SetPosition(double x, double y, const RECT& plot) override;
  // The source's text when a value was found, else false.
  bool GetHint(Qor::String* text) override;
  void OnBeginRedraw() override { markerDrawn_ = false; }
  bool CanDrawLocally() const override { return rop2_ == R2_NOT; }
  // Draws the marker at the current values (mode 1 only) when they were found, are numbers and
  // map into [plot left, plot right); with R2_NOT a marker still on the target is drawn again
  // first, which erases it. The DC's raster operation is restored.
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;

  // The source answers GetHint(seriesId, …); an owned source is deleted with the annotation or
  // when another source replaces it.
  virtual void SetValueSource(PlotDataBase* source, std::int32_t seriesId, bool owns);

  // One marker at pixel (x, y) in the current pen (see the file comment).
  void DrawMarker(HDC dc, const RECT& plot, int x, int y) const;

  void SetRasterOperation(std::int32_t rop2) { rop2_ = rop2; }
  std::int32_t RasterOperation() const { return rop2_; }
  void SetHalfSize(std::int32_t halfSize) { halfSize_ = halfSize; }
  std::int32_t HalfSize() const { return halfSize_; }
  void SetMode(std::int32_t mode) { mode_ = mode; }
  std::int32_t Mode() const { return mode_; }

  double CurrentX() const { return x_; }
  double CurrentY() const { return y_; }
  bool HasValue() const { return hasValue_; }
  bool ValueValid() const { return valueValid_; }
  bool MarkerDrawn() const { return markerDrawn_; }
  std::int32_t SeriesId() const { return seriesId_; }
  PlotDataBase* ValueSource() const { return source_; }

 private:
  // Clears has-value and value-valid, then asks the source about `hint`; on an answer with
  // numbers, takes its text and point as the current values (value-valid = its found flag).
  bool QuerySource(HintRecord& hint, const RECT& plot);

  std::int32_t rop2_ = R2_COPYPEN;
  std::int32_t halfSize_ = 3;
  std::int32_t mode_ = 1;
  double x_ = -DBL_MAX;
  double y_ = -DBL_MAX;
  Qor::String text_;
  PlotDataBase* source_ = nullptr;
  std::int32_t seriesId_ = -1;
  bool ownsSource_ = false;
  bool hasValue_ = false;
  bool valueValid_ = false;
  int lastX_ = 0;
  int lastY_ = 0;
  bool markerDrawn_ = false;
};

// A tracking marker whose clicks go to its owner: OnClick passes every click, with the
// annotation's series id, to OnSeriesClick.
class ClickAnnotation : public BasicAnnotation {
 public:
  bool OnClick(const RECT& plot, UINT keyFlags, POINT down, POINT up) override;
  // The owner's answer: true when it took the click.
  virtual bool OnSeriesClick(std::int32_t seriesId, const RECT& plot, UINT keyFlags, POINT down,
                             POINT up) = 0;
};

}  // namespace MGraph1
