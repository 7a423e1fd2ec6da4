// The exploration result screens' calls over the battle globals, the stage result
// state and the campaign data: the six groups' file lists by load mode, the
// war result that only a win commits, the mission flags, the first clear,
// the field points (the world sites), the new-item flags and the notice
// byte.
#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

using S_RESULT_GROUP_FILE = CBattleSession::SResultGroupFile;
// The member is called without an object below, so it has to stay static. The first argument picks
// the group, 1 to 6 here, and the second is the load mode, 1 after a war's exploration and 3 for a
// goal.
constexpr auto ExplorationResultGroupFiles = &CBattleSession::ResultGroupFiles;

// Matches on the id alone; sprite counts and order are checked separately where they matter.
bool Lists(const std::vector<S_RESULT_GROUP_FILE>& files, u32 id) {
  return std::any_of(files.begin(), files.end(), [id](const S_RESULT_GROUP_FILE& f) { return f.id == id; });
}

// The calls under test read and write globals, so state is wiped on both sides of a test: before,
// against leftovers of other suites, and after, so that nothing leaks onward.
class ExplorationResultCalls : public ::testing::Test {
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

TEST_F(ExplorationResultCalls, TheGroupsFilesFollowTheLoadModeTheWarAndTheParty) {
  g_BattleGlobals.playerCharacterIds[0] = 5;
  g_BattleGlobals.playerCharacterIds[1] = 69;  // the player-made character: no model or face sheet
  GetStageResultState().chapter = 4;
  // Ids 16697 to 16746 inclusive make 50, so the count and the two ends together pin the run.
  const std::vector<S_RESULT_GROUP_FILE> third = ExplorationResultGroupFiles(1, 1);
  ASSERT_EQ(third.size(), 50u);
  EXPECT_EQ(third.front().id, 16697u);
  EXPECT_EQ(third.back().id, 16746u);

  const std::vector<S_RESULT_GROUP_FILE> warHud = ExplorationResultGroupFiles(2, 1);
  // The sums are a base id plus an index: chapter 4 gives 17596 and 17608, character 5 gives 17471
  // and 16626. The plain numbers do not depend on either.
  for (const u32 id : {17222u, 17218u, 17220u, 16326u, 17580u, 17592u + 4, 17604u + 4, 17466u + 5, 16621u + 5})
    EXPECT_TRUE(Lists(warHud, id)) << id;
  // Character 69 would give 17535, which must not be requested even though he is in the party.
  EXPECT_FALSE(Lists(warHud, 17466u + 69));
  const std::vector<S_RESULT_GROUP_FILE> goalHud = ExplorationResultGroupFiles(2, 3);
  EXPECT_FALSE(Lists(goalHud, 17220u)) << "the war's sheets only after a war's exploration";
  EXPECT_TRUE(Lists(goalHud, 16621u + 5));
  EXPECT_EQ(goalHud.front().sprites, 84u);

  GetStageResultState().chapter = -1;  // no war: the last list's sheets, never past them
  // Used directly as an index, -1 would give 17591, the id before the run. The fallback is index
  // 12, which gives 17604.
  EXPECT_TRUE(Lists(ExplorationResultGroupFiles(2, 1), 17592u + 12));

  EXPECT_EQ(ExplorationResultGroupFiles(3, 1).size(), 71u);
  // This fixture loads no game data, so the group has no table to look portraits up in and comes
  // back empty instead of failing.
  EXPECT_TRUE(ExplorationResultGroupFiles(4, 3).empty()) << "no portrait past the 130 sheets (no chara table)";
  const std::vector<S_RESULT_GROUP_FILE> icons = ExplorationResultGroupFiles(5, 1);
  ASSERT_EQ(icons.size(), 8u) << "the result icons";
  // The first icon is 18230 + 16 = 18246.
  EXPECT_EQ(icons.front().id, 18230u + 16);
  EXPECT_TRUE(ExplorationResultGroupFiles(6, 1).empty());
}

TEST_F(ExplorationResultCalls, OnlyAWinCommitsTheWarResult) {
  IExplorationResultHost* host = &CBattleSession::Program();
  for (const u32 code : {0u, 1u, 2u, 5u}) {
    // Set back to 1 on each pass, since a win leaves 4 behind and would hide a later code that
    // wrongly commits. Codes 0 and 1 end at 4, codes 2 and 5 stay at 1.
    g_WarRecordData.GetWar(7)->state = 1;
    GetStageResultState().war = 7;
    g_BattleGlobals.result = code;
    host->CommitWarResult();
    EXPECT_EQ(g_WarRecordData.GetWarState(7), code <= 1 ? 4u : 1u) << code;
  }
  GetStageResultState().war = -1;
  // Result 0 is a winning code, so the missing war is the one thing that can stop the commit here.
  g_BattleGlobals.result = 0;
  host->CommitWarResult();  // no war entry: nothing
  EXPECT_EQ(host->GetCurrentWarEntry(), 62u);
}

// The same host over loaded game data.
class ExplorationResultData : public CampaignTest {
 protected:
  static constexpr u32 kWarFile = 7489, kSiteFile = 7488;
  void SetUp() override {
    CampaignTest::SetUp();
    ResetStageResultState();
    g_BattleGlobals = SBattleGlobals{};
    std::vector<u8>& wars = File(kWarFile);
    // The files are grown but never cut. The added bytes are zero, so records a test does not
    // write read as zeros.
    if (wars.size() < CWarTable::kMinSize) wars.resize(CWarTable::kMinSize);
    std::vector<u8>& sites = File(kSiteFile);
    if (sites.size() < CWorldSiteTable::kSiteOffset + 8 * 72) sites.resize(CWorldSiteTable::kSiteOffset + 8 * 72);
  }
  void TearDown() override {
    ResetStageResultState();
    g_BattleGlobals = SBattleGlobals{};
    // Set-up is undone in reverse: the tables are unloaded before the base fixture takes down its
    // own state.
    UnloadGameDataTables();
    CampaignTest::TearDown();
  }
  IExplorationResultHost* Host() { return &CBattleSession::Program(); }
};

TEST_F(ExplorationResultData, MissionFlagsComeFromTheObjectiveSlotsAndTheScenariosBase) {
  PutField<u16>(File(kScenarioFile), 60 * 20 + 30, 2);  // b = 30
  LoadAndSetUp();
  // An objective owns three flags in a row: known, accomplished, completion bit. With base 30, id
  // 4 starts at 3 * 34 + 863 = 965 and id 6 at 971.
  const auto f = [](u32 id) { return 3 * (30 + id) + 863; };
  SBattleGlobals& g = g_BattleGlobals;
  g.scenarioId = 20;
  g.objectiveCount = 3;
  const u32 ids[] = {4, 6, 9, 11};
  // State 1 is accomplished, 2 failed and 6 hidden. The fourth slot is also 1, so it would set
  // flags if the count of 3 were ignored.
  const u32 states[] = {1, 2, 6, 1};  // the fourth slot is past the count
  for (u32 i = 0; i < 4; ++i) {
    g.objectiveId[i] = ids[i];
    g.objectiveState[i] = states[i];
  }
  g.objectiveResultBits = 0b1;
  Host()->SetMissionFlags();
  EXPECT_TRUE(g_GameFlags.IsSet(f(4)));
  EXPECT_TRUE(g_GameFlags.IsSet(f(4) + 1)) << "accomplished";
  EXPECT_TRUE(g_GameFlags.IsSet(f(4) + 2)) << "slot 0's completion bit";
  EXPECT_TRUE(g_GameFlags.IsSet(f(6)));
  EXPECT_FALSE(g_GameFlags.IsSet(f(6) + 1)) << "failed: known only";
  EXPECT_FALSE(g_GameFlags.IsSet(f(9))) << "hidden";
  EXPECT_FALSE(g_GameFlags.IsSet(f(11))) << "past the count";

  // Fresh flags are needed because the first half already set f(4).
  g_GameFlags = CGameFlags{};
  g.scenarioId = kBattleScenarioNone;
  Host()->SetMissionFlags();
  EXPECT_FALSE(g_GameFlags.IsSet(f(4))) << "no scenario, no base: nothing";
}

TEST_F(ExplorationResultData, FirstClearGoesThroughTheChaptersHeadFlags) {
  struct Case {
    const char* name;
    u8 head;      // byte 5 of the record's chapter header
    u16 flags;    // the war entry's flag word
    u8 stateBefore;
    bool first;
    u8 stateAfter;
    i32 lastCleared, saved;
  };
  // The start values are 9 for the war last cleared and 2 for the saved war, so a 9 in the table
  // means untouched and a -1 means dropped. The last row drops the saved war although nothing is
  // unlocked.
  const Case cases[] = {
      {"a first clear to state 3", kChapterFirstClearState3, 32, 1, true, 3, 9, -1},
      {"a clear to state 2, the war last cleared", 0, 32, 1, false, 2, 2, -1},
      {"the saved war kept", kChapterFirstClearKeepsSaved, 32, 0, false, 2, 2, 2},
      {"cleared before", kChapterFirstClearState3, 32, 2, false, 2, 9, -1},
      {"no first-clear unlock", kChapterFirstClearState3, 0, 1, false, 1, 9, -1},
  };
  const u16 none[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutWarEntryRecord(File(kWarFile), 3, 2, 20, 0, 0, none);
    // Overwrites the flag word at byte 108 of war 3's 112-byte record, 444 bytes into the war
    // list. It has to follow PutWarEntryRecord, which writes the same record.
    PutField<u16>(File(kWarFile), CWarTable::kWarOffset + 112 * 3 + 108, static_cast<u16>(kWarFlagListRoot | c.flags));
    // Chapter headers are 8 bytes each, so chapter 2's byte 5 is at offset 21.
    File(kWarFile)[8 * 2 + 5] = c.head;
    LoadAndSetUp();
    // Set after the load, so that the call starts from exactly these values.
    g_WarRecordData.m_cursors[2].state = c.stateBefore;
    g_WarRecordData.m_sceneListIndex = 9;
    g_WarRecordData.m_lastOpenedList = 2;
    GetStageResultState().chapter = 2;
    GetStageResultState().war = 3;
    EXPECT_EQ(Host()->ApplyFirstClear(), c.first);
    EXPECT_EQ(g_WarRecordData.m_cursors[2].state, c.stateAfter);
    EXPECT_EQ(g_WarRecordData.m_sceneListIndex, c.lastCleared);
    EXPECT_EQ(g_WarRecordData.m_lastOpenedList, c.saved);
    UnloadGameDataTables();
  }
  LoadAndSetUp();
  GetStageResultState().war = -1;
  EXPECT_FALSE(Host()->ApplyFirstClear()) << "no war entry";
}

TEST_F(ExplorationResultData, FieldPointsAreTheWorldSitesUntilTheTimeThreshold) {
  // Site 0 (point 9): class 3, kind 0; site 1: class 2, kind 1, pending;
  // site 2: class 3, kind 2, pending.
  std::vector<u8>& sites = File(kSiteFile);
  // Byte 0 is the class and byte 2 the kind; records lie 8 bytes apart.
  const u8 records[3][3] = {{3, 0, 0}, {2, 0, 1}, {3, 0, 2}};
  for (u32 s = 0; s < 3; ++s) std::copy(records[s], records[s] + 3, sites.begin() + CWorldSiteTable::kSiteOffset + 8 * s);
  LoadAndSetUp();
  // Refreshing changes the sites, so they are armed again before a check that needs pending ones.
  // The 7 in the slot lets the reset to 255 show.
  const auto arm = [] {
    for (u32 s = 0; s < 3; ++s) {
      S_WORLD_SITE& site = g_WorldStateData.m_sites[s];
      site.firstState = 5;
      site.secondState = 0;
      site.slots[0][0] = 7;
    }
  };
  arm();
  g_BattleGlobals.elapsed = 1e6f;
  Host()->RefreshFieldPoints();  // the table has no threshold: not reached
  EXPECT_EQ(g_WorldStateData.m_sites[0].firstState, 0) << "kind 0 reset";
  EXPECT_EQ(g_WorldStateData.m_sites[0].slots[0][0], 255);
  EXPECT_EQ(g_WorldStateData.m_sites[1].secondState, 0) << "class 2 waits for the threshold";
  EXPECT_EQ(g_WorldStateData.m_sites[2].secondState, 1) << "a pending site completes";

  UnloadGameDataTables();
  std::vector<u8>& charas = File(kCharaFile);
  // The threshold is a 4-byte value at offset 108, so the table must reach 112 bytes.
  if (charas.size() < CCharaParamTable::kValueWordOffset + 112) charas.resize(CCharaParamTable::kValueWordOffset + 112);
  PutField<i32>(charas, CCharaParamTable::kValueWordOffset + 108, 600);
  LoadAndSetUp();
  arm();
  g_BattleGlobals.elapsed = 599.0f;
  Host()->RefreshFieldPoints();
  EXPECT_EQ(g_WorldStateData.m_sites[1].secondState, 0);
  arm();
  // The limit is inclusive: 599 leaves the class 2 site waiting, 600 completes it.
  g_BattleGlobals.elapsed = 600.0f;
  Host()->RefreshFieldPoints();
  EXPECT_EQ(g_WorldStateData.m_sites[1].secondState, 1) << "the time reached: every site";
}

TEST_F(ExplorationResultData, TheNoticeByteIsTheSystemFlagByteAndNewFlagsClear) {
  LoadAndSetUp();
  SetSystemFlagBits(0x04, true);
  EXPECT_EQ(Host()->GetProgressNotice(), 0x04);
  Host()->SetProgressNoticeBits(IExplorationResultHost::kNoticeAllWarsShown);
  // The notice bits are added to the byte, so the 0x04 set earlier must survive.
  EXPECT_EQ(GetSystemFlagByte(), 0x04 | IExplorationResultHost::kNoticeAllWarsShown);
  g_RosterData.m_newItemFlags[3][1] = 0x05;
  Host()->ClearNewFlags();
  // 0x05 becomes 0x01: bit 2 is cleared and bit 0 is kept.
  EXPECT_EQ(g_RosterData.m_newItemFlags[3][1], 0x01);
}

}  // namespace
