// user_draw.cpp — rectangle fills and frames, 3-D edges, frame controls, icons and the system
// colour table.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "platform/win/gdi/objects.h"

namespace gdi {
namespace {

// Builds drawing calls out of Op records: a function looks up the DC, starts an Op with MakeOp,
// overrides the pen, brush or raster operation it needs fixed, converts coordinates with ToDevice
// and passes the result to Emit. Larger controls are layered on smaller ones, so DrawFrameControl
// calls DrawEdge, which draws rings through EdgePair and FillColor. Their colours come from one
// process-wide table behind a mutex. Icons hold a mask and an optional colour surface, and whether
// the icon has alpha decides how DrawIconEx paints it. DrawStateW reuses the icon and text paths
// to draw normal, disabled or single-colour versions.
constexpr int kSysColors = 31;

// The platform's default colours (index = COLOR_*).
constexpr std::array<COLORREF, kSysColors> kDefaultColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};

// The mutex guards both arrays; take it before touching either one.
struct SysColorTable {
  std::mutex mutex;
  std::array<COLORREF, kSysColors> colors = kDefaultColors;
  // Entries stay null until GetSysColorBrush first asks for them and are then kept, so repeated
  // calls return the same handle.
  std::array<BrushObject*, kSysColors> brushes{};
};

SysColorTable& SysColors() {
  // Allocated on first use and never deleted, so the table stays usable while other static objects
  // are being destroyed at exit.
  static SysColorTable* t = new SysColorTable;
  return *t;
}

// Fills a rectangle (device... logical units of the DC) with a solid colour.
void FillColor(HDC hdc, const RECT& r, COLORREF c, const char* label = "FillRect") {
  DcObject* dc = LookupDc(hdc);
  // Empty and inverted rectangles are dropped here, so callers can pass edges that have collapsed
  // on a tiny control without checking them first.
  if (!dc || r.right <= r.left || r.bottom <= r.top) return;
  Op op = MakeOp(*dc, OpKind::kFillRect, label);
  op.rect = ToDevice(*dc, r);
  // Starting from a default brush means that only the colour set below matters, not the brush
  // selected into the DC.
  op.brush = BrushState{};
  op.brush.color = c;
  Emit(*dc, std::move(op));
}

// Records the call itself, with its bounds and flags, as a separate op. Callers emit it ahead of
// the ops that do the drawing.
void Marker(HDC hdc, const char* label, const RECT& r, UINT flags) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return;
  Op op = MakeOp(*dc, OpKind::kMarker, label);
  op.rect = ToDevice(*dc, r);
  op.options = flags;
  Emit(*dc, std::move(op));
}

// One-pixel lines as fills: the top and left edges, then the bottom and right edges.
void EdgePair(HDC hdc, RECT& r, COLORREF topLeft, COLORREF bottomRight, UINT flags) {
  // Top and left go first, so the bottom and right fills overwrite the corners they share: the
  // top-right and bottom-left pixels end up in the bottomRight colour.
  if (flags & BF_TOP) FillColor(hdc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft, "DrawEdge");
  if (flags & BF_LEFT)
    FillColor(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft, "DrawEdge");
  if (flags & BF_BOTTOM) {
    FillColor(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight, "DrawEdge");
  }
  if (flags & BF_RIGHT) {
    FillColor(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight, "DrawEdge");
  }
  // The rectangle shrinks only on the sides that were drawn, and only after all four fills have
  // measured from the same outer bounds. With every side set, (0, 0, 10, 10) becomes (1, 1, 9, 9),
  // so a second call draws the next ring inside the first.
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_BOTTOM) --r.bottom;
  if (flags & BF_RIGHT) --r.right;
}

// Fills one closed polygon given in logical units. Each point is mapped separately, so the shape
// follows the DC's mapping.
void PolyFill(HDC hdc, const std::vector<POINT>& pts, COLORREF c) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return;
  Op op = MakeOp(*dc, OpKind::kPolygon, "DrawFrameControl");
  for (const POINT& p : pts) op.points.push_back(ToDevice(*dc, p.x, p.y));
  // The single entry says that all the points belong to one polygon.
  op.counts = {static_cast<int>(pts.size())};
  op.pen = PenState{};
  // A null pen keeps an outline from widening the filled shape.
  op.pen.style = PS_NULL;
  op.brush = BrushState{};
  op.brush.color = c;
  op.rop2 = R2_COPYPEN;
  op.fillMode = WINDING;
  Emit(*dc, std::move(op));
}

