// graph_2d_drawer.h — the drawing engine of one two-dimensional graph.
//
// The engine owns a graph's state (displayed x and y intervals, home ranges, range limits, units,
// labels, margins, value transforms, plotters, annotations and cursors), lays out the plot
// rectangle inside its client rectangle, keeps the host's two axis objects in step with that
// state, renders grid, axes, frame and plotters into a memory bitmap that it reuses until
// something changes, and paints annotations and cursors over the copy on every paint. It reports
// redraws (redraw sender) and interval changes (range sender) through graph messages.
//
// Layout: the plot rectangle of a client rectangle r is {r.left + left margin, r.top,
// max(r.right, left + 1), r.bottom − bottom margin} with its top at most bottom − 1; margins are
// 60 pixels until FitMarginsToDC measures the axes, which every full drawing of a paint does
// (with axes shown, no axis dragged) unless SetFitMargins(false) keeps margins given by hand. The
// axis objects get {plot left, plot bottom, plot right, client bottom} (x) and {client left, plot
// top, plot left, plot bottom} (y) and answer the pixel transforms the elements map with.
//
// Elements are handed over with an owned flag; an owned element is deleted when its last entry is
// removed or cleared, or with the engine. The engine runs on the user-interface thread; without a
// window (the default) Invalidate does nothing and the window id in messages is 0.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/qor_string.h"
#include "graph/annotation.h"
#include "graph/element_list.h"
#include "graph/graph_drawer.h"
#include "graph/graph_graticule.h"
#include "graph/graph_messages.h"
#include "graph/mess_sys.h"
#include "graph/plotter.h"
#include "graph/queen_controller.h"
#include "hostclient/graph_scale_interfaces.h"

namespace MGraph1 {

class GraphBase {
 public:
  GraphBase() = default;
  virtual ~GraphBase() = default;
  GraphBase(const GraphBase&) = delete;
  GraphBase& operator=(const GraphBase&) = delete;

  virtual void Layout(const RECT& client, bool flag = false) = 0;
  // Called once before the first full draw; empty.
  virtual void Init() {}

  // The graph window (not owned; null without one): its handle receives Invalidate, its id
  // attribute goes into the messages.
  void SetWindow(HWND window) { window_ = window; }
  HWND Window() const { return window_; }
  std::int32_t WindowId() const;
  bool Initialised() const { return initialised_; }
  const RECT& ClientRectangle() const { return client_; }

 protected:
  bool initialised_ = false;
  HWND window_ = nullptr;
  RECT client_{0, 0, 100, 100};
};

// Margins of the plot inside the client rectangle (pixels); only left and bottom shape it.
struct GraphMargins {
  std::int32_t left = 60, bottom = 60, right = 60, top = 60;
};

class Graph2DDrawer : public GraphBase, public MessSys::MessageReceiver {
 public:
  // Creates the graticule, the cursor controller and, when a host provides them, the x and y axis
  // objects (installed with SetScales, neither driven).
  Graph2DDrawer();
  // Removes every annotation and plotter (deleting the owned ones), releases the axis objects and
  // frozen copies, deletes the bitmap, the controller (and its owned cursors) and the graticule.
  ~Graph2DDrawer() override;

  // Nothing for a rectangle under 1 pixel wide or high. Stores it, marks the bitmap dirty, gives
  // the axis objects their rectangles and installs their pixel transforms, and gives every element
  // the plot size.
  void Layout(const RECT& client, bool flag = false) override;
  // Paints the graph into `rect` of `target`: the bitmap (drawn again when dirty or a plotter
  // asks for it; only a dragged axis otherwise), then cursors and annotations over the copy.
  // Sends the begin and end redraw messages. Nothing for an empty rectangle; when the bitmap
  // cannot be created, nothing is painted (the messages are still sent).
  virtual void Redraw(HDC target, bool erase, const RECT& rect);
  // The whole graph straight into `target` (printing, copying): layout, axes (flags 0), DrawAll,
  // cursors and annotations, axes again.
  virtual void DrawTo(HDC target, HDC attribute, const RECT& rect);
  virtual void DrawPlotters(HDC target, HDC attribute, const RECT& plot, const RECT& client);
  virtual void DrawAnnotations(HDC target, HDC attribute, const RECT& plot, const RECT& client);
  // Grid, axes, frame and plotters of the client rectangle `client` (filled white when `erase`).
  virtual void DrawAll(HDC target, HDC attribute, bool erase, const RECT& client);

