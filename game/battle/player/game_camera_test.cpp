/*
 * Runs a CGameCamera frame by frame against a fake stage, a fake battle host and a character that
 * the tests move by hand, then compares angles, eye and target with numbers worked out in advance.
 * The fixture swaps the globals and the stick reader for its own before a test and puts them back
 * or clears them after it. A typical test sets up character, options and stage, calls Start, then
 * alternates character moves with Step. Start comes after that setup, because Init takes the
 * character and the stage. Several tests run a table of cases and call Start again for each one.
 */
#include "game/battle/player/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/player/camera_test_support.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/game_options.h"
#include "game/event/event_director_state.h"
#include "game/stage/stage.h"
#include "tools/fixtures/route_data.h"

namespace test::game_camera_tests {

using orgl::S_FLOAT_VECTOR4;

// Radians in one degree. The tests state angles in degrees and multiply by this, so 40.0f * kDeg
// is about 0.698.
constexpr f32 kDeg = 0.017453292f;
// One frame at 60 a second, so a loop of 30 default Steps covers half a simulated second.
constexpr f32 kDt = 1.0f / 60.0f;
// Stage queries refuse negative coordinates: battles sit in the positive quadrant.
constexpr S_FLOAT_VECTOR4 kStart{5000.0f, 0.0f, 5000.0f, 1.0f};

using ::test::FakeStage;

// A character that walks along a heading at a set pace each frame.
struct ScriptedCharacter {
  // Plain data here: no character update runs, so position and facing change only when a test
  // writes them.
  CCharacter body;
  // Yaw 0 faces +z and 90 degrees faces +x, the same convention the camera's yaw is checked
  // against. The position stays as it is.
  void Face(f32 yaw) { body.m_facing = {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f}; }
  // Moves without turning the body. A test that needs the character to run the way it looks calls
  // Face with the same yaw first.
  void Walk(f32 yaw, f32 distance) {
    body.m_position.x += distance * std::sin(yaw);
    body.m_position.z += distance * std::cos(yaw);
  }
};

// Lives outside the fixture because the stick reader is a free function with no access to a test
// object. SetUp zeroes it, so a deflection left by one test cannot turn the camera in the next.
orgl::S_FLOAT_VECTOR2 s_stick{0.0f, 0.0f};
orgl::S_FLOAT_VECTOR2 ReadTestStick(u32) { return s_stick; }

// isfinite rejects NaN as well as both infinities, so one check covers a bad division and an
// overflow.
bool Finite(const S_FLOAT_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// A one-player battle in the default mode.
CFakeBattleHost MakeDefaultModeHost() {
  // Returned by value, so each fixture owns its host and a test may change the player count
  // without affecting another.
  CFakeBattleHost host;
  host.summary.gameMode = 0;
  host.summary.twoPlayer = 0;
  return host;
}

// GoogleTest builds a new fixture object for each test, so camera, character and stage start
// fresh. Only the globals outlive a test, which is why those are saved and restored.
class GameCameraTest : public ::testing::Test {
 protected:
  // Saves the old globals before overwriting any of them; the other way round, TearDown would
  // restore the test's own values.
  void SetUp() override {
    m_savedOptions = g_GameOptions;
    m_savedGlobals = g_BattleGlobals;
    m_savedBattle = g_CampaignServices.battle;
    g_BattleGlobals = {};
    g_CampaignServices.battle = &m_host;
    // The baseline options: stick right raises the yaw, stick up raises the pitch, and speed 7
    // gives the full turning rate that the stick tests expect.
    SetOptions(1, 1, 7, 1);
    g_pBattleMain = &m_battle;
    m_battle.m_stage = &m_stage;
    SetCameraStickReader(ReadTestStick);
    s_stick = {0.0f, 0.0f};
    m_chara.body.m_position = kStart;
  }
  // The services, the battle pointer and the reader refer to this fixture or this test source.
  // They are reset here, before the fixture's members are destroyed, so no global is left pointing
  // at a dead object.
  void TearDown() override {
    g_GameOptions = m_savedOptions;
    g_BattleGlobals = m_savedGlobals;
    g_CampaignServices.battle = m_savedBattle;
    g_pBattleMain = nullptr;
    SetCameraStickReader(nullptr);
  }
  // Writes entry 0 of each option array, matching the player slot 0 that the tests pass to the
  // camera.
  static void SetOptions(u8 vertical, u8 horizontal, u8 speed, u8 autoPitch) {
    g_GameOptions.m_player144[0] = vertical;
    g_GameOptions.m_player146[0] = horizontal;
    g_GameOptions.m_player150[0] = speed;
    g_GameOptions.m_player152[0] = autoPitch;
  }
  // A halfTurn of 0 puts the eye behind a character facing the view, 1 puts it in front. Calling
  // this again re-initialises the same camera object instead of building a new one.
  void Start(u32 halfTurn = 0) { m_camera.Init(&m_chara.body, 16.0f / 9.0f, halfTurn, &m_stage); }
  // The view rebuilds its matrices after each update, as the battle view does.
  void Step(f32 dt = kDt) {
    m_camera.Update(0, dt);
    // The qualified name starts the lookup at CSceneCamera and bypasses virtual dispatch, so this
    // is the base's two-flag Update and not a second timed camera frame.
    m_camera.CSceneCamera::Update(false, false);
  }

  CGameOptions m_savedOptions;
  SBattleGlobals m_savedGlobals;
  IBattleHost* m_savedBattle = nullptr;
  CFakeBattleHost m_host = MakeDefaultModeHost();
  CBattleMain m_battle;
  FakeStage m_stage;
  ScriptedCharacter m_chara;
  // Declared last, so it is destroyed first, while the character and the stage handed to Init
  // still exist.
  CGameCamera m_camera;
};

// ---- Classes, presets and Init -------------------------------------------------------

TEST_F(GameCameraTest, ClassChainDestroysThroughTheBaseAndMeasuresFlatDistance) {
  // Both cameras are held as base pointers, so leaving the scope deletes them through
  // CSceneCamera, which is only valid with a virtual destructor.
  std::unique_ptr<CSceneCamera> cameras[] = {std::make_unique<CGameCamera>(), std::make_unique<CTransitionCamera>()};
  for (auto& camera : cameras) {
    camera->SetupDefault({100.0f, 500.0f, 200.0f, 1.0f}, {100.0f, 0.0f, 200.0f, 1.0f}, 1.0f);
    // The eye is 500 straight above the target. Only the height differs, so the flat distance is
    // exactly 0.
    EXPECT_EQ(camera->GetHorizontalDistance(), 0.0f);
    EXPECT_EQ(camera->GetCameraQuery(), 0u);
    EXPECT_EQ(static_cast<CSceneCameraExt*>(camera.get())->m_extension, 0u);
  }
  CTransitionCamera transition;
  EXPECT_EQ(transition.m_aspect, 1.7777778f);
  EXPECT_EQ(transition.m_damping[3], 8.0f);
  CGameCamera fresh;
  // Before Init the presets and the current angles hold the "not set" marker, so a reader must not
  // treat them as usable values.
  EXPECT_EQ(fresh.GetPreset(3).distance, CGameCamera::kNotSet);
  EXPECT_EQ(fresh.GetCurrent().yaw, CGameCamera::kNotSet);
}

// Two players get a narrower view, 26 degrees instead of 40, in all presets. The distance and box
// checks sit inside the loop because those must not change with the player count.
TEST_F(GameCameraTest, PresetFieldOfViewFollowsThePlayerCount) {
  struct Case {
    u32 players;
    f32 fieldOfView;
  };
  for (const Case& c : {Case{1, 40.0f * kDeg}, Case{2, 26.0f * kDeg}}) {
    // Set before Start, since Init is the only camera call between this line and the checks.
    m_host.summary.twoPlayer = c.players == 2 ? 1 : 0;
    Start();
    for (u32 i = 0; i < CGameCamera::kPresetCount; ++i)
      EXPECT_NEAR(m_camera.GetPreset(i).fieldOfView, c.fieldOfView, 1e-6f) << c.players << " players, preset " << i;
    EXPECT_EQ(m_camera.GetPreset(2).distance, 780.0f);
    EXPECT_EQ(m_camera.GetPresetParams(1).boxHalfHeight, 30.0f);
    EXPECT_EQ(m_camera.GetPresetParams(0).boxHalfHeight, 20.0f);
  }
}

TEST_F(GameCameraTest, InitPlacesTheEyeBehindOrWithAHalfTurnInFront) {
  m_chara.Face(0.0f);
  for (u32 halfTurn : {0u, 1u}) {
    // A fresh camera: a re-initialised one keeps its old axes for the offsets.
    CGameCamera camera;
    camera.Init(&m_chara.body, 16.0f / 9.0f, halfTurn, &m_stage);
    const f32 side = halfTurn ? 1.0f : -1.0f;
    // At 11 degrees of pitch, a distance of 480 splits into about 471.2 along the ground and 91.6
    // upwards. The eye is therefore at z 4528.8 behind or 5471.2 in front, and at y 121.6 above a
    // target at 30.
    EXPECT_NEAR(camera.eye.z, kStart.z + side * 480.0f * std::cos(11.0f * kDeg), 0.01f);
    EXPECT_NEAR(camera.eye.x, kStart.x, 0.01f);
    EXPECT_NEAR(camera.eye.y, 30.0f + 480.0f * std::sin(11.0f * kDeg), 0.01f);
    EXPECT_NEAR(camera.target.y, 30.0f, 1e-4f);
    EXPECT_NEAR(camera.GetViewYaw(), halfTurn ? 3.1415927f : 0.0f, 1e-5f);
    EXPECT_EQ(camera.GetFlags() & (CGameCamera::kFlagStickAllowed | CGameCamera::kFlagRecenterAllowed),
              CGameCamera::kFlagStickAllowed | CGameCamera::kFlagRecenterAllowed);
    // A still character: the picture does not move.
    const S_FLOAT_VECTOR4 eye = camera.eye;
    for (int i = 0; i < 30; ++i) {
      camera.Update(0, kDt);
      camera.CSceneCamera::Update(false, false);
    }
    EXPECT_NEAR(camera.eye.x, eye.x, 1e-3f);
    EXPECT_NEAR(camera.eye.z, eye.z, 1e-3f);
  }
}

// ---- Follow --------------------------------------------------------------------------

TEST_F(GameCameraTest, SmallMovesKeepTheHeldFocus) {
  // Fourteen steps of 1 stay inside the slack, so the held focus does not move at all. Two more
  // units make 16, and the focus then jumps to the character's full position instead of trailing
  // at the edge of the slack.
  Start();
  const S_FLOAT_VECTOR4 target = m_camera.target;
  for (int i = 0; i < 14; ++i) {
    m_chara.Walk(90.0f * kDeg, 1.0f);
    Step();
  }
  EXPECT_EQ(m_camera.GetHeldFocus().x, kStart.x);
  EXPECT_NEAR(m_camera.target.x, target.x, 1e-4f);
  m_chara.Walk(90.0f * kDeg, 2.0f);
  Step();
  EXPECT_EQ(m_camera.GetHeldFocus().x, kStart.x + 16.0f);
}

TEST_F(GameCameraTest, FollowBoxHoldsTheTargetThenDragsIt) {
  Start();
  const S_FLOAT_VECTOR4 target = m_camera.target;
  // 18 sideways: past the held-focus slack, inside the 20-unit box.
  m_chara.body.m_position.x += 18.0f;
  // A full second, so a slow drift of the target would show up as well as a jump.
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(m_camera.GetHeldFocus().x, kStart.x + 18.0f);
  EXPECT_NEAR(m_camera.target.x, target.x, 1e-3f);
  // Leaving the box drags the target to its edge.
  m_chara.body.m_position.x += 42.0f;
  Step();
  EXPECT_GT(m_camera.target.x, target.x + 1e-3f);
  for (int i = 0; i < 600; ++i) Step();
  // The character ends 60 from the start. With a box half-width of 20 the target settles at 60 -
  // 20 = 40; the ten seconds of frames give the smoothing time to get there.
  EXPECT_NEAR(m_camera.target.x, kStart.x + 60.0f - 20.0f, 0.05f);
}

// ---- Auto-follow ---------------------------------------------------------------------

TEST_F(GameCameraTest, AutoFollowStartsOnlyForTurnedRunningCharacters) {
  // The cases bracket the limits: following starts somewhere between 1 and 30 degrees off the
  // view, stops between 119 and 125, and needs a pace above 2 units a frame. The negative angle
  // shows that the side does not matter.
  struct Case {
    f32 facingDegrees;
    f32 pace;
    bool follows;
  };
  const Case cases[] = {{1.0f, 6.0f, false},  {30.0f, 6.0f, true},   {30.0f, 2.0f, false},
                        {119.0f, 6.0f, true}, {125.0f, 6.0f, false}, {-45.0f, 6.0f, true}};
  for (const Case& c : cases) {
    m_chara.body.m_position = kStart;
    m_chara.Face(0.0f);
    Start();
    bool started = false;
    for (int i = 0; i < 5; ++i) {
      // Keep the facing at the same angle off the view while walking along it.
      const f32 heading = m_camera.GetViewYaw() + c.facingDegrees * kDeg;
      m_chara.Face(heading);
      m_chara.Walk(heading, c.pace);
      Step();
      // Latches, so a follow speed seen on any of the five frames counts even if it has dropped
      // back by the last one.
      started = started || m_camera.GetFollowSpeed() > 0.0f;
    }
    EXPECT_EQ(started, c.follows) << c.facingDegrees << " degrees, " << c.pace << " a frame";
  }
}

TEST_F(GameCameraTest, AutoFollowSpeedStaysWithinItsBounds) {
  struct Case {
    bool slowFlags;
    f32 cap;
  };
  for (const Case& c : {Case{false, 7.5f}, Case{true, 3.0f}}) {
    // The first case may have walked up to 200 * 40 = 8000 units, so each case begins again from
    // the same place.
    m_chara.body.m_position = kStart;
    m_chara.body.m_stateA = c.slowFlags ? kCharaStateAAttackState : 0;
    Start();
    f32 highest = 0.0f;
    for (int i = 0; i < 200; ++i) {
      // Measured from the current view yaw, because the follow turns the view. A fixed heading
      // would soon close the angle and end the follow.
      const f32 heading = m_camera.GetViewYaw() + 100.0f * kDeg;
      m_chara.Face(heading);
      m_chara.Walk(heading, 40.0f);
      // At that growth the way from 1.0 to 7.5 takes 26 seconds, which is 104 of these frames but
      // 1560 at the normal step, so 200 frames are enough.
      Step(0.25f);  // long frames reach the cap sooner: it grows by 0.25 a second
      const f32 speed = m_camera.GetFollowSpeed();
      EXPECT_GE(speed, 1.0f) << "frame " << i;
      EXPECT_LE(speed, c.cap) << "frame " << i;
      highest = std::max(highest, speed);
    }
    // The normal case must actually reach its cap. With the slow flag set, only the bounds of 1.0
    // and 3.0 are checked.
    if (!c.slowFlags) {
      EXPECT_EQ(highest, 7.5f);
    }
  }
}

// ---- Pitch -----------------------------------------------------------------------------

TEST_F(GameCameraTest, LowPitchPullsDistanceAndSidewaysOffsetIn) {
  // The share runs linearly from 0 at -5 degrees to 1 at -25. At -15 it is 0.5, so the distance is
  // 480 + 0.5 * (250 - 480) = 365 and an offset of 100 becomes 100 + 0.5 * (40 - 100) = 70.
  struct Case {
    f32 pitchDegrees;
    f32 t;  // share of the pull
  };
  const Case cases[] = {{0.0f, 0.0f}, {-5.0f, 0.0f}, {-15.0f, 0.5f}, {-25.0f, 1.0f}, {-40.0f, 1.0f}};
  for (const Case& c : cases) {
    for (f32 sideways : {100.0f, -100.0f, 30.0f}) {
      Start();
      SCameraRequest request{};
      // Zero is a real value for a request, so entries left at zero would be moved to. They are
      // all marked as kept before the tested ones are filled in.
      for (f32& v : request.values) v = SCameraRequest::kKeep;
      // Equal start and end values pin the angle, so the result does not depend on how far the
      // move has run.
      request.values[SCameraRequest::kStartPitch] = request.values[SCameraRequest::kEndPitch] = c.pitchDegrees * kDeg;
      request.values[SCameraRequest::kStartOffsetX] = request.values[SCameraRequest::kEndOffsetX] = sideways;
      request.values[SCameraRequest::kDuration] = 1.0f;
      request.hold = 10.0f;
      ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
      Step();
      const f32 limit = sideways > 0.0f ? 40.0f : -40.0f;
      // An offset already within 40 on either side is left alone, as the 30 case checks; larger
      // ones are pulled towards the limit on their own side.
      const f32 expectedSideways = std::fabs(sideways) <= 40.0f ? sideways : sideways + c.t * (limit - sideways);
      EXPECT_NEAR(m_camera.GetDistance(), 480.0f + c.t * (250.0f - 480.0f), 0.01f) << c.pitchDegrees;
      EXPECT_NEAR(m_camera.GetOffsetX(), expectedSideways, 0.01f) << c.pitchDegrees << " " << sideways;
    }
  }
}

TEST_F(GameCameraTest, SlopePitchStaysWithinItsBiasAndThePitchLimits) {
  // The camera rests at a pitch of 11 degrees, so a falling slope has only 20 - 11 = 9 degrees
  // left to add. The rising slope can use the whole 10-degree bias.
  struct Case {
    f32 riseAhead;       // ground height change per unit along +z
    f32 largestDegrees;  // a falling slope stops tilting at a 20-degree pitch
  };
  for (const Case& c : {Case{2.0f, 10.0f}, Case{-2.0f, 9.0f}}) {
    m_chara.body.m_position = kStart;
    // Captures the loop's case by reference, so the function must be cleared before the loop ends.
    m_stage.ground = [&](const S_FLOAT_VECTOR4& p) { return 1000.0f + c.riseAhead * (p.z - kStart.z); };
    Start();
    f32 largest = 0.0f;
    for (int i = 0; i < 400; ++i) {
      m_chara.Walk(0.0f, 6.0f);
      Step();
      const SCameraFollowParams& params = m_camera.GetActiveParams();
      // ASSERT leaves at the first bad frame instead of repeating the same failure for up to 400
      // of them.
      ASSERT_LE(std::fabs(m_camera.GetSlopePitchBias()), 10.0f * kDeg + 1e-6f);
      ASSERT_GE(m_camera.GetTargetAngles().pitch, params.pitchMin - 1e-6f);
      ASSERT_LE(m_camera.GetTargetAngles().pitch, params.pitchMax + 1e-6f);
      largest = std::max(largest, std::fabs(m_camera.GetSlopePitchBias()));
    }
    EXPECT_NEAR(largest, c.largestDegrees * kDeg, 0.5f * kDeg) << c.riseAhead;
    m_stage.ground = nullptr;
  }
}

TEST_F(GameCameraTest, ShownEyeNeverDropsBelowTheFocusGround) {
  // Only the ground height is raised; the body stays at y 0. The camera is thus built far below
  // the ledge, and the floor of 964, which is 64 above it, has to take effect.
  m_chara.body.m_groundHeight = 900.0f;  // a ledge above the camera's height
  Start();
  for (int i = 0; i < 5; ++i) {
    Step();
    EXPECT_GE(m_camera.eye.y, 964.0f);
  }
  // The floor lifts only the shown picture; the smoothed eye stays put.
  EXPECT_LT(m_camera.GetSavedEye().y, 964.0f);
}

// ---- Obstruction -------------------------------------------------------------------------

TEST_F(GameCameraTest, ObstructionSwingsTowardsTheFreeSide) {
  // The swing is 0.05 radians a second, capped at 22.5 degrees a frame. A 10-second frame would
  // give 0.5 radians, about 28.6 degrees, so the last case must stop at the cap.
  struct Case {
    const char* name;
    bool leftFree;  // the +45-degree side, which puts the eye at lower x
    f32 dt;
    f32 turn;  // yaw change of one frame
  };
  const Case cases[] = {
      {"both blocked", false, kDt, 0.0f}, {"one free", true, kDt, kDt * 0.05f}, {"capped", true, 10.0f, 22.5f * kDeg}};
  for (const Case& c : cases) {
    m_chara.body.m_position = kStart;
    m_chara.body.m_actionState = 1;
    // Only a query starting more than 100 to the low-x side is clear. An eye swung 45 degrees that
    // way sits about 471 * 0.707 = 333 to the side and passes, while the eye straight behind has
    // the character's own x and is blocked.
    m_stage.blocked = [&](const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4&) {
      return !(c.leftFree && from.x < kStart.x - 100.0f);
    };
    Start();
    // Read between Init and the single Step, so the difference is the turn of exactly one frame.
    const f32 yaw = m_camera.GetCurrent().yaw;
    Step(c.dt);
    EXPECT_NEAR(m_camera.GetCurrent().yaw - yaw, c.turn, 1e-6f) << c.name;
    EXPECT_EQ((m_camera.GetFlags() & CGameCamera::kFlagSwung) != 0, c.turn > 0.0f) << c.name;
    m_stage.blocked = nullptr;
  }
}

// ---- Stick -------------------------------------------------------------------------------

TEST_F(GameCameraTest, StickTurnsBeyondTheDeadZoneAtTheOptionSpeed) {
  // The expected rates fit (|x| - 0.3) squared times 270 degrees a second: full deflection gives
  // 0.7 * 0.7 = 0.49 and 0.65 gives 0.35 * 0.35 = 0.1225. Speed 0 halves the rate, and horizontal
  // option 0 reverses its sign.
  struct Case {
    f32 x;
    u8 speed;
    u8 horizontalOption;
    f32 degreesPerSecond;
  };
  const Case cases[] = {{0.3f, 7, 1, 0.0f},
                        {1.0f, 7, 1, 0.49f * 270.0f},
                        {1.0f, 0, 1, 0.245f * 270.0f},
                        {-1.0f, 7, 1, -0.49f * 270.0f},
                        {1.0f, 7, 0, -0.49f * 270.0f},
                        {0.65f, 7, 1, 0.1225f * 270.0f}};
  for (const Case& c : cases) {
    SetOptions(1, c.horizontalOption, c.speed, 1);
    Start();
    const f32 yaw = m_camera.GetYaw();
    s_stick = {c.x, 0.0f};
    // Called directly instead of through Step, so no follow or smoothing mixes in. At 0.49 the
    // turn is 132.3 * 0.1 = 13.23 degrees.
    m_camera.ApplyStickRotation(0, 0.1f);
    // The unary plus widens the u8 to an int; otherwise the stream would print it as a character.
    EXPECT_NEAR(m_camera.GetYaw() - yaw, c.degreesPerSecond * kDeg * 0.1f, 1e-5f) << c.x << " speed " << +c.speed;
    EXPECT_EQ((m_camera.GetFlags() & CGameCamera::kFlagStickTurned) != 0, c.degreesPerSecond != 0.0f);
    // The stick has to move the goal along with the current yaw, or the smoothing would pull the
    // view back afterwards.
    EXPECT_EQ(m_camera.GetTargetAngles().yaw, m_camera.GetCurrent().yaw);
  }
}

TEST_F(GameCameraTest, StickPitchStaysWithinTheLimitsAndFollowsTheVerticalOption) {
  // Vertical option 0 swaps the directions, so the same deflection ends at the opposite limit. The
  // end values are the limits themselves, reached from the starting pitch of 11 degrees.
  struct Case {
    u8 verticalOption;
    f32 y;
    f32 endDegrees;
  };
  for (const Case& c : {Case{1, 1.0f, 45.0f}, Case{1, -1.0f, -5.0f}, Case{0, 1.0f, -5.0f}, Case{0, -1.0f, 45.0f}}) {
    SetOptions(c.verticalOption, 1, 7, 1);
    Start();
    s_stick = {0.0f, c.y};
    for (int i = 0; i < 200; ++i) {
      m_camera.ApplyStickRotation(0, kDt);
      ASSERT_GE(m_camera.GetPitch(), -5.0f * kDeg - 1e-6f);
      ASSERT_LE(m_camera.GetPitch(), 45.0f * kDeg + 1e-6f);
    }
    EXPECT_NEAR(m_camera.GetPitch(), c.endDegrees * kDeg, 1e-6f) << +c.verticalOption << " " << c.y;
  }
}

// ---- Scripted moves ------------------------------------------------------------------------

SCameraRequest KeepAll(f32 duration) {
  // Gives nothing but the duration. Tests then overwrite just the entries they are about.
  SCameraRequest request{};
  for (f32& v : request.values) v = SCameraRequest::kKeep;
  request.values[SCameraRequest::kDuration] = duration;
  return request;
}

TEST_F(GameCameraTest, ScriptedRequestsSetTheFlagWordByWhatTheyGive) {
  // A request with a start value, or one that picks a parameter set, replaces the whole flag word,
  // so bits set by Init are dropped too. One that gives only an end value or nothing leaves the
  // word as it was, and its expected column is not read.
  struct Case {
    const char* name;
    u32 givenIndex;  // kValueCount: nothing given
    u32 requestFlags;
    bool keepsFlags;
    u32 expected;
  };
  const u32 rigid = CGameCamera::kFlagRigidFollow, override = CGameCamera::kFlagOverrideParams;
  const Case cases[] = {
      {"end only", SCameraRequest::kEndDistance, 0, true, 0},
      {"nothing", SCameraRequest::kValueCount, 0, true, 0},
      {"start distance", SCameraRequest::kStartDistance, 0, false, rigid},
      {"start yaw, slow", SCameraRequest::kStartYaw, SCameraRequest::kSlowParams, false, rigid | override},
      {"start fov, fast", SCameraRequest::kStartFieldOfView, SCameraRequest::kFastParams, false, rigid | override}};
  for (const Case& c : cases) {
    Start();
    Step();
    const u32 before = m_camera.GetFlags();
    SCameraRequest request = KeepAll(1.0f);
    request.flags = c.requestFlags;
    // kValueCount is one past the last entry and must not be used as an index. The 300 is
    // arbitrary, since the flags depend on whether an entry is given and not on its size.
    if (c.givenIndex < SCameraRequest::kValueCount) request.values[c.givenIndex] = 300.0f;
    ASSERT_EQ(m_camera.StartScriptedMove(request), 1u) << c.name;
    EXPECT_EQ(m_camera.GetFlags(), c.keepsFlags ? before : c.expected) << c.name;
  }
  // Fast wins over slow.
  Start();
  SCameraRequest both = KeepAll(1.0f);
  both.flags = SCameraRequest::kSlowParams | SCameraRequest::kFastParams;
  ASSERT_EQ(m_camera.StartScriptedMove(both), 1u);
  EXPECT_EQ(m_camera.GetOverrideParams().angleStiffness, 16.0f);
  EXPECT_EQ(m_camera.GetOverrideParams().horizontalStiffness, 10.0f);
}

TEST_F(GameCameraTest, KeepEverythingRequestStartsAndHolds) {
  Start();
  for (int i = 0; i < 5; ++i) Step();
  const SCameraAngles before = m_camera.GetCurrent();
  ASSERT_EQ(m_camera.StartScriptedMove(KeepAll(0.5f)), 1u);
  // Two seconds, four times the duration: the move stays active and keeps holding the values it
  // found at its start.
  for (int i = 0; i < 120; ++i) Step();
  EXPECT_TRUE(m_camera.IsScriptedMoveActive());
  EXPECT_NEAR(m_camera.GetCurrent().distance, before.distance, 1e-3f);
  EXPECT_NEAR(m_camera.GetCurrent().pitch, before.pitch, 1e-5f);
  EXPECT_NEAR(m_camera.GetCurrent().yaw, before.yaw, 1e-5f);
  EXPECT_NEAR(m_camera.GetCurrent().fieldOfView, before.fieldOfView, 1e-6f);
}

TEST_F(GameCameraTest, ZeroDurationStartsNothing) {
  Start();
  Step();
  const u32 flags = m_camera.GetFlags();
  // The start distance and the fast parameters would both rewrite the flags of an accepted
  // request. Unchanged flags therefore show that a zero duration is refused before anything is
  // written.
  SCameraRequest request = KeepAll(0.0f);
  request.values[SCameraRequest::kStartDistance] = 900.0f;
  request.flags = SCameraRequest::kFastParams;
  EXPECT_EQ(m_camera.StartScriptedMove(request), 0u);
  EXPECT_FALSE(m_camera.IsScriptedMoveActive());
  EXPECT_EQ(m_camera.GetFlags(), flags);
}

TEST_F(GameCameraTest, MoveStopsInterpolatingJustBeforeItsDuration) {
  // Each update interpolates with the time elapsed before it, then adds its own. The first Step
  // thus shows the start, 100, however long it is. The second shows 100 + 1000 * 0.9988 = 1098.8,
  // but after 0.9989 it no longer interpolates and stays at 100.
  struct Case {
    f32 firstStep;
    bool moves;  // whether the next update still interpolates
  };
  for (const Case& c : {Case{0.9988f, true}, Case{0.9989f, false}}) {
    Start();
    SCameraRequest request = KeepAll(1.0f);
    request.values[SCameraRequest::kStartDistance] = 100.0f;
    request.values[SCameraRequest::kEndDistance] = 1100.0f;
    request.hold = 0.0f;
    ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
    Step(c.firstStep);
    EXPECT_EQ(m_camera.GetCurrent().distance, 100.0f);
    Step(kDt);
    EXPECT_EQ(m_camera.GetCurrent().distance, c.moves ? 100.0f + 1000.0f * c.firstStep : 100.0f) << c.firstStep;
  }
}

TEST_F(GameCameraTest, EndingAMoveReturnsToThePreset) {
  Start();
  SCameraRequest request = KeepAll(0.5f);
  request.values[SCameraRequest::kStartDistance] = 200.0f;
  request.values[SCameraRequest::kEndDistance] = 200.0f;
  request.flags = SCameraRequest::kRestorePresetAtEnd | SCameraRequest::kSlowParams;
  ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
  // Ten frames are a sixth of a second, well inside the half-second move, so the end is forced and
  // not reached by time.
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(m_camera.GetCurrent().distance, 200.0f);
  m_camera.EndScriptedMove();
  EXPECT_FALSE(m_camera.IsScriptedMoveActive());
  EXPECT_EQ(m_camera.GetFlags() & CGameCamera::kFlagOverrideParams, 0u);
  EXPECT_EQ(m_camera.GetCurrent().distance, 480.0f);
}

// ---- Shot blends and captures -----------------------------------------------------------------

TEST_F(GameCameraTest, ShotBlendShowsTheCapturedShotFirstAndTheLiveCameraAtTheEnd) {
  Start();
  Step();
  const S_FLOAT_VECTOR4 shotEye{5200.0f, 700.0f, 5300.0f, 1.0f}, shotTarget{5100.0f, 50.0f, 5050.0f, 1.0f};
  // Takes the target before the eye, the reverse of SetupDefault's order; swapping them would
  // still compile.
  m_camera.StartShotBlend(shotTarget, shotEye, 1.0f, 0.2f, 3.0f, 0.4f);
  Step(0.1f);
  EXPECT_EQ(m_camera.eye.x, shotEye.x);
  EXPECT_EQ(m_camera.eye.y, shotEye.y);
  EXPECT_EQ(m_camera.target.z, shotTarget.z);
  EXPECT_EQ(m_camera.fieldOfView, 1.0f);
  EXPECT_EQ(m_camera.roll, 0.2f);
  // The first frame shows the shot itself, with no blend yet. These four bring the elapsed time to
  // 0.4, the length of the blend, so the picture must now match the saved eye of the live camera.
  for (int i = 0; i < 4; ++i) Step(0.1f);
  const S_FLOAT_VECTOR4 live = m_camera.GetSavedEye();
  EXPECT_NEAR(m_camera.eye.x, live.x, 0.01f);
  EXPECT_NEAR(m_camera.eye.y, live.y, 0.01f);
  EXPECT_NEAR(m_camera.eye.z, live.z, 0.01f);
  EXPECT_NEAR(m_camera.fieldOfView, m_camera.GetFieldOfView(), 1e-5f);
}

TEST_F(GameCameraTest, CapturedShotRoundTripsThroughTheRecords) {
  Start();
  Step();
  CSceneCamera other;
  other.SetupDefault({5300.0f, 400.0f, 4700.0f, 1.0f}, {5000.0f, 30.0f, 5000.0f, 1.0f}, 1.0f);
  SCameraAngles angles;
  m_camera.CaptureFromCamera(&angles, other);
  // Eye minus target. The distance is about 562.9, the view runs along (-300, +300) for a yaw of
  // -45 degrees, and the pitch is about 41 degrees.
  const f32 dx = 300.0f, dy = 370.0f, dz = -300.0f;
  EXPECT_NEAR(angles.distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-2f);
  EXPECT_NEAR(angles.yaw, std::atan2(-dx, -dz), 1e-5f);
  EXPECT_NEAR(angles.pitch, std::asin(dy / angles.distance), 1e-5f);
  EXPECT_NEAR(angles.offsetY, 30.0f, 1e-4f);
  EXPECT_NEAR(angles.offsetX, 0.0f, 1e-3f);
  // The capture also fills the camera's own current and target records, so it carries on from the
  // captured shot.
  EXPECT_EQ(m_camera.GetCurrent().distance, angles.distance);
  EXPECT_EQ(m_camera.GetTargetAngles().yaw, angles.yaw);
}

TEST_F(GameCameraTest, EyeAboveTheTargetNeverProducesNaN) {
  Start();
  Step();
  // Height 0 puts the eye on the target, so the distance is zero. Height 500 puts it straight
  // above, where no horizontal direction exists to take a yaw from.
  for (f32 height : {0.0f, 500.0f}) {
    CSceneCamera other;
    other.SetupDefault({5000.0f, 30.0f + height, 5000.0f, 1.0f}, {5000.0f, 30.0f, 5000.0f, 1.0f}, 1.0f);
    SCameraAngles angles;
    m_camera.CaptureFromCamera(&angles, other);
    EXPECT_TRUE(std::isfinite(angles.pitch) && std::isfinite(angles.yaw) && std::isfinite(angles.offsetX)) << height;
    // Runs on after the capture, because a bad value in a record might reach the picture only in a
    // later update.
    for (int i = 0; i < 10; ++i) {
      m_chara.Walk(0.7f, 5.0f);
      Step();
      ASSERT_TRUE(Finite(m_camera.eye) && Finite(m_camera.target)) << height;
    }
  }
}

// ---- Control ------------------------------------------------------------------------------

TEST_F(GameCameraTest, RecenterTurnsTheTargetBehindTheCharacter) {
  Start();
  m_chara.Face(90.0f * kDeg);
  m_camera.StartRecenter(true);
  // The goal changes at once, while the view eases towards it over the four seconds of frames
  // below.
  EXPECT_NEAR(m_camera.GetTargetAngles().yaw, 90.0f * kDeg, 1e-5f);
  EXPECT_EQ(m_camera.GetIdleDelay(), 1.0f);
  EXPECT_NE(m_camera.GetFlags() & CGameCamera::kFlagRecenter, 0u);
  EXPECT_EQ(m_camera.GetFlags() & CGameCamera::kFlagRecenterAllowed, 0u);
  for (int i = 0; i < 240; ++i) Step();
  EXPECT_NEAR(m_camera.GetViewYaw(), 90.0f * kDeg, 1e-3f);

  // Held: only the request is recorded.
  m_chara.Face(0.0f);
  m_camera.SetFlags(CGameCamera::kFlagHeld);
  const f32 goal = m_camera.GetTargetAngles().yaw;
  m_camera.StartRecenter(false);
  EXPECT_EQ(m_camera.GetTargetAngles().yaw, goal);
  EXPECT_NE(m_camera.GetFlags() & CGameCamera::kFlagRecenter, 0u);
}

TEST_F(GameCameraTest, IdleOrbitSwingsOnceTheDelayHasPassed) {
  Start();
  const S_FLOAT_VECTOR4 right{1.0f, 0.0f, 0.0f, 0.0f};
  const f32 yaw = m_camera.GetYaw();
  m_camera.UpdateIdleOrbit(0, 0.5f, right);
  // Makes 0.9 seconds in total, not yet enough. The next 0.2 passes the delay and swings for its
  // whole length, 90 * 0.2 = 18 degrees, not just for the part beyond the delay.
  m_camera.UpdateIdleOrbit(0, 0.4f, right);
  EXPECT_EQ(m_camera.GetYaw(), yaw);
  EXPECT_EQ(m_camera.GetIdleSide(), CGameCamera::kNoSide);
  m_camera.UpdateIdleOrbit(0, 0.2f, right);
  // Eye behind (-z) and a reference to +x: the negative side.
  EXPECT_EQ(m_camera.GetIdleSide(), 0u);
  EXPECT_NEAR(m_camera.GetYaw() - yaw, -90.0f * kDeg * 0.2f, 1e-5f);
  m_camera.UpdateIdleOrbit(1, 0.2f, right);  // input resets the clock
  EXPECT_NEAR(m_camera.GetYaw() - yaw, -90.0f * kDeg * 0.2f, 1e-5f);
  // The other reference picks the other side once the side is free again.
  m_camera.ResetIdle();
  const S_FLOAT_VECTOR4 left{-1.0f, 0.0f, 0.0f, 0.0f};
  // A single call longer than the delay is enough to choose a side and start.
  m_camera.UpdateIdleOrbit(0, 1.5f, left);
  EXPECT_EQ(m_camera.GetIdleSide(), 1u);
  m_camera.ResetIdle();
  EXPECT_EQ(m_camera.GetIdleSide(), CGameCamera::kNoSide);
}

TEST_F(GameCameraTest, WidePresetAndPresetChangeReachTheirShapes) {
  Start();
  m_camera.ApplyWidePreset();
  // The wide preset is eased in over these ten seconds, whereas the preset change below lands in a
  // single frame because of its flag.
  for (int i = 0; i < 600; ++i) Step();
  EXPECT_NEAR(m_camera.GetDistance(), 450.0f, 0.01f);
  EXPECT_NEAR(m_camera.GetFieldOfView(), 42.0f * kDeg, 1e-4f);
  m_camera.SetPresetIndex(2);
  m_camera.SetFlags(CGameCamera::kFlagPresetAtOnce);
  Step();
  EXPECT_EQ(m_camera.GetCurrent().distance, 780.0f);
  EXPECT_NE(m_camera.GetFlags() & CGameCamera::kFlagPresetApplied, 0u);
  // The request flag is used up by the frame that applies it, so the preset is not forced again on
  // later frames.
  EXPECT_EQ(m_camera.GetFlags() & CGameCamera::kFlagPresetAtOnce, 0u);
}

TEST_F(GameCameraTest, ScriptedYawTakesTheShortWayRound) {
  Start();
  SCameraRequest request = KeepAll(1.0f);
  // From 170 to -170 is 20 degrees through 180, not 340 back through zero. Each quarter of the
  // duration therefore adds 5 degrees, beginning with an unmoved first frame.
  request.values[SCameraRequest::kStartYaw] = 170.0f * kDeg;
  request.values[SCameraRequest::kEndYaw] = -170.0f * kDeg;
  request.hold = 5.0f;
  ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
  Step(0.25f);
  EXPECT_NEAR(m_camera.GetYaw(), 170.0f * kDeg, 1e-5f);
  Step(0.25f);
  EXPECT_NEAR(m_camera.GetYaw(), 175.0f * kDeg, 1e-5f);
  Step(0.25f);
  // 180 and -180 are the same direction, so the sign is ignored at the crossing.
  EXPECT_NEAR(std::fabs(m_camera.GetYaw()), 180.0f * kDeg, 1e-5f);
  Step(0.25f);
  EXPECT_NEAR(m_camera.GetYaw(), -175.0f * kDeg, 1e-5f);
}

TEST_F(GameCameraTest, EndWithoutSmoothReturnBlendsFromTheMovesLastPicture) {
  Start();
  SCameraRequest request = KeepAll(0.5f);
  request.values[SCameraRequest::kStartDistance] = request.values[SCameraRequest::kEndDistance] = 900.0f;
  request.flags = SCameraRequest::kNoSmoothReturn;
  request.blendOut = 0.5f;
  ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
  for (int i = 0; i < 10; ++i) Step();
  const S_FLOAT_VECTOR4 last = m_camera.eye;
  m_camera.EndScriptedMove();
  // The angles jump back to the preset at once; only the shown picture blends. That is why the
  // next frame's eye still equals the move's last one.
  EXPECT_EQ(m_camera.GetCurrent().distance, 480.0f);
  Step();
  EXPECT_EQ(m_camera.eye.z, last.z);
  // Forty frames are about 0.67 seconds, longer than the 0.5-second blend, so the shown eye must
  // have joined the live one.
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_NEAR(m_camera.eye.z, m_camera.GetSavedEye().z, 1e-3f);
}

TEST_F(GameCameraTest, AFieldEventHoldsTheActionPitch) {
  struct SDirector : CEventDirectorState {} director;  // talk box closed
  CFieldEventManagerState field;
  m_chara.body.m_actionState = 30;
  // The pass without an event is the control: it shows that this action state does tilt the pitch,
  // so the zero in the other pass is due to the event.
  for (bool playing : {false, true}) {
    director.m_playing = playing ? 1 : 0;
    g_pEventDirector = &director;
    g_pFieldEventManager = &field;
    Start();
    for (int i = 0; i < 30; ++i) Step();
    if (playing) {
      EXPECT_EQ(m_camera.GetActionPitchBias(), 0.0f);
    } else {
      EXPECT_LT(m_camera.GetActionPitchBias(), 0.0f);
    }
  }
  // Both globals point at locals of this test and must be cleared before it returns.
  g_pEventDirector = nullptr;
  g_pFieldEventManager = nullptr;
}

TEST_F(GameCameraTest, ADegenerateViewKeepsThePictureFinite) {
  Start();
  Step();
  // Eye on the look point: the view has no direction and builds no axes.
  SCameraRequest request = KeepAll(0.5f);
  request.values[SCameraRequest::kStartDistance] = request.values[SCameraRequest::kEndDistance] = 0.0f;
  request.values[SCameraRequest::kStartOffsetX] = request.values[SCameraRequest::kEndOffsetX] = 25.0f;
  request.hold = 10.0f;
  ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
  for (int i = 0; i < 20; ++i) {
    m_chara.Walk(0.3f, 4.0f);
    Step();
    ASSERT_TRUE(Finite(m_camera.eye) && Finite(m_camera.target)) << "frame " << i;
  }
  // The last good axes carry the offsets: the target still follows.
  EXPECT_GT(m_camera.target.z, kStart.z + 15.0f);
}

TEST_F(GameCameraTest, GridCodesUnderTheSlopeProbesHoldTheSlopePitch) {
  struct Case {
    u8 code;  // of the cell under the far probe
    bool held;
  };
  // The far probe lands 100 units along x and 150 along z inside its cell.
  const S_FLOAT_VECTOR4 place{5100.0f, 0.0f, 5150.0f, 1.0f};
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
    std::vector<talv::fixtures::StageCellFixture> cells(12 * 12);
    // Row 11, column 10 of a 12-wide map. An x of 5100 lying 100 into column 10 means cells of
    // 500, so the far probe at z 5650 is 150 into row 11.
    cells[11 * 12 + 10].code0 = c.code;
    const std::vector<u8> bytes = talv::fixtures::WriteStageCellMap(12, 12, cells);
    const StageCellMap grid{nullptr, kStageCellScale, 12, 12, bytes.data(), {}};
    m_stage.m_grid = &grid;
    // A rise of 2 per unit produces a slope bias unless the grid code suppresses it, so a zero
    // result comes from the code and not from flat ground.
    m_stage.ground = [&](const S_FLOAT_VECTOR4& p) { return 1000.0f + 2.0f * (p.z - place.z); };
    m_chara.body.m_position = place;
    Start();
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(m_camera.GetSlopePitchBias() == 0.0f, c.held) << +c.code;
    // The grid is local to this pass, and the stage holds only its address.
    m_stage.m_grid = nullptr;
    m_stage.ground = nullptr;
  }
}

TEST_F(GameCameraTest, FocusIsTheScriptedThenTheSecondaryThenTheFollowedCharacter) {
  ScriptedCharacter other;
  other.Face(60.0f * kDeg);
  m_chara.Face(-30.0f * kDeg);
  Start();
  EXPECT_NEAR(m_camera.GetFocusFacingYaw(), -30.0f * kDeg, 1e-5f);
  m_camera.SetSecondaryFocus(&other.body);
  EXPECT_NEAR(m_camera.GetFocusFacingYaw(), 60.0f * kDeg, 1e-5f);
  SCameraRequest request = KeepAll(1.0f);
  // Makes the followed character the move's focus, which then outranks the secondary one. The yaw
  // going from 60 back to -30 shows that order.
  request.flags = SCameraRequest::kFocusFollowed;
  ASSERT_EQ(m_camera.StartScriptedMove(request), 1u);
  EXPECT_NEAR(m_camera.GetFocusFacingYaw(), -30.0f * kDeg, 1e-5f);
  m_camera.ResetControlState();
  EXPECT_FALSE(m_camera.IsScriptedMoveActive());
  // The reset ends the move but keeps the secondary focus, so 60 degrees returns.
  EXPECT_NEAR(m_camera.GetFocusFacingYaw(), 60.0f * kDeg, 1e-5f);
  m_camera.ClearSecondaryFocus();
  // The alternate facing counts while state word C bit 11 is set.
  m_chara.body.m_alternateFacing = {1.0f, 0.0f, 0.0f, 0.0f};
  m_chara.body.m_stateC = kCharaStateCAltFacing;
  // Facing +x gives 90 degrees, although the ordinary facing is still at -30.
  EXPECT_NEAR(m_camera.GetFocusFacingYaw(), 90.0f * kDeg, 1e-5f);
}

}  // namespace test::game_camera_tests
