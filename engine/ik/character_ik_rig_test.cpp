/*
 * Checks the body rig and the foot-contact controller against numbers worked out by hand. Each of
 * the two fixtures builds its object on its own heap over a simulated plane, and the tests change
 * that plane or the object's public fields between calls. Tear-down destroys the object and then
 * expects no used blocks, so a leak in any test fails it. The rig tests go from construction
 * through the ground frame and the follower to whole updates; the controller tests go from single
 * probes to a full leg solve.
 */
#include "engine/ik/character_ik_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ik/ground_ik_controller.h"
#include "engine/ik/ik_rig_test_skeleton.h"


namespace {

// An absolute tolerance, fit for positions and unit vectors; masses and moments are compared with
// tolerances relative to their size.
constexpr f32 kTol = 1e-4f;

// Leaves w out, so directions and origins can be compared alike.
void ExpectVec(const orgl::S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z) {
  EXPECT_NEAR(v.x, x, kTol);
  EXPECT_NEAR(v.y, y, kTol);
  EXPECT_NEAR(v.z, z, kTol);
}

// The rig keeps the address of ground_ as its probe context, so the stage and ground must live as
// long as the rig. Changes to stage_ inside a test show up at the next probe.
class CharacterIkRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ground_ = stage_.Ground();
    rig_ = orgl::CCharacterIkRig::Create(&heap_.heap, model_.Bones(), &ground_);
    ASSERT_NE(rig_, nullptr);
  }
  void TearDown() override {
    orgl::CCharacterIkRig::Destroy(rig_);
    // Counted after Destroy, this also covers the failed Create calls that tests make on the same
    // heap.
    EXPECT_EQ(heap_.heap.CountUsedBlocks(), 0u);
  }
  orgl::rig_test::RigHeap heap_;
  orgl::rig_test::RigModel model_;
  orgl::rig_test::PlaneStage stage_;
  orgl::S_IK_STAGE_GROUND ground_{};
  orgl::CCharacterIkRig* rig_ = nullptr;
};

// Expected masses and moments are recomputed from the box formulas, with side lengths written out
// here instead of read from the table.
TEST_F(CharacterIkRig, BuildsTheBodyTreeFromTheTable) {
  orgl::CFbIkDynamicLinkTree* tree = rig_->m_tree;
  EXPECT_EQ(tree->m_linkCount, 16);
  EXPECT_EQ(tree->m_dofCount, 39);  // root 6, nine balls, six hinges
  EXPECT_EQ(tree->m_links[0]->m_node, 2u);
  EXPECT_EQ(tree->m_links[15]->m_node, 20u);

  struct Case {
    // Link 1 runs from joint 3 to joint 5, which lie 42 and 2 apart on two axes, hence the square
    // root of 1764 + 4.
    u32 link;
    f32 l, a, b;
  };
  // Link 0 and 9 have given lengths; links 1 and 10 are measured (42.05, 28.07).
  const Case cases[] = {{0, 60, 50, 50}, {9, 60, 30, 20}, {1, std::sqrt(42.0f * 42 + 4), 18, 18},
                        {10, std::sqrt(28.0f * 28 + 4), 30, 15}};
  for (const Case& c : cases) {
    const orgl::CFbIkDynamicLink& link = tree->Link(static_cast<i32>(c.link));
    const f32 m = c.l * c.a * c.b;
    // Tolerances scale with the mass, since moments get large: the second one of link 0 is 150000
    // * (3600 + 2500) / 12 = 76250000.
    EXPECT_NEAR(link.m_mass, m, m * 1e-5f) << c.link;
    EXPECT_NEAR(link.m_moments[0], m * (c.a * c.a + c.b * c.b) / 12, m * 1e-3f) << c.link;
    EXPECT_NEAR(link.m_moments[1], m * (c.l * c.l + c.b * c.b) / 12, m * 1e-3f) << c.link;
    EXPECT_NEAR(link.m_moments[2], m * (c.l * c.l + c.a * c.a) / 12, m * 1e-3f) << c.link;
  }
  // Exact equality holds because the length is given and 150000 fits a float without rounding.
  EXPECT_EQ(tree->Link(0).m_mass, 60.0f * 50 * 50);
  ExpectVec(tree->Link(0).m_centreOffset, 30, -20, 0);
  // Measured links put the centre halfway to the second joint.
  ExpectVec(tree->Link(1).m_centreOffset, 0, -21, 1);

  int hinges = 0;
  // Starts at 1 because the root link has no parent joint to look at.
  for (i32 i = 1; i < 16; ++i) {
    if (tree->m_links[i]->m_joint->m_kind != orgl::kFbIkHinge) continue;
    ++hinges;
    const auto* hinge = static_cast<const orgl::CFbIkHingeJoint*>(tree->m_links[i]->m_joint);
    EXPECT_EQ(hinge->m_lower, 0.15707964f);
    EXPECT_EQ(hinge->m_upper, 2.8274333f);
  }
  EXPECT_EQ(hinges, 6);
}

