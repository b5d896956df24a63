// file_lock_bytes.cpp — the delete-on-close file under a compound scratch file.
#include "foundation/storage/file_lock_bytes.h"

#include <cstring>
#include <iostream>
#include <string>

#include "foundation/xqor.h"
#include "platform/win/kernel/file_io.h"
#include "platform/win/kernel/last_error.h"

namespace FileLockBytesImpl {

namespace {

// Presents one Win32 file as a COM byte store that is addressed by offset. Reads and writes go
// through MoveTo, which seeks only when position_ differs from the wanted offset, so each
// operation that moves the file pointer must keep position_ in step with it. Failed Win32 calls
// are turned into HRESULTs, while Create throws. The last Release deletes the object, which closes
// the handle and with it removes the file.
HRESULT LastErrorHr() { return HRESULT_FROM_WIN32(static_cast<long>(GetLastError())); }

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

char16_t ToLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 0x20 : c; }

}  // namespace

FileLockBytes* FileLockBytes::Create(const Qor::String& path) {
  auto* bytes = new FileLockBytes;
  std::u16string name(path.View());
  WCHAR full[MAX_PATH] = {};
  DWORD n = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
  // When the full path cannot be built or does not fit in MAX_PATH, the name is used as given.
  if (n != 0 && n < MAX_PATH) name = full;
  // Share mode 0 keeps others from opening the file while this handle is open, and CREATE_ALWAYS
  // empties a file that already exists.
  bytes->file_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read at once, because the calls below can overwrite the thread's last error; the exception at
  // the end needs this value.
  const DWORD error = bytes->file_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (bytes->file_ == INVALID_HANDLE_VALUE) {
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<long>(error));
    std::cerr << "QORBOOTLOG: "
              << "XQor: " << GetErrorText(hr).ToUtf8() << std::endl;
  }
  // The reported name: absolute, last component as the file system spells it, lower case. A file
  // that deletes itself on close has already left its folder, so the name is kept as given.
  n = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
  if (n != 0 && n < MAX_PATH) {
    std::u16string reported = full;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(full, &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      std::size_t cut = reported.size();
      while (cut > 0 && !IsSeparator(reported[cut - 1])) --cut;
      // The search returns only the last component, so the folder part up to and including the
      // last separator is kept from the full path.
      reported = reported.substr(0, cut) + found.cFileName;
    }
    // Only A to Z are changed; other letters stay as they are.
    for (char16_t& c : reported) c = ToLower(c);
    bytes->path_ = Qor::String(std::u16string_view(reported));
  } else {
    bytes->path_ = Qor::String(std::u16string_view(name));
  }
  if (bytes->file_ == INVALID_HANDLE_VALUE) {
    // The destructor closes every handle that is not null, and INVALID_HANDLE_VALUE is not null.
    bytes->file_ = nullptr;
    delete bytes;
    throw Qor::XLockBytesCreate(HRESULT_FROM_WIN32(static_cast<long>(error)));
  }
  return bytes;
}

FileLockBytes::~FileLockBytes() {
  if (file_ != nullptr) CloseHandle(file_);  // a failed close leaves nothing more to do
  file_ = nullptr;
}

