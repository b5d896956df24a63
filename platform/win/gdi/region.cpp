// region.cpp — band-based rectangle-list regions and their set operations.
#include "platform/win/gdi/region.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace gdi {
namespace {

using Spans = std::vector<std::pair<int, int>>;

// One horizontal strip [top, bottom) together with the x ranges filled in it. FromBands merges
// strips by comparing spans element by element, so spans must already have gone through Normalize
// or CombineSpans, or equal strips would look different.
struct Band {
  int top, bottom;
  Spans spans;
};

// Sorts by left edge, drops empty or inverted spans and joins the rest, so the result is ordered
// with a gap between neighbours: [5,8), [0,3), [3,4) becomes [0,4), [5,8).
Spans Normalize(Spans s) {
  std::sort(s.begin(), s.end());
  Spans out;
  for (const auto& sp : s) {
    if (sp.first >= sp.second) continue;
    // Using <= joins spans that merely touch, which the canonical form demands. The max keeps a
    // contained span from shortening the one around it: [0,10) followed by [2,5) must still end at
    // 10.
    if (!out.empty() && sp.first <= out.back().second) {
      out.back().second = std::max(out.back().second, sp.second);
    } else {
      out.push_back(sp);
    }
  }
  return out;
}

// Collects the x ranges of the rectangles covering the whole strip [y0, y1). A rectangle covering
// just part of the strip is left out, so y0 and y1 must be neighbouring values from Ys, where no
// top or bottom edge can fall between them.
Spans SpansIn(const std::vector<RECT>& rs, int y0, int y1) {
  Spans s;
  for (const RECT& r : rs) {
    if (r.top <= y0 && r.bottom >= y1 && r.left < r.right) s.emplace_back(r.left, r.right);
  }
  return Normalize(std::move(s));
}

// Looks for one span covering all of [x0, x1). That is enough because the spans are normalized, so
// adjoining pieces have already become one.
bool Inside(const Spans& s, int x0, int x1) {
  for (const auto& sp : s) {
    if (sp.first <= x0 && sp.second >= x1) return true;
  }
  return false;
}

bool Apply(bool a, bool b, int mode) {
  switch (mode) {
    case RGN_AND:
      return a && b;
    case RGN_OR:
      return a || b;
    case RGN_XOR:
      return a != b;
    case RGN_DIFF:
      return a && !b;
    default:
      return a;  // RGN_COPY
  }
}

// Cuts the line at each span edge of both operands. Between two neighbouring cuts, membership in a
// and b is constant, so one Apply decides the piece. For a = [0,10), b = [4,6) and RGN_DIFF the
// cuts are 0, 4, 6, 10, and [0,4) and [6,10) remain.
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  std::vector<int> xs;
  for (const auto& s : a) {
    xs.push_back(s.first);
    xs.push_back(s.second);
  }
  for (const auto& s : b) {
    xs.push_back(s.first);
    xs.push_back(s.second);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    if (!Apply(Inside(a, xs[i], xs[i + 1]), Inside(b, xs[i], xs[i + 1]), mode)) continue;
    // Rejoins pieces split at a cut that doesn't matter to the result: RGN_OR of [0,10) and [4,6)
    // must give one span, not three.
    if (!out.empty() && out.back().second == xs[i]) {
      out.back().second = xs[i + 1];
    } else {
      out.emplace_back(xs[i], xs[i + 1]);
    }
  }
  return out;
}

// Turns strips into the canonical rectangle list. The strips must arrive sorted by top and without
// overlap, since each is compared with the last one kept and nothing is sorted here.
std::vector<RECT> FromBands(std::vector<Band> bands) {
  std::vector<Band> merged;
  for (Band& b : bands) {
    // Skipping an empty strip leaves a gap in y, so the equal strips above and below it fail the
    // bottom == top test and stay separate.
    if (b.spans.empty() || b.top >= b.bottom) continue;
    if (!merged.empty() && merged.back().bottom == b.top && merged.back().spans == b.spans) {
      merged.back().bottom = b.bottom;
    } else {
      merged.push_back(std::move(b));
    }
  }
  std::vector<RECT> out;
  for (const Band& b : merged) {
    for (const auto& s : b.spans) out.push_back(RECT{s.first, b.top, s.second, b.bottom});
  }
  return out;
}

