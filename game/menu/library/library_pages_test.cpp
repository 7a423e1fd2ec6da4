// The library's shared parts, menu page, music page and war chapter page.
#include "game/menu/library/library_pages.h"

#include <gtest/gtest.h>

#include "game/menu/library/library_test_support.h"
#include "game/ui/parts/digit_strip.h"

namespace talv::testing {
namespace {

using Music = SFakeMusic;

// The value is range-checked first, so 101 leaves both fields alone, while kind 4 is dropped on
// its own after the 100 has been stored.
TEST_F(LibraryTest, ACompletionPartTakesValuesUpTo100AndKindsBelow4) {
  CCompletionPart* part = Own(CreateCompletionPart(&mainHeap));
  ASSERT_NE(part, nullptr);
  part->SetValue(40, CCompletionPart::kGallery);
  EXPECT_EQ(part->value, 40u);
  EXPECT_EQ(part->kind, 2u);
  part->SetValue(101, CCompletionPart::kMusic);
  EXPECT_EQ(part->value, 40u) << "refused whole";
  EXPECT_EQ(part->kind, 2u);
  part->SetValue(100, 4);
  EXPECT_EQ(part->value, 100u);
  EXPECT_EQ(part->kind, 2u) << "the value taken, the kind not";
}

TEST_F(LibraryTest, PercentagesDrawTheirDigitsByValue) {
  // Hundreds only at 100, tens unless 0, always units, then the sign.
  const std::pair<u32, u32> cases[] = {{100, 4}, {5, 2}, {0, 2}, {40, 3}, {99, 3}, {250, 4}};
  // Each count includes the percent sign: 5 gives 5 and the sign, 40 gives 4, 0 and the sign, and
  // 250 is clamped to 100 and gives 1, 0, 0 and the sign.
  for (const auto& c : cases) {
    u32 drawn = 0;
    (void)Drawn([&] { drawn = library::DrawPercentDigits(c.first, 834, 246, 7, 255); });
    EXPECT_EQ(drawn, c.second) << c.first;
  }
  u8 colour[4];
  // With alpha 255 the word's own alpha survives the scaling: 255 * 255 / 255 = 255.
  library::ArgbBytes(0xFF3068FCu, 255, colour);
  EXPECT_EQ(colour[0], 0x30);
  EXPECT_EQ(colour[1], 0x68);
  EXPECT_EQ(colour[2], 0xFC);
  EXPECT_EQ(colour[3], 0xFF);
}

TEST_F(LibraryTest, TheMenuPageShowsTheCompletionsAndAsksBeforeLeaving) {
  SetTrack(4, 0, true);
  SetTrack(5, 1, true);
  // Flag 4 unlocks track 4 and track 5 stays locked, so one of two listed tracks gives 50 percent.
  SetGameFlag(4);
  LoadLibraryData();
  auto* page = Own(static_cast<CLibraryMenuPage*>(CreateLibraryMenuPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetStartRow(2);
  EXPECT_EQ(page->musicPercent, 50u);
  EXPECT_EQ(page->galleryPercent, 100u) << "nothing listed";
  EXPECT_EQ(page->completion->rect[0], 1218.0f);
  OpenPage(page);
  EXPECT_EQ(page->captionMessage, 256u);
  EXPECT_EQ(page->GetSelectedId(), 2u);

  // Cancel asks; the second answer (preselected) keeps the menu open.
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  (void)Answer(page, false);
  // A few more frames show that declining does not close the page late.
  Run(page, 5);
  EXPECT_TRUE(page->IsOpen());
  EXPECT_EQ(page->GetSelectedId(), 2u) << "its selection kept";
  sound.Take();

  // Decide on an entry other than exit closes with 1.
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_TRUE(page->IsClosing());
  EXPECT_EQ(page->closeResult, 1u);
}

TEST_F(LibraryTest, TheExitEntryClosesWithTwoOnTheFirstAnswer) {
  LoadLibraryData();
  auto* page = Own(static_cast<CLibraryMenuPage*>(CreateLibraryMenuPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetStartRow(CLibraryMenuPage::kExitEntry);
  OpenPage(page);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel}) << "exit asks like cancel";
  (void)Answer(page, true);
  // Either state will do, since the page may already have finished closing once the answer is in.
  EXPECT_TRUE(page->IsClosing() || page->IsHidden());
  EXPECT_EQ(page->closeResult, 2u);
}

TEST_F(LibraryTest, TheMusicPagePlaysUnlockedTracksAndPutsTheEntryTrackBack) {
  SetTrack(9, 0, false);  // the music page lists unlisted tracks too
  SetTrack(3, 1, true);
  SetTrack(7, 2, true);
  mainText = [](u32 list, u32 entry) { return "t" + std::to_string(list) + "." + std::to_string(entry); };
  ReloadTextBanks();
  LoadLibraryData();
  // Tracks 9 and 7 are unlocked and track 3, on the middle row, is not: 2 of 3 is 66, rounded
  // down.
  SetGameFlag(9);
  SetGameFlag(7);
  auto* page = Own(static_cast<CMusicPage*>(CreateMusicPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  Music::playing = 20;  // the music of the library
  OpenPage(page);
  ASSERT_EQ(page->list->count, 3u);
  EXPECT_STREQ(page->list->itemTexts[0], "t30.9");
  EXPECT_STREQ(page->list->itemTexts[1], "m6.2") << "a locked track's placeholder";
  EXPECT_EQ(page->entryTrack, 20);
  EXPECT_EQ(page->completion->value, 66u);

  // Row 1 holds the locked track 3. The cursor's sound is taken off first so that the next check
  // sees the refusal alone.
  Tap(page, kUiButtonDown);
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(Music::plays.empty());

  Tap(page, kUiButtonDown);
  Tap(page, kDecide);
  // 14 is library::kMusicFadeFrames: choosing track 7 stops the running music with that fade.
  EXPECT_EQ(Music::stops, std::vector<u32>{14});
  ASSERT_EQ(Music::plays.size(), 1u);
  EXPECT_EQ(Music::plays[0], (SFakeMusic::SPlay{7, 0, true}));
  EXPECT_EQ(page->nowPlaying->track, 7);
  EXPECT_EQ(page->playingTrack, 7);

  Tap(page, kCancel);
  EXPECT_EQ(page->closeResult, 2u);
  ASSERT_EQ(Music::plays.size(), 2u);
  // The last field is true for a chosen track and false here: the entry track is not asked to
  // start from its beginning.
  EXPECT_EQ(Music::plays[1], (SFakeMusic::SPlay{20, 0, false})) << "the earlier track comes back";
}

TEST_F(LibraryTest, LeavingTheMusicPageWithoutChoosingLeavesTheMusic) {
  SetTrack(3, 0, true);
  LoadLibraryData();
  auto* page = Own(static_cast<CMusicPage*>(CreateMusicPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  Music::playing = 11;
  OpenPage(page);
  // Track 11 is still playing, so leaving must neither stop it nor ask for it again.
  Tap(page, kCancel);
  EXPECT_TRUE(Music::plays.empty());
  EXPECT_TRUE(Music::stops.empty());

  // Idle on entry: nothing to bring back even after playing one.
  Music::playing = -1;
  SetGameFlag(3);
  // Lets the first close finish before the same page object is opened again, this time with no
  // music on entry.
  Run(page, 20);
  OpenPage(page);
  Tap(page, kDecide);
  Tap(page, kCancel);
  // The single play is the chosen track 3; cancelling adds none because nothing was playing on
  // entry.
  EXPECT_EQ(Music::plays.size(), 1u);
}

TEST_F(LibraryTest, NowPlayingCountsWhileTheMusicPlays) {
  CNowPlayingPart* part = Own(CreateMenuObject<CNowPlayingPart>(&mainHeap));
  ASSERT_NE(part, nullptr);
  part->SetTrack(5);
  Music::playing = -1;
  // A step of 1.0 is one sixtieth of a second, so these 60 steps would add a full second if
  // silence did not hold the clock.
  for (int i = 0; i < 60; ++i) part->Step(1.0f);
  EXPECT_EQ(part->playTime, 0.0f);
  Music::playing = 5;
  // 90 steps are 1.5 seconds; the phase advances by the same 1.5 and keeps only its fraction.
  for (int i = 0; i < 90; ++i) part->Step(1.0f);
  EXPECT_NEAR(part->playTime, 1.5f, 1e-3f);
  EXPECT_NEAR(part->phase, 0.5f, 1e-3f) << "wrapped past 1";
  part->playTime = 3598.9f;
  // 600 steps would add 10 seconds to 3598.9, so the time runs into its cap.
  for (int i = 0; i < 600; ++i) part->Step(1.0f);
  EXPECT_EQ(part->playTime, 3599.0f);
}

TEST_F(LibraryTest, WarChaptersListTheReachedOnesWithTheirGoalPercentages) {
  // Each key is one goal record: key 3 has three goals and key 4 has one.
  SetCollectibles({3, 3, 3, 4});
  PutLibraryWar(0, 1, 10, 3);   // three goals
  // Key 4 has one goal, so counting this war would turn chapter 1's 1 of 3 (33) into 1 of 4 (25).
  PutLibraryWar(1, 1, 120, 4);  // an event scenario: not counted
  PutLibraryWar(2, 4, 11, 4);   // one goal
  LoadLibraryData();
  OpenChapter(1);
  OpenChapter(4);
  // Chapter 6 is not opened and gets its row for being the current one, which makes three rows: 1,
  // 4 and 6.
  g_WarRecordData.m_lastOpenedList = 6;  // the current chapter, without wars
  // 3 * (45 + 288 + 1) = 1002, the flag that counts one goal of key 3 as achieved.
  SetGameFlag(3 * (15 * 3 + 288 + 1));
  auto* page = Own(static_cast<CWarChapterPage*>(CreateWarChapterPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->chosenChapter = 4;
  OpenPage(page);
  ASSERT_EQ(page->list->count, 3u);
  EXPECT_EQ(page->list->chapters[0], 1u);
  EXPECT_EQ(page->list->percents[0], 33u);
  EXPECT_EQ(page->list->percents[1], 0u) << "nothing achieved";
  EXPECT_EQ(page->list->chapters[2], 6u);
  EXPECT_EQ(page->list->percents[2], 100u) << "a chapter without wars";
  EXPECT_EQ(page->list->cursor, 1u) << "on the chosen chapter";
  Run(page, 1);
  EXPECT_EQ(page->chosenChapter, 4u);
  Tap(page, kUiButtonDown);
  Tap(page, kDecide);
  EXPECT_EQ(page->closeResult, 1u);
  EXPECT_EQ(page->chosenChapter, 6u) << "the row's chapter, not its index";
}

}  // namespace
}  // namespace talv::testing
