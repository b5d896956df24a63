// draw.cpp — lines, shapes, pixels, region painting, gradients and blits: each call resolves its
// geometry to device space, records one op and rasterises it.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/win/gdi/objects.h"
#include "platform/win/kernel/last_error.h"

namespace gdi {
namespace {

// Reads exactly n points, so callers must have checked pts and their counts first. The results are
// in device units and must not be stored back as the DC's current position, which is logical.
std::vector<POINT> DevicePoints(const DcObject& dc, const POINT* pts, size_t n) {
  std::vector<POINT> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(ToDevice(dc, pts[i].x, pts[i].y));
  return out;
}

RECT DeviceBox(const DcObject& dc, int l, int t, int r, int b) {
  return ToDevice(dc, RECT{l, t, r, b});
}

// The region (logical units) mapped to device space.
Region DeviceRegion(const DcObject& dc, const Region& r) {
  std::vector<RECT> rects;
  for (const RECT& q : r.Rects()) rects.push_back(ToDevice(dc, q));
  return Region::FromRects(rects);
}

// Rectangle, RoundRect and Ellipse all come through here and differ only in kind, label and
// corner. A handle that is no DC gives false and records nothing.
bool ShapeOp(HDC hdc, OpKind kind, const char* label, int l, int t, int r, int b,
             SIZE corner = {}) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return false;
  Op op = MakeOp(*dc, kind, label);
  op.rect = DeviceBox(*dc, l, t, r, b);
  // Corner sizes are lengths, not positions, so they go through LengthToDevice, whose last
  // argument picks the axis. Shapes that pass no corner get a zero size.
  op.size = SIZE{LengthToDevice(*dc, corner.cx, false), LengthToDevice(*dc, corner.cy, true)};
  Emit(*dc, std::move(op));
  return true;
}

}  // namespace

// ---- Display-list queries ----------------------------------------------------------------------
std::vector<const Op*> DrawLog::OfKind(OpKind kind) const {
  // The pointers refer to the ops in the log itself, in recorded order, not to copies, so they are
  // usable only as long as those ops stay where they are.
  std::vector<const Op*> out;
  for (const Op& op : *ops_) {
    if (op.kind == kind) out.push_back(&op);
  }
  return out;
}
std::vector<const Op*> DrawLog::Labelled(const std::string& label) const {
  std::vector<const Op*> out;
  for (const Op& op : *ops_) {
    if (op.label == label) out.push_back(&op);
  }
  return out;
}
std::vector<const Op*> DrawLog::Texts() const { return OfKind(OpKind::kText); }
std::vector<const Op*> DrawLog::Inside(const RECT& r) const {
  std::vector<const Op*> out;
  for (const Op& op : *ops_) {
    // The whole box must lie in r, with shared edges accepted: for r {0,0,100,50} an op at
    // {0,0,100,50} is listed and one at {90,0,101,10} is not.
    if (op.rect.left >= r.left && op.rect.top >= r.top && op.rect.right <= r.right &&
        op.rect.bottom <= r.bottom) {
      out.push_back(&op);
    }
  }
  return out;
}
const Op* DrawLog::FindText(const std::u16string& text) const {
  for (const Op& op : *ops_) {
    // The text must match in full, and the earliest recorded match wins.
    if (op.kind == OpKind::kText && op.text == text) return &op;
  }
  return nullptr;
}
std::u16string DrawLog::AllText(const std::u16string& separator) const {
  std::u16string out;
  for (const Op& op : *ops_) {
    if (op.kind != OpKind::kText) continue;
    // The test is on the output so far, not on a count, so empty texts at the start add no
    // separator: "", "a", "b" joined with ", " gives "a, b", while "a", "", "b" gives "a, , b".
    if (!out.empty()) out += separator;
    out += op.text;
  }
  return out;
}

