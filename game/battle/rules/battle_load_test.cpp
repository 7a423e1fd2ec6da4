// The battle load, start and teardown through a recording host: the event
// systems' failures, the post-load chain's cancel and job errors, the kept
// stage, the teardown's order and the heaps, the view layout and the
// stage tables; the guards on the event buffer, the image lists and the
// custom part ids.
#include "game/battle/rules/battle_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "game/battle/rules/battle_load_test_support.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/data/person_data.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_load_set.h"
#include "tools/fixtures/battle_stage.h"

namespace {

using test::BattleLoad;
using test::Log;
using talv::fixtures::PersonIndexPlacementFixture;

TEST_F(BattleLoad, ScenarioNoneFailsBothLoadsAtTheEventSystemStep) {
  g_BattleGlobals.scenarioId = kBattleScenarioNone;
  EXPECT_FALSE(LoadScenarioBattle(main));
  EXPECT_EQ(GetScenarioEventSystem(), nullptr);
  EXPECT_FALSE(LoadEventBattle(main));
  EXPECT_EQ(GetBattleEventSystem(), nullptr);
  EXPECT_FALSE(host.Has("create stage map")) << "both stop before the stage";
  EXPECT_EQ(main->m_loadErrors, 0);
}

TEST_F(BattleLoad, AMissingExtraContentArchiveSetsTheEventDataError) {
  g_BattleGlobals.scenarioId = 120;
  EXPECT_FALSE(LoadEventBattle(main));
  EXPECT_EQ(main->m_loadErrors, CBattleMain::kLoadErrorEventData);
  FlushAndUnloadBattle(main);
  EXPECT_TRUE(main->IsEmpty());
  EXPECT_EQ(main->m_loadErrors, CBattleMain::kLoadErrorEventData) << "kept for the states to leave by";
  EXPECT_EQ(GetBattleEventSystem(), nullptr);

  // With the archive the same scenario reads its copy.
  host.extraContent[static_cast<u32>(ScenarioIdToEventIndex(120))] = ::test::BuildEventFixture({{}}, 2, {{1, 1}});
  EXPECT_TRUE(LoadEventBattle(main));
  EXPECT_EQ(main->m_loadErrors, 0);
}

TEST_F(BattleLoad, EventLoadMakesItsObjectsInOrderAndTheTeardownLeavesTheHeapsAsBefore) {
  g_BattleGlobals.scenarioId = 1;
  EventFile(1);
  const u64 mainBefore = env.mainHeap.GetUsedSize();
  const u32 mainBlocks = env.mainHeap.CountUsedBlocks();
  const u32 fileBlocks = env.fileHeap.CountUsedBlocks();
  ASSERT_TRUE(LoadEventBattle(main));
  EXPECT_NE(main->m_stageMap, nullptr);
  EXPECT_NE(main->m_stage, nullptr);
  EXPECT_NE(main->m_aiRoot, nullptr);
  EXPECT_EQ(main->m_workBlock, nullptr) << "the HUD load consumed the requests";
  ASSERT_NE(GetBattleFirstEventData(), nullptr);
  const Log expected = {"create stage map", "build stage map", "create ai", "map units", "preset 5",
                        "view 0 mode 0", "view 1 mode 0", "configure resources", "create collision", "create hud",
                        "create sub hud", "connect"};
  Log seen;
  for (const std::string& e : host.log) {
    if (std::find(expected.begin(), expected.end(), e) != expected.end()) seen.push_back(e);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(host.Has("create stage 3 2"));
  EXPECT_EQ(host.hudPortraits.size(), 1u) << "player 0's person";

  EXPECT_EQ(main->m_collisionWorldFlag, 1u) << "the battle has its collision world";

  UnloadBattle(main);
  EXPECT_TRUE(main->IsEmpty());
  EXPECT_EQ(host.With("destroy collision").size(), 1u);
  EXPECT_EQ(main->m_collisionWorldFlag, 0u);
  EXPECT_EQ(GetBattleEventSystem(), nullptr) << "the next load makes its own";
  EXPECT_EQ(env.mainHeap.GetUsedSize(), mainBefore);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), mainBlocks);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), fileBlocks);
  // A second load and teardown on the same object.
  ASSERT_TRUE(LoadEventBattle(main));
  UnloadBattle(main);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), mainBlocks);
}

// A collision world that cannot be made leaves the battle without proxies:
// the load goes on, and the teardown has no world to destroy.
TEST_F(BattleLoad, ABattleWhoseCollisionWorldCannotBeMadeLoadsWithoutIt) {
  g_BattleGlobals.scenarioId = 1;
  EventFile(1);
  host.failing.insert("create collision");
  ASSERT_TRUE(LoadEventBattle(main));
  EXPECT_EQ(main->m_collisionWorldFlag, 0u);
  UnloadBattle(main);
  EXPECT_FALSE(host.Has("destroy collision"));
  EXPECT_TRUE(main->IsEmpty());
}

