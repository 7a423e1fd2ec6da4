/*
 * Checks the ten second-share entries from table rows to finished poses. The numeric tests
 * evaluate posed skeletons and compare the staged matrices in the block copy and the resulting
 * joint records with a plain reference, with a first-share entry or with the input pose.
 * Comparison is bit for bit where the same arithmetic must have run, and within a tolerance where
 * the result was reached another way. The float offsets and the assembly table tie staged matrices
 * to joints, so they must follow the block layout.
 */
#include "game/rig/rig_network2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/rig/rig_joints.h"
#include "game/rig/rig_test_reference.h"
#include "game/rig/rig_test_support.h"

namespace rig_network2_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr u32 kSkeletonJoints = 126;  // the longest mask of the share
// Ten 4x4 matrices of 16 floats each start here, so the area spans floats 804 to 963.
constexpr u32 kEulerResultsFloat = 804;
constexpr u32 kConstraintResultsFloat = 4;

using rig_test::Evaluate;
using rig_test::Finite;
using rig_test::Outcome;
using rig_test::Rig;
using rig_test::SameFloats;
using rig_test::SameJoints;
using rig_test::SetFloat;

Rig MakeRig(u32 seed, u32 jointCount = kSkeletonJoints) { return rig_test::MakeRig(seed, jointCount); }

S_FLOAT_MATRIX44 BlockMatrix(const f32* block, u32 firstFloat) {
  S_FLOAT_MATRIX44 m;
  std::memcpy(&m, block + firstFloat, sizeof m);
  return m;
}

// The tolerance is relative for wanted values above 1 in size and absolute below: with 1e-5, a
// wanted 50 may be off by 5e-4 and a wanted 0.01 by 1e-5. A NaN in got fails, since no comparison
// with it holds.
void ExpectNear(const S_FLOAT_MATRIX44& got, const S_FLOAT_MATRIX44& want, f32 tolerance, const char* what, int index) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const f32 g = got.m[r][c], w = want.m[r][c];
      EXPECT_NEAR(g, w, tolerance * std::fmax(1.0f, std::fabs(w))) << what << " " << index << " [" << r << "][" << c << "]";
    }
}

// Model-space matrices of joints 0 to count − 1 by the kit's gather.
std::vector<S_FLOAT_MATRIX44> Gathered(const std::vector<JointPoseRecord>& joints, i32 count) {
  // The gather takes no scratch argument, so the arena has to be set up by RigBeginScratch first.
  // The mask has 118 entries, which bounds count; the callers here pass 21 or 88.
  auto scratch = std::make_unique<rig_test::RigScratchBuffer>();
  RigBeginScratch(scratch->bytes, kRigScratchSize);
  std::vector<S_FLOAT_MATRIX44> out(count);
  EXPECT_TRUE(RigGatherJoints(count, reinterpret_cast<S_FLOAT_VECTOR4*>(out.data()), 0, joints.data(), 0,
                              RigJointMaskF.data()));
  return out;
}

// ---- Rows -------------------------------------------------------------------

TEST(RigSecondShare, RowsMatchTheEntries) {
  struct Row {
    i32 entry;
    u16 maskLength;
    bool noRoll;
  };
  const Row rows[] = {{0, 120, false},  {1, 120, false},  {63, 126, false}, {64, 118, false}, {65, 118, false},
                      {66, 118, true},  {67, 118, false}, {68, 118, false}, {69, 122, false}, {70, 118, false}};
  std::vector<EvaluateSupportJointRig*> seen;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    const RigInstance* row = FindRigSecondShareInstance(r.entry);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(FindRigInstance(r.entry), nullptr);
    EXPECT_EQ(row->variant, RigConstraintVariant::kNode);
    EXPECT_EQ(row->pattern, r.noRoll ? RigWeightsPattern::kNoRoll : RigWeightsPattern::kUsual);
    EXPECT_EQ(row->jointCount, r.maskLength);
    EXPECT_EQ(RigEvaluatorTable[r.entry].jointCount, r.maskLength);
    EXPECT_EQ(RigEvaluatorTable[r.entry].jointCount, r.maskLength);
    u32 ones = 0;
    for (u32 j = 0; j < row->jointCount; ++j) {
      ASSERT_LE(row->mask[j], 1) << j;
      ones += row->mask[j];
      EXPECT_EQ(row->mask[j] == 1, j <= 6 || (j >= 9 && j <= 20) || (j >= 61 && j <= 87)) << j;
    }
    // 7 + 12 + 27 joints from the three ranges. The shortest mask has 118 entries, well past joint
    // 87, so the length never changes this count.
    EXPECT_EQ(ones, 46u);
    EvaluateSupportJointRig* evaluate = GetSupportJointRig(r.entry);
    ASSERT_NE(evaluate, nullptr);
    EXPECT_EQ(evaluate, RigSecondShareEvaluator(r.entry));
    // Every entry has an entry point of its own.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), evaluate), seen.end());
    // Entries 0 and 1 bind equal rows, as do 64, 65, 67, 68 and 70, yet each must get a different
    // function pointer.
    seen.push_back(evaluate);
  }
  for (i32 entry : {-1, 2, 27, 62, 71}) {
    EXPECT_EQ(FindRigSecondShareInstance(entry), nullptr) << entry;
    EXPECT_EQ(RigSecondShareEvaluator(entry), nullptr) << entry;
  }
  // The table has no gap left.
  for (i32 entry = 0; entry < static_cast<i32>(kRigEvaluatorCount); ++entry)
    EXPECT_NE(GetSupportJointRig(entry), nullptr) << entry;
}

