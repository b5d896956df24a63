// text.cpp — the font model (LOGFONT -> font file and pixel size, FreeType metrics) and the
// text output and measurement calls.
//
// Faces: the dialog and shell faces ("MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "MS Sans Serif",
// "Microsoft Sans Serif", "Segoe UI") map to the Tahoma-metric face of fonts-wine, Arial /
// Helvetica, Times and Courier to the metric-compatible Liberation faces (fonts-liberation2), and
// everything else, or a style whose file is missing, to DejaVu Sans / Serif / Sans Mono
// (fonts-dejavu-core). The Tahoma-metric package has no italic, and its bold outlines draw hardly
// heavier than the regular ones: bold and italic dialog text take Liberation Sans's bold and
// italic files, whose widths are close to the dialog face's.
//
// Measurement: every advance is FreeType's advance of the glyph at the em size in whole pixels.
// The upright Tahoma-metric face carries bitmap strikes for the screen sizes (8 to 16 pixels)
// whose advances are the face's hinted widths there, narrower than the outlines' (the 52 letters
// take 309 pixels at em 11 against 330): its advances come from the strike of the size when there
// is one, as the platform's hinted text measures; below its smallest strike (em 7 and less) from
// the unhinted outlines, since its hinting there moves advances away from the glyphs drawn. Other
// files' strikes are not used (the bold Tahoma-metric file's larger strikes are copies of the
// regular's). Glyphs are always drawn from the outlines, placed at those advances; layout
// (extents, DrawText) and rendering use the same advances, so text measures and draws alike.
// Ascent and descent come from the font's OS/2 Windows metrics, scaled and rounded.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cairo-ft.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/gdi/objects.h"

