// Talk camera: channel curves, the timed orbit's easing, presets that cut or
// glide, and the preset tables.
#include "game/event/talk/talk_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using orgl::S_FLOAT_VECTOR4;
using Channel = CTalkCamera::SChannel;

// Drives the talk camera with hand-picked steps and checks the numbers that come out, with no
// scene or renderer. Each camera test places a camera or takes one from the fixture, starts one
// movement or applies one preset, then advances time with Update and compares the pose and the
// state left behind. Movements advance only inside Update, so a start call alone leaves the eye
// where it was, while a preset that cuts moves the eye at once. The remaining tests read the
// preset tables and the heading function directly.
constexpr f32 kDegree = 0.017453292f;

// Placed, with the cut flag of an earlier preset cleared.
void Place(CTalkCamera* camera, const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target) {
  camera->Setup(eye, target, 10.0f, 20000.0f, 0.5f, 0.0f, 1.7777778f);
  camera->StopAnimations();
  camera->Update(0.0f);
}

// Heading of the eye as seen from the target: 0 on +z, 90 on +x. It jumps at 180, so differences
// are only meaningful for turns that stay away from -z, as the orbit cases do by starting at 0 and
// turning about 21 degrees at most.
f32 HeadingDegrees(const CTalkCamera& c) {
  return std::atan2(c.eye.x - c.target.x, c.eye.z - c.target.z) / kDegree;
}

TEST(TalkCameraTables, SetsRepeatSetZeroButForSetOne) {
  for (u32 set = 2; set < kTalkCameraPresetSets; ++set)
    for (u32 i = 0; i < kTalkCameraPresetsPerSet; ++i) {
      // Compares raw bytes, twelve f32 values per row, so even a 0 and a -0 would count as
      // different.
      EXPECT_EQ(std::memcmp(&TalkCameraFollowOffsets[set * 14 + i], &TalkCameraFollowOffsets[i], 48), 0);
      EXPECT_EQ(std::memcmp(&TalkCameraPresets[set * 14 + i], &TalkCameraPresets[i], 48), 0);
    }
  EXPECT_EQ(TalkCameraFollowOffsets[11].target.x, -40.0f);
  EXPECT_EQ(TalkCameraFollowOffsets[14 + 8].eye.z, 400.0f);
  EXPECT_EQ(TalkCameraFollowOffsets[14 + 1].eye.z, 250.0f);
  EXPECT_EQ(TalkCameraFollowOffsets[5].fieldOfView, 16.0f);
  // Rows 12 and 13 of set 0 and the same rows of set 1 (14 + 12, 14 + 13) hold only zeros in the
  // follow table. The other table does have values there, as the checks on its rows 14 + 12 and 13
  // show.
  for (const u32 k : {12u, 13u, 26u, 27u}) {
    // Walks the row as a flat array, which relies on twelve f32 values lying without gaps from
    // eye.x on.
    const f32* words = &TalkCameraFollowOffsets[k].eye.x;
    for (u32 w = 0; w < 12; ++w) EXPECT_EQ(words[w], 0.0f) << k << " " << w;
  }
  EXPECT_EQ(TalkCameraPresets[14 + 4].eye.x, 470.0f);
  EXPECT_EQ(TalkCameraPresets[14 + 11].target.z, 60.0f);
  EXPECT_EQ(TalkCameraPresets[14 + 12].target.y, 135.0f);
  EXPECT_EQ(TalkCameraPresets[13].eye.y, 125.0f);
}

