// allocation_probe.cpp — the test executable's global operator new and delete (malloc and free),
// which note the largest request while an AllocationProbe is active.
#include "document/tests/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> activeProbes{0};
std::atomic<std::size_t> largest{0};

void* Allocate(std::size_t n) {
  if (activeProbes.load(std::memory_order_relaxed) > 0) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
  }
  void* block = std::malloc(n != 0 ? n : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace document_test {

AllocationProbe::AllocationProbe() {
  largest = 0;
  ++activeProbes;
}
AllocationProbe::~AllocationProbe() { --activeProbes; }
std::size_t AllocationProbe::Largest() const { return largest.load(); }

}  // namespace document_test
