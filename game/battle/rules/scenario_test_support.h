/*
 * Puts the battle managers on top of the rules fixture, builds an event system from event specs
 * and fills officer slots for the tests, and tears down in reverse: the event system first, then
 * the managers, then the base fixture.
 */
#pragma once
// Test set-up of the scenario event system: the rules' fixture in game
// mode 0 with the battle managers.
#include <string>
#include <vector>

#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/scenario_text_test_support.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace test {

class ScenarioTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    g_BattleGlobals.gameMode = 0;
    g_pOfficerTable->SetCount(12);
  }
  void TearDown() override {
    CScenarioEventSystem::Destroy();
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
  CScenarioEventSystem* Make(const std::vector<std::vector<EventSpec>>& sets, u32 capacity = 128) {
    // One system exists at a time, so a pointer from an earlier Make is dead after this.
    CScenarioEventSystem::Destroy();
    if (!CScenarioEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {capacity, 10, 64})) return nullptr;
    files.clear();
    for (const auto& events : sets) files.push_back(BuildEventFixture(events));
    std::vector<std::span<const u8>> spans(files.begin(), files.end());
    CScenarioEventSystem* s = GetScenarioEventSystem();
    return s->SetUp(spans) ? s : nullptr;
  }
  COfficer* Officer(u32 i, u64 bits = 0, u32 person = 600) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    o->person = person;
    o->dirty = 0;
    return o;
  }

  // Keeps the bytes alive that the system's SetUp gets only as spans; Make refills it after the
  // old system is destroyed.
  std::vector<std::vector<u8>> files;
};

}  // namespace test
