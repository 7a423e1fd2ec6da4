/*
 * Drives ponytail chains built from in-memory records and checks them through the object's
 * getters. Records lays out the bones and MakeTail builds the set. The tests then call Update on
 * it and read node matrices, counters and the tip. Node matrices are relative to the root, so
 * angles and rest positions can be compared without undoing the root's motion; the last test reads
 * the written joints instead.
 */
#include "engine/cloth/ponytail_object.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/cloth/cloth_data_test_support.h"

namespace {

namespace fx = talv::fixtures;
constexpr f32 kTailFrame = 1.0f / 60;
constexpr f32 kTailDegrees = 3.14159265f / 180;

class PonytailTest : public ::test::ClothDataTest {
 protected:
  // Bones: 0 the root, then one a node: the first turned to hang at
  // `angleFromDown` from -y, each next one a rest length further on.
  static fx::McClothRecords Records(const fx::McPonytail& p, f32 angleFromDown = 0, u32 extraBones = 0) {
    fx::McClothRecords r;
    r.ponytails = {fx::McPonytailRecord(p)};
    r.bones.assign(p.firstJoint + p.nodes + extraBones, fx::McBone{});
    // A segment's X row runs from base to tip, so turning the bone by -90 degrees about Z points X
    // down. With angleFromDown 30 the turn is -60 degrees and X becomes (0.5, -0.866, 0).
    r.bones[p.firstJoint].angleZ = (-90 + angleFromDown) * kTailDegrees;
    // Only the first bone is turned. The later ones are just moved along X by a rest length, which
    // keeps the chain straight at rest.
    for (u32 i = 1; i < p.nodes; ++i) r.bones[p.firstJoint + i].position[0] = p.restLength;
    return r;
  }
  // Gives null both when the set can't be made and when the set holds a null entry for the
  // ponytail, so callers assert on the result before using it.
  orgl::CPonytailObject* MakeTail(const fx::McPonytail& p, f32 angleFromDown = 0, u8 doubled = 0) {
    orgl::CClothObjectSet* set = MakeSet(Records(p, angleFromDown), doubled);
    return set ? set->GetPonytail(0) : nullptr;
  }
  // Measures the X row against -y. The sideways part is a length and so not negative, which makes
  // the result run from 0 to 180 degrees and hides the side of the swing: X = (0.5, -0.866, 0) and
  // X = (-0.5, -0.866, 0) both give 30.
  static f32 AngleFromDown(const orgl::PonytailNode& node) {
    const f32 y = -node.matrix.m[0][1];
    const f32 across = std::sqrt(node.matrix.m[0][0] * node.matrix.m[0][0] + node.matrix.m[0][2] * node.matrix.m[0][2]);
    return std::atan2(across, y) / kTailDegrees;
  }
};

TEST_F(PonytailTest, OneNodeReleasedThirtyDegreesFromVerticalComesToRestAlongGravity) {
  fx::McPonytail p;
  p.nodes = 1;
  // With the springs at zero nothing pulls the segment back to its rest pose, so gravity alone
  // sets where it stops and air drag takes the swing's energy out.
  p.twist = p.bendY = p.bendZ = 0;
  p.airDrag = 0.5f;
  orgl::CPonytailObject* o = MakeTail(p, 30);
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kTailFrame);
  EXPECT_NEAR(AngleFromDown(o->GetNodes()[0]), 30, 1);
  f32 largest = 0;
  for (int frame = 0; frame < 60 * 20; ++frame) {
    sets[0]->Update(kTailFrame);
    largest = std::max(largest, std::fabs(AngleFromDown(o->GetNodes()[0])));
    const orgl::S_FLOAT_VECTOR4 tip = o->TipPoint();
    // The base stays at the origin, so the tip's distance from it is the segment's current length,
    // which has to stay near the rest length of 10 during the whole swing.
    ASSERT_NEAR(std::sqrt(tip.x * tip.x + tip.y * tip.y + tip.z * tip.z), 10, 0.2f) << frame;
  }
  EXPECT_LT(std::fabs(AngleFromDown(o->GetNodes()[0])), 2);
  EXPECT_LE(largest, 31);  // swung from its release, never beyond it
}

