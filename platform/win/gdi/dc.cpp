// dc.cpp — device contexts: creation, state, coordinate mapping, clipping and device caps.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>

#include "platform/win/gdi/objects.h"

namespace gdi {

std::uint64_t NextSurfaceSerial() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Surface::Surface(int w, int h, std::uint32_t fill, bool monochrome)
    : width(std::max(0, w)),
      height(std::max(0, h)),
      mono(monochrome),
      pixels(static_cast<size_t>(std::max(0, w)) * std::max(0, h), fill) {}

COLORREF Surface::ColorAt(int x, int y) const {
  const std::uint32_t p = At(x, y);
  const unsigned a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](unsigned c) { return static_cast<BYTE>(std::min(255u, (c * 255 + a / 2) / a)); };
  return RGB(un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

DeviceCaps& ScreenCaps() {
  static DeviceCaps caps;
  return caps;
}

namespace {

DcObject* NewDc(DcKind kind) {
  auto* dc = new DcObject;
  dc->kind = kind;
  dc->type = kind == DcKind::kMemory     ? OBJ_MEMDC
             : kind == DcKind::kMetafile ? OBJ_ENHMETADC
                                         : OBJ_DC;
  dc->caps = ScreenCaps();
  dc->st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  dc->st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  dc->st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  Register(dc);
  return dc;
}

double ScaleX(const DcState& s) {
  return s.mapMode == MM_TEXT ? 1.0 : double(s.vExt.cx) / (s.wExt.cx ? s.wExt.cx : 1);
}
double ScaleY(const DcState& s) {
  return s.mapMode == MM_TEXT ? 1.0 : double(s.vExt.cy) / (s.wExt.cy ? s.wExt.cy : 1);
}
LONG RoundL(double v) { return static_cast<LONG>(std::lround(v)); }

}  // namespace

POINT ToDevice(const DcObject& dc, int x, int y) {
  const DcState& s = dc.st;
  return POINT{RoundL((x - s.wOrg.x) * ScaleX(s)) + s.vOrg.x,
               RoundL((y - s.wOrg.y) * ScaleY(s)) + s.vOrg.y};
}

RECT ToDevice(const DcObject& dc, const RECT& r) {
  const POINT a = ToDevice(dc, r.left, r.top);
  const POINT b = ToDevice(dc, r.right, r.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

POINT ToLogical(const DcObject& dc, int x, int y) {
  const DcState& s = dc.st;
  return POINT{RoundL((x - s.vOrg.x) / ScaleX(s)) + s.wOrg.x,
               RoundL((y - s.vOrg.y) / ScaleY(s)) + s.wOrg.y};
}

int LengthToDevice(const DcObject& dc, int len, bool vertical) {
  return RoundL(std::abs(len * (vertical ? ScaleY(dc.st) : ScaleX(dc.st))));
}

PenState ResolvePen(const DcObject& dc) {
  PenState p;
  GdiObject* o = LookupCached(dc.penCache, dc.st.pen);
  PenObject* pen =
      o && (o->type == OBJ_PEN || o->type == OBJ_EXTPEN) ? static_cast<PenObject*>(o) : nullptr;
  if (!pen) return p;
  p.style = pen->style;
  p.color = pen->dcPen ? dc.st.dcPen : pen->color;
  p.width = pen->width <= 1 && (pen->style & PS_TYPE_MASK) != PS_GEOMETRIC
                ? pen->width
                : std::max(1, LengthToDevice(dc, pen->width, false));
  if (!pen->extended && pen->width > 1) p.style |= PS_GEOMETRIC;
  return p;
}

BrushState ResolveBrush(const DcObject& dc, HBRUSH brush) {
  BrushState b;
  // A system colour index + 1 stands for that colour's brush.
  const auto raw = reinterpret_cast<std::uintptr_t>(brush);
  if (raw > 0 && raw <= 31) {
    b.color = GetSysColor(static_cast<int>(raw - 1));
    return b;
  }
  GdiObject* found = brush == dc.st.brush ? LookupCached(dc.brushCache, brush) : Lookup(brush);
  BrushObject* o = found && found->type == OBJ_BRUSH ? static_cast<BrushObject*>(found) : nullptr;
  if (!o) {
    b.style = BS_NULL;
    return b;
  }
  b.style = o->style;
  b.color = o->dcBrush ? dc.st.dcBrush : (o->sysColor >= 0 ? GetSysColor(o->sysColor) : o->color);
  b.hatch = o->hatch;
  b.origin = dc.st.brushOrg;
  if (o->pattern) {
    if (o->pattern->mono) {
      // Monochrome patterns take the DC's text colour for 0 bits and background for 1 bits.
      auto expanded = std::make_shared<Surface>(*o->pattern);
      expanded->mono = false;
      for (auto& px : expanded->pixels) {
        px = OpaqueFromColorref((px & 0xFFFFFF) ? dc.st.bk : dc.st.text);
      }
      b.pattern = expanded;
    } else {
      b.pattern = o->pattern;
    }
  }
  return b;
}

namespace {
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

const Region& EffectiveClip(const DcObject& dc) {
  ClipCache& c = dc.clipCache;
  if (c.valid && SameRect(c.bounds, dc.bounds) && c.systemClip == dc.systemClip &&
      c.clip == dc.st.clip)
    return c.effective;
  Region r(dc.bounds);
  if (dc.systemClip) r = r.Intersect(*dc.systemClip);
  if (dc.st.clip) r = r.Intersect(*dc.st.clip);
  c.bounds = dc.bounds;
  c.systemClip = dc.systemClip;
  c.clip = dc.st.clip;
  c.effective = std::move(r);
  c.oneRect = c.effective.Rects().size() <= 1;
  c.valid = true;
  return c.effective;
}

Op MakeOp(const DcObject& dc, OpKind kind, const char* label) {
  Op op;
  op.kind = kind;
  op.label = label;
  op.pen = ResolvePen(dc);
  op.brush = ResolveBrush(dc, dc.st.brush);
  // Only text is drawn with the font (and markers of text calls name it): lines, shapes and
  // blits leave it at its default and skip the font's lookup.
  if (kind == OpKind::kText || kind == OpKind::kMarker) op.font = ResolveDcFont(dc);
  op.textColor = dc.st.text;
  op.bkColor = dc.st.bk;
  op.bkMode = dc.st.bkMode;
  op.textAlign = dc.st.align;
  op.rop2 = dc.st.rop2;
  op.fillMode = dc.st.fillMode;
  op.stretchMode = dc.st.stretch;
  if (dc.st.clip) {
    op.clipped = true;
    op.clip = dc.st.clip->Rects();
  }
  const Region& clip = EffectiveClip(dc);
  op.clipBox = clip.Box();
  op.clipIsBox = clip.Rects().size() <= 1;
  if (!op.clipIsBox) op.clipRects = clip.Rects();
  return op;
}

SurfacePtr DcSurface(const DcObject& dc) {
  if (dc.kind == DcKind::kMemory) {
    GdiObject* o = LookupCached(dc.bitmapCache, dc.st.bitmap);
    BitmapObject* b = o && o->type == OBJ_BITMAP ? static_cast<BitmapObject*>(o) : nullptr;
    return b ? b->surface : nullptr;
  }
  return dc.surface;
}

void QuantizeMono(Surface& s) {
  for (auto& px : s.pixels) {
    const unsigned r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    px = (r + g + b) >= 3 * 128 ? 0xFFFFFFFFu : 0xFF000000u;
  }
}

// The display lists of screen drawing (window, paint and memory DCs) are bounded: see
// SetDisplayListCap.
std::size_t& ListCap() {
  static std::size_t cap = 16384;
  return cap;
}

std::size_t& BitmapListCap() {
  static std::size_t cap = 1024;
  return cap;
}

bool IsScreenDrawing(DcKind kind) {
  return kind == DcKind::kWindow || kind == DcKind::kPaint || kind == DcKind::kMemory;
}

// True when the op paints every pixel of the surface opaquely: a solid fill or a plain copy
// whose rectangle and clip (one rectangle) both cover the whole surface.
bool CoversSurface(const Op& op, const Region& clip, POINT origin, const Surface& s) {
  const bool opaqueFill = op.kind == OpKind::kFillRect && op.brush.style == BS_SOLID;
  const bool plainCopy = op.kind == OpKind::kBlit && !op.mask &&
                         (op.rop == SRCCOPY || op.rop == WHITENESS || op.rop == BLACKNESS);
  if (!opaqueFill && !plainCopy) return false;
  auto covers = [&](const RECT& r) {
    return r.left + origin.x <= 0 && r.top + origin.y <= 0 && r.right + origin.x >= s.width &&
           r.bottom + origin.y >= s.height;
  };
  return covers(op.rect) && clip.Rects().size() == 1 && covers(clip.Rects()[0]);
}

// True for an opaque paint of its whole rectangle: a solid fill or a plain copy.
bool PaintsOpaquely(const Op& op) {
  return (op.kind == OpKind::kFillRect && op.brush.style == BS_SOLID) ||
         (op.kind == OpKind::kBlit && !op.mask &&
          (op.rop == SRCCOPY || op.rop == WHITENESS || op.rop == BLACKNESS));
}

RECT InSurface(const RECT& r, POINT origin) {
  return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The surface pixels an opaque paint certainly covers: its rectangle within its clip when that
// clip is one rectangle; empty otherwise.
RECT OpaquelyPainted(const Op& op) {
  if (!PaintsOpaquely(op) || !op.clipIsBox) return RECT{0, 0, 0, 0};
  return InSurface(RECT{std::max(op.rect.left, op.clipBox.left), std::max(op.rect.top, op.clipBox.top),
                        std::min(op.rect.right, op.clipBox.right),
                        std::min(op.rect.bottom, op.clipBox.bottom)},
                   op.surfaceOrigin);
}

// Two rectangles that share a whole edge (or overlap along it) as one: true and their union in
// *joined; false otherwise.
bool Join(const RECT& a, const RECT& b, RECT* joined) {
  if (a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom) return false;
  if (a.top == b.top && a.bottom == b.bottom && a.left <= b.right && b.left <= a.right) {
    *joined = RECT{std::min(a.left, b.left), a.top, std::max(a.right, b.right), a.bottom};
    return true;
  }
  if (a.left == b.left && a.right == b.right && a.top <= b.bottom && b.top <= a.bottom) {
    *joined = RECT{a.left, std::min(a.top, b.top), a.right, std::max(a.bottom, b.bottom)};
    return true;
  }
  return false;
}

// An opaque paint hides the earlier blits whose drawn area lies inside what it paints: their
// source copies are released. A paint that joins the opaque paint just before it along a whole
// edge (a bitmap copied in two pieces) counts as one paint of both. The walk back stops at an
// earlier paint of the same area (alone or joined likewise), which released what lay before it.
// Only paints of at least an eighth of the surface look back, so that the many small paints of a
// repaint (lines, grid columns, labels) cost nothing here.
void ReleaseHiddenSources(std::vector<Op>& log, const Op& op, const Region& clip, POINT origin,
                          const Surface& surface, bool memory) {
  if (!PaintsOpaquely(op) || clip.Rects().size() != 1) return;
  const RECT& c = clip.Rects()[0];
  RECT painted = InSurface(
      RECT{std::max(op.rect.left, c.left), std::max(op.rect.top, c.top),
           std::min(op.rect.right, c.right), std::min(op.rect.bottom, c.bottom)},
      origin);
  if (painted.left >= painted.right || painted.top >= painted.bottom) return;
  // The piece joined is part of this paint, not hidden by it: the walk starts before it.
  const bool joined = !log.empty() && Join(OpaquelyPainted(log.back()), painted, &painted);
  const long long area = static_cast<long long>(painted.right - painted.left) *
                         (painted.bottom - painted.top);
  if (area * 8 < static_cast<long long>(surface.width) * surface.height) return;
  RECT later{0, 0, 0, 0};  // what the op walked just before (the later one) painted opaquely
  // The walk looks at the newest kLookBack ops at most, fewer in a memory bitmap (whose copies
  // the source budget bounds anyway): a list whose paints never repeat an area (a ring buffer's
  // pieces) is not walked whole for every paint. Older copies are given up by the list's cap or
  // the budget.
  const std::ptrdiff_t kLookBack = memory ? 64 : 512;
  const auto stop = log.rend() - std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(log.size()) - kLookBack - 1);
  for (auto it = log.rbegin() + (joined ? 1 : 0); it < stop; ++it) {
    Op& earlier = *it;
    const RECT drawn = InSurface(
        RECT{std::max(earlier.rect.left, earlier.clipBox.left),
             std::max(earlier.rect.top, earlier.clipBox.top),
             std::min(earlier.rect.right, earlier.clipBox.right),
             std::min(earlier.rect.bottom, earlier.clipBox.bottom)},
        earlier.surfaceOrigin);
    const bool hidden = Inside(drawn, painted);
    if (hidden && (earlier.source || earlier.mask)) {
      earlier.source.reset();
      earlier.mask.reset();
    }
    // An earlier opaque paint of at least this area already released what lay before it.
    RECT same = hidden ? OpaquelyPainted(earlier) : RECT{0, 0, 0, 0};
    if (Inside(painted, same)) break;
    RECT pair{0, 0, 0, 0};
    if (Join(same, later, &pair) && Inside(painted, pair)) break;
    later = same;
  }
}

// The number of ops at the start of a memory bitmap's list that the newest op and the opaque
// paints just before it hide together, each joining the next along a whole edge (a bitmap copied
// in two pieces, a background filled in bands): they are dropped as a single covering paint
// would drop them. 0 when nothing is hidden.
std::size_t HiddenByLastPaints(const std::vector<Op>& log, const Surface& surface) {
  constexpr std::size_t kLookBack = 8;
  if (log.size() < 2) return 0;
  RECT covered = OpaquelyPainted(log.back());
  for (std::size_t k = 1; k < kLookBack && k < log.size(); ++k) {
    const std::size_t i = log.size() - 1 - k;
    if (!Join(OpaquelyPainted(log[i]), covered, &covered)) return 0;
    if (covered.left <= 0 && covered.top <= 0 && covered.right >= surface.width &&
        covered.bottom >= surface.height) {
      return i;
    }
  }
  return 0;
}

// The source copies of the blits recorded in offscreen bitmaps' lists, oldest first, with the
// bytes counted: beyond the budget the oldest give up their pixels (the ops stay recorded and
// replay as nothing). A bitmap's list is never needed to show what was blitted from it, since
// each blit onto another surface keeps its own copy.
struct KeptSources {
  std::deque<std::pair<std::weak_ptr<const Surface>, std::size_t>> copies;
  std::size_t bytes = 0;
  std::size_t budget = std::size_t{64} << 20;
};
KeptSources& BitmapSources() {
  static KeptSources kept;
  return kept;
}

void KeepBitmapSource(const std::shared_ptr<const Surface>& source) {
  KeptSources& kept = BitmapSources();
  // The bytes held: a copy may sit in a buffer larger than its pixels (draw.cpp's pool).
  const std::size_t size = source->pixels.capacity() * sizeof(std::uint32_t);
  kept.copies.emplace_back(source, size);
  kept.bytes += size;
  while (kept.bytes > kept.budget && !kept.copies.empty()) {
    auto [copy, bytes] = kept.copies.front();
    kept.copies.pop_front();
    kept.bytes -= bytes;
    if (auto alive = std::const_pointer_cast<Surface>(copy.lock())) {
      // Made by the blit for this op alone (Snapshot), so no one else reads it.
      alive->pixels = {};
      alive->width = alive->height = 0;
    }
  }
}

namespace {
OpObserver& Observer() {
  static OpObserver observer;
  return observer;
}
}  // namespace

void SetOpObserver(OpObserver observer) { Observer() = std::move(observer); }

void Emit(DcObject& dc, Op&& op) {
  SurfacePtr s = DcSurface(dc);
  const bool screen = IsScreenDrawing(dc.kind);
  op.surfaceOrigin = dc.origin;
  if (s) {
    const Region& clip = EffectiveClip(dc);
    Rasterize(op, *s, dc.origin, clip);
    if (s->mono) QuantizeMono(*s);
    // Everything drawn before in the bitmap is hidden now: an offscreen bitmap's list does not
    // grow with every repaint. (A window's surface is shared with its parent and children, whose
    // later partial repaints callers read together with what came before; the cap bounds it,
    // and hidden blits give up their source copies.)
    if (dc.kind == DcKind::kMemory && CoversSurface(op, clip, dc.origin, *s)) {
      dc.log->clear();
    } else if (screen) {
      ReleaseHiddenSources(*dc.log, op, clip, dc.origin, *s, dc.kind == DcKind::kMemory);
    }
  }
  if (Observer()) Observer()(op, dc.kind, s.get());
  const std::shared_ptr<const Surface> kept = dc.kind == DcKind::kMemory ? op.source : nullptr;
  dc.log->push_back(std::move(op));
  if (s && dc.kind == DcKind::kMemory) {
    const std::size_t hidden = HiddenByLastPaints(*dc.log, *s);
    if (hidden > 0) dc.log->erase(dc.log->begin(), dc.log->begin() + static_cast<std::ptrdiff_t>(hidden));
  }
  if (kept) KeepBitmapSource(kept);
  if (!screen) return;
  const std::size_t cap = ListCap();
  if (cap && dc.log->size() > cap + cap / 8) {
    dc.log->erase(dc.log->begin(), dc.log->end() - static_cast<std::ptrdiff_t>(cap));
  } else if (dc.kind == DcKind::kMemory && BitmapListCap() != 0 &&
             dc.log->size() > 2 * BitmapListCap()) {
    // A bitmap's list is cut back to its cap once it holds twice that: the ops kept are moved
    // down once per cap ops drawn, not once per few (a graph drawn point by point makes tens of
    // thousands of them a paint).
    dc.log->erase(dc.log->begin(), dc.log->end() - static_cast<std::ptrdiff_t>(BitmapListCap()));
  }
}

void SelectBitmapIntoDc(DcObject& dc, HBITMAP bmp) {
  BitmapObject* b = LookupBitmap(bmp);
  dc.st.bitmap = bmp;
  if (b) {
    dc.bounds = RECT{0, 0, b->surface->width, b->surface->height};
    dc.log = b->log;
  }
}

HDC CreateSurfaceDC(SurfacePtr surface, POINT origin, const RECT& clip, DcKind kind, void* owner,
                    std::shared_ptr<std::vector<Op>> log) {
  DcObject* dc = NewDc(kind == DcKind::kMemory ? DcKind::kWindow : kind);
  dc->surface = std::move(surface);
  dc->origin = origin;
  dc->bounds = clip;
  dc->owner = owner;
  if (log) dc->log = std::move(log);
  return reinterpret_cast<HDC>(dc);
}

void* GetDcOwner(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  return dc ? dc->owner : nullptr;
}
DcKind GetDcKind(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  return dc ? dc->kind : DcKind::kInformation;
}
SurfacePtr GetDcSurface(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  return dc ? DcSurface(*dc) : nullptr;
}
void SetDisplayListCap(std::size_t cap) { ListCap() = cap; }
void SetBitmapListCap(std::size_t cap) { BitmapListCap() = cap; }
void SetBitmapSourceBudget(std::size_t bytes) { BitmapSources().budget = bytes; }
std::size_t BitmapSourceBudget() { return BitmapSources().budget; }
std::size_t DisplayListCap() { return ListCap(); }

std::shared_ptr<std::vector<Op>> GetDisplayList(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  return dc ? dc->log : nullptr;
}
bool IsValidDc(HDC hdc) { return LookupDc(hdc) != nullptr; }

void SetSystemClip(HDC hdc, const std::vector<RECT>& rects) {
  DcObject* dc = LookupDc(hdc);
  if (dc) dc->systemClip = Region::FromRects(rects);
}

HDC CreatePreviewDC(SurfacePtr surface, const DeviceCaps& caps) {
  const RECT all{0, 0, surface ? surface->width : 0, surface ? surface->height : 0};
  HDC h = CreateSurfaceDC(std::move(surface), POINT{0, 0}, all, DcKind::kPreview);
  LookupDc(h)->caps = caps;
  return h;
}

}  // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC hdc) {
  DcObject* ref = hdc ? LookupDc(hdc) : nullptr;
  if (hdc && !ref) return nullptr;
  DcObject* dc = NewDc(DcKind::kMemory);
  if (ref) dc->caps = ref->caps;
  dc->defaultBitmap = CreateBitmap(1, 1, 1, 1, nullptr);
  SelectBitmapIntoDc(*dc, dc->defaultBitmap);
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (dc->defaultBitmap) DeleteObject(dc->defaultBitmap);
  Unregister(dc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  const int level = saved < 0 ? depth + saved + 1 : saved;
  if (saved == 0 || level < 1 || level > depth) return FALSE;
  const HBITMAP bmp = dc->st.bitmap;
  dc->st = dc->saved[level - 1];
  dc->saved.resize(level - 1);
  if (dc->kind == DcKind::kMemory && dc->st.bitmap != bmp) {
    // A bitmap deleted since the save cannot come back; keep the current one then.
    if (LookupBitmap(dc->st.bitmap))
      SelectBitmapIntoDc(*dc, dc->st.bitmap);
    else
      dc->st.bitmap = bmp;
  }
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return 0;
  const DeviceCaps& c = dc->caps;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return c.technology;
    case HORZSIZE:
      return c.horzSizeMm;
    case VERTSIZE:
      return c.vertSizeMm;
    case HORZRES:
      return c.horzRes;
    case VERTRES:
      return c.vertRes;
    case BITSPIXEL:
      return c.bitsPixel;  // the device's, whatever bitmap is selected
    case PLANES:
      return c.planes;
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      return 51;
    case LOGPIXELSX:
      return c.dpiX;
    case LOGPIXELSY:
      return c.dpiY;
    case COLORRES:
      return 24;
    case PHYSICALWIDTH:
      return c.physicalWidth;
    case PHYSICALHEIGHT:
      return c.physicalHeight;
    case PHYSICALOFFSETX:
      return c.physicalOffsetX;
    case PHYSICALOFFSETY:
      return c.physicalOffsetY;
    case VREFRESH:
      return 60;
    case SHADEBLENDCAPS:
      return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default:
      return 0;
  }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DcObject* dc = LookupDc(hdc);
  GdiObject* o = Lookup(obj);
  if (!dc || !o) return nullptr;
  switch (o->type) {
    case OBJ_PEN: {
      HGDIOBJ old = dc->st.pen;
      dc->st.pen = static_cast<HPEN>(obj);
      return old;
    }
    case OBJ_BRUSH: {
      HGDIOBJ old = dc->st.brush;
      dc->st.brush = static_cast<HBRUSH>(obj);
      return old;
    }
    case OBJ_FONT: {
      HGDIOBJ old = dc->st.font;
      dc->st.font = static_cast<HFONT>(obj);
      return old;
    }
    case OBJ_BITMAP: {
      if (dc->kind != DcKind::kMemory) return nullptr;
      const HBITMAP old = dc->st.bitmap;
      SelectBitmapIntoDc(*dc, static_cast<HBITMAP>(obj));
      return old;
    }
    case OBJ_REGION: {
      const int type = SelectClipRgn(hdc, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(type));
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->st.bitmap;
    default:
      return nullptr;
  }
}

BOOL GdiFlush() { return TRUE; }

// ---- Mapping -----------------------------------------------------------------------------------
#define DC_OR(fail)             \
  DcObject* dc = LookupDc(hdc); \
  if (!dc) return fail

int SetMapMode(HDC hdc, int mode) {
  DC_OR(0);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  const int old = dc->st.mapMode;
  dc->st.mapMode = mode;
  if (mode == MM_TEXT) {
    dc->st.wExt = SIZE{1, 1};
    dc->st.vExt = SIZE{1, 1};
  }
  return old;
}
int GetMapMode(HDC hdc) {
  DC_OR(0);
  return dc->st.mapMode;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.wOrg;
  dc->st.wOrg = POINT{x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, POINT* org) {
  DC_OR(FALSE);
  if (org) *org = dc->st.wOrg;
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.vOrg;
  dc->st.vOrg = POINT{x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* org) {
  DC_OR(FALSE);
  if (org) *org = dc->st.vOrg;
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.vOrg;
  dc->st.vOrg.x += dx;
  dc->st.vOrg.y += dy;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.wOrg;
  dc->st.wOrg.x += dx;
  dc->st.wOrg.y += dy;
  return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.wExt;
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  dc->st.wExt = SIZE{x, y};
  return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, SIZE* ext) {
  DC_OR(FALSE);
  if (ext) *ext = dc->st.wExt;
  return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.vExt;
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  dc->st.vExt = SIZE{x, y};
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* ext) {
  DC_OR(FALSE);
  if (ext) *ext = dc->st.vExt;
  return TRUE;
}
BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
  DC_OR(FALSE);
  for (int i = 0; pts && i < count; ++i) pts[i] = ToDevice(*dc, pts[i].x, pts[i].y);
  return TRUE;
}
BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
  DC_OR(FALSE);
  for (int i = 0; pts && i < count; ++i) pts[i] = ToLogical(*dc, pts[i].x, pts[i].y);
  return TRUE;
}

// ---- Simple state ------------------------------------------------------------------------------
#define SWAP_STATE(field, value, fail) \
  DC_OR(fail);                         \
  auto old = dc->st.field;             \
  dc->st.field = value;                \
  return old

COLORREF SetTextColor(HDC hdc, COLORREF c) { SWAP_STATE(text, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->st.text;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) { SWAP_STATE(bk, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->st.bk;
}
int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  SWAP_STATE(bkMode, mode, 0);
}
int GetBkMode(HDC hdc) {
  DC_OR(0);
  return dc->st.bkMode;
}
UINT SetTextAlign(HDC hdc, UINT align) { SWAP_STATE(align, align, GDI_ERROR); }
UINT GetTextAlign(HDC hdc) {
  DC_OR(GDI_ERROR);
  return dc->st.align;
}
int SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  SWAP_STATE(rop2, rop2, 0);
}
int GetROP2(HDC hdc) {
  DC_OR(0);
  return dc->st.rop2;
}
int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  SWAP_STATE(fillMode, mode, 0);
}
int GetPolyFillMode(HDC hdc) {
  DC_OR(0);
  return dc->st.fillMode;
}
int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  SWAP_STATE(stretch, mode, 0);
}
int GetStretchBltMode(HDC hdc) {
  DC_OR(0);
  return dc->st.stretch;
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) { SWAP_STATE(dcBrush, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetDCBrushColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->st.dcBrush;
}
COLORREF SetDCPenColor(HDC hdc, COLORREF c) { SWAP_STATE(dcPen, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetDCPenColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->st.dcPen;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.brushOrg;
  dc->st.brushOrg = POINT{x, y};
  return TRUE;
}
COLORREF GetNearestColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  if (dc->kind == DcKind::kMemory) {
    BitmapObject* b = LookupBitmap(dc->st.bitmap);
    if (b && b->bpp == 1) return MonoNearest(c);
  }
  return c & 0xFFFFFF;
}
int SetGraphicsMode(HDC hdc, int mode) {
  DC_OR(0);
  return mode == GM_COMPATIBLE || mode == GM_ADVANCED ? GM_COMPATIBLE : 0;
}
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = dc->st.pos;
  dc->st.pos = POINT{x, y};
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
  DC_OR(FALSE);
  if (pos) *pos = dc->st.pos;
  return TRUE;
}
int SetTextCharacterExtra(HDC hdc, int extra) { SWAP_STATE(charExtra, extra, 0x80000000); }

// ---- Clipping ----------------------------------------------------------------------------------
namespace {
int ClipType(const DcObject& dc) { return EffectiveClip(dc).Type(); }
Region CurrentClipOrAll(const DcObject& dc) { return dc.st.clip ? *dc.st.clip : Region(dc.bounds); }
}  // namespace

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DC_OR(ERROR);
  if (!rgn) {
    dc->st.clip.reset();
    return ClipType(*dc);
  }
  RegionObject* r = LookupRegion(rgn);
  if (!r) return ERROR;
  dc->st.clip = r->region;
  return ClipType(*dc);
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  DC_OR(ERROR);
  if (mode == RGN_COPY) return SelectClipRgn(hdc, rgn);
  RegionObject* r = LookupRegion(rgn);
  if (!r) return ERROR;
  dc->st.clip = Region::Combine(CurrentClipOrAll(*dc), r->region, mode);
  return ClipType(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC_OR(ERROR);
  const Region r(ToDevice(*dc, RECT{left, top, right, bottom}));
  dc->st.clip = CurrentClipOrAll(*dc).Intersect(r);
  return ClipType(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC_OR(ERROR);
  const Region r(ToDevice(*dc, RECT{left, top, right, bottom}));
  dc->st.clip = CurrentClipOrAll(*dc).Subtract(r);
  return ClipType(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  DC_OR(ERROR);
  if (dc->st.clip)
    dc->st.clip->Offset(LengthToDevice(*dc, dx, false) * (dx < 0 ? -1 : 1),
                        LengthToDevice(*dc, dy, true) * (dy < 0 ? -1 : 1));
  return ClipType(*dc);
}

int GetClipBox(HDC hdc, RECT* box) {
  DC_OR(ERROR);
  if (!box) return ERROR;
  const Region clip = EffectiveClip(*dc);
  const RECT b = clip.Box();
  const POINT a = ToLogical(*dc, b.left, b.top);
  const POINT c = ToLogical(*dc, b.right, b.bottom);
  *box = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  return clip.Type();
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  DC_OR(-1);
  RegionObject* r = LookupRegion(rgn);
  if (!r) return -1;
  if (!dc->st.clip) return 0;
  r->region = *dc->st.clip;
  return 1;
}

BOOL RectVisible(HDC hdc, const RECT* r) {
  DC_OR(FALSE);
  if (!r) return FALSE;
  return EffectiveClip(*dc).Intersects(ToDevice(*dc, *r)) ? TRUE : FALSE;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  DC_OR(FALSE);
  const POINT p = ToDevice(*dc, x, y);
  return EffectiveClip(*dc).Contains(p.x, p.y) ? TRUE : FALSE;
}
