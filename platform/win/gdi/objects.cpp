// objects.cpp — the live-object table, stock objects, pens, brushes, fonts, bitmaps and regions.
#include "platform/win/gdi/objects.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/win/kernel/last_error.h"

namespace gdi {
namespace {

// The register of live objects. A handle is simply the address of its object, so a handle is valid
// exactly while that address is in live. The mutex guards all the fields. The created counts only
// grow, whereas live shrinks in Unregister.
struct Table {
  std::mutex mutex;
  std::unordered_set<GdiObject*> live;
  size_t stockCount = 0;
  std::unordered_map<DWORD, size_t> created;  // by object type, stock objects included
};

Table& Objects() {
  static Table* table = new Table;  // lives for the process; handles may outlive static dtors
  return *table;
}

// Copies at most LF_FACESIZE - 1 characters and then terminates, so a longer name is cut to 31
// characters. The source must not be null.
void CopyFace(WCHAR* dst, const char16_t* src) {
  size_t i = 0;
  for (; src[i] && i + 1 < LF_FACESIZE; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Builds a stock object without registering it; GetStockObject does that next. An index with no
// case returns null. The stock flag is set once at the end, before Register reads it.
GdiObject* MakeStock(int index) {
  auto solidBrush = [](COLORREF c) {
    auto* b = new BrushObject;
    b->color = c;
    return b;
  };
  auto pen = [](DWORD style, COLORREF c) {
    auto* p = new PenObject;
    p->style = style;
    // Width 0 is the platform's way to ask for a one-pixel line whatever the mapping mode.
    p->width = 0;
    p->color = c;
    return p;
  };
  auto font = [](const LOGFONTW& lf) {
    auto* f = new FontObject;
    f->lf = lf;
    return f;
  };
  GdiObject* o = nullptr;
  switch (index) {
    case WHITE_BRUSH:
      o = solidBrush(RGB(255, 255, 255));
      break;
    case LTGRAY_BRUSH:
      o = solidBrush(RGB(192, 192, 192));
      break;
    case GRAY_BRUSH:
      o = solidBrush(RGB(128, 128, 128));
      break;
    case DKGRAY_BRUSH:
      o = solidBrush(RGB(64, 64, 64));
      break;
    case BLACK_BRUSH:
      o = solidBrush(RGB(0, 0, 0));
      break;
    case NULL_BRUSH: {
      auto* b = new BrushObject;
      b->style = BS_NULL;
      o = b;
      break;
    }
    case WHITE_PEN:
      o = pen(PS_SOLID, RGB(255, 255, 255));
      break;
    case BLACK_PEN:
      o = pen(PS_SOLID, 0);
      break;
    case NULL_PEN:
      o = pen(PS_NULL, 0);
      break;
    // The stock DC brush has no colour of its own: on this platform it takes the one set on the DC
    // it is used with. The flag marks it, as dcPen does for the pen below.
    case DC_BRUSH: {
      auto* b = new BrushObject;
      b->dcBrush = true;
      o = b;
      break;
    }
    case DC_PEN: {
      auto* p = pen(PS_SOLID, 0);
      p->dcPen = true;
      o = p;
      break;
    }
    case DEFAULT_GUI_FONT:
      o = font(DefaultGuiLogFont());
      break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case ANSI_VAR_FONT: {
      LOGFONTW lf{};
      lf.lfHeight = 16;
      lf.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      CopyFace(lf.lfFaceName, u"System");
      o = font(lf);
      break;
    }
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: {
      LOGFONTW lf{};
      lf.lfHeight = 16;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      CopyFace(lf.lfFaceName, u"Courier");
      o = font(lf);
      break;
    }
    default:
      return nullptr;
  }
  o->stock = true;
  return o;
}

}  // namespace

// Makes the handle valid and hands the object to the table, which keeps it until Unregister
// deletes it. The type and stock fields must already be set, because both are counted here.
void Register(GdiObject* obj) {
  Table& t = Objects();
  std::lock_guard lock(t.mutex);
  t.live.insert(obj);
  ++t.created[obj->type];
  if (obj->stock) ++t.stockCount;
}

namespace {
// Bumped whenever an object leaves the table: every thread's recent look-ups made before it are
// void (the handle may be gone, or its address reused by a new object).
std::atomic<std::uint64_t> g_removals{0};

// The last few handles a thread looked up (a drawing call looks up its DC, pen and brush, and
// the next call the same ones), so that most look-ups take neither the table's lock nor a hash.
struct RecentLookups {
  static constexpr int kSize = 4;
  // All ones differs from the starting value of g_removals, so the first look-up of a thread takes
  // the reset path and stamps the cache with the current count.
  std::uint64_t removals = ~std::uint64_t{0};
  const void* handles[kSize] = {};
  GdiObject* objects[kSize] = {};
  // Slot to fill next. The slots are used in a ring, so a fifth handle replaces the first.
  int next = 0;
};
thread_local RecentLookups t_recent;
}  // namespace

// Takes the object out of the table and deletes it, so the pointer must be live and is dead
// afterwards. The count is raised before the memory is freed: by the time the address can be
// reused, the look-ups remembered for it no longer match.
void Unregister(GdiObject* obj) {
  {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    t.live.erase(obj);
    g_removals.fetch_add(1, std::memory_order_acq_rel);
  }
  // Deleted after the lock is released. The mutex is not recursive, so a destructor that came back
  // to the table would otherwise hang.
  delete obj;
}

// Turns a handle into its object, or null if it is not live. The recent entries of the thread are
// tried first, and only a miss takes the lock.
GdiObject* Lookup(const void* handle) {
  if (!handle) return nullptr;
  RecentLookups& recent = t_recent;
  // Read before the search, so that a removal happening meanwhile shows up as a changed count and
  // the result is not remembered.
  const std::uint64_t removals = g_removals.load(std::memory_order_acquire);
  if (recent.removals == removals) {
    for (int i = 0; i < RecentLookups::kSize; ++i)
      if (recent.handles[i] == handle) return recent.objects[i];
  } else {
    // One removal anywhere voids all the slots, not only the one that held the removed handle.
    recent = RecentLookups{};
    recent.removals = removals;
  }
  Table& t = Objects();
  GdiObject* found = nullptr;
  {
    std::lock_guard lock(t.mutex);
    // The cast only makes a key for the set. The address is not dereferenced, so a stale or
    // made-up handle is just not found.
    auto it = t.live.find(static_cast<GdiObject*>(const_cast<void*>(handle)));
    if (it != t.live.end()) found = *it;
    // Only a live object is remembered, and only when nothing left the table meanwhile.
    if (found == nullptr || g_removals.load(std::memory_order_acquire) != removals) return found;
  }
  recent.handles[recent.next] = handle;
  recent.objects[recent.next] = found;
  recent.next = (recent.next + 1) % RecentLookups::kSize;
  return found;
}

// Puts a one-entry cache kept by the caller in front of Lookup. The count is read before Lookup
// runs, so the stored stamp may be too old but not too new: a removal in between costs one extra
// look-up and cannot keep a dead object.
GdiObject* LookupCached(ObjectCache& cache, const void* handle) {
  if (!handle) return nullptr;
  const std::uint64_t removals = g_removals.load(std::memory_order_acquire);
  if (cache.handle == handle && cache.removals == removals) return cache.object;
  GdiObject* found = Lookup(handle);
  // Only a live object is kept: an address no object holds may be taken by a new one without
  // anything leaving the table.
  if (found != nullptr) cache = ObjectCache{handle, found, removals};
  return found;
}

// Accepts the three DC types and returns null for other objects as well as for dead handles, so
// one null check is enough for callers before they read DC fields.
DcObject* LookupDc(HDC hdc) {
  GdiObject* o = Lookup(hdc);
  if (!o) return nullptr;
  if (o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == OBJ_ENHMETADC) {
    return static_cast<DcObject*>(o);
  }
  return nullptr;
}
PenObject* LookupPen(HGDIOBJ h) {
  GdiObject* o = Lookup(h);
  return (o && (o->type == OBJ_PEN || o->type == OBJ_EXTPEN)) ? static_cast<PenObject*>(o)
                                                              : nullptr;
}
BrushObject* LookupBrush(HGDIOBJ h) { return LookupAs<BrushObject>(h, OBJ_BRUSH); }
FontObject* LookupFont(HGDIOBJ h) { return LookupAs<FontObject>(h, OBJ_FONT); }
BitmapObject* LookupBitmap(HGDIOBJ h) { return LookupAs<BitmapObject>(h, OBJ_BITMAP); }
RegionObject* LookupRegion(HGDIOBJ h) { return LookupAs<RegionObject>(h, OBJ_REGION); }

// Walks the whole table under the lock, so the cost grows with the number of objects. DCs and
// metafiles share the table and are counted too; stock objects are left out.
size_t LiveObjectCount() {
  Table& t = Objects();
  std::lock_guard lock(t.mutex);
  size_t n = 0;
  for (GdiObject* o : t.live) {
    if (!o->stock) ++n;
  }
  return n;
}

// A running total that deletion does not lower: three brushes created and deleted still count as
// 3.
size_t CreatedObjectCount(DWORD type) {
  Table& t = Objects();
  std::lock_guard lock(t.mutex);
  const auto it = t.created.find(type);
  return it == t.created.end() ? 0 : it->second;
}

LOGFONTW DefaultGuiLogFont() {
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading, where the positive
  // 16 of the other stock fonts means the whole cell. At 96 dpi, 11 pixels are 11 * 72 / 96 = 8.25
  // points.
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  CopyFace(lf.lfFaceName, u"MS Shell Dlg");
  return lf;
}

SurfacePtr NewSurface(int w, int h, bool mono) {
  return std::make_shared<Surface>(w, h, mono ? 0xFF000000u : 0xFF000000u, mono);
}

}  // namespace gdi

using namespace gdi;

// Creates a stock object on first request and returns the same handle from then on. The mutex
// keeps two threads from building the same index twice. It is held while Register takes the table
// lock, so code holding the table lock must not call this.
HGDIOBJ GetStockObject(int index) {
  static std::mutex mutex;
  static GdiObject* stock[20] = {};
  if (index < 0 || index >= 20) return nullptr;
  std::lock_guard lock(mutex);
  if (!stock[index]) {
    stock[index] = MakeStock(index);
    if (stock[index]) Register(stock[index]);
  }
  return stock[index];
}

// DCs and metafiles are refused because they have deletion calls of their own. Stock objects
// report success but stay alive, so callers may delete whatever brush or pen they hold without
// asking where it came from.
BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = Lookup(obj);
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == OBJ_ENHMETADC ||
      o->type == OBJ_ENHMETAFILE) {
    return FALSE;
  }
  if (o->stock) return TRUE;
  Unregister(o);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  GdiObject* o = Lookup(obj);
  if (!o || o->type == 0x7F00) return 0;
  // Extended pens are stored under the type OBJ_PEN, and the flag tells them apart here.
  if (o->type == OBJ_PEN && static_cast<PenObject*>(o)->extended) return OBJ_EXTPEN;
  return o->type;
}

