// Buffers released on a thread are handed out again on that thread, up to the shelf's size, and
// never to another thread.
#include "foundation/block_shelf.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using Shelf = Cardyx::BlockShelf<float, 64>;

TEST(BlockShelf, ReleasedBuffersComeBackOnTheirThreadUpToTheShelfsSize) {
  // More buffers than the shelf keeps, all released: the next ones taken are kKept of them
  // (the last released first), and then fresh ones.
  std::vector<Shelf::Block> held;
  std::set<float*> released;
  for (std::size_t i = 0; i < Shelf::kKept + 4; ++i) held.push_back(Shelf::Take());
  for (auto& block : held) {
    block[63] = 1.0f;  // every element is usable
    released.insert(block.get());
  }
  held.clear();
  std::size_t reused = 0;
  for (std::size_t i = 0; i < Shelf::kKept; ++i) {
    held.push_back(Shelf::Take());
    reused += released.count(held.back().get());
  }
  EXPECT_EQ(reused, Shelf::kKept);

  // Another thread's shelf is its own: it gets none of the buffers on this thread's shelf.
  std::set<float*> shelved;
  for (const auto& block : held) shelved.insert(block.get());
  held.clear();
  float* other = nullptr;
  std::thread([&other] {
    Shelf::Block block = Shelf::Take();
    other = block.get();
  }).join();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(shelved.count(other), 0u);
}

}  // namespace
