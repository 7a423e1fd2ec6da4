/*
 * Pins down the choice step by running its functions on hand-built characters and comparing the
 * result with expected values. The early tests call one function at a time, mostly over tables of
 * cases, so each row sets up the inputs that decide the outcome. A shared fixture supplies a small
 * action table with a running action for the request, ground and fall tests. The last fixture
 * builds a whole battle world and lets it run the step through its step table, which also checks
 * what carries over from one frame to the next.
 */
#include "game/battle/character_action_choice.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/unit_manager.h"

namespace {

// The two steps differ by a factor of two so that an expected value shows which clock was used:
// 1/60 is world time, 1/30 real time, and 0.05 the sum of both.
constexpr f32 kW = 1.0f / 60.0f;  // world step
constexpr f32 kR = 1.0f / 30.0f;  // real step

// One row: flags, freeze and slowLevel go into the frame, the other inputs into the character, and
// expected is the advance in seconds.
struct SStepCase {
  const char* name;
  u32 flags;
  u8 freeze;
  u32 kind;
  u64 stateA;
  u64 stateB;
  f32 hitStop;
  i8 slowLevel;
  f32 expected;
};

TEST(ActionChoiceStep, StepSecondsFollowTheFirstRuleThatApplies) {
  const u64 b14 = u64{1} << 14;
  // Several rows meet more than one condition to fix the order of the rules: a halted frame gives
  // 0 although freeze and prompt input are set too. Slow level 9 gives the same 0.015 as level 3,
  // and -4 gives 0.0075, so a level outside the table takes its nearest end. The b14 character
  // gets 1/30 during a freeze, but 1/60 + 1/30 = 0.05 without one.
  const std::vector<SStepCase> cases{
      {"plain", 0, 0, 0, 0, 0, 0.0f, 0, kW},
      {"halted wins over all", kFrameContextHalted | kFrameContextPromptInput, 1, 1, 0, 0, 0.0f, 0, 0.0f},
      {"scene freeze: player slowed", 0, 1, kCharaKindPlayer, 0, 0, 0.0f, 0, kW * 0.1f},
      {"scene freeze: others stop", 0, 1, 0, 0, 0, 0.0f, 0, 0.0f},
      {"scene freeze: special in real time", kFrameContextNoSecondDuelCamera, 1, 0, 0, b14, 0.0f, 0, kR},
      {"engaged only: controlled", kFrameContextPlayer0Special, 0, kCharaKindControlled, 0, 0, 0.0f, 0, kW},
      {"engaged only: others", kFrameContextPlayer0Special, 0, 0, 0, 0, 0.0f, 0, 0.0f},
      {"stop all", kFrameContextPromptOpening, 0, kCharaKindControlled, 0, 0, 0.0f, 0, 0.0f},
      {"slow table level 3", kFrameContextPromptInput, 0, 0, 0, 0, 0.0f, 3, 0.015f},
      {"slow table level out of range reads the end", kFrameContextPromptInput, 0, 0, 0, 0, 0.0f, 9, 0.015f},
      {"slow table negative level", kFrameContextPromptInput, 0, 0, 0, 0, 0.0f, -4, 0.0075f},
      {"stop mask stops the unengaged", 0x100u, 0, 0, 0, 0, 0.0f, 0, 0.0f},
      {"stop mask spares hit stop", 0x100u, 0, 0, 0, 0, 0.5f, 0, kW},
      {"slow mask slows others", 0x800u, 0, 0, 0, 0, 0.0f, 0, kW * 0.1f},
      {"slow mask spares participants", 0x800u, 0, 0, u64{1} << 37, 0, 0.0f, 0, kW},
      {"gauge-2 run stops the uncontrolled", kFrameContextGauge2Runs, 0, kCharaKindPlayer, 0, 0, 0.0f, 0, 0.0f},
      {"gauge-2 run keeps the controlled", kFrameContextGauge2Runs, 0, kCharaKindControlled, 0, 0, 0.0f, 0, kW},
      {"special adds real time", kFrameContextNoSecondDuelCamera, 0, 0, 0, b14, 0.0f, 0, kW + kR},
      {"special stops the rest", kFrameContextNoSecondDuelCamera, 0, kCharaKindControlled, 0, 0, 0.0f, 0, 0.0f},
  };
  for (const SStepCase& k : cases) {
    CCharacter c;
    // Class 3 matters for the slow-mask row: a character of class 2 would keep the full kW there
    // instead of a tenth of it.
    c.m_stats.rankClass = 3;  // rank-and-file unless a case says otherwise
    c.m_kindFlags = k.kind;
    c.m_stateA = k.stateA;
    c.m_stateB = k.stateB;
    c.m_hits.hitStopTimer = k.hitStop;
    SWorldFrameContext frame;
    frame.flags = k.flags;
    frame.sceneFreeze2 = k.freeze;
    frame.slowLevel = k.slowLevel;
    frame.scaledStep = kW;
    frame.stepSeconds = kR;
    // A non-fatal check lets the remaining rows run, and the row's name tells which one failed.
    EXPECT_FLOAT_EQ(ComputeStepSeconds(c, frame), k.expected) << k.name;
  }
  // A named character takes part in the slowed time; a mount keeps the
  // pace of a controlled rider where the others stop.
  SWorldFrameContext frame;
  frame.scaledStep = kW;
  frame.flags = 0x800u;
  CCharacter named;
  // Same 0x800 flag as the row that slows others to a tenth; only the class differs, and the step
  // stays whole.
  named.m_stats.rankClass = 2;
  EXPECT_FLOAT_EQ(ComputeStepSeconds(named, frame), kW);
  frame.flags = 0x100u;
  CCharacter rider, mount;
  mount.m_stats.rankClass = 3;
  mount.m_kindFlags = kCharaKindSpecial;
  // The mount's step depends on this link: its own kind flag stays the same in both checks below,
  // and only the rider's flag changes the result from 0 to kW.
  mount.m_shot.rider = &rider;
  EXPECT_FLOAT_EQ(ComputeStepSeconds(mount, frame), 0.0f);
  rider.m_kindFlags = kCharaKindControlled;
  EXPECT_FLOAT_EQ(ComputeStepSeconds(mount, frame), kW);
}

// A character with own actions 0-4, each on its own motion.
class ActionChoiceRequests : public ::testing::Test {
 protected:
  // RequestCases also calls this by hand between rows. It restores the records, the running action
  // and channel 1, but leaves nextAction, the action ids and the state words alone, so a caller
  // must reset those itself.
  void SetUp() override {
    records.assign(5, ActionRecord{});
    for (u16 i = 0; i < records.size(); ++i) {
      records[i].id = i;
      records[i].motionIndex = i;
      // 65535 is the "no action" id throughout these tests.
      records[i].nextActionId = 65535;
    }
    for (u32 i = 0; i < 5; ++i) motions[i].length = 2.0f;
    // The character keeps raw pointers into the vector, so a test that resizes records must set
    // the table, the count and the running slot again.
    c.m_action.actionTable = records.data();
    c.m_action.actionCount = static_cast<u32>(records.size());
    c.m_action.motionTable = motions;
    c.m_action.motionCount = 5;
    // Action 1 is the running one; changing records[1] later changes what the character is doing.
    c.m_action.actionSlots[0].record = &records[1];
    // Channel 1 starts with a motion so that a stopped layer can be seen as motionIn turning null.
    channels[1].motionIn = &layer;
    channels[1].motion = &layer;
    channels[1].blendElapsed = 0.5f;
    ctx.stepSeconds = kW;
  }
  u32 Run() { return TryRequestedAction(c, ctx, channels.data(), kW); }
  // Reports a null nextAction as 65535, which no record of the fixture has as its id.
  u16 Started() const { return c.m_action.nextAction ? c.m_action.nextAction->id : 65535; }

