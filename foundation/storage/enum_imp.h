// enum_imp.h — Qor::IEnumImp, the entry enumerator of a compound-file storage.
//
// The enumerator holds a copy of the entries as they were when it was created, so that it stays
// consistent whatever later happens to the storage's table (it reports that moment's state).
// Its reference count is not interlocked: one thread uses it.
#pragma once
#include <vector>

#include "foundation/storage/element.h"
#include "platform/com/storage.h"

namespace Qor {

class IEnumImp final : public IEnumSTATSTG {
 public:
  explicit IEnumImp(std::vector<Compound::Element> entries);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;  // IUnknown, IEnumSTATSTG
  ULONG AddRef() override;
  ULONG Release() override;
  // Fills one STATSTG per entry as the stream Stat does (a failed name allocation leaves the name
  // null and goes on); S_OK when count entries were filled, else S_FALSE.
  HRESULT Next(ULONG count, STATSTG* entries, ULONG* fetched) override;
  // Advances up to count entries; S_FALSE when fewer remained.
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;                      // E_NOTIMPL
  HRESULT Clone(IEnumSTATSTG** clone) override;  // E_NOTIMPL

 private:
  ~IEnumImp() = default;
  ULONG refs_ = 1;
  std::vector<Compound::Element> entries_;
  std::size_t next_ = 0;
};

}  // namespace Qor
