// The field and exploration menu roots driven as flow states 40-44 drive
// them, with every page but the top pages a counting stub that closes with
// the result and choice a test gives it; the top pages' rows, locks, jump
// button and tutorial pop-ups; and a scripted owner replaying the save road
// from the field.
#include <vector>

#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/menu/field/field_test_support.h"
#include "game/menu/field/field_top_pages.h"
#include "game/menu/battleentry/war_info_views.h"
#include "game/menu/field/war_info_pages.h"
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/data/war_records.h"
#include "game/hud/hud_clock_gauge.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/fieldroots/exploration_menu_roots.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "game/menu/menu_role_fakes.h"
#include "game/ui/menu/popup_panel.h"

namespace field_roots_test {

// Implements IMenuPageChoice so the root can read a scripted choice from it as from a real page.
// The open counter exists because a page that reopens leaves currentPage unchanged, so only the
// count can prove it happened. The default choice of -1 is the value for a page that reports none.
class CCountingPage : public CMenuWindow, public IMenuPageChoice {
 public:
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void OnOpen() override { ++opens; }
  i32 MenuPageChoice() const override { return choice; }
  u32 opens = 0;
  i32 choice = -1;
};
CMenuWindow* MakeCounting(orgl::IMemoryAllocator* a) { return CreateMenuObject<CCountingPage>(a); }

// At namespace scope because the fake hook that raises it is a lambda without captures; SetUp puts
// it back to 0 for each test.
u32 s_switchRequests = 0;

class FieldRootsTest : public talv::testing::FieldMenuTest {
 protected:
  // The base fixture comes first, then the war is loaded and the global progress, flag and roster
  // data are reset, so nothing an earlier test stored decides locks, pop-ups or rows here.
  void SetUp() override {
    FieldMenuTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be asked
    // for here before its objects are used.
    if (HasFatalFailure()) return;
    LoadWar();
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    g_RosterData = CRosterData{};
    s_switchRequests = 0;
    test::UseMenuFakes().field.requestFieldSwitch = [] { ++s_switchRequests; };
    ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  }
  // The root goes before the popup panel, which was made before it, and the base fixture's objects
  // go last. The root is already null here when a test destroyed it itself.
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    FieldMenuTest::ReleaseMenuObjects();
  }

  // Factories with only page 0 the root's own.
  template <i32 N>
  static const MenuPageFactory* Stubs() {
    // Static, so the pointer handed out stays valid after the call; there is one table per page
    // count. The loop starts at 1 and leaves entry 0 null, which asks for the root's own top page.
    static MenuPageFactory f[N] = {};
    for (i32 i = 1; i < N; ++i) f[i] = &MakeCounting;
    return f;
  }
  template <class T>
  T* Start(T* made) {
    // Stored before the check so that ReleaseMenuObjects destroys the root however the test ends.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value;
    // callers test for null themselves.
    root = made;
    EXPECT_NE(made, nullptr);
    return made;
  }
  // Runs 30 frames after opening, so a test starts with the opening and the first page entry
  // behind it. The answers of those frames are dropped.
  void Open() {
    root->OpenWithParam(0);
    Settle();
  }
  // Keeps the answer of each frame in order, because answers such as 1, 2 or 4 are given in a
  // single frame and would be lost if only the last were returned. The recorded sounds are emptied
  // at the end, so a later sound check sees only what came after.
  std::vector<u32> Settle(u32 steps = 30) {
    std::vector<u32> results;
    for (u32 i = 0; i < steps; ++i) results.push_back(root->Step(1.0f));
    (void)sound.Take();
    return results;
  }
  // Null for a page that is not a stub, such as page 0 or one whose factory entry was left null.
  CCountingPage* Stub(i32 n) const { return dynamic_cast<CCountingPage*>(root->pages[n]); }
  // The current page closes with `result` (and `choice` on a stub page).
  std::vector<u32> Finish(u32 result, i32 choice = -1) {
    // The choice is set before the page closes because the root reads it while handling the
    // result. Leaving the argument out writes -1 over the choice of an earlier call.
    if (CCountingPage* stub = Stub(root->currentPage)) stub->choice = choice;
    root->pages[root->currentPage]->CloseWithResult(result);
    return Settle();
  }
  static u32 Count(const std::vector<u32>& results, u32 value) {
    u32 n = 0;
    for (u32 r : results) n += r == value ? 1 : 0;
    return n;
  }
  // The top page decides `id`.
  std::vector<u32> DecideTop(u32 id) {
    auto* top = dynamic_cast<CMenuTopPage*>(root->pages[0]);
    EXPECT_NE(top, nullptr);
    // Ids are not rows: entries that are not listed shift the ones below. In pause mode 1 the list
    // is 0, 2, 3, 4, 5, 6, so id 2 sits on row 1.
    const i32 row = top->RowOf(id);
    EXPECT_GE(row, 0);
    top->panel->cursor = static_cast<u32>(row);
    // Closes the page directly instead of pressing a button, so the test goes straight to the
    // root's result handler.
    top->CloseWithResult(1);
    return Settle();
  }

