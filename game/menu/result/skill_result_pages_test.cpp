// The skill gain page (face-down cards turned by one decide, then browsed)
// and the skill list page (owned skills revealed one by one).
#include "game/menu/result/skill_result_pages.h"

#include "game/menu/result/result_growth_test_support.h"
#include "game/menu/result/result_sequence.h"

namespace skill_result_pages_test {

using talv::testing::ResultGainPageTest;
namespace sr = skill_result;

// With 1234 in place of %d this is the text the last test measures: at size 30 it is wider than
// 600 pixels, so it has to shrink.
constexpr const char* kCompensationFormat = "Skills you had already were sold for %d gold coins in all, which was added";

class SkillResultPagesTest : public ResultGainPageTest {
 protected:
  void SetUp() override {
    ResultGainPageTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function; without this check the
    // code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Only list 6, entry 285 has a text here; the hook answers every other lookup with an empty
    // string.
    menuText = [](u32 list, u32 entry) {
      return list == 6 && entry == CSkillListPage::kCompensationText ? std::string(kCompensationFormat)
                                                                      : std::string();
    };
    LoadGameData();
  }
  // Replaces the battle's list from the start, each skill at level 3, which is the level the
  // preview is later checked for. The caller keeps the list within the fake's array.
  void Obtain(std::initializer_list<u32> skills) {
    fake.obtainedCount = 0;
    for (u32 s : skills) fake.obtained[fake.obtainedCount++] = SMenuObtainedSkill{s, 3};
  }
  // Overwrites the whole flag byte in the global roster. Call it before the list page is made,
  // since making the page reads and clears these flags.
  void Own(u32 skill, u8 flags) { g_RosterData.m_equipItems[skill].flags = flags; }
};

// With no card to turn, the first decide goes straight to closing with result 1. Closing and
// hidden are both accepted, as the close may already have run out.
TEST_F(SkillResultPagesTest, NoObtainedSkillShowsTheEmptyTextAndTheFirstDecideCloses) {
  auto* gain = Make<CSkillGainPage>(CreateSkillGainPage(&mainHeap));
  ASSERT_NE(gain, nullptr);
  gain->OpenWithParam(0);
  Run(10);
  EXPECT_EQ(gain->CellCount(), 0u);
  (void)Press();
  EXPECT_TRUE(gain->IsClosing() || gain->IsHidden());
  EXPECT_EQ(gain->closeResult, 1u);
}

// Skill 31 is dropped, leaving 4, 7 and 9 in cells 0 to 2. The turn still lasts until the last of
// the 50 animated cells is back at alpha 255, not just the three listed ones.
TEST_F(SkillResultPagesTest, DecideTurnsTheCardsAndTheyAreBrowsableOnceTheLastIsBack) {
  Obtain({4, 7, 31, 9});  // 31 is past the page's skills
  auto* gain = Make<CSkillGainPage>(CreateSkillGainPage(&mainHeap));
  ASSERT_NE(gain, nullptr);
  gain->OpenWithParam(0);
  Run(10);
  ASSERT_EQ(gain->CellCount(), 3u);
  EXPECT_EQ(gain->preview->skill, 4u);
  (void)sound.Take();
  (void)Press();
  EXPECT_EQ(gain->browseState, CSkillGainPage::kTurning);
  // The sounds were drained just before the press, so this holds one open sound for the whole
  // turn, not one per card.
  const std::vector<u32> sounds = sound.Take();
  EXPECT_EQ(Count(sounds, kSeOpen), 1u);
  EXPECT_FALSE(gain->IsClosing());
  u32 frames = 0;
  // The limit of 200 frames makes a turn that never ends fail the test instead of hanging it.
  while (gain->browseState == CSkillGainPage::kTurning && frames < 200) {
    (void)page->Step(1);
    ++frames;
    // The state is asked again after the step, because the frame that ends the turn is also the
    // one that brings the last cell to 255.
    if (gain->browseState == CSkillGainPage::kTurning) {
      EXPECT_LT(gain->alpha[sr::kAnimCells - 1], 255.0f);
    }
  }
  EXPECT_EQ(gain->browseState, CSkillGainPage::kBrowsing);
  EXPECT_FLOAT_EQ(gain->alpha[sr::kAnimCells - 1], 255.0f);
  EXPECT_FLOAT_EQ(gain->scale[0], 1.0f);
  (void)Press(kUiButtonRight);
  EXPECT_EQ(gain->cursor, 1);
  EXPECT_EQ(gain->preview->skill, 7u);
  EXPECT_EQ(gain->preview->level, 3);
  (void)Press();
  EXPECT_EQ(gain->closeResult, 1u);
}

TEST_F(SkillResultPagesTest, TheCursorNeverLeavesTheListAndReachesOnlySixteenCells) {
  // Each row gives a start, a press, a cell count and the expected cell. Down from 1 in 3 cells
  // aims at 5 and is pulled back to 2; down from 13 would give 17, outside the 16, so it stays. An
  // empty grid keeps the cursor at 0, not at -1.
  struct {
    i32 from;
    u32 pressed, count;
    i32 to;
  } const cases[] = {
      {2, kUiButtonRight, 3, 2},   // right from the last cell
      {1, kUiButtonDown, 3, 2},    // down past the last row: the last cell
      {0, kUiButtonDown, 6, 4},
      {5, kUiButtonDown, 6, 5},    // row 2 holds cells 4-5; down stays
      {3, kUiButtonRight, 8, 3},   // the row's end
      {4, kUiButtonLeft, 8, 4},    // the row's start
      {5, kUiButtonUp, 8, 1},
      {1, kUiButtonUp, 8, 1},
      {13, kUiButtonDown, 17, 13},  // cell 17 is not reachable
      {15, kUiButtonRight, 17, 15},
      {0, kUiButtonDown, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sr::MoveGridCursor(c.from, c.pressed, c.count), c.to) << c.from << " " << c.pressed << " " << c.count;

  // The page keeps at most 16 of the battle's list and the extra skill.
  fake.obtainedCount = 40;  // more than the list holds
  // The ids wrap at 30 so that none is filtered out and the limit of 16 alone decides. Level 1000
  // must come back as 999.
  for (u32 i = 0; i < IMenuBattleResults::kObtainedSkills; ++i) fake.obtained[i] = SMenuObtainedSkill{i % 30, 1000};
  fake.hasExtra = true;
  // Id 45 is past the limit of 30, yet it must appear: the extra skill skips that filter and takes
  // cell 16, the seventeenth.
  fake.extra = SMenuObtainedSkill{45, 2};
  sr::SCell cells[sr::kGridCells + 1];
  ASSERT_EQ(sr::ReadObtainedCells(cells), 17u);
  EXPECT_EQ(cells[0].level, 999) << "at most three digits";
  EXPECT_EQ(cells[16].skill, 45u);
}

// Skill 8 is new but not owned: it is listed all the same, and clearing its only flag leaves 0.
// The flags are checked before the page opens, because building the list is what clears them.
TEST_F(SkillResultPagesTest, TheListPageClearsNewFlagsWhenBuiltAndRevealsOneCellEvery30Frames) {
  Own(2, sr::kOwned);
  Own(5, sr::kOwned | sr::kNew);
  Own(8, sr::kNew);
  Own(35, sr::kOwned | sr::kNew);  // past the listed ids
  // With the pop-up marked as seen, the reveal passes straight to browsing instead of stopping at
  // the pop-up.
  SetGameFlag(CPopupPanel::kSeenFlag + CSkillListPage::kPopupEntry);
  auto* list = Make<CSkillListPage>(CreateSkillListPage(&mainHeap));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->CellCount(), 3u);
  EXPECT_EQ(list->Cells()[1].skill, 5u);
  EXPECT_EQ(g_RosterData.m_equipItems[5].flags, sr::kOwned);
  EXPECT_EQ(g_RosterData.m_equipItems[8].flags, 0u);
  EXPECT_EQ(g_RosterData.m_equipItems[35].flags, sr::kOwned | sr::kNew) << "not listed, not cleared";

  list->OpenWithParam(0);
  (void)sound.Take();
  std::vector<u32> revealFrames;
  // Three cells at 30 frames each fit well within 400 frames. Only the gaps between the sounds are
  // checked, not the frame of the first one.
  for (u32 frame = 1; frame <= 400 && list->revealState == CSkillListPage::kRevealing; ++frame) {
    (void)page->Step(1);
    if (Count(sound.Take(), CSkillListPage::kSeReveal) > 0) revealFrames.push_back(frame);
  }
  EXPECT_EQ(list->revealState, CSkillListPage::kBrowsing) << "the pop-up was seen already";
  ASSERT_EQ(revealFrames.size(), 3u) << "one sound per listed cell";
  EXPECT_EQ(revealFrames[1] - revealFrames[0], 30u);
  EXPECT_EQ(revealFrames[2] - revealFrames[1], 30u);
  (void)Press();
  EXPECT_EQ(list->closeResult, 1u);
}

// Making the list page clears the new flags, so making it without queuing it would lose them
// before the player saw the list. With nothing obtained the page must be absent and the flag kept.
TEST_F(SkillResultPagesTest, TheResultScreenBuildsTheListPageOnlyWhenItIsQueued) {
  for (const u32 obtained : {0u, 1u}) {
    Own(5, sr::kOwned | sr::kNew);
    fake.obtainedCount = obtained;
    // As flow state 48 opens it: made, its queue set, started.
    CResultSequenceLayout* root = CreateResultSequenceLayout(&mainHeap);
    ASSERT_NE(root, nullptr);
    root->SetResultPageQueue(-1, -1, 0, 1);
    root->OpenWithParam(0);
    // A cast of a null pointer gives null, so an empty page slot simply counts as not built.
    const bool built = dynamic_cast<CSkillListPage*>(root->pages[CResultSequenceLayout::kSkillList]) != nullptr;
    EXPECT_EQ(built, obtained > 0);
    EXPECT_EQ(g_RosterData.m_equipItems[5].flags, obtained > 0 ? sr::kOwned : sr::kOwned | sr::kNew);
    CMenuObject::Destroy(&mainHeap, root);
  }
}

// An empty list never finishes its reveal: after 100 frames the state is still kRevealing, so the
// pop-up is not offered and its seen flag stays clear for a later opening.
TEST_F(SkillResultPagesTest, WithNoOwnedSkillTheListPageOffersNoPopupAndOnlyDecideCloses) {
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  auto* list = Make<CSkillListPage>(CreateSkillListPage(&mainHeap));
  ASSERT_NE(list, nullptr);
  list->OpenWithParam(0);
  Run(100);
  EXPECT_EQ(list->revealState, CSkillListPage::kRevealing);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  EXPECT_FALSE(IsGameFlagSet(CPopupPanel::kSeenFlag + CSkillListPage::kPopupEntry));
  (void)Press(kUiButtonCancel);
  EXPECT_TRUE(list->IsOpen()) << "cancel does nothing";
  (void)Press();
  EXPECT_EQ(list->closeResult, 1u);
  EXPECT_FALSE(list->IsOpen());
}

// Decide during the reveal jumps the cells to full alpha and scale and leaves the page open.
// Within two more frames the page leaves the reveal and marks the pop-up as seen.
TEST_F(SkillResultPagesTest, DecideEndsTheRevealAndTheFirstOpeningShowsThePopup) {
  Own(1, sr::kOwned);
  Own(3, sr::kOwned);
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  auto* list = Make<CSkillListPage>(CreateSkillListPage(&mainHeap));
  ASSERT_NE(list, nullptr);
  list->OpenWithParam(0);
  Run(10);
  (void)Press();
  EXPECT_FLOAT_EQ(list->alpha[1], 255.0f);
  EXPECT_FLOAT_EQ(list->scale[1], 1.0f);
  EXPECT_TRUE(list->IsOpen()) << "decide during the reveal does not close";
  Run(2);
  EXPECT_NE(list->revealState, CSkillListPage::kRevealing);
  EXPECT_TRUE(IsGameFlagSet(CPopupPanel::kSeenFlag + CSkillListPage::kPopupEntry));
}

TEST_F(SkillResultPagesTest, ALongCompensationTextShrinksBelow600Pixels) {
  // Set before the page is made, as the amount is already in the page before it opens.
  fake.compensation = 1234;
  auto* list = Make<CSkillListPage>(CreateSkillListPage(&mainHeap));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->compensation, 1234u);
  const char* text = "Skills you had already were sold for 1234 gold coins in all, which was added";
  const f32 size = list->CompensationTextSize(text);
  EXPECT_LT(size, 30.0f);
  g_TextPrinter.ResetStyle();
  // The printer is shared state: size and line height are set by hand to measure as the page
  // would, and the style is reset afterwards so that nothing carries over.
  g_TextPrinter.size = g_TextPrinter.lineHeight = size;
  f32 w = 0, h = 0;
  (void)g_TextPrinter.MeasureWidth(text, &w, &h, 0);
  EXPECT_LT(w, CSkillListPage::kCompensationLimit);
  // One size larger must reach 600 pixels, which proves the result is the largest fitting size in
  // steps of 1.
  g_TextPrinter.size = g_TextPrinter.lineHeight = size + 1;
  (void)g_TextPrinter.MeasureWidth(text, &w, &h, 0);
  EXPECT_GE(w, CSkillListPage::kCompensationLimit) << "no smaller than needed";
  g_TextPrinter.ResetStyle();
  // A text that already fits keeps the starting size of 30.
  EXPECT_EQ(list->CompensationTextSize("short"), 30.0f);
}

}  // namespace skill_result_pages_test
