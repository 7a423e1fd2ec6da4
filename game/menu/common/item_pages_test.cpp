// The material list page and the item choice page: which rows each list
// kind and mode holds, the empty list, the detail key, the button swap, the
// presets' panels; item 102's count and decide, the give list's badges, the
// count selection and its prompt.
#include <string>
#include <vector>

#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/menu/common/item_choice_page.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/item_list_page.h"
#include "game/menu/common/point_counter_part.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_test_support.h"
#include "game/ui/parts/caption_bar.h"

namespace item_pages_test {

using talv::testing::PrintedGlyphs;

constexpr u32 kSeDetail = 5;

// Default equality compares all three fields, so a whole list can be checked against a literal,
// order included.
struct S_ROW {
  u32 item;
  i32 count;
  u32 badge;
  bool operator==(const S_ROW&) const = default;
};

// Stops at list.count; records past it do not belong to the current fill.
std::vector<S_ROW> Rows(const CItemList& list) {
  std::vector<S_ROW> rows;
  for (u32 i = 0; i < list.count; ++i) rows.push_back({list.rows[i].itemId, list.rows[i].count, list.rows[i].badge});
  return rows;
}

// File-level state because the fakes below are lambdas without captures. They read it at call
// time, so a test can change a value after the services are installed.
u16 g_snapshot[kMaterialCount] = {};
// What the snapshot fake returns: false means no count was kept, and the obtained list is then
// empty whatever the stock says.
bool g_hasSnapshot = false;
// 70 stands for no event chara in these tests; 4 is used where the use counter of a real one
// matters.
u32 g_eventChara = 70;
// Mask of the button that decides. The pages take the other one of 4 and 8 as cancel.
u32 g_decide = 4;

// Tests write file bytes and load the data, make a page, call one of its presets, and only then
// open it. Settle runs an opening or closing to its end, Press gives one key for one step, and
// Answer replies to the prompt. Pages are made on demand and kept in the fixture, so a loop can
// open the same page again.
class ItemPagesTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    if (HasFatalFailure()) return;
    // The one menu text with content is the prompt's format, filled with the count and the item's
    // name.
    menuText = [](u32 list, u32 entry) {
      if (list == 5 && entry == 85) return std::string("Give %d %s?");
      return std::string();
    };
    mainText = [](u32 list, u32 entry) {
      if (list == 17) return "N" + std::to_string(entry);
      return std::string();
    };
    // These globals outlive a fixture, so each test puts them back before it starts.
    std::fill(std::begin(g_snapshot), std::end(g_snapshot), u16{0});
    g_hasSnapshot = false;
    g_eventChara = 70;
    g_decide = 4;
    InstallServices();
    // The choice page's captions are checked through g_pCaptionBar, which must exist before a page
    // opens.
    ASSERT_TRUE(CCaptionBar::Create(&mainHeap));
  }
  void InstallServices() {
    test::UseMenuFakes().battle.materialSnapshot = [](u16(&out)[130]) {
      // Copies the whole of g_snapshot, so kMaterialCount must not exceed the 130 entries of the
      // output array.
      std::copy(std::begin(g_snapshot), std::end(g_snapshot), out);
      return g_hasSnapshot;
    };
    // Fixed values that differ from the roster's points in the tests, so a panel fed from the
    // wrong source shows up.
    test::UseMenuFakes().battle.battlePointsGained = [] { return 7u; };
    test::UseMenuFakes().battle.battleRewardCounter = [] { return 1234u; };
    test::UseMenuFakes().field.fieldEventChara = [] { return g_eventChara; };
    test::UseMenuFakes().shell.decideButtonMask = [] { return g_decide; };
  }
  void ReleaseMenuObjects() override {
    // A test makes at most one of the two pages, so at least one pointer is null here. The pages
    // go before the caption bar, and the pointers are cleared so that no destroyed page is kept.
    CMenuObject::Destroy(&mainHeap, listPage);
    listPage = nullptr;
    CMenuObject::Destroy(&mainHeap, choice);
    choice = nullptr;
    CCaptionBar::Destroy(&mainHeap);
  }

  CItemListPage* MakeListPage() {
    // Creates the page on the first call and returns the same one later. The factory returns the
    // base window type, hence the cast.
    if (!listPage) listPage = static_cast<CItemListPage*>(CreateItemListPage(&mainHeap));
    return listPage;
  }
  void OpenListPage() {
    // A preset must have been called before this, since opening fills the list from the kind the
    // preset chose.
    listPage->OpenWithParam(0);
    Settle(listPage);
  }
  void OpenChoice() {
    choice->OpenWithParam(0);
    Settle(choice);
  }
  void Settle(CMenuWindow* page) {
    // Releases the pad first so that no held key acts during the 12 steps, then discards the
    // sounds. It serves equally to finish a closing.
    input.Release();
    for (u32 i = 0; i < 12; ++i) (void)page->Step(1);
    (void)sound.Take();
  }
  u32 Press(CMenuWindow* page, u32 bits) {
    // The key is held for exactly one step, and the result belongs to that step. Sounds are left
    // for the test to take.
    input.Press(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  // The prompt answered with the pad: left picks "yes", then decide.
  void Answer(CMenuWindow* page, bool yes) {
    ASSERT_TRUE(page->GetPromptBox()->IsActive());
    // Gives the prompt time to finish opening before the first key reaches it.
    for (int i = 0; i < 20; ++i) (void)page->Step(1);
    // The prompt starts on "no", so "no" needs decide alone and "yes" needs left first.
    if (yes) (void)Press(page, kUiButtonLeft);
    (void)Press(page, kUiButtonDecide);
    // The bound makes a prompt that never closes fail the check after the loop instead of hanging
    // the test.
    for (int i = 0; i < 30 && page->GetPromptBox()->IsActive(); ++i) (void)page->Step(1);
    EXPECT_FALSE(page->GetPromptBox()->IsActive());
    (void)sound.Take();
  }
  CItemChoicePage* MakeChoice() {
    if (!choice) choice = CreateItemChoicePage(&mainHeap);
    return choice;
  }
  void SetItemLimit(u32 limit) {
    // A reference to the stored file, edited in place and grown if it is too short to hold the
    // word. The limit takes effect at the next LoadGameData.
    std::vector<u8>& charas = File(7480);
    const u32 at = CCharaParamTable::kValueWordOffset + 4 * kItemUseLimitWord;
    if (charas.size() < at + 4) charas.resize(at + 4);
    PutField<u32>(charas, at, limit);
  }

  CItemListPage* listPage = nullptr;
  CItemChoicePage* choice = nullptr;
};

// ---- material list page ------------------------------------------------------------------------------

TEST_F(ItemPagesTest, TheOwnedListHoldsOwnedMaterialsOnlyWithBadge3AndHeaderVariant1) {
  LoadGameData();
  g_RosterData.m_materialStock[3] = 5;
  // A stock of 0 must leave no row, while 129, the last material id, must still be included.
  g_RosterData.m_materialStock[4] = 0;
  g_RosterData.m_materialStock[129] = 999;
  g_RosterData.m_category1Stock[0] = 4;  // item 230 is not a material
  ASSERT_NE(MakeListPage(), nullptr);
  listPage->SetupOwnedMaterialList();
  OpenListPage();
  // Rows come in id order, and the badge is 3 whatever the item.
  EXPECT_EQ(Rows(*listPage->list), (std::vector<S_ROW>{{3, 5, 3}, {129, 999, 3}}));
  EXPECT_EQ(listPage->list->headerVariant, 1u);
  EXPECT_EQ(listPage->list->starsAndHeader, 1u);
  EXPECT_EQ(listPage->captionMessage, CItemListPage::kOwnedCaption);
  EXPECT_EQ(listPage->iconGroup, static_cast<i32>(CItemListPage::kOwnedIcon));
  EXPECT_EQ(listPage->iconIndex, -1);
  // Without game flag 14159 no points panel.
  EXPECT_EQ(listPage->pointsShown, 0u);
  EXPECT_TRUE(listPage->points->IsHidden());
  EXPECT_TRUE(listPage->reward->IsHidden());
}

TEST_F(ItemPagesTest, TheObtainedListCountsOnlyWhatRoseSinceTheSnapshot) {
  LoadGameData();
  g_hasSnapshot = true;
  g_RosterData.m_materialStock[1] = 10;
  g_snapshot[1] = 4;  // 6 obtained
  g_RosterData.m_materialStock[2] = 3;
  // 3 - 8 is negative and must be dropped, not wrap round into a large count.
  g_snapshot[2] = 8;  // spent since: not listed
  g_RosterData.m_materialStock[7] = 5;
  g_snapshot[7] = 5;  // unchanged
  // The snapshot for item 9 is still the 0 from SetUp, so its full stock of 999 counts as
  // obtained.
  g_RosterData.m_materialStock[9] = 999;  // from nothing
  ASSERT_NE(MakeListPage(), nullptr);
  listPage->SetupObtainedMaterialList();
  OpenListPage();
  EXPECT_EQ(Rows(*listPage->list), (std::vector<S_ROW>{{1, 6, 3}, {9, 999, 3}}));
  EXPECT_EQ(listPage->list->headerVariant, 0u);
  EXPECT_EQ(listPage->captionMessage, CItemListPage::kObtainedCaption);
  EXPECT_EQ(listPage->iconGroup, static_cast<i32>(CItemListPage::kObtainedIcon));
  // The points gained (7) under the second label, the reward counter.
  EXPECT_EQ(listPage->pointsShown, 1u);
  // Points gained use the fixed label, whereas the roster's points in the owned list use the
  // rolling one.
  EXPECT_EQ(listPage->points->labelSwitch, CPointCounterPart::kFixed);
  EXPECT_EQ(listPage->points->shown, 7u);
  EXPECT_EQ(listPage->points->rect[0], 1302.0f);
  // The rect holds two corners, so index 3 is the bottom edge and not a height.
  EXPECT_EQ(listPage->points->rect[3], 138.0f);
  EXPECT_TRUE(listPage->reward->IsOpen());
  EXPECT_EQ(listPage->reward->value, 1234u);
  EXPECT_EQ(listPage->reward->rect[0], 396.0f);
  EXPECT_EQ(listPage->reward->rect[3], 306.0f);

  // Without a kept count nothing counts as obtained.
  g_hasSnapshot = false;
  // Refills the open page directly; the two rows from before must be gone, so filling has to clear
  // the list first.
  listPage->FillList();
  EXPECT_EQ(listPage->RowCount(), 0u);
}

TEST_F(ItemPagesTest, TheOwnedListShowsTheRostersPointsUnderFlag14159) {
  LoadGameData();
  // Set before the preset and the opening, so the flag is in place whenever the page reads it.
  g_GameFlags.SetFlag(CItemListPage::kPointsFlag, 1);
  g_RosterData.m_points = 55;
  g_RosterData.m_materialStock[0] = 1;
  ASSERT_NE(MakeListPage(), nullptr);
  listPage->SetupOwnedMaterialList();
  OpenListPage();
  EXPECT_EQ(listPage->pointsShown, 1u);
  EXPECT_TRUE(listPage->points->IsOpen());
  EXPECT_EQ(listPage->points->labelSwitch, CPointCounterPart::kRolling);
  // The roster's 55 and not the 7 points gained in battle that the fake would supply.
  EXPECT_EQ(listPage->points->shown, 55u);
}

TEST_F(ItemPagesTest, WithoutRowsOnlyTheCentredEmptyTextShowsAndTheDetailKeyIsSilent) {
  LoadGameData();
  ASSERT_NE(MakeListPage(), nullptr);
  listPage->SetupOwnedMaterialList();
  OpenListPage();
  ASSERT_EQ(listPage->RowCount(), 0u);
  NewFrame();
  const auto quads = Capture([&] { listPage->Render(6); });
  const auto glyphs = PrintedGlyphs();
  ASSERT_FALSE(glyphs.empty());
  // Starts with the edges swapped so that the first glyph sets both of them.
  f32 left = 1920, right = 0;
  for (const auto& g : glyphs) {
    left = std::min(left, g.rect[0]);
    right = std::max(right, g.rect[2]);
    // Each glyph must cross y 540, and the text as a whole must be centred on x 960, the middle of
    // a 1920 by 1080 screen.
    EXPECT_LT(g.rect[1], 540.0f);
    EXPECT_GT(g.rect[3], 540.0f);
  }
  EXPECT_NEAR((left + right) / 2, 960.0f, 4.0f);
  // No list frame: every quad drawn is a glyph.
  EXPECT_EQ(quads.size(), glyphs.size());

  EXPECT_EQ(Press(listPage, CItemListPage::kDetailButton), 0u);
  // Without a row there is no item to show, so the key must not change the state or make a sound.
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(listPage->pageState, CItemListPage::kBrowsing);
  EXPECT_TRUE(listPage->detail->IsHidden());
}

TEST_F(ItemPagesTest, TheDetailKeyOpensThePanelAndSuspendsTheListUntilPressedAgain) {
  LoadGameData();
  g_RosterData.m_materialStock[3] = 5;
  g_RosterData.m_materialStock[8] = 2;
  ASSERT_NE(MakeListPage(), nullptr);
  listPage->SetupOwnedMaterialList();
  OpenListPage();
  (void)Press(listPage, kUiButtonDown);
  // Finishes the cursor move and drops its sound, so that the next Take holds only the detail
  // key's.
  Settle(listPage);
  (void)Press(listPage, CItemListPage::kDetailButton);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDetail});
  EXPECT_EQ(listPage->pageState, CItemListPage::kDetailShown);
  EXPECT_EQ(listPage->list->inputOn, 0u);
  EXPECT_FALSE(listPage->detail->IsHidden());
  // The rows are items 3 and 8, and the cursor was moved to the second.
  EXPECT_EQ(listPage->detail->itemId, 8);
  EXPECT_EQ(listPage->detail->rect[0], 606.0f);
  EXPECT_EQ(listPage->detail->rect[1], 453.0f);
  // The list does not move while the panel shows; cancel closes the panel only.
  (void)Press(listPage, kUiButtonUp);
  EXPECT_EQ(GetActiveSelection(*listPage->list), 1u);
  // The same key closes the page while browsing, so the panel has to take it first; 0 tells the
  // caller that nothing was decided.
  EXPECT_EQ(Press(listPage, kUiButtonCancel), 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(listPage->pageState, CItemListPage::kBrowsing);
  EXPECT_EQ(listPage->list->inputOn, 1u);
  EXPECT_TRUE(listPage->IsOpen());
}