  // The root under test, whichever of the four menus it is; destroyed by ReleaseMenuObjects, or by
  // a test that then makes another or sets this to null.
  CFieldMenuRoot* root = nullptr;
};

// ---- field pause menu ---------------------------------------------------------------------------------

class FieldPauseTest : public FieldRootsTest {
 protected:
  // The mode and start page are set before opening, since the root picks its first page when it
  // opens.
  CFieldPauseMenu* Make(u32 mode, u32 start) {
    auto* pause = Start(CreateFieldPauseMenu(&mainHeap, Stubs<CFieldPauseMenu::kPageCount>()));
    if (!pause) return nullptr;
    pause->SetMode(mode, start);
    Open();
    return pause;
  }
};

TEST_F(FieldPauseTest, PagesResultsAndExitCodesFollowTheTables) {
  // One row is one walk: open on `start`, expect `page`, close it with `result` and `choice`, then
  // compare. `answers` counts the frames that answered 1, the signal to read the exit code; the
  // system columns are the values the system page was last set up with.
  struct SCase {
    u32 mode, start;
    i32 page;
    u32 result;
    i32 choice;
    i32 nextPage;  // -2: the root closed
    u32 exitCode, answers, systemMode, systemEntry;
  };
  // The next page comes from the root's tables. Info page 2 with choice 1 reads kInfoTable[1] = 7,
  // status page 1 with choice 1 reads kStatusTable[1] = 10, and system choice 1 reads
  // kSystemTable[1] = 14. System choice 3 reads 17, which equals the page count and so names no
  // page.
  const SCase cases[] = {
      // Direct entry on the command page: cancel closes the whole menu.
      {0, 3, 3, 2, -1, -2, 15, 0, 0, 5},
      // Start 5 is no direct entry; mode 0 passes 0, mode 1 passes 4.
      {0, 5, 5, 2, -1, 0, 15, 0, 0, 5},
      {1, 5, 5, 2, -1, 0, 15, 0, 4, 5},
      // System entries: 0 reopens the page with exit 9, 5/8/7 answer 0/1/2.
      {0, 5, 5, 1, 0, 5, 9, 1, 0, 0},
      {0, 5, 5, 1, 5, 5, 0, 1, 0, 5},
      {0, 5, 5, 1, 8, 5, 1, 1, 0, 5},
      {0, 5, 5, 1, 7, 5, 2, 1, 0, 5},
      {0, 5, 5, 1, 1, 14, 15, 0, 0, 5},
      // Entry 3 has no page: the system page comes back on entry 3.
      {0, 5, 5, 1, 3, 5, 15, 0, 0, 3},
      // The status page's entries and the walk back.
      {0, 1, 1, 1, 1, 10, 15, 0, 0, 0},
      {0, 2, 2, 1, 1, 7, 15, 0, 0, 0},
      {0, 14, 14, 2, -1, -2, 15, 0, 0, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.start << " choice " << c.choice << " result " << c.result);
    // Each case gets a new root, so no cursor, exit code or system entry carries over from the
    // case before. In the first pass the root is still null.
    CMenuObject::Destroy(&mainHeap, root);
    CFieldPauseMenu* pause = Make(c.mode, c.start);
    ASSERT_NE(pause, nullptr);
    ASSERT_EQ(pause->currentPage, c.page);
    // Opening the root has already counted one open, so the reopen is measured against this value.
    const u32 opensBefore = Stub(c.page)->opens;
    const std::vector<u32> results = Finish(c.result, c.choice);
    // A closed root is checked only for its single answer 2; the exit code and system columns of
    // such rows are not compared.
    if (c.nextPage == -2) {
      EXPECT_TRUE(pause->IsHidden());
      EXPECT_EQ(Count(results, 2), 1u);
      continue;
    }
    EXPECT_EQ(pause->currentPage, c.nextPage);
    EXPECT_EQ(pause->exitCode, c.exitCode);
    EXPECT_EQ(Count(results, 1), c.answers);
    EXPECT_EQ(pause->systemSetupMode, c.systemMode);
    EXPECT_EQ(pause->systemSetupEntry, c.systemEntry);
    // For these two entries the next page is the page that closed, so currentPage alone could not
    // tell a reopened page from one that never came back.
    if (c.page == 5 && c.result == 1 && (c.choice == 0 || c.choice == 3)) {
      EXPECT_EQ(Stub(c.page)->opens, opensBefore + 1) << "the page reopened";
    }
  }
}

