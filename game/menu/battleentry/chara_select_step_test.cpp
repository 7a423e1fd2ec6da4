// One "CHARA_SELECT": which page a story war, a replayed war and a goal
// open, with which pair, and the page's result as the step's.
#include "game/menu/battleentry/chara_select_step.h"

#include "game/menu/battleentry/chara_choice_test_support.h"
#include "game/menu/battleentry/free_chara_page.h"
#include "game/menu/battleentry/story_chara_page.h"

namespace {

// Both page pointers start out null and Create() fills them, so a test that skips Create() runs
// the step against a sequence without pages.
class CharaSelectStepTest : public talv::testing::CharaChoiceTest {
 protected:
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, pages.story);
    CMenuObject::Destroy(&mainHeap, pages.free);
  }
  void Create() {
    pages.story = CreateStoryCharaPage(&mainHeap);
    pages.free = CreateFreeCharaPage(&mainHeap);
    ASSERT_NE(pages.story, nullptr);
    ASSERT_NE(pages.free, nullptr);
  }
  // Presses the button on even steps and only while the page is open, so each press is followed by
  // a step with the pad released. Gives up after 60 steps and returns 0, which no expected result
  // equals.
  u32 StepUntilResult(CMenuWindow* page, u32 button) {
    for (int n = 0; n < 60; ++n) {
      if (page->IsOpen() && (n % 2) == 0) input.Press(0, button);
      const u32 r = StepCharaSelect(page, 1.0f);
      input.Release();
      if (r != 0) return r;
    }
    return 0;
  }

  SCharaSelectPages pages;
};

TEST_F(CharaSelectStepTest, EachKindOpensItsPageWithItsPair) {
  SetWar(3, {3, 4, 5}, 0x00);
  SetFixedGoal(2, 1, 12, 14);
  Load();
  Create();
  // The stored pair is 4 then 3, the reverse of the war's own order {3, 4, 5}, so a page that took
  // its pair from the roster instead of the record would fail.
  g_WarRecordData.m_wars[3].state = 4;
  g_WarRecordData.m_wars[3].charas[0] = 4;
  g_WarRecordData.m_wars[3].charas[1] = 3;
  const u32 goalPair[2] = {12, 14};
  struct SCase {
    u32 kind, subject;
    bool story;
    u32 mode, first, second;
  };
  const SCase cases[] = {
      {kCharaSelectStoryWar, 3, true, kChoiceWar, 4, 3},
      {kCharaSelectReplayWar, 3, false, kChoiceWar, 4, 3},
      {kCharaSelectGoal, 2, false, kChoiceGoal, 12, 14},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.kind);
    CMenuWindow* page = OpenCharaSelect(pages, c.kind, c.subject, goalPair, 0);
    ASSERT_EQ(page, c.story ? static_cast<CMenuWindow*>(pages.story) : static_cast<CMenuWindow*>(pages.free));
    if (c.story) {
      EXPECT_EQ(pages.story->mode, c.mode);
      EXPECT_EQ(pages.story->subject, c.subject);
      EXPECT_EQ(pages.story->defaultCharas[0], c.first);
      EXPECT_EQ(pages.story->defaultCharas[1], c.second);
    } else {
      EXPECT_EQ(pages.free->mode, c.mode);
      EXPECT_EQ(pages.free->subject, c.subject);
      EXPECT_EQ(pages.free->defaultCharas[0], c.first);
      EXPECT_EQ(pages.free->defaultCharas[1], c.second);
    }
    // The cancel also takes the page through its close, which matters because the replay and goal
    // cases open the same free page one after the other.
    EXPECT_EQ(StepUntilResult(page, kUiButtonCancel), 2u) << "cancel in the first slot leaves the step";
    // 70 stands for no character, so the queue still holds no choice.
    EXPECT_EQ(queue.firstChara, 70u) << "nothing stored";
  }
}

TEST_F(CharaSelectStepTest, AMissingPageOpensNothingAndTheStepDoesNotWait) {
  Load();
  const u32 goalPair[2] = {12, 14};
  // 7 lies outside ECharaSelectKind; the other three kinds are valid but find a null page.
  for (u32 kind : {u32{kCharaSelectStoryWar}, u32{kCharaSelectReplayWar}, u32{kCharaSelectGoal}, 7u})
    EXPECT_EQ(OpenCharaSelect(pages, kind, 3, goalPair, 0), nullptr) << kind;
  EXPECT_EQ(StepCharaSelect(nullptr, 1.0f), 2u);
}

}  // namespace