// A headless event battle over the fixture set: the officers come from the
// placements, player 0's force from its entry, and the battle starts and
// tears down.
TEST_F(BattleLoad, EventBattleOverTheFixtureSet) {
  g_BattleGlobals.scenarioId = 1;
  talv::fixtures::BattleLoadSetOptions options;
  options.eventFileId = static_cast<u32>(ScenarioIdToFileId(1));
  const talv::fixtures::BattleLoadSet set = talv::fixtures::WriteBattleLoadSet(options);
  for (const auto& [id, bytes] : set.files) host.fileData[id] = bytes;
  ASSERT_TRUE(LoadEventBattle(main));
  const COfficer* enemy = FindOfficerByPerson(g_pOfficerTable, 100);
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy->side, 1u);
  EXPECT_EQ(g_BattleGlobals.playerForceCount, 1u);
  EXPECT_EQ(g_pForceTable->playerForces[0], &g_pForceTable->forces[0]);
  EXPECT_EQ(g_BattleGlobals.keyOfficerCount[1], 1u) << "rank 1 counts as a key officer";
  EXPECT_EQ(RunBattlePostLoad(main), kPostLoadDone);
  EXPECT_TRUE(CompleteBattleLoad(main));
  EXPECT_TRUE(StartBattle(main));
  UnloadBattle(main);
  EXPECT_TRUE(main->IsEmpty());
}

// One player with a second character: the partner's force 1 is set up from
// the second player entry, led by an officer no player controls, and the
// players' pointers stay player 1's alone.
TEST_F(BattleLoad, OnePlayerWithASecondCharacterGetsThePartnersForce) {
  g_BattleGlobals.scenarioId = 1;
  g_BattleGlobals.playerCount = 1;
  g_BattleGlobals.playerCharacterIds[1] = 5;
  talv::fixtures::BattleLoadSetOptions options;
  options.eventFileId = static_cast<u32>(ScenarioIdToFileId(1));
  const talv::fixtures::BattleLoadSet set = talv::fixtures::WriteBattleLoadSet(options);
  for (const auto& [id, bytes] : set.files) host.fileData[id] = bytes;
  ASSERT_TRUE(LoadEventBattle(main));
  EXPECT_EQ(g_BattleGlobals.playerForceCount, 2u);
  const CForce* partner = g_pForceTable->Get(1);
  ASSERT_NE(partner->leader, nullptr);
  EXPECT_NE(partner->leader, g_pForceTable->Get(0)->leader);
  EXPECT_FALSE(partner->leader->Has(eOS_PLAYER1 | eOS_PLAYER2));
  EXPECT_EQ(g_pForceTable->playerForces[0], &g_pForceTable->forces[0]);
  EXPECT_EQ(g_pForceTable->playerForces[1], nullptr);
  UnloadBattle(main);
  EXPECT_TRUE(main->IsEmpty());
}

// The load hands the host the event data's field points before the
// start-up events run, and the post-load binds them once the stage's
// objects are made: table E as an event list, in a goal
// exploration as a map list (area-map places); the teardown ends them.
TEST_F(BattleLoad, TheFieldPointsOfTableEGoToTheHostAsAnEventListOrInGameMode3AsAMapList) {
  g_BattleGlobals.scenarioId = 1;
  talv::fixtures::BattleLoadSetOptions options;
  options.eventFileId = static_cast<u32>(ScenarioIdToFileId(1));
  options.fieldPoints = {{.x = 150, .z = -20, .angle = 90, .site = 5, .enabled = 1}, {.x = 1, .site = 71, .enabled = 0}};
  const talv::fixtures::BattleLoadSet set = talv::fixtures::WriteBattleLoadSet(options);
  for (const auto& [id, bytes] : set.files) host.fileData[id] = bytes;
  ASSERT_TRUE(LoadEventBattle(main));
  EXPECT_EQ(host.fieldPointSetUps, 1u) << "listed by the load, before the start-up events";
  EXPECT_FALSE(host.Has("bind field points"));
  EXPECT_EQ(RunBattlePostLoad(main), kPostLoadDone);
  EXPECT_EQ(host.fieldPointSetUps, 1u);
  EXPECT_TRUE(host.Has("bind field points")) << "bound once the stage's objects are made";
  EXPECT_FALSE(host.fieldPointsFromMap);
  const std::vector<std::array<u8, 8>> expected = {{150, 0, 0xEC, 0xFF, 90, 0, 5, 1}, {1, 0, 0, 0, 0, 0, 71, 0}};
  EXPECT_EQ(host.fieldPoints, expected);
  g_BattleGlobals.gameMode = 3;
  SetupBattleFieldPoints(&host);
  EXPECT_TRUE(host.fieldPointsFromMap);
  EXPECT_EQ(host.fieldPoints, expected);
  g_BattleGlobals.gameMode = 1;
  UnloadBattle(main);
  EXPECT_EQ(host.fieldPointTeardowns, 1u);
}

