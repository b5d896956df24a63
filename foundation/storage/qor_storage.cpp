// qor_storage.cpp — the storage object of the compound scratch file and its factories.
#include "foundation/storage/qor_storage.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/storage/enum_imp.h"
#include "foundation/storage/file_lock_bytes.h"
#include "foundation/storage/qor_stream.h"
#include "foundation/storage/storage_errors.h"
#include "foundation/xqor.h"
#include "platform/win/kernel/file_io.h"
#include "platform/win/kernel/last_error.h"

namespace Qor::Compound {
namespace {

// Reads a storage's stored table into node (ReadElementTable). An element without data holds
// an empty table.
HRESULT ReadElementTable(StorageAllocator& a, StorageNode& node) {
  // The stored form is an 8-byte header, the entry count and then its negation, followed by count
  // records of kEntrySize bytes. The same cursor goes into each read, so the records are taken one
  // after another. A short read gives E_FAIL, and entries appended before a failure stay in
  // node.table, so callers must drop the node then.
  Element& own = *node.entry;
  if (own.rec.size == 0) return S_OK;
  Cursor cur;
  std::uint8_t head[8];
  ULONG got = 0;
  HRESULT hr = a.Read(own, cur, head, 8, &got);
  if (FAILED(hr)) return hr;
  if (got != 8) return E_FAIL;
  const auto count = static_cast<std::int32_t>(Get32(head));
  const auto check = static_cast<std::int32_t>(Get32(head + 4));
  // The sum is formed in 64 bits so that it cannot wrap. A count of 3 is stored beside 0xFFFFFFFD,
  // which is -3, and the sum is 0. Two fields of 0x80000000 would wrap to 0 in 32 bits, but here
  // they give a nonzero sum and are refused.
  if (static_cast<std::int64_t>(count) + check != 0) return STG_E_DOCFILECORRUPT;
  // The unsigned cast catches negative counts as well: -1 stored beside 1 passes the sum check,
  // but becomes 4294967295 here and is refused before the loop.
  if (static_cast<std::uint32_t>(count) > kMaxTableEntries) return STG_E_INSUFFICIENTMEMORY;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t record[kEntrySize];
    hr = a.Read(own, cur, record, kEntrySize, &got);
    if (FAILED(hr)) return hr;
    if (got != kEntrySize) return E_FAIL;
    auto e = std::make_shared<Element>();
    e->rec = DecodeEntry(std::span<const std::uint8_t, kEntrySize>(record, kEntrySize));
    e->committedOnce = true;
    node.table.Append(std::move(e), nullptr);
  }
  return S_OK;
}

// The live node over a storage entry of parent, created and read on first use.
HRESULT LoadNode(StorageAllocator& a, const std::shared_ptr<StorageNode>& parent,
                 const std::shared_ptr<Element>& entry, std::shared_ptr<StorageNode>* out) {
  *out = entry->node.lock();
  // The entry refers to its node weakly. While somebody still holds the node, every opening of the
  // entry gets that same node and so the same table; otherwise the table is read again from the
  // stored data.
  if (*out) return S_OK;
  auto node = std::make_shared<StorageNode>();
  node->entry = entry;
  node->parent = parent;
  HRESULT hr = ReadElementTable(a, *node);
  if (FAILED(hr)) return hr;
  // The link is set only after the whole table was read, so a failed read leaves no half-filled
  // node for the next caller to pick up.
  entry->node = node;
  *out = std::move(node);
  return S_OK;
}

// Declared ahead because DestroyByName and DestroyEntry call each other to walk down a tree of
// storages.
HRESULT DestroyEntry(StorageAllocator& a, const std::shared_ptr<StorageNode>& node,
                     const std::shared_ptr<Element>& entry);

HRESULT DestroyByName(StorageAllocator& a, const std::shared_ptr<StorageNode>& node,
                      const char16_t* name) {
  // No particular type is asked for, so the name alone decides. The local pointer also keeps the
  // element alive while DestroyEntry takes it out of the table and goes on using it.
  std::shared_ptr<Element> entry = node->table.Find(name, 0);
  if (!entry) return STG_E_FILENOTFOUND;
  return DestroyEntry(a, node, entry);
}

// Destroys depth first: a storage's contents go before its own data and table entry. If something
// below fails, the entry itself stays in node's table, while the elements already destroyed below
// it stay destroyed. The caller must hold the file's mutex.
HRESULT DestroyEntry(StorageAllocator& a, const std::shared_ptr<StorageNode>& node,
                     const std::shared_ptr<Element>& entry) {
  if (entry->rec.type == kTypeStorage) {
    std::shared_ptr<StorageNode> child;
    HRESULT hr = LoadNode(a, node, entry, &child);
    if (FAILED(hr)) return hr;
    // The names are copied first because each DestroyByName removes an element from the very table
    // that Entries() returns.
    std::vector<std::u16string> names;
    for (const auto& e : child->table.Entries()) names.emplace_back(e->rec.name);
    for (const auto& name : names) {
      hr = DestroyByName(a, child, name.c_str());
      if (FAILED(hr)) return hr;
    }
  }
  // For a stream this gives back its contents, for a storage its stored table.
  a.ReleaseChain(*entry);
  node->table.Remove(entry.get());
  // Streams and storages still open over the entry share this element. The flag is how they learn
  // of the destruction: Usable then answers STG_E_REVERTED.
  entry->destroyed = true;
  entry->held.reset();  // a destroyed storage's table has nothing left to commit
  node->MarkChanged();
  return S_OK;
}

// Writes node's table into its own entry's data: count, -count, the records.
HRESULT WriteTable(StorageAllocator& a, StorageNode& node) {
  // Builds the whole table in memory and writes it in one call. With two entries the header holds
  // 2 and 0xFFFFFFFE, and the records start at offsets 8 and 8 + kEntrySize. An empty table still
  // writes its 8-byte header.
  const std::size_t count = node.table.Size();
  std::vector<std::uint8_t> image(8 + kEntrySize * count);
  Put32(&image[0], static_cast<std::uint32_t>(count));
  Put32(&image[4], static_cast<std::uint32_t>(-static_cast<std::int32_t>(count)));
  for (std::size_t i = 0; i < count; ++i)
    EncodeEntry(node.table[i]->rec,
                std::span<std::uint8_t, kEntrySize>(&image[8 + kEntrySize * i], kEntrySize));
  Element& own = *node.entry;
  Cursor cur;
  bool changed = false;
  // The old data is cut to nothing first, so that a table that has become shorter leaves no tail
  // of old records behind.
  HRESULT hr = a.SetSize(own, cur, 0, &changed);
  if (FAILED(hr)) return hr;
  ULONG put = 0;
  hr = a.Write(own, cur, image.data(), static_cast<ULONG>(image.size()), &put, &changed);
  // The size of this table stands in own's record, which belongs to the parent's table. The mark
  // is therefore set even when the write failed partway.
  if (changed) own.changed = true;
  if (FAILED(hr)) return hr;
  if (put != image.size()) return E_FAIL;
  // The marks are cleared only after the full image was written; an earlier return leaves the
  // entries marked as changed.
  for (const auto& e : node.table.Entries()) {
    e->changed = false;
    e->committedOnce = true;
  }
  return S_OK;
}

// Commits node: first every storage still open below it, then its table; for the root the
// file commit follows.
HRESULT CommitNode(StorageAllocator& a, StorageNode& node, DWORD flags) {
  // A copy of the entries: committing a child may drop the last hold on it.
  const std::vector<std::shared_ptr<Element>> entries = node.table.Entries();
  // Children go first because writing a child's table alters the child's record here and marks
  // this node through MarkChanged. With a change in B under A under the root, B is written and
  // marks A, A is written and marks the root, and the root is written last.
  for (const auto& e : entries) {
    if (e->rec.type != kTypeStorage) continue;
    // A storage without a live node has no table in memory, so there is nothing to write for it.
    if (std::shared_ptr<StorageNode> child = e->node.lock()) {
      HRESULT hr = CommitNode(a, *child, flags);
      if (FAILED(hr)) return hr;
    }
  }
  const bool isRoot = !node.parent;
  // Tested only after the loop, since the commits of the children may have set it.
  if (node.tableChanged) {
    HRESULT hr = WriteTable(a, node);
    if (FAILED(hr)) return hr;
    if (!isRoot) node.parent->MarkChanged();
  }
  // Only the root commits the file. A child's commit ends with its parent marked and takes lasting
  // effect with the root's next commit.
  if (isRoot) {
    HRESULT hr = a.CommitFile(flags);
    if (FAILED(hr)) return hr;
  }
  // Reached only when every step succeeded. After a failure the node keeps its changed state, so
  // the next commit writes the table again.
  node.entry->committedOnce = true;
  node.MarkCommitted();
  return S_OK;
}

}  // namespace
}  // namespace Qor::Compound

