// The battle result screen driven as flow state 48 drives it: the page
// queue of a won and a lost battle, the walk page by page, the header by
// chapter, and the stage grade page's reveal, pop-up, bonus and formats.
#include "game/menu/result/result_sequence.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/game_flags.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/menu_test_support.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/testing/failing_allocator.h"

namespace result_sequence_test {

// Stands in for the battle behind menu::BattleResults(). A test sets the public fields before a
// page opens, and the two methods that change state record their calls for later checks.
class CFakeResults : public test::MenuBattleResultsDefaults {
 public:
  u32 ScenarioMissionCount() override { return missions; }
  bool ObtainedSkills() override { return skills; }
  bool MaterialGained() override { return materials; }
  SMenuGradeResult GradeResult() override { return grade; }
  void AddGradeBonus() override {
    // Counted apart from the total because the cap hides a repeat: 5800 plus 500 gives 6000, and a
    // second add would still give 6000.
    ++bonusAdds;
    total = std::min<u32>(total + grade.bonus, 6000);
  }
  void CountBestGradeAchievements(i32 stage, u32 g) override { counted.push_back({stage, static_cast<i32>(g)}); }
  u32 RewardTotal() override { return total; }

  u32 missions = 0;
  bool skills = false, materials = false;
  SMenuGradeResult grade;
  u32 bonusAdds = 0, total = 0;
  std::vector<std::vector<i32>> counted;
};
// The service table takes a plain function, which cannot capture the fixture, so the fake is
// reached through this pointer. It is set in SetUp and cleared in ReleaseMenuObjects.
CFakeResults* g_fake = nullptr;
IMenuBattleResults* FakeResults() { return g_fake; }

class ResultSequenceTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the fakes are installed.
    if (HasFatalFailure()) return;
    g_GameFlags.Reset();
    g_fake = &fake;
    test::UseMenuFakes().battle.battleResults = &FakeResults;
  }
  // The objects are destroyed before the flags and g_fake are cleared, so no page outlives the
  // results it may ask for.
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_GameFlags.Reset();
    g_fake = nullptr;
  }
  // The queue is filled before the root opens, because opening already switches to the first
  // queued page. A failed ASSERT leaves only this helper, which is why the tests check root again.
  void OpenRoot(i32 chapter, u32 merit, u32 full) {
    root = CreateResultSequenceLayout(&mainHeap);
    ASSERT_NE(root, nullptr);
    root->SetResultPageQueue(chapter, 5, merit, full);
    root->OpenWithParam(0);
  }
  // Runs the root long enough for a page change to finish and keeps each step's result, so a
  // caller can look for the closing 1. The sounds of these steps are thrown away.
  std::vector<u32> Settle(u32 steps = 30) {
    std::vector<u32> results;
    for (u32 i = 0; i < steps; ++i) results.push_back(root->Step(1));
    (void)sound.Take();
    return results;
  }
  // Every page decided in turn: the pages shown, and whether the root closed with 1.
  std::vector<i32> Walk(bool* closedWith1) {
    std::vector<i32> shown;
    *closedWith1 = false;
    // The guard is above the 16 entries a queue can hold, so a root that never closes ends the
    // loop and fails the test instead of hanging it.
    for (u32 guard = 0; guard < 20; ++guard) {
      const std::vector<u32> r = Settle();
      // A root that hides without having returned 1 also ends the walk, but leaves closedWith1
      // false.
      if (std::find(r.begin(), r.end(), 1u) != r.end() || root->IsHidden()) {
        *closedWith1 = std::find(r.begin(), r.end(), 1u) != r.end();
        break;
      }
      shown.push_back(root->currentPage);
      // Closing the page directly, without the pad, lets one walk serve every page class, whatever
      // input each one waits for.
      root->pages[root->currentPage]->CloseWithResult(1);
    }
    return shown;
  }
  // Destroys the page of an earlier call first, so a test can open the page twice. The stage is
  // set before opening because OnOpen already reports it together with the grade.
  CStageGradePage* OpenGradePage() {
    CMenuObject::Destroy(&mainHeap, page);
    page = static_cast<CStageGradePage*>(CreateStageGradePage(&mainHeap));
    if (!page) return nullptr;
    page->stage = 7;
    page->OpenWithParam(0);
    return page;
  }
  void Press() {
    input.Press(0, kUiButtonDecide);
    (void)page->Step(1);
    input.Release();
  }
  // Steps until the reveal ends (a hang guard of frames).
  void Reveal() {
    // The cap keeps a stuck reveal from hanging the run; callers see it as revealing still being
    // set.
    for (u32 i = 0; i < 1000 && page->revealing; ++i) (void)page->Step(1);
  }

  CFakeResults fake;
  CResultSequenceLayout* root = nullptr;
  CStageGradePage* page = nullptr;
};

