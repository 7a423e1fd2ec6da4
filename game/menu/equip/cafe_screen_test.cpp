/*
 * Exercises the café chara page with the visit chara held in a variable that the faked field hooks
 * read and write. A test queues charas with Offer; Reload then loads the records and puts the
 * queued growth flags and the pair on top, and only after that is a page or root created, so that
 * its list is filled from the state the test asked for. Tap feeds in buttons, Step and Run let
 * time pass, and the outcome is read from the list, the boxes, the sounds and the visit variable.
 */
#include "game/menu/equip/cafe_screen.h"

#include <gtest/gtest.h>

#include "game/data/campaign_fakes.h"
#include "game/data/person_data.h"
#include "game/data/suspend_data.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/equip/equip_test_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_text_box.h"

namespace talv::testing {
namespace {

// The pending visit, 70 when there is none. It sits at namespace scope so that the hooks set in
// SetUp can reach it without a capture.
u32 g_visit = 70;

class CafeScreenTest : public EquipScreenTest {
 protected:
  void SetUp() override {
    EquipScreenTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    for (u32 c = 0; c < 69; ++c) {
      CharaByte(c, 34) = 70;   // no link group
      CharaByte(c, 37) = 255;  // never visitable
    }
    // The record bytes are changed first, so that this load already sees nobody as visitable.
    ReloadTextBanks();
    for (u32& c : g_SelectionState.pair) c = 70;
    g_ProgressData.m_chapter = 0;
    g_visit = 70;
    test::UseMenuFakes().field.cafeVisitChara = [] { return g_visit; };
    test::UseMenuFakes().field.setCafeVisitChara = [](u32 c) { g_visit = c; };
  }
  // The base releases the pages first, while the hooks they might still call are in place.
  void ReleaseMenuObjects() override {
    EquipScreenTest::ReleaseMenuObjects();
    test::UseMenuFakes().field.cafeVisitChara = nullptr;
    test::UseMenuFakes().field.setCafeVisitChara = nullptr;
    // The pointer leads to a member of this fixture and would dangle once the test is over.
    g_CampaignServices.achievements = nullptr;
  }
  // Chara c offered from chapter 0; joined (its row enabled) when asked.
  void Offer(u32 c, bool joined) {
    // Only the record bytes are written at once. The growth flags are queued, because loading the
    // records would reset them; so Offer has to come before Reload or OpenCafe.
    CharaByte(c, 37) = 0;
    CharaByte(c, 38) = 99;
    offered.push_back({c, joined});
  }
  // Loads the records again (which resets the campaign state), then puts
  // the offered charas' growth flags (unseen), the pair and the visit entries.
  void Reload() {
    ReloadTextBanks();
    for (const auto& [c, joined] : offered) g_RosterData.m_growth[c].m_flags462 = joined ? eGROWTH_JOINED : 0;
    for (u32& c : g_SelectionState.pair) c = 70;
    g_SelectionState.pair[0] = pairChara;
    g_ProgressData.m_chapter = 0;
  }
  CCafeCharaPage* OpenCafe() {
    Reload();
    auto* page = Own(static_cast<CCafeCharaPage*>(CreateCafeCharaPage(&mainHeap)));
    // A failed creation is passed on as null for the test's own assertion to catch.
    if (page) OpenPage(page);
    return page;
  }
  // Reads the campaign's growth flags, not the row's badge, so a test can check that both changed.
  static bool Seen(u32 c) { return (g_RosterData.m_growth[c].m_flags462 & CCafeCharaPage::kSeenFlag) != 0; }
  static std::string MessageText(CMenuWindow* page) { return page->GetMessageBox()->GetText(); }
  // Takes a joined chara under the cursor through the prompt and answers yes. "m5.189" is entry
  // 189 of text list 5, the page's kPromptEntry.
  void Choose(CCafeCharaPage* page) {
    Tap(page, kDecide);
    EXPECT_EQ(std::string(page->GetPromptBox()->GetText()), "m5.189");
    Answer(page, true);
  }
  CFakeAchievements achievements;
  std::vector<std::pair<u32, bool>> offered;
  u32 pairChara = 70;
};

// A chara outside the roster still gets a row, but a disabled one: deciding on it brings up a
// message in place of the prompt, and the list takes no input meanwhile.
TEST_F(CafeScreenTest, ACharaOutsideTheRosterIsRefusedWithMessage116) {
  Offer(5, false);
  CCafeCharaPage* page = OpenCafe();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->list->count, 1u);
  EXPECT_EQ(page->list->itemEnabled[0], 0u);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(MessageText(page), "m5.116");
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
  EXPECT_EQ(page->list->inputOn, 0u);
}

// With no rows, deciding does not even play the refusal sound, while cancel still closes the page
// with 2.
TEST_F(CafeScreenTest, WithNoVisitableCharaOnlyCancelActs) {
  Offer(5, true);
  pairChara = 5;  // in the pair: not offered
  CCafeCharaPage* page = OpenCafe();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->list->count, 0u);
  Tap(page, kDecide);
  Run(page, 3);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_FALSE(page->IsBoxBusy());
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(StepUntilResult(page), 2u);
}

