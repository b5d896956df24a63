// storage_allocator.cpp — element data through cursors, map storage and the commit protocol.
#include "foundation/storage/storage_allocator.h"

#include "foundation/storage/qor_storage_interfaces.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Qor::Compound {

namespace {

constexpr std::uint32_t kBit = kEndOfClusterBit;
constexpr std::int64_t kGrowAtEndThreshold = 0x500000;  // 5 MiB

std::uint64_t ClustersFor(std::int64_t size) {
  return size <= 0 ? 1 : (static_cast<std::uint64_t>(size) + kClusterMask) >> kClusterShift;
}

}  // namespace

StorageAllocator::StorageAllocator(ILockBytes* bytes, DWORD rootMode)
    : bytes_(bytes), header_(RootStorageInfo::Fresh()), root_(std::make_shared<Element>()) {
  if (bytes_) bytes_->AddRef();
  std::copy(std::begin(kRootName), std::end(kRootName), root_->rec.name);
  root_->rec.type = kTypeStorage;
  root_->mode = rootMode;
  root_->changed = true;
  map_.changed = false;  // nothing to store until something is allocated
}

StorageAllocator::StorageAllocator(ILockBytes* bytes, ClusterMap map, const RootStorageInfo& header)
    : bytes_(bytes), header_(header), map_(std::move(map)), root_(std::make_shared<Element>()) {
  if (bytes_) bytes_->AddRef();
}

StorageAllocator::~StorageAllocator() { Close(); }

void StorageAllocator::Close() {
  if (bytes_) {
    ILockBytes* b = bytes_;
    bytes_ = nullptr;
    b->Release();
  }
}

HRESULT StorageAllocator::ReadRaw(std::uint64_t offset, void* buffer, ULONG count, ULONG* done) {
  *done = 0;
  if (!bytes_) return STG_E_REVERTED;
  ULARGE_INTEGER at;
  at.QuadPart = offset;
  return bytes_->ReadAt(at, buffer, count, done);
}

HRESULT StorageAllocator::WriteRaw(std::uint64_t offset, const void* buffer, ULONG count,
                                   ULONG* done) {
  *done = 0;
  if (!bytes_) return STG_E_REVERTED;
  ULARGE_INTEGER at;
  at.QuadPart = offset;
  return bytes_->WriteAt(at, buffer, count, done);
}

// ---- Cursors ---------------------------------------------------------------------------------

HRESULT StorageAllocator::Place(const Element& e, Cursor& cur) {
  if (!bytes_) return STG_E_REVERTED;
  if (cur.version == e.chainVersion && (cur.cluster != 0 || e.rec.firstCluster == 0)) return S_OK;
  // Callers deal with a position beyond the end (another object cut the element) themselves.
  if (cur.position > e.rec.size || cur.position < 0) return E_UNEXPECTED;
  cur.version = e.chainVersion;
  if (e.rec.firstCluster == 0) {
    cur.cluster = 0;
    cur.position = 0;
    return S_OK;
  }
  const std::uint64_t steps =
      cur.position == 0 ? 0 : (static_cast<std::uint64_t>(cur.position) - 1) >> kClusterShift;
  std::uint32_t c = e.rec.firstCluster;
  for (std::uint64_t i = 0; i < steps; ++i) {
    c = map_.Next(c);
    if (c < 2 || c >= map_.Count()) {
      cur.version = ~0ull;
      return STG_E_DOCFILECORRUPT;
    }
  }
  cur.cluster = (cur.position > 0 && (cur.position & kClusterMask) == 0) ? (c | kBit) : c;
  return S_OK;
}