namespace gdi {
namespace {

constexpr int kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

// One family's files by style. `hintedRegular`: the regular file's bitmap strikes give its
// advances at their sizes.
struct Family {
  const char* regular;
  const char* bold;
  const char* italic;
  const char* boldItalic;
  bool hintedRegular = false;
};

#define DEJAVU "/usr/share/fonts/truetype/dejavu/"
#define LIBERATION "/usr/share/fonts/truetype/liberation2/"
#define WINE "/usr/share/wine/fonts/"
constexpr Family kDejaVuSans{DEJAVU "DejaVuSans.ttf", DEJAVU "DejaVuSans-Bold.ttf",
                             DEJAVU "DejaVuSans-Oblique.ttf", DEJAVU "DejaVuSans-BoldOblique.ttf"};
constexpr Family kDejaVuSerif{DEJAVU "DejaVuSerif.ttf", DEJAVU "DejaVuSerif-Bold.ttf",
                              DEJAVU "DejaVuSerif-Italic.ttf", DEJAVU "DejaVuSerif-BoldItalic.ttf"};
constexpr Family kDejaVuMono{DEJAVU "DejaVuSansMono.ttf", DEJAVU "DejaVuSansMono-Bold.ttf",
                             DEJAVU "DejaVuSansMono-Oblique.ttf",
                             DEJAVU "DejaVuSansMono-BoldOblique.ttf"};
constexpr Family kTahoma{WINE "tahoma.ttf", LIBERATION "LiberationSans-Bold.ttf",
                         LIBERATION "LiberationSans-Italic.ttf",
                         LIBERATION "LiberationSans-BoldItalic.ttf", true};
constexpr Family kLiberationSans{
    LIBERATION "LiberationSans-Regular.ttf", LIBERATION "LiberationSans-Bold.ttf",
    LIBERATION "LiberationSans-Italic.ttf", LIBERATION "LiberationSans-BoldItalic.ttf"};
constexpr Family kLiberationSerif{
    LIBERATION "LiberationSerif-Regular.ttf", LIBERATION "LiberationSerif-Bold.ttf",
    LIBERATION "LiberationSerif-Italic.ttf", LIBERATION "LiberationSerif-BoldItalic.ttf"};
constexpr Family kLiberationMono{
    LIBERATION "LiberationMono-Regular.ttf", LIBERATION "LiberationMono-Bold.ttf",
    LIBERATION "LiberationMono-Italic.ttf", LIBERATION "LiberationMono-BoldItalic.ttf"};
#undef DEJAVU
#undef LIBERATION
#undef WINE

std::u16string Lower(const std::u16string& s) {
  std::u16string out = s;
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

bool Has(const std::u16string& hay, const char16_t* needle) {
  return hay.find(needle) != std::u16string::npos;
}

struct FaceCache {
  std::mutex mutex;
  FT_Library lib = nullptr;
  std::map<std::string, FT_Face> measure;  // used for metrics only
  std::map<std::string, cairo_font_face_t*> render;
  std::map<std::tuple<std::string, int, char16_t>, int> advances;
  std::map<std::string, bool> present;
};

FaceCache& Cache() {
  static FaceCache* cache = [] {
    auto* c = new FaceCache;
    FT_Init_FreeType(&c->lib);
    return c;
  }();
  return *cache;
}

bool FilePresent(const char* file) {
  FaceCache& c = Cache();
  std::lock_guard lock(c.mutex);
  auto it = c.present.find(file);
  if (it == c.present.end()) it = c.present.emplace(file, access(file, R_OK) == 0).first;
  return it->second;
}

FT_Face MeasureFace(FaceCache& c, const std::string& file) {
  auto it = c.measure.find(file);
  if (it != c.measure.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(c.lib, file.c_str(), 0, &face) != 0) face = nullptr;
  c.measure[file] = face;
  return face;
}

// The family of a face name (lower case) or, for an empty name, of the pitch and family bits.
const Family& FamilyOf(const std::u16string& face, BYTE pitchAndFamily) {
  const int family = pitchAndFamily & 0xF0;
  if (Has(face, u"ms shell dlg") || Has(face, u"tahoma") || Has(face, u"ms sans serif") ||
      Has(face, u"microsoft sans serif") || Has(face, u"segoe ui"))
    return kTahoma;
  if (Has(face, u"arial") || Has(face, u"helvetica") || Has(face, u"liberation sans"))
    return kLiberationSans;
  if (Has(face, u"times") || Has(face, u"liberation serif")) return kLiberationSerif;
  if (Has(face, u"courier") || Has(face, u"liberation mono")) return kLiberationMono;
  if (Has(face, u"consolas") || Has(face, u"mono") ||
      (face.empty() && ((pitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)))
    return kDejaVuMono;
  if ((Has(face, u"serif") || Has(face, u"roman") || Has(face, u"georgia")) && !Has(face, u"sans"))
    return kDejaVuSerif;
  if (face.empty() && family == FF_ROMAN) return kDejaVuSerif;
  return kDejaVuSans;
}

// The DejaVu family standing in for a family whose files are missing.
const Family& FallbackOf(const Family& f) {
  if (&f == &kLiberationSerif) return kDejaVuSerif;
  if (&f == &kLiberationMono) return kDejaVuMono;
  return kDejaVuSans;
}

// Whether the file's advances come from its bitmap strikes where it has one of the size.
bool HintedAdvances(const std::string& file) {
  return kTahoma.hintedRegular && file == kTahoma.regular;
}

// The state of the font `lf` at the mapping num / den.
FontState ResolveFontAnew(const LOGFONTW& lf, int num, int den) {
  FontState f;
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  f.face.assign(lf.lfFaceName, lf.lfFaceName + n);
  const std::u16string face = Lower(f.face);
  f.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  if (Has(face, u"semibold") || Has(face, u" bold")) f.weight = std::max(f.weight, 600);
  f.italic = lf.lfItalic != 0;
  f.underline = lf.lfUnderline != 0;
  f.strikeOut = lf.lfStrikeOut != 0;
  f.escapement = lf.lfEscapement;
  const bool bold = f.weight >= FW_SEMIBOLD;
  auto styleOf = [&](const Family& family) {
    return bold ? (f.italic ? family.boldItalic : family.bold)
                : (f.italic ? family.italic : family.regular);
  };
  const Family& family = FamilyOf(face, lf.lfPitchAndFamily);
  const char* file = styleOf(family);
  if (!FilePresent(file)) file = styleOf(FallbackOf(family));
  f.file = file;

  FaceCache& c = Cache();
  std::lock_guard lock(c.mutex);
  FT_Face ft = MeasureFace(c, f.file);
  double winAscent = 1901, winDescent = 483, upem = 2048;
  if (ft) {
    upem = ft->units_per_EM;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
  }
  const double scale = den ? std::abs(double(num) / den) : 1.0;
  double h = std::abs(lf.lfHeight) * scale;
  if (lf.lfHeight == 0) h = 16;
  if (lf.lfHeight >= 0) h = h * upem / (winAscent + winDescent);  // cell height -> em
  f.emHeight = std::max(1, static_cast<int>(std::lround(h)));
  f.ascent = static_cast<int>(std::lround(winAscent * f.emHeight / upem));
  f.descent = static_cast<int>(std::lround(winDescent * f.emHeight / upem));
  return f;
}

}  // namespace

FontState ResolveFont(const LOGFONTW& lf, int num, int den) {
  // Every drawing call of a DC takes its font's state, almost always the same font as the call
  // before on this thread: the last answer is kept (the mapping depends on these inputs alone,
  // since the fonts present and their metrics are read once).
  struct Last {
    bool valid = false;
    LOGFONTW lf;
    int num = 0, den = 0;
    FontState font;
  };
  thread_local Last last;
  if (last.valid && last.num == num && last.den == den &&
      std::memcmp(&last.lf, &lf, sizeof lf) == 0)
    return last.font;
  FontState f = ResolveFontAnew(lf, num, den);
  last.valid = true;
  last.lf = lf;
  last.num = num;
  last.den = den;
  last.font = f;
  return f;
}

FontState ResolveDcFont(const DcObject& dc) {
  FontObject* fo = LookupFont(dc.st.font);
  LOGFONTW lf = fo ? fo->lf : DefaultGuiLogFont();
  // Heights are logical units: scale by the vertical mapping.
  SIZE we = dc.st.wExt, ve = dc.st.vExt;
  if (dc.st.mapMode == MM_TEXT) we = ve = SIZE{1, 1};
  return ResolveFont(lf, ve.cy, we.cy);
}

int GlyphAdvance(const FontState& f, char16_t ch) {
  FaceCache& c = Cache();
  std::lock_guard lock(c.mutex);
  auto key = std::make_tuple(f.file, f.emHeight, ch);
  auto it = c.advances.find(key);
  if (it != c.advances.end()) return it->second;
  int adv = 0;
  FT_Face ft = MeasureFace(c, f.file);
  if (ft && FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(f.emHeight)) == 0) {
    const FT_UInt idx = FT_Get_Char_Index(ft, ch);
    FT_Int32 flags = kLoadFlags;
    if (HintedAdvances(f.file)) {
      // Below the face's smallest strike its hinting instructions move advances up to 2 pixels
      // from the outlines drawn (at em 7 'P' 3 pixels, 's' 5 where its outline is 3 wide: "Pres
      // sure"): there the outlines' own advances are taken.
      int smallest = 0;
      for (FT_Int i = 0; i < ft->num_fixed_sizes; ++i)
        if (smallest == 0 || ft->available_sizes[i].height < smallest)
          smallest = ft->available_sizes[i].height;
      flags = f.emHeight < smallest ? kLoadFlags | FT_LOAD_NO_HINTING : FT_LOAD_DEFAULT;
    }
    if (FT_Load_Glyph(ft, idx, flags) == 0) {
      adv = static_cast<int>((ft->glyph->advance.x + 32) >> 6);
    }
  }
  c.advances[key] = adv;
  return adv;
}

FontMetrics MeasureFont(const FontState& f) {
  FontMetrics m;
  m.ascent = f.ascent;
  m.descent = f.descent;
  m.internalLeading = f.ascent + f.descent - f.emHeight;
  // The Tahoma-metric file's OS/2 average is taken over all its glyphs, far wider than its
  // letters (1226 units, 7 pixels at em 11 where the letters average 5.9): the average of its
  // 52 letters' advances, rounded, stands in.
  int letters = 0;
  if (HintedAdvances(f.file))
    for (char16_t ch = u'A'; ch <= u'z'; ch = ch == u'Z' ? u'a' : static_cast<char16_t>(ch + 1))
      letters += GlyphAdvance(f, ch);
  FaceCache& c = Cache();
  std::lock_guard lock(c.mutex);
  FT_Face ft = MeasureFace(c, f.file);
  if (ft) {
    const double upem = ft->units_per_EM;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
      m.aveCharWidth = static_cast<int>(std::lround(os2->xAvgCharWidth * f.emHeight / upem));
    }
    if (letters > 0) m.aveCharWidth = (letters + 26) / 52;
    m.maxCharWidth =
        static_cast<int>(std::lround((ft->bbox.xMax - ft->bbox.xMin) * f.emHeight / upem));
  }
  return m;
}

cairo_font_face_t* RenderFace(const std::string& file) {
  FaceCache& c = Cache();
  std::lock_guard lock(c.mutex);
  auto it = c.render.find(file);
  if (it != c.render.end()) return it->second;
  FT_Face face = nullptr;
  cairo_font_face_t* cf = nullptr;
  // A face of its own for Cairo, which keeps its own size state on the face it is given.
  if (FT_New_Face(c.lib, file.c_str(), 0, &face) == 0) {
    cf = cairo_ft_font_face_create_for_ft_face(face, kLoadFlags);
  }
  c.render[file] = cf;
  return cf;
}

unsigned GlyphIndex(const std::string& file, char16_t ch) {
  FaceCache& c = Cache();
  std::lock_guard lock(c.mutex);
  FT_Face ft = MeasureFace(c, file);
  return ft ? FT_Get_Char_Index(ft, ch) : 0;
}

SIZE TextExtent(const DcObject& dc, const std::u16string& text) {
  const FontState f = ResolveDcFont(dc);
  int w = 0;
  for (char16_t ch : text) w += GlyphAdvance(f, ch) + dc.st.charExtra;
  const POINT o = ToLogical(dc, 0, 0);
  const POINT e = ToLogical(dc, w, f.ascent + f.descent);
  return SIZE{std::abs(e.x - o.x), std::abs(e.y - o.y)};
}

bool TextOutInternal(DcObject& dc, int x, int y, UINT options, const RECT* rect,
                     const std::u16string& text, const INT* dx, const char* label) {
  Op op = MakeOp(dc, OpKind::kText, label);
  const UINT align = dc.st.align;
  if (align & TA_UPDATECP) {
    x = dc.st.pos.x;
    y = dc.st.pos.y;
  }
  op.text = text;
  op.options = options;
  const FontState& f = op.font;
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int adv = dx ? LengthToDevice(dc, dx[i], false) * (dx[i] < 0 ? -1 : 1)
                 : GlyphAdvance(f, text[i]) + dc.st.charExtra;
    op.advances.push_back(adv);
    width += adv;
  }
  const POINT ref = ToDevice(dc, x, y);
  op.points.push_back(ref);
  // The text box relative to the reference point, before rotation.
  int left = 0;
  if ((align & TA_CENTER) == TA_CENTER)
    left = -width / 2;
  else if (align & TA_RIGHT)
    left = -width;
  int top = 0;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top = -f.ascent;
  else if (align & TA_BOTTOM)
    top = -(f.ascent + f.descent);
  op.rect =
      RECT{ref.x + left, ref.y + top, ref.x + left + width, ref.y + top + f.ascent + f.descent};
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) op.rects.push_back(ToDevice(dc, *rect));
  if (align & TA_UPDATECP) {
    const POINT end = ToLogical(dc, ref.x + (align & TA_RIGHT ? -width : width), ref.y);
    if ((align & TA_CENTER) != TA_CENTER) dc.st.pos.x = end.x;
  }
  Emit(dc, std::move(op));
  return true;
}

}  // namespace gdi

