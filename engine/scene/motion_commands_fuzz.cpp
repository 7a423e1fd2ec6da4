// Motions from the archives through the motion commands: any "_A1G" or
// "_A2G" bytes are refused or run through commands 1-5, 19-24 and 28-29 on
// a fixture skeleton (a map with unmapped entries, masks as long as the map)
// without reading or writing outside the motion, the masks, the matrices or
// the pose buffer. Input: one byte (even A1G, odd A2G), then the file.
#include <cmath>
#include <vector>

#include "engine/scene/model_object_test_support.h"
#include "engine/scene/motion_blend.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

constexpr u32 kBones = 5;

struct MotionRig {
  MotionRig() {
    talv::fixtures::RigSpec spec = talv::fixtures::RigChain(kBones + 1);
    spec.mapA = {0, 1, 0xFFFF, 2, 3, 4, 5};
    spec.mapB = {static_cast<u16>(kBones - 1), 0};  // one root run; one bone outside the local ones
    spec.skeletonWord = 1;  // scaled records, one root
    model = rig.LoadModel(spec);  // the map's 5 names a bone that has no matrix
  }
  talv::testing::CRigHeap rig;
  orgl::CModelData* model = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  static MotionRig fixture;
  if (!fixture.model) __builtin_trap();
  CMemoryAllocator& heap = talv::FuzzHeap();
  if (size < 1) return 0;
  CByteArrayInputStream stream;
  stream.Open(data + 1, 0, size - 1);
  talv::testing::CBoneArray bones(kBones);
  S_MODEL_OBJECT object;
  object.modelData = fixture.model;
  object.boneMatrices = bones.Bones();
  std::vector<S_MOTION_POSE> poses(kBones);
  S_POSE_CONTEXT pose;
  SetPair(&pose, &object, poses.data(), kBones);
  ResetToBindPose(pose);
  const u32 mapLength = GetObjectSkeleton(object)->mapCountA;
  std::vector<u8> mask(mapLength);
  for (u32 i = 0; i < mapLength; ++i) mask[i] = static_cast<u8>(i % 4);
  const f32 times[] = {-1.0f, 0.0f, 0.4f, 1e30f, NAN};
  if (data[0] % 2 == 0) {
    if (CMotionData* m = CMotionData::LoadFromStream(&stream, &heap)) {
      for (f32 t : times)
        for (u32 set = 0; set < 3; ++set) {
          BlendMotionsMasked(&object, m, m, mask.data(), t, 0.3f, 0.5f, set, set + 1);
          BlendMotions(&object, m, m, t, 0.3f, 0.5f, set, 0);
          SampleMotion(&object, m, t, set);
          PoseBlendMotionMasked(pose, m, mask.data(), t, 0.5f, set);
          PoseBlendMotion(pose, m, t, 0.25f, set);
          PoseSetMotion(pose, m, t, set);
        }
      SetBonePoses(pose);
      ReleaseOwnedResource(m);
    }
  } else if (CMotionData2* m = CMotionData2::LoadFromStream(&stream, &heap)) {
    for (f32 t : times) {
      BlendMotions2(&object, m, m, t, 0.1f, 0.5f);
      SampleMotion2(&object, m, t);
      PoseBlendMotion2Masked(pose, m, mask.data(), t, 0.5f);
      PoseBlendMotion2(pose, m, t, 0.5f);
      PoseSetMotion2(pose, m, t);
      SetBonePoses(pose);
      ResetToBindLogPose(pose);
      LogPoseBlendMotion2(pose, m, t, 0.5f);
      LogPoseSetMotion2(pose, m, t);
      SetBoneLogPoses(pose);
    }
    ReleaseOwnedResource(m);
  }
  ApplyPose(&object, nullptr);
  volatile f32 sink = bones.Bones()[kBones - 1].m[3][0];
  (void)sink;
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  A1gFile a1g;
  std::vector<A1gTrack> set;
  for (u32 kind : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 101u}) {
    A1gTrack t;
    t.kind = kind;
    t.bone = kind % 9;
    t.curves.assign(orgl::MotionCurveCount(kind), A1gConstant(0.5f, 1.0f));
    set.push_back(t);
  }
  a1g.sets = {set, set};
  A1gFile euler = a1g;
  euler.flags = 0x10;
  A2gFile a2g;
  A2gGroup rotation{0, {0, 10}, {A2gKey{}, A2gKey{}}}, translation{1, {0}, {A2gKey{}}}, scale{2, {0}, {A2gKey{}}};
  rotation.keys[1].c[0] = {0.5f, 0, 0};
  a2g.tracks = {{0, {rotation, translation, scale}}, {1, {translation}}, {4, {rotation, scale}}, {9, {rotation}}};
  A2gFile mapped = a2g;
  mapped.boneIdKind = 1;
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& [kind, bytes] : {std::pair<u8, std::vector<u8>>{0, WriteA1g(a1g)}, {0, WriteA1g(euler)},
                                    {1, WriteA2g(a2g)}, {1, WriteA2g(mapped)}}) {
    std::vector<u8> seed = {kind};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
