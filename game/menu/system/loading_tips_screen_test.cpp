// The loading tips screen: the candidate rounds of both pages, the interval
// from the parameter table, the pages of a term, the pop-up entries' game
// modes and the close.
#include "game/menu/system/loading_tips_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/system/glossary_term_view.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "tools/fixtures/glossary_tables.h"

namespace talv::testing {
namespace {

// Runs the real screen against tables written into a fake file set, a fake battle host and cleared
// game flags. A test sets its flags, tables and game mode before calling Open, because the
// candidate list is built while the screen opens.
class LoadingTipsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked before going on.
    if (HasFatalFailure()) return;
    // With every flag clear nothing is known, read or seen until a test sets it.
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
    g_CampaignServices.battle = &host;
    g_CampaignServices.achievements = &achievements;
    // A fixed seed makes the random picks the same on every run.
    g_sharedRandomState = 12345;
    // Two seconds give 120 frames, the interval the step counts in the tests are built on.
    SetIntervalSeconds(2);
    LoadGlossary({}, {});
    LoadPopups({});
    // Texts are numbered by entry: entry 7 of list 1 reads "Term 7", and in the other lists "Page
    // 7".
    files.Set(g_RecordTextBank.GetFileId(), BuildTextBankFile(g_RecordTextBank, [](u32 list, u32 entry) {
                return (list == 1 ? "Term " : "Page ") + std::to_string(entry);
              }));
    ASSERT_TRUE(g_RecordTextBank.Load());
    ASSERT_TRUE(g_RecordTextBank.Commit(&mainHeap));
    ASSERT_TRUE(CCaptionBar::Create(nullptr));
    ASSERT_NE(CPopupPanel::Create(nullptr), nullptr);
  }
  void ReleaseMenuObjects() override {
    // The base goes first, so the objects it releases go while the panel, the caption bar and the
    // tables still exist.
    OptionsTest::ReleaseMenuObjects();
    CPopupPanel::Destroy(nullptr);
    CCaptionBar::Destroy(nullptr);
    g_TipTable.Unload();
    g_HelpTopicTable.Unload();
    g_BattleParamTable.Unload();
    g_RecordTextBank.Unload();
    // These globals point at members of the fixture and would dangle once it is destroyed.
    g_CampaignServices.battle = nullptr;
    g_CampaignServices.achievements = nullptr;
    std::memset(&g_GameFlags, 0, sizeof g_GameFlags);
  }
  void SetIntervalSeconds(i32 seconds) {
    // 93 words is the smallest table that still holds word 92, which starts at byte 368. The value
    // is copied as a signed word, so negative seconds can be tested too.
    std::vector<u8> words(93 * 4, 0);
    std::memcpy(words.data() + 92 * 4, &seconds, 4);
    files.Set(7478, words);
    ASSERT_TRUE(g_BattleParamTable.Load());
  }
  // Calling this again in a test replaces the empty table that SetUp loaded.
  void LoadGlossary(const std::vector<fixtures::GlossaryTerm>& terms, const std::vector<u16>& pages) {
    files.Set(17545, fixtures::WriteGlossaryTermTable(terms, pages));
    ASSERT_TRUE(g_TipTable.Load());
  }
  void LoadPopups(const std::vector<fixtures::PopupEntry>& entries) {
    files.Set(7497, fixtures::WritePopupTable(entries));
    ASSERT_TRUE(g_HelpTopicTable.Load());
  }
  CLoadingTipsScreen* Open(u32 mode) {
    CLoadingTipsScreen* screen = Own(CreateLoadingTipsScreen(&mainHeap));
    if (!screen) return nullptr;
    // OnOpen chooses the page from the mode, so it is set before opening.
    screen->mode = mode;
    screen->OpenWithParam(0);
    return screen;
  }
  // Steps one interval (dt 1 frame each step) plus the step that changes.
  void StepInterval(CMenuObject* screen, u32 frames) {
    for (u32 i = 0; i < frames; ++i) screen->Step(1.0f);
  }
  // What the glossary view shows: term and page index.
  static std::pair<i32, u32> Shown(const CLoadingTipsScreen& screen) {
    const CGlossaryTermView* view = screen.GetGlossaryPage()->view;
    return {view->term, view->pageIndex};
  }