// With a null buffer it returns the size needed, otherwise the number of bytes written, or 0 for a
// dead handle, an unhandled type or too small a buffer. Fonts and extended pens may be copied in
// part; the other structures are copied whole or not at all.
int GetObjectW(HGDIOBJ obj, int size, void* out) {
  GdiObject* o = Lookup(obj);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_PEN: {
      auto* p = static_cast<PenObject*>(o);
      if (p->extended) {
        if (!out) return sizeof(EXTLOGPEN);
        // The buffer must reach at least up to the style entries. Beyond that point the copy is
        // cut to the size given.
        if (size < static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry))) return 0;
        EXTLOGPEN e{};
        e.elpPenStyle = p->style;
        e.elpWidth = static_cast<DWORD>(p->width);
        e.elpBrushStyle = BS_SOLID;
        e.elpColor = p->color;
        std::memcpy(out, &e, std::min<size_t>(size, sizeof e));
        return std::min<int>(size, sizeof e);
      }
      if (!out) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObject*>(o);
      if (!out) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      // A non-negative sysColor is a system colour index. It is resolved at the time of the query,
      // so the answer follows later changes of the system colours.
      LOGBRUSH lb{b->style, b->sysColor >= 0 ? GetSysColor(b->sysColor) : b->color,
                  static_cast<ULONG_PTR>(b->hatch)};
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case OBJ_FONT: {
      auto* f = static_cast<FontObject*>(o);
      if (!out) return sizeof(LOGFONTW);
      const int n = std::min<int>(size, sizeof(LOGFONTW));
      if (n <= 0) return 0;
      std::memcpy(out, &f->lf, n);
      return n;
    }
    case OBJ_BITMAP: {
      auto* b = static_cast<BitmapObject*>(o);
      Surface& s = *b->surface;
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = s.width;
      bm.bmHeight = s.height;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b->bpp);
      // Monochrome rows are padded to 16 bits: 17 pixels need (32 / 16) * 2 = 4 bytes. The other
      // bitmaps report four bytes per pixel.
      bm.bmWidthBytes = b->bpp == 1 ? ((s.width + 15) / 16) * 2 : s.width * 4;
      bm.bmBits = b->dib ? s.pixels.data() : nullptr;
      if (!out) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
      // A DIB section queried with a buffer too small for DIBSECTION falls through to the plain
      // BITMAP below.
      if (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = s.width;
        // A negative height in the header means that the first row in memory is the top one.
        ds.dsBmih.biHeight = -s.height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = 32;
        std::memcpy(out, &ds, sizeof ds);
        return sizeof ds;
      }
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      std::memcpy(out, &bm, sizeof bm);
      return sizeof bm;
    }
    default:
      return 0;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto* p = new PenObject;
  p->style = static_cast<DWORD>(style) & PS_STYLE_MASK;
  // Style values above PS_INSIDEFRAME are not valid for this call and fall back to solid instead
  // of failing.
  if (p->style > PS_INSIDEFRAME) p->style = PS_SOLID;
  p->width = std::max(0, width);
  // Styled pens wider than one pixel draw solid, as the platform's cosmetic pens do.
  if (p->width > 1 && (p->style >= PS_DASH && p->style <= PS_DASHDOTDOT)) p->style = PS_SOLID;
  p->color = color & 0xFFFFFF;
  Register(p);
  return reinterpret_cast<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  // Only x of the width point is used; y has no meaning in a LOGPEN.
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles) {
  (void)styles;
  if (!brush) {
    SetLastError(87);  // ERROR_INVALID_PARAMETER
    return nullptr;
  }
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  const DWORD dash = style & PS_STYLE_MASK;
  // Cosmetic pens are one pixel wide; PS_ALTERNATE exists only for them.
  if ((!geometric && width != 1) || (geometric && dash == PS_ALTERNATE) ||
      (dash == PS_USERSTYLE && styleCount == 0)) {
    SetLastError(87);
    return nullptr;
  }
  auto* p = new PenObject;
  p->extended = true;
  p->style = style;
  p->width = static_cast<int>(width);
  p->color = brush->lbStyle == BS_NULL ? 0 : (brush->lbColor & 0xFFFFFF);
  // A null brush makes the pen invisible. Only the style bits are replaced, so the type, cap and
  // join bits stay as the caller gave them.
  if (brush->lbStyle == BS_NULL) p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
  Register(p);
  return reinterpret_cast<HPEN>(p);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new BrushObject;
  b->color = color & 0xFFFFFF;
  Register(b);
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto* b = new BrushObject;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  Register(b);
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  BitmapObject* bmp = LookupBitmap(bitmap);
  if (!bmp) return nullptr;
  auto* b = new BrushObject;
  b->style = BS_PATTERN;
  // The brush gets its own copy of the pixels, so drawing into the bitmap or deleting it later
  // leaves the brush unchanged.
  b->pattern = std::make_shared<Surface>(*bmp->surface);
  Register(b);
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
      // For this style lbHatch carries a bitmap handle instead of a hatch index.
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_NULL: {
      auto* b = new BrushObject;
      b->style = BS_NULL;
      Register(b);
      return reinterpret_cast<HBRUSH>(b);
    }
    default:
      return nullptr;
  }
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto* f = new FontObject;
  f->lf = *lf;
  // The array of the caller may be filled to the end without a terminator. Forcing the last
  // character to zero bounds later reads of the name.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  Register(f);
  return reinterpret_cast<HFONT>(f);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) CopyFace(lf.lfFaceName, face);
  return CreateFontIndirectW(&lf);
}

