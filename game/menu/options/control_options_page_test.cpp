// The controls page: what confirm stores, cancel with pad data changed in
// modes 0 and 1, and the values kept across the key assignment page.
#include "game/menu/options/control_options_page.h"

#include "game/menu/options/options_menu.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/options/pad_button_page.h"

namespace {

class ControlOptionsPageTest : public talv::testing::OptionsTest {
 protected:
  // The page with a captured pad button page, opened for `player`.
  CControlOptionsPage* Open(u32 mode, u32 player = 0) {
    pad = static_cast<CPadButtonPage*>(Own(CreatePadButtonPage(&mainHeap)));
    auto* page = static_cast<CControlOptionsPage*>(Own(CreateControlOptionsPage(&mainHeap)));
    if (!pad || !page) return nullptr;
    pad->Load(player, 0);
    pad->Capture();
    page->SetPadPage(pad, mode, 1);
    page->SetKeyPage(nullptr, mode, 1);
    OpenPage(page, player);
    return page;
  }
  void GoTo(COptionsSettingsPage* page, u32 row, u32 player = 0) {
    for (int i = 0; i < 20 && page->GetCursorRow() != row; ++i) {
      Tap(page, kUiButtonDown, player);
      Run(page, 1);
    }
    ASSERT_EQ(page->GetCursorRow(), row);
  }
  void Move(COptionsSettingsPage* page, u32 bits, u32 player = 0) {
    Tap(page, bits, player);
    Run(page, 1);
  }