// Covers the values set by Create and three skeletons that it must refuse. The refused rigs share
// the fixture's heap, so anything they kept would show at tear-down.
TEST_F(CharacterIkRig, DefaultsAndMissingJoints) {
  const f32 expected[7] = {145, 55, 90, -40, 171, 40, 15};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rig_->m_params[i], expected[i]);
  EXPECT_EQ(rig_->m_leanMultiplier, 0.31415927f);
  EXPECT_EQ(rig_->m_secondValue, 200.0f);
  EXPECT_EQ(rig_->m_reach, 1e20f);
  EXPECT_EQ(rig_->m_probe, &orgl::ProbeGround);
  EXPECT_EQ(rig_->m_probeContext, &ground_);
  EXPECT_FALSE(rig_->m_chainsOn || rig_->m_secondFlag);

  // Twenty bones end at joint 19, one short of the last joint in the body table.
  orgl::rig_test::RigModel short20(20);  // no joint 20
  EXPECT_EQ(orgl::CCharacterIkRig::Create(&heap_.heap, short20.Bones(), nullptr), nullptr);
  orgl::rig_test::RigModel badParents;
  badParents.parents[5] = 9;  // a parent after its child
  EXPECT_EQ(orgl::CCharacterIkRig::Create(&heap_.heap, badParents.Bones(), nullptr), nullptr);
  // A limb whose knee hangs from the root, not from its hip, is no chain.
  orgl::rig_test::RigModel looseKnee;
  // Joint 17 is the middle of the chain 15, 17, 19. Parent 0 still comes before its child, so it
  // is the chain check that has to refuse this skeleton.
  looseKnee.parents[17] = 0;
  EXPECT_EQ(orgl::CCharacterIkRig::Create(&heap_.heap, looseKnee.Bones(), nullptr), nullptr);
}

// Covers level ground, two facings without a usable horizontal part, and a slope.
TEST_F(CharacterIkRig, GroundFrameOnFlatAndSlopedGround) {
  stage_.height = 7;
  orgl::S_FLOAT_MATRIX44 frame;
  // The y part is dropped and the rest divided by 5, the length of (3, 4).
  const orgl::S_FLOAT_VECTOR4 facing{3, 5, 4, 0};  // flattens to (0.6, 0, 0.8)
  ASSERT_EQ(rig_->ComputeGroundFrame({10, 120, 20, 1}, facing, rig_->m_params, &frame), 0);
  ExpectVec(orgl::rig_test::Row(frame, 1), 0, 1, 0);
  ExpectVec(orgl::rig_test::Row(frame, 2), 0.6f, 0, 0.8f);
  ExpectVec(orgl::rig_test::Row(frame, 0), 0.8f, 0, -0.6f);
  // On level ground the origin's height is the ground's, 7, whatever the position's own height of
  // 120. The step back of 55 gives (-23, 7, -24).
  ExpectVec(orgl::rig_test::Row(frame, 3), 10 - 55 * 0.6f, 7, 20 - 55 * 0.8f);
  EXPECT_EQ(frame.m[3][3], 1.0f);

  EXPECT_EQ(rig_->ComputeGroundFrame({0, 0, 0, 1}, {0, 1, 0, 0}, rig_->m_params, &frame), -1);
  // This facing is about 1.005e-5 long, just under the 1.19e-5 that can be normalised.
  EXPECT_EQ(rig_->ComputeGroundFrame({0, 0, 0, 1}, {1e-5f, 0, 1e-6f, 0}, rig_->m_params, &frame), -1);

  // Up a 45° slope facing +z: forward along the slope, up perpendicular.
  stage_.height = 0, stage_.slope = 1;
  ASSERT_EQ(rig_->ComputeGroundFrame({0, 200, 0, 1}, {0, 0, 1, 0}, rig_->m_params, &frame), 0);
  const f32 h = std::sqrt(0.5f);
  ExpectVec(orgl::rig_test::Row(frame, 2), 0, h, h);
  ExpectVec(orgl::rig_test::Row(frame, 1), 0, h, -h);
  // Contact at the ground below the position, raised by p0/h, back by p0 along up and p1 along forward.
  const f32 raised = 145 / h;
  // Both y and z come to about 63.64: 205.06 - 102.53 - 38.89 and 102.53 - 38.89. Equal values
  // mean the origin lies on the 45 degree slope.
  ExpectVec(orgl::rig_test::Row(frame, 3), 0, raised - 145 * h - 55 * h, 145 * h - 55 * h);
}

