// The battle rules' reads of the characters for the leader switch, the clock
// and the tutorial prompts, as the composition root fills them.
#include "game/session/adapters/battle_rules.h"
#include "game/session/adapters/in_battle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/data/progress_data.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/online/net_shared_state.h"
#include "game/battle/state/force_record.h"
#include "game/event/event_director_state.h"
#include "game/hud/hud_layout.h"
#include "game/battle/state/officer_record.h"
#include "game/data/costume.h"
#include "game/session/battle_session.h"
#include "game/session/sequence_queue.h"
#include "game/data/campaign_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

TEST(BattleRulesAdapter, SwitchBlockersAreTheCharactersStatsBitsAndStateWordA) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.characters);
  struct Case {
    u64 stats;
    bool blocks;
  };
  for (const Case& c : {Case{0, false}, Case{kCharaStatsHoldBattleTimer, true}, Case{kCharaStatsBound, true},
                        Case{kCharaStatsDuel, true}, Case{kCharaStatsSpecial, false}}) {
    SCOPED_TRACE(c.stats);
    CCharacter chara;
    chara.m_stats.flags = c.stats;
    EXPECT_EQ(r.characters->CharacterBlocksSwitch(&chara), c.blocks);
  }
  CCharacter chara;
  chara.m_stateA = u64{1} << 56;
  EXPECT_TRUE(r.characters->CharacterStateBit(&chara, 56));
  EXPECT_FALSE(r.characters->CharacterStateBit(&chara, 55));
  EXPECT_FALSE(r.characters->CharacterStateBit(&chara, 64)) << "no bit past the word";
}

TEST(BattleRulesAdapter, ClockHoldsForAPlayersLeaderHoldingTheTimerAndGaugesComeFromItsCommand) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.frame && r.forces);
  CForceTable table;
  CForceTable* const saved = g_pForceTable;
  g_pForceTable = &table;
  COfficer leader;
  leader.state = eOS_IN_USE | eOS_PLAYER1;
  CCharacter chara;
  CAiCommand command;
  command.character = &chara;
  CForce& force = table.forces[2];
  force.flags |= kForceFlagActive;
  force.leader = &leader;
  force.leaderCommand = &command;

  EXPECT_FALSE(r.frame->ClockHeld());
  chara.m_stateA |= kCharaStateAHoldTimer;
  EXPECT_TRUE(r.frame->ClockHeld());
  leader.state = eOS_IN_USE;  // no player's leader: the clock runs
  EXPECT_FALSE(r.frame->ClockHeld());
  leader.state = eOS_IN_USE | eOS_PLAYER2;
  force.flags &= ~kForceFlagActive;
  EXPECT_FALSE(r.frame->ClockHeld()) << "a force not in use";

  f32 a = -1.0f, b = -1.0f;
  CForce empty;
  EXPECT_FALSE(r.forces->LeaderGauges(&empty, &a, &b)) << "no leader command";
  chara.m_stats.gauge1.value = 1000.0f;
  chara.m_stats.gauge2.value = 150.0f;
  ASSERT_TRUE(r.forces->LeaderGauges(&force, &a, &b));
  EXPECT_EQ(a, 1000.0f);
  EXPECT_EQ(b, 150.0f);
  g_pForceTable = saved;
}

// In game mode 3 a field event the manager holds stops the clock and the
// leader switch; other modes' clocks run on.
TEST(BattleRulesAdapter, FieldEventsHoldTheClockAndTheSwitchInGameMode3) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.frame);
  const SBattleGlobals saved = g_BattleGlobals;
  CFieldEventManagerState* const savedManager = g_pFieldEventManager;
  g_pFieldEventManager = nullptr;
  g_BattleGlobals.gameMode = 3;
  EXPECT_FALSE(r.frame->FieldEventHolds()) << "no manager";
  CFieldEventManagerState manager;
  g_pFieldEventManager = &manager;
  EXPECT_FALSE(r.frame->FieldEventHolds());
  EXPECT_FALSE(r.frame->ClockHeld());
  manager.m_eventWord = 1;
  EXPECT_TRUE(r.frame->FieldEventHolds());
  EXPECT_TRUE(r.frame->ClockHeld());
  g_BattleGlobals.gameMode = 1;
  EXPECT_FALSE(r.frame->ClockHeld()) << "only game mode 3's field events hold the clock";
  g_pFieldEventManager = savedManager;
  g_BattleGlobals = saved;
}

