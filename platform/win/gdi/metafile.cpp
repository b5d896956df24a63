// metafile.cpp — enhanced metafiles (recorded display lists that replay into any DC, saved as SVG
// or PDF), printer DCs with their pages, and PNG output of surfaces.
#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>

#include "platform/base/utf.h"
#include "platform/win/gdi/objects.h"

namespace gdi {
namespace {

// Stands for "no limit": a square reaching 16,777,216 to either side, far beyond page or screen
// coordinates, while its full width of 33,554,432 still fits a 32-bit LONG.
constexpr LONG kUnbounded = 1 << 24;

MetafileObject* LookupMetafile(HENHMETAFILE h) {
  return LookupAs<MetafileObject>(h, OBJ_ENHMETAFILE);
}

// The picture frame in reference-device pixels.
RECT FramePixels(const EnhMetaFile& emf) {
  // The frame is kept in hundredths of a millimetre, 2540 to the inch. At 96 dpi an edge at 2646
  // gives 2646 * 96 / 2540 = 100.006, so pixel 100.
  auto px = [](LONG v, int dpi) { return static_cast<LONG>(std::lround(v * dpi / 2540.0)); };
  return RECT{px(emf.frame.left, emf.reference.dpiX), px(emf.frame.top, emf.reference.dpiY),
              px(emf.frame.right, emf.reference.dpiX), px(emf.frame.bottom, emf.reference.dpiY)};
}

// Grows one box over the boxes of the ops, half-open: right and bottom lie one past the last
// pixel. Point-based kinds are measured from their points, the rest from op.rect. A list with
// nothing to measure gives the zero rectangle.
RECT OpsBounds(const std::vector<Op>& ops) {
  bool any = false;
  RECT b{0, 0, 0, 0};
  for (const Op& op : ops) {
    RECT r = op.rect;
    if (op.kind == OpKind::kPolyline || op.kind == OpKind::kPolygon || op.kind == OpKind::kPixel) {
      if (op.points.empty()) continue;
      r = RECT{op.points[0].x, op.points[0].y, op.points[0].x + 1, op.points[0].y + 1};
      for (const POINT& p : op.points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x + 1);
        r.bottom = std::max(r.bottom, p.y + 1);
      }
    }
    if (r.right <= r.left || r.bottom <= r.top) continue;
    // The first usable box is taken as it stands. Merged with the zero start value, ops at
    // 100..200 would report 0..200.
    if (!any) {
      b = r;
      any = true;
    } else {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
  }
  return b;
}

// Replays ops as Cairo drawing with the top-left corner of from at the surface origin. It takes
// over the surface and destroys it on success and on failure, so callers pass a new surface
// unchecked and must not use it afterwards.
bool RenderVector(const std::vector<Op>& ops, const RECT& from, double scale,
                  cairo_surface_t* surface, std::optional<std::uint32_t> ground = std::nullopt) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // Cairo applies the later call to coordinates first, so this shift is in op pixels and the scale
  // follows: with from.left 100 and scale 0.75, x = 180 lands at 80 * 0.75 = 60.
  cairo_translate(cr, -from.left, -from.top);
  if (ground) {
    // Premultiplied ARGB to Cairo's straight components.
    const double a = ((*ground >> 24) & 0xFF) / 255.0;
    // Dividing by alpha undoes the premultiplication: 0x80400000 has alpha 128 and red 64, so red
    // becomes 0.5. Zero alpha would divide by zero and yields 0 instead.
    const auto channel = [&](int shift) {
      return a > 0 ? std::min(1.0, ((*ground >> shift) & 0xFF) / 255.0 / a) : 0.0;
    };
    cairo_set_source_rgba(cr, channel(16), channel(8), channel(0), a);
    cairo_rectangle(cr, from.left, from.top, from.right - from.left, from.bottom - from.top);
    cairo_fill(cr);
  }
  for (const Op& op : ops) PaintVector(cr, op);
  cairo_destroy(cr);
  // Finishing makes Cairo write out the rest of the document, so the status is read after it: an
  // error that shows only at the end still makes the result false.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// A Cairo SVG surface whose sizes are pixels, as the PNG's (Cairo's default unit is the point,
// which viewers scale by 4/3 or 5/4).
cairo_surface_t* SvgSurface(const std::string& path, int width, int height) {
  cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), width, height);
  // Cairo reports a failed creation through an object in an error state, not through null. Such a
  // surface is passed on as it is, for RenderVector to detect and release.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  return surface;
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Page and margin are rounded to pixels separately, then the margin is taken off both sides, so
// offsets and printable area add up to the physical size exactly. For 210 x 297 mm at 300 dpi with
// a 5 mm margin: 2480 x 3508 physical, offset 59, printable 2362 x 3390.
DeviceCaps PrinterCaps(const PrinterSettings& s) {
  DeviceCaps c;
  c.technology = DT_RASPRINTER;
  c.dpiX = s.dpiX;
  c.dpiY = s.dpiY;
  c.physicalWidth = static_cast<int>(std::lround(s.pageWidthMm * s.dpiX / 25.4));
  c.physicalHeight = static_cast<int>(std::lround(s.pageHeightMm * s.dpiY / 25.4));
  c.physicalOffsetX = static_cast<int>(std::lround(s.marginMm * s.dpiX / 25.4));
  c.physicalOffsetY = static_cast<int>(std::lround(s.marginMm * s.dpiY / 25.4));
  c.horzRes = c.physicalWidth - 2 * c.physicalOffsetX;
  c.vertRes = c.physicalHeight - 2 * c.physicalOffsetY;
  c.horzSizeMm = s.pageWidthMm - 2 * s.marginMm;
  c.vertSizeMm = s.pageHeightMm - 2 * s.marginMm;
  c.bitsPixel = 24;
  return c;
}

HDC CreatePrinterDC(const PrinterSettings& settings) {
  if (settings.dpiX <= 0 || settings.dpiY <= 0 || settings.pageWidthMm <= 0 ||
      settings.pageHeightMm <= 0) {
    return nullptr;
  }
  const DeviceCaps caps = PrinterCaps(settings);
  HDC h = CreateSurfaceDC(nullptr, POINT{0, 0}, RECT{0, 0, caps.horzRes, caps.vertRes},
                          DcKind::kPrinter);
  DcObject* dc = LookupDc(h);
  dc->caps = caps;
  dc->printer = settings;
  return h;
}

// The pointer leads into the DC itself, so it is valid only while the DC lives, and StartDocW and
// AbortDoc empty the list behind it.
const std::vector<PrintedPage>* GetPrintedPages(HDC printer) {
  DcObject* dc = LookupDc(printer);
  return dc && dc->kind == DcKind::kPrinter ? &dc->pages : nullptr;
}

std::u16string GetPrintDocName(HDC printer) {
  DcObject* dc = LookupDc(printer);
  return dc ? dc->docName : std::u16string();
}

bool SavePagesAsPdf(const std::vector<PrintedPage>& pages, int widthPx, int heightPx, double dpi,
                    const std::string& path) {
  if (widthPx <= 0 || heightPx <= 0 || dpi <= 0) return false;
  // PDF sizes are in points, 72 to the inch: at 300 dpi a width of 2480 px becomes 2480 * 0.24 =
  // 595.2 points.
  const double scale = 72.0 / dpi;
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), widthPx * scale, heightPx * scale);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_t* cr = cairo_create(s);
  for (const PrintedPage& page : pages) {
    // The scale sits between save and restore so that it does not multiply from page to page, and
    // a clip left by one page does not reach the next.
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    for (const Op& op : page.ops) PaintVector(cr, op);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

const EnhMetaFile* GetEnhMetaFile(HENHMETAFILE emf) {
  MetafileObject* m = LookupMetafile(emf);
  return m ? &m->emf : nullptr;
}

bool SaveOpsAsSvg(const std::vector<Op>& ops, int width, int height, const std::string& path,
                  std::optional<std::uint32_t> ground) {
  if (width <= 0 || height <= 0) return false;
  return RenderVector(ops, RECT{0, 0, width, height}, 1.0, SvgSurface(path, width, height),
                      ground);
}

bool SaveEnhMetaFileAsSvg(HENHMETAFILE h, const std::string& path) {
  MetafileObject* m = LookupMetafile(h);
  if (!m) return false;
  const RECT f = FramePixels(m->emf);
  if (f.right <= f.left || f.bottom <= f.top) return false;
  return RenderVector(m->emf.ops, f, 1.0,
                      SvgSurface(path, f.right - f.left, f.bottom - f.top));
}

bool SaveEnhMetaFileAsPdf(HENHMETAFILE h, const std::string& path) {
  MetafileObject* m = LookupMetafile(h);
  if (!m) return false;
  const RECT f = FramePixels(m->emf);
  if (f.right <= f.left || f.bottom <= f.top) return false;
  const double scale = 72.0 / m->emf.reference.dpiX;
  return RenderVector(m->emf.ops, f, scale,
                      cairo_pdf_surface_create(path.c_str(), (f.right - f.left) * scale,
                                               (f.bottom - f.top) * scale));
}

// Maps ops from one device rectangle to another and emits them on hdc. It changes copies, so the
// same list can be replayed again at another size. With from 0..200 and to 50..150, sx is 0.5 and
// x = 100 lands at 50 + 50 = 100. An empty source extent has no ratio and uses scale 1.
void ReplayOps(HDC hdc, const std::vector<Op>& ops, const RECT& from, const RECT& to) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return;
  const double sx =
      from.right != from.left ? double(to.right - to.left) / (from.right - from.left) : 1;
  const double sy =
      from.bottom != from.top ? double(to.bottom - to.top) / (from.bottom - from.top) : 1;
  auto mx = [&](LONG x) { return to.left + static_cast<LONG>(std::lround((x - from.left) * sx)); };
  auto my = [&](LONG y) { return to.top + static_cast<LONG>(std::lround((y - from.top) * sy)); };
  auto mr = [&](const RECT& r) { return RECT{mx(r.left), my(r.top), mx(r.right), my(r.bottom)}; };
  for (const Op& src : ops) {
    Op op = src;
    for (POINT& p : op.points) p = POINT{mx(p.x), my(p.y)};
    op.rect = mr(op.rect);
    for (RECT& r : op.rects) r = mr(r);
    op.size = SIZE{static_cast<LONG>(std::lround(op.size.cx * sx)),
                   static_cast<LONG>(std::lround(op.size.cy * sy))};
    // Widths 0 and 1 stay as recorded, and a thicker pen stops shrinking at 1: width 3 at scale
    // 0.1 gives 1, not 0.
    if (op.pen.width > 1)
      op.pen.width = std::max(1, static_cast<int>(std::lround(op.pen.width * sx)));
    if (sy != 1.0) {
      op.font.emHeight = std::max(1, static_cast<int>(std::lround(op.font.emHeight * sy)));
      op.font.ascent = static_cast<int>(std::lround(op.font.ascent * sy));
      op.font.descent = static_cast<int>(std::lround(op.font.descent * sy));
    }
    if (sx != 1.0) {
      // Advances are taken from the rounded running total, so rounding errors do not pile up along
      // the text. At 0.5, advances 5, 5, 5 become 3, 2, 3, which sum to 8 for a true 7.5; rounding
      // them one by one would give 9.
      int cum = 0;
      for (int& a : op.advances) {
        const int before = static_cast<int>(std::lround(cum * sx));
        cum += a;
        a = static_cast<int>(std::lround(cum * sx)) - before;
      }
    }
    std::vector<RECT> clip;
    if (op.clipped) {
      for (const RECT& r : op.clip) clip.push_back(mr(r));
    }
    // The flag decides, not the list: a clipped op with an empty list shows nothing, while an
    // unclipped op starts from the unbounded square. The clip of the target DC can then only
    // narrow the result.
    Region target = op.clipped ? Region::FromRects(clip)
                               : Region(RECT{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded});
    if (dc->st.clip) target = target.Intersect(*dc->st.clip);
    op.clipped = op.clipped || dc->st.clip.has_value();
    op.clip = target.Rects();
    // The effective clip on this DC, as MakeOp records it: the vector output cuts by it.
    const Region effective = EffectiveClip(*dc).Intersect(target);
    op.clipBox = effective.Box();
    op.clipIsBox = effective.Rects().size() <= 1;
    op.clipRects = op.clipIsBox ? std::vector<RECT>{} : effective.Rects();
    Emit(*dc, std::move(op));
  }
}