TEST_F(PonytailTest, ShortFrameRunsNoSubStepAndLongFramesAreCapped) {
  fx::McPonytail p;  // 60 x 2 = 120 sub-steps a second
  orgl::CPonytailObject* o = MakeTail(p);
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->GetRate(), 120);
  sets[0]->Update(kTailFrame);  // settles
  // The count is taken after the first frame, so the checks below measure differences and don't
  // depend on how many sub-steps settling took.
  const u32 steps = o->GetSubSteps();
  sets[0]->Update(0.3f / 120);
  EXPECT_EQ(o->GetSubSteps(), steps);
  EXPECT_NEAR(o->GetAccumulator(), 0.3f / 120, 1e-6f);
  sets[0]->Update(0.3f / 120);
  // The two short frames add up to 0.6 of a sub-step, and that is enough to run one. Time can thus
  // be taken ahead of its arrival, which is why the accumulator is compared by magnitude further
  // down.
  EXPECT_EQ(o->GetSubSteps(), steps + 1);
  sets[0]->Update(10);  // 1200 wanted
  EXPECT_EQ(o->GetSubSteps(), steps + 1 + orgl::kPonytailMaxSubsteps);
  // Of the 1200 sub-steps wanted 64 ran. The other 1136 must be dropped and not carried over, or
  // the following frames would hit the cap as well.
  EXPECT_LT(std::fabs(o->GetAccumulator()), 1.0f / 120);
}

TEST_F(PonytailTest, EndJointEqualToTheRootHoldsTheTipAtItsRestFrame) {
  fx::McPonytail p;
  p.endJoint = p.rootJoint;
  orgl::CPonytailObject* o = MakeTail(p, 20);
  ASSERT_NE(o, nullptr);
  const orgl::PonytailNode& last = o->GetNodes()[p.nodes - 1];
  const orgl::S_FLOAT_MATRIX44* end = o->GetEndAttachment();
  ASSERT_NE(end, nullptr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(end->m[r][c], last.matrix.m[r][c]);
  // The attachment has the last node's axes but sits at its tip: base plus the rest length of 10
  // along X.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(end->m[3][c], last.matrix.m[3][c] + 10 * last.matrix.m[0][c], 1e-4f);
  const orgl::S_FLOAT_VECTOR4 restTip{end->m[3][0], end->m[3][1], end->m[3][2], 1};
  for (int frame = 0; frame < 30; ++frame) sets[0]->Update(kTailFrame);
  // An end joint that is the root can't move relative to it, so the attachment made at rest stays
  // valid and no update is counted.
  EXPECT_EQ(o->GetEndUpdates(), 0u);
  const orgl::S_FLOAT_VECTOR4 tip = o->TipPoint();
  EXPECT_NEAR(tip.x, restTip.x, 1e-2f);
  EXPECT_NEAR(tip.y, restTip.y, 1e-2f);
}

TEST_F(PonytailTest, SeparateEndJointIsFollowedEveryFrame) {
  fx::McPonytail p;
  p.endJoint = 6;
  fx::McClothRecords r = Records(p, 0, 3);
  orgl::CClothObjectSet* set = MakeSet(r);
  ASSERT_NE(set, nullptr);
  orgl::CPonytailObject* o = set->GetPonytail(0);
  ASSERT_NE(o, nullptr);
  for (int frame = 0; frame < 5; ++frame) {
    set->Update(kTailFrame);
  }
  // Five frames must give at least four updates, so the check lets one frame pass without one.
  EXPECT_GE(o->GetEndUpdates(), 4u);
}

TEST_F(PonytailTest, BaseSpheresNeedAPositiveStiffnessScale) {
  fx::McPonytail p;
  p.sphereBits = 0xF;
  p.sphereScale = 0;
  orgl::CPonytailObject* none = MakeTail(p);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetSphereCount(), 0u);
  p.sphereScale = 1;
  orgl::CPonytailObject* four = MakeTail(p);
  ASSERT_NE(four, nullptr);
  ASSERT_EQ(four->GetSphereCount(), 4u);
  const orgl::PonytailNode& first = four->GetNodes()[0];
  // Each pair scales the first node's Y and Z rows. The order is that of the sphere indices, with
  // -Z before Z.
  const f32 signs[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};  // Y, -Y, -Z, Z
  for (u32 s = 0; s < 4; ++s) {
    const orgl::PonytailBaseSphere& sphere = four->GetSpheres()[s];
    // A centre lies 10 to the side of the base, and the rest tip lies 10 along X, so they are
    // sqrt(100 + 100) = 14.14 apart. The radius equals that distance, which puts the rest tip on
    // the sphere's surface.
    EXPECT_NEAR(sphere.radius, 10 * 1.4142135f, 1e-4f);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR((&sphere.centre.x)[c],
                  first.matrix.m[3][c] + 10 * (signs[s][0] * first.matrix.m[1][c] + signs[s][1] * first.matrix.m[2][c]),
                  1e-4f);
  }
}