TEST_F(FieldPauseTest, TopEntriesKeepTheStripAndClockAsListedAndSwitchRequestCloses) {
  struct SCase {
    u32 id;
    i32 page;
    bool stripKept, clockKept;
  };
  // Ids and pages differ in the middle: kTopTable sends id 2 to page 3 and id 3 to page 2. Ids 1
  // and 6 are missing here because their table entry is 17, no page.
  const SCase cases[] = {{0, 1, false, true}, {2, 3, false, false}, {3, 2, true, true},
                         {4, 4, false, true}, {5, 5, false, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.id);
    CMenuObject::Destroy(&mainHeap, root);
    CFieldPauseMenu* pause = Make(0, 0);
    ASSERT_NE(pause, nullptr);
    ASSERT_FALSE(pause->clock->IsHidden());
    ASSERT_FALSE(pause->statusStrip->IsHidden());
    DecideTop(c.id);
    EXPECT_EQ(pause->currentPage, c.page);
    // A strip that is still closing counts as not kept, while the clock is judged only by whether
    // it is hidden.
    EXPECT_EQ(!pause->statusStrip->IsHidden() && !pause->statusStrip->IsClosing(), c.stripKept);
    EXPECT_EQ(!pause->clock->IsHidden(), c.clockKept);
  }

  CMenuObject::Destroy(&mainHeap, root);
  CFieldPauseMenu* pause = Make(0, 0);
  const std::vector<u32> results = DecideTop(CFieldPauseTopPage::kIdSwitch);
  // The entry asks for the switch exactly once and then closes the whole root with 2, the same
  // answer as leaving the menu.
  EXPECT_EQ(s_switchRequests, 1u);
  EXPECT_TRUE(pause->IsHidden());
  EXPECT_EQ(Count(results, 2), 1u);
}

TEST_F(FieldPauseTest, UpdateAnswersFourOnASwitchAndTheTopReopensOnTheEntryLeft) {
  CFieldPauseMenu* pause = Make(0, 5);
  ASSERT_NE(pause, nullptr);
  // Closed by hand instead of through Finish, so that the loop below sees each answer itself and
  // can count the 4 of the frame in which the page changes.
  Stub(5)->CloseWithResult(2);
  u32 switched = 0;
  for (u32 i = 0; i < 30; ++i) switched += pause->Step(1.0f) == 4 ? 1 : 0;
  EXPECT_EQ(switched, 1u);
  Settle();
  auto* top = dynamic_cast<CFieldPauseTopPage*>(pause->pages[0]);
  ASSERT_NE(top, nullptr);
  // Searching kTopTable {1, 17, 3, 2, 4, 5, 17} from the end for page 5 stops at index 5, and that
  // index is the entry id the top page reopens on.
  EXPECT_EQ(GetPauseTopSelectionId(top), 5) << "page 5 is entry 5 of the top table";
  EXPECT_EQ(pause->savedSystemCursor, 5u);

  // The root's open page 16 holds the map panel; Term hands it back compact.
  EXPECT_EQ(pause->overlays[CFieldPauseMenu::kMapHost], pause->pages[CFieldPauseMenu::kMapHost]);
  // Drops the calls made while the menu ran, so only those of the teardown are compared, in their
  // order.
  map.calls.clear();
  CMenuObject::Destroy(&mainHeap, root);
  root = nullptr;
  EXPECT_EQ(map.calls, (std::vector<std::string>{"compact", "view"})) << ::testing::PrintToString(map.calls);
}

