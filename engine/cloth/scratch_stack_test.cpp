/*
 * Checks growth and push arithmetic on a local stack, then how handles on the calling thread's
 * shared stack count users and carry capacity over. The shared stack outlives each test, so the
 * handle tests must release what they bind: a leftover user would keep the block and its capacity
 * alive into the next test.
 */
#include "engine/cloth/scratch_stack.h"

#include <gtest/gtest.h>

#include "engine/core/system.h"
#include "engine/core/test_system.h"

namespace {

class ScratchStackTest : public ::testing::Test {
 protected:
  orgl::test::CTestSystem system;
  // Must follow system: members initialise in declaration order, and this one reads g_pSystem.
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetDeviceHeap();
};

TEST_F(ScratchStackTest, ReserveGrowsToTheMinimumThenExactly) {
  orgl::ScratchStack stack;
  EXPECT_FALSE(stack.Reserve(100));  // no allocator yet
  // Size 0 keeps the capacity, which is still 0, so no block is made and the call returns false;
  // the allocator is kept all the same, and the next Reserve succeeds.
  ASSERT_TRUE(stack.SetAllocator(heap, 0) == false);
  ASSERT_TRUE(stack.Reserve(100));
  EXPECT_EQ(stack.GetCapacity(), 65536u);
  ASSERT_TRUE(stack.Reserve(60000));
  EXPECT_EQ(stack.GetCapacity(), 65536u);
  ASSERT_TRUE(stack.Reserve(70000));
  EXPECT_EQ(stack.GetCapacity(), 70000u);
}

TEST_F(ScratchStackTest, PushMovesTheTopByTheLinkedRoundedSize) {
  orgl::ScratchStack stack;
  ASSERT_TRUE(stack.SetAllocator(heap, 4096));
  for (u64 n : {0, 1, 8, 9, 16, 100, 1000}) {
    const u8* before = stack.GetTop();
    void* a = stack.Push(n);
    ASSERT_EQ(a, before);
    // Eight bytes take (8 + 23) & ~15 = 16, nine take 32, and even zero bytes move the top by 16.
    EXPECT_EQ(stack.GetTop() - before, static_cast<i64>((n + 23) & ~u64{15})) << n;
    void* b = stack.Push(32);
    stack.Pop(b);
    stack.Pop(a);
    EXPECT_EQ(stack.GetTop(), before);
  }
  EXPECT_EQ(stack.Push(5000), nullptr);  // beyond the block
}

TEST_F(ScratchStackTest, HandlesShareTheThreadStackAndCarryReservationsOver) {
  orgl::ScratchStackHandle a, b;
  a.Init();
  a.SetAllocator(heap);
  b.Init();
  b.SetAllocator(heap);
  orgl::ScratchStack* shared = a.stack;
  EXPECT_EQ(shared, b.stack);
  const u32 users = shared->GetUsers();
  ASSERT_TRUE(a.Reserve(100000));

  a.Bind(shared);  // already bound: nothing changes
  EXPECT_EQ(shared->GetUsers(), users);

  orgl::ScratchStack worker;
  ASSERT_TRUE(worker.SetAllocator(heap, 1024));
  // The test's own user: without it, binding a elsewhere would drop the last one and free the
  // block.
  worker.AddUser();
  a.Bind(&worker);
  EXPECT_EQ(worker.GetCapacity(), 100000u);
  EXPECT_EQ(worker.GetUsers(), 2u);
  EXPECT_EQ(shared->GetUsers(), users - 1);
  a.Bind(nullptr);
  EXPECT_EQ(a.stack, shared);
  EXPECT_EQ(worker.GetUsers(), 1u);

  a.Unreserve();
  a.Release();
  b.Release();
  EXPECT_EQ(shared->GetUsers(), users - 2);
  worker.DropUser();
}

TEST_F(ScratchStackTest, TheLastUserFreesTheBlock) {
  orgl::ScratchStackHandle h;
  h.Init();
  h.SetAllocator(heap);
  ASSERT_TRUE(h.Reserve(10));
  orgl::ScratchStack* stack = h.stack;
  ASSERT_NE(stack->GetBase(), nullptr);
  const u64 used = heap->GetUsedSize();
  h.Release();
  ASSERT_EQ(stack->GetUsers(), 0u);
  EXPECT_EQ(stack->GetBase(), nullptr);
  EXPECT_LT(heap->GetUsedSize(), used);
  EXPECT_EQ(stack->GetAllocator(), nullptr);
}

}  // namespace
