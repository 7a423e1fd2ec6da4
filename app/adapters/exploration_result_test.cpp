// The exploration result host over the battle globals, the stage result
// state and the war records: the six groups' file lists by load mode, and
// the war result that only a win commits.
#include "app/adapters/exploration_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/states/exploration_result_host.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_test_support.h"
#include "game/data/war_records.h"

namespace {

using adapters::ExplorationResultGroupFiles;
using adapters::S_RESULT_GROUP_FILE;

bool Lists(const std::vector<S_RESULT_GROUP_FILE>& files, u32 id) {
  return std::any_of(files.begin(), files.end(), [id](const S_RESULT_GROUP_FILE& f) { return f.id == id; });
}

class ExplorationResultAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCampaignState();
    ResetStageResultState();
    g_BattleGlobals = SBattleGlobals{};
  }
  void TearDown() override {
    ClearCampaignState();
    ResetStageResultState();
    g_BattleGlobals = SBattleGlobals{};
  }
};

TEST_F(ExplorationResultAdapter, TheGroupsFilesFollowTheLoadModeTheWarAndTheParty) {
  g_BattleGlobals.playerCharacterIds[0] = 5;
  g_BattleGlobals.playerCharacterIds[1] = 69;  // the player-made character: no model or face sheet
  GetStageResultState().chapter = 4;
  const std::vector<S_RESULT_GROUP_FILE> third = ExplorationResultGroupFiles(1, 1);
  ASSERT_EQ(third.size(), 50u);
  EXPECT_EQ(third.front().id, 16697u);
  EXPECT_EQ(third.back().id, 16746u);

  const std::vector<S_RESULT_GROUP_FILE> warHud = ExplorationResultGroupFiles(2, 1);
  for (const u32 id : {17222u, 17218u, 17220u, 16326u, 17580u, 17592u + 4, 17604u + 4, 17466u + 5, 16621u + 5})
    EXPECT_TRUE(Lists(warHud, id)) << id;
  EXPECT_FALSE(Lists(warHud, 17466u + 69));
  const std::vector<S_RESULT_GROUP_FILE> goalHud = ExplorationResultGroupFiles(2, 3);
  EXPECT_FALSE(Lists(goalHud, 17220u)) << "the war's sheets only after a war's exploration";
  EXPECT_TRUE(Lists(goalHud, 16621u + 5));
  EXPECT_EQ(goalHud.front().sprites, 84u);

  GetStageResultState().chapter = -1;  // no war: the last list's sheets, never past them
  EXPECT_TRUE(Lists(ExplorationResultGroupFiles(2, 1), 17592u + 12));

  EXPECT_EQ(ExplorationResultGroupFiles(3, 1).size(), 71u);
  EXPECT_TRUE(ExplorationResultGroupFiles(4, 3).empty()) << "no portrait past the 130 sheets (no chara table)";
  EXPECT_TRUE(ExplorationResultGroupFiles(6, 1).empty());
}

TEST_F(ExplorationResultAdapter, OnlyAWinCommitsTheWarResult) {
  IExplorationResultHost* host = adapters::ExplorationResultHost();
  for (const u32 code : {0u, 1u, 2u, 5u}) {
    g_WarRecordData.GetWar(7)->state = 1;
    GetStageResultState().war = 7;
    g_BattleGlobals.result = code;
    host->CommitWarResult();
    EXPECT_EQ(g_WarRecordData.GetWarState(7), code <= 1 ? 4u : 1u) << code;
  }
  GetStageResultState().war = -1;
  g_BattleGlobals.result = 0;
  host->CommitWarResult();  // no war entry: nothing
  EXPECT_EQ(host->GetCurrentWarEntry(), 62u);
}

}  // namespace