TEST_F(CafeScreenTest, MovingAcrossRowsClearsEachPassedRowsBadge) {
  for (u32 c : {3u, 5u, 8u}) Offer(c, true);
  CCafeCharaPage* page = OpenCafe();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->list->count, 3u);
  for (u32 row = 0; row < 3; ++row) EXPECT_EQ(page->list->rows[row].valueB, 1u) << "new badge";
  // The charas are read from the rows, so the test does not depend on the order the list puts them
  // in.
  const u32 first = page->list->rows[0].chara, second = page->list->rows[1].chara;
  Tap(page, kUiButtonDown);
  Run(page, 2);
  EXPECT_TRUE(Seen(first));
  EXPECT_EQ(page->list->rows[0].valueB, 0u);
  Tap(page, kUiButtonDown);
  Run(page, 2);
  EXPECT_TRUE(Seen(second));
  EXPECT_EQ(page->list->rows[1].valueB, 0u);
  EXPECT_EQ(page->list->rows[2].valueB, 1u) << "the row under the cursor keeps its badge";
  Tap(page, kCancel);
  EXPECT_TRUE(Seen(page->list->rows[2].chara)) << "cancel marks the cursor's chara";
}

TEST_F(CafeScreenTest, TheVisitCharaIsSetOnceTheListHasClosedAndTheVisitIsAwaited) {
  Offer(4, true);
  g_CampaignServices.achievements = &achievements;
  CCafeCharaPage* page = OpenCafe();
  ASSERT_NE(page, nullptr);
  Choose(page);
  EXPECT_TRUE(Seen(4));
  EXPECT_EQ(achievements.requested, std::vector<u32>{9});
  // The list is closing: not yet handed over.
  EXPECT_FALSE(page->list->IsHidden());
  EXPECT_EQ(g_visit, 70u);
  // Stops at the step that hands the chara over; the cap of 30 turns a page that never does so
  // into a failed check, not an endless loop.
  for (int i = 0; i < 30 && g_visit == 70; ++i) page->Step(1.0f);
  EXPECT_TRUE(page->list->IsHidden());
  EXPECT_EQ(g_visit, 4u);
  EXPECT_EQ(page->waiting, 1u);
  Run(page, 3);
  EXPECT_FALSE(page->IsBoxBusy()) << "nothing said before the visit is consumed";
  g_visit = 70;  // the field event manager took it
  page->Step(1.0f);
  EXPECT_EQ(page->waiting, 0u);
  EXPECT_EQ(MessageText(page), "m5.115");
  EXPECT_EQ(page->list->inputOn, 1u);
}

TEST_F(CafeScreenTest, Achievement9WaitsForTheManagerAndAnUnlockedChapter) {
  Offer(4, true);
  CCafeCharaPage* page = OpenCafe();
  ASSERT_NE(page, nullptr);
  Choose(page);  // no manager
  EXPECT_TRUE(achievements.requested.empty());

  g_CampaignServices.achievements = &achievements;
  // Patches the file, not the loaded table, so it takes effect through the reload in OpenCafe.
  PutField<u16>(File(7479), CPersonTable::kChapterStepOffset + 24, eCHAPTER_ACHIEVEMENTS_LOCKED);
  CCafeCharaPage* locked = OpenCafe();
  ASSERT_NE(locked, nullptr);
  Choose(locked);
  EXPECT_TRUE(achievements.requested.empty()) << "the chapter locks achievements";
}

TEST_F(CafeScreenTest, TheRootClosesWithTwoWhenItsPageIsCancelled) {
  Offer(4, true);
  // The root makes its page itself, so OpenCafe is not used and the reload has to be done here.
  Reload();
  CCafeLayout* root = Own(CreateCafeLayout(&mainHeap));
  ASSERT_NE(root, nullptr);
  root->OpenWithParam(0);
  for (int i = 0; i < 30 && !root->pages[0]->IsOpen(); ++i) root->Step(1.0f);
  auto* page = dynamic_cast<CCafeCharaPage*>(root->pages[0]);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->captionMessage, 151u);
  EXPECT_EQ(page->list->count, 1u);
  Tap(root, kCancel);
  EXPECT_EQ(StepUntilResult(root), 2u);
  // A page factory that yields null makes the creation of the whole root fail.
  EXPECT_EQ(CreateCafeLayout(&mainHeap, [](orgl::IMemoryAllocator*) -> CMenuWindow* { return nullptr; }), nullptr);
}

}  // namespace
}  // namespace talv::testing
