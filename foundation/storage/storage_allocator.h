// storage_allocator.h — the allocator of one compound scratch file: header image, cluster map,
// element data I/O through cursors, and the commit protocol with two alternating header slots.
//
// Commit protocol (CommitFile): the map is stored into a run of consecutive clusters owned by the
// slot s that the commit writes, the root entry is copied into slot s, header bytes 152..503 are
// written, the byte array flushed, header bytes 0..147 and then s at offset 148 written, flushed
// again; only then does the in-memory slot toggle and the deferred-free list join the free list.
// So the slot named at offset 148 always describes a complete committed state. A commit that
// fails keeps the map and root changed flags, so its retry writes into the same slot all it had
// to; when the failure came after the header write (the file may name slot s already), the
// clusters of both states stay protected, and the retry first points the file back at the other
// slot (before any completed commit: clears the format version, so the file reads as never
// committed) before rewriting slot s.
//
// Copy before overwrite: a write into a cluster that belongs to the last committed state (every
// cluster in use when the last commit completed) first moves that cluster's bytes into a fresh
// cluster that takes its place in the chain; the old one waits on the deferred-free list until
// the next commit has completed. Clusters allocated since then are written in place. The fresh
// cluster is filled before it enters the chain, so a failed copy leaves the chain as it was.
//
// Failures: a write moves its cursor, size and end record by what it reported written only, so a
// retry continues where that count ends; a write, seek or size change that extends an element
// and then fails to write gives the added clusters back (clusters running out, on the other
// hand, stop a seek or size change at what was obtained).
//
// Every operation must be called with Mutex() held (the storage and stream objects take it).
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/storage/cluster_map.h"
#include "foundation/storage/compound_file_format.h"
#include "foundation/storage/element.h"
#include "platform/com/storage.h"

namespace Qor::Compound {

// A position in an element's data: the byte position and the cluster holding it; bit 31 of the
// cluster means "at the end of this cluster" (the next byte lies in the following cluster).
// Cluster 0: not placed yet. version ties the cluster to the element's chainVersion.
struct Cursor {
  std::int64_t position = 0;
  std::uint32_t cluster = 0;
  std::uint64_t version = ~0ull;
};

class StorageAllocator {
 public:
  // A new file over bytes (kept with a reference): fresh header, a map of E entries, the root
  // entry "QorRootStorage" (type 1) with the given mode. Nothing is written until the first
  // commit.
  StorageAllocator(ILockBytes* bytes, DWORD rootMode);
  ~StorageAllocator();
  StorageAllocator(const StorageAllocator&) = delete;
  StorageAllocator& operator=(const StorageAllocator&) = delete;

  // Loads the last committed state of a file held by bytes. Checks the header (wrong signature,
  // version, cluster layout or slot: STG_E_INVALIDHEADER), the map (counts, list links, free
  // marks, cycles: STG_E_DOCFILECORRUPT), and every element chain and stored table reachable
  // from the root (chains that are shared, cyclic, or do not match their sizes:
  // STG_E_DOCFILECORRUPT; a table count failing its check: STG_E_DOCFILECORRUPT; above 1024:
  // STG_E_INSUFFICIENTMEMORY); short reads give E_FAIL. Clusters waiting on the stored deferred
  // list are freed, and so is every cluster in use that no element, list or map run holds; the
  // other slot keeps its map run only when that run is a chain of its own (a commit that failed
  // after writing the header's slot fields names one that the loaded state may use otherwise).
  // The loaded file then serves every later operation as a new one would. On success *out holds
  // the allocator.
  static HRESULT Load(ILockBytes* bytes, DWORD rootMode, std::unique_ptr<StorageAllocator>* out);

