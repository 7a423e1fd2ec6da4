#include "game/battle/character_frame_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_placement.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/unit_manager.h"
#include "game/rig/rig_param.h"

namespace {

// What each later step of a character saw of its step time, in order.
struct SSeen {
  u32 step;
  f32 ownStep;
};
std::map<const CCharacter*, std::vector<SSeen>>& FrameStepsSeen() {
  static std::map<const CCharacter*, std::vector<SSeen>> seen;
  return seen;
}
template <u32 kStep>
void RecordFrameStep(CCharacter* c, const SCharaStepContext&) {
  FrameStepsSeen()[c].push_back({kStep, c->m_ownStep});
}

class CharacterFrameSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameStepsSeen().clear();
    // Beside the built steps, these slots record who ran when.
    g_charaSteps[kCharaStepReactions] = &RecordFrameStep<kCharaStepReactions>;
    g_charaSteps[kCharaStepMovement] = &RecordFrameStep<kCharaStepMovement>;
    g_charaSteps[kCharaStepGround] = &RecordFrameStep<kCharaStepGround>;
    g_charaSteps[kCharaStepPostMove] = &RecordFrameStep<kCharaStepPostMove>;
    g_charaSteps[kCharaStepPose] = &RecordFrameStep<kCharaStepPose>;
    g_charaSteps[kCharaStepMotionHeight] = &RecordFrameStep<kCharaStepMotionHeight>;
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), 1, nullptr, 0, 0, 0}));
    for (u32 i = 0; i < kCharacters; ++i) {
      SCharacterSpawnParams params;
      CCharacter* c = g_pUnitManager->SpawnCharacter(30 + i, &params);
      ASSERT_NE(c, nullptr);
      m_sets[i].channels[0].motionIn = &m_motion;
      c->m_bodyVisual.modelSet = &m_sets[i];
      m_characters.push_back(c);
    }
  }
  void TearDown() override {
    DestroyBattleWorld();
    for (CharaStepFn& f : g_charaSteps) f = nullptr;
    FrameStepsSeen().clear();
  }

  static constexpr u32 kCharacters = 4;
  test::CBuiltCharacterSteps m_steps;
  test::CNoSetPieceHost m_setPieceHost;
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  SCharaMotion m_motion;
  std::array<CCharaModelSet, kCharacters> m_sets;
  std::vector<CCharacter*> m_characters;
};

TEST_F(CharacterFrameSteps, TheBuiltStepsFillTheirSlotsAndATestReplacesSingleOnes) {
  EXPECT_EQ(g_charaSteps[kCharaStepActions], &UpdateActions);
  EXPECT_EQ(g_charaSteps[kCharaStepMotion], &StepCharacterPose);
  EXPECT_EQ(g_charaSteps[kCharaStepReactions], &RecordFrameStep<kCharaStepReactions>);
  EXPECT_EQ(g_charaSteps[kCharaStepBodyCentre], &StepCharacterBodyCentre);
  EXPECT_EQ(g_charaSteps[kCharaStepMatrices], &StepCharacterVisibility);
}

TEST_F(CharacterFrameSteps, EveryLaterStepSeesTheStepTimeTheChoiceSet) {
  constexpr f32 kStep = 1.0f / 60.0f;
  CCharacter* skipped = m_characters[1];
  skipped->m_stateA |= kCharaStateASkipSteps;
  CCharacter* held = m_characters[2];
  held->m_stateA |= kCharaStateAMovementGate;
  held->m_stats.flags |= u64{1} << 29;
  for (CCharacter* c : m_characters) c->m_ownStep = -1.0f;  // the world's after-frame reset is not built

  g_pBattleWorld->UpdateCharacters(1.0f / 30.0f, kStep);

  const std::vector<u32> full{kCharaStepReactions, kCharaStepMovement, kCharaStepMotionHeight,
                              kCharaStepGround,    kCharaStepPostMove, kCharaStepPose};
  const std::vector<u32> noMovement{kCharaStepReactions, kCharaStepMotionHeight, kCharaStepGround,
                                    kCharaStepPostMove, kCharaStepPose};
  for (CCharacter* c : m_characters) {
    std::vector<u32> order;
    for (const SSeen& s : FrameStepsSeen()[c]) {
      order.push_back(s.step);
      EXPECT_FLOAT_EQ(s.ownStep, kStep) << "step " << s.step << " of character " << c->m_ordinal;
    }
    // Without workers every character runs inline, the held one without movement.
    EXPECT_EQ(order, c == held ? noMovement : full) << c->m_ordinal;
  }
  EXPECT_FLOAT_EQ(skipped->m_ownStep, kStep);  // the choice stops after the step time
}

