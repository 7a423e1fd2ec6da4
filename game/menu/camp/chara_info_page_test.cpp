// The chara info page driven as its root drives it, under scripted pads: the
// tabs the locks and the chara's mount leave, the view behind each tab,
// switching charas, the two extra buttons of the status view and the
// second slot's listing in a one-player war.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/progress_data.h"
#include "game/menu/camp/chara_info_page.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_fakes.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace chara_info_page_test {

constexpr u32 kChara = 3;
constexpr u32 kSecond = 7;
constexpr u32 kOwner = 2;
// Offset in the chara table of five level thresholds, four bytes apart, which SetUp fills with 10,
// 20, 30, 40 and 50.
constexpr u32 kFiveStepThresholds = 28098;
constexpr u8 kEmpty = 255;
// Progress bits are numbered through the lock bytes, so each constant is the number of its byte's
// bit 0.
constexpr u32 kLockA = 8 * eMENU_LOCK_A, kLockB = 8 * eMENU_LOCK_B, kLockC = 8 * eMENU_LOCK_C;

// What the fakes answer for the player slots, the game mode, the war and the battle. The lambdas
// read it at each call, so a test can change it between openings.
struct SSlots {
  u32 count = 1;
  u32 mode = 0;
  i32 war = -1;
  u32 charas[2] = {kChara, kSecond};
  CPlayerCharaRecord records[2] = {};
  CFakeMenuBattle* battle = nullptr;
};
SSlots s_slots;

// Copies a chara's growth and carried weapon from the roster into its slot record. The page reads
// the record, so a roster change made after Open stays unseen until this runs again.
void Sync(u32 slot) {
  const u32 chara = s_slots.charas[slot];
  const CCharaGrowth& growth = g_RosterData.m_growth[chara];
  std::memcpy(s_slots.records[slot].growth, &growth, sizeof growth);
  std::memcpy(s_slots.records[slot].weapon, &g_RosterData.m_weapons[kOwner][growth.m_equippedWeapon],
              sizeof(CEquipItem));
}

class CharaInfoPageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    if (HasFatalFailure()) return;
    for (u32 k = 0; k < 5; ++k) chara[kFiveStepThresholds + 4 * k] = static_cast<u8>(10 * (k + 1));
    // Byte 29 of a 44-byte record names the weapon owner: chara 3 has it at 161, chara 7 at 337.
    // Both share one pool.
    for (u32 c : {kChara, kSecond}) chara[44 * c + 29] = kOwner;
    for (u32 w = 0; w < 4; ++w) SetWeaponRecord(w, kOwner, 1);
    // Comes after the edits to the chara bytes, which the tables are loaded from.
    LoadTables();
    g_ProgressData.Reset();
    // Only record 0 is left with a mount, the one both charas select below.
    for (S_SLOT_RECORD& r : g_RosterData.m_slots) r.kind = kSlotKindEmpty;
    g_RosterData.m_slots[0].kind = 2;
    for (CEquipItem& w : g_RosterData.m_weapons[kOwner]) w = MakeEmptyWeapon();
    g_RosterData.m_weapons[kOwner][0] = Weapon(0, 0, {{4, 10}});
    g_RosterData.m_weapons[kOwner][1] = Weapon(1, 0, {{4, 10}});
    for (u32 c : {kChara, kSecond}) {
      CCharaGrowth& g = g_RosterData.m_growth[c];
      g.m_charaId = c;
      g.m_equippedWeapon = 0;
      g.m_selectedSlot = 0;  // rides mount record 0
      // Tier 2 opens two slots and skill 8 sits in the second, so both charas start with a usable
      // skill.
      SetSkills(c, 2, {kEmpty, 8});
    }
    s_slots = SSlots{};
    // Drops whatever services were set before, so only the fakes installed below answer.
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.playerSlotCount = [] { return s_slots.count; };
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) {
      // Slots past the count answer 70, a number neither test chara has.
      return slot < s_slots.count ? s_slots.charas[slot] : 70u;
    };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot < s_slots.count ? &s_slots.records[slot] : nullptr;
    };
    test::UseMenuFakes().playerSlots.copyPlayerCharaRecord = [](u32 slot, CPlayerCharaRecord* out) {
      if (slot >= s_slots.count) return false;
      *out = s_slots.records[slot];
      return true;
    };
    test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_slots.mode; };
    test::UseMenuFakes().battle.currentWarIndex = [] { return s_slots.war; };
    test::UseMenuFakes().battle.battle = []() -> IMenuBattle* { return s_slots.battle; };
  }
  void ReleaseParts() override {
    // The page goes first, while the heap it came from and the tables it reads are still there.
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_MenuServices = {};
    g_WarTable.Unload();
    g_ProgressData.Reset();
    CampPanelTest::ReleaseParts();
  }
  // Tier n means level 10n + 5, which passes n of the thresholds: tier 2 is level 25, past 10 and
  // 20 but not 30. Slots not given are emptied, so no skill lingers from an earlier case.
  static void SetSkills(u32 c, u32 tier, std::vector<u8> slots) {
    CCharaGrowth& g = g_RosterData.m_growth[c];
    g.m_level = static_cast<u8>(10 * tier + 5);
    for (u32 i = 0; i < kEquipSlots; ++i) g.m_equipSlots[i] = i < slots.size() ? slots[i] : kEmpty;
  }
  // Syncs both records, makes the page on first use and reopens the same one later, so state such
  // as playerSlot carries over within a test. The twelve idle steps let the opening finish, and
  // sounds played meanwhile are dropped.
  void Open() {
    for (u32 s = 0; s < 2; ++s) Sync(s);
    if (!page) page = CreateCharaInfoPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->OpenWithParam(0);
    input.Release();
    for (u32 i = 0; i < 12; ++i) (void)page->Step(1);
    (void)sound.Take();
  }
  // Holds the buttons for exactly one step and returns that step's result; the release keeps the
  // next step from seeing them again.
  u32 Press(u32 bits) {
    input.Press(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  // The results of the steps until the page is hidden.
  std::vector<u32> Finish() {
    std::vector<u32> results;
    // The limit of 30 ends the loop for a page that stays open, which the refused cases expect.
    for (u32 i = 0; i < 30 && !page->IsHidden(); ++i) results.push_back(page->Step(1));
    return results;
  }
  std::string Label() const { return page->header.label; }

  CCharaInfoPage* page = nullptr;
};

TEST_F(CharaInfoPageTest, TheTabsFollowTheLocksAndTheCharasMount) {
  struct SCase {
    bool weaponLocked, mountLocked, hasMount;
    u32 tabs, tab1View;
  };
  // Both causes of a missing mount tab are paired with the weapon lock. In the last row 3 - 1 - 1
  // leaves one tab. The view of tab 1 is still listed there, as ViewOfTab looks only at the weapon
  // lock.
  const SCase cases[] = {
      {false, false, true, 3, CCharaInfoPage::kViewWeapon},
      {true, true, true, 1, CCharaInfoPage::kViewMount},
      {true, false, true, 2, CCharaInfoPage::kViewMount},
      {false, true, true, 2, CCharaInfoPage::kViewWeapon},
      {false, false, false, 2, CCharaInfoPage::kViewWeapon},
      {true, false, false, 1, CCharaInfoPage::kViewMount},
  };
  for (const SCase& c : cases) {
    g_ProgressData.SetBit(kLockA + 5, c.weaponLocked);
    g_ProgressData.SetBit(kLockA + 6, c.mountLocked);
    // 20 is the lowest value that counts as no mount, so this row sits right on the boundary.
    g_RosterData.m_growth[kChara].m_selectedSlot = c.hasMount ? 0 : 20;
    Open();
    SCOPED_TRACE(testing::Message() << c.weaponLocked << c.mountLocked << c.hasMount);
    EXPECT_EQ(page->header.count, c.tabs);
    EXPECT_EQ(page->header.cycling, c.tabs > 1 ? 1u : 0u);
    // The page is reused between rows, so this also shows that reopening leaves the tab chosen in
    // the row before.
    EXPECT_EQ(page->View(), CCharaInfoPage::kViewStatus);
    EXPECT_EQ(Label(), "M130");
    EXPECT_EQ(CCharaInfoPage::ViewOfTab(1), c.tab1View);
    (void)Press(kUiButtonPageForward);
    if (c.tabs == 1) {
      EXPECT_EQ(page->tab, 0u) << "one tab never cycles";
      continue;
    }
    EXPECT_EQ(page->tab, 1u);
    EXPECT_EQ(Label(), c.tab1View == CCharaInfoPage::kViewMount ? "M131" : "M132");
    // Only the view shown takes its panel's button.
    EXPECT_EQ(page->mountPanel.inputEnabled, c.tab1View == CCharaInfoPage::kViewMount ? 1u : 0u);
    EXPECT_EQ(page->weaponPanel.toggleAllowed, c.tab1View == CCharaInfoPage::kViewWeapon ? 1u : 0u);
  }
}

TEST_F(CharaInfoPageTest, SwitchingCharasKeepsTheTabItStillHasAndFallsBackToTheStatusView) {
  s_slots.count = 2;
  // The empty value 255 is above 20, so the second chara has no mount; with the weapon view locked
  // too, only the status tab is left.
  g_RosterData.m_growth[kSecond].m_selectedSlot = kEmpty;  // no mount
  g_ProgressData.SetBit(kLockA + 5, true);                 // tab 1 is the mount view
  Open();
  ASSERT_EQ(page->CharaCount(), 2u);
  EXPECT_EQ(page->captionMessage, CCharaInfoPage::kCaptionStatus);
  (void)Press(kUiButtonPageForward);
  ASSERT_EQ(page->View(), CCharaInfoPage::kViewMount);
  EXPECT_EQ(page->captionMessage, CCharaInfoPage::kCaptionPanel);

  // The second chara has no mount: one tab left, back on the status view.
  (void)Press(kUiButtonDown);
  EXPECT_EQ(page->playerSlot, 1u);
  EXPECT_EQ(page->statusPanel.chara, kSecond);
  EXPECT_EQ(page->header.count, 1u);
  EXPECT_EQ(page->tab, 0u);
  EXPECT_EQ(page->View(), CCharaInfoPage::kViewStatus);
  EXPECT_EQ(Label(), "M130");
  EXPECT_EQ(page->mountPanel.inputEnabled, 0u);

  // Back to a chara with a mount: the tab is not brought back, the label
  // of tab 1 is the mount's again once chosen.
  (void)Press(kUiButtonUp);
  EXPECT_EQ(page->playerSlot, 0u);
  // The weapon lock alone takes one of three tabs. The page stays on tab 0 until the header is
  // moved again.
  EXPECT_EQ(page->header.count, 2u);
  (void)Press(kUiButtonPageForward);
  EXPECT_EQ(Label(), "M131");
  g_RosterData.m_growth[kSecond].m_selectedSlot = 0;
  // Without this the second slot's record would still say there is no mount, and the switch would
  // fall back again.
  Sync(1);
  (void)Press(kUiButtonDown);
  EXPECT_EQ(page->tab, 1u) << "kept: still below the count";
  EXPECT_EQ(Label(), "M131");
  EXPECT_EQ(page->mountPanel.inputEnabled, 1u);
}

TEST_F(CharaInfoPageTest, TheExtraButtonsActOnlyInTheStatusView) {
  struct SCase {
    const char* name;
    u32 lockBit;  // progress bit, 0 for none
    bool skills;
    u32 tab;
    u32 button;
    u32 result, choice, se;
  };
  // Stands for no sound, and is also planted in choice before the press, so a refused button must
  // leave it untouched.
  constexpr u32 kNone = ~0u;
  const SCase cases[] = {
      {"moves chart", 0, true, 0, 0x1, 1, CCharaInfoPage::kChoiceMovesChart, kSeDecide},
      {"skill view", 0, true, 0, 0x2, 1, CCharaInfoPage::kChoiceSkillView, kSeDecide},
      {"no skill in the open slots", 0, false, 0, 0x2, 0, kNone, kSeRefuse},
      {"moves chart locked", kLockC + 4, true, 0, 0x1, 0, kNone, kSeRefuse},
      {"skill view locked", kLockB + 0, true, 0, 0x2, 0, kNone, kSeRefuse},
      {"weapon view", 0, true, 1, 0x1, 0, kNone, kNone},
      {"cancel", 0, true, 0, kUiButtonCancel, 2, kNone, kSeCancel},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the lock set by the case before.
    g_ProgressData.Reset();
    if (c.lockBit) g_ProgressData.SetBit(c.lockBit, true);
    // Skill 8 sits in the third slot, which only tier 3 opens.
    SetSkills(kChara, c.skills ? 3 : 2, {kEmpty, kEmpty, 8});
    Open();
    EXPECT_EQ(page->hasSkills, c.skills ? 1u : 0u);
    for (u32 i = 0; i < c.tab; ++i) (void)Press(kUiButtonPageForward);
    (void)sound.Take();
    page->choice = kNone;
    std::vector<u32> results{Press(c.button)};
    const std::vector<u32> rest = Finish();
    results.insert(results.end(), rest.begin(), rest.end());
    // The close may report its result in a later step than the press, so the first non-zero result
    // counts.
    const auto closed = std::find_if(results.begin(), results.end(), [](u32 r) { return r != 0; });
    EXPECT_EQ(closed == results.end() ? 0u : *closed, c.result);
    EXPECT_EQ(page->choice, c.choice);
    const std::vector<u32> played = sound.Take();
    // The whole list is compared, so a sound played twice fails as well as a wrong one.
    EXPECT_EQ(played, c.se == kNone ? std::vector<u32>{} : std::vector<u32>{c.se});
    EXPECT_EQ(page->IsHidden(), c.result != 0);
  }
}

// Walks the weapon detail and then the mount abilities. In each, the first cancel must leave the
// detail view with one sound and keep the page open.
TEST_F(CharaInfoPageTest, ADetailViewTakesTheCancelAndStopsTheCharaList) {
  s_slots.count = 2;
  Open();
  (void)Press(kUiButtonPageForward);
  ASSERT_EQ(page->View(), CCharaInfoPage::kViewWeapon);
  (void)Press(CWeaponDetailPanel::kPadButtonDetail);
  ASSERT_TRUE(page->weaponPanel.IsDetailShown());
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CCharaInfoPage::kCaptionWeaponDetail);
  (void)sound.Take();
  (void)Press(kUiButtonDown);
  // The press did reach the page, but UpdateInput had already switched the list off because the
  // detail view was up.
  EXPECT_EQ(page->charaList->inputOn, 0u);
  EXPECT_EQ(page->playerSlot, 0u) << "the list does not move while the detail view is up";
  (void)sound.Take();  // the panel's attribute cursor moved
  EXPECT_EQ(Press(kUiButtonCancel), 0u);
  EXPECT_FALSE(page->weaponPanel.IsDetailShown());
  EXPECT_EQ(page->weaponPanel.overlayFlag, 0u);
  EXPECT_TRUE(page->IsOpen());
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});

  // The mount view's ability view likewise.
  (void)Press(kUiButtonPageForward);
  ASSERT_EQ(page->View(), CCharaInfoPage::kViewMount);
  g_RosterData.m_slots[0].abilities[0] = 1;
  // The ability was added after the page opened, so the panel is given the record again to take it
  // up.
  page->mountPanel.SetChara(&page->record);
  (void)Press(CMountDetailPanel::kPadButtonAbilities);
  ASSERT_NE(page->mountPanel.abilityCursor, 0u);
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CCharaInfoPage::kCaptionMountAbilities);
  (void)sound.Take();
  EXPECT_EQ(Press(kUiButtonCancel), 0u);
  EXPECT_EQ(page->mountPanel.abilityCursor, 0u);
  EXPECT_TRUE(page->IsOpen());
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
}

