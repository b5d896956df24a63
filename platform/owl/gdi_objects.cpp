// gdi_objects.cpp — OWL's GDI object wrappers.
#include "platform/owl/gdi_objects.h"

#include <algorithm>

#include "platform/win/gdi/gdi.h"

namespace owl {

// Creates, adopts, reads back and frees GDI objects through small wrapper classes. The pen, brush,
// font, bitmap and region constructors hand a new or given handle to TGdiObject, which rejects
// null and remembers whether its destructor must delete it. The GetObject methods ask GDI for the
// object's description instead of caching it, and sizes, font height and face name are read from
// that. TIcon keeps the same ownership rule outside that base. The system colours defined first
// hold a flagged index, so their RGB value is looked up at use.
const TColor TColor::Black(0, 0, 0), TColor::White(255, 255, 255), TColor::LtGray(192, 192, 192),
    TColor::Gray(128, 128, 128), TColor::LtRed(255, 0, 0), TColor::LtGreen(0, 255, 0),
    TColor::LtBlue(0, 0, 255), TColor::Sys3dFace(TColor::Sys(COLOR_BTNFACE)),
    TColor::SysBtnText(TColor::Sys(COLOR_BTNTEXT)), TColor::SysWindow(TColor::Sys(COLOR_WINDOW)),
    TColor::SysWindowText(TColor::Sys(COLOR_WINDOWTEXT)),
    TColor::SysGrayText(TColor::Sys(COLOR_GRAYTEXT)),
    TColor::SysHighlight(TColor::Sys(COLOR_HIGHLIGHT)),
    TColor::SysHighlightText(TColor::Sys(COLOR_HIGHLIGHTTEXT)),
    TColor::Sys3dShadow(TColor::Sys(COLOR_BTNSHADOW)),
    TColor::Sys3dHilight(TColor::Sys(COLOR_BTNHIGHLIGHT));

// ---- TGdiObject ---------------------------------------------------------------------------------

TGdiObject::TGdiObject(HGDIOBJ handle, bool owned, const char* what)
    : handle_(handle), owned_(owned) {
  // When this throws, the destructor does not run, and a null handle leaves nothing to free.
  // Derived methods can therefore use handle_ without a null check.
  if (!handle_) throw TXGdi(std::string("cannot create the ") + what);
}

TGdiObject::~TGdiObject() {
  // Borrowed and stock handles are left alone. An owned object should be deselected from any
  // device context before its wrapper is destroyed.
  if (owned_) ::DeleteObject(handle_);
}

// ---- TPen ---------------------------------------------------------------------------------------

TPen::TPen(const TColor& color, int width, int style)
    : TGdiObject(::CreatePen(style, width, color.GetValue()), true, "pen") {}

TPen::TPen(const LOGPEN& lp) : TGdiObject(::CreatePenIndirect(&lp), true, "pen") {}

namespace {
HPEN ExtPen(DWORD style, int width, COLORREF color) {
  // The third member is the hatch, which a BS_SOLID brush ignores.
  LOGBRUSH lb{BS_SOLID, color, 0};
  // The 0 and nullptr mean there is no custom dash array, so style must not be PS_USERSTYLE, which
  // needs one.
  return ::ExtCreatePen(style, static_cast<DWORD>(width), &lb, 0, nullptr);
}
}  // namespace

TPen::TPen(DWORD style, int width, const TColor& color)
    : TGdiObject(ExtPen(style, width, color.GetValue()), true, "pen") {}

// Without autoDelete the caller keeps ownership and must keep the pen alive while this wrapper is
// in use.
TPen::TPen(HPEN handle, bool autoDelete) : TGdiObject(handle, autoDelete, "pen") {}

LOGPEN TPen::GetObject() const {
  LOGPEN lp{};
  ::GetObjectW(handle_, sizeof lp, &lp);
  return lp;
}

// ---- TBrush -------------------------------------------------------------------------------------

TBrush::TBrush(const TColor& color)
    : TGdiObject(::CreateSolidBrush(color.GetValue()), true, "brush") {}

TBrush::TBrush(const TBitmap& pattern)
    : TGdiObject(::CreatePatternBrush(pattern), true, "pattern brush") {}

TBrush::TBrush(HBRUSH handle, bool autoDelete) : TGdiObject(handle, autoDelete, "brush") {}

LOGBRUSH TBrush::GetObject() const {
  // Zeroed first, so a query that fills nothing yields zeros rather than stray memory.
  LOGBRUSH lb{};
  ::GetObjectW(handle_, sizeof lb, &lb);
  return lb;
}

// ---- TFont --------------------------------------------------------------------------------------

namespace {
// Packs the arguments into a LOGFONTW so that the long TFont constructor can delegate to the
// LOGFONTW one, where the font is created. The byte parameters do not follow the struct's field
// order (pitchAndFamily comes before italic), so they are assigned by name.
LOGFONTW MakeLogFont(const std::u16string& face, int height, int width, int escapement,
                     int orientation, int weight, BYTE pitchAndFamily, BYTE italic, BYTE underline,
                     BYTE strikeout, BYTE charSet, BYTE outputPrecision, BYTE clipPrecision,
                     BYTE quality) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeout;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outputPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // Copies at most LF_FACESIZE - 1 units, so the last element keeps its initial zero as the
  // terminator. With LF_FACESIZE at 32, a 40-unit name is cut to 31.
  std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
  return lf;
}
}  // namespace