void ThickLine(HDC hdc, POINT a, POINT b, int width, COLORREF c) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return;
  Op op = MakeOp(*dc, OpKind::kPolyline, "DrawFrameControl");
  op.points = {ToDevice(*dc, a.x, a.y), ToDevice(*dc, b.x, b.y)};
  op.counts = {2};
  op.pen = PenState{};
  // A geometric pen can be wider than one pixel, and flat caps end the line at its end points
  // instead of extending it by half the width.
  op.pen.style = PS_GEOMETRIC | PS_ENDCAP_FLAT;
  op.pen.width = width;
  op.pen.color = c;
  op.rop2 = R2_COPYPEN;
  Emit(*dc, std::move(op));
}

// Draws a triangle centred in r, pointing up for 0, down for 1, left for 2 and right for any other
// value. The half-base s is a quarter of the shorter side but at least 2. In a 16 by 16 rectangle
// at the origin the centre is (8, 8) and s is 4, so the up arrow has corners (4, 10), (12, 10) and
// (8, 6).
void Arrow(HDC hdc, const RECT& r, int dir, COLORREF c) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int s = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  switch (dir) {
    case 0:
      PolyFill(hdc, {{cx - s, cy + s / 2}, {cx + s, cy + s / 2}, {cx, cy - s / 2}}, c);
      break;
    case 1:
      PolyFill(hdc, {{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2}}, c);
      break;
    case 2:
      PolyFill(hdc, {{cx + s / 2, cy - s}, {cx + s / 2, cy + s}, {cx - s / 2, cy}}, c);
      break;
    default:
      PolyFill(hdc, {{cx - s / 2, cy - s}, {cx - s / 2, cy + s}, {cx + s / 2, cy}}, c);
      break;
  }
}

// Makes a deep copy, so later changes to the source pixels do not reach the copy. A null pointer
// passes through as null.
SurfacePtr CopySurface(const SurfacePtr& s) { return s ? std::make_shared<Surface>(*s) : nullptr; }

}  // namespace

// Restores the colours only. The cached brushes stay in place, so handles already given out remain
// the ones GetSysColorBrush returns.
void ResetSysColors() {
  SysColorTable& t = SysColors();
  std::lock_guard lock(t.mutex);
  t.colors = kDefaultColors;
}

// A handle that is not an icon gives a size of 0 by 0 rather than an error.
SIZE GetIconSize(HICON icon) {
  IconObject* i = LookupIcon(icon);
  return i ? SIZE{i->Width(), i->Height()} : SIZE{0, 0};
}

IconObject* LookupIcon(HICON h) { return LookupAs<IconObject>(h, 0x7F00); }

// Builds an icon from ARGB pixels, copying them so that the caller's surface may be a local. The
// mask is derived from alpha: fully transparent pixels become white, everything else stays black.
// A pixel of 0x00123456 is therefore masked out, while 0x01123456 is not.
HICON CreateIconFromSurface(const Surface& argb, int hotX, int hotY, bool isIcon) {
  auto* icon = new IconObject;
  icon->color = std::make_shared<Surface>(argb);
  icon->color->mono = false;
  icon->mask = std::make_shared<Surface>(argb.width, argb.height, 0xFF000000u, true);
  for (size_t i = 0; i < argb.pixels.size(); ++i) {
    if ((argb.pixels[i] >> 24) == 0) icon->mask->pixels[i] = 0xFFFFFFFFu;
  }
  // Set whatever the pixels contain, so DrawIconEx blends the colour surface when the image is
  // requested, and uses the mask only for mask-only drawing.
  icon->hasAlpha = true;
  icon->isIcon = isIcon;
  icon->hotX = hotX;
  icon->hotY = hotY;
  Register(icon);
  return reinterpret_cast<HICON>(icon);
}

