/*
 * Checks the war records by writing raw bytes into data file 7489, loading it and reading the live
 * state that reset, joining and winning leave behind. File edits come before LoadAndSetUp, and
 * changes to g_WarRecordData after it. The fixture's helpers turn war and join numbers into byte
 * offsets.
 */
#include "game/data/war_records.h"

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"

namespace {

class WarRecords : public CampaignTest {
 protected:
  u32 War(u32 w) { return CWarTable::kWarOffset + 112 * w; }
  u32 Join(u32 n) { return CWarTable::kJoinOffset + 16 * n; }
  // Bytes 10 to 14 of a 16-byte join record; an entry of 0xFFFF asks for nothing.
  void SetJoin(u32 n, u16 key, u16 entry, u8 state) {
    PutField<u16>(File(7489), Join(n) + 10, key);
    PutField<u16>(File(7489), Join(n) + 12, entry);
    File(7489)[Join(n) + 14] = state;
  }
};

TEST_F(WarRecords, ResetState) {
  std::vector<u8>& wars = File(7489);
  // Every sub-slot starts as 0xFFFF so that it names no join record; a zero would name record 0.
  for (u32 w = 0; w < kWarCount; ++w) {
    for (u32 j = 0; j < 4; ++j) PutField<u16>(wars, War(w) + 40 + 2 * j, 0xFFFF);
  }
  PutField<u16>(wars, War(3), 1);
  PutField<u16>(wars, War(3) + 2, 40);
  PutField<u16>(wars, War(3) + 8, 0x0117);
  PutField<u16>(wars, War(3) + 10, 12);
  PutField<u16>(wars, War(3) + 108, 0x8000);
  PutField<u16>(wars, War(4) + 10, 12);  // not a list root: no charas
  PutField<u16>(wars, War(3) + 40, 5);    // sub-slot 0: join record 5 needs nothing
  PutField<u16>(wars, War(3) + 42, 6);    // sub-slot 1: join record 6 needs entry 9
  SetJoin(5, 0xFFFF, 0xFFFF, 0);
  SetJoin(6, 0xFFFF, 9, 2);
  LoadAndSetUp();
  g_WarRecordData.m_sceneListIndex = 7;
  g_WarRecordData.Reset();
  // A reference, so the sub-slot check after JoinWarPersons reads the updated record.
  const S_WAR_PROGRESS& war = g_WarRecordData.m_wars[3];
  EXPECT_EQ(war.charas[0], 0x17) << "the low byte of the record's byte 8";
  EXPECT_EQ(war.charas[1], 12);
  EXPECT_EQ(war.charas[2], 70);
  EXPECT_EQ(g_WarRecordData.m_wars[4].charas[1], 70);
  EXPECT_THAT(war.subSlots, ::testing::ElementsAre(3, 0, 0, 0));
  EXPECT_EQ(war.byte16, 5);
  EXPECT_EQ(g_WarRecordData.m_cursors[12].currentWar, 255);
  EXPECT_EQ(g_WarRecordData.m_cursors[12].introductionEvent, kNoIntroductionEvent);
  EXPECT_EQ(g_WarRecordData.m_lastOpenedList, -1);
  EXPECT_EQ(g_WarRecordData.m_sceneListIndex, 7) << "the reset leaves it";

  // Join record 6 wants entry 9 in state 2, so the same call fails before SetEntryState and
  // succeeds after it.
  EXPECT_FALSE(JoinWarPersons(0));
  g_ProgressData.SetEntryState(9, 2);
  EXPECT_TRUE(JoinWarPersons(0));
  EXPECT_EQ(war.subSlots[1], 1);
}

TEST_F(WarRecords, WinningSetsItsFlagsAndSettlesSubSlots) {
  std::vector<u8>& wars = File(7489);
  PutField<u16>(wars, War(2) + 90, 48);
  PutField<u16>(wars, War(5) + 90, 49);
  for (u32 i = 0; i < 8; ++i) {
    // One of war 2's eight words names gallery flag 100; 246 sets none, which war 5 proves below.
    PutField<u16>(wars, War(2) + 92 + 2 * i, static_cast<u16>(i == 3 ? 100 : 246));
    PutField<u16>(wars, War(5) + 92 + 2 * i, 246);
  }
  LoadAndSetUp();
  // A sub-slot already at 2 must survive the win, while the zeros around it become 3.
  g_WarRecordData.m_wars[2].subSlots[1] = 2;
  WinWar(2);
  EXPECT_EQ(g_WarRecordData.GetWarState(2), eWAR_WON);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_WAR_VALUE + 48));
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + 100));
  EXPECT_THAT(g_WarRecordData.m_wars[2].subSlots, ::testing::ElementsAre(3, 2, 3, 3));
  const CGameFlags before = g_GameFlags;
  WinWar(5);
  EXPECT_EQ(std::memcmp(&before, &g_GameFlags, sizeof(before)), 0) << "value 49 sets no flag";
  WinWar(62);
  // The sum of 10,000 is held at 6,000.
  AddWarCounter(5000);
  AddWarCounter(5000);
  EXPECT_EQ(g_WarRecordData.m_warCounter, 6000u);
  OpenChapterList(4);
  OpenChapterList(13);
  EXPECT_EQ(g_WarRecordData.m_lastOpenedList, 4);
}

}  // namespace
