// The battle load's background-read jobs on the manager's thread: a failing
// post-load body sets the step error, the teardown job clears it.
#include "game/battle/rules/battle_load.h"

#include <gtest/gtest.h>

#include "engine/core/test_system.h"
#include "game/battle/rules/battle_load_test_support.h"

namespace {

class BattleLoadJobs : public ::test::BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    host.reads = CBackReadMgr::Create(system.Get()->GetDeviceHeap());
    ASSERT_NE(host.reads, nullptr);
  }
  // Runs the queued jobs to their end and lets their callbacks free the slots.
  void RunJobs() {
    host.reads->Flush();
    for (int i = 0; i < 100000 && IsBattleJobPending(); ++i) host.reads->Update(true);
  }

  orgl::test::CTestSystem system;
};

TEST_F(BattleLoadJobs, AFailingJobSetsTheStepError) {
  host.failing.insert("parameter file");
  ASSERT_TRUE(QueueBattlePostLoad(false));
  EXPECT_TRUE(IsBattleJobPending());
  RunJobs();
  EXPECT_FALSE(IsBattleJobPending());
  EXPECT_EQ(main->m_loadErrors, CBattleMain::kLoadErrorStep);
  EXPECT_FALSE(host.Has("post effects"));

  // The teardown job clears it again.
  ASSERT_TRUE(QueueBattleTeardown());
  RunJobs();
  EXPECT_EQ(main->m_loadErrors, 0);
  EXPECT_TRUE(host.Has("release resource state")) << "the teardown ran on the job thread";
}

}  // namespace
