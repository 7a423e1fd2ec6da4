// The second share's evaluators on several threads at once, each thread
// with its own arena, skeleton and block copy, give what one thread alone
// gives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "game/rig/rig_network2.h"
#include "game/rig/rig_test_support.h"

namespace rig_network2_mt_test {

constexpr u32 kJoints = 126;

struct alignas(16) BlockCopy {
  f32 floats[kRigBlockCopySize / 4];
};

// The skeleton after `rounds` evaluations cycling through `entries`, the
// block copied afresh before each.
std::vector<JointPoseRecord> Evaluate(const std::vector<i32>& entries, u32 seed, int rounds) {
  const std::vector<u8> bytes =
      talv::fixtures::PoseRigSkeleton(talv::fixtures::BuildRigSkeleton(kJoints, seed), seed);
  std::vector<JointPoseRecord> joints(kJoints);
  std::memcpy(joints.data(), bytes.data(), bytes.size());
  const std::vector<u8> block = talv::fixtures::BuildPlausibleRigBlock(seed);
  auto copy = std::make_unique<BlockCopy>();
  auto scratch = std::make_unique<rig_test::RigScratchBuffer>();
  for (int r = 0; r < rounds; ++r) {
    std::memcpy(copy->floats, block.data(), block.size());
    GetSupportJointRig(entries[r % entries.size()])(joints.data(), scratch->bytes, kRigScratchSize, copy->floats);
  }
  return joints;
}

TEST(RigSecondShareThreads, EvaluationsOnOwnArenasAgree) {
  // Every entry of the share, two per thread.
  const std::vector<std::vector<i32>> entries = {{0, 1}, {63, 64}, {65, 66}, {67, 68}, {69, 70}};
  const int threads = static_cast<int>(entries.size());
  std::vector<std::vector<JointPoseRecord>> alone(threads), together(threads);
  for (int t = 0; t < threads; ++t) alone[t] = Evaluate(entries[t], 70 + t, 12);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      together[t] = Evaluate(entries[t], 70 + t, 12);
    });
  }
  for (std::thread& t : pool) t.join();
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(std::memcmp(alone[t].data(), together[t].data(), kJoints * sizeof(JointPoseRecord)), 0) << t;
}

}  // namespace rig_network2_mt_test
