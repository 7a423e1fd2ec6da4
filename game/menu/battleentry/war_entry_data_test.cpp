// What the battle-entry sequence hands the pages at its Load: the place
// table from file 7493 whatever its size, with the place look-ups refusing
// what the table does not reach and the page classes and display groups
// that put a place on no page or in no group; the goal rows' openings, the
// open unlock entries, the pending entry and the materials' grades; and all
// of it taken back at Leave.
#include "game/menu/battleentry/war_entry_data.h"

#include <cstring>
#include <vector>

#include "game/data/game_data_table.h"
#include "game/data/progress_data.h"
#include "game/data/world_state.h"
#include "game/menu/battleentry/place_focus.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/render/map_renderer.h"

namespace {

constexpr u32 kPlaceFile = 7493;

class BattleEntryDataTest : public talv::testing::BattleEntryTest {
 protected:
  void ReleaseMenuObjects() override {
    ClearShownBattleEntryData();
    g_MapPointTable.Unload();
  }
  // `records` places, place p at (p, -p, 2p) of page class p % 8 and
  // display group p % 40, and `extra` bytes of a record cut short.
  static std::vector<u8> PlaceFile(u32 records, u32 extra = 0) {
    std::vector<u8> file(8 * records + extra, 0);
    for (u32 p = 0; p < records; ++p) {
      const S_MAP_POINT_RECORD record{static_cast<i16>(p), static_cast<i16>(-static_cast<i32>(p)),
                                      static_cast<i16>(2 * p), static_cast<u8>(p % 8), static_cast<u8>(p % 40)};
      std::memcpy(file.data() + 8 * p, &record, sizeof record);
    }
    return file;
  }
};

TEST_F(BattleEntryDataTest, ThePlaceTableIsTheFilesRecordsWhateverItsSize) {
  struct Case {
    u32 records, extra;
    bool present;
  } cases[] = {
      {190, 0, true},   // every goal's place
      {100, 5, true},   // fewer records than goal 0's place 150; a record cut short is none
      {0, 0, false},    // an empty file does not load: no table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    if (c.present) {
      files.Set(kPlaceFile, PlaceFile(c.records, c.extra));
      ASSERT_TRUE(g_MapPointTable.Load());
    } else {
      files.Set(kPlaceFile, {});
      EXPECT_FALSE(g_MapPointTable.Load());
    }
    FillShownBattleEntryData(SBattleEntryState::kNone, 70);
    const SBattleEntryState& st = g_BattleEntryState;
    EXPECT_EQ(st.mapPlaceCount, c.records);
    EXPECT_EQ(g_MapPlaceCount, c.records) << "the map's table is the same";
    EXPECT_EQ(g_pMapPlaceTable, c.records ? g_MapPointTable.GetRecord(0) : nullptr);
    EXPECT_EQ(st.mapPlaces, g_pMapPlaceTable);
    f32 at[3] = {};
    const i32 goal0 = GetGoalPlace(0);
    EXPECT_EQ(goal0, 150);
    EXPECT_EQ(GetMapPlacePosition(goal0, at), c.records > 150);
    EXPECT_EQ(GetMapPlaceRecord(static_cast<i32>(c.records)), nullptr) << "the table's end";
    EXPECT_EQ(FindMapPlace(static_cast<i32>(c.records)), nullptr);
    EXPECT_EQ(GetMapPlaceRecord(-1), nullptr);
    if (c.records > 40) {
      ASSERT_TRUE(GetMapPlacePosition(40, at));
      EXPECT_EQ(at[0], 40.0f);
      EXPECT_EQ(at[1], -40.0f);
      EXPECT_EQ(at[2], 80.0f);
    }
    ClearShownBattleEntryData();
    EXPECT_EQ(g_pMapPlaceTable, nullptr);
    EXPECT_EQ(g_MapPlaceCount, 0u);
    EXPECT_EQ(st.mapPlaces, nullptr);
    g_MapPointTable.Unload();
  }
}

