// Motion files: the A1G loader's gates, curve evaluation and bone sampling
// by track kind; the A2G loader's gates and checks, key decoding, frame
// times and the samplers.
#include "engine/scene/motion_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/fixtures/motion_file.h"
#include "tools/testing/failing_allocator.h"

namespace {

using namespace orgl;
using talv::fixtures::A1gConstant;
using talv::fixtures::A1gCurve;
using talv::fixtures::A1gFile;
using talv::fixtures::A1gTrack;
using talv::fixtures::A2gFile;
using talv::fixtures::A2gGroup;
using talv::fixtures::A2gKey;
using talv::fixtures::A2gTrack;

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(heap.Initialize(block.get(), kSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
  }
  void TearDown() override { EXPECT_EQ(heap.GetUsedSize(), 0u) << "motion memory left allocated"; }
  template <class M>
  M* Load(const std::vector<u8>& bytes) {
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return M::LoadFromStream(&stream, &heap);
  }

  static constexpr u64 kSize = 1u << 20;
  std::unique_ptr<u8[]> block{new u8[kSize]};
  CMemoryAllocator heap;
};

const S_MOTION_POSE kRest = {{2, 2, 2, 0}, {0, 0, 0, 1}, {5, 6, 7, 1}};

// A track of the kind whose every curve holds `value`.
A1gTrack Constant(u32 kind, f32 value, u32 bone = 0) {
  A1gTrack t;
  t.kind = kind;
  t.bone = bone;
  t.curves.assign(MotionCurveCount(kind), A1gConstant(value, 1.0f));
  return t;
}

TEST_F(MotionTest, A1gGates) {
  A1gFile file;
  file.sets = {{Constant(4, 0.5f)}};
  struct {
    const char* version;
    f32 duration;
    bool loads;
  } const rows[] = {{"5400", 1.0f, true},    {"2400", 1.0f, true},   {"1400", 1.0f, false},
                    {"6400", 1.0f, false},   {"5400", 1e-6f, false}, {"5400", 1.1920929e-5f, true},
                    {"5400", NAN, false}};
  for (const auto& row : rows) {
    std::copy_n(row.version, 5, file.version);
    file.duration = row.duration;
    CMotionData* m = Load<CMotionData>(WriteA1g(file));
    EXPECT_EQ(m != nullptr, row.loads) << row.version << " " << row.duration;
    if (m) {
      EXPECT_FLOAT_EQ(m->GetDuration(), row.duration - 1.1920929e-5f);
      ReleaseOwnedResource(m);
    }
  }
  file.duration = 1.0f;
  std::copy_n("5400", 5, file.version);
  std::vector<u8> bytes = WriteA1g(file);
  EXPECT_EQ(Load<CMotionData>(std::vector<u8>(bytes.begin(), bytes.end() - 1)), nullptr);  // short
  bytes[8] = 2;  // 32 bytes: less than the header
  bytes[9] = bytes[10] = bytes[11] = 0;
  EXPECT_EQ(Load<CMotionData>(bytes), nullptr);
}

TEST_F(MotionTest, A1gCurvesAndTracksStayInTheirKeys) {
  A1gCurve ramp;
  ramp.keys = {{0, 0, 1, 0}, {0, 0, 2, 1}, {0, 0, 0, 3}};  // u, 1 + 2u, 3
  ramp.ends = {1.0f, 2.0f, 2.0f};                           // the last piece has no length
  A1gTrack track;
  track.kind = 3;  // Euler rotation and translation
  track.curves = {ramp, ramp, A1gConstant(9, 2), ramp, A1gCurve{}, A1gConstant(4, 2)};
  A1gFile file;
  file.duration = 2.0f;
  file.sets = {{track, Constant(0, 0), Constant(8, 0.5f), Constant(101, 0)}, {Constant(102, 3)}};
  CMotionData* m = Load<CMotionData>(WriteA1g(file));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetTrackCount(0), 4u);
  EXPECT_EQ(m->GetTrackCount(7), 0u);  // outside the data
  S_MOTION_TRACK t;
  ASSERT_TRUE(m->GetTrack(0, 0, &t));
  EXPECT_FALSE(m->GetTrack(0, 4, &t));
  ASSERT_TRUE(m->GetTrack(0, 0, &t));
  struct {
    f32 time, value;
  } const samples[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 2.0f}, {m->GetDuration(), 3.0f - 2 * 1.1920929e-5f},
                       {5.0f, 3.0f}, {-1.0f, -1.0f}};
  for (const auto& s : samples) EXPECT_NEAR(EvaluateMotionCurve(t, 0, s.time), s.value, 1e-4f) << s.time;

  S_MOTION_POSE pose{};
  EXPECT_EQ(CMotionData::SampleBoneTrack(&pose, t, kRest, 0.5f), kRotationEuler);
  EXPECT_EQ(pose.scale.x, 2.0f);  // from the rest record
  EXPECT_NEAR(pose.rotation.x, 0.5f, 1e-6f);
  EXPECT_EQ(pose.rotation.z, 9.0f);
  EXPECT_EQ(pose.translation.y, 0.0f);  // a curve without keys
  EXPECT_EQ(pose.translation.z, 4.0f);

  ASSERT_TRUE(m->GetTrack(0, 1, &t));
  EXPECT_EQ(CMotionData::SampleBoneTrack(&pose, t, kRest, 0.5f), kRotationQuaternion);
  EXPECT_EQ(std::memcmp(&pose, &kRest, sizeof pose), 0);  // kind 0: the rest pose
  ASSERT_TRUE(m->GetTrack(0, 2, &t));
  EXPECT_EQ(CMotionData::SampleBoneTrack(&pose, t, kRest, 0.5f), kRotationQuaternion);
  EXPECT_FLOAT_EQ(pose.rotation.w, 0.5f);  // normalised
  EXPECT_FLOAT_EQ(pose.scale.y, 0.5f);
  EXPECT_EQ(pose.translation.x, 5.0f);
  ASSERT_TRUE(m->GetTrack(0, 3, &t));
  pose = kRest;
  EXPECT_EQ(CMotionData::SampleBoneTrack(&pose, t, S_MOTION_POSE{}, 0.5f), kRotationQuaternion);
  EXPECT_EQ(pose.scale.x, 2.0f);  // a transform track samples nothing here

  S_FLOAT_VECTOR4 a{}, b{};
  f32 c = 0, d = 0, e = 0;
  EXPECT_TRUE(m->SampleTransform(1, &a, &b, &c, &d, &e, 0, 0.5f));
  EXPECT_EQ(a.x, 3.0f);
  EXPECT_EQ(e, 3.0f);
  EXPECT_FALSE(m->SampleTransform(0, &a, &b, &c, &d, &e, 0, 0.5f));
  ReleaseOwnedResource(m);
}

