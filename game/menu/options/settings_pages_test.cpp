// The game, sound, display and graphics pages: what confirm stores and saves,
// the display switch with its fallback and the sync and frame-mode words,
// the graphics presets and their discard, the live volumes, the game page's
// mode 0 and the values clamped from the stores.
#include "game/menu/options/settings_pages.h"

#include <cstring>

#include "game/data/progress_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/options/options_test_support.h"

namespace {


// The fixture drives a page the way a player does: a helper taps buttons, then the tests compare
// the selectors' values with the stores in g_GameOptions, g_ProgressData and the fake host.
// Selector values are choice numbers and can run opposite to the stored value, as with the
// switches, where choice 0 is on.
class SettingsPagesTest : public talv::testing::OptionsTest {
 protected:
  // The mode has to be set before the page opens, because the game page's start row and change
  // test depend on it.
  COptionsSettingsPage* Make(COptionsSettingsPage* (*create)(orgl::IMemoryAllocator*), u32 mode) {
    COptionsSettingsPage* page = Own(create(&mainHeap));
    if (page) page->SetMode(mode);
    return page;
  }
  // Moves the cursor to `row` with down presses from where it stands.
  void GoTo(COptionsSettingsPage* page, u32 row) {
    // Twenty presses are more than the 13 rows of the longest page, and the cursor wraps at the
    // end, so rows above the cursor are reached too. The cap turns an unreachable row into a
    // failure instead of an endless loop.
    for (int i = 0; i < 20 && page->GetCursorRow() != row; ++i) {
      Tap(page, kUiButtonDown);
      Run(page, 1);  // the selectors follow the cursor a step later
    }
    // A fatal assertion needs a function returning void and leaves just this helper; the calling
    // test runs on.
    ASSERT_EQ(page->GetCursorRow(), row);
  }
  // Changes the cursor row's value by one step.
  void Move(COptionsSettingsPage* page, u32 bits) {
    Tap(page, bits);
    Run(page, 1);
  }
  // Steps until the page is hidden; the step that reported its result and
  // the result.
  std::pair<int, u32> RunUntilHidden(COptionsSettingsPage* page) {
    // Eighty steps leave room for the 25-frame discard countdown and the closing transition. A
    // page that stays open gives {-1, 0}, which no test can mistake for the expected result 2.
    for (int i = 0; i < 80; ++i) {
      const u32 r = page->Step(1.0f);
      if (page->IsHidden()) return {i, r};
    }
    return {-1, 0};
  }
};

TEST_F(SettingsPagesTest, ConfirmWithoutADifferenceStoresAndSavesNothing) {
  for (auto create : {&CreateGameOptionsPage, &CreateSoundOptionsPage, &CreateDisplayOptionsPage,
                      &CreateGraphicsOptionsPage}) {
    COptionsSettingsPage* page = Make(create, 1);
    // The copies are taken before OpenPage, so a store made while opening would be caught as well
    // as one made by confirm.
    const CGameOptions block = g_GameOptions;
    const u8 battleOption = g_ProgressData.m_settingByte;
    u32 settings[kOptionSettingCount];
    std::memcpy(settings, host.settings, sizeof settings);
    OpenPage(page);
    // Up from the first row: the confirm button.
    Tap(page, kUiButtonUp);
    Run(page, 1);
    Tap(page, kDecide);
    EXPECT_EQ(page->changed, 0u);
    EXPECT_EQ(host.saves, 0u);
    EXPECT_TRUE(host.displaySwitches.empty());
    // Comparing the whole block also shows a write to a byte that belongs to another page.
    EXPECT_EQ(std::memcmp(&block, &g_GameOptions, sizeof block), 0);
    EXPECT_EQ(g_ProgressData.m_settingByte, battleOption);
    EXPECT_EQ(std::memcmp(settings, host.settings, sizeof settings), 0);
    // The result is 2 with or without a difference; the changed flag is what tells the two apart.
    EXPECT_EQ(RunUntilHidden(page).second, 2u);
  }
}

TEST_F(SettingsPagesTest, VsyncStoredAsTwoShowsOnAndOnlyMovieModeSavesWithoutASwitch) {
  host.settings[kOptionSettingVsync] = 2;
  COptionsSettingsPage* page = Make(&CreateDisplayOptionsPage, 0);
  OpenPage(page);
  EXPECT_EQ(host.modeRefreshes, 1u) << "the resolutions are asked for when the page opens";
  EXPECT_EQ(page->GetValue(2), 0u) << "on";
  GoTo(page, 3);
  Move(page, kUiButtonRight);
  EXPECT_EQ(page->GetValue(3), 1u);
  // Four value rows put the defaults button on row 4 and confirm on row 5.
  GoTo(page, 5);
  Tap(page, kDecide);
  EXPECT_EQ(page->changed, 1u);
  EXPECT_EQ(host.settings[kOptionSettingMovieMode], 1u);
  EXPECT_EQ(host.settings[kOptionSettingVsync], 1u) << "any confirmed change stores the shown choice";
  EXPECT_EQ(host.saves, 1u);
  EXPECT_TRUE(host.displaySwitches.empty());
  // Differences are judged by the choice shown: stored 2 loads as choice 0 and is still choice 0
  // at confirm, so the sync is not applied although the stored word goes from 2 to 1.
  EXPECT_TRUE(host.presentSyncs.empty());
  EXPECT_EQ(RunUntilHidden(page).second, 2u);
}

TEST_F(SettingsPagesTest, AFailingDisplaySwitchPutsTheResolutionBackAndSwitchesOnce) {
  host.settings[kOptionSettingResolution] = 9;
  host.available[10] = false;
  host.failSwitches = 1;
  COptionsSettingsPage* page = Make(&CreateDisplayOptionsPage, 0);
  OpenPage(page);
  GoTo(page, 1);
  Move(page, kUiButtonRight);
  EXPECT_EQ(page->GetValue(1), 11u) << "row 10 is not available: the next one";
  GoTo(page, 5);
  Tap(page, kDecide);
  // The first switch, to 11, fails; the page then puts 9 back and switches again with it. The save
  // still happens, once, with 9 in the store.
  const std::vector<std::pair<u32, u32>> switches = {{1, 11}, {1, 9}};  // mode 0: flag 1
  EXPECT_EQ(host.displaySwitches, switches);
  EXPECT_EQ(host.settings[kOptionSettingResolution], 9u);
  EXPECT_EQ(page->GetValue(1), 9u);
  EXPECT_EQ(host.saves, 1u);
}

TEST_F(SettingsPagesTest, TheResolutionRowFallsBackToTheHighestAvailableOrKeepsTheStoredOne) {
  host.settings[kOptionSettingResolution] = 12;
  std::fill(std::begin(host.available), std::end(host.available), false);
  host.available[3] = host.available[7] = true;
  COptionsSettingsPage* page = Make(&CreateDisplayOptionsPage, 1);
  OpenPage(page);
  EXPECT_EQ(page->GetValue(1), 7u);
  GoTo(page, 1);
  Move(page, kUiButtonLeft);
  EXPECT_EQ(page->GetValue(1), 3u);
  Move(page, kUiButtonLeft);
  EXPECT_EQ(page->GetValue(1), 3u) << "nothing lower";
  // The row shows 3, which is neither the 7 shown at opening nor the stored 12, so cancel asks
  // before closing.
  Tap(page, kCancel);
  Answer(page, true);
  RunUntilHidden(page);

  // No row at all: the stored value stays, and the arrows find nothing.
  std::fill(std::begin(host.available), std::end(host.available), false);
  OpenPage(page);
  // Reading 12 here also proves that the earlier fallback to 7 and the discard left the stored
  // value alone.
  EXPECT_EQ(page->GetValue(1), 12u);
  GoTo(page, 1);
  Move(page, kUiButtonRight);
  Move(page, kUiButtonLeft);
  EXPECT_EQ(page->GetValue(1), 12u);
}

// The vsync store: the companion word, the sync word and the present
// interval; then the frame mode by the refresh rate.
TEST_F(SettingsPagesTest, StoringVsyncSetsTheLoopsWordsAndThirtyFramesOnlyAtThirtyHertz) {
  // The rates fix the tolerance around 30: 30.000011 still counts as thirty, 30.0001 does not, and
  // a rate of 0 is handled like any other rate.
  for (const auto& [rate, mode] : {std::pair{30.0, 2u}, std::pair{30.000011, 2u}, std::pair{30.0001, 1u},
                                   std::pair{60.0, 1u}, std::pair{0.0, 1u}}) {
    host.settings[kOptionSettingVsync] = 0;
    host.syncWord = 0;
    // The 5 here and in frameModeFollowing is a marker that differs from the -1 the store writes,
    // so an untouched word can be told from a written one.
    host.syncCompanion = 5;
    host.frameMode = 1;
    host.frameModeFollowing = 5;
    host.presentSyncs.clear();
    host.refreshRate = rate;
    COptionsSettingsPage* page = Make(&CreateDisplayOptionsPage, 1);
    OpenPage(page);
    EXPECT_EQ(page->GetValue(2), 1u) << "off";
    GoTo(page, 2);
    Move(page, kUiButtonLeft);
    GoTo(page, 5);
    Tap(page, kDecide);
    EXPECT_EQ(host.settings[kOptionSettingVsync], 1u);
    EXPECT_EQ(host.syncCompanion, -1);
    EXPECT_EQ(host.syncWord, 1u);
    EXPECT_EQ(host.presentSyncs, std::vector<u32>{1}) << rate;
    // displaySwitches is not cleared between passes, so the last entry is the one to look at.
    // Unlike movie mode, a vsync change does go through a display switch.
    EXPECT_EQ(host.displaySwitches.back().first, 0u) << "mode 1: flag 0";
    EXPECT_EQ(host.frameMode, mode) << rate;
    EXPECT_EQ(host.frameModeFollowing, mode == 2 ? -1 : 5) << rate;
  }
}

TEST_F(SettingsPagesTest, PresetThreeResetsTheQualityRowsAndConfirmStoresThree) {
  host.ApplyQualityPreset(2);  // preset 2 with its high rows
  COptionsSettingsPage* page = Make(&CreateGraphicsOptionsPage, 1);
  OpenPage(page);
  EXPECT_EQ(page->GetValue(0), 2u);
  EXPECT_EQ(page->GetValue(1), 2u);
  Move(page, kUiButtonRight);
  EXPECT_EQ(page->GetValue(0), 3u);
  // Entry 0 belongs to row 1, since row 0 is the preset itself. Row 1 drops from 2 to 0, which
  // shows that choosing 3 by hand loads these values and does not keep those of preset 2.
  const u32 medium[10] = {0, 1, 1, 0, 1, 1, 0, 0, 0, 0};
  for (u32 row = 1; row <= 10; ++row) EXPECT_EQ(page->GetValue(row), medium[row - 1]) << row;
  GoTo(page, 12);
  Tap(page, kDecide);
  EXPECT_EQ(host.saves, 1u);
  // The saved copy is checked because the settings in memory already change when a preset is
  // chosen, before any confirm.
  EXPECT_EQ(host.saved[kOptionSettingQualityPreset], 3u);
  EXPECT_EQ(host.saved[kOptionSettingCrowdDensity], 0u);
  EXPECT_EQ(host.saved[kOptionSettingTexFilter], 1u);
}

TEST_F(SettingsPagesTest, AQualityRowChangedMakesThePresetCustom) {
  COptionsSettingsPage* page = Make(&CreateGraphicsOptionsPage, 1);
  OpenPage(page);
  EXPECT_EQ(page->GetValue(0), 1u);
  GoTo(page, 2);
  Move(page, kUiButtonRight);
  EXPECT_EQ(page->GetValue(2), 2u);
  // Reaching 3 through a quality row does not load the preset's values: row 2 keeps the 2 just
  // chosen, where choosing preset 3 directly would give 1.
  EXPECT_EQ(page->GetValue(0), 3u);
  EXPECT_EQ(host.settings[kOptionSettingTexFilter], 1u) << "nothing stored before confirm";
}

TEST_F(SettingsPagesTest, CancellingAfterAPresetPutsTheElevenSettingsBackButNotDofAndRadialBlur) {
  u32 before[kOptionSettingCount];
  std::memcpy(before, host.settings, sizeof before);
  COptionsSettingsPage* page = Make(&CreateGraphicsOptionsPage, 1);
  OpenPage(page);
  Move(page, kUiButtonRight);  // preset 1 -> 2, applied in memory at once
  EXPECT_EQ(host.settings[kOptionSettingShadows], 2u);
  EXPECT_EQ(host.settings[kOptionSettingDof], 1u);
  sound.Take();
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel}) << "the prompt itself is silent here";
  Answer(page, true);
  // These are eleven indices, one for each value row. Dof and RadialBlur have no row and so no
  // remembered value, which is why they keep what preset 2 wrote.
  for (u32 index : {7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 18u, 19u})
    EXPECT_EQ(host.settings[index], before[index]) << index;
  EXPECT_EQ(host.settings[kOptionSettingDof], 1u);
  EXPECT_EQ(host.settings[kOptionSettingRadialBlur], 1u);
  EXPECT_EQ(page->GetValue(0), 1u);
  EXPECT_EQ(host.saves, 0u);
}

