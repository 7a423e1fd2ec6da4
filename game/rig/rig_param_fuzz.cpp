// Skeleton and parameter-block bytes from outside: the block is copied
// whole and run only at a size the evaluators read and the private copy
// holds; with a skeleton that fits a mask
// reaching the secondary joints (the evaluators walk the mask's joints and
// check nothing), an accepted block gathers every joint and scatters joints 62-87 back without
// touching any other joint or the block's bytes. The evaluator of a chosen
// entry 0-70 then runs on the pair when the skeleton fits its mask: it
// writes joints 62-87 only, and finite values whenever the skeleton and the
// block are plausible.
//
// Input: byte 0 the joint count (at most what follows holds, and 160), byte
// 1 the entry (byte mod 71), then that many 48-byte joint records, then
// the block's bytes (any length).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <cmath>

#include "game/rig/rig_joints.h"
#include "game/rig/rig_network.h"
#include "game/rig/rig_param.h"
#include "game/rig/rig_test_support.h"
#include "tools/fixtures/rig_data.h"
#include "tools/testing/fuzz.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

constexpr u32 kMaskLength = kRigFirstSecondaryJoint + kRigSecondaryJointCount;
u32 g_jointCount = 0;

// Gathers every joint and scatters the secondary ones, as an evaluator's
// frame does around its network; a full arena ends it before the scatter.
void GatherScatter(JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* block) {
  RigBeginScratch(scratch, scratchSize);
  auto* gathered = static_cast<orgl::S_FLOAT_VECTOR4*>(RigAllocScratch(nullptr, u64{g_jointCount} * 64));
  if (!gathered) return;
  if (!RigGatherJoints(static_cast<i32>(g_jointCount), gathered, 0, joints, 0, nullptr)) return;
  std::memcpy(block, gathered, 64);  // the network writes its block copy
  (void)RigScatterJoints(kRigSecondaryJointCount, joints, kRigFirstSecondaryJoint, gathered,
                         4 * kRigFirstSecondaryJoint, nullptr);
}

// At least `maskLength` joints, each parent -1 or below its child: what the
// gather and scatter may walk.
bool Fits(const std::vector<JointPoseRecord>& joints, u32 maskLength) {
  if (joints.size() < maskLength) return false;
  for (size_t j = 0; j < joints.size(); ++j)
    if (joints[j].parent < -1 || joints[j].parent >= static_cast<i32>(j)) return false;
  return true;
}

bool Within(f32 v, f32 low, f32 high) { return v >= low && v <= high; }  // false for NaN

// Scales near 1, unit rotations and bounded translations: chains of any
// depth stay far from overflow.
bool PlausibleSkeleton(const std::vector<JointPoseRecord>& joints) {
  for (const JointPoseRecord& j : joints) {
    for (f32 s : j.scale)
      if (!Within(s, 0.8f, 1.25f)) return false;
    const orgl::S_FLOAT_QUATERNION& q = j.rotation;
    if (!Within(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 0.9f, 1.1f)) return false;
    for (f32 t : {j.translation.x, j.translation.y, j.translation.z, j.translation.w})
      if (!Within(t, -16.0f, 16.0f)) return false;
  }
  return true;
}

bool PlausibleBlock(const u8* bytes) {
  for (u32 i = 0; i < kRigParamFloatCount; ++i) {
    f32 v;
    std::memcpy(&v, bytes + 4 * i, 4);
    if (!Within(v, -8.0f, 8.0f)) return false;
  }
  return true;
}