std::vector<int> Ys(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<int> ys;
  for (const RECT& r : a) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  for (const RECT& r : b) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  return ys;
}

std::vector<RECT> CombineRects(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  // The common case of clipping, one rectangle within another, without the bands: the same one
  // rectangle (or none) that they give.
  if (mode == RGN_AND && a.size() == 1 && b.size() == 1) {
    const RECT r{std::max(a[0].left, b[0].left), std::max(a[0].top, b[0].top),
                 std::min(a[0].right, b[0].right), std::min(a[0].bottom, b[0].bottom)};
    if (r.left < r.right && r.top < r.bottom) return {r};
    return {};
  }
  std::vector<int> ys = Ys(a, b);
  std::vector<Band> bands;
  // Writing j + 1 < size() rather than j < size() - 1 matters when both lists are empty, as the
  // unsigned subtraction would wrap around.
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    Spans s = CombineSpans(SpansIn(a, ys[j], ys[j + 1]), SpansIn(b, ys[j], ys[j + 1]), mode);
    bands.push_back(Band{ys[j], ys[j + 1], std::move(s)});
  }
  return FromBands(std::move(bands));
}

// First pixel whose centre lies at or right of x: ceil(x - 0.5).
int PixelFrom(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

}  // namespace

Region::Region(const RECT& r) {
  if (r.left < r.right && r.top < r.bottom) rects_.push_back(r);
}

Region Region::FromRects(const std::vector<RECT>& rects) {
  Region out;
  // The union with an empty list sends arbitrary input through the band code, which resolves
  // overlaps and drops empty rectangles.
  out.rects_ = CombineRects(rects, {}, RGN_OR);
  return out;
}

Region Region::Polygon(const std::vector<POINT>& pts, const std::vector<int>& counts,
                       int fillMode) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  size_t start = 0;
  int minY = 0, maxY = 0;
  bool first = true;
  for (int n : counts) {
    // A negative count, or one reaching past the points, ends the reading; figures before it are
    // still used.
    if (n < 0 || start + static_cast<size_t>(n) > pts.size()) break;
    for (int i = 0; i < n; ++i) {
      const POINT& p = pts[start + i];
      // The modulo closes each figure by joining its last point to its first.
      const POINT& q = pts[start + (i + 1) % n];
      if (first) {
        // Seeding from a real point keeps the initial 0 from stretching the range of rows.
        minY = maxY = p.y;
        first = false;
      }
      minY = std::min<int>(minY, p.y);
      maxY = std::max<int>(maxY, p.y);
      // A horizontal edge crosses no row centre and would divide by zero in the interpolation
      // below.
      if (p.y == q.y) continue;
      edges.push_back(Edge{double(p.x), double(p.y), double(q.x), double(q.y), q.y > p.y ? 1 : -1});
    }
    start += static_cast<size_t>(n);
  }
  std::vector<Band> bands;
  for (int y = minY; y < maxY; ++y) {
    // Vertices have integer y, so a centre at y + 0.5 never hits one and each closed figure
    // crosses the row an even number of times.
    const double yc = y + 0.5;
    std::vector<std::pair<double, int>> xs;
    for (const Edge& e : edges) {
      const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      if (yc < lo || yc >= hi) continue;
      xs.emplace_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    }
    std::sort(xs.begin(), xs.end());
    Spans s;
    if (fillMode == WINDING) {
      int wind = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        // The sum of edge directions up to crossing i tells whether the stretch to the next
        // crossing is filled. Two nested squares drawn the same way give 1, 2, 1, 0, so the inner
        // one is filled too, while the alternate rule below leaves it as a hole.
        wind += xs[i].second;
        if (wind != 0) s.emplace_back(PixelFrom(xs[i].first), PixelFrom(xs[i + 1].first));
      }
    } else {
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        s.emplace_back(PixelFrom(xs[i].first), PixelFrom(xs[i + 1].first));
      }
    }
    bands.push_back(Band{y, y + 1, Normalize(std::move(s))});
  }
  Region out;
  out.rects_ = FromBands(std::move(bands));
  return out;
}