TEST_F(MotionTest, A1gTracksOutsideTheDataAreRefused) {
  A1gFile file;
  file.sets = {{Constant(6, 1)}};
  const std::vector<u8> good = WriteA1g(file);
  // Set offset, track offset, a key count and a data offset beyond the end.
  const u32 set = good[32] | good[33] << 8;
  const size_t track = set * 16 + 16;
  for (size_t at : {size_t{32}, size_t(set * 16 + 8), track + 4, track + 8}) {
    std::vector<u8> bad = good;
    bad[at + 2] = 0x7F;
    CMotionData* m = Load<CMotionData>(bad);
    ASSERT_NE(m, nullptr);
    S_MOTION_TRACK t;
    EXPECT_FALSE(m->GetTrack(0, 0, &t)) << at;
    ReleaseOwnedResource(m);
  }
}

A2gKey Key(std::array<f32, 3> c0, std::array<f32, 3> c1 = {}) {
  A2gKey k;
  k.c[0] = c0;
  k.c[1] = c1;
  return k;
}

TEST_F(MotionTest, A2gKeysDecodeWithTheirExponent) {
  u8 key[32] = {};
  auto put = [&](u32 word, u64 v) {
    for (u32 i = 0; i < 8; ++i) key[8 * word + i] = u8(v >> (8 * i));
  };
  put(0, u64{15} << 60 | u64{1} << 40 | u64{0xFFFFF} << 20 | u64{0x80000});  // 1, -1, -524288
  f32 out[3];
  CMotionData2::DecodeKey(out, key, 0, 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
  EXPECT_EQ(out[2], -524288.0f);
  put(0, u64{1} << 40);  // e = 0: 2^-15
  put(1, u64{14} << 60 | u64{4} << 40);
  CMotionData2::DecodeKey(out, key, 1, 4);  // s = 1/4
  EXPECT_FLOAT_EQ(out[0], 1.0f / 32768 + 2.0f / 4);
  CMotionData2::DecodeKey(out, key, 5, 0);  // an empty segment: s = 0
  EXPECT_FLOAT_EQ(out[0], 1.0f / 32768);
  // The writer's packing comes back within its precision.
  for (const std::array<f32, 3>& v : {std::array<f32, 3>{1, -1, 0}, {0.001f, 2.5f, -3000.0f}, {400000, 0, -1}}) {
    std::memset(key, 0, sizeof key);
    put(0, talv::fixtures::PackA2gWord(v));
    CMotionData2::DecodeKey(out, key, 0, 1);
    // One step of the shared exponent: the largest component over 2^19.
    const f32 step = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])}) / 524288.0f;
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(out[i], v[i], step) << v[i];
  }
}

