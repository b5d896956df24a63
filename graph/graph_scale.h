// graph_scale.h — how the graph library obtains the host's axis objects, and the holders around
// them that the graph and trace drawing libraries delete.
//
// The host's graph-scale factory is numbered service 9 of KivGraphScaleGUID's ids (index × 65536
// + 9). GetGraphScaleFactory asks for it on first use (under its own critical section, spin count
// 4000), keeps the raw pointer without a reference for the life of the process and returns null
// while the host does not provide it (asking again on the next call). Axis objects come back with
// one reference for the caller. Without a host (no framework class object registered in the
// process) no framework is started: the factory is null and a graph has no axis objects.
#pragma once
#include "hostclient/graph_scale_interfaces.h"

namespace MGraph1 {

// The host's factory (no reference for the caller), or null without a host.
IGraphScaleFactory* GetGraphScaleFactory();

// A new axis object made by the host's factory with `flags` (kGraphScaleXAxis, kGraphScaleYAxis)
// into *result, with a reference the caller owns; the factory is held for the call. Without a
// factory *result is null and E_NOINTERFACE comes back; a failing factory's code comes back.
HRESULT CreateGraphScale(IGraphScale** result, LONG reserved, LONG reserved2, LONG flags);

// Deletes the object `holder` points to, if any, and empties the holder.
template <class T>
void DeleteOwnedPointer(T*& holder) {
  delete holder;
  holder = nullptr;
}

// Releases the interface a heap-allocated holder refers to, if any, and deletes the holder.
template <class I>
void DeleteInterfaceHolder(I** holder) {
  if (holder == nullptr) return;
  if (*holder != nullptr) (*holder)->Release();
  delete holder;
}

}  // namespace MGraph1