// In the lost case every other input asks for pages, yet only growth (3) is expected: with full at
// 0 the rest is ignored. In a won battle pages 1 to 4 are fixed, and missions, skills, materials
// and merit add 0, 5, 6 and 7.
TEST_F(ResultSequenceTest, TheQueueFollowsTheBattle) {
  struct Case {
    const char* name;
    u32 missions;
    bool skills, materials;
    u32 merit, full;
    std::vector<i32> pages;
  };
  const Case cases[] = {
      {"lost", 3, true, true, 1, 0, {3}},
      {"won, nothing more", 0, false, false, 0, 1, {1, 2, 3, 4}},
      {"won, everything", 2, true, true, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"won, materials only", 0, false, true, 0, 1, {1, 2, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.missions = c.missions;
    fake.skills = c.skills;
    fake.materials = c.materials;
    OpenRoot(2, c.merit, c.full);
    ASSERT_NE(root, nullptr);
    bool closed = false;
    EXPECT_EQ(Walk(&closed), c.pages);
    EXPECT_TRUE(closed) << "the root closes with 1 after the last page";
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
  }
}

// Appending i % 8 gives neighbouring entries different pages, so the read loop checks order as
// well as count. The second half opens a root whose queue was never set, and expects it to close
// with 1 without showing a page.
TEST_F(ResultSequenceTest, ASeventeenthAppendIsDroppedAndAnEmptyQueueEndsAtOnce) {
  CResultSequenceLayout layout;
  for (u32 i = 0; i < 16; ++i) EXPECT_TRUE(layout.AppendPage(i % 8));
  EXPECT_FALSE(layout.AppendPage(7));
  EXPECT_EQ(layout.queueLength, 16);
  for (i32 i = 0; i < 16; ++i) EXPECT_EQ(layout.TakeNextPage(), i % 8);
  EXPECT_EQ(layout.TakeNextPage(), CResultSequenceLayout::kNoPage);

  root = CreateResultSequenceLayout(&mainHeap);
  ASSERT_NE(root, nullptr);
  root->OpenWithParam(0);
  const std::vector<u32> r = Settle();
  EXPECT_NE(std::find(r.begin(), r.end(), 1u), r.end());
}

// A page that closes with 2 must leave the root open on that same page; moving on is tied to
// result 1 alone.
TEST_F(ResultSequenceTest, OnlyResult1Advances) {
  OpenRoot(2, 0, 1);
  ASSERT_NE(root, nullptr);
  (void)Settle();
  ASSERT_EQ(root->currentPage, CResultSequenceLayout::kGrade);
  root->pages[root->currentPage]->CloseWithResult(2);
  const std::vector<u32> r = Settle();
  EXPECT_EQ(root->currentPage, CResultSequenceLayout::kGrade);
  EXPECT_EQ(std::find(r.begin(), r.end(), 1u), r.end());
  EXPECT_FALSE(root->IsHidden());
}

// Chapters 12 and 13 lie on either side of the limit. The reward-total part exists for both and is
// merely hidden for 13, so it can be dereferenced in either case.
TEST_F(ResultSequenceTest, TheHeaderShowsTheTotalForChapters0To12Only) {
  for (i32 chapter : {12, 13}) {
    SCOPED_TRACE(chapter);
    OpenRoot(chapter, 0, 0);
    ASSERT_NE(root, nullptr);
    (void)Settle();
    auto* header = static_cast<CResultHeaderWindow*>(root->pages[CResultSequenceLayout::kHeader]);
    EXPECT_EQ(header->chapter, chapter);
    EXPECT_EQ(header->rewardTotal->IsHidden(), chapter > 12);
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
  }
}

// Raises the budget by one until creation succeeds, so that creation is cut short at each point in
// turn. After every failed attempt the heap must hold as many blocks as before the test.
TEST_F(ResultSequenceTest, AFailingPageFailsTheRootAndGivesEverythingBack) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  for (; budget < 200; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CResultSequenceLayout* made = CreateResultSequenceLayout(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "budget " << budget;
  }
  // Reaching 200 would mean that creation never succeeded, and the block checks alone would not
  // show that.
  EXPECT_LT(budget, 200);
}

TEST_F(ResultSequenceTest, GradeRevealIgnoresDecideThenAddsTheBonusOnceAndCloses) {
  // Marking the pop-up as seen beforehand lets the reveal run straight on to the bonus.
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CStageGradePage::kPopupEntry, true);
  fake.grade.grade = 0;
  fake.grade.bonus = 500;
  fake.total = 5800;
  ASSERT_NE(OpenGradePage(), nullptr);
  EXPECT_EQ(fake.counted, (std::vector<std::vector<i32>>{{7, 0}}));
  for (u32 i = 0; i < 100; ++i) Press();
  EXPECT_TRUE(page->IsOpen()) << "decide during the reveal does nothing";
  std::vector<u32> sounds = sound.Take();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kSeDecide), 0);
  Reveal();
  sounds = sound.Take();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 18u), 5) << "one sound a row and one for the grade";
  EXPECT_EQ(page->revealing, 0u);
  EXPECT_EQ(page->bonusAdded, 1u);
  EXPECT_EQ(fake.bonusAdds, 1u);
  EXPECT_EQ(fake.total, 6000u) << "capped";
  EXPECT_EQ(page->flareRow, CStageGradePage::kGradeFlare);
  EXPECT_TRUE(!g_pPopupPanel || g_pPopupPanel->IsHidden());
  (void)sound.Take();
  Press();
  EXPECT_EQ(page->closeResult, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(fake.bonusAdds, 1u);
}

