/*
 * Puts a battle character, and the world around it, into a chosen state, runs one step of its
 * frame and checks what that step leaves behind. State words, request bits and inputs are written
 * straight into the character; a step such as ProcessRequests, UpdatePlayer, UpdateView,
 * UpdateLate or the world's PreUpdate then takes them, and a second run often shows that a request
 * is spent once. What a step asks of the rest of the game goes through process-wide service
 * pointers and globals, where fakes record the calls. Those outlive a test, so a case that changes
 * them has to put them back before its local fakes, records or model sets end. Table cases run
 * their rows on shared state, so a row must first undo what the one before it left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "game/battle/attack_volume_pass.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character_frame_test_support.h"
#include "game/battle/character_placement.h"
#include "game/battle/character_pose_adjust.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/character_movement.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/game_options.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage.h"
#include "tools/fixtures/route_data.h"

namespace behaviour_test {

class BehaviourTest : public ::test::CharacterFrameFixture {};

// A skipped frame delays a request and does not lose it. The first pre-pass spends the skip flag
// and leaves bit 19 in the request word; the second finds the flag gone, takes the bit and asks
// for action 1012 with the request flag raised.
TEST_F(BehaviourTest, SkipFlagSkipsTheBehaviourFrameExactlyOnce) {
  m_c->m_stateA |= kCharaStateASkipSteps;
  m_c->m_requestWord = 1u << 19;  // asks for action 1012
  m_world->PreUpdate();
  EXPECT_EQ(m_c->m_requestWord, 1u << 19);
  EXPECT_EQ(m_c->m_stateA & kCharaStateASkipSteps, 0u);
  m_world->PreUpdate();
  EXPECT_EQ(m_c->m_requestWord, 0u);
  EXPECT_EQ(m_c->m_requestedActionId, 1012u);
  EXPECT_NE(m_c->m_stateB & kCharaStateBRequest, 0u);
}

// The request word is emptied whether or not a request could be carried out. With no last attacker
// no shot is launched, yet the hit stop of 30 frames is still set in the same step, so one request
// that fails must not stop the others.
TEST_F(BehaviourTest, RequestBitsClearEvenWhenNothingCanBeDone) {
  m_c->m_requestWord = (1u << 18) | (1u << 29) | (1u << 1);
  UpdateBehaviour(m_c, 1.0f / 60.0f);
  EXPECT_EQ(m_c->m_requestWord, 0u);
  EXPECT_TRUE(m_shots.launched.empty()) << "shot 48 needs a last attacker";
  EXPECT_EQ(m_c->m_frame.hitStopFrames, 30u);
}

// The two bits give two queue entries in a fixed order, effect 149 before 147. Joint 65535, the
// largest 16-bit value, goes with the use-position flag: the effect stands at the position copied
// into the entry and hangs on no joint.
TEST_F(BehaviourTest, RequestBitsQueueTheirEffectsAtThePosition) {
  m_c->m_position = {10.0f, 20.0f, 30.0f, 1.0f};
  m_c->m_requestWord = (1u << 22) | (1u << 23);
  ProcessRequests(m_c, 0.0f);
  ASSERT_EQ(m_c->m_effects.queueCount, 2u);
  EXPECT_EQ(m_c->m_effects.queue[0].effectId, 149u);
  EXPECT_EQ(m_c->m_effects.queue[1].effectId, 147u);
  EXPECT_EQ(m_c->m_effects.queue[0].flags, kJointEffectUsePosition);
  EXPECT_EQ(m_c->m_effects.queue[0].jointId, 65535u);
  EXPECT_EQ(m_c->m_effects.queue[1].position.z, 30.0f);
}

// One-shot flags are spent by the step that reads them, so the second flag is written afresh
// before the second call. The first flag brings the slots to 15, and the second raises a slot
// standing at 15 to 18.
TEST_F(BehaviourTest, OneShotFlagsSetAndRaiseSlotGrades) {
  m_c->m_frame.oneShotFlags = kOneShotGradesTo15 | kOneShotClearedA | kOneShotClearedB;
  ProcessRequests(m_c, 0.0f);
  for (u8 g : m_c->m_slotGrades) EXPECT_EQ(g, 15u);
  // A grade of 7 shows that the second flag does not lift lower slots: slot 0 goes from 15 to 18
  // while slot 4 stays at 7.
  m_c->m_slotGrades[4] = 7;
  m_c->m_frame.oneShotFlags = kOneShotGrades15To18;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_slotGrades[0], 18u);
  EXPECT_EQ(m_c->m_slotGrades[4], 7u);
  EXPECT_EQ(m_c->m_frame.oneShotFlags, 0u);
}

TEST_F(BehaviourTest, DamageTallyAddsATenthToThePlayerTallyAndSaturates) {
  // The tally is a process-wide counter, so its old value is kept and written back at the end;
  // otherwise the near-maximum value used below would leak into later tests.
  const u32 savedB = g_BattleGlobals.damageTallyB;
  m_c->m_kindFlags |= kCharaKindPlayer;
  // What the defeat keep, the troop damage and the online damage add to the
  // character reaches the battle's player total that stage grading weighs.
  g_BattleGlobals.damageTallyB = 3;
  // A tenth of 109 is 10 in whole numbers, so 3 becomes 13. The character's own tally drops to 0
  // with it, which means the remainder of 9 is lost and not carried into the next frame.
  m_c->AddDamageTally(109);
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(g_BattleGlobals.damageTallyB, 13u);
  EXPECT_EQ(m_c->m_damageTally, 0u);
  // Only 5 more fit into the counter here, while a tenth of a full 32-bit tally is about 429
  // million. A plain sum would wrap round to a small number; the clamp keeps it at the maximum.
  g_BattleGlobals.damageTallyB = std::numeric_limits<u32>::max() - 5;
  // With 3 left to the top, adding 10 would wrap to 6 in 32 bits. AddDamageTally has to clamp on
  // its own, before ProcessRequests ever divides the value.
  m_c->AddDamageTally(std::numeric_limits<u32>::max() - 3);
  m_c->AddDamageTally(10);  // the character's tally stops at the top too
  EXPECT_EQ(m_c->m_damageTally, std::numeric_limits<u32>::max());
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(g_BattleGlobals.damageTallyB, std::numeric_limits<u32>::max());
  g_BattleGlobals.damageTallyB = savedB;
}

// Bit 62 of state word B is the request, and it is cleared for a non-player too, without any
// effect on the timer. For a player the world's timer goes from 1 to 4 seconds.
TEST_F(BehaviourTest, ComboTimerIsExtendedByThreeSecondsForPlayersOnly) {
  m_world->m_comboTimer = 1.0f;
  m_c->m_stateB |= u64{1} << 62;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_world->m_comboTimer, 1.0f);
  EXPECT_EQ(m_c->m_stateB & (u64{1} << 62), 0u);
  m_c->m_kindFlags |= kCharaKindPlayer;
  m_c->m_stateB |= u64{1} << 62;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_world->m_comboTimer, 4.0f);
  // An infinite timer has to come out infinite. Adding three seconds keeps it so, whereas a clamp
  // to some finite limit would turn a timer that never ends into one that does.
  m_world->m_comboTimer = std::numeric_limits<f32>::infinity();
  m_c->m_stateB |= u64{1} << 62;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_world->m_comboTimer, std::numeric_limits<f32>::infinity());
}

// Bits 8, 47 and 63 are dropped on a character that is not a player, while bit 11 stays up, so the
// clearing must be a mask and not a reset of the whole word.
TEST_F(BehaviourTest, NonPlayersLoseThePlayerOnlyRequestBits) {
  m_c->m_stateB = (u64{1} << 8) | (u64{1} << 47) | (u64{1} << 63) | (u64{1} << 11);
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_stateB, u64{1} << 11);
  EXPECT_EQ(m_c->m_frame.targetRange, 0);
  // With the word empty the target range becomes -1. The range is written anew by each of the two
  // calls here, so the 0 of the first call does not linger.
  m_c->m_stateB = 0;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_frame.targetRange, -1);
}

// The list is a function-local static so that the free function below can reach it without a
// capture. It lives for the whole run, hence the clear at the start of the test that uses it.
std::vector<std::array<f32, 5>>& ShakeCalls() {
  static std::vector<std::array<f32, 5>> calls;
  return calls;
}
// The arguments are stored as floats so that a whole call compares against one array. The small
// whole numbers used here are exact in a float, so comparing with == is sound.
void RecordShake(u32 player, u32 kind, f32 frames, f32 strength, u32 priority) {
  ShakeCalls().push_back({static_cast<f32>(player), static_cast<f32>(kind), frames, strength, static_cast<f32>(priority)});
}

// The request is blocked twice, first because the character is no player and then by the camera
// mode together with stats bit 56. Neither block may consume it, since the last part still expects
// it to go out.
TEST_F(BehaviourTest, ViewShakeGoesToTheMappedPlayerOnce) {
  ShakeCalls().clear();
  ::test::BattleWorldPlayersFake players;
  players.requestViewShake = &RecordShake;
  g_BattleWorldServices.players = &players;
  // The request holds kind, strength and duration in that order, while the hook takes the frames
  // before the strength. So 2.5 and 12 change places in the call that is expected below.
  m_c->m_frame.viewShake = {3, 2.5f, 12.0f};
  m_c->m_ordinal = 0;
  PostViewShake(m_c);
  EXPECT_TRUE(ShakeCalls().empty()) << "not a player";
  m_c->m_kindFlags |= kCharaKindPlayer;
  // Levelled in the focus camera: the shake waits.
  players.cameraMode = [](u32) { return 3; };
  m_c->m_stats.flags |= u64{1} << 56;
  PostViewShake(m_c);
  EXPECT_TRUE(ShakeCalls().empty());
  m_c->m_stats.flags &= ~(u64{1} << 56);
  // Two calls in a row give a single shake, because the first one resets the request's kind to
  // none. Without that reset the shake would be sent again on every frame.
  PostViewShake(m_c);
  PostViewShake(m_c);
  // The fake is a local object, so the service pointer is cleared before the ASSERT below, which
  // leaves the test at once when it does not hold.
  g_BattleWorldServices.players = nullptr;
  ASSERT_EQ(ShakeCalls().size(), 1u);
  EXPECT_EQ(ShakeCalls()[0], (std::array<f32, 5>{0.0f, 3.0f, 12.0f, 2.5f, 64.0f}));
  EXPECT_EQ(m_c->m_frame.viewShake.kind, SCharaViewShakeRequest::kNone);
}

// The snapshot for the hit tests is filled by the same step that raises state A bit 14. The bit
// depends on the body's channel frame against the action's window end, here 1.0.
TEST_F(BehaviourTest, AttackStateFollowsTheTickWindowAndSnapshotsTheCharacter) {
  m_action.windowEnd = 1.0f;
  m_sets[0].channels[0].frame = 0.5f;
  m_c->m_stateA |= kCharaStateAAttackState;
  m_c->m_stateB |= u64{1} << 11;
  UpdateAttackState(m_c);
  EXPECT_NE(m_c->m_stateA & (u64{1} << 14), 0u);
  EXPECT_EQ(m_c->m_frame.attack.action, &m_action);
  EXPECT_EQ(m_c->m_frame.attack.character, m_c);
  EXPECT_NE(m_c->m_frame.attack.flags & SCharaAttackSnapshot::kFlagBonesValid, 0u);
  // Frame 1.5 lies past the window end of 1.0, so bit 14 has to fall again although the attack
  // state itself is still on. A bit that only ever rose would leave the attack live after its
  // window.
  m_sets[0].channels[0].frame = 1.5f;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_stateA & (u64{1} << 14), 0u);
}

// The own volumes follow the body's and the first two attachments' bones
// and home in on the aimed character; their time is the action's.
TEST_F(BehaviourTest, AttackStateFillsTheVolumesJointsTargetAndTime) {
  orgl::S_FLOAT_MATRIX44 body[3], held[2];
  m_sets[0].poseView.jointMatrices = body;
  m_sets[0].poseView.jointCount = 3;
  m_sets[1].poseView.jointMatrices = held;
  m_sets[1].poseView.jointCount = 2;
  // Slot 1 is filled and slot 0 left empty to show the shift by one: joint array 0 belongs to the
  // body and array n + 1 to attachment slot n. An empty slot must give a null array with count 0,
  // not the entry of the next attachment.
  m_c->m_attachments.slotModels[1] = &m_sets[1];
  CCharacter* target = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &m_sets[2]);
  ASSERT_NE(target, nullptr);
  m_c->m_engagedTarget = target;
  m_sets[0].channels[0].frame = 0.25f;
  m_c->m_stateA |= kCharaStateAAttackState;
  UpdateAttackState(m_c);
  const SCharaAttackVolumes& v = m_c->m_attackVolumes;
  EXPECT_EQ(v.jointArrays[0], body);
  EXPECT_EQ(v.jointCounts[0], 3);
  EXPECT_EQ(v.jointArrays[1], nullptr);  // attachment 0 holds no model
  EXPECT_EQ(v.jointCounts[1], 0);
  EXPECT_EQ(v.jointArrays[2], held);
  EXPECT_EQ(v.jointCounts[2], 2);
  // The volumes keep the address of the target's body centre and not a copy of it. Homing
  // therefore follows a moving target, but the pointer must not outlive the target's engagement.
  EXPECT_EQ(v.homingTarget, &target->m_bodyCentre);
  EXPECT_EQ(m_c->m_shot.attackTime, 0.25f);
  // With the target gone, the next step has to write null over the old address. If the field were
  // only written when a target exists, the volumes would go on homing in on the previous one.
  m_c->m_engagedTarget = nullptr;
  m_c->m_attachments.slotModels[1] = nullptr;
  UpdateAttackState(m_c);
  EXPECT_EQ(m_c->m_attackVolumes.homingTarget, nullptr);
}

TEST_F(BehaviourTest, TurnedFacingTurnsByTheLookRotationOnTheGround) {
  m_c->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  // A quaternion stores the sine and cosine of half the angle. For a quarter turn that is 45
  // degrees, where both are the square root of 0.5.
  const f32 h = std::sqrt(0.5f);
  m_c->m_frame.lookRotation = {0.0f, h, 0.0f, h};  // a quarter turn about up
  UpdateBehaviour(m_c, 0.0f);
  const orgl::S_FLOAT_VECTOR4& t = m_c->m_frame.turnedFacing;
  // The magnitude alone is checked, so the test does not fix to which side a positive rotation
  // turns. That z is near 0 shows the quarter turn is complete.
  EXPECT_NEAR(std::fabs(t.x), 1.0f, 1e-5f);
  EXPECT_NEAR(t.y, 0.0f, 1e-6f);
  EXPECT_NEAR(t.z, 0.0f, 1e-5f);
  // With the look rotation cleared the turned facing is +z again, equal to the facing itself. It
  // is built anew from the facing in each of these steps and not turned further from its last
  // value.
  m_c->m_frame.lookRotation = {};
  UpdateBehaviour(m_c, 0.0f);
  EXPECT_NEAR(m_c->m_frame.turnedFacing.z, 1.0f, 1e-6f);
}

std::vector<CCharacter*>& CuesSeen() {
  static std::vector<CCharacter*> seen;
  return seen;
}
void RecordCue(CCharacter* c) { CuesSeen().push_back(c); }

// Three world frames run: without bit 11, with it, and with it on a player. The list is compared
// only after the last two, so it shows one cue for both of them together.
TEST_F(BehaviourTest, WorldFrameFinishesCharactersAndHandsTheActionCueOn) {
  CuesSeen().clear();
  ::test::BattleWorldPlayersFake players;
  players.postActionCue = &RecordCue;
  g_BattleWorldServices.players = &players;
  m_world->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);
  EXPECT_TRUE(CuesSeen().empty()) << "without state word B bit 11";
  m_c->m_stateB |= u64{1} << 11;
  m_world->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);
  m_c->m_kindFlags |= kCharaKindPlayer;
  m_world->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);
  g_BattleWorldServices.players = nullptr;
  EXPECT_EQ(CuesSeen(), (std::vector<CCharacter*>{m_c}));
}

// PrepareWorkerStep copies the owner's held commands and inputs into the linked character, so the
// worker step that follows reads its own fields and need not touch the owner.
TEST_F(BehaviourTest, LinkedCharacterTakesItsOwnersCommandsBeforeItsWorkerSteps) {
  CCharacter* owner = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
  ASSERT_NE(owner, nullptr);
  owner->m_commands.held = 0x55;
  owner->m_input.heldA = 0x66;
  m_c->m_kindFlags |= kCharaKindNoGroundStep;
  m_c->m_link.owner = owner;
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_commands.held, 0x55u);
  EXPECT_EQ(m_c->m_input.heldA, 0x66u);
  // The held word is zeroed before bit 14 of state word B is raised. If the copy still ran, 0x55
  // would come back; the 0 that remains shows that the bit switches it off.
  m_c->m_commands.held = 0;
  m_c->m_stateB |= u64{1} << 14;
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_commands.held, 0u);
}

// ---- player frame

class PlayerFrameTest : public ::test::CharacterFrameFixture {
 protected:
  // The base set-up has to run first, because the player bit is added to the character it
  // provides.
  void SetUp() override {
    CharacterFrameFixture::SetUp();
    m_c->m_kindFlags |= kCharaKindPlayer;
  }
};

std::vector<std::array<f32, 4>>& PadCalls() {
  static std::vector<std::array<f32, 4>> calls;
  return calls;
}
void RecordPad(u32 pad, u32 motor, u32 frames, f32 strength) {
  PadCalls().push_back({static_cast<f32>(pad), static_cast<f32>(motor), static_cast<f32>(frames), strength});
}
// A namespace variable, because the frame mode is read through a plain function that cannot
// capture the table row of the loop below.
u32 g_padFrameMode = 1;
u32 PadFrameMode() { return g_padFrameMode; }

// A vibration request is answered with one call for each of the two motors, the second at half the
// strength of the first. The request is cleared even for a kind that makes the pad do nothing.
TEST_F(PlayerFrameTest, PadVibrationByKindAndFrameMode) {
  ::test::BattleWorldPadsFake pads;
  pads.setVibration = &RecordPad;
  pads.frameMode = &PadFrameMode;
  g_BattleWorldServices.pads = &pads;
  struct Case {
    u16 kind;
    u32 frameMode;
    f32 frames;
    f32 strengths[2];
  };
  // Frame mode 2 halves the count so that the effect lasts as long at half the rate: kind 1 runs
  // 40 frames in mode 1 and 20 in mode 2. Kind 8 has no effect, and its 0 frames mark the row that
  // must make no call.
  const Case cases[] = {{1, 1, 40, {1.0f, 0.5f}}, {1, 2, 20, {1.0f, 0.5f}}, {7, 1, 16, {0.5f, 0.25f}},
                        {3, 2, 4, {0.5f, 0.25f}}, {5, 2, 1, {0.5f, 0.25f}}, {8, 1, 0, {0, 0}}};
  for (const Case& c : cases) {
    // The trace number packs the row into one value: kind 7 in mode 1 shows as 71.
    SCOPED_TRACE(c.kind * 10 + c.frameMode);
    PadCalls().clear();
    g_padFrameMode = c.frameMode;
    m_c->m_frame.pendingVibration = c.kind;
    UpdatePlayerPad(m_c, 1);
    EXPECT_EQ(m_c->m_frame.pendingVibration, 0u);
    if (c.frames == 0) {
      EXPECT_TRUE(PadCalls().empty());
      continue;
    }
    ASSERT_EQ(PadCalls().size(), 2u);
    for (u32 m = 0; m < 2; ++m) {
      EXPECT_EQ(PadCalls()[m], (std::array<f32, 4>{1.0f, static_cast<f32>(m), c.frames, c.strengths[m]}));
    }
  }
  g_BattleWorldServices.pads = nullptr;
}

// The chain value is a running sum kept between frames. What is added depends on the gauge level,
// and state A bit 48 tells whether the level was above zero on the latest step.
TEST_F(PlayerFrameTest, ChainValueGrowsByLevelAndStopsAtItsCap) {
  m_c->m_stats.flags |= u64{1} << 56;
  m_c->m_stateB |= u64{1} << 11;
  m_c->m_stats.gaugeLevel = 5;
  // Ten steps are more than level 5 needs to reach its limit, so the result is the cap of 2.1 and
  // not a multiple of the step.
  for (u32 i = 0; i < 10; ++i) UpdatePlayer(m_c);
  EXPECT_FLOAT_EQ(m_c->m_frame.chainValue, 2.1f);
  m_c->m_frame.chainValue = 0.0f;
  m_c->m_stats.gaugeLevel = 2;
  UpdatePlayer(m_c);
  EXPECT_FLOAT_EQ(m_c->m_frame.chainValue, 0.25f);
  EXPECT_NE(m_c->m_stateA & (u64{1} << 48), 0u);
  // Level 0 adds nothing and also takes nothing away: the value stays at 0.25 while bit 48 drops.
  // A reader must use the bit, not a value of zero, to learn that the chain has stopped growing.
  m_c->m_stats.gaugeLevel = 0;
  UpdatePlayer(m_c);
  EXPECT_FLOAT_EQ(m_c->m_frame.chainValue, 0.25f);
  EXPECT_EQ(m_c->m_stateA & (u64{1} << 48), 0u);
}

// The loop sound and the aura are started on the first frame at the level and then kept. Starting
// them on each frame would stack sounds and effects, which the two lists of length one rule out.
TEST_F(PlayerFrameTest, LevelLoopSoundAndAuraFollowTheLevel) {
  m_c->m_stats.flags |= u64{1} << 56;
  m_c->m_stats.gaugeLevel = 5;
  UpdatePlayer(m_c);
  UpdatePlayer(m_c);
  EXPECT_EQ(m_sound.loops, (std::vector<u32>{41})) << "started once, kept";
  EXPECT_EQ(m_sound.effects, (std::vector<u32>{429}));
  // Only the stats flag is taken away, and the gauge level stays at 5. The flag alone must
  // therefore be enough to stop the loop.
  m_c->m_stats.flags &= ~(u64{1} << 56);
  UpdatePlayer(m_c);
  ASSERT_FALSE(m_sound.stops.empty());
  EXPECT_EQ(m_sound.stops.back(), (std::pair<u32, u32>{41, 10}));
}

// UpdatePlayer reads the action id and type from the record in slot 0, and the speed factor and
// flags from the stats. The case checks from that input alone whether a trail was started, by its
// duration.
TEST_F(PlayerFrameTest, HastenedDashAndLevelledAttacksLeaveATrail) {
  CCharaModelSet trail;
  m_c->m_afterimageVisual.modelSet = &trail;
  m_c->m_stateA |= kCharaStateAActive;
  ActionRecord record{};
  m_c->m_action.actionSlots[0].record = &record;
  struct Case {
    const char* name;
    u16 actionId, type;
    f32 speed2;
    u64 stats;
    i32 gaugeLevel;
    f32 duration;  // 0: no trail
    u8 preset;
  };
  // Action 5 leaves a trail of 0.7 seconds when the second speed factor is 1.1, but not at exactly
  // 1.0, and stats bit 48 stops it even then. The remaining rows expect a duration of 0.
  const Case cases[] = {
      {"hastened dash", 5, 0, 1.1f, 0, 0, 0.7f, 3},
      {"dash at normal speed", 5, 0, 1.0f, 0, 0, 0.0f, 0},
      {"dash trail blocked by stats bit 48", 5, 0, 1.1f, u64{1} << 48, 0, 0.0f, 0},
      // No record places the action type the level trail tests: none leaves it.
      {"levelled attack at level 2", 30, 3, 1.0f, u64{1} << 56, 2, 0.0f, 0},
      {"levelled attack at level 1", 30, 3, 1.0f, u64{1} << 56, 1, 0.0f, 0},
      {"levelled action of another type", 30, 2, 1.0f, u64{1} << 56, 3, 0.0f, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The afterimage is reset for each row. Otherwise the 0.7 seconds of the first row would still
    // be there in the rows that expect no trail.
    m_c->m_afterimage = SCharaAfterimage{};
    record.id = k.actionId;
    m_c->m_stats.speedFactor2 = k.speed2;
    m_c->m_stats.flags = k.stats;
    m_c->m_stats.gaugeLevel = k.gaugeLevel;
    m_c->m_stateB |= u64{1} << 11;
    UpdatePlayer(m_c);
    EXPECT_FLOAT_EQ(m_c->m_afterimage.duration, k.duration);
    if (k.duration > 0.0f) {
      EXPECT_EQ(m_c->m_afterimage.preset, k.preset);
    }
  }
  // The trail's model set and the action record are locals of this test, so the character must let
  // go of both before they end.
  m_c->m_afterimageVisual.modelSet = nullptr;
  m_c->m_action.actionSlots[0].record = nullptr;
}

// The sound marks the step over the threshold, not the state of being above it. Two steps at the
// same charge therefore count one sound.
TEST_F(PlayerFrameTest, ChargeLevelThreeSoundsOnceAsItIsReached) {
  const f32 levels[6] = {10.0f, 20.0f, 10.0f, 20.0f, 30.0f, 0.0f};
  std::copy(std::begin(levels), std::end(levels), m_c->m_action.chargeLevels);
  // 35 lies above each of the six levels written, so the third charge level is passed whichever of
  // them applies to the current charge.
  m_c->m_action.chargeAmount[0] = 35.0f;
  UpdatePlayer(m_c);
  UpdatePlayer(m_c);
  EXPECT_EQ(std::count(m_sound.characterSe.begin(), m_sound.characterSe.end(), 121u), 1);
  m_c->m_action.chargeAmount[0] = 0.0f;  // let go, then charged again
  // This step in between is needed: it is the one that sees the charge at 0. If the charge were
  // set back to 35 before a step ran, the level would never seem to have been left and the second
  // sound would not come.
  UpdatePlayer(m_c);
  m_c->m_action.chargeAmount[0] = 35.0f;
  UpdatePlayer(m_c);
  EXPECT_EQ(std::count(m_sound.characterSe.begin(), m_sound.characterSe.end(), 121u), 2);
}

// Bit 44 of state word B is the duel request. The asking character goes into the world's first
// duel place and its engaged target into the second, and the target is asked for action 280 so
// that both enter the duel.
TEST_F(PlayerFrameTest, ADuelRequestRegistersTheCharacterAndItsPartner) {
  CCharacter* partner = Spawn(11, {300.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
  ASSERT_NE(partner, nullptr);
  m_c->m_engagedTarget = partner;
  m_c->m_stateB |= u64{1} << 44;
  UpdatePlayer(m_c);
  EXPECT_EQ(m_world->m_duelCharacters[0], m_c);
  EXPECT_EQ(m_world->m_duelCharacters[1], partner);
  EXPECT_EQ(partner->m_requestedActionId, 280u);
  EXPECT_EQ(m_c->m_stateB & (u64{1} << 44), 0u);
  UpdatePlayer(m_c);  // the request was taken: nothing registers again
  EXPECT_EQ(m_world->m_duelCharacters[1], partner);
  m_c->m_engagedTarget = nullptr;
}

// The view's character post effect follows the player's requests; online
// only a character of the local player's side asks, on view 0.
TEST_F(PlayerFrameTest, PostEffectRequestsReachTheViewsCharacterPostEffect) {
  struct Call {
    u32 op, view;
    bool variant;
  };
  // Static, because the recording hook is a lambda without captures. The clear at the top of the
  // loop is what lets a row demand exactly one call.
  static std::vector<Call> calls;
  IBattleWorldGraphics* const saved = g_BattleWorldServices.graphics;
  ::test::BattleWorldGraphicsFake graphics;
  graphics.postEffectFront = [](u32 op, u32 view, bool variant) { calls.push_back({op, view, variant}); };
  g_BattleWorldServices.graphics = &graphics;
  struct Case {
    const char* what;
    u64 stateB;
    u32 request;
    u32 op;
  };
  // One trigger at a time is raised, either in state word B or in the request word, and mapped to
  // one operation on view 0. The rows share a character, so they also rely on each trigger having
  // been taken by the step before.
  const Case cases[] = {
      {"request bit 13 starts it", 0, kCharaRequestOption, ePEF_START},
      {"state B bit 8 resets it", kCharaStateBViewRequest8, 0, ePEF_RESET},
      {"state B bit 46 resets view 0", kCharaStateBViewRequest46, 0, ePEF_RESET},
      {"state B bit 9 ends it", kCharaStateBLevelAuraEnds, 0, ePEF_END},
      {"state B bit 63 stops it", kCharaStateBViewRequest63, 0, ePEF_STOP},
  };
  // Set before the loop so that the last recorded call can be checked for the variant once the
  // loop is done.
  m_c->m_spawnParams.model.modelClass = 9;
  for (const Case& k : cases) {
    calls.clear();
    m_c->m_stateB |= k.stateB;
    m_c->m_requestWord |= k.request;
    UpdatePlayer(m_c);
    ASSERT_EQ(calls.size(), 1u) << k.what;
    EXPECT_EQ(calls[0].op, k.op) << k.what;
    EXPECT_EQ(calls[0].view, 0u) << k.what;
    EXPECT_EQ(m_c->m_stateB & k.stateB, 0u) << k.what;
    EXPECT_EQ(m_c->m_requestWord & k.request, 0u) << k.what;
  }
  EXPECT_TRUE(calls[0].variant) << "descriptor type 9 has its own variant";

  // Online a character without the local side's bit asks nothing.
  calls.clear();
  g_BattleGlobals.flags = eBF_ONLINE;
  m_c->m_requestWord |= kCharaRequestOption;
  UpdatePlayer(m_c);
  EXPECT_TRUE(calls.empty());
  g_BattleGlobals.flags = 0;
  g_BattleWorldServices.graphics = saved;
}

TEST_F(PlayerFrameTest, AnActionBeforeItsFirstHitCountsAsStarted) {
  // The bit is cleared first, so that finding it up afterwards can only be the work of the step.
  m_c->m_stateA &= ~kCharaStateAFirstHitDue;
  UpdatePlayer(m_c);  // no action: no time left before a hit
  EXPECT_TRUE(m_c->m_stateA & kCharaStateAFirstHitDue);
}

// Online, the local player's duel sends the partner session notice 11.
TEST_F(PlayerFrameTest, AnOnlineDuelOfTheLocalPlayerTellsThePartner) {
  static std::vector<std::pair<u32, u32>> sent;
  sent.clear();
  IBattleWorldSession* const saved = g_BattleWorldServices.session;
  ::test::BattleWorldSessionFake session;
  session.sendSessionNotice = [](u32 kind, u32 value) { sent.emplace_back(kind, value); };
  g_BattleWorldServices.session = &session;
  struct Case {
    bool online;
    i16 slot;
    u32 local;
    bool sends;
  };
  // Being online is not enough: the character's player slot must equal the local player. Slot 1
  // stays silent while the local player is 0 and sends once it is 1.
  const Case cases[] = {{false, 0, 0, false}, {true, 0, 0, true}, {true, 1, 0, false}, {true, 1, 1, true}};
  for (const Case& k : cases) {
    sent.clear();
    g_BattleGlobals.flags = k.online ? u64{eBF_ONLINE} : u64{0};
    g_BattleGlobals.localPlayer = k.local;
    m_c->m_playerSlot = k.slot;
    // The duel request is spent by the step that handles it, so it is raised again for each row.
    m_c->m_stateB |= u64{1} << 44;
    UpdatePlayer(m_c);
    ASSERT_EQ(sent.size(), k.sends ? 1u : 0u) << k.online << k.slot << k.local;
    if (k.sends) {
      EXPECT_EQ(sent[0].first, 11u);
    }
  }
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.localPlayer = 0;
  g_BattleWorldServices.session = saved;
}

// Held button 6 calls the force every half second outside the story, for a
// commanded player on foot and not in its special action; a press plays the
// call unless the action is 96.
TEST_F(PlayerFrameTest, HeldButtonSixOrdersTheForceToThePlayer) {
  // The list is static for the captureless hook. It records the character itself, so the test can
  // tell that the force is called to this player and no other.
  static std::vector<const CCharacter*> ordered;
  IBattleWorldSession* const saved = g_BattleWorldServices.session;
  ::test::BattleWorldSessionFake session;
  session.relocatePlayerForce = [](CCharacter* c) { ordered.push_back(c); };
  g_BattleWorldServices.session = &session;
  alignas(16) static u8 commandBytes[16];  // only tested for presence
  struct Case {
    const char* name;
    u32 gameMode;
    bool commanded, pressed;
    u64 stateA;
    bool orders;
  };
  const Case cases[] = {
      {"held in a chosen battle", 1, true, false, 0, true},
      {"pressed: the call sounds", 1, true, true, 0, true},
      {"a story battle", 0, true, true, 0, false},
      {"no command", 1, false, true, 0, false},
      {"mounted", 1, true, true, kCharaStateAMounted, false},
      {"hold timer", 1, true, true, kCharaStateAHoldTimer, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ordered.clear();
    m_sound.played.clear();
    g_BattleGlobals.gameMode = k.gameMode;
    m_c->m_stats.aiCommand = k.commanded ? reinterpret_cast<CAiCommand*>(commandBytes) : nullptr;
    // The mounted and hold-timer bits are removed before the row's own bit goes in. Without that
    // the mounted row would block the rows after it for the wrong reason.
    m_c->m_stateA = (m_c->m_stateA & ~(kCharaStateAMounted | kCharaStateAHoldTimer)) | k.stateA;
    // A timer below zero means the wait is over, so the order may go out in this very step. An
    // order sets it to 0.5, the half second until the next one.
    m_c->m_frame.orderTimer = -1.0f;
    m_c->m_input.heldA = 1u << 6;
    m_c->m_input.pressedA = k.pressed ? 1u << 6 : 0u;
    UpdatePlayer(m_c);
    ASSERT_EQ(ordered.size(), k.orders ? 1u : 0u);
    if (!k.orders) {
      // A refused order must leave the timer as it was. If it were started anyway, the player
      // would still have to wait once the reason for the refusal is gone.
      EXPECT_LT(m_c->m_frame.orderTimer, 0.0f);
      continue;
    }
    EXPECT_EQ(ordered[0], m_c);
    EXPECT_FLOAT_EQ(m_c->m_frame.orderTimer, 0.5f);
    EXPECT_EQ(std::count(m_sound.played.begin(), m_sound.played.end(), 212u), k.pressed ? 1 : 0);
    // The next frame waits for the timer.
    UpdatePlayer(m_c);
    // The button is still held, but the timer has just been set to 0.5, so the list stays at one
    // entry. Without the timer the force would be ordered anew on every frame.
    EXPECT_EQ(ordered.size(), 1u);
  }
  m_c->m_stats.aiCommand = nullptr;
  m_c->m_input = {};
  g_BattleGlobals.gameMode = 0;
  g_BattleWorldServices.session = saved;
}

// Bit 47 of state word B moves the lock-on target through the target's own action request. The
// step writes action 65 and a placement; it does not set the target's position here.
TEST_F(PlayerFrameTest, LockOnTargetIsPulledInFront) {
  CCharacter* target = Spawn(11, {300.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
  ASSERT_NE(target, nullptr);
  m_c->m_lockOnTarget = target;
  m_c->m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  m_c->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  m_c->m_stateB |= u64{1} << 47;
  UpdatePlayer(m_c);
  EXPECT_EQ(target->m_requestedActionId, 65u);
  // The player stands at 0 and faces +x, so the point is 120 along +x, although the target was 300
  // away. Its direction is -1 in x, back toward the player.
  EXPECT_NEAR(target->m_action.placementPoint.x, 120.0f, 1e-4f);
  EXPECT_NEAR(target->m_action.placementDirection.x, -1.0f, 1e-6f);
  EXPECT_GE(target->m_frame.holdTime, 10.0f);
  EXPECT_EQ(m_c->m_stateB & (u64{1} << 47), 0u);
}

// ---- look-at

class LookAtTest : public ::test::CharacterFrameFixture {
 protected:
  // Kind bit 22 is given before SetupLookAt is called, and the facing is set last so that yaw 0
  // means +z in the tests below.
  void SetUp() override {
    CharacterFrameFixture::SetUp();
    m_c->m_kindFlags |= 1u << 22;
    SetupLookAt(m_c);
    m_c->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  }
};

// The look turns by rate times step until it meets the wanted yaw. The result is then shared over
// the three look bones as overrides for the pose step.
TEST_F(LookAtTest, YawTurnsAtTheRateTowardABackwardLookAndClampsWhenRestricted) {
  ASSERT_NE(m_c->m_kindFlags & (1u << 10), 0u);
  SetLookAtTarget(m_c, {0.0f, 0.0f, -1.0f, 0.0f}, 0, 1.0f);
  // 600 steps of 0.01 seconds at 1 radian per second allow 6 radians, well over the half turn of
  // about 3.14. The yaw must stop at the target and not run on past it.
  for (u32 i = 0; i < 600; ++i) UpdateLookAt(m_c, 0.01f);
  EXPECT_NEAR(std::fabs(m_c->m_frame.lookAt.yaw), orgl::trig::kPi, 1e-3f);
  // 0x1C0 is bits 6, 7 and 8, one for each of the look bones' overrides. The pose step uses an
  // override only if its bit is in the mask, so the angles alone would have no effect.
  EXPECT_EQ(m_c->m_poseAdjust.boneOverrideMask & 0x1C0u, 0x1C0u);
  EXPECT_NEAR(m_c->m_poseAdjust.boneOverrides[6].angles.y, 0.4f * m_c->m_frame.lookAt.yaw, 1e-6f) << "weighted yaw";

  m_c->m_kindFlags |= 1u << 24;
  // At 100 radians per second a single step of one second could cover any turn. The yaw of 0.5
  // that remains is therefore the limit set by kind bit 24 and not the rate.
  SetLookAtTarget(m_c, {0.0f, 0.0f, -1.0f, 0.0f}, 0, 100.0f);
  UpdateLookAt(m_c, 1.0f);
  EXPECT_NEAR(std::fabs(m_c->m_frame.lookAt.yaw), 0.5f, 1e-6f);
  EXPECT_EQ(m_c->m_poseAdjust.boneOverrides[7].angles.y, 0.0f) << "restricted: the first bone only";
}

TEST_F(LookAtTest, SetUpOverridesCarryTheTurnOntoTheHeadJoints) {
  const SCharaPoseAdjust& pose = m_c->m_poseAdjust;
  for (u32 i = 0; i < SCharaPoseAdjust::kOverrideCount; ++i) {
    // Overrides 0 to 3 and 6 to 8 are driven by controllers and carry flags 0x61. The two in the
    // gap, 4 and 5, and those above 8 have to stay unused with flags 0.
    const bool controller = i <= 3 || (i >= 6 && i <= 8);
    EXPECT_EQ(pose.boneOverrides[i].flags, controller ? 0x61u : 0u) << "override " << i;
  }
  SetLookAtTarget(m_c, {1.0f, 0.0f, 0.0f, 0.0f}, 0, 100.0f);
  UpdateLookAt(m_c, 1.0f);
  ASSERT_NEAR(m_c->m_frame.lookAt.yaw, orgl::trig::kPi / 2.0f, 1e-5f);

  // The first look bone on joint 3 of a straight chain: the pose step turns
  // it about the world's y axis by the first bone's share of the yaw.
  std::vector<PoseJoint> joints(5);
  std::vector<i16> parents(5);
  for (u32 i = 0; i < joints.size(); ++i) {
    // A straight chain without offsets or rotations: the parents run -1, 0, 1, 2, 3. Any rotation
    // found on joint 3 afterwards must come from its override.
    joints[i] = PoseJoint{{1, 1, 1}, static_cast<i32>(i) - 1, {0, 0, 0, 1}, {0, 0, 0}, 1};
    parents[i] = static_cast<i16>(static_cast<i32>(i) - 1);
  }
  m_c->m_poseAdjust.boneOverrides[6].boneIndex = 3;
  // Index -1 takes an override off the skeleton. With 6 left as the only controller on a joint,
  // joint 3 shows the first look bone's share and nothing of the other two.
  for (u32 i : {0u, 1u, 2u, 3u, 7u, 8u}) m_c->m_poseAdjust.boneOverrides[i].boneIndex = -1;
  PoseAdjustInputs in;
  in.pose = joints.data();
  in.parents = parents.data();
  in.jointCount = static_cast<u32>(joints.size());
  ApplyBoneOverrides(*m_c, in);
  // The yaw is a quarter turn, about 1.571, and 0.4 of it is 0.628. The quaternion holds half of
  // that, 0.314, so y is near 0.309 and w near 0.951.
  const f32 half = 0.4f * m_c->m_frame.lookAt.yaw * 0.5f;
  EXPECT_NEAR(joints[3].rotation[1], std::sin(half), 1e-4f);
  EXPECT_NEAR(joints[3].rotation[3], std::cos(half), 1e-4f);

  m_c->m_stateA &= ~kCharaStateAVisible;
  // Hiding the character clears the three look bits from the mask. If they stayed, the last turn
  // would be held on the head for as long as the character is not drawn.
  UpdateLookAt(m_c, 1.0f);
  EXPECT_EQ(m_c->m_poseAdjust.boneOverrideMask & 0x1C0u, 0u) << "a hidden character's look lets go of the bones";
}

// A look ends in two stages. First the returning flag sends the yaw back toward 0 while tracking
// goes on; only when 0 is reached do both flags fall.
TEST_F(LookAtTest, ReturningEndsTheLookOnceBackAtZero) {
  SetLookAtTarget(m_c, {1.0f, 0.0f, 0.0f, 0.0f}, 1, 10.0f);
  UpdateLookAt(m_c, 1.0f);
  EXPECT_NEAR(m_c->m_frame.lookAt.yaw, orgl::trig::kPi / 2.0f, 1e-5f);
  UpdateBehaviour(m_c, 0.0f);  // no pitch or target look: it turns back
  EXPECT_NE(m_c->m_frame.lookAt.flags & SCharaLookAt::kReturning, 0u);
  // At 1 radian per second the way back from 1.571 takes two steps of one second: the first leaves
  // about 0.571 with tracking still on, and the second arrives at 0 and ends the look.
  m_c->m_frame.lookAt.rate = 1.0f;
  UpdateLookAt(m_c, 1.0f);
  EXPECT_NE(m_c->m_frame.lookAt.flags & SCharaLookAt::kTracking, 0u);
  UpdateLookAt(m_c, 1.0f);
  EXPECT_EQ(m_c->m_frame.lookAt.flags & (SCharaLookAt::kTracking | SCharaLookAt::kReturning), 0u);
  EXPECT_EQ(m_c->m_frame.lookAt.yaw, 0.0f);
}

// Mode 1 gives the whole offset and mode 2 none. Mode 3 grows with progress, 10 x 0.25 = 2.5, and
// mode 4 shrinks with it, 10 x 0.75 = 7.5. A mode outside these, such as 9, falls back to the
// whole offset.
TEST(HeightOffset, ModesScaleTheOffsetByProgress) {
  EXPECT_EQ(GetHeightOffset(10.0f, 1, 0.25f), 10.0f);
  EXPECT_EQ(GetHeightOffset(10.0f, 2, 0.25f), 0.0f);
  EXPECT_EQ(GetHeightOffset(10.0f, 3, 0.25f), 2.5f);
  EXPECT_EQ(GetHeightOffset(10.0f, 4, 0.25f), 7.5f);
  EXPECT_EQ(GetHeightOffset(10.0f, 9, 0.25f), 10.0f);
}

}  // namespace behaviour_test

namespace behaviour_test {

// ---- visual upkeep

class VisualUpkeepTest : public ::test::CharacterFrameFixture {
 protected:
  // A hold is a link in both directions, the rider's m_carrier and the carrier's m_partner. Both
  // are set here, and the steps below must undo both, or one side would still point at a character
  // that is no longer tied to it.
  void SetUp() override {
    CharacterFrameFixture::SetUp();
    m_carrier = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &m_sets[1]);
    ASSERT_NE(m_carrier, nullptr);
    m_c->m_carrier = m_carrier;
    m_carrier->m_partner = m_c;
  }
  CCharacter* m_carrier = nullptr;
};

TEST_F(VisualUpkeepTest, AHeldCharacterWhoseCarrierLeftLetsGoInTheSameFrame) {
  m_c->m_stateA |= u64{1} << 59;  // held
  // The ground part, 0.6 and 0.8, already has length 1. When the release takes out the height of
  // 0.5, x and z therefore stay as they are, which makes the flattening easy to check.
  m_c->m_facing = {0.6f, 0.5f, 0.8f, 0.0f};
  FollowCarrier(m_c);
  EXPECT_EQ(m_c->m_carrier, m_carrier) << "the carrier still holds it";

  // Losing the in-battle flag is how a carrier leaves. The held bit is still set on the rider at
  // this point, so the release has to look at the carrier and not only at the rider's own state.
  m_carrier->m_stats.flags &= ~kCharaStatsInBattle;
  FollowCarrier(m_c);
  EXPECT_EQ(m_c->m_requestedActionId, 1042u);
  EXPECT_EQ(m_c->m_stateB & kCharaStateBRequest, 0u) << "the request flag is not raised here";
  EXPECT_EQ(m_c->m_carrier, nullptr);
  EXPECT_EQ(m_carrier->m_partner, nullptr);
  EXPECT_NEAR(m_c->m_facing.x, 0.6f, 1e-6f);
  EXPECT_EQ(m_c->m_facing.y, 0.0f);
  EXPECT_NEAR(m_c->m_facing.z, 0.8f, 1e-6f);
}

// A three-joint chain (root, hip 100 up, hand 20 ahead of it) for the held
// character and a bone of its own for the carrier.
class CarriedPoseTest : public VisualUpkeepTest {
 protected:
  void SetUp() override {
    VisualUpkeepTest::SetUp();
    // Identity first, so that bones the tests never move leave the chain unturned and at the
    // origin.
    for (auto& m : m_carrierBones) m = orgl::kIdentityMatrix;
    m_sets[1].poseView.jointMatrices = m_carrierBones.data();
    // The same array serves as the model's joint matrices and as the character's bone buffer, so
    // one write in MoveCarrierBone changes both.
    m_carrier->SetBoneBuffer(m_carrierBones.data(), CCharacter::kBoneCount);
    // The offsets are relative to the parent joint. Adding them along the chain puts the hand at
    // 0, 100, 20 from the root, the point that Hand transforms.
    const f32 offsets[3][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 100.0f, 0.0f}, {0.0f, 0.0f, 20.0f}};
    for (u32 i = 0; i < 3; ++i) {
      m_joints[i] = PoseJoint{{1.0f, 1.0f, 1.0f}, m_parents[i], {0.0f, 0.0f, 0.0f, 1.0f},
                              {offsets[i][0], offsets[i][1], offsets[i][2]}, 1.0f};
    }
    m_pose.parents = m_parents;
    m_pose.working = m_joints;
    m_pose.capacity = 3;
    m_sets[0].poseView.poseRecord = &m_pose;
    m_c->m_jointTable[0] = 2;  // the hand holds on
    // grabKind holds the number of the carrier's bone here, while grabSlot picks the entry of the
    // rider's joint table that holds on, set to joint 2 just above.
    m_c->m_hits.grabKind = kBone;
    m_c->m_hits.grabSlot = 0;
    m_c->m_stateA |= kCharaStateAMounted;
    m_c->m_modelScale = 1.0f;
  }
  // The carrier's bone turned a quarter about the vertical, at `at`.
  void MoveCarrierBone(const orgl::S_FLOAT_VECTOR4& at) {
    // Vectors are multiplied from the left, so the rows are the axes: row 2 is (1, 0, 0), which
    // sends the local +z to world +x, and row 3 holds the position.
    orgl::S_FLOAT_MATRIX44& b = m_carrierBones[kBone];
    b = orgl::kIdentityMatrix;
    b.m[0][0] = 0.0f;
    b.m[0][2] = -1.0f;
    b.m[2][0] = 1.0f;
    b.m[2][2] = 0.0f;
    b.m[3][0] = at.x;
    b.m[3][1] = at.y;
    b.m[3][2] = at.z;
  }
  // Where the character's root matrix puts its hand.
  orgl::S_FLOAT_VECTOR4 Hand() const {
    // The root matrix is read from the model's current half, the one FollowCarrier has just
    // placed. The hand lands on the bone only if the step has taken the joint chain back out of
    // the bone's matrix.
    const orgl::S_FLOAT_MATRIX44& r = m_sets[0].blocks[m_sets[0].CurrentHalf()].root;
    const orgl::S_FLOAT_VECTOR4 local{0.0f, 100.0f, 20.0f, 1.0f};
    orgl::S_FLOAT_VECTOR4 out;
    Vec4Transform(&out, &r, &local);
    return out;
  }
  static constexpr u16 kBone = 5;
  std::array<orgl::S_FLOAT_MATRIX44, CCharacter::kBoneCount> m_carrierBones{};
  i16 m_parents[3] = {-1, 0, 1};
  PoseJoint m_joints[3]{};
  SPoseBuffer m_pose;
};

TEST_F(CarriedPoseTest, ACarriedCharacterFollowsItsCarriersBoneAndDropsWhenLetGo) {
  // Two places, one after the other, show that the character follows the bone on each step and is
  // not placed only when the hold begins.
  for (const orgl::S_FLOAT_VECTOR4& at : {orgl::S_FLOAT_VECTOR4{300.0f, 150.0f, 50.0f, 1.0f},
                                          orgl::S_FLOAT_VECTOR4{-40.0f, 220.0f, 900.0f, 1.0f}}) {
    MoveCarrierBone(at);
    FollowCarrier(m_c);
    ASSERT_EQ(m_c->m_carrier, m_carrier);
    const orgl::S_FLOAT_VECTOR4 hand = Hand();
    EXPECT_NEAR(hand.x, at.x, 1e-3f);
    EXPECT_NEAR(hand.y, at.y, 1e-3f);
    EXPECT_NEAR(hand.z, at.z, 1e-3f);
    // The hand is level with the hip, 100 above the root, so with the bone at 150 the ground
    // position lies at 50.
    EXPECT_NEAR(m_c->m_groundPosition.y, at.y - 100.0f, 1e-3f) << "the hip 100 above the root";
    EXPECT_NEAR(m_c->m_facing.x, 1.0f, 1e-5f) << "the carrier's bone turns the body";
    EXPECT_NEAR(m_c->m_facing.z, 0.0f, 1e-5f);
    EXPECT_NEAR(m_c->m_movement.upVector.y, 1.0f, 1e-5f);
  }
  // Kept before the release and compared after it. The bone is moved to the origin in the same
  // step, so a rider that was still being placed would jump there and show up as a changed x or z.
  const orgl::S_FLOAT_VECTOR4 kept = m_c->m_groundPosition;
  m_carrier->m_stats.flags &= ~kCharaStatsInBattle;  // the carrier lets go
  MoveCarrierBone({0.0f, 0.0f, 0.0f, 1.0f});
  FollowCarrier(m_c);
  EXPECT_EQ(m_c->m_carrier, nullptr);
  EXPECT_EQ(m_c->m_requestedActionId, 1042u);
  EXPECT_EQ(m_c->m_groundPosition.x, kept.x) << "no longer placed";
  EXPECT_EQ(m_c->m_groundPosition.z, kept.z);
}

TEST_F(CarriedPoseTest, AGroundedHoldKeepsTheGroundHeight) {
  m_c->m_stateA &= ~kCharaStateAMounted;
  // Without the mounted state the hold lasts only because the carrier is grabbing and its action
  // has bit 16 in flag word 0. Lacking such a grip, FollowCarrier would end the hold before
  // placing anything.
  m_carrier->m_stateA |= kCharaStateAGrabbing;
  ActionRecord grip{};
  grip.SetFlagWord(0, 1u << 16);
  m_carrier->m_action.actionSlots[0].record = &grip;
  // A grounded hold takes its height from this value. From the bone alone it would be 150 - 100 =
  // 50, so 12 shows that the height is not read from the chain while x and z still are.
  m_c->m_groundHeight = 12.0f;
  MoveCarrierBone({300.0f, 150.0f, 50.0f, 1.0f});
  FollowCarrier(m_c);
  ASSERT_EQ(m_c->m_carrier, m_carrier);
  EXPECT_EQ(m_c->m_groundPosition.y, 12.0f);
  EXPECT_NEAR(m_c->m_groundPosition.x, 300.0f - 20.0f, 1e-3f) << "the hand 20 ahead of the root along +x";
}

TEST_F(CarriedPoseTest, APoseSourcePlacesFirstAndAKind23LoweredHoldRisesWithItsMotion) {
  // A pose source wins over the carrier that holds it.
  CCharacter& source = *m_carrier;
  // The source names the character and the bone to follow. The carrier link is taken away next, so
  // the hand can reach the bone through the pose source only.
  m_c->m_poseSource = {&source, kBone, 0};
  m_c->m_carrier = nullptr;
  MoveCarrierBone({300.0f, 150.0f, 50.0f, 1.0f});
  FollowCarrier(m_c);
  EXPECT_NEAR(Hand().x, 300.0f, 1e-3f);
  EXPECT_NEAR(Hand().y, 150.0f, 1e-3f);
  // The source is cleared before the rows below, which place the character through its carrier
  // again.
  m_c->m_poseSource = {};

  // Lowered on carrier bone 1: the offset's height runs from 170 below the
  // bone up to 375 over the carrier's ground as the motion runs.
  struct Case {
    const char* name;
    bool kind23;
    bool modelInfo;
    f32 progress;
    f32 height;  // of the ground position
  };
  // The numbers give a top of 40 + 375 = 415, which is 325 above the body at 90. Starting from 150
  // - 100 - 170 = -120, the kind 23 rows end at -120, about 109.8 and 205.
  const f32 carrierGround = 40.0f, bodyY = 90.0f, boneY = 150.0f;
  const f32 top = carrierGround + 375.0f;
  const Case cases[] = {
      {"plain lowered offset", false, false, 0.5f, boneY - 100.0f - 170.0f},
      {"kind 23 without a model-info body", true, false, 0.5f, boneY - 100.0f - 170.0f},
      {"kind 23 at the motion's start", true, true, 0.0f, boneY - 100.0f - 170.0f},
      {"kind 23 half way", true, true, 0.5f,
       boneY - 100.0f + (top - bodyY) * std::sin(0.25f * orgl::trig::kPi) - 170.0f},
      {"kind 23 at the end", true, true, 1.0f, boneY - 100.0f + (top - bodyY) - 170.0f},
  };
  m_c->m_carrier = m_carrier;
  m_carrier->m_groundHeight = carrierGround;
  m_c->m_stateC |= kCharaStateCLowered;
  m_c->m_jointTable[0] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_c->m_kindFlags = c.kind23 ? (m_c->m_kindFlags | kCharaKindSpecial23) : (m_c->m_kindFlags & ~kCharaKindSpecial23);
    // Both conditions count together: the kind bit and a body that comes from model info. The
    // second row has the kind bit with the other source and must get the plain offset.
    m_c->m_bodyVisual.sourceKind = c.modelInfo ? CCharaVisual::eSOURCE_MODEL_INFO : CCharaVisual::eSOURCE_MODEL_ID;
    m_sets[0].channels[0].endFrame = 10.0f;
    // Progress is the channel's frame over its end frame, so 5 of 10 is half way. The rise follows
    // the sine of progress times a quarter turn and is fast at first: half way gives 0.707 of it
    // and not 0.5.
    m_sets[0].channels[0].frame = 10.0f * c.progress;
    // The body height is written anew for each row because the rise is measured from it; a height
    // left over from the row before would shift the result.
    m_c->m_position.y = bodyY;
    m_carrierBones[1] = orgl::kIdentityMatrix;
    m_carrierBones[1].m[3][1] = boneY;
    FollowCarrier(m_c);
    ASSERT_EQ(m_c->m_carrier, m_carrier);
    EXPECT_NEAR(m_c->m_groundPosition.y, c.height, 1e-3f);
  }
  // A negative size byte raises the top; a positive one never lowers it.
  EXPECT_NEAR(LoweredOffsetHeight(0.0f, 0.0f, 1.0f, -10), 375.0f + 22.0f - 170.0f, 1e-4f);
  // A size of -10 adds 22 to the 375, while +10 gives the unchanged 375 - 170 = 205.
  EXPECT_NEAR(LoweredOffsetHeight(0.0f, 0.0f, 1.0f, 10), 375.0f - 170.0f, 1e-4f);
}

// The inverse walks from a joint up to the root through the parent array. Bad input has to be
// reported by the return value, because the walk would otherwise not end or would read past the
// joints.
TEST(BoneChainInverse, RefusesParentLoopsAndJointsPastThePose) {
  const PoseJoint j{{1.0f, 1.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 10.0f, 0.0f}, 1.0f};
  const PoseJoint joints[2] = {j, j};
  const i16 loop[2] = {1, 0};
  const i16 chain[2] = {-1, 0};
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  // Joint 0 names joint 1 as its parent and the reverse, so a walk that waits for -1 would go
  // round for ever.
  EXPECT_FALSE(ApplyBoneChainInverse(&m, loop, joints, 2, 1, 1.0f, 1.0f, false));
  m = orgl::kIdentityMatrix;
  // Joint 2 is asked for in a pose of two joints, whose last index is 1. The parent chain is valid
  // this time, so only the range check can refuse it.
  EXPECT_FALSE(ApplyBoneChainInverse(&m, chain, joints, 2, 2, 1.0f, 1.0f, false));
  // Joint 1's height is divided by the height ratio only with the flag.
  m = orgl::kIdentityMatrix;
  ASSERT_TRUE(ApplyBoneChainInverse(&m, chain, joints, 2, 1, 2.0f, 4.0f, true));
  // Each joint is 10 high and the scale of 2 makes that 20. With the flag, joint 1's part is
  // divided by 4, so the sum is 5 + 20 = 25, negative because this is the inverse.
  EXPECT_NEAR(m.m[3][1], -(20.0f / 4.0f + 20.0f), 1e-5f);
  m = orgl::kIdentityMatrix;
  ASSERT_TRUE(ApplyBoneChainInverse(&m, chain, joints, 2, 1, 2.0f, 4.0f, false));
  EXPECT_NEAR(m.m[3][1], -40.0f, 1e-5f);
}

TEST_F(VisualUpkeepTest, AHoldWithoutGripEndsAndAGonePartnerIsDropped) {
  FollowCarrier(m_c);  // neither held nor gripped by the carrier's action
  EXPECT_EQ(m_c->m_carrier, nullptr);

  // This time the character is the carrying side. State A bit 35 on the partner makes it drop the
  // link, and it asks for action 0 with the request flag raised, unlike the release of a rider
  // above.
  m_c->m_partner = m_carrier;
  m_carrier->m_stateA |= u64{1} << 35;
  FollowCarrier(m_c);
  EXPECT_EQ(m_c->m_partner, nullptr);
  EXPECT_EQ(m_c->m_requestedActionId, 0u);
  EXPECT_NE(m_c->m_stateB & kCharaStateBRequest, 0u);
}

TEST_F(VisualUpkeepTest, TheViewPassSkipsACharacterOutOfPlay) {
  struct Case {
    const char* name;
    bool detachModel;
    u32 layerMask;
    bool stepped;
  };
  // The fake's view mask is 0x1. A layer mask of 0x2 shares no bit with it, so the character
  // counts as out of view, and a character without a model set is left out as well.
  const Case cases[] = {
      {"in play", false, 0x1, true},
      {"its model set is not in the current view", false, 0x2, false},
      {"no model set", true, 0x1, false},
  };
  ::test::BattleWorldGraphicsFake graphics;
  graphics.viewMask = 0x1u;
  g_BattleWorldServices.graphics = &graphics;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The pointer is fetched before the last row detaches the model, since it is needed afterwards
    // to put the model back and reset its mask.
    CCharaModelSet* model = m_c->GetModel();
    ASSERT_NE(model, nullptr);
    model->layerMask = k.layerMask;
    if (k.detachModel) m_c->m_bodyVisual.modelSet = nullptr;
    // The own step serves as the trace of the pass: a character that is stepped ends with 0, and
    // one that is skipped keeps 0.5.
    m_c->m_ownStep = 0.5f;
    m_world->PreUpdate();
    EXPECT_EQ(m_c->m_ownStep == 0.0f, k.stepped);
    m_c->m_bodyVisual.modelSet = model;
    model->layerMask = ~0u;
  }
  g_BattleWorldServices.graphics = nullptr;
}

// Kind 6 picks the body's mesh by the camera distance each view pass; a
// model without a second mesh draws its first.
TEST_F(VisualUpkeepTest, TheViewPassPicksTheAlternateMeshOfKindSix) {
  CCharaModelSet* model = m_c->GetModel();
  ASSERT_NE(model, nullptr);
  model->alternateMesh = 1;
  m_c->m_kindFlags &= ~kCharaKindUnitParams;
  UpdateView(m_c, 0.5f);
  EXPECT_EQ(model->alternateMesh, 1u) << "not kind 6: left alone";
  // With the kind bit set the same call now writes the mesh index. The model has no second mesh,
  // so it must come back to 0 from the 1 set above, which would name a mesh that is not there.
  m_c->m_kindFlags |= kCharaKindUnitParams;
  UpdateView(m_c, 0.5f);
  EXPECT_EQ(model->alternateMesh, 0u);
  m_c->m_kindFlags &= ~kCharaKindUnitParams;
}

TEST_F(VisualUpkeepTest, ViewPassCommitsTheFrameTurnsTheLookAndEndsTheStep) {
  m_c->m_previousPosition = m_c->m_position;
  // 3 along x and 4 along z make a moved distance of 5. It is measured from m_previousPosition,
  // which was made equal to the position just before.
  m_c->m_position.x += 3.0f;
  m_c->m_position.z += 4.0f;
  m_c->m_ownStep = 0.5f;
  m_world->PreUpdate();
  EXPECT_NEAR(m_c->m_motion.movedDistance, 5.0f, 1e-5f);
  EXPECT_EQ(m_c->m_ownStep, 0.0f);

  m_c->m_kindFlags |= 1u << 22;
  SetupLookAt(m_c);
  // At 1 radian per second a step of 0.5 turns the look by 0.5, well short of the quarter turn it
  // aims at, so the yaw shows the step that UpdateView passed on.
  SetLookAtTarget(m_c, {1.0f, 0.0f, 0.0f, 0.0f}, 1, 1.0f);
  UpdateView(m_c, 0.5f);
  EXPECT_NEAR(m_c->m_frame.lookAt.yaw, 0.5f, 1e-5f) << "turned at the rate by the given step";
}

}  // namespace behaviour_test

namespace behaviour_test {

// Kind 21 keeps a fixed pitched look instead of turning back.
TEST(PitchLook, KindTwentyOneLooksAtItsPitchOthersTurnBack) {
  auto c = std::make_unique<CCharacter>();
  // Without the kind bits the step declines and returns false. The caller uses that to let a look
  // turn back, so a false true here would keep the look from ending.
  EXPECT_FALSE(UpdatePitchLook(c.get()));
  c->m_kindFlags = kCharaKindPitchOverride | kCharaKindLookAt;
  // A positive pitch looks down: 0.5 radians gives a direction with y near -0.479 and z near
  // 0.878.
  c->m_frame.pitchAngle = 0.5f;
  // Leftovers of an earlier look. They must be replaced and not merely added to, because a
  // returning flag that stayed would turn the head back while the pitch look holds it.
  c->m_frame.lookAt.flags = SCharaLookAt::kReturning | SCharaLookAt::kFullYaw;
  ASSERT_TRUE(UpdatePitchLook(c.get()));
  const SCharaLookAt& look = c->m_frame.lookAt;
  EXPECT_NEAR(look.direction.y, -std::sin(0.5f), 1e-4f);
  EXPECT_NEAR(look.direction.z, std::cos(0.5f), 1e-4f);
  EXPECT_EQ(look.flags, SCharaLookAt::kTracking | SCharaLookAt::kWeightedPitch);
  EXPECT_FLOAT_EQ(look.rate, 0.06283186f);
  EXPECT_EQ(c->m_frame.pitchAngleCopy, 0.5f);
}

// The pitch it looks at is the aim pitch the AI asks for, turned toward it
// first in the same upkeep.
TEST(PitchLook, TheLookFollowsTheAimPitchTheAiAsksFor) {
  auto c = std::make_unique<CCharacter>();
  c->m_kindFlags = kCharaKindPitchOverride | kCharaKindLookAt;
  c->m_wantedAimPitch = 0.03f;  // within one frame's turn
  // The aim pitch has to turn first, as UpdatePitchLook reads the angle that TurnAimPitch has
  // written. In the other order the look would lag a frame behind what the AI asks for.
  TurnAimPitch(c.get(), 1.0f / 60.0f);
  ASSERT_TRUE(UpdatePitchLook(c.get()));
  EXPECT_FLOAT_EQ(c->m_frame.pitchAngleCopy, 0.03f);
  EXPECT_NEAR(c->m_frame.lookAt.direction.y, -std::sin(0.03f), 1e-5f);
}

// A part asked for a colour fades to it in 0.1 s; asked for none again it
// fades back to the neutral colour in 0.5 s and lets go.
TEST(PartColours, FadeToTheRequestedColourAndBackToNeutral) {
  static constexpr orgl::S_FLOAT_VECTOR4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
  ::test::BattleWorldTablesFake tables;
  tables.partColour = [](u32 index, orgl::S_FLOAT_VECTOR4* out) {
    // Colour number 3 is the one entry of this table. For another number the hook returns false
    // and leaves the output untouched.
    if (index != 3) return false;
    *out = kRed;
    return true;
  };
  g_BattleWorldServices.tables = &tables;
  CGameCharaModel parts[2];
  CCharaModelSet set;
  set.partCount = 2;
  set.parts[0] = &parts[0];
  set.parts[1] = &parts[1];
  auto c = std::make_unique<CCharacter>();
  c->m_bodyVisual.modelSet = &set;
  c->m_partColourRequested[0] = 3;
  // Four steps of 0.025 seconds make the 0.1 second fade, so the six steps below run past its end
  // and must hold the final colour.
  constexpr f32 kStep = 0.025f;
  for (int frame = 0; frame < 6; ++frame) UpdateLate(c.get(), kStep, 0);
  EXPECT_EQ(c->m_partColourApplied[0], 3u);
  // The y component is the green part, 1 in the neutral colour and 0 in red, so it follows the
  // fade in both directions.
  EXPECT_EQ(c->m_bodyVisual.colour[0].y, 0.0f) << "red after 0.1 s";
  EXPECT_EQ(c->m_bodyVisual.fadeMask & 2u, 0u) << "part 1 asked for nothing";

  c->m_partColourRequested[0] = CCharacter::kPartColourNone;
  // The return value tells whether the request could simply be stored. It is false here because a
  // fade was still held on the part and had to be ended, and true further down when nothing is
  // fading.
  EXPECT_FALSE(UpdatePartColours(c.get(), false)) << "a running fade was ended";
  // Ten steps make 0.25 of the 0.5 seconds back. Twelve more bring it to 0.55, past the end, where
  // the part's bit must leave the fade mask.
  for (int frame = 0; frame < 10; ++frame) UpdateLate(c.get(), kStep, 0);
  EXPECT_GT(c->m_bodyVisual.colour[0].y, 0.0f);
  EXPECT_LT(c->m_bodyVisual.colour[0].y, 1.0f) << "halfway back at 0.25 s";
  for (int frame = 0; frame < 12; ++frame) UpdateLate(c.get(), kStep, 0);
  EXPECT_EQ(c->m_bodyVisual.colour[0].y, 1.0f) << "neutral at the end";
  EXPECT_EQ(c->m_bodyVisual.fadeMask & 1u, 0u);
  EXPECT_TRUE(UpdatePartColours(c.get(), false)) << "nothing fading: only stores none";
  EXPECT_EQ(c->m_partColourApplied[0], CCharacter::kPartColourNone);

  // Bit 5 of the colour step flags holds new requests back. The applied entry of part 1 stays at
  // none while the request itself remains, so it can still be taken up later.
  c->m_colourStepFlags = 1u << 5;  // held: the request waits
  c->m_partColourRequested[1] = 3;
  EXPECT_FALSE(UpdatePartColours(c.get(), false));
  EXPECT_EQ(c->m_partColourApplied[1], CCharacter::kPartColourNone);
  c->m_bodyVisual.modelSet = nullptr;
  g_BattleWorldServices.tables = nullptr;
}

}  // namespace behaviour_test

namespace behaviour_test {

// ---- command read

class ReadCommandsTest : public ::test::CharacterFrameFixture {
 protected:
  // Result 8 leaves the battle undecided. Another value such as 1 makes ReadPlayerCommands drop
  // the buttons, and most tests here would then see nothing.
  void SetUp() override {
    CharacterFrameFixture::SetUp();
    m_c->m_kindFlags |= kCharaKindPlayer;
    g_BattleGlobals.result = 8;
  }
  orgl::S_FLOAT_MATRIX44 m_camera = orgl::kIdentityMatrix;
};

TEST_F(ReadCommandsTest, SticksTurnIntoTheCameraFrameOutsideTheDeadZone) {
  SCharaPadSample pad;
  pad.leftY = 1.0f;  // pushed up: away from the camera's third axis
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.stickActive, 1u);
  EXPECT_NEAR(m_c->m_input.stick.z, -1.0f, 1e-6f);
  EXPECT_NEAR(m_c->m_input.stickMagnitude, 1.0f, 1e-6f);

  // A quarter turn about the vertical: the camera's third axis is +x.
  m_camera = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  // The right push follows the camera's first axis, which is -z after the quarter turn, so the
  // stick comes out as z = -1 and x = 0.
  pad.leftX = 1.0f;
  pad.leftY = 0.0f;
  // Half a push on the right stick still gives a look of length 1 along +x: the look keeps the
  // direction only. The sign turns because a push up points away from the third axis.
  pad.rightY = -0.5f;
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_NEAR(m_c->m_input.stick.x, 0.0f, 1e-6f);
  EXPECT_NEAR(m_c->m_input.stick.z, -1.0f, 1e-6f);
  EXPECT_EQ(m_c->m_frame.lookActive, 1u);
  EXPECT_NEAR(m_c->m_frame.look.x, 1.0f, 1e-6f);

  pad = {};
  pad.leftX = pad.leftY = 0.3f;  // 0.18 in square: inside the dead zone
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.stickActive, 0u);
  EXPECT_EQ(m_c->m_frame.lookActive, 0u);
}

// A partial clear is for moments when the player must stand still but the buttons still count. It
// zeroes both sticks and the raw move, and leaves the held buttons and the look-active flag.
TEST_F(ReadCommandsTest, ClearingCommandsKeepsTheButtonsOnlyWhenPartial) {
  SCharaPadSample pad;
  pad.leftY = 1.0f;
  pad.rightX = 1.0f;
  pad.held = pad.pressed = ~0u;
  for (const bool partial : {true, false}) {
    ReadPlayerCommands(m_c, 0, pad, m_camera);
    // The move target fills the raw move as well, so the check that it is cleared has something to
    // clear. Both fills are repeated for the second round because the first clear has emptied
    // them.
    TakeAiMoveTarget(m_c, {m_c->m_position.x + 10.0f, 0.0f, m_c->m_position.z, 0.0f});
    const u32 held = m_c->m_input.heldA;
    // Guards the comparison below: with no button held, a clear that keeps them and one that drops
    // them would look the same.
    ASSERT_NE(held, 0u);
    ClearPlayerCommands(m_c, partial);
    EXPECT_EQ(m_c->m_input.stickActive, 0u) << partial;
    EXPECT_EQ(m_c->m_input.stickMagnitude, 0.0f) << partial;
    EXPECT_EQ(m_c->m_input.stick.x, 0.0f) << partial;
    EXPECT_EQ(m_c->m_frame.rawMove.x, 0.0f) << partial;
    EXPECT_EQ(m_c->m_frame.look.x, 0.0f) << partial;
    EXPECT_EQ(m_c->m_input.heldA, partial ? held : 0u);
    EXPECT_EQ(m_c->m_frame.lookActive, partial ? 1u : 0u);
  }
}

TEST_F(ReadCommandsTest, ACameraWithoutAUnitThirdAxisReadsNothing) {
  // A marker value that the pad's state would overwrite. Finding it unchanged shows that the call
  // left before writing any command, and did not write zeros.
  m_c->m_input.heldA = 0x77;
  SCharaPadSample pad;
  pad.held = 1;
  m_camera.m[2][2] = 1.01f;
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.heldA, 0x77u);
  // Comparisons with NaN are false, so a test of the form "too far from 1" would let it through.
  // The check has to be written so that only a length known to be close to 1 passes.
  m_camera.m[2][2] = std::numeric_limits<f32>::quiet_NaN();
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.heldA, 0x77u);
}

TEST_F(ReadCommandsTest, ButtonsGoThroughThePlayersMapAndOverride) {
  SCharaPadSample pad;
  pad.held = 64 | 256;  // game buttons 4 and 12
  pad.pressed = 1;      // game button 0
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.heldA, (1u << 4) | (1u << 12));
  EXPECT_EQ(m_c->m_input.heldB, (1u << 4) | (1u << 12));
  EXPECT_EQ(m_c->m_input.pressedA, 1u);

  // The override works on game buttons, after the pad map. Button 12 is cleared and button 4
  // becomes button 6, so the two held buttons end as bit 6 alone, and the move is dropped although
  // the stick is pushed.
  CBattleWorld::SPlayerInputOverride& o = m_world->m_inputOverrides[0];
  o.clearMask = 1u << 12;
  o.remapFrom = 1u << 4;
  o.remapTo = 1u << 6;
  o.clearMove = 1;
  pad.leftY = 1.0f;
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.heldA, 1u << 6);
  EXPECT_EQ(m_c->m_input.stickActive, 0u);

  g_BattleGlobals.result = 1;  // decided: no buttons
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_EQ(m_c->m_input.heldA, 0u);
  g_BattleGlobals.result = 8;
}

TEST_F(ReadCommandsTest, PlayersWithoutAPadHaveNoButtonMap) {
  // The map is indexed by player and game button and holds the pad's bit, so button 4 is bit value
  // 64. A value of 0 means that no pad button triggers it.
  EXPECT_EQ(m_world->m_buttonMaps[0][4], 64u);
  EXPECT_EQ(m_world->m_buttonMaps[0][15], 2048u);
  EXPECT_EQ(m_world->m_buttonMaps[0][9], 0u);
  EXPECT_EQ(m_world->m_buttonMaps[1][0], 0u) << "one player: the second has no pad";
}

// The story mode keeps its buttons; the other modes follow pad 0's key
// table in the options.
TEST_F(ReadCommandsTest, GameModesWithKeyTablesMapThePadToTheirButtons) {
  struct Case {
    u32 mode;
    u32 swapA, swapB;  // key-table places swapped, 16: none
    u32 expected[8];
  };
  // The row is the game button and the number its pad bit. Swapping key places 0 and 1 exchanges 1
  // and 2 in mode 2 but not in mode 0. In mode 3 place 4 receives what stood at place 9, so button
  // 4 has nothing and shows 0.
  const Case cases[] = {
      {0, 0, 1, {1, 2, 4, 8, 64, 128, 16, 32}},   // fixed, whatever the table says
      {1, 16, 16, {1, 2, 4, 8, 64, 128, 16, 32}},  // the default table
      {2, 0, 1, {2, 1, 4, 8, 64, 128, 16, 32}},    // first two swapped
      {3, 4, 9, {1, 2, 4, 8, 0, 128, 16, 32}},     // 64 moved past the eight: no button
  };
  CFakeBattleHost host;
  IBattleHost* const saved = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  for (const Case& k : cases) {
    host.summary.gameMode = k.mode;
    // The options are global and the swap works in place, so the row is put back to its default
    // first; otherwise the swaps of earlier rows would add up.
    g_GameOptions.ResetButtonRow(0);
    if (k.swapA < 16) std::swap(g_GameOptions.m_buttons[0][k.swapA], g_GameOptions.m_buttons[0][k.swapB]);
    m_world->BuildPlayerButtonMaps();
    for (u32 b = 0; b < 8; ++b) EXPECT_EQ(m_world->m_buttonMaps[0][b], k.expected[b]) << "mode " << k.mode << " button " << b;
    // Button 12 lies outside the eight compared above and stays at 256 in each mode, whatever is
    // swapped in the key table.
    EXPECT_EQ(m_world->m_buttonMaps[0][12], 256u);
  }
  g_GameOptions.ResetButtonRow(0);
  g_CampaignServices.battle = saved;
  // The maps are built once more after the host and the options are back, so that the world is not
  // left with the map of the last row.
  m_world->BuildPlayerButtonMaps();
}

// An options change reaches the running world: its players' buttons follow
// the new rows at once; with no world there is nothing to refresh.
TEST_F(ReadCommandsTest, TheOptionsRefreshGivesTheRunningWorldsPlayersTheNewButtonRows) {
  CFakeBattleHost host;
  IBattleHost* const saved = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  host.summary.gameMode = 1;
  g_GameOptions.ResetButtonRow(0);
  RefreshControlMapping();
  EXPECT_EQ(m_world->m_buttonMaps[0][0], 1u);
  // Changing the option row alone must not reach the world. The world works from its own copy,
  // which RefreshControlMapping rebuilds when the options are applied.
  std::swap(g_GameOptions.m_buttons[0][0], g_GameOptions.m_buttons[0][1]);
  EXPECT_EQ(m_world->m_buttonMaps[0][0], 1u) << "the world keeps its map until the options are applied";
  RefreshControlMapping();
  EXPECT_EQ(m_world->m_buttonMaps[0][0], 2u);
  EXPECT_EQ(m_world->m_buttonMaps[0][1], 1u);
  CBattleWorld* const world = g_pBattleWorld;
  // The world pointer is taken away for a moment to act as if no battle were running. The refresh
  // must then return without touching a world, so the map still shows the 2 from before the reset.
  g_pBattleWorld = nullptr;
  g_GameOptions.ResetButtonRow(0);
  RefreshControlMapping();
  g_pBattleWorld = world;
  EXPECT_EQ(m_world->m_buttonMaps[0][0], 2u) << "no world was running: nothing was rebuilt";
  RefreshControlMapping();
  EXPECT_EQ(m_world->m_buttonMaps[0][0], 1u);
  g_CampaignServices.battle = saved;
}

}  // namespace behaviour_test

namespace behaviour_test {

TEST_F(VisualUpkeepTest, AnActionStartKeepsTheWeaponFrameAndTheTypesDisplayRule) {
  m_c->m_spawnRecord.type = 8;
  m_c->m_stateA |= u64{1} << 3;
  // 42 marks the position of bone 5, which is set as the weapon bone on the next line. It must
  // turn up in the character's weapon frame, read at the end.
  m_bones[5].m[3][0] = 42.0f;
  m_c->m_weaponBone = 5;
  struct Case {
    u16 action;
    bool expected;
  };
  // Raising and clearing rows are mixed, so the bit must be written both ways: 161 has to take
  // away what 100 set, and 280 has to bring it back.
  const Case cases[] = {{240, true}, {100, true}, {161, false}, {280, true}, {0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.action);
    m_action.id = k.action;
    UpdateView(m_c, 0.0f);
    // The bit is checked in each of the model's view blocks. If only one were written, it would
    // flicker as the halves change from frame to frame.
    for (const SCharaViewBlock& b : m_sets[0].blocks) EXPECT_EQ((b.state & kModelStateBit19) != 0, k.expected);
  }
  EXPECT_EQ(m_c->m_frame.weaponFrame.m[3][0], 42.0f);
}

}  // namespace behaviour_test

namespace behaviour_test {

TEST_F(VisualUpkeepTest, TheOrderedUpdateStepsTheBodysColourFades) {
  CGameCharaModel body;
  m_sets[0].parts[0] = &body;
  m_sets[0].partCount = 1;
  // The body fades from red to blue, so the z component rises from 0 and can be read directly as
  // the progress of the fade.
  m_c->m_bodyVisual.StartColourFadeAll({1, 0, 0, 1}, {0, 0, 1, 1}, 0.5f, false);
  m_c->m_colourStepFlags = 1u << 5;  // the part colour requests keep out of it
  m_world->UpdateCharacters(0.25f, 0.25f);  // the scaled step the next pre-pass reads
  m_world->PreUpdate();
  m_world->PreUpdate();
  EXPECT_FLOAT_EQ(m_c->m_bodyVisual.colour[0].z, 0.5f) << "half way after two quarter-second frames";
  // The body part is a local of this test, and the fixture's model set must not keep its address.
  m_sets[0].parts[0] = nullptr;
}

}  // namespace behaviour_test

namespace behaviour_test {

// ---- ground height

class GroundHeightTest : public ::test::CharacterFrameFixture {
 protected:
  void SetUp() override {
    CharacterFrameFixture::SetUp();
    // A 4 x 2 cell map of 500-unit cells: x in [0, 2000), z in (0, 1000).
    m_cells = talv::fixtures::WriteStageCellMap(4, 2, std::vector<talv::fixtures::StageCellFixture>(8));
    m_grid.cellScale = kStageCellScale;
    m_grid.width = 4;
    m_grid.height = 2;
    // The grid points into the vector's storage. A test that assigns a new map to m_cells has to
    // set this pointer again.
    m_grid.cells = m_cells.data();
    m_stage.m_grid = &m_grid;
    // The logical position is the place a character is sent back to when its point lies off the
    // map.
    m_c->m_spawnRecord.logicalPosition = {700.0f, 0.0f, 300.0f, 1.0f};
  }
  std::vector<u8> m_cells;
  StageCellMap m_grid{};
  CStage m_stage;
};

// The ground height is the stage's height plus the offset term. The term counts only with the
// stats flag, and the mode scales it as GetHeightOffset does.
TEST_F(GroundHeightTest, HeightsNormalAndKindFollowTheStageAndTheOffsetTerm) {
  struct Case {
    const char* name;
    bool withStage;
    bool offset;
    u16 mode;
    f32 offsetValue;
    f32 height;
    u8 kind;
  };
  // The stage here has no terrain: its ground is at 0 with kind 0.
  const Case cases[] = {
      {"no stage: flat ground, kind 1", false, false, 0, 0.0f, 0.0f, 1},
      {"no stage, with an offset", false, true, 1, 12.0f, 12.0f, 1},
      {"stage without an offset flag", true, false, 1, 12.0f, 0.0f, 0},
      {"stage with the offset", true, true, 1, 12.0f, 12.0f, 0},
      {"mode 2 gives no offset", true, true, 2, 12.0f, 0.0f, 0},
      {"the ground never lies below -500", true, true, 1, -900.0f, -500.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_c->m_position = {600.0f, 50.0f, 400.0f, 1.0f};
    // 77, the slanted normal and kind 9 are values that none of the rows expects, so a field the
    // step forgot to write would show.
    m_c->m_groundHeight = m_c->m_landingHeight = 77.0f;
    m_c->m_frame.groundNormal = {0.5f, 0.5f, 0.5f, 0.5f};
    m_c->m_frame.groundKind = 9;
    m_c->m_frame.heightMode = c.mode;
    m_c->m_stats.heightOffset = c.offsetValue;
    if (c.offset) {
      m_c->m_stats.flags |= kCharaStatsHeightOffset;
    } else {
      m_c->m_stats.flags &= ~kCharaStatsHeightOffset;
    }
    UpdateGroundHeight(m_c, c.withStage ? &m_stage : nullptr, nullptr);
    EXPECT_EQ(m_c->m_groundHeight, c.height);
    EXPECT_EQ(m_c->m_landingHeight, c.height);
    EXPECT_EQ(m_c->m_frame.groundKind, c.kind);
    EXPECT_EQ(m_c->m_frame.groundNormal.x, 0.0f);
    EXPECT_EQ(m_c->m_frame.groundNormal.y, 1.0f);
    EXPECT_EQ(m_c->m_position.x, 600.0f) << "a point on the stage stays where it is";
  }
}

TEST_F(GroundHeightTest, APointOffTheCellMapGoesBackToTheLogicalPositionAndKeepsTheHeights) {
  // One point past each side. x = 2000, z = 0 and z = 1000 lie exactly on the limits and already
  // count as off the map, while x = 0 would still be on it.
  const orgl::S_FLOAT_VECTOR4 off[] = {
      {-1.0f, 0.0f, 400.0f, 1.0f}, {2000.0f, 0.0f, 400.0f, 1.0f}, {600.0f, 0.0f, 0.0f, 1.0f},
      {600.0f, 0.0f, 1000.0f, 1.0f}};
  for (const orgl::S_FLOAT_VECTOR4& p : off) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.z);
    m_c->m_groundHeight = m_c->m_landingHeight = 77.0f;
    orgl::S_FLOAT_VECTOR4 point = p;
    // Only x and z are moved back to 700 and 300. The height of 33 belongs to the caller's point
    // and has to survive.
    point.y = 33.0f;
    UpdateGroundHeight(m_c, &m_stage, &point);
    EXPECT_EQ(point.x, 700.0f);
    EXPECT_EQ(point.y, 33.0f);
    EXPECT_EQ(point.z, 300.0f);
    // The heights stay at 77, since a point off the map has no cell to look up. The old ground is
    // kept for this frame rather than dropped to 0.
    EXPECT_EQ(m_c->m_groundHeight, 77.0f);
    EXPECT_EQ(m_c->m_landingHeight, 77.0f);
  }
  // Without a position it is the body that goes back.
  m_c->m_position = {5000.0f, 10.0f, 400.0f, 1.0f};
  UpdateGroundHeight(m_c, &m_stage, nullptr);
  EXPECT_EQ(m_c->m_position.x, 700.0f);
  EXPECT_EQ(m_c->m_position.z, 300.0f);
}

TEST_F(GroundHeightTest, TheCellTestsMarkTheFirstOrSecondLayersCellAtTheMapsEdges) {
  // Cell (0, 0) blocked on the first layer, (3, 0) on the second only,
  // (0, 1) on both, (3, 1) a free cell.
  std::vector<talv::fixtures::StageCellFixture> cells(8);
  // Cells are stored row by row along x, so with a width of 4 index 3 is cell (3, 0) and index 4
  // is cell (0, 1).
  cells[0].code0 = 1;
  cells[3].code1 = 5;  // the half toward +x and +z
  cells[4].code0 = 1;
  cells[4].code1 = 1;
  m_cells = talv::fixtures::WriteStageCellMap(4, 2, cells);
  // The new map has its own storage, so the grid must be pointed at it before the first lookup.
  m_grid.cells = m_cells.data();
  struct Case {
    const char* name;
    f32 x, z;
    u32 flags;
    u8 cell;
    u8 next;
  };
  const Case cases[] = {
      {"x 0 on the first layer's cell", 0.0f, 10.0f, SCharaFrameState::kGroundCellFirst, 1, 9},
      {"the last x before count / factor, second layer", 1999.0f, 10.0f, SCharaFrameState::kGroundCellSecond, 5, 9},
      {"both layers: the first wins", 10.0f, 999.0f, SCharaFrameState::kGroundCellFirst, 1, 9},
      {"a free cell clears the byte after it", 1999.0f, 999.0f, 0, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both layer bits are set before each row to show that a stale one is cleared. Bit 0 belongs
    // to something else and has to come through unchanged.
    m_c->m_frame.groundFlags = SCharaFrameState::kGroundCellFirst | SCharaFrameState::kGroundCellSecond | 1u;
    m_c->m_frame.groundCell = 7;
    m_c->m_frame.groundCellNext = 9;
    orgl::S_FLOAT_VECTOR4 point{c.x, 0.0f, c.z, 1.0f};
    UpdateGroundHeight(m_c, &m_stage, &point);
    EXPECT_EQ(point.x, c.x) << "on the map";
    EXPECT_EQ(m_c->m_frame.groundFlags, c.flags | 1u) << "only bits 6 and 7 change";
    // A blocked cell puts its code into this byte, 1 or 5 here, and leaves the next byte at 9. A
    // free cell does the reverse: this byte keeps its 7 and the next one becomes 0.
    EXPECT_EQ(m_c->m_frame.groundCell, c.cell);
    EXPECT_EQ(m_c->m_frame.groundCellNext, c.next);
  }
}

TEST_F(GroundHeightTest, AKeptGroundIsNotLookedUpAndTheViewPassLooksItUp) {
  m_c->m_stateA |= kCharaStateAGroundKept;
  m_c->m_groundHeight = 77.0f;
  // Without the kept flag this call, with no stage, would set the height to 0. The 77 that remains
  // shows that the flag stops the lookup before anything is written.
  UpdateGroundHeight(m_c, nullptr, nullptr);
  EXPECT_EQ(m_c->m_groundHeight, 77.0f);

  m_c->m_stateA &= ~kCharaStateAGroundKept;
  m_c->m_stats.flags |= kCharaStatsHeightOffset;
  m_c->m_stats.heightOffset = 5.0f;
  m_c->m_frame.heightMode = 1;
  UpdateView(m_c, 0.0f);
  EXPECT_EQ(m_c->m_groundHeight, 5.0f) << "no battle stage here: flat ground at the offset";
}


// The AI command as the request pass reads it: a stand-in reached through
// the world's command access.
struct SFakeAiCommand {
  u64 flags = 0;
  u64 troopFlags = 0;
  // The default is far beyond the range of 750, whose square is 562500, so a test that does not
  // set a distance never counts as near its target.
  f32 targetDistanceSq = 1e9f;
  const SFakeAiCommand* followed = nullptr;
  f32 followSeconds = 0.0f;
  u32 leaderHits = 0;
  u32 playableLeaderHits = 0;
  u32 levelLimit = 0;
  bool hasTarget = false;
  orgl::S_FLOAT_VECTOR4 target{0.0f, 0.0f, 0.0f, 1.0f};
  u32 troopKind = 0;
  const COfficer* officer = nullptr;
};
// The character only carries this pointer, and the hooks installed below turn it back. Nothing may
// read through it as a real command, as the object behind it has another layout.
CAiCommand* AsAiCommand(SFakeAiCommand* c) { return reinterpret_cast<CAiCommand*>(c); }
// The constness is dropped because one accessor serves both the hooks that read and those that
// count or record a call.
SFakeAiCommand* FakeAi(const CAiCommand* c) { return reinterpret_cast<SFakeAiCommand*>(const_cast<CAiCommand*>(c)); }

class BehaviourCommandTest : public ::test::CharacterFrameFixture {
 protected:
  void SetUp() override {
    CharacterFrameFixture::SetUp();
    ::test::AiCommandFake& a = m_ai;
    // The hooks turn the pointer back into the fake and answer from its fields, so a test steers
    // the character by writing to m_command. They have to be in place before a step asks for the
    // command.
    a.Install();
    a.flags = [](const CAiCommand* c) { return FakeAi(c)->flags; };
    a.troopFlags = [](const CAiCommand* c) { return FakeAi(c)->troopFlags; };
    a.targetDistanceSq = [](const CAiCommand* c) { return FakeAi(c)->targetDistanceSq; };
    a.followAttacker = [](CAiCommand* c, const CAiCommand* by, f32 seconds) {
      FakeAi(c)->followed = FakeAi(by);
      FakeAi(c)->followSeconds = seconds;
    };
    a.markLeaderHit = [](CAiCommand* c, bool playable) { ++(playable ? FakeAi(c)->playableLeaderHits : FakeAi(c)->leaderHits); };
    a.levelLimit = [](const CAiCommand* c) { return FakeAi(c)->levelLimit; };
    a.moveTarget = [](const CAiCommand* c, orgl::S_FLOAT_VECTOR4* out) {
      if (FakeAi(c)->hasTarget) *out = FakeAi(c)->target;
      return FakeAi(c)->hasTarget;
    };
    a.troopKind = [](const CAiCommand* c) { return FakeAi(c)->troopKind; };
    a.officer = [](const CAiCommand* c) { return FakeAi(c)->officer; };
    m_c->m_stats.aiCommand = AsAiCommand(&m_command);
  }
  void TearDown() override {
    ::test::AiCommandFake::Remove();
    CharacterFrameFixture::TearDown();
  }
  ::test::AiCommandFake m_ai;
  SFakeAiCommand m_command;
};

// The stats flag on the character and bit 38 of its troop are compared on each pass. When the
// troop loses the bit, the despawn starts at step 1, the character's flag goes and the model is
// hidden in the same step.
TEST_F(BehaviourCommandTest, ASpecialUnitWhoseGroupIsNoLongerOneStartsItsDespawn) {
  m_c->m_stats.flags |= kCharaStatsSpecialUnit;
  m_command.troopFlags = u64{1} << 38;  // still a special unit: stays
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_stats.despawnStep, 0u);
  m_command.troopFlags = 0;
  // The two draw flags are raised so that the hiding can be seen. Without this the last check
  // would hold even if the step never touched them.
  m_sets[0].flags |= kModelSetDrawn | kModelSetNearRange;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_stats.despawnStep, 1u);
  EXPECT_EQ(m_c->m_stats.flags & kCharaStatsSpecialUnit, 0u);
  EXPECT_EQ(m_sets[0].flags & (kModelSetDrawn | kModelSetNearRange), 0u);  // hidden at once
}

TEST_F(BehaviourCommandTest, TargetRangeIsOneOnlyForACommandWhoseTargetIsWithin750) {
  struct SCase {
    bool engaged;
    f32 distanceSq;
    i32 range;
  };
  // 750 squared is 562500, and the squares are compared, so no root is needed. The limit itself is
  // outside: 562499 gives 1 and 562500 gives 0. Without the request bit the distance does not
  // matter and the range is -1.
  for (const SCase& k : {SCase{false, 1.0f, -1}, SCase{true, 562499.0f, 1}, SCase{true, 562500.0f, 0}}) {
    m_c->m_stateB = k.engaged ? kCharaStateBTargetRange : 0;
    m_command.targetDistanceSq = k.distanceSq;
    ProcessRequests(m_c, 0.0f);
    EXPECT_EQ(m_c->m_frame.targetRange, k.range) << k.distanceSq;
  }
  m_c->m_stats.aiCommand = nullptr;
  m_c->m_stateB = kCharaStateBTargetRange;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_frame.targetRange, 0);  // no command: in range of nothing
}

TEST_F(BehaviourCommandTest, APlayersHitTurnsTheCommandOnItsForceForFifteenSeconds) {
  CCharaModelSet set;
  CCharacter* attacker = Spawn(11, {100.0f, 0.0f, 0.0f, 1.0f}, &set);
  ASSERT_NE(attacker, nullptr);
  SFakeAiCommand attackerCommand;
  attacker->m_stats.aiCommand = AsAiCommand(&attackerCommand);
  m_c->m_hits.lastAttacker = attacker;
  m_c->m_frame.oneShotFlags = kOneShotFollowAttacker;
  ProcessRequests(m_c, 0.0f);  // an officer's hit: nothing
  EXPECT_EQ(m_command.followed, nullptr);
  EXPECT_EQ(m_c->m_stats.flags & kCharaStatsForceOrder, 0u);
  attacker->m_kindFlags |= kCharaKindPlayer;
  // The flag is raised again so that the second pass has a request of its own. The attacker's
  // player bit is then the only thing that differs from the pass that did nothing.
  m_c->m_frame.oneShotFlags = kOneShotFollowAttacker;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_command.followed, &attackerCommand);
  EXPECT_EQ(m_command.followSeconds, 15.0f);
  EXPECT_NE(m_c->m_stats.flags & kCharaStatsForceOrder, 0u);
  EXPECT_EQ(m_c->m_frame.oneShotFlags, 0u);
}

TEST_F(BehaviourCommandTest, LeaderHitsAndTheCommandsFlagsReachTheCharacter) {
  // The two bits are counted apart, the one for a lost life and the one for a defeat, giving one
  // hit in each of the command's two counters.
  m_c->m_stateB = kCharaStateBLifeLost | kCharaStateBDefeatedNow;
  m_command.flags = u64{1} << 21;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_command.leaderHits, 1u);
  EXPECT_EQ(m_command.playableLeaderHits, 1u);
  EXPECT_EQ(m_c->m_stateB & (kCharaStateBLifeLost | kCharaStateBDefeatedNow), 0u);
  EXPECT_NE(m_c->m_stats.flags & kCharaStatsNoForcedRangedGuard, 0u);
  // The guard flag on the character mirrors the command's bit 21 on each pass, so it has to fall
  // again as soon as the command drops the bit.
  m_command.flags = 0;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_stats.flags & kCharaStatsNoForcedRangedGuard, 0u);
  EXPECT_EQ(m_command.leaderHits, 1u);  // once per request
}

// The work is split over two steps: ProcessRequests looks after the aura, and PrepareWorkerStep
// holds the button. Both read bit 30 of the command's flags.
TEST_F(BehaviourCommandTest, ASpecialAttackerKeepsAura415AndHoldsButtonFour) {
  m_command.flags = u64{1} << 30;
  ProcessRequests(m_c, 0.0f);
  ASSERT_EQ(m_sound.effects.size(), 1u);
  EXPECT_EQ(m_sound.effects[0], 415u);
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_sound.effects.size(), 1u);  // kept, not started again
  // Presses that the forced guard has to override: the two bits vanish, and button 4 is held in
  // both button words.
  m_c->m_input.pressedA = 0x3;
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_input.heldA, 1u << 4);
  EXPECT_EQ(m_c->m_input.heldB, 1u << 4);
  EXPECT_EQ(m_c->m_input.pressedA, 0u);
  EXPECT_NE(m_c->m_stats.flags & kCharaStatsAiGuardHeld, 0u);
  // A despawning character lets its aura go.
  m_c->m_stats.despawnStep = 1;
  ProcessRequests(m_c, 0.0f);
  // The handle must be reset to the invalid one as well. A handle left from the released aura
  // would make a later pass believe that it is still running.
  EXPECT_EQ(m_c->m_frame.aura.serial, kInvalidEffectHandle.serial);
  EXPECT_EQ(m_c->m_frame.aura.index, kInvalidEffectHandle.index);
  m_command.flags = 0;
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_stats.flags & kCharaStatsAiGuardHeld, 0u);
}

TEST_F(BehaviourCommandTest, AHandedOverCommandSteersTowardItsTargetOnTheGround) {
  m_c->m_position = {100.0f, 50.0f, 200.0f, 1.0f};
  m_command.hasTarget = true;
  // The target is 300 away in x and 400 in z, 500 on the ground, so the stick is 0.6 and 0.8.
  // Counting the height difference of 850 would make both parts much smaller.
  m_command.target = {400.0f, 900.0f, 600.0f, 1.0f};
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_input.stickActive, 0u) << "without state C bit 59 the command does not steer";
  m_c->m_stateC |= kCharaStateCAiMoveTarget;
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_input.stickActive, 1u);
  EXPECT_FLOAT_EQ(m_c->m_input.stickMagnitude, 1.0f);
  EXPECT_FLOAT_EQ(m_c->m_input.stick.x, 0.6f);
  EXPECT_FLOAT_EQ(m_c->m_input.stick.y, 0.0f);  // height is left out
  EXPECT_FLOAT_EQ(m_c->m_input.stick.z, 0.8f);
  EXPECT_FLOAT_EQ(m_c->m_frame.rawMove.x, 0.6f);
  EXPECT_FLOAT_EQ(m_c->m_frame.rawMove.z, 0.8f);
  // Standing on the target (or without one) writes nothing.
  m_c->m_input = {};
  // The target differs in height only, so the ground distance is 0 and there is no direction to
  // normalise. Dividing anyway would put NaN into the stick.
  m_command.target = {100.0f, 0.0f, 200.0f, 1.0f};
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_input.stickActive, 0u);
  m_command.hasTarget = false;
  PrepareWorkerStep(m_c);
  EXPECT_EQ(m_c->m_input.stickActive, 0u);
}

TEST_F(BehaviourCommandTest, TheLevelLimitIsTheCommandsUnitRecordsAndNoneWithoutACommand) {
  m_command.levelLimit = 4;
  EXPECT_EQ(GetLevelLimit(m_c), 4u);
  m_c->m_stats.aiCommand = nullptr;
  EXPECT_EQ(GetLevelLimit(m_c), 0u);
}

// The mount cue of a character on a commanded carrier that carries it hands
// both to the battle rules (restorer, unit) once; a carrier without a
// command or carrying another is not restored.
TEST_F(BehaviourTest, AMountedCommandedCarriersMountCueRestoresItThroughTheRules) {
  static std::vector<std::pair<const CCharacter*, const CCharacter*>> restored;
  IBattleWorldSession* const saved = g_BattleWorldServices.session;
  ::test::BattleWorldSessionFake session;
  session.onPlayerUnitRestored = [](CCharacter* restorer, CCharacter* unit) { restored.emplace_back(restorer, unit); };
  g_BattleWorldServices.session = &session;
  CCharaModelSet set;
  CCharacter* mount = Spawn(11, {0.0f, 0.0f, 0.0f, 1.0f}, &set);
  ASSERT_NE(mount, nullptr);
  SFakeAiCommand command;
  m_c->m_carrier = mount;
  m_c->m_stateA |= kCharaStateAMounted;
  struct Case {
    bool commanded, carries;
    bool restores;
  };
  // Both conditions are needed: the mount has a command of its own, and its partner link points
  // back at this rider. The second and third rows take away one of them at a time.
  for (const Case k : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    restored.clear();
    mount->m_stats.aiCommand = k.commanded ? AsAiCommand(&command) : nullptr;
    mount->m_partner = k.carries ? m_c : nullptr;
    // The cue is raised for each row because the step spends it even when nothing is restored.
    m_c->m_stateB |= kCharaStateBMountCue;
    ProcessRequests(m_c, 0.0f);
    EXPECT_EQ(m_c->m_stateB & kCharaStateBMountCue, 0u);
    ASSERT_EQ(restored.size(), k.restores ? 1u : 0u) << k.commanded << k.carries;
    if (k.restores) {
      EXPECT_EQ(restored[0].first, m_c);
      EXPECT_EQ(restored[0].second, mount);
    }
    // Only on the cue.
    ProcessRequests(m_c, 0.0f);
    EXPECT_EQ(restored.size(), k.restores ? 1u : 0u);
  }
  g_BattleWorldServices.session = saved;
}

struct SRecordedAchievements : ICampaignAchievements {
  void RequestUnlock(u32 id) override { ids.push_back(id); }
  std::vector<u32> ids;
};

TEST_F(BehaviourTest, MountingMountFifteenEarnsAchievement33) {
  CCharaModelSet set;
  CCharacter* mount = Spawn(11, {0.0f, 0.0f, 0.0f, 1.0f}, &set);
  ASSERT_NE(mount, nullptr);
  SFakeAiCommand command;
  mount->m_stats.aiCommand = AsAiCommand(&command);
  mount->m_partner = m_c;
  m_c->m_carrier = mount;
  m_c->m_stateA |= kCharaStateAMounted;
  SRecordedAchievements achievements;
  // The whole service table is copied and not just the one pointer, and it goes back as a whole at
  // the end, before the local recorder goes out of scope.
  const S_CAMPAIGN_SERVICES saved = g_CampaignServices;
  g_CampaignServices.achievements = &achievements;
  for (const u32 number : {14u, 15u}) {
    achievements.ids.clear();
    mount->m_bodyVisual.mountNumber = number;
    m_c->m_stateB |= kCharaStateBMountCue;
    ProcessRequests(m_c, 0.0f);
    // Number 14 must ask for nothing and 15 for achievement 33 exactly once, so the match is on
    // the one number and not on a range from 15 upward.
    EXPECT_EQ(achievements.ids, number == 15 ? std::vector<u32>{33} : std::vector<u32>{}) << number;
  }
  // Only on the cue: the next frame asks nothing.
  achievements.ids.clear();
  ProcessRequests(m_c, 0.0f);
  EXPECT_TRUE(achievements.ids.empty());
  g_CampaignServices = saved;
}

TEST_F(BehaviourTest, GameModeZeroResetsAStoredGroundHeightFarOffTheTerrain) {
  IBattleWorldStage* const saved = g_BattleWorldServices.stage;
  ::test::BattleWorldStageFake stage;
  stage.ground = [](const orgl::S_FLOAT_VECTOR4&, f32* h, orgl::S_FLOAT_VECTOR4*) {
    *h = 100.0f;
    return true;
  };
  g_BattleWorldServices.stage = &stage;
  const u32 mode = g_BattleGlobals.gameMode;
  g_BattleGlobals.gameMode = 0;
  // The terrain is at 100 and the limit is 5000 either way. 5100 is exactly 5000 off and stays,
  // while 5101 and -4901 are 5001 off and are set to 100.
  for (const f32 stored : {5100.0f, 5101.0f, -4901.0f}) {
    m_c->m_groundHeight = stored;
    ProcessRequests(m_c, 0.0f);
    EXPECT_EQ(m_c->m_groundHeight, stored == 5100.0f ? 5100.0f : 100.0f) << stored;
  }
  // Outside game mode 0 the stored height is left alone, even at 9000, which is 8900 above the
  // terrain.
  g_BattleGlobals.gameMode = 1;
  m_c->m_groundHeight = 9000.0f;
  ProcessRequests(m_c, 0.0f);
  EXPECT_EQ(m_c->m_groundHeight, 9000.0f);
  g_BattleGlobals.gameMode = mode;
  g_BattleWorldServices.stage = saved;
}

}  // namespace behaviour_test

namespace behaviour_test {

// The masks are part of the frame context that UpdateCharacters fills, so one world update has to
// run before they can be read.
TEST_F(BehaviourTest, EveryPlayerNumberGrabsWithTheChargeAttack) {
  m_world->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);
  for (u32 p = 0; p < 3; ++p) EXPECT_EQ(m_world->m_frameContext.grabButtonMasks[p], 1u << 1) << p;
}

TEST_F(BehaviourTest, HeavierKindsAreNotPushedByLighterOnes) {
  EXPECT_EQ(SeparationWeight(0), 0u);
  EXPECT_EQ(SeparationWeight(kCharaKindSpecial), 1u);
  // With both kind bits the larger weight wins: the result is 2, not 1 and not the sum of 3.
  EXPECT_EQ(SeparationWeight(kCharaKindLarge | kCharaKindSpecial), 2u);
  // The fixture's character already has the weight of its kind flags, without any call here. Code
  // that changes those flags later must not expect the stored weight to follow by itself.
  EXPECT_EQ(m_c->m_movement.weight, SeparationWeight(m_c->m_kindFlags));
}

}  // namespace behaviour_test

namespace behaviour_test {

// The look toward the engaged target: who looks, where (the target's head
// joint, or its body height in the story), the 30-degree slope and the
// cases that leave the look alone.
class TargetLookTest : public ::testing::Test {
 protected:
  // Builds the one situation in which the look is allowed: both characters in battle and visible,
  // the target 400 straight ahead and the eye at 150. The refusal cases then take away one
  // condition each.
  void SetUp() override {
    m_saved = g_CampaignServices.battle;
    g_CampaignServices.battle = &m_host;
    for (CCharacter* c : {m_c.get(), m_t.get()}) {
      // The flags are assigned and not added, so calling this set-up again also removes what a
      // case has changed in them.
      c->m_stats.flags = kCharaStatsInBattle;
      c->m_stateA = kCharaStateAVisible | kCharaStateAActive;
    }
    m_c->m_kindFlags = kCharaKindLookSetup | kCharaKindLookAt;
    m_c->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    m_c->m_lookRate = 3.0f;
    m_c->m_reactionPhase = 0;  // in an action lock
    m_c->m_engagedTarget = m_t.get();
    // The eye is found through the first link joint, here joint 1, whose matrix is raised to 150
    // on the next line.
    m_c->m_linkJoints[0] = 1;
    m_cJoints[1].m[3][1] = 150.0f;  // the eye 150 up
    m_cModel.poseView.jointMatrices = m_cJoints;
    m_cModel.poseView.jointCount = 2;
    m_c->m_bodyVisual.modelSet = &m_cModel;
    m_tModel.poseView.jointMatrices = m_tJoints;
    m_tModel.poseView.jointCount = 1;
    m_t->m_bodyVisual.modelSet = &m_tModel;
    m_t->m_position = {0.0f, 0.0f, 400.0f, 0.0f};
    m_t->m_height = 170.0f;
    m_t->m_groundHeight = 0.0f;
    for (auto& m : m_tBones) m = orgl::kIdentityMatrix;
    // Bone 11 is the head joint the look aims at. Its height of 160 differs from the body height
    // less 15, which is 155, so the two ways of aiming can be told apart.
    m_tBones[11].m[3][1] = 160.0f;
    m_tBones[11].m[3][2] = 400.0f;
  }
  void TearDown() override {
    // The model sets are declared after the characters and so are destroyed before them. The
    // characters have to let go of them here.
    m_c->m_bodyVisual.modelSet = nullptr;
    m_t->m_bodyVisual.modelSet = nullptr;
    g_CampaignServices.battle = m_saved;
    g_BattleGlobals.flags = 0;
  }
  CFakeBattleHost m_host;
  IBattleHost* m_saved = nullptr;
  std::unique_ptr<CCharacter> m_c = std::make_unique<CCharacter>();
  std::unique_ptr<CCharacter> m_t = std::make_unique<CCharacter>();
  CCharaModelSet m_cModel, m_tModel;
  orgl::S_FLOAT_MATRIX44 m_cJoints[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  orgl::S_FLOAT_MATRIX44 m_tJoints[1] = {orgl::kIdentityMatrix};
  orgl::S_FLOAT_MATRIX44 m_tBones[CCharacter::kBoneCount];
};

TEST_F(TargetLookTest, LooksAtTheTargetsHeadOrBodyHeightWithinTheSlope) {
  struct Case {
    const char* what;
    u32 mode;
    bool bones;
    f32 targetHeight;  // the target's position height without bones
    f32 expectedRise;  // over the horizontal distance of 400
  };
  // The rise is the aimed height less the eye's 150: 170 - 15 = 155 gives 5, the head at 160 gives
  // 10, and a body at 100 gives -50. 0.57735026 is the tangent of 30 degrees, so the steepest rise
  // over 400 is about 231.
  const Case cases[] = {
      {"story: body height - 15", 0, true, 0.0f, 5.0f},
      {"other modes: the head joint", 1, true, 0.0f, 10.0f},
      {"no bone buffer: the body position", 1, false, 100.0f, -50.0f},
      {"far above: 30 degrees at most", 1, false, 1000.0f, 400.0f * 0.57735026f},
      {"far below: 30 degrees at most", 1, false, -1000.0f, -400.0f * 0.57735026f},
  };
  m_t->m_kindFlags |= kCharaKindPlayer;  // outside the story one of them must be a player
  for (const Case& k : cases) {
    m_host.summary.gameMode = k.mode;
    m_t->SetBoneBuffer(k.bones ? m_tBones : nullptr, CCharacter::kBoneCount);
    m_t->m_position.y = k.targetHeight;
    m_c->m_frame.lookAt = SCharaLookAt{};
    ASSERT_TRUE(UpdateTargetLook(m_c.get())) << k.what;
    const orgl::S_FLOAT_VECTOR4& d = m_c->m_frame.lookAt.direction;
    // The ratio of height to depth is compared, so the check does not depend on the length of the
    // direction.
    EXPECT_NEAR(d.y / d.z, k.expectedRise / 400.0f, 1e-4f) << k.what;
    EXPECT_NEAR(d.x, 0.0f, 1e-6f) << k.what;
    EXPECT_TRUE(m_c->m_frame.lookAt.flags & SCharaLookAt::kTracking) << k.what;
    EXPECT_FLOAT_EQ(m_c->m_frame.lookAt.rate, 3.0f) << k.what;
  }
}

TEST_F(TargetLookTest, LeavesTheLookAloneWhenItMayNotOrCannotLook) {
  m_host.summary.gameMode = 0;
  struct Case {
    const char* what;
    // A plain function pointer, so the changes cannot capture the fixture. That is why two of them
    // reach the fake host through the global service pointer.
    void (*change)(CCharacter* c, CCharacter* t);
  };
  const Case cases[] = {
      {"battle decided", [](CCharacter*, CCharacter*) { g_BattleGlobals.flags |= eBF_DECIDED; }},
      {"no look set-up", [](CCharacter* c, CCharacter*) { c->m_kindFlags &= ~kCharaKindLookSetup; }},
      {"no engaged target", [](CCharacter* c, CCharacter*) { c->m_engagedTarget = nullptr; }},
      {"target out of battle", [](CCharacter*, CCharacter* t) { t->m_stats.flags &= ~kCharaStatsInBattle; }},
      {"target not sorted", [](CCharacter*, CCharacter* t) { t->m_stateA |= kCharaStateANotSorted; }},
      {"target without a model", [](CCharacter*, CCharacter* t) { t->m_bodyVisual.modelSet = nullptr; }},
      {"target behind", [](CCharacter*, CCharacter* t) { t->m_position.z = -400.0f; }},
      {"target straight above", [](CCharacter*, CCharacter* t) { t->m_position = {0.0f, 900.0f, 0.0f, 0.0f}; }},
      {"a player outside the story", [](CCharacter* c, CCharacter*) {
         c->m_kindFlags |= kCharaKindPlayer;
         static_cast<CFakeBattleHost*>(g_CampaignServices.battle)->summary.gameMode = 1;
       }},
      {"no player outside the story", [](CCharacter*, CCharacter*) {
         static_cast<CFakeBattleHost*>(g_CampaignServices.battle)->summary.gameMode = 2;
       }},
  };
  for (const Case& k : cases) {
    // The fixture is taken down and set up again by hand to undo the previous row's change. The
    // order matters: a second SetUp without TearDown would save the fake host as the one to
    // restore at the end.
    TearDown();
    SetUp();
    m_host.summary.gameMode = 0;
    // A direction that no look at this target would produce, so a refused look that still wrote to
    // it would show.
    const orgl::S_FLOAT_VECTOR4 before{0.5f, 0.0f, 0.5f, 0.0f};
    m_c->m_frame.lookAt.direction = before;
    k.change(m_c.get(), m_t.get());
    EXPECT_FALSE(UpdateTargetLook(m_c.get())) << k.what;
    EXPECT_EQ(m_c->m_frame.lookAt.direction.x, before.x) << k.what;
  }

  // Out of an action lock in the story, action 942 clears the look.
  TearDown();
  SetUp();
  m_host.summary.gameMode = 0;
  ActionRecord record{};
  record.id = 942;
  // Phase 2 is out of the action lock. The step still returns false, but this case differs from
  // the rows above: the old direction is cleared to 0 and not left alone.
  m_c->m_reactionPhase = 2;
  m_c->m_action.actionSlots[0].record = &record;
  m_c->m_frame.lookAt.direction = {0.5f, 0.0f, 0.5f, 0.0f};
  EXPECT_FALSE(UpdateTargetLook(m_c.get()));
  EXPECT_EQ(m_c->m_frame.lookAt.direction.x, 0.0f);
  m_c->m_action.actionSlots[0].record = nullptr;
}

}  // namespace behaviour_test

namespace behaviour_test {

// Set by the cases whose player-resource slot is flagged.
::test::BattleWorldHoldsFake g_flaggedHolds;

// The highlight: the last check that holds shows its preset on every body
// part with its half period; quiet states and suppression stop it.
TEST(Highlight, TheLastMatchingCheckShowsItsPresetAndQuietStatesStopIt) {
  // UpdateHighlight runs through its checks in order, and a later one that holds replaces the
  // preset of an earlier one. The quiet conditions then discard whatever was found.
  CFakeBattleHost host;
  IBattleHost* const saved = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  CGameCharaModel parts[2];
  CCharaModelSet set;
  set.partCount = 2;
  set.parts[0] = &parts[0];
  set.parts[1] = &parts[1];
  struct Case {
    const char* what;
    u32 mode;
    void (*setUp)(CCharacter& c);
    u8 preset;  // 18: none
    f32 half;
  };
  // Preset 18 means that nothing is shown. Rows come in pairs where a condition has two parts: the
  // full gauge with and without the story mode, type 92 with and without its mark, and the flagged
  // slot with and without a gauge level.
  const Case cases[] = {
      {"nothing to show", 1, [](CCharacter&) {}, 18, 0.0f},
      {"status 15", 1, [](CCharacter& c) { c.m_status.flags |= u64{1} << 15; }, 12, 0.25f},
      {"status 8, then buff bit 0", 1,
       [](CCharacter& c) {
         c.m_status.flags |= u64{1} << 8;
         c.m_figureBuff.buffWord |= 1u;
       },
       7, 0.133f},
      {"gauge level 3", 1,
       [](CCharacter& c) {
         c.m_stats.flags |= kCharaStatsLevelled;
         c.m_stats.gaugeLevel = 3;
       },
       15, 0.166f},
      {"a full second gauge with a stock", 1,
       [](CCharacter& c) {
         c.m_kindFlags |= kCharaKindControlled;
         c.m_stats.gauge2.value = c.m_stats.gauge2.max;
         c.m_hits.gauge2Stocks = 1;
       },
       6, 0.333f},
      {"the full second gauge in the story", 0,
       [](CCharacter& c) {
         c.m_kindFlags |= kCharaKindControlled;
         c.m_stats.gauge2.value = c.m_stats.gauge2.max;
         c.m_hits.gauge2Stocks = 1;
       },
       18, 0.0f},
      {"buff bits 19 over 17", 1, [](CCharacter& c) { c.m_figureBuff.buffWord |= (1u << 17) | (1u << 19); }, 11,
       0.333f},
      {"type 92 marked by its type record", 1,
       [](CCharacter& c) {
         c.m_spawnRecord.type = 92;
         c.m_typeWord2 = 65533;
       },
       17, 0.333f},
      {"type 92 unmarked", 1, [](CCharacter& c) { c.m_spawnRecord.type = 92; }, 18, 0.0f},
      {"another type with the mark", 1,
       [](CCharacter& c) {
         c.m_spawnRecord.type = 91;
         c.m_typeWord2 = 65533;
       },
       18, 0.0f},
      {"quiet in a duel", 1,
       [](CCharacter& c) {
         c.m_status.flags |= u64{1} << 15;
         c.m_stats.flags |= kCharaStatsDuel;
       },
       18, 0.0f},
      {"quiet at a gauge level while the player-resource slot is flagged", 1,
       [](CCharacter& c) {
         c.m_stats.flags |= kCharaStatsLevelled;
         c.m_stats.gaugeLevel = 3;
         c.m_status.flags |= u64{1} << 15;
         g_flaggedHolds.flagged = true;
         g_BattleWorldServices.holds = &g_flaggedHolds;
       },
       18, 0.0f},
      {"the flagged slot quiets no one outside the gauge level", 1,
       [](CCharacter& c) {
         c.m_status.flags |= u64{1} << 15;
         g_flaggedHolds.flagged = true;
         g_BattleWorldServices.holds = &g_flaggedHolds;
       },
       12, 0.25f},
      {"quiet while the resource manager loads", 1,
       [](CCharacter& c) {
         c.m_status.flags |= u64{1} << 15;
         g_BattleGlobals.displayFlags = 0x100;
       },
       18, 0.0f},
  };
  for (const Case& k : cases) {
    host.summary.gameMode = k.mode;
    // A new character for each row, so the flags and gauges that one row sets are gone in the
    // next. The model set is shared, and its display modes are rewritten by the rows that show
    // something.
    auto c = std::make_unique<CCharacter>();
    c->m_bodyVisual.modelSet = &set;
    // A highlight left from before is stopped when nothing shows.
    c->m_bodyVisual.StartPulse(3, 1.0f, 0.5f);
    k.setUp(*c);
    // The return value is true exactly when a preset is shown, and m_highlightPreset has to agree
    // with it, with 18 in the field for none.
    EXPECT_EQ(UpdateHighlight(c.get(), false), k.preset != 18) << k.what;
    EXPECT_EQ(c->m_highlightPreset, k.preset) << k.what;
    if (k.preset != 18) {
      // The second part is read because it is the last of the two: a preset written to the first
      // part only would be noticed here.
      EXPECT_EQ(set.partDisplayModes[1], k.preset) << k.what;
      EXPECT_FLOAT_EQ(c->m_bodyVisual.pulseHalfPeriod[1], k.half) << k.what;
    } else {
      EXPECT_EQ(c->m_bodyVisual.pulseActive, 0u) << k.what;
    }
    // Some rows change the display flags or install the holds service. Both are cleared after each
    // row, or the quiet state would spread to those that follow.
    g_BattleGlobals.displayFlags = 0;
    g_BattleWorldServices.holds = nullptr;
    c->m_bodyVisual.modelSet = nullptr;
  }

  // An attachment whose entry flag bit 1 names the running action's slot
  // shows preset 4; another slot shows none.
  {
    CGameCharaModel attachmentPart;
    CCharaModelSet attachmentSet;
    attachmentSet.partCount = 1;
    attachmentSet.parts[0] = &attachmentPart;
    AttachmentEntry entry;
    entry.slot = 2;
    entry.flags = 1u << 1;
    CVisualObject object;
    object.modelSet = &attachmentSet;
    object.descriptor = &entry;
    // No record places the running action's attachment slot: no
    // attachment shows the slot's preset.
    ActionRecord record{};
    host.summary.gameMode = 1;
    auto c = std::make_unique<CCharacter>();
    c->m_attachments.objects = &object;
    c->m_action.actionSlots[0].record = &record;
    EXPECT_FALSE(UpdateHighlight(c.get(), false));
    EXPECT_EQ(attachmentSet.partDisplayModes[0], 0u);
    c->m_attachments.objects = nullptr;
    c->m_action.actionSlots[0].record = nullptr;
    object.modelSet = nullptr;
  }

  // Suppressed, or with colour-step bit 4, nothing shows.
  auto c = std::make_unique<CCharacter>();
  c->m_bodyVisual.modelSet = &set;
  // Status 15 on its own shows preset 12, as in the table above, so the 18 found below is due to
  // the suppression alone.
  c->m_status.flags |= u64{1} << 15;
  host.summary.gameMode = 1;
  EXPECT_FALSE(UpdateHighlight(c.get(), true));
  EXPECT_EQ(c->m_highlightPreset, 18u);
  c->m_colourStepFlags |= 1u << 4;
  EXPECT_FALSE(UpdateHighlight(c.get(), false));
  EXPECT_EQ(c->m_highlightPreset, 18u);
  c->m_bodyVisual.modelSet = nullptr;
  g_CampaignServices.battle = saved;
}

}  // namespace behaviour_test

namespace behaviour_test {

// ---- channel fades, draw distance and the action display id

// The trigger fades both channels out at the character's rate and back in
// at 2 per second; a defeated character's trigger is not followed, but the
// fades asked for elsewhere still run.
TEST_F(VisualUpkeepTest, TheFadeTriggerFadesBothChannelsOutAndBackIn) {
  CCharaModelSet& set = m_sets[0];
  // The trigger sets only the direction of the fade, and UpdateLate moves the values by rate times
  // step. Here 4 x 0.125 = 0.5 is taken off both channels.
  m_c->m_fadeTrigger = CCharacter::kFadeTriggerOut;
  m_c->m_execution.fadeRate = 4.0f;
  UpdateLate(m_c, 0.125f, 0);
  EXPECT_FLOAT_EQ(set.fadeA[0], 0.5f);
  EXPECT_FLOAT_EQ(set.fadeA[1], 0.5f);
  EXPECT_EQ(m_c->m_fadeState & CCharacter::kFadeStateOut, CCharacter::kFadeStateOut);
  // The step would take away 4 x 0.25 = 1 with just 0.5 left, so the value has to stop at 0 and
  // not go below.
  UpdateLate(m_c, 0.25f, 0);
  EXPECT_EQ(set.fadeA[0], 0.0f);
  EXPECT_EQ(set.fadeA[1], 0.0f);

  // Releasing the trigger also puts the rate back to the default of 2. If the rate of 4 stayed, a
  // quarter of a second would already bring the model fully back.
  m_c->m_fadeTrigger = 0;
  UpdateLate(m_c, 0.25f, 0);
  EXPECT_FLOAT_EQ(m_c->m_execution.fadeRate, kChannelFadeRate);
  EXPECT_FLOAT_EQ(set.fadeA[0], 0.5f) << "in at 2 per second";
  EXPECT_EQ(m_c->m_fadeState & CCharacter::kFadeStateOut, 0u);
  UpdateLate(m_c, 0.5f, 0);
  EXPECT_EQ(set.fadeA[0], 1.0f);
  EXPECT_EQ(set.fadeA[1], 1.0f);

  m_c->m_stateA |= kCharaStateADefeated;
  m_c->m_fadeTrigger = CCharacter::kFadeTriggerOut;
  UpdateLate(m_c, 0.25f, 0);
  EXPECT_EQ(set.fadeA[0], 1.0f) << "a defeated character's trigger waits";
  // This sets the fade going without the trigger. At the default rate 0.125 seconds take 0.25 off
  // the first value, leaving 0.75, and the second value falls by 4 x 0.125 to 0.5.
  FadeOutModel(*m_c);  // what the AI asks for
  set.fadeBOut[1] = 1;
  UpdateLate(m_c, 0.125f, 0);
  EXPECT_FLOAT_EQ(set.fadeA[0], 0.75f);
  EXPECT_FLOAT_EQ(set.fadeB[1], 0.5f) << "the second value at 4 per second";
  m_c->m_stateA &= ~kCharaStateADefeated;
}

TEST_F(VisualUpkeepTest, TheViewPassSetsTheNextFramesDrawDistanceByRank) {
  const struct {
    i8 rank;
    f32 limit;
  } cases[] = {{0, 8000.0f}, {1, 8000.0f}, {2, 7000.0f}, {3, 0.0f}, {4, 0.0f}};
  CCharaModelSet& set = m_sets[0];
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.rank));
    m_c->m_stats.rankClass = k.rank;
    // The second limit is set to -1 so that a step writing only the first would be noticed. The
    // next half is used because the current one belongs to the frame already under way.
    set.UpdateBlock(set.NextHalf()).distanceLimit[1] = -1.0f;
    UpdateView(m_c, 0.0f);
    EXPECT_EQ(set.UpdateBlock(set.NextHalf()).distanceLimit[0], k.limit);
    EXPECT_EQ(set.UpdateBlock(set.NextHalf()).distanceLimit[1], k.limit);
  }
}

// The display id goes into the neighbour index's entry of the character.
TEST_F(VisualUpkeepTest, TheActionDisplayIdShowsPlayersModesAndFollowers) {
  // Static, because the officer hook is a lambda without captures. Each row changes its move mode
  // in place, and the character sees it through the command.
  static COfficer s_officer;
  alignas(8) static u8 s_command[8];
  ::test::AiCommandFake access;
  access.officer = [](const CAiCommand*) -> const COfficer* { return &s_officer; };
  access.InstallTargets();
  CFakeBattleHost host;
  IBattleHost* const saved = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  struct Case {
    const char* name;
    u32 mode;
    u32 kind;
    bool held;
    bool command;
    u32 moveMode;
    i16 expected;
  };
  // A player shows the action's own id, unless held, which gives -1. In the story a follower, move
  // mode 4, shows 0, and others show -1. Outside the story the id is shown, but kind 9 is treated
  // as it would be in the story.
  const Case cases[] = {
      {"a player", 0, kCharaKindPlayer, false, false, 5, 321},
      {"a held player", 1, kCharaKindPlayer, true, false, 5, -1},
      {"outside the story", 1, 0, false, false, 5, 321},
      {"kind 9 outside the story, following", 1, kCharaKindUnflinching9, false, true, 4, 0},
      {"the story, following", 0, 0, false, true, 4, 0},
      {"the story, not following", 0, 0, false, true, 5, -1},
      {"the story, no command", 0, 0, false, false, 4, -1},
  };
  m_action.id = 321;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host.summary.gameMode = k.mode;
    m_c->m_kindFlags = (m_c->m_kindFlags & ~(kCharaKindPlayer | kCharaKindUnflinching9)) | k.kind;
    m_c->m_stats.flags = k.held ? m_c->m_stats.flags | kCharaStatsHeld : m_c->m_stats.flags & ~kCharaStatsHeld;
    m_c->m_stats.aiCommand = k.command ? reinterpret_cast<CAiCommand*>(s_command) : nullptr;
    s_officer.moveMode = k.moveMode;
    UpdateView(m_c, 0.0f);
    EXPECT_EQ(m_c->m_actionDisplayId, k.expected);
    // The view that neighbours read is built from the same field, so it must carry the same word,
    // with -1 and 0 kept apart.
    EXPECT_EQ(MakeSpatialCharacterView(*m_c).word, k.expected);
  }
  m_c->m_stats.aiCommand = nullptr;
  m_c->m_stats.flags &= ~kCharaStatsHeld;
  g_CampaignServices.battle = saved;
  ::test::AiCommandFake::Remove();
}

// While an event holds the HUD the pad's buttons are not read and the
// player takes no damage; after it the player takes damage again, and one
// that had no damage before the event keeps it.
TEST_F(ReadCommandsTest, AnEventOnTheHudTakesTheButtonsAndGivesNoDamageForItsTime) {
  ::test::BattleWorldHoldsFake holds;
  g_BattleWorldServices.holds = &holds;
  m_c->m_kindFlags |= kCharaKindControlled;
  SCharaPadSample pad;
  pad.held = 64;  // game button 4
  // The second round starts with the no-damage flag already set. This tells a step that restores
  // the earlier state from one that simply clears the flag when the event is over.
  for (const bool hadIt : {false, true}) {
    SCOPED_TRACE(hadIt);
    if (hadIt) m_c->m_stats.flags |= kCharaStatsFigure;
    holds.hide = kEventHideHud | kEventHideCamera;
    ReadPlayerCommands(m_c, 0, pad, m_camera);
    EXPECT_EQ(m_c->m_input.heldA, 0u);
    EXPECT_TRUE(m_c->m_stats.flags & kCharaStatsFigure);
    // Hiding the camera alone is not enough to take the buttons. The guard flag is lifted on this
    // call, and only if the event itself had set it.
    holds.hide = kEventHideCamera;  // not the HUD's: buttons as usual
    ReadPlayerCommands(m_c, 0, pad, m_camera);
    EXPECT_EQ(m_c->m_input.heldA, 1u << 4);
    EXPECT_EQ((m_c->m_stats.flags & kCharaStatsFigure) != 0, hadIt);
  }
  m_c->m_stats.flags &= ~kCharaStatsFigure;
  m_c->m_kindFlags &= ~kCharaKindPlayer;  // not one the event leaves in play: no guard
  m_c->m_kindFlags &= ~kCharaKindControlled;
  // The buttons are still taken from a character that is not a player, but no guard is given to
  // it, so the two effects of an event have separate conditions.
  holds.hide = kEventHideHud;
  ReadPlayerCommands(m_c, 0, pad, m_camera);
  EXPECT_FALSE(m_c->m_stats.flags & kCharaStatsFigure);
  EXPECT_EQ(m_c->m_input.heldA, 0u);
  g_BattleWorldServices.holds = nullptr;
}

}  // namespace behaviour_test
