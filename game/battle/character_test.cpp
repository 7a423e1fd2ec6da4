/*
 * Tests the character object and the free functions around it: frame commit, flag predicates, bone
 * lookup, action requests, life and gauges, colour codes and aiming. Most tests build a bare
 * CCharacter and write its fields directly, so a case depends on the inputs it names. Model sets,
 * bone arrays and action records are locals lent by pointer and are usually detached before the
 * test ends. Where the code reads a global service, the test installs a fake before the call and
 * clears or restores the global afterwards. The reading tests near the end start actions through
 * the execution fixture instead.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "game/battle/attachment_list.h"
#include "game/battle/chara_status.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/execution_test_support.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/shot_param.h"
#include "game/battle/shot_services_fakes.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

bool SameHandle(const EffectHandle& a, const EffectHandle& b) { return a.serial == b.serial && a.index == b.index; }

// A default record apart from its id; a test then sets just the fields its case is about.
ActionRecord MakeRecord(u16 id) {
  ActionRecord p{};
  p.id = id;
  return p;
}

// The value 65535 marks an absent action or status id, and -1 an unset index. A new character has
// to start with these, because zero is a usable id.
TEST(CharacterTest, ConstructionDefaults) {
  auto chara = std::make_unique<CCharacter>();
  EXPECT_EQ(chara->m_byte255, 255);
  EXPECT_EQ(chara->m_byte0, 0);
  for (const EffectHandle& h : chara->m_effectHandles22) EXPECT_TRUE(SameHandle(h, kInvalidEffectHandle));
  EXPECT_TRUE(SameHandle(chara->m_tailEffect, kInvalidEffectHandle));
  EXPECT_EQ(chara->m_index36, -1);
  for (const BoneOverride& o : chara->m_poseAdjust.boneOverrides) EXPECT_EQ(o.flags, 0u);
  EXPECT_EQ(chara->m_projectiles.first, nullptr);
  EXPECT_EQ(chara->m_projectiles.last, nullptr);
  // Spawn record: position zero, the word 1, id and type 0, then 0xFF000100.
  const CharaSpawnRecord& spawn = chara->m_spawnRecord;
  EXPECT_EQ(spawn.logicalPosition.x, 0.0f);
  EXPECT_EQ(spawn.one, 1u);
  EXPECT_EQ(spawn.id, 0);
  EXPECT_EQ(spawn.type, 0);
  u32 tail = 0;
  // The tail is raw bytes, so it is copied into a word instead of being read through a cast
  // pointer, which could break alignment and aliasing rules.
  std::memcpy(&tail, spawn.tail, sizeof(tail));
  EXPECT_EQ(tail, 0xFF000100u);
  // A constructed character is free: not in battle, not active, no player.
  EXPECT_FALSE(chara->IsPresent());
  // Combining the four state words lets one comparison prove that none of them has a bit set.
  EXPECT_EQ(chara->m_stateA | chara->m_stateB | chara->m_stateC | chara->m_stateD, 0u);
  EXPECT_EQ(chara->m_kindFlags, 0u);
  EXPECT_EQ(chara->m_playerSlot, CCharacter::kPlayerSlotNone);
  EXPECT_EQ(chara->m_requestedActionId, 65535);
  for (const StatusSlot& s : chara->m_status.slots) EXPECT_EQ(s.id, 65535);
  EXPECT_EQ(chara->GetModel(), nullptr);
}

TEST(CharacterTest, CommitFrameMeasuresHorizontalMoveAndKeepsThisFrame) {
  CCharacter chara;
  // The move is 3 along x and 4 along z, so the horizontal distance is 5, whatever the climb of
  // 50.
  chara.m_previousPosition = {1.0f, 0.0f, 1.0f, 1.0f};
  chara.m_position = {4.0f, 50.0f, 5.0f, 1.0f};  // the climb does not count
  chara.m_groundPosition = {4.0f, 7.0f, 5.0f, 1.0f};
  chara.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  chara.CommitFrame();
  EXPECT_FLOAT_EQ(chara.m_motion.movedDistance, 5.0f);
  // The distance has to be measured before the previous position is overwritten; the other way
  // round it would come out as 0 every time.
  EXPECT_TRUE(Vec4Equal(chara.m_previousPosition, chara.m_position));
  EXPECT_TRUE(Vec4Equal(chara.m_previousGroundPosition, chara.m_groundPosition));
  EXPECT_TRUE(Vec4Equal(chara.m_previousFacing, chara.m_facing));
  EXPECT_FLOAT_EQ(chara.m_stepDistance, 5.0f);
  // The safe placement takes the same values, with the ground position going to safeBasePosition.
  EXPECT_TRUE(Vec4Equal(chara.m_movement.safePosition, chara.m_position));
  EXPECT_TRUE(Vec4Equal(chara.m_movement.safeBasePosition, chara.m_groundPosition));
  EXPECT_TRUE(Vec4Equal(chara.m_movement.safeFacing, chara.m_facing));
  // The first commit made the previous position equal to the current one, so a second commit
  // without a move measures 0.
  chara.CommitFrame();  // standing still
  EXPECT_EQ(chara.m_motion.movedDistance, 0.0f);
}

TEST(CharacterTest, PredicatesOverFlagWords) {
  struct Case {
    const char* name;
    u64 a;
    u64 c;
    u32 kind;
    i8 rank;
    bool skipsGround;
    bool key;
    bool attackState;
  };
  // A row sets at most one state or kind bit or changes the rank, so a predicate that tests the
  // wrong word or bit fails on a named row. Rank 2 makes a key character and rank 3 does not, and
  // being controlled is not enough either.
  const Case cases[] = {
      {"plain soldier", 0, 0, 0, 3, false, false, false},
      {"A35", kCharaStateANoGroundStep, 0, 0, 3, true, false, false},
      {"A57", kCharaStateANoGroundStep2, 0, 0, 3, true, false, false},
      {"C34", 0, kCharaStateCNoGroundStep, 0, 3, true, false, false},
      {"kind 3", 0, 0, kCharaKindNoGroundStep, 3, true, false, false},
      {"player", 0, 0, kCharaKindPlayer, 3, false, true, false},
      {"linked from player", 0, 0, kCharaKindLinkedFromPlayer, 3, false, true, false},
      {"A37", kCharaStateAKey, 0, 0, 3, false, true, false},
      {"named officer", 0, 0, 0, 2, false, true, false},
      {"A13", kCharaStateAAttackState, 0, 0, 3, false, false, true},
      {"C33", 0, kCharaStateCAttackState, 0, 3, false, false, true},
      {"controlled only", 0, 0, kCharaKindControlled, 3, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCharacter chara;
    chara.m_stateA = c.a;
    chara.m_stateC = c.c;
    chara.m_kindFlags = c.kind;
    chara.m_stats.rankClass = c.rank;
    EXPECT_EQ(chara.SkipsGroundStep(), c.skipsGround);
    EXPECT_EQ(chara.IsKeyCharacter(), c.key);
    EXPECT_EQ(chara.TestAttackStateBits(), c.attackState);
    // HasFollowFlags is expected to agree with the attack state test in every row, so a change to
    // either one's bits has to consider the other.
    EXPECT_EQ(chara.HasFollowFlags(), c.attackState);
  }
}

// The limit is ground height plus offset plus 150: 100 + 20 + 150 = 270. The comparison is strict,
// so 269 is near and 270 is not; without the offset the limit would be 250 and the "close" row
// would fail.
TEST(CharacterTest, NearGroundNeedsTheTestBitAndCountsTheOffset) {
  struct Case {
    const char* name;
    u64 c;
    u32 buff;
    f32 height;
    bool near;
  };
  // Ground at 100 with offset 20: near below 270.
  const Case cases[] = {
      {"test off", 0, 0, 120.0f, false},
      {"close", kCharaStateCNearGroundTest, 0, 269.0f, true},
      {"at the limit", kCharaStateCNearGroundTest, 0, 270.0f, false},
      {"buff bit 2 turns it off", kCharaStateCNearGroundTest, kCharaBuffNoNearGround, 120.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCharacter chara;
    chara.m_stateC = c.c;
    chara.m_figureBuff.buffWord = c.buff;
    chara.m_groundPosition.y = 100.0f;
    chara.m_groundOffset = 20.0f;
    chara.m_position.y = c.height;
    EXPECT_EQ(chara.IsNearGround(), c.near);
  }
}

TEST(CharacterTest, ModelFlagsUseTheHalfBeingWritten) {
  CCharacter chara;
  // Without a model both display flags read as set, so callers need no model check of their own.
  EXPECT_EQ(chara.IsModelDisplayFlagSet(0), 1);  // no model
  EXPECT_EQ(chara.IsModelDisplayFlagSet(1), 1);
  CCharaModelSet model;
  chara.m_bodyVisual.modelSet = &model;
  model.localParity = 0;  // half 1 is being written
  // The halves differ on purpose: half 0 has both bits and half 1 just the second. Query 0
  // returning 0 therefore proves that half 1 was read.
  model.blocks[0].state = kModelHalfDisplay4 | kModelHalfDisplay8;
  model.blocks[1].state = kModelHalfDisplay8;
  EXPECT_EQ(chara.IsModelDisplayFlagSet(0), 0);
  EXPECT_EQ(chara.IsModelDisplayFlagSet(1), 1);

  model.blocks[0].state = model.blocks[1].state = 0;
  // The bit goes into both halves, so it holds whichever half is shown next.
  SetModelStateBit19(&model, true);
  EXPECT_EQ(model.blocks[0].state, kModelStateBit19);
  EXPECT_EQ(model.blocks[1].state, kModelStateBit19);
  SetModelStateBit19(&model, false);
  EXPECT_EQ(model.blocks[0].state | model.blocks[1].state, 0u);

  // Release requests: the shown block or, asked for, the one being written.
  chara.m_stateA = kCharaStateAActive;
  // The character is made active and in battle before a release is asked for, since a request has
  // conditions, as the A35 case further down shows.
  chara.m_stats.flags = kCharaStatsInBattle;
  chara.RequestRelease(0);
  EXPECT_TRUE(chara.IsReleaseRequestedShown());
  EXPECT_FALSE(chara.IsReleaseRequested());
  // The earlier request is wiped from the shown block, so that the next one can be seen to land in
  // the other half alone.
  model.blocks[0].state = 0;
  chara.RequestRelease(1);
  EXPECT_FALSE(chara.IsReleaseRequestedShown());
  EXPECT_TRUE(chara.IsReleaseRequested());
  // A35 without defeat keeps the character.
  model.blocks[1].state = 0;
  chara.m_stateA |= kCharaStateANoGroundStep;
  chara.RequestRelease(0);
  EXPECT_FALSE(chara.IsReleaseRequestedShown());
  // Defeat lifts the hold of A35: the same request that was just ignored is now accepted.
  chara.m_stateA |= kCharaStateADefeated;
  chara.RequestRelease(0);
  EXPECT_TRUE(chara.IsReleaseRequestedShown());
  // Not active: nothing reads as requested.
  chara.m_stateA = 0;
  // The request made a moment ago is still in the block; it is the reading that depends on the
  // active bit.
  EXPECT_FALSE(chara.IsReleaseRequestedShown());
  chara.m_bodyVisual.modelSet = nullptr;
  // The active bit is back, so the false result comes from the missing model set.
  chara.m_stateA = kCharaStateAActive;
  EXPECT_FALSE(chara.IsReleaseRequested());
}

TEST(CharacterTest, BoneMatrixClampsToTheLastBone) {
  CCharacter chara;
  EXPECT_EQ(chara.GetBoneMatrix(3), nullptr);
  S_FLOAT_MATRIX44 bones[CCharacter::kBoneCount] = {};
  chara.SetBoneBuffer(bones, CCharacter::kBoneCount);
  EXPECT_EQ(chara.GetBoneMatrix(5), &bones[5]);
  EXPECT_EQ(chara.GetBoneMatrix(61), &bones[61]);
  // Body ids beyond the last bone clamp to it: 63 gives bone 61.
  EXPECT_EQ(chara.GetBoneMatrix(63), &bones[61]);
  // Id 67 means attachment slot 0, joint 3. With nothing attached the root bone is returned, so a
  // caller still gets a usable matrix.
  EXPECT_EQ(chara.GetBoneMatrix(64 + 3), &bones[0]);  // no attachment in that slot
  // The id is passed by address because a successful lookup may rewrite it to the joint number
  // within the returned array.
  u32 id = 10;
  EXPECT_EQ(chara.GetBoneArray(&id), bones);
  // Id 70 belongs to attachment slot 0, which is empty. The array lookup gives null here, where
  // the matrix lookup would fall back to the root.
  id = 70;
  EXPECT_EQ(chara.GetBoneArray(&id), nullptr);
}

// The bone buffer taken from a model set of ten joints (the matrices a
// heap array of exactly that many): a bone past them is none, and what
// reads one falls back as without bones, never past the array.
TEST(CharacterTest, ABoneBufferOfFewerJointsReadsNothingPastIt) {
  constexpr u32 kJoints = 10;
  // An allocation of exactly ten matrices lets a memory checker catch a read past the end, which a
  // larger array would hide.
  auto matrices = std::make_unique<S_FLOAT_MATRIX44[]>(kJoints);
  // The last joint gets a height of its own: if joint 11 were clamped to joint 9, AimHeight would
  // give 7 instead of the body centre's 40.
  matrices[9].m[3][1] = 7.0f;
  CCharaModelSet set;
  set.poseView.jointMatrices = matrices.get();
  set.poseView.jointCount = kJoints;
  CCharacter chara;
  chara.m_bodyCentre.y = 40.0f;
  chara.TakeBoneBuffer(&set);
  ASSERT_EQ(chara.m_boneBuffer, matrices.get());
  EXPECT_EQ(chara.m_boneCount, kJoints);
  EXPECT_EQ(chara.GetBoneMatrix(9), &matrices[9]);
  // Clamping to the full skeleton comes before the check against the real count: 63 becomes 61,
  // and 61 is past ten joints, so the result is null instead of joint 9.
  for (u32 id : {10u, 11u, 61u, 63u}) EXPECT_EQ(chara.GetBoneMatrix(id), nullptr) << id;
  EXPECT_EQ(chara.GetBoneMatrix(64 + 3), &matrices[0]) << "no attachment: the root";
  u32 id = 9;
  EXPECT_EQ(chara.GetBoneArray(&id), matrices.get());
  id = 11;
  EXPECT_EQ(chara.GetBoneArray(&id), nullptr);
  EXPECT_EQ(chara.AimHeight(), 40.0f) << "the aim joint 11 is past the skeleton: the body centre";
  // A model without matrices leaves no bone buffer.
  set.poseView.jointMatrices = nullptr;
  chara.TakeBoneBuffer(&set);
  EXPECT_EQ(chara.m_boneBuffer, nullptr);
  EXPECT_EQ(chara.GetBoneMatrix(0), nullptr);
  chara.TakeBoneBuffer(nullptr);
  // The fallback for an empty attachment slot is the root bone, so without a bone buffer even that
  // is null.
  EXPECT_EQ(chara.GetBoneMatrix(64 + 3), nullptr);
}

// Ids from 64 name joint (id - 64) mod 64 of the model in attachment slot
// (id - 64) / 64: its current matrix once written, else the previous
// frame's; the body's root otherwise. The array asks for a drawn model and
// a joint it has.
TEST(CharacterTest, AttachmentBonesComeFromTheSlotsModel) {
  CCharacter chara;
  S_FLOAT_MATRIX44 bones[CCharacter::kBoneCount] = {};
  chara.SetBoneBuffer(bones, CCharacter::kBoneCount);
  S_FLOAT_MATRIX44 current[4] = {}, previous[4] = {};
  // Element [3][3] tells whether a matrix was written: zero means not yet, one means filled. Joint
  // 2 is filled last frame only, joint 3 in both frames, joints 0 and 1 in neither.
  previous[2].m[3][3] = 1.0f;
  current[3].m[3][3] = 1.0f;
  previous[3].m[3][3] = 1.0f;
  CCharaModelSet set;
  set.poseView.jointMatrices = current;
  set.poseView.previousJointMatrices = previous;
  set.poseView.jointCount = 4;
  AttachmentEntry entry;
  // The entry places the held model in slot 1, which leaves slot 0 empty for the fallback case.
  entry.slot = 1;
  CVisualObject held;
  held.descriptor = &entry;
  held.modelSet = &set;
  chara.m_attachments.objects = &held;

  // The first 64 skips the body's ids and the second skips slot 0, so slot 1 starts at 128.
  const u32 slot1 = 64 + 64;
  // Both frames hold a written matrix for joint 3, so this shows that the current one is
  // preferred.
  EXPECT_EQ(chara.GetBoneMatrix(slot1 + 3), &current[3]);
  EXPECT_EQ(chara.GetBoneMatrix(slot1 + 2), &previous[2]) << "not written this frame";
  EXPECT_EQ(chara.GetBoneMatrix(slot1 + 1), &bones[0]) << "written in neither";
  EXPECT_EQ(chara.GetBoneMatrix(slot1 + 9), &bones[0]) << "past the model's joints";
  EXPECT_EQ(chara.GetBoneMatrix(64 + 3), &bones[0]) << "slot 0 is empty";
  // The largest id works out to slot 67108862, joint 63. No attachment has that slot, so the
  // lookup must end at the root and not index by it.
  EXPECT_EQ(chara.GetBoneMatrix(0xFFFFFFFFu), &bones[0]);

  u32 id = slot1 + 3;
  EXPECT_EQ(chara.GetBoneArray(&id), nullptr) << "not drawn";
  set.flags |= kModelSetDrawn;
  EXPECT_EQ(chara.GetBoneArray(&id), current);
  // On success the id becomes an index into the returned array: 131 - 64 = 67, which is slot 1,
  // joint 3.
  EXPECT_EQ(id, 3u);
  // Joint 4 is one past the model's four joints. A failed lookup must leave the id as it was, so
  // the caller can still use it.
  id = slot1 + 4;
  EXPECT_EQ(chara.GetBoneArray(&id), nullptr);
  EXPECT_EQ(id, slot1 + 4);
  // Locals are destroyed in reverse order, so held goes before chara; the list must not point at
  // it any more by then.
  chara.m_attachments.objects = nullptr;
  held.modelSet = nullptr;
  held.descriptor = nullptr;
}

TEST(CharacterTest, ActionQueriesReadTheCurrentSlot) {
  CCharacter chara;
  // -999 is the "no end" value, returned here because no action is running.
  EXPECT_EQ(chara.GetActionTickEnd(), -999.0f);
  EXPECT_EQ(chara.IsNotInSpecialAction(), 1u);
  ActionRecord records[2] = {MakeRecord(12), MakeRecord(160)};
  records[0].windowEnd = 1.5f;
  records[1].windowEnd = 20.0f;
  chara.m_action.actionSlots[0].record = &records[0];
  EXPECT_EQ(chara.GetCurrentActionId(), 12);
  EXPECT_EQ(chara.GetActionTickEnd(), 1.5f);
  EXPECT_EQ(chara.IsNotInSpecialAction(), 1u);
  // The flag marks action 12 as special, although the same record passed as ordinary just before.
  records[0].SetFlagWord(3, 1u << kActionWord3Special);
  EXPECT_EQ(chara.IsNotInSpecialAction(), 0u);
  chara.m_action.actionSlots[0].record = &records[1];
  // Action 160 gives the "no end" value although its record has a window end of 20, and it counts
  // as special by its id, with no flag set.
  EXPECT_EQ(chara.GetActionTickEnd(), -999.0f);
  EXPECT_EQ(chara.IsNotInSpecialAction(), 0u);  // action 160
  chara.m_action.actionSlots[0].record = nullptr;
  // With no record at all, the stats flag alone makes the state special.
  chara.m_stats.flags = kCharaStatsSpecial;
  EXPECT_EQ(chara.IsNotInSpecialAction(), 0u);
}

TEST(CharacterTest, RequestActionSkipsTheCurrentAction) {
  CCharacter chara;
  ActionRecord current = MakeRecord(7);
  chara.m_action.actionSlots[0].record = &current;
  const S_FLOAT_VECTOR4 travel{1.0f, 0.0f, 0.0f, 0.0f};
  // Action 7 is already running, so the request is dropped whole: neither the request bit nor the
  // requested id changes.
  chara.RequestAction(7, 1.0f, 2.0f, travel, 0.5f, 0.5f);
  EXPECT_EQ(chara.m_stateB, 0u);
  EXPECT_EQ(chara.m_requestedActionId, 65535);
  chara.RequestAction(9, 1.0f, 2.0f, travel, 0.25f, -0.5f);
  EXPECT_EQ(chara.m_stateB, kCharaStateBRequest);
  EXPECT_EQ(chara.m_requestedActionId, 9);
  EXPECT_EQ(chara.m_requestParams[1], 2.0f);
  EXPECT_TRUE(Vec4Equal(chara.m_requestTravel, travel));
  EXPECT_EQ(chara.m_requestFacing[1], -0.5f);
  const S_FLOAT_VECTOR4 second{0.0f, 0.0f, 1.0f, 0.0f};
  // A new request first moves the old travel vector to m_previousRequestTravel; storing the new
  // one first would lose it.
  chara.RequestAction(10, 0.0f, 0.0f, second, 0.0f, 0.0f);
  EXPECT_TRUE(Vec4Equal(chara.m_previousRequestTravel, travel));
}

TEST(CharacterTest, PlacementRequestSetsOneOfTheTwoBits) {
  CCharacter chara;
  // Starting with the warp bit set shows that a request clears the bit it did not choose.
  chara.m_stateA = kCharaStateAWarp;
  const S_FLOAT_VECTOR4 point{1.0f, 2.0f, 3.0f, 1.0f};
  const S_FLOAT_VECTOR4 dir{0.0f, 0.0f, 1.0f, 0.0f};
  // The third argument picks between the two warp bits, false giving the safe one. The fourth sets
  // the hold bit when true and clears it when false, as the second call shows.
  chara.RequestPlacement(point, dir, false, true);
  EXPECT_EQ(chara.m_stateA, kCharaStateAWarpSafe);
  EXPECT_EQ(chara.m_stateB, kCharaStateBPlacementHold);
  EXPECT_TRUE(Vec4Equal(chara.m_action.placementPoint, point));
  chara.RequestPlacement(point, dir, true, false);
  EXPECT_EQ(chara.m_stateA, kCharaStateAWarp);
  EXPECT_EQ(chara.m_stateB, 0u);
}

TEST(CharacterTest, SetLifeClampsUnlessDefeated) {
  CCharacter chara;
  chara.m_stats.maxLife = 500;
  // The pairs cover below zero, in range and above the maximum of 500. The shown life follows at
  // once, so a displayed value does not lag behind.
  const std::pair<i32, i32> cases[] = {{-20, 0}, {250, 250}, {900, 500}};
  for (const auto& [in, out] : cases) {
    chara.SetLife(in);
    EXPECT_EQ(chara.m_stats.life, out) << in;
    EXPECT_EQ(chara.m_stats.shownLife, out) << in;
  }
  // Life is still 500 from the last pair. A defeated character ignores the call, so it cannot be
  // brought back by setting life.
  chara.m_stateA = kCharaStateADefeated;
  chara.SetLife(100);
  EXPECT_EQ(chara.m_stats.life, 500);
}

TEST(CharacterTest, BindAndUnbindPlayer) {
  CCharacter chara;
  CCharaModelSet model;
  // Bit 0x1 has nothing to do with binding and must survive both calls; the two hidden bits are
  // cleared by the bind and set again by the unbind.
  model.flags = kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2 | 0x1;
  model.stateBits = kModelDisplayWord2Bit4;
  chara.m_bodyVisual.modelSet = &model;
  chara.m_stats.flags = kCharaStatsBound;
  BindPlayerCharacter(&chara, 1);
  EXPECT_EQ(chara.m_kindFlags, kCharaKindPlayer);
  EXPECT_EQ(chara.m_playerSlot, 1);
  EXPECT_EQ(model.flags, 0x1u);
  EXPECT_EQ(chara.m_stats.flags, 0u);

  // The controlled bit is added to see that unbinding drops it while the player bit stays.
  chara.m_kindFlags |= kCharaKindControlled;
  UnbindPlayerCharacter(&chara);  // not in battle: nothing
  EXPECT_EQ(chara.m_playerSlot, 1);
  // The same call that did nothing now works, the difference being the in-battle flag. That flag
  // must remain while the bound flag goes.
  chara.m_stats.flags = kCharaStatsInBattle | kCharaStatsBound;
  UnbindPlayerCharacter(&chara);
  EXPECT_EQ(chara.m_kindFlags, kCharaKindPlayer);  // bit 0 is kept
  EXPECT_EQ(chara.m_playerSlot, CCharacter::kPlayerSlotNone);
  EXPECT_EQ(chara.m_stats.flags, kCharaStatsInBattle);
  EXPECT_EQ(model.flags, 0x1u | kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2);
  EXPECT_EQ(model.stateBits, 0u);
}

TEST(CharacterTest, ColourCodes) {
  CFakeBattleHost host;
  IBattleHost* saved = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  struct Case {
    u16 id;
    u32 gameMode;
    u64 c;
    i32 code;
  };
  // The code depends on the id, the game mode and one state bit. Id 58 gives -3 in mode 1 but -5
  // in mode 0, and id 5 moves from -1 to 0 with the no-colour bit. An id shifted by its variant
  // offset reads like its base: 11 + 552 = 563 gives -3, as 11 does.
  const Case cases[] = {
      {5, 0, 0, -1},       {5, 0, kCharaStateCNoColour, 0},
      {58, 1, 0, -3},      {58, 0, 0, -5},
      {686, 2, kCharaStateCVariantColour, -5}, {69, 0, 0, -5},
      {697, 1, 0, -5},     {11, 0, 0, -3},
      {11 + 552, 0, 0, -3}, {67 + 628, 0, 0, -3},
      {12, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    host.summary.gameMode = c.gameMode;
    CCharacter chara;
    chara.m_spawnRecord.id = c.id;
    chara.m_stateC = c.c;
    EXPECT_EQ(chara.GetColourCode(), c.code);
  }
  CCharacter shadow;
  shadow.m_spawnRecord.id = 69;
  // An afterimage in use takes precedence: id 69 gives -5 in the table above but -1 here.
  shadow.m_afterimageVisual.inUse = true;
  EXPECT_EQ(shadow.GetColourCode(), -1);
  host.summary.gameMode = 0;
  EXPECT_TRUE(IsDefaultGameMode());
  host.summary.gameMode = 3;
  EXPECT_FALSE(IsDefaultGameMode());
  g_CampaignServices.battle = saved;
}

TEST(CharacterTest, GradeBandsAndColumns) {
  SCharaStats stats;
  struct Case {
    u64 flags;
    u8 column;
    i32 row;
    i32 grade;
  };
  // The flags choose a band, and within it the column and row choose the grade. Column 3 lies
  // outside the table and gives 0 even in the high band, so a bad index reads nothing.
  const Case cases[] = {
      {0, 0, 0, 0},
      {0, 2, 3, 0},
      {kCharaStatsGradeMid, 0, 1, 2},
      {kCharaStatsGradeMid, 2, 3, 2},
      {kCharaStatsGradeHigh, 1, 1, 2},
      {kCharaStatsGradeHigh | kCharaStatsGradeMid, 0, 0, 2},  // bit 17 wins
      {kCharaStatsGradeHigh, 2, 3, 2},
      {kCharaStatsGradeHigh, 3, 0, 0},  // outside the table
      {0, 0, 4, 0},
      {0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    stats.flags = c.flags;
    // Despite its name, resistanceRow supplies the column; the row is the function's argument.
    stats.resistanceRow = c.column;
    EXPECT_EQ(GetStatsGradeValue(stats, c.row), c.grade) << c.flags << " " << int{c.column} << " " << c.row;
  }
}

TEST(CharacterTest, StatsDefaultsAndRating) {
  SCharaStats stats;
  // Values that differ from the defaults are planted first, so that a field the function forgets
  // to reset would show.
  stats.life = 3;
  stats.flags = kCharaStatsInBattle;
  stats.rating = 7;
  stats.gauge1.max = 3000.0f;
  InitStatsDefaults(&stats, 1, 2, 42, 3);
  EXPECT_EQ(stats.life, 1000);
  EXPECT_EQ(stats.maxLife, 1000);
  // Gauge A: the charge maximum of 1000; gauge B: 200 a power bar, empty.
  EXPECT_EQ(stats.gauge1.max, 1000.0f);
  // Three power bars at 200 each make 600; the bar count is the last argument.
  EXPECT_EQ(stats.gauge2.max, 600.0f);
  EXPECT_EQ(stats.gauge2.value, 0.0f);
  EXPECT_EQ(stats.rosterLevel, 42u);
  EXPECT_EQ(stats.attack, 100);
  EXPECT_EQ(stats.rating, 0);
  EXPECT_EQ(stats.word2, 2u);
  EXPECT_EQ(stats.flags, kCharaStatsInBattle);  // not part of the defaults
  stats.rating = 4;
  // The expected 5.5 is the current rating of 4 plus the 1.5 passed in; the 99 leaves no trace in
  // the result.
  SetRatingValue(&stats, 99, 1.5f);
  EXPECT_EQ(stats.ratingValue, 5.5f);
}

TEST(CharacterTest, SmallTables) {
  EXPECT_FLOAT_EQ(GetBodyHeight(1), 133.326f);
  EXPECT_FLOAT_EQ(GetBodyHeight(66), 106.769f);
  EXPECT_FLOAT_EQ(GetBodyHeight(55), 117.468f);  // not listed
  EXPECT_EQ(GetFixedScale(103), 0.0f);
  EXPECT_EQ(GetFixedScale(102), -1.0f);
  // Id 688 is 60 plus the variant offset 628 and is recognised; 160 is the same base with an
  // offset that is not one.
  EXPECT_TRUE(IsVariantColourId(60 + 628));
  EXPECT_FALSE(IsVariantColourId(60 + 100));
  // Bits 1 to 3 are the mask 0x0E. 0x01 is the bit just below it, 0x08 its top bit and 0x10 the
  // bit just above, which pins both edges.
  const u8 records[] = {0x01, 0x08, 0x10};
  EXPECT_FALSE(HasFlagBits1To3(&records[0]));
  EXPECT_TRUE(HasFlagBits1To3(&records[1]));
  EXPECT_FALSE(HasFlagBits1To3(&records[2]));
  EXPECT_TRUE(IsVec4Finite(1.0f, 2.0f, 3.0f, 4.0f));
  EXPECT_FALSE(IsVec4Finite(1.0f, std::numeric_limits<f32>::quiet_NaN(), 3.0f, 4.0f));
  EXPECT_FALSE(IsVec4Finite(1.0f, 2.0f, 3.0f, std::numeric_limits<f32>::infinity()));
}

TEST(CharacterTest, ScaleColumnsKeepsTheFourthColumn) {
  S_FLOAT_MATRIX44 m{};
  for (u32 r = 0; r < 4; ++r) {
    // The elements run from 1 to 16, all distinct and none zero, so a swapped row or column or a
    // missing factor changes the result.
    for (u32 c = 0; c < 4; ++c) m.m[r][c] = static_cast<f32>(r * 4 + c + 1);
  }
  S_FLOAT_MATRIX44 out{};
  Mat44ScaleColumns(&out, m, 2.0f, 3.0f, 4.0f);
  for (u32 r = 0; r < 4; ++r) {
    EXPECT_EQ(out.m[r][0], m.m[r][0] * 2.0f);
    EXPECT_EQ(out.m[r][1], m.m[r][1] * 3.0f);
    EXPECT_EQ(out.m[r][2], m.m[r][2] * 4.0f);
    EXPECT_EQ(out.m[r][3], m.m[r][3]);
  }
  // Output and input are the same matrix here, so an element must be read before it is
  // overwritten: m[3][2] goes from 15 to 60.
  Mat44ScaleColumns(&m, m, 2.0f, 3.0f, 4.0f);  // in place
  EXPECT_EQ(m.m[3][2], out.m[3][2]);
}

TEST(CharacterTest, TalliesSaturate) {
  // The tallies are shared globals, so their values are kept and put back for the tests that
  // follow.
  const u32 savedA = g_BattleGlobals.damageTallyA, savedB = g_BattleGlobals.damageTallyB;
  g_BattleGlobals.damageTallyA = g_BattleGlobals.damageTallyB = 0;
  AddBattleTally(5);
  AddPlayerTally(7);
  EXPECT_EQ(g_BattleGlobals.damageTallyA, 5u);
  EXPECT_EQ(g_BattleGlobals.damageTallyB, 7u);
  g_BattleGlobals.damageTallyA = std::numeric_limits<u32>::max();
  AddBattleTally(1);
  EXPECT_EQ(g_BattleGlobals.damageTallyA, std::numeric_limits<u32>::max());
  // The tally already holds 7. An unsigned add of the maximum would wrap round to 6, so the
  // function has to stop at the maximum instead.
  AddPlayerTally(std::numeric_limits<u32>::max());
  EXPECT_EQ(g_BattleGlobals.damageTallyB, std::numeric_limits<u32>::max());
  g_BattleGlobals.damageTallyA = savedA;
  g_BattleGlobals.damageTallyB = savedB;
}

}  // namespace

namespace {

// A stand-in for an AI command: the battle only ever holds its address.
struct SFakeCommand {
  CCharacter* character = nullptr;
  u32 playerBits = 0;
  u16 syncValue = 0;
};
// The cast carries an address through the interface and nothing more; the object must go back
// through FakeOf before a field is read.
CAiCommand* AsCommand(SFakeCommand* c) { return reinterpret_cast<CAiCommand*>(c); }
const SFakeCommand* FakeOf(const CAiCommand* c) { return reinterpret_cast<const SFakeCommand*>(c); }

class CommandFieldsTest : public ::testing::Test {
 protected:
  // Hooks that turn a command back into its fake are filled in before Install, so the code under
  // test can ask for the character, player bits and sync value of a fake command.
  CommandFieldsTest() {
    ::test::AiCommandFake& ai = m_ai;
    ai.character = [](const CAiCommand* c) { return FakeOf(c)->character; };
    ai.playerBits = [](const CAiCommand* c) { return FakeOf(c)->playerBits; };
    ai.setSyncValue = [](CAiCommand* c, u16 v) { const_cast<SFakeCommand*>(FakeOf(c))->syncValue = v; };
    g_BattleWorldServices.session = &m_session;
    m_ai.Install();
  }
  ~CommandFieldsTest() override {
    ::test::AiCommandFake::Remove();
    g_BattleWorldServices.session = nullptr;
    // Tests write the battle flags and the local player directly, so both are reset for whatever
    // runs next.
    g_BattleGlobals.flags = 0;
    g_BattleGlobals.localPlayer = 0;
  }
  ::test::BattleWorldSessionFake m_session;
  ::test::AiCommandFake m_ai;
  std::unique_ptr<CCharacter> chara = std::make_unique<CCharacter>();
  std::unique_ptr<CCharacter> other = std::make_unique<CCharacter>();
};

TEST_F(CommandFieldsTest, EngagedTargetIsTheCommandsCharacter) {
  CCharacter* before = other.get();
  chara->m_engagedTarget = before;
  // Two kinds of "nothing" are kept apart: a null command leaves the present target alone, while a
  // command without a character, further down, clears it.
  EXPECT_EQ(chara->SetEngagedTarget(nullptr), nullptr);
  EXPECT_EQ(chara->m_engagedTarget, before) << "no command: nothing changes";
  EXPECT_FALSE(chara->m_stats.flags & kCharaStatsEngaged);

  SFakeCommand command{other.get()};
  EXPECT_EQ(chara->SetEngagedTarget(AsCommand(&command)), other.get());
  EXPECT_TRUE(chara->m_stats.flags & kCharaStatsEngaged);
  // The engaged flag from the previous call is removed, so the last check shows that the call does
  // not set it.
  chara->m_stats.flags = 0;
  SFakeCommand empty;
  EXPECT_EQ(chara->SetEngagedTarget(AsCommand(&empty)), nullptr);
  EXPECT_EQ(chara->m_engagedTarget, nullptr);
  EXPECT_FALSE(chara->m_stats.flags & kCharaStatsEngaged) << "no character: the flag stays clear";
}

TEST_F(CommandFieldsTest, SyncValuesGoToNetworkedCommandsOfTheOtherSide) {
  struct SCase {
    u64 battleFlags;
    u32 options, playerBits, localPlayer;
    u16 value;
    bool stored;
  };
  // With the option on, bit n of the player bits names side n, and the value is stored when the
  // lowest named side is not the local player. Bits 3 name sides 0 and 1: side 0 counts, it
  // differs from local player 1, so the value is stored.
  const SCase cases[] = {
      {0, 0, 1, 0, 7, false},                  // offline
      {eBF_ONLINE, 0, 1, 0, 0, false},         // no value
      {eBF_ONLINE, 0, 1, 0, 7, true},          // any command without the option
      {eBF_ONLINE, 1u << 8, 0, 0, 7, false},   // with it: no side named
      {eBF_ONLINE, 1u << 8, 1, 0, 7, false},   // side 0 is the local player's
      {eBF_ONLINE, 1u << 8, 1, 1, 7, true},
      {eBF_ONLINE, 1u << 8, 2, 0, 7, true},    // side 1
      {eBF_ONLINE, 1u << 8, 4, 0, 7, true},    // side 2
      {eBF_ONLINE, 1u << 8, 3, 1, 7, true},    // bit 0 names side 0
  };
  for (const SCase& c : cases) {
    g_BattleGlobals.flags = c.battleFlags;
    g_BattleGlobals.localPlayer = c.localPlayer;
    m_session.onlineOptions = c.options;
    SFakeCommand command{nullptr, c.playerBits, 0};
    chara->SetCommandSyncValue(AsCommand(&command), c.value);
    // The fake starts at 0, so a refused value reads back as 0. The pointer difference prints the
    // row's index on failure.
    EXPECT_EQ(command.syncValue, c.stored ? c.value : 0) << &c - cases;
  }
  g_BattleGlobals.flags = eBF_ONLINE;
  chara->SetCommandSyncValue(nullptr, 7);  // no command: nothing
}

TEST(CharacterTest, InPlayNeedsActiveVisibleAModelSetAndTheCurrentView) {
  ::test::BattleWorldGraphicsFake graphics;
  g_BattleWorldServices.graphics = &graphics;
  CCharacter chara;
  CCharaModelSet set;
  // The result is the part of the layer mask that the view mask shares: 0x2 with 0x2 gives 0x2,
  // and 0x2 with 0x1 gives 0.
  set.layerMask = 0x2;
  graphics.viewMask = 0x2;
  chara.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  EXPECT_EQ(chara.IsInPlay(), 0u) << "no model set";
  chara.m_bodyVisual.modelSet = &set;
  EXPECT_EQ(chara.IsInPlay(), 0x2u);
  graphics.viewMask = 0x1;
  EXPECT_EQ(chara.IsInPlay(), 0u) << "a view the set does not show in";
  // The view now covers the set's layer, so the missing visible bit is the one reason left for a
  // 0.
  graphics.viewMask = 0x3;
  chara.m_stateA = kCharaStateAActive;
  EXPECT_EQ(chara.IsInPlay(), 0u) << "not visible";
  g_BattleWorldServices.graphics = nullptr;
  chara.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  EXPECT_EQ(chara.IsInPlay(), 0x2u) << "no view: every view";
  chara.m_bodyVisual.modelSet = nullptr;
}

// One timeline (id 3) whose slots name shots by id; shot i starts hitting
// `activeFrom[i]` into its slot, shot 9 has no hit window.
class CTimelineShots final : public ::test::BattleShotServicesDefaults {
 public:
  // Building the object registers it as the shot service and destroying it clears the global, so
  // it has to live as long as the calls that use it.
  CTimelineShots() {
    g_BattleWorldServices.shots = this;
    for (ShotTimelineSlot& s : timeline.slots) s = {0, 65535, 0.0f, 0.0f, 1, 65535};
    // Shot i becomes active at i tenths: shot 5 at 0.5.
    for (u32 i = 0; i < 16; ++i) shots[i].activeFrom = 0.1f * static_cast<f32>(i);
    shots[9].flagsD = 1;
  }
  ~CTimelineShots() override { g_BattleWorldServices.shots = nullptr; }
  const ShotParam* GetShotParam(u16 id) override { return id < 16 ? &shots[id] : nullptr; }
  const ShotTimeline* GetShotTimeline(u16 id) override { return id == 3 ? &timeline : nullptr; }
  // Nothing is spawned and the output array is left untouched; zero is the count a caller sees.
  u32 SpawnProjectiles(CCharacter*, const ShotParam*, const S_FLOAT_VECTOR4&, const S_FLOAT_VECTOR4&,
                       const S_FLOAT_MATRIX44&, u32, f32, CProjectile**, u32) override {
    return 0;
  }
  u32 SpawnAimedProjectiles(CCharacter*, const ShotParam*, const S_FLOAT_MATRIX44*, u32, f32, u32, CProjectile**,
                            u32) override {
    return 0;
  }
  ShotTimeline timeline{};
  ShotParam shots[16]{};
};

// No record places a shot timeline: the first hit is the window start.
TEST(CharacterTest, TimeToFirstHitIsTheWindowStartWithoutATimeline) {
  CTimelineShots shots;
  CCharacter chara;
  CCharaModelSet set;
  // The channel has already played 0.25 of the motion, which has to be taken off the time that
  // remains.
  set.channels[0].frame = 0.25f;
  chara.m_bodyVisual.modelSet = &set;
  ActionRecord record = MakeRecord(1);
  record.windowStart = 2.0f;
  EXPECT_EQ(chara.GetTimeToFirstHit(), 0.0f) << "no current action";
  chara.m_action.actionSlots[0].record = &record;
  // Shot 5 would hit at 0.5 if the timeline counted. The record names no timeline, so the window
  // start decides: 2.0 - 0.25 = 1.75.
  shots.timeline.slots[0].shotId = 5;
  shots.timeline.slots[0].start = 0.0f;
  EXPECT_FLOAT_EQ(chara.GetTimeToFirstHit(), 2.0f - 0.25f);
  chara.m_action.actionSlots[0].record = nullptr;
  chara.m_bodyVisual.modelSet = nullptr;
}

}  // namespace

// What the AI reads of a character comes from the action it started: the
// execution step copies the record's attack class, id, category and motion
// mode, and the readings follow them.
class CharacterReadings : public ::exec_test::ExecutionFixture {
 protected:
  // The record is filled before the step runs, because executing the action is what copies its
  // values to the character.
  void Start(u16 id, u16 category, u16 attackClass, u16 motionMode) {
    ActionRecord& next = Rec(id);
    next.category = category;
    next.attackClass = attackClass;
    next.motionMode = motionMode;
    Running(0, &next);
    ExecuteActions(c, ctx);
  }
};

TEST_F(CharacterReadings, PoseStanceClassAndPostureFollowTheStartedAction) {
  struct Case {
    const char* name;
    u16 id, category, attackClass, motionMode;
    bool posed, stunned, accepts, thrown;
  } cases[] = {
      {"the guard (attack class 10)", 3, 0, 10, 0, true, false, true, false},
      {"the posed attack (11)", 4, 2, 11, 0, true, false, false, false},
      {"an attack of class 4", 2, 2, 4, 0, false, false, false, false},
      {"the stun 1010", 1010, 5, 0, 0, false, true, false, false},
      {"the stun 1011", 1011, 5, 0, 0, false, true, false, false},
      {"the struggle 1012", 1012, 5, 0, 0, false, true, false, false},
      {"stance 6 runs", 6, 1, 0, 0, false, false, true, false},
      {"stance 7 steers", 7, 4, 0, 4, false, false, true, false},
      {"a throw (motion mode 7)", 20, 11, 0, 7, false, false, true, true},
      {"a throw (motion mode 8)", 21, 3, 0, 8, false, false, false, true},
      {"a held pose (motion mode 38)", 22, 0, 0, 38, false, false, true, false},
      {"a class no table names", 23, 999, 999, 999, false, false, false, false},
  };
  // All rows run on one character, so a start must replace the readings of the row before. In
  // these rows input is accepted in categories 0, 1, 4 and 11 and refused in 2, 3, 5 and 999. The
  // last row shows unknown values passing through as they are while the predicates stay false.
  for (const Case& k : cases) {
    Start(k.id, k.category, k.attackClass, k.motionMode);
    EXPECT_EQ(c.CombatPose(), k.attackClass) << k.name;
    EXPECT_EQ(c.IsPosed(), k.posed) << k.name;
    EXPECT_EQ(c.StanceCode(), k.id) << k.name;
    // A stun has no predicate of its own here; it is read from the stance code, the range 1010 to
    // 1012.
    EXPECT_EQ(c.StanceCode() >= 1010 && c.StanceCode() <= 1012, k.stunned) << k.name;
    EXPECT_EQ(c.ActionClass(), k.category) << k.name;
    EXPECT_EQ(c.AcceptsInput(), k.accepts) << k.name;
    EXPECT_EQ(c.Posture(), k.motionMode) << k.name;
    EXPECT_EQ(c.IsInHitReaction(), k.thrown) << k.name;
  }
  // Before any action starts no stance is taken.
  CCharacter fresh;
  // 65535 is the "no action" id, which keeps a fresh character apart from one running action 0,
  // the guard.
  EXPECT_EQ(fresh.StanceCode(), 65535);
  EXPECT_FALSE(fresh.IsPosed());
}

// The tension is the power gauge; a gauge that holds no number reads 0.
TEST(CharacterTest, TensionIsThePowerGauge) {
  CCharacter c;
  c.m_stats.gauge2.max = 1000.0f;
  AddSecondGaugeValue(&c.m_stats, 199.0f);
  // The reading is in the gauge's own units and not a fraction of its maximum: 199 of 1000 reads
  // as 199.
  EXPECT_FLOAT_EQ(c.Tension(), 199.0f);
  AddSecondGaugeValue(&c.m_stats, 1.0f);
  EXPECT_FLOAT_EQ(c.Tension(), 200.0f);
  // The bad value is written straight into the gauge, so the test covers the guard in the reading
  // itself.
  c.m_stats.gauge2.value = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_EQ(c.Tension(), 0.0f);
  c.m_stats.gauge2.value = std::numeric_limits<f32>::infinity();
  EXPECT_EQ(c.Tension(), 0.0f);
}

// The aim pitch turns toward the wanted one at 2 pi / 100 a frame, stops
// on it and stays within +-pi/2; a wanted pitch that is no number is 0.
TEST(CharacterTest, AimPitchTurnsTowardTheWantedPitchOverFrames) {
  constexpr f32 kRate = 0.06283186f, kFrame = 1.0f / 60.0f;
  CCharacter c;
  c.m_wantedAimPitch = 0.2f;
  // Three steps reach 0.1885. The remaining 0.0115 is less than a step, so the fourth lands on 0.2
  // and does not overshoot to 0.2513; the fifth stays there.
  const f32 expected[] = {kRate, 2 * kRate, 3 * kRate, 0.2f, 0.2f};
  for (f32 e : expected) {
    TurnAimPitch(&c, kFrame);
    EXPECT_NEAR(c.AimPitch(), e, 1e-6f);
  }
  TurnAimPitch(&c, 2.0f * kFrame);  // a longer frame turns further
  EXPECT_NEAR(c.AimPitch(), 0.2f, 1e-6f);
  c.m_wantedAimPitch = -0.2f;
  // A step scales with the frame time, so a double frame turns by two rates: 0.2 - 0.1257 =
  // 0.0743.
  TurnAimPitch(&c, 2.0f * kFrame);
  EXPECT_NEAR(c.AimPitch(), 0.2f - 2 * kRate, 1e-6f);
  TurnAimPitch(&c, 0.0f);  // the world stands still
  EXPECT_NEAR(c.AimPitch(), 0.2f - 2 * kRate, 1e-6f);
  c.m_wantedAimPitch = 10.0f;
  // From 0.0743 up to pi/2 takes about 24 frames, so 60 leave ample time to reach the limit and
  // show that it holds.
  for (int i = 0; i < 60; ++i) TurnAimPitch(&c, kFrame);
  EXPECT_FLOAT_EQ(c.AimPitch(), 1.5707964f) << "clamped to pi/2";
  c.m_wantedAimPitch = std::numeric_limits<f32>::quiet_NaN();
  // The way back from pi/2 to 0 takes 25 steps, again well within 60.
  for (int i = 0; i < 60; ++i) TurnAimPitch(&c, kFrame);
  EXPECT_FLOAT_EQ(c.AimPitch(), 0.0f);
  // The stored angle is spoiled directly, past the turning code: the reading must turn a NaN into
  // 0 and clamp -4 to -pi/2 on its own.
  c.m_frame.pitchAngle = std::numeric_limits<f32>::quiet_NaN();
  EXPECT_EQ(c.AimPitch(), 0.0f);
  c.m_frame.pitchAngle = -4.0f;
  EXPECT_FLOAT_EQ(c.AimPitch(), -1.5707964f);
}

// The aim height: joint 11 of the bone buffer, else the body centre.
TEST(CharacterTest, AimHeightIsTheAimJointOrTheBodyCentre) {
  CCharacter c;
  c.m_bodyCentre.y = 80.0f;
  EXPECT_FLOAT_EQ(c.AimHeight(), 80.0f);
  S_FLOAT_MATRIX44 bones[CCharacter::kBoneCount] = {};
  // Element [3][1] is the height part of the joint's translation, which AimHeight returns.
  bones[11].m[3][1] = 150.0f;
  c.SetBoneBuffer(bones, CCharacter::kBoneCount);
  EXPECT_FLOAT_EQ(c.AimHeight(), 150.0f);
  // A joint height that is not finite gives 0; the body centre's 80 is used when there is no
  // joint, not when its value is bad.
  bones[11].m[3][1] = std::numeric_limits<f32>::infinity();
  EXPECT_EQ(c.AimHeight(), 0.0f);
  c.SetBoneBuffer(nullptr, 0);
}

// The special stance: own-position mode, the active pose slot blending in
// above 0.1, and not culled from both views.
TEST(CharacterTest, SpecialStanceNeedsOwnPositionWeightAndAView) {
  struct Case {
    const char* name;
    bool placed, sorted, overlay;
    f32 weight0, weight1;
    u32 culled;
    bool stance;
  } cases[] = {
      {"own position, weight 0.2", true, true, false, 0.2f, 0.0f, 0, true},
      {"weight 0.05", true, true, false, 0.05f, 0.0f, 0, false},
      {"not placed in the scene", false, true, false, 0.2f, 0.0f, 0, false},
      {"placed but its logical position counts", true, false, false, 0.2f, 0.0f, 0, false},
      {"culled from view 0 only", true, true, false, 0.2f, 0.0f, ViewCulled(0), true},
      {"culled from view 1 only", true, true, false, 0.2f, 0.0f, ViewCulled(1), true},
      {"culled from both", true, true, false, 0.2f, 0.0f, ViewCulled(0) | ViewCulled(1), false},
      {"the second slot runs: its weight counts", true, true, true, 0.0f, 0.2f, 0, true},
      {"the second slot runs at 0.05", true, true, true, 0.2f, 0.05f, 0, false},
  };
  for (const Case& k : cases) {
    CCharacter c;
    CCharaModelSet set;
    c.m_bodyVisual.modelSet = &set;
    if (k.placed) c.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
    // The row says "sorted" but the state bit says the opposite, hence the negation.
    if (!k.sorted) c.m_stateA |= kCharaStateANotSorted;
    if (k.overlay) c.m_stateA |= kCharaStateAOverlay;
    // Both channels get a weight, and the overlay bit decides which one counts. The last row gives
    // the unused channel 0.2 and the used one 0.05, so reading the wrong channel would report a
    // stance.
    set.channels[0].blendWeight = k.weight0;
    set.channels[1].blendWeight = k.weight1;
    set.blocks[set.CurrentHalf()].state = k.culled;
    set.blocks[set.NextHalf()].state = ViewCulled(0) | ViewCulled(1);  // the other bank is not read
    EXPECT_EQ(c.IsInSpecialStance(), k.stance) << k.name;
    c.m_bodyVisual.modelSet = nullptr;
  }
  // Placed in the scene but without a model set, the character has no weight or culling state to
  // read, so the answer is false.
  CCharacter modelless;
  modelless.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
  EXPECT_FALSE(modelless.IsInSpecialStance());
}

// One special action (flag word 3 bit 0, the second flags' bit 32) for the
// character's own test and the AI's; a first-word bit 0 makes none.
TEST(CharacterTest, TheSpecialBitIsFlagWordThree) {
  CCharacter c;
  ActionRecord r = MakeRecord(50);
  c.m_action.actionSlots[0].record = &r;
  // Bit 0 of the first flag word must not count, although the special bit is also bit 0 of its own
  // word.
  r.flags = 1;
  EXPECT_EQ(c.IsNotInSpecialAction(), 1u);
  EXPECT_FALSE(c.IsSpecialActionActive());
  r.flags = 0;
  // The second flag pair holds words 2 and 3 of 32 bits each, so word 3 bit 0 is its bit 32. The
  // two queries are opposites and must change together.
  r.flags2 = kActionRecord2Special;
  EXPECT_EQ(c.IsNotInSpecialAction(), 0u);
  EXPECT_TRUE(c.IsSpecialActionActive());
  c.m_action.actionSlots[0].record = nullptr;
}