// SetUp has reset the flags, so the pop-up counts as unseen here. The first loop runs to reveal
// step 7 and the second allows up to 60 more frames for the pop-up to appear.
TEST_F(ResultSequenceTest, GradePopupIsShownOnceBeforeTheBonus) {
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  fake.grade.bonus = 100;
  ASSERT_NE(OpenGradePage(), nullptr);
  EXPECT_EQ(page->popupSeen, 0u);
  for (u32 i = 0; i < 400 && page->revealStep < 7; ++i) (void)page->Step(1);
  for (u32 i = 0; i < 60 && !page->popupSeen; ++i) (void)page->Step(1);
  EXPECT_EQ(page->popupSeen, 1u);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CStageGradePage::kPopupEntry));
  EXPECT_EQ(fake.bonusAdds, 0u) << "the bonus waits for the pop-up";
}

TEST_F(ResultSequenceTest, ValueFormatsAndGauges) {
  struct Case {
    u32 kind, value, value2;
    const char* text;
  };
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, hence 01, 02 and 05. Kind 4 prints ten times
  // its value, so 12 becomes 120. The first literal is split before its last digits because they
  // would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {0, 3725, 0, "01'02\xE2\x80\x9D" "05"}, {1, 42, 0, "42"},  {3, 3, 8, "3 / 8"},
      {4, 12, 0, "120"},                     {5, 77, 0, "77"},  {7, 90, 0, "90 %"},
  };
  char text[48];
  for (const Case& c : cases) {
    EXPECT_TRUE(FormatGradeValue(c.kind, c.value, c.value2, text, sizeof text));
    EXPECT_STREQ(text, c.text);
  }
  EXPECT_FALSE(FormatGradeValue(8, 1, 1, text, sizeof text)) << "kinds past the table: label only";
  EXPECT_FALSE(FormatGradeValue(65535, 1, 1, text, sizeof text));

  EXPECT_LT(GradeGaugeRatio(1, 5), 0.0f);
  EXPECT_FLOAT_EQ(GradeGaugeRatio(4, 20), 0.8f);
  EXPECT_FLOAT_EQ(GradeGaugeRatio(4, 1000), 0.2f);
  EXPECT_FLOAT_EQ(GradeGaugeRatio(5, 400), 0.2f);
  struct Colour {
    f32 ratio;
    u8 r, g, b;
  };
  // 0.25 must already be yellow and 0.5 already green, so both limits belong to the better colour.
  for (const Colour& c : {Colour{0.2f, 248, 104, 104}, Colour{0.25f, 248, 236, 84}, Colour{0.49f, 248, 236, 84},
                          Colour{0.5f, 160, 248, 112}}) {
    u8 out[4];
    GradeGaugeColour(c.ratio, out);
    EXPECT_EQ((std::vector<u8>{out[0], out[1], out[2]}), (std::vector<u8>{c.r, c.g, c.b})) << c.ratio;
  }
  EXPECT_FLOAT_EQ(GradeBurstScale(0), 0.2f);
  EXPECT_FLOAT_EQ(GradeBurstScale(10), 1.0f);
  EXPECT_EQ(GradeBurstAlpha(5, 100), 255);
  EXPECT_EQ(GradeBurstAlpha(11, 255), 0);
}

// Kind 65535 empties a whole row, while kind 9 keeps its label and loses only the value. The
// out-of-range rank and grade check that drawing copes with having no letter for them.
TEST_F(ResultSequenceTest, AnEmptyCriterionLeavesItsRowEmptyAndTheOthersInPlace) {
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CStageGradePage::kPopupEntry, true);
  for (u32 i = 0; i < 4; ++i) fake.grade.rows[i] = SMenuGradeRow{static_cast<u16>(i == 1 ? 65535 : 1), 10 + i, 0, 2};
  fake.grade.rows[3].kind = 9;   // past the table: label only
  fake.grade.rows[2].rank = 7;   // no letter
  fake.grade.grade = 6;          // no letter
  ASSERT_NE(OpenGradePage(), nullptr);
  Reveal();
  const auto full = Capture([&] { page->Render(7); });
  // The page copies the results when it opens, so the changed row shows only after the page is
  // opened anew.
  fake.grade.rows[1].kind = 1;
  ASSERT_NE(OpenGradePage(), nullptr);  // the same page opened anew with row 1 present
  Reveal();
  const auto withRow = Capture([&] { page->Render(7); });
  EXPECT_LT(full.size(), withRow.size()) << "the empty row draws nothing";
}

}  // namespace result_sequence_test