TEST(TalkCamera, ChannelsFollowTheirCurves) {
  CTalkCamera camera;
  Place(&camera, {0, 0, 100, 1}, {0, 0, 0, 1});
  // Without this flag Update leaves the channels alone, which the last part of this test checks.
  camera.SetChannelsActive(true);

  // Mode 1: the end value at once, whatever the duration.
  camera.StartChannel({CTalkCamera::eJUMP, {}, {7, 8, 9, 1}, {}, {}, 5.0f, 0.0f}, CTalkCamera::eTARGET);
  EXPECT_EQ(camera.GetChannel(CTalkCamera::eTARGET).start.z, 0.0f);  // taken from the camera
  camera.Update(0.01f);
  EXPECT_EQ(camera.target.y, 8.0f);
  EXPECT_EQ(camera.GetChannel(CTalkCamera::eTARGET).mode, CTalkCamera::eIDLE);

  // Mode 2 over 1 s stepped by 0.5: sin(pi/4) of the way, then the end.
  camera.StartChannel({CTalkCamera::eEASE_OUT, {}, {0.9f, 0, 0, 0}, {}, {}, 1.0f, 0.0f},
                      CTalkCamera::eFIELD_OF_VIEW);
  camera.Update(0.5f);
  // Half of the duration gives sin(0.5 * pi / 2) = 0.7071, so the value is 0.5 + 0.4 * 0.7071 =
  // 0.7828, well past the middle of the range.
  EXPECT_NEAR(camera.fieldOfView, 0.5f + 0.4f * std::sin(0.78539816f), 2e-5f);
  camera.Update(0.5f);
  EXPECT_EQ(camera.fieldOfView, 0.9f);

  // Mode 5 runs from control A to control B, then takes the end value.
  const Channel spline = {CTalkCamera::eSPLINE, {}, {50, 0, 0, 0}, {20, 0, 0, 0}, {40, 0, 0, 0}, 1.0f, 0.0f};
  camera.StartChannel(spline, CTalkCamera::eNEAR);
  // A zero step samples the curve at its very start: the result is control A (20), not the near
  // distance of 10 that Place gave the camera.
  camera.Update(0.0f);
  EXPECT_FLOAT_EQ(camera.nearZ, 20.0f);
  camera.Update(0.9999f);
  EXPECT_NEAR(camera.nearZ, 40.0f, 1e-3f);
  camera.Update(0.01f);
  EXPECT_EQ(camera.nearZ, 50.0f);

  // Nothing moves while channels-active is clear.
  camera.StartChannel({CTalkCamera::eJUMP, {}, {1, 2, 3, 1}, {}, {}, 1.0f, 0.0f}, CTalkCamera::eEYE);
  camera.SetChannelsActive(false);
  camera.Update(0.5f);
  EXPECT_EQ(camera.eye.z, 100.0f);
}

TEST(TalkCamera, OrbitEasesOutOverItsLastSecond) {
  struct Case {
    f32 duration;
    std::vector<f32> turns;
  };
  // The angle is spread over the duration, then scaled by the time left after the step once that
  // is below 1 s. For 30 degrees over 2 s a 0.25 s step is 3.75; with 0.75 s left it is 3.75 *
  // 0.75 = 2.8125, and with nothing left it is 0. The easing therefore makes the total smaller
  // than the 30 degrees asked for.
  const Case cases[] = {{1.0f, {5.625f, 3.75f, 1.875f, 0.0f}},
                        {2.0f, {3.75f, 3.75f, 3.75f, 3.75f, 2.8125f, 1.875f, 0.9375f, 0.0f}}};
  for (const Case& c : cases) {
    CTalkCamera camera;
    Place(&camera, {0, 0, 500, 1}, {0, 0, 0, 1});
    camera.StartOrbit(CTalkCamera::eYAW_POSITIVE, c.duration, 30.0f);
    for (const f32 expected : c.turns) {
      const f32 before = HeadingDegrees(camera);
      camera.Update(0.25f);
      EXPECT_NEAR(std::fabs(HeadingDegrees(camera) - before), expected, 2e-3f) << c.duration;
      EXPECT_NEAR(camera.eye.y, 0.0f, 1e-3f);
      // The mode is still set after the step that uses up the time; it takes one more update to
      // notice the end and switch the orbit off.
      EXPECT_EQ(camera.GetYaw().mode, CTalkCamera::eYAW_POSITIVE);
    }
    camera.Update(0.25f);
    EXPECT_EQ(camera.GetYaw().mode, CTalkCamera::eORBIT_OFF);
  }
}

