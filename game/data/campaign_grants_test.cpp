/*
 * Checks the grants against the global campaign records, which the fixture clears before each
 * test, so every expected value comes from the test's own calls.
 */
#include "game/data/campaign_grants.h"

#include <gtest/gtest.h>

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"

namespace {

class CampaignGrants : public CampaignTest {};

TEST_F(CampaignGrants, AnExtraItemIsGrantedWithItsLevelsCappedAndOtherItemsAreLeftAlone) {
  g_RosterData.m_equipItems[29].level = 7;
  // 29 and 50 are the items on either side of the range 30-49.
  for (u32 item : {29u, 50u, 1000u}) GrantItemRecord(item, 3);
  EXPECT_EQ(g_RosterData.m_equipItems[29].level, 7);
  GrantItemRecord(30, 99);
  const S_EQUIP_ITEM_STATE& record = g_RosterData.m_equipItems[30];
  EXPECT_EQ(record.index, 30);
  EXPECT_EQ(record.level, kMaxEquipItemLevel);
  EXPECT_EQ(record.pending, kMaxEquipItemLevel);
  EXPECT_EQ(record.flags, kEquipItemObtained);
  ResetItemRecord(g_RosterData.m_equipItems[30], 30);
  EXPECT_EQ(g_RosterData.m_equipItems[30].flags, 0);
  EXPECT_EQ(g_RosterData.m_equipItems[30].index, 30);
}

TEST_F(CampaignGrants, TheInitialEntriesOpenWithoutLoweringOnesFurtherOn) {
  // State 4 is neither locked nor open, so it shows that only locked entries are written.
  g_ProgressData.m_entries[3][0] = 4;
  UnlockInitialEntries(g_ProgressData);
  for (u32 n = 0; n < kInitialEntryCount; ++n) EXPECT_EQ(g_ProgressData.GetEntryState(n), n == 3 ? 4 : eENTRY_OPEN);
  EXPECT_EQ(g_ProgressData.GetEntryState(kInitialEntryCount), eENTRY_LOCKED);
}

TEST_F(CampaignGrants, TheShownBonusesAreGameFlagsAndTheirWordsAreBounded) {
  // Bonuses 0 and 3 have the values 8 and 64, bits 3 and 6, so flags 15195 and 15198 are set.
  MarkBonusShown(kBonusShownBits[0] | kBonusShownBits[3]);
  EXPECT_EQ(GetBonusShownFlags(), 8 | 64);
  EXPECT_TRUE(IsGameFlagSet(kBonusShownFlagBase + 3));
  EXPECT_TRUE(IsGameFlagSet(kBonusShownFlagBase + 6));
  EXPECT_EQ(GetBonusValueWord(92), 0u);
  EXPECT_EQ(GetBonusValueWord(103), 0u);
}

}  // namespace