// A host step the battle cannot run without fails the load where it runs:
// the stage map the views draw, the exploration overlay of game mode 3,
// the players' models. The teardown still leaves the object empty.
TEST_F(BattleLoad, AHostStepTheBattleCannotRunWithoutFailsItsLoadStage) {
  struct Case {
    const char* step;
    u32 gameMode;
    bool (*run)(CBattleMain*);
  };
  const Case cases[] = {
      {"attach stage map", 1,
       [](CBattleMain* m) { return LoadEventBattle(m) && RunBattlePostLoad(m) == kPostLoadDone; }},
      {"exploration overlay", 3, [](CBattleMain* m) { return LoadEventBattle(m); }},
      {"player resources", 1,
       [](CBattleMain* m) {
         return LoadEventBattle(m) && RunBattlePostLoad(m) == kPostLoadDone && CompleteBattleLoad(m);
       }},
  };
  g_BattleGlobals.scenarioId = 1;
  EventFile(1);
  for (const Case& c : cases) {
    g_BattleGlobals.gameMode = c.gameMode;
    host.log.clear();
    host.failing = {};
    EXPECT_TRUE(c.run(main)) << c.step << ": the load passes the step";
    UnloadBattle(main);
    host.log.clear();
    host.failing = {c.step};
    EXPECT_FALSE(c.run(main)) << c.step;
    EXPECT_TRUE(host.Has(c.step)) << c.step;
    UnloadBattle(main);
    EXPECT_TRUE(main->IsEmpty()) << c.step;
  }
  g_BattleGlobals.gameMode = 1;
}

// A host step the battle can go on without is said on the error stream and
// the load goes on: the field points, a suspended battle's stage and world
// objects, the persons' models, the voice banks.
TEST_F(BattleLoad, AHostStepTheBattleGoesOnWithoutIsReportedAndTheLoadGoesOn) {
  struct Case {
    const char* step;
    const char* report;
  };
  const Case cases[] = {
      {"field points", "the field points could not be set up"},
      {"restore stage objects", "the suspended stage objects could not be set up"},
      {"restore world objects", "the suspended world objects could not be set up"},
      {"register 5", "persons' models could not be registered"},
      {"sound 0 429", "voice banks could not be requested"},
  };
  g_BattleGlobals.scenarioId = 1;
  EventFile(1);
  for (const Case& c : cases) {
    host.log.clear();
    host.failing = {c.step};
    testing::internal::CaptureStderr();
    bool loaded = LoadEventBattle(main);
    g_BattleGlobals.resumeFromSuspend = 1;  // the start restores the suspended objects
    loaded = loaded && RunBattlePostLoad(main) == kPostLoadDone && CompleteBattleLoad(main) && StartBattle(main);
    g_BattleGlobals.resumeFromSuspend = 0;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << c.step;
    EXPECT_NE(said.find(c.report), std::string::npos) << c.step << ": " << said;
    UnloadBattle(main);
    EXPECT_TRUE(main->IsEmpty()) << c.step;
  }
}

TEST_F(BattleLoad, UsedStagePointsGiveTheirIndexToTheirOfficers) {
  talv::fixtures::BattleData data;
  data.points.resize(3);
  data.points[1].officers[0] = 0;
  data.points[2].officers[0] = 1;
  data.points[2].active = 0;
  data.points[0].officers[1] = 2;
  talv::fixtures::BattleStage stage;
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), data);
  map.SetUp();
  SEventLayout layout;
  // {person, army, rank, x, z, direction, count, kind, field76, move, flags, state}
  layout.a = {{100, 1, 1, 20, 20, 0, 0, 0, 0, 0, 0, 0}, {101, 1, 3, 30, 30, 0, 0, 0, 0, 0, 0, 0},
              {0, 0, 4, 10, 10, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 4, 12, 12, 0, 0, 0, 0, 0, 0, 0}};
  ASSERT_TRUE(SetupBattleUnitsFromEvent(&layout, map.map));
  AssignOfficerStagePoints(map.map);
  EXPECT_EQ(g_pOfficerTable->Get(0)->stagePoint, 1);
  EXPECT_EQ(g_pOfficerTable->Get(1)->stagePoint, kOfficerStagePointNone) << "its point is not used";
  EXPECT_EQ(g_pOfficerTable->Get(2)->stagePoint, 0);
  EXPECT_EQ(g_BattleGlobals.keyOfficerCount[1], 1u);
}