// World up crossed with a vertical slope is zero, which would give NaN rows if it were normalised.
// The facing's level frame is expected in its place.
TEST_F(CharacterIkRig, SlopeBasisKeepsTheFlatFrameForAVerticalSlope) {
  orgl::S_FLOAT_MATRIX44 frame{};
  orgl::CCharacterIkRig::BuildSlopeBasis({0, 1, 0, 0}, {0, 0, -1, 0}, 0, &frame);
  ExpectVec(orgl::rig_test::Row(frame, 1), 0, 1, 0);
  ExpectVec(orgl::rig_test::Row(frame, 2), 0, 0, -1);
  // World up crossed with a facing of -z gives a side of -x.
  ExpectVec(orgl::rig_test::Row(frame, 0), -1, 0, 0);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(frame.m[r][c]));
}

// AlignToGround returns the inverse of the ground frame, so the test inverts the result again to
// compare rows.
TEST_F(CharacterIkRig, AlignToGroundLeansWithTheChainsOn) {
  orgl::S_FLOAT_MATRIX44 character{};
  for (u32 i = 0; i < 4; ++i) character.m[i][i] = 1;
  character.m[3][0] = 5, character.m[3][1] = 150, character.m[3][2] = -3;
  orgl::S_FLOAT_MATRIX44 flat, leaned, frame;
  // With the chains off the lean of 1 is ignored, which gives the level frame to compare with.
  ASSERT_TRUE(rig_->AlignToGround(1.0f, character, &flat));
  rig_->m_chainsOn = 1;
  ASSERT_TRUE(rig_->AlignToGround(1.0f, character, &leaned));
  ASSERT_NE(InverseAffineMatrix(&frame, &flat), nullptr);
  // The height of 150 is gone and the origin lies 55 behind the character, at z = -58.
  ExpectVec(orgl::rig_test::Row(frame, 3), 5, 0, -3 - 55);
  ASSERT_NE(InverseAffineMatrix(&frame, &leaned), nullptr);
  const f32 a = 0.31415927f;
  // A positive angle about +z tips up toward -x: about (-0.309, 0.951, 0).
  ExpectVec(orgl::rig_test::Row(frame, 1), -std::sin(a), std::cos(a), 0);
  const f32 drop = std::sin(a) * 40 * 0.5f;
  // The origin sinks along the leaned up axis, not straight down: a drop of 6.18 moves it by about
  // 1.91 in x and -5.88 in y.
  ExpectVec(orgl::rig_test::Row(frame, 3), 5 + std::sin(a) * drop, -std::cos(a) * drop, -58);

  // No ground frame: the identity, never what was there.
  for (auto& row : leaned.m)
    for (f32& v : row) v = NAN;
  // An all-zero frame has no facing, so no ground frame can be built from it.
  EXPECT_FALSE(rig_->AlignToGround(0, orgl::S_FLOAT_MATRIX44{}, &leaned));
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ(leaned.m[r][c], r == c ? 1.0f : 0.0f);
}