// ---- Against the plain reference ---------------------------------------------

// Where joint 62 + i takes its model-space result from.
enum class From { kEuler, kConstraint };
struct Source {
  From area;
  int index;  // step 2 items 0-5, then step 3 items 0-3; scaled swings 0-13, then the aim pair
};
// Indexed by joint − 62, and each of the 26 staged matrices is used once. Joint 65 is element 3
// and takes Euler matrix 8, which starts at float 804 + 16 · 8 = 932; joint 86 takes constraint
// matrix 0 at float 4.
constexpr Source kAssembly[kRigSecondaryJointCount] = {
    {From::kEuler, 0},       {From::kEuler, 2},       {From::kEuler, 4},       {From::kEuler, 8},       // 62-65
    {From::kEuler, 6},       {From::kEuler, 1},       {From::kEuler, 3},       {From::kEuler, 5},       // 66-69
    {From::kEuler, 9},       {From::kEuler, 7},       {From::kConstraint, 14}, {From::kConstraint, 15},  // 70-73
    {From::kConstraint, 2},  {From::kConstraint, 3},  {From::kConstraint, 4},  {From::kConstraint, 5},   // 74-77
    {From::kConstraint, 6},  {From::kConstraint, 7},  {From::kConstraint, 8},  {From::kConstraint, 9},   // 78-81
    {From::kConstraint, 10}, {From::kConstraint, 11}, {From::kConstraint, 12}, {From::kConstraint, 13},  // 82-85
    {From::kConstraint, 0},  {From::kConstraint, 1},                                                     // 86, 87
};

// Compares local records rather than matrices. The dot product of the two quaternions picks the
// sign: if got is −q and want is q the product is negative, and got is flipped before its
// components are compared.
void ExpectSameRecord(const JointPoseRecord& got, const JointPoseRecord& want, f32 tolerance) {
  const auto near = [&](f32 g, f32 w, const char* what) {
    EXPECT_NEAR(g, w, tolerance * std::fmax(1.0f, std::fabs(w))) << what;
  };
  for (int k = 0; k < 3; ++k) near(got.scale[k], want.scale[k], "scale");
  EXPECT_EQ(got.parent, want.parent);
  // q and −q are one rotation.
  const f32 sign = (got.rotation.x * want.rotation.x + got.rotation.y * want.rotation.y +
                    got.rotation.z * want.rotation.z + got.rotation.w * want.rotation.w) < 0.0f ? -1.0f : 1.0f;
  near(sign * got.rotation.x, want.rotation.x, "rotation x");
  near(sign * got.rotation.y, want.rotation.y, "rotation y");
  near(sign * got.rotation.z, want.rotation.z, "rotation z");
  near(sign * got.rotation.w, want.rotation.w, "rotation w");
  near(got.translation.x, want.translation.x, "translation x");
  near(got.translation.y, want.translation.y, "translation y");
  near(got.translation.z, want.translation.z, "translation z");
  near(got.translation.w, want.translation.w, "translation w");
}

