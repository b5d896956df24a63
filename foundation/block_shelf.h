// block_shelf.h — buffers of one fixed size, kept per thread for the next reader that needs one.
//
// The readers of a calculation's sources each hold a read buffer of some kilobytes for as long as
// they live. A recording of thousands of short records opens and releases its readers for every
// record, and a buffer of that size taken fresh from the heap each time costs more than the
// record's samples (the heap searches its bins and merges its small free blocks first). A buffer
// released goes onto its thread's shelf (up to kKept of them) and the next one asked for on that
// thread is taken from there; the contents of a buffer taken are unspecified, as with
// make_unique_for_overwrite.
#pragma once
#include <cstddef>
#include <memory>

namespace Cardyx {

template <class T, std::size_t kSize>
class BlockShelf {
 public:
  static constexpr std::size_t kKept = 16;

  // Gives a buffer back to the shelf of the thread that releases it (freed when that is full).
  struct Return {
    void operator()(T* block) const noexcept { Put(block); }
  };
  using Block = std::unique_ptr<T[], Return>;

  // A buffer of kSize elements, from this thread's shelf when it holds one.
  static Block Take() {
    if (!gone_) {
      Shelf& shelf = ThisThread();
      if (shelf.count > 0) return Block(shelf.blocks[--shelf.count]);
    }
    return Block(std::make_unique_for_overwrite<T[]>(kSize).release());
  }

 private:
  struct Shelf {
    T* blocks[kKept] = {};
    std::size_t count = 0;
    ~Shelf() {
      gone_ = true;
      while (count > 0) delete[] blocks[--count];
    }
  };
  static Shelf& ThisThread() {
    thread_local Shelf shelf;
    return shelf;
  }
  static void Put(T* block) noexcept {
    if (block == nullptr) return;
    if (!gone_) {
      Shelf& shelf = ThisThread();
      if (shelf.count < kKept) {
        shelf.blocks[shelf.count++] = block;
        return;
      }
    }
    delete[] block;
  }
  // Set once the thread's shelf is destroyed (at the thread's end): buffers released later, by
  // objects destroyed after it, are freed at once. Trivially destructible, so it outlives it.
  static inline thread_local bool gone_ = false;
};

}  // namespace Cardyx
