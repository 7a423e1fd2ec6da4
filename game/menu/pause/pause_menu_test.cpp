// The battle pause menu's root and top page driven as flow state 18 drives
// them: the top page's entries by lock bits and availability, the one-second
// hold before pop-up 57, the root's walk back on cancel, the preselections,
// the system menu's requests and a failing factory.
#include <algorithm>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/world_state.h"
#include "game/menu/camp/chara_info_page.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/common/item_list_page.h"
#include "game/menu/menu_test_support.h"
#include "game/menu/pause/pause_menu_layout.h"
#include "game/menu/pause/pause_top_page.h"
#include "game/menu/system/glossary_page.h"
#include "game/menu/system/picture_gallery_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/menu/system/tips_page.h"
#include "game/ui/menu/popup_panel.h"
#include "tools/testing/failing_allocator.h"

namespace pause_menu_test {

// A page the test closes with the result it wants.
class CScriptedPage : public CMenuWindow {
 public:
  // Allocates nothing, so OnTerm has nothing to give back; the page stays open until the test
  // itself calls CloseWithResult on it.
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void OnOpen() override { ++opens; }
  u32 opens = 0;
};
// Has the shape of a MenuPageFactory, so its address can stand in a root slot in place of the real
// page's maker.
CMenuWindow* MakeScripted(orgl::IMemoryAllocator* a) { return CreateMenuObject<CScriptedPage>(a); }

class PauseMenuTest : public talv::testing::MenuPartsTest {
 protected:
  // A failed ASSERT in the base SetUp only leaves that function, hence the check before game data
  // is loaded. The four records are globals shared by the tests, so each test starts by clearing
  // flags, lock bits, persons and roster left by the one before.
  void SetUp() override {
    MenuPartsTest::SetUp();
    if (HasFatalFailure()) return;
    LoadGameData();
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    g_WorldStateData = CWorldStateData{};
    g_RosterData = CRosterData{};
  }
  // The root is destroyed together with its pages, and top is a page made apart from any root, so
  // the two never name the same object. Nulling them makes a second call start from empty
  // pointers.
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
    CMenuObject::Destroy(&mainHeap, top);
    top = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_ProgressData.Reset();
    g_GameFlags.Reset();
  }
  // Makes the page on the first call and reuses it afterwards; a test that wants a fresh one
  // destroys top and nulls it first. The 12 steps run the opening and also count towards the input
  // hold, and the sounds they made are dropped so that the next Take sees only the test's own.
  CPauseTopPage* OpenTop(i32 wanted = -1) {
    if (!top) top = static_cast<CPauseTopPage*>(CreatePauseTopPage(&mainHeap));
    if (!top) return nullptr;
    top->Rebuild(wanted);
    top->OpenWithParam(0);
    input.Release();
    for (u32 i = 0; i < 12; ++i) (void)top->Step(1);
    (void)sound.Take();
    return top;
  }
  // The ids in row order, since Rebuild passes the entry id as the value of each row. A locked
  // entry is missing from the list, not blank.
  std::vector<i32> ShownIds() const {
    std::vector<i32> ids;
    for (u32 i = 0; i < top->panel->count; ++i) ids.push_back(top->panel->entries[i].value);
    return ids;
  }
  // The root with every slot but the top page, system menu, submenu and
  // chara info scripted.
  void OpenRoot(i32 start = CPauseMenuLayout::kTop) {
    // A null entry asks the root for its own page. Slots 17 and 18 do not occur in kMakeOrder, so
    // they keep null instead of a scripted maker.
    MenuPageFactory factories[CPauseMenuLayout::kPageCount] = {};
    for (i32 i = 0; i < CPauseMenuLayout::kPageCount; ++i) {
      const bool real = i == CPauseMenuLayout::kTop || i == CPauseMenuLayout::kSystem ||
                        i == CPauseMenuLayout::kPrepare || i == CPauseMenuLayout::kCharaInfo || i == 17 || i == 18;
      factories[i] = real ? nullptr : &MakeScripted;
    }
    root = CreatePauseMenuLayout(&mainHeap, factories);
    ASSERT_NE(root, nullptr);
    // The start page has to be set before Open, which is what goes to it.
    root->SetStartPage(start);
    root->Open(0);
    Settle();
  }
  // One result per step, in order, so a test can count how many frames answered 1 or 2. The sounds
  // are thrown away: a test that checks a sound must take it before calling this.
  std::vector<u32> Settle(u32 steps = 12) {
    std::vector<u32> results;
    for (u32 i = 0; i < steps; ++i) results.push_back(root->Step(1));
    (void)sound.Take();
    return results;
  }
  // The current page closed with `result`; the root's results until it settles.
  std::vector<u32> Finish(u32 result) {
    // Closes the page directly, without pad input, so it works for scripted and real pages alike.
    // The 30 steps leave room for this page to close and the next one to open.
    root->pages[root->currentPage]->CloseWithResult(result);
    return Settle(30);
  }
  CSystemMenuPage& System() { return *static_cast<CSystemMenuPage*>(root->pages[CPauseMenuLayout::kSystem]); }
  CPauseTopPage& Top() { return *static_cast<CPauseTopPage*>(root->pages[CPauseMenuLayout::kTop]); }
  // Decides system entry `id`: the root's results.
  std::vector<u32> DecideSystem(u32 id) {
    // The choice must be in place before the close, because the root looks at it when the page's
    // result 1 arrives.
    System().chosenId = id;
    return Finish(1);
  }