  CCharacter c;
  ActionContext ctx;
  std::vector<ActionRecord> records;
  MotionEntry motions[5] = {};
  SCharaMotion layer;
  std::array<MotionChannel, 3> channels{};
};

TEST_F(ActionChoiceRequests, RequestCases) {
  struct SCase {
    const char* name;
    u16 forced;
    u16 requested;
    u64 stateA;
    u64 stateB;
    u32 result;
    u16 started;
    u16 forcedAfter;
    u16 requestedAfter;
    bool layerStopped;
  };
  const u64 a35 = u64{1} << 35;
  // Request 7 lies outside the five records: it starts nothing, lets the chain go on and stays
  // pending. With both ids set, forced 2 starts while request 3 waits and the layer keeps playing.
  // State B bits 20 and 29 both start action 0, but only bit 29 also drops the request and stops
  // the layer.
  const std::vector<SCase> cases{
      {"none", 65535, 65535, 0, 0, 0, 65535, 65535, 65535, false},
      {"invalid request is kept", 65535, 7, 0, 0, 0, 65535, 65535, 7, false},
      {"valid request stops the layer", 65535, 3, 0, 0, 1, 3, 65535, 65535, true},
      {"forced wins, request waits", 2, 3, 0, 0, 1, 2, 65535, 3, false},
      {"held request is dropped", 65535, 3, a35, 0, 0, 65535, 65535, 65535, false},
      {"idle asked", 65535, 3, 0, u64{1} << 20, 1, 0, 65535, 3, false},
      {"idle with the layer stopped drops the request", 65535, 3, 0, u64{1} << 29, 1, 0, 65535, 65535, true},
  };
  for (const SCase& k : cases) {
    // The row before may have emptied channel 1, so the fixture is filled again; the fields that
    // SetUp leaves alone follow.
    SetUp();
    c.m_action.nextAction = nullptr;
    c.m_action.forcedActionId = k.forced;
    c.m_requestedActionId = k.requested;
    c.m_stateA = k.stateA;
    c.m_stateB = k.stateB;
    EXPECT_EQ(Run(), k.result) << k.name;
    EXPECT_EQ(Started(), k.started) << k.name;
    EXPECT_EQ(c.m_action.forcedActionId, k.forcedAfter) << k.name;
    EXPECT_EQ(c.m_requestedActionId, k.requestedAfter) << k.name;
    EXPECT_EQ(channels[1].motionIn == nullptr, k.layerStopped) << k.name;
    // Both idle bits are one-shot: left set, they would start action 0 again on the next frame.
    EXPECT_EQ(c.m_stateB & ((u64{1} << 20) | (u64{1} << 29)), 0u) << k.name;
  }
}

TEST_F(ActionChoiceRequests, ARequestThatStartsNothingStillTakesTheFrameAndStopsMotion) {
  // The request is valid but its start is refused. Result 1 still ends the chain, so no later link
  // can act in this frame, and the request is used up rather than tried again.
  c.m_action.actionControlFlags = kActionControlRefuse;  // starts refused
  c.m_requestedActionId = 3;
  c.m_stateB |= kCharaStateBRequest;
  // Non-zero speeds make the reset visible: a request taken up stops falling and horizontal
  // movement even when no action follows.
  c.m_locomotion.fallVelocity = -4.0f;
  c.m_locomotion.horizontalSpeed = 2.0f;
  c.m_locomotion.moveVelocity = {1.0f, 0.0f, 1.0f, 0.0f};
  EXPECT_EQ(Run(), 1u);
  EXPECT_EQ(c.m_action.nextAction, nullptr);
  EXPECT_EQ(c.m_requestedActionId, 65535);
  EXPECT_EQ(c.m_locomotion.fallVelocity, 0.0f);
  EXPECT_EQ(c.m_locomotion.horizontalSpeed, 0.0f);
  EXPECT_EQ(c.m_locomotion.moveVelocity.x, 0.0f);
  EXPECT_EQ(c.m_stateB & kCharaStateBRequest, 0u);
}

TEST(ActionChoiceInput, StickDirectionAgainstFacingAndEdges) {
  struct SCase {
    const char* name;
    orgl::S_FLOAT_VECTOR4 stick;
    f32 magnitude;
    // Holds the complement of the bits held last frame: ~0u means nothing was held, so 0x100
    // counts as newly pressed, while ~0x100u means it was held and gives no press edge.
    u32 notHeldA;  // last frame's
    u32 heldA;     // expected after
    u32 pressedA;
  };
  // Facing is +z, so fx = 0 and fz = 1. For stick x = -1, z*fx = 0 is greater than x*fz = -1,
  // which gives 0x800; for x = 1, 0 is not greater than 1, which gives 0x400.
  const std::vector<SCase> cases{
      {"forward, newly", {0.0f, 0.0f, 1.0f, 0.0f}, 0.5f, ~0u, 0x100, 0x100},
      {"forward, already held", {0.0f, 0.0f, 1.0f, 0.0f}, 0.5f, ~0x100u, 0x100, 0},
      {"back", {0.0f, 0.0f, -1.0f, 0.0f}, 0.5f, ~0u, 0x200, 0x200},
      {"side with z*fx > x*fz", {-1.0f, 0.0f, 0.0f, 0.0f}, 0.5f, ~0u, 0x800, 0x800},
      {"other side", {1.0f, 0.0f, 0.0f, 0.0f}, 0.5f, ~0u, 0x400, 0x400},
      {"full tilt keeps the bits in B only", {0.0f, 0.0f, 1.0f, 0.0f}, 1.0f, ~0u, 0, 0},
  };
  for (const SCase& k : cases) {
    CCharacter c;
    c.m_kindFlags = kCharaKindPlayer;
    c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    c.m_input.stick = k.stick;
    c.m_input.stickActive = 1;
    c.m_input.stickMagnitude = k.magnitude;
    c.m_input.notHeldA = k.notHeldA;
    c.m_input.notHeldB = ~0u;
    PrepareInput(c);
    // 0xF00 covers the four direction bits 0x100 to 0x800 and leaves the buttons out of the
    // comparison.
    EXPECT_EQ(c.m_input.heldA & 0xF00u, k.heldA) << k.name;
    EXPECT_EQ(c.m_input.pressedA & 0xF00u, k.pressedA) << k.name;
    // The next frame finds its edges from this word, so it must match the new held bits,
    // directions included.
    EXPECT_EQ(c.m_input.notHeldA, ~c.m_input.heldA) << k.name;
    // The only full-tilt row points forward, hence the fixed 0x100; a full-tilt row in another
    // direction would need its own expected bit.
    EXPECT_EQ(c.m_input.heldB & 0xF00u, k.magnitude > 0.9f ? 0x100u : 0u) << k.name;
  }
}

TEST(ActionChoiceInput, ReleaseEdgesAndNoInputWhileDefeatedOrForced) {
  CCharacter c;
  c.m_kindFlags = kCharaKindPlayer;
  // Bits 1 and 4 were held and only 1 still is, so the release edge is 4.
  c.m_input.notHeldA = ~0x5u;  // 1 and 4 held last frame
  c.m_input.heldA = 0x1;
  PrepareInput(c);
  EXPECT_EQ(c.m_input.releasedA, 0x4u);
  EXPECT_EQ(c.m_inputHeld, 0x1u);

  // Defeat clears the pad word itself as well as the derived held word, so nothing of the 0x3 gets
  // through.
  c.m_stateA |= kCharaStateADefeated;
  c.m_input.heldA = 0x3;
  PrepareInput(c);
  EXPECT_EQ(c.m_inputHeld, 0u);
  EXPECT_EQ(c.m_input.heldA, 0u);

  // The defeat must go first, as it would block the input. The pad word is still 0 from the call
  // before, so the pressed bits expected below come from the two state bits and not from a button.
  c.m_stateA = 0;
  c.m_stateC |= u64{1} << 8;
  c.m_stats.flags |= u64{1} << 28;
  PrepareInput(c);
  EXPECT_EQ(c.m_inputPressed, 0x10020000u);
}

TEST_F(ActionChoiceRequests, GroundContactSnapsOrStartsAFall) {
  struct SCase {
    const char* name;
    f32 baseY;
    f32 stepDistance;
    bool airborne;
    f32 fallVelocity;
    u32 kind;
    f32 baseAfter;
    u8 landed;
    u8 fallStart;
  };
  // The ground is at 0. A 45 drop after a 45 move starts a fall, while the same drop after a 90
  // move counts as a slope and snaps. In the air below the ground, both rows are raised to 0, but
  // only the one with negative fall velocity reports a landing.
  const std::vector<SCase> cases{
      {"44 above snaps", 44.0f, 10.0f, false, 0.0f, 0, 0.0f, 0, 0},
      {"45 above after a 45 move falls", 45.0f, 45.0f, false, 0.0f, 0, 45.0f, 0, 1},
      {"45 above after a long move snaps", 45.0f, 90.0f, false, 0.0f, 0, 0.0f, 0, 0},
      {"airborne above the ground flies on", 30.0f, 0.0f, true, -3.0f, 0, 30.0f, 0, 0},
      {"airborne below the ground lands when falling", -5.0f, 0.0f, true, -3.0f, 0, 0.0f, 1, 0},
      {"airborne below the ground rising is lifted", -5.0f, 0.0f, true, 3.0f, 0, 0.0f, 0, 0},
      {"kind 28 keeps a steep step", 30.0f, 10.0f, false, 0.0f, 1u << 28, 30.0f, 0, 0},
  };
  for (const SCase& k : cases) {
    c.m_groundPosition.y = k.baseY;
    c.m_landingHeight = 0.0f;
    c.m_stepDistance = k.stepDistance;
    c.m_kindFlags = k.kind;
    c.m_locomotion.fallVelocity = k.fallVelocity;
    // Being airborne is read from the running action's record, so the flag is written in each row
    // and cannot leak into the next.
    records[1].flags2 = k.airborne ? kActionRecord2Airborne : 0;
    c.m_action.nextAction = nullptr;
    UpdateGroundContact(c, 0);
    EXPECT_FLOAT_EQ(c.m_groundPosition.y, k.baseAfter) << k.name;
    // The character is shared by the rows, so these checks also show that both marks are set
    // afresh on each call: fallStart is 1 in the second row and 0 again in the third.
    EXPECT_EQ(c.m_choiceLanded, k.landed) << k.name;
    EXPECT_EQ(c.m_choiceFallStart, k.fallStart) << k.name;
  }
}

TEST_F(ActionChoiceRequests, AFallStartsUnlessTheGameModeForbidsIt) {
  // The fall action has id 22, so the table needs 23 records. Growing the vector may move it,
  // which is why the table pointer, the count and the running slot are set again below.
  records.resize(23, ActionRecord{});
  for (u16 i = 5; i < records.size(); ++i) {
    records[i].id = i;
    records[i].nextActionId = 65535;
  }
  c.m_action.actionTable = records.data();
  c.m_action.actionCount = static_cast<u32>(records.size());
  c.m_action.actionSlots[0].record = &records[1];
  c.m_groundHeight = 10.0f;
  c.m_groundPosition.y = 80.0f;

  // Set by hand in place of UpdateGroundContact, which raises this mark in a real frame.
  c.m_choiceFallStart = 1;
  c.m_locomotion.horizontalSpeed = 4.0f;
  StartFallAction(c, ctx, channels.data(), kW);
  ASSERT_NE(c.m_action.nextAction, nullptr);
  EXPECT_EQ(c.m_action.nextAction->id, 22);
  EXPECT_EQ(c.m_locomotion.horizontalSpeed, 0.0f);

  c.m_action.nextAction = nullptr;
  // The mark is not raised again, so the return to height 10 depends on the first call having left
  // it at 1. Without that return the character would hang at 80 with no fall action.
  ctx.battleFlags = kFrameContextGameMode0;
  StartFallAction(c, ctx, channels.data(), kW);
  EXPECT_EQ(c.m_action.nextAction, nullptr);
  EXPECT_EQ(c.m_groundPosition.y, 10.0f);  // put back on the ground

  c.m_choiceFallStart = 0;  // no fall asked: nothing
  ctx.battleFlags = 0;
  StartFallAction(c, ctx, channels.data(), kW);
  EXPECT_EQ(c.m_action.nextAction, nullptr);
}

TEST(ActionChoiceFacePoint, TurnsOnceTowardTheAnchorAndKeepsFacingOnTheSpot) {
  CCharacter c;
  c.m_position = {10.0f, 5.0f, 10.0f, 1.0f};
  // Same x, 10 less in z and 85 higher: with the height ignored, the direction is (0, 0, -1).
  c.m_hits.grabAnchor = {10.0f, 90.0f, 0.0f, 1.0f};
  c.m_stateB |= u64{1} << 57;
  ApplyFacePoint(c);
  EXPECT_FLOAT_EQ(c.m_facing.z, -1.0f);
  EXPECT_FLOAT_EQ(c.m_facing.y, 0.0f);
  EXPECT_EQ(c.m_stateB & (u64{1} << 57), 0u);
  // Only the height differs now, so the flat direction has length 0 and cannot be normalised; the
  // old facing has to survive.
  c.m_hits.grabAnchor = {10.0f, 0.0f, 10.0f, 1.0f};
  c.m_stateB |= u64{1} << 57;
  ApplyFacePoint(c);
  EXPECT_FLOAT_EQ(c.m_facing.z, -1.0f);  // anchor on the spot: facing stays
}

TEST(ActionChoiceConditions, CountersTickByTheStep) {
  struct SCase {
    const char* name;
    u64 stats;
    i32 life;
    f32 step;
    u16 levelAfter;
    i32 lifeAfter;
  };
  // In the first row the timer falls to about 2.48 and a tick is due: level 3 becomes 2 and life
  // 500 - 100 = 400. With life 50 the result would be -50 and is held at 1, so repeat damage alone
  // does not kill. Stats bit 33 blocks the damage but not the count.
  const std::vector<SCase> cases{
      {"tick deals repeat damage", 0, 500, kW, 2, 400},
      {"damage floors at 1", 0, 50, kW, 2, 1},
      {"shielded tick still counts", u64{1} << 33, 500, kW, 2, 500},
      {"no step, no tick", 0, 500, 0.0f, 3, 500},
  };
  for (const SCase& k : cases) {
    CCharacter c;
    c.m_stats.maxLife = 1000;
    c.m_stats.life = k.life;
    c.m_stats.flags = k.stats;
    c.m_hits.conditionFlags = 1u << 0;
    c.m_hits.conditionLevel = 3;
    c.m_hits.repeatDamage = 100;
    c.m_hits.actionTimers[0] = 2.5f;  // whole seconds 2, + 1 = level 3
    TickConditionCounters(c, k.step);
    EXPECT_EQ(c.m_hits.conditionLevel, k.levelAfter) << k.name;
    EXPECT_EQ(c.m_stats.life, k.lifeAfter) << k.name;
    EXPECT_FLOAT_EQ(c.m_hits.actionTimers[0], 2.5f - k.step) << k.name;
  }
}

TEST(ActionChoiceConditions, FreezeCountStopsTheActionAtTenFramesWithoutWrapping) {
  struct SCase {
    i8 count;
    f32 step;
    i8 countAfter;
    f32 speedAfter;
  };
  // The count grows by 60 per second of step: 3/60 adds 3, and 8 + 2 reaches ten, which stops the
  // action and stores -1 as "done". From 100, one second gives 160, past the 127 a signed byte
  // holds, so the limit must be tested before the value is stored. At -1 nothing is counted and
  // the speed is left alone.
  const std::vector<SCase> cases{
      {0, 3.0f / 60.0f, 3, 1.0f},
      {8, 2.0f / 60.0f, -1, 0.0f},
      {100, 1.0f, -1, 0.0f},  // 160 frames would wrap the byte
      {-1, 1.0f, -1, 1.0f},   // already done
  };
  for (const SCase& k : cases) {
    CCharacter c;
    c.m_hits.conditionFlags = 1u << 2;
    c.m_hits.conditionFreezeCount = k.count;
    TickConditionCounters(c, k.step);
    // The cast prints the count as a number; an i8 would appear in the message as a character.
    EXPECT_EQ(c.m_hits.conditionFreezeCount, k.countAfter) << int{k.count};
    EXPECT_EQ(c.m_action.actionSpeed, k.speedAfter) << int{k.count};
  }
}

TEST(ActionChoiceConditions, ARunOutTimerEndsItsGroupAndBindEndsUnlessPending) {
  CCharacter c;
  c.m_hits.conditionFlags = (1u << 21) | (1u << 15) | (1u << 16);
  // Less than one step of about 0.0167, so this timer runs out in the first call and takes bit 21
  // with it.
  c.m_hits.actionTimers[2] = 0.01f;
  // Delays the end of the bind by one call: the first call uses up this mark and keeps bit 15, the
  // second clears bits 15 and 16.
  c.m_hits.conditionBindPending = 1;
  c.m_stateB |= u64{1} << 16;
  TickConditionCounters(c, kW);
  EXPECT_EQ(c.m_hits.conditionFlags & (1u << 21), 0u);
  EXPECT_NE(c.m_hits.conditionFlags & (1u << 15), 0u);  // the pending bind holds one more frame
  EXPECT_EQ(c.m_hits.conditionBindPending, 0u);
  TickConditionCounters(c, kW);
  EXPECT_EQ(c.m_hits.conditionFlags & ((1u << 15) | (1u << 16)), 0u);
}

// The choice as the world's first step: characters of a world without
// workers are stepped inline.
class ActionChoiceWorld : public ::testing::Test {
 protected:
  // The order matters: the world takes its memory from the heap, and the characters are spawned
  // through the unit manager once the world exists. A failed ASSERT here skips the test body, but
  // TearDown still runs.
  void SetUp() override {
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    records.assign(3, ActionRecord{});
    for (u16 i = 0; i < records.size(); ++i) {
      records[i].id = i;
      records[i].motionIndex = i;
      records[i].nextActionId = 65535;
    }
    for (MotionEntry& m : motions) m.length = 2.0f;
    for (u32 i = 0; i < 2; ++i) {
      SCharacterSpawnParams params;
      CCharacter* c = g_pUnitManager->SpawnCharacter(20 + i, &params);
      ASSERT_NE(c, nullptr);
      // Each character has its own model set and channels, while the motion and the action table
      // are shared by both.
      sets[i].channels[0].motionIn = &motion;
      c->m_bodyVisual.modelSet = &sets[i];
      c->m_action.actionTable = records.data();
      c->m_action.actionCount = static_cast<u32>(records.size());
      c->m_action.motionTable = motions;
      c->m_action.motionCount = 3;
      c->m_action.actionSlots[0].record = &records[0];
      characters.push_back(c);
    }
  }
  void TearDown() override {
    // The world goes first, while the heap, records and model sets it points to are still alive;
    // as members they are destroyed only after TearDown.
    DestroyBattleWorld();
    // The step table is global, so it is emptied to keep these entries out of later tests.
    for (CharaStepFn& f : g_charaSteps) f = nullptr;
  }

