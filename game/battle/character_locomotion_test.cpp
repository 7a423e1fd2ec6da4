/*
 * Runs single locomotion steps on bare characters and checks the speed, position and turn each one
 * leaves behind. Most tests fill the character's locomotion and input state plus a
 * LocomotionInputs, call UpdateLocomotion and read the results back. Some modes write the ground
 * position at once, while the runs only store a distance and a turn that ApplyTurnAndMove carries
 * out afterwards. Speeds count units per 1/60 s, so the expected numbers use f = dt x 60: a step
 * of 1/60 s gives f = 1 and a whole second gives f = 60.
 */
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/action_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/character_execution.h"

namespace {

// Both bits are needed before a step moves anything; one test below clears the active bit and
// expects the character to stay where it is.
constexpr u64 kLiveBits = kCharaStateAVisible | kCharaStateAActive;

// A character at the origin facing +z with a unit vector, so ahead is +z, the side steps lie on x,
// and each expected position equals the distance moved.
struct LiveCharacter {
  CCharacter c;
  LiveCharacter() {
    c.m_stateA |= kLiveBits;
    c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    c.m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    c.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
  }
};

// Everything else keeps its default: no turn rate, no record flags, an open turn window and no
// current action. Each test then sets only the inputs it is about.
LocomotionInputs LocoStep(u16 mode, f32 dt) {
  LocomotionInputs in;
  in.motionMode = mode;
  in.dt = dt;
  return in;
}

TEST(LocomotionTest, TurnTowardLimitsTheAngleAndSignsTheSine) {
  LiveCharacter l;
  TurnToward(l.c, 0.5f, {1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_FALSE(l.c.m_locomotion.turnReached);
  EXPECT_NEAR(l.c.m_locomotion.turnCos, std::cos(0.5f), 1e-3f);
  EXPECT_NEAR(l.c.m_locomotion.turnSin, std::sin(0.5f), 1e-3f);
  // TurnToward stores a sine and cosine but leaves the facing alone, so this second call starts
  // from +z again. Only the sign of the sine differs: positive turns toward +x, negative toward
  // -x.
  TurnToward(l.c, 0.5f, {-1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(l.c.m_locomotion.turnSin, -std::sin(0.5f), 1e-3f);

  // 0.2 radians lies inside the 0.5 limit, so the turn ends on the target itself: the cosine is
  // that of 0.2 and the target direction is stored.
  const orgl::S_FLOAT_VECTOR4 near{std::sin(0.2f), 0.0f, std::cos(0.2f), 0.0f};
  TurnToward(l.c, 0.5f, near);
  EXPECT_TRUE(l.c.m_locomotion.turnReached);
  EXPECT_FLOAT_EQ(l.c.m_locomotion.turnTarget.x, near.x);
  EXPECT_NEAR(l.c.m_locomotion.turnCos, std::cos(0.2f), 1e-5f);

  // A target behind is never turned by more than a quarter turn in one step.
  TurnToward(l.c, 3.0f, {0.0f, 0.0f, -1.0f, 0.0f});
  // The allowed 3.0 radians alone would give a cosine near -0.99; a cosine of zero or more shows
  // the separate quarter-turn cap at work.
  EXPECT_GE(l.c.m_locomotion.turnCos, 0.0f);
}

// With f = 1 the stored -80 is first limited to -50, then the character drops 50, and only then
// does gravity take off 0.98. The stored velocity may therefore pass -50 between steps, because
// the next step limits it again before moving.
TEST(LocomotionTest, JumpClampsTheFallBeforeMoving) {
  LiveCharacter l;
  SCharaLocomotion& m = l.c.m_locomotion;
  m.fallVelocity = -80.0f;
  m.horizontalSpeed = 2.0f;
  m.moveVelocity = {1.0f, 0.0f, 0.0f, 0.0f};
  UpdateLocomotion(l.c, LocoStep(5, 1.0f / 60.0f));
  EXPECT_FLOAT_EQ(l.c.m_groundPosition.y, -50.0f);
  EXPECT_FLOAT_EQ(l.c.m_groundPosition.x, 2.0f);
  EXPECT_NEAR(m.fallVelocity, -50.98f, 1e-4f);
}

// 10 units x 60 would be 600, so the 500 cap applies. The speed loss still uses the full f and has
// no floor at zero, which is why the speed ends up negative.
TEST(LocomotionTest, AirborneMovesAtMost500AndLosesHalfItsSpeed) {
  LiveCharacter l;
  SCharaLocomotion& m = l.c.m_locomotion;
  m.horizontalSpeed = 10.0f;
  m.moveVelocity = {0.0f, 0.0f, 1.0f, 0.0f};
  UpdateLocomotion(l.c, LocoStep(7, 1.0f));  // f = 60
  EXPECT_FLOAT_EQ(l.c.m_groundPosition.z, 500.0f);
  EXPECT_FLOAT_EQ(m.horizontalSpeed, -290.0f);  // 10 - 5 x 60
}

// One step of gravity takes 0.98 from the rising 0.5 and would make it negative, which marks the
// top of the arc. As hang time is left, the velocity is held at zero and the hang flag is raised;
// the horizontal speed meanwhile loses airDecelerationB x f.
TEST(LocomotionTest, AirborneWithGravityStartsTheHangAtTheTop) {
  LiveCharacter l;
  SCharaLocomotion& m = l.c.m_locomotion;
  m.fallVelocity = 0.5f;
  m.hangTime = 0.3f;
  LocomotionInputs in = LocoStep(8, 1.0f / 60.0f);
  in.recordFlags2 = kActionFlags2Gravity;
  in.airDecelerationB = 0.25f;
  UpdateLocomotion(l.c, in);
  EXPECT_FLOAT_EQ(m.fallVelocity, 0.0f);
  EXPECT_NE(m.periodicFlags & kPeriodicHang, 0u);
  EXPECT_FLOAT_EQ(m.horizontalSpeed, -0.25f);
  UpdateLocomotion(l.c, in);  // hanging: no gravity, the hang time runs down
  EXPECT_FLOAT_EQ(m.fallVelocity, 0.0f);
  EXPECT_NEAR(m.hangTime, 0.3f - 1.0f / 60.0f, 1e-6f);
}

TEST(LocomotionTest, FixedDirectionStepsAndGaits) {
  // With the facing on +z, mode 14 steps ahead, 15 back, 16 to +x and 17 to -x. Each covers
  // stepSpeed x f = 2 x 1 units.
  struct Case {
    u16 mode;
    f32 dx, dz;
  } const steps[] = {{14, 0, 2}, {15, 0, -2}, {16, 2, 0}, {17, -2, 0}};
  for (const Case& k : steps) {
    LiveCharacter l;
    l.c.m_locomotion.stepSpeed = 2.0f;
    UpdateLocomotion(l.c, LocoStep(k.mode, 1.0f / 60.0f));
    EXPECT_NEAR(l.c.m_groundPosition.x, k.dx, 1e-4f) << k.mode;
    EXPECT_NEAR(l.c.m_groundPosition.z, k.dz, 1e-4f) << k.mode;
  }
  // Each row pairs the two model fields with the speed they select. In mode 32, variant 8 alone
  // lowers 11 to 10, but with flag14 also set the result is 3.3, so the flag takes precedence over
  // the variant there.
  struct Gait {
    u16 mode;
    u8 flag14, variant;
    f32 speed;
  } const gaits[] = {{30, 0, 0, 3.2f},  {30, 1, 0, 1.5f},  {30, 0, 7, 1.5f},  {32, 0, 0, 11.0f},
                     {32, 0, 8, 10.0f}, {32, 1, 8, 3.3f},  {34, 0, 0, 14.5f}, {34, 0, 7, 13.0f},
                     {34, 1, 0, 12.0f}};
  for (const Gait& g : gaits) {
    LiveCharacter l;
    // An active stick is enough for a gait to produce speed; its direction stays unset because
    // only speed and distance are checked.
    l.c.m_input.stickActive = 1;
    l.c.m_locomotion.modelFlag14 = g.flag14;
    l.c.m_locomotion.modelVariant = g.variant;
    UpdateLocomotion(l.c, LocoStep(g.mode, 0.5f));
    EXPECT_FLOAT_EQ(l.c.m_locomotion.horizontalSpeed, g.speed) << g.mode;
    // Half a second is f = 30, so the 3.2 gait stores a distance of 96.
    EXPECT_FLOAT_EQ(l.c.m_locomotion.moveDistance, g.speed * 30.0f) << g.mode;
  }
}

TEST(LocomotionTest, RunSpeedFactors) {
  LiveCharacter l;
  SCharaLocomotion& m = l.c.m_locomotion;
  m.moveSpeed = 5.0f;
  m.moveSpeedScale = 2.0f;
  m.periodicFlags = kPeriodicLifeLoss;
  // The loss is subtracted from the speed, so a negative value speeds the character up: here it
  // adds 2 after the scale has been applied.
  m.periodicLifeLoss = -2;
  m.statusSpeedFactor = 0.5f;
  // This stats flag contributes the extra 3 that is added to the base speed before scaling.
  l.c.m_stats.flags |= kCharaStatsLevelled;
  EXPECT_FLOAT_EQ(RunSpeed(l.c), 9.0f);  // ((5 + 3) x 2 + 2) x 0.5
  l.c.m_input.stickActive = 1;
  // 0.1 s is f = 6, and 9 x 6 = 54. The run leaves this in moveDistance rather than changing the
  // position itself.
  UpdateLocomotion(l.c, LocoStep(1, 0.1f));
  EXPECT_FLOAT_EQ(m.moveDistance, 54.0f);
}

// The speeds start out non-zero and the step lasts a whole second, so a mode that did move or slow
// the character would show it clearly. Mode 200 stands for numbers that have no movement of their
// own.
TEST(LocomotionTest, ModesWithoutMovementAndIdleCharactersStayPut) {
  for (u16 mode : {u16{13}, u16{39}, u16{200}}) {
    LiveCharacter l;
    l.c.m_locomotion.horizontalSpeed = 4.0f;
    l.c.m_locomotion.fallVelocity = -3.0f;
    l.c.m_locomotion.dashSpeed = 9.0f;
    UpdateLocomotion(l.c, LocoStep(mode, 1.0f));
    EXPECT_FLOAT_EQ(l.c.m_locomotion.horizontalSpeed, 4.0f);
    EXPECT_FLOAT_EQ(l.c.m_groundPosition.y, 0.0f);
  }
  LiveCharacter l;
  // Mode 18 with a dash speed set would be free to move; without the active bit the step leaves
  // the position untouched.
  l.c.m_stateA &= ~kCharaStateAActive;
  l.c.m_locomotion.dashSpeed = 9.0f;
  UpdateLocomotion(l.c, LocoStep(18, 1.0f));
  EXPECT_FLOAT_EQ(l.c.m_groundPosition.z, 0.0f);
}

// The stick a run reads is the character's input block, as the pad read and
// the AI command write it: the run turns toward it and moves ahead.
TEST(LocomotionTest, ARunTurnsTowardAndMovesWithTheInputBlocksStick) {
  LiveCharacter l;
  l.c.m_input.stick = {1.0f, 0.0f, 0.0f, 0.0f};
  l.c.m_input.stickActive = 1;
  l.c.m_input.stickMagnitude = 1.0f;
  LocomotionInputs in = LocoStep(32, 1.0f / 60.0f);
  in.canTurn = true;
  in.turnRate = 60.0f;  // the whole turn in one step
  // UpdateLocomotion works out the turn and the distance, and ApplyTurnAndMove then applies them
  // to facing and position. The pair has to run in this order each frame, since the second reads
  // what the first has stored.
  for (int frame = 0; frame < 3; ++frame) {
    UpdateLocomotion(l.c, in);
    ApplyTurnAndMove(l.c);
  }
  EXPECT_NEAR(l.c.m_facing.x, 1.0f, 1e-4f);
  // Mode 32 covers 11 units a frame. More than two frames' worth along x after three frames shows
  // that the run went in the stick's direction instead of on along +z.
  EXPECT_GT(l.c.m_groundPosition.x, 2.0f * 11.0f);
  // Without the stick the run stands.
  const f32 x = l.c.m_groundPosition.x;
  // Direction and magnitude keep their old values, so stickActive alone decides whether the run
  // goes on.
  l.c.m_input.stickActive = 0;
  UpdateLocomotion(l.c, in);
  ApplyTurnAndMove(l.c);
  EXPECT_FLOAT_EQ(l.c.m_groundPosition.x, x);
}

// The freeze timer of 0.5 s outlasts the step, so the dash is held back while the stick turn still
// runs. 6 radians per second for 1/60 s is 0.1 radians, a sine of about 0.0998.
TEST(LocomotionTest, FreezeTurnsButDoesNotMove) {
  LiveCharacter l;
  SCharaLocomotion& m = l.c.m_locomotion;
  m.dashSpeed = 9.0f;
  m.actionFreezeTimer = 0.5f;
  l.c.m_input.stickActive = 1;
  l.c.m_input.stick = {1.0f, 0.0f, 0.0f, 0.0f};
  LocomotionInputs in = LocoStep(18, 1.0f / 60.0f);
  in.turnRate = 6.0f;
  UpdateLocomotion(l.c, in);
  EXPECT_FLOAT_EQ(l.c.m_groundPosition.z, 0.0f);
  EXPECT_GT(std::fabs(m.turnSin), 0.05f);
}

// One step takes a tenth off the tilt, from 0.02 to 0.018, and normalises the facing again. The
// ground position turns with it about the character's position: 0.002 radians at 10 units lowers
// it by about 0.02 and keeps its distance.
TEST(LocomotionTest, TiltedFacingRelaxesAndTurnsTheBase) {
  LiveCharacter l;
  l.c.m_facing = {0.0f, 0.02f, 1.0f, 0.0f};
  l.c.m_groundPosition = {0.0f, 0.0f, 10.0f, 1.0f};
  UpdateLocomotion(l.c, LocoStep(13, 1.0f / 60.0f));
  const f32 len = std::sqrt(1.0f + 0.018f * 0.018f);
  EXPECT_NEAR(l.c.m_facing.y, 0.018f / len, 1e-6f);
  EXPECT_LT(l.c.m_groundPosition.y, 0.0f);  // tipping forward lowers a point ahead
  EXPECT_NEAR(std::hypot(l.c.m_groundPosition.y, l.c.m_groundPosition.z), 10.0f, 1e-3f);

  // A tilt this small is set to exactly zero in one go, and the ground position is left alone
  // rather than turned by the remainder.
  LiveCharacter s;
  s.c.m_facing = {0.0f, 0.005f, 1.0f, 0.0f};
  s.c.m_groundPosition = {0.0f, 0.0f, 10.0f, 1.0f};
  UpdateLocomotion(s.c, LocoStep(13, 1.0f / 60.0f));
  EXPECT_EQ(s.c.m_facing.y, 0.0f);
  EXPECT_FLOAT_EQ(s.c.m_groundPosition.z, 10.0f);
}

}  // namespace

namespace {

// Override 5 takes the sway angle itself, while 2, 3 and 1 take it multiplied by m_sway[0], [1]
// and [3]: 0.4 x 2 = 0.8, 0.4 x -1 = -0.4 and 0.4 x 0.5 = 0.2.
TEST(LocomotionSwayTest, SwayDecaysIntoTheOverridesAndIdleSwayBuildsUp) {
  CCharacter c;
  c.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
  c.m_swayAngle = 0.5f;
  c.m_sway[0] = 2.0f;
  c.m_sway[1] = -1.0f;
  c.m_sway[3] = 0.5f;
  LocomotionInputs in;
  in.motionMode = 13;
  in.dt = 0.25f;
  UpdateLocomotion(c, in);
  EXPECT_FLOAT_EQ(c.m_swayAngle, 0.4f);
  const SCharaPoseAdjust& p = c.m_poseAdjust;
  EXPECT_FLOAT_EQ(p.boneOverrides[5].angles.z, 0.4f);
  EXPECT_FLOAT_EQ(p.boneOverrides[2].angles.z, 0.8f);
  EXPECT_FLOAT_EQ(p.boneOverrides[3].angles.z, -0.4f);
  EXPECT_FLOAT_EQ(p.boneOverrides[1].angles.z, 0.2f);
  EXPECT_EQ(p.boneOverrideMask, (1u << 5) | (1u << 2) | (1u << 3) | (1u << 1));

  // Below 0.009 the sway ends and its overrides are cleared; a model of type 75
  // then sways while idle, growing by dt.
  c.m_swayAngle = 0.005f;
  c.m_locomotion.modelTypeId = 75;
  c.m_locomotion.shakeAmplitude = 2.0f;
  in.currentActionId = 0;
  UpdateLocomotion(c, in);
  EXPECT_EQ(c.m_swayAngle, 0.0f);
  EXPECT_FLOAT_EQ(c.m_locomotion.idleSwayWeight, 0.25f);
  // Comparing the whole mask also proves that bits 5, 2 and 3 are gone. Bit 1 stays because both
  // kinds of sway use that override.
  EXPECT_EQ(c.m_poseAdjust.boneOverrideMask, (1u << 8) | (1u << 0) | (1u << 1));
  // Here the override holds a quaternion, not plain angles: x and w are the sine and cosine of the
  // half angle, so 0.125 means a turn of 0.25 radians about x.
  EXPECT_NEAR(c.m_poseAdjust.boneOverrides[8].angles.x, std::sin(0.125f), 1e-4f);
  EXPECT_NEAR(c.m_poseAdjust.boneOverrides[8].angles.w, std::cos(0.125f), 1e-4f);
  in.currentActionId = 500;  // not idle: the weight falls
  UpdateLocomotion(c, in);
  EXPECT_FLOAT_EQ(c.m_locomotion.idleSwayWeight, 0.0f);
}

// A non-player is turned toward steerDirection. With a turn rate of zero the step falls back to pi
// radians per second, so 0.1 s allows 0.314 radians of the quarter turn needed. The stats flag
// also makes it request action 920, stored as an id together with the request bit.
TEST(LocomotionSwayTest, SteeringTurnsNonPlayersAndRequestsAction920) {
  CCharacter c;
  c.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
  c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  c.m_locomotion.steerDirection = {1.0f, 0.0f, 0.0f, 0.0f};
  c.m_stats.flags |= kCharaStatsSteerRequest;
  LocomotionInputs in;
  in.motionMode = 4;
  in.dt = 0.1f;
  in.turnRate = 0.0f;  // none: pi per second
  UpdateLocomotion(c, in);
  EXPECT_NEAR(c.m_locomotion.turnCos, std::cos(0.31415927f), 1e-3f);
  EXPECT_EQ(c.m_requestedActionId, 920);
  EXPECT_NE(c.m_stateB & kCharaStateBRequest, 0u);

  CCharacter player;  // players are never steered
  player.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
  player.m_kindFlags |= kCharaKindPlayer;
  player.m_locomotion.steerDirection = {1.0f, 0.0f, 0.0f, 0.0f};
  UpdateLocomotion(player, in);
  // A cosine of 1 means no turn at all, although the same inputs turned the non-player; 65535 is
  // the id that stands for no request.
  EXPECT_FLOAT_EQ(player.m_locomotion.turnCos, 1.0f);
  EXPECT_EQ(player.m_requestedActionId, 65535);
}

}  // namespace

namespace {

// The strafe's own turn is a fixed limit of pi/4 per step, not a rate: the same cosine is expected
// for 1/60 s and for half a second, while the distance grows from 2 to 60 units.
TEST(LocomotionStrafeTest, StrafeSlowsAndAPlayerTurnsToItsAimByAQuarterPi) {
  for (f32 dt : {1.0f / 60.0f, 0.5f}) {
    CCharacter c;
    c.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
    c.m_kindFlags |= kCharaKindPlayer;
    c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    c.m_locomotion.moveSpeed = 5.0f;
    c.m_input.stickActive = 1;
    c.m_input.stick = {1.0f, 0.0f, 0.0f, 0.0f};
    c.m_locomotion.aimPoint = {-100.0f, 0.0f, 0.0f, 1.0f};
    LocomotionInputs in;
    in.motionMode = 3;
    in.dt = dt;
    in.canTurn = false;  // only the strafe's own turn
    UpdateLocomotion(c, in);
    EXPECT_FLOAT_EQ(c.m_locomotion.horizontalSpeed, 2.0f);
    EXPECT_NEAR(c.m_groundPosition.x, 2.0f * dt * 60.0f, 1e-4f);
    EXPECT_NEAR(c.m_locomotion.turnCos, std::cos(0.7853982f), 1e-3f) << dt;
    // The stick points to +x and the aim point lies on -x, so a negative sine proves that the turn
    // follows the aim while the movement follows the stick.
    EXPECT_LT(c.m_locomotion.turnSin, 0.0f);
  }
  CCharacter npc;
  npc.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
  npc.m_locomotion.moveSpeed = 5.0f;
  npc.m_input.stickActive = 1;
  npc.m_input.stick = {0.0f, 0.0f, 1.0f, 0.0f};
  LocomotionInputs in;
  in.motionMode = 3;
  in.dt = 1.0f / 60.0f;
  in.canTurn = false;
  UpdateLocomotion(npc, in);
  // A non-player strafes slower than a player from the same move speed of 5: 1.0 against 2.0.
  EXPECT_FLOAT_EQ(npc.m_locomotion.horizontalSpeed, 1.0f);
}

// The stick turn gives way to the target inside the aim cone; without the
// stick the character turns to its target within 45 degrees.
TEST(LocomotionTargetTest, AimConeAndTargetTurns) {
  constexpr u64 kAimCone = u64{1} << 33;
  struct Case {
    const char* name;
    bool stick;
    orgl::S_FLOAT_VECTOR4 stickDirection;
    orgl::S_FLOAT_VECTOR4 targetAt;  // the aim point and the target's safe place
    u64 flags2;
    // The sign is that of turnSin, positive toward +x as in the TurnToward test; zero means that
    // no turn is expected.
    f32 expectSinSign;  // turned toward: +1 right (x<0 side), -1 left
    bool contactKept;
  };
  const orgl::S_FLOAT_VECTOR4 stick20{0.34202015f, 0.0f, 0.9396926f, 0.0f};  // 20 degrees to +x
  const orgl::S_FLOAT_VECTOR4 target10{-17.364818f, 0.0f, 98.48078f, 1.0f};  // 10 degrees to -x
  const Case cases[] = {
      // 30 degrees between stick and target, 20 between stick and facing: inside a 40-degree cone.
      {"stick inside the cone", true, stick20, target10, kAimCone, -1.0f, true},
      // Without the cone flag the stick wins.
      {"stick without the cone flag", true, stick20, target10, 0, 1.0f, true},
      // A stick 60 degrees off the target leaves the cone.
      {"stick outside the cone", true, {0.8660254f, 0.0f, 0.5f, 0.0f}, target10, kAimCone, 1.0f, true},
      {"no stick, target ahead left", false, {}, {-30.0f, 0.0f, 100.0f, 1.0f}, 0, -1.0f, true},
      {"no stick, target behind", false, {}, {0.0f, 0.0f, -100.0f, 1.0f}, 0, 0.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LiveCharacter l;
    CCharacter target;
    // The turn reads the target's place from safePosition, so that is the field to fill for a
    // target without other state.
    target.m_movement.safePosition = k.targetAt;
    l.c.m_stats.rankClass = 0;
    l.c.m_input.stickActive = k.stick ? 1u : 0u;
    l.c.m_input.stick = k.stickDirection;
    l.c.m_locomotion.turnSin = 0.0f;
    // The two branches set up different sources: with the stick, an aim target and its aim point;
    // without it, only the contact target. A case therefore cannot pass by way of the other
    // source.
    if (k.stick) {
      l.c.m_locomotion.aimPoint = k.targetAt;
      l.c.m_shot.aimTarget = &target;
    } else {
      l.c.m_firstEnemyHit = &target;  // the contact target
    }
    LocomotionInputs in = LocoStep(0, 1.0f / 60.0f);
    // 1.5 radians exceeds the largest turn expected here, about 60 degrees or 1.05 radians, so
    // each turning case arrives in a single step and turnReached must be set.
    in.turnRate = 90.0f;  // 1.5 radians a step
    in.recordFlags2 = k.flags2;
    in.aimConeDegrees = 40.0f;
    UpdateLocomotion(l.c, in);
    if (k.expectSinSign == 0.0f) {
      EXPECT_FLOAT_EQ(l.c.m_locomotion.turnSin, 0.0f);
    } else {
      EXPECT_GT(l.c.m_locomotion.turnSin * k.expectSinSign, 0.0f);
      EXPECT_TRUE(l.c.m_locomotion.turnReached);
    }
    // A contact target behind the character is dropped, while one about 17 degrees off is kept. In
    // the stick cases none was set, so the comparison must come out false.
    EXPECT_EQ(l.c.m_firstEnemyHit == &target, !k.stick && k.contactKept);
  }
}

// The mount run makes the move speed half as fast again, 10 to 15, and with f = 1 the distance
// equals the speed.
TEST(LocomotionMountRunTest, RunsFasterAndANonPlayerTurnsItself) {
  LiveCharacter l;
  l.c.m_locomotion.moveSpeed = 10.0f;
  l.c.m_input.stickActive = 1;
  l.c.m_input.stick = {1.0f, 0.0f, 0.0f, 0.0f};
  LocomotionInputs in = LocoStep(11, 1.0f / 60.0f);
  in.turnRate = 0.1f;
  UpdateLocomotion(l.c, in);
  EXPECT_FLOAT_EQ(l.c.m_locomotion.horizontalSpeed, 15.0f);
  EXPECT_FLOAT_EQ(l.c.m_locomotion.moveDistance, 15.0f);
  // Its own turn at three times the rate, not the stick turn's.
  EXPECT_NEAR(l.c.m_locomotion.turnCos, std::cos(0.3f / 60.0f), 1e-4f);

  // A riderless mount whose linked command's character stands idle turns a
  // full turn a second faster and slows while turning.
  static CCharacter owner;
  static ActionRecord idle{};
  // Action id 8 counts as standing idle for the owner; further down, id 5 does not.
  idle.id = 8;
  owner.m_action.actionSlots[0].record = &idle;
  LiveCharacter mount;
  // The command pointer only carries the owner's address. The fake's linkedCharacter casts it
  // back, so nothing may read it as a real command.
  mount.c.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&owner);
  mount.c.m_locomotion.moveSpeed = 10.0f;
  mount.c.m_input.stickActive = 1;
  mount.c.m_input.stick = {1.0f, 0.0f, 0.0f, 0.0f};
  ::test::AiCommandFake access;
  access.InstallTargets();
  access.linkedCharacter = [](const CAiCommand* command) {
    return reinterpret_cast<CCharacter*>(const_cast<CAiCommand*>(command));
  };
  UpdateLocomotion(mount.c, in);
  // The idle owner adds a full turn per second to the tripled rate: 0.3 + 6.283 = 6.583 radians
  // per second, about 0.11 radians in this step.
  EXPECT_NEAR(mount.c.m_locomotion.turnCos, std::cos((0.3f + 6.2831855f) / 60.0f), 1e-4f);
  // Turning for an idle owner cuts the distance to 0.7 of the usual 15, which is 10.5.
  EXPECT_FLOAT_EQ(mount.c.m_locomotion.moveDistance, 15.0f * 0.7f);
  idle.id = 5;  // a busy owner: the plain turn
  UpdateLocomotion(mount.c, in);
  EXPECT_FLOAT_EQ(mount.c.m_locomotion.moveDistance, 15.0f);
  ::test::AiCommandFake::Remove();

  LiveCharacter player;  // a player's mount run leaves the turn to the stick turn
  player.c.m_kindFlags |= kCharaKindPlayer;
  player.c.m_locomotion.moveSpeed = 10.0f;
  player.c.m_input.stickActive = 1;
  player.c.m_input.stick = {1.0f, 0.0f, 0.0f, 0.0f};
  UpdateLocomotion(player.c, in);
  EXPECT_NEAR(player.c.m_locomotion.turnCos, std::cos(0.1f / 60.0f), 1e-4f);
}

TEST(LocomotionTest, RotatePointAboutAxisTurnsFromOneDirectionToTheOther) {
  orgl::S_FLOAT_VECTOR4 out;
  const orgl::S_FLOAT_VECTOR4 centre{10.0f, 0.0f, 10.0f, 1.0f};
  // The offset from the centre is (2, 5, 0). The axis is perpendicular to both directions, here
  // vertical, and sine 1 with cosine 0 is a quarter turn, so the 2 units along x become 2 units
  // along z.
  RotatePointAboutAxis(&out, {12.0f, 5.0f, 10.0f, 1.0f}, centre, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                       1.0f, 0.0f);
  EXPECT_NEAR(out.x, 10.0f, 1e-5f);
  EXPECT_NEAR(out.y, 5.0f, 1e-5f);  // on the axis: kept
  EXPECT_NEAR(out.z, 12.0f, 1e-5f);
  RotatePointAboutAxis(&out, {12.0f, 5.0f, 10.0f, 1.0f}, centre, {1.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f},
                       1.0f, 0.0f);
  EXPECT_FLOAT_EQ(out.x, 12.0f);  // parallel directions: no axis, the point stays
}

}  // namespace
