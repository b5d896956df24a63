// graph_drawer.h — the base of everything drawn inside a graph's plot area (plotters, annotations,
// the cursor controller), and the value transform every part of the graph library maps with.
//
// The drawing engine hands each element the displayed x and y intervals, its coordinate
// transforms and the plot size, and asks it to draw into a device context. Until the engine
// exists, an element can be given transforms it owns (SetTransform with owned = true) and drawn
// with DrawElementChain into any DC.
#pragma once
#include <cfloat>
#include <cstdint>

#include "platform/win/gdi/wingdi.h"

namespace MGraph1 {

class EquationSetter;

// A linear map between values and pixels: v -> (v + offset) * scale + origin, where the origin is
// the plot rectangle's left edge for x and its top edge for y. A unit transform has the same form
// {factor, 0}: how an axis's values relate to the values given to a function curve.
struct Transform {
  double scale = 1.0;
  double offset = 0.0;

  double ToPixel(double value, double origin) const { return (value + offset) * scale + origin; }
  // (pixel - origin) / scale - offset; 0 when the scale is 0.
  double ToValue(double pixel, double origin) const {
    return scale == 0.0 ? 0.0 : (pixel - origin) / scale - offset;
  }
  bool operator==(const Transform&) const = default;
};

// A closed value interval; valid when maximum > minimum. The default is the whole double range.
struct Interval {
  double minimum = -DBL_MAX;
  double maximum = DBL_MAX;

  bool Valid() const { return maximum > minimum; }
  bool operator==(const Interval&) const = default;
};

// The six transform pointers of an element: pixel transforms of x, the middle axis (unused by the
// library) and y, then the unit transforms of the same three.
enum class TransformKind { kXPixel, kMiddlePixel, kYPixel, kXUnit, kMiddleUnit, kYUnit };
inline constexpr int kTransformKinds = 6;

class GraphDrawer {
 public:
  GraphDrawer();
  // Deletes the transforms the element owns; transforms given by the engine survive.
  virtual ~GraphDrawer();
  GraphDrawer(const GraphDrawer&) = delete;
  GraphDrawer& operator=(const GraphDrawer&) = delete;

  // Store the interval, then call the matching On…IntervalChanged with the same arguments.
  virtual void SetXInterval(double minimum, double maximum);
  virtual void SetMiddleInterval(double minimum, double maximum);
  virtual void SetYInterval(double minimum, double maximum);

  // Notifications after a transform pointer was replaced; empty by default.
  virtual void OnXPixelTransformChanged() {}
  virtual void OnMiddlePixelTransformChanged() {}
  virtual void OnYPixelTransformChanged() {}
  virtual void OnXUnitTransformChanged() {}
  virtual void OnMiddleUnitTransformChanged() {}
  virtual void OnYUnitTransformChanged() {}

  // Draws the element into `target`; `attribute` (nullable) answers device capabilities when the
  // target is a metafile or printer. Each call gets its own copies of the rectangles. The default
  // writes "You forgot the OnDraw handler" centred on the plot rectangle and restores the text
  // alignment.
  virtual void OnDraw(HDC target, HDC attribute, RECT plot, RECT client);
  // Called after the element and its chained next element were drawn; empty by default.
  virtual void OnDrawEnd(HDC target, HDC attribute, RECT plot, RECT client);
  // The element's texts that must stay readable over the data (equations), drawn once every
  // plotter of the graph has drawn its data; empty by default.
  virtual void OnDrawLabels(HDC /*target*/, HDC /*attribute*/, RECT /*plot*/, RECT /*client*/) {}
  // Whether OnDraw leaves those texts for OnDrawLabels (set by the graph around its draw of
  // every plotter); ignored by default.
  virtual void DeferLabels(bool /*defer*/) {}
  // The setter that lays out the equations of every plotter of the graph together, while the
  // graph draws its labels (null otherwise); ignored by default.
  virtual void ShareEquations(EquationSetter* /*setter*/) {}

  virtual void OnXIntervalChanged(double, double) {}
  virtual void OnMiddleIntervalChanged(double, double) {}
  virtual void OnYIntervalChanged(double, double) {}
  // After SetPlotSize stored a new plot width and height; empty by default.
  virtual void OnPlotSizeChanged() {}

  // Stores the plot rectangle's absolute width and height, then calls OnPlotSizeChanged.
  void SetPlotSize(int width, int height);
  int PlotWidth() const { return plotWidth_; }
  int PlotHeight() const { return plotHeight_; }

  // Replaces a transform pointer (null allowed): an old transform the element owned is deleted,
  // the new one is owned when `owned`; then the kind's notification is called.
  void SetTransform(TransformKind kind, Transform* transform, bool owned);
  Transform* GetTransform(TransformKind kind) const;
  bool OwnsTransform(TransformKind kind) const;
  // The transform of that kind, or the default {1, 0} when none is set.
  const Transform& TransformOrDefault(TransformKind kind) const;

  const Interval& XInterval() const { return x_; }
  const Interval& MiddleInterval() const { return middle_; }
  const Interval& YInterval() const { return y_; }

  // The element drawn between this one's OnDraw and OnDrawEnd (not owned; null: none). A next
  // element whose chain leads back to this one would make the chain endless: it is refused
  // (false, the chain unchanged).
  bool SetNext(GraphDrawer* next);
  GraphDrawer* Next() const { return next_; }

  // Invisible elements are skipped by the engine when drawing and hit testing.
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

 private:
  void NotifyTransformChanged(TransformKind kind);

  GraphDrawer* next_ = nullptr;
  Interval x_, middle_, y_;
  Transform* transforms_[kTransformKinds] = {};
  bool owned_[kTransformKinds] = {};
  int plotWidth_ = 0;
  int plotHeight_ = 0;
  bool visible_ = true;
};

// Draws an element with its chain as the engine does: OnDraw of the element, then the chain of
// its next element, then OnDrawEnd of the element; every call gets its own copies of the
// rectangles.
void DrawElementChain(GraphDrawer& element, HDC target, HDC attribute, const RECT& plot,
                      const RECT& client);

}  // namespace MGraph1
