// unknown.h — IUnknown, class factories and the COM stream interfaces, with their ids.
// Interfaces are abstract C++ classes whose virtual slots are in the platform's order.
#pragma once
#include "platform/base/guid.h"
#include "platform/base/winerror.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Ids are compared by value across binary boundaries, so these numbers are fixed. The ids down to
// IID_IPersistStream share the tail C0 to 46 and differ in the first field.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ILockBytes = {0x0000000A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumSTATSTG = {0x0000000D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};

// These three slots come first in every interface below. A pointer returned by QueryInterface
// carries a reference that the caller gives back with Release.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so an object cannot be deleted through an interface pointer; it ends through
  // Release. It is not virtual because a virtual destructor would add vtable entries and shift the
  // slots of the derived interfaces.
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  // With a non-null outer the new object is aggregated, and riid then has to be IID_IUnknown.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  // Calls with TRUE and FALSE have to pair up, since the lock is counted.
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// ---- Streams -------------------------------------------------------------------------------
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
// With STATFLAG_NONAME no name is returned in pwcsName, so the caller has none to free.
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum LOCKTYPE : DWORD { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 };
// Apart from the zero default these are single bits that can be combined in one Commit call.
enum STGC : DWORD {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8
};

// The access mode is a two-bit value, not a set of flags. STGM_READ is 0 and STGM_READWRITE does
// not contain the STGM_WRITE bit, so mask with 3 and compare.
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
// The sharing modes are also values of one field: STGM_SHARE_DENY_READ (0x30) contains the bits of
// both 0x10 and 0x20. Mask with 0x70 and compare instead of testing one bit.
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
// This and STGM_DIRECT are zero: they stand for the absence of STGM_CREATE and STGM_CONVERT, or of
// STGM_TRANSACTED, and cannot be tested with a bitwise and.
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_NOSCRATCH = 0x00100000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
inline constexpr DWORD STGM_SIMPLE = 0x08000000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

// Storage errors have the failure bit set, facility 3 and the code in the low 16 bits: 0x80030002
// is code 2.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHr(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeHr(0x80030002u);
inline constexpr HRESULT STG_E_PATHNOTFOUND = MakeHr(0x80030003u);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = MakeHr(0x80030004u);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHr(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeHr(0x80030006u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHr(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHr(0x80030009u);
inline constexpr HRESULT STG_E_NOMOREFILES = MakeHr(0x80030012u);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = MakeHr(0x80030013u);
inline constexpr HRESULT STG_E_SEEKERROR = MakeHr(0x80030019u);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHr(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = MakeHr(0x8003001Eu);
inline constexpr HRESULT STG_E_SHAREVIOLATION = MakeHr(0x80030020u);
inline constexpr HRESULT STG_E_LOCKVIOLATION = MakeHr(0x80030021u);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHr(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHr(0x80030057u);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHr(0x80030070u);
inline constexpr HRESULT STG_E_ABNORMALAPIEXIT = MakeHr(0x800300FAu);
inline constexpr HRESULT STG_E_INVALIDHEADER = MakeHr(0x800300FBu);
inline constexpr HRESULT STG_E_INVALIDNAME = MakeHr(0x800300FCu);
inline constexpr HRESULT STG_E_UNKNOWN = MakeHr(0x800300FDu);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHr(0x800300FEu);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeHr(0x800300FFu);
inline constexpr HRESULT STG_E_INUSE = MakeHr(0x80030100u);
inline constexpr HRESULT STG_E_NOTCURRENT = MakeHr(0x80030101u);
inline constexpr HRESULT STG_E_REVERTED = MakeHr(0x80030102u);
inline constexpr HRESULT STG_E_CANTSAVE = MakeHr(0x80030103u);
inline constexpr HRESULT STG_E_OLDFORMAT = MakeHr(0x80030104u);
inline constexpr HRESULT STG_E_OLDDLL = MakeHr(0x80030105u);
inline constexpr HRESULT STG_E_SHAREREQUIRED = MakeHr(0x80030106u);
inline constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = MakeHr(0x80030107u);
inline constexpr HRESULT STG_E_EXTANTMARSHALLINGS = MakeHr(0x80030108u);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHr(0x80030109u);
// The top bit is clear, so this is a success code. A caller that compares with S_OK would mistake
// it for a failure.
inline constexpr HRESULT STG_S_CONVERTED = MakeHr(0x00030200u);

// One record describes storages, streams and byte arrays alike; type holds an STGTY value that
// says which.
struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  // Holds the bits set through IStorage::SetStateBits.
  DWORD grfStateBits;
  DWORD reserved;
};

// Read and Write are slots 3 and 4, so the methods IStream adds begin at slot 5.
struct ISequentialStream : IUnknown {
  // Fewer than cb bytes can arrive at the end of the data, so use the count in pcbRead and not
  // just the result code.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

// Reads and writes share one seek pointer and advance it, so a reader has to seek back before it
// can see what was just written.
struct IStream : ISequentialStream {
  // The move is signed, so it can go backwards from the current position or the end. A move of 0
  // from STREAM_SEEK_CUR reports the position through newPosition, which may be null.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
  // Copies from this stream's position to the target's position and advances both.
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                         ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT Commit(DWORD commitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* statstg, DWORD statFlag) = 0;
  // The clone sees the same bytes but has its own seek pointer.
  virtual HRESULT Clone(IStream** ppstm) = 0;
};
using LPSTREAM = IStream*;

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* classId) = 0;
};

struct IPersistStream : IPersist {
  // Answers S_OK when there are unsaved changes and S_FALSE when there are none. Both are success
  // codes, so compare with S_OK.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  // Pass FALSE when saving a copy, so that the object still counts as changed for its own stream.
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  // Gives an upper bound for the size that Save needs, so a caller can reserve room first.
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

// Derives from IPersist and not from IPersistStream. Slots 3 to 7 match that interface, but the id
// differs and a pointer to one does not convert to the other. InitNew follows at slot 8.
struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  // Initialises an object that has no saved state; it is called in place of Load, not in addition
  // to it.
  virtual HRESULT InitNew() = 0;
};
