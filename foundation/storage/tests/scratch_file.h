// scratch_file.h — a scratch compound file made on a MemoryLockBytes for the storage tests: the
// root storage while the test runs, and the file's last committed state opened from a copy of its
// bytes as they are now.
#pragma once
#include <gtest/gtest.h>

#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/memory_lock_bytes.h"

namespace StorageTesting {

struct ScratchFile {
  ScratchFile() : bytes(new MemoryLockBytes) {
    EXPECT_EQ(CreateStorageOnLockBytes(bytes, &root), S_OK);
  }
  ~ScratchFile() {
    if (root) root->Release();
    bytes->Release();
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // The last committed state (null when it does not open; *hr receives the code).
  IStorage* Reopen(HRESULT* hr = nullptr) {
    auto* copy = new MemoryLockBytes(bytes->Data());
    IStorage* s = nullptr;
    const HRESULT result = OpenScratchStorage(copy, &s);
    if (hr) *hr = result;
    copy->Release();
    return s;
  }

  MemoryLockBytes* bytes;
  IStorage* root = nullptr;
};

}  // namespace StorageTesting
