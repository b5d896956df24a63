// raster.cpp — turns display-list ops into pixels (Cairo for areas and text, exact kernels for
// one-pixel lines, ROP2 mixing and blits) and into vector drawings (any Cairo context).
//
// Rules the raster follows, as the platform's do:
// - Areas (rectangles, polygons, ellipses, regions) cover the pixels whose centres lie inside the
//   shape; right and bottom edges are excluded (antialiasing off).
// - One-pixel (cosmetic) lines are Bresenham lines from pixel to pixel; each segment excludes its
//   end pixel. Styled cosmetic lines advance the dash pattern per pixel (dash 18/6, dot 3/3,
//   dash-dot 9/6/3/6, dash-dot-dot 9/3/3/3/3/3, alternate 1/1); gaps take the background colour in
//   OPAQUE mode. Wider (geometric) pens are stroked by Cairo around the pixel-centre path.
// - ROP2 codes other than R2_COPYPEN mix the pen or brush colour bitwise with each covered pixel.
// - Blits compute each destination pixel from the source pixel (nearest, or a box average for
//   HALFTONE shrinks), the brush pixel and the destination pixel through the ROP's truth table,
//   bitwise per colour byte. Alpha: SRCCOPY copies the source alpha, every other ROP gives 255.
// - AlphaBlend, per channel c of premultiplied pixels, with constant alpha K:
//     without AC_SRC_ALPHA: out = round((S*K + D*(255-K)) / 255)
//     with AC_SRC_ALPHA:    a = round(Sa*K/255); out = round(S*K/255) + round(D*(255-a)/255)
// - GradientFill rectangles: channel(i) = c0 + (c1 - c0) * i / n (integer division), i the row
//   (vertical) or column (horizontal) index of n; the result is opaque.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/win/gdi/objects.h"

namespace gdi {
namespace {

// Draws one display-list op at a time, either into a pixel surface or onto a Cairo context.
// Rasterize first offers an op to RasterizeSimple, which writes the commonest shapes straight into
// the pixels; other ops get a Painter holding the combined clip and are handed to the outline,
// fill, text, blit or gradient routine. PaintVector replays ops as vector drawing with the same
// brush, pen, path and text helpers, and rebuilds one-pixel outlines as rectangles. Coordinates
// stay in device space throughout; the surface origin enters as an offset on pixel access or as a
// Cairo translation.
constexpr double kPi = 3.14159265358979323846;

// The source becomes fully opaque. Dividing by 255.0 maps a byte of 255 to exactly 1.0, so full
// channels come back from Cairo unchanged.
void SetSource(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Nothing is copied: Cairo draws directly into s.pixels. The Surface must outlive the returned
// wrapper and must not be resized meanwhile, the caller destroys the wrapper, and it has to be
// flushed before the pixels are read directly.
cairo_surface_t* WrapSurface(Surface& s) {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.pixels.data()),
                                             CAIRO_FORMAT_ARGB32, s.width, s.height, s.Stride());
}

}  // namespace

cairo_surface_t* CopyToCairo(const Surface& s) {
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
  cairo_surface_flush(cs);
  unsigned char* data = cairo_image_surface_get_data(cs);
  // An error surface has no pixels to write to, so the status is tested before any row is copied,
  // and the surface is released before throwing so that nothing leaks.
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cs);
    throw std::bad_alloc();
  }
  const int stride = cairo_image_surface_get_stride(cs);
  // Rows are copied one by one because Cairo picks its own stride in bytes, while the source rows
  // are packed at exactly width pixels.
  for (int y = 0; y < s.height; ++y) {
    std::copy_n(&s.pixels[static_cast<size_t>(y) * s.width], s.width,
                reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride));
  }
  // Cairo must be told that the pixels changed behind its back, or it may go on using what it had
  // cached for the surface.
  cairo_surface_mark_dirty(cs);
  return cs;
}

namespace {

// An 8 x 8 hatch tile: hatch lines in the brush colour, the rest background or transparent.
Surface HatchTile(int hatch, COLORREF color, COLORREF bk, bool opaque) {
  // Without an opaque background the tile starts as all-zero pixels, which are transparent, so
  // whatever lies under the gaps stays visible.
  Surface t(8, 8, opaque ? OpaqueFromColorref(bk) : 0u);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL:
          on = y == 7;
          break;
        case HS_VERTICAL:
          on = x == 7;
          break;
        // y grows downwards, so x == y runs from top left to bottom right, and x == 7 - y below
        // runs the other way: row 5 is lit at column 5 here and at column 2 there.
        case HS_FDIAGONAL:
          on = x == y;
          break;
        case HS_BDIAGONAL:
          on = x == 7 - y;
          break;
        case HS_CROSS:
          on = x == 7 || y == 7;
          break;
        // Both diagonals are drawn for the diagonal cross and equally for any hatch value not
        // listed above.
        default:
          on = x == y || x == 7 - y;
          break;
      }
      if (on) t.At(x, y) = OpaqueFromColorref(color);
    }
  }
  return t;
}

// Sets the brush as the Cairo source; false for a null brush.
bool SetBrushSource(cairo_t* cr, const BrushState& b, COLORREF bk, int bkMode) {
  if (b.Null()) return false;
  const Surface* tile = nullptr;
  // Declared outside the branch because tile may point at it until CopyToCairo has taken its copy.
  Surface hatch;
  if (b.style == BS_HATCHED) {
    hatch = HatchTile(b.hatch, b.color, bk, bkMode == OPAQUE);
    tile = &hatch;
  } else if (b.pattern) {
    tile = b.pattern.get();
  }
  // A brush without a tile, or with a tile of zero width, is painted in its plain colour.
  // RasterizeSimple uses the same test to decide that a brush is solid, so the two must change
  // together.
  if (!tile || tile->width == 0) {
    SetSource(cr, b.color);
    return true;
  }
  cairo_surface_t* cs = CopyToCairo(*tile);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(cs);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // A Cairo pattern matrix maps user space to pattern space, hence the minus signs: with origin.x
  // = 3, device column 3 reads tile column 0.
  cairo_matrix_init_translate(&m, -b.origin.x, -b.origin.y);
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr, pat);
  // The context keeps its own reference to the pattern, and the pattern keeps one to the surface,
  // so dropping both here leaves the source usable until the context lets go of it.
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(cs);
  return true;
}

void ClipTo(cairo_t* cr, const std::vector<RECT>& rects) {
  // Any path in progress is discarded first, or it would become part of the clip. The rectangles
  // cut down the clip already in force, they never widen it, and an empty list leaves nothing
  // visible.
  cairo_new_path(cr);
  for (const RECT& r : rects)
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
}

// ---- Paths (device space) ----------------------------------------------------------------------
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // A radius of zero would give cairo_scale a matrix that cannot be inverted and put the context
  // into an error state, so a flat ellipse adds no path at all.
  if (rx <= 0 || ry <= 0) return;
  // The ellipse is a unit circle drawn under a scale. The scale is undone before returning, since
  // a later stroke would otherwise have its pen stretched by rx and ry; the path itself keeps its
  // shape.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  // Starts afresh so that the arc is not joined by a line to whatever point the path ended on.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
  // Radii are held to half of each side so that opposite corners cannot overlap: a box 10 wide
  // with rx 8 gets rx 5, and its top edge is then all curve.
  rx = std::min(rx, (r - l) / 2);
  ry = std::min(ry, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  // Adds a quarter ellipse starting at angle a0. cairo_arc joins it to the current point with a
  // straight line, and those joins are the sides of the box.
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + kPi / 2);
    cairo_restore(cr);
  };
  // The corners must follow one another around the box: top right, bottom right, bottom left, top
  // left. Another order would draw the joining lines across the inside.
  cairo_new_sub_path(cr);
  corner(r - rx, t + ry, -kPi / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, kPi / 2);
  corner(l + rx, t + ry, kPi);
  cairo_close_path(cr);
}

