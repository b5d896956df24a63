// parent_link.h — the host data document's link to the object it belongs to. Observers of the
// data document attach to it and to every object reached through this link (the table window
// does). The host implements it; the module only calls it.
#pragma once
#include "platform/com/unknown.h"

struct IHostParentLink : IUnknown {
  // Writes the next object (one reference), or null and S_FALSE at the end of the chain.
  virtual HRESULT GetParentLink(IUnknown** next) = 0;
};

inline constexpr IID IID_IHostParentLink = {
    0x4D0C200F, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x0F}};
