/*
 * Drives the whole upgrade screen through simulated pad presses and checks which page is current,
 * which rows and badges show, which sounds play and when pop-ups appear. Most tests open the root
 * with OpenScreen, move with MoveTo and Tap, and use WaitFor to let page changes finish. The
 * fixture base supplies prices, gates and texts and marks the upgrade pop-ups as seen, so only the
 * pop-up test meets them. The last two tests replace the page factories and play the part of the
 * owning flow state.
 */
#include "game/menu/growth/chara_upgrade_layout.h"

#include <gtest/gtest.h>

#include "game/menu/growth/chara_skill_page.h"
#include "game/menu/growth/growth_test_support.h"
#include "game/menu/growth/upgrade_pages.h"
#include "game/ui/parts/money_counter.h"

namespace talv::testing {
namespace {

class CharaUpgradeLayoutTest : public CharaUpgradeTest {
 protected:
  CCharaUpgradeLayout* OpenScreen() {
    CCharaUpgradeLayout* root = Own(CreateCharaUpgradeLayout(&mainHeap));
    if (!root) return nullptr;
    root->OpenWithParam(0);
    WaitFor(root, CCharaUpgradeLayout::kPageMenu);
    // Drops the sounds of opening, so a test's next Take holds only what its own presses caused.
    sound.Take();
    return root;
  }
  // Steps (the pop-up panel while it is up, as the flow state does) until
  // page n is current and takes input.
  void WaitFor(CCharaUpgradeLayout* root, i32 n) {
    // The limit of 80 steps turns a page that does not arrive into a failed expectation instead of
    // an endless loop.
    for (int i = 0; i < 80 && !(root->currentPage == n && root->pages[n]->IsOpen()); ++i) root->Step(1.0f);
    EXPECT_EQ(root->currentPage, n);
    EXPECT_TRUE(root->pages[n]->IsOpen());
  }
  void MoveTo(CCharaUpgradeLayout* root, u32 row) {
    CCharaUpgradeMenuPage* menu = root->MenuPage();
    for (int i = 0; i < 10 && menu->GetSelectedRow() != row; ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(menu->GetSelectedRow(), row);
    sound.Take();
  }
  std::vector<i32> EntryIds(const CCharaUpgradeMenuPage* menu) {
    std::vector<i32> out;
    // The entry values are row ids, so the list shows both which rows are visible and their order.
    for (u32 e = 0; e < menu->panel->count; ++e) out.push_back(menu->panel->entries[e].value);
    return out;
  }
};

TEST_F(CharaUpgradeLayoutTest, AllSixLockBitsLeaveOnlyTheExitRowWhoseDecideClosesWithTwo) {
  // Bits 80 to 85 cover rows 0 to 5. The exit row has no lock bit, so it alone remains.
  for (u32 bit = 80; bit <= 85; ++bit) g_ProgressData.SetBit(bit, true);
  CCharaUpgradeLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  CCharaUpgradeMenuPage* menu = root->MenuPage();
  EXPECT_EQ(EntryIds(menu), std::vector<i32>{6});
  EXPECT_EQ(menu->captionMessage, 151u);
  EXPECT_EQ(menu->iconGroup, 47);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(StepUntilResult(root), 2u);
  EXPECT_EQ(root->currentPage, CCharaUpgradeLayout::kPageMenu);
  EXPECT_TRUE(root->IsHidden());
}

TEST_F(CharaUpgradeLayoutTest, LeavingAPageLandsOnItsRowOrOnTheFirstRowWhenHidden) {
  Make(3, 30, 1);
  CCharaUpgradeLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(EntryIds(root->MenuPage()), (std::vector<i32>{0, 1, 2, 3, 4, 5, 6}));
  MoveTo(root, 3);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  WaitFor(root, CCharaUpgradeLayout::kPageStageC);
  Tap(root, kCancel);
  WaitFor(root, CCharaUpgradeLayout::kPageMenu);
  EXPECT_EQ(root->MenuPage()->GetSelectedRow(), 3u);

  // Row 5's page, its row locked meanwhile: the first row.
  MoveTo(root, 5);
  Tap(root, kDecide);
  WaitFor(root, CCharaUpgradeLayout::kPageLevelCap);
  // The locks are set while page 7 is up, so they take effect when the menu rebuilds. Row 5 is
  // then gone, and with row 0 hidden too the first entry is row 1.
  g_ProgressData.SetBit(85, true);
  g_ProgressData.SetBit(80, true);
  Tap(root, kCancel);
  WaitFor(root, CCharaUpgradeLayout::kPageMenu);
  EXPECT_EQ(EntryIds(root->MenuPage()), (std::vector<i32>{1, 2, 3, 4, 6}));
  EXPECT_EQ(root->MenuPage()->GetSelectedRow(), 1u);
}

TEST_F(CharaUpgradeLayoutTest, CancelOnTheSkillPageReturnsToStageA) {
  Make(3, 30, 1, 2);
  CCharaUpgradeLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  MoveTo(root, 1);
  Tap(root, kDecide);
  WaitFor(root, CCharaUpgradeLayout::kPageStageA);
  Tap(root, CUpgradeStageAPage::kSkillButton);
  WaitFor(root, CCharaUpgradeLayout::kPageSkill);
  EXPECT_EQ(static_cast<CCharaSkillPage*>(root->pages[1])->chara, 3u);
  // Stage A's page has to hand over the chara and the flag before the switch; chara 3 at level 30
  // may still rise from step 2.
  EXPECT_EQ(static_cast<CCharaSkillPage*>(root->pages[1])->canRaise, 1u);
  Tap(root, kCancel);
  WaitFor(root, CCharaUpgradeLayout::kPageStageA);
  Tap(root, kCancel);
  WaitFor(root, CCharaUpgradeLayout::kPageMenu);
  EXPECT_EQ(root->MenuPage()->GetSelectedRow(), 1u);
}

TEST_F(CharaUpgradeLayoutTest, AvailabilityIgnoresMoneyAndRowZeroHasNoBadge) {
  g_RosterData.m_money = 0;
  SetStock(1000000);
  Make(3, 30, 1, 2, 1, 1);  // stage A 2 -> 3 allowed; B 1 below 2; C 1 -> 2 allowed; cap 60 not reached
  // The fixture sets this limit to 2; with 0 the shared upgrade in row 4 has no badge either.
  g_RosterData.m_selectedLimit = 0;
  CCharaUpgradeLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  const CImagePairPanel& panel = *root->MenuPage()->panel;
  ASSERT_EQ(panel.count, 7u);
  const u32 expected[7] = {0, 1, 1, 1, 0, 0, 0};
  for (u32 e = 0; e < 7; ++e) EXPECT_EQ(panel.badges[e], expected[e]) << e;
  // Entering the menu snaps the counter, so it shows the roster's 0 without counting down to it.
  EXPECT_EQ(root->MenuPage()->money->displayed, 0);
}

TEST_F(CharaUpgradeLayoutTest, EachShownRowsPopupShowsOnceInItsOrder) {
  // The fixture marked these as seen; clearing the flags lets them show again.
  for (u32 id = 74; id <= 79; ++id) SetGameFlag(CPopupPanel::kSeenFlag + id, 0);
  g_ProgressData.SetBit(80, true);  // row 0 hidden: no pop-up 74
  CCharaUpgradeLayout* root = Own(CreateCharaUpgradeLayout(&mainHeap));
  ASSERT_NE(root, nullptr);
  root->OpenWithParam(0);
  std::vector<i32> shown;
  // Only five pop-ups can come, so the loop runs its full 200 steps and would also catch an
  // unexpected sixth.
  for (int i = 0; i < 200 && shown.size() < 6; ++i) {
    if (!g_pPopupPanel->IsHidden()) {
      shown.push_back(g_pPopupPanel->entry);
      EXPECT_EQ(root->MenuPage()->panel->inputOn, 0u);
      // Hiding it before the step lets the menu offer the next one, since it shows nothing while a
      // pop-up is up.
      g_pPopupPanel->Hide();
    }
    root->Step(1.0f);
  }
  // 79 comes before 78 because kPopupOrder ends with row 5 and then row 4.
  EXPECT_EQ(shown, (std::vector<i32>{75, 76, 77, 79, 78}));
  Tap(root, kCancel);
  EXPECT_EQ(StepUntilResult(root), 2u);
  root->OpenWithParam(0);
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(g_pPopupPanel->IsHidden()) << "seen ones stay away: " << g_pPopupPanel->entry << " at " << i;
    root->Step(1.0f);
  }
}

// The pages are made in the order 0, 7, 4, 5, 3, 2, 6, 1 and the first
// failure stops the making.
std::vector<i32>* g_made = nullptr;
// A factory is a plain function pointer and cannot carry data, so the page number is a template
// argument and the record is reached through g_made.
template <i32 N, bool Fails = false>
CMenuWindow* Recorded(orgl::IMemoryAllocator* allocator) {
  // Recording comes before the failure, so the failing page is the last number in the list.
  g_made->push_back(N);
  return Fails ? nullptr : CreateMenuStandInPage(allocator);
}

TEST_F(CharaUpgradeLayoutTest, PagesAreMadeInTheirOrderAndAFailureFailsTheRoot) {
  std::vector<i32> made;
  g_made = &made;
  const MenuPageFactory all[8] = {&Recorded<0>, &Recorded<1>, &Recorded<2>, &Recorded<3>,
                                  &Recorded<4>, &Recorded<5>, &Recorded<6>, &Recorded<7>};
  CCharaUpgradeLayout* root = Own(CreateCharaUpgradeLayoutWith(&mainHeap, all));
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(made, (std::vector<i32>{0, 7, 4, 5, 3, 2, 6, 1}));
  made.clear();
  const MenuPageFactory failing[8] = {&Recorded<0>, &Recorded<1>, &Recorded<2>,       &Recorded<3>,
                                      &Recorded<4>, &Recorded<5, true>, &Recorded<6>, &Recorded<7>};
  EXPECT_EQ(CreateCharaUpgradeLayoutWith(&mainHeap, failing), nullptr);
  // Page 5 is fourth in the build order, so pages 3, 2, 6 and 1 are not asked for.
  EXPECT_EQ(made, (std::vector<i32>{0, 7, 4, 5}));
  // The vector is local to this test, so the global must not outlive it.
  g_made = nullptr;
}

// What flow state 29 does with the root: creates it, opens it for player
// 0, steps it every frame and pops on the step's 2.
TEST_F(CharaUpgradeLayoutTest, ScriptedOwnerOpensStepsAndPopsOnTwo) {
  Make(3, 30, 1);
  CCharaUpgradeLayout* root = CreateCharaUpgradeLayout(&mainHeap);
  ASSERT_NE(root, nullptr);
  root->OpenWithParam(0);
  bool popped = false, pressed = false;
  std::vector<i32> pagesSeen;
  for (int frame = 0; frame < 400 && !popped; ++frame) {
    // Releasing at the start of each frame makes a press last for one frame only.
    input.Release();
    if (!g_pPopupPanel->IsHidden()) {
      (void)g_pPopupPanel->Step(1.0f);
      continue;
    }
    // A page is noted once it takes input and differs from the last one noted, which also allows
    // one new press. The menu therefore appears twice, before and after page 2.
    if (root->currentPage >= 0 && root->pages[root->currentPage]->IsOpen() &&
        (pagesSeen.empty() || pagesSeen.back() != root->currentPage)) {
      pagesSeen.push_back(root->currentPage);
      pressed = false;
    }
    if (!pressed && root->currentPage >= 0 && root->pages[root->currentPage]->IsOpen()) {
      // Into page 2 from the menu, then cancel out of each page.
      input.Press(0, pagesSeen.size() == 1 ? kDecide : kCancel);
      pressed = true;
    }
    if (root->Step(1.0f) == 2) popped = true;
  }
  EXPECT_TRUE(popped);
  EXPECT_EQ(pagesSeen, (std::vector<i32>{0, 2, 0}));
  // This root was not handed to Own, so the test destroys it as the flow state does on Leave.
  CMenuObject::Destroy(&mainHeap, root);
}

}  // namespace
}  // namespace talv::testing
