/*
 * Drives one lock-on camera through starts, updates and single steps, and checks its angles,
 * tracked point, zoom, timers and eye positions. The fixture supplies a player, an enemy and a
 * battle world, and publishes the world through a global pointer; the stick is a file-level
 * variable returned by a reader function. A test first places the characters, then starts a shot,
 * then either runs whole updates or calls one step such as UpdateZoom or ApplyStick to isolate it.
 * The dramatic shot tests also install a battle with a fake stage, whose callbacks decide what
 * blocks the view and where the ground lies.
 */
#include "game/battle/player/lock_on_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/character.h"
#include "game/battle/player/camera_test_support.h"
#include "game/battle/state/battle_state.h"

namespace test::lock_on_camera_tests {

using orgl::S_FLOAT_VECTOR4;

// Radians per degree: the camera's angles are in radians, while the expectations below are written
// in degrees.
constexpr f32 kDeg = 0.017453292f;
constexpr f32 kDt = 1.0f / 60.0f;
constexpr f32 kAspect = 1.7777778f;
// Stage queries refuse negative coordinates: battles sit in the positive quadrant.
constexpr S_FLOAT_VECTOR4 kHome{5000.0f, 0.0f, 5000.0f, 1.0f};

// Kept at file level because the reader function has no access to the fixture. SetUp centres it
// again so that a deflection left by one test does not reach the next.
orgl::S_FLOAT_VECTOR2 s_lockOnStick{0.0f, 0.0f};
orgl::S_FLOAT_VECTOR2 ReadLockOnStick(u32) { return s_lockOnStick; }

// Sets all nine angles to the sentinel, so the started shot overrides nothing. A member added to
// SCameraAngles would take its default here instead of kNotSet, so this list has to grow with the
// struct.
SCameraAngles Unset() {
  const f32 n = CLockOnCamera::kNotSet;
  return {n, n, n, n, n, n, n, n, n};
}

// The field of view 0.6 and near plane 10 are checked later to prove that the camera took them
// from the shot. The target is a copy of the given point, including its w.
CLockOnCamera::SShot ShotBehind(const S_FLOAT_VECTOR4& at) {
  CLockOnCamera::SShot shot;
  shot.eye = {at.x, at.y + 200.0f, at.z - 800.0f, 1.0f};
  shot.target = at;
  shot.fieldOfView = 0.6f;
  shot.nearZ = 10.0f;
  shot.farZ = 40000.0f;
  return shot;
}

// Leaves height out, because the reach rules below are stated on the ground plane.
f32 HorizontalGap(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The globals point into this object, so they are valid only between SetUp and TearDown. The
// camera is declared last and is therefore destroyed first, while the characters it refers to
// still exist.
class LockOnCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCameraStickReader(ReadLockOnStick);
    s_lockOnStick = {0.0f, 0.0f};
    m_player.m_position = kHome;
    m_player.m_height = 180.0f;
    // Size 300 and height 180 feed the preset expectations, so changing either means recomputing
    // the numbers in the preset test and the distances built on 300.
    m_player.m_modelSize = 300;
    m_enemy.m_position = {kHome.x, 0.0f, kHome.z + 1000.0f, 1.0f};
    m_enemy.m_height = 180.0f;
    // Without this flag a character counts as absent, and the camera drops it as a target at the
    // next update.
    m_player.m_stats.flags = kCharaStatsInBattle;
    m_enemy.m_stats.flags = kCharaStatsInBattle;
    g_pBattleWorld = &m_world;
    // No battle means no stage; the tests that need one install m_battle and m_stage themselves.
    g_pBattleMain = nullptr;
    // Comes after the player's measures are set, since the preset test reads values derived from
    // them straight after Init.
    m_camera.Init(&m_player, kAspect);
  }
  void TearDown() override {
    // The reader and both pointers are global and would otherwise outlast the fixture's members.
    SetCameraStickReader(nullptr);
    g_pBattleWorld = nullptr;
    g_pBattleMain = nullptr;
  }
  // The shot is built from the player's position at the time of the call, so a test that moves the
  // player must do so first. Slot -1 names no joint.
  void LockOn(u32 mode = 0) { m_camera.Start(&m_enemy, Unset(), ShotBehind(m_player.m_position), mode, -1, true); }
  // Steps at a fixed 1/60 s, so 600 frames stand for ten seconds of play.
  void Run(u32 frames) {
    for (u32 i = 0; i < frames; ++i) m_camera.Update(0, kDt);
  }

  CCharacter m_player;
  CCharacter m_enemy;
  CBattleWorld m_world;
  CBattleMain m_battle;
  FakeStage m_stage;
  CLockOnCamera m_camera;
};