TFont::TFont(const std::u16string& face, int height, int width, int escapement, int orientation,
             int weight, BYTE pitchAndFamily, BYTE italic, BYTE underline, BYTE strikeout,
             BYTE charSet, BYTE outputPrecision, BYTE clipPrecision, BYTE quality)
    : TFont(MakeLogFont(face, height, width, escapement, orientation, weight, pitchAndFamily,
                        italic, underline, strikeout, charSet, outputPrecision, clipPrecision,
                        quality)) {}

TFont::TFont(const LOGFONTW& lf) : TGdiObject(::CreateFontIndirectW(&lf), true, "font") {}

TFont::TFont(HFONT handle, bool autoDelete) : TGdiObject(handle, autoDelete, "font") {}

LOGFONTW TFont::GetObject() const {
  LOGFONTW lf{};
  ::GetObjectW(handle_, sizeof lf, &lf);
  return lf;
}

int TFont::GetHeight() const { return GetObject().lfHeight; }

// The conversion to a string stops at the terminating zero, so a name shortened by MakeLogFont
// comes back short.
std::u16string TFont::GetFaceName() const { return GetObject().lfFaceName; }

TEXTMETRICW TFont::GetTextMetrics(HDC dc) const {
  HDC use = dc ? dc : ::GetDC(nullptr);
  // GDI measures whichever font is selected, so this one is selected for the query and the
  // previous one is put back before the context is handed back.
  HGDIOBJ old = ::SelectObject(use, handle_);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(use, &tm);
  ::SelectObject(use, old);
  // Releases just the screen context obtained above; a context passed in stays the caller's.
  if (!dc) ::ReleaseDC(nullptr, use);
  return tm;
}

TDefaultGUIFont::TDefaultGUIFont()
    : TFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), false) {}

