/*
 * Tests the equipment root with its real pages, then the money overlay and the top page on their
 * own. The root tests open the screen through OpenScreen, which sets the speaker, waits for the
 * top page and drops the sounds made so far, so that a test sees just those it causes. The top
 * page tests set the campaign flags first and then open a page, whose entry states and badges are
 * checked against them.
 */
#include "game/menu/equip/equip_layout.h"

#include <gtest/gtest.h>

#include "game/menu/common/money_overlay_page.h"
#include "game/menu/equip/attribute_enhance_page.h"
#include "game/menu/equip/equip_test_support.h"
#include "game/menu/equip/equip_top_page.h"
#include "game/menu/equip/weapon_make_page.h"
#include "game/menu/equip/weapon_stock_page.h"
#include "game/ui/menu/popup_panel.h"

namespace talv::testing {
namespace {

namespace er = equip_rules;

class EquipLayoutTest : public EquipScreenTest {
 protected:
  // The speaker is set before opening because the greeting is spoken during OnOpen. Null is
  // returned when the root could not be created.
  CEquipLayout* OpenScreen(i32 speaker = 7) {
    CEquipLayout* root = Own(CreateEquipLayout(&mainHeap));
    if (!root) return nullptr;
    root->SetSpeaker(speaker);
    root->OpenWithParam(0);
    WaitForTop(root);
    sound.Take();
    return root;
  }
  void WaitForTop(CEquipLayout* root) {
    // Being the current page is not enough, as the top page may still be opening and would not
    // take input yet. The cap of 60 steps ends the wait if it never opens.
    for (int i = 0; i < 60 && !(root->currentPage == CEquipLayout::kPageTop && root->pages[0]->IsOpen()); ++i)
      root->Step(1.0f);
    EXPECT_TRUE(root->pages[0]->IsOpen());
  }
  // Moves the top page's cursor to `entry` (down presses).
  void MoveTo(CEquipLayout* root, u32 entry) {
    CEquipTopPage* top = root->TopPage();
    // Ten presses are twice the number of entries, so an entry that cannot be reached ends in the
    // failed check below.
    for (int i = 0; i < 10 && top->GetSelectedEntry() != entry; ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    EXPECT_EQ(top->GetSelectedEntry(), entry);
  }
};

TEST_F(EquipLayoutTest, SpeakerOutsideOneToEighteenIsOne) {
  CEquipLayout* root = Own(CreateEquipLayout(&mainHeap));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->speaker, 19u) << "until set";
  const std::pair<i32, u32> cases[] = {{0, 1}, {19, 1}, {-1, 1}, {1, 1}, {18, 18}, {7, 7}};
  for (const auto& [given, stored] : cases) {
    root->SetSpeaker(given);
    EXPECT_EQ(root->speaker, stored) << given;
  }
}

TEST_F(EquipLayoutTest, OpensOnTheTopPageWithTheMoneyAndCancelClosesWithTwo) {
  g_RosterData.m_money = 4321;
  CEquipLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->currentPage, CEquipLayout::kPageTop);
  CMoneyOverlayPage* money = root->MoneyPage();
  ASSERT_NE(money, nullptr);
  EXPECT_FALSE(money->IsHidden());
  EXPECT_EQ(money->money->displayed, 4321) << "the money shows at once";
  EXPECT_EQ(money->captionMessage, 205u);
  EXPECT_EQ(root->pages[0]->captionMessage, 218u);

