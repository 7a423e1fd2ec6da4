/*
 * Drives a complete title screen with tapped buttons and checks its entries, exit codes, sounds
 * and page changes. A test first puts save slots and flags into the global system data where it
 * needs them, then creates, sets up and opens a screen, since the start page and the online entry
 * are set before opening. Sounds made while opening or moving the cursor are thrown away, so a
 * later sound.Take() shows what the tap under test caused. The last test needs no screen and steps
 * a backdrop page by itself.
 */
#include "game/menu/title/title_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/system_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/options/options_menu.h"
#include "game/menu/options/options_test_support.h"

namespace talv::testing {
namespace {

class TitleScreenTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    ResetSystemData();
    // The counter is static so that the captureless lambda below can reach it; it outlives a
    // fixture and has to be zeroed for each test.
    quits = 0;
    test::UseMenuFakes().shell.quitFromTitle = [] { ++quits; };
  }
  void ReleaseMenuObjects() override {
    // The menu objects go first, so none is left when the global data they read is reset.
    OptionsTest::ReleaseMenuObjects();
    ResetSystemData();
  }
  void SetSaves(u32 usedMask, u8 flags) {
    // Bit i stands for slot i, so 0b0100 marks slot 2 alone. Clear bits are written too, which
    // lets a loop over cases call this again without slots left over from the case before.
    for (u32 i = 0; i < kSaveSlotCount; ++i) g_SystemData.headers[i].inUse = (usedMask >> i) & 1;
    g_SystemData.flagBlock[0] = flags;
  }
  CTitleScreen* OpenTitle(u32 startPage, u32 kind) {
    CTitleScreen* title = Own(CreateTitleScreen(&mainHeap));
    if (!title) return nullptr;
    title->SetStart(startPage, kind);
    title->OpenWithParam(0);
    // The page is looked up only once the screen itself is open. The limit of 30 steps turns a
    // page that never opens into a failed check instead of an endless loop.
    for (int i = 0; i < 30 && !(title->IsOpen() && title->pages[title->currentPage]->IsOpen()); ++i) title->Step(1.0f);
    sound.Take();
    return title;
  }
  std::vector<u32> Kinds(const CTitleMenuList& list) {
    std::vector<u32> out;
    for (u32 i = 0; i < list.count; ++i) out.push_back(list.entries[i].kind);
    return out;
  }
  std::vector<u32> Enabled(const CTitleMenuList& list) {
    std::vector<u32> out;
    for (u32 i = 0; i < list.count; ++i) out.push_back(list.entries[i].enabled);
    return out;
  }
  // Steps until the root answers something but 0; that answer (0: none).
  u32 RunToAnswer(CTitleScreen* title, int steps = 30) {
    // Stops on the very step that answers, so the caller sees the screen as it is right after that
    // answer.
    for (int i = 0; i < steps; ++i)
      if (const u32 r = title->Step(1.0f)) return r;
    return 0;
  }
  void MoveTo(CTitleScreen* title, u32 kind) {
    CTitleMenuList* list = title->menuPage->list;
    // One tap for each entry is enough from any start, because a fresh press wraps: from index 3
    // of 4, one tap reaches index 0. Disabled entries are stopped on as well.
    for (u32 i = 0; i < list->count && list->CursorKind() != kind; ++i) Tap(title, kUiButtonDown);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(list->CursorKind(), kind);
    sound.Take();
  }

  static inline int quits = 0;
};