TEST_F(CharacterFrameSteps, ThePlacementPassWritesTheWorldMatrixOfTheFramesParity) {
  EXPECT_EQ(g_charaSteps[kCharaStepPlacement], &StepCharacterPlacement);
  CCharacter* c = m_characters[0];
  c->m_groundPosition = {1.0f, 2.0f, 3.0f, 1.0f};
  c->m_position = {1.0f, 102.0f, 3.0f, 1.0f};
  c->m_modelScale = 1.0f;
  g_pBattleWorld->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);  // frame 1: parity 1
  // After the choice's ground contact and the movement, where the character stands.
  const orgl::S_FLOAT_MATRIX44& root = m_sets[0].blocks[1].root;
  EXPECT_EQ(root.m[3][0], c->m_groundPosition.x);
  EXPECT_EQ(root.m[3][1], c->m_groundPosition.y);
  EXPECT_EQ(root.m[3][2], c->m_groundPosition.z);
  EXPECT_EQ(root.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(root.m[2][2], c->m_facing.z);
  EXPECT_NE(root.m[2][2], 0.0f);
  EXPECT_EQ(m_sets[0].blocks[1].culling.m[3][1], c->m_position.y);
  EXPECT_EQ(m_sets[0].blocks[0].root.m[3][0], 0.0f);
}

TEST(CharacterFrameStepSlots, InstallFillsEveryBuiltStepAndLeavesTheUnbuiltEmpty) {
  InstallCharacterSteps();
  EXPECT_EQ(g_charaSteps[kCharaStepGround], &StepCharacterStageCollision);
  EXPECT_EQ(g_charaSteps[kCharaStepMotionHeight], &StepCharacterPoseAdjust);
  EXPECT_EQ(g_charaSteps[kCharaStepPose], &StepCharacterSkeletonMatrices);
  EXPECT_EQ(g_charaSteps[kCharaStepMatrices], &StepCharacterVisibility);
  EXPECT_EQ(g_charaSteps[kCharaStepPostMove], nullptr);
  RemoveCharacterSteps();
  for (CharaStepFn f : g_charaSteps) EXPECT_EQ(f, nullptr);
}

// Never ready: every spawn stays parked and asks for its model.
class CNoModelReady final : public IModelLoadQueries {
 public:
  bool IsModelLoaded(u32, u32) override { return false; }
  bool AreModelPartsLoaded(u32, u32, u32, u32) override { return false; }
  bool RequestCharacter(const void*, u32) override { return false; }
  bool RequestModelLoad(u32, const i64*, u32) override { return true; }  // an idle loader
};

TEST_F(CharacterFrameSteps, TheTimersRunThePendingSpawnsUnlessTheBattleHoldsThem) {
  CNoModelReady notReady;
  g_BattleWorldServices.modelQueries = &notReady;
  CCharacter* parked = m_characters[0];
  parked->m_stateA &= ~kCharaStateAActive;
  const u64 flags = g_BattleGlobals.flags;
  for (const u64 hold : {u64{eBF_LEFT_EXPLORATION}, u64{eBF_GAVE_UP_EXPLORATION}, u64{0}}) {
    SCOPED_TRACE(hold);
    parked->m_modelRequested = 0;
    g_BattleGlobals.flags = (flags & ~kBattleFlagsNoPendingSpawn) | hold;
    g_pBattleWorld->UpdateTimers(1.0f / 60, 1.0f / 60);
    EXPECT_EQ(parked->m_modelRequested, hold ? 0u : 1u);
  }
  g_BattleGlobals.flags = flags;
  g_BattleWorldServices.modelQueries = nullptr;
}