// The interior path of a closed shape op (fill), in device space.
void InteriorPath(cairo_t* cr, const Op& op) {
  const RECT& r = op.rect;
  switch (op.kind) {
    case OpKind::kPolygon: {
      size_t start = 0;
      // counts splits the flat points list into figures: each n takes the next n points and start
      // moves past them, so counts of {3, 4} use points 0 to 2 and then 3 to 6. The counts must
      // not add up to more than the number of points.
      for (int n : op.counts) {
        for (int i = 0; i < n; ++i) {
          const POINT& p = op.points[start + i];
          if (i == 0)
            cairo_move_to(cr, p.x, p.y);
          else
            cairo_line_to(cr, p.x, p.y);
        }
        cairo_close_path(cr);
        start += n;
      }
      break;
    }
    case OpKind::kRectangle: {
      // Without a pen the filled area loses its last column and row: a rectangle from 0 to 10
      // fills pixels 0 to 8. With a pen it fills 0 to 9, and the outline is then drawn over the
      // border pixels.
      const int shrink = op.pen.Null() ? 1 : 0;
      cairo_rectangle(cr, r.left, r.top, r.right - r.left - shrink, r.bottom - r.top - shrink);
      break;
    }
    case OpKind::kEllipse:
      EllipsePath(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, (r.right - r.left) / 2.0,
                  (r.bottom - r.top) / 2.0);
      break;
    case OpKind::kRoundRect:
      // op.size holds the full width and height of the corner ellipse, so each is halved to give a
      // radius.
      RoundRectPath(cr, r.left, r.top, r.right, r.bottom, op.size.cx / 2.0, op.size.cy / 2.0);
      break;
    default:
      break;
  }
}

// The outline path of a shape op at pixel centres (strokes).
void OutlinePath(cairo_t* cr, const Op& op) {
  const RECT& r = op.rect;
  switch (op.kind) {
    case OpKind::kPolyline:
    case OpKind::kPolygon: {
      size_t start = 0;
      for (int n : op.counts) {
        for (int i = 0; i < n; ++i) {
          const POINT& p = op.points[start + i];
          // Half a pixel moves each integer point to its pixel's centre, so a stroke of odd width
          // covers whole pixels instead of straddling two.
          if (i == 0)
            cairo_move_to(cr, p.x + 0.5, p.y + 0.5);
          else
            cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
        }
        if (op.kind == OpKind::kPolygon) cairo_close_path(cr);
        start += n;
      }
      break;
    }
    case OpKind::kRectangle:
      // The path runs through the centres of the border pixels: for a rectangle from 0 to 10 it
      // goes from 0.5 to 9.5, and a stroke of width 1 covers pixels 0 and 9.
      cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
      break;
    case OpKind::kEllipse:
      // The centre is that of the fill, but the radii are half a pixel shorter: a box from 0 to 10
      // gives a radius of 4.5 around 5, which reaches the centres of pixels 0 and 9.
      EllipsePath(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0,
                  (r.right - r.left - 1) / 2.0, (r.bottom - r.top - 1) / 2.0);
      break;
    case OpKind::kRoundRect:
      RoundRectPath(cr, r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5, op.size.cx / 2.0,
                    op.size.cy / 2.0);
      break;
    default:
      break;
  }
}

void SetPenStroke(cairo_t* cr, const PenState& p) {
  // A pen of width 0 is stroked one pixel wide. The same value scales the dash lengths below, so
  // it must not be zero.
  const double w = std::max(1, p.width);
  cairo_set_line_width(cr, w);
  switch (p.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      break;
    case PS_ENDCAP_FLAT:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      break;
    // Round is the fallback for caps, and likewise for joins below, when the style bits name
    // neither of the other choices.
    default:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      break;
  }
  switch (p.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
      break;
    case PS_JOIN_MITER:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      break;
    default:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      break;
  }
  std::vector<double> dash;
  switch (p.Dash()) {
    case PS_DASH:
      dash = {3 * w, w};
      break;
    case PS_DOT:
      dash = {w, w};
      break;
    case PS_DASHDOT:
      dash = {3 * w, w, w, w};
      break;
    case PS_DASHDOTDOT:
      dash = {3 * w, w, w, w, w, w};
      break;
    case PS_ALTERNATE:
      dash = {1, 1};
      break;
    default:
      break;
  }
  // Round or square caps extend each dash; shorten the dash so dots stay dots.
  if (!dash.empty() && (p.style & PS_ENDCAP_MASK) != PS_ENDCAP_FLAT && w > 1) {
    // Each dash gives up what its caps will add and the gap after it takes that over, which keeps
    // the period. A dotted pen of width 4 turns {4, 4} into {0.01, 7.99}; the caps bring the dot
    // back to about 4 and the period stays 8. The 0.01 keeps the dash from vanishing altogether.
    for (size_t i = 0; i < dash.size(); i += 2) {
      dash[i] = std::max(0.0, dash[i] - w + 0.01);
      dash[i + 1] += w - 0.01;
    }
  }
  // A count of zero switches dashing off, which also clears any dash left on the context by an
  // earlier op.
  cairo_set_dash(cr, dash.empty() ? nullptr : dash.data(), static_cast<int>(dash.size()), 0);
}

// Entries alternate between drawn and gap, starting with drawn. Each list has an even length, so a
// repeat begins with a dash again; an empty list means a solid line, which RasterizeSimple relies
// on.
std::vector<int> CosmeticPattern(int dash) {
  switch (dash) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
      return {1, 1};
    default:
      return {};
  }
}

// Width 0 counts as one pixel. A wider pen without the geometric bit is not cosmetic here and is
// stroked by Cairo instead.
bool IsCosmetic(const PenState& p) {
  return (p.style & PS_TYPE_MASK) != PS_GEOMETRIC && p.width <= 1;
}

// ---- Pixel-level painting ----------------------------------------------------------------------
class Painter {
 public:
  Painter(Surface& s, POINT origin, const Region& clip) : s_(s), origin_(origin), clip_(clip) {
    // Expresses the whole surface in device space and cuts the clip to it. With an origin of 10
    // and a width of 100, device columns -10 to 89 remain. This is what lets Px skip bounds checks
    // for any point inside the clip.
    Region all(RECT{-origin.x, -origin.y, s.width - origin.x, s.height - origin.y});
    clip_ = clip_.Intersect(all);
  }
  bool Visible(int x, int y) const { return clip_.Contains(x, y); }
  // Makes no check of its own: the caller must have established that the point lies in Clip(),
  // through Visible or by walking the clip's rectangles.
  std::uint32_t& Px(int x, int y) { return s_.At(x + origin_.x, y + origin_.y); }
  void Put(int x, int y, std::uint32_t argb) {
    if (Visible(x, y)) Px(x, y) = argb;
  }
  void Mix(int x, int y, int rop2, COLORREF c) {
    // Because the old pixel is read back, drawing the same point twice mixes it twice; for an
    // inverting code the second pass undoes the first.
    if (Visible(x, y)) Px(x, y) = Rop2Pixel(rop2, OpaqueFromColorref(c), Px(x, y));
  }
  const Region& Clip() const { return clip_; }
  Surface& surface() { return s_; }
  POINT origin() const { return origin_; }

  // A Cairo context over the surface, translated to device space and clipped.
  cairo_t* Begin() {
    // One context may be open at a time, since cs_ holds its surface until End. Every Begin needs
    // its End, even when nothing was drawn.
    cs_ = WrapSurface(s_);
    cairo_t* cr = cairo_create(cs_);
    // With antialiasing off a pixel is either covered or not, which the exact-coverage rules for
    // areas need.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, origin_.x, origin_.y);
    ClipTo(cr, clip_.Rects());
    return cr;
  }
  void End(cairo_t* cr) {
    // The context goes first because it still refers to the surface; the flush then makes Cairo
    // finish its writes before other code touches the pixels directly.
    cairo_destroy(cr);
    cairo_surface_flush(cs_);
    cairo_surface_destroy(cs_);
    cs_ = nullptr;
  }

