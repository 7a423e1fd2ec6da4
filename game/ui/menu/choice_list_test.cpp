// The choice list's framed layout under a scripted pad, its entry limits
// and a failed scroll bar; the player banner's portraits.
#include "game/ui/menu/choice_list.h"

#include <string>
#include <vector>

#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/ui_test_support.h"

namespace {

// Fixture for the tests that need logic only. A test makes its list from the fixture's heap and
// leaves it in the list member, which TearDown gives back.
class ChoiceListTest : public talv::testing::UiLogicTest {
 protected:
  void TearDown() override {
    // Goes before the base teardown, because the list was made from the fixture's heap.
    CMenuObject::Destroy(&heap, list);
    UiLogicTest::TearDown();
  }
  void MakeFramed(u32 entries) {
    list = CMenuChoiceList::Create(&heap);
    ASSERT_NE(list, nullptr);
    list->SetFramedLayout();
    // valueB is 100 above valueA, so a test that reads the wrong array or the wrong entry gets a
    // different number.
    for (u32 i = 0; i < entries; ++i) ASSERT_TRUE(list->AddEntry(("Entry " + std::to_string(i)).c_str(), i, 100 + i));
    list->SetUpScrollBar();
    list->SetRangeAndOpen(0, entries, CMenuChoiceList::kFramedRows, 0, 0);
    // Opening takes several steps of one frame unit; the bound of 12 turns a list that fails to
    // open into a failed assertion instead of an endless loop.
    for (int i = 0; i < 12 && !list->IsOpen(); ++i) list->Step(1.0f);
    ASSERT_TRUE(list->IsOpen());
  }
  // One press lasts exactly one step. Releasing afterwards makes the next call a fresh press
  // again, so a loop of calls moves one row each.
  u32 Press(u32 bits) {
    input.Press(0, bits);
    const u32 result = list->Step(1.0f);
    input.Release();
    return result;
  }

