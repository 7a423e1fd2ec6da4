/*
 * Checks the costume functions against the global records and a fixture model-info file, with
 * in-range values, values just past each limit and a lookup that finds no entry.
 */
#include "game/data/costume.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace talv::testing {
namespace {

class Costume : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMinimalGameData(env.source);
    // The masks are globals that outlive a test, so they are cleared before each test as well as
    // after it.
    for (u16& mask : g_CharaNoticeRecord.masks) mask = 0;
    g_RosterData.Reset();
  }
  void TearDown() override {
    for (u16& mask : g_CharaNoticeRecord.masks) mask = 0;
    UnloadGameDataTables();
  }
  std::vector<u8>& File(u32 id) { return env.source.Get(id); }
  CGameDataTestEnvironment env;
};

TEST_F(Costume, WordsKeepBitsZeroToNineAndOnlyRosterCharasHaveThem) {
  // 0xFC05 has bits set on both sides of the cut: the ten-bit mask 0x03FF leaves 0x0005.
  g_CharaNoticeRecord.masks[4] = 0xFC05;  // bits 0, 2 and 10-15
  g_CharaNoticeRecord.masks[5] = 0x0400;  // bit 10 alone is no costume
  EXPECT_EQ(GetCostumeWord(4), 0x0005);
  EXPECT_TRUE(CharaHasCostume(4));
  EXPECT_FALSE(CharaHasCostume(5));
  EXPECT_FALSE(HasAnyCostume() && !CharaHasCostume(4));
  EXPECT_EQ(GetCostumeWord(69), 0);
  EXPECT_FALSE(CharaHasCostume(69));
}

TEST_F(Costume, TheCurrentCostumeIsTheGrowthRecordsSignedByte) {
  EXPECT_EQ(GetCurrentCostume(3), -1) << "255 after reset: the default look";
  SetCurrentCostume(3, 2);
  EXPECT_EQ(g_RosterData.m_growth[3].m_byte59, 2);
  EXPECT_EQ(GetCurrentCostume(3), 2);
  SetCurrentCostume(3, -1);
  EXPECT_EQ(g_RosterData.m_growth[3].m_byte59, 255);
  SetCurrentCostume(3, -2);  // out of range: kept
  SetCurrentCostume(69, 1);
  EXPECT_EQ(GetCurrentCostume(3), -1);
  EXPECT_EQ(GetCurrentCostume(69), -1);
}

TEST_F(Costume, ModelInfoIndexOfACostumeAndItsLimits) {
  std::vector<u8>& file = File(7498);
  // 862 + 70 + 3 gives id 935. The lookup takes two steps: id 935 holds key 1200, and the entry
  // carrying key 1200, number 41, is the answer.
  const u32 id = kCostumeModelIdBase + 10 * 7 + 3;  // chara 7, costume 3
  PutField<u16>(file, CModelInfoTable::kIdKeyOffset + 4 * id, 1200);
  PutField<u16>(file, CModelInfoTable::kEntryOffset + 32 * 41, 1200);
  PutField<u16>(file, CModelInfoTable::kIdKeyOffset + 4 * (kCostumeModelIdBase + 10 * 7 + 4), 1201);  // no entry
  // Loading copies the bytes out of the fake source, so the fields above have to be written first.
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());
  EXPECT_EQ(GetCostumeModelInfoIndex(7, 3), 41);
  EXPECT_EQ(GetCostumeModelInfoIndex(7, 4), -1) << "key without an entry";
  EXPECT_EQ(GetCostumeModelInfoIndex(7, 5), -1) << "costumes 5 and up have no costume model";
  EXPECT_EQ(GetCostumeModelInfoIndex(69, 0), -1);
}

}  // namespace
}  // namespace talv::testing