// Checks in two stages, so a failure shows where it arose: first the staged matrices against the
// reference network, then the joint records against the reference results sent through assembly
// and scatter.
void ExpectMatchesReference(const Rig& rig, i32 entry, rig_test::RefVariant variant) {
  SCOPED_TRACE(entry);
  const Outcome got = Evaluate(entry, rig);
  const std::vector<S_FLOAT_MATRIX44> gathered = Gathered(rig.joints, 21);
  std::vector<f32> block(rig.block.size() / 4);
  std::memcpy(block.data(), rig.block.data(), rig.block.size());
  rig_test::RefResults want;
  rig_test::ReferenceEvaluate(gathered.data(), block.data(), variant, &want);

  // The staging areas, in the order the steps stage them.
  for (int i = 0; i < 10; ++i)
    ExpectNear(BlockMatrix(got.block->floats, kEulerResultsFloat + 16 * i), want.euler[i], 1e-5f, "staging A", i);
  for (int i = 0; i < 16; ++i)
    ExpectNear(BlockMatrix(got.block->floats, kConstraintResultsFloat + 16 * i), want.constraint[i], 1e-5f,
               "staging B", i);

  // Joints 62-87: the reference results placed by the assembly table and
  // scattered against the joints' own parents.
  std::vector<S_FLOAT_MATRIX44> results(kRigSecondaryJointCount);
  for (u32 i = 0; i < kRigSecondaryJointCount; ++i)
    results[i] = kAssembly[i].area == From::kEuler ? want.euler[kAssembly[i].index] : want.constraint[kAssembly[i].index];
  std::vector<JointPoseRecord> wantJoints = rig.joints;
  auto scratch = std::make_unique<rig_test::RigScratchBuffer>();
  RigBeginScratch(scratch->bytes, kRigScratchSize);
  ASSERT_TRUE(RigScatterJoints(kRigSecondaryJointCount, wantJoints.data(), kRigFirstSecondaryJoint,
                               reinterpret_cast<const S_FLOAT_VECTOR4*>(results.data()), 0, nullptr));
  for (u32 j = kRigFirstSecondaryJoint; j < kRigFirstSecondaryJoint + kRigSecondaryJointCount; ++j) {
    SCOPED_TRACE(j);
    ExpectSameRecord(got.joints[j], wantJoints[j], 2e-4f);
  }
  // Joints outside 62-87 must be bit-identical to the input; with 126 joints the second call
  // covers 88 to 125.
  EXPECT_TRUE(SameJoints(got.joints.data(), rig.joints.data(), 0, kRigFirstSecondaryJoint));
  EXPECT_TRUE(SameJoints(got.joints.data(), rig.joints.data(), 88, static_cast<u32>(rig.joints.size()) - 88));
}

TEST(RigSecondShare, MatchesThePlainReference) {
  for (u32 seed = 200; seed < 212; ++seed) {
    SCOPED_TRACE(seed);
    const Rig rig = MakeRig(seed);
    for (const RigSecondShareRow& row : RigSecondShareTable)
      ExpectMatchesReference(rig, row.entry,
                             row.entry == 66 ? rig_test::RefVariant::kNodeNoRoll : rig_test::RefVariant::kNode);
  }
}

// ---- One network, ten entries -----------------------------------------------

TEST(RigSecondShare, EntriesRunTheFirstShareNetworkWhateverTheirMask) {
  for (u32 seed : {31u, 32u, 33u}) {
    SCOPED_TRACE(seed);
    const Rig rig = MakeRig(seed);
    // Entry 2 carries the 118-joint mask while the skeleton has 126 joints, so equality with
    // entries of 120, 122 and 126 shows that the extra joints do not influence the result.
    const Outcome usual = Evaluate(2, rig);  // a first-share row with roll
    for (const RigSecondShareRow& row : RigSecondShareTable) {
      if (row.entry == 66) continue;  // no roll gains
      SCOPED_TRACE(row.entry);
      const Outcome got = Evaluate(row.entry, rig);
      EXPECT_TRUE(SameJoints(got.joints.data(), usual.joints.data(), 0, kSkeletonJoints));
      EXPECT_TRUE(SameFloats(got.block->floats, usual.block->floats, 0, kRigBlockCopySize / 4));
      // Nothing carries over from one call to the next.
      const Outcome again = Evaluate(row.entry, rig);
      EXPECT_TRUE(SameJoints(again.joints.data(), got.joints.data(), 0, kSkeletonJoints));
    }
  }
}

