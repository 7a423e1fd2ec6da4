/*
 * Exercises the body table both through the globals and as a privately owned object, each time on
 * a heap of its own. The Bodies fixture creates the globals in its constructor and destroys them
 * in its destructor, where it also requires the heap to be empty, so each test using it doubles as
 * a leak check. The tests follow bodies from slot choice and group masks through reference counts
 * to stepping and result dispatch.
 */
#include "engine/collision/collision_bodies.h"

#include <gtest/gtest.h>

#include "engine/collision/collision_world_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

// The global bodies on a private heap; everything must come back.
struct Bodies {
  explicit Bodies(bool parallel = false) : heap(8u << 20) {
    SCollisionBodiesParams params;
    params.allocator = &heap.heap;
    params.parallelStep = parallel;
    params.world = SmallWorldParams();
    // Group 2 alone gets a mask, so a body carrying 0x30 shows that the lookup used its group
    // number.
    params.groupIgnoreMasks[2] = 0x30;
    EXPECT_TRUE(CreateCollisionBodies(params));
    table = g_pCollisionBodyTable;
  }
  ~Bodies() {
    // The destructor's body runs before the heap member is destroyed, so the used size can still
    // be read afterwards.
    DestroyCollisionBodyTable();
    EXPECT_EQ(g_pCollisionBodyTable, nullptr);
    EXPECT_EQ(g_pCollisionWorldHolder, nullptr);
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  CCollisionWorld* World() const { return table->m_holder->m_world; }
  Heap heap;
  CCollisionBodyTable* table;
};

SSphereShape Sphere(f32 x, f32 r = 1.0f) { return {P(x, 0, 0), r}; }

TEST(CollisionBodies, OneSetOfGlobalsAtATime) {
  Bodies b;
  ASSERT_NE(b.table, nullptr);
  EXPECT_EQ(b.table->m_holder, g_pCollisionWorldHolder);
  SCollisionBodiesParams again;
  again.allocator = &b.heap.heap;
  // These params do have an allocator, so the refusal comes from the globals already being set.
  EXPECT_FALSE(CreateCollisionBodies(again));
  // Bodies still held at teardown go back with everything else.
  const u16 slot = b.table->AddBody(0, Sphere(0));
  b.table->AddToWorld(b.table->GetShape(slot));
  // This body never enters the world. Teardown therefore meets one shape with two references and
  // one with only the table's.
  b.table->AddBody(0, Sphere(5));
}

// A table made for its owner stays out of the globals, and freeing it gives
// the heap back everything, the bodies' shapes with it.
TEST(CollisionBodies, AMadeTableIsItsOwnersOutsideTheGlobals) {
  Heap heap(8u << 20);
  SCollisionBodiesParams params;
  params.allocator = &heap.heap;
  params.world = SmallWorldParams();
  CCollisionBodyTable* table = MakeCollisionBodies(params);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(g_pCollisionBodyTable, nullptr);
  EXPECT_EQ(g_pCollisionWorldHolder, nullptr);
  ASSERT_NE(table->m_holder, nullptr);
  const u16 slot = table->AddBody(0, Sphere(0));
  table->AddToWorld(table->GetShape(slot));
  table->AddBody(0, Sphere(5));
  // RemoveBody is not called for either body, so freeing the table has to release both shapes
  // itself.
  FreeCollisionBodies(table);
  EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  SCollisionBodiesParams none;
  EXPECT_EQ(MakeCollisionBodies(none), nullptr) << "no allocator";
}

TEST(CollisionBodies, ABodyIsASphereInItsGroupWithTheGroupsMask) {
  Bodies b;
  const u16 slot = b.table->AddBody(2, Sphere(0, 130));
  ASSERT_EQ(slot, 0);
  CCollisionShape* shape = b.table->GetShape(slot);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Kind(), eSHAPE_SPHERE);
  EXPECT_EQ(shape->m_groupBits, 4u);
  EXPECT_EQ(shape->m_ignoreMask, 0x30u);
  EXPECT_EQ(shape->m_userWord, 0u);
  EXPECT_EQ(b.table->GetSlot(slot)->shape, shape);
  EXPECT_EQ(shape->m_world, nullptr) << "not in the world until asked";
  b.table->GetSlot(slot)->owner = 17;
  b.table->AddToWorld(shape);
  b.table->AddToWorld(shape);
  EXPECT_EQ(b.World()->ShapeCount(), 1u);
  EXPECT_EQ(shape->GetRefCount(), 2u) << "the table's and the world's";
  EXPECT_TRUE(b.table->m_holder->AddShape(shape)) << "already there counts as added";