// ---- Blit sources ------------------------------------------------------------------------------
namespace {

// The pixel buffers of released blit sources, kept for the next sources: a window repainted
// from its buffers copies bitmaps of the same few sizes again and again, and a buffer of that
// size taken from here costs no fresh pages from the system (which a large allocation would
// fault in one by one). At most kKept buffers of at most kKeptBytes together; a buffer is
// reused only for a source at most a quarter smaller than it. Sources of at least kPooledBytes
// take part.
constexpr std::size_t kPooledBytes = std::size_t{64} << 10;

// Holds empty-to-be-refilled vectors for their capacity alone. Take and Give may run on different
// threads, since a surface is released wherever its last holder lets go, so both lock before
// touching the list or its byte count.
class SourceBufferPool {
 public:
  // Returns an empty vector that either owns a recycled allocation or has no capacity at all; the
  // caller has to reserve afterwards to cover the second case.
  std::vector<std::uint32_t> Take(std::size_t pixels) {
    if (pixels * sizeof(std::uint32_t) < kPooledBytes) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    // The smallest buffer that holds the pixels and is not much larger.
    auto best = buffers_.end();
    for (auto it = buffers_.begin(); it != buffers_.end(); ++it) {
      // The slack is measured against the request: 20000 pixels accept a capacity from 20000 to
      // 25000. Testing capacity >= pixels first also keeps the unsigned subtraction from wrapping.
      if (it->capacity() >= pixels && it->capacity() - pixels <= pixels / 4 &&
          (best == buffers_.end() || it->capacity() < best->capacity())) {
        best = it;
      }
    }
    if (best == buffers_.end()) return {};
    std::vector<std::uint32_t> taken = std::move(*best);
    // Moving a vector hands over its allocation, so the capacity read here is the one Give added
    // to bytes_. Counting by size instead would let the total drift.
    bytes_ -= taken.capacity() * sizeof(std::uint32_t);
    buffers_.erase(best);
    // Drops the old pixels but keeps the capacity, so that Snapshot can append from the start of
    // the buffer.
    taken.clear();
    return taken;
  }
  void Give(std::vector<std::uint32_t>&& buffer) {
    const std::size_t size = buffer.capacity() * sizeof(std::uint32_t);
    // A buffer refused here stays with the caller and is freed along with its surface. Refusing
    // those above kKeptBytes also guarantees that the loop below can make room: with an empty list
    // bytes_ is 0 and the new size fits.
    if (size < kPooledBytes || size > kKeptBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The oldest go first.
    while (!buffers_.empty() && (buffers_.size() >= kKept || bytes_ + size > kKeptBytes)) {
      // The count has to go down before the erase, while the buffer's capacity can still be read.
      bytes_ -= buffers_.front().capacity() * sizeof(std::uint32_t);
      buffers_.erase(buffers_.begin());
    }
    bytes_ += size;
    buffers_.push_back(std::move(buffer));
  }

 private:
  static constexpr std::size_t kKept = 8;
  static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;
  std::mutex mutex_;
  std::vector<std::vector<std::uint32_t>> buffers_;
  // Sum of the capacities in buffers_, in bytes; every change to the list must adjust it under the
  // same lock.
  std::size_t bytes_ = 0;
};

SourceBufferPool& SourceBuffers() {
  static auto* pool = new SourceBufferPool;  // outlives every surface released at exit
  return *pool;
}

// A surface whose pixel buffer (room for at least `room` pixels) goes back to the pool when the
// last holder lets it go.
std::shared_ptr<Surface> PooledSurface(int w, int h, std::size_t room) {
  // The surface has its width and height but no pixels yet, only room for them. The caller must
  // append w * h pixels before anyone reads it.
  auto* surface = new Surface();
  surface->width = w;
  surface->height = h;
  surface->pixels = SourceBuffers().Take(room);
  // Does nothing for a buffer taken from the pool, which is already large enough, and allocates
  // when Take came back without one.
  surface->pixels.reserve(room);
  // The deleter moves the pixels out before the delete; otherwise the surface's destructor would
  // free the very buffer that is to be kept.
  return std::shared_ptr<Surface>(surface, [](Surface* s) {
    SourceBuffers().Give(std::move(s->pixels));
    delete s;
  });
}

// The source rectangle (device space) as colour pixels ready for the destination DC.
std::shared_ptr<Surface> Snapshot(const DcObject& src, const RECT& r, const DcObject& dst) {
  // The pixels are copied at the time of the call, so painting on the source afterwards, or
  // blitting a DC onto itself, does not change what the op draws. A null result means no surface,
  // an empty rectangle or more than 2^28 pixels, and the callers turn it into FALSE.
  SurfacePtr ss = DcSurface(src);
  if (!ss) return nullptr;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The product is taken in 64 bits because two large int extents could overflow before the limit
  // is compared.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28)) return nullptr;
  SurfacePtr ds = DcSurface(dst);
  const bool dstMono = ds && ds->mono;
  // The rectangle is in device space; adding the DC's origin turns it into pixel positions on the
  // surface.
  const int left = r.left + src.origin.x, top = r.top + src.origin.y;
  // Rows can be copied whole only if no pixel needs conversion and none lies outside the source.
  // Anything else takes the pixel-by-pixel loop further down.
  if (!ss->mono && !dstMono && left >= 0 && top >= 0 && left + w <= ss->width &&
      top + h <= ss->height) {
    // Colour to colour from inside the source: rows as they are, each pixel written once. A
    // part of at least an eighth of a large source gets a buffer the size of the whole source,
    // so that the pieces a bitmap is copied in, whatever their widths, reuse each other's
    // buffers from the pool.
    const std::size_t size = static_cast<std::size_t>(w) * h;
    const std::size_t whole = static_cast<std::size_t>(ss->width) * ss->height;
    // For a 400 x 300 source (120000 pixels), a 400 x 40 strip has 16000 pixels; 16000 * 8 reaches
    // 120000, so it reserves room for 120000. At its own 64000 bytes it would fall below
    // kPooledBytes and never be pooled. A 400 x 30 strip stays below an eighth and reserves just
    // its own size.
    const bool pooled = size * 8 >= whole && whole * sizeof(std::uint32_t) >= kPooledBytes;
    auto out = PooledSurface(w, h, pooled ? whole : size);
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* from =
          ss->pixels.data() + static_cast<std::size_t>(top + y) * ss->width + left;
      out->pixels.insert(out->pixels.end(), from, from + w);
    }
    return out;
  }
  // Starts out opaque black, and pixels of the rectangle that fall outside the source keep that
  // value.
  auto out = std::make_shared<Surface>(w, h, 0xFF000000u);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = r.left + x + src.origin.x, sy = r.top + y + src.origin.y;
      if (sx < 0 || sy < 0 || sx >= ss->width || sy >= ss->height) continue;
      std::uint32_t px = ss->At(sx, sy);
      if (ss->mono && !dstMono) {
        // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour.
        px = OpaqueFromColorref((px & 0xFFFFFF) ? dst.st.bk : dst.st.text);
      } else if (!ss->mono && dstMono) {
        // Colour to monochrome: the source background colour becomes white, the rest black.
        px = (px & 0xFFFFFF) == (OpaqueFromColorref(src.st.bk) & 0xFFFFFF) ? 0xFFFFFFFFu
                                                                           : 0xFF000000u;
      }
      out->At(x, y) = px;
    }
  }
  return out;
}

