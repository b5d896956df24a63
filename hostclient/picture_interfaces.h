// picture_interfaces.h — IModulePictures: a module object shows one of its named pictures in a
// window of the caller, which then makes whatever file it wants of that window (a PNG of its
// pixels, an SVG of its display list).
//
// The module's document answers it. A picture is a window the module builds for the purpose: a
// child of `parent` at the parent's client origin, `width` x `height` pixels, drawn from the
// document as it stands when the picture is made. The caller pumps its messages until idle before
// it reads the window. The picture lives while *picture is held; its last Release destroys the
// window and what it drew from. Everything runs on the host's user-interface thread.
//
// `options` is a list of "key=value" pairs separated by ';' that a picture reads (null or empty:
// none); a key a picture does not take, or a malformed pair, is refused. Pictures:
//  - "pv-loops": the analysed loops in the pressure-volume plane (module/document_pictures.h);
//    options "pressure=N" and "volume=N", the 0-based channels the loops' traces are read from
//    (each defaults to the document's set-up channel).
#pragma once
#include "platform/base/guid.h"
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

struct IModulePictures : IUnknown {
  // S_OK with *picture (one reference); S_FALSE with null when the picture has nothing to show
  // (pv-loops: no loop was analysed); E_POINTER for a null name or out pointer; E_INVALIDARG for
  // an unknown name, a side below 1, a parent that is not a window or a refused option; E_FAIL
  // when the window cannot be made; E_NOTIMPL when the module has no window side loaded.
  virtual HRESULT ShowPicture(LPCWSTR name, HWND parent, LONG width, LONG height,
                              LPCWSTR options, IUnknown** picture) = 0;
};

inline constexpr IID IID_IModulePictures = {
    0x6A1C0301, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x50, 0x49, 0x43, 0x54, 0x00, 0x01}};
