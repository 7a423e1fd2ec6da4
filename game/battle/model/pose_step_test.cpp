// The pose step: bind pose without motions, two-motion blends at the ends of
// the weight, the held pose's height transfer, clamped times, the joint
// limit and the layer overlay.
#include "game/battle/model/pose_step.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/model/model_test_support.h"

namespace {

using talv::fixtures::A2gFile;
using talv::fixtures::A2gTrack;
using ::test::ConstantTrack;

void ExpectTranslation(const PoseJoint& j, f32 x, f32 y, f32 z, const char* what) {
  EXPECT_NEAR(j.position[0], x, 1e-4f) << what;
  EXPECT_NEAR(j.position[1], y, 1e-4f) << what;
  EXPECT_NEAR(j.position[2], z, 1e-4f) << what;
}

TEST(PoseStepTest, WithoutMotionTheBindPoseIsStoredWithParentsAndRootW) {
  ::test::PoseRig rig(4);
  // The bind value is 0 so that the 1 found at the end must have been written by the step itself.
  rig.bind[0].w = 0.0f;
  rig.bind[2].position[1] = 5.0f;
  rig.stored[2].position[1] = 9.0f;  // last frame's pose is replaced
  UpdateCharacterPose({}, &rig.set);
  for (u32 j = 0; j < 4; ++j) {
    EXPECT_EQ(rig.stored[j].parent, i32(j) - 1) << j;
    // The step ends by copying the whole working pose, so the two buffers must match byte for
    // byte.
    EXPECT_EQ(0, std::memcmp(&rig.stored[j], &rig.working[j], sizeof(PoseJoint))) << j;
  }
  EXPECT_EQ(rig.stored[0].w, 1.0f);
  EXPECT_EQ(rig.stored[2].position[1], 5.0f);

  // An unusable format word counts as an empty slot.
  ::test::MotionHeap heap;
  A2gFile file;
  file.tracks = {ConstantTrack(2, 1, 1, 2, 3)};
  // The track would put joint 2 at height 2. Its format word is one past the limit, so the bind
  // height of 5 must come back instead.
  const SCharaMotion motion{heap.Load(file), kMotionFormatLimit + 1};
  rig.set.channels[0].motionIn = &motion;
  UpdateCharacterPose({}, &rig.set);
  EXPECT_EQ(rig.stored[2].position[1], 5.0f);
}

TEST(PoseStepTest, TwoMotionsBlendFromPreviousToCurrent) {
  ::test::MotionHeap heap;
  A2gFile current, previous;
  current.tracks = {ConstantTrack(0, 1, 7, 8, 9), ConstantTrack(2, 1, 1, 2, 3)};
  // Both motions list joints 0 and 2 in the same order, as the blend needs: it reads the previous
  // motion by the current one's track index.
  previous.tracks = {ConstantTrack(0, 1, 4, 5, 6), ConstantTrack(2, 1, 4, 5, 6)};
  const SCharaMotion cur{heap.Load(current), 0}, prev{heap.Load(previous), 0};
  struct Case {
    f32 weight;
    f32 root[3], joint2[3];
  };
  // Weight 0: the previous motion, with the root's travel x and z dropped.
  const Case cases[] = {{1.0f, {7, 8, 9}, {1, 2, 3}}, {0.0f, {0, 5, 0}, {4, 5, 6}}, {0.5f, {3.5f, 6.5f, 4.5f}, {2.5f, 3.5f, 4.5f}}};
  // At weight 0.5 the root's x is 7 x 0.5 + 0 x 0.5 = 3.5, because the previous travel of 4 is
  // dropped, while its height keeps both sides: 8 x 0.5 + 5 x 0.5 = 6.5.
  for (const Case& c : cases) {
    ::test::PoseRig rig(3);
    MotionChannel& ch = rig.set.channels[0];
    ch.motionIn = &cur;
    ch.motion = &prev;
    ch.blendWeight = c.weight;
    UpdateCharacterPose({}, &rig.set);
    ExpectTranslation(rig.stored[0], c.root[0], c.root[1], c.root[2], "root");
    ExpectTranslation(rig.stored[2], c.joint2[0], c.joint2[1], c.joint2[2], "joint 2");
    EXPECT_EQ(rig.stored[1].position[0], 0.0f) << "joints without tracks keep the bind pose";
  }
}

TEST(PoseStepTest, HeldPoseTakesTheSampledHeightOnTheHipAndLowerRoot) {
  ::test::MotionHeap heap;
  A2gFile file;
  file.tracks = {ConstantTrack(1, 1, 5, 7, 9), ConstantTrack(61, 1, 0, 0, 0)};
  const SCharaMotion motion{heap.Load(file), 0};
  ::test::PoseRig rig(62);
  // The lower root takes over the hip's travel only when it hangs on joint 0, and 62 joints is the
  // smallest skeleton that reaches it.
  rig.parents[61] = 0;
  rig.stored[1].position[0] = 1.0f;
  rig.stored[1].position[1] = 2.0f;
  rig.stored[1].position[2] = 3.0f;
  rig.stored[61].position[0] = 10.0f;
  rig.stored[61].position[1] = 20.0f;
  rig.stored[61].position[2] = 30.0f;
  rig.stored[61].rotation[0] = 0.6f;  // held: unit quaternion (0.6, 0, 0, 0.8)
  rig.stored[61].rotation[3] = 0.8f;
  MotionChannel& ch = rig.set.channels[0];
  ch.motionIn = &motion;
  ch.stepSeconds = 0.0f;  // no motion rate: hold
  // Full weight on purpose: the hold must override it, or the hip and the lower root would jump to
  // the sample.
  ch.blendWeight = 1.0f;
  UpdateCharacterPose({}, &rig.set);
  // The hip loses its travel to the lower root, then takes the sampled
  // height; the lower root follows by the same difference.
  ExpectTranslation(rig.stored[1], 0, 7, 0, "hip");
  // The travel gives 10 - 1 = 9 and 30 - 3 = 27. The hip rises from 2 to 7, so the height is 20 +
  // 5 = 25.
  ExpectTranslation(rig.stored[61], 9, 25, 27, "lower root");
  EXPECT_NEAR(rig.stored[61].rotation[0], 0.6f, 1e-5f);
  EXPECT_NEAR(rig.stored[61].rotation[3], 0.8f, 1e-5f);

  // Riding keeps the travel; with a rate the weight applies fully.
  ::test::PoseRig ridden(62);
  ridden.stored[1].position[0] = 1.0f;
  // The same motion and weight as before; only the non-zero step set next ends the hold.
  ridden.set.channels[0] = ch;
  ridden.set.channels[0].stepSeconds = 1.0f / 60.0f;
  SPoseStepInputs in;
  in.riding = true;
  UpdateCharacterPose(in, &ridden.set);
  ExpectTranslation(ridden.stored[1], 5, 7, 9, "ridden hip");
}

TEST(PoseStepTest, TimesClampToTheMotionAndPullJointEases) {
  ::test::MotionHeap heap;
  A2gFile file;  // 30 frames at 30 a second; joint 1 runs x from 0 to 3
  file.tracks = {{1, {{1, {0}, {::test::RampKey({0, 0, 0}, {3, 0, 0})}}}}};
  const SCharaMotion motion{heap.Load(file), 0};
  struct Case {
    f32 seconds, x;
  };
  // The motion lasts one second: half a second is frame 15 of 30 and gives 1.5, while times before
  // the start or past the end give the end values 0 and 3.
  for (const Case c : {Case{-1.0f, 0.0f}, Case{0.5f, 1.5f}, Case{1.0f, 3.0f}, Case{7.0f, 3.0f}}) {
    ::test::PoseRig rig(2);
    MotionChannel& ch = rig.set.channels[0];
    ch.motionIn = &motion;
    ch.frame = c.seconds;
    ch.blendWeight = 1.0f;
    ch.stepSeconds = 1.0f;
    SPoseStepInputs in;
    in.riding = true;
    UpdateCharacterPose(in, &rig.set);
    EXPECT_NEAR(rig.stored[1].position[0], c.x, 1e-3f) << c.seconds;
  }

  // The pull joint is eased towards no rotation by the weight squared.
  A2gFile turn;
  // A turn of 1 radian about z, whose quaternion has z = sin(0.5).
  turn.tracks = {ConstantTrack(1, 0, 0, 0, 1.0f)};
  const SCharaMotion turning{heap.Load(turn), 0};
  ::test::PoseRig rig(2);
  MotionChannel& ch = rig.set.channels[0];
  ch.motionIn = &turning;
  ch.blendWeight = 1.0f;
  ch.stepSeconds = 1.0f;
  // Weight 1 squared is still 1, so the pull removes the turn completely and w returns to 1.
  ch.pullJoint = 1;
  UpdateCharacterPose({}, &rig.set);
  EXPECT_NEAR(rig.stored[1].rotation[3], 1.0f, 1e-5f);
  // This index lies past the skeleton's two joints, which turns the pull off and lets the sampled
  // turn through.
  ch.pullJoint = 65535;
  UpdateCharacterPose({}, &rig.set);
  EXPECT_NEAR(rig.stored[1].rotation[2], std::sin(0.5f), 1e-4f);
}

TEST(PoseStepTest, JointLimitLeavesUpperJointsHeld) {
  ::test::MotionHeap heap;
  A2gFile file;
  // The tracks straddle the reduced limit of 59: joint 58 is the last one sampled, and 59 is the
  // first one left alone.
  file.tracks = {ConstantTrack(58, 1, 1, 1, 1), ConstantTrack(59, 1, 1, 1, 1), ConstantTrack(70, 1, 1, 1, 1)};
  const SCharaMotion motion{heap.Load(file), 0};
  ::test::PoseRig rig(80);
  // Values that the motion would overwrite with 1, so finding them afterwards shows that the
  // joints were held.
  rig.stored[59].position[0] = 42.0f;
  rig.stored[70].position[0] = 43.0f;
  rig.set.channels[0].motionIn = &motion;
  rig.set.channels[0].blendWeight = 1.0f;
  rig.set.channels[0].stepSeconds = 1.0f;
  SPoseStepInputs in;
  in.jointLimit = PoseJointLimit(true, 1, 0, 0);
  ASSERT_EQ(in.jointLimit, kPoseJointsReduced);
  UpdateCharacterPose(in, &rig.set);
  EXPECT_EQ(rig.stored[58].position[0], 1.0f);
  EXPECT_EQ(rig.stored[59].position[0], 42.0f);
  EXPECT_EQ(rig.stored[70].position[0], 43.0f);

  // Kind 71 is the first one reduced by kind alone. Kind 60 in class 0 falls through to the
  // layered limit, and without bit 22 neither class 3 nor kind 80 reduces anything.
  EXPECT_EQ(PoseJointLimit(true, 0, 71, 0), kPoseJointsReduced);
  EXPECT_EQ(PoseJointLimit(true, 0, 60, 0), kPoseJointsLayered);
  EXPECT_EQ(PoseJointLimit(false, 0, 0, 0x800), kPoseJointsLayered);
  EXPECT_EQ(PoseJointLimit(false, 3, 80, 0), kPoseJointsAll);
}

TEST(PoseStepTest, LayerOverlaysUpperJointsAndSkipsTheReservedPair) {
  ::test::MotionHeap heap;
  // A reference of 118 tracks gives no rotation; the pair is 99 and 108.
  A2gFile reference;
  // 118 is neither 117 nor 119, so the reserved pair is skipped by the layer but gets no extra
  // rotation. Each joint turns by 0.5 radians, hence z = sin(0.25).
  for (u32 i = 0; i < 118; ++i) reference.tracks.push_back(ConstantTrack(i, 0, 0, 0, 0.5f));
  A2gFile layer;
  // Tracks for joints 96 to 118 with x counting up from 1. The last two lie past the short layer,
  // so an end at 119 would show up as 22 on joint 117.
  for (u32 k = 0; k < 23; ++k) layer.tracks.push_back(ConstantTrack(96 + k, 1, f32(k + 1), 0, 0));
  const SCharaMotion prev{heap.Load(reference), 0}, layered{heap.Load(layer), 0};

  ::test::PoseRig rig(120);
  rig.set.channels[0].motion = &prev;  // only a previous motion
  rig.set.channels[2].motion = &layered;
  SPoseStepInputs in;
  in.layered = true;
  in.worldStepSeconds = 1.0f / 60.0f;
  in.actionModelSet = &rig.set;
  in.actionChannels = &rig.set;
  in.shortLayer = PoseLayerIsShort(60, 0);
  UpdateCharacterPose(in, &rig.set);
  // Joint 96 expects 1 and joint 116 expects 21. Joints 99 and 108 would read 4 and 13 if the
  // layer had not passed them by.
  for (u32 j = 96; j < 117; ++j) {
    const f32 expected = j == 99 || j == 108 ? 0.0f : f32(j - 96 + 1);
    EXPECT_EQ(rig.stored[j].position[0], expected) << j;
  }
  EXPECT_EQ(rig.stored[117].position[0], 0.0f) << "the short layer ends at 117";
  EXPECT_NEAR(rig.stored[99].rotation[2], std::sin(0.25f), 1e-4f) << "the reserved joint keeps the reference sample";

  // No step time: no layer.
  ::test::PoseRig still(120);
  still.set.channels[0].motion = &prev;
  still.set.channels[2].motion = &layered;
  // With the layer applied, joint 100 would read 5.
  in.worldStepSeconds = 0.0f;
  in.actionModelSet = in.actionChannels = &still.set;
  UpdateCharacterPose(in, &still.set);
  EXPECT_EQ(still.stored[100].position[0], 0.0f);
}

}  // namespace
