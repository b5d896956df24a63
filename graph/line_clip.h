// line_clip.h — Cohen–Sutherland clipping of a line segment to a plot rectangle, in single
// precision, as the XY plotter and the glyph plotter clip their lines.
//
// The rectangle's right and bottom edges are exclusive: clipped coordinates lie in
// [left, right - 1] x [top, bottom - 1]. Pixel coordinates far outside the plot are first clamped
// to ±kClipLimit so that single precision keeps the direction of a segment toward the plot.
#pragma once
#include "platform/win/gdi/wingdi.h"

namespace MGraph1 {

inline constexpr double kClipLimit = 1e7;  // pixels

struct Segment {
  float x0 = 0.0f, y0 = 0.0f;
  float x1 = 0.0f, y1 = 0.0f;
};

struct ClipResult {
  bool visible = false;      // false: the segment lies wholly outside
  bool firstMoved = false;   // the first end was moved onto an edge
  bool secondMoved = false;  // the second end was moved onto an edge
};

// A finite pixel coordinate clamped to ±kClipLimit, as float.
float ClampPixel(double pixel);

// Clips `segment` in place to the plot rectangle. Ends must be finite.
ClipResult ClipSegment(Segment& segment, const RECT& plot);

}  // namespace MGraph1
