// geometry.h — OWL's point, size and rectangle types: the platform structs with helpers.
#pragma once
#include <algorithm>

#include "platform/base/windef.h"

namespace owl {

using uint = unsigned int;

// Adds construction, comparison and rectangle arithmetic to the plain platform structs without
// adding data, so the address of one can be passed where an API wants a POINT, SIZE or RECT. A
// rectangle includes its left and top edges but not its right and bottom ones, and the size,
// emptiness and containment tests rest on that.
class TPoint : public POINT {
 public:
  TPoint() : POINT{0, 0} {}
  TPoint(int x_, int y_) : POINT{x_, y_} {}
  TPoint(const POINT& p) : POINT(p) {}  // NOLINT: implicit like OWL's
  TPoint Offset(int dx, int dy) const { return TPoint(x + dx, y + dy); }
  bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
};

class TSize : public SIZE {
 public:
  TSize() : SIZE{0, 0} {}
  TSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  TSize(const SIZE& s) : SIZE(s) {}  // NOLINT
  bool operator==(const TSize& o) const { return cx == o.cx && cy == o.cy; }
};

class TRect : public RECT {
 public:
  TRect() : RECT{0, 0, 0, 0} {}
  TRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  TRect(const RECT& r) : RECT(r) {}  // NOLINT
  TRect(const TPoint& origin, const TSize& extent)
      : RECT{origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  TSize Size() const { return TSize(Width(), Height()); }
  TPoint TopLeft() const { return TPoint(left, top); }
  TPoint BottomRight() const { return TPoint(right, bottom); }
  // Inverted rectangles count as empty too, so a result of operator& can be tested directly.
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(const TPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  // Moves this rectangle in place, unlike TPoint::Offset, which returns a moved copy.
  TRect& Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  TRect& Inflate(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
    return *this;
  }
  // Rectangles that do not meet give an inverted result: (0,0,10,10) & (20,0,30,10) is
  // (20,0,10,10), with width -10.
  TRect operator&(const TRect& o) const {
    return TRect(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                 std::min(bottom, o.bottom));
  }
  bool operator==(const TRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

}  // namespace owl
