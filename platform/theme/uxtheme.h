// uxtheme.h — the visual-styles calls the module binds late: theme handles, themed drawing and
// measuring, buffered paint and buffered animation; and the switches tests use to drive them.
//
// By default the application is not themed: IsAppThemed() is FALSE and OpenThemeData returns
// nullptr, so every caller takes its plain GDI path. theme::SetThemed(true) turns theming on:
// OpenThemeData then answers for the classes "BUTTON", "TOOLBAR", "TOOLTIP", "TEXTSTYLE" and
// "EXPLORER" (the first known name of a ';'-separated list), drawing calls append a marker op
// ("ThemeBackground BUTTON 1/3") and paint a simple look (a face of the part's fill colour framed
// by its border colour), and part sizes and colours come from a settable table. Any call can be
// made to fail with a chosen HRESULT (theme::FailCall). Buffered animation either cannot start
// (the default) or, with theme::SetAnimationPaintsFinalState(true), hands out a "to" DC whose
// content EndBufferedAnimation copies to the target at once.
#pragma once
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/win/gdi/gdi.h"

// Theme property ids and part/state numbers the module uses.
inline constexpr int TMT_BORDERCOLOR = 3801, TMT_FILLCOLOR = 3802, TMT_TEXTCOLOR = 3803,
                     TMT_BORDERCOLORHINT = 3822;
inline constexpr int BP_PUSHBUTTON = 1, BP_RADIOBUTTON = 2, BP_CHECKBOX = 3, BP_GROUPBOX = 4;
inline constexpr int TTP_STANDARD = 1, TTP_STANDARDTITLE = 2, TTP_BALLOON = 3, TTP_BALLOONTITLE = 4,
                     TTP_CLOSE = 5, TTP_BALLOONSTEM = 6;
enum THEMESIZE { TS_MIN = 0, TS_TRUE = 1, TS_DRAW = 2 };

HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList);
HRESULT CloseThemeData(HTHEME theme);
BOOL IsAppThemed();
BOOL IsThemeActive();
HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList);
HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, const RECT* rect,
                            const RECT* clip);
HRESULT DrawThemeParentBackground(HWND hwnd, HDC hdc, const RECT* rect);
HRESULT DrawThemeText(HTHEME theme, HDC hdc, int part, int state, LPCWSTR text, int count,
                      DWORD textFlags, DWORD textFlags2, const RECT* rect);
// The DrawText extent of the text (DT_CALCRECT of `bounding`, or of an empty rectangle at 0,0).
HRESULT GetThemeTextExtent(HTHEME theme, HDC hdc, int part, int state, LPCWSTR text, int count,
                           DWORD textFlags, const RECT* bounding, RECT* extent);
HRESULT GetThemePartSize(HTHEME theme, HDC hdc, int part, int state, const RECT* rect,
                         THEMESIZE size, SIZE* out);
HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC hdc, int part, int state, const RECT* rect,
                                 HRGN* region);  // the caller deletes the region
HRESULT GetThemeColor(HTHEME theme, int part, int state, int propId, COLORREF* color);

// ---- Buffered paint and animation --------------------------------------------------------------
using HANIMATIONBUFFER = void*;
enum BP_BUFFERFORMAT { BPBF_COMPATIBLEBITMAP = 0, BPBF_DIB = 1, BPBF_TOPDOWNDIB = 2 };
enum BP_ANIMATIONSTYLE { BPAS_NONE = 0, BPAS_LINEAR = 1, BPAS_CUBIC = 2, BPAS_SINE = 3 };
struct BP_ANIMATIONPARAMS {
  DWORD cbSize;
  DWORD dwFlags;
  BP_ANIMATIONSTYLE style;
  DWORD dwDuration;
};
struct BP_PAINTPARAMS {
  DWORD cbSize;
  DWORD dwFlags;
  const RECT* prcExclude;
  const void* pBlendFunction;
};
HRESULT BufferedPaintInit();
HRESULT BufferedPaintUnInit();
// nullptr (and null DCs) when animation cannot start; else *from is nullptr and *to is a memory
// DC of the rectangle's size to paint the final state into.
HANIMATIONBUFFER BeginBufferedAnimation(HWND hwnd, HDC target, const RECT* rect,
                                        BP_BUFFERFORMAT format, BP_PAINTPARAMS* paint,
                                        BP_ANIMATIONPARAMS* animation, HDC* from, HDC* to);
HRESULT EndBufferedAnimation(HANIMATIONBUFFER buffer, BOOL updateTarget);
BOOL BufferedPaintRenderAnimation(HWND hwnd, HDC target);  // FALSE: nothing is animating
HRESULT BufferedPaintStopAllAnimations(HWND hwnd);

namespace theme {

void SetThemed(bool themed);
void SetAnimationPaintsFinalState(bool finalState);
// Makes every later call of `function` (e.g. "GetThemePartSize") return `hr` until cleared.
void FailCall(const std::string& function, HRESULT hr);
void ClearFailures();
void SetPartSize(const std::string& themeClass, int part, int state, SIZE size);
void SetPartColor(const std::string& themeClass, int part, int state, int propId, COLORREF c);
// Removes one entry of the colour table (part and state 0: the class default), so that
// GetThemeColor fails for it unless another entry answers.
void ClearPartColor(const std::string& themeClass, int part, int state, int propId);
// Back to the defaults: not themed, animations refused, default tables, no failures, log empty.
void Reset();
// Calls made while themed, in order: "OpenThemeData TOOLTIP", "CloseThemeData TOOLTIP", and
// "<call> <class> <part>/<state>" for DrawThemeBackground, DrawThemeText, GetThemeTextExtent,
// GetThemePartSize and GetThemeBackgroundRegion (failed calls are not logged).
const std::vector<std::string>& CallLog();
int BufferedPaintInitCount();  // BufferedPaintInit minus BufferedPaintUnInit

}  // namespace theme
