// The key assignment page: the capture's results over the cursor row's
// action, the conflict prompts and their swaps, Escape, cancel that stores
// the rows, and the controls page's view of the key rows.
#include "game/menu/options/key_assign_page.h"

#include <array>

#include "game/menu/options/control_options_page.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/options/pad_button_page.h"

namespace {

// The scripted keyboard: key slot n holds code n.
std::array<bool, 256> g_keysDown;

class KeyAssignPageTest : public talv::testing::OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    g_keysDown.fill(false);
    g_MenuServices.isKeyDown = [](u32 code) { return code < 256 && g_keysDown[code]; };
    g_MenuServices.anyKeyDown = [] {
      for (bool down : g_keysDown)
        if (down) return true;
      return false;
    };
    g_MenuServices.keySlotCode = [](u32 slot) { return slot < CKeyAssignList::kKeyNone ? slot : 0u; };
    // Action a has key code 30 + a; the pad tables hold their defaults.
    for (u32 a = 0; a < kMappedKeyCount; ++a) g_GameOptions.m_keys[a] = static_cast<u8>(30 + a);
  }

  CKeyAssignPage* Open(u32 player = 0) {
    page = static_cast<CKeyAssignPage*>(Own(CreateKeyAssignPage(&mainHeap)));
    if (!page) return nullptr;
    OpenPage(page, player);
    return page;
  }
  CKeyAssignList& List() { return *page->panel->list; }
  // The cursor on `row`, then decide: the row waits.
  void Wait(u32 row) {
    List().cursor = row;
    Tap(page, kDecide);
    ASSERT_EQ(page->panel->state, CKeyAssignPanel::kWaitingForKey);
    page->Step(1.0f);
    const bool takesPad = CKeyAssignList::TakesPadButton(CKeyAssignList::ActionOf(row));
    EXPECT_EQ(page->captionMessage, takesPad ? 303u : 302u);
    EXPECT_EQ(page->help->textId, 93u);
    sound.Take();
  }
  // One frame with key `code` down.
  void Key(u32 code) {
    g_keysDown[code] = true;
    page->Step(1.0f);
    g_keysDown[code] = false;
  }
  u32 RowOfAction(u32 action) {
    for (u32 row = 0; row < CKeyAssignList::kRows; ++row)
      if (CKeyAssignList::ActionOf(row) == action) return row;
    return CKeyAssignList::kRows;
  }

  CKeyAssignPage* page = nullptr;
};

TEST_F(KeyAssignPageTest, LoadReadsKeySlotsAndPadButtonsOfTheBlock) {
  g_GameOptions.m_keys[2] = 0;              // no key: not in the table
  g_GameOptions.m_keys[3] = 200;            // past the table
  g_GameOptions.m_buttons[0][5] = 0x12345;  // bit 128 gone from the table
  ASSERT_NE(Open(), nullptr);
  const CKeyAssignList& l = List();
  EXPECT_EQ(l.key[0], 30u);
  EXPECT_EQ(l.key[5], 30u + 6) << "row 5 is action 6";
  EXPECT_EQ(l.key[2], CKeyAssignList::kKeyAbsent);
  EXPECT_EQ(l.key[3], CKeyAssignList::kKeyAbsent);
  EXPECT_EQ(l.pad[4], 0u) << "bit 1 at entry 0";
  EXPECT_EQ(l.pad[6], 3u) << "bit 8 at entry 3";
  EXPECT_EQ(l.pad[10], CKeyAssignList::kPadNone) << "bit 128 absent";
  EXPECT_EQ(l.pad[16], 15u) << "bit 2048";
  EXPECT_EQ(l.pad[0], CKeyAssignList::kPadNone) << "no game button";
  EXPECT_FALSE(l.DiffersFromSaved());

  // A player other than 0 and 1 reads no pad buttons.
  List().Load(5);
  EXPECT_EQ(List().pad[4], CKeyAssignList::kPadNone);
}

