// Camera shake: preset loading, decay to silence, easing, sign modes, Apply.
#include "game/event/cutscene/camera_shake.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/maths.h"
#include "engine/scene/camera.h"

namespace {

// One frame at 30 frames a second, the step used wherever a test does not need a particular
// length.
constexpr f32 kFrame = 1.0f / 30.0f;

// The eye sits at z 10 and looks straight at the origin, so pan right and pan up offsets both lie
// in the x/y plane and roll starts at 0. ApplyPansTurnsAndRolls measures its offsets on that
// basis.
orgl::CCamera TestCamera() {
  orgl::CCamera c;
  c.SetupAndUpdate({0, 0, 10, 1}, {0, 0, 0, 1}, *orgl::CCamera::GetDefaultUpVector(), 0.0f, 0.9f, 0.5f, 500.0f,
                   1.5f, 0.0f);
  return c;
}

// How many Updates a channel of this amplitude and decay stays active.
TEST(CameraShake, DecayRunsEveryUpdateUntilTheChannelFallsSilent) {
  struct Case {
    u32 channel;
    u32 silentOnUpdate;
  };
  // Both pan channels share panDecay, so the gap between 91 and 76 Updates comes from their
  // amplitudes. For pan up, 60 times 0.8 to the power 90 is about 1.1e-7 and still counts as
  // active; one more Update brings it to about 9.1e-8 and silence.
  for (const Case c : {Case{CCameraShake::ePAN_UP, 91}, Case{CCameraShake::ePAN_RIGHT, 76}}) {
    CCameraShake shake;
    shake.SetPreset(4);
    ASSERT_TRUE(shake.Enable());
    EXPECT_FLOAT_EQ(shake.GetChannel(CCameraShake::ePAN_UP).upper, 60.0f);
    for (u32 n = 1; n < c.silentOnUpdate; ++n) {
      shake.Update(kFrame);
      ASSERT_GT(shake.GetChannel(c.channel).duration, 0.0f) << "update " << n;
      // The factor 0.8 is applied on every Update, not once per step: 60, then 48, then 38.4.
      if (c.channel == CCameraShake::ePAN_UP && n <= 2) {
        EXPECT_FLOAT_EQ(shake.GetChannel(c.channel).upper, n == 1 ? 48.0f : 38.4f);
      }
    }
    shake.Update(kFrame);
    const CCameraShake::Channel& ch = shake.GetChannel(c.channel);
    // A silent channel goes back to rest as a whole: duration 0 is the mark of silence, and decay
    // returns to the neutral 1 of a default Channel.
    EXPECT_EQ(ch.duration, 0.0f);
    EXPECT_EQ(ch.current, 0.0f);
    EXPECT_EQ(ch.target, 0.0f);
    EXPECT_EQ(ch.decay, 1.0f);
  }
}

// With this preset one frame is enough to finish a step, so each Update lands on the old target,
// picks a new one and sets elapsed back to 0. The first Update therefore shows 0, the target at
// rest.
TEST(CameraShake, EveryFrameStartsAStepAndTheNextReachesItsTarget) {
  g_sharedRandomState = 12345u;
  CCameraShake shake;
  shake.SetPreset(3);
  ASSERT_TRUE(shake.Enable());
  f32 previousTarget = 0.0f;
  for (u32 n = 0; n < 12; ++n) {
    shake.Update(kFrame);
    const CCameraShake::Channel& ch = shake.GetChannel(CCameraShake::ePAN_UP);
    EXPECT_FLOAT_EQ(ch.current, previousTarget) << "update " << n;
    EXPECT_EQ(ch.elapsed, 0.0f);
    // Equal amplitudes: the target is always plus or minus the upper one.
    EXPECT_FLOAT_EQ(std::fabs(ch.target), ch.upper);
    previousTarget = ch.target;
  }
}

TEST(CameraShake, AlternatingModeNeverKeepsOneSignForThreeSteps) {
  for (u32 seed : {1u, 77u, 4242u, 0xDEADBEEFu}) {
    g_sharedRandomState = seed;
    CCameraShake shake;
    shake.SetPreset(12);
    ASSERT_EQ(shake.GetMode(), 1u);
    ASSERT_TRUE(shake.Enable());
    u32 run = 0;
    f32 last = 0.0f;
    for (u32 n = 0; n < 60; ++n) {
      shake.Update(kFrame);
      const CCameraShake::Channel& ch = shake.GetChannel(CCameraShake::eFOV);
      // After the channel falls silent its target stays 0, which would otherwise count as one long
      // run of positive signs.
      if (ch.duration <= 0.0f) break;
      // Elapsed is 0 only on the Update that picks a target; counting the others would take one
      // target for several steps.
      if (ch.elapsed != 0.0f) continue;  // no new step this update
      // The first target of a run counts as 1, so the limit of 3 below allows a sign and two
      // repeats. A target of 0 would count as positive.
      run = (n > 0 && (ch.target >= 0.0f) == (last >= 0.0f)) ? run + 1 : 1;
      EXPECT_LE(run, 3u) << "seed " << seed;
      EXPECT_LE(ch.sameSign, 2u);
      last = ch.target;
    }
  }
}

TEST(CameraShake, TargetsFollowTheSharedGenerator) {
  g_sharedRandomState = 99u;
  u32 x = 99u;
  // Mirrors the shared generator step by step. The upper half word 65535 wraps to 0, so the
  // largest draw is 65534/65536 and 1 is never reached.
  auto draw = [&x] {
    x = x * 1103515245u + 12345u;
    return static_cast<f32>((x >> 16) % 65535u) / 65536.0f;
  };
  CCameraShake shake;
  shake.SetPreset(13);
  ASSERT_TRUE(shake.Enable());
  // Channels 4 and 5 step after 0.03 s: the first Update (0.04 s) steps both.
  shake.Update(0.04f);
  // The order matters: each stepping channel takes two draws, and field of view comes before roll.
  // Another order would pair the draws with the wrong channel.
  for (u32 k : {CCameraShake::eFOV, CCameraShake::eROLL}) {
    draw();  // r1 does not matter with equal amplitudes
    const f32 r2 = draw();
    const CCameraShake::Channel& ch = shake.GetChannel(k);
    // The previous target 0 counts as negative: the sign flips to + unless r2 > 0.8.
    EXPECT_EQ(ch.target > 0.0f, r2 <= 0.8f) << k;
  }
  // Equal states mean that Update took exactly these four draws and that the other channels took
  // none.
  EXPECT_EQ(g_sharedRandomState.load(), x);
}

TEST(CameraShake, SilentOrDisabledShakeLeavesTheCamera) {
  CCameraShake disabled;
  disabled.SetPreset(4);
  disabled.Update(kFrame);
  EXPECT_EQ(disabled.GetChannel(CCameraShake::ePAN_UP).upper, 60.0f);  // no decay while disabled

  // Preset 0 is silent even while enabled, so both ways of having no shake are covered.
  CCameraShake silent;
  silent.SetPreset(0);
  ASSERT_TRUE(silent.Enable());
  silent.Update(kFrame);
  for (u32 k = 0; k < CCameraShake::kChannels; ++k) EXPECT_EQ(silent.GetChannel(k).current, 0.0f);

  orgl::CCamera camera = TestCamera();
  const orgl::CCamera before = camera;
  disabled.Apply(camera);
  silent.Apply(camera);
  EXPECT_EQ(camera.eye.z, before.eye.z);
  EXPECT_EQ(camera.target.x, before.target.x);
  EXPECT_EQ(camera.fieldOfView, before.fieldOfView);
  // Even with zero offsets Apply leaves a field of view of at least 0.0001.
  camera.SetFieldOfView(0.0f);
  silent.Apply(camera);
  EXPECT_EQ(camera.fieldOfView, 0.0001f);
}

TEST(CameraShake, ApplyPansTurnsAndRolls) {
  g_sharedRandomState = 5u;
  CCameraShake shake;
  shake.SetPreset(5);  // pan right 7.5, pan up 0.25
  ASSERT_TRUE(shake.Enable());
  shake.Update(kFrame);
  shake.Update(kFrame);  // current = first target
  const f32 right = shake.GetChannel(CCameraShake::ePAN_RIGHT).current;
  ASSERT_NE(right, 0.0f);
  orgl::CCamera camera = TestCamera();
  const orgl::S_FLOAT_VECTOR4 eye = camera.eye;
  shake.Apply(camera);
  // Eye and target moved together by the pan offsets.
  const f32 dx = camera.eye.x - eye.x, dy = camera.eye.y - eye.y;
  // The view runs along z, so the two pan offsets are at right angles in x and y and their
  // hypotenuse is the distance moved.
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy),
              std::hypot(right, shake.GetChannel(CCameraShake::ePAN_UP).current), 1e-4f);
  // Eye and target shift by the same amount, so a pan does not turn the view.
  EXPECT_NEAR(camera.target.x - camera.eye.x, 0.0f, 1e-4f);

  CCameraShake roll;
  roll.SetPreset(16);
  ASSERT_TRUE(roll.Enable());
  // The first Update picks the target and the short second one moves part of the way to it, which
  // gives an offset other than 0.
  roll.Update(0.04f);
  roll.Update(0.01f);  // halfway: current moves towards the target
  const f32 rollOffset = roll.GetChannel(CCameraShake::eROLL).current;
  const f32 fovOffset = roll.GetChannel(CCameraShake::eFOV).current;
  ASSERT_NE(rollOffset, 0.0f);
  orgl::CCamera turned = TestCamera();
  roll.Apply(turned);
  // Channel offsets are in degrees and the camera works in radians, hence the factor pi/180. The
  // roll started at 0 and the field of view at 0.9.
  EXPECT_NEAR(turned.roll, rollOffset * 0.017453292f, 1e-6f);
  EXPECT_NEAR(turned.fieldOfView, std::max(0.0001f, 0.9f + fovOffset * 0.017453292f), 1e-6f);
}

}  // namespace