// Counts what is asked of it.
class CCountingAllocator final : public talv::testing::CFailingAllocator {
 public:
  using CFailingAllocator::CFailingAllocator;
  void* AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) override {
    ++allocations;
    return CFailingAllocator::AllocAligned(size, alignment, info);
  }
  int allocations = 0;
};

TEST_F(MotionTest, A2gGatesAndTrackChecks) {
  A2gFile file;
  A2gGroup rotation{0, {0, 10}, {Key({0, 0, 0}), Key({0, 0, 1})}};
  file.tracks = {{3, {rotation}}};
  for (const char* version : {"0100", "0200", "0300", "0400"}) {
    std::copy_n(version, 5, file.version);
    CMotionData2* m = Load<CMotionData2>(WriteA2g(file));
    ASSERT_NE(m, nullptr) << version;
    EXPECT_EQ(m->GetTrackCount(), 1u);
    ReleaseOwnedResource(m);
  }
  std::copy_n("0500", 5, file.version);
  EXPECT_EQ(Load<CMotionData2>(WriteA2g(file)), nullptr);
  std::copy_n("0400", 5, file.version);

  // "0200": the packed word is the track count alone.
  std::copy_n("0200", 5, file.version);
  file.tracks.assign(5, {7, {rotation}});
  CMotionData2* m = Load<CMotionData2>(WriteA2g(file));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetTrackCount(), 5u);
  EXPECT_EQ(m->GetBoneIdKind(), 0u);
  ReleaseOwnedResource(m);
  std::copy_n("0400", 5, file.version);

  // Group counts of 0 and 4, keys beyond the key block, a group beyond its block.
  const std::vector<u8> good = WriteA2g(file);
  const size_t tracks = 32, groups = tracks + 4 * 5;
  auto refused = [&](size_t at, u8 value) {
    std::vector<u8> bad = good;
    bad[at] = value;
    return Load<CMotionData2>(bad) == nullptr;
  };
  EXPECT_TRUE(refused(tracks, 0x10 | 0));
  EXPECT_TRUE(refused(tracks, 0x10 | 4));
  EXPECT_TRUE(refused(groups + 4, 200));       // first key index
  EXPECT_TRUE(refused(tracks + 2, 0x40));      // group offset
  EXPECT_TRUE(refused(groups, 7));             // no such group type
  EXPECT_EQ(Load<CMotionData2>(std::vector<u8>(good.begin(), good.end() - 1)), nullptr);

  // A key count past the file's bytes is refused before allocating, when
  // the caller says how many bytes there are.
  std::vector<u8> huge = good;
  const u32 keys = 0x7F800000u;
  std::memcpy(huge.data() + 8 + 16, &keys, 4);
  CByteArrayInputStream stream;
  stream.Open(huge.data(), 0, huge.size());
  CCountingAllocator tracking(&heap);
  EXPECT_EQ(CMotionData2::LoadFromStream(&stream, &tracking, huge.size()), nullptr);
  EXPECT_EQ(tracking.allocations, 0);
  stream.Open(good.data(), 0, good.size());
  CMotionData2* exact = CMotionData2::LoadFromStream(&stream, &heap, good.size());
  ASSERT_NE(exact, nullptr);
  ReleaseOwnedResource(exact);
}

