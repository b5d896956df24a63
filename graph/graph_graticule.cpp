#include "graph/graph_graticule.h"

#include <algorithm>
#include <vector>

#include "graph/pixel_math.h"

namespace MGraph1 {
namespace {

// The evenly spaced grid draws at most about this many lines per axis.
constexpr double kMaxEvenLines = 10000.0;

// The drawing interface of an axis object, or null (the caller releases it).
IGraphScaleDrawing* DrawingOf(IGraphScale* axis) {
  if (axis == nullptr) return nullptr;
  void* out = nullptr;
  if (FAILED(axis->QueryInterface(IID_IGraphScaleDrawing, &out))) return nullptr;
  return static_cast<IGraphScaleDrawing*>(out);
}

// The ticks of one axis; false when the query fails.
bool TicksOf(IGraphScaleDrawing* drawing, std::vector<GraphScaleTick>& ticks) {
  LONG count = 0;
  if (FAILED(drawing->GetTickCount(&count)) || count < 0) return false;
  ticks.resize(static_cast<size_t>(count));
  LONG got = 0;
  if (count > 0 && FAILED(drawing->GetTicks(count, ticks.data(), &got))) return false;
  ticks.resize(static_cast<size_t>(std::clamp<LONG>(got, 0, count)));
  return true;
}

bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A dotted pen selected for the life of the object.
class DottedPen {
 public:
  DottedPen(HDC dc, COLORREF colour) : dc_(dc), pen_(CreatePen(PS_DOT, 0, colour)) {
    previous_ = SelectObject(dc_, pen_);
  }
  ~DottedPen() {
    SelectObject(dc_, previous_);
    DeleteObject(pen_);
  }
  DottedPen(const DottedPen&) = delete;
  DottedPen& operator=(const DottedPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ previous_;
};

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// The offsets first, first + step, … while >= 0 (step negative).
template <class F>
void ForEachOffset(double first, double step, F f) {
  for (double g = first; g >= 0.0; g += step) f(g);
}

}  // namespace

GraphGraticule::~GraphGraticule() { SetScales(nullptr, nullptr); }

void GraphGraticule::SetScales(IGraphScale* x, IGraphScale* y) {
  if (x != nullptr) x->AddRef();
  if (y != nullptr) y->AddRef();
  if (x_ != nullptr) x_->Release();
  if (y_ != nullptr) y_->Release();
  x_ = x;
  y_ = y;
}

void GraphGraticule::SetDisplayInfo(const GraphDisplayInfo& info) {
  info_.reserved1 = info.reserved1;
  info_.reserved2 = info.reserved2;
  info_.colour = info.colour;
  info_.dots = info.dots;
  info_.visible = info.visible;
}

void GraphGraticule::Draw(HDC target, HDC, const RECT* clip) {
  if (x_ == nullptr || y_ == nullptr) return;
  IGraphScaleDrawing* xDrawing = DrawingOf(x_);
  IGraphScaleDrawing* yDrawing = DrawingOf(y_);
  if (xDrawing == nullptr || yDrawing == nullptr) {
    if (xDrawing != nullptr) xDrawing->Release();
    if (yDrawing != nullptr) yDrawing->Release();
    DrawEvenlySpaced(target);
    return;
  }
  RECT xRect{0, 0, 0, 0}, yRect{0, 0, 0, 0};
  std::vector<GraphScaleTick> xTicks, yTicks;
  const bool ok = SUCCEEDED(xDrawing->GetRect(&xRect)) && SUCCEEDED(yDrawing->GetRect(&yRect)) &&
                  xRect.right - xRect.left >= 2 && yRect.bottom - yRect.top >= 2 &&
                  TicksOf(xDrawing, xTicks) && TicksOf(yDrawing, yTicks);
  xDrawing->Release();
  yDrawing->Release();
  if (!ok) return;
  if (!xTicks.empty() && !yTicks.empty()) {
    DrawExplicit(target, clip, xTicks.data(), static_cast<LONG>(xTicks.size()), yTicks.data(),
                 static_cast<LONG>(yTicks.size()));
  } else {
    DrawEvenlySpaced(target);
  }
}

void GraphGraticule::DrawExplicit(HDC dc, const RECT* clip, const GraphScaleTick* xTicks,
                                  LONG xCount, const GraphScaleTick* yTicks, LONG yCount) const {
  if (clip != nullptr && !Overlaps(*clip, plot_)) return;
  const RECT& p = plot_;
  auto xInside = [&](LONG offset) {
    const long long x = static_cast<long long>(p.left) + offset;
    return x >= p.left && x < p.right;
  };
  auto yInside = [&](LONG offset) {
    const long long y = static_cast<long long>(p.top) + offset;
    return y >= p.top && y < p.bottom;
  };
  if (info_.dots != 0) {
    for (LONG i = 0; i < xCount; ++i) {
      if (!xInside(xTicks[i].offset)) continue;
      for (LONG j = 0; j < yCount; ++j) {
        if (!yInside(yTicks[j].offset)) continue;
        SetPixel(dc, p.left + xTicks[i].offset, p.top + yTicks[j].offset, info_.colour);
      }
    }
    return;
  }
  DottedPen pen(dc, info_.colour);
  for (LONG i = 0; i < xCount; ++i) {
    if (xInside(xTicks[i].offset)) {
      Line(dc, p.left + xTicks[i].offset, p.top, p.left + xTicks[i].offset, p.bottom);
    }
  }
  for (LONG j = 0; j < yCount; ++j) {
    if (yInside(yTicks[j].offset)) {
      Line(dc, p.left, p.top + yTicks[j].offset, p.right, p.top + yTicks[j].offset);
    }
  }
}

void GraphGraticule::DrawEvenlySpaced(HDC dc) const {
  double xFirst = 0.0, xStep = 0.0, yFirst = 0.0, yStep = 0.0;
  if (FAILED(x_->GetTickSpacing(0, &xFirst, &xStep)) ||
      FAILED(y_->GetTickSpacing(0, &yFirst, &yStep))) {
    return;
  }
  // A step that is not negative (or not a number) never reaches 0; too many lines are not drawn.
  if (!(xStep < 0.0) || !(yStep < 0.0)) return;
  if (-(xFirst / xStep) > kMaxEvenLines || -(yFirst / yStep) > kMaxEvenLines) return;
  const RECT& p = plot_;
  if (info_.dots != 0) {
    if (xFirst < 0.0) return;
    ForEachOffset(xFirst, xStep, [&](double gx) {
      const int x = TruncToInt(p.left + gx);
      if (x > p.right) return;
      ForEachOffset(yFirst, yStep,
                    [&](double gy) { SetPixel(dc, x, TruncToInt(p.top + gy), info_.colour); });
    });
    return;
  }
  DottedPen pen(dc, info_.colour);
  ForEachOffset(xFirst, xStep, [&](double g) {
    const int x = TruncToInt(p.left + g);
    if (x <= p.right) Line(dc, x, p.top, x, p.bottom);
  });
  ForEachOffset(yFirst, yStep, [&](double g) {
    const int y = TruncToInt(p.top + g);
    if (y <= p.bottom) Line(dc, p.left, y, p.right, y);
  });
}

}  // namespace MGraph1
