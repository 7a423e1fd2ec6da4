/*
 * Plays small generated camera motions through CMotionCamera and checks its clock, frame, blend
 * weight and end conditions. WritePath encodes a two-second path, LoadPath turns those bytes into
 * a motion on the fixture's heap, and Request wraps the motion with neutral defaults plus the
 * switches a test turns on. A test calls Start, then Update, and reads the outcome from the
 * camera's eye, flags and elapsed time. The frame mode and the global battle pointer live outside
 * the fixture, so setup and teardown both put them back.
 */
#include "game/battle/player/motion_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/scene/motion_data.h"
#include "game/battle/character.h"
#include "game/battle/player/camera_test_support.h"
#include "game/battle/state/battle_state.h"
#include "tools/fixtures/motion_file.h"

namespace test::motion_camera_tests {

using orgl::S_FLOAT_VECTOR4;

constexpr f32 kMotionLength = 2.0f;
// Well away from the origin on x and z, so an eye placed in the character's frame cannot be
// mistaken for one placed in the identity frame.
constexpr S_FLOAT_VECTOR4 kHome{5000.0f, 0.0f, 5000.0f, 1.0f};

u32 s_frameMode = 1;
u32 ReadFrameMode() { return s_frameMode; }

// A kind-101 path: the eye at (t, eyeY, eyeZ) at time t, the target at the
// origin, roll 0, field of view 0.5.
std::vector<u8> WritePath(f32 eyeY, f32 eyeZ) {
  using talv::fixtures::A1gConstant;
  // The curves run eye x, y, z, target x, y, z, roll, field of view. At time 0.5 of 2 the scaled
  // time is 0.25, and the linear coefficient 2 gives x = 0.5, so eye x reads directly as seconds.
  talv::fixtures::A1gTrack track;
  track.kind = 101;
  // A piece's polynomial runs over its own span scaled to 0-1.
  track.curves = {{{{0.0f, 0.0f, kMotionLength, 0.0f}}, {kMotionLength}},
                  A1gConstant(eyeY, kMotionLength),
                  A1gConstant(eyeZ, kMotionLength),
                  A1gConstant(0.0f, kMotionLength),
                  A1gConstant(0.0f, kMotionLength),
                  A1gConstant(0.0f, kMotionLength),
                  A1gConstant(0.0f, kMotionLength),
                  A1gConstant(0.5f, kMotionLength)};
  talv::fixtures::A1gFile file;
  file.duration = kMotionLength;
  file.sets = {{track}};
  return talv::fixtures::WriteA1g(file);
}

class MotionCameraTest : public ::testing::Test {
 protected:
  // The character needs the in-battle flag, or the next Update ends the camera. The battle pointer
  // stays null except in the test that installs a stage.
  void SetUp() override {
    ASSERT_TRUE(m_heap.Initialize(m_block.get(), kHeapSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                  orgl::kHeapClassCount));
    m_character.m_position = kHome;
    m_character.m_groundPosition = kHome;
    m_character.m_stats.flags = kCharaStatsInBattle;
    SetCameraFrameModeReader(ReadFrameMode);
    s_frameMode = 1;
    g_pBattleMain = nullptr;
  }
  // The motions were allocated from m_heap, so they are destroyed here while the heap member still
  // exists.
  void TearDown() override {
    for (orgl::CMotionData* motion : m_motions) motion->Destroy();
    SetCameraFrameModeReader(nullptr);
    g_pBattleMain = nullptr;
  }
  const orgl::CMotionData* LoadPath(f32 eyeY = 100.0f, f32 eyeZ = 500.0f) {
    const std::vector<u8> bytes = WritePath(eyeY, eyeZ);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::CMotionData* motion = orgl::CMotionData::LoadFromStream(&stream, &m_heap);
    EXPECT_NE(motion, nullptr);
    m_motions.push_back(motion);
    return motion;
  }
  // Switch numbers as the owner counts them, from 1.
  SCameraMotionRequest Request(const orgl::CMotionData* motion, std::initializer_list<u32> switches = {}) {
    // Negative duration and sample time mean the motion's own length and a running clock. Unlisted
    // switches are zero from the braces, and the frame keeps its identity default.
    SCameraMotionRequest request{};
    request.exitBlock[4].x = 0.0f;
    request.motion = motion;
    request.duration = -1.0f;
    request.fixedSampleTime = -1.0f;
    request.nearZ = 10.0f;
    request.farZ = 30000.0f;
    request.aspect = 1.7777778f;
    request.character = &m_character;
    request.jointSlot = -1;
    // Switch 13 sets index 12. Numbers must run from 1 to 15, since 0 would wrap and index outside
    // the array.
    for (u32 s : switches) request.switches[s - 1] = 1;
    return request;
  }

