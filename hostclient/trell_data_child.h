// trell_data_child.h — ITrellDataChildData, the host's interface of data a module attaches to a
// host data document as its child data. The host keeps the child with the recording, asks its
// data type, and clones it when it copies the recording. Runs on the host's user-interface
// thread; Clone's out pointer carries one reference for the caller.
#pragma once
#include "platform/base/guid.h"
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

struct ITrellDataChildData : IUnknown {
  // The data type id of the child (the module's document data type).
  virtual HRESULT GetDataTypeId(DWORD* typeId) = 0;
  // A copy of the child for the host's new data document (may be null).
  virtual HRESULT Clone(IUnknown* newDataDocument, ITrellDataChildData** copy) = 0;
  // Three operations the module does not offer: E_NOTIMPL.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
};

inline constexpr IID IID_ITrellDataChildData = {
    0x6A1C0201, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x44, 0x43, 0x48, 0x44, 0x02, 0x01}};