Region Region::Ellipse(const RECT& box) {
  return RoundRect(box, box.right - box.left, box.bottom - box.top);
}

Region Region::RoundRect(const RECT& box, int ellipseW, int ellipseH) {
  Region out;
  if (box.left >= box.right || box.top >= box.bottom) return out;
  // The corner ellipse is clamped to the box, so opposite corners can meet but not overlap. If
  // either radius is 0 the inset stays 0 and the shape is a plain rectangle.
  const double rx = std::min(std::abs(ellipseW), int(box.right - box.left)) / 2.0;
  const double ry = std::min(std::abs(ellipseH), int(box.bottom - box.top)) / 2.0;
  std::vector<Band> bands;
  for (int y = box.top; y < box.bottom; ++y) {
    const double yc = y + 0.5;
    double inset = 0;
    if (ry > 0 && rx > 0) {
      double dy = 0;
      // dy is how far the row centre lies into a corner, from 0 at the straight side to 1 at the
      // tip. For a 4 x 4 ellipse at the origin, row 0 has dy = 0.75 and inset 0.68, giving [1,3);
      // row 1 has dy = 0.25 and inset 0.06, giving [0,4).
      if (yc < box.top + ry)
        dy = (box.top + ry - yc) / ry;
      else if (yc > box.bottom - ry)
        dy = (yc - (box.bottom - ry)) / ry;
      if (dy >= 1) continue;
      inset = rx - rx * std::sqrt(1 - dy * dy);
    }
    Spans s{{PixelFrom(box.left + inset), PixelFrom(box.right - inset)}};
    bands.push_back(Band{y, y + 1, Normalize(std::move(s))});
  }
  out.rects_ = FromBands(std::move(bands));
  return out;
}

RECT Region::Box() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects_.front();
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

int Region::Type() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(int x, int y) const {
  for (const RECT& r : rects_) {
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

bool Region::Intersects(const RECT& q) const {
  for (const RECT& r : rects_) {
    // The strict comparisons mean rectangles sharing just an edge don't intersect, and an empty q
    // intersects nothing.
    if (std::max(r.left, q.left) < std::min(r.right, q.right) &&
        std::max(r.top, q.top) < std::min(r.bottom, q.bottom)) {
      return true;
    }
  }
  return false;
}

// Moving all rectangles by the same amount keeps their order and gaps, so the list needs no
// rebuilding.
void Region::Offset(int dx, int dy) {
  for (RECT& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  Region out;
  if (mode == RGN_COPY) return a;
  out.rects_ = CombineRects(a.rects_, b.rects_, mode);
  return out;
}

// A pixel stays in eroded when the pixels w to its left and right and h above and below are in the
// region as well; what is left after subtracting those is the frame. For a 10 x 10 square with w =
// h = 1, eroded is [1,9) x [1,9), and the frame comes out as four rectangles in three bands.
Region Region::Frame(int w, int h) const {
  Region eroded = *this;
  const int shifts[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
  for (const auto& s : shifts) {
    Region moved = *this;
    moved.Offset(s[0], s[1]);
    eroded = eroded.Intersect(moved);
  }
  return Subtract(eroded);
}

bool Region::operator==(const Region& o) const {
  if (rects_.size() != o.rects_.size()) return false;
  for (size_t i = 0; i < rects_.size(); ++i) {
    const RECT &a = rects_[i], &b = o.rects_[i];
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom) {
      return false;
    }
  }
  return true;
}

}  // namespace gdi