  CPadButtonPage* pad = nullptr;
};

TEST_F(ControlOptionsPageTest, ConfirmStoresThePlayersFiveBytes) {
  CGameOptions& o = g_GameOptions;
  o.m_padSetting[1] = 1;
  o.m_player144[1] = 0;
  o.m_player146[1] = 1;
  o.m_player152[1] = 0;
  o.m_player150[1] = 200;  // out of range: shown as 15
  CControlOptionsPage* page = Open(1, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetValue(0), 0u);
  EXPECT_EQ(page->GetValue(2), 1u);
  EXPECT_EQ(page->GetValue(3), 1u);
  EXPECT_EQ(page->GetValue(4), 15u);
  Move(page, kUiButtonRight, 1);  // row 0: choice 1
  GoTo(page, 1, 1);
  Move(page, kUiButtonRight, 1);
  GoTo(page, 4, 1);
  Move(page, kUiButtonLeft, 1);
  host.padSettings.clear();
  GoTo(page, 7, 1);
  Tap(page, kDecide, 1);
  EXPECT_EQ(page->changed, 1u);
  EXPECT_EQ(o.m_padSetting[1], 0u);
  EXPECT_EQ(o.m_player144[1], 1u);
  EXPECT_EQ(o.m_player146[1], 1u);
  EXPECT_EQ(o.m_player152[1], 0u);
  EXPECT_EQ(o.m_player150[1], 14u);
  EXPECT_EQ(o.m_padSetting[0], 1u) << "player 0's bytes stay";
  EXPECT_EQ(host.padSettings.size(), 2u) << "the block applied";
}

// Yes on the defaults prompt writes the player's bytes, pad table and the
// key codes at once and reloads the pad button page.
TEST_F(ControlOptionsPageTest, DefaultsWriteThePlayersDefaultsAtOnce) {
  CGameOptions& o = g_GameOptions;
  o.m_player150[0] = 3;
  o.m_padSetting[0] = 0;
  o.m_buttons[0][0] = 2;
  o.m_buttons[0][1] = 1;
  o.m_buttons[0][12] = 1;
  o.m_keys[0] = 0x11;
  o.m_player150[1] = 2;
  CControlOptionsPage* page = Open(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetValue(4), 3u);
  ASSERT_EQ(pad->current[8], 2u);
  GoTo(page, 6);
  Tap(page, kDecide);
  Answer(page, true);
  EXPECT_EQ(o.m_player150[0], 7);
  EXPECT_EQ(o.m_padSetting[0], 1);
  EXPECT_EQ(o.m_buttons[0][0], 1u);
  EXPECT_EQ(o.m_buttons[0][12], 256u);
  EXPECT_EQ(o.m_keys[0], CFakeOptionsHost::kFirstDefaultKey);
  EXPECT_EQ(o.m_player150[1], 2) << "the other player's bytes stay";
  EXPECT_EQ(page->GetValue(4), 7u);
  EXPECT_EQ(page->GetValue(0), 0u);
  EXPECT_EQ(pad->current[8], 1u) << "the pad button page reloaded";
}

// Pad data changed since the capture: mode 1 closes at once when the rows
// are unchanged, mode 0 asks and takes the selectors and highlight off.
TEST_F(ControlOptionsPageTest, CancelAsksAboutPadDataInModeZeroOnly) {
  CControlOptionsPage* page = Open(1);
  ASSERT_NE(page, nullptr);
  g_GameOptions.m_buttons[0][0] = 2;
  g_GameOptions.m_buttons[0][1] = 1;
  Tap(page, kCancel);
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
  EXPECT_TRUE(page->IsClosing());

  page = Open(0);
  ASSERT_NE(page, nullptr);
  g_GameOptions.m_buttons[0][0] = 1;
  g_GameOptions.m_buttons[0][1] = 2;
  Run(page, 1);
  ASSERT_EQ(page->GetSelector(0)->active, 1u);
  Tap(page, kCancel);
  EXPECT_TRUE(page->GetPromptBox()->IsActive());
  for (u32 row = 0; row < 5; ++row) EXPECT_EQ(page->GetSelector(row)->active, 0u) << row;
  Answer(page, true);
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 2u) << "the captured table is put back";
  EXPECT_EQ(pad->current[8], 2u);
  int frames = 0;
  while (!page->IsClosing() && frames < 60) {
    page->Step(1.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 25);
}

// Back from the key assignment page the values being edited stay; coming
// from the top page they are read again.
TEST_F(ControlOptionsPageTest, TheKeyAssignmentRowKeepsTheEditedValues) {
  COptionsMenu* root = Own(CreateOptionsMenu(&mainHeap));
  ASSERT_NE(root, nullptr);
  root->SetMode(1, 0);
  root->Start(0);
  const auto waitFor = [&](i32 slot) {
    for (int i = 0; i < 80 && !(root->currentPage == slot && root->pages[slot]->IsOpen()); ++i) root->Step(1.0f);
    ASSERT_EQ(root->currentPage, slot);
    ASSERT_TRUE(root->pages[slot]->IsOpen());
  };
  waitFor(COptionsMenu::kSlotTop);
  Tap(root, kUiButtonDown);
  Tap(root, kUiButtonDown);
  Tap(root, kDecide);
  waitFor(COptionsMenu::kSlotControls);
  CControlOptionsPage* page = root->controlsPage;
  Tap(root, kUiButtonRight);
  root->Step(1.0f);
  EXPECT_EQ(page->GetValue(0), 1u);
  for (int i = 0; i < 5; ++i) {
    Tap(root, kUiButtonDown);
    root->Step(1.0f);
  }
  ASSERT_EQ(page->GetCursorRow(), 5u);
  sound.Take();
  Tap(root, kDecide);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  waitFor(COptionsMenu::kSlotKeyAssign);
  Tap(root, kCancel);
  waitFor(COptionsMenu::kSlotControls);
  EXPECT_EQ(root->reload, 0u);
  EXPECT_EQ(page->GetValue(0), 1u) << "kept";
  EXPECT_EQ(page->GetCursorRow(), 5u);
  EXPECT_EQ(g_GameOptions.m_padSetting[0], 1u) << "nothing stored yet";

  Tap(root, kCancel);
  Answer(page, true, root);
  waitFor(COptionsMenu::kSlotTop);
  Tap(root, kDecide);
  waitFor(COptionsMenu::kSlotControls);
  EXPECT_EQ(root->reload, 1u);
  EXPECT_EQ(page->GetValue(0), 0u) << "read again from the block";
  EXPECT_EQ(page->GetCursorRow(), 0u);
}

// For the host (mode 2): the key row closes with 4, confirm with 1, and
// cancel closes with 2 at once although a row and the pad data changed.
TEST_F(ControlOptionsPageTest, ModeTwoClosesWithTheHostsResults) {
  struct Case {
    const char* name;
    u32 row, bits, result;
  };
  const Case cases[] = {{"key row", 5, kDecide, 4}, {"confirm", 7, kDecide, 1}, {"cancel", 0, kCancel, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_GameOptions.Reset();
    CControlOptionsPage* page = Open(2);
    ASSERT_NE(page, nullptr);
    Move(page, kUiButtonRight);
    g_GameOptions.m_buttons[0][0] = 2;
    g_GameOptions.m_buttons[0][1] = 1;
    GoTo(page, c.row);
    sound.Take();
    Tap(page, c.bits);
    EXPECT_FALSE(page->GetPromptBox()->IsActive());
    EXPECT_TRUE(page->IsClosing());
    EXPECT_EQ(page->closeResult, c.result);
    EXPECT_EQ(sound.Take(), std::vector<u32>{c.bits == kCancel ? kSeCancel : kSeDecide});
  }
}

}  // namespace