  CFakeBattleHost host;
  CFakeAchievements achievements;
};

TEST_F(LoadingTipsTest, NoKnownTermLeavesTheGlossaryPageEmpty) {
  CLoadingTipsScreen* screen = Open(CLoadingTipsScreen::kModeGlossary);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->currentPage, CLoadingTipsScreen::kGlossaryPage);
  EXPECT_EQ(screen->GetGlossaryPage()->candidates.count, 0u);
  EXPECT_FALSE(screen->HasTips());
  // 300 steps run past two changes, at steps 121 and 241. Both find an empty list and must leave
  // the term at -1.
  StepInterval(screen, 300);
  EXPECT_EQ(Shown(*screen).first, -1);
}

TEST_F(LoadingTipsTest, OneCandidateIsShownAgainEachInterval) {
  SetGameFlag(glossary::kReadFlag + 7);  // read but no longer known still counts
  CLoadingTipsScreen* screen = Open(CLoadingTipsScreen::kModeGlossary);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->HasTips());
  EXPECT_EQ(Shown(*screen).first, 7);
  // The open step starts the count, so the first change comes a step later.
  CGlossaryTermView* view = screen->GetGlossaryPage()->view;
  for (u32 want : {121u, 120u, 120u}) {
    view->term = -1;  // a fresh pick writes the term again
    u32 steps = 0;
    // The cap of 1000 steps turns a pick that never comes into a failed count instead of an
    // endless loop.
    while (view->term == -1 && steps < 1000) {
      screen->Step(1.0f);
      ++steps;
    }
    EXPECT_EQ(steps, want);
    EXPECT_EQ(view->term, 7);
    EXPECT_TRUE(screen->HasTips());
  }
}

TEST_F(LoadingTipsTest, EveryCandidateOncePerRound) {
  // These terms are known but not read, the other half of the rule that admits a term.
  for (u32 t : {3u, 40u, 499u}) SetGameFlag(glossary::kKnownFlag + t);
  CLoadingTipsScreen* screen = Open(CLoadingTipsScreen::kModeGlossary);
  ASSERT_NE(screen, nullptr);
  std::vector<i32> shown = {Shown(*screen).first};
  // The first term plus eight changes make nine, three rounds of three. Changes come at steps 121,
  // 241, 361 and so on, while the batches end at 121, 242, 363; the drift of one step per batch is
  // too small here to skip or double a change.
  for (int i = 0; i < 8; ++i) {
    StepInterval(screen, 121);
    shown.push_back(Shown(*screen).first);
  }
  for (int round = 0; round < 3; ++round) {
    // Three picks can only form this set if none repeats within the round. Their order is random
    // and is not checked.
    const std::set<i32> picked(shown.begin() + 3 * round, shown.begin() + 3 * round + 3);
    EXPECT_EQ(picked, (std::set<i32>{3, 40, 499})) << "round " << round;
  }
}

TEST_F(LoadingTipsTest, TermPagesEachTakeOneInterval) {
  // Term 9 owns page records 1, 4 and 6; term 2 has no pages.
  LoadGlossary({{9, 0}, {2, 1}}, {0, 9, 0, 0, 9, 0, 9});
  SetGameFlag(glossary::kKnownFlag + 9);
  CLoadingTipsScreen* screen = Open(CLoadingTipsScreen::kModeGlossary);
  ASSERT_NE(screen, nullptr);
  const CGlossaryTermView* view = screen->GetGlossaryPage()->view;
  // Fatal on purpose: the next check reads three entries of the page array.
  ASSERT_EQ(view->pageCount, 3u);
  EXPECT_EQ(std::vector<u32>(view->pages, view->pages + 3), (std::vector<u32>{1, 4, 6}));
  std::vector<std::pair<i32, u32>> seen = {Shown(*screen)};
  // The first two changes turn to pages 1 and 2. The third has no page left and picks again; term
  // 9 is the sole candidate, so it returns at page 0.
  for (int i = 0; i < 4; ++i) {
    StepInterval(screen, 121);
    seen.push_back(Shown(*screen));
  }
  const std::vector<std::pair<i32, u32>> want = {{9, 0}, {9, 1}, {9, 2}, {9, 0}, {9, 1}};
  EXPECT_EQ(seen, want);
}

