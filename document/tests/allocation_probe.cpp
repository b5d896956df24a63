// allocation_probe.cpp — the test executable's global operator new and delete, every form of them
// (plain, array, nothrow, aligned, sized), all on malloc and free so that a block taken by one form
// may be given back by any other, as the language allows. Every request is noted while an
// AllocationProbe is active.
#include "document/tests/allocation_probe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> activeProbes{0};
std::atomic<std::size_t> largest{0};

void Note(std::size_t n) {
  if (activeProbes.load(std::memory_order_relaxed) > 0) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
  }
}

// nullptr when the memory is not there; the throwing forms turn that into bad_alloc.
void* TryAllocate(std::size_t n) noexcept {
  Note(n);
  return std::malloc(n != 0 ? n : 1);
}

void* TryAllocateAligned(std::size_t n, std::align_val_t alignment) noexcept {
  Note(n);
  // posix_memalign wants a power of two no smaller than a pointer; any size is allowed.
  const std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  void* block = nullptr;
  if (posix_memalign(&block, a, n != 0 ? n : 1) != 0) return nullptr;
  return block;
}

void* Allocate(std::size_t n) {
  void* block = TryAllocate(n);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* AllocateAligned(std::size_t n, std::align_val_t alignment) {
  void* block = TryAllocateAligned(n, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return TryAllocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return TryAllocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return TryAllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return TryAllocateAligned(n, a);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace document_test {

AllocationProbe::AllocationProbe() {
  largest = 0;
  ++activeProbes;
}
AllocationProbe::~AllocationProbe() { --activeProbes; }
std::size_t AllocationProbe::Largest() const { return largest.load(); }

}  // namespace document_test
