// element.cpp — the name rule and the element table.
#include "foundation/storage/element.h"

#include <algorithm>
#include <string>

#include "foundation/storage/storage_errors.h"

namespace Qor::Compound {

namespace {

// Matches entry names without regard to ASCII case and keeps the entries of a storage in order.
// Find goes through NameMatches, which compares unit by unit with SameUnit, while Remove goes by
// the identity of the object. ReleaseHeldTables walks down the tree of live storages.
bool SameUnit(char16_t a, char16_t b) {
  if (a == b) return true;
  auto fold = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? c - 0x20 : c; };
  const char16_t fa = fold(a), fb = fold(b);
  return fa == fb && fa >= u'A' && fa <= u'Z';
}

}  // namespace

bool NameMatches(const char16_t* stored, const char16_t* given) {
  if (stored == nullptr || given == nullptr) return false;
  std::size_t i = 0;
  for (; i <= kMaxNameUnits && stored[i] != 0; ++i) {
    if (given[i] == 0 || !SameUnit(stored[i], given[i])) return false;
  }
  // A blank ends the given name, so stored "Data" matches "DATA" and "data x" but not "Database".
  return given[i] == 0 || given[i] == u' ';
}

int ValidNameLength(const char16_t* name) {
  int n = 0;
  while (name[n] != 0) {
    // Gives up at the 32nd unit, so no more than 32 units are read.
    if (++n > static_cast<int>(kMaxNameUnits)) return -1;
  }
  return n;
}

std::shared_ptr<Element> ElementTable::Find(const char16_t* name, DWORD type) const {
  for (const auto& e : entries_)
    if ((type == 0 || e->rec.type == type) && NameMatches(e->rec.name, name)) return e;
  return nullptr;
}

void ElementTable::Append(std::shared_ptr<Element> entry, const char16_t* context) {
  if (entries_.size() == capacity_) {
    const std::size_t wanted = capacity_ + 4;
    // Capacity 1020 may still grow to 1024; the 1025th entry would need 1028 and throws before the
    // table changes.
    if (wanted > kMaxTableEntries) ThrowTooManyEntries(wanted, context);
    entries_.reserve(wanted);
    capacity_ = wanted;
  }
  entries_.push_back(std::move(entry));
}

bool ElementTable::Remove(const Element* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [entry](const std::shared_ptr<Element>& e) { return e.get() == entry; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void ReleaseHeldTables(StorageNode& node) {
  for (const auto& e : node.table.Entries()) {
    // The local reference keeps the child alive through the recursion, since dropping held may
    // release the last other one.
    if (std::shared_ptr<StorageNode> child = e->node.lock()) {
      e->held.reset();
      ReleaseHeldTables(*child);
    }
  }
}

}  // namespace Qor::Compound