  CPauseTopPage* top = nullptr;
  CPauseMenuLayout* root = nullptr;
};

TEST_F(PauseMenuTest, LockBitsHideEntriesAndUnavailableOnesRefuseDecide) {
  ASSERT_NE(OpenTop(), nullptr);
  EXPECT_EQ(ShownIds(), (std::vector<i32>{0, 1, 2, 3, 4, 5}));
  // A bit's number is 8 times its lock byte plus the bit inside it. These three match the locks of
  // entries 0, 1 and 3 in the page's table, which leaves 2, 4 and 5.
  for (u32 bit : {8 * eMENU_LOCK_A + 4, 8 * eMENU_LOCK_B + 2, 8 * eMENU_LOCK_B + 3}) g_ProgressData.SetBit(bit, true);
  top->Rebuild(0);
  EXPECT_EQ(ShownIds(), (std::vector<i32>{2, 4, 5}));
  EXPECT_EQ(GetPanelSelectionId(top->panel), 2) << "a hidden wanted entry: the first shown";
  // Entry 4 now sits in row 1, so this fails if an id is ever used as a row number.
  top->Rebuild(4);
  EXPECT_EQ(GetPanelSelectionId(top->panel), 4);

  // Entry 4 needs a record flag: shown, refused with 4, the page stays.
  input.Press(0, kUiButtonDecide);
  (void)top->Step(1);
  input.Release();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  EXPECT_TRUE(top->IsOpen());
  // Availability is copied into the rows by Rebuild, so setting the flag alone would leave entry 4
  // refusing; the Rebuild after it is what lets decide through.
  SetGameFlag(eFLAG_TIP_UNLOCKED + 499);
  top->Rebuild(4);
  for (u32 i = 0; i < 12; ++i) (void)top->Step(1);
  (void)sound.Take();
  input.Press(0, kUiButtonDecide);
  (void)top->Step(1);
  input.Release();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(top->closeResult, 1u);
}

TEST_F(PauseMenuTest, TheAvailabilityTestsReadTheirRecords) {
  EXPECT_FALSE(CPauseTopPage::IsEntryAvailable(CPauseTopPage::kEntryPersons));
  g_WorldStateData.GetPerson(203)->flags = eWORLD_PERSON_FLAGGED;
  EXPECT_TRUE(CPauseTopPage::IsEntryAvailable(CPauseTopPage::kEntryPersons));
  EXPECT_FALSE(CPauseTopPage::IsEntryAvailable(CPauseTopPage::kEntryDialogs));
  // Offset 499 unlocked the dialog entry in the test before, and 500 must not: the two pin the
  // upper end of the range.
  SetGameFlag(eFLAG_TIP_UNLOCKED + 500);  // past the record flags
  EXPECT_FALSE(CPauseTopPage::IsEntryAvailable(CPauseTopPage::kEntryDialogs));
  EXPECT_TRUE(CPauseTopPage::IsEntryAvailable(CPauseTopPage::kEntryLog));
  // kEntryCount is 6, one past the last id, and falls to the default case.
  EXPECT_FALSE(CPauseTopPage::IsEntryAvailable(CPauseTopPage::kEntryCount));
}