// Both rectangles are in device space with left <= right and top <= bottom; direction is carried
// by mirror alone, bit 1 for horizontal and bit 2 for vertical. src is filled in only when a
// source DC is given, so read it only in that case.
struct BlitGeometry {
  RECT dst, src;
  UINT mirror = 0;
};

BlitGeometry Geometry(const DcObject& d, int x, int y, int w, int h, const DcObject* s, int sx,
                      int sy, int sw, int sh) {
  BlitGeometry g;
  // A negative extent runs from the start pixel backwards, start pixel included.
  auto span = [](LONG a, LONG b, LONG& lo, LONG& hi) {
    if (b < a) {
      lo = b + 1;
      hi = a + 1;
      return true;
    }
    lo = a;
    hi = b;
    return false;
  };
  // Both corners are mapped rather than the size, so a flip caused by the DC's mapping is caught
  // in the same way as a negative w or h.
  const POINT a = ToDevice(d, x, y), b = ToDevice(d, x + w, y + h);
  const bool dFlipX = span(a.x, b.x, g.dst.left, g.dst.right);
  const bool dFlipY = span(a.y, b.y, g.dst.top, g.dst.bottom);
  bool sFlipX = false, sFlipY = false;
  if (s) {
    const POINT c = ToDevice(*s, sx, sy), e = ToDevice(*s, sx + sw, sy + sh);
    sFlipX = span(c.x, e.x, g.src.left, g.src.right);
    sFlipY = span(c.y, e.y, g.src.top, g.src.bottom);
  }
  // Only a difference in direction mirrors the image; when source and destination both run
  // backwards the two flips cancel out.
  if (dFlipX != sFlipX) g.mirror |= 1;
  if (dFlipY != sFlipY) g.mirror |= 2;
  return g;
}