  CMenuChoiceList* list = nullptr;
};

TEST_F(ChoiceListTest, FramedListScrollsAndPages) {
  MakeFramed(20);
  EXPECT_EQ(list->pageSize, 8u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Press(kUiButtonDown), 3u);
  EXPECT_EQ(list->cursor, 7u);
  EXPECT_EQ(list->firstRow, 0u);
  // Cursor 8 lies past rows 0 to 7, so the first row becomes 8 - 8 + 1 = 1.
  EXPECT_EQ(Press(kUiButtonDown), 3u);  // off the last row: one row down
  EXPECT_EQ(list->cursor, 8u);
  EXPECT_EQ(list->firstRow, 1u);
  EXPECT_EQ(list->Step(1.0f), 0u);  // no move, no result
  // The page shows rows 1 to 8. Paging adds 7 to the cursor, so the old last row 8 becomes the new
  // first row and 15 the last.
  EXPECT_EQ(Press(kUiButtonRight), 3u);  // from the page's last row: a page on
  EXPECT_EQ(list->cursor, 15u);
  EXPECT_EQ(list->firstRow, 8u);
  // From 15 a further 7 would pass the end at 19, so the cursor stops there and the first row is
  // 20 - 8 = 12.
  EXPECT_EQ(Press(kUiButtonRight), 3u);  // less than a page left: the end
  EXPECT_EQ(list->cursor, 19u);
  EXPECT_EQ(list->firstRow, 12u);
  EXPECT_EQ(Press(kUiButtonLeft), 3u);  // the page's first row
  EXPECT_EQ(list->cursor, 12u);
  EXPECT_EQ(list->valueB[list->cursor], 100 + list->cursor);
}

TEST_F(ChoiceListTest, OtherLayoutsLeaveTheTransitionsToTheOwner) {
  list = CMenuChoiceList::Create(&heap);
  ASSERT_NE(list, nullptr);
  for (u32 layout : {CMenuChoiceList::kLayoutColumn, CMenuChoiceList::kLayoutRow}) {
    list->layout = layout;
    list->Open();
    // Twenty steps are more than the 12 within which MakeFramed expects a framed list to open, so
    // a list that is still opening is waiting for its owner, not for time.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(list->Step(1.0f), 0u);
    EXPECT_TRUE(list->IsOpening()) << layout;
  }
}

TEST_F(ChoiceListTest, EntryLimitsAndTheCursorAnchor) {
  list = CMenuChoiceList::Create(&heap);
  ASSERT_NE(list, nullptr);
  const std::string longText(100, 'a');
  ASSERT_TRUE(list->AddEntry(longText.c_str(), 1, 2));
  // 63 characters and the terminator fill the 64 bytes of an entry.
  EXPECT_EQ(std::string(list->entries[0]).size(), 63u);
  // Starts at 1 because the long text already holds entry 0.
  for (u32 i = 1; i < CMenuChoiceList::kMaxEntries; ++i) ASSERT_TRUE(list->AddEntry("x", i, i));
  EXPECT_FALSE(list->AddEntry("one more", 0, 0));
  EXPECT_EQ(list->count, CMenuChoiceList::kMaxEntries);
  EXPECT_EQ(list->pageSize, CMenuChoiceList::kMaxEntries);  // layout 0: every entry shows

  list->origin[0] = 100;
  list->origin[1] = 200;
  list->cursor = 2;
  f32 at[4] = {};
  EXPECT_EQ(list->GetCursorAnchor(at), 2);
  // Origin 100 plus the default width of 180.
  EXPECT_EQ(at[0], 280.0f);
  // The middle of the third row: two and a half rows of 48, the origin at 200 and the two gaps of
  // 3 above it, which makes 326.
  EXPECT_EQ(at[1], 2.5f * 48 + 200 + 2 * 3);
  list->upward = 1;
  const f32 before[4] = {at[0], at[1], at[2], at[3]};
  list->GetCursorAnchor(at);
  EXPECT_EQ(at[0], before[0]);
  EXPECT_EQ(at[1], before[1]);
}

TEST_F(ChoiceListTest, NoListWithoutItsScrollBar) {
  talv::testing::CWatchedHeap watched(&heap);
  // Picks out the scroll bar's allocation by its size, so that the failure comes from Init and not
  // from allocating the list.
  watched.refusedSize = sizeof(CMenuScrollBar);
  EXPECT_EQ(CMenuChoiceList::Create(&watched), nullptr);
}

// ---- drawing -------------------------------------------------------------------------------------------

class ChoiceListDrawTest : public talv::testing::UiPartsTest {};

TEST_F(ChoiceListDrawTest, TheScrollBarShowsFromNineEntries) {
  // Eight entries just fill the framed rows; nine is the first count that needs scrolling.
  for (u32 entries : {8u, 9u}) {
    CMenuChoiceList* list = CMenuChoiceList::Create(&mainHeap);
    ASSERT_NE(list, nullptr);
    list->SetFramedLayout();
    for (u32 i = 0; i < entries; ++i) list->AddEntry("E", i, i);
    list->SetUpScrollBar();
    list->SetRangeAndOpen(0, entries, 8, 0, 0);
    list->Show();
    // Shown by hand for both counts, so that with eight entries it is the list that leaves the bar
    // out, not the bar's own hidden state.
    list->scrollBar->Show();
    NewFrame();
    const size_t all = Capture([&] { list->Draw(talv::testing::kPartsLayer); }).size();
    NewFrame();
    const size_t bar = Capture([&] { list->scrollBar->Draw(talv::testing::kPartsLayer); }).size();
    NewFrame();
    CMenuScrollBar* kept = list->scrollBar;
    // Drawing without the pointer gives the count for the rows and frame alone. The pointer goes
    // back before Destroy, so that the list still has its bar to release.
    list->scrollBar = nullptr;
    const size_t without = Capture([&] { list->Draw(talv::testing::kPartsLayer); }).size();
    list->scrollBar = kept;
    EXPECT_EQ(all - without, entries >= 9 ? bar : 0u) << entries;
    CMenuObject::Destroy(&mainHeap, list);
  }
}

TEST_F(ChoiceListDrawTest, TheBannerLeavesOutMissingPlayers) {
  CPlayerBanner banner;
  ASSERT_TRUE(banner.Init(&mainHeap));
  EXPECT_EQ(banner.rect[2], 560.0f);
  banner.Show();
  const SUiSpriteRecord* portrait = GetCommonSprite(1);
  ASSERT_NE(portrait, nullptr);
  battle.portrait = portrait;
  battle.persons[0] = 12;
  battle.persons[1] = 70;
  banner.showSecondPlayer = 1;
  NewFrame();
  const size_t one = Capture([&] { banner.Draw(talv::testing::kPartsLayer); }).size();
  // Only person 12 is asked for, although the second player is switched on: person 70 gets no
  // portrait.
  EXPECT_EQ(battle.portraitAsks, (std::vector<std::pair<u32, u32>>{{12, 0}}));
  battle.persons[1] = 30;
  NewFrame();
  const size_t two = Capture([&] { banner.Draw(talv::testing::kPartsLayer); }).size();
  // The second portrait adds exactly one captured item; frame and text stay the same.
  EXPECT_EQ(two, one + 1);
  banner.showSecondPlayer = 0;
  NewFrame();
  EXPECT_EQ(Capture([&] { banner.Draw(talv::testing::kPartsLayer); }).size(), one);
}

}  // namespace
