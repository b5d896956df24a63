#include "graph/line_clip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace MGraph1 {
namespace {

enum Outcode : unsigned { kInside = 0, kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

struct Window {
  double left, top, right, bottom;  // inclusive
};

unsigned CodeOf(double x, double y, const Window& w) {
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

// a·b − c·d to within about one rounding of the result, however much the products cancel.
double DifferenceOfProducts(double a, double b, double c, double d) {
  const double cd = c * d;
  const double cdError = std::fma(-c, d, cd);
  return std::fma(a, b, -cd) + cdError;
}

// A crossing within a billionth of a pixel of a whole one is taken as that one: the ends' last
// bits (a line through a point at a distance computed with a square root) would otherwise decide
// on which side of a pixel boundary a line through a pixel corner is drawn.
double Snapped(double v) {
  const double whole = std::nearbyint(v);
  return std::fabs(v - whole) < 1e-9 ? whole : v;
}

// The line through the segment's original ends: x·dy − y·dx = cross.
struct Line {
  double dx, dy, cross;
  double XAt(double y) const { return (cross + y * dx) / dy; }
  double YAt(double x) const { return (x * dy - cross) / dx; }
};

double Finite(double v) {
  if (std::isinf(v)) return v > 0.0 ? DBL_MAX : -DBL_MAX;
  return v;
}

// Each pass puts one end on an edge; rounding may need one more pass per edge, never more.
constexpr int kMaxPasses = 8;

}  // namespace

ClipResult ClipSegment(Segment& s, const RECT& plot) {
  ClipResult result;
  if (std::isnan(s.x0) || std::isnan(s.y0) || std::isnan(s.x1) || std::isnan(s.y1)) return result;
  double x0 = Finite(s.x0), y0 = Finite(s.y0), x1 = Finite(s.x1), y1 = Finite(s.y1);
  Window w{static_cast<double>(plot.left), static_cast<double>(plot.top),
           static_cast<double>(plot.right - 1), static_cast<double>(plot.bottom - 1)};
  // Ends beyond 2^500 are brought below it by a power of two (exact), together with the plot, so
  // that the products below cannot overflow; the clipped ends are scaled back at the end.
  const double largest = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
  int shift = 0;
  if (largest > std::ldexp(1.0, 500)) {
    shift = std::ilogb(largest) - 500 + 1;
    for (double* v : {&x0, &y0, &x1, &y1, &w.left, &w.top, &w.right, &w.bottom}) {
      *v = std::ldexp(*v, -shift);
    }
  }
  const Line line{x1 - x0, y1 - y0, DifferenceOfProducts(x0, y1, y0, x1)};
  unsigned a = CodeOf(x0, y0, w);
  unsigned b = CodeOf(x1, y1, w);
  for (int pass = 0; pass < kMaxPasses && (a | b) != kInside; ++pass) {
    if ((a & b) != 0) return result;
    const bool first = a != kInside;
    const unsigned code = first ? a : b;
    double x = 0.0, y = 0.0;
    if (code & kTop) {
      x = line.XAt(w.top);
      y = w.top;
    } else if (code & kBottom) {
      x = line.XAt(w.bottom);
      y = w.bottom;
    } else if (code & kRight) {
      y = line.YAt(w.right);
      x = w.right;
    } else {
      y = line.YAt(w.left);
      x = w.left;
    }
    if (first) {
      x0 = x;
      y0 = y;
      a = CodeOf(x, y, w);
      result.firstMoved = true;
    } else {
      x1 = x;
      y1 = y;
      b = CodeOf(x, y, w);
      result.secondMoved = true;
    }
  }
  result.visible = (a | b) == kInside;
  if (!result.visible) return result;
  if (result.firstMoved) {
    s.x0 = Snapped(std::ldexp(x0, shift));
    s.y0 = Snapped(std::ldexp(y0, shift));
  }
  if (result.secondMoved) {
    s.x1 = Snapped(std::ldexp(x1, shift));
    s.y1 = Snapped(std::ldexp(y1, shift));
  }
  return result;
}

}  // namespace MGraph1
