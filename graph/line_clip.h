// line_clip.h — Cohen–Sutherland clipping of a line segment to a plot rectangle, as the XY
// plotter, the glyph plotter and the cursor lines clip their lines.
//
// The rectangle's right and bottom edges are exclusive: clipped coordinates lie in
// [left, right - 1] x [top, bottom - 1]. Every crossing with an edge is computed from the
// segment's original ends in double precision, with the line's cross term x0·y1 − y0·x1 taken
// to within a rounding of its value, so that an end however far off (1e30 px) moves along the
// segment onto the edge where the exact line crosses it: position and direction are kept.
#pragma once
#include "platform/win/gdi/wingdi.h"

namespace MGraph1 {

struct Segment {
  double x0 = 0.0, y0 = 0.0;
  double x1 = 0.0, y1 = 0.0;
};

struct ClipResult {
  bool visible = false;      // false: the segment lies wholly outside
  bool firstMoved = false;   // the first end was moved onto an edge
  bool secondMoved = false;  // the second end was moved onto an edge
};

// Clips `segment` in place to the plot rectangle. A NaN end draws nothing; an infinite
// coordinate stands for the largest finite one of its sign.
ClipResult ClipSegment(Segment& segment, const RECT& plot);

}  // namespace MGraph1