// Steps a follower with a step of 0.5, so the value moves by half the new velocity each time:
// 0.35, then 0.24, then 0.161.
TEST_F(CharacterIkRig, FollowerStepsByHand) {
  orgl::S_IK_FOLLOWER f{1.0f, 0.0f, 0.0f, 0.5f, 0.2f, 0.5f};
  // Step 1: the velocity starts at the error (1), then 1 + 1·0.2 − 1·0.5 = 0.7.
  orgl::StepFollower(&f);
  EXPECT_FLOAT_EQ(f.velocity, 0.7f);
  EXPECT_FLOAT_EQ(f.value, 0.35f);
  // Step 2: 0.7 + 0.65·0.2 − 0.35 = 0.48.
  orgl::StepFollower(&f);
  EXPECT_FLOAT_EQ(f.velocity, 0.48f);
  EXPECT_FLOAT_EQ(f.value, 0.59f);
  // Step 3: 0.48 + 0.41·0.2 − 0.24 = 0.322.
  orgl::StepFollower(&f);
  EXPECT_FLOAT_EQ(f.velocity, 0.322f);
  EXPECT_FLOAT_EQ(f.value, 0.751f);
  // At rest on the target nothing moves.
  orgl::S_IK_FOLLOWER still{0.5f, 0.5f, 0.0f, 1.0f, 0.2f, 0.5f};
  // A zero error gives no starting velocity, so the value stays exactly where it was.
  orgl::StepFollower(&still);
  EXPECT_EQ(still.value, 0.5f);
}

// Runs four updates on one rig, each starting from the follower and lean state that the one before
// left.
TEST_F(CharacterIkRig, UpdateLeansIntoTurnsAndFollows) {
  orgl::S_FLOAT_MATRIX44 character{};
  for (u32 i = 0; i < 4; ++i) character.m[i][i] = 1;
  character.m[3][3] = 0;  // taken as 1
  auto facing = [](f32 yaw) { return orgl::S_FLOAT_VECTOR4{std::sin(yaw), 0, std::cos(yaw), 0}; };

  // Standing still: no lean angle, the follower heads for 0; the step is raised.
  rig_->m_follower.value = 0.1f;
  // The facings differ by 0.1, but at speed 0 the difference must not reach the lean angle. The
  // step of 0.001 is raised to the tree's default.
  rig_->Update(model_.Bones(), 0, 0.001f, character, facing(0.1f), facing(0), 0);
  EXPECT_EQ(rig_->m_tree->m_stepTime, 0.016666668f);
  EXPECT_EQ(rig_->m_follower.target, 0.0f);
  EXPECT_EQ(rig_->m_leanAngle, 0.0f);
  EXPECT_EQ(rig_->m_leanMultiplier, 0.31415927f);

  // 3 and −3 differ by 6, wrapped to 6 − 2π and clamped to −0.2617994.
  rig_->Update(model_.Bones(), 0, 0.05f, character, facing(3), facing(-3), 10);
  EXPECT_EQ(rig_->m_tree->m_stepTime, 0.05f);
  EXPECT_FLOAT_EQ(rig_->m_leanAngle, -0.2617994f);
  ExpectVec(rig_->m_facing, std::sin(-0.2617994f), 0, std::cos(-0.2617994f));
  // Divided by 0.08726646 the clamped turn is about -3, so the target is clamped a second time to
  // the same bound.
  EXPECT_FLOAT_EQ(rig_->m_follower.target, -0.2617994f);
  EXPECT_EQ(rig_->m_leanMultiplier, 0.0f);
  EXPECT_EQ(rig_->m_secondValue, 50.0f);

  // A small turn: target d / 0.08726646 stays inside the clamp.
  rig_->Update(model_.Bones(), 0, 0.0f, character, facing(0.02f), facing(0), 10);
  // 0.02 / 0.08726646 is about 0.2292, below the bound of 0.2617994, so this case tests the
  // division itself.
  EXPECT_NEAR(rig_->m_follower.target, 0.02f / 0.08726646f, 1e-5f);
  EXPECT_NEAR(rig_->m_leanAngle, 0.02f, 1e-6f);

  // A facing that is not finite leans nowhere.
  rig_->Update(model_.Bones(), 0, 0.0f, character, {NAN, 0, 1, 0}, facing(0), 10);
  EXPECT_EQ(rig_->m_leanAngle, 0.0f);
  EXPECT_TRUE(std::isfinite(rig_->m_follower.value));
}

