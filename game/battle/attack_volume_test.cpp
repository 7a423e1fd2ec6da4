/*
 * Checks the small helpers under the volume step at their limits: the attack window's slack, the
 * joint lookup, the limited turn and the rotation.
 */
#include "game/battle/attack_volume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AttackVolumeTest, WindowHasAFramesGraceAtItsEnd) {
  const SAttackWindowHeader window{0, 0, 0, 0, 0.5f, 1.0f};
  // The end's slack of about 0.0154 s is a little less than one 1/60 s frame; the start's is about
  // 0.0012 s.
  const std::pair<f32, bool> cases[] = {
      {1.0154f, true}, {1.0155f, false}, {0.5f - 0.0011f, true}, {0.5f - 0.0013f, false}, {0.75f, true}};
  for (const auto& [time, active] : cases) EXPECT_EQ(IsAttackWindowActive(window, time), active) << time;
}

TEST(AttackVolumeTest, JointIdsAddressThreeArrays) {
  orgl::S_FLOAT_MATRIX44 a0[64], a1[64], a2[10];
  const orgl::S_FLOAT_MATRIX44* arrays[3] = {a0, a1, a2};
  const u16 counts[3] = {64, 64, 10};
  // An id splits into array id / 64 and joint id % 64, so 64 is the first joint of array 1.
  EXPECT_EQ(ResolveAttackJoint(5, arrays, counts), &a0[5]);
  EXPECT_EQ(ResolveAttackJoint(64, arrays, counts), &a1[0]);
  EXPECT_EQ(ResolveAttackJoint(128 + 9, arrays, counts), &a2[9]);
  EXPECT_EQ(ResolveAttackJoint(128 + 10, arrays, counts), nullptr);  // past the array's count
  EXPECT_EQ(ResolveAttackJoint(200, arrays, counts), nullptr);       // would need array 3
  const orgl::S_FLOAT_MATRIX44* missing[3] = {a0, nullptr, nullptr};
  // Joint 70 is number 6 of array 1, within its count of 64, but the array is null.
  EXPECT_EQ(ResolveAttackJoint(70, missing, counts), nullptr);
}

TEST(AttackVolumeTest, HomingTurnsByTheLimitedAngle) {
  const orgl::S_FLOAT_VECTOR4 from{0.0f, 0.0f, 1.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 side{1.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 out;
  // Within the limit: straight onto the target.
  const orgl::S_FLOAT_VECTOR4 near{std::sin(0.01f), 0.0f, std::cos(0.01f), 0.0f};
  TurnDirectionToward(&out, from, near, 0.5f);
  EXPECT_EQ(out.x, near.x);
  // Otherwise by the angle of the limit, toward the target.
  TurnDirectionToward(&out, from, side, 0.8f);
  EXPECT_NEAR(out.z, 0.8f, 1e-5f);
  EXPECT_NEAR(out.x, 0.6f, 1e-5f);
  // Never less than the angle of cosine 0.9988079.
  TurnDirectionToward(&out, from, side, 1.0f);
  EXPECT_NEAR(out.z, 0.9988079f, 1e-5f);
  // Exactly opposite: still a unit turn by that angle.
  const orgl::S_FLOAT_VECTOR4 back{0.0f, 0.0f, -1.0f, 0.0f};
  // Opposite vectors define no turning plane, so only the angle and the length are checked.
  TurnDirectionToward(&out, from, back, 0.0f);
  EXPECT_NEAR(out.z, 0.0f, 1e-5f);
  EXPECT_NEAR(std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z), 1.0f, 1e-5f);
}

TEST(AttackVolumeTest, RotationAboutAnAxisKeepsW) {
  orgl::S_FLOAT_VECTOR4 out;
  // Sine 1 and cosine 0: a quarter turn about +y takes +x to -z.
  RotateVectorAboutAxis(&out, {1.0f, 0.0f, 0.0f, 7.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 1.0f, 0.0f);
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.z, -1.0f, 1e-6f);
  EXPECT_EQ(out.w, 7.0f);
}

}  // namespace
