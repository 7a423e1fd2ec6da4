// The model set's reset, rig binding, fades, view-pass flags, second-list
// mask and per-part settings; the part model's attachment slots.
#include "game/battle/model/chara_model_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/cloth/cloth_test_support.h"
#include "game/battle/model/chara_model.h"

namespace {

// Each field is dirtied before Reset, so an expected default shows that Reset wrote it. The fade A
// request is the exception and has to come through unchanged, while the fade B request is dropped.
TEST(CharaModelSetTest, ResetKeepsFadeARequestsAndSetsTheFlagWord) {
  CCharaModelSet set;
  EXPECT_EQ(set.parity, &set.localParity);
  EXPECT_EQ(set.frameBlockSwitch, 1);
  EXPECT_EQ(set.firstDrawnPart, 1u);
  set.flags = 0x8402 | kModelSetNoUpdate | (1u << 20);
  set.fadeAIn[0] = 1;
  set.fadeBOut[1] = 1;
  set.blocks[1].state = 0xFFFF;
  set.blocks[0].bias = 3.0f;
  set.layerMask = 0;
  set.Reset();
  // The expected word has bits 0, 2, 3, 11, 13 and 14 set. Bits 1, 10 and 15 of the starting value
  // are gone, but bit 20, which no flag names, is kept: Reset edits the word instead of
  // overwriting it.
  EXPECT_EQ(set.flags, 0x400Du | 0x2000u | 0x800u | (1u << 20));
  EXPECT_EQ(set.fadeAIn[0], 1) << "fade A requests survive a reset";
  EXPECT_EQ(set.fadeBOut[1], 0);
  EXPECT_EQ(set.blocks[1].state, 0u);
  EXPECT_EQ(set.blocks[0].bias, 0.0f);
  EXPECT_EQ(set.blocks[1].colour[1].w, 1.0f);
  EXPECT_EQ(set.layerMask, ~0u);
  EXPECT_EQ(set.fadeA[1], 1.0f);
}

TEST(CharaModelSetTest, RigIsKeptUntilReleased) {
  struct Counted : orgl::CResource {
    // The resources live on the stack, so Destroy only counts and must not free anything.
    void Destroy() override { ++destroyed; }
    int destroyed = 0;
  };
  Counted first, second;
  // The test holds one reference of its own on each resource. That makes 2 the count while the set
  // holds it, and ReleaseRig cannot bring it to zero.
  orgl::AddResourceRef(&first);
  orgl::AddResourceRef(&second);
  // These addresses point at nothing. They serve only for comparison, so SetRig and ReleaseRig
  // must store or clear the evaluator without calling it.
  auto* a = reinterpret_cast<EvaluateSupportJointRig*>(0x10);
  auto* b = reinterpret_cast<EvaluateSupportJointRig*>(0x20);
  CCharaModelSet set;
  EXPECT_EQ(set.SetRig(a, &first), 1u);
  // While a rig is bound, a second SetRig returns 0, keeps the first evaluator and takes no
  // reference on the refused resource, whose count stays at 1.
  EXPECT_EQ(set.SetRig(b, &second), 0u);
  EXPECT_EQ(set.rig, a);
  EXPECT_EQ(orgl::ReadResourceRefCount(&first), 2u);
  EXPECT_EQ(orgl::ReadResourceRefCount(&second), 1u);
  set.ReleaseRig();
  EXPECT_EQ(set.rig, nullptr);
  EXPECT_EQ(orgl::ReadResourceRefCount(&first), 1u);
  EXPECT_EQ(set.SetRig(b, &second), 1u);
  set.ReleaseRig();
  EXPECT_EQ(orgl::ReleaseResourceRef(&first), 0u);
  EXPECT_EQ(orgl::ReleaseResourceRef(&second), 0u);
  EXPECT_EQ(first.destroyed + second.destroyed, 2);
}

TEST(CharaModelSetTest, FadesRampAndClearTheirRequests) {
  CCharaModelSet set;
  set.Reset();
  // Reset raises this bit, so it has to be cleared to show a fade-in request waiting.
  set.flags &= ~kModelSetFadeARises;
  set.fadeA[0] = 0.0f;
  set.fadeAIn[0] = 1;
  set.UpdateFadeA(0, 2.0f, 0.25f);
  EXPECT_EQ(set.fadeA[0], 0.0f) << "fade-in waits for flags bit 14";
  EXPECT_EQ(set.fadeAIn[0], 1);
  set.flags |= kModelSetFadeARises;
  set.UpdateFadeA(0, 2.0f, 0.25f);
  EXPECT_EQ(set.fadeA[0], 0.5f);
  // 0.5 + 2.0 * 0.5 would be 1.5; the fade stops at 1 and reaching the end clears the request.
  set.UpdateFadeA(0, 2.0f, 0.5f);
  EXPECT_EQ(set.fadeA[0], 1.0f);
  EXPECT_EQ(set.fadeAIn[0], 0);

  // Forced out: falls to 0 and drops a fade-in request.
  set.flags |= kModelSetForceFadeOut;
  set.fadeAIn[0] = 1;
  // The rise bit is still set here along with the request, and the forced fade-out wins over both:
  // 1.0 - 8.0 * 0.1 = 0.2. The next equal step would go below zero and ends at 0.
  set.UpdateFadeA(0, 8.0f, 0.1f);
  EXPECT_NEAR(set.fadeA[0], 0.2f, 1e-6f);
  EXPECT_EQ(set.fadeAIn[0], 0);
  set.UpdateFadeA(0, 8.0f, 0.1f);
  EXPECT_EQ(set.fadeA[0], 0.0f);
  EXPECT_EQ(set.fadeA[1], 1.0f) << "views fade on their own";

  set.fadeBLock[1] = 0.05f;
  set.fadeBOut[1] = 1;
  // One step is 4.0 * 0.1 = 0.4. The lock value of 0.05 is smaller than that and ends at 0, while
  // fadeB falls by the whole step in the same call, from 1.0 to 0.6.
  set.UpdateFadeB(1, 4.0f, 0.1f);
  EXPECT_EQ(set.fadeBLock[1], 0.0f);
  EXPECT_NEAR(set.fadeB[1], 0.6f, 1e-6f);
  set.UpdateFadeB(1, 4.0f, 0.5f);
  EXPECT_EQ(set.fadeB[1], 0.0f);
  EXPECT_EQ(set.fadeBOut[1], 0);
  set.fadeBIn[1] = 1;
  set.UpdateFadeB(1, 4.0f, 1.0f);
  EXPECT_EQ(set.fadeB[1], 1.0f);
  EXPECT_EQ(set.fadeBIn[1], 0);
}

TEST(CharaModelSetTest, ViewPassFlagsWriteBothBlocksAndReadTheDrawSide) {
  CCharaModelSet set;
  u32 shared = 1;
  // The set reads parity through the pointer on every call, so changing this variable swaps the
  // update and draw sides without touching the set.
  set.parity = &shared;
  set.SetStateFlag(true, 1);
  EXPECT_EQ(set.blocks[0].state, ViewPass(1));
  EXPECT_EQ(set.blocks[1].state, ViewPass(1));
  set.blocks[1].state = 0;  // the update side of parity 1
  EXPECT_NE(set.TestStateFlag(1), 0u) << "the draw side is the complement's block";
  // With parity 0 the draw side becomes block 1, whose state was cleared above. Block 0 still
  // holds the bit until SetStateFlag(false) clears both.
  shared = 0;
  EXPECT_EQ(set.TestStateFlag(1), 0u);
  set.SetStateFlag(false, 1);
  EXPECT_EQ(set.blocks[0].state | set.blocks[1].state, 0u);
}

TEST(CharaModelSetTest, PartSettingsSkipMissingPartsAndHonourTheLock) {
  CCharaModelSet set;
  CGameCharaModel body, arm, head;
  set.parts[0] = &body;
  set.parts[1] = &arm;
  set.parts[3] = &head;
  // The count covers the empty slot 2, so every loop over the parts has to step over a null in the
  // middle.
  set.partCount = 4;
  arm.lockFlags = CGameCharaModel::kLockRmIndex;
  set.SetRmIndexAll(7);
  EXPECT_EQ(body.rmIndex, 7);
  EXPECT_EQ(arm.rmIndex, 0) << "a locked rmIndex stays";
  EXPECT_EQ(head.rmIndex, 7);
  // SetTintIndexAll leaves the saved index alone, so the restore gives the head 2 and the arm,
  // whose saved index was never set, 0.
  head.savedTintIndex = 2;
  set.SetTintIndexAll(5);
  EXPECT_EQ(arm.tintIndex, 5);
  set.RestoreTintIndexAll();
  EXPECT_EQ(head.tintIndex, 2);
  EXPECT_EQ(arm.tintIndex, 0);
  set.SetColourPairAll(3);
  EXPECT_EQ(body.colourPair, 3);
  set.ClearColourPairAll();
  EXPECT_EQ(head.colourPair, 0);
  set.SetPartFactor(2, 0.5f);  // missing: nothing
  set.SetPartFactor(3, 0.5f);
  EXPECT_EQ(head.partFactor, 0.5f);
  set.basePartKeys[3] = 9;
  set.RefreshPartKeys();
  EXPECT_EQ(set.partKeys[3], 9);

  orgl::S_FLOAT_VECTOR4 p{};
  EXPECT_FALSE(set.GetJointPosition(&p, 0));
  orgl::S_FLOAT_MATRIX44 joints[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  // Row 3 of a joint matrix is its translation, so column 1 comes back as y.
  joints[1].m[3][1] = 4.0f;
  set.poseView.jointMatrices = joints;
  ASSERT_TRUE(set.GetJointPosition(&p, 1));
  EXPECT_EQ(p.y, 4.0f);

  // Second instances without a model or model data drop out of the mask.
  set.secondCount = 3;
  set.second[0] = &arm;
  // 0xF >> 1 leaves bits 0 to 2. Bit 0 goes because the arm has no model data and so no secondary
  // levels, bits 1 and 2 because their slots are null.
  EXPECT_EQ(set.FilterSecondListMask(0xF), 0u);
}

TEST(CharaModelSetTest, SortByDepthIsStableAndKeepsTheListEnds) {
  struct Case {
    std::vector<f32> depths;
    std::vector<int> order;  // indices into depths, nearest first
  };
  const Case cases[] = {
      {{5, 1, 3}, {1, 2, 0}},
      {{2, 2, 1, 2}, {2, 0, 1, 3}},  // equal keys keep their order
      {{1, 2, 3}, {0, 1, 2}},
      {{3, 2, 1}, {2, 1, 0}},
      {{7}, {0}},
      {{3, 1, 3, 0, 1}, {3, 1, 4, 0, 2}},
      // A key that compares false both ways stops every move past it.
      {{2, std::numeric_limits<f32>::quiet_NaN(), 1}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // Sized once and never grown: the list links point into this storage, and a model set cannot
    // be copied.
    std::vector<CCharaModelSet> sets(c.depths.size());
    SCharaModelSetList list;
    for (size_t i = 0; i < sets.size(); ++i) {
      CCharaModelSet& s = sets[i];
      // The sort key is depth less bias, so the added 10 cancels out. Only this block and view
      // receive depths; reading any other would see equal keys and leave the list unsorted.
      s.blocks[1].depth[1] = c.depths[i] + 10.0f;  // the draw side with parity 0
      s.blocks[1].bias = 10.0f;
      s.listPrev = list.tail;
      if (list.tail) list.tail->listNext = &s;
      else list.head = &s;
      list.tail = &s;
    }
    CCharaModelSet::SortByDepth(&list, 1);
    std::vector<int> order;
    const CCharaModelSet* last = nullptr;
    for (const CCharaModelSet* s = list.head; s; s = s->listNext) {
      // The back links are checked along with the forward ones, since moving a set has to repair
      // both directions as well as head and tail.
      EXPECT_EQ(s->listPrev, last);
      last = s;
      order.push_back(static_cast<int>(s - sets.data()));
    }
    EXPECT_EQ(list.tail, last);
    EXPECT_EQ(order, c.order);
  }
}

TEST(CharaModelTest, AttachmentSlotsReadTheSetsJointMatrices) {
  CGameCharaModel model;
  orgl::S_FLOAT_MATRIX44 out = orgl::kIdentityMatrix;
  const orgl::S_FLOAT_MATRIX44 in = orgl::kIdentityMatrix;
  EXPECT_EQ(model.MultiplyByAttachMatrix(0, &out, &in), nullptr);
  EXPECT_EQ(model.GetMatrixPointer(0), nullptr);

  orgl::S_FLOAT_MATRIX44 joints[3] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  joints[2].m[0][0] = 2.0f;
  joints[2].m[3][0] = 6.0f;
  model.jointMatrices = joints;
  // The parent-bone bit must be masked off before indexing, so both values name joint 2.
  for (const u32 index : {2u, 2u | orgl::kParentBoneBit}) {
    EXPECT_EQ(model.GetMatrixPointer(index), &joints[2]);
    model.GetAttachMatrix(index, &out);
    EXPECT_EQ(out.m[3][0], 6.0f);
    model.GetAttachMatrix2(index, &out);
    // GetAttachMatrix2 gives the inverse: scale 2 becomes 0.5, and translation 6 becomes -6 * 0.5
    // = -3.
    EXPECT_FLOAT_EQ(out.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out.m[3][0], -3.0f);
    orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
    m.m[3][1] = 1.0f;
    ASSERT_EQ(model.MultiplyByAttachMatrix(index, &out, &m), &out);
    EXPECT_EQ(out.m[3][0], 6.0f);
    EXPECT_EQ(out.m[3][1], 1.0f);
  }
  // A body model (no parent skeleton) gives the identity for every joint.
  for (const u32 joint : {0u, 5u, 200u}) {
    // Spoils the matrix left by the previous pass, so the identity has to be written by the call.
    // Joints 5 and 200 lie beyond the three matrices above and must not be looked up there.
    out.m[1][2] = 9.0f;
    model.GetBoneWorldMatrix(joint, &out);
    EXPECT_TRUE(MatrixEquals(&out, &orgl::kIdentityMatrix)) << joint;
  }
}

TEST(CharaModelTest, VerletParametersOverrideAndRestore) {
  orgl::test::CTestSystem system;
  ::test::CTestPose pose;
  auto grid = ::test::MakeGrid(3, 3, 1.0f);
  // Set before the cloth set is created from the record, so these are the values that the restore
  // has to bring back.
  grid->Params().iterations = 4;
  grid->Params().settleTime = 2.0f;
  grid->Params().gravityScale = 0.75f;
  orgl::CClothObjectSet* set =
      orgl::CClothObjectSet::CreateFromVerletRecords(nullptr, &pose, nullptr, &grid->Record(), 1, 0, 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetVerletCount(), 1u);
  const orgl::CVerletClothObject* v = set->GetVerlet(0);
  ASSERT_NE(v, nullptr);

  // 0x101 differs from its low byte, 1, which is what the iteration count takes.
  OverrideCharaClothParams(set, 0.5f, 1.0f / 60.0f, 0x101);
  EXPECT_EQ(v->GetParams().settleTime, 0.5f);
  EXPECT_EQ(v->GetParams().settleStep, 1.0f / 60.0f);
  EXPECT_EQ(v->GetParams().iterations, 1) << "the low byte of the word";
  EXPECT_EQ(v->GetParams().gravityScale, 0.75f) << "the rest of the block stays";
  RestoreCharaClothParams(set);
  EXPECT_EQ(v->GetParams().settleTime, 2.0f);
  EXPECT_EQ(v->GetParams().iterations, 4);

  // No set, or one without Verlet cloth: nothing to do.
  OverrideCharaClothParams(nullptr, 1.0f, 1.0f, 1);
  RestoreCharaClothParams(nullptr);
  orgl::CClothObjectSet::Destroy(set);
}

TEST(CharaModelTest, ClothDoubleBufferSwitch) {
  EXPECT_EQ(GetClothDoubleBuffered(), 1u);
  SetClothDoubleBuffered(0);
  EXPECT_EQ(GetClothDoubleBuffered(), 0u);
  // The switch is shared state outside any object, so it is put back to 1 for whatever runs next.
  ResetClothDoubleBuffered();
  EXPECT_EQ(GetClothDoubleBuffered(), 1u);
}

}  // namespace