TEST_F(PauseMenuTest, AFlaggedSkillRecordHoldsInputForASecondThenShowsPopup57Once) {
  // UpdateMain skips the pop-up when no panel exists, so one has to be made for the entry check
  // below.
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  // Must be set before the page opens, as OnOpen is where the record is looked at.
  g_RosterData.m_equipItems[7].flags = kEquipItemObtained;
  ASSERT_NE(OpenTop(), nullptr);  // 12 frames held already
  EXPECT_EQ(top->inputEnabled, 0u);
  input.Press(0, kUiButtonCancel);
  // 12 steps in OpenTop and 47 here make 59 frames, one short of the 60 that end the hold.
  for (u32 i = 0; i < 47; ++i) (void)top->Step(1);
  EXPECT_TRUE(top->IsOpen()) << "input ignored while held";
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  input.Release();
  (void)top->Step(1);  // frame 60
  EXPECT_EQ(top->inputEnabled, 1u);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CPauseTopPage::kSkillPopup));

  // Seen once: the next page takes input at once.
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CPauseTopPage::kSkillPopup, true);
  // A new page is needed: the old one has its full wait time behind it and would drop a wrongly
  // set hold on its first update, while a new one starts at 0 and would still be holding after
  // OpenTop's 12 frames.
  CMenuObject::Destroy(&mainHeap, top);
  top = nullptr;
  ASSERT_NE(OpenTop(), nullptr);
  EXPECT_EQ(top->inputEnabled, 1u);
  input.Press(0, kUiButtonCancel);
  (void)top->Step(1);
  EXPECT_EQ(top->closeResult, 2u);
}

TEST_F(PauseMenuTest, CancelWalksBackAndOnlyTheTopPageClosesTheMenu) {
  OpenRoot();
  struct SCase {
    i32 slot, back;
  };
  // Each pair is a slot and the slot cancel must lead to. Followed from the moves chart, they give
  // 15 to 14, 14 to 8, 8 to 0.
  const SCase cases[] = {{1, 8},  {2, 0},   {3, 0},   {4, 0},   {7, 0},   {8, 0},  {9, 8},  {10, 8},
                         {11, 8}, {12, 8},  {13, 8},  {14, 8},  {15, 14}, {16, 14}, {19, 7}, {20, 7}, {21, 0}};
  for (const SCase& c : cases) {
    // The slot is entered directly, not through the page above it, so the way back has to come
    // from the slot itself and not from a remembered path.
    root->SwitchPage(c.slot);
    (void)Settle();
    ASSERT_EQ(root->currentPage, c.slot);
    const std::vector<u32> results = Finish(2);
    EXPECT_EQ(root->currentPage, c.back) << "from " << c.slot;
    EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 0) << "the menu stays, from " << c.slot;
  }
  root->SwitchPage(CPauseMenuLayout::kTop);
  (void)Settle();
  const std::vector<u32> results = Finish(2);
  // Exactly one frame may answer 2, although the root is stepped on after it has closed.
  EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 1);
  EXPECT_TRUE(root->IsHidden());
}

TEST_F(PauseMenuTest, ReturningToTheTopPagePreselectsTheEntryThatLedAway) {
  OpenRoot();
  // The pairs are kTopTable read backwards: entry 4 leads to slot 21, so coming back from 21 must
  // select entry 4.
  for (const auto& [slot, entry] : {std::pair{8, 0}, {2, 1}, {3, 2}, {4, 3}, {21, 4}, {7, 5}}) {
    root->SwitchPage(slot);
    (void)Settle();
    (void)Finish(2);
    ASSERT_EQ(root->currentPage, CPauseMenuLayout::kTop);
    EXPECT_EQ(GetPanelSelectionId(Top().panel), entry) << "back from " << slot;
  }
  // Decide on the top page goes where the entry leads.
  ASSERT_TRUE(Top().IsOpen());
  EXPECT_EQ(Top().inputEnabled, 1u);
  // The last pair left the cursor on entry 5, and kTopTable[5] is 7, the system menu.
  input.Press(0, kUiButtonDecide);
  (void)root->Step(1);
  input.Release();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  (void)Settle(30);
  EXPECT_EQ(root->currentPage, CPauseMenuLayout::kSystem);
}