  // Draws with `draw` (which builds a path and fills or strokes it) in colour c mixed by rop2.
  template <typename F>
  void MixedDraw(int rop2, COLORREF c, F draw) {
    if (rop2 == R2_NOP) return;
    // The results of these four codes do not depend on the pixel underneath, so the shape can be
    // drawn directly in one computed colour without a mask.
    if (rop2 == R2_COPYPEN || rop2 == R2_BLACK || rop2 == R2_WHITE || rop2 == R2_NOTCOPYPEN) {
      const COLORREF solid = rop2 == R2_BLACK        ? 0
                             : rop2 == R2_WHITE      ? 0xFFFFFF
                             : rop2 == R2_NOTCOPYPEN ? (~c & 0xFFFFFF)
                                                     : c;
      cairo_t* cr = Begin();
      SetSource(cr, solid);
      draw(cr);
      End(cr);
      return;
    }
    // Cairo cannot mix bitwise, so the shape is first drawn in white on a transparent scratch
    // surface of the same size. A non-zero alpha there marks a covered pixel.
    Surface mask(s_.width, s_.height, 0u);
    cairo_surface_t* ms = WrapSurface(mask);
    cairo_t* cr = cairo_create(ms);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, origin_.x, origin_.y);
    ClipTo(cr, clip_.Rects());
    cairo_set_source_rgb(cr, 1, 1, 1);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(ms);
    cairo_surface_destroy(ms);
    const std::uint32_t pen = OpaqueFromColorref(c);
    // Both surfaces have the same size, so one index serves both. Each covered pixel is mixed
    // exactly once, even where the path crosses itself.
    for (size_t i = 0; i < mask.pixels.size(); ++i) {
      if (mask.pixels[i] >> 24) s_.pixels[i] = Rop2Pixel(rop2, pen, s_.pixels[i]);
    }
  }

 private:
  Surface& s_;
  POINT origin_;
  Region clip_;
  cairo_surface_t* cs_ = nullptr;
};

