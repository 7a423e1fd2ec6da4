// Skeleton and parameter-block bytes from outside: the block is accepted
// only at a size the private copy holds, the skeleton only when it fits a
// mask that reaches the secondary joints; an accepted pair gathers every
// joint and scatters joints 62-87 back without touching any other joint or
// the block's bytes.
//
// Input: byte 0 the joint count (at most what follows holds, and 160), then
// that many 48-byte joint records, then the block's bytes (any length).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "game/rig/rig_joints.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const size_t available = (size - 1) / sizeof(JointPoseRecord);
  const u32 jointCount = static_cast<u32>(std::min<size_t>({size_t{data[0]}, available, size_t{160}}));
  const u8* blockBytes = data + 1 + jointCount * sizeof(JointPoseRecord);
  const u32 blockSize = static_cast<u32>(size - 1 - jointCount * sizeof(JointPoseRecord));

  rig_test::CRigTestHeap heap(u64{64} << 10);
  CRigParamResource* block = CRigParamResource::Create(blockBytes, blockSize, heap.Get());
  Require((block != nullptr) == (blockSize >= kRigParamMinSize && blockSize <= kRigParamMaxSize));

  std::vector<JointPoseRecord> joints(jointCount);
  if (jointCount) std::memcpy(joints.data(), data + 1, jointCount * sizeof(JointPoseRecord));
  const std::vector<JointPoseRecord> before = joints;
  RigModelSet set;
  const bool attached = AttachSupportJointRig(&set, GatherScatter, kMaskLength, block, joints.data(), jointCount);
  Require(attached == (block && RigSkeletonFits(joints.data(), jointCount, kMaskLength)));
  if (attached) {
    g_jointCount = jointCount;
    RunSupportJointRig(set.evaluator, *set.block, joints.data());
    for (u32 j = 0; j < jointCount; ++j) {
      if (j >= kRigFirstSecondaryJoint && j < kMaskLength) continue;
      Require(std::memcmp(&joints[j], &before[j], sizeof(JointPoseRecord)) == 0);
    }
    Require(std::memcmp(block->GetData(), blockBytes, blockSize) == 0);
    DetachSupportJointRig(&set);
  }
  if (block) orgl::ReleaseOwnedResource(block);
  Require(heap.Get()->GetUsedSize() == 0);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  const u32 shapes[][2] = {{120, 4368}, {133, 5120}, {118, 4367}, {90, 4400}, {60, 4368}};
  for (const auto& [joints, blockSize] : shapes) {
    std::vector<u8> seed = {static_cast<u8>(joints)};
    const std::vector<u8> skeleton = talv::fixtures::BuildRigSkeleton(joints, joints);
    const std::vector<u8> block = talv::fixtures::BuildRigParamBlock(blockSize, blockSize);
    seed.insert(seed.end(), skeleton.begin(), skeleton.end());
    seed.insert(seed.end(), block.begin(), block.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