  virtual void SetDisplayInfo(const GraphDisplayInfo& info);
  virtual GraphDisplayInfo GetDisplayInfo() const { return displayInfo_; }
  // Repaints the window's client area (erasing) when a window exists; nothing otherwise.
  virtual void Invalidate();

  // Ignored while that axis is dragged. The axis object hears the interval; a driven axis stops
  // there (the interval comes back through its control). Otherwise the interval is stored, the
  // axis object's pixel transform is installed, every element hears it, plotters are marked
  // dirty and OnDomainChanged (x) or OnRangeChanged (y) is sent.
  virtual void SetXDomain(double minimum, double maximum);
  virtual void SetYDomain(double minimum, double maximum);
  // The interval an axis control reports (its drag or scaling): stored and spread as SetXDomain
  // does after the axis object, also while the axis is dragged, and not given back to it.
  void ApplyDomainFromAxis(bool xAxis, double minimum, double maximum);
  virtual void GetXDomain(double* minimum, double* maximum) const;
  virtual void GetYDomain(double* minimum, double* maximum) const;
  virtual void GetXRange(double* minimum, double* maximum) const;
  virtual void GetYRange(double* minimum, double* maximum) const;
  virtual void GetXRangeLimits(double* minimum, double* maximum) const;
  virtual void GetYRangeLimits(double* minimum, double* maximum) const;
  virtual Qor::String GetXUnits() const { return xUnits_; }
  virtual Qor::String GetYUnits() const { return yUnits_; }
  virtual Qor::String GetXLabel() const { return xLabel_; }
  virtual Qor::String GetYLabel() const { return yLabel_; }
  virtual void SetXAxisOption(bool flag, std::int32_t value);
  virtual void SetYAxisOption(bool flag, std::int32_t value);
  // Keeps the range limits and the displayed interval at least `span` wide (see the .cpp).
  virtual void SetXMinSpan(double span);
  virtual void SetYMinSpan(double span);
  virtual RECT PlotRect(const RECT& rect) const;
  virtual RECT ClientRect(const RECT& rect) const { return rect; }

  virtual void AddRedrawReceiver(MessSys::MessageReceiver* r) { redrawSender_.AddReceiver(r); }
  virtual void RemoveRedrawReceiver(MessSys::MessageReceiver* r) {
    redrawSender_.RemoveReceiver(r);
  }
  virtual void AddRangeReceiver(MessSys::MessageReceiver* r) { rangeSender_.AddReceiver(r); }
  virtual void RemoveRangeReceiver(MessSys::MessageReceiver* r) { rangeSender_.RemoveReceiver(r); }
  virtual void AddMouseReceiver(MessSys::MessageReceiver* r) { mouseSender_.AddReceiver(r); }
  virtual void RemoveMouseReceiver(MessSys::MessageReceiver* r) { mouseSender_.RemoveReceiver(r); }
  virtual void AddCursorReceiver(MessSys::MessageReceiver* r) { queens_->AddReceiver(r); }
  virtual void RemoveCursorReceiver(MessSys::MessageReceiver* r) { queens_->RemoveReceiver(r); }
  // Sends MouseLeaveMsg through the mouse sender.
  virtual void OnMouseLeave();

