// Evaluations on several threads, each over its own arena, skeleton and
// block copy, give what one thread alone gives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "game/rig/rig_network.h"
#include "game/rig/rig_test_support.h"

namespace rig_network_mt_test {

struct alignas(16) BlockCopy {
  f32 floats[kRigBlockCopySize / 4];
};

// Joints 62-87 after `rounds` evaluations of `entry` from the posed skeleton.
std::vector<JointPoseRecord> Evaluate(i32 entry, u32 seed, int rounds) {
  // 118 joints is the mask length of the four entries tested, so the skeleton is as short as they
  // allow.
  const std::vector<u8> bytes =
      talv::fixtures::PoseRigSkeleton(talv::fixtures::BuildRigSkeleton(118, seed), seed);
  std::vector<JointPoseRecord> joints(118);
  std::memcpy(joints.data(), bytes.data(), bytes.size());
  const std::vector<u8> block = talv::fixtures::BuildPlausibleRigBlock(seed);
  auto copy = std::make_unique<BlockCopy>();
  auto scratch = std::make_unique<rig_test::RigScratchBuffer>();
  for (int r = 0; r < rounds; ++r) {
    // An evaluation writes its staging matrices into the copy, so each round starts from a fresh
    // block. The skeleton is not reset and carries over to the next round.
    std::memcpy(copy->floats, block.data(), block.size());
    GetSupportJointRig(entry)(joints.data(), scratch->bytes, kRigScratchSize, copy->floats);
  }
  return joints;
}

TEST(RigNetworkThreads, EvaluationsOnOwnArenasAgree) {
  constexpr int kThreads = 4;
  // Entries 2 and 27 use the kNode variant, 5 and 29 kAlt, so both run side by side.
  const i32 entries[kThreads] = {2, 5, 27, 29};
  std::vector<std::vector<JointPoseRecord>> alone(kThreads), together(kThreads);
  for (int t = 0; t < kThreads; ++t) alone[t] = Evaluate(entries[t], 30 + t, 20);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The threads wait for each other here so that the evaluations overlap; otherwise the first
      // could finish before the last starts.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      together[t] = Evaluate(entries[t], 30 + t, 20);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(std::memcmp(alone[t].data(), together[t].data(), 118 * sizeof(JointPoseRecord)), 0) << entries[t];
}

}  // namespace rig_network_mt_test
