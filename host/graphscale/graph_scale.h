// graph_scale.h — the stand-in host's graph-scale factory and its windowless axis objects.
//
// An axis object (x when created with kGraphScaleXAxis, y with kGraphScaleYAxis) keeps its range
// {max, min} and rectangle; once both are set (a non-empty rectangle, max > min) it is ready
// (state bit kGraphScaleReady) and gives:
// - the pixel transform: x {W / (max − min), −min}, y {−H / (max − min), −max}, W and H the
//   rectangle's width and height, so min maps to the plot's left edge and max to its top edge;
// - ticks at the multiples of a step of 1, 2 or 5 × 10ⁿ value units, the smallest giving at least
//   kMinXTickSpacing (x) or kMinYTickSpacing (y) pixels at 96 dpi; each tick {offset from the left
//   (x) or top (y) edge, in [0, W] or [0, H], 1}, in increasing value order;
// - a drawing: x axis: a tick below the plot edge at each tick with its number centred under it,
//   then "label (units)" (or either alone) centred below; y axis: ticks left of the plot, numbers
//   right-aligned, the label line rotated 90° at the left edge. Numbers carry the fewest decimals
//   that tell neighbouring ticks apart (classic locale); 8-point dialog font at the DC's
//   LOGPIXELSY, black; tick length and gaps scale with LOGPIXELSY (4 and 2 pixels at 96 dpi).
//   Numbers wider than "-00000000" are written in scientific form instead (all of an axis's).
//   The numbers at an axis' ends are moved in to stay within its rectangle; a number that would
//   then run into its neighbour is left out, so numbers never overlap.
//   Ticks are laid out in pixels whatever the DC, so the grid matches them; where the numbers
//   would overlap (a printer's resolution), only every k-th tick is numbered.
// Home range, limits, span, units transform and option are stored, not applied. The label size
// it answers (IHostLabelSize) is the one set by SetGraphLabelSize, none by default.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "hostclient/graph_scale_interfaces.h"
#include "platform/win/user/winuser.h"

namespace Kiv {

// Minimum distance between ticks in pixels at 96 dpi.
inline constexpr double kMinXTickSpacing = 40.0;
inline constexpr double kMinYTickSpacing = 25.0;
// Tick length and the gap between the drawing's rows, in pixels at 96 dpi.
inline constexpr int kTickLength = 4;
inline constexpr int kAxisGap = 2;
// Size of the axis font in points.
inline constexpr int kAxisFontPoints = 8;

// The ticks of a range laid out over `length` pixels.
struct TickLayout {
  double step = 0.0;           // value units; 0: no ticks
  double stepPixels = 0.0;     // step × pixels per unit
  int decimals = 0;            // fewest decimals that tell neighbouring ticks apart
  std::vector<double> values;  // increasing
};
// Ticks of [minimum, maximum] over `length` pixels, at least `minSpacing` pixels apart; none when
// the range or the length is empty or not finite.
TickLayout LayoutTicks(double minimum, double maximum, double length, double minSpacing);
// A tick value written with `decimals` decimals in the classic locale ("-0" written "0").
std::u16string FormatTick(double value, int decimals);
// A tick value in scientific form, "1.05e14", "-2.6e-12", with the fewest mantissa decimals that
// tell ticks `step` apart; "0" for a value that rounds to zero.
std::u16string FormatTickScientific(double value, double step);

// The one drag observer an axis object or axis control keeps (holding a reference) and the window
// it was given with it. Adding replaces the observer; removing one that is not the kept one does
// nothing (S_FALSE).
struct DragObserverSlot {
  IDragScaleObserver* observer = nullptr;
  HWND owner = nullptr;

  DragObserverSlot() = default;
  DragObserverSlot(const DragObserverSlot&) = delete;
  DragObserverSlot& operator=(const DragObserverSlot&) = delete;
  ~DragObserverSlot() {
    if (observer != nullptr) observer->Release();
  }
  HRESULT Add(IDragScaleObserver* added, HWND window) {
    if (added == nullptr) return E_POINTER;
    added->AddRef();
    if (observer != nullptr) observer->Release();
    observer = added;
    owner = window;
    return S_OK;
  }
  HRESULT Remove(IDragScaleObserver* removed) {
    if (removed == nullptr || removed != observer) return S_FALSE;
    observer->Release();
    observer = nullptr;
    owner = nullptr;
    return S_OK;
  }
};

// The window procedure of an axis control class: each message goes to the Handle member of the
// control the window keeps in GWLP_USERDATA, to DefWindowProc while it keeps none.
template <class Control>
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (control == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return control->Handle(hwnd, msg, wparam, lparam);
}
// Registers the window class `name` with that procedure, once per process.
void RegisterControlClass(LPCWSTR name, WNDPROC procedure, UINT style, HBRUSH background);

// Answers WM_PAINT of an axis control's window placed at `placement` (the parent's client
// coordinates, in which `axis` lays out): draws the axis for the screen.
void PaintAxisWindow(HWND window, IGraphScale* axis, const RECT& placement);

// Creates a windowless axis object with one reference for the caller.
IGraphScale* CreateGraphScaleObject(LONG flags);
// A creation flag of the host's own (no module passes it): the range's ends lie on the first and
// the last pixel of the axis's rectangle, not one past it. The scales beside trace lanes take it,
// so that a lane shows its minimum on its last row (and the scale its tick there).
inline constexpr LONG kGraphScaleEndsInside = 0x40000000;
// The label size every axis object (and the graph window's axis controls, which hand out their
// object's faces) answers through IHostLabelSize: none (the default) leaves the module's size.
void SetGraphLabelSize(std::optional<LONG> points);

// The factory behind the numbered service (index of KivGraphScaleGUID) × 65536 + 9; E_NOINTERFACE
// for any other number.
HRESULT GetGraphScaleService(DWORD number, REFIID iid, void** out);

}  // namespace Kiv
