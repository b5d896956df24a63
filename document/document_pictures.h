// document_pictures.h — the seam through which the document hands a picture request
// (IModulePictures, hostclient/picture_interfaces.h) to the window side.
//
// The document library is window-free: it answers IModulePictures and passes the request on to
// the picture maker the window side installs when the module is loaded
// (module/document_pictures.h). Without one, every request answers E_NOTIMPL and no picture, so a
// program without the window side (the document tests) runs headless. The seam is one function
// pointer, set and read atomically; setting null restores the fallback. It must not throw.
#pragma once
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

namespace Cardyx {

class CardyxDocument;

using PictureMaker = HRESULT (*)(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                                 LONG height, LPCWSTR options, IUnknown** picture);
void SetPictureMaker(PictureMaker maker);
// The installed maker's answer; E_NOTIMPL with *picture null (when given) without one.
HRESULT MakeDocumentPicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                            LONG height, LPCWSTR options, IUnknown** picture);

}  // namespace Cardyx