// Three stages on one model: chains off, a leaning solve with an active leg, and a pose that must
// be refused.
TEST_F(CharacterIkRig, UpdateWritesTheSolvedPoseBackOnlyWhenItIsSound) {
  orgl::S_FLOAT_MATRIX44 character{};
  for (u32 i = 0; i < 4; ++i) character.m[i][i] = 1;
  const auto before = model_.records;
  // Chains off: the bones come back as they were read.
  rig_->Update(model_.Bones(), 0, 1.0f / 60, character, {0, 0, 1, 0}, {0, 0, 1, 0}, 0);
  for (u32 j = 0; j < 21; ++j) ExpectVec(model_.records[j].translation, before[j].translation.x,
                                         before[j].translation.y, before[j].translation.z);

  // Chains and the centre target on, leaning into a turn: a finite pose.
  rig_->m_chainsOn = rig_->m_secondFlag = 1;
  rig_->m_chains[0].active = 1;
  rig_->m_chains[0].target = {10, 20, 15, 0};
  for (int frame = 0; frame < 4; ++frame)
    rig_->Update(model_.Bones(), 0, 1.0f / 60, character, {0.2f, 0, 1, 0}, {0, 0, 1, 0}, 100);
  EXPECT_TRUE(rig_->m_lastWritten);
  // The chain's end is pulled toward its target.
  const orgl::S_FLOAT_VECTOR4 end = orgl::GetWorldMatrix(rig_->m_treePose, 19)->translation;
  // Joint 19 is the end of chain 0. It starts about 75.6 from the target and must finish nearer
  // than about 65.6; the body solve moves it too, so no exact place is expected.
  EXPECT_LT(std::hypot(end.x - 10, end.y - 20, end.z - 15), std::hypot(18.0f - 10, 94.0f - 20, 2.0f - 15) - 10);
  EXPECT_EQ(rig_->m_bodyTargetCount, 2);
  // Link 9 is added before link 0, and the array keeps that order.
  EXPECT_EQ(rig_->m_bodyTargets[0].linkOrdinal, 9u);
  EXPECT_EQ(rig_->m_bodyTargets[1].linkOrdinal, 0u);
  EXPECT_EQ(rig_->m_bodyTargets[0].kind, orgl::kFbIkOrientation);
  EXPECT_EQ(rig_->m_bodyTargets[0].weight, 2.5f);
  EXPECT_EQ(rig_->m_bodyTargets[0].gain, 0.5f);
  EXPECT_EQ(rig_->m_centreTargetCount, 1);
  // 5 is 1 | 4, so the bit with value 2 is not set.
  EXPECT_EQ(rig_->m_centreTargets[0].componentMask, 5);
  EXPECT_EQ(rig_->m_centreTargets[0].weight, 2.0f);
  for (const orgl::S_IK_POSE_RECORD& r : model_.records)
    EXPECT_TRUE(std::isfinite(r.translation.x + r.translation.y + r.translation.z + r.rotation.w));

  // A pose the tree cannot solve (a non-finite bone) is not written back.
  model_.records[13].translation.x = NAN;
  const auto broken = model_.records;
  rig_->Update(model_.Bones(), 0, 1.0f / 60, character, {0.2f, 0, 1, 0}, {0, 0, 1, 0}, 100);
  EXPECT_FALSE(rig_->m_lastWritten);
  // Still NaN means that the record was not overwritten, and the next bone is compared to show
  // that its neighbours were left alone as well.
  EXPECT_TRUE(std::isnan(model_.records[13].translation.x));
  EXPECT_EQ(model_.records[14].translation.y, broken[14].translation.y);
}

// ---- Ground IK controller -------------------------------------------------

class GroundIkController : public ::testing::Test {
 protected:
  void SetUp() override {
    ground_ = stage_.Ground();
    controller_ = orgl::CGroundIkController::Create(&heap_.heap, 7, 21, 1, 30.0f, &ground_);
    ASSERT_NE(controller_, nullptr);
  }
  void TearDown() override {
    orgl::CGroundIkController::Destroy(controller_);
    EXPECT_EQ(heap_.heap.CountUsedBlocks(), 0u);
  }
  // Calls the contact callback as the leg solver would, with the controller as its context, a ray
  // straight down and a long reach. A rejection therefore comes from the contact's own distance
  // limit.
  bool Probe(const orgl::S_FLOAT_VECTOR4& foot, f32* distance, orgl::S_FLOAT_VECTOR4* point,
             orgl::S_FLOAT_VECTOR4* normal) {
    const orgl::S_FLOAT_VECTOR4 down{0, -1, 0, 0};
    return orgl::ProbeFootContact(controller_, &foot, &down, 1e10f, distance, point, normal);
  }
  orgl::rig_test::RigHeap heap_;
  orgl::rig_test::PlaneStage stage_;
  orgl::S_IK_STAGE_GROUND ground_{};
  orgl::CGroundIkController* controller_ = nullptr;
};