TEST_F(CharaInfoPageTest, TheWeaponViewShowsTheRostersWeaponInGameMode0AndTheRecordsOtherwise) {
  Open();
  const CEquipItem* live = page->weaponPanel.weapon;
  // Addresses are compared, not contents: in game mode 0 the panel must hold the roster's own
  // weapon.
  EXPECT_EQ(live, &g_RosterData.m_weapons[kOwner][0]);
  EXPECT_EQ(page->weaponPanel.person, kChara);
  s_slots.mode = 1;
  Open();
  ASSERT_NE(page->weaponPanel.weapon, nullptr);
  // A different address with the same weapon id 0 shows that the page's copy of the record is
  // used.
  EXPECT_NE(page->weaponPanel.weapon, live);
  EXPECT_EQ(page->weaponPanel.weapon->weaponId, 0u);
  // A record whose weapon class lies outside the roster shows none in mode 0.
  s_slots.mode = 0;
  // Puts weapon 0 in class 90, which no pool has; ShownWeapon then answers null and does not index
  // the roster.
  SetWeaponRecord(0, 90, 1);
  LoadTables();
  Open();
  EXPECT_EQ(page->weaponPanel.weapon, nullptr);
}

TEST_F(CharaInfoPageTest, AOnePlayerWarListsTheSecondSlotOnlyOutsideTheCampWhileForce1HoldsItsObject) {
  constexpr u32 kWar = 5;
  std::vector<u8> wars(CWarTable::kMinSize, 0);
  // Sets flag 0x8 in byte 108 of war 5 only; the other war records stay zero.
  wars[CWarTable::kWarOffset + sizeof(S_WAR_RECORD) * kWar + 108] = 0x8;
  files.Set(7489, wars);
  ASSERT_TRUE(g_WarTable.Load());
  CFakeMenuBattle battle;
  struct SCase {
    u32 mode;
    i32 war;
    u32 flowState;
    bool hasBattle, hasObject;
    u8 flags;
    u32 charas;
  };
  // The first three rows list both charas because the mode or the missing war skips the one-player
  // rule. After that state 40 hides the second slot even with the object held, flags 0x7F keep it
  // and 0x80 drops it, and so does a missing object or battle.
  const SCase cases[] = {
      {0, kWar, 40, false, false, 0, 2},    {3, kWar, 40, false, false, 0, 2},
      {1, -1, 40, false, false, 0, 2},      {1, kWar, 18, true, true, 0x00, 2},
      {2, kWar, 18, true, true, 0x7F, 2},   {1, kWar, 40, true, true, 0x00, 1},
      {1, kWar, 18, true, true, 0x80, 1},   {1, kWar, 18, true, false, 0x00, 1},
      {2, kWar, 18, false, false, 0x00, 1},
  };
  s_slots.count = 2;
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.flowState << " flags " << +c.flags);
    s_slots.mode = c.mode;
    s_slots.war = c.war;
    frame.flowStateId = c.flowState;
    battle.forceObject = c.hasObject;
    battle.forceObjectFlags = c.flags;
    s_slots.battle = c.hasBattle ? &battle : nullptr;
    // The list is built only at opening, so each row needs a fresh one.
    Open();
    EXPECT_EQ(page->CharaCount(), c.charas);
    EXPECT_EQ(page->captionMessage, c.charas < 2 ? CCharaInfoPage::kCaptionStatusOne : CCharaInfoPage::kCaptionStatus);
  }
}