// The HUD layout's busy word holds the clock in game mode 3 only, and is
// what the leader switch and the event queue read; a command's character is
// the command's own.
TEST(BattleRulesAdapter, TheHudLayoutsBusyWordHoldsGameMode3sClock) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.frame && r.characters);
  const SBattleGlobals saved = g_BattleGlobals;
  CBattleMain* const savedMain = g_pBattleMain;
  CBattleMain main;
  CHudLayout layout;
  main.m_hudLayoutObject = &layout;
  g_pBattleMain = &main;
  g_BattleGlobals.gameMode = 3;
  EXPECT_FALSE(r.frame->HudLayoutBusy());
  EXPECT_FALSE(r.frame->ClockHeld());
  layout.SetBusy(true);
  EXPECT_TRUE(r.frame->HudLayoutBusy());
  EXPECT_TRUE(r.frame->ClockHeld());
  g_BattleGlobals.gameMode = 1;
  EXPECT_FALSE(r.frame->ClockHeld()) << "only game mode 3's layout holds the clock";
  main.m_hudLayoutObject = nullptr;
  g_pBattleMain = savedMain;
  g_BattleGlobals = saved;

  CCharacter character;
  CAiCommand command;
  command.character = &character;
  EXPECT_EQ(r.characters->CommandCharacter(&command), &character);
  EXPECT_EQ(r.characters->CommandCharacter(nullptr), nullptr);
}

// A stage area is a point of the stage map; its cells are the point's cells.
TEST(BattleRulesAdapter, AreasHoldTheCellsOfTheirStageMapPoints) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.stageMap);
  EXPECT_FALSE(r.stageMap->AreaHoldsCell(0, 1, 1)) << "no stage map";
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 6;
  talv::fixtures::BattleData data = talv::fixtures::BuildBattleStageData(stage);
  data.points.resize(2);
  data.points[0].cells = {{1, 1}, {2, 1}};
  data.points[1].cells = {{4, 4}};
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), data);
  map.SetUp();
  struct Case {
    u32 area, x, z;
    bool holds;
  };
  const Case cases[] = {{0, 1, 1, true}, {0, 2, 1, true}, {0, 1, 2, false}, {1, 4, 4, true},
                        {1, 1, 1, false}, {2, 4, 4, false}, {0, 32, 1, false}, {200, 1, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(r.stageMap->AreaHoldsCell(c.area, c.x, c.z), c.holds) << c.area << " " << c.x << "," << c.z;
}

// A large point owns its cells while it is in use and active; class 3 reads the count.
TEST(BattleRulesAdapter, LargePointsOwnTheirCellsWhileActive) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.eventStage && r.stageMap);
  EXPECT_EQ(r.eventStage->LargePointOwnedCount(0), 0u) << "no stage map";
  EXPECT_EQ(r.stageMap->StageCellValue(0, 1, 1), 0u) << "no stage map";
  u32 fine[2] = {};
  r.stageMap->RouteTargetCell(3, 2, fine);
  EXPECT_EQ(fine[0], 15u) << "no route grid: the coarse cell's first fine cell";
  EXPECT_EQ(fine[1], 10u);
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 6;
  talv::fixtures::BattleData data = talv::fixtures::BuildBattleStageData(stage);
  data.points.resize(3);
  data.points[0].cells = {{1, 1}, {2, 1}, {3, 3}};
  data.points[1].cells = {{4, 4}};
  data.points[2].cells = {{5, 5}, {5, 4}};
  data.points[2].active = 0;
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), data);
  map.SetUp();
  EXPECT_EQ(r.eventStage->LargePointOwnedCount(0), 3u);
  EXPECT_EQ(r.eventStage->LargePointOwnedCount(1), 1u);
  EXPECT_EQ(r.eventStage->LargePointOwnedCount(2), 0u) << "not active";
  EXPECT_EQ(r.eventStage->LargePointOwnedCount(40), 0u) << "no such point";
  EXPECT_EQ(r.stageMap->StageCellValue(0, 40, 1), 0u) << "off the map";
  for (u32 i = 0; i < 8; ++i) {
    r.stageMap->RouteTargetCell(2, 3, fine);
    EXPECT_TRUE(fine[0] >= 10 && fine[0] < 15 && fine[1] >= 15 && fine[1] < 20) << fine[0] << "," << fine[1];
  }
}

