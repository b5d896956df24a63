// qor_stream.cpp — the stream object of the compound scratch file.
#include "foundation/storage/qor_stream.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace Qor::Compound {

// Implements an IStream over one entry of a compound file. Data calls take the file's mutex, check
// that file and entry are still live, then pass the shared entry and this object's own cursor to
// the allocator, which moves the bytes and advances the cursor. What the allocator reports as
// changed is marked on the entry and its storage, so that a later commit stores the record.
// FillElementStat turns an entry's record into the STATSTG that Stat returns.
HRESULT FillElementStat(const Element& e, STATSTG* statstg, DWORD statFlag) {
  if (statstg == nullptr) return STG_E_INVALIDPOINTER;
  std::memset(statstg, 0, sizeof(*statstg));
  HRESULT hr = S_OK;
  if ((statFlag & STATFLAG_NONAME) == 0) {
    // The whole fixed-size name array is copied, whatever the name's length; the caller owns the
    // block and frees it with CoTaskMemFree.
    auto* name = static_cast<OLECHAR*>(CoTaskMemAlloc(sizeof(e.rec.name)));
    if (name == nullptr) {
      hr = STG_E_INSUFFICIENTMEMORY;
    } else {
      std::memcpy(name, e.rec.name, sizeof(e.rec.name));
      statstg->pwcsName = name;
    }
  }
  statstg->type = e.rec.type;
  // A storage's record also has a size, that of its table of children, so cbSize stays 0 there.
  if (e.rec.type == kTypeStream) statstg->cbSize.QuadPart = static_cast<ULONGLONG>(e.rec.size);
  statstg->mtime = e.rec.mtime;
  statstg->ctime = e.rec.ctime;
  statstg->atime = e.rec.atime;
  statstg->grfMode = e.mode;
  statstg->clsid = e.rec.clsid;
  return hr;
}

}  // namespace Qor::Compound

using Qor::Compound::Cursor;
using Qor::Compound::Element;
using Qor::Compound::StorageAllocator;
using Qor::Compound::StorageNode;

QorStream::QorStream(std::shared_ptr<StorageAllocator> allocator,
                     std::shared_ptr<StorageNode> owner, std::shared_ptr<Element> entry,
                     Cursor cursor)
    : allocator_(std::move(allocator)),
      owner_(std::move(owner)),
      entry_(std::move(entry)),
      cursor_(cursor) {}

HRESULT QorStream::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Both bases derive from IUnknown, so the cast must name one. Going through IStream each time
  // gives IUnknown the same pointer on every query, as COM identity demands.
  if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
    *ppv = static_cast<IStream*>(this);
  } else if (riid == Qor::IID_IQorStream) {
    *ppv = static_cast<Qor::IQorStream*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG QorStream::AddRef() { return ++refs_; }

ULONG QorStream::Release() {
  const ULONG left = --refs_;
  if (left == 0) {
    // The entry and the table may be shared with other objects: drop them under the file's
    // lock, which the local reference keeps alive past this object.
    std::shared_ptr<StorageAllocator> keep = allocator_;
    // Declared after keep, so the mutex is unlocked before that reference is dropped.
    std::lock_guard<std::recursive_mutex> lock(keep->Mutex());
    delete this;
  }
  return left;
}

// Call with the file's mutex held and keep holding it for the work that follows, or the answer may
// be outdated.
HRESULT QorStream::Usable() const {
  if (allocator_->IsClosed() || entry_->destroyed) return STG_E_REVERTED;
  return S_OK;
}

void QorStream::NoteChange(bool changed) {
  if (changed) {
    entry_->changed = true;
    owner_->MarkChanged();
  }
}

HRESULT QorStream::Read(void* buffer, ULONG count, ULONG* read) {
  ULONG done = 0;
  HRESULT hr = S_OK;
  if (buffer == nullptr && count > 0) {
    hr = STG_E_INVALIDPOINTER;
  } else {
    std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
    hr = Usable();
    // A read across the end is cut short and still succeeds: with size 10 and position 8, a
    // request for 5 bytes gives 2 and S_OK, and the next one gives 0 and S_OK.
    if (SUCCEEDED(hr)) hr = allocator_->Read(*entry_, cursor_, buffer, count, &done);
  }
  if (read) *read = done;
  return hr;
}

HRESULT QorStream::Write(const void* buffer, ULONG count, ULONG* written) {
  ULONG done = 0;
  HRESULT hr = S_OK;
  if (buffer == nullptr && count > 0) {
    hr = STG_E_INVALIDPOINTER;
  } else {
    std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
    hr = Usable();
    if (SUCCEEDED(hr)) {
      bool changed = false;
      hr = allocator_->Write(*entry_, cursor_, buffer, count, &done, &changed);
      // Runs after a failure too: a write that broke off midway may already have altered the
      // entry's size or chain. Overwriting uncommitted clusters within the size leaves the record
      // alone and reports no change.
      NoteChange(changed);
    }
  }
  if (written) *written = done;
  return hr;
}

HRESULT QorStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  std::int64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET:
      break;
    case STREAM_SEEK_CUR:
      base = cursor_.position;
      break;
    case STREAM_SEEK_END:
      base = entry_->rec.size;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  std::int64_t target = 0;
  // From position 100, a move of -40 gives 60, while -101 gives -1 and is refused below. A sum
  // outside 64 bits is caught here, before the cursor is touched.
  if (__builtin_add_overflow(base, move.QuadPart, &target)) return STG_E_INVALIDFUNCTION;
  if (target < 0) return STG_E_INVALIDPOINTER;
  bool changed = false;
  hr = allocator_->Seek(*entry_, cursor_, target, &changed);
  NoteChange(changed);
  // Reported even on failure: when clusters run out, the stream ends at what was obtained and the
  // position stops there, short of the target.
  if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(cursor_.position);
  return hr;
}

