/*
 * Runs a skinned cloth grid through whole updates: the fixture builds a small grid record, poses
 * the drivers of its top row and returns the object, and the tests then step the owning set and
 * read back points, flags or joint matrices. Points are numbered row by row, so in a grid two
 * wide, point i + 2 hangs below point i. Pose matrices are the input and the binding's joints the
 * output, where joint j sits at joints[j + 1]. Record values must be set before Make, and driver
 * poses after it, since Make overwrites them.
 */
#include "engine/cloth/skinned_cloth_object.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/cloth/cloth_data_test_support.h"

namespace {

namespace fx = talv::fixtures;
constexpr f32 kSkinnedFrame = 1.0f / 60;

class SkinnedClothTest : public ::test::ClothDataTest {
 protected:
  // Joint 0 the root; top-row drivers on joints 1.. (one each); the points'
  // own joints after them.
  static fx::McSkinnedGrid Grid(u32 w, u32 h) {
    // A 3 by 3 grid gets drivers on joints 1 to 3 and its points on joints 4 to 12.
    fx::McSkinnedGrid g;
    g.width = w;
    g.height = h;
    g.driverJoint = 1;
    g.firstJoint = 1 + w;
    return g;
  }
  // Gives null when the set can't be built, which is why the tests assert the result before using
  // it. The bone list ends at the last point's joint: a 2 by 3 grid has firstJoint 3 and so 9
  // bones.
  orgl::CSkinnedClothObject* Make(const fx::McSkinnedGrid& g, u8 doubled = 0) {
    fx::McClothRecords r;
    r.skinned = {fx::McSkinnedRecord(g)};
    r.bones.assign(g.firstJoint + g.width * g.height, fx::McBone{});
    // Puts column c at x = c * spacing before the set is made. The matrices are indexed without
    // growing the array, so the last driver joint must stay below the 32 that SetUp provides.
    for (u32 c = 0; c < g.width; ++c) pose.matrices[g.driverJoint + c] = ::test::Translation(c * g.spacing, 0, 0);
    orgl::CClothObjectSet* set = MakeSet(r, doubled);
    return set ? set->GetSkinned(0) : nullptr;
  }
  void SetUp() override {
    ::test::ClothDataTest::SetUp();
    pose.matrices.assign(32, orgl::kIdentityMatrix);
  }
};

TEST_F(SkinnedClothTest, RunsOneSubStepAtMostAFrame) {
  orgl::CSkinnedClothObject* o = Make(Grid(2, 3));
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kSkinnedFrame);
  // The baseline is read after the first update, so only the two later calls are counted.
  const u32 steps = o->GetSubSteps();
  sets[0]->Update(3 * kSkinnedFrame);
  EXPECT_EQ(o->GetSubSteps(), steps + 1);
  sets[0]->Update(0.2f * kSkinnedFrame);  // short, but the leftover carries
  EXPECT_EQ(o->GetSubSteps(), steps + 2);
}

TEST_F(SkinnedClothTest, DampingOneKeepsNoVelocityAndZeroKeepsAll) {
  for (f32 damping : {0.0f, 1.0f}) {
    fx::McSkinnedGrid g = Grid(2, 2);
    g.damping = damping;
    // Without solver iterations no constraint alters the motion, so the measured displacement
    // comes from integration alone.
    g.iterations = 0;
    orgl::CSkinnedClothObject* o = Make(g);
    ASSERT_NE(o, nullptr);
    orgl::CClothObjectSet* set = sets.back();
    set->Update(kSkinnedFrame);
    // Moving the previous position back by 1 gives the lower row a velocity of one unit per step.
    // The next update should carry it on by 1 at damping 0 and by nothing at damping 1.
    for (u32 i = 2; i < 4; ++i) o->MutablePrevious()[i].x = o->GetCurrent()[i].x - 1;
    const f32 before = o->GetCurrent()[3].x;
    set->Update(kSkinnedFrame);
    EXPECT_NEAR(o->GetCurrent()[3].x - before, 1 - damping, 1e-2f) << damping;
  }
}

