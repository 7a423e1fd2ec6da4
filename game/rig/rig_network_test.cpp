/*
 * Checks the table of entries 2-62 and the network those rows run. Table tests compare rows, mask
 * lengths and weight records with expected values; network tests evaluate seeded rigs and compare
 * joint records or staged block matrices with a reference, with a direct node call or with another
 * run. Entry 2 stands in for the kNode rows and entry 5 for the kAlt rows, and one test shows that
 * the remaining entries agree with their representative, which is what lets the others use so few.
 */
#include "game/rig/rig_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/rig/rig_constraint.h"
#include "game/rig/rig_joints.h"
#include "game/rig/rig_network2.h"
#include "game/rig/rig_param.h"
#include "game/rig/rig_test_reference.h"
#include "game/rig/rig_test_support.h"

namespace rig_network_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr u32 kSkeletonJoints = 133;  // enough for every mask
constexpr u32 kEulerResultsFloat = 804;
constexpr u32 kConstraintResultsFloat = 4;

using rig_test::Evaluate;
using rig_test::Finite;
using rig_test::Outcome;
using rig_test::Rig;
using rig_test::SameFloats;
using rig_test::SameJoints;
using rig_test::SetFloat;

Rig MakeRig(u32 seed) { return rig_test::MakeRig(seed, kSkeletonJoints); }

// ---- Instance table ---------------------------------------------------------

TEST(RigInstances, RowsMatchTheEntries) {
  // Entries absent from alt are expected to be kNode, and entries absent from masks to have length
  // 118. A new row that differs must be added to these lists as well.
  const std::vector<i32> alt = {5, 9, 15, 19, 23, 25, 29, 33, 34, 39, 42, 44, 45, 46, 52, 54};
  const std::vector<std::pair<std::vector<i32>, u16>> masks = {
      {{7}, 133}, {{8}, 127}, {{10, 11}, 123}, {{3, 20, 41}, 121}, {{14, 55}, 126}, {{56}, 124},
      {{21, 31, 53, 57, 59}, 122}};
  for (i32 entry = 0; entry < static_cast<i32>(kRigEvaluatorCount); ++entry) {
    SCOPED_TRACE(entry);
    const RigInstance* row = FindRigInstance(entry);
    if (entry < 2 || entry > 62) {
      EXPECT_EQ(row, nullptr);
      EXPECT_NE(GetSupportJointRig(entry), nullptr);  // the second share
      EXPECT_EQ(GetSupportJointRig(entry), RigSecondShareEvaluator(entry));
      continue;
    }
    ASSERT_NE(row, nullptr);
    const bool isAlt = std::find(alt.begin(), alt.end(), entry) != alt.end();
    EXPECT_EQ(row->variant, isAlt ? RigConstraintVariant::kAlt : RigConstraintVariant::kNode);
    EXPECT_EQ(row->pattern, isAlt ? RigWeightsPattern::kAlt : RigWeightsPattern::kUsual);
    u16 length = 118;
    for (const auto& [entries, n] : masks)
      if (std::find(entries.begin(), entries.end(), entry) != entries.end()) length = n;
    EXPECT_EQ(row->jointCount, length);
    EXPECT_EQ(RigEvaluatorTable[entry].jointCount, length);
    EXPECT_NE(GetSupportJointRig(entry), nullptr);
    EXPECT_EQ(GetSupportJointRig(entry), RigNetworkEvaluator(entry));
    u32 ones = 0;
    for (u32 j = 0; j < row->jointCount; ++j) {
      ASSERT_LE(row->mask[j], 1) << j;
      ones += row->mask[j];
      EXPECT_EQ(row->mask[j] == 1, j <= 6 || (j >= 9 && j <= 20) || (j >= 61 && j <= 87)) << j;
    }
    EXPECT_EQ(ones, 46u);
  }
  // Nine tables of the listed lengths.
  EXPECT_EQ(RigJointMaskA.size(), 120u);
  EXPECT_EQ(RigJointMaskB.size(), 133u);
  EXPECT_EQ(RigJointMaskC.size(), 127u);
  EXPECT_EQ(RigJointMaskD.size(), 123u);
  EXPECT_EQ(RigJointMaskE.size(), 121u);
  EXPECT_EQ(RigJointMaskF.size(), 118u);
  EXPECT_EQ(RigJointMaskG.size(), 126u);
  EXPECT_EQ(RigJointMaskH.size(), 124u);
  EXPECT_EQ(RigJointMaskI.size(), 122u);
}

