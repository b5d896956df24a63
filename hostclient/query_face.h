// query_face.h — asking a host object for one of its interfaces.
#pragma once
#include "platform/com/com_object.h"

namespace Cardyx {

// `object`'s interface `iid` as an owned pointer, or null when `object` is null or does not
// answer it.
template <class I>
ComPtr<I> QueryFace(IUnknown* object, REFIID iid) {
  ComPtr<I> face;
  if (object == nullptr || FAILED(object->QueryInterface(iid, face.ReleaseAndGetVoidAddress())))
    return ComPtr<I>();
  return face;
}

}  // namespace Cardyx
