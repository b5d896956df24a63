#include "foundation/ui/window_utils.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include "foundation/xqor.h"
#include "platform/theme/system_parameters.h"
#include "platform/win/kernel/last_error.h"

namespace QorLinkingUtils {
HTHEME OpenThemeData(HWND window, LPCWSTR classList) { return ::OpenThemeData(window, classList); }
HRESULT CloseThemeData(HTHEME theme) { return ::CloseThemeData(theme); }
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect) {
  return ::DrawThemeBackground(theme, dc, part, state, rect, nullptr);
}
HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                         THEMESIZE kind, SIZE* size) {
  return ::GetThemePartSize(theme, dc, part, state, rect, kind, size);
}
HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, DWORD flags,
                           const RECT* bounds, RECT* extent) {
  return ::GetThemeTextExtent(theme, dc, part, state, text, -1, flags, bounds, extent);
}
HRESULT GetThemeColor(HTHEME theme, int property, COLORREF* colour) {
  return ::GetThemeColor(theme, 4, 1, property, colour);
}
BOOL IsAppThemed() { return ::IsAppThemed(); }
HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect) {
  return ::DrawThemeParentBackground(window, dc, rect);
}
void BufferedPaintInit() { ::BufferedPaintInit(); }
BOOL BufferedPaintRenderAnimation(HWND window, HDC dc) {
  return ::BufferedPaintRenderAnimation(window, dc);
}
void BufferedPaintUnInit() { ::BufferedPaintUnInit(); }
void EndBufferedAnimation(HANIMATIONBUFFER animation) { ::EndBufferedAnimation(animation, TRUE); }
HRESULT SetWindowTheme(HWND window, LPCWSTR subAppName, LPCWSTR subIdList) {
  return ::SetWindowTheme(window, subAppName, subIdList);
}
}  // namespace QorLinkingUtils

namespace {
// The screen DPI read once when no window is given (callers are on the user-interface thread).
std::pair<UINT, UINT> cachedDpi{0, 0};
MainWindowQuery mainWindowQuery = nullptr;
UiLanguageQuery uiLanguageQuery = nullptr;
}  // namespace

std::pair<UINT, UINT> GetWindowDpi(HWND window) {
  HMONITOR monitor = window ? MonitorFromWindow(window, 0) : nullptr;
  if (window != nullptr && monitor != nullptr) {
    // Per-monitor DPI; the result is not checked, as the cached pair keeps what was there.
    GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &cachedDpi.first, &cachedDpi.second);
  } else if (cachedDpi.first == 0) {
    HDC screen = GetDC(nullptr);
    cachedDpi = {static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX)),
                 static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY))};
    ReleaseDC(nullptr, screen);
  }
  return cachedDpi;
}

void SetMainWindowQuery(MainWindowQuery query) { mainWindowQuery = query; }

HWND GetTopmostWindow() {
  if (mainWindowQuery != nullptr) {
    if (HWND main = mainWindowQuery()) return main;
  }
  // Every window of the stand-in belongs to this process; keep the top-level, non-child ones,
  // each inserted at the front, and answer the back entry (the first one met, top of Z order).
  std::list<std::pair<bool, HWND>> windows;
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if ((GetWindowLongW(w, GWL_STYLE) & WS_CHILD) != 0) continue;
    windows.emplace_front(IsWindowEnabled(w) != FALSE, w);
  }
  return windows.empty() ? nullptr : windows.back().second;
}

void SetUiLanguageQuery(UiLanguageQuery query) { uiLanguageQuery = query; }

int DefaultDialogPointSize(int points) {
  if (points != 0) return points;
  const LANGID language = uiLanguageQuery ? uiLanguageQuery() : 0;
  const int primary = language & 0x3FF;
  return (primary == 4 || primary == 17) ? 12 : 10;
}

int PointSizeToLogical(HDC dc, int points) {
  int h = MulDiv(DefaultDialogPointSize(points), GetDeviceCaps(dc, LOGPIXELSY), 72);
  SIZE window{1, 1}, viewport{1, 1};
  GetWindowExtEx(dc, &window);
  GetViewportExtEx(dc, &viewport);
  return MulDiv(h, window.cx, viewport.cx);
}