  // ---- Mouse and keyboard (client coordinates)
  // Every annotation hears the move; when one changed, the window is repainted (an annotation
  // that cannot draw locally) or the annotations are drawn over it, and MouseTrackHintMsg goes
  // out with the collected hints. With cursor feedback the mouse cursor shows the shape of the
  // cursor under it. True when an annotation changed.
  virtual bool OnMouseMove(int x, int y, UINT keyFlags);
  // One record per annotation that has a hint; nothing without mouse receivers unless hints are
  // always collected.
  virtual void CollectHints(int x, int y, HintList* hints);
  // Offered to the annotations from the last added to the first until one takes it.
  virtual void OnClick(UINT keyFlags, POINT down, POINT up);
  // Keeps the last seven characters typed; the debugging access code shows a message box.
  virtual void OnChar(char16_t character);
  // Left button: a press in the plot may start a cursor drag (the mouse is then captured).
  void OnButtonDown(POINT point);
  void OnMouseDrag(POINT point);
  // Ends a cursor drag; a release less than 2 pixels from the press is a click.
  void OnButtonUp(UINT keyFlags, POINT point);
  bool ButtonDown() const { return buttonDown_; }
  void SetCollectHintsAlways(bool always) { collectHintsAlways_ = always; }
  // Squared pixel distance below which a press and release make a click.
  void SetClickTolerance(std::int32_t squared) { clickTolerance_ = squared; }

  // ---- Cursors
  // The cursor gets the controller's intervals, transforms, plot size and hit tolerance and goes
  // on top. False for null or a cursor already registered (an owned one would be deleted twice).
  bool AddQueen(Queen* cursor, bool owned);
  // Takes the cursor out of the drawn cursors. An owned cursor stays registered (deleted with the
  // controller); a cursor the graph does not own is forgotten, since its owner may delete it.
  void RemoveQueen(Queen* cursor);
  // A new controller set up as at construction; the old one and its owned cursors are deleted.
  bool ResetQueens();
  void SetQueensOption(std::int32_t value);

  // The axis object's units text is given again with this units transform.
  virtual void SetXAxisUnitTransform(const Transform& transform);
  virtual void SetYAxisUnitTransform(const Transform& transform);
  // Copy into the engine's transform of that kind, then Invalidate. A pixel transform is the axis
  // object's: it maps the values the axis shows. The elements point at the engine's pixel
  // transforms, which map the values as the data hold them: the axis's transform applied after
  // the unit transform (shown = (value + offset) × factor), so points and lines given in stored
  // units land where the axis shows them in its units.
  virtual void SetXUnitTransform(const Transform& transform);
  virtual void SetYUnitTransform(const Transform& transform);
  virtual void SetXPixelTransform(const Transform& transform);
  virtual void SetYPixelTransform(const Transform& transform);

  // Null gives false. The element gets the displayed intervals, the engine's four transforms
  // (not owned) and the plot size, and is appended. Adding plotters marks the bitmap dirty.
  virtual bool AddPlotter(Plotter* plotter, bool owned);
  // The last entry of the element is removed (the order of the rest kept); false when absent.
  virtual bool RemovePlotter(Plotter* plotter);
  virtual void ClearPlotters();
  virtual std::size_t PlotterCount() const { return plotters_.size(); }
  // Null when the index is not below the count.
  virtual Plotter* GetPlotter(std::size_t index) const;
  virtual bool AddAnnotation(Annotation* annotation, bool owned);
  virtual bool RemoveAnnotation(Annotation* annotation);
  virtual void ClearAnnotations();
  virtual std::size_t AnnotationCount() const { return annotations_.size(); }
  virtual Annotation* GetAnnotation(std::size_t index) const;

  // Hooks after a new displayed interval was stored and before it is spread; empty.
  virtual void OnXDomainSet(double, double) {}
  virtual void OnYDomainSet(double, double) {}

