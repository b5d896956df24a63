#include "graph/graph_drawer.h"

#include <string_view>

namespace MGraph1 {
namespace {

int Slot(TransformKind kind) { return static_cast<int>(kind); }

constexpr std::u16string_view kMissingOnDraw = u"You forgot the OnDraw handler";

}  // namespace

GraphDrawer::GraphDrawer() = default;

GraphDrawer::~GraphDrawer() {
  for (int i = 0; i < kTransformKinds; ++i) {
    if (owned_[i]) delete transforms_[i];
  }
}

void GraphDrawer::SetXInterval(double minimum, double maximum) {
  x_ = Interval{minimum, maximum};
  OnXIntervalChanged(minimum, maximum);
}

void GraphDrawer::SetMiddleInterval(double minimum, double maximum) {
  middle_ = Interval{minimum, maximum};
  OnMiddleIntervalChanged(minimum, maximum);
}

void GraphDrawer::SetYInterval(double minimum, double maximum) {
  y_ = Interval{minimum, maximum};
  OnYIntervalChanged(minimum, maximum);
}

void GraphDrawer::OnDraw(HDC target, HDC, RECT plot, RECT) {
  const UINT previous = SetTextAlign(target, TA_CENTER);
  TextOutW(target, (plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2,
           kMissingOnDraw.data(), static_cast<int>(kMissingOnDraw.size()));
  SetTextAlign(target, previous);
}

void GraphDrawer::OnDrawEnd(HDC, HDC, RECT, RECT) {}

void GraphDrawer::SetPlotSize(int width, int height) {
  plotWidth_ = width;
  plotHeight_ = height;
  OnPlotSizeChanged();
}

void GraphDrawer::SetTransform(TransformKind kind, Transform* transform, bool owned) {
  const int i = Slot(kind);
  if (owned_[i] && transforms_[i] != transform) delete transforms_[i];
  transforms_[i] = transform;
  owned_[i] = owned && transform != nullptr;
  NotifyTransformChanged(kind);
}

Transform* GraphDrawer::GetTransform(TransformKind kind) const { return transforms_[Slot(kind)]; }

bool GraphDrawer::OwnsTransform(TransformKind kind) const { return owned_[Slot(kind)]; }

const Transform& GraphDrawer::TransformOrDefault(TransformKind kind) const {
  static const Transform kDefault;
  const Transform* t = transforms_[Slot(kind)];
  return t != nullptr ? *t : kDefault;
}

void GraphDrawer::NotifyTransformChanged(TransformKind kind) {
  switch (kind) {
    case TransformKind::kXPixel:
      OnXPixelTransformChanged();
      break;
    case TransformKind::kMiddlePixel:
      OnMiddlePixelTransformChanged();
      break;
    case TransformKind::kYPixel:
      OnYPixelTransformChanged();
      break;
    case TransformKind::kXUnit:
      OnXUnitTransformChanged();
      break;
    case TransformKind::kMiddleUnit:
      OnMiddleUnitTransformChanged();
      break;
    case TransformKind::kYUnit:
      OnYUnitTransformChanged();
      break;
  }
}

bool GraphDrawer::SetNext(GraphDrawer* next) {
  // The chain from `next` on is free of cycles (each link was checked when it was made), so the
  // walk ends, at its end or at this element.
  for (const GraphDrawer* e = next; e != nullptr; e = e->next_) {
    if (e == this) return false;
  }
  next_ = next;
  return true;
}

void DrawElementChain(GraphDrawer& element, HDC target, HDC attribute, const RECT& plot,
                      const RECT& client) {
  element.OnDraw(target, attribute, plot, client);
  if (GraphDrawer* next = element.Next()) DrawElementChain(*next, target, attribute, plot, client);
  element.OnDrawEnd(target, attribute, plot, client);
}

}  // namespace MGraph1