TEST(RigInstances, WeightsPatterns) {
  f32 w[14];
  // 0.25 is exact in binary, so h can be compared by bytes. It lands in slots 8 and 11 for each
  // pattern; kAlt adds slots 2-7.
  RigFillConstraintWeights(RigWeightsPattern::kUsual, 0.25f, w);
  const f32 usual[14] = {0.4f, 0.3f, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0.25f, 0, 0};
  EXPECT_EQ(std::memcmp(w, usual, sizeof w), 0);
  RigFillConstraintWeights(RigWeightsPattern::kAlt, 0.25f, w);
  const f32 alt[14] = {0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0.25f, 0, 0};
  EXPECT_EQ(std::memcmp(w, alt, sizeof w), 0);
  // w still holds the kAlt record, so this call must also clear slots 2-7; a fill that wrote just
  // its non-zero slots would fail here.
  RigFillConstraintWeights(RigWeightsPattern::kNoRoll, 0.25f, w);
  const f32 noRoll[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0.25f, 0, 0};
  EXPECT_EQ(std::memcmp(w, noRoll, sizeof w), 0);
}

// ---- Families ---------------------------------------------------------------

TEST(RigNetwork, EntriesOfOneVariantAgreeWhateverTheirMask) {
  // The heap outlives the resources made from it: each one is released inside the loop.
  rig_test::CRigTestHeap heap;
  for (u32 seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    Rig rig = MakeRig(seed);
    // The last rig's block is noise: results the nodes cannot form fall back.
    const bool noise = seed == 4;
    if (noise) rig.block = talv::fixtures::BuildRigParamBlock(talv::fixtures::kRigBlockUsedSize, seed);
    CRigParamResource* resource =
        CRigParamResource::Create(rig.block.data(), static_cast<u32>(rig.block.size()), heap.Get());
    ASSERT_NE(resource, nullptr);
    const Outcome node = Evaluate(2, rig);
    const Outcome alt = Evaluate(5, rig);
    for (const Outcome* o : {&node, &alt}) {
      EXPECT_TRUE(SameJoints(o->joints.data(), rig.joints.data(), 0, 62));
      EXPECT_TRUE(SameJoints(o->joints.data(), rig.joints.data(), 88, kSkeletonJoints - 88));
      for (u32 j = 62; j < 88; ++j) {
        EXPECT_TRUE(Finite(o->joints[j])) << j;
        // With the noise block a joint may fall back to its input pose, so a change is demanded
        // only for plausible blocks.
        if (!noise) {
          EXPECT_FALSE(SameJoints(o->joints.data(), rig.joints.data(), j, 1)) << j;
        }
      }
    }
    for (i32 entry = kRigNetworkFirstEntry; entry <= kRigNetworkLastEntry; ++entry) {
      SCOPED_TRACE(entry);
      const Outcome& family = FindRigInstance(entry)->variant == RigConstraintVariant::kAlt ? alt : node;
      // Each entry runs twice: through the resource, which checks the joints, and directly, which
      // exposes the block copy for comparison.
      std::vector<JointPoseRecord> joints = rig.joints;
      RunSupportJointRig(GetSupportJointRig(entry), *resource, joints.data());
      EXPECT_TRUE(SameJoints(joints.data(), family.joints.data(), 0, kSkeletonJoints));
      const Outcome again = Evaluate(entry, rig);
      EXPECT_TRUE(SameFloats(again.block->floats, family.block->floats, 0, kRigBlockCopySize / 4));
    }
    // The block resource is only ever copied.
    EXPECT_EQ(std::memcmp(resource->GetData(), rig.block.data(), rig.block.size()), 0);
    orgl::ReleaseOwnedResource(resource);

    // The variants share everything up to the constraint node.
    const Outcome e27 = Evaluate(27, rig), e29 = Evaluate(29, rig);
    // Joints 62-73 take the ten Euler matrices and constraint matrices 14 and 15, none of which
    // depends on the variant. The last check makes sure the other fourteen do differ, or the two
    // variants could be one.
    EXPECT_TRUE(SameJoints(e27.joints.data(), e29.joints.data(), 62, 12));
    EXPECT_TRUE(SameFloats(e27.block->floats, e29.block->floats, kEulerResultsFloat, 160));
    EXPECT_TRUE(SameFloats(e27.block->floats, e29.block->floats, kConstraintResultsFloat + 14 * 16, 32));
    EXPECT_FALSE(SameFloats(e27.block->floats, e29.block->floats, kConstraintResultsFloat, 14 * 16));
  }
}

