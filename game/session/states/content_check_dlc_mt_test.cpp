// RefreshUnlocks over the real extra-content list: "DL" archives written by
// the fixture writer, scanned on the file system's thread and reached
// through the composition root's add-on adapter.
#include <gtest/gtest.h>

#include "app/adapters/archives.h"
#include "game/session/states/content_check_state.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/dlc_test_support.h"
#include "engine/core/link_data_test_support.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"

namespace {

using talv::fixtures::DlcItem;
using talv::fixtures::WriteDlcArchive;

// Fixture whose campaign data has two add-on weapons, 162 and 163, and real link data behind it.
// Each test decides what is installed by writing its archives and creating the list itself; SetUp
// stops short of that because the scan can only find archives already written.
class ContentCheckOverArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCampaignState();
    AddCampaignGameData(data_.source);
    std::vector<u8>& charas = data_.source.Get(7480);
    // The bytes are patched before LoadGameDataTables, so the loaded tables already know both
    // weapons as add-on ones.
    for (u32 weapon : {162u, 163u}) {
      PutField<u32>(charas, CCharaParamTable::kWeaponOffset + 12 * weapon, 1);
      charas[CCharaParamTable::kWeaponOffset + 12 * weapon + 11] = 0x40;
    }
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    ASSERT_TRUE(links_.Create(talv::fixtures::LinkDataWriter{}));
    orgl::SetDlcMergeTarget(&tables_);
    g_CampaignServices.addOns = adapters::AddOnContent();
  }
  void TearDown() override {
    // The list is destroyed while its merge target is still set, the reverse of the order in which
    // they were put up.
    orgl::CDlcArchiveList::Destroy();
    orgl::SetDlcMergeTarget(nullptr);
    g_CampaignServices = {};
  }

  CGameDataTestEnvironment data_;
  orgl::test::CLinkDataTestEnv links_;
  orgl::test::CFakeDlcTables tables_;
};

TEST_F(ContentCheckOverArchives, InstalledKindsRegisterAndAnEquippedWeaponNotInstalledGoes) {
  // A variant of chara 1, weapon 162, an extra item and an extra skill.
  const std::vector<u8> bytes(32, 7);
  ASSERT_TRUE(WriteDlcArchive(links_.HostRoot(), "LNKWA000.BIN",
                              {{8, 12, bytes, {}}, {12, 0, bytes, {}}, {18, 0, bytes, {}}, {20, 1, bytes, {}}}));
  ASSERT_TRUE(orgl::CDlcArchiveList::Create(links_.Heap()));
  g_RosterData.m_weapons[3][1] = MakeWeapon(162);
  g_RosterData.m_weapons[3][2] = MakeWeapon(163);

  // Weapon 162 is index 0, in the archive as 12:0; 163 would be 12:1, which it lacks. One run
  // therefore both removes a weapon and registers one. No suspended battle was set up, so the
  // discard flag stays out.
  EXPECT_EQ(RefreshUnlocks(), eCONTENT_WEAPONS_REMOVED | eCONTENT_VARIANTS_ADDED | eCONTENT_WEAPONS_ADDED |
                                  eCONTENT_SKILLS_ADDED | eCONTENT_ITEMS_ADDED);
  EXPECT_EQ(g_RosterData.m_weapons[3][1].weaponId, 162) << "the installed weapon stays";
  EXPECT_TRUE(g_RosterData.m_weapons[3][2].IsEmpty());
  EXPECT_EQ(g_CharaNoticeRecord.masks[1], 1u << 2);
  EXPECT_TRUE(g_RosterData.m_equipItems[30].flags & kEquipItemObtained);
  EXPECT_EQ(RefreshUnlocks(), 0u);
}

}  // namespace