// An empty vector means a surface without area or a failed write, so callers test for empty.
// Running out of memory is reported differently, as std::bad_alloc.
std::vector<std::uint8_t> EncodePng(const Surface& s) {
  std::vector<std::uint8_t> out;
  if (s.width <= 0 || s.height <= 0) return out;
  cairo_surface_t* cs = CopyToCairo(s);
  const cairo_status_t written = cairo_surface_write_to_png_stream(cs, AppendBytes, &out);
  cairo_surface_destroy(cs);
  if (written == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (written != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

bool SaveSurfaceAsPng(const Surface& s, const std::string& path) {
  const std::vector<std::uint8_t> bytes = EncodePng(s);
  if (bytes.empty()) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool SaveDcAsPng(HDC hdc, const std::string& path) {
  SurfacePtr s = GetDcSurface(hdc);
  return s && SaveSurfaceAsPng(*s, path);
}

}  // namespace gdi

using namespace gdi;

// Opens a recording DC that has no pixels. Its capabilities come from the reference DC, or from
// the screen when none is given, and later supply the resolution for frame conversions. File,
// frame and description are merely stored until CloseEnhMetaFile.
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR description) {
  DcObject* ref = reference ? LookupDc(reference) : nullptr;
  if (reference && !ref) return nullptr;
  HDC h =
      CreateSurfaceDC(nullptr, POINT{0, 0}, RECT{-kUnbounded, -kUnbounded, kUnbounded, kUnbounded},
                      DcKind::kMetafile);
  DcObject* dc = LookupDc(h);
  dc->type = OBJ_ENHMETADC;
  dc->caps = ref ? ref->caps : ScreenCaps();
  if (frame) {
    dc->frame = *frame;
    dc->hasFrame = true;
  }
  if (file) dc->file = file;
  if (description) {
    // Application and picture names, each NUL-terminated, the pair ended by a second NUL.
    const WCHAR* p = description;
    // Passes over single NULs and stops at the first of two in a row, which the line after the
    // loop adds. "App", NUL, "Pic", NUL, NUL is stored as 8 characters.
    while (*p || *(p + 1)) {
      dc->description += *p;
      ++p;
    }
    dc->description += *p;
  }
  return h;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || dc->kind != DcKind::kMetafile) return nullptr;
  auto* m = new MetafileObject;
  m->emf.reference = dc->caps;
  m->emf.description = dc->description;
  m->emf.ops = std::move(*dc->log);
  m->emf.bounds = OpsBounds(m->emf.ops);
  if (dc->hasFrame) {
    m->emf.frame = dc->frame;
  } else {
    const RECT& b = m->emf.bounds;
    // With no frame given, the bounds become the frame, by the reverse of FramePixels: pixel 100
    // at 96 dpi gives 2645.83, stored as 2646.
    auto mm = [](LONG v, int dpi) { return static_cast<LONG>(std::lround(v * 2540.0 / dpi)); };
    m->emf.frame = RECT{mm(b.left, dc->caps.dpiX), mm(b.top, dc->caps.dpiY),
                        mm(b.right, dc->caps.dpiX), mm(b.bottom, dc->caps.dpiY)};
  }
  // Copied out first because DeleteDC ends the object dc points to. From there on hdc is invalid
  // and only m is used.
  const std::u16string file = dc->file;
  DeleteDC(hdc);
  Register(m);
  auto handle = reinterpret_cast<HENHMETAFILE>(m);
  if (!file.empty()) SaveEnhMetaFileAsSvg(handle, Utf16ToUtf8(file));
  return handle;
}

// Fits the picture frame, not the bounds of the ops, to rect, which is first converted from the
// logical units of the DC to device pixels.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect) {
  DcObject* dc = LookupDc(hdc);
  MetafileObject* m = LookupMetafile(emf);
  if (!dc || !m || !rect) return FALSE;
  ReplayOps(hdc, m->emf.ops, FramePixels(m->emf), ToDevice(*dc, *rect));
  return TRUE;
}

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR file) {
  MetafileObject* m = LookupMetafile(emf);
  if (!m) return nullptr;
  auto* copy = new MetafileObject;
  copy->emf = m->emf;
  Register(copy);
  auto handle = reinterpret_cast<HENHMETAFILE>(copy);
  if (file && *file) SaveEnhMetaFileAsSvg(handle, Utf16ToUtf8(file));
  return handle;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  MetafileObject* m = LookupMetafile(emf);
  if (!m) return FALSE;
  Unregister(m);
  return TRUE;
}

