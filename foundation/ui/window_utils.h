// window_utils.h — small window-side services shared by views, dialogs, controls and drawing:
// late-bound visual-style calls, the DPI of a window's monitor, the owner window for message
// boxes, dialog fonts sized for the user-interface language, keeping a rectangle on its monitor,
// whether a scroll bar holds its arrows, 1-2-5 zoom steps, HSV colour arithmetic, a frame outline,
// a memory DC with its own bitmap and fixed-size path buffers.
//
// Nothing here keeps state beyond process-wide caches filled on first use (the DPI pair, the frame
// colour). Everything runs on the user-interface thread.
#pragma once
#include <memory>
#include <utility>

#include "platform/base/windef.h"
#include "platform/owl/dc.h"
#include "platform/owl/gdi_objects.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace QorLinkingUtils {
// Each forwards to the visual-styles call of the same name. The fixed arguments: no clip rectangle
// for DrawThemeBackground, character count -1 for GetThemeTextExtent, part 4 and state 1 for
// GetThemeColor, update target TRUE for EndBufferedAnimation. Errors of the call are returned.
HTHEME OpenThemeData(HWND window, LPCWSTR classList);
HRESULT CloseThemeData(HTHEME theme);
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect);
HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                         THEMESIZE kind, SIZE* size);
HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, DWORD flags,
                           const RECT* bounds, RECT* extent);
HRESULT GetThemeColor(HTHEME theme, int property, COLORREF* colour);
BOOL IsAppThemed();
HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect);
void BufferedPaintInit();
BOOL BufferedPaintRenderAnimation(HWND window, HDC dc);
void BufferedPaintUnInit();
void EndBufferedAnimation(HANIMATIONBUFFER animation);
HRESULT SetWindowTheme(HWND window, LPCWSTR subAppName, LPCWSTR subIdList);
}  // namespace QorLinkingUtils

// (horizontal, vertical) effective DPI of the window's monitor. Without a window the screen's
// LOGPIXELSX/LOGPIXELSY are read once into a process-wide cache and answered from it.
std::pair<UINT, UINT> GetWindowDpi(HWND window);

// Where the host's main window comes from (set by the host framework client; null: none).
using MainWindowQuery = HWND (*)();
void SetMainWindowQuery(MainWindowQuery query);
// The owner for message boxes: the host's main window when there is one, otherwise the first
// enabled-or-not top-level window of this process in Z order (non-child), or null.
HWND GetTopmostWindow();

// Language of the user interface for default font sizes (0: no application object).
using UiLanguageQuery = LANGID (*)();
void SetUiLanguageQuery(UiLanguageQuery query);
// Points 0 means the language default: 12 for Chinese (primary id 4) or Japanese (17), else 10.
int DefaultDialogPointSize(int points);
// MulDiv(points, LOGPIXELSY, 72) scaled by the DC's window-to-viewport horizontal extents.
int PointSizeToLogical(HDC dc, int points);
// The dialog fonts ("MS Shell Dlg 2", FF_SWISS | VARIABLE_PITCH, DEFAULT_CHARSET, height from
// PointSizeToLogical). Each `font` out parameter receives a new OWL font that owns its handle
// (deleted with the object); an earlier font in it is deleted.
// MakeDialogFont: weight 400 and the escapement given; OUT_DEFAULT_PRECIS only for escapement 0
// on a raster display.
void MakeDialogFont(std::unique_ptr<owl::TFont>& font, HDC dc, int points, int escapement);
// Weight 700 when bold; underline as given; no escapement. A null dc uses the screen's.
void MakeDialogFontEx(std::unique_ptr<owl::TFont>& font, HDC dc, int points, bool bold,
                      bool underline);
// The LOGFONTs the two functions above create their fonts from.
LOGFONTW MakeDialogFont(HDC dc, int points, int escapement);
LOGFONTW MakeDialogFontEx(HDC dc, int points, bool bold, bool underline);
// Creates the font (italic and escapement as given) into *font; always true.
bool CreateDialogFontHandle(HDC dc, HFONT* font, int points, int escapement, bool italic);

// A font with the text metrics of the DC it was made for.
struct FontAndMetrics {
  std::unique_ptr<owl::TFont> font;  // owns its handle
  TEXTMETRICW metrics{};
};
// The default GUI font's face at 10 points of the DC, weight 700 when bold, pitch and family 18,
// DEFAULT_CHARSET, OUT_DEFAULT_PRECIS on a raster display; `out.metrics` receives the DC's current
// text metrics (those of the font selected in it, not of the new font).
void MakeDefaultGuiFont(FontAndMetrics& out, HDC dc, bool bold);

// Whether a scroll bar `length` pixels long holds its two arrow buttons whole, each as long as the
// bar is `thickness` pixels thick. A shorter bar would squash its arrows: it is hidden instead.
bool ScrollBarHoldsArrows(int length, int thickness);

// Moves the rectangle into the work area of its nearest monitor (bottom, right, top, left in this
// order, so a rectangle larger than the work area ends on its top-left corner).
void FitRectToMonitor(RECT* rect);

// 1-2-5 steps for zooming; the value must be positive. Both replace the value and return it.
double StepNiceValueUp(double& value);
double StepNiceValueDown(double& value);

// A colour in HSV: r, g, b in 0..1, the top byte kept in place, hue in degrees (0..<360, -1 for
// black), saturation and value in 0..1.
struct HsvColor {
  explicit HsvColor(COLORREF colour);
  void UpdateHsv();  // from r, g, b
  void UpdateRgb();  // from h, s, v
  double r = 0, g = 0, b = 0;
  DWORD topByte = 0;
  double hue = 0, saturation = 0, value = 0;
};
// A positive amount lightens (less saturation, more value), a negative one darkens; an amount
// outside -1..1 counts as 1.
COLORREF LightenColor(COLORREF colour, double amount);

// A one-pixel light-grey (195, 195, 195) outline just inside the rectangle, drawn as four opaque
// empty text outputs (top, left, right, bottom); the DC's background colour is restored.
void Draw3dFrame(HDC dc, const RECT& rect);

// A memory DC compatible with the screen that owns a bitmap of the given size (none when a side is
// not positive). Throws XQor("ScreenBitMapDC:: ctor fail", HRESULT of GetLastError) when the
// bitmap cannot be created. Destruction resets the viewport and window origins to (0, 0), selects
// the DC's previous bitmap back and deletes its own.
class ScreenBitMapDC {
 public:
  ScreenBitMapDC(int width, int height);
  ~ScreenBitMapDC();
  ScreenBitMapDC(const ScreenBitMapDC&) = delete;
  ScreenBitMapDC& operator=(const ScreenBitMapDC&) = delete;
  HDC Handle() const { return dc_.GetHDC(); }
  HBITMAP Bitmap() const { return bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  owl::TMemoryDC dc_;
  int height_;
  int width_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A 512-character path buffer, always NUL-terminated within it.
struct PathBuffer {
  static constexpr int kSize = 512;
  WCHAR text[kSize] = {};
  // Copies at most 511 characters.
  void Assign(LPCWSTR source);
};
// Appends at most 511 - current length characters (truncating).
void AppendPathComponent(PathBuffer& path, LPCWSTR component);