  EXPECT_EQ(Tap(root, kCancel), 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // The root gives 0 until it starts closing; the 2 comes out only at the end of its own closing.
  for (int i = 0; i < 30 && !root->IsClosing(); ++i) EXPECT_EQ(root->Step(1.0f), 0u);
  EXPECT_TRUE(money->IsClosing()) << "the money page closes with the screen";
  EXPECT_EQ(StepUntilResult(root), 2u);
  EXPECT_TRUE(root->IsHidden());
  EXPECT_TRUE(money->money->IsHidden()) << "the part closed with its page";
}

// Entry 4 maps to 6, which lies beyond the last page, 5. The top page reports this entry as a
// cancel, so the root closes and currentPage stays on the top page.
TEST_F(EquipLayoutTest, TheLeaveEntryClosesLikeCancelAndNeverSwitches) {
  CEquipLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  MoveTo(root, CEquipTopPage::kLeaveEntry);
  sound.Take();
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(StepUntilResult(root), 2u);
  EXPECT_EQ(root->currentPage, CEquipLayout::kPageTop);
}

TEST_F(EquipLayoutTest, LeavingAWorkPageLandsOnTheTopPageOnItsEntry) {
  Join(5);
  // Gives the enhancement page a weapon to work on, held under the chara's weapon owner, which
  // need not be the chara itself.
  g_RosterData.m_weapons[GetWeaponOwnerOf(5)][0] = MakeWeapon(GetWeaponSlotIndex(5, 0));
  CEquipLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  // Entry 0 opens the attribute enhancement page on the one chara's weapons
  // with the speaker as its voice; its cancel comes back on entry 0.
  Tap(root, kDecide);
  for (int i = 0; i < 40 && !root->pages[1]->IsOpen(); ++i) root->Step(1.0f);
  ASSERT_EQ(root->currentPage, CEquipLayout::kPageEnhance);
  ASSERT_NE(root->EnhancePage(), nullptr);
  EXPECT_EQ(root->EnhancePage()->GetChara(), 5u);
  // The 7 is OpenScreen's default speaker, handed on when the page is entered.
  EXPECT_EQ(root->EnhancePage()->voiceSlot, 7u);
  Run(root, 12);
  Tap(root, kCancel);
  WaitForTop(root);
  EXPECT_EQ(root->TopPage()->GetSelectedEntry(), 0u);

  // Entry 3 (stock) with nobody joined: the page leaves at once.
  MoveTo(root, 3);
  Tap(root, kDecide);
  // Waits for the page number only: a page that leaves at once may never be seen open.
  for (int i = 0; i < 40 && root->currentPage != CEquipLayout::kPageStock; ++i) root->Step(1.0f);
  ASSERT_EQ(root->currentPage, CEquipLayout::kPageStock);
  WaitForTop(root);
  // Stock is page 4, and the root's lookup turns that back into entry 3.
  EXPECT_EQ(root->TopPage()->GetSelectedEntry(), 3u);
  EXPECT_FALSE(root->StockPage()->banner.IsOpen()) << "nothing was shown";
}

TEST_F(EquipLayoutTest, OpeningUnlocksTheReachedAttributeRowsAndKeepsSetFlags) {
  for (u32 j = 0; j < er::kUnlockRows; ++j)
    File(7485)[er::kAttributeRecordOffset + 20 * j + er::kAttributeUnlockByte] = static_cast<u8>(j);
  ReloadTextBanks();
  for (u32 w = 0; w < kWeaponIdCount; ++w) SetGameFlag(er::kFlagWeaponNew + w, 0);
  g_ProgressData.m_chapter = 5;
  // Row 12 is set by hand although chapter 5 does not reach it, to show that opening only adds
  // flags. This has to follow the reload, which resets the campaign state.
  SetGameFlag(er::kFlagAttributeUnlocked + 12);
  ASSERT_NE(OpenScreen(), nullptr);
  for (u32 j = 0; j < er::kUnlockRows; ++j)
    EXPECT_EQ(IsGameFlagSet(er::kFlagAttributeUnlocked + j), j <= 5 || j == 12) << j;
}

// Each case opens a new root, as the greeting is decided in OnOpen. An expected pair holds the
// speaker and the line, so {7, 1} is speaker 7 with kGreeting.
TEST_F(EquipLayoutTest, GreetsOnlyWithAWeaponToMakeOrAHighAttributeLevel) {
  ASSERT_NE(OpenScreen(7), nullptr);
  EXPECT_TRUE(VoiceLines().empty()) << "nothing to do";

  Join(5);
  Ready(5, 0);
  ASSERT_NE(OpenScreen(7), nullptr);
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{7, 1}}));

  // Takes away the weapon to make, so that from here on only an attribute level can cause a
  // greeting.
  SetGameFlag(er::kFlagWeaponReady + GetWeaponSlotIndex(5, 0), 0);
  CEquipItem& weapon = g_RosterData.m_weapons[5][3];
  weapon = MakeWeapon(10);
  weapon.rank = 1;  // slots 0-4 open
  // Slot 5 is the first one that rank 1 keeps closed, so even a level of 90 there must not count;
  // 46 in slot 4, the last open one, does.
  weapon.levels[5] = 90;
  ASSERT_NE(OpenScreen(7), nullptr);
  EXPECT_TRUE(VoiceLines().empty()) << "the level lies in a slot the rank keeps closed";
  weapon.levels[4] = 46;
  ASSERT_NE(OpenScreen(0), nullptr);
  EXPECT_EQ(VoiceLines(), (std::vector<std::pair<u32, u32>>{{1, 1}})) << "speaker 0 is stored as 1";
}