  test::CBuiltCharacterSteps m_steps;
  test::CNoSetPieceHost m_setPieceHost;
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  std::vector<ActionRecord> records;
  MotionEntry motions[3] = {};
  SCharaMotion motion;
  std::array<CCharaModelSet, 2> sets;
  std::vector<CCharacter*> characters;
};

TEST_F(ActionChoiceWorld, TheWorldRunsTheChoiceAsTheActionStep) {
  EXPECT_EQ(g_charaSteps[kCharaStepActions], &UpdateActions);
  CCharacter* asked = characters[0];
  // Both ask for the same action and differ only in the skip flag, so any difference in the
  // outcome comes from that flag.
  CCharacter* skipped = characters[1];
  asked->m_requestedActionId = 2;
  skipped->m_requestedActionId = 2;
  skipped->m_stateA |= kCharaStateASkipSteps;  // runs only the step time
  g_pBattleWorld->UpdateCharacters(kR, kW);
  // Fatal on null, because the next line reads through the pointer.
  ASSERT_NE(asked->m_action.nextAction, nullptr);
  EXPECT_EQ(asked->m_action.nextAction->id, 2);
  EXPECT_EQ(asked->m_requestedActionId, 65535);
  EXPECT_FLOAT_EQ(asked->m_ownStep, kW);
  EXPECT_FLOAT_EQ(skipped->m_ownStep, kW);
  EXPECT_EQ(skipped->m_action.nextAction, nullptr);
  EXPECT_EQ(skipped->m_requestedActionId, 2);

  // The next frame's choice starts clean: what the last one started is
  // gone even when this one stops early.
  asked->m_stateB |= u64{1} << 26;
  sets[0].channels[0].motionIn = &motion;  // the fixture's entries carry no motion
  g_pBattleWorld->UpdateCharacters(kR, kW);
  EXPECT_EQ(asked->m_action.nextAction, nullptr);

  // The motion speed scales only its own character's step.
  asked->m_motionSpeed = 2.1f;
  g_pBattleWorld->UpdateCharacters(kR, kW);
  EXPECT_FLOAT_EQ(asked->m_ownStep, kW * 2.1f);
  EXPECT_FLOAT_EQ(skipped->m_ownStep, kW);
}

}  // namespace
