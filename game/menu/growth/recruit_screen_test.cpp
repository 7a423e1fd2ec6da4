/*
 * Drives the recruit screen with simulated button presses and checks the roster's points and
 * experience stock, the texts, the sounds and the voice lines that result. The fixture first
 * shapes the character data so that nothing is on offer, and each test then sets points, stock and
 * offers before it opens the screen, because the pages work from that global roster state. Helpers
 * step the layout frame by frame until a page is open or the cursor is on an entry. They also
 * empty the sound record, so a later check sees only what its own press caused.
 */
#include "game/menu/growth/recruit_screen.h"

#include <gtest/gtest.h>

#include "engine/core/maths.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/growth/growth_test_support.h"
#include "game/ui/menu/menu_text_box.h"

namespace talv::testing {
namespace {

class RecruitScreenTest : public CharaUpgradeTest {
 protected:
  void SetUp() override {
    CharaUpgradeTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // here before the data is touched.
    if (HasFatalFailure()) return;
    for (u32 c = 0; c < 69; ++c) {
      Put8(44 * c + 36, 99);  // none offered by chapter
      Put8(44 * c + 34, 70);  // no link group
    }
    SetPerPoint(3);
    g_RosterData.m_points = 0;
    SetStock(0);
  }
  // Patches the experience-per-point word in the file data and then reloads. The reload also picks
  // up bytes written earlier by Put8, so a test calls this again after Offer. The two flags mark
  // pop-ups 85 and 86 as seen.
  void SetPerPoint(u32 n) {
    PutField<u32>(File(kCharaFile), CCharaParamTable::kValueWordOffset + 4, n);
    ReloadTextBanks();
    SetGameFlag(CPopupPanel::kSeenFlag + 85);
    SetGameFlag(CPopupPanel::kSeenFlag + 86);
  }
  // Chara c offered at the cost, recruitable (it joins when recruited).
  void Offer(u32 c, u8 cost) {
    // Records are 44 bytes apart, so chara 5 has its cost at 44 * 5 + 35 = 255. This changes only
    // the file bytes; SetPerPoint must follow to load them.
    Put8(44 * c + 35, cost);
    Put8(44 * c + 36, 0);
    Put8(44 * c + 42, 1);
  }
  CRecruitLayout* OpenScreen() {
    CRecruitLayout* root = Own(CreateRecruitLayout(&mainHeap));
    if (!root) return nullptr;
    root->OpenWithParam(0);
    WaitFor(root, CRecruitLayout::kTop);
    sound.Take();
    VoiceLines();
    return root;
  }
  // The step limit keeps a page that never opens from hanging the run. The failed expectations are
  // not fatal, so the caller goes on.
  void WaitFor(CRecruitLayout* root, i32 n) {
    for (int i = 0; i < 80 && !(root->currentPage == n && root->pages[n]->IsOpen()); ++i) root->Step(1.0f);
    EXPECT_EQ(root->currentPage, n);
    EXPECT_TRUE(root->pages[n]->IsOpen());
  }
  // Six presses go round the three entries twice. The assertion leaves only this helper, not the
  // calling test.
  void MoveTo(CRecruitLayout* root, u32 entry) {
    CRecruitTopPage* top = root->TopPage();
    for (int i = 0; i < 6 && GetPanelSelectionId(top->panel) != static_cast<i32>(entry); ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    ASSERT_EQ(GetPanelSelectionId(top->panel), static_cast<i32>(entry));
    sound.Take();
  }
  template <class T>
  T* Page(CRecruitLayout* root, i32 n) {
    return dynamic_cast<T*>(root->pages[n]);
  }
  static std::string MessageText(CMenuWindow* page) { return page->GetMessageBox()->GetText(); }
};

// With 3 experience per point the stock limit of 9999999 decides the last two cases: 9999996 + 3
// just fits, while 9999997 + 3 would pass it.
TEST_F(RecruitScreenTest, TheExchangeEntryNeedsPointsAndExperiencePerPoint) {
  struct S_CASE {
    u32 points, perPoint, stock;
    bool available;
  } const cases[] = {
      {0, 3, 0, false},              // no points
      {5, 0, 0, false},              // no experience per point in the data
      {5, 3, 9999999 - 2, false},    // no room in the stock for one point
      {5, 3, 9999999 - 3, true},
  };
  for (const S_CASE& c : cases) {
    SetPerPoint(c.perPoint);
    g_RosterData.m_points = c.points;
    SetStock(c.stock);
    CRecruitLayout* root = OpenScreen();
    ASSERT_NE(root, nullptr);
    MoveTo(root, CRecruitTopPage::kEntryExchange);
    Tap(root, kDecide);
    if (c.available) {
      EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
      WaitFor(root, CRecruitLayout::kExchange);
    } else {
      EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << c.points << " " << c.perPoint;
      Run(root, 5);
      EXPECT_EQ(root->currentPage, CRecruitLayout::kTop);
    }
    // Each round builds a new root, so the old one is destroyed here and its pointer dropped from
    // the list before the next round.
    for (CMenuObject* object : owned) CMenuObject::Destroy(&mainHeap, object);
    owned.clear();
  }
}

TEST_F(RecruitScreenTest, TheExchangeCountWrapsOnFreshUpAndDownPressesOnly) {
  g_RosterData.m_points = 50;  // max 50
  auto* page = Own(static_cast<CPointExchangePage*>(CreatePointExchangePage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  OpenPage(page);
  struct S_CASE {
    u32 start, bits;
    bool repeat;
    u32 count;
  } const cases[] = {
      {50, kUiButtonUp, false, 1},      // a fresh up at max wraps
      {50, kUiButtonUp, true, 50},      // a repeat stops
      {1, kUiButtonDown, false, 50},    // a fresh down at 1 wraps to max
      {1, kUiButtonDown, true, 1},
      {7, kUiButtonUp, true, 8},
      {45, kUiButtonRight, false, 50},  // right stops at max
      {50, kUiButtonRight, false, 50},
      {5, kUiButtonLeft, false, 1},     // left stops at 1
      {1, kUiButtonLeft, false, 1},
      {30, kUiButtonLeft, true, 20},
  };
  for (const S_CASE& c : cases) {
    // Page and panel hold separate counts, so both start from the same value.
    page->count = page->panel->count = c.start;
    c.repeat ? input.Repeat(0, c.bits) : input.Press(0, c.bits);
    page->Step(1.0f);
    // Without the release the next case's press would not count as fresh.
    input.Release();
    EXPECT_EQ(page->count, c.count) << c.start << " " << c.bits << " " << c.repeat;
    EXPECT_EQ(page->panel->count, c.count);
    // A press that leaves the count unchanged must also be silent.
    EXPECT_EQ(sound.Take(), c.count == c.start ? std::vector<u32>{} : std::vector<u32>{kSeCursor});
  }
}

TEST_F(RecruitScreenTest, TheLastAffordableExchangeReturnsToTheTopByItself) {
  g_RosterData.m_points = 2;
  SetStock(100);
  // A fixed seed makes the choice of voice line repeatable.
  g_sharedRandomState = 12345;
  CRecruitLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  MoveTo(root, CRecruitTopPage::kEntryExchange);
  Tap(root, kDecide);
  WaitFor(root, CRecruitLayout::kExchange);
  auto* page = Page<CPointExchangePage>(root, CRecruitLayout::kExchange);
  Tap(root, kUiButtonUp);
  ASSERT_EQ(page->count, 2u);
  sound.Take();
  Tap(root, kDecide);
  // rfind from position 0 gives 0 only when the text starts with the entry's tag, so this is a
  // prefix test.
  EXPECT_EQ(std::string(page->GetPromptBox()->GetText()).rfind("P180 ", 0), 0u);
  Answer(page, true, root);
  EXPECT_EQ(g_RosterData.m_points, 0u);
  // Two points at 3 each: 100 + 2 * 3 = 106.
  EXPECT_EQ(g_RosterData.GetExpStock(), 106u);
  EXPECT_EQ(MessageText(page).rfind("P181 ", 0), 0u);
  const std::vector<u32> sounds = sound.Take();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), CPointExchangePage::kSeExchanged), sounds.end());
  const auto voices = VoiceLines();  // the greeting (situation 1), then the exchange's
  ASSERT_FALSE(voices.empty());
  EXPECT_EQ(voices.back().first, 8u);
  EXPECT_GE(voices.back().second, 2u);
  EXPECT_LE(voices.back().second, 4u);
  // The message closes, then the page closes by itself.
  for (int i = 0; i < 60 && page->IsBoxBusy(); ++i) {
    Tap(root, kDecide);
    Run(root, 2);
  }
  WaitFor(root, CRecruitLayout::kTop);
  // The cursor comes back to the exchange entry although, with no points left, it is no longer
  // available.
  EXPECT_EQ(GetPanelSelectionId(root->TopPage()->panel), static_cast<i32>(CRecruitTopPage::kEntryExchange));
  EXPECT_FALSE(root->TopPage()->IsEntryAvailable(CRecruitTopPage::kEntryExchange));
}

TEST_F(RecruitScreenTest, RecruitingTakesTheCostAndAJoinedCharaAnswersMessage178) {
  Offer(5, 20);
  Offer(6, 90);
  Offer(7, 10);
  SetPerPoint(3);  // the records loaded again
  g_RosterData.m_growth[7].m_flags462 |= eGROWTH_JOINED;
  g_RosterData.m_points = 30;
  g_sharedRandomState = 777;
  CRecruitLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  Tap(root, kDecide);
  WaitFor(root, CRecruitLayout::kRecruit);
  auto* page = Page<CRecruitPage>(root, CRecruitLayout::kRecruit);
  // Only the three offered charas get rows, in chara order: 5, 6, 7 at indexes 0, 1, 2.
  ASSERT_EQ(page->list->count, 3u);
  EXPECT_EQ(page->list->itemEnabled[2], 0u) << "a joined chara's row is not available";
  auto moveTo = [&](u32 chara) {
    for (int i = 0; i < 6 && page->SelectedChara() != chara; ++i) {
      Tap(root, kUiButtonDown);
      Run(root, 2);
    }
    ASSERT_EQ(page->SelectedChara(), chara);
    sound.Take();
  };

  moveTo(7);
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(MessageText(page).rfind("P178 ", 0), 0u) << MessageText(page);
  for (int i = 0; i < 60 && page->IsBoxBusy(); ++i) {
    Tap(root, kDecide);
    Run(root, 2);
  }
  EXPECT_EQ(page->list->inputOn, 1u);

  moveTo(6);  // 90 points: too dear
  Tap(root, kDecide);
  // Unlike a joined chara, one that costs 90 with 30 points in hand gets only the refusal sound,
  // and no prompt opens.
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_FALSE(page->GetPromptBox()->IsActive());

  moveTo(5);
  // Drops earlier voice lines, so that exactly one is left to count after the recruitment.
  VoiceLines();
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(std::string(page->GetPromptBox()->GetText()).rfind("P177 ", 0), 0u);
  // The first " 20" must sit in the last three characters, which shows that the prompt ends with
  // the cost.
  EXPECT_EQ(std::string(page->GetPromptBox()->GetText()).find(" 20"), std::string(page->GetPromptBox()->GetText()).size() - 3);
  Answer(page, true, root);
  EXPECT_EQ(g_RosterData.m_points, 10u);
  EXPECT_NE(g_RosterData.m_growth[5].m_flags462 & eGROWTH_JOINED, 0);
  const std::vector<u32> sounds = sound.Take();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), CRecruitPage::kSeRecruited), sounds.end());
  const auto voices = VoiceLines();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].first, 8u);
  EXPECT_GE(voices[0].second, 2u);
  EXPECT_LE(voices[0].second, 4u);
  EXPECT_EQ(MessageText(page).rfind("P179 ", 0), 0u);
  // The recruited chara keeps its row, now unavailable.
  EXPECT_EQ(page->list->itemEnabled[0], 0u);
}

TEST_F(RecruitScreenTest, LeavingAndCancelCloseTheRootWithTwo) {
  CRecruitLayout* root = OpenScreen();
  ASSERT_NE(root, nullptr);
  MoveTo(root, CRecruitTopPage::kEntryLeave);
  Tap(root, kDecide);
  // The leave entry sounds like a cancel, not like a decision.
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(StepUntilResult(root), 2u);
  CRecruitLayout* again = OpenScreen();
  ASSERT_NE(again, nullptr);
  Tap(again, kCancel);
  EXPECT_EQ(StepUntilResult(again), 2u);
}

TEST_F(RecruitScreenTest, ARootWhosePageCannotBeMadeIsNotMade) {
  // One factory fails per round while the others stay null, so failure is checked at each page
  // position.
  for (i32 failing = 0; failing < CRecruitLayout::kPageCount; ++failing) {
    MenuPageFactory factories[CRecruitLayout::kPageCount] = {};
    factories[failing] = [](orgl::IMemoryAllocator*) -> CMenuWindow* { return nullptr; };
    EXPECT_EQ(CreateRecruitLayout(&mainHeap, factories), nullptr) << failing;
  }
}

}  // namespace
}  // namespace talv::testing