HRESULT StorageAllocator::Read(Element& e, Cursor& cur, void* buffer, ULONG count, ULONG* read) {
  *read = 0;
  if (!bytes_) return STG_E_REVERTED;
  // Nothing to read at or beyond the end; the position stays where it is.
  if (cur.position >= e.rec.size || count == 0) return S_OK;
  HRESULT hr = Place(e, cur);
  if (FAILED(hr)) return hr;
  ULONG remaining = static_cast<ULONG>(std::min<std::int64_t>(count, e.rec.size - cur.position));
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (remaining > 0) {
    if (cur.cluster & kBit) {
      const std::uint32_t next = map_.Next(cur.cluster & ~kBit);
      if (next == 0) return S_FALSE;
      cur.cluster = next;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(cur.position & kClusterMask);
    const ULONG piece = std::min<ULONG>(remaining, kClusterSize - offset);
    ULONG got = 0;
    hr = ReadRaw(ClusterOffset(cur.cluster, offset), out + *read, piece, &got);
    if (got == 0) return FAILED(hr) ? hr : E_FAIL;
    got = std::min(got, piece);
    *read += got;
    remaining -= got;
    cur.position += got;
    if ((cur.position & kClusterMask) == 0) cur.cluster |= kBit;
  }
  return S_OK;
}

HRESULT StorageAllocator::CopyBeforeOverwrite(Element& e, std::uint32_t target,
                                              std::int64_t clusterStart, std::uint32_t* fresh,
                                              bool* changed) {
  *fresh = 0;
  const ULONG used =
      static_cast<ULONG>(std::clamp<std::int64_t>(e.rec.size - clusterStart, 0, kClusterSize));
  std::vector<std::uint8_t> saved(used);
  ULONG done = 0;
  HRESULT hr = S_OK;
  if (used > 0) {
    hr = ReadRaw(ClusterOffset(target), saved.data(), used, &done);
    if (done != used) return FAILED(hr) ? hr : E_FAIL;
  }
  const std::uint32_t c = map_.TakeHead();
  if (c == 0) return STG_E_INSUFFICIENTMEMORY;
  // The fresh cluster is filled before it takes the committed one's place: when that write
  // fails, the chain still holds the committed cluster and nothing was lost.
  if (used > 0) {
    hr = WriteRaw(ClusterOffset(c), saved.data(), used, &done);
    if (FAILED(hr) || done != used) {
      map_.GiveBack(c);
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  map_.Replace(target, c);
  map_.ReleaseToEnd(target);
  if (e.rec.firstCluster == target) e.rec.firstCluster = c;
  if ((e.rec.lastCluster & ~kBit) == target) e.rec.lastCluster = c | (e.rec.lastCluster & kBit);
  e.chainVersion++;
  *changed = true;
  *fresh = c;
  return S_OK;
}

HRESULT StorageAllocator::Write(Element& e, Cursor& cur, const void* buffer, ULONG count,
                                ULONG* written, bool* changed) {
  *written = 0;
  if (!bytes_) return STG_E_REVERTED;
  if (count == 0) return S_OK;
  const std::int64_t oldSize = e.rec.size;
  const std::uint32_t oldFirst = e.rec.firstCluster;
  HRESULT hr = S_OK;
  if (cur.position > e.rec.size) {
    // The position lies beyond the end (another object cut the element): the bytes land at
    // the position, the gap filled with zeros as a seek past the end fills it.
    hr = ExtendWithZeros(e, cur.position, changed);
    cur.version = ~0ull;
    if (FAILED(hr)) {
      RollBack(e, oldSize, oldFirst, changed);
      return hr == STG_E_MEDIUMFULL ? STG_E_INSUFFICIENTMEMORY : hr;
    }
  }
  hr = Place(e, cur);
  if (FAILED(hr)) return hr;
  if (e.rec.firstCluster == 0) {
    const std::uint32_t c = map_.TakeHead();
    if (c == 0) return STG_E_INSUFFICIENTMEMORY;
    map_.LinkAfter(0, c);
    e.rec.firstCluster = c;
    e.rec.lastCluster = c;
    e.rec.size = 0;
    e.chainVersion++;
    cur = Cursor{0, c, e.chainVersion};
    *changed = true;
  }
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  ULONG remaining = count;
  while (remaining > 0) {
    // The cursor is moved only by what was written: a failed piece leaves it, and the chain,
    // as they were, so that a retry continues where the reported count ends.
    std::uint32_t target = cur.cluster & ~kBit;
    bool appended = false;
    if (cur.cluster & kBit) {
      const std::uint32_t current = target;
      target = map_.Next(current);
      if (target == 0) {
        target = map_.AllocateClusterAfter(current, cur.position > kGrowAtEndThreshold);
        if (target == 0) {
          hr = STG_E_INSUFFICIENTMEMORY;
          break;
        }
        appended = true;
      }
    }
    if (IsCommitted(target)) {
      const std::int64_t clusterStart =
          (cur.cluster & kBit) ? cur.position
                               : (cur.position & ~static_cast<std::int64_t>(kClusterMask));
      std::uint32_t fresh = 0;
      hr = CopyBeforeOverwrite(e, target, clusterStart, &fresh, changed);
      if (FAILED(hr)) {
        if (appended) map_.GiveBack(target);
        break;
      }
      if ((cur.cluster & kBit) == 0) cur.cluster = fresh;
      target = fresh;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(cur.position & kClusterMask);
    const ULONG piece = std::min<ULONG>(remaining, kClusterSize - offset);
    ULONG put = 0;
    hr = WriteRaw(ClusterOffset(target, offset), in + *written, piece, &put);
    put = std::min(put, piece);
    if (put == 0) {
      if (SUCCEEDED(hr)) hr = E_FAIL;
      // Keep the chain exactly as long as the size needs: give the unused cluster back.
      if (appended) map_.GiveBack(target);
      break;
    }
    cur.cluster = target;
    *written += put;
    remaining -= put;
    cur.position += put;
    if ((cur.position & kClusterMask) == 0) cur.cluster |= kBit;
    if (hr != S_OK) break;
  }
  if (cur.position > e.rec.size) {
    e.rec.size = cur.position;
    e.rec.lastCluster = cur.cluster;
    *changed = true;
  }
  cur.version = e.chainVersion;
  // A write that wrote nothing leaves the element as it found it (no zero gap, no first
  // cluster).
  if (*written == 0 && (e.rec.size != oldSize || e.rec.firstCluster != oldFirst)) {
    RollBack(e, oldSize, oldFirst, changed);
    cur.version = ~0ull;
  }
  return hr;
}

HRESULT StorageAllocator::ExtendWithZeros(Element& e, std::int64_t target, bool* changed) {
  static constexpr std::uint8_t kZeros[kClusterSize] = {};
  // The largest size the map could ever describe; beyond it no cluster can be had.
  if (target > static_cast<std::int64_t>(0x80000000ull) * kClusterSize) return STG_E_MEDIUMFULL;
  Cursor end{e.rec.size, 0, ~0ull};
  while (e.rec.size < target) {
    end.position = e.rec.size;
    const ULONG piece =
        static_cast<ULONG>(std::min<std::int64_t>(target - e.rec.size, kClusterSize));
    ULONG put = 0;
    HRESULT hr = Write(e, end, kZeros, piece, &put, changed);
    if (FAILED(hr)) return hr == STG_E_INSUFFICIENTMEMORY ? STG_E_MEDIUMFULL : hr;
    if (put == 0) return E_FAIL;
  }
  return S_OK;
}

void StorageAllocator::RollBack(Element& e, std::int64_t size, std::uint32_t first,
                                bool* changed) {
  if (e.rec.size > size) Shrink(e, size, changed);
  if (first == 0 && e.rec.firstCluster != 0) {
    const std::uint32_t c = e.rec.firstCluster;
    if (IsCommitted(c))
      map_.Release(c);
    else
      map_.GiveBack(c);
    e.rec.firstCluster = 0;
    e.rec.lastCluster = 0;
    e.rec.size = 0;
    e.chainVersion++;
    *changed = true;
  }
}

HRESULT StorageAllocator::Seek(Element& e, Cursor& cur, std::int64_t target, bool* changed) {
  if (!bytes_) return STG_E_REVERTED;
  HRESULT hr = S_OK;
  if (target > e.rec.size) {
    const std::int64_t oldSize = e.rec.size;
    const std::uint32_t oldFirst = e.rec.firstCluster;
    hr = ExtendWithZeros(e, target, changed);
    // Clusters running out stop the size at what was obtained; a failed write changes nothing.
    if (FAILED(hr) && hr != STG_E_MEDIUMFULL) {
      RollBack(e, oldSize, oldFirst, changed);
      return hr;
    }
  }
  cur.position = std::min(target, e.rec.size);
  cur.version = ~0ull;
  HRESULT placed = Place(e, cur);
  return FAILED(hr) ? hr : placed;
}

HRESULT StorageAllocator::Shrink(Element& e, std::int64_t size, bool* changed) {
  const std::uint64_t keepClusters = ClustersFor(size);
  std::uint32_t last = e.rec.firstCluster;
  for (std::uint64_t i = 1; i < keepClusters && last != 0; ++i) last = map_.Next(last);
  if (last == 0) return STG_E_DOCFILECORRUPT;
  std::vector<std::uint32_t> behind;
  for (std::uint32_t c = map_.Next(last); c != 0 && behind.size() < map_.Count(); c = map_.Next(c))
    behind.push_back(c);
  for (auto it = behind.rbegin(); it != behind.rend(); ++it) map_.Release(*it);
  if (!behind.empty()) trimPending = true;
  e.rec.size = size;
  e.rec.lastCluster = EndClusterField(last, size);
  e.chainVersion++;
  *changed = true;
  return S_OK;
}

HRESULT StorageAllocator::SetSize(Element& e, Cursor& cur, std::int64_t size, bool* changed) {
  if (!bytes_) return STG_E_REVERTED;
  if (size > e.rec.size) {
    const std::int64_t oldSize = e.rec.size;
    const std::uint32_t oldFirst = e.rec.firstCluster;
    HRESULT hr = ExtendWithZeros(e, size, changed);
    if (FAILED(hr) && hr != STG_E_MEDIUMFULL) {
      RollBack(e, oldSize, oldFirst, changed);
    } else if (cur.position > e.rec.size) {
      cur.position = e.rec.size;  // a cursor beyond the new end moves to it
    }
    cur.version = ~0ull;
    return hr;
  }
  if (size < e.rec.size) {
    HRESULT hr = Shrink(e, size, changed);
    if (FAILED(hr)) return hr;
    if (size == 0 && IsCommitted(e.rec.firstCluster)) {
      map_.Release(e.rec.firstCluster);
      e.rec.firstCluster = 0;
      e.rec.lastCluster = 0;
      trimPending = true;
    }
    if (cur.position > size) cur.position = size;
    cur.version = ~0ull;
  }
  return S_OK;
}

void StorageAllocator::ReleaseChain(Element& e) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t c = e.rec.firstCluster; c != 0 && chain.size() < map_.Count();
       c = map_.Next(c))
    chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) map_.Release(*it);
  if (!chain.empty()) trimPending = true;
  e.rec.firstCluster = 0;
  e.rec.lastCluster = 0;
  e.rec.size = 0;
  e.chainVersion++;
}

// ---- Commit ----------------------------------------------------------------------------------

HRESULT StorageAllocator::WriteStorageHeader(const RootStorageInfo& header, std::uint32_t slot,
                                             ILockBytes* bytes) {
  ULARGE_INTEGER at;
  at.QuadPart = 0;
  ULONG done = 0;
  HRESULT hr = bytes->WriteAt(at, header.bytes.data(), kOffCurrentSlot, &done);
  if (FAILED(hr)) return hr;
  if (done != kOffCurrentSlot) return E_FAIL;
  std::uint8_t slotBytes[4];
  Put32(slotBytes, slot);
  at.QuadPart = kOffCurrentSlot;
  hr = bytes->WriteAt(at, slotBytes, 4, &done);
  if (FAILED(hr)) return hr;
  return done == 4 ? S_OK : E_FAIL;
}

HRESULT StorageAllocator::WriteClusterMap(int slot) {
  constexpr std::uint32_t E = kMapEntriesPerCluster;
  auto needFor = [](std::uint32_t n) { return (n + E - 1) / E; };
  std::uint32_t d = header_.MapCluster(slot);
  bool keep = false;
  // A run taken for this slot earlier (by the last commit into it, or by a failed attempt) is
  // reused when it is still large enough. Its clusters are in use (loading keeps a run only when
  // it is a chain of its own): a free cluster here would be handed out twice, so such a run is
  // no longer this slot's and is left alone.
  if (d != 0) {
    const std::uint32_t need = needFor(map_.Count());
    keep = !map_.IsFree(d);
    std::uint32_t c = d;
    for (std::uint32_t i = 0; i < need && keep; ++i) {
      if (c != d + i || map_.IsFree(c)) keep = false;
      if (i + 1 < need) c = map_.Next(c);
    }
    if (!keep && !map_.IsFree(d)) {
      map_.FreeChain(d);
      trimPending = true;
    }
  }
  if (!keep) {
    std::uint32_t start = 0;
    for (;;) {
      const std::uint32_t need = needFor(map_.Count());
      std::uint32_t runStart = 0, runLength = 0, prev = 0;
      for (std::uint32_t c = map_.FirstFree(), steps = 0; c != 0 && steps < map_.Count();
           c = map_.Next(c), ++steps) {
        if (runLength > 0 && c == prev + 1) {
          ++runLength;
        } else {
          runStart = c;
          runLength = 1;
        }
        prev = c;
        if (runLength >= need) break;
      }
      if (runLength >= need && runStart != 0) {
        start = runStart;
        break;
      }
      const std::uint32_t k = (runLength > 0 && prev == map_.Count() - 1) ? need - runLength : need;
      const std::uint64_t grow =
          static_cast<std::uint64_t>(E) * (((k + (k + E - 1) / E) + E - 1) / E);
      if (!map_.GrowTo(map_.Count() + grow)) return STG_E_INSUFFICIENTMEMORY;
    }
    const std::uint32_t need = needFor(map_.Count());
    map_.TakeFree(start);
    for (std::uint32_t i = 1; i < need; ++i) {
      map_.TakeFree(start + i);
      map_.LinkAfter(start + i - 1, start + i);
    }
    d = start;
  }
  header_.SetMap(slot, d, map_.Count());
  // The image of the whole map, 8 bytes per entry.
  const std::uint64_t total = static_cast<std::uint64_t>(map_.Count()) * 8;
  std::vector<std::uint8_t> piece;
  for (std::uint64_t done = 0; done < total;) {
    const ULONG size = static_cast<ULONG>(std::min<std::uint64_t>(total - done, kClusterSize));
    piece.resize(size);
    const std::uint32_t first = static_cast<std::uint32_t>(done / 8);
    for (ULONG i = 0; i < size / 8; ++i) {
      Put32(&piece[8 * i], static_cast<std::uint32_t>(map_[first + i].next));
      Put32(&piece[8 * i + 4], map_[first + i].previous);
    }
    ULONG put = 0;
    HRESULT hr = WriteRaw(ClusterOffset(d) + done, piece.data(), size, &put);
    if (FAILED(hr)) return hr;
    if (put != size) return E_FAIL;
    done += size;
  }
  return S_OK;
}

void StorageAllocator::MarkCommittedState() {
  committed_.assign(map_.Count(), false);
  for (std::uint32_t c = 2; c < map_.Count(); ++c) committed_[c] = !map_.IsFree(c);
}

HRESULT StorageAllocator::UnnameSlot(int slot, bool flush) {
  // The other slot holds the last completed commit; before the first one there is none, and
  // the file then reads as never committed (its format version cleared) until the header is
  // written again.
  const bool otherHoldsState = header_.MapCluster(1 - slot) != 0;
  std::uint8_t word[4];
  Put32(word, otherHoldsState ? static_cast<std::uint32_t>(1 - slot) : 0u);
  ULONG put = 0;
  HRESULT hr = WriteRaw(otherHoldsState ? kOffCurrentSlot : kOffVersion, word, 4, &put);
  if (FAILED(hr)) return hr;
  if (put != 4) return E_FAIL;
  if (flush && FAILED(hr = bytes_->Flush())) return hr;
  diskSlot_ = otherHoldsState ? 1 - slot : -1;
  return S_OK;
}

HRESULT StorageAllocator::CommitFile(DWORD commitFlags) {
  if (!bytes_) return STG_E_REVERTED;
  if (!map_.changed && !root_->changed) return S_OK;
  // The changed flags are cleared only when the commit has completed: a failed commit is
  // retried into the same slot and writes everything it had to.
  const int s = static_cast<int>(header_.CurrentSlot() & 1);
  const bool flush = (commitFlags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE) == 0;
  HRESULT hr = S_OK;
  // An earlier attempt that failed after writing the header may have left the file naming
  // slot s: point it back at the other slot before slot s is rewritten.
  if (diskSlot_ == s && FAILED(hr = UnnameSlot(s, flush))) return hr;
  hr = WriteClusterMap(s);
  if (FAILED(hr)) return hr;
  header_.SetRootEntry(s, root_->rec);
  ULONG put = 0;
  hr = WriteRaw(kOffShift, &header_.bytes[kOffShift], kHeaderWrittenEnd - kOffShift, &put);
  if (FAILED(hr)) return hr;
  if (put != kHeaderWrittenEnd - kOffShift) return E_FAIL;
  if (flush && FAILED(hr = bytes_->Flush())) return hr;
  diskSlot_ = s;
  hr = WriteStorageHeader(header_, static_cast<std::uint32_t>(s), bytes_);
  if (SUCCEEDED(hr) && flush) hr = bytes_->Flush();
  if (FAILED(hr)) {
    // The file may name slot s now: the clusters of both states stay protected from writes in
    // place (the deferred ones are still in use) until a commit completes.
    MarkCommittedState();
    return hr;
  }
  header_.SetCurrentSlot(static_cast<std::uint32_t>(1 - s));
  map_.ReleaseDeferred();
  MarkCommittedState();
  map_.changed = false;
  root_->changed = false;
  // Cut the file behind the highest cluster still in use, now that released clusters are free.
  // A failed cut only leaves the file longer: the next commit tries again.
  if (trimPending) {
    ULARGE_INTEGER size;
    size.QuadPart = ClusterOffset(map_.HighestUsed() + 1);
    if (SUCCEEDED(bytes_->SetSize(size))) trimPending = false;
  }
  return S_OK;
}

// ---- Loading a committed state -------------------------------------------------------------

HRESULT StorageAllocator::Load(ILockBytes* bytes, DWORD rootMode,
                               std::unique_ptr<StorageAllocator>* out) {
  out->reset();
  if (bytes == nullptr) return STG_E_INVALIDPOINTER;
  RootStorageInfo header;
  ULONG got = 0;
  ULARGE_INTEGER at;
  at.QuadPart = 0;
  HRESULT hr = bytes->ReadAt(at, header.bytes.data(), kHeaderSize, &got);
  if (FAILED(hr)) return hr;
  if (got < kHeaderWrittenEnd || !header.HasValidIdentity()) return STG_E_INVALIDHEADER;
  const std::uint32_t slot = header.CurrentSlot();
  if (slot > 1) return STG_E_INVALIDHEADER;
  const int s = static_cast<int>(slot);
  const std::uint32_t n = header.MapCount(s);
  const std::uint32_t mapCluster = header.MapCluster(s);
  if (n == 0 || n % kMapEntriesPerCluster != 0 || n >= 0x80000000u ||
      static_cast<std::int64_t>(n) + header.MapCheck(s) != 0 || mapCluster < 2 || mapCluster >= n)
    return STG_E_DOCFILECORRUPT;
  // The stored map must lie inside the file before anything is allocated for it.
  STATSTG st{};
  if (SUCCEEDED(bytes->Stat(&st, STATFLAG_NONAME)) &&
      ClusterOffset(mapCluster) + static_cast<std::uint64_t>(n) * 8 > st.cbSize.QuadPart)
    return E_FAIL;
  std::vector<ClusterEntry> entries;
  try {
    entries.resize(n);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(n) * 8);
    for (std::uint64_t done = 0; done < image.size();) {
      const ULONG size =
          static_cast<ULONG>(std::min<std::uint64_t>(image.size() - done, kClusterSize));
      at.QuadPart = ClusterOffset(mapCluster) + done;
      hr = bytes->ReadAt(at, image.data() + done, size, &got);
      if (FAILED(hr)) return hr;
      if (got != size) return E_FAIL;
      done += size;
    }
    for (std::uint32_t i = 0; i < n; ++i)
      entries[i] = {static_cast<std::int32_t>(Get32(&image[8 * i])), Get32(&image[8 * i + 4])};
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  std::unique_ptr<StorageAllocator> alloc(
      new StorageAllocator(bytes, ClusterMap(std::move(entries)), header));
  alloc->root_->rec = header.RootEntry(s);
  alloc->root_->mode = rootMode;
  alloc->root_->committedOnce = true;
  if (alloc->root_->rec.type != kTypeStorage) return STG_E_DOCFILECORRUPT;
  hr = alloc->Validate();
  if (FAILED(hr)) return hr;
  // The next commit writes the other slot; the deferred clusters belong to no committed state.
  alloc->header_.SetCurrentSlot(1 - slot);
  alloc->diskSlot_ = s;
  alloc->map_.ReleaseDeferred();
  alloc->MarkCommittedState();
  alloc->map_.changed = false;
  *out = std::move(alloc);
  return S_OK;
}

HRESULT StorageAllocator::Validate() {
  const std::uint32_t n = map_.Count();
  constexpr std::uint32_t kMark = ClusterMap::kFreeMark;
  if (map_[0].previous != kMark || map_[1].previous != 0) return STG_E_DOCFILECORRUPT;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (map_[i].next < 0 || static_cast<std::uint32_t>(map_[i].next) >= n ||
        (map_[i].previous & ~kMark) >= n)
      return STG_E_DOCFILECORRUPT;
  }
  std::vector<std::uint8_t> seen(n, 0);
  // The free list: marked entries, back links to their predecessors, no repeats.
  std::uint32_t freeCount = 0;
  for (std::uint32_t prev = 0, c = map_.FirstFree(); c != 0; prev = c, c = map_.Next(c)) {
    if (c < 2 || seen[c] || map_[c].previous != (prev | kMark)) return STG_E_DOCFILECORRUPT;
    seen[c] = 1;
    ++freeCount;
  }
  for (std::uint32_t c = 2; c < n; ++c)
    if ((map_[c].previous & kMark) != 0 && !seen[c]) return STG_E_DOCFILECORRUPT;
  // The deferred list: unmarked, linked back to 1 for the first.
  for (std::uint32_t prev = 1, c = map_.FirstDeferred(); c != 0; prev = c, c = map_.Next(c)) {
    if (c < 2 || seen[c] || map_[c].previous != prev) return STG_E_DOCFILECORRUPT;
    seen[c] = 1;
  }
  (void)freeCount;
  // A chain: starts without predecessor, each link mirrored, no cluster in two chains (which
  // also rules out cycles). Returns the number of clusters, or 0 when the chain is damaged (its
  // clusters are then left unmarked).
  auto walk = [&](std::uint32_t first, std::uint32_t* last) -> std::uint64_t {
    if (first < 2 || first >= n || seen[first] || map_[first].previous != 0) return 0;
    std::uint64_t count = 0;
    std::uint32_t c = first;
    auto unmark = [&]() {
      for (std::uint32_t u = first; u != c; u = map_.Next(u)) seen[u] = 0;
      seen[c] = 0;
      return 0;
    };
    for (;;) {
      seen[c] = 1;
      ++count;
      const std::uint32_t next = map_.Next(c);
      if (next == 0) break;
      if (next < 2 || seen[next] || map_[next].previous != c) return unmark();
      c = next;
    }
    *last = c;
    return count;
  };
  // The run holding the stored map.
  {
    std::uint32_t last = 0;
    const std::uint32_t d = header_.MapCluster(static_cast<int>(header_.CurrentSlot()));
    if (walk(d, &last) != (n + kMapEntriesPerCluster - 1) / kMapEntriesPerCluster)
      return STG_E_DOCFILECORRUPT;
  }
  auto checkElement = [&](const EntryRecord& r) -> bool {
    if (r.size < 0) return false;
    if (r.firstCluster == 0) return r.size == 0 && r.lastCluster == 0;
    std::uint32_t last = 0;
    const std::uint64_t count = walk(r.firstCluster, &last);
    return count != 0 && count == ClustersFor(r.size) &&
           r.lastCluster == EndClusterField(last, r.size);
  };
  // Every element reachable from the root, storages' tables read back as stored.
  std::vector<std::shared_ptr<Element>> pending;
  if (!checkElement(root_->rec)) return STG_E_DOCFILECORRUPT;
  pending.push_back(root_);
  while (!pending.empty()) {
    std::shared_ptr<Element> storage = pending.back();
    pending.pop_back();
    if (storage->rec.size == 0) continue;
    Cursor cur;
    std::uint8_t head[8];
    ULONG got = 0;
    HRESULT hr = Read(*storage, cur, head, 8, &got);
    if (FAILED(hr)) return hr;
    if (got != 8) return E_FAIL;
    const std::int32_t count = static_cast<std::int32_t>(Get32(head));
    const std::int32_t check = static_cast<std::int32_t>(Get32(head + 4));
    if (static_cast<std::int64_t>(count) + check != 0) return STG_E_DOCFILECORRUPT;
    if (static_cast<std::uint32_t>(count) > kMaxTableEntries) return STG_E_INSUFFICIENTMEMORY;
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t record[kEntrySize];
      hr = Read(*storage, cur, record, kEntrySize, &got);
      if (FAILED(hr)) return hr;
      if (got != kEntrySize) return E_FAIL;
      auto child = std::make_shared<Element>();
      child->rec = DecodeEntry(std::span<const std::uint8_t, kEntrySize>(record, kEntrySize));
      if (child->rec.type != kTypeStorage && child->rec.type != kTypeStream)
        return STG_E_DOCFILECORRUPT;
      if (!checkElement(child->rec)) return STG_E_DOCFILECORRUPT;
      if (child->rec.type == kTypeStorage) pending.push_back(child);
    }
  }
  // The other slot's stored map stays that slot's only while it is a chain of its own in this
  // map. A commit that failed after writing header bytes 152..503 leaves the header naming a
  // run that this state holds free (or that an element took since): the slot then holds no map,
  // and its next commit finds a run of its own.
  const int other = 1 - static_cast<int>(header_.CurrentSlot());
  if (header_.MapCluster(other) != 0) {
    std::uint32_t last = 0;
    if (walk(header_.MapCluster(other), &last) == 0) header_.SetMap(other, 0, 0);
  }
  // Clusters in use that nothing above holds (the run that slot named before such a failed
  // commit replaced it) belong to no state: they are freed.
  for (std::uint32_t c = n - 1; c >= 2; --c)
    if (!seen[c]) map_.Reclaim(c);
  return S_OK;
}

HRESULT StorageAllocator::GetLockBytes(ILockBytes** bytes) {
  *bytes = bytes_;
  if (*bytes == nullptr) return S_FALSE;
  (*bytes)->AddRef();
  return S_OK;
}

HRESULT StorageAllocator::PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) {
  if (value) *value = 0;
  Qor::IQorLockBytes* priv = nullptr;
  if (bytes_ == nullptr ||
      FAILED(bytes_->QueryInterface(Qor::IID_IQorLockBytes, reinterpret_cast<void**>(&priv))))
    return S_FALSE;
  HRESULT hr = priv->PrivateQuery(value, arg1, arg2);
  priv->Release();
  return hr;
}

}  // namespace Qor::Compound