TEST(TalkCamera, OrbitStartsAndStops) {
  CTalkCamera camera;
  camera.StartOrbit(CTalkCamera::eYAW_NEGATIVE, 1.0f, 0.0f);
  // An angle of 0 is replaced by 3, the same value StopAnimations leaves behind.
  EXPECT_EQ(camera.GetYaw().angle, 3.0f);
  camera.StartOrbit(CTalkCamera::ePITCH_POSITIVE, 2.0f, 10.0f);
  EXPECT_EQ(camera.GetPitch().remaining, 2.0f);
  // A mode that names no orbit direction stops both axes and clears their times.
  camera.StartOrbit(7, 1.0f, 10.0f);
  EXPECT_EQ(camera.GetYaw().mode, CTalkCamera::eORBIT_OFF);
  EXPECT_EQ(camera.GetPitch().mode, CTalkCamera::eORBIT_OFF);
  EXPECT_EQ(camera.GetPitch().duration, 0.0f);
}

TEST(TalkCamera, TheUpdateThatFindsTheYawFinishedSkipsThePitch) {
  CTalkCamera camera;
  Place(&camera, {0, 0, 500, 1}, {0, 0, 0, 1});
  camera.StartOrbit(CTalkCamera::eYAW_POSITIVE, 0.5f, 30.0f);
  camera.Update(0.25f);
  // The yaw has no time left now but its mode is still set, so the next update is the one that
  // finds it finished.
  camera.Update(0.25f);
  camera.StartOrbit(CTalkCamera::ePITCH_POSITIVE, 1.0f, 30.0f);
  const S_FLOAT_VECTOR4 eye = camera.eye;
  camera.Update(0.25f);
  EXPECT_EQ(camera.GetYaw().mode, CTalkCamera::eORBIT_OFF);
  EXPECT_EQ(camera.GetPitch().remaining, 1.0f);
  EXPECT_EQ(std::memcmp(&camera.eye, &eye, sizeof eye), 0);
  camera.Update(0.25f);
  EXPECT_GT(std::fabs(camera.eye.y), 1.0f);  // the pitch turns from the next update on
}

TEST(TalkCamera, DollyPanAndFieldOfView) {
  CTalkCamera camera;
  Place(&camera, {0, 0, 500, 1}, {0, 0, 0, 1});
  camera.StartDolly(CTalkCamera::eDOLLY_FORWARD, 2.0f, 100.0f);
  camera.Update(0.5f);
  // 100 units over 2 s make 25 for a 0.5 s step, toward the target for the forward mode.
  EXPECT_NEAR(camera.eye.z, 475.0f, 1e-3f);
  // Starting a dolly replaces the one still running, so the eye goes straight back by 25.
  camera.StartDolly(CTalkCamera::eDOLLY_REVERSED, 2.0f, 100.0f);
  camera.Update(0.5f);
  EXPECT_NEAR(camera.eye.z, 500.0f, 1e-3f);

  camera.StartFovChange(1, 2.0f, 10.0f);
  camera.Update(0.5f);
  // Mode 1 narrows the view: 10 degrees over 2 s is 2.5 degrees in 0.5 s, while the field itself
  // is kept in radians.
  EXPECT_NEAR(camera.fieldOfView, 0.5f - 2.5f * kDegree, 1e-6f);

  // Reset stops all but the pan.
  camera.StartPan(2.0f, 100.0f, 40.0f);
  EXPECT_EQ(camera.Reset(), 1);
  EXPECT_EQ(camera.GetDolly().mode, CTalkCamera::eDOLLY_OFF);
  EXPECT_EQ(camera.GetFovChange().mode, 0u);
  EXPECT_EQ(camera.GetPan().remaining, 2.0f);
  const S_FLOAT_VECTOR4 eye = camera.eye;
  camera.Update(0.5f);
  // The signs are left open here; only the distances 100 / 2 * 0.5 = 25 and 40 / 2 * 0.5 = 10 are
  // checked.
  EXPECT_NEAR(std::fabs(camera.eye.x - eye.x), 25.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(camera.eye.y - eye.y), 10.0f, 1e-3f);
  EXPECT_NEAR(camera.eye.x - camera.target.x, 0.0f, 1e-3f);  // eye and target move together
  camera.StopAnimations();
  EXPECT_EQ(camera.GetPan().remaining, 0.0f);
  EXPECT_EQ(camera.GetYaw().angle, 3.0f);
}