  std::recursive_mutex& Mutex() { return mutex_; }
  ClusterMap& Map() { return map_; }
  const RootStorageInfo& Header() const { return header_; }
  const std::shared_ptr<Element>& RootEntry() const { return root_; }
  // The byte array, or null once the file is closed.
  ILockBytes* Bytes() const { return bytes_; }
  // The byte array with one added reference, or S_FALSE and null once the file is closed.
  HRESULT GetLockBytes(ILockBytes** bytes);
  // Forwards a private query to the byte array's private interface; S_FALSE and 0 when the file
  // is closed or the byte array has no such interface.
  HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2);
  bool IsClosed() const { return bytes_ == nullptr; }
  // Releases the byte array; later element operations answer STG_E_REVERTED.
  void Close();
  // True when cluster c belongs to the last committed state.
  bool IsCommitted(std::uint32_t c) const { return c < committed_.size() && committed_[c]; }

  // ---- Element data (cursor operations). *changed is set when the element's record changed.
  // Reads up to count bytes at the cursor (S_OK, also for 0 bytes at or beyond the end, where
  // the cursor stays; E_FAIL or the byte array's HRESULT when it returns nothing).
  HRESULT Read(Element& e, Cursor& cur, void* buffer, ULONG count, ULONG* read);
  // Writes at the cursor, extending the element at its end (STG_E_INSUFFICIENTMEMORY when no
  // cluster can be had). A cursor beyond the end (another object cut the element) writes where
  // it stands, the gap filled with zeros as a seek past the end fills it. A write that reports
  // nothing written changes nothing.
  HRESULT Write(Element& e, Cursor& cur, const void* buffer, ULONG count, ULONG* written,
                bool* changed);
  // Moves the cursor to target; a target beyond the size extends the element with zero bytes
  // (STG_E_MEDIUMFULL when clusters run out: the size and cursor stop at what was obtained).
  HRESULT Seek(Element& e, Cursor& cur, std::int64_t target, bool* changed);
  // Sets the size: extends with zero bytes, or releases the clusters behind the new end to the
  // deferred-free list (a committed first cluster too when the size becomes 0).
  HRESULT SetSize(Element& e, Cursor& cur, std::int64_t size, bool* changed);
  // Releases every cluster of the element (all but the first from the end, then the first).
  void ReleaseChain(Element& e);

  // ---- Commit.
  // Runs the commit protocol when the map or the root entry changed (else S_OK).
  HRESULT CommitFile(DWORD commitFlags);
  // Writes header bytes 0..147, then the 4-byte slot at offset 148.
  static HRESULT WriteStorageHeader(const RootStorageInfo& header, std::uint32_t slot,
                                    ILockBytes* bytes);

  bool trimPending = false;

 private:
  StorageAllocator(ILockBytes* bytes, ClusterMap map, const RootStorageInfo& header);
  HRESULT WriteClusterMap(int slot);
  HRESULT Place(const Element& e, Cursor& cur);
  HRESULT ExtendWithZeros(Element& e, std::int64_t target, bool* changed);
  // Replaces committed cluster target of e by a fresh copy of its used bytes (*fresh).
  HRESULT CopyBeforeOverwrite(Element& e, std::uint32_t target, std::int64_t clusterStart,
                              std::uint32_t* fresh, bool* changed);
  // Cuts e to size, releasing the clusters behind the new end.
  HRESULT Shrink(Element& e, std::int64_t size, bool* changed);
  // Undoes what a failed operation added at e's end: back to size, and without a cluster when
  // first (the first cluster before the operation) was 0.
  void RollBack(Element& e, std::int64_t size, std::uint32_t first, bool* changed);
  // Points the file away from slot (see CommitFile).
  HRESULT UnnameSlot(int slot, bool flush);
  HRESULT ReadRaw(std::uint64_t offset, void* buffer, ULONG count, ULONG* done);
  HRESULT WriteRaw(std::uint64_t offset, const void* buffer, ULONG count, ULONG* done);
  void MarkCommittedState();
  HRESULT Validate();

  std::recursive_mutex mutex_;
  ILockBytes* bytes_;
  RootStorageInfo header_;
  ClusterMap map_;
  std::shared_ptr<Element> root_;
  std::vector<bool> committed_;
  // The slot that the header on disk may name: -1 before the first commit has written it.
  int diskSlot_ = -1;
};

}  // namespace Qor::Compound