// The drivers' roll about the hub's Z axis that blended swing i answers
// (item 0 the negative turns, item 1 the positive ones).
f32 DriverRoll(const Rig& rig, int i) {
  const std::vector<S_FLOAT_MATRIX44> j = Gathered(rig.joints, 21);
  const S_FLOAT_MATRIX44 hub = rig_test::RefUnscaled(j[2]);
  f32 e1[3], e2[3];
  // Multiplying by the hub's inverse on the right leaves the driver's turn relative to the hub;
  // the scales are stripped first so that they do not distort the Euler angles.
  const S_FLOAT_MATRIX44 z1 = rig_test::RefMul(rig_test::RefUnscaled(j[3]), rig_test::RefInv(hub));
  const S_FLOAT_MATRIX44 z2 = rig_test::RefMul(rig_test::RefUnscaled(j[4]), rig_test::RefInv(hub));
  MatrixToEuler(e1, &z1);
  MatrixToEuler(e2, &z2);
  // Each item sees one sign of the two angles. With e1 Z = −0.2 and e2 Z = 0.5, item 0 gives 0 −
  // (−0.2) = 0.2 and item 1 gives 0.5 − 0 = 0.5. Equal angles cancel to 0, which the test below
  // reads as no roll.
  return i == 0 ? std::fmin(e2[2], 0.0f) - std::fmin(e1[2], 0.0f) : std::fmax(e2[2], 0.0f) - std::fmax(e1[2], 0.0f);
}

// Entry 66 passes no roll gains: only the two blended swings (joints 86 and
// 87) can differ from its neighbours, by a turn about their own X axis, and
// only when the drivers roll.
TEST(RigSecondShare, NoRollEntryDiffersOnlyInTheBlendedSwings) {
  int rolled[2] = {0, 0};
  for (u32 seed = 41; seed < 49; ++seed) {
    SCOPED_TRACE(seed);
    Rig rig = MakeRig(seed);
    if (seed == 48) SetFloat(&rig.block, 1076, 0.0f);  // no swing floor for the side items either
    // Odd seeds compare with entry 64 and even ones with entry 70; both use the same mask as 66
    // and the usual gains, so the gains are the only difference.
    const Outcome roll = Evaluate(seed % 2 ? 64 : 70, rig), noRoll = Evaluate(66, rig);
    EXPECT_TRUE(SameJoints(noRoll.joints.data(), roll.joints.data(), 0, 86));
    EXPECT_TRUE(SameJoints(noRoll.joints.data(), roll.joints.data(), 88, kSkeletonJoints - 88));
    // Constraint matrices 2 to 15: the range starts two matrices into the area, at float 36, and
    // runs to float 259.
    EXPECT_TRUE(SameFloats(noRoll.block->floats, roll.block->floats, kConstraintResultsFloat + 32, 14 * 16));
    EXPECT_TRUE(SameFloats(noRoll.block->floats, roll.block->floats, kEulerResultsFloat, 160));
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const bool rolls = DriverRoll(rig, i) != 0.0f;
      rolled[i] += rolls;
      // Checks both directions: a roll must change the joint, and no roll must leave it
      // bit-identical.
      EXPECT_EQ(SameJoints(noRoll.joints.data(), roll.joints.data(), 86 + i, 1), !rolls);
      // The X row and the position agree, the Y and Z rows turn.
      const S_FLOAT_MATRIX44 a = BlockMatrix(roll.block->floats, kConstraintResultsFloat + 16 * i);
      const S_FLOAT_MATRIX44 b = BlockMatrix(noRoll.block->floats, kConstraintResultsFloat + 16 * i);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(a.m[0][c], b.m[0][c], 1e-5f);
        EXPECT_NEAR(a.m[3][c], b.m[3][c], 1e-5f);
      }
    }
  }
  // The seeds reach both blended swings.
  EXPECT_GT(rolled[0], 0);
  // Without these counts the test could pass with no seed ever rolling a driver, proving nothing
  // about the gains.
  EXPECT_GT(rolled[1], 0);
}

// ---- Masks ------------------------------------------------------------------

