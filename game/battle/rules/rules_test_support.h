/*
 * Wires the battle rules to test doubles and collects their outgoing calls for a test to inspect.
 * SetUpRules fills the file source, resets the battle globals, points the seams at one record and
 * publishes the fakes through g_BattleRulesServices; TearDownRules undoes the global part. Between
 * the two, a test patches raw records by byte offset, loads the tables and runs rules. The globals
 * are shared by the whole program, so one fixture can be active at a time.
 */
#pragma once
// Test set-up of the battle rules: fixture game data (scenario and person
// records written by the test), a fresh battle-wide state and seams that
// record what the rules call.
#include <gtest/gtest.h>

#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_role_fakes.h"
#include "game/battle/rules/rules_services.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace test {

// The defaulted comparison goes member by member, so a test can compare a whole events vector with
// an expected list, order included. The member order must match the braced push in SetUpRules.
struct PostedEvent {
  u32 kind, queue, a, b, c, d;
  bool operator==(const PostedEvent&) const = default;
};

// What the seams saw.
struct RulesRecord {
  // Calls are appended in the order they arrive; nothing here empties the lists, so a fixture set
  // up twice keeps its earlier entries.
  std::vector<PostedEvent> events;
  std::vector<u32> achievements;
  std::vector<u32> notices;
  std::vector<std::pair<u32, u32>> sequenceCharas;
  // The values from here down are answers handed to the rules, so a test sets them before the
  // call. This one is also written by the setOptionDifficulty seam, and a later read returns the
  // new value.
  u32 optionDifficulty = 1;
  u32 onlineStatus = 0;
  u32 sessionDifficulty = 0;
  u32 sessionLocalPlayer = 0;
  u32 rosterKo = 0;
  bool locked = false;
};
// Lets the seam lambdas, which capture nothing, reach the active fixture's record. Null outside
// SetUpRules and TearDownRules.
inline RulesRecord* g_rulesRecord = nullptr;

// The state record as the program starts with it.
inline void ResetBattleGlobals() {
  // Built once, on the first call, then copied over the live globals on each reset, so changes
  // made by a test never reach it.
  static const SBattleGlobals kFresh;
  g_BattleGlobals = kFresh;
}

// The fixture game data, the fresh state and the recording seams, without
// the test framework (the fuzz targets build on it too).
class RulesFixture {
 public:
  static constexpr u32 kScenarioFile = 7483;
  static constexpr u32 kPersonFile = 7479;
  static constexpr u32 kParamFile = 7478;

  void SetUpRules() {
    AddMinimalGameData(env.source);
    ResetBattleGlobals();
    g_rulesRecord = &record;
    // Value-initialized and published in one assignment at the end, so no service pointer from an
    // earlier fixture survives.
    SBattleRulesServices s = {};
    eventPostsFake.postBattleEvent = [](u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) {
      g_rulesRecord->events.push_back({kind, queue, a, b, c, d});
    };
    progressFake.requestAchievement = [](u32 id) { g_rulesRecord->achievements.push_back(id); };
    progressFake.achievementsLocked = [] { return g_rulesRecord->locked; };
    progressFake.rosterKoTotal = [] { return g_rulesRecord->rosterKo; };
    onlineFake.sendSessionNotice = [](u32 kind) { g_rulesRecord->notices.push_back(kind); };
    storyFake.setSequenceChara = [](u32 slot, u32 chara) { g_rulesRecord->sequenceCharas.emplace_back(slot, chara); };
    progressFake.optionDifficulty = [] { return g_rulesRecord->optionDifficulty; };
    progressFake.setOptionDifficulty = [](u32 d) { g_rulesRecord->optionDifficulty = d; };
    onlineFake.onlineStatus = [] { return g_rulesRecord->onlineStatus; };
    onlineFake.sessionDifficulty = [] { return g_rulesRecord->sessionDifficulty; };
    onlineFake.sessionLocalPlayer = [] { return g_rulesRecord->sessionLocalPlayer; };
    // These point into this object, so the fixture must stay in place and alive until
    // TearDownRules clears them.
    s.sound = &soundFake;
    s.online = &onlineFake;
    s.names = &namesFake;
    s.eventStage = &eventStageFake;
    s.hudMessages = &hudMessagesFake;
    s.hudPanels = &hudPanelsFake;
    s.persons = &personsFake;
    s.frame = &frameFake;
    s.frameEvents = &frameEventsFake;
    s.characters = &charactersFake;
    s.troops = &troopsFake;
    s.forces = &forcesFake;
    s.stageMap = &stageMapFake;
    s.chapter = &chapterFake;
    s.progress = &progressFake;
    s.messageData = &messageDataFake;
    s.story = &storyFake;
    s.fieldEvents = &fieldEventsFake;
    s.eventUnits = &eventUnitsFake;
    s.eventHud = &eventHudFake;
    s.eventPosts = &eventPostsFake;
    g_BattleRulesServices = s;
  }
  void TearDownRules() {
    g_BattleRulesServices = {};
    g_rulesRecord = nullptr;
    ResetBattleGlobals();
  }