TEST_F(FieldPauseTest, ScriptedOwnerReplaysTheSaveRoadFromTheField) {
  // Flow state 41 step 0 after pad 0x800 in the field.
  CFieldPauseMenu* pause = Make(0, 0);
  ASSERT_NE(pause, nullptr);
  ASSERT_EQ(pause->currentPage, 0);
  EXPECT_EQ(pause->clock->slideKind, CFieldMenuRoot::kClockSlideKind);  // the pause clock fades in
  DecideTop(5);
  ASSERT_EQ(pause->currentPage, CFieldPauseMenu::kSystem);
  const std::vector<u32> results = Finish(1, 5);
  // System entry 5 sets exit code 0 and answers 1 once, while the root stays open with the system
  // page back on screen.
  ASSERT_EQ(Count(results, 1), 1u);
  // The owner reads exit code 0, writes 15 back and pushes the save screen.
  u32 pushed = 0;
  if (pause->exitCode == CFieldPauseMenu::kExitSave) pushed = 71;
  // Exit code 0 is a real request, so the owner has to write 15 back; otherwise the next answer 1
  // could be read with the old code.
  pause->exitCode = CMenuLayout::kNoExit;
  EXPECT_EQ(pushed, 71u);
  // Back from the save screen: SetMode(0, 5) and open again.
  pause->SetMode(0, 5);
  // The same root object is opened a second time without being destroyed, as an owner does that
  // keeps it across the save screen.
  Open();
  EXPECT_EQ(pause->currentPage, CFieldPauseMenu::kSystem);
  // Start page 5 does not count as direct entry, so cancelling there leads to the top page; a
  // direct entry such as page 3 would close the menu.
  EXPECT_EQ(pause->directEntry, 0u);
  EXPECT_EQ(pause->exitCode, CMenuLayout::kNoExit);
}

// ---- field camp menu ------------------------------------------------------------------------------------

class FieldCampTest : public FieldRootsTest {
 protected:
  CFieldCampMenu* Make(u32 firstVisit) {
    auto* camp = Start(CreateFieldCampMenu(&mainHeap, Stubs<CFieldCampMenu::kPageCount>()));
    if (!camp) return nullptr;
    // One value sets both flags, so the intro and the guide are either both shown or both skipped.
    camp->SetMode(firstVisit, firstVisit);
    Open();
    return camp;
  }
};

TEST_F(FieldCampTest, FirstVisitRunsIntroGuideThenTopWithPopup8OnceInScenario0) {
  scenario = 0;
  CFieldCampMenu* camp = Make(1);
  ASSERT_NE(camp, nullptr);
  EXPECT_EQ(camp->currentPage, CFieldCampMenu::kIntro);
  Finish(1);
  EXPECT_EQ(camp->currentPage, CFieldCampMenu::kGuide);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CFieldCampMenu::kGuidePopup));
  // Each pop-up has its own seen flag at kSeenFlag plus its number, here kSeenFlag + 8.
  EXPECT_TRUE(g_GameFlags.IsSet(CPopupPanel::kSeenFlag + CFieldCampMenu::kGuidePopup));
  Finish(1);
  EXPECT_EQ(camp->currentPage, CFieldCampMenu::kTop);
}