// The stage's area count is its point count; the default area its first
// point in use.
TEST(BattleRulesAdapter, TheStageAreaCountAndDefaultAreaComeFromTheStageMapPoints) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.stageMap);
  u32 defaultArea = 7;
  EXPECT_EQ(r.stageMap->StageAreaCount(&defaultArea), 0u) << "no stage map";
  EXPECT_EQ(defaultArea, 0u);
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 6;
  talv::fixtures::BattleData data = talv::fixtures::BuildBattleStageData(stage);
  data.points.resize(3);
  data.points[0].type = 0;  // not in use
  data.points[1].cells = {{2, 2}};
  data.points[2].cells = {{4, 4}};
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), data);
  map.SetUp();
  EXPECT_EQ(r.stageMap->StageAreaCount(&defaultArea), 3u);
  EXPECT_EQ(defaultArea, 1u);
}

}  // namespace

// Without a field menu there is no fade: the story black-out never starts,
// and a fade request is dropped; without the field event manager no field
// event runs.
TEST(BattleRulesAdapter, StoryFadeAndFieldEventsAnswerNoneWithoutTheirOwners) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.eventHud && r.eventHud && r.fieldEvents);
  ASSERT_EQ(g_pBattleMain, nullptr);
  EXPECT_EQ(r.eventHud->ScreenFadeState(), kScenarioFadeNone);
  r.eventHud->ScreenFade(false, 1.0f);
  ASSERT_EQ(adapters::FieldEvents(), nullptr);
  EXPECT_FALSE(r.fieldEvents->FieldEventActive());
}

// The online status word is the session's status flags: the host bit
// decides who rules an online battle, and the AI's sent mark is cleared
// through the same word.
TEST(BattleRulesAdapter, TheOnlineStatusIsTheSessionsStatusFlags) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.online);
  const u32 saved = g_NetSharedState.NetStatusFlags;
  g_NetSharedState.NetStatusFlags = kNetStatusHost | kNetStatusAiSent;
  EXPECT_EQ(r.online->OnlineStatus(), kNetStatusHost | kNetStatusAiSent);
  r.online->ClearOnlineStatusBits(kNetStatusAiSent);
  EXPECT_EQ(g_NetSharedState.NetStatusFlags, kNetStatusHost);
  g_NetSharedState.NetStatusFlags = saved;
}

