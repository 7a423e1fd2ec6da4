// The library's war list and war record pages: which wars are listed and
// choosable, the goal digits, the record's goals, the header flip and where
// the event data is read from.
#include "game/menu/library/war_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/data/progress_queries.h"
#include "game/menu/library/library_test_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/ui/parts/digit_strip.h"

namespace talv::testing {
namespace {

// The fakes are captureless lambdas, so what they record has to live in statics. Statics outlast a
// test, which is why Install empties them before hooking the three calls.
struct SEventLog {
  static inline std::vector<u32> sizes;
  static inline std::vector<u8> firstBytes;
  static inline u32 releases = 0;
  static inline std::vector<u32> composed;
  static void Install() {
    sizes.clear();
    firstBytes.clear();
    releases = 0;
    composed.clear();
    test::UseMenuFakes().warEvents.releaseWarEventLists = [] { ++releases; };
    test::UseMenuFakes().warEvents.loadWarEventData = [](const u8* data, u32 size) {
      sizes.push_back(size);
      // Reads the first byte without looking at the size, so a load must hand over at least one
      // byte. That byte tells which reader filled the buffer.
      firstBytes.push_back(data[0]);
      return true;
    };
    test::UseMenuFakes().warEvents.composeWarGoal = [](u32 goal, u32, SMenuGoalText* out) {
      composed.push_back(goal);
      // The goal number goes into the text, so a row's name shows which goal it was composed for.
      std::snprintf(out->name, sizeof out->name, "goal %u", goal);
      std::snprintf(out->description, sizeof out->description, "about %u", goal);
      return true;
    };
  }
};

// Reads answering `size` bytes of `first` for any file or index; records them.
struct SReads {
  static inline std::vector<std::pair<char, u32>> reads;
  static inline u32 size = 100;
  static u32 Archive(u32 id, u8* buffer, u32 capacity) {
    reads.push_back({'a', id});
    // Answers 0 and leaves the buffer alone when the data would not fit, which is how a test
    // provokes a failed read by raising size.
    if (size > capacity) return 0;
    std::memset(buffer, 'a', size);
    return size;
  }
  static u32 Extra(u32 index, u8* buffer, u32 capacity) {
    reads.push_back({'x', index});
    if (size > capacity) return 0;
    std::memset(buffer, 'x', size);
    return size;
  }
};

// Shared world for both pages. Goals are numbered 15 * key + index, so key 4 owns goals 60 to 74
// and key 5 owns 75 to 89.
class WarPagesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone; without this check the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    SEventLog::Install();
    SReads::reads.clear();
    SReads::size = 100;
    // Chapter 2: war 0 (scenario 10, 15 of 15 goals), war 1 not opened,
    // war 2 (scenario 11, 9 of 15), war 3 in state 2 (scenario 12), war 4 a
    // side war (scenario 13, key 6: no goals).
    std::vector<i16> keys(15, 4);
    // A key's number of entries is its war's goal total: fifteen each for keys 4 and 5, none for
    // key 6.
    for (u32 i = 0; i < 15; ++i) keys.push_back(5);
    SetCollectibles(keys);
    PutLibraryWar(0, 2, 10, 4);
    PutLibraryWar(1, 2, 14, 6);
    PutLibraryWar(2, 2, 11, 5);
    PutLibraryWar(3, 2, 12, 5);
    PutLibraryWar(4, 2, 13, 6, 1);
    PutLibraryWar(5, 3, 120, 7);  // an extra-content scenario
    PutLibraryWar(6, 3, 201, 7);
    PutLibraryWar(7, 3, 300, 7);
    SetWarState(0, 4);
    SetWarState(2, 5);
    SetWarState(3, 2);
    SetWarState(4, 4);
    for (u32 w = 5; w < 8; ++w) SetWarState(w, 4);
    OpenChapter(2);
    OpenChapter(3);
    for (u32 i = 0; i < 15; ++i) SetGameFlag(GoalAchievedFlag(15 * 4 + i));
    // Sets 75 to 83, so war 2 stands at 9 of 15 while war 0 has its full fifteen.
    for (u32 i = 0; i < 9; ++i) SetGameFlag(GoalAchievedFlag(15 * 5 + i));
    LoadLibraryData();
  }
  // Swaps in the recording reader before the page is handed out, because SetWar already reads
  // event data. A failed creation comes back as null for the caller to assert on.
  CWarRecordPage* RecordPage() {
    auto* page = Own(static_cast<CWarRecordPage*>(CreateWarRecordPage(&mainHeap)));
    if (page) page->reader = SWarEventReader{&SReads::Archive, &SReads::Extra};
    return page;
  }
};