// Draws one of five built-in pictures at the requested size. Unknown ids and sizes outside 1 to
// 256 return null before anything is allocated.
HICON CreateSystemIcon(int id, int size) {
  if (size <= 0 || size > 256) return nullptr;
  enum Look { kApp, kError, kQuestion, kWarning, kInfo } look;
  switch (id) {
    case 32512:
      look = kApp;
      break;
    case 32513:
      look = kError;
      break;
    case 32514:
      look = kQuestion;
      break;
    case 32515:
      look = kWarning;
      break;
    case 32516:
      look = kInfo;
      break;
    default:
      return nullptr;
  }
  Surface s(size, size, 0u);
  // Cairo draws straight into the pixels of s, so s must outlive cs and must not be resized while
  // cs exists.
  cairo_surface_t* cs =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.pixels.data()),
                                          CAIRO_FORMAT_ARGB32, size, size, s.Stride());
  cairo_t* cr = cairo_create(cs);
  // The shapes below are laid out on a 32-unit grid. At size 16 the scale is 0.5, so the circle of
  // radius 14.5 comes out 7.25 pixels in radius.
  cairo_scale(cr, size / 32.0, size / 32.0);
  const double pi = 3.14159265358979323846;
  auto circle = [&](double r, double g, double b) {
    cairo_arc(cr, 16, 16, 14.5, 0, 2 * pi);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill(cr);
  };
  switch (look) {
    case kApp:
      cairo_rectangle(cr, 2, 4, 28, 24);
      cairo_set_source_rgb(cr, 1, 1, 1);
      // Preserving the path lets the stroke below outline the same rectangle without building it
      // again.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // Painted last so that the coloured strip covers the top of the outline.
      cairo_rectangle(cr, 2, 4, 28, 5);
      cairo_set_source_rgb(cr, 0, 0.47, 0.84);
      cairo_fill(cr);
      break;
    case kError:
      circle(0.78, 0.11, 0.11);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 3.5);
      cairo_move_to(cr, 10, 10);
      cairo_line_to(cr, 22, 22);
      cairo_move_to(cr, 22, 10);
      cairo_line_to(cr, 10, 22);
      cairo_stroke(cr);
      break;
    case kWarning:
      cairo_move_to(cr, 16, 2);
      cairo_line_to(cr, 30.5, 29);
      cairo_line_to(cr, 1.5, 29);
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, 1, 0.8, 0);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_rectangle(cr, 14.5, 10, 3, 11);
      cairo_rectangle(cr, 14.5, 23, 3, 3);
      cairo_fill(cr);
      break;
    case kInfo:
      circle(0, 0.4, 0.8);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, 14.5, 7, 3, 3);
      cairo_rectangle(cr, 14.5, 13, 3, 12);
      cairo_fill(cr);
      break;
    case kQuestion:
      circle(0, 0.4, 0.8);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_set_line_width(cr, 3);
      // Cairo angles grow clockwise on screen, so the arc starts at the left, passes over the top
      // and ends at about (17.4, 16.8). The line to (16, 19) then continues the same path as the
      // stem.
      cairo_arc(cr, 16, 12.5, 4.5, pi, 2.4 * pi);
      cairo_line_to(cr, 16, 19);
      cairo_stroke(cr);
      cairo_rectangle(cr, 14.5, 22, 3, 3);
      cairo_fill(cr);
      break;
  }
  cairo_destroy(cr);
  // Flushing makes sure that finished drawing has reached the pixel memory before
  // CreateIconFromSurface reads it.
  cairo_surface_flush(cs);
  cairo_surface_destroy(cs);
  return CreateIconFromSurface(s, 0, 0, true);
}

}  // namespace gdi

using namespace gdi;

// An index out of range returns 0, which is also the value of black, so callers cannot tell the
// two apart.
DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColors) return 0;
  SysColorTable& t = SysColors();
  std::lock_guard lock(t.mutex);
  return t.colors[index];
}

// Creates the brush for an index on first request. The lock covers both the check and the
// creation, so two threads cannot each make a brush for the same index.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColors) return nullptr;
  SysColorTable& t = SysColors();
  std::lock_guard lock(t.mutex);
  if (!t.brushes[index]) {
    auto* b = new BrushObject;
    // Keeps the index alongside the colour, so the brush can be traced back to its table entry.
    b->sysColor = index;
    b->color = t.colors[index];
    b->stock = true;
    Register(b);
    t.brushes[index] = b;
  }
  return reinterpret_cast<HBRUSH>(t.brushes[index]);
}

// Applies the whole batch under one lock, so GetSysColor cannot see it half done. Indices out of
// range are skipped and the call still succeeds. A count of zero is valid even with null arrays.
BOOL SetSysColors(int count, const INT* indices, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!indices || !colors))) return FALSE;
  SysColorTable& t = SysColors();
  std::lock_guard lock(t.mutex);
  for (int i = 0; i < count; ++i) {
    // The mask keeps the three colour bytes and drops the high byte: 0x02123456 is stored as
    // 0x123456.
    if (indices[i] >= 0 && indices[i] < kSysColors) t.colors[indices[i]] = colors[i] & 0xFFFFFF;
  }
  return TRUE;
}

int FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !r) return 0;
  Op op = MakeOp(*dc, OpKind::kFillRect, "FillRect");
  op.brush = ResolveBrush(*dc, brush);
  // Fails only when the brush resolves to nothing and the handle is unknown too. A real brush that
  // paints nothing still counts as success, and so does a handle that ResolveBrush understands but
  // LookupBrush does not.
  if (op.brush.Null() && !LookupBrush(brush)) return 0;
  op.rect = ToDevice(*dc, *r);
  // The fill replaces the destination whatever mix mode the DC has set.
  op.rop2 = R2_COPYPEN;
  Emit(*dc, std::move(op));
  return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !r) return 0;
  Op op = MakeOp(*dc, OpKind::kFillRegion, "FrameRect");
  op.brush = ResolveBrush(*dc, brush);
  if (op.brush.Null() && !LookupBrush(brush)) return 0;
  // Converting before the frame is computed keeps the border one device pixel thick under any
  // mapping.
  const RECT d = ToDevice(*dc, *r);
  const Region frame = Region(d).Frame(1, 1);
  op.rects = frame.Rects();
  op.rect = d;
  Emit(*dc, std::move(op));
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* r) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !r) return FALSE;
  Op op = MakeOp(*dc, OpKind::kFillRegion, "InvertRect");
  // DSTINVERT needs no brush or source. Since it flips the destination bits, inverting the same
  // rectangle twice restores it.
  op.rop = DSTINVERT;
  op.rect = ToDevice(*dc, *r);
  op.rects = {op.rect};
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !r) return FALSE;
  Marker(hdc, "DrawFocusRect", *r, 0);
  const RECT d = ToDevice(*dc, *r);
  // With less than one device pixel in either direction there is nothing to outline, but the call
  // still succeeds and its marker has already been emitted.
  if (d.right - d.left < 1 || d.bottom - d.top < 1) return TRUE;
  Op op = MakeOp(*dc, OpKind::kPolyline, "DrawFocusRect");
  // Right and bottom are exclusive, hence the minus one: (0, 0, 10, 10) is traced through corners
  // at 0 and 9. The first point is repeated to close the outline.
  op.points = {{d.left, d.top},
               {d.right - 1, d.top},
               {d.right - 1, d.bottom - 1},
               {d.left, d.bottom - 1},
               {d.left, d.top}};
  op.counts = {5};
  op.pen = PenState{};
  op.pen.style = PS_ALTERNATE;
  op.pen.width = 1;
  op.pen.color = 0xFFFFFF;
  // XOR with white inverts the dotted pixels, so drawing the same rectangle a second time erases
  // it.
  op.rop2 = R2_XORPEN;
  op.bkMode = TRANSPARENT;
  op.rect = d;
  // Device-space op on a DC with a mapping: emit without the logical transform.
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
  if (!LookupDc(hdc) || !rect) return FALSE;
  // The edge goes in the upper 16 bits and the flags in the lower 16: EDGE_RAISED (5) with BF_RECT
  // (0xF) is recorded as 0x5000F.
  Marker(hdc, "DrawEdge", *rect, (edge << 16) | (flags & 0xFFFF));
  // Drawing works on a copy, because the caller's rectangle may change only when BF_ADJUST is set.
  RECT r = *rect;
  const COLORREF light = GetSysColor(COLOR_3DLIGHT), hilight = GetSysColor(COLOR_3DHILIGHT);
  const COLORREF shadow = GetSysColor(COLOR_3DSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  // Mono takes precedence over flat, and flat over the 3-D look. In each branch the outer ring
  // must come before the inner one, because EdgePair shrinks r as it goes.
  if (flags & BF_MONO) {
    const COLORREF c = GetSysColor(COLOR_WINDOWFRAME);
    if (edge & BDR_OUTER) EdgePair(hdc, r, c, c, flags);
    if (edge & BDR_INNER) EdgePair(hdc, r, c, c, flags);
  } else if (flags & BF_FLAT) {
    if (edge & BDR_OUTER) EdgePair(hdc, r, shadow, shadow, flags);
    if (edge & BDR_INNER) EdgePair(hdc, r, face, face, flags);
  } else {
    // If both the raised and sunken bits of a ring are set, raised wins. BF_SOFT swaps the two
    // light colours between the outer and inner raised rings.
    if (edge & BDR_RAISEDOUTER)
      EdgePair(hdc, r, (flags & BF_SOFT) ? hilight : light, dark, flags);
    else if (edge & BDR_SUNKENOUTER)
      EdgePair(hdc, r, shadow, hilight, flags);
    if (edge & BDR_RAISEDINNER)
      EdgePair(hdc, r, (flags & BF_SOFT) ? light : hilight, shadow, flags);
    else if (edge & BDR_SUNKENINNER)
      EdgePair(hdc, r, dark, light, flags);
  }
  // By now r is what the rings left over, so the fill does not touch them. EDGE_RAISED with
  // BF_RECT on (0, 0, 10, 10) leaves (2, 2, 8, 8).
  if (flags & BF_MIDDLE) FillColor(hdc, r, face, "DrawEdge");
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
  if (!LookupDc(hdc) || !rect) return FALSE;
  if (type < DFC_CAPTION || type > DFC_POPUPMENU) return FALSE;
  // Packed like the DrawEdge marker: type in the upper half, the low 16 bits of state in the lower
  // half.
  Marker(hdc, "DrawFrameControl", *rect, (type << 16) | (state & 0xFFFF));
  RECT r = *rect;
  const COLORREF text = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  const bool pushed = state & DFCS_PUSHED;
  // Paints the button background on a copy of r, so the glyph code still measures from the full
  // control.
  auto face = [&]() {
    RECT f = r;
    if (state & DFCS_FLAT) {
      FillColor(hdc, f, GetSysColor(COLOR_3DFACE), "DrawFrameControl");
    } else {
      DrawEdge(hdc, &f, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
    }
  };
  switch (type) {
    case DFC_CAPTION: {
      face();
      const int w = r.right - r.left, h = r.bottom - r.top;
      // The glyph margin is a quarter of the shorter side, at least 2, and a pushed button moves
      // its glyph one unit right and down. A 16 by 16 button at the origin gives a glyph box from
      // 4 to 11 with thickness 2; pushed, the box runs from 5 to 12.
      const int m = std::max(2, std::min(w, h) / 4), off = pushed ? 1 : 0;
      const int l = r.left + m + off, t = r.top + m + off, rr = r.right - m + off - 1,
                b = r.bottom - m + off - 1;
      const int thick = std::max(1, std::min(w, h) / 8);
      // DFCS_CAPTIONCLOSE is zero, so a state with no glyph bits draws the cross.
      switch (state & 0xFF) {
        case DFCS_CAPTIONCLOSE:
          ThickLine(hdc, {l, t}, {rr, b}, thick, text);
          ThickLine(hdc, {rr, t}, {l, b}, thick, text);
          break;
        case DFCS_CAPTIONMIN:
          FillColor(hdc, RECT{l, b - thick, rr, b}, text, "DrawFrameControl");
          break;
        case DFCS_CAPTIONMAX:
        case DFCS_CAPTIONRESTORE:
          FillColor(hdc, RECT{l, t, rr, t + thick + 1}, text, "DrawFrameControl");
          FillColor(hdc, RECT{l, t, l + 1, b}, text, "DrawFrameControl");
          FillColor(hdc, RECT{rr - 1, t, rr, b}, text, "DrawFrameControl");
          FillColor(hdc, RECT{l, b - 1, rr, b}, text, "DrawFrameControl");
          break;
        default:
          Arrow(hdc, r, 0, text);
          break;
      }
      break;
    }
    case DFC_SCROLL: {
      const UINT kind = state & 0xFF;
      if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
        if (!(state & DFCS_TRANSPARENT)) {
          FillColor(hdc, r, GetSysColor(COLOR_3DFACE), "DrawFrameControl");
        }
        // Three ridges of a highlight and two shadow diagonals from the bottom-right corner.
        const int size = std::min(r.right - r.left, r.bottom - r.top);
        const int right = r.right, bottom = r.bottom;
        for (int k = 0; k < 3; ++k) {
          // Each ridge is 4 units shorter than the last: three diagonals and a one-unit gap. A
          // size of 13 gives lengths 12, 8 and 4; a size of 8 gives 7 and 3 and then stops.
          const int d = size - 1 - 4 * k;
          if (d < 3) break;
          DcObject* dc = LookupDc(hdc);
          const COLORREF colors[3] = {GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW),
                                      GetSysColor(COLOR_3DSHADOW)};
          for (int j = 0; j < 3; ++j) {
            Op op = MakeOp(*dc, OpKind::kPolyline, "DrawFrameControl");
            // Raising j moves the diagonal towards the corner, so the highlight lies outermost
            // with the two shadow lines inside it.
            op.points = {ToDevice(*dc, right - d + j, bottom),
                         ToDevice(*dc, right, bottom - d + j)};
            op.counts = {2};
            op.pen = PenState{};
            op.pen.color = colors[j];
            op.rop2 = R2_COPYPEN;
            Emit(*dc, std::move(op));
          }
        }
      } else {
        face();
        // Any kind other than up, left or right falls through to the down arrow.
        const int dir = kind == DFCS_SCROLLUP      ? 0
                        : kind == DFCS_SCROLLLEFT  ? 2
                        : kind == DFCS_SCROLLRIGHT ? 3
                                                   : 1;
        Arrow(hdc, r, dir, text);
      }
      break;
    }
    case DFC_BUTTON: {
      if (state & DFCS_BUTTONPUSH) {
        face();
      } else {
        const int size = std::min(r.right - r.left, r.bottom - r.top);
        // Radio buttons and check boxes stay square and sit at the top-left of the rectangle,
        // however wide it is.
        RECT box{r.left, r.top, r.left + size, r.top + size};
        if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) {
          DcObject* dc = LookupDc(hdc);
          Op op = MakeOp(*dc, OpKind::kEllipse, "DrawFrameControl");
          op.rect = ToDevice(*dc, box);
          op.pen = PenState{};
          op.pen.color = GetSysColor(COLOR_3DSHADOW);
          op.brush = BrushState{};
          op.brush.color = GetSysColor(COLOR_WINDOW);
          op.rop2 = R2_COPYPEN;
          Emit(*dc, std::move(op));
          if (state & DFCS_CHECKED) {
            // The dot is inset by a third of the size: a 13-unit circle has a margin of 4 and a
            // dot 5 units across.
            const int m = size / 3;
            Op dot = MakeOp(*dc, OpKind::kEllipse, "DrawFrameControl");
            dot.rect =
                ToDevice(*dc, RECT{box.left + m, box.top + m, box.right - m, box.bottom - m});
            dot.pen = PenState{};
            dot.pen.style = PS_NULL;
            dot.brush = BrushState{};
            dot.brush.color = text;
            dot.rop2 = R2_COPYPEN;
            Emit(*dc, std::move(dot));
          }
        } else {
          // BF_ADJUST moves box inside the two sunken rings, so the fill and the tick below use
          // only the interior.
          DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
          FillColor(hdc, box, GetSysColor(pushed ? COLOR_3DFACE : COLOR_WINDOW),
                    "DrawFrameControl");
          if (state & DFCS_CHECKED) {
            const int w = box.right - box.left;
            // The tick is two strokes meeting near the bottom. A 13-unit box at the origin has an
            // interior from 2 to 11, so w is 9 and the strokes run (3, 6) to (5, 9) to (10, 3),
            // one unit wide.
            ThickLine(hdc, {box.left + w / 5, box.top + w / 2},
                      {box.left + w * 2 / 5, box.bottom - w / 4}, std::max(1, w / 6), text);
            ThickLine(hdc, {box.left + w * 2 / 5, box.bottom - w / 4},
                      {box.right - w / 5, box.top + w / 5}, std::max(1, w / 6), text);
          }
        }
      }
      break;
    }
    default:
      Arrow(hdc, r, 3, text);
      break;
  }
  // Done after all drawing, and by 2 on each side, which matches the two rings of a raised or
  // sunken edge.
  if (state & DFCS_ADJUSTRECT) {
    rect->left += 2;
    rect->top += 2;
    rect->right -= 2;
    rect->bottom -= 2;
  }
  return TRUE;
}

