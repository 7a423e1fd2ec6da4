/*
 * Checks how the campaign tables answer lookups by writing a few known fields into in-memory game
 * files and querying the loaded tables. A test patches raw bytes by file id and offset, calls
 * LoadAndSetUp, then asks the global tables; the patches come first so that loading sees them. The
 * cases concentrate on duplicates, where the lowest index wins, on misses, whose answer differs
 * between lookups, and on indices past the end of a table. The fixed id map is checked without
 * loading anything.
 */
#include "game/data/campaign_data.h"

#include <gmock/gmock.h>

#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"

namespace {

class CampaignData : public ::testing::Test {
 protected:
  void SetUp() override { AddMinimalGameData(env.source); }
  // A failed load returns here at once, so setup does not run on tables that were not loaded.
  void LoadAndSetUp() {
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }
  std::vector<u8>& File(u32 id) { return env.source.Get(id); }

  CGameDataTestEnvironment env;
};

TEST_F(CampaignData, GalleryLookUpsAndTheirFallbacks) {
  auto entry = [&](u32 n, u16 type, u16 id) {
    PutField<u16>(File(7495), 24 * n, type);
    PutField<u16>(File(7495), 24 * n + 2, id);
  };
  // None of the lookups below asks for type 9, so only the entries set next can match.
  for (u32 n = 0; n < kGalleryCount; ++n) entry(n, 9, 0);
  entry(4, 2, 77);
  entry(6, 2, 77);
  entry(8, 0, 77);
  entry(10, 1, 3);
  entry(245, 5, 12);
  LoadAndSetUp();

  EXPECT_EQ(g_GalleryTable.FindEvent(77), 4u) << "the first of two";
  EXPECT_EQ(g_GalleryTable.FindScene(77), 8u);
  EXPECT_EQ(g_GalleryTable.FindType1(3), 10u);
  EXPECT_EQ(g_GalleryTable.FindType5(12), 245u);
  // A miss answers 246, one past entry 245, not -1.
  EXPECT_EQ(g_GalleryTable.FindType5(13), 246u);

  struct Case {
    u32 type, n, expected;
  };
  // If entry n has another type, or n is 246, the answer is a fallback picked by the type asked
  // for: 46 for type 2, 35 for 0, 180 for 1, 20 for 5 and 0xFFFF for 3.
  for (const Case& c : {Case{2, 4, 77}, Case{2, 8, 46}, Case{0, 4, 35}, Case{1, 4, 180}, Case{5, 4, 20},
                        Case{5, 245, 12}, Case{2, 246, 46}, Case{3, 4, 0xFFFF}}) {
    EXPECT_EQ(g_GalleryTable.GetIdOfType(c.type, c.n), c.expected) << c.type << "," << c.n;
  }
}

TEST_F(CampaignData, ModelInfoLookUps) {
  std::vector<u8>& file = File(7498);
  PutField<u16>(file, CModelInfoTable::kIdKeyOffset + 4 * 5, 900);    // id 5 -> key 900
  PutField<u16>(file, CModelInfoTable::kIdKeyOffset + 4 * 1611, 901);
  PutField<u16>(file, CModelInfoTable::kEntryOffset + 32 * 3, 900);
  PutField<u32>(file, CModelInfoTable::kEntryOffset + 32 * 3 + 20, 0x8000);
  // Entry 9 repeats key 900, so id 5 must resolve through its key to the first holder, entry 3.
  PutField<u16>(file, CModelInfoTable::kEntryOffset + 32 * 9, 900);
  PutField<u16>(file, CModelInfoTable::kSecondKeyOffset + 4 * 60, 902);
  PutField<u16>(file, CModelInfoTable::kSecondKeyOffset + 4 * 58, 903);
  PutField<u16>(file, CModelInfoTable::kThirdKeyOffset + 4 * 26, 904);
  LoadAndSetUp();

  EXPECT_EQ(g_ModelInfoTable.FindIndex(5), 3);
  EXPECT_EQ(g_ModelInfoTable.FindIndex(1611), -1) << "key without an entry";
  EXPECT_EQ(g_ModelInfoTable.FindIndex(1612), -1) << "id without a key";
  EXPECT_EQ(g_ModelInfoTable.FindIdByKey(901), 1611u);
  EXPECT_EQ(g_ModelInfoTable.FindIdByKey(905), 1612u);
  // A hit at position 60 answers 1, while one at 58 answers its own position.
  EXPECT_EQ(g_ModelInfoTable.FindSecondKey(902), 1) << "position 60";
  EXPECT_EQ(g_ModelInfoTable.FindSecondKey(903), 58);
  EXPECT_EQ(g_ModelInfoTable.FindSecondKey(905), -1);
  EXPECT_EQ(g_ModelInfoTable.FindThirdKey(904), 26);
  EXPECT_TRUE(g_ModelInfoTable.TestFlags(5, 0x8000));
  EXPECT_FALSE(g_ModelInfoTable.TestFlags(5, 0x2000));
  EXPECT_FALSE(g_ModelInfoTable.TestFlags(1611, ~0u));
}

TEST_F(CampaignData, FixedModelIdMap) {
  struct Case {
    u32 id;
    i32 key;
  };
  // The cases probe runs that each add a constant: ids 0 and 20 add 263, ids 165 and 172 add 151.
  // Unmapped ids give -1 (21, 257, 260) or 65535 (164, 173, 175), so testing for -1 alone is not
  // enough.
  for (const Case& c : {Case{0, 263}, Case{20, 283}, Case{21, -1}, Case{62, 285}, Case{72, 295}, Case{160, 312},
                        Case{163, 315}, Case{164, 65535}, Case{165, 316}, Case{172, 323}, Case{173, 65535},
                        Case{175, 65535}, Case{176, 324}, Case{179, 327}, Case{212, 408}, Case{217, 413},
                        Case{250, 399}, Case{256, 405}, Case{257, -1}, Case{258, 406}, Case{259, 407}, Case{260, -1}}) {
    EXPECT_EQ(CModelInfoTable::MapFixedId(c.id), c.key) << c.id;
  }
}

TEST_F(CampaignData, WarLookUps) {
  std::vector<u8>& file = File(7489);
  auto war = [](u32 w) { return CWarTable::kWarOffset + 112 * w; };
  // The scenario table has no record 365, so a war left at this value has no scenario record, as
  // war 0 shows below.
  for (u32 w = 0; w < kWarCount; ++w) PutField<u16>(file, war(w) + 2, 365);
  PutField<u16>(file, war(4) + 2, 17);
  PutField<u16>(file, war(9) + 2, 17);
  PutField<u16>(file, war(9) + 0, 6);
  // Sub-slot keys start at byte 66, 4 bytes apart: 66 + 4 * 3 = 78. War 12 holds the same key in
  // sub-slot 0, so the expected 11 shows that war order decides before sub-slot order.
  PutField<u16>(file, war(11) + 78, 150);  // sub-slot 3
  PutField<u16>(file, war(12) + 66, 150);
  PutField<u16>(file, CWarTable::kJoinOffset + 16 * 169 + 10, 33);
  File(7483)[60 * 17 + 36] = 5;
  LoadAndSetUp();

  EXPECT_EQ(g_WarTable.FindByScenario(17), 4);
  EXPECT_EQ(g_WarTable.FindByScenario(18), -1);
  EXPECT_EQ(g_WarTable.GetChapter(9), 6u);
  EXPECT_EQ(g_WarTable.GetScenarioId(62), 365u);
  EXPECT_EQ(g_WarTable.GetScenarioRecord(9)->result, 5);
  EXPECT_EQ(g_WarTable.GetScenarioRecord(0), nullptr);
  EXPECT_TRUE(g_WarTable.HasJoinChara(33));
  EXPECT_FALSE(g_WarTable.HasJoinChara(34));
  // Starts at a wrong value so that the 3 can only come from the lookup.
  u32 subSlot = 9;
  EXPECT_EQ(g_WarTable.FindSubSlotKey(150, &subSlot), 11);
  EXPECT_EQ(subSlot, 3u);
  EXPECT_EQ(g_WarTable.FindSubSlotKey(170, &subSlot), -1) << "keys of 170 or more";
}

TEST_F(CampaignData, RecordLookUpsStayInsideTheirFiles) {
  // Records 700 and 701 both match byte 3 and word 12; Find must return the first.
  PutField<u16>(File(7499), 56 * 700 + 6, 12);
  File(7499)[56 * 700 + 8] = 3;
  PutField<u16>(File(7499), 56 * 701 + 6, 12);
  File(7499)[56 * 701 + 8] = 3;
  LoadAndSetUp();

  EXPECT_EQ(g_ParamEntryTable.Find(3, 12), g_ParamEntryTable.GetEntry(700));
  EXPECT_EQ(g_ParamEntryTable.Find(3, 13), nullptr);
  // The goal table's minimum file ends where the goal definitions begin.
  EXPECT_EQ(g_GoalTable.GetGoal(0, 0), nullptr);
  EXPECT_EQ(g_GoalTable.GetGoal(0, 5), nullptr);
  EXPECT_EQ(g_GoalTable.GetOverride(24), reinterpret_cast<const S_GOAL_OVERRIDE*>(g_GoalTable.GetFile().GetData() + 1756));
  EXPECT_EQ(g_UnlockListTable.GetChapterRecord(0), nullptr);
  EXPECT_EQ(g_ItemTable.GetRewardSet(49), reinterpret_cast<const S_REWARD_SET*>(g_ItemTable.GetFile().GetData() + 6320));
  EXPECT_EQ(g_ItemTable.GetRandomSet(0), nullptr);
  EXPECT_EQ(g_ItemTable.GetItem(286), nullptr);
  EXPECT_EQ(g_LibraryTable.GetPair(1, 199),
            reinterpret_cast<const S_LIBRARY_PAIR*>(g_LibraryTable.GetFile().GetData() + 280 + 796));
  EXPECT_EQ(g_LibraryTable.GetPair(2, 0), nullptr);
  EXPECT_EQ(g_WorldSiteTable.GetSite(72), nullptr);
  EXPECT_EQ(g_ScenarioTable.GetRecord(365), nullptr);
}

TEST_F(CampaignData, GoalDefinitionsFollowTheRows) {
  std::vector<u8>& file = File(7490);
  // A row holds five 40-byte definitions, so the file ends exactly after row 3. Goal (3, 4) is
  // definition 19, the last one, and row 4 would start at the end of the file.
  file.resize(CGoalTable::kDefinitionOffset + 40 * (5 * 3 + 5), 0);
  file[CGoalTable::kDefinitionOffset + 40 * (5 * 3 + 4) + 6] = 3;
  LoadAndSetUp();
  EXPECT_EQ(g_GoalTable.GetGoal(3, 4)->levelCount, 3);
  EXPECT_EQ(g_GoalTable.GetGoal(4, 0), nullptr);
  // In 32-bit arithmetic 5 * 0xFFFFFFFF + 4 wraps to -1, which would point 40 bytes before the
  // definitions, still inside the file; null is expected instead.
  EXPECT_EQ(g_GoalTable.GetGoal(0xFFFFFFFF, 4), nullptr);
}

}  // namespace