namespace {
// Starts from the stock font's description so that its face and character set carry over, then
// replaces size, width, weight and slant.
LOGFONTW GadgetLogFont(int pointSize, bool bold, bool italic) {
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  HDC screen = ::GetDC(nullptr);
  // A point is 1/72 inch, so points times pixels per inch over 72 gives pixels, rounded by MulDiv.
  // At 96 per inch, 8 points give 768 / 72 = 10.67, so 11, stored as -11. The minus sign asks for
  // character height rather than cell height.
  lf.lfHeight = -::MulDiv(pointSize, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
  ::ReleaseDC(nullptr, screen);
  // Zero lets the font mapper pick a width to suit the new height.
  lf.lfWidth = 0;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  return lf;
}
}  // namespace

TGadgetWindowFont::TGadgetWindowFont(int pointSize, bool bold, bool italic)
    : TFont(GadgetLogFont(pointSize, bold, italic)) {}

// ---- TBitmap ------------------------------------------------------------------------------------

TBitmap::TBitmap(HINSTANCE module, LPCWSTR name)
    : TGdiObject(::LoadBitmapW(module, name), true, "bitmap resource") {}

namespace {
// Reports failure as null, which the TGdiObject constructor turns into a TXGdi.
HBITMAP Compatible(HDC dc, int width, int height) {
  if (dc) return ::CreateCompatibleBitmap(dc, width, height);
  // Checked before a Surface is built, so an empty or negative size ends in that exception.
  if (width <= 0 || height <= 0) return nullptr;
  return gdi::CreateBitmapFromSurface(gdi::Surface(width, height, 0xFF000000));
}
}  // namespace

TBitmap::TBitmap(HDC dc, int width, int height)
    : TGdiObject(Compatible(dc, width, height), true, "bitmap") {}

TBitmap::TBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
    : TGdiObject(::CreateBitmap(width, height, planes, bitsPerPixel, bits), true, "bitmap") {}

TBitmap::TBitmap(HBITMAP handle, bool autoDelete) : TGdiObject(handle, autoDelete, "bitmap") {}

BITMAP TBitmap::GetObject() const {
  BITMAP bm{};
  ::GetObjectW(handle_, sizeof bm, &bm);
  return bm;
}

// Width and Height each query GDI again, so Size() costs two queries.
int TBitmap::Width() const { return GetObject().bmWidth; }
int TBitmap::Height() const { return GetObject().bmHeight; }

// ---- TRegion ------------------------------------------------------------------------------------

TRegion::TRegion() : TGdiObject(::CreateRectRgn(0, 0, 0, 0), true, "region") {}

TRegion::TRegion(const TRect& r) : TGdiObject(::CreateRectRgnIndirect(&r), true, "region") {}

TRegion::TRegion(const POINT* points, int count, int fillMode)
    : TGdiObject(::CreatePolygonRgn(points, count, fillMode), true, "region") {}

TRegion::TRegion(const TRect& r, const TSize& corner)
    : TGdiObject(::CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, corner.cx, corner.cy), true,
                 "region") {}

TRegion::TRegion(HRGN handle, bool autoDelete) : TGdiObject(handle, autoDelete, "region") {}

// CombineRgn needs an existing destination region, which the delegated empty constructor supplies.
// The copy owns its handle even when the source merely borrows one.
TRegion::TRegion(const TRegion& other) : TRegion() {
  ::CombineRgn(*this, other, nullptr, RGN_COPY);
}

TRect TRegion::GetRgnBox() const {
  TRect box;
  ::GetRgnBox(*this, &box);
  return box;
}

// This region is both destination and first source, so RGN_DIFF means this minus other. The GDI
// region itself changes, which anyone else holding the same handle will see.
TRegion& TRegion::Combine(HRGN other, int mode) {
  ::CombineRgn(*this, *this, other, mode);
  return *this;
}

TRegion& TRegion::operator+=(const TSize& delta) {
  ::OffsetRgn(*this, delta.cx, delta.cy);
  return *this;
}
TRegion& TRegion::operator-=(const TSize& delta) {
  ::OffsetRgn(*this, -delta.cx, -delta.cy);
  return *this;
}
TRegion& TRegion::operator|=(const TRegion& other) { return Combine(other, RGN_OR); }
// The temporary region lives until the full expression ends, long enough for the combination, and
// then deletes its own handle.
TRegion& TRegion::operator|=(const TRect& r) { return *this |= TRegion(r); }
TRegion& TRegion::operator&=(const TRegion& other) { return Combine(other, RGN_AND); }
TRegion& TRegion::operator&=(const TRect& r) { return *this &= TRegion(r); }
TRegion& TRegion::operator-=(const TRegion& other) { return Combine(other, RGN_DIFF); }
TRegion& TRegion::operator^=(const TRegion& other) { return Combine(other, RGN_XOR); }

// ---- TIcon --------------------------------------------------------------------------------------

TIcon::TIcon(HINSTANCE module, LPCWSTR name) : handle_(::LoadIconW(module, name)), owned_(false) {
  if (!handle_) throw TXGdi("cannot load the icon");
}

TIcon::TIcon(HICON handle, bool autoDelete) : handle_(handle), owned_(autoDelete) {
  if (!handle_) throw TXGdi("no icon");
}

TIcon::~TIcon() {
  // Icons are released with DestroyIcon, not DeleteObject, so TGdiObject's destructor would not
  // suit them.
  if (owned_) ::DestroyIcon(handle_);
}

TSize TIcon::GetSize() const {
  SIZE s = gdi::GetIconSize(handle_);
  return TSize(s.cx, s.cy);
}

}  // namespace owl