// The pixels of a one-pixel line from a to b, b left out (Bresenham), each given to plot(x, y).
template <typename Plot>
void WalkLine(POINT a, POINT b, Plot&& plot) {
  int x = a.x, y = a.y;
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  // err weighs the steps in x and y against each other. From (0,0) to (3,1) it starts at 3 - 1 = 2
  // and the loop plots (0,0), (1,0) and (2,1), then stops on reaching (3,1). When a equals b
  // nothing is plotted.
  int err = dx + dy;
  while (x != b.x || y != b.y) {
    plot(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void CosmeticPolyline(Painter& p, const Op& op, bool closed) {
  const std::vector<int> pattern = CosmeticPattern(op.pen.Dash());
  int total = 0;
  for (int v : pattern) total += v;
  // Counts pixels over the entire op and is not reset per segment or figure, so dashes run on
  // around corners. Clipped pixels count too, which keeps the pattern in place when only part of a
  // line is repainted.
  int step = 0;
  auto plot = [&](int x, int y) {
    bool on = true;
    if (total > 0) {
      // Finds the position within one cycle and walks through the entries; even entries are drawn.
      // For {3, 3}, step 4 leaves 1 after the first entry and falls in the second, so it is a gap.
      int k = step % total;
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (k < pattern[i]) {
          on = i % 2 == 0;
          break;
        }
        k -= pattern[i];
      }
    }
    ++step;
    if (on)
      p.Mix(x, y, op.rop2, op.pen.color);
    else if (op.bkMode == OPAQUE)
      p.Put(x, y, OpaqueFromColorref(op.bkColor));
  };
  const std::uint32_t pen = OpaqueFromColorref(op.pen.color);
  auto line = [&](POINT a, POINT b) {
    // Axis-aligned solid lines need no pixel walk or pattern counter. The pixels match those of
    // WalkLine in either direction: going up from y 5 to y 2 gives the half-open range 3 to 6,
    // that is pixels 5, 4 and 3.
    if (total == 0 && a.x == b.x) {
      // A solid vertical line: the clip's spans of its column, the end point left out.
      const int y0 = a.y < b.y ? a.y : b.y + 1, y1 = a.y < b.y ? b.y : a.y + 1;
      for (const RECT& c : p.Clip().Rects()) {
        if (a.x < c.left || a.x >= c.right) continue;
        const int top = std::max(y0, static_cast<int>(c.top));
        const int bottom = std::min(y1, static_cast<int>(c.bottom));
        for (int yy = top; yy < bottom; ++yy) {
          std::uint32_t& d = p.Px(a.x, yy);
          d = op.rop2 == R2_COPYPEN ? pen : Rop2Pixel(op.rop2, pen, d);
        }
      }
      return;
    }
    if (total == 0 && a.y == b.y) {
      // A solid horizontal line: the clip's spans of its row, the end point left out.
      const int x0 = a.x < b.x ? a.x : b.x + 1, x1 = a.x < b.x ? b.x : a.x + 1;
      for (const RECT& c : p.Clip().Rects()) {
        if (a.y < c.top || a.y >= c.bottom) continue;
        const int left = std::max(x0, static_cast<int>(c.left));
        const int right = std::min(x1, static_cast<int>(c.right));
        for (int xx = left; xx < right; ++xx) {
          std::uint32_t& d = p.Px(xx, a.y);
          d = op.rop2 == R2_COPYPEN ? pen : Rop2Pixel(op.rop2, pen, d);
        }
      }
      return;
    }
    WalkLine(a, b, plot);
  };
  size_t start = 0;
  for (int n : op.counts) {
    for (int i = 0; i + 1 < n; ++i) line(op.points[start + i], op.points[start + i + 1]);
    // Each segment omits its end, so every corner is painted by the segment that starts there, and
    // the closing segment supplies the last point. An open polyline leaves its final point
    // undrawn.
    if (closed && n > 1) line(op.points[start + n - 1], op.points[start]);
    start += n;
  }
}

void DrawOutline(Painter& p, const Op& op) {
  if (op.pen.Null()) return;
  // Only shapes made of straight segments take the exact pixel walk; ellipses and rounded
  // rectangles are stroked by Cairo even with a one-pixel pen.
  if (IsCosmetic(op.pen) && (op.kind == OpKind::kPolyline || op.kind == OpKind::kPolygon ||
                             op.kind == OpKind::kRectangle)) {
    if (op.kind == OpKind::kRectangle) {
      const RECT& r = op.rect;
      if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
      // The rectangle is turned into a closed four-point polygon on a copy of the op. Its corners
      // are the last covered pixels, so a right edge of 10 becomes column 9.
      Op box = op;
      box.points = {{r.left, r.top},
                    {r.right - 1, r.top},
                    {r.right - 1, r.bottom - 1},
                    {r.left, r.bottom - 1}};
      box.counts = {4};
      CosmeticPolyline(p, box, true);
      return;
    }
    CosmeticPolyline(p, op, op.kind == OpKind::kPolygon);
    return;
  }
  p.MixedDraw(op.rop2, op.pen.color, [&](cairo_t* cr) {
    // MixedDraw has already chosen the source colour, so this only sets the pen's shape, builds
    // the path and strokes it.
    SetPenStroke(cr, op.pen);
    OutlinePath(cr, op);
    cairo_stroke(cr);
  });
}

void FillInterior(Painter& p, const Op& op) {
  if (op.brush.Null()) return;
  if (op.kind == OpKind::kPolygon) {
    // Scan-converted like polygon regions, so that fills and regions cover the same pixels.
    const Region area = Region::Polygon(op.points, op.counts, op.fillMode);
    auto path = [&](cairo_t* cr) {
      for (const RECT& r : area.Rects()) {
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      }
      cairo_fill(cr);
    };
    // Copying can use the full brush, tile included. Every other code goes through MixedDraw,
    // which works with one colour.
    if (op.rop2 == R2_COPYPEN) {
      cairo_t* cr = p.Begin();
      SetBrushSource(cr, op.brush, op.bkColor, op.bkMode);
      path(cr);
      p.End(cr);
    } else {
      p.MixedDraw(op.rop2, op.brush.color, path);
    }
    return;
  }
  if (op.rop2 == R2_COPYPEN) {
    cairo_t* cr = p.Begin();
    SetBrushSource(cr, op.brush, op.bkColor, op.bkMode);
    // Must be set before cairo_fill, which reads the rule at that moment. The shapes that get here
    // are single outlines that do not cross themselves, so both rules cover the same pixels.
    cairo_set_fill_rule(
        cr, op.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    InteriorPath(cr, op);
    cairo_fill(cr);
    p.End(cr);
    return;
  }
  p.MixedDraw(op.rop2, op.brush.color, [&](cairo_t* cr) {
    cairo_set_fill_rule(
        cr, op.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    InteriorPath(cr, op);
    cairo_fill(cr);
  });
}

void FillRects(Painter& p, const Op& op, const std::vector<RECT>& rects) {
  cairo_t* cr = p.Begin();
  // A null brush paints nothing, but End must still run afterwards to release the context made by
  // Begin.
  if (SetBrushSource(cr, op.brush, op.bkColor, op.bkMode)) {
    for (const RECT& r : rects) {
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_fill(cr);
  }
  p.End(cr);
}

// ---- Text --------------------------------------------------------------------------------------
void PaintText(cairo_t* cr, const Op& op, bool antialias) {
  const FontState& f = op.font;
  // The reference point is the centre of rotation for the text. If the op carries no point, the
  // top left corner of its rectangle is used.
  const POINT ref = op.points.empty() ? POINT{op.rect.left, op.rect.top} : op.points[0];
  // Painted before the rotation and before the ETO_CLIPPED cut, so this rectangle stays upright
  // and whole whatever the text's angle.
  if ((op.options & ETO_OPAQUE) && !op.rects.empty()) {
    const RECT& r = op.rects[0];
    SetSource(cr, op.bkColor);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
  }
  cairo_save(cr);
  // The clip rectangle is in device space, so it has to be applied before the translation and
  // rotation below. The surrounding save and restore remove it again.
  if ((op.options & ETO_CLIPPED) && !op.rects.empty()) ClipTo(cr, {op.rects[0]});
  cairo_translate(cr, ref.x, ref.y);
  // Escapement is in tenths of a degree, counterclockwise. With y pointing down Cairo turns
  // clockwise for positive angles, hence the minus: 900 becomes a quarter turn to the left.
  if (f.escapement) cairo_rotate(cr, -f.escapement * kPi / 1800.0);
  const double left = op.rect.left - ref.x, top = op.rect.top - ref.y;
  const double width = op.rect.right - op.rect.left;
  // The background box behind the text is left out when ETO_OPAQUE is set. It is drawn in the
  // rotated space, so it turns with the text.
  if (op.bkMode == OPAQUE && !(op.options & ETO_OPAQUE)) {
    SetSource(cr, op.bkColor);
    cairo_rectangle(cr, left, top, width, f.ascent + f.descent);
    cairo_fill(cr);
  }
  // Without a face neither glyphs nor underline and strikeout are drawn, though the backgrounds
  // above have already been painted.
  if (cairo_font_face_t* face = RenderFace(f.file)) {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, f.emHeight);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    std::vector<cairo_glyph_t> glyphs;
    double x = left;
    const double baseline = top + f.ascent;
    for (size_t i = 0; i < op.text.size(); ++i) {
      glyphs.push_back(cairo_glyph_t{GlyphIndex(f.file, op.text[i]), x, baseline});
      // Positions come from the op's own advances, not from Cairo's metrics, so the text keeps the
      // layout it was recorded with. A missing advance counts as 0, which puts the next glyph on
      // the same spot.
      x += i < op.advances.size() ? op.advances[i] : 0;
    }
    SetSource(cr, op.textColor);
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    const double thick = std::max(1, f.emHeight / 14);
    if (f.underline) {
      cairo_rectangle(cr, left, baseline + 1, width, thick);
      cairo_fill(cr);
    }
    if (f.strikeOut) {
      cairo_rectangle(cr, left, baseline - std::round(f.ascent / 3.0), width, thick);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

// ---- Blits -------------------------------------------------------------------------------------
bool UsesSource(DWORD rop) {
  // The truth table's index is pattern 4, source 2, destination 1. Shifting by 2 lines up the
  // entries with source 1 against those with source 0, and any difference means the source
  // matters. SRCCOPY (0xCC) compares 0x33 with 0 and needs it; PATCOPY (0xF0) compares 0x30 with
  // 0x30 and does not.
  const BYTE t = static_cast<BYTE>(rop >> 16);
  return ((t >> 2) & 0x33) != (t & 0x33);
}

std::uint32_t SampleSource(const Op& op, int i, int j, int dw, int dh) {
  const Surface& s = *op.source;
  if (s.width == 0 || s.height == 0) return 0;
  // For blits the two low option bits say whether to mirror horizontally and vertically.
  // RasterBlit's fast paths test the same bits and leave mirrored copies to this function.
  const bool mirrorX = op.options & 1, mirrorY = op.options & 2;
  if (op.stretchMode == HALFTONE && (s.width > dw || s.height > dh)) {
    // The box of source columns averaged for column i. Shrinking 10 to 4, column 1 takes 2 up to
    // 5, that is columns 2 to 4. The lower bound of one column covers an axis that is enlarged
    // while the other shrinks, and keeps n from being zero.
    const int x0 = i * s.width / dw, x1 = std::max(x0 + 1, (i + 1) * s.width / dw);
    const int y0 = j * s.height / dh, y1 = std::max(y0 + 1, (j + 1) * s.height / dh);
    unsigned sum[4] = {0, 0, 0, 0};
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const int sx = mirrorX ? s.width - 1 - x : x, sy = mirrorY ? s.height - 1 - y : y;
        const std::uint32_t p = s.At(sx, sy);
        for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
        ++n;
      }
    }
    std::uint32_t out = 0;
    // Adding half of n rounds to nearest: a sum of 5 over 2 pixels gives 3. Alpha is averaged
    // along with the colours.
    for (int k = 0; k < 4; ++k) out |= ((sum[k] + n / 2) / n) << (8 * k);
    return out;
  }
  // Samples at the centre of the destination pixel, (i + 0.5) * width / dw, in integers: shrinking
  // 4 to 2 reads columns 1 and 3. The 64-bit factors keep the product from overflowing.
  // RasterBlit's column table uses the same formula and must stay equal to it.
  int sx = static_cast<int>((2LL * i + 1) * s.width / (2LL * dw));
  int sy = static_cast<int>((2LL * j + 1) * s.height / (2LL * dh));
  sx = std::clamp(sx, 0, s.width - 1);
  sy = std::clamp(sy, 0, s.height - 1);
  if (mirrorX) sx = s.width - 1 - sx;
  if (mirrorY) sy = s.height - 1 - sy;
  return s.At(sx, sy);
}

// Division by 255 rounded to nearest: 127 gives 0 and 128 gives 1. The largest value passed in is
// 255 * 255, whose result of 255 still fits the byte.
BYTE Div255(unsigned v) { return static_cast<BYTE>((v + 127) / 255); }

void RasterBlit(Painter& p, const Op& op) {
  const RECT& r = op.rect;
  const int dw = r.right - r.left, dh = r.bottom - r.top;
  if (dw <= 0 || dh <= 0) return;
  const BYTE table = static_cast<BYTE>(op.rop >> 16);
  // Alpha and transparent copies always read the source. A plain blit does so only if its ROP, or
  // the second ROP used under a mask, depends on it.
  const bool withSource =
      op.kind != OpKind::kBlit || UsesSource(op.rop) || (op.mask && UsesSource(op.ropBack));
  // An op that needs a source but has none draws nothing. Past this point op.source may be
  // followed whenever withSource is true.
  if (withSource && (!op.source || op.source->width == 0)) return;
  // Unstretched plain and transparent copies: row spans of the clip's rectangles, pixel for pixel
  // what the general loop below gives.
  const bool plainCopy = op.kind == OpKind::kBlit && op.rop == SRCCOPY && !op.mask;
  if ((plainCopy || op.kind == OpKind::kTransparentBlt) && (op.options & 3) == 0 &&
      op.source->width == dw && op.source->height == dh) {
    // The key is compared as a whole opaque pixel, so a source pixel of the key colour with a
    // lower alpha is still copied, as in the general loop.
    const std::uint32_t key = OpaqueFromColorref(op.key);
    for (const RECT& c : p.Clip().Rects()) {
      const int x0 = std::max(c.left, r.left), x1 = std::min(c.right, r.right);
      const int y0 = std::max(c.top, r.top), y1 = std::min(c.bottom, r.bottom);
      // The test x0 < x1 keeps Px from being asked for a pixel outside the clip when the
      // rectangles do not meet. Within a clip rectangle the row is contiguous, so a pointer can
      // run along it.
      for (int y = y0; y < y1 && x0 < x1; ++y) {
        const std::uint32_t* from =
            op.source->pixels.data() + static_cast<std::size_t>(y - r.top) * op.source->width +
            (x0 - r.left);
        std::uint32_t* to = &p.Px(x0, y);
        if (plainCopy) {
          std::copy(from, from + (x1 - x0), to);
        } else {
          for (int i = 0; i < x1 - x0; ++i) {
            if (from[i] != key) to[i] = from[i];
          }
        }
      }
    }
    return;
  }
  // Raster operations with a plain brush (its one colour) and a source sampled to the nearest
  // pixel: the source column of each x and row of each y once, then the clip's row spans.
  const bool plainBrush = op.brush.Null() || (op.brush.style != BS_HATCHED && !op.brush.pattern);
  const bool averaged =
      withSource && op.stretchMode == HALFTONE && (op.source->width > dw || op.source->height > dh);
  if (op.kind == OpKind::kBlit && !op.mask && plainBrush && !averaged && (op.options & 3) == 0) {
    // A plain brush has the same colour at every pixel, so one lookup at (0, 0) serves the whole
    // blit. A null brush gives opaque black.
    const std::uint32_t pat = BrushPixel(op.brush, op.bkColor, op.bkMode, 0, 0);
    std::vector<int> columns;
    if (withSource) {
      // Indexed from the destination's left edge, not from the clip's, so the sampling does not
      // shift when only part of the blit is visible.
      columns.resize(static_cast<std::size_t>(dw));
      for (int i = 0; i < dw; ++i) {
        columns[static_cast<std::size_t>(i)] = std::clamp(
            static_cast<int>((2LL * i + 1) * op.source->width / (2LL * dw)), 0, op.source->width - 1);
      }
    }
    for (const RECT& c : p.Clip().Rects()) {
      const int x0 = std::max(c.left, r.left), x1 = std::min(c.right, r.right);
      const int y0 = std::max(c.top, r.top), y1 = std::min(c.bottom, r.bottom);
      for (int y = y0; y < y1 && x0 < x1; ++y) {
        std::uint32_t* to = &p.Px(x0, y);
        const std::uint32_t* row = nullptr;
        if (withSource) {
          const int j = y - r.top;
          const int sy = std::clamp(static_cast<int>((2LL * j + 1) * op.source->height / (2LL * dh)),
                                    0, op.source->height - 1);
          row = op.source->pixels.data() + static_cast<std::size_t>(sy) * op.source->width;
        }
        // Gives what Rop3 would for this table, without its loop over eight entries for every
        // pixel. The table depends on the source, so row is set here.
        if (table == 0xB8) {
          // The pattern where the source is 0, the destination where it is 1.
          for (int x = x0; x < x1; ++x, ++to) {
            const std::uint32_t s = row[columns[static_cast<std::size_t>(x - r.left)]];
            *to = (((s & *to) | (~s & pat)) & 0xFFFFFFu) | 0xFF000000u;
          }
          continue;
        }
        for (int x = x0; x < x1; ++x, ++to) {
          const std::uint32_t s =
              withSource ? row[columns[static_cast<std::size_t>(x - r.left)]] : 0;
          *to = Rop3(table, pat, s, *to);
        }
      }
    }
    return;
  }
  for (int j = 0; j < dh; ++j) {
    for (int i = 0; i < dw; ++i) {
      const int x = r.left + i, y = r.top + j;
      // Tested before sampling, because averaging a source box or building a hatch tile for a
      // hidden pixel is wasted work.
      if (!p.Visible(x, y)) continue;
      std::uint32_t& d = p.Px(x, y);
      const std::uint32_t s = withSource ? SampleSource(op, i, j, dw, dh) : 0;
      switch (op.kind) {
        case OpKind::kBlit: {
          const std::uint32_t pat = BrushPixel(op.brush, op.bkColor, op.bkMode, x, y);
          BYTE use = table;
          // The mask is read unscaled, at the offset within the destination. Black selects the
          // second ROP; white, or a position beyond the mask's edge, keeps the first.
          if (op.mask && i < op.mask->width && j < op.mask->height &&
              (op.mask->At(i, j) & 0xFFFFFF) == 0)
            use = static_cast<BYTE>(op.ropBack >> 16);
          d = Rop3(use, pat, s, d);
          break;
        }
        case OpKind::kTransparentBlt: {
          if ((s >> 24) == 0xFF && (s & 0xFFFFFF) == (OpaqueFromColorref(op.key) & 0xFFFFFF)) break;
          d = s;
          break;
        }
        case OpKind::kAlphaBlend: {
          const unsigned k = op.blend.SourceConstantAlpha;
          std::uint32_t out = 0;
          if (op.blend.AlphaFormat & AC_SRC_ALPHA) {
            // The source is already premultiplied, so the constant alpha scales its colours and
            // alpha alike. With K 255, source alpha 128, source channel 100 and destination 200, a
            // is 128, the destination keeps round(200 * 127 / 255) = 100, and the sum is 200.
            const unsigned a = Div255((s >> 24) * k);
            for (int c = 0; c < 4; ++c) {
              const unsigned sc = (s >> (8 * c)) & 0xFF, dc = (d >> (8 * c)) & 0xFF;
              out |= std::uint32_t{static_cast<BYTE>(
                         std::min(255u, unsigned(Div255(sc * k)) + Div255(dc * (255 - a))))}
                     << (8 * c);
            }
          } else {
            // The source's own alpha is ignored in this mode, so it is forced to 255; an opaque
            // destination then stays opaque. With K 128, S 200 and D 100 a channel becomes 38300 /
            // 255, rounded to 150.
            const std::uint32_t so = s | 0xFF000000u;
            for (int c = 0; c < 4; ++c) {
              const unsigned sc = (so >> (8 * c)) & 0xFF, dc = (d >> (8 * c)) & 0xFF;
              out |= std::uint32_t{Div255(sc * k + dc * (255 - k))} << (8 * c);
            }
          }
          d = out;
          break;
        }
        default:
          break;
      }
    }
  }
}

void RasterGradient(Painter& p, const Op& op) {
  const RECT& r = op.rect;
  const int n = op.vertical ? r.bottom - r.top : r.right - r.left;
  // Also guards the division by n below.
  if (n <= 0) return;
  const int c0[3] = {GetRValue(op.brush.color), GetGValue(op.brush.color),
                     GetBValue(op.brush.color)};
  const int c1[3] = {GetRValue(op.color2), GetGValue(op.color2), GetBValue(op.color2)};
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const int i = op.vertical ? y - r.top : x - r.left;
      BYTE v[3];
      // The end colour itself is not reached, since i stops at n - 1: from 0 to 255 over 4 pixels
      // gives 0, 63, 127, 191. The products are signed, so a falling channel works as well.
      for (int k = 0; k < 3; ++k) v[k] = static_cast<BYTE>(c0[k] + (c1[k] - c0[k]) * i / n);
      p.Put(x, y, Argb(255, v[0], v[1], v[2]));
    }
  }
}

void PaintSourceImage(cairo_t* cr, const Op& op) {
  const RECT& r = op.rect;
  if (!op.source || op.source->width == 0 || r.right <= r.left || r.bottom <= r.top) return;
  // Works on a copy because the op's source must stay as recorded; the steps below rewrite pixels.
  Surface img = *op.source;
  if (op.kind == OpKind::kTransparentBlt) {
    for (auto& px : img.pixels) {
      // Key pixels become fully transparent, so painting the image over the page leaves the
      // background showing there.
      if ((px & 0xFFFFFF) == (OpaqueFromColorref(op.key) & 0xFFFFFF)) px = 0;
    }
  }
  if (op.kind == OpKind::kAlphaBlend && !(op.blend.AlphaFormat & AC_SRC_ALPHA)) {
    for (auto& px : img.pixels) px |= 0xFF000000u;
  }
  cairo_surface_t* cs = CopyToCairo(img);
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  cairo_translate(cr, r.left, r.top);
  // Makes the image fill the destination: 10 source pixels over 30 units give a factor of 3. The
  // source is set after this call because it takes the transformation in force at that moment.
  cairo_scale(cr, double(r.right - r.left) / img.width, double(r.bottom - r.top) / img.height);
  cairo_set_source_surface(cr, cs, 0, 0);
  // The filter belongs to the pattern created by the line above, so it can only be set now.
  // Nearest keeps enlarged pixels sharp instead of blurring them.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  if (op.kind == OpKind::kAlphaBlend) {
    cairo_paint_with_alpha(cr, op.blend.SourceConstantAlpha / 255.0);
  } else {
    cairo_paint(cr);
  }
  cairo_restore(cr);
  cairo_surface_destroy(cs);
}

}  // namespace

COLORREF MonoNearest(COLORREF c) {
  // White begins at a channel average of 128: 200 + 100 + 84 = 384 is white, 383 is black. The
  // three channels weigh the same.
  return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 3 * 128 ? 0xFFFFFF : 0;
}

std::uint32_t Rop3(BYTE table, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t out = 0;
  // Each set bit of the table adds one combination of inputs, with index 4 for pattern, 2 for
  // source and 1 for destination. 0xCC has bits 2, 3, 6 and 7, exactly those with the source set,
  // so the result is the source. All 32 bits are worked out at once.
  for (int idx = 0; idx < 8; ++idx) {
    if (!((table >> idx) & 1)) continue;
    const std::uint32_t mp = (idx & 4) ? p : ~p, ms = (idx & 2) ? s : ~s, md = (idx & 1) ? d : ~d;
    out |= mp & ms & md;
  }
  const std::uint32_t alpha = table == 0xCC ? (s & 0xFF000000u) : 0xFF000000u;
  out = (out & 0xFFFFFF) | alpha;
  if (alpha != 0xFF000000u) {
    // Keep the pixel a valid premultiplied value.
    const std::uint32_t a = alpha >> 24;
    // A premultiplied colour byte may not exceed alpha, so larger ones are lowered to it: with
    // alpha 0x80 a byte of 0xFF becomes 0x80.
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = (out >> (8 * c)) & 0xFF;
      if (v > a) out = (out & ~(0xFFu << (8 * c))) | (a << (8 * c));
    }
  }
  return out;
}