// A null header asks for the size needed. A buffer smaller than the structure yields 0 and is left
// untouched.
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header) {
  MetafileObject* m = LookupMetafile(emf);
  if (!m) return 0;
  if (!header) return sizeof(ENHMETAHEADER);
  if (size < sizeof(ENHMETAHEADER)) return 0;
  ENHMETAHEADER h{};
  h.iType = 1;
  h.nSize = sizeof(ENHMETAHEADER);
  h.rclBounds = m->emf.bounds;
  h.rclFrame = m->emf.frame;
  h.dSignature = 0x464D4520;
  h.nVersion = 0x10000;
  h.nRecords = static_cast<DWORD>(m->emf.ops.size() + 2);
  h.nDescription = static_cast<DWORD>(m->emf.description.size());
  h.szlDevice = SIZE{m->emf.reference.horzRes, m->emf.reference.vertRes};
  h.szlMillimeters = SIZE{m->emf.reference.horzSizeMm, m->emf.reference.vertSizeMm};
  *header = h;
  return sizeof(ENHMETAHEADER);
}

// ---- Printing ----------------------------------------------------------------------------------
int StartDocW(HDC hdc, const DOCINFOW* info) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || dc->kind != DcKind::kPrinter || dc->inDoc) return SP_ERROR;
  dc->inDoc = true;
  dc->pages.clear();
  dc->docName = info && info->lpszDocName ? std::u16string(info->lpszDocName) : u"";
  return 1;
}

