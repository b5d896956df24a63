// system_parameters.h — SystemParametersInfoW answered from a settable record, and per-monitor
// DPI (GetDpiForMonitor).
//
// SPI_GETNONCLIENTMETRICS accepts cbSize 504 (with iPaddedBorderWidth) or 500 and fails
// otherwise; its fonts and SPI_GETICONTITLELOGFONT's are "Segoe UI" at 9 pt of the screen DPI.
// Unknown actions fail with ERROR_INVALID_PARAMETER.
#pragma once
#include <functional>

#include "platform/base/winerror.h"
#include "platform/win/gdi/gdi.h"

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029, SPI_GETICONTITLELOGFONT = 0x001F,
                      SPI_GETWORKAREA = 0x0030, SPI_GETWHEELSCROLLLINES = 0x0068,
                      SPI_GETMENUANIMATION = 0x1002, SPI_GETKEYBOARDCUES = 0x100A,
                      SPI_GETTOOLTIPANIMATION = 0x1016, SPI_GETTOOLTIPFADE = 0x1018,
                      SPI_GETCLIENTAREAANIMATION = 0x1042, SPI_GETFLATMENU = 0x1022;

struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};

BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT winIni);
#define SystemParametersInfo SystemParametersInfoW

enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2 };
// The monitor's DPI from the provider (the window manager's monitors); without one, the screen's
// (gdi::ScreenCaps). E_INVALIDARG for null outputs or an unknown monitor.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);

namespace theme {

struct SystemParameters {
  RECT workArea{0, 0, 1920, 1040};
  BOOL tooltipAnimation = FALSE;
  BOOL tooltipFade = FALSE;
  BOOL clientAreaAnimation = FALSE;
  BOOL menuAnimation = FALSE;
  BOOL keyboardCues = FALSE;
  BOOL flatMenu = FALSE;
  UINT wheelScrollLines = 3;
  int iconTitlePoints = 9;
  std::u16string fontFace = u"Segoe UI";
};
SystemParameters& Parameters();  // settable; Reset() restores the defaults
void ResetSystemParameters();
// Answers GetDpiForMonitor; returns false for an unknown monitor. The window manager
// (platform_win_user) installs one over its monitors when it is loaded.
void SetMonitorDpiProvider(std::function<bool(HMONITOR, UINT*, UINT*)> provider);
// Answers SPI_GETWORKAREA (the primary monitor's work area); while none is installed, or it
// returns false, Parameters().workArea answers. The window manager installs one when loaded.
void SetWorkAreaProvider(std::function<bool(RECT*)> provider);

}  // namespace theme