TEST_F(SkinnedClothTest, DriverWithOnlyNegativeWeightsBlendsPoints) {
  fx::McSkinnedGrid g = Grid(3, 2);
  // Point 1 has no joint driver: its two negative weights refer to points 0 and 2, which are
  // driven by joints 1 and 3. Halfway between (0, 0, 0) and (10, 4, 2) is (5, 2, 1).
  g.drivers = {{0, {1}, {1}}, {2, {3}, {1}}, {1, {0, 2}, {-0.5f, -0.5f}}};
  orgl::CSkinnedClothObject* o = Make(g);
  ASSERT_NE(o, nullptr);
  pose.matrices[1] = ::test::Translation(0, 0, 0);
  pose.matrices[3] = ::test::Translation(10, 4, 2);
  sets[0]->Update(kSkinnedFrame);
  EXPECT_NEAR(o->GetCurrent()[1].x, 5, 1e-4f);
  EXPECT_NEAR(o->GetCurrent()[1].y, 2, 1e-4f);
  EXPECT_NEAR(o->GetCurrent()[1].z, 1, 1e-4f);
  EXPECT_EQ(o->GetCurrent()[1].w, 1);
}

TEST_F(SkinnedClothTest, MotionWeightZeroHoldsAPointAndOneKeepsTheSolve) {
  fx::McSkinnedGrid g = Grid(2, 3);
  // One weight per point: the middle row is held while the bottom row stays free.
  g.motionWeights = {1, 1, 0, 0, 1, 1};
  orgl::CSkinnedClothObject* o = Make(g);
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kSkinnedFrame);
  const orgl::S_FLOAT_VECTOR4 held = o->GetCurrent()[2], solved = o->GetCurrent()[4];
  sets[0]->SetVectorAll({0, 0, 900, 0});
  for (int frame = 0; frame < 20; ++frame) sets[0]->Update(kSkinnedFrame);
  // The comparison is exact because a held point must not drift at all, even after 20 updates of
  // strong force.
  EXPECT_EQ(o->GetCurrent()[2].z, held.z);
  EXPECT_EQ(o->GetCurrent()[2].y, held.y);
  EXPECT_GT(std::fabs(o->GetCurrent()[4].z - solved.z), 0.1f);
}

TEST_F(SkinnedClothTest, ZeroAngleLimitsAtFullStiffnessHoldColumnsOnTheirRestDirection) {
  fx::McSkinnedGrid g = Grid(2, 4);
  const f32 limits[6] = {0, 0, 1, 0, 0, 1};
  std::copy(limits, limits + 6, g.angleLimits);
  // With row and diagonal stiffness off, neighbouring columns can't pull each other aside, so the
  // result depends on the columns and their angle limits.
  g.rowStiffness = 0;
  g.diagonalStiffness = 0;
  g.iterations = 1;
  orgl::CSkinnedClothObject* o = Make(g);
  ASSERT_NE(o, nullptr);
  sets[0]->SetVectorAll({500, 0, 900, 0});
  for (int frame = 0; frame < 30; ++frame) {
    pose.matrices[1] = ::test::Translation(3 * std::sin(frame * 0.2f), 0, 0);
    sets[0]->Update(kSkinnedFrame);
  }
  const orgl::S_FLOAT_VECTOR4* x = o->GetCurrent();
  // Visits points 0 to 5, each paired with the point directly below it; the bottom row has nothing
  // below.
  for (u32 i = 0; i + g.width < 8; ++i) {
    const orgl::S_FLOAT_VECTOR4 d{x[i + 2].x - x[i].x, x[i + 2].y - x[i].y, x[i + 2].z - x[i].z, 0};
    const f32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ASSERT_GT(l, 0);
    EXPECT_NEAR(d.x / l, 0, 1e-3f) << i;
    EXPECT_NEAR(d.y / l, -1, 1e-3f) << i;
    EXPECT_NEAR(d.z / l, 0, 1e-3f) << i;
  }
}

