// document_pictures.h — the pictures of the module's document (IModulePictures,
// hostclient/picture_interfaces.h), made on the window side: the document library is window-free
// and hands every request to the maker installed here when the module loads
// (document/document_pictures.h).
//
// "pv-loops" — the analysed loops in the pressure–volume plane: a Graph2DWindow of the XY graph
// library over the picture's width and its height less the legend's (the engine's client
// rectangle 5 pixels inside it), and the legend window below it, with
//  - each included loop (status 0) as a grey hairline of its samples, volume against pressure,
//    from its first sample to the first sample of the event after it (analysis/plot_series.h),
//    so that two hundred loops stay apart;
//  - the linear ESPVR (P = intercept + slope · V) and the exponential EDPVR (P = A · exp(k · V))
//    across the plot when they can be fitted, the end-diastolic points as small filled squares
//    and the end-systolic points as small filled triangles over them, in the series' colours;
//  - its own light grid, frame, ticks and numbers at multiples of 1, 2 or 5 × 10ⁿ, and the axis
//    titles "<volume title> (<unit>)" and "<pressure title> (<unit>)" from the channels' titles
//    and display units (the host's axis controls stay hidden);
//  - the legend, a framed box below the axes: "Loops (n = N)", "End-systolic points",
//    "End-diastolic points", then "ESPVR: P = m·V ± b, r² = R" and "EDPVR: P = A·exp(k·V),
//    r² = R", the coefficients those drawn (relations.txt's, in the same units) with four
//    significant digits; the relations in a second column when both columns fit the width;
//  - the ranges: the loops' smallest and largest volume and pressure (the results model's
//    extents of Vmin, Vmax, Pmin and Pmax over the loops it read), widened by 5 % of their span
//    on each side (by 1 unit each side when the span is 0).
// Text (Arial, 9 points at the screen's DPI), line widths, markers, ticks and gaps are measured in
// one unit: a pixel at 96 DPI for pictures up to 800 x 600, times DPI / 96, times the picture's
// growth beyond 800 x 600 (the smaller of width / 800 and height / 600). A picture too small to
// hold the legend's widest entry, or a plot three lines of text high and wide beside its axes, is
// refused (E_INVALIDARG).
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