TEST_F(ItemPagesTest, CancelIsTheButtonThatIsNotDecide) {
  LoadGameData();
  g_RosterData.m_materialStock[3] = 5;
  struct S_CASE {
    u32 decide;
    u32 press;
    bool closes;
  };
  // Both masks are tried in both roles: with decide on 4, 8 cancels and 4 does nothing, and with
  // decide on 8 it is the reverse.
  const S_CASE cases[] = {{4, 8, true}, {4, 4, false}, {8, 4, true}, {8, 8, false}};
  for (const S_CASE& c : cases) {
    g_decide = c.decide;
    ASSERT_NE(MakeListPage(), nullptr);
    listPage->SetupOwnedMaterialList();
    // The page is the same object in each case, and after a case that did not close it is opened
    // again while still open.
    OpenListPage();
    (void)Press(listPage, c.press);
    EXPECT_EQ(listPage->IsClosing(), c.closes) << c.decide << " " << c.press;
    EXPECT_EQ(sound.Take(), c.closes ? std::vector<u32>{kSeCancel} : std::vector<u32>{});
    if (c.closes) {
      // 2 is the result of a cancel, as opposed to 1 for a decide.
      EXPECT_EQ(listPage->closeResult, 2u);
      Settle(listPage);
    }
  }
}