TEST_F(KeyAssignPageTest, SelectableKeysLeaveOutFiveSlots) {
  std::vector<u32> slots;
  for (u32 n = 0; n < CKeyAssignList::kSelectableKeys; ++n) slots.push_back(CKeyAssignList::SelectableSlot(n));
  EXPECT_EQ(slots.front(), 1u);
  EXPECT_EQ(slots.back(), 135u);
  for (u32 skipped : {27u, 120u, 122u, 123u, 125u}) EXPECT_EQ(std::count(slots.begin(), slots.end(), skipped), 0);
  EXPECT_EQ(CKeyAssignList::SelectableSlot(CKeyAssignList::kSelectableKeys), CKeyAssignList::kKeyNone);
}

TEST_F(KeyAssignPageTest, CaptureResultsOverTheCursorRowsAction) {
  struct Case {
    const char* name;
    u32 row;
    u32 keyCode;  // 0: none
    u32 padBits;
    f32 stick;
    u32 result;
    std::vector<u32> sounds;
    u32 keyAfter, padAfter;  // of the row
  };
  const u32 free = 90, held = 31;  // code 31 is row 1's (action 1)
  const std::vector<Case> cases = {
      {"free key", 0, free, 0, 0, CKeyAssignList::kBoundKey, {kSeDecide}, free, 32},
      {"own key", 0, 30, 0, 0, CKeyAssignList::kBoundKey, {kSeDecide}, 30, 32},
      {"key of another row", 0, held, 0, 0, CKeyAssignList::kKeyConflict, {kSeRefuse}, 30, 32},
      {"key not selectable", 0, 27, 0, 0, CKeyAssignList::kNotSelectable, {}, 30, 32},
      {"pad on a keys-only action", 0, 0, 0x1, 0, CKeyAssignList::kNoPadButton, {kSeRefuse}, 30, 32},
      {"pad button held by another row", 4, 0, 0x40, 0, CKeyAssignList::kPadConflict, {kSeRefuse}, 34, 0},
      {"own pad button", 4, 0, 0x1, 0, CKeyAssignList::kBoundPad, {kSeDecide}, 34, 0},
      {"pad button past the eight", 4, 0, 0x100, 0, CKeyAssignList::kNotSelectable, {}, 34, 0},
      {"stick out of centre", 4, 0, 0, 0.7f, CKeyAssignList::kStickMoved, {}, 34, 0},
      {"nothing", 4, 0, 0, 0, CKeyAssignList::kWaiting, {}, 34, 0},
  };
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List().Load(0);
    List().cursor = c.row;
    sound.Take();
    g_keysDown.fill(false);
    if (c.keyCode) g_keysDown[c.keyCode] = true;
    input.Press(0, c.padBits);
    input.pads[0].stick[0] = c.stick;
    EXPECT_EQ(List().Capture(0), c.result);
    input.Release();
    EXPECT_EQ(sound.Take(), c.sounds);
    EXPECT_EQ(List().key[c.row], c.keyAfter);
    EXPECT_EQ(List().pad[c.row], c.padAfter);
  }
  g_keysDown.fill(false);
}

TEST_F(KeyAssignPageTest, KeyConflictYesSwapsTheTwoRowsKeys) {
  menuText = [](u32 list, u32 entry) {
    return list == 18 && entry == 130 ? std::string("take from %s?") : "m" + std::to_string(list) + "." + std::to_string(entry);
  };
  LoadGameData();
  ASSERT_NE(Open(), nullptr);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    Wait(0);
    Key(31);
    EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeRefuse, kSeDecide}));
    ASSERT_TRUE(page->panel->GetPromptBox()->IsActive());
    EXPECT_STREQ(page->panel->GetPromptBox()->text, "take from m18.321?") << "action 1's name";
    Answer(page->panel, yes, page);
    EXPECT_EQ(page->panel->state, CKeyAssignPanel::kBrowsing);
  }
  EXPECT_EQ(List().key[0], 31u);
  EXPECT_EQ(List().key[1], 30u);
  EXPECT_TRUE(List().DiffersFromSaved());
}