int StartPage(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || dc->kind != DcKind::kPrinter || !dc->inDoc || dc->inPage) return SP_ERROR;
  dc->inPage = true;
  dc->log = std::make_shared<std::vector<Op>>();
  if (dc->printer.rasterise) {
    dc->surface = std::make_shared<Surface>(dc->caps.horzRes, dc->caps.vertRes, 0xFFFFFFFFu);
  }
  return 1;
}

int EndPage(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || dc->kind != DcKind::kPrinter || !dc->inPage) return SP_ERROR;
  // The ops are copied, while the surface is shared with the page. The reset below drops the hold
  // of the DC, so later drawing does not reach the finished page.
  dc->pages.push_back(PrintedPage{*dc->log, dc->surface});
  dc->surface.reset();
  dc->inPage = false;
  return 1;
}

int EndDoc(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || dc->kind != DcKind::kPrinter || !dc->inDoc) return SP_ERROR;
  if (dc->inPage) EndPage(hdc);
  dc->inDoc = false;
  return 1;
}

// Accepted even with no document open. It discards the finished pages as well as the current one.
int AbortDoc(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || dc->kind != DcKind::kPrinter) return SP_ERROR;
  dc->pages.clear();
  dc->inDoc = dc->inPage = false;
  return 1;
}
