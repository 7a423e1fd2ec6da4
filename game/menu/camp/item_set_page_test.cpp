// The battle item sets page as a sequence under scripted pads: the top
// menu, choosing the set to take, editing a set place by place, the roster
// and battle-copy writes, the greyed copies past the stock, and the
// captions and title icons of each mode.
#include <algorithm>
#include <vector>

#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/menu/camp/item_set_page.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/ui/lists/camp_panels_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace item_set_page_test {

// Collects the arguments of the two battle-copy writers in call order. The tests compare whole
// vectors, so an extra write fails a test just as a missing one does.
struct SCopy {
  std::vector<std::tuple<u32, u32, u32>> places;
  std::vector<u32> chosen;
};
// Stands at namespace scope because the writer lambdas in SetUp capture nothing. SetUp assigns a
// fresh one, so a test does not see the writes of the one before.
SCopy s_copy;

class ItemSetPageTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A failed ASSERT in the base returns from the base's SetUp alone, so the failure has to be
    // asked for here before its parts are used.
    if (HasFatalFailure()) return;
    g_GameFlags.Reset();
    // An all-zero table of kRandomSetOffset bytes is enough for Load. It has to be in the file
    // source before Load runs.
    std::vector<u8> items(CItemTable::kRandomSetOffset, 0);
    files.Set(7485, items);
    ASSERT_TRUE(g_ItemTable.Load());
    for (auto& set : g_RosterData.m_battleItemSets) std::fill(std::begin(set), std::end(set), kBattleItemEmpty);
    // Set 1 and not 0: the editor's chosenSet starts as 0, so a 1 found there later must have come
    // from the roster.
    g_RosterData.m_battleItemSet = 1;
    s_copy = SCopy{};
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.writeBattleItemSetCopy = [](u32 set, u32 place, u32 id) {
      s_copy.places.push_back({set, place, id});
    };
    test::UseMenuFakes().playerSlots.writeChosenItemSetCopy = [](u32 set) { s_copy.chosen.push_back(set); };
  }
  // The page goes first, through the heap Open made it from, while the services and item table it
  // ran with still stand. The base's parts go last.
  void ReleaseParts() override {
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    g_MenuServices = {};
    g_ItemTable.Unload();
    g_GameFlags.Reset();
    CampPanelTest::ReleaseParts();
  }
  // Has to be called before Open, because the page's Setup fills the list from these flags.
  void Obtain(std::vector<u32> ids) {
    for (u32 id : ids) SetGameFlag(eFLAG_CATEGORY1 + id);
  }
  // Makes the page on the first call and keeps it for later ones. The opening runs with a released
  // pad and its sounds are taken away, so the next Take returns just what the test itself caused.
  void Open() {
    if (!page) page = CreateItemSetPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    page->OpenWithParam(0);
    page->Setup(0);
    input.Release();
    Settle();
    (void)sound.Take();
  }
  void Settle() {
    for (u32 i = 0; i < 12; ++i) (void)page->Step(1);
  }
  // Holds the bits for exactly one step and returns that step's result. The release afterwards
  // keeps a following idle step from seeing the press again.
  u32 Press(u32 bits) {
    input.Press(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  // Sends the bits as auto-repeat instead of a fresh press; the cursors treat the two differently
  // at their ends.
  u32 Repeat(u32 bits) {
    input.Repeat(0, bits);
    const u32 result = page->Step(1);
    input.Release();
    return result;
  }
  void ExpectCaption(u32 caption, i32 icon) {
    (void)page->Step(1);
    EXPECT_EQ(page->captionMessage, caption);
    EXPECT_EQ(page->iconGroup, icon);
  }
  CItemSetEditor& Editor() { return *page->editor; }

  CItemSetPage* page = nullptr;
};

// Raises the allocator's budget from 0 until the factory succeeds. Each failure on the way has to
// bring the heap back to its earlier block count, so a half-built page must give back the parts it
// already had.
TEST_F(ItemSetPageTest, APageWhosePartsCannotAllBeMadeIsNotMade) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  for (; budget < 32; ++budget) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CItemSetPage* made = CreateItemSetPage(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "budget " << budget;
  }
  // Reaching 32 would mean that the factory never succeeded and the loop had tried failures alone.
  EXPECT_LT(budget, 32);
}

