#pragma once
// A fixture that loads minimal game data (with the growth tables filled in)
// and resets the campaign; the service fakes come with it.
#include <gmock/gmock.h>

#include <type_traits>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/suspend_data.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

// Data file numbers the tests load.
inline constexpr u32 kPersonFile = 7479;
inline constexpr u32 kScenarioFile = 7483;
inline constexpr u32 kItemFile = 7485;
inline constexpr u32 kPersonIndexFile = 7487;

// Every campaign and system record back to the zeros the process starts
// with: tests share one process, and a reset keeps some fields on purpose.
inline void ClearCampaignState() {
  auto clear = [](auto& object) {
    using T = std::remove_reference_t<decltype(object)>;
    static_assert(std::is_trivially_copyable_v<T>);
    object = T{};
  };
  clear(g_GameFlags);
  clear(g_RosterData);
  clear(g_CharaNoticeRecord);
  clear(g_GameOptions);
  clear(g_ProgressData);
  clear(g_WarRecordData);
  clear(g_WorldStateData);
  clear(g_SystemData);
  clear(g_BattleSuspendData);
  clear(g_SelectionState);
  for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) clear(snapshot);
  g_CampaignServices = {};
}

// The campaign game data, loaded and set up by LoadAndSetUp (which resets the
// campaign); each test starts from a cleared campaign and no services.
class CampaignTest : public ::testing::Test {
 protected:
  static constexpr u32 kCharaFile = 7480;

  void SetUp() override {
    ClearCampaignState();
    AddCampaignGameData(env.source);
  }
  void TearDown() override { g_CampaignServices = {}; }

  std::vector<u8>& File(u32 id) { return env.source.Get(id); }
  void LoadAndSetUp() {
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }

  CGameDataTestEnvironment env;
};

// CampaignTest with the save block's two tail parts served by fakes.
class SaveBlockTest : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    g_CampaignServices.stageResult = &stageResult;
    g_CampaignServices.sceneQueue = &sceneQueue;
  }

  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
};
