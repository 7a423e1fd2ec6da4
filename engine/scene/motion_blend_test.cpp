// Motion commands: the Euler blend's equivalent angles, masks, pose-buffer
// commands and edits, the A2G pair walk, the combine modes, and one record
// run through the channel's interpreter against the same steps called
// directly.
#include "engine/scene/motion_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/model_object_channel.h"
#include "engine/scene/model_object_operations.h"
#include "engine/scene/model_object_test_expect.h"
#include "engine/scene/model_object_test_support.h"
#include "tools/fixtures/motion_file.h"

namespace {

using namespace orgl;
using talv::fixtures::A1gConstant;
using talv::fixtures::A1gFile;
using talv::fixtures::A1gTrack;
using talv::fixtures::A2gFile;
using talv::fixtures::A2gGroup;
using talv::fixtures::A2gKey;
using talv::fixtures::A2gTrack;
using talv::fixtures::RigChain;
using talv::fixtures::RigSpec;
using talv::testing::CBoneArray;
using talv::testing::RigObject;
using talv::testing::ExpectMatrixNear;

constexpr f32 kDeg = 3.14159265358979f / 180;

// The order of the values decides which channel each one drives, since every value becomes one
// curve in turn. The curves are constants, so the tests expect the same result at any sample time.
A1gTrack Track(u32 bone, u32 kind, std::vector<f32> values) {
  A1gTrack t;
  t.bone = bone;
  t.kind = kind;
  for (f32 v : values) t.curves.push_back(A1gConstant(v, 1.0f));
  return t;
}
// Kind 4: quaternion and translation; kind 3: Euler angles and translation.
A1gTrack QuatTrack(u32 bone, S_FLOAT_QUATERNION q, f32 tx, f32 ty, f32 tz) {
  return Track(bone, 4, {q.x, q.y, q.z, q.w, tx, ty, tz});
}
// The translation is fixed at (1, 2, 3); the Euler test builds its expected matrix from the same
// numbers, so the two must change together.
A1gTrack EulerTrack(u32 bone, f32 x, f32 y, f32 z) { return Track(bone, 3, {x, y, z, 1, 2, 3}); }

// A unit quaternion holds half the angle, hence angle / 2. AboutZ(0) gives (0, 0, 0, 1), the
// identity.
S_FLOAT_QUATERNION AboutZ(f32 angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }

// One key at start 0 makes the group constant. The tests pass type 1 and then find x, y, z in the
// bone's translation.
A2gGroup Group(u16 type, f32 x, f32 y, f32 z) {
  A2gGroup g;
  g.type = type;
  g.starts = {0};
  A2gKey key;
  key.c[0] = {x, y, z};
  g.keys = {key};
  return g;
}

// Loads models and motions on a test heap and keeps every loaded resource in `held`, so that a
// test needs no clean-up of its own and a leaked allocation fails it in TearDown.
class MotionBlendTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.Ok()); }
  void TearDown() override {
    // The references must go before the heap is measured, as a resource still held would count as
    // used memory.
    for (CResource* r : held) ReleaseResourceRef(r);
    EXPECT_EQ(rig.Used(), 0u);
  }
  template <class T>
  T* Hold(T* r) {
    EXPECT_NE(r, nullptr);
    // A failed load is reported but does not stop the test, and the null pointer is kept out of
    // `held` so that TearDown never releases it.
    if (r) held.push_back(r);
    return r;
  }
  CModelData* Model(const RigSpec& spec) { return Hold(rig.LoadModel(spec)); }
  // Quaternion tracks are written with the default flags; the Euler test passes 0 instead.
  CMotionData* A1g(std::vector<A1gTrack> tracks, u8 flags = 0x20) {
    A1gFile file;
    file.flags = flags;
    // The file gets exactly one set, which is why the tests pass 0 wherever a set index is asked
    // for.
    file.sets = {std::move(tracks)};
    return Hold(rig.Load<CMotionData>(talv::fixtures::WriteA1g(file)));
  }
  CMotionData2* A2g(std::vector<A2gTrack> tracks) {
    A2gFile file;
    file.tracks = std::move(tracks);
    return Hold(rig.Load<CMotionData2>(talv::fixtures::WriteA2g(file)));
  }

  talv::testing::CRigHeap rig;
  std::vector<CResource*> held;
};

