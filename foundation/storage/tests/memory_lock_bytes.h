// memory_lock_bytes.h — a byte array in memory for the compound-file tests: it records which
// bytes were ever written and how often it was flushed, and can be told to fail writes: every
// write from a point on (failWritesAfter), or one chosen disk operation (failAt).
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/storage.h"

namespace StorageTesting {

class MemoryLockBytes final : public ILockBytes {
 public:
  MemoryLockBytes() = default;
  explicit MemoryLockBytes(std::vector<std::uint8_t> data)
      : data_(std::move(data)), written_(data_.size(), false) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_ILockBytes) return E_NOINTERFACE;
    *ppv = static_cast<ILockBytes*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) override {
    *read = 0;
    if (offset.QuadPart >= data_.size()) return S_OK;
    const std::size_t n = std::min<std::size_t>(count, data_.size() - offset.QuadPart);
    std::memcpy(buffer, data_.data() + offset.QuadPart, n);
    *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count, ULONG* written) override {
    *written = 0;
    if (failWritesAfter == 0) return STG_E_WRITEFAULT;
    if (failWritesAfter > 0) --failWritesAfter;
    if (FailsNow()) {
      // A failing write may still have written a first part of its bytes.
      const ULONG kept = std::min(count, failingWriteKeeps);
      if (kept > 0) Store(offset.QuadPart, buffer, kept);
      *written = kept;
      return STG_E_WRITEFAULT;
    }
    Store(offset.QuadPart, buffer, count);
    *written = count;
    return S_OK;
  }
  HRESULT Flush() override {
    if (FailsNow()) return STG_E_WRITEFAULT;
    ++flushes;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (FailsNow()) return STG_E_MEDIUMFULL;
    data_.resize(size.QuadPart, 0);
    written_.resize(size.QuadPart, false);
    return S_OK;
  }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
  HRESULT Stat(STATSTG* st, DWORD) override {
    std::memset(st, 0, sizeof(*st));
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = data_.size();
    return S_OK;
  }

  std::vector<std::uint8_t>& Data() { return data_; }
  bool EverWritten(std::size_t offset) const {
    return offset < written_.size() && written_[offset];
  }

  int flushes = 0;
  long failWritesAfter = -1;  // writes left before WriteAt starts failing; -1: never
  // Disk operations (writes, flushes and size changes) so far; the one numbered failAt (1 for
  // the first) fails, once, and a failing write keeps its first failingWriteKeeps bytes.
  long operations = 0;
  long failAt = 0;
  ULONG failingWriteKeeps = 0;
  bool failed = false;  // the chosen operation has failed

 private:
  ~MemoryLockBytes() = default;
  bool FailsNow() {
    const bool fail = ++operations == failAt;
    failed = failed || fail;
    return fail;
  }
  void Store(std::uint64_t offset, const void* buffer, ULONG count) {
    const std::size_t end = offset + count;
    if (end > data_.size()) {
      data_.resize(end, 0);
      written_.resize(end, false);
    }
    std::memcpy(data_.data() + offset, buffer, count);
    std::fill(written_.begin() + static_cast<std::ptrdiff_t>(offset),
              written_.begin() + static_cast<std::ptrdiff_t>(end), true);
  }

  ULONG refs_ = 1;
  std::vector<std::uint8_t> data_;
  std::vector<bool> written_;
};

}  // namespace StorageTesting