TEST_F(SettingsPagesTest, TheSoundPageIsHeardAtOnceAndItsDiscardClosesTwentyFiveFramesLater) {
  // The vector is static so that the lambda can use it without a capture; it outlives the test,
  // hence the clear. Each call overwrites it, so it holds the last stop.
  static std::vector<u32> stops;
  stops.clear();
  test::UseMenuFakes().sound.stopVoice = [](u32 channel, u32 fade, u32 flush) { stops = {channel, fade, flush}; };
  g_GameOptions.m_volumes[0] = 10;
  COptionsSettingsPage* page = Make(&CreateSoundOptionsPage, 1);
  OpenPage(page);
  // Drops whatever was recorded during opening, so the checks below see the volume set by the
  // press.
  host.volumes.clear();
  Tap(page, kUiButtonRight);
  ASSERT_FALSE(host.volumes.empty());
  EXPECT_EQ(host.volumes[0], 11u) << "applied in the step that moved the slider";
  EXPECT_EQ(g_GameOptions.m_volumes[0], 11u);
  sound.Take();
  Tap(page, kCancel);
  EXPECT_EQ(stops, (std::vector<u32>{0, 233, 1}));
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCancel, kSeOpen}));
  host.volumes.clear();
  const std::vector<u32> answered = Answer(page, true);
  ASSERT_FALSE(host.volumes.empty());
  EXPECT_EQ(host.volumes[0], 10u) << "the old volume is heard at once";
  EXPECT_EQ(g_GameOptions.m_volumes[0], 10u);
  EXPECT_FALSE(page->IsClosing());
  int frames = 0;
  // Yes starts closeCountdown at 25 and a step of 1.0 takes one frame off, so closing begins on
  // the 25th step. The limit of 60 ends the loop if it never does.
  while (!page->IsClosing() && frames < 60) {
    page->Step(1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 25);
  EXPECT_EQ(RunUntilHidden(page).second, 2u);
}

