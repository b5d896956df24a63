// region.h — a set of pixels as a canonical list of rectangles, the representation behind HRGN and
// every DC's clip.
//
// A region is a union of half-open rectangles [left, right) x [top, bottom). The canonical form is
// a list of bands (equal top and bottom) sorted by top, with disjoint rectangles sorted by left in
// each band, touching rectangles merged, and vertically adjacent bands with the same spans merged;
// two regions hold the same pixels exactly when their lists are equal.
#pragma once
#include <vector>

#include "platform/win/gdi/wingdi.h"

namespace gdi {

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r);
  // From arbitrary (possibly overlapping or empty) rectangles.
  static Region FromRects(const std::vector<RECT>& rects);
  // Scan-converted shapes: a pixel belongs when its centre lies inside.
  static Region Polygon(const std::vector<POINT>& pts, const std::vector<int>& counts,
                        int fillMode);
  static Region Ellipse(const RECT& box);
  static Region RoundRect(const RECT& box, int ellipseW, int ellipseH);

  const std::vector<RECT>& Rects() const { return rects_; }
  bool Empty() const { return rects_.empty(); }
  RECT Box() const;  // {0,0,0,0} when empty
  int Type() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  void Offset(int dx, int dy);

  // Set operations (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF of a with b).
  static Region Combine(const Region& a, const Region& b, int mode);
  Region Intersect(const Region& b) const { return Combine(*this, b, RGN_AND); }
  Region Union(const Region& b) const { return Combine(*this, b, RGN_OR); }
  Region Subtract(const Region& b) const { return Combine(*this, b, RGN_DIFF); }
  // The pixels of this region within `w` (h) pixels of its border, as FrameRgn paints them.
  Region Frame(int w, int h) const;

  bool operator==(const Region& o) const;

 private:
  std::vector<RECT> rects_;
};

}  // namespace gdi
