/*
 * Runs the camp tab queries against the equipment menu adapter, first with all entries hidden and
 * then with one ready, new weapon.
 */
#include "game/session/adapters/camp_menu.h"

#include "game/data/campaign_test_support.h"
#include "game/data/equip_rules.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/roster_data.h"

namespace {

using CampMenuAdapter = CampaignTest;

TEST_F(CampMenuAdapter, TabsAnswerWithTheEquipmentMenusEntries) {
  LoadAndSetUp();
  // Emptied weapon slots and cleared new-weapon flags keep earlier data from supplying news that
  // the test did not set itself.
  for (auto& owner : g_RosterData.m_weapons)
    for (CEquipItem& w : owner) w = MakeEmptyWeapon();
  for (u32 w = 0; w < kWeaponIdCount; ++w) SetGameFlag(equip_rules::kFlagWeaponNew + w, 0);
  for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(equip_rules::kProgressBitMenuHide + e, true);
  g_CampaignServices.campMenu = adapters::CampMenu();
  EXPECT_FALSE(HasCampTabNotice()) << "every entry hidden";
  EXPECT_FALSE(HasCampTabContent());

  // A joined chara with a weapon ready to be made, marked new.
  for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(equip_rules::kProgressBitMenuHide + e, false);
  g_RosterData.m_growth[5].m_flags464 |= kGrowthParty;
  SetGameFlag(equip_rules::kFlagWeaponReady + 10);
  SetGameFlag(equip_rules::kFlagWeaponNew + 10);
  ICampMenu& menu = *g_CampaignServices.campMenu;
  for (u32 tab = 0; tab < 5; ++tab) {
    // State is compared for tabs 0-3 only, while content is compared for tab 4 as well.
    if (tab < 4) {
      EXPECT_EQ(menu.GetCampTabState(tab), EquipMenuEntryState(tab)) << tab;
    }
    EXPECT_EQ(menu.CampTabHasContent(tab), EquipMenuEntryHasNews(tab)) << tab;
  }
  // The loop compares the adapter with the very functions it calls, so these fixed values check
  // the actual answer.
  EXPECT_EQ(menu.GetCampTabState(2), 2u);
  EXPECT_TRUE(menu.CampTabHasContent(2));
  EXPECT_TRUE(HasCampTabNotice());
  EXPECT_TRUE(HasCampTabContent());
}

}  // namespace