// An event file of a story battle: `events` empty events and the mode-0
// layout with the person-index list `persons` (tables B0, C0 empty).
std::vector<u8> StoryEventFile(u32 events, const std::vector<PersonIndexPlacementFixture>& persons) {
  std::vector<u8> b = ::test::BuildEventFixture(std::vector<::test::EventSpec>(events));
  ::test::PutWord(b, 4, u32(b.size()));
  ::test::PutWord(b, 8, 1);
  ::test::Append<u32>(b, u32(persons.size()));
  const std::vector<u8> records = talv::fixtures::WritePersonIndexPlacements(persons);
  b.insert(b.end(), records.begin(), records.end());
  ::test::Append<u32>(b, 0);
  ::test::Append<u32>(b, 0);
  return b;
}

class StoryLoad : public BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    g_BattleGlobals.scenarioId = 1;
    g_BattleGlobals.gameMode = 0;
    g_BattleGlobals.playerCount = 1;
    const u32 chara = 5;
    std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &chara, sizeof chara);
  }
  u32 ScenarioFile() const { return static_cast<u32>(ScenarioIdToFileId(1)); }
};

TEST_F(StoryLoad, TheTwoPersonListsFillTheOfficersTheProxyAndPlayerZerosForce) {
  // The first list's last entry places the player; the second list appends.
  host.fileData[ScenarioFile()] = StoryEventFile(1, {{.record = 1, .x = 10, .z = 20},
                                                     {.record = 2, .x = -5},
                                                     {.record = 0, .x = 30, .z = 40}});
  host.fileData[17252] = StoryEventFile(1, {{.record = 3, .z = 7, .army = 2}});
  ASSERT_TRUE(LoadScenarioBattle(main));
  ASSERT_NE(g_pOfficerTable, nullptr);
  ASSERT_EQ(g_pOfficerTable->GetCount(), 4u) << "two of the first list, one of the second, the proxy";
  EXPECT_EQ(g_pOfficerTable->Get(0)->personIndexRecord, 1);
  EXPECT_FLOAT_EQ(g_pOfficerTable->Get(0)->homeX, 1000.0f);
  EXPECT_EQ(g_pOfficerTable->Get(1)->personIndexRecord, 2);
  EXPECT_EQ(g_pOfficerTable->Get(2)->personIndexRecord, 3);
  EXPECT_EQ(g_pOfficerTable->Get(2)->army, 2u);
  EXPECT_EQ(FindProxyOfficer(g_pOfficerTable), g_pOfficerTable->Get(3));
  const COfficer* leader = g_pOfficerTable->Get(4);
  const i32 playerRecord = g_PersonIndexTable.FindByChara(5);
  ASSERT_GE(playerRecord, 0);
  EXPECT_EQ(leader->personIndexRecord, playerRecord) << "the player's record, at the last entry's place";
  EXPECT_FLOAT_EQ(leader->homeX, 3000.0f);
  EXPECT_TRUE(leader->Has(eOS_PLAYER1));
  EXPECT_EQ(g_BattleGlobals.playerForceCount, 1u);
  ASSERT_NE(g_pForceTable->playerForces[0], nullptr);
  EXPECT_EQ(g_pForceTable->playerForces[0]->leader, leader);
  EXPECT_TRUE(host.Has("hud resources 0"));
}

// A story battle's field points are table C0 of its scenario event set 0.
TEST_F(StoryLoad, TheFieldPointsAreTableC0OfTheScenarioFile) {
  host.fileData[ScenarioFile()] = talv::fixtures::WriteStoryEventFile(
      {{.record = 1, .x = 10, .z = 20}, {.record = 0, .x = 30, .z = 40}}, {}, {}, {{.x = 7, .z = 8, .site = 3, .enabled = 1}});
  host.fileData[17252] = StoryEventFile(1, {{.record = 3}});
  ASSERT_TRUE(LoadScenarioBattle(main));
  EXPECT_EQ(host.fieldPointSetUps, 1u) << "listed before the start-up events";
  EXPECT_FALSE(host.fieldPointsFromMap);
  const std::vector<std::array<u8, 8>> expected = {{7, 0, 8, 0, 0, 0, 3, 1}};
  EXPECT_EQ(host.fieldPoints, expected);
}

TEST_F(StoryLoad, AnEmptyPersonListFailsTheLoadBeforeTheWorld) {
  host.fileData[ScenarioFile()] = StoryEventFile(1, {{.record = 1}, {.record = 0}});
  host.fileData[17252] = ::test::BuildEventFixture({{}});
  EXPECT_FALSE(LoadScenarioBattle(main)) << "the shared file has no list";
  EXPECT_FALSE(host.Has("configure resources"));
  EXPECT_EQ(g_pOfficerTable->GetCount(), 0u);

  // A held snapshot restores the tables instead of filling them; with no
  // suspended image read the restore is refused.
  host.fileData[17252] = StoryEventFile(1, {{.record = 3}});
  g_BattleGlobals.snapshotHeld = 1;
  EXPECT_FALSE(LoadScenarioBattle(main));
  EXPECT_EQ(g_pOfficerTable->GetCount(), 0u) << "the lists fill nothing";
  g_BattleGlobals.snapshotHeld = 0;
  EXPECT_TRUE(LoadScenarioBattle(main));
}