bool FiniteJoint(const JointPoseRecord& j) {
  const f32 values[11] = {j.scale[0], j.scale[1], j.scale[2], j.rotation.x, j.rotation.y, j.rotation.z,
                          j.rotation.w, j.translation.x, j.translation.y, j.translation.z, j.translation.w};
  for (f32 v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The chosen entry's evaluator over the pair, as the character update
// calls it.
void RunEntry(i32 entry, const std::vector<JointPoseRecord>& skeleton, const CRigParamResource& block) {
  std::vector<JointPoseRecord> joints = skeleton;
  const u32 jointCount = static_cast<u32>(joints.size());
  if (!block.FitsEvaluators() || !Fits(joints, RigEvaluatorTable[entry].jointCount)) return;
  RunSupportJointRig(GetSupportJointRig(entry), block, joints.data());
  const bool plausible = PlausibleSkeleton(skeleton) && PlausibleBlock(block.GetData());
  for (u32 j = 0; j < jointCount; ++j) {
    if (j >= kRigFirstSecondaryJoint && j < kMaskLength) {
      if (plausible) Require(FiniteJoint(joints[j]));
      continue;
    }
    Require(std::memcmp(&joints[j], &skeleton[j], sizeof(JointPoseRecord)) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const size_t available = (size - 2) / sizeof(JointPoseRecord);
  const u32 jointCount = static_cast<u32>(std::min<size_t>({size_t{data[0]}, available, size_t{160}}));
  const i32 entry = data[1] % static_cast<i32>(kRigEvaluatorCount);
  const u8* blockBytes = data + 2 + jointCount * sizeof(JointPoseRecord);
  const u32 blockSize = static_cast<u32>(size - 2 - jointCount * sizeof(JointPoseRecord));

  rig_test::CRigTestHeap heap(u64{64} << 10);
  CRigParamResource* block = CRigParamResource::Create(blockBytes, blockSize, heap.Get());
  // Only a block past what the evaluators take may outgrow the test heap.
  Require(block || blockSize > kRigParamMaxSize);
  if (!block) return 0;
  Require(block->FitsEvaluators() == (blockSize >= kRigParamMinSize && blockSize <= kRigParamMaxSize));

  std::vector<JointPoseRecord> joints(jointCount);
  if (jointCount) std::memcpy(joints.data(), data + 2, jointCount * sizeof(JointPoseRecord));
  const std::vector<JointPoseRecord> before = joints;
  if (block->FitsEvaluators() && Fits(joints, kMaskLength)) {
    g_jointCount = jointCount;
    RunSupportJointRig(GatherScatter, *block, joints.data());
    for (u32 j = 0; j < jointCount; ++j) {
      if (j >= kRigFirstSecondaryJoint && j < kMaskLength) continue;
      Require(std::memcmp(&joints[j], &before[j], sizeof(JointPoseRecord)) == 0);
    }
    Require(std::memcmp(block->GetData(), blockBytes, blockSize) == 0);
  }
  RunEntry(entry, before, *block);
  Require(std::memcmp(block->GetData(), blockBytes, blockSize) == 0);
  orgl::ReleaseOwnedResource(block);
  Require(heap.Get()->GetUsedSize() == 0);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // (joints, entry byte, block size, plausible pose and block)
  struct Shape {
    u32 joints, entry, blockSize;
    bool plausible;
  };
  const Shape shapes[] = {{120, 0, 4368, false}, {133, 5, 5120, false}, {118, 3, 4367, false}, {90, 7, 4400, false},
                          {60, 1, 4368, false},  {118, 0, 4368, true},  {133, 5, 4368, true},  {122, 51, 4368, true},
                          {126, 63, 4368, true}, {118, 66, 4368, true}, {120, 1, 4368, true}};
  for (const Shape& shape : shapes) {
    std::vector<u8> seed = {static_cast<u8>(shape.joints), static_cast<u8>(shape.entry)};
    std::vector<u8> skeleton = talv::fixtures::BuildRigSkeleton(shape.joints, shape.joints);
    std::vector<u8> block = talv::fixtures::BuildRigParamBlock(shape.blockSize, shape.blockSize);
    if (shape.plausible) {
      skeleton = talv::fixtures::PoseRigSkeleton(std::move(skeleton), shape.joints);
      block = talv::fixtures::BuildPlausibleRigBlock(shape.entry);
    }
    seed.insert(seed.end(), skeleton.begin(), skeleton.end());
    seed.insert(seed.end(), block.begin(), block.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