// Both overlays show the same money but close differently: the equipment page waits for its part
// to finish closing, while the shop page hides the part at once and then closes alone.
TEST_F(EquipLayoutTest, TheMoneyPageClosesWithItsPartOrHidesItFirst) {
  g_RosterData.m_money = 777;
  auto* equip = static_cast<CMoneyOverlayPage*>(Own(CreateEquipMoneyPage(&mainHeap)));
  auto* shop = static_cast<CMoneyOverlayPage*>(Own(CreateShopMoneyPage(&mainHeap)));
  ASSERT_NE(equip, nullptr);
  ASSERT_NE(shop, nullptr);
  for (CMoneyOverlayPage* page : {equip, shop}) {
    page->RefreshMoney();
    OpenPage(page);
    EXPECT_EQ(page->money->displayed, 777);
  }
  EXPECT_EQ(equip->captionMessage, 205u);
  EXPECT_EQ(equip->iconGroup, 39);
  EXPECT_EQ(shop->iconGroup, 35);

  equip->Close();
  EXPECT_TRUE(equip->money->IsClosing()) << "the part closes first";
  int steps = 0;
  while (!equip->IsHidden() && steps < 30) {
    EXPECT_FALSE(equip->money->IsHidden() && equip->IsHidden() && steps == 0);
    equip->Step(1.0f);
    ++steps;
  }
  EXPECT_TRUE(equip->money->IsHidden());
  EXPECT_TRUE(equip->IsHidden()) << "closed once the part has closed";

  shop->Close();
  EXPECT_TRUE(shop->money->IsHidden()) << "the shop hides its part at once";
  EXPECT_TRUE(shop->IsClosing());
}

class EquipTopPageTest : public EquipScreenTest {
 protected:
  CEquipTopPage* Open(u32 preselect) {
    auto* page = static_cast<CEquipTopPage*>(Own(CreateEquipTopPage(&mainHeap)));
    if (!page) return nullptr;
    // The preselection has to be in place before the page opens, which is when the cursor is put
    // on its entry.
    page->SetPreselect(preselect);
    OpenPage(page);
    return page;
  }
};

// Whichever entry is preselected, hidden or not, the cursor ends on entry 4, the only one left.
TEST_F(EquipTopPageTest, AllFourHiddenLeavesOnlyTheExitUnderTheCursor) {
  for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(er::kProgressBitMenuHide + e, true);
  for (u32 preselect : {0u, 2u, 4u}) {
    CEquipTopPage* page = Open(preselect);
    ASSERT_NE(page, nullptr);
    for (u32 e = 0; e < 4; ++e) EXPECT_EQ(page->panel->entries[e].hidden, 1u) << e;
    EXPECT_EQ(page->panel->entries[4].hidden, 0u);
    EXPECT_EQ(page->GetSelectedEntry(), 4u) << preselect;
    Tap(page, kUiButtonUp);
    EXPECT_EQ(page->GetSelectedEntry(), 4u) << "no other entry to move to";
  }
}

