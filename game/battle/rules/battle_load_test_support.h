#pragma once
// The battle load's tests: a fixture with the battle managers, game data and
// the recording host (battle_load_recording_host.h) installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/back_read.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_load_host.h"
#include "game/battle/rules/battle_load_recording_host.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/data/progress_queries.h"
#include "game/stage/stage_map.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace test {

class BattleLoad : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    LoadData();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    main = g_pBattleMain;
    g_BattleRulesServices.loadHost = &host;
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.stageId = 3;
    // One player alone, as the game mode's set-up leaves the slots.
    g_BattleGlobals.playerCharacterIds[0] = 5;
    g_BattleGlobals.playerCharacterIds[1] = kBattleCharaNone;
    host.fileData[7408] = {1, 2, 3};
    host.fileData[7409] = {4, 5};
  }
  void TearDown() override {
    UnloadBattle(main);
    g_BattleRulesServices.loadHost = nullptr;
    ::test::RemoveBattleManagers();
    CBattleEventSystem::Destroy();
    if (host.reads) CBackReadMgr::Destroy();
    RulesTest::TearDown();
  }
  // An event file with two placements for scenario `scenario`.
  void EventFile(u32 scenario) {
    const i32 id = ScenarioIdToFileId(scenario);
    ASSERT_GE(id, 0);
    host.fileData[static_cast<u32>(id)] = ::test::BuildEventFixture({{}}, 2, {{1, 1}});
  }

  CRecordingHost host{&env.mainHeap, &env.fileHeap};
  CBattleMain* main = nullptr;
};

}  // namespace test
