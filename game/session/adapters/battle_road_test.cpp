// The battle road's and the in-battle state's hosts where they reach the
// stage-result state, the game flags and the pop-up panel: the post-battle
// epilogue's war choice and entry flag, the pause check's flags, and a
// battle without a pop-up panel.
#include "game/session/adapters/battle_road.h"

#include <gtest/gtest.h>

#include "game/session/adapters/flow_states.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/battle_session.h"
#include "game/session/flow_services.h"
#include "app/memory_blocks.h"
#include "game/battle/rules/stage_result.h"
#include "game/session/sequence_queue.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/event/field/field_event_manager.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/data/chara_rules.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/hud/battle_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/ui/menu/popup_panel.h"

namespace {

class BattleHostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters::FillBattleRoadFlowServices(&services);
    road = services.battleRoad;
    progress = services.progress;
    ASSERT_NE(road, nullptr);
    ASSERT_NE(progress, nullptr);
    savedResult = GetStageResultState();
    savedFlags = g_GameFlags;
  }
  void TearDown() override {
    GetStageResultState() = savedResult;
    g_GameFlags = savedFlags;
  }

  S_FLOW_SERVICES services{};
  IFlowBattleRoad* road = nullptr;
  IFlowProgress* progress = nullptr;
  IInBattleHost* host = &CBattleSession::Program();
  SStageResultState savedResult{};
  CGameFlags savedFlags{};
};

TEST_F(BattleHostsTest, TheEpiloguesStageResultCallsReachTheStageResultState) {
  SStageResultState& state = GetStageResultState();
  state.war = 7;
  state.chapter = 3;
  state.characters[0] = 12;
  progress->ResetStageResultState();
  EXPECT_EQ(state.war, -1);
  EXPECT_EQ(state.chapter, -1);
  EXPECT_EQ(state.characters[0], 70u) << "no character";

  progress->SetStageResultFlag(1);
  EXPECT_EQ(state.flags, kStageFlagGameMode2);
  progress->SetStageResultFlag(64);
  EXPECT_EQ(state.flags, kStageFlagGameMode2) << "a bit past the word changes nothing";

  struct Case {
    u32 war;
    i32 selected;
  };
  // The war number comes from a record or the save: past list 12 is none.
  // It is the stage-result state's chapter list; the war entry stays.
  state.war = 5;
  for (const Case c : {Case{0, 0}, Case{12, 12}, Case{13, -1}, Case{61, -1}, Case{0xFFFFFFFFu, -1}}) {
    progress->SelectWar(c.war);
    EXPECT_EQ(state.chapter, c.selected) << c.war;
    EXPECT_EQ(progress->GetSelectedWar(), c.selected < 0 ? 13u : static_cast<u32>(c.selected)) << c.war;
    EXPECT_EQ(state.war, 5) << "the war entry is not the war";
  }
}

// The battle frame's bit-0 route clears the scene's load queue: every
// command not yet started goes; without a queue nothing happens.
TEST_F(BattleHostsTest, ClearingTheLoadQueueDropsTheCommandsNotStarted) {
  CResourceLoadQueue* const saved = g_pResourceLoadQueue;
  g_pResourceLoadQueue = nullptr;
  road->ClearLoadQueue();
  CResourceLoadQueue queue{nullptr, nullptr};
  (void)queue.Initialize(nullptr);
  g_pResourceLoadQueue = &queue;
  const i64 model[1] = {862};
  queue.PushCommand(eLOAD_MODEL, model, 1);
  queue.PushCommand(eLOAD_MODEL, model, 1);
  ASSERT_EQ(queue.GetQueuedCount(), 2u);
  road->ClearLoadQueue();
  EXPECT_FALSE(queue.HasCommand());
  EXPECT_EQ(queue.GetQueuedCount(), 0u);
  g_pResourceLoadQueue = saved;
}

// Result 2 of the battle-entry sequence hands the remembered war with the
// pair its progress record holds to the stage-result state; a war that
// comes from no war entry changes nothing.
TEST_F(BattleHostsTest, TheWarEntryCommitHandsTheChosenWarToTheStageResultState) {
  ASSERT_NE(services.story, nullptr);
  const CWarRecordData savedWars = g_WarRecordData;
  SStageResultState& state = GetStageResultState();
  ResetStageResultState();
  g_WarRecordData.m_wars[5].charas[0] = 12;
  g_WarRecordData.m_wars[5].charas[1] = 200;  // past the charas: none
  struct Case {
    i32 selected;
    i32 war;
    u32 first, second;
  };
  for (const Case& c : {Case{62, -1, 70, 70}, Case{-1, -1, 70, 70}, Case{5, 5, 12, 70}}) {
    SCOPED_TRACE(c.selected);
    g_BattleEntryState.selectedWar = c.selected;
    state.entryStep = 0;
    (void)adapters::CommitWarEntry();
    EXPECT_EQ(state.war, c.war);
    EXPECT_EQ(state.characters[0], c.first);
    EXPECT_EQ(state.characters[1], c.second);
    EXPECT_EQ(state.entryStep, 2u) << "handed over";
  }
  EXPECT_FALSE(adapters::CommitWarEntry()) << "no war table: no battle prepared";
  g_BattleEntryState = SBattleEntryState();
  g_WarRecordData = savedWars;
}