// Shared by PatBlt, BitBlt, StretchBlt and MaskBlt without a mask. Every check comes before Emit,
// so a failing call records nothing.
BOOL DoBlit(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop,
            const char* label) {
  DcObject* d = LookupDc(dst);
  if (!d) {
    SetLastError(6);  // ERROR_INVALID_HANDLE
    return FALSE;
  }
  const BYTE table = static_cast<BYTE>(rop >> 16);
  // The rop's third byte is a truth table indexed by pattern, source and destination bits, with
  // the source bit worth 2. Shifting by 2 lines up the entries for source 1 with those for source
  // 0, and any difference means the source matters. SRCCOPY (0xCC) gives 0x33 against 0x00, so it
  // does; PATCOPY (0xF0) gives 0x30 on both sides, so it does not.
  const bool usesSource = ((table >> 2) & 0x33) != (table & 0x33);
  DcObject* s = src ? LookupDc(src) : nullptr;
  // A missing source is an error only if the rop reads it, which is what lets PatBlt pass a null
  // source.
  if (usesSource && !s) {
    SetLastError(6);
    return FALSE;
  }
  const BlitGeometry g = Geometry(*d, x, y, w, h, s, sx, sy, sw, sh);
  Op op = MakeOp(*d, OpKind::kBlit, label);
  op.rect = g.dst;
  // Drops the high byte, so flags such as CAPTUREBLT do not get in the way of comparing the rop
  // with a plain code.
  op.rop = rop & 0x00FFFFFF;
  op.options = g.mirror;
  op.stretchMode = d->st.stretch;
  if (usesSource) {
    op.source = Snapshot(*s, g.src, *d);
    if (!op.source) return FALSE;
    const SurfacePtr from = DcSurface(*s);
    // A plain pointer that does not keep the surface alive; it tells where the pixels came from,
    // while the pixels themselves are in op.source.
    op.sourceSurface = from.get();
    // Unlike op.rect, this is in surface pixels, with the source DC's origin already added.
    op.sourceRect = RECT{g.src.left + s->origin.x, g.src.top + s->origin.y,
                         g.src.right + s->origin.x, g.src.bottom + s->origin.y};
  }
  Emit(*d, std::move(op));
  return TRUE;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// ---- Lines and shapes --------------------------------------------------------------------------
BOOL LineTo(HDC hdc, int x, int y) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  Op op = MakeOp(*dc, OpKind::kPolyline, "LineTo");
  // The current position is kept in logical units and mapped at each use, so a mapping changed
  // between two calls applies to the start point too.
  op.points = {ToDevice(*dc, dc->st.pos.x, dc->st.pos.y), ToDevice(*dc, x, y)};
  op.counts = {2};
  // Must follow the line that builds the points; moved ahead of it, the line would start and end
  // at the same point.
  dc->st.pos = POINT{x, y};
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  Op op = MakeOp(*dc, OpKind::kPolyline, "Polyline");
  op.points = DevicePoints(*dc, pts, count);
  op.counts = {count};
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !pts || count == 0) return FALSE;
  Op op = MakeOp(*dc, OpKind::kPolyline, "PolylineTo");
  op.points.push_back(ToDevice(*dc, dc->st.pos.x, dc->st.pos.y));
  for (const POINT& p : DevicePoints(*dc, pts, count)) op.points.push_back(p);
  // The current position was put in front, so three points passed in make one polyline of four.
  op.counts = {static_cast<int>(count) + 1};
  // Takes the caller's logical point, not the mapped one in op.points, which a later call would
  // map a second time.
  dc->st.pos = pts[count - 1];
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polylines) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !pts || !counts || polylines == 0) return FALSE;
  size_t total = 0;
  Op op = MakeOp(*dc, OpKind::kPolyline, "PolyPolyline");
  for (DWORD i = 0; i < polylines; ++i) {
    // One polyline that is too short fails the whole call, and as Emit has not run yet none of the
    // others is drawn.
    if (counts[i] < 2) return FALSE;
    total += counts[i];
    op.counts.push_back(static_cast<int>(counts[i]));
  }
  // All polylines share one flat point list that op.counts divides up: counts of 2 and 3 read five
  // points from pts, the first two for the first line.
  op.points = DevicePoints(*dc, pts, total);
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  Op op = MakeOp(*dc, OpKind::kPolygon, "Polygon");
  op.points = DevicePoints(*dc, pts, count);
  op.counts = {count};
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !pts || !counts || polygons <= 0) return FALSE;
  size_t total = 0;
  Op op = MakeOp(*dc, OpKind::kPolygon, "PolyPolygon");
  for (int i = 0; i < polygons; ++i) {
    // The counts are signed here, so this test also has to stop negative ones before the cast to
    // size_t would make them huge.
    if (counts[i] < 2) return FALSE;
    total += static_cast<size_t>(counts[i]);
    op.counts.push_back(counts[i]);
  }
  op.points = DevicePoints(*dc, pts, total);
  Emit(*dc, std::move(op));
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return ShapeOp(hdc, OpKind::kRectangle, "Rectangle", left, top, right, bottom);
}
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return ShapeOp(hdc, OpKind::kRoundRect, "RoundRect", left, top, right, bottom,
                 SIZE{width, height});
}
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return ShapeOp(hdc, OpKind::kEllipse, "Ellipse", left, top, right, bottom);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  SurfacePtr s = DcSurface(*dc);
  // The return value is the colour really stored, which on a monochrome surface may differ from c.
  // Masking to 24 bits keeps a colour result distinct from CLR_INVALID, on which SetPixelV relies.
  const COLORREF set = (s && s->mono) ? MonoNearest(c) : (c & 0xFFFFFF);
  Op op = MakeOp(*dc, OpKind::kPixel, "SetPixel");
  const POINT p = ToDevice(*dc, x, y);
  op.points = {p};
  op.rect = RECT{p.x, p.y, p.x + 1, p.y + 1};
  op.pen.color = set;
  // The clip decides only the return value here; the op is emitted either way, so a clipped pixel
  // still goes through Emit.
  const bool visible = EffectiveClip(*dc).Contains(p.x, p.y);
  Emit(*dc, std::move(op));
  // Reads as (visible || !s) ? set : CLR_INVALID, so a DC without a surface reports success even
  // outside the clip.
  return visible || !s ? set : CLR_INVALID;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) {
  return SetPixel(hdc, x, y, c) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  SurfacePtr s = DcSurface(*dc);
  const POINT p = ToDevice(*dc, x, y);
  if (!s || !EffectiveClip(*dc).Contains(p.x, p.y)) return CLR_INVALID;
  // The clip is tested in device space but the surface bounds need the origin added: with origin
  // (10, 20), device point (5, 5) reads surface pixel (15, 25). A point can pass the first test
  // and still miss the surface.
  const int sx = p.x + dc->origin.x, sy = p.y + dc->origin.y;
  if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) return CLR_INVALID;
  return s->ColorAt(sx, sy);
}