namespace {
LOGFONTW DialogFontBase(HDC dc, int points) {
  LOGFONTW lf{};
  lf.lfHeight = PointSizeToLogical(dc, points);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
  const std::u16string_view face = u"MS Shell Dlg 2";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}
bool IsRasterDisplay(HDC dc) { return GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY; }
}  // namespace

LOGFONTW MakeDialogFont(HDC dc, int points, int escapement) {
  LOGFONTW lf = DialogFontBase(dc, points);
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfOutPrecision =
      (escapement == 0 && IsRasterDisplay(dc)) ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
  return lf;
}

LOGFONTW MakeDialogFontEx(HDC dc, int points, bool bold, bool underline) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  LOGFONTW lf = DialogFontBase(use, points);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfOutPrecision = IsRasterDisplay(use) ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return lf;
}

void MakeDialogFont(std::unique_ptr<owl::TFont>& font, HDC dc, int points, int escapement) {
  font = std::make_unique<owl::TFont>(MakeDialogFont(dc, points, escapement));
}

void MakeDialogFontEx(std::unique_ptr<owl::TFont>& font, HDC dc, int points, bool bold,
                      bool underline) {
  font = std::make_unique<owl::TFont>(MakeDialogFontEx(dc, points, bold, underline));
}

bool CreateDialogFontHandle(HDC dc, HFONT* font, int points, int escapement, bool italic) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  LOGFONTW lf = DialogFontBase(use, points);
  lf.lfItalic = italic ? 1 : 0;
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfOutPrecision =
      (escapement != 0 || !IsRasterDisplay(use)) ? OUT_TT_ONLY_PRECIS : OUT_DEFAULT_PRECIS;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  *font = CreateFontIndirectW(&lf);
  return true;
}

void MakeDefaultGuiFont(FontAndMetrics& out, HDC dc, bool bold) {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  LOGFONTW made{};
  std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), made.lfFaceName);
  made.lfHeight = PointSizeToLogical(dc, 10);
  made.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  made.lfPitchAndFamily = 18;  // FF_ROMAN | VARIABLE_PITCH
  made.lfCharSet = DEFAULT_CHARSET;
  made.lfOutPrecision = IsRasterDisplay(dc) ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
  out.font = std::make_unique<owl::TFont>(made);
  GetTextMetricsW(dc, &out.metrics);
}

namespace {
void MoveRect(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}
}  // namespace

bool ScrollBarHoldsArrows(int length, int thickness) {
  return thickness > 0 && length >= 2 * thickness;
}

void FitRectToMonitor(RECT* rect) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return;
  const RECT& work = info.rcWork;
  if (rect->bottom > work.bottom) MoveRect(rect, 0, work.bottom - rect->bottom);
  if (rect->right > work.right) MoveRect(rect, work.right - rect->right, 0);
  if (rect->top < work.top) MoveRect(rect, 0, work.top - rect->top);
  if (rect->left < work.left) MoveRect(rect, work.left - rect->left, 0);
}

double StepNiceValueUp(double& value) {
  const double p = std::floor(std::log10(value));
  const double b = std::pow(10.0, p);
  const int d = static_cast<int>(value / b + 0.5);
  if (d <= 1)
    value = 2 * b;
  else if (d <= 4)
    value = 5 * b;
  else if (d <= 9)
    value = 10 * b;
  else
    value = 20 * b;
  return value;
}

double StepNiceValueDown(double& value) {
  double p = std::floor(std::log10(value));
  const int d = static_cast<int>(value / std::pow(10.0, p) + 0.5);
  if (d == 1) p -= 1;
  const double b = std::pow(10.0, p);
  if (d > 5 || d == 1)
    value = 5 * b;
  else if (d >= 3)
    value = 2 * b;
  else
    value = b;
  return value;
}

HsvColor::HsvColor(COLORREF colour)
    : r((colour & 0xFF) / 255.0),
      g(((colour >> 8) & 0xFF) / 255.0),
      b(((colour >> 16) & 0xFF) / 255.0),
      topByte(colour & 0xFF000000u) {
  UpdateHsv();
}