// ---- Reference --------------------------------------------------------------

void ExpectNear(const S_FLOAT_MATRIX44& got, const S_FLOAT_MATRIX44& want, f32 tolerance, const char* what,
                int index) {
  // The tolerance scales with the wanted value but never drops below the plain figure: at 1e-5, a
  // wanted 200 allows 2e-3 and a wanted 0.1 allows 1e-5.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const f32 g = got.m[r][c], w = want.m[r][c];
      EXPECT_NEAR(g, w, tolerance * std::fmax(1.0f, std::fabs(w))) << what << " " << index << " [" << r << "][" << c << "]";
    }
}

S_FLOAT_MATRIX44 BlockMatrix(const f32* block, u32 firstFloat) {
  S_FLOAT_MATRIX44 m;
  std::memcpy(&m, block + firstFloat, sizeof m);
  return m;
}

// Model-space matrices of joints 0 to count − 1 (those the masks select), by
// the kit's gather as the evaluators make it.
std::vector<S_FLOAT_MATRIX44> Gathered(const std::vector<JointPoseRecord>& joints, i32 count = 21) {
  // RigBeginScratch must come first, as the gather is given no scratch of its own. count may not
  // exceed 118, the length of the mask used here.
  auto scratch = std::make_unique<rig_test::RigScratchBuffer>();
  RigBeginScratch(scratch->bytes, kRigScratchSize);
  std::vector<S_FLOAT_MATRIX44> out(count);
  EXPECT_TRUE(RigGatherJoints(count, reinterpret_cast<S_FLOAT_VECTOR4*>(out.data()), 0, joints.data(), 0,
                              RigJointMaskF.data()));
  return out;
}
std::vector<S_FLOAT_MATRIX44> Gathered(const Rig& rig) { return Gathered(rig.joints); }

// Stops at the staged matrices; placing them on joints is outside what it checks. The block is
// copied to floats because the rig keeps it as bytes.
void ExpectMatchesReference(const Rig& rig, i32 entry, rig_test::RefVariant variant) {
  const Outcome got = Evaluate(entry, rig);
  rig_test::RefResults want;
  const std::vector<S_FLOAT_MATRIX44> gathered = Gathered(rig);
  std::vector<f32> block(rig.block.size() / 4);
  std::memcpy(block.data(), rig.block.data(), rig.block.size());
  rig_test::ReferenceEvaluate(gathered.data(), block.data(), variant, &want);
  for (int i = 0; i < 10; ++i) ExpectNear(BlockMatrix(got.block->floats, kEulerResultsFloat + 16 * i), want.euler[i], 1e-5f, "euler", i);
  for (int i = 0; i < 16; ++i)
    ExpectNear(BlockMatrix(got.block->floats, kConstraintResultsFloat + 16 * i), want.constraint[i], 1e-5f, "constraint",
               i);
}

TEST(RigNetwork, MatchesThePlainReference) {
  for (u32 seed = 100; seed < 120; ++seed) {
    SCOPED_TRACE(seed);
    const Rig rig = MakeRig(seed);
    ExpectMatchesReference(rig, 2, rig_test::RefVariant::kNode);
    ExpectMatchesReference(rig, 5, rig_test::RefVariant::kAlt);
  }
}

