// The weapon change page driven through its root's calls under scripted
// pads: the pool of the chara's weapon class, where the cursor starts, what
// decide writes and refreshes, the detail view, switching player slots and
// leaving.
#include <cstring>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/menu/camp/weapon_change_page.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "game/ui/lists/weapon_panels.h"
#include "tools/testing/failing_allocator.h"

namespace weapon_change_page_test {

constexpr u32 kChara = 3;
constexpr u32 kLinked = 5;  // shares kChara's growth
constexpr u32 kSecond = 7;  // the second player slot's chara
constexpr u32 kOwner = 2;   // kChara's weapon class
constexpr u32 kOtherOwner = 4;

// Everything the menu service fakes answer from: how many player slots there are, who sits in
// them, their records, and the log of sync calls.
struct SSlots {
  u32 count = 1;
  u32 mode = 0;
  i32 war = -1;
  bool ownOnly = false;
  u32 charas[2] = {kChara, kSecond};
  CPlayerCharaRecord records[2] = {};
  std::vector<std::pair<u32, u32>> syncs;
};
// At namespace scope because the fakes are lambdas without captures and have to reach it directly.
SSlots s_slots;

// The slot record rebuilt from the roster, as the battle state does.
void Sync(u32 slot, u32 chara) {
  // Slots past the two records and charas outside the roster are ignored, so the arrays below are
  // indexed within range.
  if (slot >= 2 || chara >= kRosterCharaCount) return;
  const CCharaGrowth& growth = g_RosterData.m_growth[chara];
  std::memcpy(s_slots.records[slot].growth, &growth, sizeof growth);
  const u32 owner = chara == kChara ? kOwner : kOtherOwner;
  // A carried slot past the pool's weapons: the record keeps a weapon of the
  // pool, which is then carried by no entry.
  const u32 carried = growth.m_equippedWeapon < kWeaponSlotCount &&
                              !g_RosterData.m_weapons[owner][growth.m_equippedWeapon].IsEmpty()
                          ? growth.m_equippedWeapon
                          : 0;
  std::memcpy(s_slots.records[slot].weapon, &g_RosterData.m_weapons[owner][carried], sizeof(CEquipItem));
}

class WeaponChangePageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    if (HasFatalFailure()) return;
    chara[44 * kChara + 34] = kChara;
    // kLinked gets kChara's number at the offset where kChara and kSecond hold their own. This
    // ties its growth to kChara's.
    chara[44 * kLinked + 34] = kChara;
    chara[44 * kLinked + 42] = 1;
    chara[44 * kSecond + 34] = kSecond;
    chara[44 * kChara + 29] = kOwner;
    chara[44 * kSecond + 29] = kOtherOwner;
    // Weapon ids 0 to 7 belong to kOwner's class and 8 and 9 to kOtherOwner's. Tests that fill the
    // second pool therefore start at id 8.
    for (u32 w = 0; w < 8; ++w) SetWeaponRecord(w, kOwner, 1);
    for (u32 w = 8; w < 10; ++w) SetWeaponRecord(w, kOtherOwner, 1);
    SetWeaponRecord(10, 90, 1);  // a class past the owners
    LoadTables();
    for (CEquipItem(&pool)[kWeaponSlotCount] : g_RosterData.m_weapons) {
      // Every slot starts as an empty weapon, so CountWeapons counts only what a test hands out.
      for (CEquipItem& w : pool) w = MakeEmptyWeapon();
    }
    for (u32 c : {kChara, kLinked, kSecond}) {
      g_RosterData.m_growth[c].m_charaId = c;
      g_RosterData.m_growth[c].m_equippedWeapon = 0;
    }
    s_slots = SSlots{};
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return s_slots.count; };
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) {
      // A slot past the count answers 70, which lies outside the charas the tests use.
      return slot < s_slots.count ? s_slots.charas[slot] : 70u;
    };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot < s_slots.count ? &s_slots.records[slot] : nullptr;
    };
    test::UseMenuFakes().playerSlots.syncPlayerCharaRecord = [](u32 slot, u32 chara) {
      // The call is logged and also carried out, so a test can check the order of the calls while
      // the page reads an up-to-date record.
      s_slots.syncs.push_back({slot, chara});
      Sync(slot, chara);
    };
    test::UseMenuFakes().playerSlots.ownSlotRecordOnly = [] { return s_slots.ownOnly; };
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_slots.mode; };
    test::UseMenuFakes().battle.currentWarIndex = [] { return s_slots.war; };
  }
  void ReleaseParts() override {
    // The page is destroyed before the service fakes are cleared, so they are still in place while
    // it is taken down.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_MenuServices = {};
    g_WarTable.Unload();
    CampPanelTest::ReleaseParts();
  }
  // n weapons of kChara's pool, each with one attribute.
  void GiveWeapons(u32 owner, u32 n, u16 firstId = 0) {
    // Fills the pool from slot 0 upward and leaves the rest as it was, so the filled slots stand
    // together at the front as the page's indexing needs.
    for (u32 i = 0; i < n; ++i) g_RosterData.m_weapons[owner][i] = Weapon(static_cast<u16>(firstId + i), 0, {{4, 10}});
  }
  void Open(i32 slot = -1) {
    // Setup finds the pool through the class of the weapon in the slot's record, so the records
    // must match the roster before it runs.
    for (u32 s = 0; s < 2; ++s) Sync(s, s_slots.charas[s]);
    if (!page) page = CreateWeaponChangePage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->Setup(0, slot);
    page->OpenWithParam(0);
    input.Release();
    (void)page->Step(9);
    (void)page->Step(1);
    (void)sound.Take();
    // Drops the syncs logged so far, so a test sees only those its own presses cause.
    s_slots.syncs.clear();
  }
  u32 Press(u32 bits) {
    input.Press(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  CCharaGrowth& Growth(u32 c) { return g_RosterData.m_growth[c]; }

  CWeaponChangePage* page = nullptr;
};

TEST_F(WeaponChangePageTest, APageWhosePartsCannotAllBeMadeIsNotMade) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  // Each round allows one more allocation than the last, so creation fails at each possible point
  // in turn until it first succeeds.
  for (; budget < 32; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CWeaponChangePage* made = CreateWeaponChangePage(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    // An equal block count after a failed creation shows that the parts already made were given
    // back.
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "budget " << budget;
  }
  // The parts named here come to eight allocations: the page, two for the list cursor and its bar,
  // and five rows. The loop must therefore have passed several failing points.
  EXPECT_GT(budget, 6) << "the page, the list cursor with its bar and five rows";
  EXPECT_LT(budget, 32);
}

TEST_F(WeaponChangePageTest, OneWeaponShowsOneRowAndDecideKeepsTheCarriedSlot) {
  GiveWeapons(kOwner, 1);
  Open();
  EXPECT_EQ(page->poolOwner, kOwner);
  EXPECT_EQ(page->weaponCount, 1u);
  EXPECT_EQ(page->list->count, 1u);
  EXPECT_TRUE(page->rows[0]->IsPlaced());
  EXPECT_FALSE(page->rows[1]->IsPlaced());
  EXPECT_EQ(page->rows[0]->position[1], 324.0f);
  EXPECT_EQ(page->captionMessage, CWeaponChangePage::kCaptionList);
  EXPECT_EQ(page->ready, 1u);

  const auto list = Draw([&] { page->list->Render(7); }).quads;
  EXPECT_TRUE(list.empty()) << "no scroll bar for one weapon";

  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(Growth(kChara).m_equippedWeapon, 0u);
  // With one weapon there is nothing to change to, so the flag stays clear although decide wrote
  // slot 0.
  EXPECT_EQ(Growth(kChara).m_flags464 & kGrowthWeaponChanged, 0);
  EXPECT_EQ(s_slots.syncs, (std::vector<std::pair<u32, u32>>{{0, kChara}}));
  EXPECT_TRUE(page->IsOpen()) << "the page stays";
}

TEST_F(WeaponChangePageTest, ChoosingAnotherWeaponSetsTheFlagOnceAndRefreshesTheRecords) {
  GiveWeapons(kOwner, 2);
  GiveWeapons(kOtherOwner, 2, 8);
  s_slots.count = 2;
  // The two levels differ on purpose, so the 40 found on kLinked later can only have come from
  // kChara's growth.
  Growth(kChara).m_level = 40;
  Growth(kLinked).m_level = 1;
  Open(0);
  EXPECT_EQ(page->Cursor(), 0u);
  (void)Press(kUiButtonDown);
  ASSERT_EQ(page->Cursor(), 1u);
  EXPECT_EQ(page->detail.weapon, &g_RosterData.m_weapons[kOwner][1]);
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(Growth(kChara).m_equippedWeapon, 1u);
  EXPECT_EQ(Growth(kChara).m_flags464 & kGrowthWeaponChanged, kGrowthWeaponChanged);
  EXPECT_EQ(Growth(kLinked).m_level, 40u) << "the linked chara follows";
  EXPECT_EQ(Growth(kLinked).m_equippedWeapon, 1u);
  // With two player slots both records are refreshed, in slot order, even though only the first
  // chara changed its weapon.
  EXPECT_EQ(s_slots.syncs, (std::vector<std::pair<u32, u32>>{{0, kChara}, {1, kSecond}}));
  EXPECT_TRUE(IsItemEquippedBy(&g_RosterData.m_weapons[kOwner][1], kChara)) << "the badge moves";

  // Back to the first weapon: the bit was set once and stays.
  Growth(kChara).m_flags464 = 0x20;
  (void)Press(kUiButtonUp);
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(Growth(kChara).m_equippedWeapon, 0u);
  EXPECT_EQ(Growth(kChara).m_flags464, 0x20 | kGrowthWeaponChanged);
  // The flag is cleared and decide is pressed on the weapon already carried. Old and new slot are
  // both 0, so it must stay clear.
  Growth(kChara).m_flags464 = 0;
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(Growth(kChara).m_flags464, 0) << "the carried slot did not change";

  s_slots.ownOnly = true;
  s_slots.syncs.clear();
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(s_slots.syncs, (std::vector<std::pair<u32, u32>>{{0, kChara}})) << "only the page's slot";
}

TEST_F(WeaponChangePageTest, TheCursorStartsOnTheCarriedWeaponScrolledIntoView) {
  GiveWeapons(kOwner, 8);
  struct Case {
    u8 carried;
    u32 cursor, top;
  };
  // Slot 7 needs top 3 to be the last of five rows. Slot 12 is past the eight weapons, so no entry
  // counts as carried and the page starts at 0.
  for (const Case& c : {Case{0, 0, 0}, Case{3, 3, 0}, Case{7, 7, 3}, Case{12, 0, 0}}) {
    Growth(kChara).m_equippedWeapon = c.carried;
    Open();
    EXPECT_EQ(page->Cursor(), c.cursor) << "carried " << int{c.carried};
    EXPECT_EQ(page->topRow, c.top) << "carried " << int{c.carried};
    EXPECT_EQ(page->rows[0]->weapon, &g_RosterData.m_weapons[kOwner][c.top]) << "carried " << int{c.carried};
    const auto bar = Draw([&] { page->list->Render(7); }).quads;
    EXPECT_FALSE(bar.empty()) << "six weapons or more show the bar; carried " << int{c.carried};
  }
  // Moving past the fifth row scrolls the rows by one.
  Growth(kChara).m_equippedWeapon = 4;
  Open();
  (void)Press(kUiButtonDown);
  EXPECT_EQ(page->Cursor(), 5u);
  EXPECT_EQ(page->topRow, 1u);
  EXPECT_EQ(page->rows[4]->weapon, &g_RosterData.m_weapons[kOwner][5]);
}

TEST_F(WeaponChangePageTest, TheDetailViewTakesNoDecideAndCancelOnlyLeavesIt) {
  talv::testing::SOpenMenuBanner banner;
  // The banner has to be open at the start, or finding it closing at the end would prove nothing.
  ASSERT_TRUE(banner.IsOpen());
  GiveWeapons(kOwner, 2);
  Open();
  (void)Press(CWeaponDetailPanel::kPadButtonDetail);
  ASSERT_EQ(page->detailMode, 1u);
  EXPECT_EQ(page->captionMessage, CWeaponChangePage::kCaptionDetail);
  (void)sound.Take();
  (void)Press(kUiButtonDown);  // the detail cursor, not the list
  EXPECT_EQ(page->Cursor(), 0u);
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_TRUE(s_slots.syncs.empty());
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->detailMode, 0u);
  EXPECT_EQ(page->detail.detail, 0u);
  EXPECT_EQ(page->detail.overlayFlag, 0u);
  // The first cancel only leaves the detail view. A value of 2 here would mean that the page had
  // begun to leave as well.
  EXPECT_EQ(page->leaving, 0u);
  EXPECT_TRUE(page->IsOpen());
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CWeaponChangePage::kCaptionList);

  (void)Press(kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->leaving, 2u);
  u32 result = 0;
  // Stops at the first result other than 0, which comes only once the page has finished closing.
  // The limit of 40 steps keeps a page that never closes from hanging the test.
  for (u32 i = 0; i < 40 && !result; ++i) result = page->Step(1);
  EXPECT_EQ(result, 2u);
  EXPECT_TRUE(page->IsHidden());
  EXPECT_TRUE(banner.IsClosing());
}

