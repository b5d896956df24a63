/*
 * Tracks the data point near the mouse and marks it on top of a finished plot. A mouse move turns
 * client pixels into values through the two pixel transforms, then QuerySource may replace them
 * with the source's own point; OnDraw later maps the current values back to pixels and DrawMarker
 * paints them. A failed query leaves has-value clear, so no hint is given and nothing is drawn.
 */
#include "graph/annotation.h"

#include <cmath>

#include "graph/pixel_math.h"

namespace MGraph1 {

bool Annotation::OnClick(const RECT&, UINT, POINT, POINT) { return false; }

bool Annotation::OnMouseMove(int, int, const RECT&, const RECT&) { return false; }

bool Annotation::SetPosition(double, double, const RECT&) { return false; }

bool Annotation::GetHint(Qor::String*) { return false; }

BasicAnnotation::BasicAnnotation() = default;

BasicAnnotation::~BasicAnnotation() {
  if (ownsSource_) delete source_;
}

void BasicAnnotation::SetValueSource(PlotDataBase* source, std::int32_t seriesId, bool owns) {
  // Setting the same source again must not delete it, as the pointer is stored again below; only
  // the series and the ownership change.
  if (ownsSource_ && source_ != source) delete source_;
  source_ = source;
  seriesId_ = seriesId;
  ownsSource_ = owns;
}

bool BasicAnnotation::QuerySource(HintRecord& hint, const RECT& plot) {
  hasValue_ = false;
  valueValid_ = false;
  if (source_ == nullptr || !source_->GetHint(seriesId_, &hint, plot)) return false;
  // A NaN point is refused before anything is copied, so the text and current values stay as they
  // were, with has-value false.
  if (std::isnan(hint.pointX) || std::isnan(hint.pointY)) return false;
  text_ = hint.text;
  x_ = hint.pointX;
  y_ = hint.pointY;
  valueValid_ = hint.found;
  hasValue_ = true;
  return true;
}

bool BasicAnnotation::OnMouseMove(int x, int y, const RECT& plot, const RECT& client) {
  const Transform* tx = GetTransform(TransformKind::kXPixel);
  const Transform* ty = GetTransform(TransformKind::kYPixel);
  if (tx == nullptr || ty == nullptr) return false;
  x_ = tx->ToValue(x, plot.left);
  y_ = ty->ToValue(y, plot.top);
  HintRecord hint;
  hint.mouseX = x;
  hint.mouseY = y;
  hint.plotMouseX = x - plot.left;
  hint.plotMouseY = y - plot.top;
  hint.plot = plot;
  hint.client = client;
  hint.mouseValueX = x_;
  hint.mouseValueY = y_;
  QuerySource(hint, plot);
  return hasValue_;
}

bool BasicAnnotation::SetPosition(double x, double y, const RECT& plot) {
  x_ = x;
  y_ = y;
  HintRecord hint;
  hint.plot = plot;
  hint.mouseValueX = x;
  hint.mouseValueY = y;
  QuerySource(hint, plot);
  return true;
}

bool BasicAnnotation::GetHint(Qor::String* text) {
  if (!hasValue_) return false;
  if (text != nullptr) *text = text_;
  return true;
}

void BasicAnnotation::DrawMarker(HDC dc, const RECT& plot, int x, int y) const {
  const int a = halfSize_;
  auto line = [dc](int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  };
  if (y < plot.top) {
    MoveToEx(dc, x - a, plot.top + a, nullptr);
    LineTo(dc, x, plot.top);
    LineTo(dc, x + a + 1, plot.top + a + 1);
  } else if (y < plot.bottom) {
    // LineTo leaves out its end pixel, hence the + 1: with a = 3 and y = 10 the line covers rows 7
    // to 13.
    line(x, y - a, x, y + a + 1);
    line(x - a, y, x + a + 1, y);
  } else {
    MoveToEx(dc, x - a, plot.bottom - a - 2, nullptr);
    LineTo(dc, x, plot.bottom - 2);
    LineTo(dc, x + a + 1, plot.bottom - a - 3);
  }
}

void BasicAnnotation::OnDraw(HDC target, HDC, RECT plot, RECT) {
  if (!hasValue_ || !valueValid_ || !IsVisible()) return;
  if (std::isnan(x_) || std::isnan(y_)) return;
  const Transform* tx = GetTransform(TransformKind::kXPixel);
  const Transform* ty = GetTransform(TransformKind::kYPixel);
  if (tx == nullptr || ty == nullptr) return;
  const int px = TruncToInt(tx->ToPixel(x_, plot.left));
  const int py = TruncToInt(ty->ToPixel(y_, plot.top));
  // Only x is limited here; a y outside the plot goes on to DrawMarker, which shows it as a
  // chevron at the edge.
  if (px < plot.left || px >= plot.right) return;
  const int oldRop = SetROP2(target, rop2_);
  if (mode_ == 1) {
    // The erasing pass uses the stored pixels, because x_ and y_ already hold the new point.
    if (rop2_ == R2_NOT && markerDrawn_) DrawMarker(target, plot, lastX_, lastY_);
    DrawMarker(target, plot, px, py);
    lastX_ = px;
    lastY_ = py;
    markerDrawn_ = true;
  }
  SetROP2(target, oldRop);
}

bool ClickAnnotation::OnClick(const RECT& plot, UINT keyFlags, POINT down, POINT up) {
  return OnSeriesClick(SeriesId(), plot, keyFlags, down, up);
}

}  // namespace MGraph1