TEST(MotionBlendMaths, EulerAnglesBlendTheShortWay) {
  const S_FLOAT_VECTOR4 t = {1, 2, 3, 1};
  auto pose = [&](f32 x, f32 y, f32 z) { return S_MOTION_POSE{{1, 1, 1, 0}, {x * kDeg, y * kDeg, z * kDeg, 0}, t}; };
  // The same orientation written two ways stays where it is at every weight.
  const f32 same[3] = {0, 80 * kDeg, 0};
  // (180, 100, 180) is (0, 80, 0) with the outer angles turned by 180° and the middle one mirrored
  // to 180 - 80. A plain lerp at weight 0.5 would give (90, 90, 90), so only the replacement by
  // the equivalent triple keeps the matrix fixed.
  S_FLOAT_MATRIX44 expected, out;
  MatrixFromEulerTranslation(&expected, same, &t);
  for (f32 w : {0.0f, 0.25f, 0.5f, 1.0f}) {
    ComposeBlendedPoseEuler(&out, pose(0, 80, 0), pose(180, 100, 180), w);
    ExpectMatrixNear(out, expected);
  }
  // Single angles are not wrapped: 170° and -170° meet at 0.
  const f32 zero[3] = {0, 0, 0};
  MatrixFromEulerTranslation(&expected, zero, &t);
  // Per component, 0.5 * 170 + 0.5 * -170 = 0. A blend along the shorter arc would end at 180°
  // instead, so this pins the unwrapped behaviour.
  ComposeBlendedPoseEuler(&out, pose(170, 0, 0), pose(-170, 0, 0), 0.5f);
  ExpectMatrixNear(out, expected);
}

TEST(MotionBlendMaths, ZeroQuaternionGivesNoRotation) {
  S_FLOAT_MATRIX44 out;
  // The factor 2 / |q|² would divide by zero here, so this input needs its own result.
  NormalizedQuatRows(&out, {0, 0, 0, 0});
  ExpectMatrixNear(out, CBoneArray::Identity());
  // Any length: the rows come out orthonormal.
  NormalizedQuatRows(&out, {0, 0, 2 * std::sin(0.3f), 2 * std::cos(0.3f)});
  // The quaternion has length 2, so |q|² is 4 and the factor 0.5. That cancels the length: 1 - 0.5
  // * (2 sin 0.3)² = cos 0.6, a turn by twice the half angle 0.3.
  EXPECT_NEAR(out.m[0][0], std::cos(0.6f), 1e-6f);
  EXPECT_NEAR(out.m[0][1], std::sin(0.6f), 1e-6f);
}

TEST_F(MotionBlendTest, EulerMotionsBlendThroughCommand2) {
  CModelData* data = Model(RigChain(1));
  // Both motions hold the same orientation in two Euler forms, so every weight must give one
  // matrix, this time with the angles coming from sampled tracks.
  CMotionData* a = A1g({EulerTrack(0, 0, 80 * kDeg, 0)}, 0);
  CMotionData* b = A1g({EulerTrack(0, 180 * kDeg, 100 * kDeg, 180 * kDeg)}, 0);
  CBoneArray bones(1);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  const f32 angles[3] = {0, 80 * kDeg, 0};
  const S_FLOAT_VECTOR4 t = {1, 2, 3, 1};
  S_FLOAT_MATRIX44 expected;
  MatrixFromEulerTranslation(&expected, angles, &t);
  for (f32 w : {0.0f, 0.3f, 1.0f}) {
    BlendMotions(&object, a, b, 0.5f, 0.5f, w, 0, 0);
    ExpectMatrixNear(bones.Bones()[0], expected);
  }
}