// The progress counters' force figures: the three tallies of one force or
// of the active forces together, and the force table's counter word.
TEST(BattleRulesAdapter, ForceFiguresAreTheTalliesOfAForceOrOfTheActiveForces) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.eventUnits);
  EXPECT_EQ(r.eventUnits->ForceTallyFigure(0, 4), 0u) << "no force table";
  CForceTable table;
  CForceTable* const saved = g_pForceTable;
  g_pForceTable = &table;
  for (u32 i = 0; i < kForceCount; ++i) {
    table.forces[i].specialKos = 10 + i;
    table.forces[i].totalSpecialKos = 100 + i;
    table.forces[i].tallyC = 1000 + i;
  }
  table.forces[0].flags = table.forces[2].flags = kForceFlagActive;
  table.counterWord = 77;
  struct Case {
    u32 figure, force, value;
  };
  for (const Case& c : {Case{0, 1, 11}, Case{1, 3, 103}, Case{2, 0, 1000}, Case{0, 4, 22}, Case{1, 4, 202},
                        Case{2, 4, 2002}, Case{3, 4, 77}, Case{3, 2, 77}, Case{4, 0, 0}, Case{0, 5, 0}}) {
    SCOPED_TRACE(testing::Message() << c.figure << " of " << c.force);
    EXPECT_EQ(r.eventUnits->ForceTallyFigure(c.figure, c.force), c.value);
  }
  g_pForceTable = saved;
}

// A player force's talk variant is its character's costume; the default
// look, an empty slot and a character outside the roster answer 0.
TEST(BattleRulesAdapter, APlayersTalkVariantIsItsCharactersCostume) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.messageData);
  const SBattleGlobals savedGlobals = g_BattleGlobals;
  const i32 savedCostume = GetCurrentCostume(12);
  g_BattleGlobals.playerCharacterIds[0] = 12;
  g_BattleGlobals.playerCharacterIds[1] = kBattleCharaNone;
  SetCurrentCostume(12, 3);
  EXPECT_EQ(r.messageData->PlayerCostumeVariant(0), 3u);
  SetCurrentCostume(12, -1);
  EXPECT_EQ(r.messageData->PlayerCostumeVariant(0), 0u);
  EXPECT_EQ(r.messageData->PlayerCostumeVariant(1), 0u);
  EXPECT_EQ(r.messageData->PlayerCostumeVariant(9), 0u);
  SetCurrentCostume(12, savedCostume);
  g_BattleGlobals = savedGlobals;
}

// The story actions' save rows: the story classes, a bond as the world
// state's friendship, the reward points as the war records' total, and the
// option bits of the first story category record, a field place's enabled
// bit in its site record.
TEST(BattleRulesAdapter, TheStoryActionsWriteTheirSaveRows) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.persons && r.story && r.progress && r.progress &&
              r.story && r.story);
  for (const auto& [chara, storyClass] : {std::pair{0u, 0u}, {8u, 1u}, {62u, 2u}, {58u, 5u}, {3u, 6u}, {70u, 6u}})
    EXPECT_EQ(r.persons->CharaStoryClass(chara), storyClass) << chara;

  const CWorldStateData savedWorld = g_WorldStateData;
  const u32 savedPoints = g_WarRecordData.m_warCounter;
  g_WorldStateData.m_persons[30].friendship = 990;
  r.story->AddBond(30, 25);
  EXPECT_EQ(g_WorldStateData.m_persons[30].friendship, 1000) << "a bond stops at 1,000";
  r.story->AddBond(204, 5);  // past the rows: nothing

  r.progress->SetStageRewardPoints(5950);
  EXPECT_EQ(r.progress->StageRewardPoints(), 5950u);
  r.progress->SetStageRewardPoints(r.progress->StageRewardPoints() + 100);
  EXPECT_EQ(g_WarRecordData.m_warCounter, 6000u);

  g_WorldStateData.m_records[0].flags = 0x0400;
  r.story->SetStoryOptionBits(0x300, true);
  EXPECT_EQ(g_WorldStateData.m_records[0].flags, 0x0700);
  r.story->SetStoryOptionBits(0x100, false);
  EXPECT_EQ(g_WorldStateData.m_records[0].flags, 0x0600);
  ASSERT_TRUE(r.story);
  g_WorldStateData.m_sites[7].byte0 = 0x40;
  r.story->SetFieldPlaceProgress(7, true);
  EXPECT_EQ(g_WorldStateData.m_sites[7].byte0, 0x41);
  r.story->SetFieldPlaceProgress(7, false);
  EXPECT_EQ(g_WorldStateData.m_sites[7].byte0, 0x40);
  r.story->SetFieldPlaceProgress(CWorldStateData::kSiteCount, true);  // past the records: nothing
  const CWorldStateData before = g_WorldStateData;
  r.story->SetStoryPinFlag(1);  // no current sequence record: nothing
  EXPECT_EQ(std::memcmp(&before, &g_WorldStateData, sizeof before), 0);

  g_WarRecordData.m_warCounter = savedPoints;
  g_WorldStateData = savedWorld;
}