  CCollisionShape* high = b.table->GetShape(b.table->AddBody(31, Sphere(9)));
  EXPECT_EQ(high->m_groupBits, 0xFFFFFFFF80000000u) << "1 << 31 widened as a signed value";
  CCollisionShape* wrapped = b.table->GetShape(b.table->AddBody(40, Sphere(9)));
  // The group bit uses 40 % 32 = 8, but the mask lookup uses the unreduced 40, so the body does
  // not get the mask of group 8.
  EXPECT_EQ(wrapped->m_groupBits, 1u << 8);
  EXPECT_EQ(wrapped->m_ignoreMask, 0u) << "no mask past group 8";

  // Both the table's and the world's references go here, so the local shape pointer must not be
  // followed after this line.
  b.table->RemoveBody(slot);
  EXPECT_EQ(b.table->GetShape(slot), nullptr);
  EXPECT_EQ(b.table->GetSlot(slot)->owner, 0xFFFF);
  EXPECT_EQ(b.World()->ShapeCount(), 0u);
  b.table->RemoveBody(kNoCollisionBody);
  EXPECT_EQ(b.table->GetSlot(kNoCollisionBody), nullptr);
  // 2048 is the first number out of range, while 0xFFFF above is the marker for no body.
  EXPECT_EQ(b.table->GetShape(kCollisionBodySlots), nullptr);
}

TEST(CollisionBodies, FreeSlotsWrapAndAFullTableSaysSo) {
  Bodies b;
  // Starting from an empty table the slots come out in order, 0 to 2047.
  for (u32 i = 0; i < kCollisionBodySlots; ++i) ASSERT_EQ(b.table->AddBody(0, Sphere(0)), i);
  EXPECT_EQ(b.table->AddBody(0, Sphere(0)), kNoCollisionBody);
  EXPECT_EQ(b.table->m_nextFree, 0u);
  b.table->RemoveBody(5);
  b.table->m_nextFree = 2047;
  // FindFreeSlot does not occupy what it finds, so slot 5 is still free for the last check of this
  // test.
  EXPECT_EQ(b.table->FindFreeSlot(), 5) << "slot 2047 is taken: on from 0";
  EXPECT_EQ(b.table->m_nextFree, 6u);
  b.table->RemoveBody(2047);
  // The hint is 6 and slots 6 to 2046 are taken, so the first pass runs on to the last slot.
  EXPECT_EQ(b.table->AddBody(0, Sphere(0)), 2047);
  EXPECT_EQ(b.table->m_nextFree, 2048u);
  EXPECT_EQ(b.table->AddBody(0, Sphere(0)), 5) << "past the end the search starts over";
}

TEST(CollisionBodies, UpdateStepsTheWorldAndDispatches) {
  Bodies b;
  ResultRecorder results;
  b.World()->AddResultCallback(&results, 1, ~u64{0});
  // The radius is 1, so the spheres at 0 and 1.5 overlap (1.5 is less than 2), while the one at 10
  // is 8.5 from its nearest neighbour. That leaves one pair to report.
  for (f32 x : {0.0f, 1.5f, 10.0f}) b.table->AddToWorld(b.table->GetShape(b.table->AddBody(0, Sphere(x))));
  b.table->Update();
  EXPECT_EQ(results.hits.size(), 1u);
}

}  // namespace