// Checks that the arguments of Create end up in the parameters, the owner and the pose, next to
// the fixed defaults.
TEST_F(GroundIkController, CreatesDefaults) {
  const orgl::CLegIkParams& p = *controller_->m_params;
  const f32 values[8] = {p.nearWeight, p.farWeight, p.lowerBound, p.upperBound,
                         p.weightSpeed, p.risingBlend, p.fallingBlend, p.fixedBlend};
  const f32 expected[8] = {1.0f, 0.8f, 13.0f, 26.0f, 0.1f, 0.15f, 0.15f, 0.5f};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  EXPECT_EQ(p.rayLength, 1e10f);
  EXPECT_EQ(p.count, 256u);
  EXPECT_EQ(p.mode, 1);
  EXPECT_EQ(p.referenceHeight, 30.0f);
  EXPECT_EQ(p.ground, &orgl::ProbeFootContact);
  // The controller is its own callback context, which is how a probe gets at the stage, the
  // contact counter and the frozen flag.
  EXPECT_EQ(p.context, controller_);
  EXPECT_EQ(controller_->m_owner, 7u);
  EXPECT_EQ(controller_->m_pose->m_jointCount, 21u);
  EXPECT_EQ(controller_->m_contactCount, 0u);
  for (const orgl::S_GROUND_CONTACT& c : controller_->m_contacts) {
    ExpectVec(c.parts[1].scale, 1, 1, 1);
    ExpectVec(c.parts[0].offset, 0, 0, 0);
  }
  const orgl::IkLegPairParams pair = p.ToPairParams();
  EXPECT_EQ(pair.rayLength, 1e10f);
  EXPECT_EQ(pair.fixedBlend, 0.5f);
  EXPECT_EQ(pair.context, controller_);
}

// Tries ground on both sides of the limit, above and below the foot, then the handling of normals
// and the frozen flag.
TEST_F(GroundIkController, FootContactWithinFortyUnits) {
  struct Case {
    f32 groundAboveFoot;
    bool found;
  };
  // Half a unit to either side of 40 pins the limit in both directions without resting on rounding
  // at 40 itself.
  const Case cases[] = {{40.5f, false}, {-40.5f, false}, {39.5f, true}, {-39.5f, true}, {0, true}};
  u32 found = 0;
  for (const Case& c : cases) {
    stage_.height = 100 + c.groundAboveFoot;
    f32 distance = 0;
    orgl::S_FLOAT_VECTOR4 point{}, normal{};
    EXPECT_EQ(Probe({3, 100, 4, 1}, &distance, &point, &normal), c.found) << c.groundAboveFoot;
    if (!c.found) continue;
    ++found;
    // The distance is the foot's height minus the ground's, so ground 39.5 above the foot gives
    // -39.5.
    EXPECT_FLOAT_EQ(distance, -c.groundAboveFoot);
    ExpectVec(point, 3, stage_.height, 4);
    ExpectVec(normal, 0, 1, 0);
  }
  // The counter goes up for accepted contacts alone: three of the five cases.
  EXPECT_EQ(controller_->m_contactsFound, found);

  // Normals off unit length by more than 0.0011920929 become straight up.
  stage_.height = 100;
  // (0.6, 0.8) has length 1, so the factor is the length. 1.001 is off by 0.001 and kept; 1.0013
  // and 0.998 are off by 0.0013 and 0.002 and are replaced.
  for (const auto& [length, kept] : {std::pair{1.001f, true}, std::pair{1.0013f, false}, std::pair{0.998f, false}}) {
    stage_.normal = {0.6f * length, 0.8f * length, 0, 0};
    f32 distance;
    orgl::S_FLOAT_VECTOR4 point, normal;
    ASSERT_TRUE(Probe({0, 100, 0, 1}, &distance, &point, &normal));
    if (kept) {
      // A kept normal is passed on as it came, not scaled back to unit length.
      EXPECT_EQ(normal.x, stage_.normal.x) << length;
    } else {
      ExpectVec(normal, 0, 1, 0);
    }
  }

  // The ground is where the last probes found it, so the flag alone makes this one fail.
  controller_->m_frozen = 1;
  f32 distance;
  orgl::S_FLOAT_VECTOR4 point, normal;
  EXPECT_FALSE(Probe({0, 100, 0, 1}, &distance, &point, &normal));
}