HRESULT FileLockBytes::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered through the ILockBytes base each time, since COM compares IUnknown
  // pointers to tell whether two interfaces belong to one object.
  if (riid == IID_IUnknown || riid == IID_ILockBytes) {
    *ppv = static_cast<ILockBytes*>(this);
  } else if (riid == Qor::IID_IQorLockBytes) {
    *ppv = static_cast<Qor::IQorLockBytes*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG FileLockBytes::AddRef() { return ++refs_; }

ULONG FileLockBytes::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT FileLockBytes::MoveTo(std::int64_t offset) {
  // Sequential access needs no seek: after a full 512-byte read at 0, a read at 512 finds the
  // pointer already there.
  if (offset == position_) return S_OK;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  // Counts attempts, so a failed seek is included.
  ++seeks_;
  if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return LastErrorHr();
  position_ = offset;
  return S_OK;
}

HRESULT FileLockBytes::ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) {
  if (read) *read = 0;
  if (buffer == nullptr && count > 0) return STG_E_INVALIDPOINTER;
  // The file pointer is a signed 64-bit value, so larger offsets cannot be expressed.
  if (offset.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDPARAMETER;
  HRESULT hr = MoveTo(static_cast<std::int64_t>(offset.QuadPart));
  if (FAILED(hr)) return hr;
  DWORD done = 0;
  const BOOL ok = ReadFile(file_, buffer, count, &done, nullptr);
  // Advances by the bytes really read, even on failure. Reading 512 bytes at 512 from a 600-byte
  // file gives 88 bytes, S_OK and position 600, so callers must look at the returned count.
  position_ = static_cast<std::int64_t>(offset.QuadPart) + done;
  if (read) *read = done;
  return ok ? S_OK : LastErrorHr();
}

HRESULT FileLockBytes::WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count,
                               ULONG* written) {
  if (written) *written = 0;
  if (buffer == nullptr && count > 0) return STG_E_INVALIDPOINTER;
  if (offset.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDPARAMETER;
  HRESULT hr = MoveTo(static_cast<std::int64_t>(offset.QuadPart));
  if (FAILED(hr)) return hr;
  DWORD done = 0;
  const BOOL ok = WriteFile(file_, buffer, count, &done, nullptr);
  // MoveTo has already made position_ equal to offset, so adding the written bytes is enough, also
  // after a partial write.
  position_ += done;
  if (written) *written = done;
  return ok ? S_OK : LastErrorHr();
}

// The file deletes itself on close: nothing reads it once this process has let it go, so its
// bytes only need to be in the file, not on the disk. A write already puts them there; asking the
// disk to sync on every commit (a record written to a scratch recording commits once per record)
// would only wait for it.
HRESULT FileLockBytes::Flush() { return file_ != nullptr ? S_OK : E_HANDLE; }

HRESULT FileLockBytes::SetSize(ULARGE_INTEGER size) {
  if (size.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDPARAMETER;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(size.QuadPart);
  ++seeks_;
  // SetEndOfFile cuts or extends the file at the current pointer, so the pointer has to be moved
  // first.
  if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return LastErrorHr();
  // Recorded before the size change, because the pointer has moved even if SetEndOfFile then
  // fails.
  position_ = to.QuadPart;
  return SetEndOfFile(file_) ? S_OK : LastErrorHr();
}

HRESULT FileLockBytes::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD) {
  // The Win32 call takes offset and length as 32-bit halves. The requested lock type is ignored;
  // LockFile locks exclusively.
  return LockFile(file_, offset.u.LowPart, offset.u.HighPart, count.u.LowPart, count.u.HighPart)
             ? S_OK
             : LastErrorHr();
}

HRESULT FileLockBytes::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD) {
  return UnlockFile(file_, offset.u.LowPart, offset.u.HighPart, count.u.LowPart, count.u.HighPart)
             ? S_OK
             : LastErrorHr();
}

HRESULT FileLockBytes::Stat(STATSTG* statstg, DWORD statFlag) {
  if (statstg == nullptr) return STG_E_INVALIDPOINTER;
  std::memset(statstg, 0, sizeof(*statstg));
  HRESULT hr = S_OK;
  if ((statFlag & STATFLAG_NONAME) == 0) {
    // One more unit for the terminator, which the copy below includes.
    const std::size_t units = static_cast<std::size_t>(path_.Length()) + 1;
    auto* name = static_cast<OLECHAR*>(CoTaskMemAlloc(units * sizeof(OLECHAR)));
    if (name == nullptr) {
      // The remaining fields are still filled; the caller gets this error and a null name.
      hr = STG_E_INSUFFICIENTMEMORY;
    } else {
      std::memcpy(name, path_.c_str(), units * sizeof(OLECHAR));
      // The block now belongs to the caller, who frees it with CoTaskMemFree.
      statstg->pwcsName = name;
    }
  }
  statstg->type = STGTY_LOCKBYTES;
  statstg->grfMode = kMode;
  LARGE_INTEGER size{};
  // If the size cannot be read, cbSize keeps the 0 from the memset.
  if (GetFileSizeEx(file_, &size)) statstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
  GetFileTime(file_, &statstg->ctime, &statstg->atime, &statstg->mtime);
  return hr;
}

// Offers no direct view of the bytes: the answer is null for any range.
const void* FileLockBytes::DirectView(ULONGLONG, ULONG) { return nullptr; }

HRESULT FileLockBytes::PrivateQuery(DWORD_PTR* value, DWORD_PTR, DWORD_PTR) {
  // Answers 0 and success whatever is asked.
  if (value) *value = 0;
  return S_OK;
}

LRESULT FileLockBytes::PrivateNotify(DWORD_PTR, DWORD_PTR) { return 0; }

}  // namespace FileLockBytesImpl