// ---- Icons -------------------------------------------------------------------------------------
HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  BitmapObject* mask = LookupBitmap(info->hbmMask);
  BitmapObject* color = info->hbmColor ? LookupBitmap(info->hbmColor) : nullptr;
  // The mask is required and the colour bitmap optional, but a colour handle that does not resolve
  // fails the call instead of being ignored.
  if (!mask || (info->hbmColor && !color)) return nullptr;
  auto* icon = new IconObject;
  icon->isIcon = info->fIcon != 0;
  icon->hotX = static_cast<int>(info->xHotspot);
  icon->hotY = static_cast<int>(info->yHotspot);
  // The icon owns copies of the surfaces, so quantizing the mask leaves the caller's bitmap
  // unchanged.
  icon->mask = CopySurface(mask->surface);
  QuantizeMono(*icon->mask);
  icon->mask->mono = true;
  if (color) {
    icon->color = CopySurface(color->surface);
    bool partial = false, anyAlpha = false;
    for (auto px : icon->color->pixels) {
      const unsigned a = px >> 24;
      if (a != 0) anyAlpha = true;
      if (a != 0 && a != 255) partial = true;
    }
    // Partly transparent pixels prove alpha on any bitmap. Alpha of only 0 and 255 counts just for
    // a DIB, and a DIB whose alpha is zero everywhere is treated as having none, so the mask
    // decides its shape.
    icon->hasAlpha = partial || (color->dib && anyAlpha);
    if (icon->hasAlpha && color->dib) {
      // DIB bits carry straight alpha; keep them premultiplied like every surface.
      for (auto& px : icon->color->pixels) {
        const unsigned a = px >> 24;
        // Multiplies by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        auto m = [a](unsigned v) { return (v * a + 127) / 255; };
        px = Argb(static_cast<BYTE>(a), static_cast<BYTE>(m((px >> 16) & 0xFF)),
                  static_cast<BYTE>(m((px >> 8) & 0xFF)), static_cast<BYTE>(m(px & 0xFF)));
      }
    }
  }
  Register(icon);
  return reinterpret_cast<HICON>(icon);
}