// ---- Network properties -----------------------------------------------------

TEST(RigNetwork, ZeroAngleSettingsFollowTheBaseJointsRigidly) {
  Rig rig = MakeRig(7);
  // With floats 1060-1075 at zero, the driven turns and slides vanish and each Euler matrix
  // reduces to a product of constant frames and one unscaled joint, which can be written out by
  // hand.
  for (u32 f = 1060; f < 1076; ++f) SetFloat(&rig.block, f, 0.0f);
  const Outcome got = Evaluate(2, rig);
  const std::vector<S_FLOAT_MATRIX44> j = Gathered(rig);
  std::vector<f32> b(rig.block.size() / 4);
  std::memcpy(b.data(), rig.block.data(), rig.block.size());
  using rig_test::RefMul;
  using rig_test::RefReference;
  using rig_test::RefUnscaled;
  S_FLOAT_MATRIX44 s0 = rig_test::RefIdentity();
  const S_FLOAT_MATRIX44 r0 = RefReference(b.data(), 0);
  // S0 is a diagonal matrix of R0's row lengths; a row (0, 2, 0) gives 2 on the diagonal.
  for (int r = 0; r < 3; ++r)
    s0.m[r][r] = std::sqrt(r0.m[r][0] * r0.m[r][0] + r0.m[r][1] * r0.m[r][1] + r0.m[r][2] * r0.m[r][2]);
  // Items 0, 1, 6 and 7 have no leading frame and take S0 in the middle one; the other six use a
  // second reference matrix in front and no scale.
  const S_FLOAT_MATRIX44 I = rig_test::RefIdentity();
  // (A, C, D) of euler-weight items 0-5, then euler-slide items 0-3.
  const S_FLOAT_MATRIX44 rigid[10] = {
      RefMul(RefMul(I, RefMul(s0, RefReference(b.data(), 1))), RefUnscaled(j[13])),
      RefMul(RefMul(I, RefMul(s0, RefReference(b.data(), 2))), RefUnscaled(j[14])),
      RefMul(RefMul(RefReference(b.data(), 5), RefReference(b.data(), 3)), RefUnscaled(j[15])),
      RefMul(RefMul(RefReference(b.data(), 6), RefReference(b.data(), 4)), RefUnscaled(j[16])),
      RefMul(RefMul(RefReference(b.data(), 15), RefReference(b.data(), 13)), RefUnscaled(j[17])),
      RefMul(RefMul(RefReference(b.data(), 16), RefReference(b.data(), 14)), RefUnscaled(j[18])),
      RefMul(RefMul(I, RefMul(s0, RefReference(b.data(), 7))), RefUnscaled(j[2])),
      RefMul(RefMul(I, RefMul(s0, RefReference(b.data(), 8))), RefUnscaled(j[2])),
      RefMul(RefMul(RefReference(b.data(), 11), RefReference(b.data(), 9)), RefUnscaled(j[3])),
      RefMul(RefMul(RefReference(b.data(), 12), RefReference(b.data(), 10)), RefUnscaled(j[4])),
  };
  for (int i = 0; i < 10; ++i) ExpectNear(BlockMatrix(got.block->floats, kEulerResultsFloat + 16 * i), rigid[i], 1e-5f, "rigid", i);
}

