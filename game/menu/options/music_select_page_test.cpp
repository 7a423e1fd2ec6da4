// The music selection page: the listed tracks, choosing, resetting and
// leaving, and what each does to the music and the chosen-music word.
#include "game/menu/options/music_select_page.h"

#include <gtest/gtest.h>

#include "game/battle/state/battle_state.h"
#include "game/menu/library/library_test_support.h"

namespace talv::testing {
namespace {

using Music = SFakeMusic;
using Play = SFakeMusic::SPlay;

class MusicSelectPageTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    if (HasFatalFailure()) return;
    SetTrack(8, 0, true);
    SetTrack(2, 1, true);
    SetTrack(5, 2, false);  // not listed
    SetTrack(6, 3, true);   // locked
    for (u32 t : {8u, 2u, 5u}) SetGameFlag(t);
    LoadLibraryData();
    page = Own(CreateMusicSelectPage(&mainHeap));
    ASSERT_NE(page, nullptr);
    page->SetStart(-1, 40, 3);
    Music::playing = 40;
  }
  CMusicSelectPage* page = nullptr;
};

TEST_F(MusicSelectPageTest, ListsUnlockedListedTracksOnTheChosenOne) {
  g_BattleGlobals.bgmTrackB = 2;
  OpenPage(page);
  ASSERT_EQ(page->list->count, 2u);
  EXPECT_EQ(page->TrackOfRow(0), 8);
  EXPECT_EQ(page->TrackOfRow(1), 2);
  EXPECT_EQ(page->list->cursor, 1u);
  EXPECT_EQ(page->captionMessage, 61u);
}

TEST_F(MusicSelectPageTest, ChoosingPlaysAndStoresTheTrackAndThePlayingOneAgainDoesNothing) {
  OpenPage(page);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  // The chosen-music word is the selected slot, which the battle load
  // selects through the heard flag; the reserved slot stays for extra content.
  EXPECT_EQ(g_BattleGlobals.bgmTrackB, 8);
  EXPECT_EQ(g_BattleGlobals.bgmTrackA, -1);
  EXPECT_EQ(Music::stops, std::vector<u32>{14});
  EXPECT_EQ(Music::plays, (std::vector<Play>{{8, 0, true}}));
  EXPECT_EQ(page->list->playingRow, 0);
  EXPECT_EQ(page->info->track, 8);

  Tap(page, kDecide);
  EXPECT_TRUE(sound.Take().empty()) << "the playing track again: nothing";
  EXPECT_EQ(Music::plays.size(), 1u);
}

TEST_F(MusicSelectPageTest, WithoutAChoiceALockedTrackIsRefused) {
  OpenPage(page);
  page->rowTracks[1] = 6;  // a locked track in a row
  Tap(page, kUiButtonDown);
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_EQ(g_BattleGlobals.bgmTrackB, -1);
  EXPECT_TRUE(Music::plays.empty());
  // Without a choice, the track already playing does nothing either.
  Music::playing = 8;
  Tap(page, kUiButtonUp);
  sound.Take();
  Tap(page, kDecide);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_TRUE(Music::plays.empty());
}

TEST_F(MusicSelectPageTest, ResetWithNeitherWordSetIsSilentButClearsThePlayingRow) {
  OpenPage(page);
  page->list->playingRow = 1;
  page->info->SetTrack(2);
  Tap(page, CMusicSelectPage::kResetButton);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_TRUE(Music::plays.empty());
  EXPECT_EQ(page->list->playingRow, -1);
  EXPECT_TRUE(page->info->IsClosing() || page->info->IsHidden());
}

TEST_F(MusicSelectPageTest, ResetAfterAChoiceBringsTheRestoreTrackBack) {
  OpenPage(page);
  Tap(page, kDecide);
  sound.Take();
  Tap(page, CMusicSelectPage::kResetButton);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(Music::plays.back(), (Play{40, 3, false}));
  EXPECT_EQ(g_BattleGlobals.bgmTrackA, -1);
  EXPECT_EQ(g_BattleGlobals.bgmTrackB, -1);
}

TEST_F(MusicSelectPageTest, LeavingAlwaysBringsTheRestoreTrackBack) {
  OpenPage(page);
  Tap(page, kCancel);
  EXPECT_EQ(page->closeResult, 2u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(Music::plays, (std::vector<Play>{{40, 3, false}}));
  EXPECT_EQ(Music::resets, 1u);
}

}  // namespace
}  // namespace talv::testing