TEST_F(BattleEntryDataTest, PageClassesPastSixAndDisplayGroupsPastThirtyOneAreNone) {
  files.Set(kPlaceFile, PlaceFile(80));
  ASSERT_TRUE(g_MapPointTable.Load());
  FillShownBattleEntryData(SBattleEntryState::kNone, 70);
  for (u32 p = 0; p < 8; ++p) EXPECT_EQ(GetPlacePageClass(static_cast<i32>(p)), p < 7 ? static_cast<i32>(p) : -1) << p;
  EXPECT_EQ(GetPlaceDisplayGroup(31), 31);
  EXPECT_EQ(GetPlaceDisplayGroup(32), -1);
  EXPECT_EQ(GetPlaceDisplayGroup(39), -1);
  EXPECT_EQ(GetPlaceDisplayGroup(40), 0);
  EXPECT_EQ(GetPlacePageClass(80), -1) << "past the table";
  EXPECT_EQ(GetPlaceDisplayGroup(80), -1);
  EXPECT_EQ(GetUnlockEntryPlace(7), 7);
  EXPECT_EQ(GetUnlockEntryPlace(8), -1);
  EXPECT_EQ(GetGoalPlace(31), 181);
  EXPECT_EQ(GetGoalPlace(32), -1);
}

TEST_F(BattleEntryDataTest, TheOpeningsTheOpenEntriesThePendingEntryAndTheGradesComeFromTheCampaignAndItems) {
  for (u32 m : {0u, 5u, 129u}) File(7485)[8 * m + 5] = static_cast<u8>(m % 7 + 1);
  LoadEntryData();
  g_ProgressData.GetRow(0)->opened = 1;
  g_ProgressData.GetRow(3)->opened = 2;  // settled: still opened
  g_WorldStateData.m_worldFlags = 0x12;
  struct Case {
    i32 pending;
    u32 chara;
    i32 entry;
    u32 shownChara;
  } cases[] = {{3, 12, 3, 12}, {3, 75, 3, 70}, {8, 12, -1, 70}, {-1, 12, -1, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending);
    FillShownBattleEntryData(c.pending, c.chara);
    const SBattleEntryState& st = g_BattleEntryState;
    EXPECT_EQ(st.pendingUnlockEntry, c.entry);
    EXPECT_EQ(st.selectionEntry, c.entry);
    EXPECT_EQ(st.selectionChara, c.shownChara);
    EXPECT_EQ(st.unlockOpenBits, 0x12);
    for (u32 g = 0; g < kGoalRows; ++g) EXPECT_EQ(st.goalOpened[g], g == 0 || g == 3 ? 1 : 0) << g;
    EXPECT_EQ(st.materialGrades[0], 1);
    EXPECT_EQ(st.materialGrades[5], 6);
    EXPECT_EQ(st.materialGrades[129], 4);
    EXPECT_EQ(st.goalRewards, nullptr) << "no data gives the goal reward table";
    EXPECT_EQ(st.materialSortKeys, nullptr);
  }
  g_BattleEntryState.sequenceParameter = 4;
  g_BattleEntryState.selectedWar = 9;
  ClearShownBattleEntryData();
  EXPECT_EQ(g_BattleEntryState.pendingUnlockEntry, -1);
  EXPECT_EQ(g_BattleEntryState.unlockOpenBits, 0);
  EXPECT_EQ(g_BattleEntryState.goalOpened[0], 0);
  EXPECT_EQ(g_BattleEntryState.materialGrades[5], 0);
  EXPECT_EQ(g_BattleEntryState.sequenceParameter, 4u) << "the driver's words stay";
  EXPECT_EQ(g_BattleEntryState.selectedWar, 9);
  g_ProgressData.GetRow(0)->opened = 0;
  g_ProgressData.GetRow(3)->opened = 0;
  g_WorldStateData.m_worldFlags = 0;
}

}  // namespace