TEST_F(KeyAssignPageTest, PadConflictYesGivesTheButtonAndTheOtherRowTakesTheOldOne) {
  ASSERT_NE(Open(), nullptr);
  Wait(4);  // action 4, pad button 0 (bit 1)
  input.Press(0, 0x40);  // pad button 4, held by row 8
  page->Step(1.0f);
  input.Release();
  ASSERT_TRUE(page->panel->GetPromptBox()->IsActive());
  Answer(page->panel, true, page);
  EXPECT_EQ(List().pad[4], 4u);
  EXPECT_EQ(List().pad[8], 0u);
}

TEST_F(KeyAssignPageTest, RefusalsShowTheirMessageAndChangeNothing) {
  struct Case {
    u32 row, keyCode, padBits;
    const char* message;
  };
  const Case cases[] = {{0, 27, 0, "m18.94"}, {0, 0, 0x1, "m18.95"}};
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Wait(c.row);
    input.Press(0, c.padBits);
    if (c.keyCode) Key(c.keyCode);
    else page->Step(1.0f);
    input.Release();
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
    EXPECT_STREQ(page->panel->GetMessageBox()->text, c.message);
    EXPECT_EQ(page->panel->state, CKeyAssignPanel::kBrowsing);
    Run(page, 20);
    Tap(page, kDecide);
    for (int i = 0; i < 200 && page->PanelBusy(); ++i) page->Step(1.0f);
    EXPECT_FALSE(page->PanelBusy());
    EXPECT_FALSE(List().DiffersFromSaved());
    sound.Take();
  }
}

TEST_F(KeyAssignPageTest, EscapeWhileWaitingGoesBackToBrowsing) {
  ASSERT_NE(Open(), nullptr);
  Wait(2);
  Key(1);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->panel->state, CKeyAssignPanel::kBrowsing);
  EXPECT_FALSE(List().DiffersFromSaved());
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
  page->Step(1.0f);
  EXPECT_EQ(page->captionMessage, 301u);
  EXPECT_EQ(page->help->textId, 92u);
}

TEST_F(KeyAssignPageTest, StaleConflictIsDropped) {
  ASSERT_NE(Open(), nullptr);
  List().conflict = {CKeyAssignList::kConflictKey, 0, 31, 1};
  List().Load(0);
  EXPECT_EQ(List().conflict.kind, CKeyAssignList::kConflictNone) << "reload drops it";
  List().conflict = {CKeyAssignList::kConflictKey, 0, 31, 40};
  EXPECT_FALSE(List().BindConflict());
  List().conflict = {CKeyAssignList::kConflictKey, 0, 35, 1};  // row 1 does not hold slot 35
  EXPECT_FALSE(List().BindConflict());
  List().conflict = {CKeyAssignList::kConflictPad, 4, 9, 8};
  EXPECT_FALSE(List().BindConflict());
  EXPECT_FALSE(List().DiffersFromSaved());
}

TEST_F(KeyAssignPageTest, CancelStoresChangedRowsAndApplies) {
  ASSERT_NE(Open(), nullptr);
  Tap(page, kCancel);
  EXPECT_TRUE(host.keys.empty()) << "nothing changed: nothing applied";
  EXPECT_EQ(page->changed, 0u);

  ASSERT_NE(Open(), nullptr);
  Wait(RowOfAction(6));
  Key(90);
  Wait(4);
  input.Press(0, 0x2);  // pad button 1, held by row 5
  page->Step(1.0f);
  input.Release();
  Answer(page->panel, true, page);
  sound.Take();
  const std::vector<u32> results = [&] {
    Tap(page, kCancel);
    return Run(page, 30);
  }();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_NE(std::find(results.begin(), results.end(), 2u), results.end());
  EXPECT_EQ(g_GameOptions.m_keys[6], 90u);
  EXPECT_EQ(g_GameOptions.m_buttons[0][1], 1u) << "row 4 binds bit 1 to button 1";
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 2u) << "row 5 took button 0";
  ASSERT_EQ(host.keys.size(), kMappedKeyCount);
  EXPECT_EQ(host.keys[6], 90u) << "applied to the mapper";
}

