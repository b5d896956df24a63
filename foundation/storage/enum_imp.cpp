// enum_imp.cpp — the entry enumerator over a snapshot of a storage's table.
#include "foundation/storage/enum_imp.h"

#include "foundation/storage/qor_stream.h"

namespace Qor {

// Walks a private copy of the entries with one index, next_, which Next and Skip both move forward
// and never back. The reference count starts at 1, so the creator owns the first reference, and
// the object deletes itself when the last one is released.
IEnumImp::IEnumImp(std::vector<Compound::Element> entries) : entries_(std::move(entries)) {}

HRESULT IEnumImp::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IEnumSTATSTG) return E_NOINTERFACE;
  *ppv = static_cast<IEnumSTATSTG*>(this);
  AddRef();
  return S_OK;
}

ULONG IEnumImp::AddRef() { return ++refs_; }

ULONG IEnumImp::Release() {
  // The count is copied because refs_ is gone after the delete.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT IEnumImp::Next(ULONG count, STATSTG* entries, ULONG* fetched) {
  ULONG filled = 0;
  if (entries == nullptr && count > 0) {
    if (fetched) *fetched = 0;
    return STG_E_INVALIDPOINTER;
  }
  while (filled < count && next_ < entries_.size()) {
    Compound::FillElementStat(entries_[next_], &entries[filled], STATFLAG_DEFAULT);
    ++filled;
    ++next_;
  }
  if (fetched) *fetched = filled;
  // With three entries, a first call for two returns S_OK; a second fills one and returns S_FALSE.
  return filled == count ? S_OK : S_FALSE;
}

HRESULT IEnumImp::Skip(ULONG count) {
  const std::size_t left = entries_.size() - next_;
  // Compared with what is left, so a huge count cannot overflow the index.
  if (count > left) {
    next_ = entries_.size();
    return S_FALSE;
  }
  next_ += count;
  return S_OK;
}

HRESULT IEnumImp::Reset() { return E_NOTIMPL; }
HRESULT IEnumImp::Clone(IEnumSTATSTG** clone) {
  if (clone) *clone = nullptr;
  return E_NOTIMPL;
}

}  // namespace Qor