// ---- Bitmaps -----------------------------------------------------------------------------------
namespace {
// Bitmaps beyond this many pixels are refused (the platform fails such allocations too).
constexpr long long kMaxBitmapPixels = 1LL << 28;

// Shared creation path of the bitmap calls. The product is formed in 64 bits: 65536 x 65536 would
// wrap to 0 in 32 bits and pass the test. The limit itself is allowed, so 16384 x 16384 still
// succeeds.
HBITMAP NewBitmap(int w, int h, int bpp, bool dib) {
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxBitmapPixels) {
    SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
    return nullptr;
  }
  auto* b = new BitmapObject;
  b->bpp = bpp;
  b->dib = dib;
  b->surface = NewSurface(w, h, bpp == 1);
  Register(b);
  return reinterpret_cast<HBITMAP>(b);
}
}  // namespace

namespace gdi {
HBITMAP CreateBitmapFromSurface(const Surface& s) {
  HBITMAP h = NewBitmap(s.width, s.height, s.mono ? 1 : 32, false);
  if (h) *LookupBitmap(h)->surface = s;
  return h;
}
std::shared_ptr<std::vector<Op>> GetBitmapDisplayList(HBITMAP bmp) {
  BitmapObject* b = LookupBitmap(bmp);
  return b ? b->log : nullptr;
}
// The shared pointer keeps the pixels alive for the caller even after the bitmap has been deleted.
SurfacePtr GetBitmapSurface(HBITMAP bmp) {
  BitmapObject* b = LookupBitmap(bmp);
  return b ? b->surface : nullptr;
}

namespace {
struct Failures {
  int count = 0;
  DWORD error = 0;
};
Failures& FailureOf(FailingCall call) {
  static Failures table[2];
  return table[call == FailingCall::kCreateCompatibleBitmap ? 0 : 1];
}
}  // namespace

// Replaces what was set before for that call; a count of zero or less switches the failures off.
void FailNextCalls(FailingCall call, int count, DWORD error) {
  FailureOf(call) = {count < 0 ? 0 : count, error};
}

// Uses up one failure and sets its error code. After a count of 2, two calls fail and the third
// goes through. The caller must then return its own failure value.
bool ShouldFail(FailingCall call) {
  Failures& f = FailureOf(call);
  if (f.count <= 0) return false;
  --f.count;
  SetLastError(f.error);
  return true;
}
}  // namespace gdi

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (gdi::ShouldFail(gdi::FailingCall::kCreateCompatibleBitmap)) return nullptr;
  DcObject* dc = LookupDc(hdc);
  if (!dc) return nullptr;
  bool mono = false;
  // A memory DC hands on the format of its selected bitmap, so one that holds a monochrome bitmap
  // yields another monochrome bitmap.
  if (dc->kind == DcKind::kMemory) {
    BitmapObject* cur = LookupBitmap(dc->st.bitmap);
    mono = cur && cur->bpp == 1;
  }
  // A zero-sized request gives the 1 x 1 monochrome bitmap, as the platform does.
  if (width == 0 || height == 0) return NewBitmap(1, 1, 1, false);
  return NewBitmap(width, height, mono ? 1 : 32, false);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Every colour depth is kept as 32 bpp; initial bits are read for 1, 24 and 32 bpp.
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 &&
                      bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    SetLastError(87);
    return nullptr;
  }
  const int bpp = bitsPerPixel == 1 ? 1 : 32;
  HBITMAP h = NewBitmap(width, height, bpp, false);
  if (!h || !bits) return h;
  Surface& s = *LookupBitmap(h)->surface;
  const auto* bytes = static_cast<const BYTE*>(bits);
  if (bpp == 1) {
    const int rowBytes = ((width + 15) / 16) * 2;  // word-aligned rows
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
        // A set bit is white.
        const bool white = (bytes[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        s.At(x, y) = white ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
  } else if (bitsPerPixel == 32) {
    for (int i = 0; i < width * height; ++i) {
      // The bytes come in the order blue, green, red. The fourth is ignored and alpha is set to
      // opaque.
      s.pixels[i] = Argb(255, bytes[i * 4 + 2], bytes[i * 4 + 1], bytes[i * 4]);
    }
  } else if (bitsPerPixel == 24) {
    const int rowBytes = ((width * 3 + 3) / 4) * 4;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const BYTE* p = bytes + y * rowBytes + x * 3;
        s.At(x, y) = Argb(255, p[2], p[1], p[0]);
      }
    }
  }
  return h;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)hdc;
  (void)usage;
  (void)section;
  (void)offset;
  // Cleared before the checks, so a failed call leaves the caller with null and not an old
  // pointer.
  if (bits) *bits = nullptr;
  if (!bmi || bmi->bmiHeader.biBitCount != 32 || bmi->bmiHeader.biWidth <= 0 ||
      bmi->bmiHeader.biHeight == 0) {
    SetLastError(87);
    return nullptr;
  }
  const int h = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
  HBITMAP bmp = NewBitmap(bmi->bmiHeader.biWidth, h, 32, true);
  if (!bmp) return nullptr;
  Surface& s = *LookupBitmap(bmp)->surface;
  std::fill(s.pixels.begin(), s.pixels.end(), 0u);  // DIB sections start zeroed
  // The caller writes straight into the vector of the surface. Nothing may resize that vector
  // while the bitmap lives, or this pointer would dangle.
  if (bits) *bits = s.pixels.data();
  return bmp;
}