TEST_F(LoadingTipsTest, IntervalComesFromWord92AndIsAtLeastASecond) {
  // Zero and negative seconds are raised to one second, so both expect 60 frames.
  const std::map<i32, f32> cases = {{2, 120}, {5, 300}, {0, 60}, {-3, 60}};
  for (const auto& [seconds, frames] : cases) {
    SetIntervalSeconds(seconds);
    EXPECT_EQ(loading_tips::GetIntervalFrames(), frames) << seconds;
  }
  g_BattleParamTable.Unload();
  EXPECT_EQ(loading_tips::GetIntervalFrames(), 60.0f);
}

TEST_F(LoadingTipsTest, PopupTipByteSuitsTheGameMode) {
  // Position m of modes is the expected answer for game mode m. Byte 3 is the first value outside
  // the range and 255 the largest.
  struct SCase {
    u8 tipModes;
    bool modes[4];
  };
  const SCase cases[] = {
      {0, {true, true, true, false}},
      {1, {true, false, false, true}},
      {2, {true, true, true, true}},
      {3, {false, false, false, false}},
      {255, {false, false, false, false}},
  };
  for (const SCase& c : cases)
    for (u32 mode = 0; mode < 4; ++mode)
      EXPECT_EQ(loading_tips::SuitsGameMode(c.tipModes, mode), c.modes[mode])
          << "byte " << int(c.tipModes) << " mode " << mode;
  EXPECT_TRUE(loading_tips::SuitsGameMode(1, 7));  // any other mode counts as the campaign
}

TEST_F(LoadingTipsTest, PopupPageListsSeenEntriesOfTheModeAndCloses) {
  // Each pair is an entry and its tip byte. In mode 3, entry 5 fails by its byte, 7 by a byte that
  // suits no mode, and 8 because its flag stays clear.
  LoadPopups({{4, 1}, {5, 0}, {6, 2}, {7, 3}, {8, 2}});
  for (u32 n : {4u, 5u, 6u, 7u}) SetGameFlag(CPopupPanel::kSeenFlag + n);  // 8 not seen
  // Set before Open, since the game mode is read when the list is built.
  host.summary.gameMode = 3;
  CLoadingTipsScreen* screen = Open(CLoadingTipsScreen::kModePopups);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->currentPage, CLoadingTipsScreen::kPopupPage);
  EXPECT_TRUE(screen->HasTips());
  // Mode 3 takes bytes 1 and 2: entries 4 and 6; one of them shows, the other waits.
  const i32 first = g_pPopupPanel->entry;
  EXPECT_TRUE(first == 4 || first == 6) << first;
  EXPECT_EQ(screen->GetPopupPage()->candidates.count, 1u);
  EXPECT_EQ(battle.word & kBattleFlagPopup, kBattleFlagPopup);
  StepInterval(screen, 121);
  // The first pick left one item in the round, so the second must be the other entry, whatever the
  // random numbers are.
  EXPECT_EQ(g_pPopupPanel->entry, first == 4 ? 6 : 4);

  screen->Close();
  EXPECT_EQ(screen->currentPage, CLoadingTipsScreen::kNoPage);
  EXPECT_FALSE(screen->HasTips());
  // Closing the screen must also clear the battle flag that the shown pop-up had set.
  EXPECT_EQ(battle.word & kBattleFlagPopup, 0u);
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
}

TEST_F(LoadingTipsTest, PopupOfThreePagesTurnsEachInterval) {
  // The third value gives the entry three pages.
  LoadPopups({{10, 2, 3}});
  SetGameFlag(CPopupPanel::kSeenFlag + 10);
  CLoadingTipsScreen* screen = Open(CLoadingTipsScreen::kModePopups);
  ASSERT_NE(screen, nullptr);
  std::vector<int> pages = {g_pPopupPanel->page};
  for (int i = 0; i < 3; ++i) {
    StepInterval(screen, 121);
    pages.push_back(g_pPopupPanel->page);
  }
  // After page 2 the panel is on its last page, so a new pick follows. Entry 10 is the only
  // candidate and starts over at page 0.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(g_pPopupPanel->entry, 10);
}

}  // namespace
}  // namespace talv::testing