TEST_F(MotionBlendTest, MasksChooseTheMotionPerBone) {
  RigSpec spec = RigChain(3);
  spec.mapA = {0, 1, 2};
  CModelData* data = Model(spec);
  CMotionData* a = A1g({QuatTrack(0, AboutZ(0.2f), 1, 0, 0), QuatTrack(1, AboutZ(0.4f), 2, 0, 0),
                        QuatTrack(2, AboutZ(0.6f), 3, 0, 0)});
  CMotionData* b = A1g({QuatTrack(0, AboutZ(1.2f), 5, 0, 0), QuatTrack(1, AboutZ(1.4f), 6, 0, 0),
                        QuatTrack(2, AboutZ(1.6f), 7, 0, 0)});
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  const u8 mask[3] = {kMaskMotionA, kMaskMotionB, 0};
  // A marker: a composed bone matrix would have 1 in this corner, so 42 survives only if the bone
  // is not written at all.
  bones.Bones()[2].m[3][3] = 42;
  BlendMotionsMasked(&object, a, b, mask, 0, 0, 1.0f, 0, 0);
  S_FLOAT_MATRIX44 expected;
  S_FLOAT_QUATERNION q = AboutZ(0.2f);
  S_FLOAT_VECTOR4 t = {1, 0, 0, 1};
  QuaternionTranslationToMatrix(&expected, &q, &t);
  ExpectMatrixNear(bones.Bones()[0], expected);  // motion A even at weight 1
  q = AboutZ(1.4f);
  t = {6, 0, 0, 1};
  QuaternionTranslationToMatrix(&expected, &q, &t);
  ExpectMatrixNear(bones.Bones()[1], expected);
  EXPECT_EQ(bones.Bones()[2].m[3][3], 42) << "mask 0 skips the bone";
}

TEST_F(MotionBlendTest, TracksBeyondTheMapSkipWithoutReadingTheMask) {
  RigSpec spec = RigChain(2);
  CModelData* data = Model(spec);
  // Bone id 7 lies beyond the two-entry map: its mask byte is never read.
  CMotionData* a = A1g({QuatTrack(7, AboutZ(0.2f), 1, 0, 0), QuatTrack(1, AboutZ(0.4f), 2, 0, 0)});
  CBoneArray bones(2);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  const u8 mask[2] = {kMaskReplace, kMaskReplace};  // as long as the map
  std::vector<S_MOTION_POSE> poses(2);
  S_POSE_CONTEXT pose;
  SetPair(&pose, &object, poses.data(), 2);
  // Bones without a usable track keep what the buffer held before, so it has to be filled with the
  // bind pose first.
  ResetToBindPose(pose);
  PoseBlendMotionMasked(pose, a, mask, 0, 0.5f, 0);
  // kMaskReplace takes the sampled pose whole. The weight of 0.5 plays no part, so x is the
  // motion's 2 and not a mix with the bind pose.
  EXPECT_NEAR(poses[1].translation.x, 2, 1e-6f);
  EXPECT_EQ(poses[0].translation.x, 0) << "untouched";
}

TEST_F(MotionBlendTest, A2gMasksAreReadOnlyInsideTheMap) {
  RigSpec spec = RigChain(3);
  spec.mapA = {0, 1};  // local bone 2 has no id in the map
  CModelData* data = Model(spec);
  A2gTrack t0{0, {Group(1, 1, 0, 0)}}, t1{1, {Group(1, 2, 0, 0)}}, t2{2, {Group(1, 3, 0, 0)}};
  CMotionData2* motion = A2g({t0, t1, t2});  // bone-id kind 0: local indices
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  std::vector<S_MOTION_POSE> poses(3);
  S_POSE_CONTEXT pose;
  SetPair(&pose, &object, poses.data(), 3);
  ResetToBindPose(pose);
  // The vector holds two bytes for three bones, so reading a mask byte for local bone 2 would run
  // past its end.
  const std::vector<u8> mask = {kMaskReplace, kMaskReplace};  // as long as the map
  PoseBlendMotion2Masked(pose, motion, mask.data(), 0, 0.5f);
  EXPECT_NEAR(poses[1].translation.x, 2, 1e-6f);
  EXPECT_EQ(poses[2].translation.x, 1) << "the rest pose: id 2 is past the mask";
}