std::uint32_t Rop2Pixel(int rop2, std::uint32_t pen, std::uint32_t d) {
  // ROP2 codes start at 1, and the code minus 1 is the truth table, with index 2 for the pen and 1
  // for the destination. R2_XORPEN is 7, giving 6: bits 1 and 2, where pen and destination differ.
  const unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
  std::uint32_t out = 0;
  for (int idx = 0; idx < 4; ++idx) {
    if (!((table >> idx) & 1)) continue;
    out |= ((idx & 2) ? pen : ~pen) & ((idx & 1) ? d : ~d);
  }
  return (out & 0xFFFFFF) | 0xFF000000u;
}

std::uint32_t BrushPixel(const BrushState& b, COLORREF bk, int bkMode, int x, int y) {
  // Opaque black stands in for the pattern operand when there is no brush, so raster operations
  // still have a defined input.
  if (b.Null()) return 0xFF000000u;
  if (b.style == BS_HATCHED) {
    const Surface t = HatchTile(b.hatch, b.color, bk, true);
    (void)bkMode;
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again: an offset of -3 lands on tile column 5.
    return t.At(((x - b.origin.x) % 8 + 8) % 8, ((y - b.origin.y) % 8 + 8) % 8);
  }
  if (b.pattern && b.pattern->width > 0 && b.pattern->height > 0) {
    const int w = b.pattern->width, h = b.pattern->height;
    return b.pattern->At(((x - b.origin.x) % w + w) % w, ((y - b.origin.y) % h + h) % h);
  }
  return OpaqueFromColorref(b.color);
}

