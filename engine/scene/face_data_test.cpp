// Face data: the "TOD2" and "PAC0" loaders and their checks, the sequence
// cursor, single-key and interpolated evaluation, and the expressive object.
#include "engine/scene/face_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/model_object_test_expect.h"
#include "engine/scene/model_object_test_support.h"
#include "tools/fixtures/face_file.h"

namespace {

using namespace orgl;
using talv::fixtures::FaceKey;
using talv::fixtures::FacePose;
using talv::fixtures::FaceRecord;
using talv::fixtures::FaceSequence;
using talv::testing::CBoneArray;
using talv::testing::ExpectMatrixNear;

// A record turned about z; the quaternion takes half the angle, so 0.4 radians stores the sine and
// cosine of 0.2.
FaceRecord Rigid(u16 bone, f32 tx, f32 angle) {
  FaceRecord r;
  r.bone = bone;
  r.translation = {tx, 0, 0};
  r.rotation = {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
  return r;
}

// The matrix expected from a record made by Rigid with the same arguments: translation in the last
// row and the positive sine in row 0.
S_FLOAT_MATRIX44 RigidMatrix(f32 tx, f32 angle) {
  S_FLOAT_MATRIX44 m = CBoneArray::Identity();
  m.m[0][0] = m.m[1][1] = std::cos(angle);
  m.m[0][1] = std::sin(angle);
  m.m[1][0] = -std::sin(angle);
  m.m[3][0] = tx;
  return m;
}

// Pose 0 the base (bone 1 at rest), poses 1-3 move bone 1; pose 4 is of
// the other record type.
std::vector<FacePose> Poses() {
  FacePose scaled{12, {Rigid(1, 9, 0)}};
  return {FacePose{13, {Rigid(1, 0, 0)}}, FacePose{13, {Rigid(1, 1, 0.2f)}}, FacePose{13, {Rigid(1, 2, 0.4f)}},
          FacePose{13, {Rigid(1, 3, 0.6f)}}, scaled};
}

// Gives each test a two-bone model, the five poses and one cursor. The cursor persists between
// Evaluate calls, so a test can move through time; tests that switch sequences must clear it
// themselves.
class FaceDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Ok());
    model = rig.LoadModel(talv::fixtures::RigChain(2));
    ASSERT_NE(model, nullptr);
    faces = rig.Load<CFaceData>(talv::fixtures::WriteTod2(Poses()));
    ASSERT_NE(faces, nullptr);
    object.modelData = model;
    object.boneMatrices = bones.Bones();
  }
  void TearDown() override {
    // Runs after a failed SetUp as well, so either pointer may still be null. Every sequence must
    // be released by its own test, or the count below is not zero.
    for (CResource* r : std::vector<CResource*>{model, faces})
      if (r) ReleaseResourceRef(r);
    EXPECT_EQ(rig.Used(), 0u);
  }
  CFaceSequenceData* Sequence(const FaceSequence& s) { return rig.Load<CFaceSequenceData>(talv::fixtures::WritePac0(s)); }
  void Evaluate(const CFaceSequenceData* sequence, f32 time) {
    CFaceSequenceData::Evaluate(sequence, &state, bones.Bones(), GetObjectGroup(object), faces, time);
  }

  talv::testing::CRigHeap rig;
  CModelData* model = nullptr;
  CFaceData* faces = nullptr;
  CBoneArray bones{2};
  S_MODEL_OBJECT object;
  S_FACE_STATE state = {};
};

TEST_F(FaceDataTest, PoseSetLoads) {
  EXPECT_EQ(faces->GetPoseCount(), 5u);
  EXPECT_EQ(faces->GetPose(4)->Type(), kFaceRecordScaled);
  EXPECT_EQ(faces->GetPose(1)->recordCount, 1u);
  EXPECT_EQ(faces->GetPose(5), nullptr);
}