// Copies as many bytes as fit and returns that number. A 10 x 4 monochrome bitmap has 2 bytes per
// row and 8 in all, so a size of 5 stops in the middle of the third row.
LONG GetBitmapBits(HBITMAP bmp, LONG size, void* out) {
  BitmapObject* b = LookupBitmap(bmp);
  if (!b || !out || size <= 0) return 0;
  const Surface& s = *b->surface;
  auto* bytes = static_cast<BYTE*>(out);
  if (b->bpp == 1) {
    const int rowBytes = ((s.width + 15) / 16) * 2;
    const LONG total = std::min<LONG>(size, rowBytes * s.height);
    // The bits are set one at a time with OR below, so the buffer must start at zero.
    std::memset(bytes, 0, total);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const LONG idx = y * rowBytes + x / 8;
        if (idx < total && (s.At(x, y) & 0xFFFFFF) != 0) bytes[idx] |= BYTE(0x80 >> (x % 8));
      }
    }
    return total;
  }
  const LONG total = std::min<LONG>(size, s.width * s.height * 4);
  std::memcpy(bytes, s.pixels.data(), total);
  return total;
}

// ---- Regions -----------------------------------------------------------------------------------
namespace {
HRGN NewRegion(Region r) {
  auto* o = new RegionObject;
  o->region = std::move(r);
  Register(o);
  return reinterpret_cast<HRGN>(o);
}
// Puts the corners in order, so callers may give them either way round: (10, 5, 2, 8) becomes 2,
// 5, 10, 8.
RECT Normal(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region(Normal(left, top, right, bottom)));
}
HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseW, int ellipseH) {
  return NewRegion(Region::RoundRect(Normal(left, top, right, bottom), ellipseW, ellipseH));
}
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region::Ellipse(Normal(left, top, right, bottom)));
}
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  if (!pts || count < 2) return nullptr;
  return NewRegion(Region::Polygon(std::vector<POINT>(pts, pts + count), {count}, fillMode));
}
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polygons, int fillMode) {
  if (!pts || !counts || polygons <= 0) return nullptr;
  size_t total = 0;
  std::vector<int> c;
  for (int i = 0; i < polygons; ++i) {
    // One negative count rejects the whole call before the points are read. The caller must supply
    // as many points as the counts add up to.
    if (counts[i] < 0) return nullptr;
    total += static_cast<size_t>(counts[i]);
    c.push_back(counts[i]);
  }
  return NewRegion(Region::Polygon(std::vector<POINT>(pts, pts + total), c, fillMode));
}
// Stores the combination in dest, which must already exist, and returns its type, or ERROR when a
// handle or the mode is invalid. The result is computed before it is assigned, so dest may also be
// a source.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  RegionObject* d = LookupRegion(dest);
  RegionObject* ra = LookupRegion(a);
  // RGN_COPY ignores the second source. Using the first one twice lets a null b through the check
  // below.
  RegionObject* rb = mode == RGN_COPY ? ra : LookupRegion(b);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  d->region = Region::Combine(ra->region, rb->region, mode);
  return d->region.Type();
}
BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = LookupRegion(a);
  RegionObject* rb = LookupRegion(b);
  // ERROR is 0, the same as FALSE, so a bad handle reads as "not equal".
  if (!ra || !rb) return ERROR;
  return ra->region == rb->region ? TRUE : FALSE;
}
int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObject* r = LookupRegion(rgn);
  if (!r) return ERROR;
  r->region.Offset(dx, dy);
  return r->region.Type();
}
int GetRgnBox(HRGN rgn, RECT* box) {
  RegionObject* r = LookupRegion(rgn);
  if (!r || !box) return ERROR;
  *box = r->region.Box();
  return r->region.Type();
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObject* r = LookupRegion(rgn);
  return r && r->region.Contains(x, y) ? TRUE : FALSE;
}
BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  RegionObject* r = LookupRegion(rgn);
  return r && rc && r->region.Intersects(Normal(rc->left, rc->top, rc->right, rc->bottom)) ? TRUE
                                                                                           : FALSE;
}
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  RegionObject* r = LookupRegion(rgn);
  if (!r) return FALSE;
  // Replaces the area behind an existing handle, so code that holds the handle sees the new
  // rectangle.
  r->region = Region(Normal(left, top, right, bottom));
  return TRUE;
}
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data) {
  RegionObject* r = LookupRegion(rgn);
  if (!r) return 0;
  const auto& rects = r->region.Rects();
  // Callers ask twice, first with null data for this size and then with a buffer. Three rectangles
  // need 32 + 3 * 16 = 80 bytes.
  const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!data) return needed;
  if (size < needed) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = 1;  // RDH_RECTANGLES
  data->rdh.nCount = static_cast<DWORD>(rects.size());
  data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  data->rdh.rcBound = r->region.Box();
  if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return needed;
}

// Computes number * numerator / denominator with a 64-bit product, which two ints cannot overflow.
// A zero denominator or a result outside int gives -1, which can also be a genuine result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long p = static_cast<long long>(number) * numerator;
  long long q = p / denominator;
  const long long rem = p % denominator;
  // Round half away from zero.
  if (rem != 0 && 2 * (rem < 0 ? -rem : rem) >= (denominator < 0 ? -denominator : denominator)) {
    // The direction comes from the signs of the operands because q may already be 0: for -1 * 1 /
    // 2, q is 0 and the remainder -1, and the result must be -1. Likewise 7 / 2 gives 4 and -7 / 2
    // gives -4.
    q += ((p < 0) != (denominator < 0)) ? -1 : 1;
  }
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
