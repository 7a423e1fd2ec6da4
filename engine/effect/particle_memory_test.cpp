/*
 * Exercises the particle buddy heap and the slot pools carved from it, checking blocks by their
 * exact byte offsets and headers by their exact values. The heap tests follow one root node
 * through splitting, freeing and merging, and the pool tests follow slots between a block's free
 * and live lists. Each test works on its own CTestHeap, and a final Used() of 0 shows that every
 * allocation was returned.
 */
#include "engine/effect/particle_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/effect/effect_test_support.h"

namespace orgl {
namespace {

// A block's header sits at its first byte, so this distance is also the block's place in the heap;
// the root itself is at 0.
u64 Offset(S_PARTICLE_NODE* root, S_PARTICLE_NODE* node) {
  return static_cast<u64>(reinterpret_cast<u8*>(node) - reinterpret_cast<u8*>(root));
}

TEST(ParticleMemory, SizeRoundsUpToAPowerOfTwoOfAtLeast1KiB) {
  test::CTestHeap heap;
  // The edges matter: 1024 still fits order 10, one byte more needs order 11, and 5000 lies
  // between 4096 and 8192, hence order 13.
  for (auto [asked, order] : {std::pair<u64, u32>{1, 10}, {1000, 10}, {1024, 10}, {1025, 11}, {5000, 13}}) {
    S_PARTICLE_NODE* root = CreateParticleMemory(heap.Get(), asked);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->order, order);
    EXPECT_EQ(root->size, 1u << order);
    EXPECT_EQ(root->freeBytes, 1u << order);
    EXPECT_EQ(root->flags, kNodeRoot);
    DestroyParticleMemory(root);
  }
  EXPECT_EQ(heap.Used(), 0u);
  // One byte over 2^31 would round up to 2^32, which a node's 32-bit size cannot hold.
  EXPECT_EQ(CreateParticleMemory(heap.Get(), (u64{1} << 31) + 1), nullptr);
}

// Three order-10 blocks from a 4 KiB heap: the root itself, its order-10
// child, then the first half of its order-11 child.
std::array<S_PARTICLE_NODE*, 3> TakeThree(S_PARTICLE_NODE* root) {
  std::array<S_PARTICLE_NODE*, 3> blocks{};
  for (auto& b : blocks) b = BuddyAlloc(root, 10);
  return blocks;
}

TEST(ParticleMemory, SplitsTheRootAndHandsOutTheSmallestChildrenFirst) {
  test::CTestHeap heap;
  S_PARTICLE_NODE* root = CreateParticleMemory(heap.Get(), 4096);
  S_PARTICLE_NODE* first = BuddyAlloc(root, 10);
  // A split node keeps its first bytes as its own head block, so the first small block has the
  // root's address. Two splits bring order 12 down to a head of order 10.
  EXPECT_EQ(first, root);
  EXPECT_EQ(root->splits, 2);
  EXPECT_EQ(root->freeBytes, 3072u);
  auto* child11 = reinterpret_cast<S_PARTICLE_NODE*>(reinterpret_cast<u8*>(root) + 2048);
  auto* child10 = reinterpret_cast<S_PARTICLE_NODE*>(reinterpret_cast<u8*>(root) + 1024);
  EXPECT_EQ(child11->order, 11);
  EXPECT_EQ(child10->order, 10);

  S_PARTICLE_NODE* second = BuddyAlloc(root, 10);
  EXPECT_EQ(Offset(root, second), 1024u);
  S_PARTICLE_NODE* third = BuddyAlloc(root, 10);
  EXPECT_EQ(Offset(root, third), 2048u);
  // The 2 KiB child had to split once to give up 1 KiB, which leaves its other half at 2048 + 1024
  // = 3072 for the next request.
  EXPECT_EQ(child11->splits, 1);
  EXPECT_EQ(root->freeBytes, 1024u);
  EXPECT_EQ(Offset(root, BuddyAlloc(root, 10)), 3072u);
  EXPECT_EQ(BuddyAlloc(root, 10), nullptr);
  DestroyParticleMemory(root);
}

TEST(ParticleMemory, FreeingInAnyOrderRestoresTheWholeHeap) {
  test::CTestHeap heap;
  // Has to start sorted, because next_permutation stops after the last order in sequence; three
  // blocks give 3! = 6 rounds.
  std::array<int, 3> order{0, 1, 2};
  int orders = 0;
  do {
    S_PARTICLE_NODE* root = CreateParticleMemory(heap.Get(), 4096);
    const auto blocks = TakeThree(root);
    // Block 0 is the root itself. Freeing it gives back just its head block, so the root pointer
    // stays valid and is read below.
    for (int i : order) FreeBlock(blocks[i]);
    EXPECT_EQ(root->splits, 0) << order[0] << order[1] << order[2];
    EXPECT_EQ(root->freeBytes, 4096u) << order[0] << order[1] << order[2];
    EXPECT_EQ(root->flags, kNodeRoot);
    // The whole heap can be handed out again in one piece.
    EXPECT_EQ(BuddyAlloc(root, 12), root);
    DestroyParticleMemory(root);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 6);
  EXPECT_EQ(heap.Used(), 0u);
}

TEST(ParticleMemory, RefusesOrdersBeyondTheHeap) {
  test::CTestHeap heap;
  S_PARTICLE_NODE* root = CreateParticleMemory(heap.Get(), 4096);
  EXPECT_EQ(BuddyAlloc(root, 13), nullptr);
  EXPECT_EQ(BuddyAlloc(root, 63), nullptr);
  EXPECT_EQ(BuddyAlloc(root, 200), nullptr);
  EXPECT_EQ(root->freeBytes, 4096u);
  DestroyParticleMemory(root);
}

struct Template {
  u8 bytes[32];
};

// The stride overwrites the first four bytes of the pattern, so it must be copied after the loop;
// bytes 4 to 31 keep 0xA4 to 0xBF.
Template MakeTemplate(u32 stride) {
  Template t;
  for (u32 i = 0; i < 32; ++i) t.bytes[i] = static_cast<u8>(0xA0 + i);
  std::memcpy(t.bytes, &stride, 4);
  return t;
}

TEST(ParticlePools, StandaloneBlockHoldsTheAskedSlotsAndFreesItsWholeAllocation) {
  test::CTestHeap heap;
  const Template t = MakeTemplate(64);
  S_POOL_BLOCK* block = CreatePoolBlock(heap.Get(), t.bytes, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->node.flags, kNodeRoot | kNodeInUse | kNodeStandalone);
  EXPECT_EQ(block->node.size, 5u * 64 + 48);
  EXPECT_EQ(block->node.order, 10);
  EXPECT_EQ(block->capacity, 5);
  S_PARTICLE_SLOT* slot = PoolSlot(block, 4, 64);
  EXPECT_EQ(0, std::memcmp(slot, t.bytes, 6));
  // The flags lie at bytes 6 and 7 of the slot, so a fresh slot shows the template's 0xA6 and
  // 0xA7, low byte first.
  EXPECT_EQ(slot->flags, u16(0xA6 | 0xA7 << 8));
  EXPECT_EQ(0, std::memcmp(slot->tail, t.bytes + 24, 8));
  EXPECT_EQ(slot->next, nullptr);
  EXPECT_EQ(slot->prev, PoolSlot(block, 3, 64));
  FreeBlock(&block->node);
  EXPECT_EQ(heap.Used(), 0u);
}

TEST(ParticlePools, StandaloneBlockRefusesBadStridesAndCounts) {
  test::CTestHeap heap;
  struct Case {
    u32 stride, count;
  };
  // In turn: three strides below the 32-byte slot head, one that is no multiple of 8, no slots, a
  // product far beyond 32 bits, and a count one above what the u16 capacity holds.
  for (const Case c : {Case{0, 4}, Case{16, 4}, Case{31, 4}, Case{68, 4}, Case{64, 0}, Case{0x10000000, 0xFFFF}, Case{32, 0x10000}}) {
    const Template t = MakeTemplate(c.stride);
    EXPECT_EQ(CreatePoolBlock(heap.Get(), t.bytes, c.count), nullptr) << c.stride << " x " << c.count;
  }
  EXPECT_EQ(heap.Used(), 0u);
}

TEST(ParticlePools, SlotsMoveBetweenFreeAndLiveListsAcrossAChain) {
  test::CTestHeap heap;
  const Template t = MakeTemplate(32);
  S_POOL_BLOCK* a = CreatePoolBlock(heap.Get(), t.bytes, 2);
  S_POOL_BLOCK* b = CreatePoolBlock(heap.Get(), t.bytes, 1);
  a->next = b;
  b->prev = a;

  S_POOL_BLOCK* from = nullptr;
  S_PARTICLE_SLOT* s0 = TakeSlot(a, &from);
  EXPECT_EQ(from, a);
  EXPECT_EQ(s0, PoolSlot(a, 0, 32));
  EXPECT_EQ(s0->flags, 7);
  S_PARTICLE_SLOT* s1 = TakeSlot(a, &from);
  // A taken slot goes to the front of the live list, so the newest comes first.
  EXPECT_EQ(a->firstLive, s1);
  EXPECT_EQ(s1->next, s0);
  EXPECT_EQ(s0->prev, s1);
  S_PARTICLE_SLOT* s2 = TakeSlot(a, &from);
  EXPECT_EQ(from, b);
  EXPECT_EQ(TakeSlot(a, &from), nullptr);
  EXPECT_EQ(a->liveCount, 2);

  ReturnSlot(a, s1);
  EXPECT_EQ(a->firstLive, s0);
  EXPECT_EQ(s0->prev, nullptr);
  EXPECT_EQ(s1->flags, 0);
  EXPECT_EQ(a->liveCount, 1);
  EXPECT_EQ(TakeSlot(a, &from), s1);

  // Resets while slots are still live. The stride has to be passed in because a block does not
  // store it.
  ResetPoolChain(a, 32);
  EXPECT_EQ(a->liveCount, 0);
  EXPECT_EQ(b->liveCount, 0);
  EXPECT_EQ(a->firstFree, PoolSlot(a, 0, 32));
  EXPECT_EQ(PoolSlot(a, 0, 32)->next, PoolSlot(a, 1, 32));
  (void)s2;

  FreeBlockChain(a);
  EXPECT_EQ(heap.Used(), 0u);
}

TEST(ParticlePools, HeapBlocksLayOutAsManySlotsAsTheirHeadBlockHolds) {
  test::CTestHeap heap;
  S_PARTICLE_NODE* root = CreateParticleMemory(heap.Get(), 8192);
  const Template t = MakeTemplate(104);
  auto* block = reinterpret_cast<S_POOL_BLOCK*>(BuddyAlloc(root, 10));
  // The root is now split to a 1 KiB head block: (1024 - 48) / 104 slots.
  RelayoutPool(block, t.bytes);
  EXPECT_EQ(block->capacity, 9);
  // The 2 KiB block holds (2048 - 48) / 104 = 19 whole slots.
  auto* second = reinterpret_cast<S_POOL_BLOCK*>(BuddyAlloc(root, 11));
  RelayoutPool(second, t.bytes);
  EXPECT_EQ(second->capacity, 19);
  // A stride below the slot head or one that would misalign the slot links
  // lays out nothing (and never divides by zero).
  for (u32 stride : {0u, 100u}) {
    const Template bad = MakeTemplate(stride);
    RelayoutPool(second, bad.bytes);
    EXPECT_EQ(second->capacity, 0);
    EXPECT_EQ(TakeSlot(second, nullptr), nullptr);
  }
  // Returning blocks of a shared heap leaves the heap itself.
  block->next = second;
  second->prev = block;
  FreeBlockChain(block);
  EXPECT_EQ(root->freeBytes, 8192u);
  EXPECT_EQ(root->splits, 0);
  DestroyParticleMemory(root);
  EXPECT_EQ(heap.Used(), 0u);
}

}  // namespace
}  // namespace orgl