namespace {

// The clip of an op as one rectangle (device space, within the surface): true when the DC's
// clip and the op's own clip are each one rectangle or empty, which is the clip of nearly every
// call. The box may be empty.
bool BoxClip(const Op& op, const Surface& s, POINT origin, const Region& clip, RECT* box) {
  if (clip.Rects().size() > 1 || (op.clipped && op.clip.size() > 1)) return false;
  // Starts from the whole surface in device space, so whatever box results can be written without
  // further bounds checks.
  RECT b{-origin.x, -origin.y, s.width - origin.x, s.height - origin.y};
  auto cut = [&b](const RECT& r) {
    b.left = std::max(b.left, r.left);
    b.top = std::max(b.top, r.top);
    b.right = std::min(b.right, r.right);
    b.bottom = std::min(b.bottom, r.bottom);
  };
  // No rectangles means nothing is visible. The zero box can only shrink under the later cut, so
  // it stays empty.
  if (clip.Rects().empty())
    b = RECT{0, 0, 0, 0};
  else
    cut(clip.Rects()[0]);
  if (op.clipped) {
    if (op.clip.empty())
      b = RECT{0, 0, 0, 0};
    else
      cut(op.clip[0]);
  }
  *box = b;
  return true;
}

// A solid one-pixel line from a to b, b left out, inside a one-rectangle clip: what
// CosmeticPolyline draws for a solid pen, without the general clip's per-pixel search.
void SolidLineInBox(Surface& s, POINT origin, const RECT& box, POINT a, POINT b, int rop2,
                    std::uint32_t pen) {
  // Does no checking of its own; every call below is limited to box, which the caller has already
  // kept within the surface.
  auto put = [&](int x, int y) {
    std::uint32_t& d = s.At(x + origin.x, y + origin.y);
    d = rop2 == R2_COPYPEN ? pen : Rop2Pixel(rop2, pen, d);
  };
  if (a.x == b.x) {
    if (a.x < box.left || a.x >= box.right) return;
    const int y0 = std::max<int>(a.y < b.y ? a.y : b.y + 1, box.top);
    const int y1 = std::min<int>(a.y < b.y ? b.y : a.y + 1, box.bottom);
    for (int y = y0; y < y1; ++y) put(a.x, y);
    return;
  }
  if (a.y == b.y) {
    if (a.y < box.top || a.y >= box.bottom) return;
    const int x0 = std::max<int>(a.x < b.x ? a.x : b.x + 1, box.left);
    const int x1 = std::min<int>(a.x < b.x ? b.x : a.x + 1, box.right);
    for (int x = x0; x < x1; ++x) put(x, a.y);
    return;
  }
  // The walk covers the whole line, even outside the box. Starting at the box edge instead would
  // change the error term and so which pixels are chosen.
  WalkLine(a, b, [&](int x, int y) {
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) put(x, y);
  });
}

// The calls drawn most often, under a one-rectangle clip, straight into the pixels: a pixel, a
// solid one-pixel polyline and a solid rectangle fill. The same pixels as the general paths
// (a solid cosmetic pen has no pattern; a solid brush fills its rectangle with its one colour).
// False when the op needs the general path.
bool RasterizeSimple(const Op& op, Surface& s, POINT origin, const Region& clip) {
  const bool pixel = op.kind == OpKind::kPixel;
  const bool solidLine = op.kind == OpKind::kPolyline && !op.pen.Null() && IsCosmetic(op.pen) &&
                         CosmeticPattern(op.pen.Dash()).empty();
  const bool solidFill = op.kind == OpKind::kFillRect && !op.brush.Null() &&
                         op.brush.style != BS_HATCHED &&
                         !(op.brush.pattern && op.brush.pattern->width != 0);
  if (!pixel && !solidLine && !solidFill) return false;
  RECT box;
  // False here sends the op to the general path, which can handle a clip of several rectangles.
  // Nothing has been drawn yet, so there is no double painting.
  if (!BoxClip(op, s, origin, clip, &box)) return false;
  // True means the op is finished, not that something was drawn; the same holds for the other
  // early returns below.
  if (box.left >= box.right || box.top >= box.bottom) return true;
  if (pixel) {
    if (op.points.empty()) return true;
    const POINT p = op.points[0];
    if (p.x >= box.left && p.x < box.right && p.y >= box.top && p.y < box.bottom)
      s.At(p.x + origin.x, p.y + origin.y) = OpaqueFromColorref(op.pen.color);
    return true;
  }
  if (solidLine) {
    const std::uint32_t pen = OpaqueFromColorref(op.pen.color);
    if (op.rop2 == R2_NOP) return true;
    std::size_t start = 0;
    for (int n : op.counts) {
      for (int i = 0; i + 1 < n; ++i)
        SolidLineInBox(s, origin, box, op.points[start + i], op.points[start + i + 1], op.rop2,
                       pen);
      // start must advance by the same amount as in CosmeticPolyline for every figure; a count
      // below zero is taken as none.
      start += static_cast<std::size_t>(std::max(n, 0));
    }
    return true;
  }
  const RECT& r = op.rect;
  const int x0 = std::max(r.left, box.left), x1 = std::min(r.right, box.right);
  const int y0 = std::max(r.top, box.top), y1 = std::min(r.bottom, box.bottom);
  const std::uint32_t colour = OpaqueFromColorref(op.brush.color);
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    std::uint32_t* row = &s.At(x0 + origin.x, y + origin.y);
    std::fill(row, row + (x1 - x0), colour);
  }
  return true;
}

}  // namespace