TEST_F(WarPagesTest, TheWarListListsOpenedWarsAndRefusesUnclearedOnes) {
  auto* page = Own(static_cast<CLibraryWarListPage*>(CreateLibraryWarListPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  // The row counts the chapter's wars including unopened ones. Wars 0, 2, 3 and 4 fill list rows 0
  // to 3, so chapter row 2 becomes list row 1, and SelectedChapterRow maps it back to 2.
  page->SetChapter(2, 2);
  OpenPage(page);
  ASSERT_EQ(page->list->count, 4u) << "war 1 is not opened";
  EXPECT_EQ(page->list->cursor, 1u) << "chapter row 2 is list row 1";
  EXPECT_EQ(page->shownWar, 2);
  EXPECT_EQ(page->list->achieved[0], 15u);
  EXPECT_EQ(page->list->totals[0], 15u);
  EXPECT_EQ(page->list->achieved[1], 9u);
  EXPECT_EQ(page->list->totals[1], 15u);
  EXPECT_EQ(page->list->itemEnabled[2], 0u) << "state 2: listed but refused";
  EXPECT_EQ(page->SelectedChapterRow(), 2u);

  Tap(page, kUiButtonDown);
  // Drops what the cursor move logged, so the next Take holds the answer to decide alone.
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(page->IsOpen());
  Tap(page, kUiButtonUp);
  Tap(page, kDecide);
  EXPECT_EQ(page->closeResult, 1u);
}

TEST_F(WarPagesTest, GoalDigitsShowTheCountsInTheirColours) {
  auto* page = Own(static_cast<CLibraryWarListPage*>(CreateLibraryWarListPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetChapter(2, 0);
  OpenPage(page);
  Run(page, 20);
  const auto quads = Drawn([&] { page->list->Render(7); });
  const SUiSpriteRect& strip = GetSpriteRectRow(kCommonSheetId, kDigitStripSprite);
  std::vector<i32> cells;
  std::vector<u32> colours;
  for (const S_CAPTURED_QUAD& q : quads) {
    if (!ShowsPartOf(q, kDigitStripSprite)) continue;
    // Turns the quad's left texture coordinate back into a cell number: u times the texture width
    // gives texels, less the strip's left edge, divided by a fifteenth of its width. Rounding
    // keeps a result such as 4.9999 from becoming cell 4.
    cells.push_back(static_cast<i32>(std::lround((q.corner[0].u * strip.texWidth - strip.x) / (strip.w / 15.0f))));
    colours.push_back(q.Colour());
  }
  // Rows 0, 1 and 3 are choosable; row 3's scenario counts no goals.
  ASSERT_EQ(cells, (std::vector<i32>{1, 5, 10, 1, 5, 0, 9, 10, 1, 5, 0, 0, 10, 0, 0}));
  // Cell 14 belongs to the row with 0 of 0, which takes the same colour as a full count.
  EXPECT_EQ(colours[0], colours[14]) << "all achieved: colour 191";
  EXPECT_NE(colours[0], colours[5]) << "9 of 15: colour 190";
  EXPECT_EQ(colours[5], colours[9]);
}

TEST_F(WarPagesTest, AChapterWithoutOpenedWarsIsEmptyAndRefusesDecide) {
  OpenChapter(5);
  auto* page = Own(static_cast<CLibraryWarListPage*>(CreateLibraryWarListPage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  page->SetChapter(5, 0);
  OpenPage(page);
  EXPECT_EQ(page->list->count, 0u);
  EXPECT_EQ(page->shownWar, -1);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
}

TEST_F(WarPagesTest, TheRecordListsTheGoalsAndTheirTexts) {
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  page->SetWar(2, 0);
  OpenPage(page);
  EXPECT_EQ(page->goalCount, 15u);
  // War 0 has key 4, and 15 * 4 = 60; row 3 below therefore carries goal 63.
  EXPECT_EQ(page->firstGoal, 60u);
  EXPECT_EQ(page->achieved, 15u);
  EXPECT_EQ(page->cursor->count, 15u);
  EXPECT_STREQ(page->rows[3]->text.name, "goal 63");
  // Comparing the whole list also proves that setting the war and opening the page cost one read
  // together, not two.
  EXPECT_EQ(SReads::reads, (std::vector<std::pair<char, u32>>{{'a', static_cast<u32>(ScenarioIdToFileId(10))}}));
  EXPECT_EQ(SEventLog::sizes, std::vector<u32>{100});
  EXPECT_EQ(page->GetWarRow(), 0u);
  EXPECT_EQ(page->clearedCount, 3u) << "wars 0, 2 and 4";
  EXPECT_STREQ(page->header.label, g_WarTable.GetScenarioName(0));

  // Unrevealed goals draw the placeholder; revealed ones their name.
  Run(page, 20);
  // Revealed and achieved are separate flags: goal 60 is achieved here yet still hidden. The row
  // sees the new flag without a reload.
  EXPECT_FALSE(page->rows[0]->IsRevealed());
  SetGameFlag(GoalRevealedFlag(60));
  EXPECT_TRUE(page->rows[0]->IsRevealed());
}

// The loaded scenario's goal state and kind: an achieved goal of state 1
// and kind 6 shows the badge (sprite 56 of the HUD sheet 17220); revealed
// goals show their status icon (52 for state 1), unrevealed ones none.
TEST_F(WarPagesTest, AnAchievedGoalOfStateOneAndKindSixShowsTheBadge) {
  constexpr u32 kHudSheet = 17220, kBadge = 56, kDone = 52, kOpen = 53;
  LoadGroup(2, kHudSheet, 60);
  // State 1 covers goals 60 and 61, kind 6 covers 60 and 62. Row 0 thus meets both conditions, row
  // 1 just the state and row 2 just the kind.
  test::UseMenuFakes().warEvents.warGoalState = [](u32 goal) { return goal <= 61 ? 1u : 0u; };
  test::UseMenuFakes().warEvents.warGoalKind = [](u32 goal) { return goal == 60 || goal == 62 ? 6u : 2u; };
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  page->SetWar(2, 0);
  OpenPage(page);
  Run(page, 20);
  SetGameFlag(GoalRevealedFlag(60));
  SetGameFlag(GoalRevealedFlag(62));
  struct Case {
    u32 row;
    size_t badges;
    u32 status;  // 0: none
  } cases[] = {
      {0, 2, kDone},  // revealed, achieved, state 1, kind 6: the badge and again at the pulse
      {1, 0, 0},      // kind 2: no badge; unrevealed: no status icon
      {2, 0, kOpen},  // state 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const auto quads = Drawn([&] { page->rows[c.row]->Render(7); });
    EXPECT_EQ(talv::testing::SpritesOf(quads, kBadge, kHudSheet).size(), c.badges);
    // A status of 0 matches neither icon, so both counts must then be zero.
    EXPECT_EQ(talv::testing::SpritesOf(quads, kDone, kHudSheet).size(), c.status == kDone ? 1u : 0u);
    EXPECT_EQ(talv::testing::SpritesOf(quads, kOpen, kHudSheet).size(), c.status == kOpen ? 1u : 0u);
  }
}

TEST_F(WarPagesTest, MoreThanSevenGoalsScrollAndTheWindowFollows) {
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  page->SetWar(2, 2);
  OpenPage(page);
  Run(page, 20);
  EXPECT_EQ(page->goalCount, 15u);
  for (int i = 0; i < 8; ++i) Tap(page, kUiButtonDown);
  EXPECT_EQ(page->cursor->cursor, 8u);
  // Seven rows fit, so with the cursor on row 8 the window starts at 8 - 6 = 2. Row 8 sits in the
  // last slot, six steps of 60 below 270, at 630.
  EXPECT_EQ(page->firstVisible, 2);
  EXPECT_EQ(page->rows[8]->position[1], 270.0f + 60 * 6);
  EXPECT_TRUE(page->cursor->count > library::kVisibleGoals) << "the scroll bar is drawn";
}

TEST_F(WarPagesTest, FlippingTheHeaderReloadsAndResetsTheCursor) {
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  page->SetWar(2, 0);
  OpenPage(page);
  Run(page, 20);
  // Moves off row 0 first; otherwise the reset after the flip could not be seen.
  Tap(page, kUiButtonDown);
  EXPECT_EQ(page->cursor->cursor, 1u);
  Tap(page, kUiButtonPageForward);
  // The flip steps through cleared wars, so it goes from war 0 past the unopened war 1 to war 2.
  // GetWarRow still answers the chapter row, 2, not the position among cleared wars, 1.
  EXPECT_EQ(page->war, 2u);
  EXPECT_EQ(page->cursor->cursor, 0u);
  EXPECT_EQ(page->goalCount, 15u);
  EXPECT_EQ(page->achieved, 9u);
  EXPECT_EQ(page->GetWarRow(), 2u);
  EXPECT_EQ(SEventLog::sizes.size(), 2u);
}

TEST_F(WarPagesTest, ExtraContentScenariosReadByEventIndex) {
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  page->SetWar(3, 5);
  page->SetWar(3, 6);
  // Scenario 120 becomes index 20 and 201 becomes 151. The differences are 100 and 50, so one
  // fixed offset cannot serve both.
  EXPECT_EQ(SReads::reads, (std::vector<std::pair<char, u32>>{{'x', 20}, {'x', 151}}));
  EXPECT_EQ(SEventLog::firstBytes, (std::vector<u8>{'x', 'x'}));
  SReads::reads.clear();
  page->SetWar(3, 7);
  // Scenario 300 may go unread or go to the archive; what must not come first is an extra-content
  // read.
  EXPECT_TRUE(SReads::reads.empty() || SReads::reads[0].first == 'a');
}

TEST_F(WarPagesTest, AFailedReadHandsNothingOverAndRowsKeepThePlaceholder) {
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  SReads::size = library::kEventDataBytes + 1;  // the reader refuses what does not fit
  // With no composer the rows get no text, so the name checked below stays empty.
  test::UseMenuFakes().warEvents.composeWarGoal = nullptr;
  page->SetWar(2, 0);
  EXPECT_EQ(page->lastLoadOk, 0u);
  EXPECT_TRUE(SEventLog::sizes.empty());
  // The old lists are released even though the read fails, so no earlier scenario's events linger
  // behind the new war.
  EXPECT_GE(SEventLog::releases, 1u);
  EXPECT_STREQ(page->rows[0]->text.name, "");
}

TEST_F(WarPagesTest, AtMostFifteenGoalRows) {
  // Twenty entries for one key exceed the fifteen numbers it owns: a sixteenth goal would be 15 *
  // 8 + 15 = 135, the first number of key 9.
  std::vector<i16> keys(20, 8);
  SetCollectibles(keys);
  PutLibraryWar(8, 4, 15, 8);
  SetWarState(8, 4);
  // Loads again because the tables changed after SetUp had loaded them.
  LoadLibraryData();
  CWarRecordPage* page = RecordPage();
  ASSERT_NE(page, nullptr);
  page->SetWar(4, 8);
  EXPECT_EQ(page->goalCount, 15u);
  EXPECT_EQ(page->cursor->count, 15u);
}

}  // namespace
}  // namespace talv::testing