TEST_F(TitleScreenTest, MenuEntriesFollowSavesAndFlags) {
  struct SCase {
    const char* name;
    u32 usedMask;
    u8 flags;
    u32 preselected;
    std::vector<u32> kinds;
    std::vector<u32> enabled;
    u32 cursor;
  };
  // Kind 2 is listed when either flag bit is set but enabled only by bit 2. The last column is an
  // index into the list, not a kind: preselecting kind 2 while it is not listed gives index 0. In
  // the third case a save in slot 2 alone enables continue.
  const SCase cases[] = {
      {"no save: continue disabled, cursor on new game", 0, 0, 0, {0, 1, 5, 6}, {1, 0, 1, 1}, 0},
      {"flag bit 0 only: the further mode shown disabled", 0, 1, 0, {0, 1, 2, 5, 6}, {1, 0, 0, 1, 1}, 0},
      {"flag bit 2: the further mode enabled", 0b0100, 4, 1, {0, 1, 2, 5, 6}, {1, 1, 1, 1, 1}, 1},
      {"a kind not listed leaves the cursor first", 0, 0, 2, {0, 1, 5, 6}, {1, 0, 1, 1}, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetSaves(c.usedMask, c.flags);
    CTitleScreen* title = OpenTitle(2, c.preselected);
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->currentPage, CTitleScreen::kMenu);
    EXPECT_EQ(Kinds(*title->menuPage->list), c.kinds);
    EXPECT_EQ(Enabled(*title->menuPage->list), c.enabled);
    EXPECT_EQ(title->menuPage->list->cursor, c.cursor);
    // Opening straight on the menu shows the logo without the band; the press-start page uses
    // kFadeIn instead.
    EXPECT_EQ(title->backdrop->fadeMode, CTitleBackdropPage::kLogoOnly);
  }
}

TEST_F(TitleScreenTest, DecidedKindsSetTheExitCode) {
  struct SCase {
    u32 kind;
    u32 exitCode;
  };
  const SCase cases[] = {{0, 10}, {1, 11}, {2, 12}, {5, 9}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.kind);
    // Slot 1 and flag bit 2 enable all four kinds. Slot 0 stays free, because a save there would
    // make new game ask first and the tap would not answer 1.
    SetSaves(0b0010, 4);
    CTitleScreen* title = OpenTitle(2, 0);
    ASSERT_NE(title, nullptr);
    MoveTo(title, c.kind);
    EXPECT_EQ(Tap(title, kDecide), 1u);
    EXPECT_EQ(title->exitCode, c.exitCode);
    EXPECT_EQ(sound.Take(), std::vector<u32>{1});
    EXPECT_TRUE(title->menuPage->list->IsHidden());
    // Reported once, and no further input is taken.
    EXPECT_EQ(Tap(title, kDecide), 0u);
    EXPECT_TRUE(sound.Take().empty());
  }
}

// With an online service the menu lists the online entry, which opens the
// picture choice page; its second picture is the online request 2, and a
// cancel there goes back to the menu with no request.
TEST_F(TitleScreenTest, TheOnlineEntryOpensPageThreeWhoseSecondPictureIsTheOnlineRequest) {
  CTitleScreen* plain = OpenTitle(2, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Kinds(*plain->menuPage->list), (std::vector<u32>{0, 1, 5, 6})) << "no service, no entry";
  // OpenTitle is not used here, since SetOnlineEntry has to come between creating the screen and
  // opening it.
  CTitleScreen* title = Own(CreateTitleScreen(&mainHeap));
  ASSERT_NE(title, nullptr);
  title->SetStart(2, 0);
  title->SetOnlineEntry(true);
  title->OpenWithParam(0);
  for (int i = 0; i < 30 && !title->menuPage->IsOpen(); ++i) title->Step(1.0f);
  EXPECT_EQ(Kinds(*title->menuPage->list), (std::vector<u32>{0, 1, 3, 5, 6}));
  MoveTo(title, CTitleMenuPage::kOnline);
  // A change of page inside the screen answers 4, which keeps it apart from the 1 of a decided
  // entry.
  EXPECT_EQ(Tap(title, kDecide), 4u);
  ASSERT_EQ(title->currentPage, CTitleScreen::kSubPage);
  for (int i = 0; i < 30 && !title->subPage->IsOpen(); ++i) title->Step(1.0f);
  EXPECT_EQ(title->GetPage3State(), 0u);
  Tap(title, kUiButtonDown);
  Tap(title, kDecide);
  EXPECT_EQ(title->GetPage3State(), 2u) << "the second picture: online play";
  EXPECT_EQ(title->currentPage, CTitleScreen::kSubPage) << "the page stays open";
  Tap(title, kCancel);
  const u32 back = RunToAnswer(title);
  EXPECT_EQ(back, 4u);
  EXPECT_EQ(title->currentPage, CTitleScreen::kMenu);
  // The request was 2 before the cancel, so this shows that going back drops it.
  EXPECT_EQ(title->GetPage3State(), 0u);
}

