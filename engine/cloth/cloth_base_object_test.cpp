/*
 * Exercises the shared cloth behaviour through CVerletClothObject instances created by a fixture:
 * starting state, enabling and resetting, collider growth, snapshot order and warp handling. Each
 * test builds its own grid and objects and hands them back with ReleaseOwnedResource. Bindings
 * keep pointers into the local record vectors, so a vector must not be resized or destroyed while
 * its records are bound.
 */
#include "engine/cloth/cloth_base_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/cloth/cloth_test_support.h"

namespace {

// An identity local matrix makes a synced collider's frame equal to joint 1 relative to the root,
// so expected positions can be read straight from the pose.
std::vector<orgl::ColliderRecord> SphereRecords(u32 count) {
  std::vector<orgl::ColliderRecord> records(count);
  for (orgl::ColliderRecord& r : records) {
    r = {};
    r.kind = orgl::eCLOTH_COLLIDER_SPHERE;
    r.joint = 1;
    r.local = orgl::kIdentityMatrix;
  }
  return records;
}

TEST(ClothBaseObject, StartsWithResetPendingMotionLimitAndDefaultLimits) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  orgl::CVerletClothObject* o = f.Create(*grid);
  ASSERT_NE(o, nullptr);
  // 0x9 is kClothResetPending (0x1) plus kClothMotionLimit (0x8).
  EXPECT_EQ(o->GetFlags(), 0x9u);
  EXPECT_FLOAT_EQ(o->GetWarpLinearLimit(), 1.296e11f);
  EXPECT_FLOAT_EQ(o->GetWarpAngularLimit(), 3.1977518e7f);
  EXPECT_FLOAT_EQ(o->GetMotionLinearLimit(), 5.184e7f);
  EXPECT_FLOAT_EQ(o->GetMotionAngularLimit(), 15791.368f);
  EXPECT_EQ(o->GetSolverMode(), 2u);
  EXPECT_FALSE(o->IsLocked());

  o->SetWarpLimits(10, 2);
  // The setter stores squares: 10 becomes 100 and 2 becomes 4.
  EXPECT_EQ(o->GetWarpLinearLimit(), 100.0f);
  EXPECT_EQ(o->GetWarpAngularLimit(), 4.0f);
  o->SetWind({1, 2, 3, 5});
  EXPECT_EQ(o->GetWind().w, 0.0f);
  EXPECT_EQ(o->GetWind().y, 2.0f);
  orgl::ReleaseOwnedResource(o);
}

TEST(ClothBaseObject, DisabledThenEnabledStillSettlesWithoutColliderResync) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  orgl::CVerletClothObject* o = f.Create(*grid);
  ASSERT_NE(o, nullptr);
  std::vector<orgl::ColliderRecord> records = SphereRecords(1);
  ASSERT_TRUE(o->AddCollider(&records[0], &f.pose));
  EXPECT_FALSE(o->AddCollider(&records[0], &f.pose));  // already bound
  // Moves joint 1 after binding. A new binding's frame is identity, so a height of 0 shows that no
  // sync has run and 50 shows that one has.
  f.pose.matrices[1] = ::test::Translation(0, 50, 0);

  o->SetEnable(false);
  o->Step(1.0f / 60, nullptr);  // only follows the root
  EXPECT_EQ(o->GetFullSteps(), 0u);
  o->SetEnable(true);
  EXPECT_EQ(o->GetColliders()[0].frame.m[3][1], 0.0f);  // no re-sync with a reset pending
  EXPECT_TRUE(o->GetFlags() & orgl::kClothResetPending);
  o->Step(1.0f / 60, nullptr);
  EXPECT_FALSE(o->GetFlags() & orgl::kClothResetPending);
  EXPECT_FALSE(o->GetFlags() & orgl::kClothSettling);
  EXPECT_EQ(o->GetFullSteps(), 1u);  // settle time 0: one full step

  // Enabled again after the settle: the colliders follow the current pose.
  o->SetEnable(false);
  // No reset is pending any more, so this call syncs the colliders itself.
  o->SetEnable(true);
  EXPECT_EQ(o->GetColliders()[0].frame.m[3][1], 50.0f);
  orgl::ReleaseOwnedResource(o);
}