HRESULT QorStream::SetSize(ULARGE_INTEGER newSize) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  // Sizes are signed below this point; a larger value would turn negative in the cast.
  if (newSize.QuadPart > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max()))
    return STG_E_MEDIUMFULL;
  bool changed = false;
  // Only this object's cursor is pulled back by a cut: at position 900, a new size of 300 moves it
  // to 300. Other streams over the entry keep their positions.
  hr = allocator_->SetSize(*entry_, cursor_, static_cast<std::int64_t>(newSize.QuadPart), &changed);
  NoteChange(changed);
  return hr;
}

HRESULT QorStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                          ULARGE_INTEGER* written) {
  ULONGLONG totalRead = 0, totalWritten = 0;
  HRESULT hr = S_OK;
  if (target == nullptr) {
    hr = STG_E_INVALIDPOINTER;
  } else {
    std::vector<std::uint8_t> buffer(Qor::Compound::kClusterSize);
    ULONGLONG remaining = count.QuadPart;
    // The mutex is held inside each Read only, not across the loop or by this method during the
    // target's Write, so other threads can change the stream between pieces.
    while (remaining > 0) {
      const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(remaining, buffer.size()));
      ULONG got = 0;
      hr = Read(buffer.data(), want, &got);
      totalRead += got;
      // The end of the stream shows as 0 bytes with S_OK, so a count larger than what is left ends
      // the copy successfully.
      if (got == 0) break;
      ULONG put = 0;
      hr = target->Write(buffer.data(), got, &put);
      totalWritten += put;
      if (put == 0) break;
      remaining -= got;
      if (FAILED(hr)) break;
    }
  }
  if (read) read->QuadPart = totalRead;
  if (written) written->QuadPart = totalWritten;
  return hr;
}

HRESULT QorStream::Commit(DWORD) { return S_OK; }
HRESULT QorStream::Revert() { return E_NOTIMPL; }
HRESULT QorStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT QorStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT QorStream::Stat(STATSTG* statstg, DWORD statFlag) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  if (entry_->destroyed) return STG_E_REVERTED;
  return Qor::Compound::FillElementStat(*entry_, statstg, statFlag);
}

HRESULT QorStream::Clone(IStream** clone) {
  if (clone == nullptr) return STG_E_INVALIDPOINTER;
  *clone = nullptr;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  // The copied cursor starts the clone at the same place, after which the two move apart. The
  // clone's initial reference passes to the caller.
  try {
    *clone = new QorStream(allocator_, owner_, entry_, cursor_);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

// Never offers a view, whatever the range, so callers have to use Read.
HRESULT QorStream::GetDirectView(ULONGLONG, ULONG, const void** view) {
  if (view) *view = nullptr;
  return S_FALSE;
}

HRESULT QorStream::PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  // Needs no Usable check: once the file is closed, the allocator answers S_FALSE with a value of
  // 0.
  return allocator_->PrivateQuery(value, arg1, arg2);
}

HRESULT QorStream::GetLockBytes(ILockBytes** bytes) {
  // The allocator writes through this pointer unchecked, so null must be stopped here.
  if (bytes == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  return allocator_->GetLockBytes(bytes);
}