TEST_F(FieldCampTest, DepartClosesWithOneAndThePreparationKeepsTheClockForItemSets) {
  CFieldCampMenu* camp = Make(0);
  ASSERT_NE(camp, nullptr);
  ASSERT_EQ(camp->currentPage, 0);
  EXPECT_EQ(camp->clock->slideKind, CMenuObject::kSlideNone);  // the camp keeps the gauge's own
  DecideTop(0);
  ASSERT_EQ(camp->currentPage, CFieldCampMenu::kPrepare);
  Finish(1, 2);
  // Choice 2 of the preparation page reads kPage1Table[2] = 7, the item sets page. The two cancels
  // below walk back one level each, to the preparation page and then to the top.
  EXPECT_EQ(camp->currentPage, CFieldCampMenu::kItemSets);
  EXPECT_FALSE(camp->clock->IsHidden());
  Finish(2);
  EXPECT_EQ(camp->currentPage, CFieldCampMenu::kPrepare);
  Finish(2);
  ASSERT_EQ(camp->currentPage, CFieldCampMenu::kTop);

  const std::vector<u32> results = DecideTop(CFieldCampTopPage::kIdDepart);
  EXPECT_TRUE(camp->IsHidden());
  // This 1 is the close result for departing, given in the frame the root becomes hidden. An open
  // root also answers 1 to report an exit code, so an owner has to tell the two apart.
  EXPECT_EQ(Count(results, 1), 1u);
  EXPECT_EQ(camp->closeResult, 1u);
}

TEST_F(FieldCampTest, TheWarPagesTakeTheCurrentWarAndTheStripShowsTheRewardTotal) {
  // Has its own table because two entries are cleared again to get the root's real war pages; the
  // shared one from Stubs must keep its stubs for the other tests.
  static MenuPageFactory factories[CFieldCampMenu::kPageCount] = {};
  for (i32 i = 1; i < CFieldCampMenu::kPageCount; ++i) factories[i] = &MakeCounting;
  factories[CFieldCampMenu::kWarInfo] = nullptr;  // the root's own
  factories[CFieldCampMenu::kIntro] = nullptr;
  // Set before the root is made and opened; the strip is expected to show two stones for this
  // count.
  g_WarRecordData.m_warCounter = 2500;
  auto* camp = Start(CreateFieldCampMenu(&mainHeap, factories));
  ASSERT_NE(camp, nullptr);
  // Intro without guide, so deciding on the intro page leads straight to the top page.
  camp->SetMode(1, 0);
  Open();
  ASSERT_EQ(camp->currentPage, CFieldCampMenu::kIntro);
  auto* intro = dynamic_cast<CWarIntroPage*>(camp->pages[CFieldCampMenu::kIntro]);
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->warIndex, static_cast<i32>(kWar));
  // The strip is the HUD's part, on show for the menu with two stones.
  auto* strip = dynamic_cast<CCommonMenuPart*>(camp->statusStrip);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->fieldMenuDisplay, 1u);
  EXPECT_EQ(strip->chapter, camp->stripChapter);
  EXPECT_EQ(strip->shownStones, 2u);
  EXPECT_FALSE(strip->IsHidden());

  // Decide goes on (no guide: the top page).
  Tap(root, kDecide);
  Settle();
  ASSERT_EQ(camp->currentPage, CFieldCampMenu::kTop);
  DecideTop(1);
  ASSERT_EQ(camp->currentPage, CFieldCampMenu::kInfo);
  // Top entry 1 led to page 2 through kTopTable, and choice 0 there reads kInfoTable[0] = 13, the
  // war info page.
  Finish(1, 0);
  ASSERT_EQ(camp->currentPage, CFieldCampMenu::kWarInfo);
  auto* info = dynamic_cast<CWarInfoPage*>(camp->pages[CFieldCampMenu::kWarInfo]);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->warIndex, static_cast<i32>(kWar));
  // The page works on the root's own map panel, not on a second one.
  EXPECT_EQ(info->mapPanel, camp->mapPanel);
  EXPECT_EQ(info->scenarioView->war, static_cast<i32>(kWar));
  Tap(root, kCancel);
  Settle();
  EXPECT_EQ(camp->currentPage, CFieldCampMenu::kInfo);
}

// ---- exploration pause menu -------------------------------------------------------------------------------

class ExplorationPauseTest : public FieldRootsTest {
 protected:
  CExplorationPauseMenu* Make(u32 start) {
    auto* pause = Start(CreateExplorationPauseMenu(&mainHeap, Stubs<CExplorationPauseMenu::kPageCount>()));
    if (!pause) return nullptr;
    pause->SetStartPage(start);
    Open();
    return pause;
  }
};

