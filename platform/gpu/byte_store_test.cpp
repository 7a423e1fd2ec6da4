#include "platform/gpu/byte_store.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using plat::gpu::ByteStore;

// Large enough for calloc to hand out fresh pages rather than reused ones.
TEST(ByteStore, StartsZeroAndCopiesOwnTheirBytes) {
  constexpr std::size_t kSize = 4u << 20;
  ByteStore store(kSize);
  ASSERT_EQ(store.size(), kSize);
  EXPECT_TRUE(std::all_of(store.begin(), store.end(), [](u8 b) { return b == 0; }));

  store[7] = 9;
  ByteStore copy = store;
  copy[7] = 3;
  EXPECT_EQ(store[7], 9);
  EXPECT_EQ(copy[7], 3);

  ByteStore moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved.size(), kSize);
  store = moved;
  EXPECT_EQ(store[7], 3);
  EXPECT_TRUE(ByteStore(0).empty());
}

}  // namespace