TEST_F(SettingsPagesTest, TheGamePageInModeZeroLeavesRowZeroOut) {
  g_ProgressData.m_settingByte = 2;
  COptionsSettingsPage* page = Make(&CreateGameOptionsPage, 0);
  OpenPage(page);
  EXPECT_EQ(page->GetCursorRow(), 1u);
  EXPECT_EQ(page->GetSelector(0)->enabled, 0u);
  Tap(page, kUiButtonUp);
  EXPECT_EQ(page->GetCursorRow(), 9u) << "up from row 1 skips row 0 to the confirm button";
  Tap(page, kUiButtonDown);
  EXPECT_EQ(page->GetCursorRow(), 1u) << "down from the confirm button skips row 0";
  Run(page, 1);
  // The switches are stored inverted: choice 0 is a set byte and choice 1 a zero byte.
  Move(page, kUiButtonRight);  // row 1: choice 1, byte 156 = 0
  GoTo(page, 9);
  Tap(page, kDecide);
  EXPECT_EQ(page->changed, 1u);
  EXPECT_EQ(g_GameOptions.m_bytes156[0], 0);
  EXPECT_EQ(g_ProgressData.m_settingByte, 2) << "row 0 is not stored in mode 0";
}

TEST_F(SettingsPagesTest, StoredValuesBeyondTheChoicesAreClamped) {
  g_ProgressData.m_settingByte = 9;
  g_GameOptions.m_bytes156[0] = 7;
  g_GameOptions.m_bytes161[0] = 0;
  COptionsSettingsPage* page = Make(&CreateGameOptionsPage, 1);
  OpenPage(page);
  // The battle option has four choices, 0 to 3, so a stored 9 is shown as 3.
  EXPECT_EQ(page->GetValue(0), 3u);
  EXPECT_EQ(page->GetValue(1), 0u) << "a set byte shows the first choice";
  EXPECT_EQ(page->GetValue(4), 1u);
  // Defaults: the block's bytes at once, the battle option from the progress data.
  GoTo(page, 8);
  Tap(page, kDecide);
  Answer(page, true);
  // The defaults reach the block without a confirm: the byte goes from 7 to 1, though row 1 shows
  // choice 0 both before and after.
  EXPECT_EQ(g_GameOptions.m_bytes156[0], 1);
  EXPECT_EQ(g_GameOptions.m_byte163, 1);
  EXPECT_EQ(page->GetValue(1), 0u);
  // The progress byte still holds 9, so reading it again gives the clamped 3.
  EXPECT_EQ(page->GetValue(0), 3u);
}

}  // namespace
