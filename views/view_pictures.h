// view_pictures.h — the module's views drawn as pictures (for `vireonix render`): a view window
// of the picture's size made inside a window the caller gives, over the module document.
//
// Names: "prsw" (PRSW plot), "dpdt" (dP/dt max vs EDV), "pva-edv" (PVA vs EDV), "pva-esp"
// (PVA vs ESP), "loop" (Loop View), "saline" (saline calibration view), "table" (the
// Hemodynamics Table, with its summary as model 12 sets it), "cuvette" (the cuvette calibration
// view, its table filled from selections of the recording: FillCuvetteFromSelections) and
// "copy-choice" (the cuvette view's copy-choice dialog, drawn as a child of the picture window,
// centred). The picture object keeps the view
// alive; releasing it destroys the view window.
// Dialogs, made modeless at the screen's top left, owned by the caller's window (the picture is
// the dialog's own window): "settings" (the analysis settings dialog over copies of models 1 and
// 13, detection from the pressure signal, with its preview), "settings-ecg" (the same with
// detection from the QRS events of the first channel of its QRS list; S_FALSE when the host has
// no channel whose calculation yields events) and "channel-calc" (the channel-calculation dialog
// over a new calculation).
#pragma once
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

namespace Cardyx {

class CardyxDocument;
class CuvetteView;

// Fills the cuvette well table of `view` from selections of the first record of the document's
// recording: eight one-second stretches of the volume channel, ordered by their mean, become two
// readings each of the known volumes 10, 20, 30 and 40 (in the unit of setting 33). Each reading
// is taken as "Set From Selection" takes it (the host selection set to the stretch); a host whose
// data document has no record drawers gets the stretch's mean read through its sample reader.
void FillCuvetteFromSelections(CardyxDocument& document, CuvetteView& view);

bool IsViewPicture(LPCWSTR name);
// E_INVALIDARG for another name; E_FAIL when the window cannot be made; S_FALSE with no picture
// when there is nothing to show; S_OK with the picture.
HRESULT MakeViewPicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                        LONG height, IUnknown** picture);

}  // namespace Cardyx