TEST(ClothBaseObject, BindingPastTheAreaMovesAllBindingsToABlock) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  // Runs both layouts, since the double-buffered one has a second snapshot to move along with the
  // bindings.
  for (bool doubled : {false, true}) {
    orgl::CVerletClothObject* o = f.Create(*grid, 3, doubled);
    ASSERT_NE(o, nullptr);
    const u32 capacity = o->GetColliderCapacity();
    ASSERT_GE(capacity, 3u);
    std::vector<orgl::ColliderRecord> records = SphereRecords(capacity + 1);
    for (u32 i = 0; i < capacity; ++i) ASSERT_TRUE(o->AddCollider(&records[i], &f.pose));
    EXPECT_TRUE(o->CollidersInObject());
    // One binding more than the area holds, which forces the move.
    ASSERT_TRUE(o->AddCollider(&records[capacity], &f.pose));
    EXPECT_FALSE(o->CollidersInObject());
    // A starting capacity of 3 would give 16, and one of 10 would give 20.
    EXPECT_EQ(o->GetColliderCapacity(), std::max(2 * capacity, 16u));
    EXPECT_EQ(o->GetColliderCount(), capacity + 1);
    // The record pointers show that the move kept each binding and its order.
    for (u32 i = 0; i <= capacity; ++i) EXPECT_EQ(o->GetColliders()[i].record, &records[i]);
    o->ReleaseColliders();
    EXPECT_EQ(o->GetColliderCount(), 0u);
    orgl::S_MODEL_OBJECT binding;
    o->CaptureSnapshot(binding);  // the snapshots are usable again
    // ReleaseColliders left the capacity at zero, so this bind allocates another block, which the
    // release of the object must free.
    ASSERT_TRUE(o->AddCollider(&records[0], &f.pose));
    orgl::ReleaseOwnedResource(o);  // frees the moved block (checked by the sanitizer build)
  }
}

TEST(ClothBaseObject, SnapshotsAlternateWhenDoubleBuffered) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  orgl::CVerletClothObject* single = f.Create(*grid, 0, false);
  orgl::CVerletClothObject* doubled = f.Create(*grid, 0, true);
  ASSERT_TRUE(single && doubled);
  EXPECT_EQ(single->GetSnapshot(0), single->GetSnapshot(1));
  EXPECT_TRUE(doubled->IsLocked());
  ASSERT_NE(doubled->GetSnapshot(0), doubled->GetSnapshot(1));

  orgl::S_MODEL_OBJECT binding;
  // Two captures fill buffer 0 and then buffer 1; the acquires below must return them in that
  // order and then wrap round.
  doubled->CaptureSnapshot(binding);
  doubled->CaptureSnapshot(binding);
  const orgl::ClothSnapshot* first = doubled->AcquireSnapshot();
  const orgl::ClothSnapshot* second = doubled->AcquireSnapshot();
  EXPECT_EQ(first, doubled->GetSnapshot(0));
  EXPECT_EQ(second, doubled->GetSnapshot(1));
  EXPECT_EQ(doubled->AcquireSnapshot(), first);
  // The snapshot holds the address of the pose's own matrix, not a copy.
  EXPECT_EQ(first->rootMatrix, &f.pose.matrices[0]);
  orgl::ReleaseOwnedResource(single);
  orgl::ReleaseOwnedResource(doubled);
}

TEST(ClothBaseObject, SnapStoresTheScaleAndWarpVelocityRequestsAReset) {
  ::test::ClothFixture f;
  auto grid = ::test::MakeGrid(3, 3, 5);
  orgl::CVerletClothObject* o = f.Create(*grid);
  ASSERT_NE(o, nullptr);
  o->RequestSnap(0.5f);
  EXPECT_TRUE(o->GetFlags() & orgl::kClothSnap);
  EXPECT_EQ(o->GetSettleTimeScale(), 0.5f);
  // The velocity test does nothing without this flag, and it is not among the starting flags.
  o->SetFlagsLocked(orgl::kClothWarpCheck, true);
  // The squared speed is 1e12, above the default limit of 1.296e11.
  o->CheckWarpVelocity({1e6f, 0, 0, 0});
  EXPECT_TRUE(o->GetFlags() & orgl::kClothResetPending);
  orgl::ReleaseOwnedResource(o);
}

}  // namespace