TEST(RigNetwork, UnreadInputsChangeNothing) {
  const Rig rig = MakeRig(11);
  const Outcome base = Evaluate(12, rig);
  Rig changed = rig;
  // These are lane w of the four-float vectors from 1060 on (1060 + 3, then each fourth float),
  // plus floats 0-3 ahead of the constraint area. Float 1076 is left alone because the weights
  // read it.
  for (u32 f : {0u, 1u, 2u, 3u, 1063u, 1067u, 1071u, 1075u, 1079u, 1083u}) SetFloat(&changed.block, f, 7.5f);
  for (u32 f = 1085; f < 1092; ++f) SetFloat(&changed.block, f, -3.25f);
  // The staging areas are filled with huge values so that reading one before it is written would
  // show in the results.
  for (u32 f = 4; f < 260; ++f) SetFloat(&changed.block, f, 1e30f);  // ConstraintResults
  for (u32 f = 804; f < 964; ++f) SetFloat(&changed.block, f, -1e30f);  // EulerResults
  // Rows 0-2 and lane w of row 3 of the chain vectors.
  const std::pair<u32, u32> chains[] = {{260, 6}, {964, 6}, {356, 2}};
  for (const auto& [first, count] : chains)
    for (u32 m = 0; m < count; ++m) {
      // Of each 16-float matrix just floats 12-14, the xyz of row 3, stay as they were. For the
      // first chain matrix that is 272-274.
      for (u32 f = 0; f < 12; ++f) SetFloat(&changed.block, first + 16 * m + f, 42.0f);
      SetFloat(&changed.block, first + 16 * m + 15, 42.0f);
    }
  // R0's row 3 and lanes w.
  for (u32 f : {391u, 395u, 399u, 400u, 401u, 402u, 403u}) SetFloat(&changed.block, f, 9.0f);
  const Outcome other = Evaluate(12, changed);
  EXPECT_TRUE(SameJoints(other.joints.data(), base.joints.data(), 0, kSkeletonJoints));
  EXPECT_TRUE(SameFloats(other.block->floats, base.block->floats, kConstraintResultsFloat, 256));
  EXPECT_TRUE(SameFloats(other.block->floats, base.block->floats, kEulerResultsFloat, 160));
}