// A field event record reaches the field event manager's queue with its
// commands, position and nine words, an item given its item-get entries;
// without a manager they are dropped.
TEST(BattleRulesAdapter, FieldEventRecordsReachTheManagersQueue) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.fieldEvents);
  SFieldEventRecord record;
  record.kind = 21;
  CAiCommand a, b;
  record.commandA = &a;
  record.commandB = &b;
  record.position[2] = 750.0f;
  record.values[0] = 4;
  record.values[8] = 9;
  ASSERT_EQ(adapters::FieldEvents(), nullptr);
  r.fieldEvents->PushFieldEventRecord(record);  // no manager: nothing
  CTestHeap heap;
  CBattleSession& session = CBattleSession::Begin(nullptr);
  CFieldEventManager* manager = session.MakeFieldEvents(&heap);
  ASSERT_NE(manager, nullptr);
  r.fieldEvents->PushFieldEventRecord(record);
  ASSERT_EQ(manager->GetQueue().GetCount(), 1);
  const FieldEventEntry& e = manager->GetQueue().GetEntry(0);
  EXPECT_EQ(e.kind, 21u);
  EXPECT_EQ(e.first, &a);
  EXPECT_EQ(e.second, &b);
  EXPECT_EQ(e.position[2], 750.0f);
  EXPECT_EQ(e.args[0], 4u);
  EXPECT_EQ(e.args[8], 9u);
  EXPECT_EQ(e.args[9], 0u);
  // An item given: its entry, then the notice of an item not known before.
  r.fieldEvents->PushItemGet(3, 2);
  ASSERT_EQ(manager->GetQueue().GetCount(), 3);
  EXPECT_EQ(manager->GetQueue().GetEntry(1).kind, 12u);
  EXPECT_EQ(manager->GetQueue().GetEntry(1).args[1], 2u);
  EXPECT_EQ(manager->GetQueue().GetEntry(2).kind, 53u);
  r.fieldEvents->PushItemGet(286, 1);
  EXPECT_EQ(manager->GetQueue().GetCount(), 3) << "items past 285 are not given";
  CBattleSession::End();

  // The story's field events take a command's position from its character.
  ASSERT_TRUE(r.eventUnits);
  f32 at[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_FALSE(r.eventUnits->CommandPosition(&a, at)) << "no character";
  EXPECT_FALSE(r.eventUnits->CommandPosition(nullptr, at));
  CCharacter chara;
  chara.m_position = {100.0f, 5.0f, -300.0f, 1.0f};
  a.character = &chara;
  ASSERT_TRUE(r.eventUnits->CommandPosition(&a, at));
  EXPECT_EQ(at[0], 100.0f);
  EXPECT_EQ(at[2], -300.0f);
  a.character = nullptr;
}

// The battle-start reset plays at the options' difficulty, the progress
// data's battle option byte (a save's byte past 3 reads as 3), and takes the
// enemy level of that difficulty from the scenario's bytes 39-42.
class BattleRulesOptions : public test::RulesTest {};

