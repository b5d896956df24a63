// trace_pictures.h — the document's pictures of the trace drawing library's windows
// (IModulePictures, hostclient/picture_interfaces.h; document_pictures.h dispatches to them):
//
// "trace" — the preview window (TrellDraw::PreviewDataWinWButtons, no trace control) over the
//   document's recording, showing its first record whole at the smallest ratio of the zoom menu
//   that fits it in the data area: the pressure lane with the graticule, the pressure trace and the
//   loop marks of the loop events of the document's analysis (its internal channel "cardyx"), the
//   volume lane with graticule and trace, the time axis, the scroll bar, the zoom control and the
//   preview control (in the left column, under the lanes' scale labels). Each lane's scale spans
//   its channel's samples in the first record, widened by 5 % each side.
// "preview" — the same window with the host's sampling service: its start button is pressed, so
//   the pane makes its scratch recording and the host samples the recording into it; what the
//   window shows depends on how much the host has sampled when the caller reads it. Its ratio is
//   the smallest of the zoom menu that fits ten seconds of the first record (the whole record
//   when shorter), so that the latest samples are seen however long the recording; where even
//   the menu's finest ratio leaves those samples (two at least) narrower than the data area, the
//   ratio that spreads them across it.
// "sampling" — the sampling control pane (TrellLib::SamplingControlPaneWin) over a new recording
//   of the document that the host's sampling service samples into (started by the picture), at
//   (8, 8), as wide as the picture less 8 on each side.
// The window fills the picture: the data window from x = the left column (the preview control's
// width + 8, at least 60) to width − 8, from y = 8 to the control row at the bottom.
// Options "pressure=N;volume=N" as for "pv-loops". "preview" and "sampling" answer E_FAIL when the
// host offers no sampling service.
#pragma once
#include <cstdint>

#include "platform/base/windef.h"
#include "platform/com/unknown.h"

namespace Cardyx {

class CardyxDocument;

inline constexpr COLORREF kTracePictureGrid = RGB(190, 190, 190);
inline constexpr COLORREF kTracePicturePressure = RGB(200, 0, 0);
inline constexpr COLORREF kTracePictureVolume = RGB(0, 0, 200);

// True for the names this file makes.
bool IsTracePicture(LPCWSTR name);

// Makes the picture `name` with the pressure and volume channels (0-based, checked by the caller).
HRESULT MakeTracePicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                         LONG height, std::int32_t pressure, std::int32_t volume,
                         IUnknown** picture);

}  // namespace Cardyx