TEST(RigNetwork, UnitScaleRowsLeaveTheConstraintResultsUnscaled) {
  Rig rig = MakeRig(13);
  // R0 with axis rows of length exactly 1: S0 is the identity.
  const f32 r0[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
  // The rows form a quarter turn about Z, so the matrix is not the identity; only its row lengths
  // are 1.
  for (u32 f = 0; f < 12; ++f) SetFloat(&rig.block, 388 + f, r0[f]);
  const Outcome got = Evaluate(2, rig);

  std::vector<f32> b(rig.block.size() / 4);
  std::memcpy(b.data(), rig.block.data(), rig.block.size());
  const std::vector<S_FLOAT_MATRIX44> j = Gathered(rig);
  std::vector<S_FLOAT_MATRIX44> u(21);
  // Six joints the node reads; the other slots stay zero and must not be referenced by the
  // operands below.
  for (int k : {2, 3, 4, 10, 11, 12}) u[k] = rig_test::RefUnscaled(j[k]);
  std::vector<S_FLOAT_VECTOR4> offsets(14);
  const auto row3 = [&](u32 first, u32 m) {
    const f32* r = b.data() + first + 16 * m + 12;
    return S_FLOAT_VECTOR4{r[0], r[1], r[2], 0.0f};
  };
  // One offset per swing, packed in the order aim 0-5, side 6-11, blend 12-13, which the start
  // indices below rely on.
  for (u32 m = 0; m < 6; ++m) offsets[m] = row3(260, m);
  for (u32 m = 0; m < 6; ++m) offsets[6 + m] = row3(964, m);
  for (u32 m = 0; m < 2; ++m) offsets[12 + m] = row3(356, m);
  f32 weights[14];
  RigFillConstraintWeights(RigWeightsPattern::kUsual, b[1076], weights);
  std::vector<S_FLOAT_MATRIX44> cn(14);
  const auto* uv = reinterpret_cast<const S_FLOAT_VECTOR4*>(u.data());
  const auto* bv = reinterpret_cast<const S_FLOAT_VECTOR4*>(b.data());
  RigConstraintOperands o{};
  o.aimCount = o.sideCount = 6;
  o.blendCount = 2;
  o.results = reinterpret_cast<S_FLOAT_VECTOR4*>(cn.data());
  o.aimParent = o.aimOrigin = o.aimTarget = o.hub = o.sideDriver1 = o.sideDriver2 = uv;
  // Starts count four-float vectors, so a joint's matrix begins at 4 · joint: 40, 44 and 48 are
  // joints 10, 11 and 12, and 8, 12 and 16 are joints 2, 3 and 4.
  o.aimParentStart = 40;
  o.aimOriginStart = 44;
  o.aimTargetStart = 48;
  o.hubStart = 8;
  o.sideDriver1Start = 12;
  o.sideDriver2Start = 16;
  o.aimParentOffset = o.aimTargetOffset = o.aimPivot = o.sidePivot1 = o.sidePivot2 = bv;
  // 97 is 388 / 4, the vector index of R0. Matrix 17 therefore starts at vector 97 + 68 = 165,
  // which is float 660.
  o.aimParentOffsetStart = 97 + 4 * 17;
  o.aimTargetOffsetStart = 97 + 4 * 18;
  o.aimPivotStart = 97 + 4 * 19;
  o.sidePivot1Start = 97 + 4 * 20;
  o.sidePivot2Start = 97 + 4 * 21;
  o.aimOffsets = o.sideOffsets = o.blendOffsets = offsets.data();
  o.sideOffsetStart = 6;
  o.blendOffsetStart = 12;
  o.weights = weights;
  RigConstraintNode(o, 28.0f);
  // With S0 the identity, scaling changes no bit, so the staged matrices must equal the direct
  // node output exactly.
  EXPECT_EQ(std::memcmp(got.block->floats + kConstraintResultsFloat, cn.data(), 14 * sizeof(S_FLOAT_MATRIX44)), 0);
}

// Results the nodes cannot form keep the joint's animated pose.
TEST(RigNetwork, BrokenResultsKeepTheAnimatedPose) {
  struct Case {
    const char* name;
    u32 firstFloat, count;  // floats set to zero
    u32 firstJoint, lastJoint;  // joints whose results break
  };
  // Matrix 19 is the pivot shared by the six aim items, so zeroing it breaks joints 74-79
  // together; zeroing twelve floats of R0 breaks the sixteen constraint results, joints 72-87.
  const Case cases[] = {
      {"singular aim pivot", 388 + 16 * 19, 16, 74, 79},
      {"zero rig scale", 388, 12, 72, 87},
      {"singular euler-weight rest offsets", 388 + 16 * 1, 32, 62, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig = MakeRig(17);
    for (u32 f = 0; f < c.count; ++f) SetFloat(&rig.block, c.firstFloat + f, 0.0f);
    const Outcome got = Evaluate(2, rig);
    const std::vector<S_FLOAT_MATRIX44> before = Gathered(rig.joints, 88);
    const std::vector<S_FLOAT_MATRIX44> after = Gathered(got.joints, 88);
    for (u32 j = 62; j < 88; ++j) {
      SCOPED_TRACE(j);
      ASSERT_TRUE(Finite(got.joints[j]));
      // Joints outside the case's range are checked for finiteness alone. The match is within a
      // tolerance because the kept matrix is scattered back to a record and gathered again.
      if (j >= c.firstJoint && j <= c.lastJoint) ExpectNear(after[j], before[j], 1e-4f, "kept", static_cast<int>(j));
    }
  }
}

TEST(RigNetwork, ScratchTooSmallWritesNothing) {
  const Rig rig = MakeRig(19);
  std::vector<JointPoseRecord> joints = rig.joints;
  auto scratch = std::make_unique<rig_test::RigScratchBuffer>();
  auto block = std::make_unique<rig_test::RigBlockCopy>();
  std::memcpy(block->floats, rig.block.data(), rig.block.size());
  // The three runs share one joint array, so a write by any of them would show in the single
  // comparison after the loop.
  for (u64 size : {u64{4096}, u64{8192}, u64{10240}})  // gather, then the work arrays, fail
    GetSupportJointRig(2)(joints.data(), scratch->bytes, size, block->floats);
  EXPECT_TRUE(SameJoints(joints.data(), rig.joints.data(), 0, kSkeletonJoints));
}

}  // namespace rig_network_test
