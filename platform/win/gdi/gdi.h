// gdi.h — the stand-in's own interface to its drawing half: pixel surfaces, device contexts over
// them, the display list every DC records, metafile and printer extras, and test helpers.
//
// Pixels are Cairo ARGB32: one uint32 per pixel, premultiplied alpha, 0xAARRGGBB in native
// order, rows top-down, `stride` bytes apart. A window surface is opaque (alpha 255).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"

namespace gdi {

class Region;

// A number no surface made before in the process has (see Surface::serial).
std::uint64_t NextSurfaceSerial();

// A premultiplied ARGB32 pixel buffer. `mono` marks a 1 bpp bitmap: its pixels are only ever
// opaque black (bit 0) or opaque white (bit 1).
struct Surface {
  int width = 0;
  int height = 0;
  bool mono = false;
  std::vector<std::uint32_t> pixels;  // width * height, row-major, top-down
  // Tells this surface from one made later at the same address, once this one is gone: an
  // observer of drawing calls that keeps what each surface shows keys it by address and serial.
  std::uint64_t serial = NextSurfaceSerial();

  Surface() = default;
  Surface(int w, int h, std::uint32_t fill = 0xFFFFFFFF, bool monochrome = false);
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  std::uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  int Stride() const { return width * 4; }
  // The colour of a pixel as COLORREF, un-premultiplied (alpha dropped).
  COLORREF ColorAt(int x, int y) const;
};
using SurfacePtr = std::shared_ptr<Surface>;

// ARGB pixel helpers.
constexpr std::uint32_t Argb(BYTE a, BYTE r, BYTE g, BYTE b) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}
constexpr std::uint32_t OpaqueFromColorref(COLORREF c) {
  return Argb(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

// ---- Display list ------------------------------------------------------------------------------
enum class OpKind {
  kMarker,      // a higher-level call (DrawText, DrawEdge, DrawFrameControl, …): label + rect
  kPixel,       // SetPixel: points[0], colour in pen.color
  kPolyline,    // Polyline/LineTo/PolyPolyline: points split by counts; LineTo omits the end
  kPolygon,     // Polygon/PolyPolygon: points split by counts, filled with the brush
  kRectangle,   // Rectangle: rect, pen frame + brush interior
  kRoundRect,   // RoundRect: rect + corner (ellipse) size in size
  kEllipse,     // Ellipse: rect
  kFillRect,    // a brush fill of rect (FillRect, PatBlt, ETO_OPAQUE backgrounds)
  kFillRegion,  // FillRgn/PaintRgn/InvertRgn: region rectangles in rects
  kText,        // TextOut/ExtTextOut: reference point, text, per-character advances
  kBlit,        // BitBlt/StretchBlt/PatBlt with a ternary ROP: rect (dest), source snapshot
  kTransparentBlt,
  kAlphaBlend,
  kGradient,  // GradientFill rectangles: rect + two colours
};
const char* OpKindName(OpKind kind);

struct PenState {
  DWORD style = PS_SOLID;  // full style word (type, end cap, join, dash style)
  int width = 0;           // device pixels; 0 and 1 draw one-pixel cosmetic lines
  COLORREF color = 0;
  int Dash() const { return static_cast<int>(style & PS_STYLE_MASK); }
  bool Null() const { return Dash() == PS_NULL; }
};
struct BrushState {
  UINT style = BS_SOLID;  // BS_NULL draws nothing
  COLORREF color = 0xFFFFFF;
  int hatch = 0;
  std::shared_ptr<const Surface> pattern;  // BS_PATTERN: expanded to colour at record time
  POINT origin{0, 0};
  bool Null() const { return style == BS_NULL; }
};
struct FontState {
  std::u16string face;  // the face asked for
  std::string file;     // the font file it maps to
  int emHeight = 13;    // device pixels
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  int escapement = 0;  // tenths of a degree
  int ascent = 0, descent = 0;
};

struct Op {
  OpKind kind = OpKind::kMarker;
  std::string label;          // the call that made it ("LineTo", "ExtTextOut", "DrawText" …)
  std::vector<POINT> points;  // device space
  std::vector<int> counts;    // polyline / polygon sizes
  RECT rect{0, 0, 0, 0};      // device space
  SIZE size{0, 0};            // round-rect corners
  std::u16string text;
  std::vector<int> advances;  // device pixels per character of text
  UINT options = 0;           // ETO_* for text, DT_* for DrawText markers, flags of markers
  PenState pen;
  BrushState brush;
  FontState font;
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  DWORD rop = SRCCOPY;  // blits
  int stretchMode = BLACKONWHITE;
  std::shared_ptr<const Surface> source;  // blits: the source rectangle, already in colour
  // MaskBlt: the mask's rectangle (white = 1: `rop` applies; black = 0: `ropBack`), or null.
  std::shared_ptr<const Surface> mask;
  DWORD ropBack = 0;
  COLORREF key = 0;  // TransparentBlt
  BLENDFUNCTION blend{0, 0, 255, 0};
  COLORREF color2 = 0;  // gradient end colour (start colour in brush.color)
  BYTE alpha1 = 255, alpha2 = 255;
  bool vertical = false;     // gradient direction
  std::vector<RECT> rects;   // kFillRegion rectangles
  bool clipped = false;      // a clip applies (clip rectangles in clip)
  std::vector<RECT> clip;    // device space; meaningful when clipped
  RECT clipBox{0, 0, 0, 0};  // bounding box of the effective clip
  bool clipIsBox = true;     // the effective clip is clipBox itself (one rectangle or none)
  std::vector<RECT> clipRects;  // the effective clip's rectangles when it is not clipBox itself
  POINT surfaceOrigin{0, 0};  // the drawing DC's device (0, 0) in its surface
  // BitBlt and StretchBlt: the surface copied from and the rectangle copied, in its pixels (for
  // tests that follow what was drawn through offscreen buffers); null otherwise.
  const Surface* sourceSurface = nullptr;
  RECT sourceRect{0, 0, 0, 0};
};

// Filters a display list. Rects are compared in device space.
class DrawLog {
 public:
  explicit DrawLog(const std::vector<Op>& ops) : ops_(&ops) {}
  std::vector<const Op*> OfKind(OpKind kind) const;
  std::vector<const Op*> Labelled(const std::string& label) const;
  std::vector<const Op*> Texts() const;                  // kText ops
  std::vector<const Op*> Inside(const RECT& r) const;    // ops whose rect lies inside r
  const Op* FindText(const std::u16string& text) const;  // first kText op with exactly this text
  std::u16string AllText(const std::u16string& separator = u"|") const;
  size_t size() const { return ops_->size(); }

 private:
  const std::vector<Op>* ops_;
};

// ---- Device contexts over surfaces -------------------------------------------------------------
enum class DcKind { kWindow, kPaint, kMemory, kMetafile, kPrinter, kPreview, kInformation };

struct DeviceCaps {
  int technology = DT_RASDISPLAY;
  int dpiX = 96, dpiY = 96;
  int horzRes = 1920, vertRes = 1080;  // pixels
  int horzSizeMm = 508, vertSizeMm = 286;
  int bitsPixel = 32, planes = 1;
  int physicalWidth = 0, physicalHeight = 0, physicalOffsetX = 0, physicalOffsetY = 0;
};
// The screen's caps (a settable record; dpi and resolution are read by screen DCs when created).
DeviceCaps& ScreenCaps();

// A DC drawing into `surface` (nullable: record only). Device point (0,0) is surface pixel
// `origin`; drawing is limited to `clip` (device space, e.g. the window's client rectangle at 0,0).
// `owner` is an opaque tag the window manager uses (WindowFromDC). Free with DeleteDC.
HDC CreateSurfaceDC(SurfacePtr surface, POINT origin, const RECT& clip, DcKind kind,
                    void* owner = nullptr, std::shared_ptr<std::vector<Op>> log = nullptr);
void* GetDcOwner(HDC hdc);
DcKind GetDcKind(HDC hdc);
SurfacePtr GetDcSurface(HDC hdc);  // the bitmap's surface for memory DCs
// The list every op of this DC is appended to (shared with the surface's other DCs when passed to
// CreateSurfaceDC). Never null for a valid DC.
std::shared_ptr<std::vector<Op>> GetDisplayList(HDC hdc);
// The display lists of screen drawing (window, paint and memory DCs, so also a bitmap's list and
// a top-level window's list) are bounded, so that memory does not grow with every repaint: in a
// memory DC an op that paints the whole bitmap opaquely (a solid fill or a SRCCOPY, WHITENESS or
// BLACKNESS blit whose rectangle and one-rectangle clip cover it), or that does so together with
// the opaque paints just before it, each sharing a whole edge with the next (a bitmap copied in
// two pieces), drops the ops before them, and a list longer
// than cap + cap / 8 keeps its newest cap ops. 0: no cap; 16384 by default. In every screen list
// an opaque paint (the same solid fills and plain copies; joined with the opaque paint just
// before it when the two share a whole edge) of at least an eighth of the surface that hides an
// earlier blit's whole drawn area releases that blit's copy of its source (the op stays in the
// list, drawing nothing when replayed), so a window repainted from its buffers keeps one source
// copy per area, not one per paint; the newest 512 ops of a window's list are looked at, 64 of a
// bitmap's. Large source copies take their pixel buffers from a small pool of released ones. The
// source copies of blits into memory bitmaps (whose lists nothing replays to show what was blitted
// from them) are kept up to a budget for the process (64 MiB by default), the oldest released
// first, and a memory bitmap's list has a cap of its own besides (1024 by default, 0: none): a
// bitmap's list longer than twice that keeps its newest cap ops. Metafile, printer, preview and
// information DCs keep everything. Tests that assert on lists clear them first.
void SetDisplayListCap(std::size_t cap);
std::size_t DisplayListCap();
void SetBitmapListCap(std::size_t cap);
void SetBitmapSourceBudget(std::size_t bytes);
std::size_t BitmapSourceBudget();
// Display list and surface of a bitmap (memory DCs record into the bitmap's list).
std::shared_ptr<std::vector<Op>> GetBitmapDisplayList(HBITMAP bmp);
SurfacePtr GetBitmapSurface(HBITMAP bmp);
HBITMAP CreateBitmapFromSurface(const Surface& s);  // a 32 bpp copy
bool IsValidDc(HDC hdc);

// The clip region of a window DC is set by the window manager (update region ∩ visible area), in
// device space; it is not affected by SelectClipRgn(nullptr).
void SetSystemClip(HDC hdc, const std::vector<RECT>& rects);

// ---- Printer and preview DCs -------------------------------------------------------------------
struct PrinterSettings {
  int dpiX = 600, dpiY = 600;
  int pageWidthMm = 210, pageHeightMm = 297;  // A4
  int marginMm = 0;                           // unprintable margin on each side
  bool rasterise = false;                     // keep page pixels (memory heavy)
};
struct PrintedPage {
  std::vector<Op> ops;
  SurfacePtr pixels;  // when rasterised
};
HDC CreatePrinterDC(const PrinterSettings& settings);
DeviceCaps PrinterCaps(const PrinterSettings& settings);
// A drawing DC over `surface` (a screen-sized preview) whose GetDeviceCaps answers `caps`.
HDC CreatePreviewDC(SurfacePtr surface, const DeviceCaps& caps);
// The pages ended on a printer DC so far (EndPage), and the document name of StartDoc.
const std::vector<PrintedPage>* GetPrintedPages(HDC printer);
std::u16string GetPrintDocName(HDC printer);
bool SavePagesAsPdf(const std::vector<PrintedPage>& pages, int widthPx, int heightPx, double dpi,
                    const std::string& path);

// ---- Enhanced metafiles ------------------------------------------------------------------------
struct EnhMetaFile {
  RECT frame{0, 0, 0, 0};   // 0.01 mm
  RECT bounds{0, 0, 0, 0};  // reference-device pixels covered by the picture
  DeviceCaps reference;
  std::u16string description;
  std::vector<Op> ops;
};
const EnhMetaFile* GetEnhMetaFile(HENHMETAFILE emf);
bool SaveEnhMetaFileAsSvg(HENHMETAFILE emf, const std::string& path);
bool SaveEnhMetaFileAsPdf(HENHMETAFILE emf, const std::string& path);
// Replays ops (device space of their recording) onto a DC, mapping rectangle `from` onto `to`
// (both device space).
void ReplayOps(HDC hdc, const std::vector<Op>& ops, const RECT& from, const RECT& to);

// ---- Output for people and tests ---------------------------------------------------------------
bool SaveSurfaceAsPng(const Surface& s, const std::string& path);
bool SaveDcAsPng(HDC hdc, const std::string& path);  // the DC's surface (whole)
std::vector<std::uint8_t> EncodePng(const Surface& s);
// Renders ops with Cairo's vector back end (SVG or PDF) at the given page size in pixels. The
// ops of a surface's display list draw over the colour the surface started with, which no op
// records: `ground` (premultiplied ARGB) paints the whole page first, as that surface's pixels
// are before any op, so what no op reaches shows as it does on the surface. Without it the page
// starts transparent, as a metafile does.
bool SaveOpsAsSvg(const std::vector<Op>& ops, int width, int height, const std::string& path,
                  std::optional<std::uint32_t> ground = std::nullopt);

// ---- Fonts -------------------------------------------------------------------------------------
// The resolved font of a LOGFONT at a device resolution (em height in device pixels).
FontState ResolveFont(const LOGFONTW& lf, int logicalToDeviceNum = 1, int logicalToDeviceDen = 1);
// The font every new DC selects (SYSTEM_FONT) and the GUI font (DEFAULT_GUI_FONT) as LOGFONTs.
LOGFONTW DefaultGuiLogFont();

// ---- Failure injection (tests) -----------------------------------------------------------------
// The next `count` calls of the named call fail with last error `error` (CreateCompatibleBitmap
// answers null, TransparentBlt FALSE); count 0 ends it. Process-wide, for the error paths of
// callers that must survive a refusal.
enum class FailingCall { kCreateCompatibleBitmap, kTransparentBlt };
void FailNextCalls(FailingCall call, int count, DWORD error);
// True (and the last error set) when the call is to fail now; consumes one failure.
bool ShouldFail(FailingCall call);

// ---- System colours and icons ------------------------------------------------------------------
void ResetSysColors();  // back to the default table (tests)
// A system icon drawn anew: IDI_APPLICATION 32512, IDI_HAND/ERROR 32513, IDI_QUESTION 32514,
// IDI_EXCLAMATION/WARNING 32515, IDI_ASTERISK/INFORMATION 32516; `size` pixels square. nullptr for
// other ids. The caller owns the icon (DestroyIcon).
HICON CreateSystemIcon(int id, int size = 32);
// Size of an icon, or {0,0}.
SIZE GetIconSize(HICON icon);
HICON CreateIconFromSurface(const Surface& argb, int hotX = 0, int hotY = 0, bool isIcon = true);

// ---- Test support ------------------------------------------------------------------------------
// Sees every op any DC records, as it is recorded (with the kind of the DC that drew it and the
// surface it drew into, null for a DC without one), also
// those drawn into offscreen bitmaps that only reach a window through a blit; an empty function
// ends it. Process-wide, for tests that check what every drawing call of a window did (a text
// against its clip) whatever buffers it went through.
using OpObserver = std::function<void(const Op& op, DcKind kind, const Surface* target)>;
void SetOpObserver(OpObserver observer);

// Number of live GDI objects created by the program (stock objects excluded); leak checks.
size_t LiveObjectCount();
// Number of GDI objects of one type (OBJ_PEN, OBJ_BRUSH, …) created so far in the process, stock
// objects included; the difference around a call counts what the call created.
size_t CreatedObjectCount(DWORD type);

}  // namespace gdi