// Starts each preset test from an eye 465 in front of the origin. Reset is required after Place
// because presets are ignored on a cleared camera until Reset enables them.
class TalkCameraPreset : public ::testing::Test {
 protected:
  void SetUp() override {
    Place(&camera, {0, 0, 465, 1}, {0, 0, 0, 1});
    ASSERT_EQ(camera.Reset(), 1);
  }
  // The subject at the origin facing +z: preset 5 puts the eye at (0, 0, 190).
  void Apply(i32 preset, std::span<const S_FLOAT_VECTOR4> actors = {}, S_FLOAT_VECTOR4 facing = {0, 0, 1, 0}) {
    camera.ApplyPreset({0, 0, 0, 1}, facing, actors, 0.0f, preset);
  }
  CTalkCamera camera;
};

TEST_F(TalkCameraPreset, DisabledOrPastTheTablesChangesNothing) {
  camera.Clear();
  Apply(5);
  EXPECT_EQ(camera.GetLastPreset(), -1);
  EXPECT_FALSE(camera.AreChannelsActive());
  camera.Reset();
  // 12 and 13 are the all-zero follow rows, 14 is one past the end of a set, and -2 is negative
  // without being the choice by side.
  for (const i32 preset : {12, 13, 14, -2}) {
    Apply(preset);
    EXPECT_EQ(camera.GetLastPreset(), -1) << preset;
  }
  camera.SetPresetSet(6);
  Apply(5);
  EXPECT_EQ(camera.GetLastPreset(), -1);
  EXPECT_EQ(camera.eye.z, 465.0f);
}

TEST_F(TalkCameraPreset, SideChoicePicksSevenOrSix) {
  struct Case {
    S_FLOAT_VECTOR4 facing;
    i32 preset;
  };
  // A subject facing straight at the camera is the tie, and it goes to preset 6.
  for (const Case c : {Case{{1, 0, 0, 0}, 7}, Case{{-1, 0, 0, 0}, 6}, Case{{0, 0, 1, 0}, 6}}) {
    Apply(CTalkCamera::kPresetBySide, {}, c.facing);
    EXPECT_EQ(camera.GetLastPreset(), c.preset) << c.facing.x;
  }
}

TEST_F(TalkCameraPreset, GlideLastsByDistance) {
  struct Case {
    f32 eyeZ;
    f32 duration;
  };
  // The eye travels 275, 50 and 150. The results match 0.75 + (distance - 75) / 125 held between
  // 0.75 and 1.5: 150 gives 1.35, while 50 and 275 land on the two ends.
  for (const Case c : {Case{465.0f, 1.5f}, Case{240.0f, 0.75f}, Case{340.0f, 0.75f + 75.0f / 125.0f}}) {
    Place(&camera, {0, 0, c.eyeZ, 1}, {0, 0, 0, 1});
    Apply(5);
    EXPECT_FALSE(camera.WasCut());
    EXPECT_TRUE(camera.AreChannelsActive());
    const Channel& eye = camera.GetChannel(CTalkCamera::eEYE);
    EXPECT_EQ(eye.mode, CTalkCamera::eEASE_OUT);
    EXPECT_FLOAT_EQ(eye.duration, c.duration) << c.eyeZ;
    EXPECT_NEAR(eye.end.z, 190.0f, 1e-3f);
    EXPECT_EQ(eye.start.z, c.eyeZ);
    EXPECT_EQ(camera.GetChannel(CTalkCamera::eFIELD_OF_VIEW).mode, CTalkCamera::eIDLE);
    // Four half-second steps cover 2 s, longer than the longest glide, so the eye must have
    // arrived.
    for (u32 step = 0; step < 4; ++step) camera.Update(0.5f);
    EXPECT_NEAR(camera.eye.z, 190.0f, 1e-3f);
  }
}