void Rasterize(const Op& op, Surface& s, POINT origin, const Region& clipIn) {
  // Must come before any other drawing: once it returns true, running the general path as well
  // would mix the pixels a second time.
  if (RasterizeSimple(op, s, origin, clipIn)) return;
  Region clip = clipIn;
  // The op's own clip narrows the DC's clip passed in; Painter then cuts the result to the
  // surface, and the emptiness test below covers all three.
  if (op.clipped) clip = clip.Intersect(Region::FromRects(op.clip));
  Painter p(s, origin, clip);
  if (p.Clip().Empty()) return;
  switch (op.kind) {
    case OpKind::kMarker:
      break;
    case OpKind::kPixel:
      if (!op.points.empty())
        p.Put(op.points[0].x, op.points[0].y, OpaqueFromColorref(op.pen.color));
      break;
    case OpKind::kPolyline:
      DrawOutline(p, op);
      break;
    case OpKind::kPolygon:
    case OpKind::kRectangle:
    case OpKind::kEllipse:
    case OpKind::kRoundRect:
      // The interior goes first so that the outline ends up on top along the shared border pixels.
      FillInterior(p, op);
      DrawOutline(p, op);
      break;
    case OpKind::kFillRect:
      FillRects(p, op, {op.rect});
      break;
    case OpKind::kFillRegion:
      // Inverting ignores the brush, so it goes pixel by pixel with R2_NOT, whose result does not
      // depend on the colour argument. The rectangles must not overlap, or the shared pixels would
      // be inverted back.
      if (op.rop == DSTINVERT) {
        for (const RECT& r : op.rects) {
          for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) p.Mix(x, y, R2_NOT, 0);
          }
        }
      } else {
        FillRects(p, op, op.rects);
      }
      break;
    case OpKind::kText: {
      cairo_t* cr = p.Begin();
      PaintText(cr, op, true);
      p.End(cr);
      break;
    }
    case OpKind::kBlit:
    case OpKind::kTransparentBlt:
    case OpKind::kAlphaBlend:
      RasterBlit(p, op);
      break;
    case OpKind::kGradient:
      RasterGradient(p, op);
      break;
  }
}

namespace {

// The pixels of a one-pixel line as rectangles of a vector drawing: each run of neighbouring
// pixels of one row or one column is one rectangle.
class PixelRuns {
 public:
  void Add(int x, int y) {
    if (open_) {
      // A run grows only while it is one pixel high or wide and the new pixel touches one of its
      // ends. For (0,0), (1,0), (2,1) the first two become one rectangle 2 wide, and the third
      // starts another. Either end will do, so lines drawn leftwards or upwards merge too.
      const bool row = y == y0_ && y == y1_ && (x == x0_ - 1 || x == x1_ + 1);
      const bool column = x == x0_ && x == x1_ && (y == y0_ - 1 || y == y1_ + 1);
      if (row || column) {
        x0_ = std::min(x0_, x), x1_ = std::max(x1_, x);
        y0_ = std::min(y0_, y), y1_ = std::max(y1_, y);
        return;
      }
      runs_.push_back(RECT{x0_, y0_, x1_ + 1, y1_ + 1});
    }
    open_ = true;
    x0_ = x1_ = x;
    y0_ = y1_ = y;
  }
  // Fills the runs (their union: overlapping runs paint once) with the current source.
  void Fill(cairo_t* cr) {
    // The run still being built is not yet in the list, so it is added here. Afterwards the object
    // is empty and can collect again.
    if (open_) runs_.push_back(RECT{x0_, y0_, x1_ + 1, y1_ + 1});
    open_ = false;
    if (runs_.empty()) return;
    cairo_new_path(cr);
    for (const RECT& r : runs_)
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Under the even-odd rule, pixels where two runs overlap would cancel out and leave holes.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    runs_.clear();
  }

 private:
  std::vector<RECT> runs_;
  bool open_ = false;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

// A one-pixel (cosmetic) outline in a vector drawing, on the very pixels the raster gives it
// (CosmeticPolyline: Bresenham segments without their end pixels, the dash pattern advancing per
// pixel, gaps in the background colour in OPAQUE mode), so that a picture saved as vectors lines
// up with its PNG to the pixel rather than straddling two rows or columns.
void PaintCosmeticOutline(cairo_t* cr, const Op& op) {
  std::vector<POINT> points = op.points;
  std::vector<int> counts = op.counts;
  bool closed = op.kind == OpKind::kPolygon;
  if (op.kind == OpKind::kRectangle) {
    const RECT& r = op.rect;
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
    // The same four corners as in DrawOutline, so that both outlines begin at the top left and
    // place their dashes alike.
    points = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
              {r.left, r.bottom - 1}};
    counts = {4};
    closed = true;
  }
  const std::vector<int> pattern = CosmeticPattern(op.pen.Dash());
  int total = 0;
  for (int v : pattern) total += v;
  int step = 0;
  // Drawn pixels and gaps are collected apart, because each group is filled in one go with its own
  // colour.
  PixelRuns on, gaps;
  auto plot = [&](int x, int y) {
    bool drawn = true;
    // The same dash arithmetic as in CosmeticPolyline; a change to one has to be made in the
    // other, or vector and pixel output drift apart.
    if (total > 0) {
      int k = step % total;
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (k < pattern[i]) {
          drawn = i % 2 == 0;
          break;
        }
        k -= pattern[i];
      }
    }
    ++step;
    if (drawn)
      on.Add(x, y);
    else if (op.bkMode == OPAQUE)
      gaps.Add(x, y);
  };
  size_t start = 0;
  for (int n : counts) {
    for (int i = 0; i + 1 < n; ++i) WalkLine(points[start + i], points[start + i + 1], plot);
    if (closed && n > 1) WalkLine(points[start + n - 1], points[start], plot);
    start += n;
  }
  // Gaps are painted first, so a dash wins wherever the outline crosses one of its own gaps.
  SetSource(cr, op.bkColor);
  gaps.Fill(cr);
  SetSource(cr, op.pen.color);
  on.Fill(cr);
}

// Any other one-pixel-wide outline (a geometric pen of width 1, a cosmetic ellipse) in a vector
// drawing, on the pixels the raster's stroke covers (the same path and pen, without
// antialiasing): drawn as the rectangles of those pixels. False, drawing nothing, where the
// stroke is too large to scan (the caller strokes it as a smooth path).
bool PaintPixelStroke(cairo_t* cr, const Op& op) {
  constexpr double kLargest = 1 << 13;
  // A tiny surface is enough for measuring, because the stroke's extents take no account of the
  // surface's size or the clip.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* measure = cairo_create(probe);
  SetPenStroke(measure, op.pen);
  OutlinePath(measure, op);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_stroke_extents(measure, &x1, &y1, &x2, &y2);
  cairo_destroy(measure);
  cairo_surface_destroy(probe);
  // Cutting to the clip box keeps the mask small, so a huge shape of which only a part shows can
  // still be scanned.
  if (op.clipIsBox) {
    x1 = std::max<double>(x1, op.clipBox.left), y1 = std::max<double>(y1, op.clipBox.top);
    x2 = std::min<double>(x2, op.clipBox.right), y2 = std::min<double>(y2, op.clipBox.bottom);
  }
  if (!(x2 > x1 && y2 > y1)) return true;  // nothing of it shows
  // Leaves a spare pixel on each side of the stroke: extents from 2.5 to 7.5 give left 1 and a
  // width of 8, that is columns 1 to 8.
  const double left = std::floor(x1) - 1, top = std::floor(y1) - 1;
  const double width = std::ceil(x2) + 1 - left, height = std::ceil(y2) + 1 - top;
  if (width > kLargest || height > kLargest) return false;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width),
                                                     static_cast<int>(height));
  cairo_t* m = cairo_create(mask);
  cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
  // Moves the measured area to the mask's corner. The same offset is added back when the covered
  // pixels are collected.
  cairo_translate(m, -left, -top);
  cairo_set_source_rgb(m, 1, 1, 1);
  SetPenStroke(m, op.pen);
  OutlinePath(m, op);
  cairo_stroke(m);
  cairo_destroy(m);
  // Pending drawing has to reach memory before the bytes are read through the data pointer.
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  PixelRuns runs;
  // Scanned row by row, so neighbouring pixels of one row join into a single rectangle, which
  // keeps the vector output short.
  for (int y = 0; y < static_cast<int>(height); ++y)
    for (int x = 0; x < static_cast<int>(width); ++x)
      if (data[static_cast<std::size_t>(y) * stride + x] != 0)
        runs.Add(static_cast<int>(left) + x, static_cast<int>(top) + y);
  cairo_surface_destroy(mask);
  SetSource(cr, op.pen.color);
  runs.Fill(cr);
  return true;
}

}  // namespace