TEST_F(BattleRulesOptions, TheBattleStartResetPlaysAtTheOptionsDifficulty) {
  const SBattleRulesServices root = adapters::BattleRulesServices();
  ASSERT_TRUE(root.progress);
  g_BattleRulesServices.progress = root.progress;
  for (u32 d = 0; d < 5; ++d) ScenarioByte(12, 39 + d, static_cast<u8>(10 + d));
  LoadData();
  const u8 saved = g_ProgressData.m_settingByte;
  g_BattleGlobals.gameMode = 1;
  g_BattleGlobals.scenarioId = 12;
  struct Case {
    u8 option;
    u32 difficulty;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{255, 3}}) {
    SCOPED_TRACE(c.option);
    g_ProgressData.m_settingByte = c.option;
    ASSERT_TRUE(ResetBattleState());
    EXPECT_EQ(g_BattleGlobals.difficulty, c.difficulty);
    EXPECT_EQ(g_BattleGlobals.enemyLevel, 10 + c.difficulty) << "byte 39 + difficulty";
  }
  // A battle prepared with a difficulty stores it as the option.
  ASSERT_TRUE(PrepareBattle(12, 1, 2, 5, 70, 1, 0, 0));
  EXPECT_EQ(g_ProgressData.m_settingByte, 2);
  EXPECT_EQ(g_BattleGlobals.enemyLevel, 12u);
  g_ProgressData.m_settingByte = saved;
}

// Game mode 0's opened box: the field event manager's word, and the box's
// bit in the current story field's opened boxes (the sequence's unlock
// category); outside a story sequence no field takes it.
class BattleRulesBoxes : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    std::vector<u8>& unlock = File(7484);
    for (u32 n = 0; n < kUnlockEntryCount; ++n) unlock[CUnlockListTable::kEntryOffset + 16 * n] = 9;
    unlock[CUnlockListTable::kEntryOffset] = 2;
    PutField<u16>(unlock, CUnlockListTable::kEntryOffset + 2, 160);
    LoadAndSetUp();
    savedSequence = g_SequenceState;
    savedManager = g_pFieldEventManager;
  }
  void TearDown() override {
    g_SequenceState = savedSequence;
    g_pFieldEventManager = savedManager;
    CampaignTest::TearDown();
  }
  S_SEQUENCE_STATE savedSequence{};
  CFieldEventManagerState* savedManager = nullptr;
};

TEST_F(BattleRulesBoxes, AStoryBoxMarksItsFieldAndTheFieldEventManager) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.frame && r.chapter);
  g_pFieldEventManager = nullptr;
  r.frame->NoteBoxOpened();  // nothing without a manager
  CFieldEventManagerState manager;
  g_pFieldEventManager = &manager;
  r.frame->NoteBoxOpened();
  EXPECT_EQ(manager.m_boxOpenedWord, 1u);

  g_SequenceState.currentId = 365;
  r.chapter->SetFieldBoxBit(4);
  for (u32 f = 0; f < kStoryFieldCount; ++f) EXPECT_FALSE(g_ProgressData.IsFieldBoxOpened(f, 4));
  g_SequenceState.currentId = 160;
  r.chapter->SetFieldBoxBit(4);
  EXPECT_TRUE(g_ProgressData.IsFieldBoxOpened(2, 4)) << "sequence 160 is unlock category 2";
}