  void ScenarioByte(u32 scenario, u32 offset, u8 value) {
    // Scenario records are 60 bytes apart: scenario 2, offset 5 writes byte 125. The offset is not
    // checked against 60, so a larger one lands in a later record.
    PutField<u8>(env.source.Get(kScenarioFile), 60 * scenario + offset, value);
  }
  void ScenarioWord(u32 scenario, u32 offset, u16 value) {
    PutField<u16>(env.source.Get(kScenarioFile), 60 * scenario + offset, value);
  }
  // Word `n` of the battle parameter table.
  void Param(u32 n, u32 value) { PutField<u32>(env.source.Get(kParamFile), 4 * n, value); }
  // The kind is byte 34 of a 44-byte person record: person 3 gives 44 * 3 + 34 = 166.
  void PersonKind(u32 person, u8 kind) { PutField<u8>(env.source.Get(kPersonFile), 44 * person + 34, kind); }

  CGameDataTestEnvironment env;
  RulesRecord record;
  RulesSoundFake soundFake;
  RulesOnlineFake onlineFake;
  RulesNamesFake namesFake;
  RulesEventStageFake eventStageFake;
  RulesHudMessagesFake hudMessagesFake;
  RulesHudPanelsFake hudPanelsFake;
  RulesPersonsFake personsFake;
  RulesFrameFake frameFake;
  RulesFrameEventsFake frameEventsFake;
  RulesCharactersFake charactersFake;
  RulesTroopsFake troopsFake;
  RulesForcesFake forcesFake;
  RulesStageMapFake stageMapFake;
  RulesChapterFake chapterFake;
  RulesProgressFake progressFake;
  RulesMessageDataFake messageDataFake;
  RulesStoryFake storyFake;
  RulesFieldEventsFake fieldEventsFake;
  RulesEventUnitsFake eventUnitsFake;
  RulesEventHudFake eventHudFake;
  RulesEventPostsFake eventPostsFake;
};

// GoogleTest builds a new object for each test, so the record and fakes start fresh every time.
class RulesTest : public ::testing::Test, public RulesFixture {
 protected:
  void SetUp() override { SetUpRules(); }
  void TearDown() override { TearDownRules(); }

  // The ground of the event tests: the battle's managers, an empty event
  // line file, game mode 1 and `officers` officers in use.
  void SetUpEventBattle(u32 officers) {
    // Comes first because the officer table is used below. A failed ASSERT leaves this helper
    // only; the test body goes on unless it checks HasFatalFailure.
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    env.source.Set(kEventLineFileId, BuildLineFile({}));
    // Must follow SetUpRules, whose reset would overwrite it.
    g_BattleGlobals.gameMode = 1;
    g_pOfficerTable->SetCount(officers);
  }
  void LoadData() {
    // Loading comes before set-up, and a failed load skips the set-up.
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }
};

}  // namespace test
