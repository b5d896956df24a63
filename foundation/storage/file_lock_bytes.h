// file_lock_bytes.h — FileLockBytesImpl::FileLockBytes, the byte array (ILockBytes) under a
// compound scratch file: a file created new, opened exclusively and deleted by the platform when
// its handle closes (or the process ends).
//
// Reads and writes are positioned (ReadAt/WriteAt); the object remembers where the file pointer
// stands so that consecutive accesses skip the seek. Failures are the HRESULTs of the Win32
// errors: a positive error e becomes 0x80070000 | (e & 0xFFFF). The object takes no lock: the
// compound file's mutex serialises its calls. Its reference count is interlocked.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/qor_string.h"
#include "foundation/storage/qor_storage_interfaces.h"

namespace FileLockBytesImpl {

class FileLockBytes final : public ILockBytes, public Qor::IQorLockBytes {
 public:
  // The mode Stat reports: STGM_DELETEONRELEASE | STGM_TRANSACTED | STGM_CREATE |
  // STGM_SHARE_EXCLUSIVE | STGM_READWRITE.
  static constexpr DWORD kMode = 0x4011012;

  // Creates the file at path (made absolute; CREATE_ALWAYS, no sharing, delete on close) and
  // returns the object with one reference. The name Stat reports is the absolute path with its
  // last component as found on disk, in lower case. On failure writes the line
  // "QORBOOTLOG: XQor: <error text>" to standard error and throws Qor::XLockBytesCreate carrying
  // the HRESULT of the creation error.
  static FileLockBytes* Create(const Qor::String& path);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;  // IUnknown, ILockBytes, IQorLockBytes
  ULONG AddRef() override;
  // The last reference closes the handle (the file disappears) and deletes the object.
  ULONG Release() override;

  HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) override;
  HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  // Exclusive byte-range locks over the file (the lock type is not used).
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  // All fields zero, then (unless STATFLAG_NONAME) a CoTaskMemAlloc copy of the path, type
  // STGTY_LOCKBYTES, mode kMode, the file's size and times.
  HRESULT Stat(STATSTG* statstg, DWORD statFlag) override;

  // IQorLockBytes: no direct view; the private query answers 0; the notification answers 0.
  const void* DirectView(ULONGLONG offset, ULONG length) override;
  HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) override;
  LRESULT PrivateNotify(DWORD_PTR code, DWORD_PTR arg) override;

  // The name Stat reports.
  const Qor::String& Path() const { return path_; }
  // Where the file pointer stands after the last operation (for tests of the seek shortcut).
  std::int64_t CachedPosition() const { return position_; }
  // How many times the file pointer was moved (for tests of the seek shortcut).
  std::uint64_t SeekCount() const { return seeks_; }

 private:
  FileLockBytes() = default;
  ~FileLockBytes();
  HRESULT MoveTo(std::int64_t offset);

  std::atomic<ULONG> refs_{1};
  HANDLE file_ = nullptr;
  std::int64_t position_ = 0;
  std::uint64_t seeks_ = 0;
  Qor::String path_;
};

}  // namespace FileLockBytesImpl
