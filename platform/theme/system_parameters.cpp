// system_parameters.cpp — SystemParametersInfoW from a settable record; GetDpiForMonitor.
#include "platform/theme/system_parameters.h"

#include <algorithm>
#include <mutex>

#include "platform/win/kernel/last_error.h"

namespace theme {
namespace {

// The process-wide settings and the two callbacks that can answer in their place. `mutex` guards
// the other three fields.
struct Record {
  std::mutex mutex;
  SystemParameters params;
  std::function<bool(HMONITOR, UINT*, UINT*)> dpiProvider;
  std::function<bool(RECT*)> workAreaProvider;
};
// Created on first use and never deleted, so calls made while static objects are being destroyed
// at exit still find a live record.
Record& R() {
  static Record* r = new Record;
  return *r;
}

// A negative height asks for a character height instead of a cell height. 9 points at 96 dpi give
// -(9 * 96 / 72) = -12.
LOGFONTW UiFont(const SystemParameters& p) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(p.iconTitlePoints, gdi::ScreenCaps().dpiY, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  // One unit is kept back so that the zero from the initialisation above still ends a face name
  // that had to be cut.
  const size_t n = std::min<size_t>(p.fontFace.size(), LF_FACESIZE - 1);
  std::copy_n(p.fontFace.begin(), n, lf.lfFaceName);
  return lf;
}

}  // namespace

SystemParameters& Parameters() { return R().params; }
// Restores the values only; installed providers stay in place.
void ResetSystemParameters() {
  std::lock_guard lock(R().mutex);
  R().params = SystemParameters{};
}
// An empty function removes the provider, and GetDpiForMonitor then falls back to the screen's own
// dpi.
void SetMonitorDpiProvider(std::function<bool(HMONITOR, UINT*, UINT*)> provider) {
  std::lock_guard lock(R().mutex);
  R().dpiProvider = std::move(provider);
}

void SetWorkAreaProvider(std::function<bool(RECT*)> provider) {
  std::lock_guard lock(R().mutex);
  R().workAreaProvider = std::move(provider);
}

}  // namespace theme

BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT) {
  (void)param;
  theme::Record& r = theme::R();
  if (action == SPI_GETWORKAREA && value) {
    // The provider calls into the window manager: ask it outside this record's lock.
    std::function<bool(RECT*)> provider;
    {
      // The function is copied under the lock and called after it is released. The mutex is not
      // recursive, so a provider that came back into this file would otherwise block itself.
      std::lock_guard lock(r.mutex);
      provider = r.workAreaProvider;
    }
    // A local rectangle keeps the caller's buffer untouched if the provider fails; the stored work
    // area is then used below.
    RECT area{};
    if (provider && provider(&area)) {
      *static_cast<RECT*>(value) = area;
      return TRUE;
    }
  }
  std::lock_guard lock(r.mutex);
  const theme::SystemParameters& p = r.params;
  auto fail = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  };
  if (!value) return fail();
  auto setBool = [&](BOOL v) {
    *static_cast<BOOL*>(value) = v;
    return TRUE;
  };
  switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSW*>(value);
      const UINT full = sizeof(NONCLIENTMETRICSW);
      // The older layout ends before iPaddedBorderWidth, the last int, so both sizes are accepted
      // and any other is refused.
      const UINT legacy = full - sizeof(int);
      if (m->cbSize != full && m->cbSize != legacy) return fail();
      const UINT size = m->cbSize;
      NONCLIENTMETRICSW out{};
      out.cbSize = size;
      out.iBorderWidth = 1;
      out.iScrollWidth = out.iScrollHeight = 17;
      out.iCaptionWidth = out.iCaptionHeight = 22;
      out.iSmCaptionWidth = out.iSmCaptionHeight = 22;
      out.iMenuWidth = out.iMenuHeight = 19;
      out.lfCaptionFont = out.lfSmCaptionFont = out.lfMenuFont = out.lfStatusFont =
          out.lfMessageFont = theme::UiFont(p);
      out.iPaddedBorderWidth = 4;
      // Copies only as many bytes as the caller declared, so a caller with the older layout is not
      // written past its end.
      std::copy_n(reinterpret_cast<const BYTE*>(&out), size, static_cast<BYTE*>(value));
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      *static_cast<LOGFONTW*>(value) = theme::UiFont(p);
      return TRUE;
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(value) = p.workArea;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      *static_cast<UINT*>(value) = p.wheelScrollLines;
      return TRUE;
    case SPI_GETTOOLTIPANIMATION:
      return setBool(p.tooltipAnimation);
    case SPI_GETTOOLTIPFADE:
      return setBool(p.tooltipFade);
    case SPI_GETCLIENTAREAANIMATION:
      return setBool(p.clientAreaAnimation);
    case SPI_GETMENUANIMATION:
      return setBool(p.menuAnimation);
    case SPI_GETKEYBOARDCUES:
      return setBool(p.keyboardCues);
    case SPI_GETFLATMENU:
      return setBool(p.flatMenu);
    default:
      return fail();
  }
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpiX, UINT* dpiY) {
  if (!dpiX || !dpiY) return E_INVALIDARG;
  std::function<bool(HMONITOR, UINT*, UINT*)> provider;
  {
    std::lock_guard lock(theme::R().mutex);
    provider = theme::R().dpiProvider;
  }
  // An installed provider has the final word: its refusal is an error, not a reason to use the
  // screen's dpi. It also receives a null monitor, which is refused here only when no provider is
  // set.
  if (provider) return provider(monitor, dpiX, dpiY) ? S_OK : E_INVALIDARG;
  if (!monitor) return E_INVALIDARG;
  *dpiX = static_cast<UINT>(gdi::ScreenCaps().dpiX);
  *dpiY = static_cast<UINT>(gdi::ScreenCaps().dpiY);
  return S_OK;
}