TEST_F(KeyAssignPageTest, CancelWhileTheMessageIsUpDoesNothing) {
  ASSERT_NE(Open(), nullptr);
  Wait(0);
  Key(90);
  Wait(0);
  Key(27);
  ASSERT_TRUE(page->PanelBusy());
  Tap(page, kCancel);
  Run(page, 5);
  EXPECT_TRUE(page->IsOpen());
  EXPECT_EQ(g_GameOptions.m_keys[0], 30u) << "not stored";
}

TEST_F(KeyAssignPageTest, DefaultsPromptResetsKeysAndPadTable) {
  g_GameOptions.m_buttons[0][0] = 2;
  ASSERT_NE(Open(), nullptr);
  Tap(page, 0x400);
  ASSERT_TRUE(page->panel->GetPromptBox()->IsActive());
  Answer(page->panel, true, page);
  EXPECT_EQ(g_GameOptions.m_keys[0], CFakeOptionsHost::kFirstDefaultKey);
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 1u);
  EXPECT_EQ(List().pad[4], 0u);
  EXPECT_EQ(List().key[0], CFakeOptionsHost::kFirstDefaultKey + 0u);
  EXPECT_TRUE(List().DiffersFromSaved()) << "the saved rows stay what the page opened with";
}

// ---- the controls page and the key rows --------------------------------------------------------------

class ControlsAndKeysTest : public KeyAssignPageTest {
 protected:
  CControlOptionsPage* OpenControls(u32 mode) {
    pad = static_cast<CPadButtonPage*>(Own(CreatePadButtonPage(&mainHeap)));
    controls = static_cast<CControlOptionsPage*>(Own(CreateControlOptionsPage(&mainHeap)));
    if (!pad || !controls) return nullptr;
    pad->Load(0, 0);
    pad->Capture();
    controls->SetPadPage(pad, mode, 1);
    controls->SetKeyPage(page, mode, 1);
    OpenPage(controls);
    return controls;
  }
  // The key page opened, key 90 given to row 0, then backed out of.
  void RebindRowZero() {
    ASSERT_NE(Open(), nullptr);
    Wait(0);
    Key(90);
    Tap(page, kCancel);
    Run(page, 30);
    ASSERT_EQ(g_GameOptions.m_keys[0], 90u);
  }

  CPadButtonPage* pad = nullptr;
  CControlOptionsPage* controls = nullptr;
};

TEST_F(ControlsAndKeysTest, BindingsStayWhenTheControlsPageIsDiscarded) {
  RebindRowZero();
  ASSERT_NE(OpenControls(0), nullptr);
  Tap(controls, kCancel);
  ASSERT_TRUE(controls->GetPromptBox()->IsActive()) << "the key rows differ from their saved copies";
  Answer(controls, true);
  Run(controls, 40);
  EXPECT_EQ(g_GameOptions.m_keys[0], 90u);
}

TEST_F(ControlsAndKeysTest, ConfirmCountsChangedKeyRows) {
  RebindRowZero();
  ASSERT_NE(OpenControls(1), nullptr);
  for (int i = 0; i < 20 && controls->GetCursorRow() != 7; ++i) {
    Tap(controls, kUiButtonDown);
    Run(controls, 1);
  }
  Tap(controls, kDecide);
  EXPECT_EQ(controls->changed, 1u);
}

TEST_F(ControlsAndKeysTest, DefaultsPutTheSavedKeyRowsBack) {
  ASSERT_NE(Open(), nullptr);
  Wait(0);
  Key(90);
  ASSERT_TRUE(List().DiffersFromSaved());
  ASSERT_NE(OpenControls(1), nullptr);
  for (int i = 0; i < 20 && controls->GetCursorRow() != 6; ++i) {
    Tap(controls, kUiButtonDown);
    Run(controls, 1);
  }
  Tap(controls, kDecide);
  Answer(controls, true);
  EXPECT_FALSE(List().DiffersFromSaved());
  EXPECT_EQ(g_GameOptions.m_keys[0], CFakeOptionsHost::kFirstDefaultKey);
}

}  // namespace