  static constexpr u64 kHeapSize = 1u << 18;
  std::unique_ptr<u8[]> m_block{new u8[kHeapSize]};
  orgl::CMemoryAllocator m_heap;
  std::vector<orgl::CMotionData*> m_motions;
  CCharacter m_character;
  CBattleMain m_battle;
  FakeStage m_stage;
  CMotionCamera m_camera;
};

TEST_F(MotionCameraTest, DurationNeverExceedsTheMotion) {
  const orgl::CMotionData* motion = LoadPath();
  // Asked duration, then expected: 5 is cut to the motion's 2, 1 is kept, a negative value takes
  // the whole 2, and 0 stays 0.
  const f32 lengths[][2] = {{5.0f, kMotionLength}, {1.0f, 1.0f}, {-1.0f, kMotionLength}, {0.0f, 0.0f}};
  for (const auto& length : lengths) {
    SCameraMotionRequest request = Request(motion);
    request.duration = length[0];
    ASSERT_EQ(m_camera.Start(request), 1u);
    EXPECT_NEAR(m_camera.GetDuration(), length[1], 1e-4f) << length[0];
  }
  EXPECT_EQ(m_camera.Start(Request(nullptr)), 0u);
  EXPECT_TRUE(m_camera.HasEnded());
}

TEST_F(MotionCameraTest, PathPlaysInTheCharacterFrame) {
  m_character.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};  // facing +x
  ASSERT_EQ(m_camera.Start(Request(LoadPath())), 1u);
  m_camera.Update(0.5f, 0.0f);
  // Local (0.5, 100, 500): 500 ahead along +x, 0.5 to the right (-z).
  EXPECT_NEAR(m_camera.eye.x, kHome.x + 500.0f, 1e-2f);
  EXPECT_NEAR(m_camera.eye.y, 100.0f, 1e-3f);
  EXPECT_NEAR(m_camera.eye.z, kHome.z - 0.5f, 1e-2f);
  EXPECT_NEAR(m_camera.target.x, kHome.x, 1e-3f);
  EXPECT_FLOAT_EQ(m_camera.fieldOfView, 0.5f);
  EXPECT_FLOAT_EQ(m_camera.farZ, 30000.0f);
  // Battle time runs the 13th switch's clock.
  ASSERT_EQ(m_camera.Start(Request(LoadPath(), {13})), 1u);
  m_camera.Update(0.5f, 0.25f);
  EXPECT_FLOAT_EQ(m_camera.GetElapsed(), 0.25f);
}

TEST_F(MotionCameraTest, FixedSampleTimeCountsFramesOfTheFrameMode) {
  struct Case {
    u32 frameMode;
    f32 samples;
    f32 seconds;
  };
  // 30 samples last 1 second in mode 2 and half a second in mode 1; 300 samples in mode 2 would be
  // 10 seconds and stop at the motion's 2. The 0.1 step does not show in the eye.
  const Case cases[] = {{2, 30.0f, 1.0f}, {1, 30.0f, 0.5f}, {2, 300.0f, kMotionLength}};
  for (const Case& c : cases) {
    s_frameMode = c.frameMode;
    SCameraMotionRequest request = Request(LoadPath());
    request.character = nullptr;  // the request's frame: identity at the origin
    request.fixedSampleTime = c.samples;
    ASSERT_EQ(m_camera.Start(request), 1u);
    m_camera.Update(0.1f, 0.0f);
    EXPECT_NEAR(m_camera.eye.x, c.seconds, 1e-4f) << c.frameMode << " " << c.samples;
  }
}

TEST_F(MotionCameraTest, HoldKeepsTimeUntilAStep) {
  ASSERT_EQ(m_camera.Start(Request(LoadPath(), {7})), 1u);
  EXPECT_TRUE(m_camera.GetFlags() & CMotionCamera::kFlagHold);
  // A zero step must leave the hold in place; the first positive step is spent on releasing it.
  m_camera.Update(0.0f, 0.0f);
  EXPECT_EQ(m_camera.GetElapsed(), 0.0f);
  m_camera.Update(0.1f, 0.0f);  // releases the hold, no time yet
  EXPECT_EQ(m_camera.GetElapsed(), 0.0f);
  EXPECT_TRUE(m_camera.GetFlags() & CMotionCamera::kFlagHoldSecond);
  m_camera.Update(0.1f, 0.0f);
  EXPECT_FLOAT_EQ(m_camera.GetElapsed(), 0.1f);
  EXPECT_FALSE(m_camera.GetFlags() & CMotionCamera::kFlagHoldSecond);
}