TEST_F(CharaInfoPageTest, TheFirstOpeningShowsSlot0AndALaterOneTheStoredSlot) {
  s_slots.count = 2;
  Open();
  EXPECT_EQ(page->playerSlot, 0u);
  EXPECT_EQ(page->statusPanel.chara, kChara);
  page->SetPlayerSlot(1);
  Open();
  EXPECT_EQ(page->statusPanel.chara, kSecond);
  // The list must mark the row of the stored slot too; otherwise the next step would see another
  // row selected and switch back.
  EXPECT_EQ(GetActiveSelection(*page->charaList), 1u);
  // A slot the list no longer offers falls back to slot 0.
  s_slots.count = 1;
  Open();
  EXPECT_EQ(page->playerSlot, 0u);
  EXPECT_EQ(page->statusPanel.chara, kChara);
}

// Raises the allocation budget one at a time until the page can be made, so creation fails at each
// earlier point in turn. After each failure the block count must be back where it started.
TEST_F(CharaInfoPageTest, APageWhoseListCannotBeMadeIsNotMade) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  for (; budget < 32; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CCharaInfoPage* made = CreateCharaInfoPage(&heap);
    if (made) {
      // Released through the same allocator it was made with.
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "everything made is given back, budget " << budget;
  }
  EXPECT_GT(budget, 2) << "the page, its boxes and the chara list";
  // A budget of 32 would mean the loop ran out without ever making a page.
  EXPECT_LT(budget, 32);
}

}  // namespace chara_info_page_test
