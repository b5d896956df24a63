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
    Shelf& shelf = shelf_;
    if (shelf.count > 0) return Block(shelf.blocks[--shelf.count]);
    return Block(std::make_unique_for_overwrite<T[]>(kSize).release());
  }

 private:
  // Trivially destructible, so it is reached without a guard and is still there while the
  // thread's other objects are destroyed (buffers released then are freed at once).
  struct Shelf {
    T* blocks[kKept];
    std::size_t count;
    bool emptying;  // the thread is ending: nothing more is kept
    bool closerMade;
  };
  static inline thread_local Shelf shelf_{};
  // Frees what the thread's shelf holds when the thread ends; made when the shelf is first used.
  struct Closer {
    ~Closer() {
      Shelf& shelf = shelf_;
      shelf.emptying = true;
      while (shelf.count > 0) delete[] shelf.blocks[--shelf.count];
    }
  };

  static void Put(T* block) noexcept {
    if (block == nullptr) return;
    Shelf& shelf = shelf_;
    if (!shelf.emptying && shelf.count < kKept) {
      if (!shelf.closerMade) {
        shelf.closerMade = true;
        static thread_local Closer closer;
        (void)closer;
      }
      shelf.blocks[shelf.count++] = block;
      return;
    }
    delete[] block;
  }
};

}  // namespace Cardyx