TEST_F(FaceDataTest, PoseSetRefusesBadFiles) {
  const std::vector<u8> good = talv::fixtures::WriteTod2(Poses());
  auto refused = [&](std::vector<u8> bytes) {
    CFaceData* f = rig.Load<CFaceData>(bytes);
    if (f) ReleaseResourceRef(f);
    return f == nullptr;
  };
  // Overwrites one 32-bit word of a valid file, so each refusal comes from that single change.
  auto with = [&](size_t at, u32 value) {
    std::vector<u8> b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // Reads just the low byte of each little-endian word, which is enough because this file is
  // small.
  const u32 start = good[12], end = good[8];
  EXPECT_TRUE(refused(with(0, 0x32444F55)));           // magic
  EXPECT_TRUE(refused(with(4, 0x30303030)));           // version
  EXPECT_TRUE(refused(with(8, start - 1)));            // end before start
  EXPECT_TRUE(refused(with(32, start - 1)));           // a pose before the data
  EXPECT_TRUE(refused(with(32, end)));                 // a pose head past it
  // Offsets count 16-byte units from the file's start, so 16 times the first one is the pose head
  // and 4 more is its record count.
  EXPECT_TRUE(refused(with(16 * good[32] + 4, 1000))); // records run past the data
  // 100,000 poses need at least 1,600,000 bytes of data, so this is refused before anything is
  // allocated.
  EXPECT_TRUE(refused(with(28, 100000)));              // more poses than the data holds
  EXPECT_TRUE(refused(std::vector<u8>(good.begin(), good.end() - 1)));  // short read
}

TEST_F(FaceDataTest, SequenceHeader) {
  FaceSequence s;
  s.length = 90;
  s.frameRate = 45;
  s.tracks[0] = {{1, 127, 9}, {2, 127, 10}};
  CFaceSequenceData* sequence = Sequence(s);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->GetFrameRate(), 30.0f) << "any rate but 60 plays at 30";
  // 90 frames at 30 per second are 3 seconds; the same 90 at 60 further down are 1.5.
  EXPECT_FLOAT_EQ(sequence->GetLength(), 3.0f);
  EXPECT_EQ(sequence->GetKeys(0)[0].duration, 0) << "the first key's duration is cleared";
  EXPECT_EQ(sequence->GetKeys(0)[1].duration, 10);
  ReleaseResourceRef(sequence);
  s.frameRate = 60;
  sequence = Sequence(s);
  EXPECT_FLOAT_EQ(sequence->GetLength(), 1.5f);
  ReleaseResourceRef(sequence);
}

TEST_F(FaceDataTest, SequencesWithFewKeysLoad) {
  for (u32 keys : {0u, 1u, 2u}) {
    FaceSequence s;
    s.tracks[1].assign(keys, FaceKey{1, 127, 5});
    const std::vector<u8> bytes = talv::fixtures::WritePac0(s);
    CFaceSequenceData* sequence = rig.Load<CFaceSequenceData>(bytes);
    ASSERT_NE(sequence, nullptr) << keys;
    EXPECT_EQ(sequence->GetKeyCount(1), keys);
    ReleaseResourceRef(sequence);
    // One byte less must fail for every key count; with no keys the missing byte belongs to the
    // header itself.
    EXPECT_EQ(rig.Load<CFaceSequenceData>(std::vector<u8>(bytes.begin(), bytes.end() - 1)), nullptr);
  }
}

TEST_F(FaceDataTest, WeightsBlendFromTheBase) {
  for (u8 weight : {127, 0, 64}) {
    FaceSequence s;
    s.tracks[0] = {{2, weight, 0}};
    CFaceSequenceData* sequence = Sequence(s);
    state = {};
    Evaluate(sequence, 0);
    // Weight 64 gives about 0.504, so bone 1 is expected at x = 1.008, turned by 0.202 radians.
    const f32 w = weight / 127.0f;
    ExpectMatrixNear(bones.Bones()[1], RigidMatrix(2 * w, 0.4f * w), 1e-4f);
    if (weight == 127) ExpectMatrixNear(bones.Bones()[1], RigidMatrix(2, 0.4f), 1e-6f);
    // A tolerance of zero: at weight 0 the result must be the base pose exactly, without rounding
    // from the blend.
    if (weight == 0) ExpectMatrixNear(bones.Bones()[1], RigidMatrix(0, 0), 0);
    ReleaseResourceRef(sequence);
  }
}