// Each entry runs on a skeleton of exactly its mask's length (the sanitizer
// build catches a read past it) and writes joints 62-87 only.
TEST(RigSecondShare, RunsOnSkeletonsOfItsMaskLength) {
  for (const RigSecondShareRow& row : RigSecondShareTable) {
    SCOPED_TRACE(row.entry);
    const Rig rig = MakeRig(50 + row.entry, row.instance.jointCount);
    const Outcome got = Evaluate(row.entry, rig);
    ASSERT_EQ(got.joints.size(), row.instance.jointCount);
    EXPECT_TRUE(SameJoints(got.joints.data(), rig.joints.data(), 0, kRigFirstSecondaryJoint));
    EXPECT_TRUE(SameJoints(got.joints.data(), rig.joints.data(), 88, row.instance.jointCount - 88));
    for (u32 j = kRigFirstSecondaryJoint; j < 88; ++j) {
      EXPECT_TRUE(Finite(got.joints[j])) << j;
      // A joint left at its input pose would mean the fallback or a missed write, so each one must
      // have moved.
      EXPECT_FALSE(SameJoints(got.joints.data(), rig.joints.data(), j, 1)) << j;
    }
    // Only the staging floats of the block copy change.
    const auto* original = reinterpret_cast<const f32*>(rig.block.data());
    const u32 floats = static_cast<u32>(rig.block.size() / 4);
    // The three ranges are the complement of the staging areas 4-259 and 804-963. The middle one
    // holds 804 − 260 = 544 floats, and the last runs to the end of the block.
    EXPECT_TRUE(SameFloats(got.block->floats, original, 0, 4));
    EXPECT_TRUE(SameFloats(got.block->floats, original, 260, 804 - 260));
    EXPECT_TRUE(SameFloats(got.block->floats, original, 964, floats - 964));
  }
}

// ---- Results the scatter cannot take --------------------------------------------

TEST(RigSecondShare, NonFiniteResultsKeepTheAnimatedPose) {
  const f32 nan = std::nanf("");
  const f32 inf = INFINITY;
  struct Case {
    const char* name;
    u32 firstFloat, count;
    f32 value;
    std::vector<u32> broken;  // joints whose results the scatter cannot take
  };
  // R0's scale reaches the offset frames built as S0·R and every swing.
  std::vector<u32> scaled = {62, 66, 67, 71};
  for (u32 j = 72; j < 88; ++j) scaled.push_back(j);
  // Each case overwrites a run of floats. The rig matrices start at float 388 with 16 floats each,
  // so 388 + 16 · 22 = 740 is matrix 22; 356 + 12 is row 3 of the first matrix at 356. Zeros make
  // a matrix that has no inverse, whereas the other cases feed NaN or infinity straight in.
  const Case cases[] = {
      {"NaN angle weights of step 2's first items", 1060, 3, nan, {62, 67}},
      {"infinite target point of the first pair item", 356 + 12, 3, inf, {86}},
      {"NaN rig scale", 388, 12, nan, scaled},
      {"singular aim-pair offset frame", 388 + 16 * 22, 16, 0.0f, {72}},
  };
  for (i32 entry : {0, 63, 66, 69}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << entry << " " << c.name);
      Rig rig = MakeRig(60);
      for (u32 f = 0; f < c.count; ++f) SetFloat(&rig.block, c.firstFloat + f, c.value);
      const Outcome got = Evaluate(entry, rig);
      // The same seed without the broken floats, so a joint outside the list can be compared with
      // its normal result.
      const Outcome sound = Evaluate(entry, MakeRig(60));
      // Compared in model space because a kept pose is still the gathered matrix scattered back
      // into a record, which need not reproduce the original bits.
      const std::vector<S_FLOAT_MATRIX44> before = Gathered(rig.joints, 88);
      const std::vector<S_FLOAT_MATRIX44> after = Gathered(got.joints, 88);
      const std::vector<S_FLOAT_MATRIX44> usual = Gathered(sound.joints, 88);
      for (u32 j = kRigFirstSecondaryJoint; j < 88; ++j) {
        SCOPED_TRACE(j);
        ASSERT_TRUE(Finite(got.joints[j]));
        // Broken results keep the animated pose, the others are the usual ones.
        const bool broken = std::find(c.broken.begin(), c.broken.end(), j) != c.broken.end();
        ExpectNear(after[j], broken ? before[j] : usual[j], 1e-4f, broken ? "kept" : "usual", static_cast<int>(j));
      }
    }
  }
}

}  // namespace rig_network2_test
