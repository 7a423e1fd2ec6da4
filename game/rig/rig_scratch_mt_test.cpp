// Each thread evaluates rigs over its own scratch arena.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "game/rig/rig_frame.h"
#include "game/rig/rig_test_support.h"

namespace rig_scratch_mt_test {

TEST(RigScratchThreads, EachThreadHasItsOwnArena) {
  // A fresh thread's allocator has no region until it begins one.
  bool refused = false;
  // The join comes before the read of `refused`, so the thread's write is finished and visible to
  // the check.
  std::thread([&] { refused = RigAllocScratch(nullptr, 16) == nullptr; }).join();
  EXPECT_TRUE(refused);

  constexpr int kThreads = 3;
  std::atomic<int> wrong{0};
  // Holds the threads back until all three have started, so their evaluations overlap; run one
  // after another, they could pass even on a shared arena.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      auto buffer = std::make_unique<rig_test::RigScratchBuffer>();
      u8* base = buffer->bytes;
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int evaluation = 0; evaluation < 200; ++evaluation) {
        // Beginning again rewinds the arena: the first block is due at base + 160, the next at
        // base + 240, the twentieth at base + 1680.
        RigBeginScratch(base, kRigScratchSize);
        u8* expected = base + 160;
        for (int i = 0; i < 20; ++i) {
          auto* block = static_cast<u8*>(RigAllocScratch(nullptr, 48));
          if (block != expected) wrong.fetch_add(1);
          // Counts on from the block received, so one misplaced block is not counted again for its
          // successors.
          expected = block + 48 + 32;
          block[0] = static_cast<u8>(i);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace rig_scratch_mt_test
