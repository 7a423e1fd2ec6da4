// A character's support-joint rig step reads its own pose and a shared,
// read-only parameter block: the same characters stepped in any order, on
// one thread or on three, end with the same joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_frame_steps.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/rig/rig_frame.h"
#include "game/rig/rig_param.h"
#include "tools/fixtures/rig_data.h"

namespace character_frame_steps_mt_test {
namespace {

constexpr u32 kCharacters = 6;
constexpr u32 kFrames = 3;
constexpr i32 kEntry = 2;

// The characters share nothing that is written: each has its own model set, buffer record and pose
// array. The parameter block is the one object all six read.
class CharacterRigSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pose length comes from the evaluator's own table entry, so the arrays cover its whole
    // mask and the step does not turn the characters away.
    m_joints = RigEvaluatorTable[kEntry].jointCount;
    ASSERT_GE(m_joints, kRigFirstSecondaryJoint + kRigSecondaryJointCount);
    const std::vector<u8> bytes = talv::fixtures::BuildPlausibleRigBlock(7);
    // One block for every character, as a model's characters share theirs.
    m_block = CRigParamResource::Create(bytes.data(), static_cast<u32>(bytes.size()), m_heap.Get());
    ASSERT_NE(m_block, nullptr);
    for (u32 i = 0; i < kCharacters; ++i) {
      // The seed 20 + i gives each character another skeleton, so a joint written to the wrong
      // character would show in the comparison.
      const std::vector<u8> skeleton =
          talv::fixtures::PoseRigSkeleton(talv::fixtures::BuildRigSkeleton(m_joints, 20 + i), 20 + i);
      m_start[i].resize(m_joints);
      std::memcpy(m_start[i].data(), skeleton.data(), m_joints * sizeof(PoseJoint));
      ASSERT_EQ(m_sets[i].SetRig(GetSupportJointRig(kEntry), m_block), 1u);
      m_sets[i].poseView.jointCount = m_joints;
      m_characters[i].m_bodyVisual.modelSet = &m_sets[i];
      m_characters[i].m_stateA |= kCharaStateAActive;
    }
  }
  void TearDown() override {
    // The sets let go of the rig before the fixture drops its own reference to the block they
    // share.
    for (CCharaModelSet& set : m_sets) set.ReleaseRig();
    if (m_block) orgl::ReleaseResourceRef(m_block);
  }

  // Joints 62-87 of every character after each frame, the characters
  // stepped in `order`, character n of the order on thread n mod `threads`.
  std::vector<PoseJoint> Run(const std::vector<u32>& order, u32 threads) {
    // Each run starts from a fresh copy of the saved poses. Otherwise the second run would
    // continue from the first one's joints and could not be compared with it.
    for (u32 i = 0; i < kCharacters; ++i) {
      m_poses[i] = m_start[i];
      m_records[i] = {nullptr, m_poses[i].data(), m_poses[i].data(), m_joints};
      m_sets[i].poseView.poseRecord = &m_records[i];
    }
    std::vector<PoseJoint> out;
    // The poses are not reset between frames, so a difference in one frame is carried into the
    // next.
    for (u32 frame = 0; frame < kFrames; ++frame) {
      std::atomic<u32> ready{0};
      std::vector<std::thread> workers;
      for (u32 t = 0; t < threads; ++t) {
        // The thread number is captured by value, since the loop changes it while the thread may
        // still be starting.
        workers.emplace_back([&, t] {
          // All at once, so the threads' steps overlap.
          ready.fetch_add(1);
          while (ready.load() < threads) std::this_thread::yield();
          // With three threads and the order 5 4 3 2 1 0, thread 0 steps 5 and 2, thread 1 steps 4
          // and 1, thread 2 steps 3 and 0. No character falls to two threads.
          for (u32 n = t; n < order.size(); n += threads) RunCharacterSupportRig(&m_characters[order[n]]);
        });
      }
      // The poses may be read only once every thread has ended.
      for (std::thread& w : workers) w.join();
      // Results are gathered by character number and not by stepping order, which is what lets
      // runs of different orders be compared directly.
      for (u32 i = 0; i < kCharacters; ++i) {
        const PoseJoint* first = m_poses[i].data() + kRigFirstSecondaryJoint;
        out.insert(out.end(), first, first + kRigSecondaryJointCount);
      }
    }
    return out;
  }

  orgl::test::CTestHeap m_heap{u64{4} << 20};
  u32 m_joints = 0;
  CRigParamResource* m_block = nullptr;
  CCharacter m_characters[kCharacters];
  CCharaModelSet m_sets[kCharacters];
  SPoseBuffer m_records[kCharacters];
  std::vector<PoseJoint> m_start[kCharacters], m_poses[kCharacters];
};

TEST_F(CharacterRigSteps, AnyOrderOnOneOrThreeThreadsGivesTheSameJoints) {
  std::vector<u32> forward(kCharacters);
  for (u32 i = 0; i < kCharacters; ++i) forward[i] = i;
  std::vector<u32> reversed(forward.rbegin(), forward.rend());
  const std::vector<u32> interleaved{3, 0, 5, 1, 4, 2};

  const std::vector<PoseJoint> alone = Run(forward, 1);
  // That is 3 frames * 6 characters * 26 joints = 468 joints.
  ASSERT_EQ(alone.size(), kFrames * kCharacters * kRigSecondaryJointCount);
  struct SCase {
    const char* name;
    const std::vector<u32>& order;
    u32 threads;
  };
  const SCase cases[] = {
      {"reversed, one thread", reversed, 1},
      {"in list order, three threads", forward, 3},
      {"reversed, three threads", reversed, 3},
      {"interleaved, three threads", interleaved, 3},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<PoseJoint> joints = Run(k.order, k.threads);
    ASSERT_EQ(joints.size(), alone.size());
    // The comparison is of bytes, so even a difference in the last bit of a float fails.
    EXPECT_EQ(std::memcmp(joints.data(), alone.data(), alone.size() * sizeof(PoseJoint)), 0);
  }
  // The rig rewrote its joints, differently for each skeleton.
  EXPECT_NE(std::memcmp(alone.data(), m_start[0].data() + kRigFirstSecondaryJoint,
                        kRigSecondaryJointCount * sizeof(PoseJoint)),
            0);
  // The first 26 joints belong to character 0 in the first frame and the next 26 to character 1,
  // so this compares two skeletons.
  EXPECT_NE(std::memcmp(alone.data(), alone.data() + kRigSecondaryJointCount,
                        kRigSecondaryJointCount * sizeof(PoseJoint)),
            0);
}

}  // namespace
}  // namespace character_frame_steps_mt_test