using namespace gdi;

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || (!text && count > 0) || count < 0) return FALSE;
  return TextOutInternal(*dc, x, y, 0, nullptr, std::u16string(text ? text : u"", count), nullptr,
                         "TextOut");
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || (!text && count > 0)) return FALSE;
  return TextOutInternal(*dc, x, y, options, rect, std::u16string(text ? text : u"", count), dx,
                         "ExtTextOut");
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  *size = TextExtent(*dc, std::u16string(text ? text : u"", count));
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, INT* fit, INT* dx,
                           SIZE* size) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || count < 0 || (!text && count > 0)) return FALSE;
  const FontState f = ResolveDcFont(*dc);
  int x = 0, n = 0;
  bool fitting = true;
  for (int i = 0; i < count; ++i) {
    x += GlyphAdvance(f, text[i]) + dc->st.charExtra;
    const int logical = std::abs(ToLogical(*dc, x, 0).x - ToLogical(*dc, 0, 0).x);
    if (dx) dx[i] = logical;
    if (fitting && logical <= maxExtent)
      ++n;
    else
      fitting = false;
  }
  if (fit) *fit = n;
  if (size) *size = TextExtent(*dc, std::u16string(text ? text : u"", count));
  return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !tm) return FALSE;
  const FontState f = ResolveDcFont(*dc);
  const FontMetrics m = MeasureFont(f);
  // Reported in logical units.
  auto toLog = [&](int v, bool vertical) {
    const POINT o = ToLogical(*dc, 0, 0);
    const POINT p = vertical ? ToLogical(*dc, 0, v) : ToLogical(*dc, v, 0);
    return vertical ? std::abs(p.y - o.y) : std::abs(p.x - o.x);
  };
  *tm = TEXTMETRICW{};
  tm->tmAscent = toLog(m.ascent, true);
  tm->tmDescent = toLog(m.descent, true);
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = toLog(m.internalLeading, true);
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = toLog(m.aveCharWidth, false);
  tm->tmMaxCharWidth = toLog(m.maxCharWidth, false);
  tm->tmWeight = f.weight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = dc->caps.dpiX;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f.italic;
  tm->tmUnderlined = f.underline;
  tm->tmStruckOut = f.strikeOut;
  const bool fixed = f.file.find("Mono") != std::string::npos;
  // The pitch bit is set for variable pitch fonts (the platform's inverted naming).
  tm->tmPitchAndFamily =
      static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                        (f.file.find("Serif") != std::string::npos ? FF_ROMAN
                         : fixed                                   ? FF_MODERN
                                                                   : FF_SWISS));
  FontObject* fo = LookupFont(dc->st.font);
  tm->tmCharSet = fo ? fo->lf.lfCharSet : static_cast<BYTE>(DEFAULT_CHARSET);
  return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return 0;
  FontObject* fo = LookupFont(dc->st.font);
  std::u16string name = fo ? ResolveDcFont(*dc).face : u"System";
  if (!face) return static_cast<int>(name.size() + 1);
  if (count <= 0) return 0;
  const int n = std::min<int>(count - 1, static_cast<int>(name.size()));
  std::copy(name.begin(), name.begin() + n, face);
  face[n] = 0;
  return n + 1;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !widths || last < first) return FALSE;
  const FontState f = ResolveDcFont(*dc);
  for (UINT c = first; c <= last; ++c) {
    widths[c - first] = GlyphAdvance(f, static_cast<char16_t>(c));
  }
  return TRUE;
}
