// qor_stream.h — QorStream, the IStream over one stream entry of a compound scratch file.
//
// Data is written through to the file; the entry's record reaches the file with its storage's
// commit. Every operation holds the file's recursive mutex and returns an HRESULT (nothing
// throws). A stream keeps the state it needs alive, but once the root storage is gone or its
// entry has been destroyed every operation answers STG_E_REVERTED. Several stream objects over
// one entry (OpenStream twice, Clone) share the entry: each sees the others' writes. Each keeps
// its own position, also when another cut the stream below it: a read there reads nothing, and a
// write or a seek from there extends the stream with zeros up to it, as any seek past the end
// does. A stream keeps its storage's table alive while it has changes to commit.
#pragma once
#include <atomic>
#include <memory>

#include "foundation/storage/qor_storage_interfaces.h"
#include "foundation/storage/storage_allocator.h"

namespace Qor::Compound {

// Fills statstg from an entry: all zero, then the name (CoTaskMemAlloc, 64 bytes; skipped with
// STATFLAG_NONAME), type, size (streams only), mode and class id. A failed name allocation gives
// STG_E_INSUFFICIENTMEMORY with the other fields filled.
HRESULT FillElementStat(const Element& e, STATSTG* statstg, DWORD statFlag);

}  // namespace Qor::Compound

class QorStream final : public IStream, public Qor::IQorStream {
 public:
  // A stream positioned at cursor, with one reference.
  QorStream(std::shared_ptr<Qor::Compound::StorageAllocator> allocator,
            std::shared_ptr<Qor::Compound::StorageNode> owner,
            std::shared_ptr<Qor::Compound::Element> entry, Qor::Compound::Cursor cursor = {});

  // IUnknown: IUnknown, IStream (and ISequentialStream), IQorStream.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // ISequentialStream / IStream.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  // origin 0 start, 1 current, 2 end (else STG_E_INVALIDFUNCTION); a target below 0 gives
  // STG_E_INVALIDPOINTER; a target beyond the size extends the stream with zero bytes.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER newSize) override;
  // Copies in pieces of one cluster; reports totals and returns the last result.
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD commitFlags) override;  // S_OK: data is written through
  HRESULT Revert() override;                   // E_NOTIMPL
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;    // E_NOTIMPL
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;  // E_NOTIMPL
  HRESULT Stat(STATSTG* statstg, DWORD statFlag) override;
  // A new stream over the same entry at the same position.
  HRESULT Clone(IStream** clone) override;
  // IQorStream.
  HRESULT GetDirectView(ULONGLONG offset, ULONG length, const void** view) override;
  HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) override;
  HRESULT GetLockBytes(ILockBytes** bytes) override;

 private:
  ~QorStream() = default;
  HRESULT Usable() const;
  void NoteChange(bool changed);

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Qor::Compound::StorageAllocator> allocator_;
  std::shared_ptr<Qor::Compound::StorageNode> owner_;
  std::shared_ptr<Qor::Compound::Element> entry_;
  Qor::Compound::Cursor cursor_;
};