TEST_F(TalkCameraPreset, ABigTurnCutsAndTheFlagHoldsUntilTheNextUpdate) {
  struct Case {
    f32 turnDegrees;
    bool cut;
  };
  // 59 and 61 close in on the limit from both sides, and -75 shows that the direction of the turn
  // does not matter. No actors are passed, so nothing else can cause the cut.
  for (const Case c : {Case{90.0f, true}, Case{61.0f, true}, Case{59.0f, false}, Case{-75.0f, true}}) {
    // The current view direction turned by the case's angle from the preset's (0, 0, -1).
    const f32 a = (180.0f + c.turnDegrees) * kDegree;
    Place(&camera, {-400.0f * std::sin(a), 0, -400.0f * std::cos(a), 1}, {0, 0, 0, 1});
    Apply(5);
    EXPECT_EQ(camera.WasCut(), c.cut) << c.turnDegrees;
    if (!c.cut) continue;
    EXPECT_NEAR(camera.eye.z, 190.0f, 1e-3f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 16.0f * kDegree);
    EXPECT_EQ(camera.roll, 0.0f);
    // Asking for the flag does not clear it; an update does, even one of zero length.
    EXPECT_TRUE(camera.WasCut());
    camera.Update(0.0f);
    EXPECT_FALSE(camera.WasCut());
  }
}

TEST_F(TalkCameraPreset, AnActorNearTheEyesPathCuts) {
  struct Case {
    S_FLOAT_VECTOR4 actor;
    bool cut;
  };
  // The eye moves along the z axis from 465 to 190, so an actor's distance from the line is simply
  // its x. The limit lies between 120, which cuts, and 140, which does not.
  const Case cases[] = {
      {{100, 0, 300, 1}, true},   // 100 from the line, 193 from the eye
      {{-120, 0, 600, 1}, true},  // the line runs on past the eye's move
      {{140, 0, 300, 1}, false},  // 140 from the line
      {{100, 0, 400, 1}, false},  // within 150 of the eye: not tested
  };
  for (const Case& c : cases) {
    Place(&camera, {0, 0, 465, 1}, {0, 0, 0, 1});
    Apply(5, std::span(&c.actor, 1));
    EXPECT_EQ(camera.WasCut(), c.cut) << c.actor.x << " " << c.actor.z;
  }
  // Only the first ten actors are tested.
  std::vector<S_FLOAT_VECTOR4> actors(11, S_FLOAT_VECTOR4{1000, 0, 0, 1});
  // This is the position that cut in the first case, now in eleventh place; the other ten stand
  // 1000 from the line.
  actors[10] = {100, 0, 300, 1};
  Place(&camera, {0, 0, 465, 1}, {0, 0, 0, 1});
  Apply(5, actors);
  EXPECT_FALSE(camera.WasCut());
}

TEST_F(TalkCameraPreset, FollowsTheSubjectsFacingAndPullsBack) {
  Place(&camera, {400, 0, 0, 1}, {0, 0, 0, 1});
  // Facing +x turns the offset (0, 0, 190) onto +x; pulled back 10 further.
  camera.ApplyPreset({5, 0, 0, 1}, {2, 0, 0, 0}, {}, 10.0f, 5);
  EXPECT_FALSE(camera.WasCut());
  const Channel& eye = camera.GetChannel(CTalkCamera::eEYE);
  EXPECT_NEAR(eye.end.x, 205.0f, 1e-3f);
  EXPECT_NEAR(eye.end.z, 0.0f, 1e-3f);
  EXPECT_NEAR(camera.GetChannel(CTalkCamera::eTARGET).end.x, 5.0f, 1e-3f);
}

TEST(TalkCameraAngle, HeadingDifferenceOnTheGroundPlane) {
  EXPECT_NEAR(AngleBetweenXZ({0, 0, 1, 0}, {1, 0, 0, 0}, true), 1.5707964f, 1e-6f);
  // The headings differ by pi + 0.02, more than half a turn, so with the last argument true the
  // result comes back the short way round as -pi + 0.02.
  EXPECT_NEAR(AngleBetweenXZ({-1, 0, -0.01f, 0}, {1, 0, -0.01f, 0}, true), -3.1415927f + 2.0f * std::atan(0.01f),
              1e-5f);
  // With false the plain difference is kept: from pi to -pi / 2 is -3 pi / 2, outside the
  // half-turn range.
  EXPECT_NEAR(AngleBetweenXZ({0, 0, -1, 0}, {-1, 0, 0, 0}, false), -1.5707964f - 3.1415927f, 1e-6f);
  // A vector that points straight up has no heading on the ground, and the answer is then 0.
  EXPECT_EQ(AngleBetweenXZ({0, 5, 0, 0}, {0, 0, 1, 0}, true), 0.0f);
}

}  // namespace
