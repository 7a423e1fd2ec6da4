/*
 * Tests the character steps at two levels. The fixture builds a whole battle world, replaces some
 * step slots with recorders and checks the order, the step time and the placement as the world
 * drives them. The remaining tests call single functions on characters built on the stack, mostly
 * through tables of cases with the expected result beside the input. Step slots, battle flags and
 * campaign services are global, so the tests that change them put them back or clear them.
 */
#include "game/battle/character_frame_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_param_tables_test_support.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_placement.h"
#include "game/battle/model/chara_leg_ik.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/model_test_support.h"
#include "game/battle/model/pose_step.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/unit_manager.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/resources/resource_loaders.h"
#include "game/rig/rig_param.h"

namespace {

// What each later step of a character saw of its step time, in order.
struct SSeen {
  u32 step;
  f32 ownStep;
};
// The slots hold plain function pointers, which cannot carry a fixture, so the recorders reach
// their log through this function. The fixture empties it before and after each test, as a later
// character may get the same address.
std::map<const CCharacter*, std::vector<SSeen>>& FrameStepsSeen() {
  static std::map<const CCharacter*, std::vector<SSeen>> seen;
  return seen;
}
// The slot number is a template argument so that each slot gets a function of its own, which knows
// its number without being told.
template <u32 kStep>
void RecordFrameStep(CCharacter* c, const SCharaStepContext&) {
  FrameStepsSeen()[c].push_back({kStep, c->m_ownStep});
}

// Four characters are spawned into a real world and given model sets the fixture owns. Each test
// may change the characters before it drives a frame.
class CharacterFrameSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameStepsSeen().clear();
    // Beside the built steps, these slots record who ran when.
    g_charaSteps[kCharaStepReactions] = &RecordFrameStep<kCharaStepReactions>;
    // These overwrite single slots only. The others keep the built steps, among them the action
    // choice that sets the step time being recorded.
    g_charaSteps[kCharaStepMovement] = &RecordFrameStep<kCharaStepMovement>;
    g_charaSteps[kCharaStepGround] = &RecordFrameStep<kCharaStepGround>;
    g_charaSteps[kCharaStepPostMove] = &RecordFrameStep<kCharaStepPostMove>;
    g_charaSteps[kCharaStepPose] = &RecordFrameStep<kCharaStepPose>;
    g_charaSteps[kCharaStepMotionHeight] = &RecordFrameStep<kCharaStepMotionHeight>;
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    for (u32 i = 0; i < kCharacters; ++i) {
      SCharacterSpawnParams params;
      // The characters go into consecutive places from 30 on, so m_characters[i] is the one
      // spawned at 30 + i.
      CCharacter* c = g_pUnitManager->SpawnCharacter(30 + i, &params);
      ASSERT_NE(c, nullptr);
      m_sets[i].channels[0].motionIn = &m_motion;
      c->m_bodyVisual.modelSet = &m_sets[i];
      m_characters.push_back(c);
    }
  }
  void TearDown() override {
    // The world goes first, while the model sets its characters point to are still alive as
    // members.
    DestroyBattleWorld();
    // Emptying the slots keeps the recorders from running in a later test.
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

// One look at both kinds of slot: the recorder is found where SetUp put it, and the slots it left
// alone still hold the built functions.
TEST_F(CharacterFrameSteps, TheBuiltStepsFillTheirSlotsAndATestReplacesSingleOnes) {
  EXPECT_EQ(g_charaSteps[kCharaStepActions], &UpdateActions);
  EXPECT_EQ(g_charaSteps[kCharaStepMotion], &StepCharacterPose);
  EXPECT_EQ(g_charaSteps[kCharaStepReactions], &RecordFrameStep<kCharaStepReactions>);
  EXPECT_EQ(g_charaSteps[kCharaStepBodyCentre], &StepCharacterBodyCentre);
  EXPECT_EQ(g_charaSteps[kCharaStepMatrices], &StepCharacterVisibility);
}

// Each recorder notes m_ownStep at the moment it runs, so the test sees the value during the frame
// and not just the one left at its end.
TEST_F(CharacterFrameSteps, EveryLaterStepSeesTheStepTimeTheChoiceSet) {
  constexpr f32 kStep = 1.0f / 60.0f;
  CCharacter* skipped = m_characters[1];
  skipped->m_stateA |= kCharaStateASkipSteps;
  CCharacter* held = m_characters[2];
  // The movement gate together with this stats bit makes the character the one whose movement step
  // is left out.
  held->m_stateA |= kCharaStateAMovementGate;
  held->m_stats.flags |= u64{1} << 29;
  // No frame has a step of -1, so a step that ran ahead of the choice would give itself away.
  for (CCharacter* c : m_characters) c->m_ownStep = -1.0f;  // the world's after-frame reset is not built

  // The two times differ on purpose. Every record must show 1/60, which proves that the second
  // argument is the one that reaches the characters.
  g_pBattleWorld->UpdateCharacters(1.0f / 30.0f, kStep);

  // This is the order in which the frame calls the slots, which is neither the order they were
  // installed in nor that of their names.
  const std::vector<u32> full{kCharaStepReactions, kCharaStepMovement, kCharaStepMotionHeight,
                              kCharaStepGround,    kCharaStepPostMove, kCharaStepPose};
  const std::vector<u32> noMovement{kCharaStepReactions, kCharaStepMotionHeight, kCharaStepGround,
                                    kCharaStepPostMove, kCharaStepPose};
  // The skipped character is expected to run the full list as well. Its state bit stops the action
  // choice and not the steps after it.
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

// The placement writes one of two blocks, picked by the frame's parity, so the test looks at both:
// the written one and the one that must stay as it was.
TEST_F(CharacterFrameSteps, ThePlacementPassWritesTheWorldMatrixOfTheFramesParity) {
  EXPECT_EQ(g_charaSteps[kCharaStepPlacement], &StepCharacterPlacement);
  CCharacter* c = m_characters[0];
  c->m_groundPosition = {1.0f, 2.0f, 3.0f, 1.0f};
  // The position stands 100 above the ground position, so the check can tell the root, which takes
  // the ground's height, from the culling matrix, which takes the position's.
  c->m_position = {1.0f, 102.0f, 3.0f, 1.0f};
  c->m_modelScale = 1.0f;
  g_pBattleWorld->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);  // frame 1: parity 1
  // After the choice's ground contact and the movement, where the character stands.
  const orgl::S_FLOAT_MATRIX44& root = m_sets[0].blocks[1].root;
  EXPECT_EQ(root.m[3][0], c->m_groundPosition.x);
  EXPECT_EQ(root.m[3][1], c->m_groundPosition.y);
  EXPECT_EQ(root.m[3][2], c->m_groundPosition.z);
  // The checks above compare with the character after the frame. This one compares with the number
  // set before it, so a character that had moved would not pass unnoticed.
  EXPECT_EQ(root.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(root.m[2][2], c->m_facing.z);
  // Without this, a facing of 0 and an unwritten matrix would agree in the line above.
  EXPECT_NE(root.m[2][2], 0.0f);
  EXPECT_EQ(m_sets[0].blocks[1].culling.m[3][1], c->m_position.y);
  // The block of the other parity still has its initial 0 where the written one has 1.
  EXPECT_EQ(m_sets[0].blocks[0].root.m[3][0], 0.0f);
}

// This test stands outside the fixture, so no recorder hides an installed function. Removing the
// steps at the end also leaves the slots empty for the tests that follow.
TEST(CharacterFrameStepSlots, InstallFillsEveryStepSlot) {
  InstallCharacterSteps();
  EXPECT_EQ(g_charaSteps[kCharaStepGround], &StepCharacterStageCollision);
  EXPECT_EQ(g_charaSteps[kCharaStepMotionHeight], &StepCharacterPoseAdjust);
  EXPECT_EQ(g_charaSteps[kCharaStepPose], &StepCharacterSkeletonMatrices);
  EXPECT_EQ(g_charaSteps[kCharaStepMatrices], &StepCharacterVisibility);
  EXPECT_EQ(g_charaSteps[kCharaStepPostMove], &StepCharacterPostMove);
  RemoveCharacterSteps();
  for (CharaStepFn f : g_charaSteps) EXPECT_EQ(f, nullptr);
}

// Never ready: every spawn stays parked and asks for its model.
class CNoModelReady final : public test::ModelLoadQueriesDefaults {
 public:
  // With no model ever loaded, the spawn can get no further than asking for one, and that request
  // is what the test observes.
  bool IsModelLoaded(u32, u32) override { return false; }
  bool AreModelPartsLoaded(u32, u32, u32, u32) override { return false; }
  bool RequestCharacter(const void*, u32) override { return false; }
  bool RequestModelLoad(u32, const i64*, u32) override { return true; }  // an idle loader
};

// m_modelRequested shows whether the pending spawns were run at all: it stays 0 under either hold
// flag and becomes 1 without them.
TEST_F(CharacterFrameSteps, TheTimersRunThePendingSpawnsUnlessTheBattleHoldsThem) {
  CNoModelReady notReady;
  g_BattleWorldServices.modelQueries = &notReady;
  CCharacter* parked = m_characters[0];
  // Clearing the active bit turns a finished spawn back into one that is still waiting for its
  // model.
  parked->m_stateA &= ~kCharaStateAActive;
  const u64 flags = g_BattleGlobals.flags;
  for (const u64 hold : {u64{eBF_LEFT_EXPLORATION}, u64{eBF_GAVE_UP_EXPLORATION}, u64{0}}) {
    SCOPED_TRACE(hold);
    // The mark has to be cleared for each pass, or a request from one pass would be counted in the
    // next.
    parked->m_modelRequested = 0;
    // Both hold bits are masked out before the one under test goes in, so a flag already set in
    // the globals cannot decide the result.
    g_BattleGlobals.flags = (flags & ~kBattleFlagsNoPendingSpawn) | hold;
    g_pBattleWorld->UpdateTimers(1.0f / 60, 1.0f / 60);
    EXPECT_EQ(parked->m_modelRequested, hold ? 0u : 1u);
  }
  g_BattleGlobals.flags = flags;
  // The service points to a local object, so it must be unset before the test returns.
  g_BattleWorldServices.modelQueries = nullptr;
}

// The character is completed one piece at a time, and each stage checks what the inputs look like
// with the next piece still missing.
TEST(CharacterFramePoseAdjust, TheInputsAreTheWorkingPoseTheBuffersHoldAndTheRunningSlot) {
  CCharacter c;
  EXPECT_EQ(MakePoseAdjustInputs(c).pose, nullptr);  // no model set: nothing adjusted
  CCharaModelSet set;
  c.m_bodyVisual.modelSet = &set;
  EXPECT_EQ(MakePoseAdjustInputs(c).jointCount, 0u);  // no pose buffers
  std::array<PoseJoint, 4> working{};
  const i16 parents[4] = {-1, 0, 1, 2};
  // The array has 4 joints but the record states a capacity of 3. With a joint count of 4 the
  // expected result is min(4, 3) = 3.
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
  // The running slot has no record, so the id is the one for no action even though the slot's
  // blend time is passed on.
  EXPECT_EQ(in.currentActionId, 65535);
}

// The rig evaluator of the test: counts its calls and marks joint 62.
u32 g_rigCalls = 0;
void CountingRig(JointPoseRecord* joints, void*, u64, f32*) {
  ++g_rigCalls;
  // The mark is written through the rig's joint type and read back below as position[0] of the
  // pose joint, so the test also shows that the two types place that value alike.
  joints[kRigFirstSecondaryJoint].translation.x = 7.0f;
}

// Each row after the first changes one thing in a setup that runs, so the refusal can only come
// from that one thing.
TEST(CharacterFrameSupportRig, RunsOnlyForAnActiveRiggedCharacterWithAFullPose) {
  orgl::test::CTestHeap heap{u64{1} << 20};
  // The contents do not matter, since CountingRig ignores its parameters. Only the size and the
  // type of the resource are under test.
  const std::vector<u8> bytes(kRigParamMinSize, 0);
  CRigParamResource* block = CRigParamResource::Create(bytes.data(), kRigParamMinSize, heap.Get());
  ASSERT_NE(block, nullptr);
  // A rig set short of the evaluators' floats would be read past its end;
  // any other resource as the rig's parameters is not a rig set.
  CRigParamResource* shortBlock = CRigParamResource::Create(bytes.data(), kRigParamMinSize - 4, heap.Get());
  ASSERT_NE(shortBlock, nullptr);
  // This is a real resource of another type, which the step's dynamic_cast has to turn down.
  // Destroy does nothing because the object lives on the stack.
  struct SOtherResource final : orgl::CResource {
    void Destroy() override {}
  } other;
  constexpr u32 kFull = kRigFirstSecondaryJoint + kRigSecondaryJointCount;
  std::vector<PoseJoint> working(kFull);
  SPoseBuffer record{nullptr, working.data(), working.data(), kFull};
  struct SCase {
    const char* name;
    bool active;
    orgl::CResource* params;
    u32 joints;
    bool runs;
  };
  const SCase cases[] = {
      {"rigged and active", true, block, kFull, true},
      {"a rig set short of the evaluators' floats", true, shortBlock, kFull, false},
      {"parameters that are no rig set", true, &other, kFull, false},
      {"not active", false, block, kFull, false},
      {"no rig", true, nullptr, kFull, false},
      {"pose short of the rig's joints", true, block, kFull - 1, false},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    CCharacter c;
    CCharaModelSet set;
    c.m_bodyVisual.modelSet = &set;
    if (k.active) c.m_stateA |= kCharaStateAActive;
    // For the row with null parameters no rig is set either, so the set has neither of the two.
    if (k.params) {
      ASSERT_EQ(set.SetRig(&CountingRig, k.params), 1u);
    }
    set.poseView.poseRecord = &record;
    set.poseView.jointCount = k.joints;
    g_rigCalls = 0;
    // The pose array is shared by all rows, so the mark left by an earlier row has to be wiped
    // first.
    working[kRigFirstSecondaryJoint].position[0] = 0.0f;
    RunCharacterSupportRig(&c);
    EXPECT_EQ(g_rigCalls, k.runs ? 1u : 0u);
    EXPECT_EQ(working[kRigFirstSecondaryJoint].position[0], k.runs ? 7.0f : 0.0f);
    // The set gives up its rig at the end of each row, before the resources are released after the
    // loop.
    set.ReleaseRig();
  }
  // A table evaluator gathers its whole mask: arrays shorter than it are
  // not handed to it.
  {
    CCharacter c;
    CCharaModelSet set;
    c.m_bodyVisual.modelSet = &set;
    c.m_stateA |= kCharaStateAActive;
    // The block is the one that ran in the first row, and 88 joints pass the check for joints
    // 62-87. What stops this case is the evaluator's own joint count.
    ASSERT_EQ(set.SetRig(GetSupportJointRig(7), block), 1u);
    set.poseView.poseRecord = &record;
    set.poseView.jointCount = kFull;
    // The pose is compared whole, because a real evaluator leaves no single mark to look for.
    const std::vector<PoseJoint> before = working;
    RunCharacterSupportRig(&c);
    EXPECT_EQ(std::memcmp(working.data(), before.data(), kFull * sizeof(PoseJoint)), 0);
    set.ReleaseRig();
  }
  orgl::ReleaseResourceRef(block);
  orgl::ReleaseResourceRef(shortBlock);
}

TEST(CharacterFramePoseInputs, WhatThePoseStepReadsOfTheCharacter) {
  CCharacter rider;
  CCharacter mount;
  CCharaModelSet set;
  rider.m_bodyVisual.modelSet = &set;
  rider.m_carrier = &mount;
  // The bits are written as plain numbers here, which pins the positions behind the names the step
  // uses: bit 0 of state C for airborne and bit 35 of the stats flags for the fixed range.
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
  // No model parameters are attached, so this also covers the null case, which counts as no flags.
  EXPECT_EQ(in.jointLimit, kPoseJointsAll);

  // A character whose choice stopped early gives the pose no action channels.
  rider.m_stateB |= u64{1} << 26;
  in = MakePoseStepInputs(rider, frame);
  // Bit 26 of state B is the halt bit. The model set is still attached, so the null comes from the
  // bit alone.
  EXPECT_EQ(in.actionModelSet, nullptr);
  EXPECT_EQ(in.actionChannels, nullptr);
}


// The pose step's inputs from the character: the joint limit by kind bit
// 22, the class byte, the model kind (unsigned 16-bit) and the model
// parameters' flag 0x800; the layer by kind bit 23, the model kind 59-61 or
// the flag, short (to 117) for the last two; the root resampled while the
// character sways.
TEST(CharacterFramePoseInputs, TheJointLimitLayerAndSwayFollowKindClassModelAndParameters) {
  struct SCase {
    const char* name;
    u32 kind;
    u8 charaClass;
    i16 modelKind;
    u32 paramFlags;
    f32 sway;
    u32 limit;
    bool layered, shortLayer, swaying;
  };
  const SCase cases[] = {
      {"plain", 0, 0, 56, 0, 0.0f, kPoseJointsAll, false, false, false},
      {"kind 22 with a class", kCharaKindLookSetup, 1, 56, 0, 0.0f, kPoseJointsReduced, false, false, false},
      {"kind 22, class 0, model 64", kCharaKindLookSetup, 0, 64, 0, 0.0f, kPoseJointsAll, false, false, false},
      {"kind 22, class 0, model 71", kCharaKindLookSetup, 0, 71, 0, 0.0f, kPoseJointsReduced, false, false, false},
      {"kind 22, a negative model", kCharaKindLookSetup, 0, -1, 0, 0.0f, kPoseJointsReduced, false, false, false},
      {"flag 0x800", 0, 0, 64, 0x800, 0.0f, kPoseJointsLayered, true, true, false},
      {"model 60", 0, 0, 60, 0, 0.0f, kPoseJointsLayered, true, true, false},
      {"kind 23", kCharaKindSpecial23, 0, 56, 0, 0.0f, kPoseJointsAll, true, false, false},
      {"kind 22 and 0x800 with a class", kCharaKindLookSetup, 2, 56, 0x800, 0.0f, kPoseJointsReduced, true, true,
       false},
      {"swaying", 0, 0, 56, 0, -0.2f, kPoseJointsAll, false, false, true},
      {"a sway too small to count", 0, 0, 56, 0, 1e-6f, kPoseJointsAll, false, false, false},
  };
  SWorldFrameContext frame;
  // The row's name goes into each message because the loop has no trace scope. Kind -1 is the row
  // that would fail with a signed comparison, and the sway of -0.2 the one that would fail without
  // the absolute value.
  for (const SCase& k : cases) {
    CCharacter c;
    ModelSetParams params{};
    params.flags = k.paramFlags;
    c.m_bodyVisual.modelParams = &params;
    c.m_kindFlags = k.kind;
    c.m_spawnRecord.charaClass = k.charaClass;
    c.m_poseAdjust.modelKind = k.modelKind;
    c.m_swayAngle = k.sway;
    const SPoseStepInputs in = MakePoseStepInputs(c, frame);
    EXPECT_EQ(in.jointLimit, k.limit) << k.name;
    EXPECT_EQ(in.layered, k.layered) << k.name;
    EXPECT_EQ(in.shortLayer, k.shortLayer) << k.name;
    EXPECT_EQ(in.sway, k.swaying) << k.name;
  }
}

// A character whose model parameters carry 0x800 is posed below joint 96
// by its motion and from 96 to 116 by its layer; a joint past both keeps
// its bind pose.
TEST(CharacterFramePoseInputs, TheInputsLimitTheBodyMotionAndOverlayTheLayer) {
  ::test::MotionHeap heap;
  talv::fixtures::A2gFile body, layer;
  // Values tell the sources apart: 5 comes from the body motion, 9 from the layer, and 42 below
  // from the bind pose. Joints 96, 100 and 118 have a body track as well, so there the limit and
  // the layer have something to decide.
  for (u32 j : {10u, 96u, 100u, 118u}) body.tracks.push_back(::test::ConstantTrack(j, 1, 5.0f, 0, 0));
  // 23 tracks from 96 on reach joint 118, one past the end of the short layer, so the cut at 117
  // can be seen.
  for (u32 k = 0; k < 23; ++k) layer.tracks.push_back(::test::ConstantTrack(96 + k, 1, 9.0f, 0, 0));
  const SCharaMotion previous{heap.Load(body), 0}, overlay{heap.Load(layer), 0};
  for (const bool shortLayer : {true, false}) {
    ::test::PoseRig rig(120);
    rig.bind[118].position[0] = 42.0f;
    rig.set.channels[0].motion = &previous;
    rig.set.channels[2].motion = &overlay;
    CCharacter c;
    ModelSetParams params{};
    params.flags = shortLayer ? 0x800 : 0;
    c.m_bodyVisual.modelParams = &params;
    c.m_bodyVisual.modelSet = &rig.set;
    // Without the flag, kind bit 23 asks for the layer over every joint.
    c.m_kindFlags = shortLayer ? 0 : kCharaKindSpecial23;
    SWorldFrameContext frame;
    frame.scaledStep = 1.0f / 60.0f;
    UpdateCharacterPose(MakePoseStepInputs(c, frame), &rig.set);
    EXPECT_EQ(rig.stored[10].position[0], 5.0f) << "below the limit the motion poses";
    EXPECT_EQ(rig.stored[100].position[0], 9.0f) << "the layer's";
    EXPECT_EQ(rig.stored[116].position[0], 9.0f);
    // With the short layer, joint 118 has both a body track and a layer track, and neither may
    // reach it.
    EXPECT_EQ(rig.stored[118].position[0], shortLayer ? 42.0f : 9.0f)
        << "the short layer ends at 117 and the limit keeps the body motion off 118";
    EXPECT_EQ(rig.stored[99].position[0], 0.0f) << "the reference's pair (99 and 108) takes no layer track";
  }
}

// A request for 65535 and no request at all leave the same id in the figure, so the request bit is
// checked next to the id in every row.
TEST(CharacterFrameMimicry, AFigureTakesItsOwnersActionByItsKindAndTheOwnersRequest) {
  // Tables: the owner runs action 12 (or 1000); the figure's own table
  // holds 0-12 unless `figureHasIt` is false.
  std::array<ActionRecord, 13> figureRecords{};
  for (u16 i = 0; i < figureRecords.size(); ++i) figureRecords[i].id = i;
  struct SCase {
    const char* name;
    u32 figureKind;
    bool owned;
    u8 mimicRequest;
    u64 ownerStateB;
    i32 ownerAction;  // -1: none
    bool figureHasIt;
    bool requests;
    u16 requested;
    bool copies;
  };
  constexpr u32 kMimic = kCharaKindMimic;
  constexpr u32 kLinked = kCharaKindLinked4;
  constexpr u64 kLanded = kCharaStateBLanding;
  const SCase cases[] = {
      {"mimic on its owner's request", kMimic, true, 1, 0, 12, true, true, 12, true},
      {"mimic whose owner runs nothing", kMimic, true, 1, 0, -1, true, true, 65535, true},
      {"linked figure after its owner landed", kLinked, true, 0, kLanded, 12, true, true, 12, true},
      {"the figure lacks the owner's action", kLinked, true, 0, kLanded, 12, false, true, 65535, true},
      {"owner's system action", kLinked, true, 0, kLanded, 1000, true, true, 0, false},
      {"owner's bit 36", kMimic, true, 0, kLanded | kCharaStateBHitStageObject, 12, true, true, 0, false},
      {"owner still in the air", kLinked, true, 0, 0, 12, true, false, 65535, false},
      {"other kinds keep their own actions", kCharaKindSpecial, true, 1, kLanded, 12, true, false, 65535, false},
      {"no owner", kMimic, false, 1, kLanded, 12, true, false, 65535, false},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    ActionRecord ownerRecord{};
    ownerRecord.id = static_cast<u16>(k.ownerAction < 0 ? 0 : k.ownerAction);
    CCharacter owner;
    CCharacter figure;
    owner.m_status.mimicRequest = k.mimicRequest;
    owner.m_stateB = k.ownerStateB;
    // A row with action -1 leaves the slot without a record, which is how an owner running nothing
    // looks. The id 0 given to ownerRecord is then never seen.
    if (k.ownerAction >= 0) owner.m_action.actionSlots[0].record = &ownerRecord;
    figure.m_kindFlags = k.figureKind;
    if (k.owned) figure.m_link.owner = &owner;
    if (k.figureHasIt) {
      figure.m_action.actionTable = figureRecords.data();
      figure.m_action.actionCount = static_cast<u32>(figureRecords.size());
    }
    EXPECT_EQ(RequestOwnerAction(&figure), k.copies);
    EXPECT_EQ((figure.m_stateB & kCharaStateBRequest) != 0, k.requests);
    EXPECT_EQ(figure.m_requestedActionId, k.requested);
    // The owner's request is taken only by a mimic figure.
    EXPECT_EQ(owner.m_status.mimicRequest, k.figureKind == kMimic && k.owned ? 0 : k.mimicRequest);
  }
}

TEST(CharacterFrameMimicry, TheCopiedMotionIsTheOwnersChannelAndRunningSlot) {
  std::array<ActionRecord, 13> figureRecords{};
  for (u16 i = 0; i < figureRecords.size(); ++i) figureRecords[i].id = i;
  ActionRecord ownerRecord{};
  ownerRecord.id = 12;
  CCharacter owner;
  CCharacter figure;
  CCharaModelSet ownerSet;
  CCharaModelSet figureSet;
  owner.m_bodyVisual.modelSet = &ownerSet;
  figure.m_bodyVisual.modelSet = &figureSet;
  figure.m_link.owner = &owner;
  figure.m_action.actionTable = figureRecords.data();
  figure.m_action.actionCount = static_cast<u32>(figureRecords.size());
  // This is only an address to recognise. Copying the motion copies the pointer and does not read
  // through it, so it need not point to a real motion.
  const SCharaMotion* motion = reinterpret_cast<const SCharaMotion*>(&ownerRecord);
  ownerSet.channels[0].motionIn = motion;
  ownerSet.channels[0].frame = 0.75f;
  ownerSet.channels[0].blendWeight = 0.5f;
  // The blend time and the two flags all have different values, so a copy into the wrong field
  // would be caught.
  owner.m_action.actionSlots[0] = {&ownerRecord, &ownerRecord, nullptr, 0.25f, 1, 2};
  CopyOwnerMotion(&figure);
  EXPECT_EQ(figureSet.channels[0].motionIn, motion);
  EXPECT_EQ(figureSet.channels[0].frame, 0.75f);
  EXPECT_EQ(figureSet.channels[0].blendWeight, 0.5f);
  const ActionSlot& slot = figure.m_action.actionSlots[0];
  EXPECT_EQ(slot.blendTime, 0.25f);
  EXPECT_EQ(slot.blendFlag, 1);
  EXPECT_EQ(slot.restartFlag, 2);
  // Both records have the id 12 but they are different objects. Taking over the owner's pointer
  // would pass a check of the id and fail this one.
  EXPECT_EQ(slot.record, &figureRecords[12]);  // its own record of the owner's action
}

}  // namespace

namespace {

// The table goes through the stances one by one, then the exceptions. Action 0 with state A's
// warped bit appears under game modes 3 and 0, and mode 3 appears again without the bit, which
// shows that both are needed for the override.
TEST(CharacterFrameLegIk, TheModeFollowsTheStanceTheActionAndTheGameMode) {
  CFakeBattleHost host;
  IBattleHost* saved = g_CampaignServices.battle;
  // The game mode is read from the campaign's battle service, so a fake host stands in for it and
  // each row sets the mode through its summary. The earlier host is put back at the end.
  g_CampaignServices.battle = &host;
  CCharacter carrier;
  struct Case {
    u32 action;  // 65535: no running slot
    u16 reaction;
    u64 a, b, c;
    bool held, actionMode;
    u32 gameMode;
    u32 mode;
  };
  constexpr u64 kAir = kCharaStateCAirborne, kFree = kCharaStateBLegsFree, kA12 = kCharaStateAWarped;
  const Case cases[] = {
      {0, 0, 0, 0, 0, false, true, 0, eLEG_IK_STAND},        // standing idle
      {1600, 0, 0, 0, 0, false, true, 0, eLEG_IK_STAND},     // a stand action
      {910, 0, 0, 0, 0, false, true, 0, eLEG_IK_STAND},
      {120, 9, 0, 0, 0, false, true, 0, eLEG_IK_STAND},      // reaction 9
      {120, 4, 0, 0, 0, false, true, 0, eLEG_IK_STAND},
      {120, 3, 0, 0, 0, false, true, 0, eLEG_IK_MOVE},       // running an attack
      {0, 0, 0, 0, kAir, false, true, 0, eLEG_IK_AIRBORNE},  // in the air
      {120, 0, 0, kFree, 0, false, true, 0, eLEG_IK_AIRBORNE},
      {0, 0, 0, 0, 0, true, true, 0, eLEG_IK_MOVE},          // held by a carrier
      {0, 0, 0, 0, 0, false, false, 0, eLEG_IK_MOVE},        // the action mode does not count
      {2000, 0, 0, 0, 0, false, true, 0, eLEG_IK_MOVE},      // no action below 2000
      {65535, 0, 0, 0, 0, false, true, 0, eLEG_IK_MOVE},
      {0, 0, kA12, 0, 0, false, true, 3, eLEG_IK_MOVE},      // game mode 3 with A bit 12
      {0, 0, kA12, 0, 0, false, true, 0, eLEG_IK_STAND},
      {0, 0, 0, 0, 0, false, true, 3, eLEG_IK_STAND},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "action " << k.action << " reaction " << k.reaction << " mode " << k.gameMode);
    host.summary.gameMode = k.gameMode;
    CCharacter c;
    ActionRecord record{};
    record.id = static_cast<u16>(k.action);
    c.m_action.actionSlots[0].record = k.action == 65535 ? nullptr : &record;
    // The posture is not set directly. It comes from the movement's motion mode id, which is why
    // the reaction is written there.
    c.m_movement.motionModeId = k.reaction;
    c.m_stateA = k.a;
    c.m_stateB = k.b;
    c.m_stateC = k.c;
    c.m_carrier = k.held ? &carrier : nullptr;
    EXPECT_EQ(ChooseLegIkMode(c, k.actionMode), k.mode);
    // The character has no model set, so no IK runs and the call comes down to clearing the
    // request bit, which is checked next.
    UpdateCharacterLegIk(&c, k.actionMode);
    EXPECT_EQ(c.m_stateB & kCharaStateBLegsFree, 0u) << "the request lasts one frame";
  }
  g_CampaignServices.battle = saved;
}

TEST(CharacterFrameLegIk, TheGroundFrameIsTheLevelledFacingAtTheGroundPosition) {
  CCharacter c;
  c.m_groundPosition = {10, 20, 30, 1};
  // The level part (3, 4) has length 5, giving 0.6 and 0.8. The height of 5 must drop out and not
  // shorten them.
  c.m_facing = {3, 5, 4, 0};
  orgl::S_FLOAT_MATRIX44 m = LegIkGroundFrame(c);
  EXPECT_FLOAT_EQ(m.m[2][0], 0.6f);
  EXPECT_FLOAT_EQ(m.m[2][1], 0.0f);
  EXPECT_FLOAT_EQ(m.m[2][2], 0.8f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 20.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 30.0f);
  // A level length of 0 cannot be normalised, so the frame falls back to +z. Its third row then
  // ends in 1 and its first row points along +x.
  c.m_facing = {0, 1, 0, 0};  // straight up: no level part
  m = LegIkGroundFrame(c);
  EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
}

}  // namespace