TEST_F(FaceDataTest, CursorMovesKeyByKey) {
  FaceSequence s;
  // The first duration is cleared on load, so the keys end at frames 0, 10, 20 and 30, not at 7,
  // 17, 27 and 37.
  s.tracks[0] = {{1, 127, 7}, {2, 127, 10}, {3, 127, 10}, {1, 127, 10}};
  CFaceSequenceData* sequence = Sequence(s);
  Evaluate(sequence, 0);
  EXPECT_EQ(state.key[0], 0);
  ExpectMatrixNear(bones.Bones()[1], RigidMatrix(1, 0.2f), 1e-4f);  // time 0: the first key alone

  Evaluate(sequence, 1.0f);  // frame 30: the last key's end
  EXPECT_EQ(state.key[0], 3);
  EXPECT_EQ(state.accumulated[0], 30u);
  // From key 3, ending at 30, one step back gives 20, which still covers frame 12; another would
  // give 10 and fall short.
  Evaluate(sequence, 0.4f);  // frame 12: back one key at a time to key 2
  EXPECT_EQ(state.key[0], 2);
  EXPECT_EQ(state.accumulated[0], 20u);
  // Halfway from key 1 (pose 2) to key 2 (pose 3).
  Evaluate(sequence, 15.0f / 30);
  EXPECT_EQ(state.key[0], 2);
  // Frame 15 is halfway through key 2, between x = 2 at 0.4 radians and x = 3 at 0.6.
  ExpectMatrixNear(bones.Bones()[1], RigidMatrix(2.5f, 0.5f), 1e-3f);
  // Frame 150 lies beyond the last end at 30, so key 3 is used without its predecessor; its pose 1
  // puts the bone at x = 1.
  Evaluate(sequence, 5.0f);  // past the end: the last key alone
  ExpectMatrixNear(bones.Bones()[1], RigidMatrix(1, 0.2f), 1e-4f);
  ReleaseResourceRef(sequence);
}

TEST_F(FaceDataTest, TracksNamingMissingOrMismatchedPosesAreSkipped) {
  FaceSequence s;
  s.tracks[0] = {{9, 127, 0}};  // no pose 9
  s.basePoses = {0, 0, 7};      // no base pose 7
  s.tracks[1] = {{4, 127, 0}};  // type 12 over a type-13 base
  s.tracks[2] = {{1, 127, 0}};
  CFaceSequenceData* sequence = Sequence(s);
  // A marker in an element that a composed matrix would overwrite, so it survives only if all
  // three tracks are skipped.
  bones.Bones()[1].m[3][3] = 42;
  Evaluate(sequence, 0);
  EXPECT_EQ(bones.Bones()[1].m[3][3], 42);
  ReleaseResourceRef(sequence);
}

TEST_F(FaceDataTest, ExpressiveObjectHoldsItsFace) {
  FaceSequence s;
  s.tracks[0] = {{1, 127, 0}, {2, 127, 10}};
  CFaceSequenceData* sequence = Sequence(s);
  {
    CExpressiveModelObject expressive;
    expressive.SetModelData(model, nullptr, nullptr, nullptr);
    expressive.boneMatrices = bones.Bones();
    expressive.SetFaceData(faces);
    expressive.SetFaceSequence(sequence);
    // One reference belongs to the test and one to the object.
    EXPECT_EQ(sequence->GetRefCount(), 2u);
    // Frame 30 is past the second key's end at 10, so the cursor must have moved to key 1.
    expressive.EvaluateFace(1.0f);
    EXPECT_EQ(expressive.state.key[0], 1);
    expressive.SetFaceSequence(nullptr);
    EXPECT_EQ(expressive.state.key[0], 0) << "a new sequence starts from its first keys";
    // Set once more so that the object still holds the sequence when it goes out of scope; the
    // counts below then show that the destructor released everything.
    expressive.SetFaceSequence(sequence);
  }
  EXPECT_EQ(sequence->GetRefCount(), 1u);
  EXPECT_EQ(faces->GetRefCount(), 1u);
  EXPECT_EQ(model->GetRefCount(), 1u);
  ReleaseResourceRef(sequence);
}

}  // namespace
