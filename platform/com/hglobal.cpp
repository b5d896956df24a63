// hglobal.cpp — handle table of global memory blocks.
#include "platform/com/hglobal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/winerror.h"

// The last-error value lives in the kernel stand-in, which builds on this library; the COM
// library reports handle errors by its return values only.

namespace {

struct Block {
  unsigned char* data;
  SIZE_T size;
  UINT flags;
  LONG locks;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block*> blocks;  // keyed by handle
  int failures = 0;                            // GlobalAlloc calls still to fail
};

Table& GetTable() {
  static Table table;
  return table;
}

// The caller must hold the table's mutex, which is not recursive; the pointer is good only until
// the block is freed.
Block* Find(HGLOBAL h) {
  auto& t = GetTable();
  auto it = t.blocks.find(h);
  return it == t.blocks.end() ? nullptr : it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  {
    auto& t = GetTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.failures > 0) {
      --t.failures;
      return nullptr;
    }
  }
  // A 0-byte request still takes 1 byte, because malloc(0) may return null, which would read as
  // failure; the recorded size stays 0.
  auto* data = static_cast<unsigned char*>(
      (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1));
  if (data == nullptr) return nullptr;
  auto* block = new (std::nothrow) Block{data, bytes, flags, 0};
  if (block == nullptr) {
    std::free(data);
    return nullptr;
  }
  // A moveable handle is the address of the Block record, so it stays valid when realloc moves the
  // bytes.
  HGLOBAL handle =
      (flags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(data);
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.blocks[handle] = block;
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = Find(h);
  if (b == nullptr) return nullptr;
  auto* data = static_cast<unsigned char*>(std::realloc(b->data, bytes ? bytes : 1));
  if (data == nullptr) return nullptr;
  // Growing from 10 to 16 bytes clears bytes 10 to 15; shrinking clears nothing.
  if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(data + b->size, 0, bytes - b->size);
  b->data = data;
  b->size = bytes;
  if (b->flags & GMEM_MOVEABLE) return h;
  // A fixed block is keyed by its data pointer, so its entry must move to the new address or later
  // lookups would miss it.
  t.blocks.erase(h);
  t.blocks[data] = b;
  return data;
}

LPVOID GlobalLock(HGLOBAL h) {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = Find(h);
  if (b == nullptr) return nullptr;
  if (b->flags & GMEM_MOVEABLE) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = Find(h);
  // Fixed blocks never count locks, so they end here with FALSE. A moveable block locked twice
  // gives TRUE, then FALSE.
  if (b == nullptr || b->locks == 0) return FALSE;
  return --b->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (h == nullptr) return nullptr;
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(h);
  if (it == t.blocks.end()) return h;
  // The lock count is not consulted: a block still locked is freed too, and pointers from
  // GlobalLock end with it.
  std::free(it->second->data);
  delete it->second;
  t.blocks.erase(it);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL h) {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = Find(h);
  return b ? b->size : 0;
}

// Scans the whole table, as moveable blocks are keyed by record and not by data; a pointer into
// the middle of a block finds nothing.
HGLOBAL GlobalHandle(LPCVOID pointer) {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (const auto& [handle, block] : t.blocks)
    if (block->data == pointer) return handle;
  return nullptr;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL block) { return GlobalFree(block); }
LPVOID LocalLock(HLOCAL block) { return GlobalLock(block); }
BOOL LocalUnlock(HLOCAL block) { return GlobalUnlock(block); }
SIZE_T LocalSize(HLOCAL block) { return GlobalSize(block); }

namespace sw::memory {

void FailNextGlobalAllocs(int n) {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Replaces whatever count was left, so 0 turns forced failures off; GlobalReAlloc does not
  // consult it.
  t.failures = n;
}

size_t LiveGlobalBlocks() {
  auto& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.blocks.size();
}

}  // namespace sw::memory