// The character hooks' services: a player's force is the one whose
// character it plays; the partner, player number and state bits are the
// character's; a restored unit's life is filled unless its commands are
// missing.
TEST(BattleRulesAdapter, TheForceOrderAndTheRestoredUnitReadAndWriteTheCharacters) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.characters && r.stageMap && r.forces);
  CForceTable table;
  CForceTable* const savedTable = g_pForceTable;
  g_pForceTable = &table;
  CCharacter player, other;
  table.playerForces[1] = &table.forces[2];
  table.forces[2].character = &player;
  EXPECT_EQ(r.characters->UnitPlayerOf(&player), 1u);
  EXPECT_EQ(r.characters->UnitPlayerOf(&other), 2u);
  g_pForceTable = savedTable;
  player.m_playerSlot = 1;
  other.m_playerSlot = -1;
  EXPECT_EQ(r.characters->CharacterPlayerNumber(&player), 1u);
  EXPECT_EQ(r.characters->CharacterPlayerNumber(&other), 2u);
  EXPECT_FALSE(r.characters->CharacterHasPartner(&player));
  player.m_partner = &other;
  EXPECT_TRUE(r.characters->CharacterHasPartner(&player));
  r.characters->SetCharacterStateBit(&player, 30);
  EXPECT_NE(player.m_stateA & (u64{1} << 30), 0u);
  // Placed in the scene: the logical position; else the body position.
  player.m_position = {100.0f, 0.0f, 200.0f, 1.0f};
  player.m_groundPosition = {110.0f, 0.0f, 210.0f, 1.0f};
  f32 at[4];
  player.m_stateA = 0;
  r.characters->RelocationPosition(&player, at);
  EXPECT_EQ(at[0], 100.0f);
  player.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  r.characters->RelocationPosition(&player, at);
  EXPECT_EQ(at[0], 110.0f);
  EXPECT_EQ(at[2], 210.0f);

  CAiCommand riderCommand, unitCommand;
  CCharacter unit;
  unit.m_stats.maxLife = 500;
  unit.m_stats.life = 20;
  EXPECT_FALSE(r.characters->BothHaveCommands(&player, &unit));
  player.m_stats.aiCommand = &riderCommand;
  unit.m_stats.aiCommand = &unitCommand;
  EXPECT_TRUE(r.characters->BothHaveCommands(&player, &unit));
  r.characters->RefillRestoredLife(&unit);
  EXPECT_EQ(unit.m_stats.life, 500);
  EXPECT_EQ(unit.m_stats.shownLife, 500);
  unit.m_stats.life = -600;  // far below nothing: none
  r.characters->RefillRestoredLife(&unit);
  EXPECT_EQ(unit.m_stats.life, 0);
  // Neither a player's command nor a kind-A carrier: no force to ride with.
  r.forces->RideRestoredUnit(&player, &unit);
}

// The event holds: the world's event scene (flag 0x400), the story
// sequence's hold (flag bit 20); the stage menus' entry is the progress
// data's last entry.
TEST(BattleRulesAdapter, TheWorldAndTheSequenceHoldTheEventsAndTheEntryIsStored) {
  const SBattleRulesServices r = adapters::BattleRulesServices();
  ASSERT_TRUE(r.eventStage && r.story && r.progress);
  CBattleWorld* const savedWorld = g_pBattleWorld;
  g_pBattleWorld = nullptr;
  EXPECT_FALSE(r.eventStage->WorldHoldsEvents());
  CBattleWorld world;
  g_pBattleWorld = &world;
  EXPECT_FALSE(r.eventStage->WorldHoldsEvents());
  world.m_flags = kWorldFlagEvent;
  EXPECT_TRUE(r.eventStage->WorldHoldsEvents());
  g_pBattleWorld = savedWorld;

  const u64 savedFlags = g_SequenceState.flags;
  g_SequenceState.flags = ~(u64{1} << 20);
  EXPECT_FALSE(r.story->SequenceHoldsEvents());
  g_SequenceState.flags = u64{1} << 20;
  EXPECT_TRUE(r.story->SequenceHoldsEvents());
  g_SequenceState.flags = savedFlags;

  const CProgressData saved = g_ProgressData;
  g_ProgressData.m_entryByte = 0xC1;
  r.progress->StoreStageEntry(4, 1, 21, true);
  EXPECT_EQ(g_ProgressData.m_lastEntryChapter, 4);
  EXPECT_EQ(g_ProgressData.m_lastEntryMode, 1);
  EXPECT_EQ(g_ProgressData.m_lastEntryWar, 21);
  EXPECT_EQ(g_ProgressData.m_entryByte, 0x01);
  g_ProgressData = saved;
}