// Runs the controller on a small two-legged skeleton for thirty frames, then checks the feet, the
// copied pose and the offsets handed to the contacts.
TEST_F(GroundIkController, SolvesTheLegsOntoTheGroundAndHandsOnTheResult) {
  // Two legs, hips at 1 and 5 (the ground adaptation's test skeleton shape).
  const u32 parents[9] = {orgl::kNoParentJoint, 0, 1, 2, 3, 0, 5, 6, 7};
  const orgl::S_FLOAT_VECTOR4 locals[9] = {{0, 0, 0, 0},  {10, 100, 0, 0},  {2, -45, 0, 0},
                                           {-2, -45, 0, 0}, {10, -8, 0, 0}, {-10, 100, 0, 0},
                                           {2, -45, 0, 0},  {-2, -45, 0, 0}, {10, -8, 0, 0}};
  // The fixture's controller has 21 joints and this skeleton nine. It is destroyed first, as
  // tear-down frees just the one that controller_ points to.
  orgl::CGroundIkController::Destroy(controller_);
  controller_ = orgl::CGroundIkController::Create(&heap_.heap, 1, 9, 0, 0.0f, &ground_);
  ASSERT_NE(controller_, nullptr);
  ASSERT_TRUE(orgl::SetPoseParents(controller_->m_pose, parents));
  for (u32 j = 0; j < 9; ++j) orgl::SetLocalTransform(controller_->m_pose, j, {locals[j], {0, 0, 0, 1}, {1, 1, 1, 1}});
  auto leg = [](u32 hip) {
    orgl::IkLegDesc d{};
    d.restUp = {0, 1, 0, 0};
    d.kneeAxis = {0, 0, 1, 0};
    d.kneeLimited = 1;
    d.kneeLower = -3.0f;
    // The leg's four joints are numbered in a row from the hip, so hips 1 and 5 cover joints 1 to
    // 8.
    d.hip = hip, d.knee = hip + 1, d.ankle = hip + 2, d.footEnd = hip + 3;
    return d;
  };
  orgl::S_FLOAT_MATRIX44 root{};
  for (u32 i = 0; i < 4; ++i) root.m[i][i] = 1;
  EXPECT_FALSE(controller_->Solve(root));  // no legs yet
  ASSERT_TRUE(controller_->SetUp({{0, 1, 0, 0}, {0, 0, 1, 0}, {leg(1), leg(5)}}));
  EXPECT_FALSE(controller_->Solve(root));  // no contact on

  orgl::CPose* out = orgl::CreatePose(9, &heap_.heap);
  ASSERT_NE(out, nullptr);
  controller_->m_contactCount = 2;
  controller_->m_contacts[0].flags = orgl::kGroundContactEnabled | orgl::kGroundContactUpdate;
  controller_->m_contacts[0].pose = out;
  // This contact is enabled without the update flag, so its offset is expected to stay 0 below.
  controller_->m_contacts[1].flags = orgl::kGroundContactEnabled;
  stage_.height = 5;  // the feet (at y 2) sit 3 below the ground
  // The owner puts the animated pose in each frame; the controller moves the feet.
  for (int frame = 0; frame < 30; ++frame) {
    // Resetting the pose keeps corrections from piling up over frames; what carries on is the
    // controller's own state.
    for (u32 j = 0; j < 9; ++j) orgl::SetLocalTransform(controller_->m_pose, j, {locals[j], {0, 0, 0, 1}, {1, 1, 1, 1}});
    ASSERT_TRUE(controller_->Solve(root));
  }
  EXPECT_GT(stage_.queries, 0) << "queries";
  EXPECT_GT(controller_->m_contactsFound, 0u);
  const f32 foot = orgl::GetWorldMatrix(controller_->m_pose, 4)->translation.y;
  // The foot starts at 100 - 45 - 45 - 8 = 2, outside the accepted range of 2.5 to 7.5, so an
  // unmoved foot fails.
  EXPECT_NEAR(foot, 5.0f, 2.5f);  // out of the ground it sank 3 into
  // Contact 0 was given this pose, so the solved joints must have been copied into it.
  EXPECT_EQ(orgl::GetWorldMatrix(out, 4)->translation.y, orgl::GetWorldMatrix(controller_->m_pose, 4)->translation.y);
  EXPECT_EQ(controller_->m_contacts[0].parts[0].offset.y, controller_->m_groundOffsets[0]);
  EXPECT_EQ(controller_->m_contacts[1].parts[0].offset.y, 0.0f);
  // The test made this pose on the fixture's heap, so it has to go before tear-down counts the
  // blocks.
  orgl::ReleaseResourceRef(out);
}

}  // namespace