// Icons report their centre as the hot spot; cursors report the stored one. The bitmaps are made
// anew on each call, and the caller must delete them.
BOOL GetIconInfo(HICON h, ICONINFO* info) {
  IconObject* icon = LookupIcon(h);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = static_cast<DWORD>(icon->isIcon ? icon->Width() / 2 : icon->hotX);
  info->yHotspot = static_cast<DWORD>(icon->isIcon ? icon->Height() / 2 : icon->hotY);
  info->hbmMask = CreateBitmapFromSurface(*icon->mask);
  info->hbmColor = icon->color ? CreateBitmapFromSurface(*icon->color) : nullptr;
  return TRUE;
}

HICON CopyIcon(HICON h) {
  IconObject* icon = LookupIcon(h);
  if (!icon) return nullptr;
  auto* copy = new IconObject(*icon);
  // Clearing the flag lets DestroyIcon release the copy even when the source was a stock icon.
  copy->stock = false;
  Register(copy);
  return reinterpret_cast<HICON>(copy);
}

BOOL DestroyIcon(HICON h) {
  IconObject* icon = LookupIcon(h);
  if (!icon) return FALSE;
  // Destroying a stock icon reports success but leaves it registered, since it is shared.
  if (!icon->stock) Unregister(icon);
  return TRUE;
}