TEST_F(PauseMenuTest, TheSystemMenuPreselectsAndReportsItsRequests) {
  OpenRoot();
  root->SwitchPage(CPauseMenuLayout::kSystem);
  (void)Settle();
  EXPECT_EQ(System().mode, CPauseMenuLayout::kSystemMode);
  EXPECT_EQ(System().GetChosenId(), 6u) << "entered from the top page: save";

  // Options: request 9 and result 1 in one frame, the page reopened.
  System().chosenId = CPauseMenuLayout::kSystemOptions;
  // Closed by hand instead of with Finish, which would run on past the result. The loop stops at
  // the first frame that answers, so the request and the reopened page are checked on that very
  // frame.
  System().CloseWithResult(1);
  u32 result = 0;
  for (u32 i = 0; i < 14 && result == 0; ++i) result = root->Step(1);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(root->TakeRequest(), static_cast<u32>(CPauseMenuLayout::kRequestOptions));
  EXPECT_TRUE(System().IsOpening() || System().IsOpen());
  EXPECT_EQ(root->currentPage, CPauseMenuLayout::kSystem);
  (void)Settle();

  // Entry 6 must leave request 7 and entry 8 request 1. Going through the top page first makes
  // each round a fresh entry into the system menu.
  for (const auto& [entry, request] : {std::pair{6u, 7u}, {8u, 1u}}) {
    root->SwitchPage(CPauseMenuLayout::kTop);
    (void)Settle();
    root->SwitchPage(CPauseMenuLayout::kSystem);
    (void)Settle();
    const std::vector<u32> results = DecideSystem(entry);
    EXPECT_EQ(std::count(results.begin(), results.end(), 1u), 1) << "entry " << entry;
    EXPECT_EQ(root->TakeRequest(), request);
    EXPECT_EQ(root->currentPage, CPauseMenuLayout::kSystem);
  }

  // Entry 3 switches nowhere; entry 1 opens the pop-up review, whose cancel
  // comes back with entry 1 preselected.
  root->SwitchPage(CPauseMenuLayout::kTop);
  (void)Settle();
  root->SwitchPage(CPauseMenuLayout::kSystem);
  (void)Settle();
  (void)DecideSystem(3);
  // kSystemTable[3] is 22, the value for no page, and the entry has no request either, so the word
  // still reads 15.
  EXPECT_EQ(root->currentPage, CPauseMenuLayout::kSystem);
  EXPECT_EQ(root->TakeRequest(), static_cast<u32>(CPauseMenuLayout::kRequestNone));
  root->SwitchPage(CPauseMenuLayout::kTop);
  (void)Settle();
  root->SwitchPage(CPauseMenuLayout::kSystem);
  (void)Settle();
  (void)DecideSystem(1);
  EXPECT_EQ(root->currentPage, 19);
  (void)Finish(2);
  EXPECT_EQ(root->currentPage, CPauseMenuLayout::kSystem);
  // Coming from the top page would have selected 6; coming back from slot 19 keeps the entry that
  // led there.
  EXPECT_EQ(System().GetChosenId(), 1u);
}

