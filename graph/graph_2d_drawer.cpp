#include "graph/graph_2d_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graph/axis_width.h"
#include "graph/glyph_plotter.h"
#include "graph/graph_scale.h"
#include "platform/com/bstr.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/winuser.h"

namespace MGraph1 {
namespace {

constexpr SHORT kFlagOn = static_cast<SHORT>(0xFFFF);

// The axis object's range interface with a reference, or null.
IGraphScaleRange* RangeOf(IGraphScale* scale) {
  if (scale == nullptr) return nullptr;
  void* out = nullptr;
  if (FAILED(scale->QueryInterface(IID_IGraphScaleRange, &out))) return nullptr;
  return static_cast<IGraphScaleRange*>(out);
}

// Runs `call` on the axis object's range interface when it has one.
template <class Call>
void WithRange(IGraphScale* scale, Call call) {
  if (IGraphScaleRange* range = RangeOf(scale)) {
    call(range);
    range->Release();
  }
}

// Takes a reference to the new object, then releases the old one.
void Replace(IGraphScale*& holder, IGraphScale* scale) {
  if (scale != nullptr) scale->AddRef();
  if (holder != nullptr) holder->Release();
  holder = scale;
}

RECT SizeRect(int width, int height) { return RECT{0, 0, width, height}; }

// The axis object maps the values it shows to pixels; the elements are given the values as the
// data hold them, which the unit transform turns into shown ones: shown = (value + u) × f. The
// elements' transform is the axis's applied after the unit transform. A unit factor that is 0
// or not a number leaves the axis's transform as it is.
Transform StoredValueTransform(const Transform& axis, const Transform& unit) {
  if (!std::isfinite(unit.scale) || unit.scale == 0.0 || !std::isfinite(unit.offset)) return axis;
  return Transform{axis.scale * unit.scale, unit.offset + axis.offset / unit.scale};
}

}  // namespace

std::int32_t GraphBase::WindowId() const {
  return window_ != nullptr && IsWindow(window_) ? GetDlgCtrlID(window_) : 0;
}

Graph2DDrawer::Graph2DDrawer()
    : graticule_(new GraphGraticule),
      queens_(new QueenController),
      xUnits_(u"Units"),
      yUnits_(u"Units") {
  graticule_->SetDisplayInfo(displayInfo_);
  SetUpQueenController();
  IGraphScale* x = nullptr;
  IGraphScale* y = nullptr;
  CreateGraphScale(&x, 0, 0, kGraphScaleXAxis);
  CreateGraphScale(&y, 0, 0, kGraphScaleYAxis);
  SetScales(x, y, false, false);
  if (x != nullptr) x->Release();
  if (y != nullptr) y->Release();
}

Graph2DDrawer::~Graph2DDrawer() {
  ClearAnnotations();
  ClearPlotters();
  Replace(xScale_, nullptr);
  Replace(yScale_, nullptr);
  SetFrozenScales(nullptr, nullptr);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  delete queens_;
  delete graticule_;
}

// ---- Axis objects
// ---------------------------------------------------------------------------------

void Graph2DDrawer::SetScales(IGraphScale* x, IGraphScale* y, bool xDriven, bool yDriven) {
  xDriven_ = xDriven;
  yDriven_ = yDriven;
  Replace(xScale_, x);
  Replace(yScale_, y);
  xUnit_ = Transform{xUnitFactor_, 0.0};
  yUnit_ = Transform{yUnitFactor_, 0.0};
  ComposePixelTransform(true);
  ComposePixelTransform(false);
  const GraphScaleTransform xUnit{xUnit_.scale, xUnit_.offset}, yUnit{yUnit_.scale, yUnit_.offset};
  if (xScale_ != nullptr) xScale_->SetUnits(&xUnit, nullptr);
  if (yScale_ != nullptr) yScale_->SetUnits(&yUnit, nullptr);
  if (xScale_ != nullptr && yScale_ != nullptr) {
    SetXUnits(xUnits_);
    SetYUnits(yUnits_);
    SetXLabel(xLabel_);
    SetYLabel(yLabel_);
    SetXRangeLimits(xLimits_.minimum, xLimits_.maximum);
    SetYRangeLimits(yLimits_.minimum, yLimits_.maximum);
    SetXRange(xRange_.minimum, xRange_.maximum);
    SetYRange(yRange_.minimum, yRange_.maximum);
    if (xSpanFlag_) SetXAxisSpan(xSpan_[0], xSpan_[1], true);
    if (ySpanFlag_) SetYAxisSpan(ySpan_[0], ySpan_[1], true);
    SetXMinSpan(xMinSpan_);
    SetYMinSpan(yMinSpan_);
  }
  SetXDomain(xDomain_.minimum, xDomain_.maximum);
  SetYDomain(yDomain_.minimum, yDomain_.maximum);
}

void Graph2DDrawer::SetFrozenScales(IGraphScale* x, IGraphScale* y) {
  Replace(frozenX_, x);
  Replace(frozenY_, y);
}

void Graph2DDrawer::SetXRange(double minimum, double maximum) {
  xRange_ = Interval{minimum, maximum};
  const GraphScaleRange range{maximum, minimum};
  WithRange(xScale_, [&](IGraphScaleRange* r) { r->SetHomeRange(&range); });
}

void Graph2DDrawer::SetYRange(double minimum, double maximum) {
  yRange_ = Interval{minimum, maximum};
  const GraphScaleRange range{maximum, minimum};
  WithRange(yScale_, [&](IGraphScaleRange* r) { r->SetHomeRange(&range); });
}

void Graph2DDrawer::SetXRangeLimits(double minimum, double maximum) {
  xLimits_ = Interval{minimum, maximum};
  WithRange(xScale_, [&](IGraphScaleRange* r) { r->SetRangeLimits(maximum, minimum); });
}

void Graph2DDrawer::SetYRangeLimits(double minimum, double maximum) {
  yLimits_ = Interval{minimum, maximum};
  WithRange(yScale_, [&](IGraphScaleRange* r) { r->SetRangeLimits(maximum, minimum); });
}

void Graph2DDrawer::SetXUnits(const Qor::String& units) {
  xUnits_ = units;
  if (xScale_ != nullptr) xScale_->SetUnits(nullptr, xUnits_.c_str());
}

void Graph2DDrawer::SetYUnits(const Qor::String& units) {
  yUnits_ = units;
  if (yScale_ != nullptr) yScale_->SetUnits(nullptr, yUnits_.c_str());
}

void Graph2DDrawer::SetXLabel(const Qor::String& label) {
  xLabel_ = label;
  if (xScale_ != nullptr) xScale_->SetLabel(xLabel_.c_str());
}

void Graph2DDrawer::SetYLabel(const Qor::String& label) {
  yLabel_ = label;
  if (yScale_ != nullptr) yScale_->SetLabel(yLabel_.c_str());
}

void Graph2DDrawer::SetXUnitFactor(double factor) {
  xUnitFactor_ = factor;
  xUnit_ = Transform{factor, 0.0};
  ComposePixelTransform(true);
  const GraphScaleTransform unit{factor, 0.0};
  if (xScale_ != nullptr) xScale_->SetUnits(&unit, nullptr);
}

void Graph2DDrawer::SetYUnitFactor(double factor) {
  yUnitFactor_ = factor;
  yUnit_ = Transform{factor, 0.0};
  ComposePixelTransform(false);
  const GraphScaleTransform unit{factor, 0.0};
  if (yScale_ != nullptr) yScale_->SetUnits(&unit, nullptr);
}

void Graph2DDrawer::SetXAxisSpan(double first, double second, bool flag) {
  xSpan_[0] = first;
  xSpan_[1] = second;
  xSpanFlag_ = flag;
  if (flag) WithRange(xScale_, [&](IGraphScaleRange* r) { r->SetSpan(first, second); });
}

void Graph2DDrawer::SetYAxisSpan(double first, double second, bool flag) {
  ySpan_[0] = first;
  ySpan_[1] = second;
  ySpanFlag_ = flag;
  if (flag) WithRange(yScale_, [&](IGraphScaleRange* r) { r->SetSpan(first, second); });
}

void Graph2DDrawer::SetXAxisOption(bool flag, std::int32_t value) {
  if (xScale_ != nullptr) xScale_->SetOption(flag ? kFlagOn : SHORT{0}, value);
  xAxisOption_ = flag;
}

void Graph2DDrawer::SetYAxisOption(bool flag, std::int32_t value) {
  if (yScale_ != nullptr) yScale_->SetOption(flag ? kFlagOn : SHORT{0}, value);
  yAxisOption_ = flag;
}

namespace {

// Gives the axis object's units text again together with `transform`.
void SetAxisUnitTransform(IGraphScale* scale, const Transform& transform) {
  if (scale == nullptr) return;
  GraphScaleTransform current{1.0, 0.0};
  BSTR text = nullptr;
  scale->GetUnits(&current, &text);
  const GraphScaleTransform unit{transform.scale, transform.offset};
  scale->SetUnits(&unit, text);
  SysFreeString(text);
}

}  // namespace

void Graph2DDrawer::SetXAxisUnitTransform(const Transform& transform) {
  SetAxisUnitTransform(xScale_, transform);
}

void Graph2DDrawer::SetYAxisUnitTransform(const Transform& transform) {
  SetAxisUnitTransform(yScale_, transform);
}

void Graph2DDrawer::SetXUnitTransform(const Transform& transform) {
  xUnit_ = transform;
  ComposePixelTransform(true);
  Invalidate();
}

void Graph2DDrawer::SetYUnitTransform(const Transform& transform) {
  yUnit_ = transform;
  ComposePixelTransform(false);
  Invalidate();
}

void Graph2DDrawer::SetXPixelTransform(const Transform& transform) {
  xAxisPixel_ = transform;
  ComposePixelTransform(true);
  Invalidate();
}

void Graph2DDrawer::SetYPixelTransform(const Transform& transform) {
  yAxisPixel_ = transform;
  ComposePixelTransform(false);
  Invalidate();
}

void Graph2DDrawer::ComposePixelTransform(bool xAxis) {
  Transform& pixel = xAxis ? xPixel_ : yPixel_;
  const Transform composed =
      StoredValueTransform(xAxis ? xAxisPixel_ : yAxisPixel_, xAxis ? xUnit_ : yUnit_);
  if (composed == pixel) return;
  pixel = composed;
  // The plotted points move: the bitmap and every plotter are drawn again.
  dirty_ = true;
  for (const auto& entry : plotters_.Entries()) entry.element->SetDirty(true);
}

void Graph2DDrawer::InstallPixelTransform(bool xAxis) {
  IGraphScale* scale = xAxis ? xScale_ : yScale_;
  GraphScaleTransform t{1.0, 0.0};
  scale->GetPixelTransform(&t);
  if (xAxis) {
    SetXPixelTransform(Transform{t.scale, t.offset});
  } else {
    SetYPixelTransform(Transform{t.scale, t.offset});
  }
}

void Graph2DDrawer::FitMarginsToDC(HDC dc) {
  // The ticks an axis numbers follow its length, which the margins change: measured, laid out and
  // measured again (from the second pass on the wider of the two, so that it settles), until the
  // margins hold every number of the final layout. Nothing moves when they already do.
  for (int pass = 0; pass < 3; ++pass) {
    GraphMargins fitted = margins_;
    LONG size = 0;
    if (xScale_ != nullptr && SUCCEEDED(xScale_->Measure(kGraphScaleMeasureExtent, dc, 0, &size))) {
      fitted.bottom = pass == 0 ? size : std::max<std::int32_t>(margins_.bottom, size);
    }
    size = 0;
    if (yScale_ != nullptr && SUCCEEDED(yScale_->Measure(kGraphScaleMeasureExtent, dc, 0, &size))) {
      fitted.left = pass == 0 ? size : std::max<std::int32_t>(margins_.left, size);
    }
    if (keepClear_.right > keepClear_.left && keepClear_.bottom > keepClear_.top) {
      // The x axis (below the plot, from its left edge) starts right of the kept rectangle, the
      // y axis (left of the plot, down to its bottom edge) ends above it.
      fitted.left = std::max<std::int32_t>(fitted.left, keepClear_.right - client_.left);
      fitted.bottom = std::max<std::int32_t>(fitted.bottom, client_.bottom - keepClear_.top);
    }
    if (fitted.bottom == margins_.bottom && fitted.left == margins_.left) return;
    margins_ = fitted;
    Layout(client_);
  }
}

void Graph2DDrawer::SetKeepClear(const RECT& keep) {
  if (keep.left == keepClear_.left && keep.top == keepClear_.top &&
      keep.right == keepClear_.right && keep.bottom == keepClear_.bottom)
    return;
  keepClear_ = keep;
  dirty_ = true;
}

// ---- Layout and intervals
// ---------------------------------------------------------------------------

RECT Graph2DDrawer::PlotRect(const RECT& rect) const {
  RECT plot;
  // A graph narrower (lower) than its margins keeps a plot one pixel wide (high) at its right
  // (top) edge, within the graph: the axis beside it takes what is left, not more than the graph
  // has.
  plot.left = std::min<LONG>(rect.left + margins_.left, rect.right - 1);
  plot.bottom = std::max<LONG>(rect.bottom - margins_.bottom, rect.top + 1);
  plot.right = std::max<LONG>(rect.right, plot.left + 1);
  plot.top = std::min<LONG>(rect.top, plot.bottom - 1);
  return plot;
}

void Graph2DDrawer::Layout(const RECT& client, bool) {
  if (client.right - client.left < 1 || client.bottom - client.top < 1) return;
  client_ = client;
  dirty_ = true;
  const RECT plot = PlotRect(client);
  if (xScale_ != nullptr) {
    const RECT rect{plot.left, plot.bottom, plot.right, client.bottom};
    xScale_->SetRect(&rect);
    InstallPixelTransform(true);
  }
  if (yScale_ != nullptr) {
    const RECT rect{client.left, plot.top, plot.left, plot.bottom};
    yScale_->SetRect(&rect);
    InstallPixelTransform(false);
  }
  const int width = std::abs(static_cast<int>(plot.right - plot.left));
  const int height = std::abs(static_cast<int>(plot.bottom - plot.top));
  ForEachElement([&](GraphDrawer& e) { e.SetPlotSize(width, height); });
}

void Graph2DDrawer::SetXDomain(double minimum, double maximum) {
  SetDomain(true, minimum, maximum);
}

void Graph2DDrawer::SetYDomain(double minimum, double maximum) {
  SetDomain(false, minimum, maximum);
}

void Graph2DDrawer::SetDomain(bool xAxis, double minimum, double maximum) {
  if ((xAxis ? xDragCount_ : yDragCount_) > 0) return;
  IGraphScale* scale = xAxis ? xScale_ : yScale_;
  if (scale != nullptr) {
    const GraphScaleRange range{maximum, minimum};
    scale->SetRange(&range);
    if (xAxis ? xDriven_ : yDriven_) return;
  }
  ApplyDomainFromAxis(xAxis, minimum, maximum);
}

void Graph2DDrawer::ApplyDomainFromAxis(bool xAxis, double minimum, double maximum) {
  IGraphScale* scale = xAxis ? xScale_ : yScale_;
  // The domain stays finite and wide enough for the doubles to tell its pixels apart, whatever
  // a zoom, a pan or a caller asked: a width of 0 or of infinity would make the pixel scale
  // infinite or 0, after which neither zooming out nor panning could move it. The axis takes the
  // showable interval too, so that its next drag starts from it.
  const RECT plot = PlotRect(client_);
  const int pixels =
      std::abs(static_cast<int>(xAxis ? plot.right - plot.left : plot.bottom - plot.top));
  const AxisInterval showable = ShowableAxisInterval(minimum, maximum, pixels);
  if (showable.minimum != minimum || showable.maximum != maximum) {
    minimum = showable.minimum;
    maximum = showable.maximum;
    if (scale != nullptr) {
      const GraphScaleRange range{maximum, minimum};
      scale->SetRange(&range);
    }
  }
  (xAxis ? xDomain_ : yDomain_) = Interval{minimum, maximum};
  if (xAxis) {
    OnXDomainSet(minimum, maximum);
  } else {
    OnYDomainSet(minimum, maximum);
  }
  // Without a window no axis control reports its new scaling back: the axis object's transform
  // for the new interval is taken at once (once the axis is laid out).
  if (scale != nullptr) {
    GraphScaleTransform t{1.0, 0.0};
    if (scale->GetPixelTransform(&t) == S_OK) {
      (xAxis ? xAxisPixel_ : yAxisPixel_) = Transform{t.scale, t.offset};
      ComposePixelTransform(xAxis);
    }
  }
  ForEachElement([&](GraphDrawer& e) {
    if (xAxis) {
      e.SetXInterval(minimum, maximum);
    } else {
      e.SetYInterval(minimum, maximum);
    }
  });
  for (const auto& entry : plotters_.Entries()) entry.element->SetDirty(true);
  Invalidate();
  if (xAxis) {
    rangeSender_.Send(MsgGraph2DDrawerOnDomainChanged(WindowId()));
  } else {
    rangeSender_.Send(MsgGraph2DDrawerOnRangeChanged(WindowId()));
  }
}

void Graph2DDrawer::GetXDomain(double* minimum, double* maximum) const {
  *minimum = xDomain_.minimum;
  *maximum = xDomain_.maximum;
}

void Graph2DDrawer::GetYDomain(double* minimum, double* maximum) const {
  *minimum = yDomain_.minimum;
  *maximum = yDomain_.maximum;
}

void Graph2DDrawer::GetXRange(double* minimum, double* maximum) const {
  *minimum = xRange_.minimum;
  *maximum = xRange_.maximum;
}

void Graph2DDrawer::GetYRange(double* minimum, double* maximum) const {
  *minimum = yRange_.minimum;
  *maximum = yRange_.maximum;
}

void Graph2DDrawer::GetXRangeLimits(double* minimum, double* maximum) const {
  *minimum = xLimits_.minimum;
  *maximum = xLimits_.maximum;
}

void Graph2DDrawer::GetYRangeLimits(double* minimum, double* maximum) const {
  *minimum = yLimits_.minimum;
  *maximum = yLimits_.maximum;
}

void Graph2DDrawer::SetXMinSpan(double span) { SetMinSpan(true, span); }

void Graph2DDrawer::SetYMinSpan(double span) { SetMinSpan(false, span); }

// Stores the span (and, once initialised, gives it to the axis object as its span setting
// {span, 0}); widens the range limits (low, high) to (low, low + span) when narrower; widens the
// displayed interval (a, b) to (a, a + span), or to (low, low + span) when that would pass the
// high limit.
void Graph2DDrawer::SetMinSpan(bool xAxis, double span) {
  (xAxis ? xMinSpan_ : yMinSpan_) = span;
  if (initialised_) {
    if (xAxis) {
      SetXAxisSpan(span, 0.0, true);
    } else {
      SetYAxisSpan(span, 0.0, true);
    }
  }
  const Interval limits = xAxis ? xLimits_ : yLimits_;
  const double low = limits.minimum;
  double high = limits.maximum;
  if (span > high - low) {
    high = low + span;
    if (xAxis) {
      SetXRangeLimits(low, high);
    } else {
      SetYRangeLimits(low, high);
    }
  }
  const Interval domain = xAxis ? xDomain_ : yDomain_;
  if (span > domain.maximum - domain.minimum) {
    const bool passesLimit = high < domain.minimum + span;
    const double a = passesLimit ? low : domain.minimum;
    if (xAxis) {
      SetXDomain(a, a + span);
    } else {
      SetYDomain(a, a + span);
    }
  }
}

void Graph2DDrawer::SetUpQueenController() {
  queens_->SetHitTolerance(cursorHitTolerance_);
  SetUpElement(*queens_);
}

// ---- Elements
// -----------------------------------------------------------------------------------------

void Graph2DDrawer::SetUpElement(GraphDrawer& element) {
  element.SetXInterval(xDomain_.minimum, xDomain_.maximum);
  element.SetYInterval(yDomain_.minimum, yDomain_.maximum);
  element.SetTransform(TransformKind::kXPixel, &xPixel_, false);
  element.SetTransform(TransformKind::kYPixel, &yPixel_, false);
  element.SetTransform(TransformKind::kXUnit, &xUnit_, false);
  element.SetTransform(TransformKind::kYUnit, &yUnit_, false);
  const RECT plot = PlotRect(client_);
  element.SetPlotSize(std::abs(static_cast<int>(plot.right - plot.left)),
                      std::abs(static_cast<int>(plot.bottom - plot.top)));
}

bool Graph2DDrawer::AddPlotter(Plotter* plotter, bool owned) {
  if (plotter == nullptr) return false;
  SetUpElement(*plotter);
  plotters_.Add(plotter, owned);
  dirty_ = true;
  return true;
}

bool Graph2DDrawer::RemovePlotter(Plotter* plotter) {
  if (!plotters_.Remove(plotter)) return false;
  dirty_ = true;
  return true;
}

void Graph2DDrawer::ClearPlotters() {
  if (!plotters_.empty()) dirty_ = true;
  plotters_.Clear();
}

Plotter* Graph2DDrawer::GetPlotter(std::size_t index) const { return plotters_.At(index); }

bool Graph2DDrawer::AddAnnotation(Annotation* annotation, bool owned) {
  if (annotation == nullptr) return false;
  SetUpElement(*annotation);
  annotations_.Add(annotation, owned);
  return true;
}

bool Graph2DDrawer::RemoveAnnotation(Annotation* annotation) {
  return annotations_.Remove(annotation);
}

void Graph2DDrawer::ClearAnnotations() { annotations_.Clear(); }

Annotation* Graph2DDrawer::GetAnnotation(std::size_t index) const { return annotations_.At(index); }

void Graph2DDrawer::ForEachElement(const std::function<void(GraphDrawer&)>& operation) {
  for (const auto& entry : plotters_.Entries()) operation(*entry.element);
  for (const auto& entry : annotations_.Entries()) operation(*entry.element);
  operation(*queens_);
  for (Queen* cursor : queens_->Cursors()) operation(*cursor);
}

// ---- Drawing
// -------------------------------------------------------------------------------------------

void Graph2DDrawer::SetDisplayInfo(const GraphDisplayInfo& info) {
  displayInfo_.reserved1 = info.reserved1;
  displayInfo_.reserved2 = info.reserved2;
  displayInfo_.colour = info.colour;
  displayInfo_.dots = info.dots;
  displayInfo_.visible = info.visible;
  graticule_->SetDisplayInfo(displayInfo_);
}

void Graph2DDrawer::Invalidate() {
  if (window_ != nullptr && IsWindow(window_)) InvalidateRect(window_, nullptr, TRUE);
}

void Graph2DDrawer::OnMouseLeave() { mouseSender_.Send(MouseLeaveMsg(WindowId())); }

bool Graph2DDrawer::AxesReady() const {
  if (xScale_ == nullptr || yScale_ == nullptr) return false;
  bool ready = true;
  for (IGraphScale* scale : {xScale_, yScale_}) {
    IGraphScaleRange* range = RangeOf(scale);
    LONG state = 0;
    if (range == nullptr || FAILED(range->GetState(&state)) || (state & kGraphScaleReady) == 0) {
      ready = false;
    }
    if (range != nullptr) range->Release();
  }
  return ready;
}

void Graph2DDrawer::WithClientOrigin(HDC dc, const RECT& drawn,
                                     const std::function<void()>& draw) const {
  POINT old{0, 0};
  GetViewportOrgEx(dc, &old);
  SetViewportOrgEx(dc, old.x + drawn.left - client_.left, old.y + drawn.top - client_.top, nullptr);
  draw();
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

void Graph2DDrawer::DrawScales(HDC target, HDC attribute, SHORT flags) {
  xScale_->Draw(target, attribute, flags);
  yScale_->Draw(target, attribute, flags);
}

void Graph2DDrawer::DrawPlotters(HDC target, HDC attribute, const RECT& plot, const RECT& client) {
  // The equations after every plotter's data, so that no loop or point is drawn over them.
  const auto each = [&](const std::function<void(GraphDrawer&)>& call) {
    for (const auto& entry : plotters_.Entries()) {
      if (!entry.element->IsVisible()) continue;
      for (GraphDrawer* e = entry.element; e != nullptr; e = e->Next()) call(*e);
    }
  };
  each([](GraphDrawer& e) { e.DeferLabels(true); });
  for (const auto& entry : plotters_.Entries()) {
    if (entry.element->IsVisible())
      DrawElementChain(*entry.element, target, attribute, plot, client);
  }
  // The equations of all plotters are set together, so that one plotter's two lines never take
  // the room another's equation or note needs.
  EquationSetter equations;
  equations.SetNotesElsewhere(equationNotesElsewhere_ && !drawingCopy_);
  each([&](GraphDrawer& e) { e.ShareEquations(&equations); });
  each([&](GraphDrawer& e) { e.OnDrawLabels(target, attribute, plot, client); });
  equationsUnsaid_ = !equations.Draw(target, attribute);
  equationsLeftOut_ = equations.LeftOutUnsaid();
  each([](GraphDrawer& e) { e.ShareEquations(nullptr); });
  each([](GraphDrawer& e) { e.DeferLabels(false); });
}

void Graph2DDrawer::DrawAnnotations(HDC target, HDC attribute, const RECT& plot,
                                    const RECT& client) {
  for (const auto& entry : annotations_.Entries()) {
    if (entry.element->IsVisible())
      DrawElementChain(*entry.element, target, attribute, plot, client);
  }
}

void Graph2DDrawer::DrawAll(HDC target, HDC attribute, bool erase, const RECT& client) {
  if (!initialised_) {
    Init();
    initialised_ = true;
  }
  if (erase) FillRect(target, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (showAxes_ && AxesReady()) {
    WithClientOrigin(target, client, [&] { DrawScales(target, attribute, kFlagOn); });
  }
  const RECT plot = PlotRect(client);
  if (displayInfo_.visible && showGrid_) {
    graticule_->SetDisplayInfo(displayInfo_);
    graticule_->SetScales(xDragCount_ >= 1 && frozenX_ != nullptr ? frozenX_ : xScale_,
                          yDragCount_ >= 1 && frozenY_ != nullptr ? frozenY_ : yScale_);
    graticule_->SetPlotRect(plot);
    graticule_->Draw(target, attribute, nullptr);
  }
  if (showAxes_) {
    MoveToEx(target, plot.left, plot.top, nullptr);
    LineTo(target, plot.left, plot.bottom - 1);
    LineTo(target, plot.right, plot.bottom - 1);
  }
  equationsUnsaid_ = false;
  equationsLeftOut_ = 0;
  if (showPlotters_) DrawPlotters(target, attribute, plot, client);
}

void Graph2DDrawer::Redraw(HDC target, bool erase, const RECT& rect) {
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  if (w < 1 || h < 1) return;
  const bool axesReady = AxesReady();
  HDC memory = CreateCompatibleDC(target);
  const RedrawRecord record{w, h, PlotRect(SizeRect(w, h)), xDomain_, yDomain_};
  redrawSender_.Send(MsgGraph2DDrawerNotifyBeginRedraw(WindowId(), &record));
  for (const auto& entry : annotations_.Entries()) entry.element->OnBeginRedraw();

  if (bitmap_ != nullptr && (bitmapWidth_ != w || bitmapHeight_ != h)) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
  }
  if (bitmap_ == nullptr) {
    bitmap_ = CreateBitmap(w, h, static_cast<UINT>(GetDeviceCaps(target, PLANES)),
                           static_cast<UINT>(GetDeviceCaps(target, BITSPIXEL)), nullptr);
    if (bitmap_ != nullptr) {
      bitmapWidth_ = w;
      bitmapHeight_ = h;
      dirty_ = true;
    }
  }
  if (bitmap_ != nullptr) {
    bool stale = false;
    if (!dirty_) {
      for (const auto& entry : plotters_.Entries()) {
        if (!entry.element->IsVisible()) continue;
        if (entry.element->IsDirty()) dirty_ = true;
        if (entry.element->IsStale()) stale = true;
      }
    }
    // The bitmap is selected on both paths: a paint during an axis drag draws the axis into it.
    HGDIOBJ previous = SelectObject(memory, bitmap_);
    // The margins hold the axes' numbers and titles as this DC (its DPI) draws them; new ranges
    // change the numbers, so they are measured again with every full drawing.
    if ((dirty_ || stale) && fitMargins_ && showAxes_ && axesReady && xDragCount_ == 0 &&
        yDragCount_ == 0) {
      FitMarginsToDC(target);
    }
    if (dirty_ || stale) {
      DrawAll(memory, memory, erase, SizeRect(w, h));
      dirty_ = false;
    } else if (axesReady && showAxes_ && (xDragCount_ > 0 || yDragCount_ > 0)) {
      WithClientOrigin(memory, SizeRect(w, h), [&] {
        for (IGraphScale* scale :
             {xDragCount_ > 0 ? xScale_ : nullptr, yDragCount_ > 0 ? yScale_ : nullptr}) {
          if (scale == nullptr) continue;
          void* out = nullptr;
          if (SUCCEEDED(scale->QueryInterface(IID_IGraphScaleDrawing, &out))) {
            auto* drawing = static_cast<IGraphScaleDrawing*>(out);
            RECT area{0, 0, 0, 0};
            drawing->GetRect(&area);
            FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            drawing->Release();
          }
          scale->Draw(memory, memory, kFlagOn);
        }
      });
    }
    BitBlt(target, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
  }
  DeleteDC(memory);

  if (bitmap_ != nullptr) {
    const RECT plot = PlotRect(rect);
    if (showCursors_) DrawElementChain(*queens_, target, target, plot, rect);
    if (showAnnotations_) DrawAnnotations(target, target, plot, rect);
  }
  redrawSender_.Send(MsgGraph2DDrawerNotifyEndRedraw(WindowId()));
}

void Graph2DDrawer::DrawTo(HDC target, HDC attribute, const RECT& rect) {
  Layout(rect);
  const bool axes = showAxes_ && xScale_ != nullptr && yScale_ != nullptr;
  if (axes) DrawScales(target, attribute, kGraphScaleDrawPrint);
  // A copy or a printout says nothing of what the window shows.
  const bool unsaid = equationsUnsaid_;
  const int leftOut = equationsLeftOut_;
  drawingCopy_ = true;
  DrawAll(target, attribute, true, rect);
  drawingCopy_ = false;
  equationsUnsaid_ = unsaid;
  equationsLeftOut_ = leftOut;
  const RECT plot = PlotRect(rect);
  if (showCursors_) DrawElementChain(*queens_, target, attribute, plot, rect);
  if (showAnnotations_) DrawAnnotations(target, attribute, plot, rect);
  if (axes) DrawScales(target, attribute, kGraphScaleDrawPrint);
}

// ---- Mouse and keyboard
// ----------------------------------------------------------------------------------

bool Graph2DDrawer::OnMouseMove(int x, int y, UINT) {
  const RECT plot = PlotRect(client_);
  bool changed = false;
  bool allLocal = true;
  for (const auto& entry : annotations_.Entries()) {
    if (entry.element->OnMouseMove(x, y, plot, client_)) changed = true;
    if (!entry.element->CanDrawLocally()) allLocal = false;
  }
  if (changed) {
    if (!allLocal) {
      Invalidate();
    } else if (showAnnotations_ && window_ != nullptr && IsWindow(window_)) {
      HDC dc = GetDC(window_);
      if (dc != nullptr) {
        DrawAnnotations(dc, dc, plot, client_);
        ReleaseDC(window_, dc);
      }
    }
    HintList hints;
    CollectHints(x, y, &hints);
    mouseSender_.Send(MouseTrackHintMsg(WindowId(), &hints, -1));
  }
  if (cursorFeedback_ && showCursors_ && queens_->TransformsReady()) ShowCursorShape(x, y);
  return changed;
}

void Graph2DDrawer::ShowCursorShape(int x, int y) {
  const RECT plot = PlotRect(client_);
  Queen* cursor = nullptr;
  LPCWSTR shape = IDC_ARROW;
  if (queens_->HitTest(x - plot.left, y - plot.top, nullptr, &cursor, nullptr)) {
    if (dynamic_cast<QueenLineV*>(cursor) != nullptr) {
      shape = IDC_SIZEWE;
    } else if (dynamic_cast<QueenBox*>(cursor) != nullptr) {
      shape = IDC_SIZEALL;
    } else {
      shape = IDC_SIZENS;
    }
  }
  SetCursor(LoadCursorW(nullptr, shape));
}

void Graph2DDrawer::CollectHints(int x, int y, HintList* hints) {
  if (hints == nullptr) return;
  if (mouseSender_.ReceiverCount() == 0 && !collectHintsAlways_) return;
  const RECT plot = PlotRect(client_);
  for (const auto& entry : annotations_.Entries()) {
    HintRecord record;
    record.mouseX = x;
    record.mouseY = y;
    record.plotMouseX = x - plot.left;
    record.plotMouseY = y - plot.top;
    record.plot = plot;
    record.client = client_;
    if (entry.element->GetHint(&record.text)) hints->push_back(record);
  }
}

void Graph2DDrawer::OnClick(UINT keyFlags, POINT down, POINT up) {
  const RECT plot = PlotRect(client_);
  const auto& entries = annotations_.Entries();
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (entries[i].element->OnClick(plot, keyFlags, down, up)) return;
  }
}

void Graph2DDrawer::OnChar(char16_t character) {
  static constexpr std::u16string_view kAccessCode = u"58Rolan";
  typed_.push_back(character);
  if (typed_.size() > kAccessCode.size()) typed_.erase(typed_.begin());
  if (typed_ == kAccessCode) {
    MessageBoxW(window_, u"Secret Message caught", u"You typed the secret message for debugging",
                MB_ICONWARNING);
  }
}

POINT Graph2DDrawer::ClampToPlot(POINT point) const {
  const RECT plot = PlotRect(client_);
  point.x = std::clamp<LONG>(point.x, plot.left, std::max<LONG>(plot.left, plot.right - 1));
  point.y = std::clamp<LONG>(point.y, plot.top, std::max<LONG>(plot.top, plot.bottom - 1));
  return point;
}

void Graph2DDrawer::OnButtonDown(POINT point) {
  downPoint_ = point;
  buttonDown_ = true;
  if (!showCursors_ || !queens_->TransformsReady()) return;
  const RECT plot = PlotRect(client_);
  if (point.x < plot.left || point.x >= plot.right || point.y < plot.top ||
      point.y >= plot.bottom) {
    return;
  }
  if (queens_->TrackBegin(point.x, point.y, plot)) {
    if (window_ != nullptr && IsWindow(window_)) SetCapture(window_);
    Invalidate();
  }
}

void Graph2DDrawer::OnMouseDrag(POINT point) {
  if (!queens_->TransformsReady() || queens_->Dragged() == nullptr) {
    OnMouseMove(point.x, point.y, 0);
    return;
  }
  if (!showCursors_) return;
  const POINT p = ClampToPlot(point);
  if (queens_->TrackMove(p.x, p.y, PlotRect(client_))) Invalidate();
}

void Graph2DDrawer::OnButtonUp(UINT keyFlags, POINT point) {
  bool click = false;
  if (buttonDown_) {
    const LONG dx = point.x - downPoint_.x;
    const LONG dy = point.y - downPoint_.y;
    click = dx * dx + dy * dy < clickTolerance_;
    buttonDown_ = false;
  }
  if (showCursors_ && queens_->TransformsReady() && queens_->Dragged() != nullptr) {
    ReleaseCapture();
    const POINT p = ClampToPlot(point);
    // TrackEnd commits every cursor, clears the dragged one and sends the end of the drag.
    queens_->TrackEnd(p.x, p.y, PlotRect(client_));
    Invalidate();
  }
  if (click) OnClick(keyFlags, downPoint_, point);
}

// ---- Cursors
// -----------------------------------------------------------------------------------------

bool Graph2DDrawer::AddQueen(Queen* cursor, bool owned) {
  if (cursor == nullptr || queens_->IsRegistered(cursor)) return false;
  return queens_->Register(cursor, owned);
}

void Graph2DDrawer::RemoveQueen(Queen* cursor) {
  queens_->Unlist(cursor);
  queens_->ForgetUnowned(cursor);
}

bool Graph2DDrawer::ResetQueens() {
  delete queens_;
  queens_ = new QueenController;
  SetUpQueenController();
  return true;
}

void Graph2DDrawer::SetQueensOption(std::int32_t value) { queens_->SetOptionAll(value); }

}  // namespace MGraph1