  // The home range, given to the axis object as {maximum, minimum}.
  void SetXRange(double minimum, double maximum);
  void SetYRange(double minimum, double maximum);
  void SetXRangeLimits(double minimum, double maximum);
  void SetYRangeLimits(double minimum, double maximum);
  void SetXUnits(const Qor::String& units);
  void SetYUnits(const Qor::String& units);
  void SetXLabel(const Qor::String& label);
  void SetYLabel(const Qor::String& label);
  // Stored; the unit transform becomes {factor, 0} and the axis object gets it. The views pass
  // 1 / 10ⁿ for a unit prefix of power n.
  void SetXUnitFactor(double factor);
  void SetYUnitFactor(double factor);
  // Stored; given to the axis object when `flag` is set.
  void SetXAxisSpan(double first, double second, bool flag);
  void SetYAxisSpan(double first, double second, bool flag);
  // Installs new axis objects (references taken, old ones released; either may be null) and
  // gives them the engine's units, labels, limits, ranges, spans and displayed intervals.
  void SetScales(IGraphScale* x, IGraphScale* y, bool xDriven, bool yDriven);
  // Measures the axes' extents on `dc` into the bottom (x) and left (y) margins, then lays out
  // the stored client rectangle again. A rectangle kept clear (SetKeepClear) widens them so that
  // neither axis reaches into it.
  void FitMarginsToDC(HDC dc);
  // A rectangle of the client coordinates at the graph's lower left corner that the axes keep
  // clear of (a control standing over the graph there, which would cover their numbers): fitted
  // margins leave the x axis starting right of it and the y axis ending above it, so that no
  // number or title of either lies under it. An empty rectangle (the default) keeps nothing clear.
  void SetKeepClear(const RECT& keep);
  const RECT& KeepClear() const { return keepClear_; }
  // Every plotter, every annotation, the cursor controller and every cursor, in that order.
  void ForEachElement(const std::function<void(GraphDrawer&)>& operation);

  // Axis drags (the window counts them): while a count is above 0 the interval of that axis is
  // not changed, and a paint without other changes draws only the dragged axis into the bitmap.
  // While x (y) is dragged, the grid uses the frozen copy of that axis when one is set.
  void SetXDragCount(std::int32_t count) { xDragCount_ = count; }
  void SetYDragCount(std::int32_t count) { yDragCount_ = count; }
  std::int32_t XDragCount() const { return xDragCount_; }
  std::int32_t YDragCount() const { return yDragCount_; }
  // References taken, old ones released (null clears).
  void SetFrozenScales(IGraphScale* x, IGraphScale* y);
  IGraphScale* FrozenX() const { return frozenX_; }
  IGraphScale* FrozenY() const { return frozenY_; }

  // Whether a paint fits the margins to its DC (true by default).
  void SetFitMargins(bool fit) { fitMargins_ = fit; }
  void ShowGrid(bool show) { showGrid_ = show; }
  void ShowAxes(bool show) { showAxes_ = show; }
  void ShowPlotters(bool show) { showPlotters_ = show; }
  void ShowAnnotations(bool show) { showAnnotations_ = show; }
  void ShowCursors(bool show) { showCursors_ = show; }
  // When set, the mouse cursor changes shape over a cursor (mouse handling).
  void SetCursorFeedback(bool feedback) { cursorFeedback_ = feedback; }
  bool CursorFeedback() const { return cursorFeedback_; }
  bool XAxisOption() const { return xAxisOption_; }
  bool YAxisOption() const { return yAxisOption_; }

  IGraphScale* XScale() const { return xScale_; }
  IGraphScale* YScale() const { return yScale_; }
  bool XDriven() const { return xDriven_; }
  bool YDriven() const { return yDriven_; }
  const GraphMargins& Margins() const { return margins_; }
  GraphMargins& Margins() { return margins_; }
  QueenController& Queens() { return *queens_; }
  GraphGraticule& Graticule() { return *graticule_; }
  // Stored values to pixels: what the elements are given.
  const Transform& XPixelTransform() const { return xPixel_; }
  const Transform& YPixelTransform() const { return yPixel_; }
  // Shown values to pixels, as the axis objects gave them.
  const Transform& XAxisPixelTransform() const { return xAxisPixel_; }
  const Transform& YAxisPixelTransform() const { return yAxisPixel_; }
  const Transform& XUnitTransform() const { return xUnit_; }
  const Transform& YUnitTransform() const { return yUnit_; }
  double XMinSpan() const { return xMinSpan_; }
  double YMinSpan() const { return yMinSpan_; }
  bool BitmapDirty() const { return dirty_; }
  // Whether the last drawing of the plotters left equations out without a word: the plot held not
  // even their note (EquationSetter::Draw), so that the graph's owner may say so elsewhere.
  bool EquationsLeftOutUnsaid() const { return equationsUnsaid_; }
  // How many equations that drawing left out unsaid.
  int EquationsLeftOut() const { return equationsLeftOut_; }
  // Set, the notes of equations left out are not drawn on the plot of the window (its owner says
  // them elsewhere); a copy or printout still draws them.
  void SetEquationNotesElsewhere(bool elsewhere) { equationNotesElsewhere_ = elsewhere; }
  HBITMAP Bitmap() const { return bitmap_; }

