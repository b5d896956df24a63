// objects.h — the library's object model behind the handles: GDI objects, device contexts and
// their state, the live-object table, and the internal entry points the drawing files share.
// Not for use outside platform/win/gdi (use wingdi.h and gdi.h).
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/region.h"

namespace gdi {

struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  DWORD type;
  bool stock = false;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  DWORD style = PS_SOLID;
  int width = 0;  // logical units
  COLORREF color = 0;
  bool extended = false;
  bool dcPen = false;  // DC_PEN: colour from the DC
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  SurfacePtr pattern;  // BS_PATTERN (mono patterns expand with the DC's colours)
  bool dcBrush = false;
  int sysColor = -1;  // a system-colour brush follows the table
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONTW lf{};
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  SurfacePtr surface;
  int bpp = 32;
  bool dib = false;
  std::shared_ptr<std::vector<Op>> log = std::make_shared<std::vector<Op>>();
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  Region region;
};

struct IconObject : GdiObject {
  IconObject() : GdiObject(0x7F00) {}
  SurfacePtr color;  // ARGB, may be null for monochrome icons
  SurfacePtr mask;   // mono AND mask (height doubled when color is null)
  bool hasAlpha = false;
  bool isIcon = true;
  int hotX = 0, hotY = 0;
  int Width() const { return mask ? mask->width : (color ? color->width : 0); }
  int Height() const {
    if (color) return color->height;
    return mask ? mask->height / 2 : 0;
  }
};

struct MetafileObject : GdiObject {
  MetafileObject() : GdiObject(OBJ_ENHMETAFILE) {}
  EnhMetaFile emf;
};

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  int stretch = BLACKONWHITE;
  int mapMode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
  std::optional<Region> clip;  // device space
  COLORREF dcBrush = 0xFFFFFF, dcPen = 0;
  POINT brushOrg{0, 0};
  POINT pos{0, 0};  // logical
  int charExtra = 0;
};

// The object a DC's selected handle stood for when last looked up, kept while no object has left
// the table since (a drawing call resolves the DC's pen, brush and bitmap every time).
struct ObjectCache {
  const void* handle = nullptr;
  GdiObject* object = nullptr;
  std::uint64_t removals = 0;
};

// The effective clip last worked out for a DC, with what it was made from: drawing calls come
// many at a time under one clip, so it is compared (a few rectangles) rather than rebuilt.
struct ClipCache {
  bool valid = false;
  RECT bounds{0, 0, 0, 0};
  std::optional<Region> systemClip, clip;
  Region effective;
  bool oneRect = true;  // effective is one rectangle or empty
};

struct DcObject : GdiObject {
  DcObject() : GdiObject(OBJ_DC) {}
  DcKind kind = DcKind::kWindow;
  DcState st;
  std::vector<DcState> saved;
  SurfacePtr surface;
  POINT origin{0, 0};
  RECT bounds{0, 0, 0, 0};  // device space visible area
  std::optional<Region> systemClip;
  std::shared_ptr<std::vector<Op>> log = std::make_shared<std::vector<Op>>();
  void* owner = nullptr;
  DeviceCaps caps;
  HBITMAP defaultBitmap = nullptr;
  // Metafile recording.
  RECT frame{0, 0, 0, 0};
  bool hasFrame = false;
  std::u16string description, file;
  // Printing.
  PrinterSettings printer;
  std::vector<PrintedPage> pages;
  bool inDoc = false, inPage = false;
  std::u16string docName;
  mutable ClipCache clipCache;
  mutable ObjectCache penCache, brushCache, bitmapCache;
};