TEST_F(MotionBlendTest, MaskReplaceEqualsSetMotion) {
  CModelData* data = Model(RigChain(2));
  CMotionData* motion = A1g({QuatTrack(0, AboutZ(0.5f), 1, 2, 3), QuatTrack(1, AboutZ(-0.3f), 4, 5, 6)});
  CBoneArray bones(2);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  std::vector<S_MOTION_POSE> masked(2), set(2);
  S_POSE_CONTEXT a, b;
  SetPair(&a, &object, masked.data(), 2);
  SetPair(&b, &object, set.data(), 2);
  // Both buffers need the same starting content, because the comparison below covers every byte,
  // including the scale that these tracks do not carry.
  ResetToBindPose(a);
  ResetToBindPose(b);
  const u8 mask[2] = {kMaskReplace, kMaskReplace};
  // The weight 0.3 must have no effect under kMaskReplace; any blending would make the bytes
  // differ from PoseSetMotion.
  PoseBlendMotionMasked(a, motion, mask, 0.25f, 0.3f, 0);
  PoseSetMotion(b, motion, 0.25f, 0);
  EXPECT_EQ(std::memcmp(masked.data(), set.data(), 2 * sizeof(S_MOTION_POSE)), 0);
  EXPECT_NEAR(set[1].translation.y, 5, 1e-6f);
}

TEST_F(MotionBlendTest, EditPoses) {
  CModelData* data = Model(RigChain(2));
  CBoneArray bones(2);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  std::vector<S_MOTION_POSE> poses(2);
  S_POSE_CONTEXT pose;
  SetPair(&pose, &object, poses.data(), 2);
  ResetToBindPose(pose);
  poses[1].translation = {1, 2, 3, 1};
  poses[1].scale = {2, 3, 4, 0};
  const f32 two[4] = {2, 2, 2, 0}, one[4] = {1, 1, 1, 0};
  const S_FLOAT_QUATERNION turn = AboutZ(0.5f);
  // The edits run on bone id 1: translation (1, 2, 3) times 2 gives (2, 4, 6), the scale is
  // multiplied by 1, and the turn is put on the left of the rotation. Id 9 has no bone and 77 is
  // no known operation, so the last two entries must change nothing.
  S_BONE_EDIT edits[] = {{1, 3, {}, two}, {1, 6, {}, one}, {1, 9, {}, &turn}, {9, 1, {}, two}, {1, 77, {}, two}};
  EditPoses(pose, 5, edits);
  EXPECT_EQ(poses[1].translation.x, 2);
  EXPECT_EQ(poses[1].translation.y, 4);
  EXPECT_EQ(poses[1].translation.z, 6);
  EXPECT_EQ(poses[1].scale.y, 3) << "scale x (1, 1, 1) is unchanged";
  S_FLOAT_QUATERNION expected;
  const S_FLOAT_QUATERNION rest = AboutZ(0);
  QuatMultiply(&expected, &turn, &rest);
  EXPECT_NEAR(poses[1].rotation.z, expected.z, 1e-6f);
  EXPECT_EQ(poses[0].translation.x, 0) << "bone id 9 is not in the map";
}

TEST_F(MotionBlendTest, A2gPairWalksTheShorterTrackList) {
  CModelData* data = Model(RigChain(3));
  A2gTrack t0{0, {Group(1, 1, 0, 0)}}, t1{1, {Group(1, 2, 0, 0)}}, t2{2, {Group(1, 3, 0, 0)}};
  CMotionData2* a = A2g({t0, t1, t2});
  A2gTrack u0{0, {Group(1, 5, 0, 0)}}, u1{1, {Group(1, 6, 0, 0)}};
  CMotionData2* b = A2g({u0, u1});
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  bones.Bones()[2].m[3][0] = 42;
  // At weight 0.5 the translations meet halfway: (1 + 5) / 2 = 3 and (2 + 6) / 2 = 4. Bone 2 has a
  // track in `a` only and keeps its marker.
  BlendMotions2(&object, a, b, 0, 0, 0.5f);
  EXPECT_NEAR(bones.Bones()[0].m[3][0], 3, 1e-5f);
  EXPECT_NEAR(bones.Bones()[1].m[3][0], 4, 1e-5f);
  EXPECT_EQ(bones.Bones()[2].m[3][0], 42) << "only min(3, 2) tracks";
}

