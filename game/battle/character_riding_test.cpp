/*
 * Checks riding from both ends of the link, with a rider from the execution fixture and a mount
 * added here. Most tests call Mount to build a link and then drive UpdateMountLink, Dismount,
 * ClearRider or ReleaseResources, comparing pointers and state bits on the two characters. Where
 * an action start matters, Running and Rec set up the action that is being left. The roster
 * arithmetic is tested separately on a hand-filled record.
 */
#include "game/battle/character_riding.h"

#include <gtest/gtest.h>

#include "game/battle/character.h"
#include "game/battle/execution_test_support.h"
#include "game/data/roster_data.h"

namespace {

// The tests name many bits by number, so a named constant that moved to another bit would make
// them fail.
constexpr u64 RideB(u32 bit) { return u64{1} << bit; }

class CharaRiding : public ::exec_test::ExecutionFixture {
 protected:
  void SetUp() override {
    ExecutionFixture::SetUp();
    mount.m_kindFlags = kCharaKindSpecial;  // a mount kind
    mount.m_bodyVisual.modelSet = &mountSet;
    mount.m_groundPosition = {100.0f, 5.0f, 200.0f, 1.0f};
    mount.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
    // Values that differ from a fresh mount's make the copied side, defence and bonus visible. The
    // rank class is 0 here because the mount must end up with 2 regardless.
    c.m_stats.forceIndex = 1;
    c.m_stats.defence = 42;
    c.m_stats.rankClass = 0;
    c.m_hits.statBonus1644 = 1.5f;
  }
  void TearDown() override {
    // mountSet is declared after mount and so is destroyed first; the pointer is dropped so that
    // mount does not outlive what it points to.
    mount.m_bodyVisual.modelSet = nullptr;
    ExecutionFixture::TearDown();
  }
  CCharacter mount;
  CCharaModelSet mountSet;
};

TEST_F(CharaRiding, OnlyAMountKindCanBeMounted) {
  mount.m_kindFlags = 0;
  Mount(c, mount, false);
  EXPECT_EQ(c.m_carrier, nullptr);
  EXPECT_EQ(mount.m_shot.rider, nullptr);
  // 65535 stands for no requested action, so the refused call has asked for nothing.
  EXPECT_EQ(c.m_requestedActionId, 65535);
}

TEST_F(CharaRiding, MountingLinksBothWaysAndTheRiderGoesToTheMount) {
  struct Case {
    u32 extraKind;
    u16 joint;
    u16 action;
  };
  // An ordinary mount uses joint 22 and action 85, a large one (bit 30) joint 27 and action 210.
  // SetUp runs again to restore the fixture's values before the kind flags are changed.
  for (const Case k : {Case{0, 22, 85}, Case{1u << 30, 27, 210}}) {
    SetUp();
    mount.m_kindFlags = kCharaKindSpecial | k.extraKind;
    // Mount shows the mount's model only if the rider's is drawn, which the last check in the loop
    // depends on.
    set.flags = kModelSetDrawn;
    Mount(c, mount, true);
    EXPECT_EQ(c.m_carrier, &mount);  // the world steps riders on the main thread
    EXPECT_EQ(c.m_shot.mount, &mount);
    EXPECT_EQ(mount.m_shot.rider, &c);
    EXPECT_EQ(c.m_execution.mountJoint, k.joint);
    EXPECT_EQ(c.m_requestedActionId, k.action);
    EXPECT_TRUE(c.m_stateB & kCharaStateBRequest);
    EXPECT_EQ(mount.m_requestedActionId, 0);
    EXPECT_TRUE(c.m_kindFlags & (1u << 19));
    EXPECT_TRUE(mount.m_kindFlags & (1u << 20));
    EXPECT_EQ(c.m_stateA & (RideB(7) | RideB(8) | RideB(10) | RideB(20) | RideB(59)),
              RideB(7) | RideB(8) | RideB(10) | RideB(20) | RideB(59));
    // The alternative reactions go with the large mount alone.
    EXPECT_EQ((c.m_stats.flags & RideB(31)) != 0, k.extraKind != 0);
    // The rider warps to the mount's place and facing.
    EXPECT_TRUE(c.m_stateA & kCharaStateAWarpSafe);
    EXPECT_EQ(c.m_movement.warpTarget.x, 100.0f);
    EXPECT_EQ(c.m_movement.warpTarget.z, 200.0f);
    EXPECT_EQ(c.m_movement.warpFacing.x, 1.0f);
    // The mount takes the rider's side and shows with it.
    EXPECT_EQ(mount.m_stats.forceIndex, 1);
    EXPECT_EQ(mount.m_stats.defence, 42);
    EXPECT_EQ(mount.m_hits.statBonus1644, 1.5f);
    EXPECT_EQ(mount.m_stats.rankClass, 2);
    EXPECT_TRUE(mount.m_stateA & RideB(62));
    EXPECT_EQ(mountSet.flags & (kModelSetDrawn | kModelSetNearRange), kModelSetDrawn | kModelSetNearRange);
  }
}

// Mount merely records the warp. The rider's place and facing change when ApplyWarp runs, which
// also clears both warp bits.
TEST_F(CharaRiding, TheRiderFollowsTheMountOnceItsWarpApplies) {
  Mount(c, mount, false);
  c.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  c.m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  ApplyWarp(c);
  EXPECT_NEAR(c.m_groundPosition.x, 100.0f, 1e-4f);
  EXPECT_NEAR(c.m_groundPosition.z, 200.0f, 1e-4f);
  EXPECT_NEAR(c.m_facing.x, 1.0f, 1e-5f);
  EXPECT_FALSE(c.m_stateA & (kCharaStateAWarp | kCharaStateAWarpSafe));
}

TEST_F(CharaRiding, TheMountingActionCompletesTheLinkAtTheNextActionStart) {
  // These are the claimer and mounted bits, which UpdateMountLink needs together before it accepts
  // a candidate.
  c.m_stateA |= RideB(8) | RideB(59);
  c.m_execution.mountCandidate = &mount;
  c.m_kindFlags |= kCharaKindPlayer;
  Running(10);
  UpdateMountLink(c);  // the candidate becomes the mount; the link waits for the mounting action
  EXPECT_EQ(c.m_carrier, &mount);
  EXPECT_EQ(c.m_execution.mountJoint, 22);
  EXPECT_TRUE(mount.m_stateA & RideB(8));
  // The mount's half is still empty: the action being left does not complete the mount, and the
  // claimer bit stops it from releasing the mount.
  EXPECT_EQ(mount.m_shot.rider, nullptr);

  // The flag turns the same running action into one that completes the mount, so the second call
  // goes on to CompleteMount.
  Rec(10).flags2 = RideB(58);  // the mounting action is left
  UpdateMountLink(c);
  EXPECT_EQ(mount.m_shot.rider, &c);
  EXPECT_FALSE(c.m_stateA & RideB(8));
  EXPECT_TRUE(c.m_stateB & RideB(48));
  EXPECT_TRUE(mount.m_stateA & RideB(58));
  EXPECT_TRUE(mount.m_stateA & RideB(32));  // ridden by a player
  EXPECT_EQ(mount.m_stats.rankClass, 2);
}

TEST_F(CharaRiding, LeavingARideActionReleasesTheMount) {
  Mount(c, mount, false);
  // Clearing the claimer and mount-ready bits leaves a finished ride. With mount-ready still set,
  // UpdateMountLink would complete the link and return before looking at the action.
  c.m_stateA &= ~(RideB(8) | RideB(10));
  Rec(10).flags = RideB(16);  // no link change for this action
  Running(10);
  UpdateMountLink(c);
  EXPECT_EQ(c.m_carrier, &mount);
  // Without the hold flag, and with no completing flag either, leaving the action ends the ride.
  Rec(10).flags = 0;
  UpdateMountLink(c);
  EXPECT_EQ(c.m_carrier, nullptr);
  EXPECT_EQ(c.m_shot.mount, nullptr);
  EXPECT_EQ(mount.m_shot.rider, nullptr);
  EXPECT_TRUE(c.m_stateB & RideB(49));
  EXPECT_TRUE(mount.m_stateB & RideB(49));
}

TEST_F(CharaRiding, ARiderForGoodIsThrownOffOnlyWhenDefeated) {
  Mount(c, mount, true);
  // Being thrown off does not override a ride for good; the call returns before it changes
  // anything.
  Dismount(c, true);
  EXPECT_EQ(c.m_carrier, &mount);
  c.m_stateA |= kCharaStateADefeated;
  // Facing +z, so the rider must be thrown towards -z.
  c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  Dismount(c, true);
  EXPECT_EQ(c.m_carrier, nullptr);
  EXPECT_EQ(c.m_requestedActionId, 1042);
  EXPECT_EQ(c.m_locomotion.moveVelocity.z, -1.0f);
  EXPECT_EQ(c.m_locomotion.fallVelocity, 8.0f);
  EXPECT_EQ(c.m_locomotion.horizontalSpeed, 9.0f);
}

TEST_F(CharaRiding, DismountingLevelsTheFacingAndClearsTheMountsInput) {
  c.m_kindFlags |= kCharaKindPlayer;
  Mount(c, mount, false);
  mount.m_input.heldA = 7;
  mount.m_input.stickActive = 1;
  mount.m_hits.abilities.mask = RideB(43);
  // Bit 44 is the ability shared with the mount and must go; bit 2 is the rider's own and must
  // stay.
  c.m_hits.abilities.mask = RideB(44) | RideB(2);
  // No horizontal part is left to normalise, so the facing falls back to +z.
  c.m_facing = {0.0f, 1.0f, 0.0f, 0.0f};  // looking straight up
  c.m_movement.upVector = {0.0f, 0.0f, 1.0f, 0.0f};
  Dismount(c, false);
  EXPECT_EQ(c.m_requestedActionId, 93);
  EXPECT_EQ(c.m_facing.z, 1.0f);
  EXPECT_EQ(c.m_facing.y, 0.0f);
  EXPECT_EQ(c.m_movement.upVector.y, 1.0f);
  EXPECT_EQ(mount.m_input.heldA, 0u);
  EXPECT_EQ(mount.m_input.stickActive, 0u);
  EXPECT_EQ(mount.m_hits.abilities.mask, 0u);
  EXPECT_EQ(c.m_hits.abilities.mask, RideB(2));
  EXPECT_TRUE(mount.m_stateA & RideB(62));
  EXPECT_EQ(c.m_execution.mountJoint, 0);
}

TEST_F(CharaRiding, ARosterMountRecordSetsTheMountsStatistics) {
  // Bytes not filled in stay zero, which is why bits 43 and 45 are absent from the mask below.
  S_SLOT_RECORD record{};
  u8* r = reinterpret_cast<u8*>(&record);
  r[3] = 10;  // attack
  r[4] = 4;   // life
  r[5] = 9;   // speed
  r[7] = 1;   // ability 44, also in the rider
  ApplyMountRecord(mount, c, record);
  // Attack is 10 + 21 = 31 and life is (4 + 16) x 10 = 200, written to the current, maximum and
  // shown values alike.
  EXPECT_EQ(mount.m_stats.attack, 31);
  EXPECT_EQ(mount.m_stats.life, 200);
  EXPECT_EQ(mount.m_stats.maxLife, 200);
  EXPECT_EQ(mount.m_stats.shownLife, 200);
  EXPECT_EQ(mount.m_execution.speedStat, 202);
  EXPECT_EQ(mount.m_locomotion.moveSpeed, 17.0f);
  EXPECT_EQ(mount.m_hits.abilities.mask, RideB(44));
  EXPECT_EQ(c.m_hits.abilities.mask, RideB(44));

  // A roster slot of 20 or above changes nothing.
  const CRosterData roster{};
  // A life of 1 cannot come from a record, whose lowest is 160, so any write would show.
  mount.m_stats.life = 1;
  SetupMountStatsFromSlot(mount, c, 20, roster);
  EXPECT_EQ(mount.m_stats.life, 1);
}

TEST_F(CharaRiding, ClearRiderForgetsTheRiderOnly) {
  Mount(c, mount, false);
  ClearRider(mount);
  EXPECT_EQ(mount.m_shot.rider, nullptr);
  EXPECT_FALSE(mount.m_stateA & (RideB(58) | RideB(62)));
  // The rider's side of the link is left for the caller to deal with.
  EXPECT_EQ(c.m_carrier, &mount);
}

// Releasing either character must clear the pointers on both, since the other would otherwise keep
// pointing at a character that is gone. The pair is mounted again to test the second direction.
TEST_F(CharaRiding, AReleasedRiderOrMountLeavesNoLinkBehind) {
  Mount(c, mount, false);
  c.ReleaseResources(0);
  EXPECT_EQ(mount.m_shot.rider, nullptr);
  EXPECT_EQ(c.m_carrier, nullptr);
  EXPECT_EQ(c.m_shot.mount, nullptr);

  Mount(c, mount, false);
  mount.ReleaseResources(0);
  EXPECT_EQ(c.m_carrier, nullptr);
  EXPECT_EQ(c.m_shot.mount, nullptr);
  EXPECT_EQ(mount.m_shot.rider, nullptr);
}

}  // namespace