TEST_F(LockOnCameraTest, PresetsFollowTheCharacterSizeAndHeight) {
  EXPECT_FLOAT_EQ(m_camera.GetPreset(0).distance, 300.0f);
  // With size 300 and height 180, 345 is 1.15 x 300, 1200 is 4 x 300, and 22.5 is 180 / 8.
  EXPECT_FLOAT_EQ(m_camera.GetPreset(1).distance, 345.0f);
  EXPECT_FLOAT_EQ(m_camera.GetPreset(1).pitch, 8.0f * kDeg);
  EXPECT_FLOAT_EQ(m_camera.GetPreset(3).offsetY, 22.5f);
  EXPECT_FLOAT_EQ(m_camera.GetPreset(4).distance, 1200.0f);
  // An exact comparison, because an unset value is a stored sentinel and not a computed number.
  EXPECT_EQ(m_camera.GetPreset(5).distance, CLockOnCamera::kNotSet);
  EXPECT_EQ(m_camera.GetPreset(0).fieldOfView, CLockOnCamera::kNotSet);
  EXPECT_FLOAT_EQ(m_camera.GetModeParams(2).horizontalStiffness, 28.0f);
  EXPECT_FLOAT_EQ(m_camera.GetModeParams(3).boxHalfDepth, 8.0f);
  EXPECT_FLOAT_EQ(m_camera.GetModeParams(5).boxHalfDepth, 32.0f);
}

TEST_F(LockOnCameraTest, StartReadsTheShotIntoAngles) {
  LockOn();
  EXPECT_EQ(m_camera.GetMode(), 0u);
  // The shot looks along +z from 800 behind and 200 above.
  EXPECT_NEAR(m_camera.GetCurrent().yaw, 0.0f, 1e-6f);
  // The distance is about 824.6 and the pitch about 0.245 rad, or 14 degrees; a raised eye gives a
  // positive pitch.
  EXPECT_NEAR(m_camera.GetCurrent().distance, std::hypot(800.0f, 200.0f), 1e-2f);
  EXPECT_NEAR(m_camera.GetCurrent().pitch, std::atan2(200.0f, 800.0f), 1e-5f);
  EXPECT_FLOAT_EQ(m_camera.fieldOfView, 0.6f);
  EXPECT_FLOAT_EQ(m_camera.nearZ, 10.0f);

  // An eye straight above the target: no direction, the yaw faces back.
  CLockOnCamera::SShot above = ShotBehind(kHome);
  above.eye = {kHome.x, kHome.y + 500.0f, kHome.z, 1.0f};
  // Starts again without releasing the target: the angles must come from the new shot, not from
  // the one already held.
  m_camera.Start(&m_enemy, Unset(), above, 0, -1, true);
  EXPECT_FLOAT_EQ(m_camera.GetCurrent().yaw, 3.1415927f);
  EXPECT_FLOAT_EQ(m_camera.GetCurrent().pitch, 1.5707964f);
}