// Result 5: the requests go, and an unlock-list entry chosen on the way out
// makes its latest entry for the chapter the current sequence.
TEST_F(BattleHostsTest, TheBattleEntryCommitTakesTheChosenUnlockEntrysSequence) {
  ASSERT_NE(services.story, nullptr);
  CGameDataTestEnvironment data;
  std::vector<u8> unlock(CUnlockListTable::kChapterRecordOffset + 12 * 13, 0xFF);
  for (u32 n = 0; n < 44; ++n) unlock[32 + 16 * n] = 9;  // in no list
  unlock[32] = 2;                                         // entry 0: list 2, chapter 0, value 150
  unlock[33] = 0;
  unlock[34] = 150;
  unlock[35] = 0;
  data.source.Set(7484, unlock);
  ASSERT_TRUE(g_UnlockListTable.Load());
  ASSERT_TRUE(g_UnlockListTable.Setup());
  const S_SEQUENCE_STATE savedSequence = g_SequenceState;
  const u32 savedChapter = g_ProgressData.m_chapter;
  g_ProgressData.m_chapter = 3;
  struct Case {
    u32 parameter;
    u32 id;
  };
  for (const Case& c : {Case{70, 160}, Case{3, 160}, Case{2, 150}}) {
    SCOPED_TRACE(c.parameter);
    g_SequenceState.currentId = 160;
    ASSERT_TRUE(RequestSequenceType4(1));
    g_BattleEntryState.sequenceParameter = c.parameter;
    services.story->CommitBattleEntry();
    EXPECT_EQ(g_SequenceState.currentId, c.id);
    EXPECT_FALSE(HasSequenceRequest());
    EXPECT_EQ(g_BattleEntryState.sequenceParameter, 70u) << "taken";
  }
  g_UnlockListTable.Unload();
  g_ProgressData.m_chapter = savedChapter;
  g_SequenceState = savedSequence;
  g_BattleEntryState = SBattleEntryState();
}

TEST_F(BattleHostsTest, ThePauseChecksGameFlagsAreTheGamesFlags) {
  SetGameFlag(8106, 0);
  EXPECT_FALSE(host->GameFlag(8106));
  host->SetGameFlag(8106);
  EXPECT_TRUE(IsGameFlagSet(8106));
  EXPECT_TRUE(host->GameFlag(8106));
  EXPECT_FALSE(host->GameFlag(CGameFlags::kFlagCount)) << "past the flag area";
}

TEST_F(BattleHostsTest, WithoutAPopupPanelThePopupIsClosedAtOnce) {
  ASSERT_EQ(g_pPopupPanel, nullptr);
  host->ShowPopup(0, 59);
  EXPECT_TRUE(CBattleSession::StepPopupMenus(1.0f));
  host->Draw2D(true);  // nothing to draw, nothing to crash
}

// The states hold the program's one session object from start-up on; it is
// the current session only from a load's Begin to the unload's End.
TEST_F(BattleHostsTest, TheProgramsSessionIsCurrentOnlyFromBeginToEnd) {
  ASSERT_EQ(CBattleSession::Current(), nullptr);
  CBattleSession& program = CBattleSession::Program();
  EXPECT_EQ(host, static_cast<IInBattleHost*>(&program));
  CBattleSession& first = CBattleSession::Begin(nullptr);
  EXPECT_EQ(&first, &program) << "one session object";
  EXPECT_EQ(CBattleSession::Current(), &program);
  const u32 serial = first.Serial();
  // A load that was never unloaded is ended by the next one's Begin.
  EXPECT_EQ(CBattleSession::Begin(nullptr).Serial(), serial + 1);
  CBattleSession::End();
  EXPECT_EQ(CBattleSession::Current(), nullptr);
  EXPECT_EQ(&CBattleSession::Program(), &program);
  EXPECT_FALSE(program.EnsureFieldEventManager()) << "no session, no field event manager";
}