TEST_F(TitleScreenTest, DisabledContinueIsRefused) {
  CTitleScreen* title = OpenTitle(2, 0);
  ASSERT_NE(title, nullptr);
  MoveTo(title, 1);
  EXPECT_EQ(Tap(title, kDecide), 0u);
  // Sound 4 marks the refusal, where an accepted entry plays 1.
  EXPECT_EQ(sound.Take(), std::vector<u32>{4});
  EXPECT_EQ(title->exitCode, CMenuLayout::kNoExit);
}

TEST_F(TitleScreenTest, NewGameOverSlotZeroAsksFirst) {
  SetSaves(0b0001, 0);
  CTitleScreen* title = OpenTitle(2, 0);
  ASSERT_NE(title, nullptr);
  MoveTo(title, 0);
  EXPECT_EQ(Tap(title, kDecide), 0u);
  CTitleMenuPage* page = title->menuPage;
  ASSERT_TRUE(page->GetPromptBox()->IsActive());
  EXPECT_STREQ(page->GetPromptBox()->GetText(), "m5.17");
  EXPECT_EQ(page->GetPromptBox()->answer, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{17});
  // The list takes no input while the box is up, so the buttons that answer it cannot also move
  // the cursor behind it.
  EXPECT_EQ(page->list->inputEnabled, 0u);

  Answer(page, false, title);
  EXPECT_EQ(page->list->inputEnabled, 1u);
  EXPECT_EQ(page->decided, 0u);
  EXPECT_EQ(title->exitCode, CMenuLayout::kNoExit);

  // No move is needed: answering no left the cursor on new game.
  Tap(title, kDecide);
  Answer(page, true, title);
  EXPECT_EQ(page->decided, 1u);
  // The yes sets decided at once, but the screen's answer is still to come, so it has to be
  // stepped further.
  EXPECT_EQ(RunToAnswer(title), 1u);
  EXPECT_EQ(title->exitCode, u32{CTitleScreen::kExitNewGame});
}

TEST_F(TitleScreenTest, QuitAsksThenQuitsThroughTheApplication) {
  CTitleScreen* title = OpenTitle(2, 0);
  ASSERT_NE(title, nullptr);
  MoveTo(title, 6);
  Tap(title, kDecide);
  EXPECT_STREQ(title->menuPage->GetPromptBox()->GetText(), "m18.90");
  EXPECT_EQ(sound.Take(), std::vector<u32>{17});
  Answer(title->menuPage, true, title);
  // Here 0 means that 30 steps passed without any answer. The count below also shows that those
  // steps did not call the hook again.
  EXPECT_EQ(RunToAnswer(title), 0u);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(title->exitCode, CMenuLayout::kNoExit);
}

TEST_F(TitleScreenTest, PressStartLeadsToTheMenuAndCancelBack) {
  CTitleScreen* title = OpenTitle(1, 0);
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(title->currentPage, CTitleScreen::kPressStart);
  EXPECT_EQ(title->backdrop->fadeMode, CTitleBackdropPage::kFadeIn);
  Tap(title, CPressStartPage::kStartButton);
  EXPECT_EQ(sound.Take(), std::vector<u32>{53});
  EXPECT_EQ(RunToAnswer(title), 4u);
  EXPECT_EQ(title->currentPage, CTitleScreen::kMenu);
  EXPECT_EQ(title->backdrop->fadeMode, CTitleBackdropPage::kLogoOnly);

  // RunToAnswer stopped on the step that changed the page; these steps give the menu time to open
  // before it gets the cancel.
  Run(title, 20);
  Tap(title, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{2});
  EXPECT_EQ(RunToAnswer(title), 4u);
  EXPECT_EQ(title->currentPage, CTitleScreen::kPressStart);
  EXPECT_EQ(title->backdrop->fadeMode, CTitleBackdropPage::kFadeIn);
  EXPECT_EQ(title->GetPage3State(), 0u);
  // Page 3 is the picture choice page: its chosen action is the state word.
  ASSERT_NE(title->subPage, nullptr);
  EXPECT_EQ(title->pages[CTitleScreen::kSubPage], title->subPage);
  // Written directly, so the state word is checked without opening the page.
  title->subPage->chosenAction = 2;
  EXPECT_EQ(title->GetPage3State(), 2u);
  title->ClearPage3State();
  EXPECT_EQ(title->GetPage3State(), 0u);
}