using namespace Qor::Compound;  // NOLINT(google-build-using-namespace): this file implements it

// ---- Construction and lifetime ----------------------------------------------------------------

QorStorage::QorStorage(std::shared_ptr<StorageAllocator> allocator)
    : allocator_(std::move(allocator)), root_(true) {
  // The root's table starts empty here. OpenScratchStorage fills it from the stored data
  // afterwards; for a new file it is right as it is.
  node_ = std::make_shared<StorageNode>();
  node_->entry = allocator_->RootEntry();
  node_->entry->node = node_;
}

QorStorage::QorStorage(QorStorage* parent, std::shared_ptr<StorageNode> node)
    : allocator_(parent->allocator_), node_(std::move(node)), parent_(parent) {
  // A child keeps its parent object alive, so the root cannot reach its last Release, and close
  // the file, while a storage below it is still open. The matching Release is at the end of
  // QorStorage::Release.
  parent_->AddRef();
}

QorStorage::~QorStorage() = default;

HRESULT QorStorage::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered through the IStorage base each time, because COM compares object identity
  // by that pointer and this class has two interface bases.
  if (riid == IID_IUnknown || riid == IID_IStorage) {
    *ppv = static_cast<IStorage*>(this);
  } else if (riid == Qor::IID_IQorStorage) {
    *ppv = static_cast<Qor::IQorStorage*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG QorStorage::AddRef() { return ++refs_; }

ULONG QorStorage::Release() {
  const ULONG left = --refs_;
  if (left != 0) return left;
  // Read now because parent_ is gone after the delete, and released only after the block, once the
  // mutex is free. That Release may be the parent's last one, so that a single call can commit and
  // delete a whole chain of storages up to the root and close the file.
  QorStorage* parent = parent_;
  {
    // This object may hold the last other reference to the allocator, which owns the mutex. keep
    // is declared before lock, so it is destroyed after it, and the mutex still exists when it is
    // unlocked.
    std::shared_ptr<StorageAllocator> keep = allocator_;
    std::lock_guard<std::recursive_mutex> lock(keep->Mutex());
    // Nobody receives a result from Release. A failed commit leaves this table changed and held
    // by its entry, so the parent's next Commit writes it (and reports what that write gives).
    if (!keep->IsClosed() && !node_->entry->destroyed)
      (void)CommitNode(*keep, *node_, STGC_OVERWRITE);
    // Tables still held by their entries are let go before the file closes, as nothing can commit
    // them afterwards. Streams are given the allocator and the node, not this object, so they may
    // outlive the root; the closed allocator is what tells later calls so.
    if (root_) {
      ReleaseHeldTables(*node_);
      keep->Close();
    }
    delete this;
  }
  if (parent) parent->Release();
  return 0;
}

// Callers hold the file's mutex, since both conditions are changed under it; an answer obtained
// without it could be outdated before it is used.
HRESULT QorStorage::Usable() const {
  if (allocator_->IsClosed() || node_->entry->destroyed) return STG_E_REVERTED;
  return S_OK;
}

// Builds the text that goes to the table's Append with a new entry, for example " in file
// c:\tmp\a.tmp | Data" for the storage Data. The text is empty when there is no byte array or it
// reports no name.
std::u16string QorStorage::Context() const {
  std::u16string text;
  ILockBytes* bytes = allocator_->Bytes();
  // Zeroed so that pwcsName is null when Stat is not called. The name is allocated by Stat and
  // owned by this function, which frees it below.
  STATSTG st{};
  if (bytes && SUCCEEDED(bytes->Stat(&st, STATFLAG_DEFAULT)) && st.pwcsName) {
    text = u" in file ";
    text += st.pwcsName;
    text += u" | ";
    text += node_->entry->rec.name;
  }
  if (st.pwcsName) CoTaskMemFree(st.pwcsName);
  return text;
}

// ---- Elements ---------------------------------------------------------------------------------

HRESULT QorStorage::CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) {
  if (stream == nullptr || name == nullptr) return STG_E_INVALIDPOINTER;
  *stream = nullptr;
  if (ValidNameLength(name) < 0) return STG_E_INVALIDNAME;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  try {
    if (std::shared_ptr<Element> existing = node_->table.Find(name, kTypeStream)) {
      if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      // Replacing does not reuse the old element. Streams open over it become reverted, and the
      // new stream starts with a fresh element and no data.
      hr = DestroyEntry(*allocator_, node_, existing);
      if (FAILED(hr)) return hr;
    }
    auto e = std::make_shared<Element>();
    std::copy(name, name + ValidNameLength(name), e->rec.name);
    e->rec.type = kTypeStream;
    e->mode = mode;
    e->changed = true;
    // The table and the stream object receive the same element, so what the stream changes in it
    // is what the next commit of this table records.
    node_->table.Append(e, Context().c_str());
    node_->MarkChanged();
    *stream = new QorStream(allocator_, node_, std::move(e));
  } catch (...) {
    // A full table and a failed allocation both end here, which is why they share one code.
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT QorStorage::OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** stream) {
  if (stream == nullptr || name == nullptr) return STG_E_INVALIDPOINTER;
  *stream = nullptr;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  std::shared_ptr<Element> e = node_->table.Find(name, kTypeStream);
  if (!e) return STG_E_FILENOTFOUND;
  try {
    // The mode is kept in the shared element, so the latest opening sets it for streams already
    // open over the entry too.
    e->mode = mode;
    *stream = new QorStream(allocator_, node_, std::move(e));
  } catch (...) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT QorStorage::CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD,
                                  IStorage** storage) {
  if (storage == nullptr || name == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (ValidNameLength(name) < 0) return STG_E_INVALIDNAME;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  try {
    if (std::shared_ptr<Element> existing = node_->table.Find(name, kTypeStorage)) {
      if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      if (FAILED(DestroyEntry(*allocator_, node_, existing))) return E_FAIL;
    }
    auto e = std::make_shared<Element>();
    std::copy(name, name + ValidNameLength(name), e->rec.name);
    e->rec.type = kTypeStorage;
    e->mode = mode;
    e->changed = true;
    // The node is made directly instead of through LoadNode, as a new storage has no stored table
    // to read.
    auto child = std::make_shared<StorageNode>();
    child->entry = e;
    child->parent = node_;
    node_->table.Append(e, Context().c_str());
    // From here on LoadNode finds this node, so a second opening of the storage shares its table.
    e->node = child;
    child->MarkChanged();  // an empty table is written at its first commit
    node_->MarkChanged();
    *storage = new QorStorage(this, std::move(child));
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

// Gives a new object with one reference over the entry's shared node. The caller holds the mutex
// and has checked Usable. Unlike OpenStorage it leaves the entry's mode alone, which suits CopyTo.
HRESULT QorStorage::OpenChild(const std::shared_ptr<Element>& entry, QorStorage** child) {
  *child = nullptr;
  try {
    std::shared_ptr<StorageNode> node;
    HRESULT hr = LoadNode(*allocator_, node_, entry, &node);
    if (FAILED(hr)) return hr;
    *child = new QorStorage(this, std::move(node));
  } catch (...) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT QorStorage::OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD,
                                IStorage** storage) {
  if (storage == nullptr || name == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  std::shared_ptr<Element> e = node_->table.Find(name, kTypeStorage);
  if (!e) return STG_E_FILENOTFOUND;
  QorStorage* child = nullptr;
  if (FAILED(OpenChild(e, &child))) return STG_E_INSUFFICIENTMEMORY;
  // Set only after the opening succeeded, so a failed call leaves the entry as it was.
  e->mode = mode;
  *storage = child;
  return S_OK;
}

HRESULT QorStorage::CopyTo(DWORD excludedIidCount, const IID* excludedIids, SNB excludedNames,
                           IStorage* destination) {
  if (excludedIidCount != 0 || excludedIids != nullptr) return STG_E_INVALIDPARAMETER;
  if (destination == nullptr) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  // A copy into this storage would replace each entry by itself (losing it), and a copy into a
  // storage below this one would copy its own copies without end: both are refused.
  Qor::IQorStorage* priv = nullptr;
  if (SUCCEEDED(
          destination->QueryInterface(Qor::IID_IQorStorage, reinterpret_cast<void**>(&priv)))) {
    // The cast relies on QorStorage being the class behind IID_IQorStorage; another implementation
    // of that interface would break it.
    const auto* target = static_cast<QorStorage*>(priv);
    bool below = false;
    // Walks from the destination up to its root. If this is A and the destination is A\B\C, the
    // walk meets C, B and then A, and the copy is refused. Nodes are compared, not objects,
    // because two storage objects over one entry share a node. A sibling, a parent or another file
    // never meets this node.
    for (const StorageNode* n = target->node_.get(); n != nullptr; n = n->parent.get())
      below = below || n == node_.get();
    priv->Release();
    if (below) return STG_E_ACCESSDENIED;
  }
  // The entries as they are now.
  const std::vector<std::shared_ptr<Element>> entries = node_->table.Entries();
  // The copied list matters because this table can change during the loop. If this storage is A,
  // holds a storage also named A, and is copied into its own parent, the inner A is merged into
  // the existing A, which is this one.
  for (const auto& e : entries) {
    bool excluded = false;
    // The list ends with a null pointer, and a null list excludes nothing.
    for (SNB n = excludedNames; n && *n && !excluded; ++n) excluded = NameMatches(e->rec.name, *n);
    // An element of the list may have been replaced by an earlier step of this same copy; its data
    // has been released, so it is passed over.
    if (excluded || e->destroyed) continue;
    if (e->rec.type == kTypeStream) {
      IStream* target = nullptr;
      hr = destination->CreateStream(e->rec.name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE,
                                     0, 0, &target);
      if (FAILED(hr)) return hr;
      QorStream* source = nullptr;
      try {
        // Made directly instead of through OpenStream, which would overwrite the entry's mode.
        source = new QorStream(allocator_, node_, e);
      } catch (...) {
        target->Release();
        return STG_E_INSUFFICIENTMEMORY;
      }
      ULARGE_INTEGER all;
      // The largest count asks for everything up to the end of the stream, so its size need not be
      // known.
      all.QuadPart = ~0ull;
      hr = source->CopyTo(target, all, nullptr, nullptr);
      source->Release();
      target->Release();
      if (FAILED(hr)) return hr;
    } else {
      QorStorage* source = nullptr;
      hr = OpenChild(e, &source);
      if (FAILED(hr)) return hr;
      IStorage* target = nullptr;
      const DWORD mode = STGM_SHARE_EXCLUSIVE | STGM_WRITE;
      // STGM_CREATE is left out on purpose: with it an existing storage would be destroyed,
      // whereas here it is opened and the contents are merged into it.
      hr = destination->CreateStorage(e->rec.name, mode, 0, 0, &target);
      if (hr == STG_E_FILEALREADYEXISTS)
        hr = destination->OpenStorage(e->rec.name, nullptr, mode, nullptr, 0, &target);
      if (SUCCEEDED(hr)) hr = target->SetClass(e->rec.clsid);
      // The excluded names are not handed down, so they apply to the direct entries of this
      // storage only; an entry of the same name deeper down is copied.
      if (SUCCEEDED(hr)) hr = source->CopyTo(0, nullptr, nullptr, target);
      // target is still null when neither creating nor opening succeeded.
      if (target) target->Release();
      source->Release();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT QorStorage::MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) {
  return E_NOTIMPL;
}

HRESULT QorStorage::Commit(DWORD commitFlags) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  return CommitNode(*allocator_, *node_, commitFlags);
}

HRESULT QorStorage::Revert() { return E_NOTIMPL; }

HRESULT QorStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** enumerator) {
  if (enumerator == nullptr) return STG_E_INVALIDPOINTER;
  *enumerator = nullptr;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  try {
    // The elements are copied by value, so later creations, renames or deletions do not affect an
    // enumerator that was already handed out.
    std::vector<Element> snapshot;
    snapshot.reserve(node_->table.Size());
    for (const auto& e : node_->table.Entries()) snapshot.push_back(*e);
    *enumerator = new Qor::IEnumImp(std::move(snapshot));
  } catch (...) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT QorStorage::DestroyElement(const OLECHAR* name) {
  if (name == nullptr) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  try {
    return DestroyByName(*allocator_, node_, name);
  } catch (...) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

HRESULT QorStorage::RenameElement(const OLECHAR* oldName, const OLECHAR* newName) {
  if (oldName == nullptr || newName == nullptr) return STG_E_INVALIDPOINTER;
  const int length = ValidNameLength(newName);
  if (length < 0) return STG_E_INVALIDNAME;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  // The new name is looked up first, and the entry being renamed counts too. Since names compare
  // without regard to ASCII case, renaming "data" to "DATA" gives STG_E_FILEALREADYEXISTS.
  if (node_->table.Find(newName, 0)) return STG_E_FILEALREADYEXISTS;
  std::shared_ptr<Element> e = node_->table.Find(oldName, 0);
  if (!e) return STG_E_FILENOTFOUND;
  // Cleared first because the copy brings no terminator: "Stream" renamed to "Log" would otherwise
  // read "Logeam".
  std::fill(std::begin(e->rec.name), std::end(e->rec.name), u'\0');
  std::copy(newName, newName + length, e->rec.name);
  e->changed = true;
  node_->MarkChanged();
  return S_OK;
}

HRESULT QorStorage::SetElementTimes(const OLECHAR* name, const FILETIME* creation,
                                    const FILETIME* access, const FILETIME* modification) {
  if (name == nullptr) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  std::shared_ptr<Element> e = node_->table.Find(name, 0);
  if (!e) return STG_E_FILENOTFOUND;
  // A null time leaves the stored one unchanged.
  if (creation) e->rec.ctime = *creation;
  if (access) e->rec.atime = *access;
  if (modification) e->rec.mtime = *modification;
  e->changed = true;
  node_->MarkChanged();
  return S_OK;
}

HRESULT QorStorage::SetClass(REFCLSID classId) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  HRESULT hr = Usable();
  if (FAILED(hr)) return hr;
  node_->entry->rec.clsid = classId;
  node_->entry->changed = true;
  // A storage's class id stands in its own record, which is part of the parent's table, so the
  // parent is marked and not this node. The root has no parent; its record is the allocator's root
  // entry.
  if (node_->parent) node_->parent->MarkChanged();
  return S_OK;
}

HRESULT QorStorage::SetStateBits(DWORD, DWORD) { return S_OK; }

HRESULT QorStorage::Stat(STATSTG* statstg, DWORD statFlag) {
  if (statstg == nullptr) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  // Usable is not called here because a child is described from its element in memory, which needs
  // no open file. The root needs the byte array and answers STG_E_REVERTED below when there is
  // none.
  if (node_->entry->destroyed) return STG_E_REVERTED;
  if (!root_) return FillElementStat(*node_->entry, statstg, statFlag);
  ILockBytes* bytes = allocator_->Bytes();
  if (bytes == nullptr) return STG_E_REVERTED;
  HRESULT hr = bytes->Stat(statstg, statFlag);
  // The root is described by its byte array, so name, size and times are those of the file; only
  // the type has to be changed to that of a storage.
  statstg->type = STGTY_STORAGE;
  return hr;
}

// ---- Private interface ------------------------------------------------------------------------

HRESULT QorStorage::PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) {
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  return allocator_->PrivateQuery(value, arg1, arg2);
}

HRESULT QorStorage::GetLockBytes(ILockBytes** bytes) {
  if (bytes == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  return allocator_->GetLockBytes(bytes);
}

LRESULT QorStorage::PrivateNotify(DWORD_PTR code, DWORD_PTR arg) {
  // Only the root passes notifications on to the byte array. A child, a closed file or a byte
  // array without IQorLockBytes answers 0.
  if (!root_) return 0;
  std::lock_guard<std::recursive_mutex> lock(allocator_->Mutex());
  ILockBytes* bytes = allocator_->Bytes();
  Qor::IQorLockBytes* priv = nullptr;
  if (bytes == nullptr ||
      FAILED(bytes->QueryInterface(Qor::IID_IQorLockBytes, reinterpret_cast<void**>(&priv))))
    return 0;
  LRESULT r = priv->PrivateNotify(code, arg);
  priv->Release();
  return r;
}

// ---- Factories --------------------------------------------------------------------------------

HRESULT CreateStorageOnLockBytes(ILockBytes* bytes, IStorage** storage) {
  if (storage == nullptr) return E_POINTER;
  *storage = nullptr;
  if (bytes == nullptr) return STG_E_INVALIDPOINTER;
  try {
    auto allocator = std::make_shared<StorageAllocator>(bytes, QorStorage::kRootMode);
    *storage = new QorStorage(std::move(allocator));
  } catch (const XQor& x) {
    // Only negative values are failures as an HRESULT. A carried code of 0x80070005 is passed on,
    // while 0 or 5 would look like success to the caller and becomes E_FAIL.
    return x.Code() < 0 ? x.Code() : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT OpenScratchStorage(ILockBytes* bytes, IStorage** storage) {
  if (storage == nullptr) return E_POINTER;
  *storage = nullptr;
  try {
    std::unique_ptr<StorageAllocator> loaded;
    HRESULT hr = StorageAllocator::Load(bytes, QorStorage::kRootMode, &loaded);
    if (FAILED(hr)) return hr;
    std::shared_ptr<StorageAllocator> allocator(std::move(loaded));
    auto* root = new QorStorage(allocator);
    {
      std::lock_guard<std::recursive_mutex> lock(allocator->Mutex());
      // The constructor left the root's table empty, so it is read here from the root entry's
      // data, under the mutex like every other use of the allocator in this code. Storages below
      // are read when they are first opened.
      hr = ReadElementTable(*allocator, *root->node_);
    }
    if (FAILED(hr)) {
      // Ends the root through its normal last Release, which also closes the allocator; *storage
      // stays null.
      root->Release();
      return hr;
    }
    *storage = root;
    return S_OK;
  } catch (const XQor& x) {
    return x.Code() < 0 ? x.Code() : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CreateScratchStorage(const Qor::String& path, DWORD, DWORD, IStorage** storage) {
  if (storage == nullptr) return E_POINTER;
  *storage = nullptr;
  std::u16string temporary;
  try {
    Qor::String name = path;
    if (name.Length() == 0) {
      WCHAR folder[MAX_PATH + 1] = {};
      const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
      // GetTempPathW returns 0 on failure, and the size it needs when the buffer is too small, so
      // both cases mean that folder holds no usable path.
      if (n == 0 || n > MAX_PATH) return E_FAIL;
      WCHAR file[MAX_PATH] = {};
      // With 0 as the number, the call picks an unused name and creates an empty file under it,
      // which reserves the name until Create opens it anew.
      if (GetTempFileNameW(folder, u"Qor", 0, file) == 0)
        return HRESULT_FROM_WIN32(static_cast<long>(GetLastError()));
      // Remembered because this file has no delete-on-close handle yet. If Create throws, the
      // handlers below must remove it; a path given by the caller is never deleted there.
      temporary = file;
      name = Qor::String(file);
    }
    FileLockBytesImpl::FileLockBytes* bytes = FileLockBytesImpl::FileLockBytes::Create(name);
    HRESULT hr = CreateStorageOnLockBytes(bytes, storage);
    // Gives up the reference from Create. On success the storage's own reference keeps the file
    // open; on failure this is the last one, so the handle closes and the file disappears.
    bytes->Release();
    return hr;
  } catch (const XQor& x) {
    if (!temporary.empty()) DeleteFileW(temporary.c_str());
    return x.Code() < 0 ? x.Code() : E_FAIL;
  } catch (...) {
    if (!temporary.empty()) DeleteFileW(temporary.c_str());
    return E_FAIL;
  }
}