// The in-battle host makes the field event manager, queues the progress
// data's field-event flags on it as kind 15 and saves its queue when the
// battle leaves for an event; the road counts the saved entries until the
// title's further mode resets them.
TEST_F(BattleHostsTest, TheFieldEventManagerQueuesSavesAndForgetsItsEntries) {
  ASSERT_TRUE(ReserveMemory());  // the manager lives on the main heap
  ASSERT_TRUE(SetupHeaps());
  EXPECT_FALSE(host->HasFieldEventManager());
  EXPECT_FALSE(host->PushFieldEventEntry(3)) << "nothing to queue it in";
  EXPECT_FALSE(host->FieldEventHasEntry());
  EXPECT_FALSE(host->EnsureFieldEventManager()) << "no battle session to hold it";
  EXPECT_FALSE(host->HasFieldEventManager());
  CBattleSession& session = CBattleSession::Begin(nullptr);
  EXPECT_TRUE(host->EnsureFieldEventManager());
  ASSERT_TRUE(host->HasFieldEventManager());
  CFieldEventManager* manager = adapters::FieldEvents();
  EXPECT_EQ(g_pFieldEventManager, manager);
  EXPECT_TRUE(host->EnsureFieldEventManager());
  EXPECT_EQ(adapters::FieldEvents(), manager) << "one manager";
  EXPECT_TRUE(host->PushFieldEventEntry(3));
  EXPECT_TRUE(host->PushFieldEventEntry(31));
  EXPECT_TRUE(host->FieldEventHasEntry());
  EXPECT_FALSE(host->FieldEventWindowOpen());
  EXPECT_EQ(adapters::EventHideConditions(), 0u) << "no window open: the field stays shown";
  EXPECT_EQ(manager->GetQueue().GetEntry(1).kind, 15u);
  EXPECT_EQ(manager->GetQueue().GetEntry(1).args[0], 31u);
  host->SaveFieldEventQueue();
  session.ReleaseFieldEvents();
  CBattleSession::End();
  EXPECT_EQ(g_pFieldEventManager, nullptr);
  EXPECT_EQ(adapters::EventHideConditions(), 0u);
  S_FLOW_SERVICES campaign{};
  adapters::FillCampaignFlowServices(&campaign);
  ASSERT_NE(campaign.battleData, nullptr);
  EXPECT_EQ(campaign.battleData->SavedFieldEventCount(), 2u);
  campaign.battleData->ResetFieldNotices();
  EXPECT_EQ(campaign.battleData->SavedFieldEventCount(), 0u);
  ReleaseMemory();
}

}  // namespace

namespace {

// The in-battle host's notice is the HUD's notice part; without a HUD no
// notice is up and its timer never reads as run out.
TEST(InBattleHostNotice, TheNoticeIsTheHudsNoticePart) {
  IInBattleHost* host = &CBattleSession::Program();
  CBattleMain* const saved = g_pBattleMain;
  CBattleMain main;
  g_pBattleMain = &main;
  EXPECT_EQ(host->HudNoticeWord(), 0u);
  EXPECT_EQ(host->HudNoticeTimer(), 1.0f);
  {
    CBattleHud hud;
    main.m_battleHud = &hud;
    ASSERT_TRUE(hud.notice.Post(9));
    ASSERT_TRUE(hud.notice.Post(4));
    EXPECT_NE(host->HudNoticeWord(), 0u);
    EXPECT_EQ(host->HudNoticeEntry(), 9u);
    host->StepHudNotice(100.0f);
    EXPECT_EQ(host->HudNoticeTimer(), CHudNoticePart::kShowFrames - 100.0f);
    host->ResetHudNotice();
    EXPECT_EQ(host->HudNoticeEntry(), 4u);
    main.m_battleHud = nullptr;
  }
  g_pBattleMain = saved;
}

}  // namespace