void PaintVector(cairo_t* cr, const Op& op) {
  cairo_save(cr);
  // Where the raster drew it: a child window's DC draws at its offset in the top-level surface,
  // cut by the DC's effective clip (its bounds, the window's visible area and its own clip).
  cairo_translate(cr, op.surfaceOrigin.x, op.surfaceOrigin.y);
  {
    // An unbounded clip (a metafile's) is kept within the range Cairo's fixed point holds.
    static constexpr LONG kFar = 1 << 22;
    // Limits each edge to about four million either way; Cairo's 24.8 fixed point ends near eight
    // million, and coordinates beyond that would wrap.
    const auto near = [](const RECT& r) {
      return RECT{std::max(r.left, -kFar), std::max(r.top, -kFar), std::min(r.right, kFar),
                  std::min(r.bottom, kFar)};
    };
    cairo_new_path(cr);
    if (op.clipIsBox) {
      const RECT r = near(op.clipBox);
      // An inverted box is given zero size. A negative width would make Cairo clip to the area on
      // the other side instead of to nothing.
      cairo_rectangle(cr, r.left, r.top, std::max<LONG>(0, r.right - r.left),
                      std::max<LONG>(0, r.bottom - r.top));
    } else {
      for (const RECT& c : op.clipRects) {
        const RECT r = near(c);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      }
    }
    cairo_clip(cr);
  }
  // Cuts further into the clip set above, so both apply, as in Rasterize.
  if (op.clipped) ClipTo(cr, op.clip);
  switch (op.kind) {
    case OpKind::kMarker:
      break;
    case OpKind::kPixel:
      if (!op.points.empty()) {
        SetSource(cr, op.pen.color);
        cairo_rectangle(cr, op.points[0].x, op.points[0].y, 1, 1);
        cairo_fill(cr);
      }
      break;
    case OpKind::kPolyline:
    case OpKind::kPolygon:
    case OpKind::kRectangle:
    case OpKind::kEllipse:
    case OpKind::kRoundRect:
      if (op.kind != OpKind::kPolyline && SetBrushSource(cr, op.brush, op.bkColor, op.bkMode)) {
        cairo_set_fill_rule(
            cr, op.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        InteriorPath(cr, op);
        cairo_fill(cr);
      }
      if (!op.pen.Null()) {
        // Straight one-pixel outlines are rebuilt from their exact pixels. Other outlines of width
        // 1 or less try PaintPixelStroke, and are stroked as a smooth path only when that reports
        // the area too large; wider pens always are.
        if (IsCosmetic(op.pen) && op.kind != OpKind::kEllipse && op.kind != OpKind::kRoundRect) {
          PaintCosmeticOutline(cr, op);
        } else if (op.pen.width > 1 || !PaintPixelStroke(cr, op)) {
          SetSource(cr, op.pen.color);
          SetPenStroke(cr, op.pen);
          // Comes after SetPenStroke because it overrides the cap chosen there: a one-pixel line
          // is not to be lengthened at its ends.
          if (IsCosmetic(op.pen)) cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
          OutlinePath(cr, op);
          cairo_stroke(cr);
        }
      }
      break;
    case OpKind::kFillRect:
    case OpKind::kFillRegion:
      if (SetBrushSource(cr, op.brush, op.bkColor, op.bkMode)) {
        const std::vector<RECT> rects =
            op.kind == OpKind::kFillRect ? std::vector<RECT>{op.rect} : op.rects;
        for (const RECT& r : rects) {
          cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        cairo_fill(cr);
      }
      break;
    case OpKind::kText:
      PaintText(cr, op, true);
      break;
    case OpKind::kBlit: {
      // A vector page offers no destination pixels to combine with, so the ROP is reduced to one
      // paint: the source image if the table depends on it, black or white for the constant tables
      // 0x00 and 0xFF, and otherwise the brush.
      const BYTE t = static_cast<BYTE>(op.rop >> 16);
      if (UsesSource(op.rop)) {
        PaintSourceImage(cr, op);
      } else if (t == 0x00 || t == 0xFF) {
        SetSource(cr, t ? 0xFFFFFF : 0);
        cairo_rectangle(cr, op.rect.left, op.rect.top, op.rect.right - op.rect.left,
                        op.rect.bottom - op.rect.top);
        cairo_fill(cr);
      } else if (SetBrushSource(cr, op.brush, op.bkColor, op.bkMode)) {
        cairo_rectangle(cr, op.rect.left, op.rect.top, op.rect.right - op.rect.left,
                        op.rect.bottom - op.rect.top);
        cairo_fill(cr);
      }
      break;
    }
    case OpKind::kTransparentBlt:
    case OpKind::kAlphaBlend:
      PaintSourceImage(cr, op);
      break;
    case OpKind::kGradient: {
      const RECT& r = op.rect;
      // The axis runs along the direction of change only; the other coordinate is the same at both
      // ends, which makes the colour constant across it.
      cairo_pattern_t* pat = op.vertical ? cairo_pattern_create_linear(0, r.top, 0, r.bottom)
                                         : cairo_pattern_create_linear(r.left, 0, r.right, 0);
      cairo_pattern_add_color_stop_rgb(pat, 0, GetRValue(op.brush.color) / 255.0,
                                       GetGValue(op.brush.color) / 255.0,
                                       GetBValue(op.brush.color) / 255.0);
      cairo_pattern_add_color_stop_rgb(pat, 1, GetRValue(op.color2) / 255.0,
                                       GetGValue(op.color2) / 255.0, GetBValue(op.color2) / 255.0);
      cairo_set_source(cr, pat);
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(cr);
      // The context holds its own reference while the pattern is its source, so this only gives up
      // the one created here.
      cairo_pattern_destroy(pat);
      break;
    }
  }
  // Pairs with the save at the top and removes clip, translation, source and pen, so the next op
  // starts from the caller's state. For this reason no case may return early.
  cairo_restore(cr);
}

const char* OpKindName(OpKind kind) {
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // added later. A value outside the enum falls through to the question mark; all results are
  // literals the caller must not free.
  switch (kind) {
    case OpKind::kMarker:
      return "Marker";
    case OpKind::kPixel:
      return "Pixel";
    case OpKind::kPolyline:
      return "Polyline";
    case OpKind::kPolygon:
      return "Polygon";
    case OpKind::kRectangle:
      return "Rectangle";
    case OpKind::kRoundRect:
      return "RoundRect";
    case OpKind::kEllipse:
      return "Ellipse";
    case OpKind::kFillRect:
      return "FillRect";
    case OpKind::kFillRegion:
      return "FillRegion";
    case OpKind::kText:
      return "Text";
    case OpKind::kBlit:
      return "Blit";
    case OpKind::kTransparentBlt:
      return "TransparentBlt";
    case OpKind::kAlphaBlend:
      return "AlphaBlend";
    case OpKind::kGradient:
      return "Gradient";
  }
  return "?";
}

}  // namespace gdi