TEST_F(PauseMenuTest, TheSystemMenusReviewAndGalleryAreTheSharedPages) {
  root = CreatePauseMenuLayout(&mainHeap, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(dynamic_cast<CTipsPage*>(root->pages[19]), nullptr);
  EXPECT_NE(dynamic_cast<CPictureGalleryPage*>(root->pages[20]), nullptr);
  // The dialog list is the glossary, browsed (mode 2) when its slot is entered.
  auto* dialogs = dynamic_cast<CGlossaryPage*>(root->pages[21]);
  ASSERT_NE(dialogs, nullptr);
  // Set to another mode first, so that the browse mode found below can only have come from
  // entering the slot.
  dialogs->mode = CGlossaryPage::kModeEvent;
  root->Open(0);
  (void)Settle();
  root->SwitchPage(21);
  (void)Settle();
  EXPECT_EQ(dialogs->mode, CGlossaryPage::kModeBrowse);
  EXPECT_EQ(dialogs->closeMask, 0u);
  (void)Finish(2);
  EXPECT_EQ(root->currentPage, CPauseMenuLayout::kTop);
}

TEST_F(PauseMenuTest, TheCampPagesOfTheSubmenuOpenWithTheirSetUps) {
  root = CreatePauseMenuLayout(&mainHeap);
  ASSERT_NE(root, nullptr);
  root->Open(0);
  (void)Settle();
  // Each page is entered from the submenu, which is opened again before every switch.
  for (i32 slot : CPauseMenuLayout::kPrepareTable) {
    root->SwitchPage(CPauseMenuLayout::kPrepare);
    (void)Settle(30);
    root->SwitchPage(slot);
    (void)Settle(30);
    EXPECT_EQ(root->currentPage, slot);
    EXPECT_FALSE(root->pages[slot]->IsHidden()) << "slot " << slot;
  }
  // Cancel on either page leads to chara info, so the second round starts from there.
  for (i32 slot : {CPauseMenuLayout::kMovesChart, CPauseMenuLayout::kSkillView}) {
    root->SwitchPage(slot);
    (void)Settle(30);
    EXPECT_FALSE(root->pages[slot]->IsHidden()) << "slot " << slot;
    (void)Finish(2);
    EXPECT_EQ(root->currentPage, CPauseMenuLayout::kCharaInfo);
  }
}

TEST_F(PauseMenuTest, TheRootsCaptionsStandOverThePagesOwnAndTheMaterialListListsOwnedMaterials) {
  LoadGameData();
  g_RosterData.m_materialStock[3] = 2;
  root = CreatePauseMenuLayout(&mainHeap);
  ASSERT_NE(root, nullptr);
  root->Open(0);
  (void)Settle();
  auto* prepare = dynamic_cast<CPrepMenuPage*>(root->pages[CPauseMenuLayout::kPrepare]);
  ASSERT_NE(prepare, nullptr);
  struct SCase {
    i32 entry, slot;
    u32 caption;
  };
  for (const SCase& c : {SCase{3, 11, 155}, SCase{2, 12, 155}}) {
    root->SwitchPage(CPauseMenuLayout::kPrepare);
    (void)Settle(30);
    // Rows and entry values can differ when entries are hidden, so the row is looked up by its
    // value; the ASSERT after the loop stops the test if no row carries it.
    for (u32 row = 0; row < prepare->panel->count; ++row)
      if (prepare->panel->entries[row].value == c.entry) prepare->panel->Select(static_cast<i32>(row), -1);
    ASSERT_EQ(GetPanelSelectionId(prepare->panel), c.entry);
    (void)Finish(1);
    ASSERT_EQ(root->currentPage, c.slot);
    EXPECT_EQ(root->pages[c.slot]->captionMessage, c.caption) << "slot " << c.slot;
  }

  // Entry 4: the owned materials.
  root->SwitchPage(CPauseMenuLayout::kPrepare);
  (void)Settle(30);
  for (u32 row = 0; row < prepare->panel->count; ++row)
    if (prepare->panel->entries[row].value == 4) prepare->panel->Select(static_cast<i32>(row), -1);
  (void)Finish(1);
  ASSERT_EQ(root->currentPage, CPauseMenuLayout::kMaterials);
  auto* materials = dynamic_cast<CItemListPage*>(root->pages[CPauseMenuLayout::kMaterials]);
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->listKind, static_cast<u32>(CItemListPage::kOwned));
  // One row for a stock of 2: rows count kinds of material, not pieces.
  EXPECT_EQ(materials->RowCount(), 1u);
  EXPECT_TRUE(materials->IsOpen());

  // The chara info page's moves chart: caption 43.
  root->SwitchPage(CPauseMenuLayout::kCharaInfo);
  (void)Settle(30);
  auto* info = dynamic_cast<CCharaInfoPage*>(root->pages[CPauseMenuLayout::kCharaInfo]);
  ASSERT_NE(info, nullptr);
  info->choice = CCharaInfoPage::kChoiceMovesChart;
  (void)Finish(1);
  ASSERT_EQ(root->currentPage, CPauseMenuLayout::kMovesChart);
  EXPECT_EQ(root->pages[CPauseMenuLayout::kMovesChart]->captionMessage, 43u);
}

TEST_F(PauseMenuTest, TheSaveScreensReturnOpensOnTheSystemMenu) {
  // Starts on slot 7 without passing through the top page.
  OpenRoot(CPauseMenuLayout::kSystem);
  EXPECT_EQ(root->currentPage, CPauseMenuLayout::kSystem);
  EXPECT_TRUE(root->IsOpen());
}

TEST_F(PauseMenuTest, AFactoryFailureFailsTheRootAndGivesEverythingBack) {
  const u32 blocks = mainHeap.CountUsedBlocks();
  i64 budget = 0;
  // Each round lets the allocator go a little further before it fails, and every failed make must
  // leave the block count where it began. The first success ends the loop. Without one, the last
  // budget tried is 399 and the loop leaves with 406, which fails the final check.
  for (; budget < 400; budget += 7) {
    talv::testing::CFailingAllocator heap(&mainHeap, budget);
    CPauseMenuLayout* made = CreatePauseMenuLayout(&heap);
    if (made) {
      CMenuObject::Destroy(&heap, made);
      break;
    }
    EXPECT_EQ(mainHeap.CountUsedBlocks(), blocks) << "budget " << budget;
  }
  EXPECT_LT(budget, 400);
}

}  // namespace pause_menu_test