namespace {

// The pause check's field page: the state of the page up (opening, open or
// closing pause nothing), never the overlay strip's, which the field menu
// keeps up for the whole battle in game mode 0.
class CStandInPage final : public CFieldFamilyPage {
 public:
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
};

TEST(InBattleHostFieldMenu, ThePageStateIsTheStateOfTheFieldPageUp) {
  IInBattleHost* host = &CBattleSession::Program();
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = nullptr;
  EXPECT_EQ(host->FieldMenuPageState(), 0u) << "no battle";
  CBattleMain main;
  g_pBattleMain = &main;
  EXPECT_EQ(host->FieldMenuPageState(), 0u) << "no field menu";

  CFieldMenu menu;
  CStandInPage pages[CFieldMenu::kPages];
  CMenuWindow* table[CFieldMenu::kPages] = {};
  for (i32 n = 0; n < CFieldMenu::kPages; ++n) table[n] = &pages[n];
  menu.pages = table;
  menu.pageCount = CFieldMenu::kPages;
  main.m_fieldMenu = &menu;
  struct Case {
    i32 page;
    u32 state;
    u32 expected;
  };
  const Case cases[] = {
      {-1, CMenuObject::kOpen, 0},                    // no page up
      {CFieldMenu::kEntry, CMenuObject::kOpening, 2},
      {CFieldMenu::kInfo, CMenuObject::kOpen, 1},
      {CFieldMenu::kResult, CMenuObject::kClosing, 3},
      {CFieldMenu::kAward, CMenuObject::kHidden, 0},
      {CFieldMenu::kOverlay, CMenuObject::kOpen, 0},  // the strip
      {CFieldMenu::kNoPage, CMenuObject::kOpen, 0},
  };
  for (const Case& c : cases) {
    menu.currentPage = c.page;
    if (c.page >= 0 && c.page < CFieldMenu::kPages) pages[c.page].state = c.state;
    EXPECT_EQ(host->FieldMenuPageState(), c.expected) << c.page;
  }
  menu.pages = nullptr;
  menu.pageCount = 0;
  main.m_fieldMenu = nullptr;
  g_pBattleMain = saved;
}

// Entering (and coming back to) the battle marks player 1's character as
// played: its growth record unlocked and, with no chara record saying it
// does not train, in the party. No character, or the player-made one, has
// no growth record to mark.
TEST(InBattleHostGrowth, PlayerOnesCharacterIsUnlockedAndInTheParty) {
  const CRosterData savedRoster = g_RosterData;
  const u32 savedChara = g_BattleGlobals.playerCharacterIds[0];
  IInBattleHost* host = &CBattleSession::Program();
  g_RosterData.Reset();
  ASSERT_FALSE(g_RosterData.m_growth[12].m_flags462 & eGROWTH_UNLOCKED);
  g_BattleGlobals.playerCharacterIds[0] = 12;
  host->FinishEnter();
  EXPECT_TRUE(g_RosterData.m_growth[12].m_flags462 & eGROWTH_UNLOCKED);
  // Whatever tables an earlier test left loaded say about the character.
  EXPECT_EQ((g_RosterData.m_growth[12].m_flags464 & kGrowthParty) != 0,
            (GetCharaFlags(12) & kCharaFlagNoTraining) == 0);
  EXPECT_FALSE(g_RosterData.m_growth[11].m_flags462 & eGROWTH_UNLOCKED) << "only player 1's";

  g_RosterData.Reset();
  ASSERT_FALSE(g_RosterData.m_growth[12].m_flags462 & eGROWTH_UNLOCKED);
  host->ResumeBattle(0);
  EXPECT_TRUE(g_RosterData.m_growth[12].m_flags462 & eGROWTH_UNLOCKED) << "again after a pushed state";

  g_RosterData.Reset();
  u8 flags[kRosterCharaCount][2];
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    flags[c][0] = g_RosterData.m_growth[c].m_flags462, flags[c][1] = g_RosterData.m_growth[c].m_flags464;
  for (u32 chara : {69u, 70u, 0xFFFFFFFFu}) {
    g_BattleGlobals.playerCharacterIds[0] = chara;
    host->FinishEnter();
    for (u32 c = 0; c < kRosterCharaCount; ++c) {
      EXPECT_EQ(g_RosterData.m_growth[c].m_flags462, flags[c][0]) << chara << " " << c;
      EXPECT_EQ(g_RosterData.m_growth[c].m_flags464, flags[c][1]) << chara << " " << c;
    }
  }
  g_BattleGlobals.playerCharacterIds[0] = savedChara;
  g_RosterData = savedRoster;
}

}  // namespace

namespace {

// The in-battle state's camera start: player 1's follow camera takes the
// wide preset (450 units, 42 degrees, pitched 7 degrees, 30 up) as preset 0;
// without player data nothing happens.
TEST(InBattleHostCameras, PlayerOnesFollowCameraStartsFromTheWidePreset) {
  IInBattleHost* host = &CBattleSession::Program();
  CPlayerDataManager* const saved = g_pPlayerDataManager;
  g_pPlayerDataManager = nullptr;
  host->StartCameras(true);
  CPlayerDataManager data;
  const i32 one = 1;
  ASSERT_EQ(data.Init(&one), 1u);
  CCharacter player;
  player.m_position = {1500.0f, 10.0f, 1500.0f, 1.0f};
  data.InitCameras(0, &player, 1.7777778f, 0, nullptr);
  g_pPlayerDataManager = &data;
  host->StartCameras(true);
  const SCameraAngles& wide = data.GetPlayerRecord(0)->followCamera.GetPreset(0);
  EXPECT_EQ(wide.distance, 450.0f);
  EXPECT_EQ(wide.fieldOfView, 0.7330383f);
  EXPECT_EQ(wide.pitch, 0.12217305f);
  EXPECT_EQ(wide.offsetX, 0.0f);
  EXPECT_EQ(wide.offsetY, 30.0f);
  EXPECT_EQ(wide.offsetZ, 0.0f);
  g_pPlayerDataManager = saved;
}

}  // namespace
