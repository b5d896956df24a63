// storage.h — structured storage interfaces: IStorage, IEnumSTATSTG and ILockBytes.
// Slots are in the platform's order. Names handed out in STATSTG::pwcsName are allocated with
// CoTaskMemAlloc and are freed by the caller with CoTaskMemFree (both in mem_stream.h).
#pragma once
#include "platform/com/mem_stream.h"
#include "platform/com/unknown.h"

using SNB = LPOLESTR*;

// The enumerator keeps a position that Next, Skip and Reset move. An entry's pwcsName belongs to
// the caller even when Next returns S_FALSE, so free the names of the entries counted in fetched.
struct IEnumSTATSTG : IUnknown {
  // Fills up to count entries; S_OK when count were filled, else S_FALSE.
  virtual HRESULT Next(ULONG count, STATSTG* entries, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  // The clone starts at this enumerator's position and then moves on its own.
  virtual HRESULT Clone(IEnumSTATSTG** clone) = 0;
};

// IUnknown takes slots 0 to 2, so CreateStream is slot 3 and Stat is slot 17. Inserting or
// reordering a method shifts the later slots for callers built against the platform's layout.
struct IStorage : IUnknown {
  virtual HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** stream) = 0;
  virtual HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** stream) = 0;
  virtual HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** storage) = 0;
  virtual HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                              DWORD reserved, IStorage** storage) = 0;
  // The interface ids come with a count. The SNB has none: it is an array of name pointers that
  // ends at a null pointer.
  virtual HRESULT CopyTo(DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames,
                         IStorage* destination) = 0;
  virtual HRESULT MoveElementTo(const OLECHAR* name, IStorage* destination, const OLECHAR* newName,
                                DWORD flags) = 0;
  virtual HRESULT Commit(DWORD commitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               IEnumSTATSTG** enumerator) = 0;
  virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
  virtual HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) = 0;
  // A null time pointer leaves that time as it was.
  virtual HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* creation,
                                  const FILETIME* access, const FILETIME* modification) = 0;
  virtual HRESULT SetClass(REFCLSID classId) = 0;
  // Bits outside mask keep their value: new = (old & ~mask) | (stateBits & mask). With old 5,
  // stateBits 2 and mask 3 the result is 6.
  virtual HRESULT SetStateBits(DWORD stateBits, DWORD mask) = 0;
  virtual HRESULT Stat(STATSTG* statstg, DWORD statFlag) = 0;
};
using LPSTORAGE = IStorage*;

// There is no seek pointer here: reads and writes carry their own offset, so they do not depend on
// an earlier call.
struct ILockBytes : IUnknown {
  virtual HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count,
                          ULONG* written) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* statstg, DWORD statFlag) = 0;
};
