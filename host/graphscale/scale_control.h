// scale_control.h — the stand-in host's axis control windows: a scale control beside a trace
// lane that is also its axis object (IGraphScale and the range faces, through a windowless axis
// object it holds) and answers IHostScaleControl (hostclient/trace_interfaces.h).
//
// Semantics chosen by this host (host/README.md lists them too):
// - The control starts shown and enabled, without a range; its axis id (1 or 2) is the number it
//   gives its drag observer with every call.
// - Value: the displayed range's span (maximum − minimum; 0 before a range); conversion: the
//   units transform.
// - NotifyRange sets the range and tells the observer ScalingChanged (an empty range:
//   E_INVALIDARG, nothing changes).
// - A mouse drag (DragScaleControl) moves the range by the dragged pixels: dragging down by dy
//   over a rectangle h pixels high moves both ends up by dy × span / h. The observer hears
//   BeginDrag, ScalingChanged after the move and EndDrag, in that order.
// - AnswerScaleRequest resets the range to the home range (S_OK), S_FALSE without one.
// - Label width: the axis drawing's measured width on a 96 dpi screen context.
// - CreateCopy: a windowless axis object with the control's range, units and label.
#pragma once
#include "hostclient/trace_interfaces.h"

namespace Kiv {

// A new control (one reference) for the factory's operation 7.
IGraphScale* CreateScaleControl(HWND parent, LONG flags, LONG axisId);

// Simulates a mouse drag on a control's axis from client y `fromY` to `toY`; E_INVALIDARG for an
// object that is not a scale control.
HRESULT DragScaleControl(IGraphScale* control, int fromY, int toY);

}  // namespace Kiv