TEST_F(BattleLoad, ScenarioLoadReadsTheSharedFileBehindTheScenarioFileAtAFourByteBoundary) {
  g_BattleGlobals.scenarioId = 1;
  g_BattleGlobals.gameMode = 0;
  const u32 chara = 5;
  std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &chara, sizeof chara);
  const u32 scenarioFile = static_cast<u32>(ScenarioIdToFileId(1));
  // A file that is no event file fails the scenario system's set-up.
  host.fileData[scenarioFile] = std::vector<u8>(5, 0xAB);
  host.fileData[17252] = StoryEventFile(1, {{.record = 2}});
  EXPECT_FALSE(LoadScenarioBattle(main));
  host.fileData[scenarioFile] = StoryEventFile(3, {{.record = 1}, {.record = 0}});
  ASSERT_TRUE(LoadScenarioBattle(main));
  CScenarioEventSystem* scenario = GetScenarioEventSystem();
  ASSERT_NE(scenario, nullptr) << "game mode 0 runs the scenario system";
  ASSERT_EQ(scenario->GetEventSetCount(), 2u);
  EXPECT_EQ(scenario->GetEventSet(0)->EventCount(), 3u) << "the scenario's own file first";
  EXPECT_EQ(scenario->GetEventSet(1)->EventCount(), 1u);
  EXPECT_EQ(GetBattleEventSystem(), nullptr);
  EXPECT_TRUE(host.Has("hud resources 0"));
  EXPECT_TRUE(host.hudPortraits.empty()) << "the scenario list drops the requests";
  main->m_eventSystemKind = CBattleMain::kEventSystemScenario;
  UnloadBattle(main);
  EXPECT_EQ(GetScenarioEventSystem(), nullptr) << "the teardown destroys it";

  // Stored sizes that leave the 0x22000 buffer fail before any read.
  // (A zero-filled file is an event file without events.)
  host.log.clear();
  host.fileData[scenarioFile].push_back(0xAB);  // now 1 byte past a 4-byte boundary
  const u32 aligned = (static_cast<u32>(host.fileData[scenarioFile].size()) + 3) & ~3u;
  host.fileData[17252] = std::vector<u8>(kScenarioEventBufferSize - aligned + 1, 0);
  EXPECT_FALSE(LoadScenarioBattle(main));
  EXPECT_TRUE(host.With("read ").empty());
  std::vector<u8> shared = StoryEventFile(0, {{.record = 2}});
  shared.resize(kScenarioEventBufferSize - aligned, 0);
  host.fileData[17252] = shared;
  EXPECT_TRUE(LoadScenarioBattle(main)) << "the scenario file aligned to 4, then exactly the rest";
  ASSERT_NE(GetScenarioEventSystem(), nullptr);
  EXPECT_EQ(GetScenarioEventSystem()->GetEventSet(1)->EventCount(), 0u);
}

TEST_F(BattleLoad, CancelStopsThePostLoadChainAfterTheCurrentStep) {
  host.cancelOn = main;
  host.cancelStep = "effect banks";
  EXPECT_EQ(RunBattlePostLoad(main), kPostLoadFailed);
  EXPECT_TRUE(host.Has("effect banks"));
  EXPECT_FALSE(host.Has("scenario objects")) << "the stage views step never ran";
  EXPECT_FALSE(host.Has("texture"));

  host.cancelOn = nullptr;
  main->m_loadCancel = 0;
  host.log.clear();
  EXPECT_EQ(RunBattlePostLoad(main), kPostLoadDone);
  EXPECT_EQ(host.With("texture").size(), 2u);
  EXPECT_EQ(main->m_mapTextures[0], main->m_mapTextures[1]) << "the host's token";
}

TEST_F(BattleLoad, AKeptStageIsRefreshedSkipsTheStageViewsAndIsClearedAtStart) {
  g_BattleGlobals.scenarioId = 1;
  EventFile(1);
  ASSERT_TRUE(LoadEventBattle(main));
  CStage* stage = main->m_stage;
  main->m_keepStage = 1;
  host.log.clear();
  CBattleEventSystem::Destroy();
  DestroySlotStageMap(&env.mainHeap);
  ASSERT_TRUE(LoadEventBattle(main));
  EXPECT_EQ(main->m_stage, stage);
  EXPECT_FALSE(host.Has("create stage 3 2"));
  EXPECT_FALSE(host.Has("start stage load"));
  EXPECT_TRUE(host.Has("refresh stage id 3"));
  EXPECT_EQ(RunBattlePostLoad(main), kPostLoadDone);
  EXPECT_TRUE(host.With("stage view").empty());
  EXPECT_FALSE(host.Has("finish objects"));
  ASSERT_TRUE(StartBattle(main));
  EXPECT_EQ(main->m_keepStage, 0u);
  EXPECT_EQ(host.With("field box").size(), 0u) << "the fixture's event data hold no boxes";
}