TEST_F(MotionTest, A2gTimesAndTracks) {
  A2gFile file;
  file.keyRate = 10.0f;
  file.frameCount = 20;
  file.boneIdKind = 0;
  // A translation that moves from (0, 0, 0) by (10, 0, 0) a segment: 0-10 and 10-20.
  A2gGroup move{1, {0, 10}, {Key({0, 0, 0}, {10, 0, 0}), Key({10, 0, 0}, {10, 0, 0})}};
  file.tracks = {{0, {move}}, {1, {move}}, {9, {move}}, {2, {move}}};
  CMotionData2* m = Load<CMotionData2>(WriteA2g(file));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FrameTime(0.5f), 5u << 16);
  EXPECT_EQ(m->FrameTime(100.0f), 20u << 16);  // past the end: the frame count
  EXPECT_EQ(m->FrameTime(-1.0f), 0u);
  EXPECT_EQ(m->FrameTime(NAN), 0u);
  EXPECT_EQ(m->CountTracks(5), 2u);  // cut at the first id at or above 5
  EXPECT_EQ(m->CountTracks(10), 4u);
  // Kind 0: local indices below the local bone count.
  struct {
    S_MODEL_SKELETON head{0, 10, 2, 0, 5, nullptr};
    u16 map[2] = {3, 0xFFFF};
  } skeleton;
  u32 bone = 0;
  EXPECT_TRUE(m->ResolveTrackBone(1, skeleton.head, &bone));
  EXPECT_EQ(bone, 1u);
  EXPECT_FALSE(m->ResolveTrackBone(2, skeleton.head, &bone));  // id 9
  // Other kinds: ids through the map; the root entry and ids past the map.
  file.boneIdKind = 1;
  CMotionData2* mapped = Load<CMotionData2>(WriteA2g(file));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->CountTracks(5), 4u);
  EXPECT_TRUE(mapped->ResolveTrackBone(0, skeleton.head, &bone));
  EXPECT_EQ(bone, 3u);
  EXPECT_TRUE(mapped->ResolveTrackBone(1, skeleton.head, &bone));
  EXPECT_EQ(bone, kMotionRootBone);
  EXPECT_FALSE(mapped->ResolveTrackBone(3, skeleton.head, &bone));  // id 2: not in the map
  ReleaseOwnedResource(mapped);

  S_MOTION_POSE pose = kRest;
  m->SamplePoseWithRest(&pose, 0, m->FrameTime(1.5f), kRest);
  EXPECT_FLOAT_EQ(pose.translation.x, 15.0f);
  EXPECT_EQ(pose.translation.w, 1.0f);
  EXPECT_EQ(pose.rotation.w, kRest.rotation.w);  // no rotation group: the rest
  EXPECT_EQ(pose.scale.x, kRest.scale.x);
  m->SamplePoseWithRest(&pose, 0, m->FrameTime(2.0f), kRest);
  EXPECT_FLOAT_EQ(pose.translation.x, 20.0f);  // the last segment ends at the frame count
  pose.translation = {0, 0, 0, 1};
  m->SampleBlendPoseWithRest(&pose, 0, m->FrameTime(1.0f), kRest, 0.25f);
  EXPECT_FLOAT_EQ(pose.translation.x, 2.5f);
  S_FLOAT_MATRIX44 matrix;
  m->SampleMatrix(&matrix, 0, m->FrameTime(1.0f), kRest);
  EXPECT_FLOAT_EQ(matrix.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(matrix.m[0][0], 2.0f);  // the rest scale
  ReleaseOwnedResource(m);
}

TEST_F(MotionTest, A2gRotationsAsQuaternionsAndVectors) {
  A2gFile file;
  file.frameCount = 10;
  const f32 half = 1.5707964f;
  A2gGroup turn{0, {0}, {Key({0, 0, half})}};  // a quarter turn about z
  A2gGroup grow{2, {0}, {Key({3, 3, 3})}};
  file.tracks = {{0, {turn, grow}}, {1, {grow}}};
  CMotionData2* m = Load<CMotionData2>(WriteA2g(file));
  ASSERT_NE(m, nullptr);
  S_MOTION_POSE pose = kRest;
  m->SamplePoseWithRest(&pose, 0, 0, kRest);
  EXPECT_NEAR(pose.rotation.z, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(pose.rotation.w, std::sqrt(0.5f), 1e-4f);
  EXPECT_EQ(pose.scale.x, 3.0f);
  EXPECT_EQ(pose.translation.x, kRest.translation.x);
  m->SampleLogPoseWithRest(&pose, 0, 0, kRest);
  EXPECT_NEAR(pose.rotation.z, half, 1e-4f);
  EXPECT_EQ(pose.rotation.w, 0.0f);
  m->SampleLogPoseWithRest(&pose, 1, 0, kRest);
  EXPECT_EQ(pose.rotation.z, 0.0f);  // the rest quaternion as a vector
  pose.rotation = {0, 0, 0, 0};
  m->SampleBlendLogPose(&pose, 0, 0, kRest, 1.0f);
  EXPECT_NEAR(pose.rotation.z, half, 1e-3f);
  // Without a rest record a missing rotation writes 1.0 into x, y, z.
  m->SamplePose(&pose, 1, 0);
  EXPECT_EQ(pose.rotation.x, 1.0f);
  EXPECT_EQ(pose.scale.z, 3.0f);

  S_FLOAT_QUATERNION q;
  const S_FLOAT_VECTOR4 small = {1e-7f, 0, 0, 0};
  RotationVectorToQuat(&q, &small);
  EXPECT_FLOAT_EQ(q.x, 0.5e-7f);
  S_FLOAT_VECTOR4 back;
  const S_FLOAT_QUATERNION unit = {0, 0, 0, 1};
  QuatToRotationVector(&back, &unit);
  EXPECT_EQ(back.x, 0.0f);
  S_FLOAT_MATRIX44 r;
  RotationVectorToMatrix(&r, &small);
  EXPECT_EQ(r.m[0][0], 1.0f);
  ReleaseOwnedResource(m);
}

}  // namespace