// ---- Regions -----------------------------------------------------------------------------------
namespace {
// The label does more than name the op: "InvertRgn" also selects the raster operation, so renaming
// it changes what is drawn. With useDcBrush set, the brush argument is ignored and op.brush stays
// as MakeOp left it.
BOOL RegionOp(HDC hdc, const Region& logical, HBRUSH brush, const char* label, bool useDcBrush) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  Op op = MakeOp(*dc, OpKind::kFillRegion, label);
  if (!useDcBrush) {
    op.brush = ResolveBrush(*dc, brush);
    // A null brush is accepted when its handle is a real brush object, and the call then goes on;
    // only a handle that resolves to nothing fails.
    if (op.brush.Null() && std::string(label) != "InvertRgn" && !LookupBrush(brush)) return FALSE;
  }
  if (std::string(label) == "InvertRgn") op.rop = DSTINVERT;
  const Region dev = DeviceRegion(*dc, logical);
  // Both the rectangles and their bounding box come from the mapped region, so they are in the
  // same device units.
  op.rects = dev.Rects();
  op.rect = dev.Box();
  Emit(*dc, std::move(op));
  return TRUE;
}
}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  RegionObject* r = LookupRegion(rgn);
  if (!r) return FALSE;
  return RegionOp(hdc, r->region, brush, "FillRgn", false);
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  RegionObject* r = LookupRegion(rgn);
  DcObject* dc = LookupDc(hdc);
  if (!r || !dc || width <= 0 || height <= 0) return FALSE;
  // The frame is cut from the logical region before mapping, so width and height are logical units
  // and scale together with the region.
  return RegionOp(hdc, r->region.Frame(width, height), brush, "FrameRgn", false);
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  RegionObject* r = LookupRegion(rgn);
  if (!r) return FALSE;
  return RegionOp(hdc, r->region, nullptr, "PaintRgn", true);
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  RegionObject* r = LookupRegion(rgn);
  if (!r) return FALSE;
  return RegionOp(hdc, r->region, nullptr, "InvertRgn", true);
}