// ---- Live-object table -------------------------------------------------------------------------
void Register(GdiObject* obj);    // takes ownership
void Unregister(GdiObject* obj);  // deletes
GdiObject* Lookup(const void* handle);
template <typename T>
T* LookupAs(const void* handle, DWORD type) {
  GdiObject* o = Lookup(handle);
  return (o && o->type == type) ? static_cast<T*>(o) : nullptr;
}
// Lookup through a cache of one handle (see ObjectCache).
GdiObject* LookupCached(ObjectCache& cache, const void* handle);
DcObject* LookupDc(HDC hdc);
PenObject* LookupPen(HGDIOBJ h);
BrushObject* LookupBrush(HGDIOBJ h);
FontObject* LookupFont(HGDIOBJ h);
BitmapObject* LookupBitmap(HGDIOBJ h);
RegionObject* LookupRegion(HGDIOBJ h);
IconObject* LookupIcon(HICON h);

// ---- Shared internals --------------------------------------------------------------------------
// Coordinates.
POINT ToDevice(const DcObject& dc, int x, int y);
RECT ToDevice(const DcObject& dc, const RECT& r);  // normalised (left <= right)
POINT ToLogical(const DcObject& dc, int x, int y);
int LengthToDevice(const DcObject& dc, int len, bool vertical);
// Resolved state.
PenState ResolvePen(const DcObject& dc);
BrushState ResolveBrush(const DcObject& dc, HBRUSH brush);
FontState ResolveDcFont(const DcObject& dc);
// The effective clip of the DC in device space (bounds ∩ system clip ∩ clip). The reference is
// the DC's own cache: valid until the DC's clip, bounds or system clip change.
const Region& EffectiveClip(const DcObject& dc);
// A new op carrying the DC's current state and clip.
Op MakeOp(const DcObject& dc, OpKind kind, const char* label);
// Appends the op to the DC's list and rasterises it into the DC's surface (or printer page).
void Emit(DcObject& dc, Op&& op);
// Rasterises an op into a surface; `origin` maps device space to surface pixels; `clip` is device
// space.
void Rasterize(const Op& op, Surface& s, POINT origin, const Region& clip);
// Draws an op with Cairo on any context (vector output) where the raster draws it: user space is
// the surface's pixels (the op's device space at its surface origin), cut by its effective clip.
void PaintVector(cairo_t* cr, const Op& op);
// A new Cairo image surface holding a copy of `s` (the caller destroys it). Throws std::bad_alloc
// when Cairo cannot make the surface (under an address-space limit it hands back an error surface
// without pixels).
cairo_surface_t* CopyToCairo(const Surface& s);
// The colour of a brush at a device pixel (solid colour, hatch or pattern).
std::uint32_t BrushPixel(const BrushState& b, COLORREF bk, int bkMode, int x, int y);
// Applies a ternary ROP's truth-table byte to one 32-bit pixel triple.
std::uint32_t Rop3(BYTE table, std::uint32_t p, std::uint32_t s, std::uint32_t d);
std::uint32_t Rop2Pixel(int rop2, std::uint32_t pen, std::uint32_t d);
COLORREF MonoNearest(COLORREF c);

// Text.
struct FontMetrics {
  int ascent = 0, descent = 0, internalLeading = 0, aveCharWidth = 0, maxCharWidth = 0;
};
FontMetrics MeasureFont(const FontState& f);
int GlyphAdvance(const FontState& f, char16_t ch);
cairo_font_face_t* RenderFace(const std::string& file);  // owned by the font cache
unsigned GlyphIndex(const std::string& file, char16_t ch);
// Text drawing shared by ExtTextOut and DrawText (logical x, y, clip rect in logical units).
bool TextOutInternal(DcObject& dc, int x, int y, UINT options, const RECT* rect,
                     const std::u16string& text, const INT* dx, const char* label);
SIZE TextExtent(const DcObject& dc, const std::u16string& text);  // logical units

// Surfaces of bitmaps and DCs.
SurfacePtr NewSurface(int w, int h, bool mono);
void SelectBitmapIntoDc(DcObject& dc, HBITMAP bmp);
SurfacePtr DcSurface(const DcObject& dc);
void QuantizeMono(Surface& s);

}  // namespace gdi