 private:
  void SetDomain(bool xAxis, double minimum, double maximum);
  void SetMinSpan(bool xAxis, double span);
  void SetUpElement(GraphDrawer& element);
  bool AxesReady() const;
  // Runs `draw` with the DC's viewport origin moved so that the axis objects, which lay out in
  // the stored client rectangle's coordinates, land in a DC whose client rectangle is `drawn`.
  void WithClientOrigin(HDC dc, const RECT& drawn, const std::function<void()>& draw) const;
  void DrawScales(HDC target, HDC attribute, SHORT flags);
  void InstallPixelTransform(bool xAxis);
  // The elements' pixel transform from the axis's and the unit transform.
  void ComposePixelTransform(bool xAxis);
  void SetUpQueenController();
  POINT ClampToPlot(POINT point) const;
  void ShowCursorShape(int x, int y);

  GraphMargins margins_;
  RECT keepClear_{0, 0, 0, 0};
  bool fitMargins_ = true;
  bool showAnnotations_ = true;
  bool showCursors_ = true;
  bool cursorFeedback_ = false;
  std::int32_t cursorHitTolerance_ = kQueenHitTolerance;
  bool xDriven_ = false, yDriven_ = false;
  IGraphScale* xScale_ = nullptr;
  IGraphScale* yScale_ = nullptr;
  GraphGraticule* graticule_;
  Transform xPixel_, yPixel_, xUnit_, yUnit_;
  Transform xAxisPixel_, yAxisPixel_;
  GraphDisplayInfo displayInfo_;
  ElementList<Plotter> plotters_;
  ElementList<Annotation> annotations_;
  QueenController* queens_;
  Interval xDomain_{0.0, 1.0}, yDomain_{0.0, 1.0};
  Interval xRange_{0.0, 1.0}, yRange_{-1.0, 1.0};
  Interval xLimits_{-1.0, 1.0}, yLimits_{-1.0, 1.0};
  bool xSpanFlag_ = false, ySpanFlag_ = false;
  double xSpan_[2] = {1.0, 0.0}, ySpan_[2] = {1.0, 0.0};
  Qor::String xUnits_, yUnits_, xLabel_, yLabel_;
  bool xAxisOption_ = false, yAxisOption_ = false;
  MessSys::MessageSender redrawSender_, mouseSender_, rangeSender_;
  HBITMAP bitmap_ = nullptr;
  int bitmapWidth_ = 0, bitmapHeight_ = 0;
  bool dirty_ = true;
  bool showGrid_ = true, showAxes_ = true, showPlotters_ = true;
  bool equationsUnsaid_ = false;
  int equationsLeftOut_ = 0;
  bool equationNotesElsewhere_ = false;
  bool drawingCopy_ = false;
  double xMinSpan_ = 0.0, yMinSpan_ = 0.0;
  double xUnitFactor_ = 1.0, yUnitFactor_ = 1.0;
  std::int32_t yDragCount_ = 0, xDragCount_ = 0;
  IGraphScale* frozenX_ = nullptr;
  IGraphScale* frozenY_ = nullptr;
  bool buttonDown_ = false;
  POINT downPoint_{0, 0};
  std::int32_t clickTolerance_ = 4;
  bool collectHintsAlways_ = false;
  std::u16string typed_;
};

}  // namespace MGraph1