TEST_F(BattleLoad, StartRunsTheActivationOnceAndPlacesTheCameras) {
  g_BattleGlobals.scenarioId = 1;
  EventFile(1);
  ASSERT_TRUE(LoadEventBattle(main));
  host.log.clear();
  ASSERT_TRUE(StartBattle(main));
  const Log expected = {"spawn forces reset", "respawn", "troop activation", "camera work 0 0", "finish start",
                        "gauge reset 0"};
  EXPECT_EQ(host.log, expected);
  host.failing.insert("finish start");
  main->m_keepStage = 1;
  EXPECT_FALSE(StartBattle(main));
  EXPECT_EQ(main->m_keepStage, 1u) << "a failed start leaves it";
}

// The sound set-up hands the stage to the sound manager, which picks kind 3's
// three banks by its bank table; a refused load fails the post-load.
TEST_F(BattleLoad, TheSoundSetUpLoadsTheStagesBanksOnce) {
  const std::string call = "sound " + std::to_string(static_cast<u32>(EBattleSound::kLoadStageBanks));
  for (const bool refused : {false, true}) {
    host.log.clear();
    host.failing.clear();
    if (refused) host.failing = {call + " 65"};
    g_BattleGlobals.stageId = 65;
    EXPECT_EQ(SetupBattleSound(main), !refused);
    EXPECT_EQ(host.With(call), Log{call + " 65"}) << refused;
    EXPECT_FALSE(host.Has("sound 0 85")) << "no stage bank goes through the character requests";
    // The crowd count starts again once the banks are in.
    const std::string reset = "sound " + std::to_string(static_cast<u32>(EBattleSound::kResetCrowdCount)) + " 0";
    EXPECT_EQ(host.Has(reset), !refused);
  }
  host.failing.clear();
}

TEST_F(BattleLoad, TeardownOfAnEmptyObjectReleasesInTheOrderOfItsSteps) {
  g_BattleGlobals.stageId = 72;
  g_BattleGlobals.bgmTrackA = 4;
  main->m_loadErrors = CBattleMain::kLoadErrorStep | CBattleMain::kLoadErrorEventData;
  main->m_loadCancel = 1;
  UnloadBattle(main);
  EXPECT_EQ(host.With("unload bank"), (Log{"unload bank 5", "unload bank 6", "unload bank 7", "unload bank 9",
                                           "unload bank 10", "unload bank 7"}));
  EXPECT_EQ(host.With("sound"), (Log{"sound 6 499", "sound 7 0", "sound 8 0", "sound 9 3", "sound 9 2",
                                     "sound 10 500", "sound 11 0", "sound 12 0", "sound 13 0", "sound 14 0"}));
  EXPECT_FALSE(host.Has("destroy stage")) << "nothing to destroy";
  EXPECT_FALSE(host.Has("destroy ai"));
  EXPECT_FALSE(host.Has("release texture"));
  EXPECT_EQ(host.With("destroy hud").size(), 2u);
  EXPECT_EQ(main->m_loadErrors, CBattleMain::kLoadErrorEventData);
  EXPECT_EQ(main->m_loadCancel, 0u);
  EXPECT_EQ(g_BattleGlobals.bgmTrackA, -1);

  host.log.clear();
  host.frameMode30 = true;
  g_BattleGlobals.stageId = 65;
  UnloadBattle(main);
  EXPECT_EQ(host.With("sound 6"), Log{"sound 6 249"});
  EXPECT_EQ(host.With("sound 9"), Log{"sound 9 3"});
}

TEST_F(BattleLoad, ViewLayoutFollowsSplitViewUnlessForcedSingle) {
  g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
  SetBattleViewLayout(false);
  EXPECT_EQ(host.layout.m0, 3u);
  EXPECT_EQ(host.layout.m1, 4u);
  EXPECT_FLOAT_EQ(host.layout.aspect, 3.5555556f);
  SetBattleViewLayout(true);
  EXPECT_EQ(host.layout.m0, 0u);
  EXPECT_FLOAT_EQ(host.layout.aspect, 1.7777778f);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_SPLIT_VIEW);

  // Without the battle main object nothing is laid out.
  host.log.clear();
  CBattleMain* kept = g_pBattleMain;
  g_pBattleMain = nullptr;
  SetBattleViewLayout(false);
  g_pBattleMain = kept;
  EXPECT_TRUE(host.log.empty());
}

TEST_F(BattleLoad, SplitViewsTakeTheHalvesAndPartCWithAHeightOffset) {
  g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
  g_BattleGlobals.stageId = 61;
  ASSERT_TRUE(SetupBattleViews(main));
  EXPECT_EQ(host.With("view"), (Log{"view 0 mode 3 C", "view 1 mode 4 C"}));
}