TEST(CharacterFramePoseAdjust, TheInputsAreTheWorkingPoseTheBuffersHoldAndTheRunningSlot) {
  CCharacter c;
  EXPECT_EQ(MakePoseAdjustInputs(c).pose, nullptr);  // no model set: nothing adjusted
  CCharaModelSet set;
  c.m_bodyVisual.modelSet = &set;
  EXPECT_EQ(MakePoseAdjustInputs(c).jointCount, 0u);  // no pose buffers
  std::array<PoseJoint, 4> working{};
  const i16 parents[4] = {-1, 0, 1, 2};
  SPoseBuffer record{parents, working.data(), working.data(), 3};
  set.poseView.poseRecord = &record;
  set.poseView.jointCount = 4;  // more than the buffers hold
  set.channels[0].blendElapsed = 0.125f;
  c.m_action.actionSlots[0].blendTime = 0.5f;
  const PoseAdjustInputs in = MakePoseAdjustInputs(c);
  EXPECT_EQ(in.pose, working.data());
  EXPECT_EQ(in.parents, parents);
  EXPECT_EQ(in.jointCount, 3u);
  EXPECT_EQ(in.blendElapsed, 0.125f);
  EXPECT_EQ(in.slotBlendTime, 0.5f);
  EXPECT_EQ(in.currentActionId, 65535);
}

// The rig evaluator of the test: counts its calls and marks joint 62.
u32 g_rigCalls = 0;
void CountingRig(JointPoseRecord* joints, void*, u64, f32*) {
  ++g_rigCalls;
  joints[kRigFirstSecondaryJoint].translation.x = 7.0f;
}

TEST(CharacterFrameSupportRig, RunsOnlyForAnActiveRiggedCharacterWithAFullPose) {
  orgl::test::CTestHeap heap{u64{1} << 20};
  const std::vector<u8> bytes(kRigParamMinSize, 0);
  CRigParamResource* block = CRigParamResource::Create(bytes.data(), kRigParamMinSize, heap.Get());
  ASSERT_NE(block, nullptr);
  constexpr u32 kFull = kRigFirstSecondaryJoint + kRigSecondaryJointCount;
  std::vector<PoseJoint> working(kFull);
  SPoseBuffer record{nullptr, working.data(), working.data(), kFull};
  struct SCase {
    const char* name;
    bool active;
    bool rigged;
    u32 joints;
    bool runs;
  };
  const SCase cases[] = {
      {"rigged and active", true, true, kFull, true},
      {"not active", false, true, kFull, false},
      {"no rig", true, false, kFull, false},
      {"pose short of the rig's joints", true, true, kFull - 1, false},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    CCharacter c;
    CCharaModelSet set;
    c.m_bodyVisual.modelSet = &set;
    if (k.active) c.m_stateA |= kCharaStateAActive;
    if (k.rigged) {
      ASSERT_EQ(set.SetRig(&CountingRig, block), 1u);
    }
    set.poseView.poseRecord = &record;
    set.poseView.jointCount = k.joints;
    g_rigCalls = 0;
    working[kRigFirstSecondaryJoint].position[0] = 0.0f;
    RunCharacterSupportRig(&c);
    EXPECT_EQ(g_rigCalls, k.runs ? 1u : 0u);
    EXPECT_EQ(working[kRigFirstSecondaryJoint].position[0], k.runs ? 7.0f : 0.0f);
    set.ReleaseRig();
  }
  orgl::ReleaseResourceRef(block);
}

TEST(CharacterFramePoseInputs, WhatThePoseStepReadsOfTheCharacter) {
  CCharacter rider;
  CCharacter mount;
  CCharaModelSet set;
  rider.m_bodyVisual.modelSet = &set;
  rider.m_carrier = &mount;
  rider.m_stateC |= u64{1} << 0;
  rider.m_stats.flags |= u64{1} << 35;
  SWorldFrameContext frame;
  frame.scaledStep = 0.25f;
  SPoseStepInputs in = MakePoseStepInputs(rider, frame);
  EXPECT_TRUE(in.riding);
  EXPECT_TRUE(in.heightA);
  EXPECT_TRUE(in.fixedRange);
  EXPECT_EQ(in.worldStepSeconds, 0.25f);
  EXPECT_EQ(in.actionModelSet, &set);
  EXPECT_EQ(in.jointLimit, kPoseJointsAll);

  // A character whose choice stopped early gives the pose no action channels.
  rider.m_stateB |= u64{1} << 26;
  in = MakePoseStepInputs(rider, frame);
  EXPECT_EQ(in.actionModelSet, nullptr);
  EXPECT_EQ(in.actionChannels, nullptr);
}

}  // namespace
