// axis_control.h — the stand-in host's axis control windows of a graph window (factory op 7 with
// the axis ids 100 and 101): an axis object that is also a visible child window of the graph
// window, placed on the axis rectangle (op 8), painting its axis and answering IOleWindow.
//
// Input, this host's choice (host/README.md lists it too):
// - a left-drag pans: the range moves by −Δpx / scale, Δ along the axis since the press;
// - a Shift+left-drag zooms about the press point: the width becomes the width at the press
//   times 2^(−Δpx / 100), the value under the press point staying where it is;
// - a double-click asks the observer for auto-scale.
// The one drag observer hears begin drag at the press, scaling changed (id, 0, new pixel
// transform) on every range change (a range set through op 5 included) and end drag at the
// release.
#pragma once
#include "hostclient/graph_scale_interfaces.h"

namespace Kiv {

// A new control (one reference), or null when the window cannot be made.
IGraphScale* CreateAxisControl(HWND parent, LONG flags, LONG axisId);

}  // namespace Kiv