TEST_F(ItemSetPageTest, ChoosingTheSetToTakeMovesTheTagAndWritesRosterAndCopy) {
  Open();
  EXPECT_EQ(page->mode, CItemSetPage::kModeTop);
  // -1 means that no row has the cursor while the top menu has the input.
  EXPECT_EQ(Editor().rowCursor, -1);
  EXPECT_EQ(Editor().chosenSet, 1u);
  EXPECT_EQ(Editor().rows[1].taken, 1u);
  ExpectCaption(CItemSetPage::kCaptionTop, CItemSetPage::kIconTop);

  (void)Press(kUiButtonDecide);  // entry 0
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  Settle();  // the editor slides in
  EXPECT_EQ(page->mode, CItemSetPage::kModeChoose);
  EXPECT_EQ(Editor().rowCursor, 0);
  EXPECT_EQ(g_RosterData.m_battleItemSet, 1) << "the press that chose the mode chose no set";
  ExpectCaption(CItemSetPage::kCaptionChoose, CItemSetPage::kIconChoose);
  // 252 is the left edge of kEditorFront; beside the top menu the editor stands at 996, from
  // kEditorAside.
  EXPECT_EQ(Editor().rect[0], 252.0f);

  // A press wraps at the ends, a repeat stops there.
  (void)Press(kUiButtonUp);
  EXPECT_EQ(Editor().rowCursor, 3);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  (void)Repeat(kUiButtonDown);
  EXPECT_EQ(Editor().rowCursor, 3);
  EXPECT_TRUE(sound.Take().empty());
  (void)Press(kUiButtonDown);
  EXPECT_EQ(Editor().rowCursor, 0);
  (void)Repeat(kUiButtonUp);
  EXPECT_EQ(Editor().rowCursor, 0);
  (void)Repeat(kUiButtonDown);
  (void)Repeat(kUiButtonDown);
  // Away from the ends a repeat moves one row at a time: 0 to 1 to 2.
  EXPECT_EQ(Editor().rowCursor, 2);
  (void)sound.Take();

  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(g_RosterData.m_battleItemSet, 2);
  // A single write in the whole test so far, so moving the row cursor must not write anything.
  EXPECT_EQ(s_copy.chosen, std::vector<u32>{2});
  EXPECT_EQ(Editor().rows[1].taken, 0u);
  EXPECT_EQ(Editor().rows[2].taken, 1u);

  (void)Press(kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->mode, CItemSetPage::kModeTop);
  EXPECT_EQ(Editor().rowCursor, -1);
  ExpectCaption(CItemSetPage::kCaptionTop, CItemSetPage::kIconTop);
  (void)Press(kUiButtonCancel);
  // Closing is animated: steps return 0 until it ends, and the first other result is the page's
  // own. The bound of 20 keeps a page that does not close from hanging the test.
  u32 result = 0;
  for (u32 i = 0; i < 20 && !result; ++i) result = page->Step(1);
  EXPECT_EQ(result, 2u);
}

TEST_F(ItemSetPageTest, EditingASetGoesSetPlaceItemAndWritesThePlace) {
  Obtain({4, 9, 30});
  g_RosterData.m_category1Stock[9] = 2;
  Open();
  (void)Press(kUiButtonDown);  // the top menu's second entry
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  Settle();
  EXPECT_EQ(page->mode, CItemSetPage::kModeEdit);
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseSet);
  ExpectCaption(CItemSetPage::kCaptionEdit, CItemSetPage::kIconEdit);
  // The entries stand in id order, so entry 0 is item 4, entry 1 item 9 and entry 2 item 30. The
  // steps below count on this.
  EXPECT_EQ(page->list->count, 3u);

  (void)Press(kUiButtonDown);  // set 1
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseSlot);
  EXPECT_EQ(Editor().rows[1].rowMode, CItemSetRow::kSlotPulsing);
  // Row 1 normally stands at 438 (282 + 156) and goes to the 234 of kEditedRow. This is read
  // before Settle, so the row must move in the same step as the press.
  EXPECT_EQ(Editor().rows[1].rect[1], 234.0f) << "the edited row moves up";
  Settle();
  EXPECT_TRUE(Editor().rows[0].IsHidden());
  EXPECT_TRUE(Editor().rows[3].IsHidden());
  EXPECT_EQ(page->captionMessage, CItemSetPage::kCaptionSlot);

  (void)Press(kUiButtonLeft);  // wraps to place 3
  EXPECT_EQ(Editor().slotCursor, 3u);
  EXPECT_EQ(Editor().rows[1].slotCursor, 3u);
  (void)Repeat(kUiButtonRight);
  EXPECT_EQ(Editor().slotCursor, 3u) << "a repeat stops at the end";
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseItem);
  EXPECT_EQ(Editor().rows[1].rowMode, CItemSetRow::kSlotStill);
  EXPECT_EQ(page->list->active, 1u);
  (void)page->Step(1);
  EXPECT_EQ(page->captionMessage, CItemSetPage::kCaptionItem);
  // Box 1 follows the list cursor, which starts on entry 0, while box 0 belongs to the place being
  // edited.
  EXPECT_EQ(Editor().boxes[1].item, 4);

  (void)Press(kUiButtonDown);  // list entry 1: item 9
  EXPECT_EQ(Editor().boxes[1].item, 9);
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  // One decision has to reach three holders: the roster, the row's own ids and the battle copy.
  EXPECT_EQ(g_RosterData.m_battleItemSets[1][3], 9);
  EXPECT_EQ(Editor().rows[1].ids[3], 9u);
  EXPECT_EQ(s_copy.places, (std::vector<std::tuple<u32, u32, u32>>{{1, 3, 9}}));
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseSlot);
  EXPECT_EQ(page->list->active, 0u);
  (void)page->Step(1);
  EXPECT_EQ(Editor().boxes[0].item, 9) << "box 0 shows the place's item";

  // Cancel from the item choice, then from the place choice: the row goes
  // back, the others open again and the preview shows the set.
  (void)Press(kUiButtonDecide);
  (void)sound.Take();
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel}) << "one sound";
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseSlot);
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseSet);
  EXPECT_EQ(page->mode, CItemSetPage::kModeEdit) << "still editing";
  EXPECT_EQ(Editor().rows[1].rect[1], 282.0f + 156.0f);
  EXPECT_EQ(Editor().rows[1].rowMode, 0u);
  Settle();
  for (const CItemSetRow& row : Editor().rows) EXPECT_TRUE(row.IsOpen());
  EXPECT_EQ(Editor().preview.ids[3], 9);
  // An empty place is 56 in the roster but -1 in the preview, which is cleared to -1 and takes
  // over just the places that hold an item.
  EXPECT_EQ(Editor().preview.ids[0], -1);
  // The list cursor stood on entry 1 after item 9 was taken, so leaving the set has to bring it
  // back to the start.
  EXPECT_EQ(page->list->cursor, 0u);
  (void)Press(kUiButtonCancel);
  EXPECT_EQ(page->mode, CItemSetPage::kModeTop);
}

