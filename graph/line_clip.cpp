#include "graph/line_clip.h"

#include <algorithm>

namespace MGraph1 {
namespace {

enum Outcode : unsigned { kInside = 0, kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

struct Window {
  float left, top, right, bottom;  // inclusive
};

unsigned CodeOf(float x, float y, const Window& w) {
  unsigned code = kInside;
  if (x < w.left) {
    code |= kLeft;
  } else if (x > w.right) {
    code |= kRight;
  }
  if (y < w.top) {
    code |= kTop;
  } else if (y > w.bottom) {
    code |= kBottom;
  }
  return code;
}

// Each pass puts one end on an edge; rounding may need one more pass per edge, never more.
constexpr int kMaxPasses = 8;

}  // namespace

float ClampPixel(double pixel) {
  return static_cast<float>(std::clamp(pixel, -kClipLimit, kClipLimit));
}

ClipResult ClipSegment(Segment& s, const RECT& plot) {
  const Window w{static_cast<float>(plot.left), static_cast<float>(plot.top),
                 static_cast<float>(plot.right - 1), static_cast<float>(plot.bottom - 1)};
  ClipResult result;
  unsigned a = CodeOf(s.x0, s.y0, w);
  unsigned b = CodeOf(s.x1, s.y1, w);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if ((a | b) == kInside) {
      result.visible = true;
      return result;
    }
    if ((a & b) != 0) return result;
    const bool first = a != kInside;
    const unsigned code = first ? a : b;
    float x = 0.0f, y = 0.0f;
    if (code & kTop) {
      x = s.x0 + (s.x1 - s.x0) * (w.top - s.y0) / (s.y1 - s.y0);
      y = w.top;
    } else if (code & kBottom) {
      x = s.x0 + (s.x1 - s.x0) * (w.bottom - s.y0) / (s.y1 - s.y0);
      y = w.bottom;
    } else if (code & kRight) {
      y = s.y0 + (s.y1 - s.y0) * (w.right - s.x0) / (s.x1 - s.x0);
      x = w.right;
    } else {
      y = s.y0 + (s.y1 - s.y0) * (w.left - s.x0) / (s.x1 - s.x0);
      x = w.left;
    }
    if (first) {
      s.x0 = x;
      s.y0 = y;
      a = CodeOf(x, y, w);
      result.firstMoved = true;
    } else {
      s.x1 = x;
      s.y1 = y;
      b = CodeOf(x, y, w);
      result.secondMoved = true;
    }
  }
  return result;
}

}  // namespace MGraph1