TEST_F(ItemPagesTest, TheDecidePresetClosesWithOneOnDecideAndIgnoresCancel) {
  LoadGameData();
  // The snapshot is all zero, so the 5 owned of item 3 count as obtained and the list has a row.
  g_hasSnapshot = true;
  g_RosterData.m_materialStock[3] = 5;
  ASSERT_NE(MakeListPage(), nullptr);
  listPage->SetupObtainedMaterialListWithDecide();
  OpenListPage();
  EXPECT_EQ(listPage->captionMessage, CItemListPage::kObtainedDecideCaption);
  // The fake reports 7 points gained, but this preset shows the reward panel alone.
  EXPECT_TRUE(listPage->points->IsHidden());
  EXPECT_TRUE(listPage->reward->IsOpen());
  (void)Press(listPage, kUiButtonCancel);
  // Cancel is ignored without a sound here, so decide is the way out of this preset.
  EXPECT_TRUE(listPage->IsOpen());
  EXPECT_TRUE(sound.Take().empty());
  (void)Press(listPage, kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(listPage->closeResult, 1u);
}

// ---- item choice page -------------------------------------------------------------------------------

TEST_F(ItemPagesTest, TheUseListStartsWithItem102CountingWhatTheCharaMayStillUse) {
  struct S_CASE {
    u32 limit, used;
    i32 count;
  };
  // In 32-bit signed, clamped at 0.
  const S_CASE cases[] = {{5, 2, 3}, {2, 2, 0}, {2, 5, 0}, {0x7FFFFFFF, 0, 0x7FFFFFFF}, {0, 0x80000000, 0},
                          {1, 0xFFFFFFFF, 2}};
  // Worked through: 2 - 5 = -3 gives 0; a used value of 0xFFFFFFFF reads as -1, so 1 - (-1) = 2; 0
  // - 0x80000000 wraps to the lowest negative number and gives 0.
  for (const S_CASE& c : cases) {
    SetItemLimit(c.limit);
    LoadGameData();
    g_eventChara = 4;
    g_RosterData.m_growth[4].m_counters[kItemUseCounter] = c.used;
    EXPECT_EQ(CItemChoicePage::LimitItemCount(), c.count) << c.limit << " " << c.used;
    // The tables are unloaded so that the next pass's LoadGameData takes in the newly written
    // limit.
    g_CharaParamTable.Unload();
    g_ItemTable.Unload();
    g_PersonTable.Unload();
    g_PersonIndexTable.Unload();
  }
  // Without an event chara nothing counts as used.
  SetItemLimit(3);
  LoadGameData();
  // With no event chara the used part is 0, so the whole limit of 3 remains.
  g_eventChara = 70;
  EXPECT_EQ(CItemChoicePage::LimitItemCount(), 3);

  // Use flag bit 0: ids 1, 9, 17 ... of the fixture; owned ones listed after 102.
  g_RosterData.m_materialStock[1] = 2;
  g_RosterData.m_materialStock[2] = 2;  // flags 2: the second list's
  ASSERT_NE(MakeChoice(), nullptr);
  choice->SetItemChoiceUse();
  OpenChoice();
  // Item 102 leads the list without being in the stock. Its badge is 0 and its count is what may
  // still be used, while owned items carry badge 3.
  EXPECT_EQ(Rows(*choice->list), (std::vector<S_ROW>{{102, 3, 0}, {1, 2, 3}}));
  choice->SetItemChoiceSecond();
  // Changing the preset does not need a reopening here; FillList alone swaps the rows, and item
  // 102 is gone from this list.
  choice->FillList();
  EXPECT_EQ(Rows(*choice->list), (std::vector<S_ROW>{{2, 2, 3}}));
}

TEST_F(ItemPagesTest, DecidingOnItem102ClosesSilentlyAboveZeroAndIsRefusedAtZero) {
  // With no event chara the limit is also the remaining count, so the two passes cover 0 left and
  // 2 left.
  for (u32 limit : {0u, 2u}) {
    SetItemLimit(limit);
    LoadGameData();
    ASSERT_NE(MakeChoice(), nullptr);
    choice->SetItemChoiceUse();
    OpenChoice();
    (void)Press(choice, kUiButtonDecide);
    if (limit == 0) {
      EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
      EXPECT_TRUE(choice->IsOpen());
      Settle(choice);
    } else {
      // No decide sound and no count selection: the page closes on the first press.
      EXPECT_TRUE(sound.Take().empty());
      EXPECT_EQ(choice->closeResult, 1u);
      EXPECT_EQ(choice->GetItemChoiceItem(), 102u);
      EXPECT_EQ(choice->GetItemChoiceBadge(), 0u);
      // One use is reported, not the 2 that remain.
      EXPECT_EQ(choice->GetItemChoiceCount(), 1);
      Settle(choice);
      EXPECT_TRUE(choice->IsHidden());
    }
    // The page and the tables go at the end of each pass, so the next limit is read by a new page
    // from newly loaded data.
    CMenuObject::Destroy(&mainHeap, choice);
    choice = nullptr;
    g_CharaParamTable.Unload();
    g_ItemTable.Unload();
    g_PersonTable.Unload();
    g_PersonIndexTable.Unload();
  }
}

TEST_F(ItemPagesTest, TheGiveListBadgesTheFavouriteItemTheLikedKindAndTheRest) {
  // Chara 0's person record (index record 0): liked kind 2, favourite item 11.
  PutField<u16>(File(kPersonIndexFile), 12, 2);
  PutField<u16>(File(kPersonIndexFile), 14, 11);
  std::vector<u8>& items = File(kItemFile);
  // An item record is 8 bytes with the sell price at byte 2, so item 10's price is at byte 82.
  // Without a price an item is left out of the give list.
  for (u32 id : {10u, 11u, 12u, 240u}) PutField<u16>(items, 8 * id + 2, 50);  // sell price
  items[CItemTable::kMaterialOffset + 4 * 10] = 2;  // kind 2
  // Item 11's kind is 5, not the liked kind 2, so its badge can only come from being the
  // favourite.
  items[CItemTable::kMaterialOffset + 4 * 11] = 5;
  items[CItemTable::kMaterialOffset + 4 * 12] = 7;
  LoadGameData();
  for (u32 id : {10u, 11u, 12u, 13u}) g_RosterData.m_materialStock[id] = 1;  // 13 has no sell price
  // This stock starts at item 230, so index 10 is item 240.
  g_RosterData.m_category1Stock[10] = 3;  // item 240
  ASSERT_NE(MakeChoice(), nullptr);
  choice->SetItemChoiceGive(0);
  OpenChoice();
  // Badge 1 marks the liked kind, 2 the favourite item and 0 the rest. Item 13 is owned but has no
  // price, so it has no row.
  EXPECT_EQ(Rows(*choice->list), (std::vector<S_ROW>{{10, 1, 1}, {11, 1, 2}, {12, 1, 0}, {240, 3, 0}}));
  EXPECT_EQ(g_pCaptionBar->messageId, 149u);
}

TEST_F(ItemPagesTest, CountThenDecideAsksThePromptAndNoReturnsToTheCount) {
  std::vector<u8>& items = File(kItemFile);
  // The price makes item 20 eligible for the give list; its stock of 4 leaves room to raise the
  // count.
  PutField<u16>(items, 8 * 20 + 2, 50);
  LoadGameData();
  g_RosterData.m_materialStock[20] = 4;
  ASSERT_NE(MakeChoice(), nullptr);
  choice->SetItemChoiceGive(0);
  OpenChoice();
  (void)Press(choice, kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  // The first decide opens the count selection instead of closing the page, and the caption
  // changes from 149 to 150.
  EXPECT_EQ(choice->list->listMode, CItemList::kCountSelect);
  EXPECT_EQ(g_pCaptionBar->messageId, 150u);
  (void)Press(choice, kUiButtonUp);
  Settle(choice);
  ASSERT_EQ(choice->list->chosenCount, 2);
  (void)Press(choice, kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(std::string(choice->prompt), "Give 2 N20?");
  // The list's input is off while the prompt is up, so the pad's left and decide reach the prompt
  // and do not change the count.
  EXPECT_EQ(choice->list->inputOn, 0u);
  ASSERT_TRUE(choice->GetPromptBox()->IsActive());

  // "No": back to the count, caption 150.
  g_pCaptionBar->messageId = 303;
  Answer(choice, false);
  EXPECT_EQ(choice->list->listMode, CItemList::kCountSelect);
  EXPECT_EQ(choice->list->inputOn, 1u);
  EXPECT_EQ(g_pCaptionBar->messageId, 150u);
  EXPECT_TRUE(choice->IsOpen());

  // Cancel goes back to the list with caption 149.
  (void)Press(choice, kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // Cancel steps back one stage at a time, from the count to the list, and the page stays open.
  EXPECT_EQ(choice->list->listMode, CItemList::kBrowse);
  EXPECT_EQ(g_pCaptionBar->messageId, 149u);

  // Decide, decide, "yes": closed with 1 and the chosen count.
  (void)Press(choice, kUiButtonDecide);
  (void)Press(choice, kUiButtonDecide);
  Answer(choice, true);
  EXPECT_EQ(choice->closeResult, 1u);
  EXPECT_EQ(choice->GetItemChoiceItem(), 20u);
  // The count is 1 and not the earlier 2, because going back to the list and deciding again starts
  // the count anew.
  EXPECT_EQ(choice->GetItemChoiceCount(), 1);
}

TEST_F(ItemPagesTest, DecideOnAnEmptyChoiceListIsRefused) {
  LoadGameData();
  ASSERT_NE(MakeChoice(), nullptr);
  choice->SetItemChoiceThird();
  OpenChoice();
  // Guards the premise: nothing is owned, so the presses below really act on an empty list.
  ASSERT_EQ(choice->list->count, 0u);
  EXPECT_TRUE(choice->detail->IsHidden());
  (void)Press(choice, kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(choice->IsOpen());
  // With no row the getters give the empty id and badge 0 and do not read a stale record.
  EXPECT_EQ(choice->GetItemChoiceItem(), CItemList::kEmptyItem);
  EXPECT_EQ(choice->GetItemChoiceBadge(), 0u);
  // A refused decide does not count as finishing the page, yet leaving it is still allowed.
  EXPECT_FALSE(choice->IsPageDone());
  EXPECT_TRUE(choice->CanLeavePage());
}

}  // namespace item_pages_test