TEST_F(MotionCameraTest, HeldFrameFollowsTheCharacter) {
  ASSERT_EQ(m_camera.Start(Request(LoadPath(), {1, 6, 8})), 1u);
  EXPECT_FLOAT_EQ(m_camera.GetFrameLimits().x, 16.0f);
  m_character.m_position.x += 40.0f;
  // The step is zero, yet the frame origin must still take the whole 40 units the character moved.
  m_camera.Update(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(m_camera.GetFrame().origin.x, kHome.x + 40.0f);
  // The 9th switch (second position) takes the limits away.
  ASSERT_EQ(m_camera.Start(Request(LoadPath(), {1, 6, 8, 9})), 1u);
  EXPECT_EQ(m_camera.GetFrameLimits().x, 0.0f);
}

TEST_F(MotionCameraTest, EndingBehindStartsABlendOverTheTimeLeft) {
  // The eye 500 behind the character, and ahead of it.
  for (f32 eyeZ : {-500.0f, 500.0f}) {
    SCOPED_TRACE(eyeZ);
    ASSERT_EQ(m_camera.Start(Request(LoadPath(100.0f, eyeZ), {14})), 1u);
    EXPECT_EQ(m_camera.GetBlendWeight(), CMotionCamera::kNoBlend);
    m_camera.Update(0.5f, 0.0f);
    if (eyeZ < 0.0f) {
      // Half a second of the 2 has played, so the blend gets the remaining 1.5 seconds and starts
      // at weight 0.
      EXPECT_NEAR(m_camera.GetBlendOutTime(), kMotionLength - 0.5f, 1e-4f);
      EXPECT_FLOAT_EQ(m_camera.GetExitBlock()[2].x, CGameCamera::kNotSet);
      EXPECT_NEAR(m_camera.GetBlendWeight(), 0.0f, 1e-6f);
      f32 last = 0.0f;
      // Each 0.25 step adds 0.25 / 1.5, a sixth, so the weight reaches 1 on the sixth step, just
      // as the camera ends.
      while (!m_camera.HasEnded()) {
        m_camera.Update(0.25f, 0.0f);
        EXPECT_GT(m_camera.GetBlendWeight(), last);
        last = m_camera.GetBlendWeight();
      }
      EXPECT_FLOAT_EQ(last, 1.0f);
    } else {
      EXPECT_EQ(m_camera.GetBlendOutTime(), 0.0f);
      EXPECT_EQ(m_camera.GetBlendWeight(), CMotionCamera::kNoBlend);
    }
  }
}

TEST_F(MotionCameraTest, BlendWeightOfTheExitBlock) {
  SCameraMotionRequest request = Request(LoadPath());
  request.exitBlock[4].x = 0.5f;
  ASSERT_EQ(m_camera.Start(request), 1u);
  // Step, then expected weight. The blend fills the last 0.5 of 2 seconds: elapsed 1.0 gives -1,
  // 1.5 gives 0, 1.75 gives 0.5 and 2.0 gives 1.
  const f32 steps[][2] = {{1.0f, -1.0f}, {0.5f, 0.0f}, {0.25f, 0.5f}, {0.25f, 1.0f}};
  for (const auto& step : steps) {
    m_camera.Update(step[0], 0.0f);
    EXPECT_NEAR(m_camera.GetBlendWeight(), step[1], 1e-4f) << m_camera.GetElapsed();
  }
}

TEST_F(MotionCameraTest, LeavingCharacterOrBlockedViewEndsTheCamera) {
  ASSERT_EQ(m_camera.Start(Request(LoadPath())), 1u);
  m_character.m_stats.flags = 0;
  m_camera.Update(0.1f, 0.0f);
  EXPECT_TRUE(m_camera.GetFlags() & CMotionCamera::kFlagEnded);
  m_character.m_stats.flags = kCharaStatsInBattle;

  g_pBattleMain = &m_battle;
  m_battle.m_stage = &m_stage;
  m_stage.blocked = [](const S_FLOAT_VECTOR4&, const S_FLOAT_VECTOR4&) { return true; };
  ASSERT_EQ(m_camera.Start(Request(LoadPath(), {11})), 1u);
  m_camera.Update(0.1f, 0.0f);
  // An obstructed view ends the camera by moving its clock to the end.
  EXPECT_EQ(m_camera.GetElapsed(), m_camera.GetDuration());
  // The 12th switch walks the whole path first.
  EXPECT_EQ(m_camera.Start(Request(LoadPath(), {12})), 0u);
  // Ground high over the eye blocks too; low ground lets it play.
  m_stage.blocked = nullptr;
  m_stage.ground = [](const S_FLOAT_VECTOR4&) { return 250.0f; };
  EXPECT_EQ(m_camera.Start(Request(LoadPath(), {12})), 0u);
  // The eye is at height 100, so ground 50 above it still lets the path play, while ground 150
  // above it did not.
  m_stage.ground = [](const S_FLOAT_VECTOR4&) { return 150.0f; };
  EXPECT_EQ(m_camera.Start(Request(LoadPath(), {12})), 1u);
}

}  // namespace test::motion_camera_tests