TEST_F(WeaponChangePageTest, ThePoolOwnerComesFromTheCarriedWeaponsClass) {
  GiveWeapons(kOwner, 3);
  Open();
  EXPECT_EQ(page->poolOwner, kOwner);
  // A carried weapon whose class lies past the owners: an empty pool.
  const CEquipItem odd = Weapon(10, 0);
  // Written into the record after Open, because Open rebuilds the records from the roster and
  // would overwrite it. That is why Setup is called directly next.
  std::memcpy(s_slots.records[0].weapon, &odd, sizeof odd);
  page->Setup(0, -1);
  EXPECT_EQ(page->poolOwner, CWeaponChangePage::kNoOwner);
  EXPECT_EQ(page->weaponCount, 0u);
  (void)page->Step(1);
  EXPECT_EQ(page->detail.weapon, nullptr);
  (void)Press(kUiButtonDecide);
  // An empty pool answers decide with the refusing sound and returns before the roster or a record
  // is touched.
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(s_slots.syncs.empty());
  EXPECT_FALSE(Draw([&] { page->Render(7); }).quads.empty()) << "the frame and header draw";
}

TEST_F(WeaponChangePageTest, TheHeaderSwitchesSlotsUnlessTheWarHasOnePlayer) {
  GiveWeapons(kOwner, 2);
  GiveWeapons(kOtherOwner, 2, 8);
  // kSecond carries its second weapon, so the cursor at 1 after the switch shows that the search
  // ran again for the new chara.
  Growth(kSecond).m_equippedWeapon = 1;
  s_slots.count = 2;
  Open(0);
  EXPECT_EQ(page->header.count, 2u);
  EXPECT_EQ(page->header.cycling, 1u);
  (void)Press(kUiButtonPageForward);
  // The header reports the change from its step, and SwitchSlot then takes over its index, chara
  // and pool within the same Update.
  EXPECT_EQ(page->slot, 1u);
  EXPECT_EQ(page->chara, kSecond);
  EXPECT_EQ(page->poolOwner, kOtherOwner);
  EXPECT_EQ(page->Cursor(), 1u) << "on the second chara's carried weapon";

  constexpr u32 kWar = 5;
  std::vector<u8> wars(CWarTable::kMinSize, 0);
  // The rest of the table is zero, so this one byte in the record of war 5 is what sets it apart.
  wars[CWarTable::kWarOffset + sizeof(S_WAR_RECORD) * kWar + 108] = 0x8;
  files.Set(7489, wars);
  ASSERT_TRUE(g_WarTable.Load());
  s_slots.war = kWar;
  for (u32 mode : {0u, 1u, 2u, 3u}) {
    s_slots.mode = mode;
    Open(0);
    // Modes 1 and 2 in this war leave one entry in the header although two player slots exist,
    // while modes 0 and 3 keep both.
    const bool one = mode == 1 || mode == 2;
    EXPECT_EQ(page->header.count, one ? 1u : 2u) << "mode " << mode;
  }
}

}  // namespace weapon_change_page_test