TEST_F(ExplorationPauseTest, StartFourIsNoDirectEntryAndEntryFourReturnsExitTwoOnEntryFour) {
  CExplorationPauseMenu* pause = Make(4);
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->directEntry, 0u);
  Finish(2);
  ASSERT_EQ(pause->currentPage, 0);

  // Entry 4 opens no page here: it sets the exit code, answers 1 once and leaves the top page
  // visible with the cursor still on that entry.
  const std::vector<u32> results = DecideTop(4);
  EXPECT_EQ(pause->exitCode, CExplorationPauseMenu::kExitPrompt2);
  EXPECT_EQ(Count(results, 1), 1u);
  auto* top = dynamic_cast<CExplorationPauseTopPage*>(pause->pages[0]);
  EXPECT_EQ(top->SelectedId(), 4);
  EXPECT_FALSE(top->IsHidden());
  // The owner's prompt was declined: it opens the root on page 4 again.
  pause->exitCode = CMenuLayout::kNoExit;
  pause->SetStartPage(4);
  Open();
  Finish(2);
  EXPECT_EQ(top->SelectedId(), 4);
}

TEST_F(ExplorationPauseTest, TheSystemPageReopensOnTheLastEntryUntilPageZeroIsEntered) {
  CExplorationPauseMenu* pause = Make(0);
  ASSERT_NE(pause, nullptr);
  DecideTop(5);
  ASSERT_EQ(pause->currentPage, CExplorationPauseMenu::kSystem);
  Finish(1, 1);
  ASSERT_EQ(pause->currentPage, CExplorationPauseMenu::kTips);
  Finish(2);
  ASSERT_EQ(pause->currentPage, CExplorationPauseMenu::kSystem);
  // Coming back from the tips page puts the cursor on entry 1, the one that led there.
  EXPECT_EQ(pause->systemSetupEntry, 1u);
  // Entry 3 has no page: the system page again, on entry 3.
  Finish(1, 3);
  EXPECT_EQ(pause->currentPage, CExplorationPauseMenu::kSystem);
  EXPECT_EQ(pause->systemSetupEntry, 3u);
  Finish(2);
  ASSERT_EQ(pause->currentPage, 0);
  DecideTop(5);
  // The visit to page 0 in between has reset the remembered entry from 3 to 0.
  EXPECT_EQ(pause->systemSetupEntry, 0u);
  Finish(1, 8);
  EXPECT_EQ(pause->exitCode, CExplorationPauseMenu::kExitPrompt1);
}

TEST_F(ExplorationPauseTest, TheItemsEntryWaitsForAGatheredMaterial) {
  EXPECT_FALSE(CExplorationPauseTopPage::IsEnabled(CExplorationPauseTopPage::kIdItems));
  menuBattle.gatheredMaterials = true;
  EXPECT_TRUE(CExplorationPauseTopPage::IsEnabled(CExplorationPauseTopPage::kIdItems));
  // The material is still marked as gathered, but without a battle the entry is disabled all the
  // same.
  withBattle = false;
  EXPECT_FALSE(CExplorationPauseTopPage::IsEnabled(CExplorationPauseTopPage::kIdItems));
}

// ---- exploration camp menu ------------------------------------------------------------------------------

class ExplorationCampTest : public FieldRootsTest {
 protected:
  // Steps no frames after opening, unlike the other fixtures, because the pop-up test counts its
  // frames from the first one.
  CExplorationCampMenu* Make() {
    auto* camp = Start(CreateExplorationCampMenu(&mainHeap, Stubs<CExplorationCampMenu::kPageCount>()));
    if (!camp) return nullptr;
    camp->SetupClock();
    camp->OpenWithParam(0);
    return camp;
  }
  CExplorationCampTopPage* Top() const { return dynamic_cast<CExplorationCampTopPage*>(root->pages[0]); }
};

