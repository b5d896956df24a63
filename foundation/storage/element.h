// element.h — one storage or stream entry in memory, the table of a storage, and the name rule.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/storage/compound_file_format.h"
#include "platform/base/winerror.h"

namespace Qor::Compound {

struct StorageNode;

// One entry: its 160-byte record plus in-memory state. Shared by the table that holds it and
// by every stream or storage object opened over it, so that all of them see one state.
struct Element {
  EntryRecord rec;
  DWORD mode = 0;
  bool changed = false;        // the record differs from what was last written for it
  bool committedOnce = false;  // the record has been written by a commit at least once
  bool destroyed = false;      // removed from its table: objects over it answer STG_E_REVERTED
  // Bumped whenever the chain changes in a way that can leave other cursors on a stale cluster.
  std::uint64_t chainVersion = 0;
  // The live table of a storage entry while any object uses it (shared by all of them).
  std::weak_ptr<StorageNode> node;
  // The same table held alive while it has changes its storage has not committed, so that they
  // reach the file with the next commit even when every object over it is gone.
  std::shared_ptr<StorageNode> held;
};

// Entry names: at most 31 UTF-16 units. A given name matches a stored one when, unit by unit up
// to the stored name's terminator, the units are equal or are the same ASCII letter in either
// case, and the given name ends there (its terminator or a blank).
bool NameMatches(const char16_t* stored, const char16_t* given);
// Length of a name, or -1 when it is longer than kMaxNameUnits.
int ValidNameLength(const char16_t* name);

// The entries of one storage in table order, at most 1024.
class ElementTable {
 public:
  std::size_t Size() const { return entries_.size(); }
  const std::shared_ptr<Element>& operator[](std::size_t i) const { return entries_[i]; }
  const std::vector<std::shared_ptr<Element>>& Entries() const { return entries_; }

  // The first entry of that name and type (0: either type), or null.
  std::shared_ptr<Element> Find(const char16_t* name, DWORD type) const;
  // Appends an entry, growing the capacity by 4 at a time. Throws XQor 0xA0048210 ("too many
  // entries") when the capacity would exceed 1024; context names the file and the storage.
  void Append(std::shared_ptr<Element> entry, const char16_t* context);
  // Removes the entry (later entries move up); false when it is not in the table.
  bool Remove(const Element* entry);

 private:
  std::vector<std::shared_ptr<Element>> entries_;
  std::size_t capacity_ = 0;
};

// The live state of one opened storage: its entry, its table and its parent. Shared by every
// storage object over that entry and by the streams opened from it.
struct StorageNode : std::enable_shared_from_this<StorageNode> {
  std::shared_ptr<Element> entry;
  std::shared_ptr<StorageNode> parent;  // null for the root
  ElementTable table;
  bool tableChanged = false;

  // The table changed: a child's node is held by its entry until the change is committed.
  void MarkChanged() {
    tableChanged = true;
    if (parent && !entry->destroyed) entry->held = shared_from_this();
  }
  // The change reached the parent's table (or, for the root, the file). The caller holds a
  // reference of its own to this node.
  void MarkCommitted() {
    tableChanged = false;
    entry->held.reset();
  }
};

// Drops the holds on every changed table below node (when the file closes: nothing can be
// committed any more, and a held table would keep itself alive).
void ReleaseHeldTables(StorageNode& node);

}  // namespace Qor::Compound