TEST_F(SkinnedClothTest, NonFiniteStepReturnsToRestWithoutWritingNaNJoints) {
  fx::McSkinnedGrid g = Grid(2, 3);
  orgl::CSkinnedClothObject* o = Make(g);
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kSkinnedFrame);
  // A single bad previous position is enough to spoil the velocity of a bottom point in the next
  // update.
  o->MutablePrevious()[4].x = std::nanf("");
  sets[0]->Update(kSkinnedFrame);
  EXPECT_TRUE(o->GetFlags() & orgl::kClothResetPending);
  for (u32 i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(o->GetCurrent()[i].x)) << i;
  for (const orgl::S_FLOAT_MATRIX44& m : joints)
    for (const auto& row : m.m)
      for (f32 e : row) EXPECT_TRUE(std::isfinite(e));
  sets[0]->Update(kSkinnedFrame);  // settles again
  EXPECT_FALSE(o->GetFlags() & orgl::kClothResetPending);
}

TEST_F(SkinnedClothTest, WriteJointsSkipsJointsTheVariantLacks) {
  fx::McSkinnedGrid g = Grid(2, 2);
  fx::McClothRecords r;
  r.skinned = {fx::McSkinnedRecord(g)};
  // Points' joints 3, 4, 5, 6: 4 unmapped, 6 beyond the map.
  r.bones.assign(6, fx::McBone{});
  r.unmappedJoint = 4;
  orgl::CClothObjectSet* set = MakeSet(r);
  ASSERT_NE(set, nullptr);
  orgl::CSkinnedClothObject* o = set->GetSkinned(0);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(o->GetVariantMask() & 1, 0u);  // the set never steps it for variant 0
  // No expected result contains -7, so a matrix that still holds it was not written.
  const orgl::S_FLOAT_MATRIX44 sentinel = ::test::Translation(-7, -7, -7);
  joints.assign(joints.size(), sentinel);
  o->WriteJoints(binding);
  EXPECT_EQ(joints[0].m[3][0], -7);  // no stray write to the root
  EXPECT_EQ(joints[1 + 3].m[3][0], 0);  // joint 3 written (identity node)
  EXPECT_EQ(joints[1 + 5].m[3][0], 0);
  EXPECT_EQ(joints[1 + 4].m[3][0], -7);  // bone 4 has no joint naming it
}

TEST_F(SkinnedClothTest, JointsWrittenThroughASnapshotEqualTheLiveWrites) {
  fx::McSkinnedGrid g = Grid(3, 3);
  g.motionWeights = {0.8f};
  orgl::CSkinnedClothObject* o = Make(g);
  ASSERT_NE(o, nullptr);
  orgl::CClothObjectSet* live = sets[0];
  orgl::CClothObjectSet* buffered = MakeBufferedTwin();
  ASSERT_NE(buffered, nullptr);
  std::vector<orgl::S_FLOAT_MATRIX44>& bufferedJoints = twinJoints;
  for (int frame = 0; frame < 30; ++frame) {
    for (u32 c = 0; c < 3; ++c) {
      pose.matrices[1 + c] = ::test::Translation(5.0f * c + 2 * std::sin(frame * 0.4f), 0, 0.5f * frame);
      // Both bindings receive the same driver matrices, so a difference at the end can only come
      // from the two update paths.
      joints[2 + c] = bufferedJoints[2 + c] = pose.matrices[1 + c];  // the drivers' joints in the bindings
    }
    live->Update(kSkinnedFrame);
    // The capture has to come after this frame's pose is set and before the buffered update that
    // uses the snapshot.
    buffered->CaptureSnapshots(0);
    buffered->UpdateBuffered(0, kSkinnedFrame);
  }
  for (u32 j = g.firstJoint; j < g.firstJoint + 9; ++j)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(joints[j + 1].m[r][c], bufferedJoints[j + 1].m[r][c], 1e-4f) << j;
  // Two arrays that nobody wrote would also match, so this check rules out an empty success.
  EXPECT_NE(joints[g.firstJoint + 8 + 1].m[3][1], 0);  // a bottom point's joint was written
}

}  // namespace