TEST_F(ExplorationCampTest, PopupFiftyHoldsInputForSixtyFramesAndUntilShown) {
  CExplorationCampMenu* camp = Make();
  ASSERT_NE(camp, nullptr);
  ASSERT_EQ(Top()->popup, CExplorationCampTopPage::kFirstPopup);
  input.Press(0, kDecide);
  // Decide is down through all 59 frames, one short of the 60 the page holds input for, so an
  // early release of the hold would close the page.
  for (u32 i = 0; i < 59; ++i) (void)camp->Step(1.0f);
  EXPECT_EQ(Top()->inputEnabled, 0u);
  EXPECT_FALSE(Top()->IsClosing()) << "input ignored while held";
  EXPECT_TRUE(g_pPopupPanel->IsHidden());
  input.Release();
  // Released before these steps so the held button cannot decide once input is free. They bring
  // the total to 62 frames, past the 60.
  for (u32 i = 0; i < 3; ++i) (void)camp->Step(1.0f);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CExplorationCampTopPage::kFirstPopup));
  EXPECT_EQ(Top()->popup, CCampTopPage::kNoPopup);
  EXPECT_EQ(Top()->inputEnabled, 1u);
}

TEST_F(ExplorationCampTest, WithNoPopupInputIsFreeAndDepartAndLeaveClose) {
  // Marking the pop-up as seen before the root opens means there is nothing to wait for, so input
  // is free from the start.
  SetGameFlag(CPopupPanel::kSeenFlag + CExplorationCampTopPage::kFirstPopup);
  CExplorationCampMenu* camp = Make();
  ASSERT_NE(camp, nullptr);
  Settle();
  EXPECT_EQ(Top()->inputEnabled, 1u);

  // Cancel asks entry 187 of list 5; yes closes the page with 2.
  EXPECT_EQ(Tap(camp, kCancel), 0u);
  ASSERT_TRUE(Top()->IsBoxBusy());
  EXPECT_EQ(sound.Take(), (std::vector<u32>{2}));
  Top()->GetPromptBox()->answer = 0;
  input.Press(0, kDecide);
  // Twice the usual number of steps, leaving time for the prompt box to finish and then for the
  // page and the root to close.
  const std::vector<u32> results = Settle(60);
  input.Release();
  EXPECT_TRUE(camp->IsHidden());
  EXPECT_EQ(Count(results, 2), 1u);

  CMenuObject::Destroy(&mainHeap, root);
  // The seen flag is still set, so this second root opens without the pop-up too.
  camp = Make();
  Settle();
  const std::vector<u32> departed = DecideTop(CExplorationCampTopPage::kIdDepart);
  EXPECT_EQ(Count(departed, 1), 1u);
  EXPECT_EQ(camp->closeResult, 1u);
}

// The battle map exists while the camp menu runs (the battle load made it):
// the closing menu hands it back in its compact corner view for the outing.
TEST_F(ExplorationCampTest, TheClosingCampMenuHandsTheMapBackCompact) {
  CExplorationCampMenu* camp = Make();
  ASSERT_NE(camp, nullptr);
  Settle();
  map.calls.clear();
  CMenuObject::Destroy(&mainHeap, root);
  root = nullptr;
  EXPECT_EQ(map.calls, (std::vector<std::string>{"compact", "view"})) << ::testing::PrintToString(map.calls);
}

// ---- top pages ----------------------------------------------------------------------------------------------

class TopPagesTest : public talv::testing::FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    if (HasFatalFailure()) return;
    LoadWar();
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    map = Own(CreateMenuMapPanel(&mainHeap));
  }
  void ReleaseMenuObjects() override {
    g_ProgressData.Reset();
    g_GameFlags.Reset();
    FieldMenuTest::ReleaseMenuObjects();
  }
  // Reads only the first `count` entries, in row order, so the result is the list of rows on show.
  static std::vector<i32> Ids(const CMenuTopPage* page) {
    std::vector<i32> ids;
    for (u32 i = 0; i < page->panel->count; ++i) ids.push_back(page->panel->entries[i].value);
    return ids;
  }
  // Hides the base fixture's `map`, the call recorder the root tests read; in this fixture the
  // name means a real panel handed to the pages.
  CMenuMapPanel* map = nullptr;
};

