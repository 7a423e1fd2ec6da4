#pragma once
// A battle with its managers, the event HUD state and a small stage map for
// the event actions that move units over cells, and a runner of one action.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"
#include "game/battle/rules/battle_managers_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace test {

class EventStageTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
    g_BattleGlobals.gameMode = 1;
    g_pOfficerTable->SetCount(12);
  }
  void TearDown() override {
    map.reset();
    ::test::RemoveBattleEventHudState();
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
  static talv::fixtures::BattleStage Stage(u8 width, u8 height) {
    talv::fixtures::BattleStage stage;
    stage.width = width;
    stage.height = height;
    return stage;
  }
  void MakeStage(const talv::fixtures::BattleStage& stage) {
    map.emplace(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
    map->SetUp();
  }
  // Runs action `id` with the parameters in an event of the flags.
  void Act(u32 id, std::initializer_list<u16> params, u32 flags = 0, u32 forceClass = 4) {
    SEventAction action{id};
    u32 n = 0;
    for (u16 p : params) action.p[n++] = p;
    CBattleEvent event;
    event.flags = flags;
    RunEventAction(id, {&action, &event, forceClass, 0}, false);
  }
  // An officer in battle with its own troop at (x, z).
  COfficer* Officer(u32 index, u32 side, f32 x, f32 z, u64 bits = 0, u32 subordinates = 0) {
    COfficer* o = g_pOfficerTable->Get(index);
    o->state = eOS_IN_USE | eOS_PLACED | bits;
    o->person = 500;
    o->side = side;
    o->army = 7;
    o->rank = 3;
    o->troopCount = subordinates;
    o->troopCapacity = 15;
    o->troopKind = 6;
    o->direction = 6;
    o->moveMode = 0;
    o->homeX = x;
    o->homeZ = z;
    EXPECT_TRUE(CreateOfficerTroops(g_pTroopTable, o));
    return o;
  }
  i32 Counter(u32 n) { return GetEventCounter(n); }

  std::optional<StageMapFixture> map;
};

}  // namespace test