TEST_F(MotionBlendTest, CombineModes) {
  CModelData* data = Model(RigChain(1));
  CBoneArray bones(1);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  // M is a quarter turn about z and G scales unevenly, so their order matters: the translation row
  // of M G is (7, 12, 19), that of G M (-5, 7, 10). Swapping modes 0 and 2 would therefore fail.
  S_FLOAT_MATRIX44 m = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  S_FLOAT_MATRIX44 g = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}}};
  S_FLOAT_MATRIX44 mg, gm;
  Mat44Multiply(&mg, &m, &g);
  Mat44Multiply(&gm, &g, &m);
  // The 3x3 part of M G: row (0, 1, 0) picks G's 3 and row (-1, 0, 0) its -2. The translation row
  // is cleared.
  const S_FLOAT_MATRIX44 rotations = {{{0, 3, 0, 0}, {-2, 0, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}};
  // M's rotation stays and only the translations multiply: 1 * 5, 2 * 6, 3 * 7.
  const S_FLOAT_MATRIX44 rows = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 12, 21, 1}}};
  const struct {
    u32 mode;
    S_FLOAT_MATRIX44 expected;
  } cases[] = {{0, mg}, {1, rotations}, {2, gm}, {3, g}, {4, rows}, {5, m}};
  for (const auto& c : cases) {
    bones.Bones()[0] = m;
    CombineBoneMatrices(&object, c.mode, &g);
    SCOPED_TRACE(c.mode);
    ExpectMatrixNear(bones.Bones()[0], c.expected);
    // The matrix is combined in place, so M is restored before the same mode runs as an edit
    // entry. The operation byte uses the same numbers as the modes.
    bones.Bones()[0] = m;
    const S_BONE_EDIT edit = {0, static_cast<u8>(c.mode), {}, &g};
    EditBoneMatrices(&object, 1, &edit);
    ExpectMatrixNear(bones.Bones()[0], c.expected);
  }
}

TEST_F(MotionBlendTest, LogPosesMatchQuaternionPoses) {
  CModelData* data = Model(RigChain(2, 0.7f));
  CBoneArray quat(2), log(2);
  S_MODEL_OBJECT a = RigObject(data, &quat), b = RigObject(data, &log);
  std::vector<S_MOTION_POSE> pa(2), pb(2);
  S_POSE_CONTEXT ca, cb;
  SetPair(&ca, &a, pa.data(), 2);
  SetPair(&cb, &b, pb.data(), 2);
  // Each buffer must be filled and read in one form: quaternion poses go through SetBonePoses,
  // rotation vectors through SetBoneLogPoses.
  ResetToBindPose(ca);
  SetBonePoses(ca);
  ResetToBindLogPose(cb);
  SetBoneLogPoses(cb);
  for (u32 i = 0; i < 2; ++i) ExpectMatrixNear(log.Bones()[i], quat.Bones()[i]);
  // A third route to the same matrices, this time without a pose buffer. It overwrites the results
  // of the log form, which were already compared.
  SetRestPoseMatrices(&b);
  for (u32 i = 0; i < 2; ++i) ExpectMatrixNear(log.Bones()[i], quat.Bones()[i]);
}