// ---- Gradients ---------------------------------------------------------------------------------
BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG nVertices, void* mesh, ULONG nMesh,
                  ULONG mode) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !vertices || !mesh) return FALSE;
  auto color = [](const TRIVERTEX& v) {
    // Vertex channels have 16 bits and the colour takes the high byte: 0xFF00 becomes 255 and
    // 0x8000 becomes 128.
    return RGB(static_cast<BYTE>(v.Red >> 8), static_cast<BYTE>(v.Green >> 8),
               static_cast<BYTE>(v.Blue >> 8));
  };
  if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    // All indices are checked before the first op is emitted, so a bad entry late in the mesh
    // leaves nothing half drawn.
    for (ULONG i = 0; i < nMesh; ++i) {
      if (rects[i].UpperLeft >= nVertices || rects[i].LowerRight >= nVertices) return FALSE;
    }
    for (ULONG i = 0; i < nMesh; ++i) {
      const TRIVERTEX& a = vertices[rects[i].UpperLeft];
      const TRIVERTEX& b = vertices[rects[i].LowerRight];
      Op op = MakeOp(*dc, OpKind::kGradient, "GradientFill");
      const POINT pa = ToDevice(*dc, a.x, a.y), pb = ToDevice(*dc, b.x, b.y);
      op.rect = RECT{std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::max(pa.x, pb.x),
                     std::max(pa.y, pb.y)};
      op.vertical = mode == GRADIENT_FILL_RECT_V;
      // The op stores its colours from left to right or top to bottom, so they swap when the
      // corners arrive the other way round. With pa.x 100 and pb.x 20 the box runs from 20 to 100
      // and starts with the colour of b.
      const bool reversed = op.vertical ? pa.y > pb.y : pa.x > pb.x;
      op.brush.style = BS_SOLID;
      op.brush.color = reversed ? color(b) : color(a);
      op.color2 = reversed ? color(a) : color(b);
      Emit(*dc, std::move(op));
    }
    return TRUE;
  }
  if (mode == GRADIENT_FILL_TRIANGLE) {
    const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
    for (ULONG i = 0; i < nMesh; ++i) {
      const ULONG idx[3] = {tris[i].Vertex1, tris[i].Vertex2, tris[i].Vertex3};
      if (idx[0] >= nVertices || idx[1] >= nVertices || idx[2] >= nVertices) return FALSE;
    }
    for (ULONG i = 0; i < nMesh; ++i) {
      const ULONG idx[3] = {tris[i].Vertex1, tris[i].Vertex2, tris[i].Vertex3};
      POINT p[3];
      for (int k = 0; k < 3; ++k) p[k] = ToDevice(*dc, vertices[idx[k]].x, vertices[idx[k]].y);
      // Gouraud shading: every pixel whose centre lies in the triangle gets the vertex colours
      // weighted by its barycentric coordinates. The shaded pixels travel as a per-pixel-alpha
      // image over the triangle's bounding box (transparent outside the triangle).
      const long long det = static_cast<long long>(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                            static_cast<long long>(p[2].x - p[0].x) * (p[1].y - p[0].y);
      if (det == 0) continue;  // a degenerate triangle covers no pixel centre
      RECT box{std::min({p[0].x, p[1].x, p[2].x}), std::min({p[0].y, p[1].y, p[2].y}),
               std::max({p[0].x, p[1].x, p[2].x}), std::max({p[0].y, p[1].y, p[2].y})};
      const int bw = box.right - box.left, bh = box.bottom - box.top;
      // Very large boxes are passed over because each one needs a buffer of bw * bh pixels; the
      // rest of the mesh is still drawn.
      if (bw <= 0 || bh <= 0 || static_cast<long long>(bw) * bh > (1LL << 26)) continue;
      auto shaded = std::make_shared<Surface>(bw, bh, 0u);
      for (int y = 0; y < bh; ++y) {
        const double cy = box.top + y + 0.5;
        for (int x = 0; x < bw; ++x) {
          const double cx = box.left + x + 0.5;
          // Barycentric weights of vertices 1 and 2; vertex 0 takes the rest.
          const double w1 =
              ((cx - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (cy - p[0].y)) /
              static_cast<double>(det);
          // For vertices (0,0), (4,0), (0,4) det is 16. The pixel at (1,0) has its centre at (1.5,
          // 0.5), giving w1 = 6/16 = 0.375, w2 = 2/16 = 0.125 and w0 = 0.5.
          const double w2 =
              ((p[1].x - p[0].x) * (cy - p[0].y) - (cx - p[0].x) * (p[1].y - p[0].y)) /
              static_cast<double>(det);
          const double w0 = 1.0 - w1 - w2;
          // A weight of exactly 0 passes, so a centre lying on an edge is shaded.
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          const double w[3] = {w0, w1, w2};
          auto channel = [&](COLOR16 TRIVERTEX::*c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += w[k] * (vertices[idx[k]].*c);
            // The clamp absorbs rounding in the weights, which could push a full channel slightly
            // past 65535 and spill into the next colour's bits after the shift.
            return static_cast<std::uint32_t>(std::clamp(v, 0.0, 65535.0)) >> 8;
          };
          shaded->At(x, y) = 0xFF000000u | channel(&TRIVERTEX::Red) << 16 |
                             channel(&TRIVERTEX::Green) << 8 | channel(&TRIVERTEX::Blue);
        }
      }
      Op op = MakeOp(*dc, OpKind::kAlphaBlend, "GradientFill");
      op.rect = box;
      op.points.assign(p, p + 3);
      // A constant alpha of 255 leaves the per-pixel alpha in charge: shaded pixels have alpha 255
      // and replace the destination, the others have 0 and leave it as it was.
      op.blend = BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      op.source = std::move(shaded);
      Emit(*dc, std::move(op));
    }
    return TRUE;
  }
  return FALSE;
}

// ---- Blits -------------------------------------------------------------------------------------
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  return DoBlit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, "PatBlt");
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  // The source extent equals the destination's in logical units, so a size difference can come
  // only from the two DCs' mappings.
  return DoBlit(dst, x, y, w, h, src, sx, sy, w, h, rop, "BitBlt");
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  // Negative extents are allowed on either side and mirror the image through Geometry.
  return DoBlit(dst, x, y, w, h, src, sx, sy, sw, sh, rop, "StretchBlt");
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    UINT transparent) {
  // Forced failure comes before any handle is looked up and leaves the last error alone.
  if (gdi::ShouldFail(gdi::FailingCall::kTransparentBlt)) return FALSE;
  DcObject* d = LookupDc(dst);
  DcObject* s = LookupDc(src);
  // Zero and negative extents are refused here, whereas StretchBlt takes negative ones as
  // mirroring.
  if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
    SetLastError(!d || !s ? 6 : 87);  // ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER
    return FALSE;
  }
  const BlitGeometry g = Geometry(*d, x, y, w, h, s, sx, sy, sw, sh);
  Op op = MakeOp(*d, OpKind::kTransparentBlt, "TransparentBlt");
  op.rect = g.dst;
  op.key = transparent & 0xFFFFFF;
  op.source = Snapshot(*s, g.src, *d);
  if (!op.source) return FALSE;
  Emit(*d, std::move(op));
  return TRUE;
}

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  DcObject* d = LookupDc(dst);
  DcObject* s = LookupDc(src);
  if (!d || !s || w < 0 || h < 0 || sw < 0 || sh < 0 || blend.BlendOp != AC_SRC_OVER) {
    SetLastError(!d || !s ? 6 : 87);
    return FALSE;
  }
  SurfacePtr ss = DcSurface(*s);
  // The source rectangle must lie inside the source surface, as the platform requires.
  if (ss) {
    // Runs before the zero-size return, so a source rectangle outside the surface fails even if
    // nothing would be drawn. With a one-to-one mapping and origin 0, sx 90 and sw 20 on a source
    // 100 wide end at 110 and give FALSE.
    const BlitGeometry probe = Geometry(*d, x, y, w, h, s, sx, sy, sw, sh);
    if (probe.src.left + s->origin.x < 0 || probe.src.top + s->origin.y < 0 ||
        probe.src.right + s->origin.x > ss->width || probe.src.bottom + s->origin.y > ss->height) {
      return FALSE;
    }
  }
  // An empty destination succeeds without recording an op. An empty source with a non-empty
  // destination does not: its snapshot is null and the call returns FALSE.
  if (w == 0 || h == 0) return TRUE;
  const BlitGeometry g = Geometry(*d, x, y, w, h, s, sx, sy, sw, sh);
  Op op = MakeOp(*d, OpKind::kAlphaBlend, "AlphaBlend");
  op.rect = g.dst;
  op.blend = blend;
  op.source = Snapshot(*s, g.src, *d);
  if (!op.source) return FALSE;
  Emit(*d, std::move(op));
  return TRUE;
}

BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx,
             int my, DWORD rop) {
  // The foreground ROP3 is rop's low three bytes; the background ROP3's index is its high byte.
  const DWORD fore = rop & 0x00FFFFFF;
  // With rop 0xF0CC0020, fore is 0x00CC0020 (SRCCOPY) and back is 0x00F00000. The result holds
  // just the table byte of PATCOPY, in the place where a ROP3 keeps it.
  const DWORD back = (rop >> 8) & 0x00FF0000;
  // Without a mask the foreground rop applies everywhere and the background rop is dropped.
  if (!mask) return DoBlit(dst, x, y, w, h, src, sx, sy, w, h, fore, "MaskBlt");
  SurfacePtr m = GetBitmapSurface(mask);
  DcObject* d = LookupDc(dst);
  if (!m || !d) {
    SetLastError(6);  // ERROR_INVALID_HANDLE
    return FALSE;
  }
  if (!m->mono || w <= 0 || h <= 0 || mx < 0 || my < 0 || mx + w > m->width || my + h > m->height) {
    SetLastError(87);  // ERROR_INVALID_PARAMETER: the mask must be monochrome and cover w x h
    return FALSE;
  }
  const BYTE tables[2] = {static_cast<BYTE>(fore >> 16), static_cast<BYTE>(back >> 16)};
  bool usesSource = false;
  // The same test as in DoBlit, run on both tables: a source DC is required as soon as either rop
  // reads it.
  for (BYTE t : tables) usesSource |= ((t >> 2) & 0x33) != (t & 0x33);
  DcObject* s = src ? LookupDc(src) : nullptr;
  if (usesSource && !s) {
    SetLastError(6);
    return FALSE;
  }
  const BlitGeometry g = Geometry(*d, x, y, w, h, s, sx, sy, w, h);
  Op op = MakeOp(*d, OpKind::kBlit, "MaskBlt");
  op.rect = g.dst;
  op.rop = fore;
  op.ropBack = back;
  op.options = g.mirror;
  op.stretchMode = d->st.stretch;
  if (usesSource) {
    op.source = Snapshot(*s, g.src, *d);
    if (!op.source) return FALSE;
  }
  // The op gets its own copy of the w x h part starting at (mx, my), so changing or deleting the
  // bitmap later does not affect it. The checks above keep every read inside the mask.
  auto cut = std::make_shared<Surface>(w, h, 0xFF000000u, true);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) cut->At(i, j) = m->At(mx + i, my + j);
  op.mask = std::move(cut);
  Emit(*d, std::move(op));
  return TRUE;
}