// Unlike a hidden entry, a greyed one can hold the cursor. Deciding on it only plays the refusal
// sound, and 20 further steps give no result.
TEST_F(EquipTopPageTest, AGreyedEntryRefusesAndStaysOpen) {
  CEquipTopPage* page = Open(1);  // nothing to remove: greyed
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->entryState[1], 1u);
  EXPECT_EQ(page->GetSelectedEntry(), 1u);
  EXPECT_EQ(Tap(page, kDecide), 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(page->IsOpen());
  EXPECT_EQ(Run(page, 20), std::vector<u32>(20, 0u));
}

// The page's 1 says only that something was chosen; which entry it was is read from
// GetSelectedEntry. On entry 4, decide and cancel give the same sound and the same 2.
TEST_F(EquipTopPageTest, DecideClosesWithOneAndExitEqualsCancel) {
  CEquipTopPage* page = Open(3);
  ASSERT_NE(page, nullptr);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(StepUntilResult(page), 1u);

  for (u32 bits : {kDecide, kCancel}) {
    page = Open(4);
    ASSERT_NE(page, nullptr);
    Tap(page, bits);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    EXPECT_EQ(StepUntilResult(page), 2u);
  }
}

TEST_F(EquipTopPageTest, StatesAndNewsBadgesFollowTheProgress) {
  Join(5);
  Ready(5, 0);
  SetGameFlag(er::kFlagWeaponNew + GetWeaponSlotIndex(5, 0));
  // Clears all the news of the attribute rows, so that at first only the new weapon shows a badge,
  // on entry 2.
  for (u32 j = 0; j < er::kUnlockRows; ++j) SetGameFlag(er::kFlagAttributeNew + j, 0);
  CEquipTopPage* page = Open(0);
  ASSERT_NE(page, nullptr);
  // 2 is an entry that can be chosen and 1 a greyed one; here only entry 1 is greyed, as there is
  // nothing to remove.
  const u32 states[5] = {2, 1, 2, 2, 2};
  for (u32 e = 0; e < 5; ++e) {
    EXPECT_EQ(page->entryState[e], states[e]) << e;
    EXPECT_EQ(page->panel->entries[e].allowed[0], states[e] == 2 ? 1u : 0u) << e;
    EXPECT_EQ(page->panel->badges[e], e == 2 ? 1u : 0u) << e;
  }
  EXPECT_EQ(page->panel->entries[2].hint, std::string("m7.88"));

  SetGameFlag(er::kFlagAttributeNew + 16);  // row 16 is unlocked from chapter 0 here
  page = Open(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->panel->badges[0], 1u);
}

TEST_F(EquipTopPageTest, HintsShowOncePerCampaign) {
  // The page shows its hints on the global pop-up panel, so the panel has to exist before the page
  // is stepped.
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  CEquipTopPage* page = Open(0);
  ASSERT_NE(page, nullptr);
  page->Step(1.0f);
  EXPECT_EQ(g_pPopupPanel->entry, CEquipTopPage::kHintStock);
  EXPECT_TRUE(IsGameFlagSet(CPopupPanel::kSeenFlag + CEquipTopPage::kHintStock));
  // The next hint comes only after the panel has been hidden: stock first, then enhance, one for
  // each step.
  g_pPopupPanel->Hide();
  page->Step(1.0f);
  EXPECT_EQ(g_pPopupPanel->entry, CEquipTopPage::kHintEnhance);
  g_pPopupPanel->Hide();
  page->Step(1.0f);
  // Both seen flags are set by now, so a further step leaves the panel hidden.
  EXPECT_TRUE(g_pPopupPanel->IsHidden()) << "both were seen";
  CPopupPanel::Destroy(&mainHeap);
}

}  // namespace
}  // namespace talv::testing