// Cursors and icons are the same kind of object here, told apart by isIcon.
BOOL DestroyCursor(HCURSOR c) { return DestroyIcon(c); }

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT step, HBRUSH flicker,
                UINT flags) {
  (void)step;
  (void)flicker;
  DcObject* dc = LookupDc(hdc);
  IconObject* icon = LookupIcon(h);
  if (!dc || !icon) return FALSE;
  // A zero size means 32 with DI_DEFAULTSIZE and the icon's own size otherwise, decided separately
  // for width and height.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : icon->Width();
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : icon->Height();
  // With neither the mask nor the image requested, both are drawn.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  const RECT dst = ToDevice(*dc, RECT{x, y, x + cx, y + cy});
  Marker(hdc, "DrawIconEx", RECT{x, y, x + cx, y + cy}, flags);
  const int w = icon->Width(), ht = icon->Height();
  // Copies a horizontal band of a surface. An icon without colour keeps two images stacked in its
  // mask, the AND part on top and the XOR part below, and this separates them.
  auto crop = [](const Surface& s, int top, int height) {
    auto out = std::make_shared<Surface>(s.width, height);
    for (int yy = 0; yy < height; ++yy) {
      for (int xx = 0; xx < s.width; ++xx) out->At(xx, yy) = s.At(xx, top + yy);
    }
    return out;
  };
  auto emit = [&](OpKind kind, std::shared_ptr<const Surface> src, DWORD rop) {
    Op op = MakeOp(*dc, kind, "DrawIconEx");
    op.rect = dst;
    op.source = std::move(src);
    op.rop = rop;
    op.stretchMode = HALFTONE;
    op.blend = BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    Emit(*dc, std::move(op));
  };
  // Alpha already describes the shape, so the mask is left out entirely on this path.
  if (icon->hasAlpha && (flags & DI_IMAGE) && icon->color) {
    emit(OpKind::kAlphaBlend, icon->color, 0);
    return TRUE;
  }
  if (flags & DI_MASK) {
    auto mask = crop(*icon->mask, 0, ht);
    mask->mono = false;
    // The mask must be drawn before the image. AND with white keeps the destination and with black
    // clears it; the XOR below then leaves the background where the image is black and puts the
    // image colour into the cleared pixels. When only one part is requested it is copied as it is.
    emit(OpKind::kBlit, mask, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  }
  if (flags & DI_IMAGE) {
    std::shared_ptr<const Surface> image =
        icon->color ? std::shared_ptr<const Surface>(icon->color) : crop(*icon->mask, ht, ht);
    emit(OpKind::kBlit, image, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  }
  (void)w;
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  // Zero sizes without DI_DEFAULTSIZE draw the icon at its own dimensions.
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

// ---- DrawState ---------------------------------------------------------------------------------
namespace {

// Draws the shape of the text, icon or bitmap in one solid colour at (x, y).
void DrawShape(HDC hdc, UINT type, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
               COLORREF color, UINT flags) {
  if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    const auto* text = reinterpret_cast<LPCWSTR>(lData);
    // A zero length means the text is null-terminated, which DrawTextW expects as -1.
    const int count = wData ? static_cast<int>(wData) : -1;
    RECT r{x, y, x + cx, y + cy};
    UINT fmt = DT_SINGLELINE | DT_NOCLIP;
    if (type == DST_TEXT) fmt |= DT_NOPREFIX;
    if (flags & DSS_HIDEPREFIX) fmt |= DT_HIDEPREFIX;
    if (flags & DSS_RIGHT) fmt |= DT_RIGHT;
    // The text colour and background mode belong to the caller's DC, so both are put back after
    // drawing.
    const COLORREF oldText = SetTextColor(hdc, color);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    DrawTextW(hdc, text, count, &r, fmt);
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldText);
    return;
  }
  // Icons and bitmaps: their opaque pixels become the colour.
  gdi::SurfacePtr src;
  if (type == DST_ICON) {
    IconObject* icon = LookupIcon(reinterpret_cast<HICON>(lData));
    if (!icon) return;
    // The icon is drawn onto a fully transparent surface, so the alpha found there afterwards
    // shows which pixels it covered.
    auto s = std::make_shared<Surface>(icon->Width(), icon->Height(), 0u);
    HDC mem =
        gdi::CreateSurfaceDC(s, POINT{0, 0}, RECT{0, 0, s->width, s->height}, DcKind::kMemory);
    DrawIconEx(mem, 0, 0, reinterpret_cast<HICON>(lData), 0, 0, 0, nullptr, DI_NORMAL);
    DeleteDC(mem);
    src = s;
  } else {
    src = GetBitmapSurface(reinterpret_cast<HBITMAP>(lData));
  }
  if (!src) return;
  Surface shape(src->width, src->height, 0u);
  for (size_t i = 0; i < src->pixels.size(); ++i) {
    const std::uint32_t p = src->pixels[i];
    // Icon pixels count from alpha 128 upwards. Bitmap pixels count unless they are pure white, so
    // white acts as the background.
    const bool on = type == DST_ICON ? (p >> 24) >= 128 : (p & 0xFFFFFF) != 0xFFFFFF;
    if (on) shape.pixels[i] = OpaqueFromColorref(color);
  }
  HBITMAP bmp = CreateBitmapFromSurface(shape);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bmp);
  AlphaBlend(hdc, x, y, cx, cy, mem, 0, 0, shape.width, shape.height,
             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The bitmap has to be deselected before it is deleted, because a bitmap still selected into a
  // DC cannot be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
}

}  // namespace

BOOL DrawStateW(HDC hdc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y,
                int cx, int cy, UINT flags) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  const UINT type = flags & 0xF;
  if (type == DST_COMPLEX) {
    if (!proc) return FALSE;
    Marker(hdc, "DrawState", RECT{x, y, x + cx, y + cy}, flags);
    // The callback draws at (0, 0): move the viewport to (x, y) around it.
    POINT old;
    // The offset adds to any origin already set: an origin of 5 and an x of 10 give 15. The old
    // origin is restored whatever the callback returns.
    OffsetViewportOrgEx(hdc, x, y, &old);
    const BOOL ok = proc(hdc, lData, wData, cx, cy);
    SetViewportOrgEx(hdc, old.x, old.y, nullptr);
    return ok;
  }
  // Only the dimension passed as zero is measured; one given explicitly is kept.
  if (cx == 0 || cy == 0) {
    if (type == DST_TEXT || type == DST_PREFIXTEXT) {
      RECT r{0, 0, 0, 0};
      DrawTextW(hdc, reinterpret_cast<LPCWSTR>(lData), wData ? static_cast<int>(wData) : -1, &r,
                DT_CALCRECT | DT_SINGLELINE | (type == DST_TEXT ? DT_NOPREFIX : 0u));
      if (cx == 0) cx = r.right - r.left;
      if (cy == 0) cy = r.bottom - r.top;
    } else if (type == DST_ICON) {
      const SIZE s = GetIconSize(reinterpret_cast<HICON>(lData));
      if (cx == 0) cx = s.cx;
      if (cy == 0) cy = s.cy;
    } else if (type == DST_BITMAP) {
      SurfacePtr s = GetBitmapSurface(reinterpret_cast<HBITMAP>(lData));
      if (!s) return FALSE;
      if (cx == 0) cx = s->width;
      if (cy == 0) cy = s->height;
    }
  }
  Marker(hdc, "DrawState", RECT{x, y, x + cx, y + cy}, flags);
  if (flags & DSS_DISABLED) {
    // The highlight copy goes one unit right and down, and the shadow copy is drawn over it, which
    // gives the engraved look. This is tested before DSS_MONO, so disabled wins when both flags
    // are set.
    DrawShape(hdc, type, lData, wData, x + 1, y + 1, cx, cy, GetSysColor(COLOR_3DHILIGHT), flags);
    DrawShape(hdc, type, lData, wData, x, y, cx, cy, GetSysColor(COLOR_3DSHADOW), flags);
    return TRUE;
  }
  if (flags & DSS_MONO) {
    const BrushState b = ResolveBrush(*dc, brush);
    DrawShape(hdc, type, lData, wData, x, y, cx, cy, b.color, flags);
    return TRUE;
  }
  switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT:
      // Normal text uses the DC's current text colour, through the same path as the single-colour
      // forms.
      DrawShape(hdc, type, lData, wData, x, y, cx, cy, dc->st.text, flags);
      return TRUE;
    case DST_ICON:
      return DrawIconEx(hdc, x, y, reinterpret_cast<HICON>(lData), cx, cy, 0, nullptr, DI_NORMAL);
    case DST_BITMAP: {
      HDC mem = CreateCompatibleDC(hdc);
      SurfacePtr s = GetBitmapSurface(reinterpret_cast<HBITMAP>(lData));
      HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(lData));
      const BOOL ok = StretchBlt(hdc, x, y, cx, cy, mem, 0, 0, s->width, s->height, SRCCOPY);
      // Putting the old bitmap back releases the caller's bitmap from the memory DC before that DC
      // goes away.
      SelectObject(mem, old);
      DeleteDC(mem);
      return ok;
    }
    default:
      return FALSE;
  }
}