// One record {23, 20, 11, 7, 10} through the interpreter equals the steps
// called one by one.
TEST_F(MotionBlendTest, ChannelRecordMatchesTheSteps) {
  RigSpec spec = RigChain(3, 0.3f);
  spec.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  spec.palettes = {{{0, 0, 0}, {0, 1, 1}, {0, 2, 2}}};
  spec.meshes = {{0, {0}}};
  CModelData* data = Model(spec);
  // The tracks overlap on bone 1 only: bone 0 comes from the first motion alone, bone 1 is blended
  // from both, and bone 2 blends the second motion with the bind pose.
  CMotionData* first = A1g({QuatTrack(0, AboutZ(0.2f), 1, 0, 0), QuatTrack(1, AboutZ(0.4f), 0, 1, 0)});
  CMotionData* second = A1g({QuatTrack(1, AboutZ(-0.6f), 0, 2, 0), QuatTrack(2, AboutZ(0.9f), 0, 0, 3)});

  CBoneArray direct(3), channel(3);
  std::vector<f32> paletteDirect(36), paletteChannel(36);
  {
    S_MODEL_OBJECT object = RigObject(data, &direct);
    std::vector<S_MOTION_POSE> poses(3);
    S_POSE_CONTEXT pose;
    SetPair(&pose, &object, poses.data(), 3);
    ResetToBindPose(pose);
    // These calls stand for commands 23, 20, 11, 7 and 10 in that order, with the same times,
    // weight and modes as the record below.
    PoseSetMotion(pose, first, 0.5f, 0);
    PoseBlendMotion(pose, second, 0.5f, 0.25f, 0);
    SetBonePoses(pose);
    ApplyPose(&object, nullptr);
    // The output pointer has to be set before the update, which writes the palette through it.
    object.paletteOutput = paletteDirect.data();
    UpdateBoneMatricesMode0(object);
  }
  // The scratch starts as the bind pose (a record's command 25 would do it).
  std::vector<S_JOINT_TRANSFORM> scratch(8);
  {
    S_MODEL_OBJECT object = RigObject(data, &channel);
    S_POSE_CONTEXT pose;
    // The runner's scratch is made of joint transforms, while the pose commands view it as poses;
    // the cast relies on a pose record fitting in one of them.
    SetPair(&pose, &object, reinterpret_cast<S_MOTION_POSE*>(scratch.data()), 8);
    ResetToBindPose(pose);
  }
  CModelCommandBlockWriter writer(MakeModelCommandHeader(data, channel.Bones(), 0));
  // Add receives a bare pointer without a size, so the command number alone fixes the layout.
  // Field order and types in these structs must match what each command reads.
  struct {
    const void* motion;
    f32 time;
    u16 set;
  } op23 = {first, 0.5f, 0};
  struct {
    const void* motion;
    f32 time, weight;
    u16 set;
  } op20 = {second, 0.5f, 0.25f, 0};
  struct {
    u8 scaleMode;
    const void* world;
  } op7 = {0, nullptr};
  struct {
    void* out;
    u8 scaleMode, paletteMode;
  } op10 = {paletteChannel.data(), 0, 0};
  // Order matters: 23 replaces poses and would wipe out the blend of bone 1 if it came after 20,
  // and 11 must turn the finished poses into matrices before 7 and 10 use them.
  ASSERT_TRUE(writer.Add(23, &op23));
  ASSERT_TRUE(writer.Add(20, &op20));
  ASSERT_TRUE(writer.Add(11, nullptr));
  ASSERT_TRUE(writer.Add(7, &op7));
  ASSERT_TRUE(writer.Add(10, &op10));
  const S_MODEL_BLOCK_RUNNER runner = {GetModelObjectOperations(), scratch.data(), 8, nullptr, nullptr};
  // A return value equal to the block's size shows that the interpreter went through the whole
  // record.
  EXPECT_EQ(RunModelCommandBlock(runner, writer.GetBytes(), writer.GetSize()), writer.GetSize());
  // Exact equality is intended, as both paths should run the same arithmetic on the same input.
  EXPECT_EQ(paletteChannel, paletteDirect);
  // Both palettes start as zeros, so they would also be equal if neither path wrote anything.
  EXPECT_NE(paletteDirect[3], 0.0f) << "the palette was written";
}

}  // namespace