TEST_F(TopPagesTest, LockBitA4LeavesFourCampRowsAndTheJumpOnRowThreeDoesNotLeave) {
  auto* camp = Own(static_cast<CFieldCampTopPage*>(CreateFieldCampTopPage(&mainHeap)));
  ASSERT_NE(camp, nullptr);
  // Bits are numbered through the whole progress data, eight to a byte, so this is bit 4 of byte
  // eMENU_LOCK_A.
  g_ProgressData.SetBit(8 * eMENU_LOCK_A + 4, true);
  camp->Setup(map, CFieldCampTopPage::kIdDepart);
  OpenPage(camp);
  EXPECT_EQ(Ids(camp), (std::vector<i32>{1, 2, 3, 4}));
  EXPECT_EQ(camp->panel->cursor, 3u);
  EXPECT_EQ(camp->panel->bottomEntry, 3);
  (void)Tap(camp, kUiButtonStart);
  EXPECT_TRUE(camp->IsOpen()) << "the jump check stays on row 4";

  g_ProgressData.SetBit(8 * eMENU_LOCK_A + 4, false);
  camp->Setup(map, CFieldCampTopPage::kIdDepart);
  // With the bit cleared and Setup run again, depart is back as the fifth row, row 4, and the
  // cursor starts on it. One press of the jump button therefore closes the page with 1.
  EXPECT_EQ(camp->panel->cursor, 4u);
  (void)Tap(camp, kUiButtonStart);
  EXPECT_EQ(camp->closeResult, 1u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{1}));
}

TEST_F(TopPagesTest, PauseModeOneDropsIdOneAndTheJumpButtonReachesLeaveThenLeaves) {
  auto* pause = Own(static_cast<CFieldPauseTopPage*>(CreateFieldPauseTopPage(&mainHeap)));
  ASSERT_NE(pause, nullptr);
  pause->Setup(0, map, 0);
  EXPECT_EQ(Ids(pause), (std::vector<i32>{0, 1, 2, 3, 4, 5, 6}));
  pause->Setup(1, map, CFieldPauseTopPage::kIdSwitch);
  EXPECT_EQ(Ids(pause), (std::vector<i32>{0, 2, 3, 4, 5, 6}));
  EXPECT_EQ(pause->SelectedId(), 0) << "a wanted id not listed: row 0";
  OpenPage(pause);
  (void)Tap(pause, kUiButtonStart);
  // The first press only moves the cursor to the last row, id 6; it takes a second press on that
  // row to close the page with 2.
  EXPECT_EQ(pause->SelectedId(), 6);
  EXPECT_TRUE(pause->IsOpen());
  (void)sound.Take();
  (void)Tap(pause, kUiButtonStart);
  EXPECT_EQ(pause->closeResult, 2u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{1}));
}

TEST_F(TopPagesTest, WithOnePlayerTheSwitchEntriesShowButRefuseSilently) {
  auto* pause = Own(static_cast<CFieldPauseTopPage*>(CreateFieldPauseTopPage(&mainHeap)));
  ASSERT_NE(pause, nullptr);
  // The switch itself is allowed, so the number of players is the only thing left that can refuse
  // the two entries.
  test::UseMenuFakes().field.isFieldSwitchAllowed = [] { return true; };
  for (u32 id : {1u, 2u}) {
    SCOPED_TRACE(id);
    pause->Setup(0, map, id);
    OpenPage(pause);
    EXPECT_EQ(pause->SelectedId(), static_cast<i32>(id));
    (void)Tap(pause, kDecide);
    EXPECT_TRUE(pause->IsOpen());
    // A refused entry plays nothing at all, not even an error sound.
    EXPECT_TRUE(sound.Take().empty());
  }
  test::UseMenuFakes().field.playerCharacterCount = [] { return 2u; };
  EXPECT_TRUE(CFieldPauseTopPage::IsEnabled(1));
  menuBattle.forceObject = true;
  menuBattle.forceObjectFlags = 0x80;
  // Both entries were free to use with two players; a force object carrying flag 0x80 disables
  // them again.
  EXPECT_FALSE(CFieldPauseTopPage::IsEnabled(1));
  EXPECT_FALSE(CFieldPauseTopPage::IsEnabled(2));
}

}  // namespace field_roots_test
