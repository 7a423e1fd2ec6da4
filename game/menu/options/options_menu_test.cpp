// The options root: leaving the top page with and without confirmed changes
// in each mode, the save and load requests of the save-or-load page, the top
// page's entries by mode and its cursor on returning, and the pages that
// stand in for the controls pages.
#include "game/menu/options/key_assign_page.h"
#include "game/menu/options/options_menu.h"

#include "game/data/system_data.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/options/pad_button_page.h"
#include "game/menu/options/settings_pages.h"

namespace {


class OptionsMenuTest : public talv::testing::OptionsTest {
 protected:
  COptionsMenu* Start(u32 mode) {
    COptionsMenu* root = Own(CreateOptionsMenu(&mainHeap));
    if (!root) return nullptr;
    root->SetMode(mode, 0);
    root->Start(0);
    WaitFor(root, COptionsMenu::kSlotTop);
    return root;
  }
  // Steps until page `slot` is current and takes input.
  void WaitFor(COptionsMenu* root, i32 slot) {
    for (int i = 0; i < 40 && !(root->currentPage == slot && root->pages[slot]->IsOpen()); ++i) root->Step(1.0f);
    ASSERT_EQ(root->currentPage, slot);
    ASSERT_TRUE(root->pages[slot]->IsOpen());
    sound.Take();
  }
  // Steps until the root is hidden; its results.
  std::vector<u32> RunToEnd(COptionsMenu* root) {
    std::vector<u32> results;
    for (int i = 0; i < 60 && !root->IsHidden(); ++i) results.push_back(root->Step(1.0f));
    return results;
  }
  // Cancel on the top page, then steps until the root closes.
  void CancelTop(COptionsMenu* root) {
    Tap(root, kCancel);
    for (int i = 0; i < 20 && !root->IsClosing() && !root->IsHidden(); ++i) root->Step(1.0f);
  }
  std::vector<i32> TopEntries(const COptionsMenu* root) const {
    std::vector<i32> ids;
    const CImagePairPanel* panel = root->topPage->GetPanel();
    for (u32 i = 0; i < panel->count; ++i) ids.push_back(panel->entries[i].value);
    return ids;
  }
};

TEST_F(OptionsMenuTest, LeavingWithoutAConfirmedChangeAppliesAndRequestsNothing) {
  for (u32 mode : {0u, 1u, 2u}) {
    COptionsMenu* root = Start(mode);
    ASSERT_NE(root, nullptr);
    host.padSettings.clear();
    host.volumes.clear();
    Tap(root, kCancel);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
    const std::vector<u32> results = RunToEnd(root);
    ASSERT_TRUE(root->IsHidden()) << mode;
    EXPECT_EQ(results.back(), 2u);
    EXPECT_EQ(root->GetRequest(), CMenuLayout::kNoExit) << mode;
    EXPECT_TRUE(host.padSettings.empty()) << "the block is not applied, mode " << mode;
    EXPECT_TRUE(host.volumes.empty());
  }
}

TEST_F(OptionsMenuTest, AConfirmedChangeInModeOneAppliesTheBlockAndRequestsASave) {
  COptionsMenu* root = Start(1);
  Tap(root, kDecide);  // entry 0: the game options page
  WaitFor(root, COptionsMenu::kSlotGame);
  EXPECT_EQ(root->gamePage->mode, 1u);
  Tap(root, kUiButtonDown);
  root->Step(1.0f);
  Tap(root, kUiButtonRight);  // row 1 changed
  for (int i = 0; i < 8; ++i) {
    Tap(root, kUiButtonDown);
    root->Step(1.0f);
  }
  ASSERT_EQ(root->gamePage->GetCursorRow(), 9u);
  Tap(root, kDecide);
  EXPECT_EQ(root->gamePage->changed, 1u);
  WaitFor(root, COptionsMenu::kSlotTop);
  EXPECT_EQ(root->changesMade, 1u) << "collected when the top page became current";
  EXPECT_EQ(root->gamePage->changed, 0u);
  EXPECT_TRUE(host.padSettings.empty());
  CancelTop(root);
  EXPECT_EQ(host.padSettings.size(), 2u) << "the block applied";
  EXPECT_EQ(root->GetRequest(), COptionsMenu::kRequestSave);
  EXPECT_TRUE(root->IsClosing());
  EXPECT_EQ(RunToEnd(root).back(), 2u);
  EXPECT_EQ(root->GetRequest(), COptionsMenu::kRequestSave);

  // Mode 0: the block is applied, no save is asked for.
  root = Start(0);
  root->changesMade = 1;
  host.padSettings.clear();
  CancelTop(root);
  EXPECT_EQ(host.padSettings.size(), 2u);
  EXPECT_EQ(root->GetRequest(), CMenuLayout::kNoExit);
}

// A confirmed change of any page is collected when the next page becomes
// current, and the flags are cleared for the next visit.
TEST_F(OptionsMenuTest, EveryPagesChangedFlagIsCollected) {
  u32* (*const flags[])(COptionsMenu&) = {
      [](COptionsMenu& m) { return &m.gamePage->changed; },    [](COptionsMenu& m) { return &m.soundPage->changed; },
      [](COptionsMenu& m) { return &m.displayPage->changed; }, [](COptionsMenu& m) { return &m.graphicsPage->changed; },
      [](COptionsMenu& m) { return &m.picturePage->changed; },
  };
  for (u32 i = 0; i < std::size(flags); ++i) {
    COptionsMenu* root = Start(1);
    ASSERT_NE(root, nullptr);
    *flags[i](*root) = 1;
    Tap(root, kDecide);
    WaitFor(root, COptionsMenu::kSlotGame);
    EXPECT_EQ(root->changesMade, 1u) << i;
    EXPECT_EQ(*flags[i](*root), 0u) << i;
    host.padSettings.clear();
    Tap(root, kCancel);
    WaitFor(root, COptionsMenu::kSlotTop);
    CancelTop(root);
    EXPECT_EQ(host.padSettings.size(), 2u) << "the block applied, page " << i;
    EXPECT_EQ(root->GetRequest(), COptionsMenu::kRequestSave) << i;
  }
}

TEST_F(OptionsMenuTest, TheSaveOrLoadPageRequestsASaveOrALoadAndReopens) {
  for (const auto& [entry, request] : {std::pair{0u, 7u}, std::pair{1u, 8u}}) {
    COptionsMenu* root = Start(1);
    root->SwitchPage(COptionsMenu::kSlotSaveLoad);
    WaitFor(root, COptionsMenu::kSlotSaveLoad);
    for (u32 i = 0; i < entry; ++i) Tap(root, kUiButtonDown);
    sound.Take();
    Tap(root, kDecide);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
    u32 result = 0;
    for (int i = 0; i < 20 && result == 0; ++i) result = root->Step(1.0f);
    EXPECT_EQ(result, 1u) << entry;
    EXPECT_EQ(root->GetRequest(), request);
    EXPECT_EQ(root->currentPage, COptionsMenu::kSlotSaveLoad);
    EXPECT_TRUE(root->saveLoadPage->IsOpening()) << "reopened at once";
    root->ClearRequest();
    EXPECT_EQ(root->GetRequest(), CMenuLayout::kNoExit);
  }
  // The third entry leads to the picture choice page; cancel there back.
  COptionsMenu* root = Start(1);
  root->SwitchPage(COptionsMenu::kSlotSaveLoad);
  WaitFor(root, COptionsMenu::kSlotSaveLoad);
  Tap(root, kUiButtonDown);
  Tap(root, kUiButtonDown);
  Tap(root, kDecide);
  WaitFor(root, COptionsMenu::kSlotPicture);
  Tap(root, kCancel);
  WaitFor(root, COptionsMenu::kSlotSaveLoad);
}

// The pad button and key assignment pages' changed flags are cleared at
// each page entry without counting as a change of the options.
TEST_F(OptionsMenuTest, TheAssignmentPagesChangedFlagsAreClearedWithoutCounting) {
  COptionsMenu* root = Start(1);
  ASSERT_NE(root, nullptr);
  root->keyAssignPage->changed = 1;
  root->padButtonPage->changed = 1;
  Tap(root, kDecide);
  WaitFor(root, COptionsMenu::kSlotGame);
  EXPECT_EQ(root->keyAssignPage->changed, 0u);
  EXPECT_EQ(root->padButtonPage->changed, 0u);
  EXPECT_EQ(root->changesMade, 0u);
}

TEST_F(OptionsMenuTest, TheTopPageOffersTheModesEntriesAndReturnsToTheEntryJustLeft) {
  COptionsMenu* root = Start(2);
  EXPECT_EQ(TopEntries(root), (std::vector<i32>{3, 4}));
  Tap(root, kDecide);
  WaitFor(root, COptionsMenu::kSlotDisplay);
  EXPECT_EQ(root->displayPage->mode, 1u) << "the pages take mode 2 as 1";

  root = Start(1);
  EXPECT_EQ(TopEntries(root), (std::vector<i32>{0, 1, 2}));
  Tap(root, kUiButtonDown);
  Tap(root, kDecide);
  WaitFor(root, COptionsMenu::kSlotSound);
  Tap(root, kCancel);
  WaitFor(root, COptionsMenu::kSlotTop);
  EXPECT_EQ(root->topPage->GetChosenEntry(), 1) << "the sound page's entry";

  // The controls entry: cancel without a change goes back at once.
  Tap(root, kUiButtonDown);
  Tap(root, kDecide);
  WaitFor(root, COptionsMenu::kSlotControls);
  Tap(root, kCancel);
  WaitFor(root, COptionsMenu::kSlotTop);
  EXPECT_EQ(root->topPage->GetChosenEntry(), 2);
  EXPECT_EQ(root->reload, 1u);
}

// The picture choice page: its first entry only while a save slot is in
// use; decide records the action and leaves the page open; the selector
// works only while the cursor is on the first entry; SetChoice moves it.
TEST_F(OptionsMenuTest, ThePictureChoicePageRecordsItsActionAndStaysOpen) {
  for (CSaveSlotHeader& header : g_SystemData.headers) header.inUse = 0;
  g_GameOptions.m_bytes159[1] = 0;  // byte 160
  auto* page = static_cast<CPictureChoicePage*>(Own(CreatePictureChoicePage(&mainHeap)));
  ASSERT_NE(page, nullptr);
  OpenPage(page);
  EXPECT_EQ(page->switchValue, 1u);
  EXPECT_EQ(page->selector->GetValue(), 1u);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse}) << "no save slot in use";
  EXPECT_EQ(page->chosenAction, 0u);
  Tap(page, kUiButtonLeft);
  EXPECT_EQ(page->selector->GetValue(), 0u) << "the selector moves on entry 0";
  page->SetChoice(1, 1);
  Run(page, 1);
  EXPECT_EQ(page->panel->cursor, 1u);
  EXPECT_EQ(page->selector->active, 0u);
  sound.Take();
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(page->chosenAction, 2u);
  EXPECT_EQ(page->selectedEntry, 1u);
  Run(page, 5);
  EXPECT_TRUE(page->IsOpen()) << "deciding does not close the page";

  g_SystemData.headers[2].inUse = 1;
  g_GameOptions.m_bytes159[1] = 1;
  page->CloseWithResult(2);
  Run(page, 30);
  OpenPage(page);
  EXPECT_EQ(page->switchValue, 0u);
  Tap(page, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_EQ(page->chosenAction, 1u);
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  Run(page, 30);
  EXPECT_TRUE(page->IsHidden());
  for (CSaveSlotHeader& header : g_SystemData.headers) header.inUse = 0;
}

}  // namespace
