// The stage's object requests and its suspend part as the battle's save
// and resume use them.
#include <gtest/gtest.h>

#include <vector>

#include "game/stage/stage.h"

namespace {

TEST(StageObjectRequests, TheTenSlotsFillInOrderAndAFullListDropsTheRequest) {
  CStage stage;
  for (u32 i = 0; i < CStage::kObjectRequestSlots; ++i) EXPECT_TRUE(stage.RequestObject(i + 3, 100 + i));
  EXPECT_FALSE(stage.RequestObject(40, 1)) << "all ten taken";
  for (u32 i = 0; i < CStage::kObjectRequestSlots; ++i) {
    EXPECT_EQ(stage.GetObjectRequest(i).object, i + 3);
    EXPECT_EQ(stage.GetObjectRequest(i).value, 100 + i);
  }
  stage.m_objectRequests[4] = {};
  EXPECT_TRUE(stage.RequestObject(41, 7));
  EXPECT_EQ(stage.GetObjectRequest(4).object, 41u) << "the first free slot";

  CStage other;
  EXPECT_FALSE(other.RequestObject(CStage::kNoObjectRequest, 1)) << "the free mark names no object";
  EXPECT_EQ(other.GetObjectRequest(0).object, CStage::kNoObjectRequest);
  EXPECT_FALSE(other.SetObjectState(0, 2)) << "no objects loaded";
}

// A stage without a map or objects saves and restores its own part alone;
// a part too short for the stage changes nothing.
TEST(StageSuspendPart, TheStagesStateComesBackAndAShortPartIsRefused) {
  CStage stage;
  ASSERT_EQ(stage.GetSuspendPartBytes(), kStageSuspendBytes);
  stage.m_keptWord = 0x1234;
  stage.SetGateOpen(2, 1);
  std::vector<u8> part(stage.GetSuspendPartBytes() + 8, 0xEE);
  EXPECT_EQ(stage.SaveStageState(part.data()), part.data() + kStageSuspendBytes);

  CStage resumed;
  EXPECT_FALSE(resumed.RestoreStageState(part.data(), kStageSuspendBytes - 1));
  EXPECT_FALSE(resumed.RestoreStageState(nullptr, part.size()));
  EXPECT_EQ(resumed.m_keptWord, 0u);
  ASSERT_TRUE(resumed.RestoreStageState(part.data(), part.size()));
  EXPECT_EQ(resumed.m_keptWord, 0x1234u);
  EXPECT_EQ(resumed.IsGateOpen(2), 1u);
}

}  // namespace
