// host_data_properties.cpp — the data document's property lists (IHostPropertyLists).
#include "host/host_data_document.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "host/formula/derivative_filter.h"
#include "host/formula/formula.h"
#include "host/host_data_document_parts.h"
#include "host/kiv_host.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/code_pages.h"

namespace Kiv {

using namespace data_document_parts;

// ---- Property lists ---------------------------------------------------------------------------

namespace {
bool SameEntry(const HostPropertyEntry& a, const HostPropertyEntry& b) {
  return a.address == b.address && a.kind == b.kind && a.value == b.value;
}
}  // namespace

HRESULT HostDataDocument::EnumEntry(ULONGLONG key, ULONG index, HostPropertyEntry* entry,
                                    ULONG* count) {
  if (entry == nullptr || count == nullptr) return E_POINTER;
  auto it = propertyLists_.find(key);
  const std::size_t n = it == propertyLists_.end() ? 0 : it->second.size();
  *count = static_cast<ULONG>(n);
  if (index >= n) return S_FALSE;
  *entry = it->second[index];
  return S_OK;
}

HRESULT HostDataDocument::AddEntry(ULONGLONG key, const HostPropertyEntry* entry) {
  if (entry == nullptr) return E_POINTER;
  std::vector<HostPropertyEntry>& list = propertyLists_[key];
  for (const HostPropertyEntry& e : list)
    if (SameEntry(e, *entry)) return S_FALSE;
  list.push_back(*entry);
  return S_OK;
}

HRESULT HostDataDocument::RemoveEntry(ULONGLONG key, const HostPropertyEntry* entry) {
  if (entry == nullptr) return E_POINTER;
  auto it = propertyLists_.find(key);
  if (it == propertyLists_.end()) return S_FALSE;
  for (auto e = it->second.begin(); e != it->second.end(); ++e) {
    if (SameEntry(*e, *entry)) {
      it->second.erase(e);
      return S_OK;
    }
  }
  return S_FALSE;
}

}  // namespace Kiv