TEST_F(PonytailTest, RadiiBelowTheFloorsTakeTheFloors) {
  fx::McPonytail p;
  p.nodes = 2;
  p.r1 = {0.2f, 3};    // average 1.6: floor 0.8
  p.r2 = {0.1f, 0.1f};  // average below 1: floor 0.5
  orgl::CPonytailObject* o = MakeTail(p);
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->GetNodes()[0].r1, 0.8f);
  EXPECT_FLOAT_EQ(o->GetNodes()[1].r1, 3);
  EXPECT_FLOAT_EQ(o->GetNodes()[0].r2, 0.5f);
  EXPECT_FLOAT_EQ(o->GetNodes()[1].r2, 0.5f);
  // The mass comes from the ellipse area with the floored radii: 1 / (pi x 0.8 x 0.5) is about
  // 0.796. The record's own 0.2 and 0.1 would give about 15.9.
  EXPECT_NEAR(o->GetNodes()[0].invMass, 1 / (3.14159265f * 0.8f * 0.5f), 1e-4f);
}

TEST_F(PonytailTest, OverStretchedSegmentGetsARecoverySubStep) {
  fx::McPonytail p;
  orgl::CPonytailObject* o = MakeTail(p);
  ASSERT_NE(o, nullptr);
  sets[0]->Update(kTailFrame);
  EXPECT_EQ(o->GetRecoverySteps(), 0u);
  // Writes a length of 20 straight into the node, past the limit of 15. The next update lasts
  // exactly one sub-step, so a single recovery step is expected.
  o->MutableNodes()[1].length = 10 * 2;  // beyond 1.5 x rest
  sets[0]->Update(1.0f / 120);
  EXPECT_EQ(o->GetRecoverySteps(), 1u);
  for (int frame = 0; frame < 10; ++frame) sets[0]->Update(kTailFrame);
  for (u32 i = 0; i < p.nodes; ++i) EXPECT_LE(o->GetNodes()[i].length, 10 * 1.5f + 1e-3f) << i;
}

TEST_F(PonytailTest, NodeJointMissingFromVariantZeroGivesANullEntry) {
  fx::McPonytail p;
  fx::McClothRecords r = Records(p);
  // The second node's joint is left out of the map. Creation then fails for this ponytail only:
  // the set is still made and its count still includes the entry.
  r.unmappedJoint = p.firstJoint + 1;
  orgl::CClothObjectSet* set = MakeSet(r);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetPonytailCount(), 1u);
  EXPECT_EQ(set->GetPonytail(0), nullptr);
  set->Update(kTailFrame);  // skips the null entry
}

TEST_F(PonytailTest, JointsWrittenThroughASnapshotEqualTheLiveWrites) {
  fx::McPonytail p;
  p.nodes = 4;
  p.sphereScale = 1;
  p.sphereBits = 0x3;
  p.keepRestShape = 1;
  const fx::McClothRecords r = Records(p, 25);
  orgl::CClothObjectSet* live = MakeSet(r);
  ASSERT_NE(live, nullptr);
  orgl::CClothObjectSet* buffered = MakeBufferedTwin();
  ASSERT_NE(buffered, nullptr);
  std::vector<orgl::S_FLOAT_MATRIX44>& bufferedJoints = twinJoints;
  for (int frame = 0; frame < 40; ++frame) {
    // The root moves every frame, 2 units along z plus a sideways sway, so a buffered set working
    // from an older frame's root would end up visibly apart from the live one.
    orgl::S_FLOAT_MATRIX44 root = ::test::Translation(3.0f * std::sin(frame * 0.3f), 0, 2.0f * frame);
    pose.matrices[0] = root;
    live->Update(kTailFrame);
    // The capture comes after the root has moved and before the buffered update, so both sets
    // simulate this frame with the same root.
    buffered->CaptureSnapshots(0);
    buffered->UpdateBuffered(0, kTailFrame);
  }
  for (u32 i = 0; i < p.nodes; ++i) {
    const u32 slot = p.firstJoint + i + 1;  // bone matrices [-1] is the root
    for (int r2 = 0; r2 < 4; ++r2)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(joints[slot].m[r2][c], bufferedJoints[slot].m[r2][c], 1e-4f) << i << " " << r2 << " " << c;
    // Guards the comparison above, which two arrays with equal contents would also pass if neither
    // set had written to them.
    EXPECT_NE(joints[slot].m[0][1], 0);  // written: the chain hangs
  }
}

}  // namespace
