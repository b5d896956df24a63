// document_pictures.h — the pictures of the module's document (IModulePictures,
// hostclient/picture_interfaces.h), made on the window side: the document library is window-free
// and hands every request to the maker installed here when the module loads
// (document/document_pictures.h).
//
// "pv-loops" — the analysed loops in the pressure–volume plane, drawn by the XY graph library: a
// Graph2DWindow of the picture's size (the engine's client rectangle 5 pixels inside it, the plot
// {65, 5, width − 5, height − 65} with the engine's 60-pixel margins), with
//  - each included loop (status 0) as a grey joined line of its samples, volume against pressure,
//    from its first sample to the first sample of the event after it (analysis/plot_series.h);
//  - the end-diastolic points as filled squares and the end-systolic points as filled triangles,
//    in the series' colours (blue and red);
//  - the linear ESPVR (P = intercept + slope · V) as a polynomial function and the exponential
//    EDPVR (P = A · exp(k · V)) as an exponential one, across the plot, when they can be fitted;
//  - the axes "<volume title> (<unit>)" and "<pressure title> (<unit>)" from the channels' titles
//    and display units, the dotted grid of the axes' ticks;
//  - the ranges: the loops' smallest and largest volume and pressure (the results model's
//    extents of Vmin, Vmax, Pmin and Pmax over the loops it read), widened by 5 % of their span
//    on each side (by 1 unit each side when the span is 0).
// Values are drawn in the channels' display units (the relations are fitted in them). The loop
// traces are read from the channels of the options "pressure" and "volume" (0-based), each
// defaulting to the document's set-up channel. A document whose results model has read no loop
// reads those of the analysis installed on its internal channels first (the loop events the host
// keeps for the recording); with still none the picture has nothing to show (S_FALSE).
#pragma once
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

namespace Cardyx {

class CardyxDocument;

inline constexpr COLORREF kPictureLoopColour = RGB(128, 128, 128);
inline constexpr COLORREF kPictureEspvrColour = RGB(160, 0, 0);
inline constexpr COLORREF kPictureEdpvrColour = RGB(0, 0, 160);
inline constexpr COLORREF kPictureGridColour = RGB(225, 225, 225);
inline constexpr COLORREF kPictureLegendBorderColour = RGB(160, 160, 160);
// The share of a range's span added on each side.
inline constexpr double kPictureRangePadding = 0.05;

// Makes the picture `name` of `document` (the contract of IModulePictures::ShowPicture).
HRESULT MakeDocumentPictureWindow(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                                  LONG height, LPCWSTR options, IUnknown** picture);

// Installs MakeDocumentPictureWindow as the document's picture maker (module start-up).
void InstallDocumentPictures();

}  // namespace Cardyx