TEST(BattleLoadTables, StageHeightOffsetsAndPresets) {
  const std::pair<u32, f32> offsets[] = {{50, 3000.0f}, {51, -1000.0f}, {52, 4060.0f}, {60, -400.0f},
                                         {61, 1220.0f}, {63, -400.0f},  {62, 0.0f},    {0, 0.0f},
                                         {112, 0.0f},   {500, 0.0f}};
  for (auto [stage, offset] : offsets) EXPECT_EQ(GetStageHeightOffset(stage), offset) << stage;
  f32 factor = -1.0f;
  // {stage, known}: the field stages' pair from 61 on, but 103 and 104.
  const std::pair<u32, bool> cameras[] = {{61, true}, {102, true}, {105, true}, {112, true}, {60, false},
                                          {0, false},  {103, false}, {104, false}, {113, false}};
  for (auto [stage, known] : cameras) {
    f32 a = -1.0f, b = -1.0f;
    EXPECT_EQ(GetStageCameraFactors(stage, &a, &b), known) << stage;
    EXPECT_EQ(a, known ? 0.5f : -1.0f) << stage;
    EXPECT_EQ(b, known ? 0.5f : -1.0f) << stage;
  }
  EXPECT_FALSE(GetStageViewFactor(113, &factor));
  EXPECT_EQ(factor, -1.0f) << "untouched";
  EXPECT_TRUE(GetStageViewFactor(112, &factor));
  EXPECT_FLOAT_EQ(factor, 0.4f);
  // {stage, lighting, preset}
  const u32 presets[][3] = {{10, 0, 4}, {10, 3, 7}, {10, 4, 4}, {65, 3, 7}, {65, 4, 5}, {80, 2, 2}, {80, 5, 0}};
  for (auto& p : presets) EXPECT_EQ(GetEnvironmentPreset(p[0], p[1]), p[2]) << p[0] << " " << p[1];
  const u32 banks[][2] = {{59, 368}, {60, 369}, {68, 369}, {61, 366}, {64, 346}, {65, 367}, {66, 309}, {67, 336}, {3, 293}};
  for (auto& b : banks) EXPECT_EQ(GetCharacterSoundBank(b[0], 0), b[1]);
  EXPECT_EQ(GetCharacterSoundBank(kBattleCustomChara, 2), 351u);
  EXPECT_EQ(GetSharedEventFile(-1), 17252u);
  EXPECT_EQ(GetSharedEventFile(2), 17254u);
  EXPECT_EQ(GetSharedEventFile(6), 17255u);
  EXPECT_EQ(GetSharedEventFile(7), 17252u);
}

TEST_F(BattleLoad, ImageRequestsAreUniqueAndAFullListTakesNothingMore) {
  ASSERT_TRUE(CreateBattleWorkBlock(main));
  auto* block = static_cast<SBattleWorkBlock*>(main->m_workBlock);
  RequestPersonImages(block, 3);
  RequestPersonImages(block, 3);
  RequestPersonImages(block, kPersonWithoutImages);
  EXPECT_EQ(block->portraitCount, 1u);
  EXPECT_EQ(block->iconCount, 1u);
  EXPECT_EQ(block->portraits[0].wanted, 1u);
  block->iconCount = SBattleWorkBlock::kIconCapacity;
  for (u32 i = 0; i < block->iconCount; ++i) block->icons[i].fileId = 1;
  block->portraitCount = SBattleWorkBlock::kPortraitCapacity;
  for (u32 i = 0; i < block->portraitCount; ++i) block->portraits[i].fileId = 1;
  RequestPersonImages(block, 4);
  EXPECT_EQ(block->iconCount, SBattleWorkBlock::kIconCapacity);
  EXPECT_EQ(block->portraitCount, SBattleWorkBlock::kPortraitCapacity);
}