TEST_F(TitleScreenTest, HeldDownStopsAtTheLastEntryPressedWraps) {
  CTitleScreen* title = OpenTitle(2, 6);
  ASSERT_NE(title, nullptr);
  CTitleMenuList* list = title->menuPage->list;
  ASSERT_EQ(list->cursor, list->count - 1);
  // A repeat from a held button, unlike the fresh press of Tap below, must not wrap.
  input.Repeat(0, kUiButtonDown);
  title->Step(1.0f);
  input.Release();
  EXPECT_EQ(list->cursor, list->count - 1);
  EXPECT_TRUE(sound.Take().empty());
  Tap(title, kUiButtonDown);
  EXPECT_EQ(list->cursor, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{0});
  Tap(title, kUiButtonUp);
  EXPECT_EQ(list->cursor, list->count - 1);
}

TEST_F(TitleScreenTest, BackdropFadesInTheSameSecondsAtEitherFrameRate) {
  for (u32 mode : {CTitleBackdropPage::kFadeIn, CTitleBackdropPage::kLogoOnly, CTitleBackdropPage::kFadeOut}) {
    SCOPED_TRACE(mode);
    auto secondsToSettle = [&](f32 dt) {
      CTitleBackdropPage page;
      page.fadeMode = mode;
      // Each alpha starts at the far end from its target, so the whole range of 255 is timed. With
      // kLogoOnly the two run in opposite directions.
      page.bandAlpha = page.logoAlpha = mode == CTitleBackdropPage::kFadeIn ? 0.0f : 255.0f;
      if (mode == CTitleBackdropPage::kLogoOnly) page.logoAlpha = 0.0f;
      f32 seconds = 0.0f;
      const f32 bandTarget = mode == CTitleBackdropPage::kFadeIn ? 255.0f : 0.0f;
      const f32 logoTarget = mode == CTitleBackdropPage::kFadeOut ? 0.0f : 255.0f;
      // The exact float comparison can end only because the page stops right on its targets; the 5
      // second limit covers a page that does not.
      while ((page.bandAlpha != bandTarget || page.logoAlpha != logoTarget) && seconds < 5.0f) {
        page.UpdateMain(dt);
        seconds += dt / 60.0f;
      }
      return seconds;
    };
    // Rising takes 255 / 35.4 = 7.2 steps, so 8 at dt 1, and 3.6, so 4, at dt 2. Both are 8/60 s,
    // about 0.133 s. Falling by 34 or 68 a step rounds up to the same 8 and 4. Other rates could
    // round differently and break the equality.
    const f32 atSixty = secondsToSettle(1.0f), atThirty = secondsToSettle(2.0f);
    EXPECT_LT(atSixty, 0.2f);
    EXPECT_NEAR(atSixty, atThirty, 1e-4f);
  }
  // The rates themselves: one second at 60 frames takes 2,125 up, 2,040 down.
  CTitleBackdropPage page;
  page.fadeMode = CTitleBackdropPage::kLogoOnly;
  page.bandAlpha = 255.0f;
  page.UpdateMain(1.0f);
  // 2040 / 60 is 34, so the band is at 221 after one step, while the logo has risen to about 35.4.
  EXPECT_FLOAT_EQ(page.bandAlpha, 255.0f - 2040.0f / 60.0f);
  EXPECT_FLOAT_EQ(page.logoAlpha, 2125.0f / 60.0f);
}

}  // namespace
}  // namespace talv::testing