void HsvColor::UpdateHsv() {
  value = std::max({r, g, b});
  if (value == 0) {
    saturation = 0;
    hue = -1;
    return;
  }
  const double delta = value - std::min({r, g, b});
  saturation = delta / value;
  if (delta == 0) {
    hue = 0;
    return;
  }
  double h;
  if (r == value)
    h = (g - b) / delta;
  else if (g == value)
    h = (b - r) / delta + 2;
  else
    h = (r - g) / delta + 4;
  hue = 60 * h;
  if (hue < 0) hue += 360;
}

void HsvColor::UpdateRgb() {
  if (saturation == 0) {
    r = g = b = value;
    return;
  }
  const int i = static_cast<int>(std::floor(hue / 60));
  const double f = hue / 60 - i;
  const double p = (1 - saturation) * value;
  const double q = (1 - saturation * f) * value;
  const double t = (1 - saturation * (1 - f)) * value;
  switch (i) {
    case 0:
      r = value, g = t, b = p;
      break;
    case 1:
      r = q, g = value, b = p;
      break;
    case 2:
      r = p, g = value, b = t;
      break;
    case 3:
      r = p, g = q, b = value;
      break;
    case 4:
      r = t, g = p, b = value;
      break;
    default:
      r = value, g = p, b = q;
      break;
  }
}

COLORREF LightenColor(COLORREF colour, double amount) {
  if (amount < -1 || amount > 1) amount = 1;
  HsvColor hsv(colour);
  const double s = hsv.saturation;
  hsv.saturation = std::clamp(s - amount, 0.0, 1.0);
  const double e = s - hsv.saturation + amount;
  if (std::abs(e) > 0.01) {
    const double v = hsv.value;
    hsv.value = std::clamp(e > 0 ? v + e * (1 - v) : v + e * v, 0.0, 1.0);
  }
  hsv.UpdateRgb();
  return RGB(static_cast<BYTE>(hsv.r * 255), static_cast<BYTE>(hsv.g * 255),
             static_cast<BYTE>(hsv.b * 255));
}

void Draw3dFrame(HDC dc, const RECT& r) {
  static const COLORREF frameColour = RGB(195, 195, 195);
  const COLORREF old = SetBkColor(dc, frameColour);
  const RECT strips[] = {{r.left, r.top, r.right, r.top + 1},
                         {r.left, r.top, r.left + 1, r.bottom},
                         {r.right - 1, r.top, r.right, r.bottom},
                         {r.left, r.bottom - 1, r.right, r.bottom}};
  for (const RECT& s : strips) ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &s, u"", 0, nullptr);
  SetBkColor(dc, old);
}

ScreenBitMapDC::ScreenBitMapDC(int width, int height) : height_(height), width_(width) {
  if (width <= 0 || height <= 0) return;
  {
    owl::TScreenDC screen;
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
  }
  if (bitmap_ == nullptr) {
    const DWORD e = GetLastError();
    const HRESULT code = static_cast<LONG>(e) > 0
                             ? static_cast<HRESULT>(0x80070000u | (e & 0xFFFF))
                             : static_cast<HRESULT>(e);
    throw XQor(u"ScreenBitMapDC:: ctor fail", code);
  }
  previous_ = SelectObject(dc_, bitmap_);
}

ScreenBitMapDC::~ScreenBitMapDC() {
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  SetWindowOrgEx(dc_, 0, 0, nullptr);
  if (previous_ != nullptr) SelectObject(dc_, previous_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void PathBuffer::Assign(LPCWSTR source) {
  int n = 0;
  for (; source != nullptr && n < kSize - 1 && source[n] != 0; ++n) text[n] = source[n];
  text[n] = 0;
  text[kSize - 1] = 0;
}

void AppendPathComponent(PathBuffer& path, LPCWSTR component) {
  int length = 0;
  while (length < PathBuffer::kSize - 1 && path.text[length] != 0) ++length;
  for (int i = 0; component != nullptr && component[i] != 0 && length < PathBuffer::kSize - 1; ++i)
    path.text[length++] = component[i];
  path.text[length] = 0;
}