TEST_F(LockOnCameraTest, ZoomSetsTheStickReach) {
  // Zoom grows linearly with the distance and is held between 0.05 and 1. For 1587.5 it is (1587.5
  // - 175) / (3000 - 175) = 0.5. The yaw reach is 30 degrees times 2 - min(2 x zoom, 1), which
  // gives 1.9 at zoom 0.05 and 1 from zoom 0.5 upwards.
  struct Case {
    f32 apart;
    f32 zoom;
    f32 yawReach;
  };
  const Case cases[] = {
      {100.0f, 0.05f, 1.9f * 30.0f * kDeg},
      {175.0f, 0.05f, 1.9f * 30.0f * kDeg},
      {1587.5f, 0.5f, 30.0f * kDeg},
      {3000.0f, 1.0f, 30.0f * kDeg},
      {6000.0f, 1.0f, 30.0f * kDeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    m_enemy.m_position = {kHome.x + c.apart, 0.0f, kHome.z, 1.0f};
    LockOn();
    // Must precede ApplyStick, because the reach of the stick depends on the zoom.
    m_camera.UpdateZoom();
    EXPECT_NEAR(m_camera.GetZoom(), c.zoom, 1e-5f);
    EXPECT_NEAR(m_camera.GetActiveParams().angleStiffness, 12.0f * c.zoom, 1e-4f);
    s_lockOnStick = {1.0f, -1.0f};
    // 200 steps are over three seconds, long enough for the offset to run into its limit, so the
    // exact comparison tests the clamp and not the speed.
    for (int i = 0; i < 200; ++i) m_camera.ApplyStick(0, kDt);
    EXPECT_FLOAT_EQ(m_camera.GetStickYawOffset(), c.yawReach);
    // The pitch follows the same rule with 5 degrees: 9.5 degrees at zoom 0.05 and 5 at zoom 0.5.
    const f32 pitchReach = (2.0f - std::min(2.0f * c.zoom, 1.0f)) * 5.0f * kDeg;
    EXPECT_FLOAT_EQ(m_camera.GetStickPitchOffset(), -pitchReach);
    EXPECT_TRUE(m_camera.GetFlags() & CLockOnCamera::kFlagStickMoved);
    s_lockOnStick = {-1.0f, 1.0f};
    // Starts from the opposite limit, so these steps have to cover twice the reach.
    for (int i = 0; i < 200; ++i) m_camera.ApplyStick(0, kDt);
    EXPECT_FLOAT_EQ(m_camera.GetStickYawOffset(), -c.yawReach);
    m_camera.ReleaseTarget();
  }
}

TEST_F(LockOnCameraTest, StickInsideTheDeadZoneAndFollowModesAreFixed) {
  LockOn();
  // Deflected on both axes, yet the offset must stay exactly 0 and the move must not be flagged.
  s_lockOnStick = {0.3f, -0.3f};
  m_camera.ApplyStick(0, kDt);
  EXPECT_EQ(m_camera.GetStickYawOffset(), 0.0f);
  EXPECT_EQ(m_camera.GetFlags() & CLockOnCamera::kFlagStickMoved, 0);

  LockOn(3);
  m_camera.UpdateZoom();
  // The enemy is 1000 away, which in mode 0 would give a zoom of about 0.29; mode 3 ignores the
  // distance.
  EXPECT_EQ(m_camera.GetZoom(), 1.0f);
  EXPECT_FLOAT_EQ(m_camera.GetActiveParams().angleStiffness, 4.0f);
}

TEST_F(LockOnCameraTest, PendingYawRequestStiffensWithoutZooming) {
  m_enemy.m_position = {kHome.x + 100.0f, 0.0f, kHome.z, 1.0f};
  LockOn();
  m_camera.RequestYawTarget();
  m_camera.UpdateZoom();
  // At a distance of 100 the zoom would be 0.05 and the stiffness 12 x 0.05 = 0.6. While the
  // request is pending the stiffness is 18 and the zoom stays at 1.
  EXPECT_FLOAT_EQ(m_camera.GetActiveParams().angleStiffness, 18.0f);
  EXPECT_FLOAT_EQ(m_camera.GetActiveParams().shapeStiffness, 24.0f);
  EXPECT_EQ(m_camera.GetZoom(), 1.0f);

  // A stick move this frame refuses the request and clears it at the update.
  m_camera.ReleaseTarget();
  LockOn();
  s_lockOnStick = {1.0f, 0.0f};
  m_camera.ApplyStick(0, kDt);
  m_camera.RequestYawTarget();
  EXPECT_EQ(m_camera.GetFlags() & CLockOnCamera::kFlagYawRequest, 0);
  // The stick is still deflected here, so the cleared flags show that the update itself drops
  // them, not that the input went away.
  m_camera.Update(0, kDt);
  EXPECT_EQ(m_camera.GetFlags() & (CLockOnCamera::kFlagYawRequest | CLockOnCamera::kFlagStickMoved), 0);
}

TEST_F(LockOnCameraTest, TrackedPointMovesOnlyOutsideItsBox) {
  // Zoom about 0.5: the box reaches about 64 along x and z, 128 along y.
  m_enemy.m_position = {kHome.x, 0.0f, kHome.z + 1587.5f, 1.0f};
  LockOn();
  const S_FLOAT_VECTOR4 start = m_camera.GetTrackedPoint();

  m_enemy.m_position.x += 60.0f;
  m_enemy.m_position.y += 100.0f;
  // 60 is below the half width of about 64 and 100 is below 128, so the point must not move at all
  // and is compared exactly.
  m_camera.Update(0, kDt);
  EXPECT_EQ(m_camera.GetTrackedPoint().x, start.x);
  EXPECT_EQ(m_camera.GetTrackedPoint().y, start.y);

  m_enemy.m_position.x += 40.0f;
  m_enemy.m_position.y += 100.0f;
  m_camera.Update(0, kDt);
  // Read after the update, because the sideways move lengthens the distance and so raises the zoom
  // slightly above 0.5.
  const f32 box = 128.0f * m_camera.GetZoom();
  EXPECT_NEAR(box, 64.0f, 0.5f);
  // The offsets now total 100 and 200. The point is dragged just far enough to leave the enemy on
  // the edge of the box: about 36 along x and 72 along y.
  EXPECT_NEAR(m_camera.GetTrackedPoint().x, m_enemy.m_position.x - box, 1e-3f);
  EXPECT_NEAR(m_camera.GetTrackedPoint().y, m_enemy.m_position.y - 128.0f, 1e-3f);
  EXPECT_EQ(m_camera.GetTrackedPoint().z, start.z);
}

TEST_F(LockOnCameraTest, TrackedPointAimsAtTheJointInModeZero) {
  // The enemy's model set has posed joint 1 at height 400.
  CCharaModelSet set;
  orgl::S_FLOAT_MATRIX44 joints[2] = {};
  // The translation is in row 3, with the height in column 1. Joint 0 at 40 lies within 128 of
  // height 0, so picking it by mistake would give 0 and not 272.
  joints[0].m[3][1] = 40.0f;
  joints[1].m[3][1] = 400.0f;
  set.poseView.jointCount = 2;
  m_enemy.m_bodyVisual.modelSet = &set;
  // The table turns a slot into a joint index; its last slot is made to name joint 1.
  m_enemy.m_jointTable[CCharacter::kJointSlotCount - 1] = 1;
  m_enemy.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  // Restarts the shot on each call so that the point begins at the enemy's position. Carried over
  // from 272, it would stop at 128 on the way down instead of reaching 0.
  auto track = [&] {
    // Slot 90 counts as the table's last slot.
    m_camera.Start(&m_enemy, Unset(), ShotBehind(kHome), 0, 90, true);
    // Calls the tracking step alone with a full box of 128, so no zoom scales the result.
    m_camera.TrackTargetPoint({128.0f, 128.0f, 128.0f, 0.0f});
    return m_camera.GetTrackedPoint().y;
  };
  EXPECT_FLOAT_EQ(track(), 0.0f) << "not posed yet: the position's height";
  // The joint count was already 2 during the first check, so the missing matrices alone caused the
  // fallback there.
  set.poseView.previousJointMatrices = joints;
  EXPECT_FLOAT_EQ(track(), 400.0f - 128.0f);
  m_enemy.m_stateA = kCharaStateAActive;
  EXPECT_FLOAT_EQ(track(), 0.0f) << "not visible";
  m_enemy.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  // A slot naming no joint of the pose keeps the position's height.
  m_enemy.m_jointTable[CCharacter::kJointSlotCount - 1] = 7;
  EXPECT_FLOAT_EQ(track(), 0.0f);
  // Like 7, -1 is outside the valid indices 0 and 1.
  m_enemy.m_jointTable[CCharacter::kJointSlotCount - 1] = -1;
  EXPECT_FLOAT_EQ(track(), 0.0f);
  // The set is local to this test while the enemy belongs to the fixture, so the pointer must go
  // before the set does.
  m_enemy.m_bodyVisual.modelSet = nullptr;
}

TEST_F(LockOnCameraTest, EyeKeepsItsReachFromTheTargetPoint) {
  // Preset distance 300: the target distance is max(300, 800 - d) with d the
  // ground gap between the tracked point and the look point.
  const f32 gaps[] = {0.0f, 200.0f, 450.0f, 600.0f, 2000.0f};
  for (f32 gap : gaps) {
    SCOPED_TRACE(gap);
    // The 1 along z keeps the enemy off the player's exact position when the gap is 0.
    m_enemy.m_position = {kHome.x + gap, 0.0f, kHome.z + 1.0f, 1.0f};
    LockOn();
    for (int frame = 0; frame < 30; ++frame) {
      m_camera.Update(0, kDt);
      // Measured anew each frame from the camera's own points, since both can move while the shot
      // runs and the rule must hold throughout.
      const f32 d = HorizontalGap(m_camera.GetTrackedPoint(), m_camera.target);
      // The two branches meet at d = 500. A d of 200 gives 600, 450 gives 350, and 600 gives the
      // preset 300.
      const f32 expected = 300.0f + d >= 800.0f ? 300.0f : 800.0f - d;
      ASSERT_NEAR(m_camera.GetTargetAngles().distance, expected, 1e-2f);
    }
  }
}

TEST_F(LockOnCameraTest, FollowModesOnAPointKeepTheirReachFromIt) {
  // Mode 3 covers both sides of the rule: a gap near 200 needs about 600, while one near 700
  // leaves the preset 300. Mode 4 has a preset of 1200, already past 800, so it is never
  // stretched.
  struct Case {
    u32 mode;
    f32 gap;  // of the point from the player along x
    f32 preset;
  } const cases[] = {{3, 200.0f, 300.0f}, {3, 700.0f, 300.0f}, {4, 200.0f, 1200.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.gap);
    // Given with w = 0 on purpose: the camera must store it as a position with w = 1.
    const S_FLOAT_VECTOR4 point{kHome.x + c.gap, 400.0f, kHome.z, 0.0f};
    m_camera.StartOnPoint(point, Unset(), ShotBehind(kHome), c.mode, true);
    EXPECT_EQ(m_camera.GetTarget(), nullptr);
    EXPECT_EQ(m_camera.GetJointSlot(), -1);
    EXPECT_FLOAT_EQ(m_camera.GetTrackedPoint().w, 1.0f);
    for (int frame = 0; frame < 120; ++frame) {
      m_camera.Update(0, kDt);
      const f32 d = HorizontalGap(m_camera.GetTrackedPoint(), m_camera.target);
      const f32 expected = c.preset + d >= 800.0f ? c.preset : 800.0f - d;
      ASSERT_NEAR(m_camera.GetTargetAngles().distance, expected, 1e-2f);
    }
    // The point stays put, the picture follows the player and does not tilt.
    EXPECT_FLOAT_EQ(m_camera.GetTrackedPoint().x, point.x);
    EXPECT_LT(HorizontalGap(m_camera.target, kHome), 16.0f);
    // The point is 400 above the player, yet the height bias must remain exactly 0 in these modes.
    EXPECT_EQ(m_camera.GetHeightPitchBias(), 0.0f);
    EXPECT_FLOAT_EQ(m_camera.GetZoom(), 1.0f);
    for (f32 v : {m_camera.eye.x, m_camera.eye.y, m_camera.eye.z}) EXPECT_TRUE(std::isfinite(v));
  }
  // A timed shot on the same point keeps its time; another point starts over.
  const S_FLOAT_VECTOR4 point{kHome.x + 300.0f, 0.0f, kHome.z, 1.0f};
  m_camera.StartTimedOnPoint(point, Unset(), ShotBehind(kHome), 4, 2.0f, false, true);
  m_camera.Update(0, 0.25f);
  m_camera.StartTimedOnPoint(point, Unset(), ShotBehind(kHome), 4, 2.0f, false, true);
  EXPECT_FLOAT_EQ(m_camera.GetElapsed(), 0.25f);
  EXPECT_NE(m_camera.GetFlags() & CLockOnCamera::kFlagTimed, 0);
  // Moving the point by 1 along x is enough to count as a different shot and reset the time.
  m_camera.StartTimedOnPoint({point.x + 1.0f, 0.0f, point.z, 1.0f}, Unset(), ShotBehind(kHome), 4, 2.0f, false, true);
  EXPECT_EQ(m_camera.GetElapsed(), 0.0f);
}

TEST_F(LockOnCameraTest, HeightBiasStaysWithinFifteenDegrees) {
  struct Case {
    f32 playerHeight;  // y of the player against the enemy at 0
    f32 sign;
  };
  // A height difference of 2000 over a ground distance of 2000 is a slope of 45 degrees, far
  // beyond the limit, so the bias must saturate. A player below the enemy gives a negative bias.
  const Case cases[] = {{-2000.0f, -1.0f}, {2000.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerHeight);
    m_player.m_position.y = c.playerHeight;
    m_enemy.m_position = {kHome.x, 0.0f, kHome.z + 2000.0f, 1.0f};
    LockOn();
    f32 extreme = 0.0f;
    for (int frame = 0; frame < 600; ++frame) {
      // Runs this step alone, so the bias is not mixed with the rest of the update.
      m_camera.UpdateHeightPitch(kDt);
      const f32 bias = m_camera.GetHeightPitchBias();
      ASSERT_LE(std::fabs(bias), 0.2617994f);
      // Keeps the furthest value in the direction of the sign: the maximum for 1, the minimum for
      // -1.
      extreme = c.sign * std::max(c.sign * extreme, c.sign * bias);
    }
    // Staying under the limit is not enough; the bias must actually reach 15 degrees, 0.2617994
    // rad.
    EXPECT_FLOAT_EQ(extreme, c.sign * 0.2617994f);
    // Level again: the bias relaxes back towards 0.
    m_player.m_position.y = 0.0f;
    for (int frame = 0; frame < 600; ++frame) m_camera.UpdateHeightPitch(kDt);
    EXPECT_LT(std::fabs(m_camera.GetHeightPitchBias()), 0.05f);
    m_camera.ReleaseTarget();
  }
}

TEST_F(LockOnCameraTest, FramingTurnsTowardsTheTargetAndKeepsTheShotFieldOfView) {
  // The enemy stands at 45 degrees while the shot starts at yaw 0, so the camera has a real turn
  // to make.
  m_enemy.m_position = {kHome.x + 1500.0f, 0.0f, kHome.z + 1500.0f, 1.0f};
  LockOn();
  Run(600);
  // Looking from behind the player over to the enemy.
  const f32 viewYaw = std::atan2(m_camera.target.x - m_camera.eye.x, m_camera.target.z - m_camera.eye.z);
  // Taken from the look point and not from the player, because the two may differ by up to the 100
  // allowed below.
  const f32 toEnemy = std::atan2(m_enemy.m_position.x - m_camera.target.x, m_enemy.m_position.z - m_camera.target.z);
  EXPECT_NEAR(viewYaw, toEnemy, 3.0f * kDeg);
  EXPECT_NEAR(HorizontalGap(m_camera.target, m_player.m_position), 0.0f, 100.0f);
  EXPECT_FLOAT_EQ(m_camera.fieldOfView, 0.6f);
  EXPECT_TRUE(std::isfinite(m_camera.eye.x) && std::isfinite(m_camera.eye.y) && std::isfinite(m_camera.eye.z));
}

TEST_F(LockOnCameraTest, LinkedPartnersKeepTheYaw) {
  m_enemy.m_position = {kHome.x + 1500.0f, 0.0f, kHome.z + 1500.0f, 1.0f};
  // The positions are those of the framing test, where the camera turns by about 45 degrees; the
  // link alone must hold the yaw.
  m_enemy.m_lockOnPartner = &m_player;
  LockOn();
  const f32 yaw = m_camera.GetCurrent().yaw;
  Run(120);
  EXPECT_NEAR(m_camera.GetCurrent().yaw, yaw, 1e-5f);
}

TEST_F(LockOnCameraTest, InvalidTargetsAreForgottenAndFreezeThePicture) {
  struct Case {
    const char* name;
    u32 status;
    bool visualFlag;
    u32 controllerWord;  // 1000: no controller
    bool valid;
  };
  // Each refused row breaks one condition: no battle flag, the visual flag shown, or a controller
  // whose word is 0. Having no controller at all is still valid.
  const Case cases[] = {
      {"valid, no controller", kCharaStatsInBattle, false, 1000, true},
      {"valid, driven", kCharaStatsInBattle, false, 3, true},
      {"absent", 0, false, 1000, false},
      {"visual flag", kCharaStatsInBattle, true, 1000, false},
      {"controller let go", kCharaStatsInBattle, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCharaController controller{c.controllerWord};
    m_enemy.m_stats.flags = c.status;
    m_enemy.m_stateA = c.visualFlag ? kCharaStateAActive : 0;
    m_enemy.m_visual.flagShown = c.visualFlag;
    m_enemy.m_controller = c.controllerWord == 1000 ? nullptr : &controller;
    LockOn();
    // Taken between the start and the update, so the comparison covers only what the update does
    // to an invalid target.
    const S_FLOAT_VECTOR4 eye = m_camera.eye;
    m_camera.Update(0, kDt);
    EXPECT_EQ(m_camera.GetTarget() != nullptr, c.valid);
    if (!c.valid) {
      EXPECT_EQ(m_camera.eye.x, eye.x);
      EXPECT_EQ(m_camera.eye.z, eye.z);
    }
    // Follow-only modes need no target.
    m_camera.Start(nullptr, Unset(), ShotBehind(kHome), 4, -1, true);
    EXPECT_TRUE(m_camera.IsTargetValid());
  }
  // The controller lives inside the loop body, so the enemy must not keep its address.
  m_enemy.m_controller = nullptr;
}

TEST_F(LockOnCameraTest, TimedShotsCountFrameOrBattleTime) {
  m_world.m_slowMotionFactor = 0.5f;
  m_camera.StartTimed(&m_enemy, Unset(), ShotBehind(kHome), 0, 2.0f, false, -1, true);
  m_camera.Update(0, 0.1f);
  EXPECT_FLOAT_EQ(m_camera.GetElapsed(), 0.1f);
  // Restarting the same shot keeps its time; ReleaseTarget waits for its end.
  m_camera.StartTimed(&m_enemy, Unset(), ShotBehind(kHome), 0, 2.0f, true, -1, true);
  EXPECT_FLOAT_EQ(m_camera.GetElapsed(), 0.1f);
  // The restart switched the shot to battle time. With a factor of 0.5 the 0.1 step counts as 0.1
  // / 0.5 = 0.2, which takes the time from 0.1 to 0.3.
  m_camera.Update(0, 0.1f);
  EXPECT_FLOAT_EQ(m_camera.GetElapsed(), 0.3f);
  m_camera.ReleaseTarget();
  EXPECT_EQ(m_camera.GetTarget(), &m_enemy);
  // Another duration starts over.
  m_camera.StartTimed(&m_enemy, Unset(), ShotBehind(kHome), 0, 3.0f, true, -1, true);
  EXPECT_EQ(m_camera.GetElapsed(), 0.0f);
  // Clearing drops the timer flags at once, so the release that follows has no shot end to wait
  // for.
  m_camera.ClearTarget();
  EXPECT_EQ(m_camera.GetFlags() & (CLockOnCamera::kFlagTimed | CLockOnCamera::kFlagBattleTime), 0);
  m_camera.ReleaseTarget();
  EXPECT_EQ(m_camera.GetJointSlot(), -1);
}

TEST_F(LockOnCameraTest, CircleEyeFramesThePairAcrossTheView) {
  const S_FLOAT_VECTOR4 a{kHome.x + 300.0f, 0.0f, kHome.z, 1.0f};
  const S_FLOAT_VECTOR4 b{kHome.x - 300.0f, 50.0f, kHome.z, 1.0f};
  // Straight out from the middle: the pair's half width over the aspect.
  const S_FLOAT_VECTOR4 hint{kHome.x, 0.0f, kHome.z - 10.0f, 1.0f};
  const S_FLOAT_VECTOR4 eye = m_camera.ComputeCircleEye(a, b, hint, 25.0f);
  // Half the pair's width is 300; 300 / 1.7777778 is 168.75, and the extra reach of 25 puts the
  // eye 193.75 out from the middle.
  EXPECT_NEAR(eye.x, kHome.x, 1e-2f);
  EXPECT_NEAR(eye.z, kHome.z - (300.0f / kAspect + 25.0f), 1e-2f);
  EXPECT_EQ(eye.y, 0.0f);
  // Off to the side the eye moves round to the hint's direction.
  const S_FLOAT_VECTOR4 side{kHome.x + 500.0f, 0.0f, kHome.z - 500.0f, 1.0f};
  const S_FLOAT_VECTOR4 eye2 = m_camera.ComputeCircleEye(a, b, side, 0.0f);
  // The hint lies along (1, -1) from the middle, so the eye's x and z offsets must cancel out.
  EXPECT_NEAR((eye2.x - kHome.x) + (eye2.z - kHome.z), 0.0f, 1e-2f);
  EXPECT_GT(eye2.x, kHome.x);
  // A hint over the midpoint stays finite.
  const S_FLOAT_VECTOR4 eye3 = m_camera.ComputeCircleEye(a, b, {kHome.x, 0.0f, kHome.z, 1.0f}, 0.0f);
  EXPECT_TRUE(std::isfinite(eye3.x) && std::isfinite(eye3.z));
}

TEST_F(LockOnCameraTest, DramaticShotRefusals) {
  g_pBattleMain = &m_battle;
  m_battle.m_stage = &m_stage;
  // Blocks each line of sight, so mirroring the eye to the other side cannot rescue a shot.
  m_stage.blocked = [](const S_FLOAT_VECTOR4&, const S_FLOAT_VECTOR4&) { return true; };
  LockOn();
  struct Case {
    const char* name;
    S_FLOAT_VECTOR4 other;
    f32 reach;
  };
  const Case cases[] = {
      {"coincident", kHome, 1000.0f},
      {"steep", {kHome.x + 100.0f, 200.0f, kHome.z, 1.0f}, 1000.0f},
      {"blocked both ways", {kHome.x + 2000.0f, 0.0f, kHome.z, 1.0f}, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m_camera.StartDramaticShot(&c.other, ShotBehind(kHome), 2.0f, c.reach), 0u);
    EXPECT_EQ(m_camera.GetMode(), 0u);
  }
  // Opens every view again, so the distance and the null pointer are what cause the next two
  // refusals.
  m_stage.blocked = nullptr;
  const S_FLOAT_VECTOR4 far{kHome.x + 2000.0f, 0.0f, kHome.z, 1.0f};
  // Midpoint 1000 away, beyond 3 x 300.
  EXPECT_EQ(m_camera.StartDramaticShot(&far, ShotBehind(kHome), 2.0f, 300.0f), 0u);
  EXPECT_EQ(m_camera.StartDramaticShot(nullptr, ShotBehind(kHome), 2.0f, 1000.0f), 0u);
  EXPECT_EQ(m_camera.GetMode(), 0u);
}

TEST_F(LockOnCameraTest, DramaticShotMirrorsABlockedEyeAndHolds) {
  g_pBattleMain = &m_battle;
  m_battle.m_stage = &m_stage;
  LockOn();
  const S_FLOAT_VECTOR4 other{kHome.x + 1200.0f, 0.0f, kHome.z + 600.0f, 1.0f};
  const S_FLOAT_VECTOR4 d{kHome.x - other.x, 0.0f, kHome.z - other.z, 0.0f};
  const f32 reach = 1000.0f;
  // A far pair needs no draw: the hint lies beyond the player.
  const S_FLOAT_VECTOR4 first = m_camera.ComputeCircleEye(kHome, other, {kHome.x + d.x, 0.0f, kHome.z + d.z, 1.0f}, reach);
  const S_FLOAT_VECTOR4 mid{(kHome.x + other.x) / 2.0f, 0.0f, (kHome.z + other.z) / 2.0f, 1.0f};
  // Blocks only views that start within 1 of the first eye, which leaves the mirrored position
  // free.
  m_stage.blocked = [&](const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4&) {
    return std::fabs(from.x - first.x) < 1.0f && std::fabs(from.z - first.z) < 1.0f;
  };
  ASSERT_EQ(m_camera.StartDramaticShot(&other, ShotBehind(kHome), 2.5f, reach), 1u);
  EXPECT_EQ(m_camera.GetMode(), CLockOnCamera::kModeDramatic);
  EXPECT_EQ(m_camera.GetTarget(), nullptr);
  EXPECT_TRUE(m_camera.GetFlags() & CLockOnCamera::kFlagTimed);
  EXPECT_FLOAT_EQ(m_camera.GetDuration(), 2.5f);
  const S_FLOAT_VECTOR4 eye = m_camera.GetShotEye();
  // The mirror goes through the middle of the pair: twice the midpoint minus the first eye.
  EXPECT_NEAR(eye.x, 2.0f * mid.x - first.x, 1e-2f);
  EXPECT_NEAR(eye.z, 2.0f * mid.z - first.z, 1e-2f);
  EXPECT_FLOAT_EQ(eye.y, kHome.y + 128.0f);
  EXPECT_NEAR(m_camera.GetShotTarget().x, mid.x, 1e-3f);
  // The camera already stands at the shot's eye before any update has run.
  EXPECT_NEAR(m_camera.eye.x, eye.x, 1e-3f);
  EXPECT_TRUE(m_camera.WasViewRebuilt());
  // The shot holds while time runs.
  Run(10);
  EXPECT_NEAR(m_camera.eye.z, eye.z, 1e-3f);
  EXPECT_NEAR(m_camera.GetElapsed(), 10.0f * kDt, 1e-5f);
}

TEST_F(LockOnCameraTest, NearDramaticShotDrawsAnEyeOnClearGround) {
  g_pBattleMain = &m_battle;
  m_battle.m_stage = &m_stage;
  // Ground rises everywhere except on the -z side of the pair.
  m_stage.ground = [](const S_FLOAT_VECTOR4& p) { return p.z < kHome.z - 50.0f ? -100.0f : 500.0f; };
  // Set before locking on; the midpoint's height becomes (20 + 0) / 2 = 10, below the player.
  m_player.m_position.y = 20.0f;
  LockOn();
  const S_FLOAT_VECTOR4 other{kHome.x + 400.0f, 0.0f, kHome.z, 1.0f};
  CLockOnCamera::SShot shot = ShotBehind(kHome);
  shot.eye = {kHome.x + 200.0f, 0.0f, kHome.z - 700.0f, 1.0f};
  // The eye is drawn at random from the shared state, so several fixed seeds try different draws
  // and still repeat exactly.
  for (u32 seed : {1u, 77u, 12345u}) {
    SCOPED_TRACE(seed);
    g_sharedRandomState = seed;
    // Goes back to mode 0, so each seed starts from the same situation and not from the previous
    // dramatic shot.
    LockOn();
    ASSERT_EQ(m_camera.StartDramaticShot(&other, shot, 1.0f, 600.0f), 1u);
    const S_FLOAT_VECTOR4 eye = m_camera.GetShotEye();
    // Whichever draw won, the eye stands on low ground, raised 32 over the
    // player who stands above the midpoint.
    EXPECT_LE(m_stage.GroundHeightAt(eye), 20.0f);
    EXPECT_FLOAT_EQ(eye.y, 52.0f);
    EXPECT_FLOAT_EQ(m_camera.GetShotTarget().y, 10.0f);
  }
}

}  // namespace test::lock_on_camera_tests