// Each voice bank is asked for once however many registrations name it;
// the player-made character brings its voice's bank and its stock image
// (portrait kind 2: image 9052) into the icon requests; battles with a
// chosen war also register the generic side general (1318), story battles
// do not.
TEST_F(BattleLoad, RegistrationAsksEachBankOnceAndTheCustomCharactersStockImage) {
  u8* unit0 = reinterpret_cast<u8*>(&g_BattleGlobals.forceUnitRecords[0]);
  g_BattleGlobals.playerCharacterIds[0] = kBattleCustomChara;
  unit0[537] = 2;        // portrait kind
  unit0[468 + 70] = 3;   // voice
  g_BattleGlobals.playerCharacterIds[1] = 5;
  g_BattleGlobals.playerCount = 2;
  for (u32 mode : {1u, 0u}) {
    host.log.clear();
    g_BattleGlobals.gameMode = mode;
    ASSERT_TRUE(CreateBattleWorkBlock(main));
    RegisterBattleResources(main);
    const auto* block = static_cast<const SBattleWorkBlock*>(main->m_workBlock);
    EXPECT_EQ(host.With("sound 0"), (Log{"sound 0 352", "sound 0 295"})) << mode;
    ASSERT_GE(block->iconCount, 1u);
    EXPECT_EQ(block->icons[0].fileId, 9052u);
    EXPECT_EQ(host.Has("register 1318"), mode == 1) << mode;
    EXPECT_TRUE(host.Has("register 69"));
  }
  // Its other portrait kinds show the image of its sex.
  unit0[537] = 0;
  unit0[580] = 1;
  ASSERT_TRUE(CreateBattleWorkBlock(main));
  RequestCustomCharacterImages(static_cast<SBattleWorkBlock*>(main->m_workBlock), 0);
  EXPECT_EQ(static_cast<const SBattleWorkBlock*>(main->m_workBlock)->icons[0].fileId, 9052u);
  unit0[580] = 0;
  ASSERT_TRUE(CreateBattleWorkBlock(main));
  RequestCustomCharacterImages(static_cast<SBattleWorkBlock*>(main->m_workBlock), 0);
  EXPECT_EQ(static_cast<const SBattleWorkBlock*>(main->m_workBlock)->icons[0].fileId, 9051u);
}

TEST_F(BattleLoad, CustomPartIdsOutsideTheModelTablesReadAsNone) {
  g_BattleGlobals.playerCharacterIds[0] = kBattleCustomChara;
  u8* bytes = reinterpret_cast<u8*>(&g_BattleGlobals.forceUnitRecords[0]) + 468;
  host.partModels = 40;
  // {A, B, C, D} -> ids
  bytes[0] = 100;  // 7
  bytes[1] = 219;  // not above 219: none
  bytes[2] = 250;  // 50: past the table
  bytes[3] = 2;    // below 3: none
  SetupCustomCharacterParts(main);
  EXPECT_EQ(main->m_customPartIds[0][0], 7u);
  EXPECT_EQ(main->m_customPartIds[0][1], ~0u);
  EXPECT_EQ(main->m_customPartIds[0][2], ~0u);
  EXPECT_EQ(main->m_customPartIds[0][3], ~0u);
  bytes[2] = 230;
  bytes[3] = 3;
  host.partModels = 61;
  SetupCustomCharacterParts(main);
  EXPECT_EQ(main->m_customPartIds[0][2], 30u);
  EXPECT_EQ(main->m_customPartIds[0][3], 60u);
  EXPECT_EQ(main->m_customPartIds[1][0], ~0u) << "slot 1 holds no custom character";
  EXPECT_TRUE(LoadCustomCharacterModels(main));
  EXPECT_TRUE(host.Has("custom model 0"));
}

TEST_F(BattleLoad, CustomPortraitsGoToTheSlotsThatPlayTheCustomCharacter) {
  struct Case {
    u32 chara0, chara1;
    Log portraits;  // the renderer calls
    u64 image0, image1;
  } const cases[] = {
      {3, 4, {}, 0, 0},
      {kBattleCustomChara, 4, {"portraits init", "portrait 0 680"}, 0x100, 0},
      {3, kBattleCustomChara, {"portraits init", "portrait 1 680"}, 0, 0x101},
      {kBattleCustomChara, kBattleCustomChara, {"portraits init", "portrait 0 680", "portrait 1 680"}, 0x100, 0x101},
  };
  for (const Case& c : cases) {
    host.log.clear();
    for (SBattlePortraitHolder& h : main->m_customPortraits) h = {};
    g_BattleGlobals.playerCharacterIds[0] = c.chara0;
    g_BattleGlobals.playerCharacterIds[1] = c.chara1;
    EXPECT_TRUE(LoadCustomCharacterModels(main));
    EXPECT_EQ(host.With("portrait"), c.portraits) << c.chara0 << " " << c.chara1;
    EXPECT_EQ(main->m_customPortraits[0].images[0], c.image0) << c.chara0 << " " << c.chara1;
    EXPECT_EQ(main->m_customPortraits[1].images[0], c.image1) << c.chara0 << " " << c.chara1;
  }
  // Textures that cannot be had draw nothing; the battle goes on.
  host.log.clear();
  for (SBattlePortraitHolder& h : main->m_customPortraits) h = {};
  host.failing.insert("portraits init");
  EXPECT_TRUE(LoadCustomCharacterModels(main));
  EXPECT_EQ(host.With("portrait"), (Log{"portraits init"}));
  EXPECT_FALSE(main->m_customPortraits[0].IsFilled());
  // The teardown releases the renderer and empties the holders.
  main->m_customPortraits[1].images[0] = 0x101;
  UnloadBattle(main);
  EXPECT_TRUE(host.Has("release portraits"));
  EXPECT_FALSE(main->m_customPortraits[1].IsFilled());
}

}  // namespace