// No flag is set here, so the list has no entries and Selected gives -1. Deciding must then
// neither write a place nor leave the item choice.
TEST_F(ItemSetPageTest, WithAnEmptyListTheItemChoiceDoesNothing) {
  Open();
  (void)Press(kUiButtonDown);
  (void)Press(kUiButtonDecide);
  Settle();
  (void)Press(kUiButtonDecide);
  (void)Press(kUiButtonDecide);
  // An ASSERT, because the checks below would also pass for a press that was ignored in some other
  // state.
  ASSERT_EQ(Editor().subState, CItemSetEditor::kChooseItem);
  (void)sound.Take();
  (void)Press(kUiButtonDecide);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(Editor().subState, CItemSetEditor::kChooseItem);
  EXPECT_TRUE(s_copy.places.empty());
  EXPECT_EQ(g_RosterData.m_battleItemSets[0][0], kBattleItemEmpty);
}

TEST_F(ItemSetPageTest, CopiesPastTheStockDrawGrey) {
  constexpr u32 kItem = 12;
  g_RosterData.m_category1Stock[kItem] = 1;
  const u8 set[4] = {kItem, kItem, 70, kItem};
  // Places 0, 1 and 3 hold item 12 with a stock of 1: the first copy is covered and the other two
  // are past the stock. The 70 lies past the 56 items and has to count as an empty place.
  std::copy(std::begin(set), std::end(set), g_RosterData.m_battleItemSets[0]);
  const SUiSpriteRecord* icon = LoadPicture(item_sets::kFirstIcon + kItem);
  ASSERT_NE(icon, nullptr);
  Open();
  (void)Press(kUiButtonDecide);
  Settle();
  // The row and the preview draw the same set by separate code, so both go through the same
  // checks. std::function gives the two lambdas one type for the list.
  for (auto draw : {std::function<void()>([&] { Editor().rows[0].Render(7); }),
                    std::function<void()>([&] { Editor().preview.Render(7); })}) {
    const auto quads = FindPicture(Draw(draw), icon);
    ASSERT_EQ(quads.size(), 3u) << "the place holding 70 is empty";
    EXPECT_NE(quads[0].quad.Colour(), quads[1].quad.Colour());
    EXPECT_EQ(quads[1].quad.Colour(), quads[2].quad.Colour()) << "two grey copies";
  }
  // The stock changes while the page is open and the row's ids are not set again, so the row has
  // to look up the stock when it draws.
  g_RosterData.m_category1Stock[kItem] = 3;
  const auto quads = FindPicture(Draw([&] { Editor().rows[0].Render(7); }), icon);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0].quad.Colour(), quads[2].quad.Colour()) << "none grey with stock for all";
}

}  // namespace item_set_page_test
