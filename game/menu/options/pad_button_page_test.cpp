// The pad button page: the grid's moves, the swap of a chosen game button,
// the defaults that touch the table's first eight entries only on confirm,
// the confirm, the discard and values outside the eight.
#include "game/menu/options/pad_button_page.h"

#include "game/menu/options/options_test_support.h"

namespace {

// Fixture that opens a page, picks from its list and waits for it to hide. The tests read the
// page's grid and g_GameOptions separately, so a waiting edit can be told from a stored one.
class PadButtonPageTest : public talv::testing::OptionsTest {
 protected:
  CPadButtonPage* Open(u32 player = 0) {
    auto* page = static_cast<CPadButtonPage*>(Own(CreatePadButtonPage(&mainHeap)));
    if (!page) return nullptr;
    // Load fills the grid from the table and Capture keeps the table as it stood, so a test must
    // set up a custom table before it calls Open.
    page->Load(player, 0);
    page->Capture();
    OpenPage(page, player);
    return page;
  }
  // Decide on `row`, then the list's choice `index` (down presses from the
  // row's value) and decide there.
  void Pick(CPadButtonPage* page, u32 row, u32 downs) {
    // Sets the row directly, so a pick does not depend on the grid's moves. The twelve steps give
    // the list time to open or close before the next check.
    page->row = row;
    Tap(page, kDecide, page->param);
    Run(page, 12);
    ASSERT_TRUE(page->choice->IsOpen());
    for (u32 i = 0; i < downs; ++i) Tap(page, kUiButtonDown, page->param);
    Tap(page, kDecide, page->param);
    Run(page, 12);
    ASSERT_TRUE(page->choice->IsHidden());
  }
  // Steps up to 60 frames and gives the frame on which the page became hidden with that step's
  // result, or -1 and 0 when it never hides.
  std::pair<int, u32> RunUntilHidden(CMenuWindow* page) {
    for (int i = 0; i < 60; ++i) {
      const u32 r = page->Step(1.0f);
      if (page->IsHidden()) return {i, r};
    }
    return {-1, 0};
  }
};

TEST_F(PadButtonPageTest, TheGridMovesByItsPressAndRepeatTables) {
  struct Case {
    u32 from, bits;
    bool repeat;
    u32 to;
  };
  // In these cases a fresh press crosses an end of the grid while a repeat stays put: up from row
  // 0 goes to row 3 on a press and stays on 0 on a repeat.
  const Case cases[] = {
      {0, kUiButtonLeft, false, 4}, {0, kUiButtonLeft, true, 0},  {0, kUiButtonUp, false, 3},
      {0, kUiButtonUp, true, 0},    {3, kUiButtonDown, false, 0}, {3, kUiButtonDown, true, 3},
      {4, kUiButtonUp, false, 3},   {4, kUiButtonUp, true, 4},    {9, kUiButtonDown, false, 2},
      {6, kUiButtonRight, true, 6}, {6, kUiButtonRight, false, 1}, {1, kUiButtonDown, false, 2},
  };
  CPadButtonPage* page = Open();
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    page->row = c.from;
    c.repeat ? input.Repeat(0, c.bits) : input.Press(0, c.bits);
    page->Step(1.0f);
    input.Release();
    EXPECT_EQ(page->row, c.to) << c.from << (c.repeat ? " repeat" : " press");
    EXPECT_EQ(sound.Take(), c.to != c.from ? std::vector<u32>{kSeCursor} : std::vector<u32>{}) << c.from;
  }
}

TEST_F(PadButtonPageTest, AChosenButtonSwapsWithTheRowThatHeldItAndConfirmStoresTheGrid) {
  CPadButtonPage* page = Open(1);
  ASSERT_NE(page, nullptr);
  // Row 8 shows entry 0 (bit 1, the list's first); row 0 shows entry 6
  // (bit 16, the list's seventh). Choose the second (bit 2, entry 1's) on row 8.
  ASSERT_EQ(page->current[8], 1u);
  ASSERT_EQ(page->current[6], 2u);
  // One down press from the list's first entry, value 1, lands on the second, value 2.
  Pick(page, 8, 1);
  EXPECT_EQ(page->current[8], 2u);
  EXPECT_EQ(page->current[6], 1u) << "the row that held bit 2 takes row 8's old bit";
  EXPECT_EQ(g_GameOptions.m_buttons[1][0], 1u) << "nothing stored before confirm";
  EXPECT_TRUE(page->DiffersFromTable());
  // This compares the table with the capture, not the grid, so an edit still waiting in the grid
  // does not count.
  EXPECT_FALSE(page->DiffersFromCapture());

  // Drops earlier records so that the count below holds only what confirm applied.
  host.padSettings.clear();
  page->row = CPadButtonPage::kConfirmRow;
  Tap(page, kDecide, 1);
  EXPECT_EQ(g_GameOptions.m_buttons[1][0], 2u);
  EXPECT_EQ(g_GameOptions.m_buttons[1][1], 1u);
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 1u) << "player 0's table is untouched";
  EXPECT_EQ(host.padSettings.size(), 2u) << "the block applied";
  EXPECT_TRUE(page->DiffersFromCapture());
  EXPECT_EQ(RunUntilHidden(page).second, 2u);
}

TEST_F(PadButtonPageTest, DefaultsTakeTheEightDefaultsAndLeaveTheRestAtTheirs) {
  // A custom table: the first eight rotated, entry 9 moved off its default.
  const u32 custom[8] = {2, 8, 4, 1, 128, 16, 32, 64};
  for (u32 i = 0; i < 8; ++i) g_GameOptions.m_buttons[0][i] = custom[i];
  g_GameOptions.m_buttons[0][9] = 256;
  CPadButtonPage* page = Open();
  ASSERT_NE(page, nullptr);
  page->row = CPadButtonPage::kDefaultsRow;
  Tap(page, kDecide);
  Answer(page, true);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_GameOptions.m_buttons[0][i], custom[i]) << "entry " << i << " waits";
  EXPECT_EQ(g_GameOptions.m_buttons[0][9], 8388608u) << "entries 8-15 take their defaults at once";
  // Before the reset these two rows showed custom[0] = 2 and custom[6] = 32, so the new values
  // prove that the grid changed while the table kept its first eight.
  EXPECT_EQ(page->current[8], 1u);
  EXPECT_EQ(page->current[0], 16u);
  page->row = CPadButtonPage::kConfirmRow;
  Tap(page, kDecide);
  // The expected table is a copy reset to its defaults, which checks entries 8 and up as well as
  // the eight in the grid.
  CGameOptions defaults = g_GameOptions;
  ResetPadTable(defaults, 0);
  for (u32 i = 0; i < CGameOptions::kButtonCount; ++i) EXPECT_EQ(g_GameOptions.m_buttons[0][i], defaults.m_buttons[0][i]);
}

TEST_F(PadButtonPageTest, CancelWithADifferenceAsksAndYesReloadsTheTable) {
  CPadButtonPage* page = Open();
  ASSERT_NE(page, nullptr);
  Tap(page, kCancel);
  EXPECT_TRUE(page->IsClosing()) << "no difference: closes at once";
  RunUntilHidden(page);

  OpenPage(page);
  Pick(page, 8, 1);
  // Drops the sounds of the pick, leaving only the cancel sound for the next check.
  sound.Take();
  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  Answer(page, true);
  EXPECT_EQ(page->current[8], 1u) << "reloaded";
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 1u);
  EXPECT_EQ(RunUntilHidden(page).second, 2u);
}

TEST_F(PadButtonPageTest, ValuesOutsideTheEightShowAsTheOtherIndexAndPlayersPastTwoAreRefused) {
  // The list is not in bit order: value 8 comes third and value 4 fourth.
  EXPECT_EQ(CPadButtonPage::ChoiceIndexOf(8), 2u);
  EXPECT_EQ(CPadButtonPage::ChoiceIndexOf(4), 3u);
  EXPECT_EQ(CPadButtonPage::ChoiceIndexOf(128), 5u);
  EXPECT_EQ(CPadButtonPage::ChoiceIndexOf(256), CPadButtonPage::kOtherIndex);
  EXPECT_EQ(CPadButtonPage::ChoiceIndexOf(0), CPadButtonPage::kOtherIndex);
  // Several bits at once match none of the single-button values.
  g_GameOptions.m_buttons[0][0] = 0x12345;
  CPadButtonPage* page = Open();
  ASSERT_NE(page, nullptr);
  page->row = 8;
  Tap(page, kDecide);
  Run(page, 12);
  EXPECT_EQ(page->choice->cursor, 0u) << "an unknown value opens the list on its first entry";
  page->Load(2, 0);
  EXPECT_EQ(page->player, 0u);
}

// The button list: eight labels 54 pixels apart, the chosen one lit.
TEST_F(PadButtonPageTest, TheButtonListLightsTheChosenLabel) {
  CPadButtonPage* page = Open();
  ASSERT_NE(page, nullptr);
  page->row = 0;  // entry 6: bit 16, choice 6
  Tap(page, kDecide);
  Run(page, 12);
  ASSERT_TRUE(page->choice->IsOpen());
  // Prints one glyph in colour number n and reads the colour from the primitive it added, so the
  // test compares with what the printer really produces.
  const auto colourOf = [](i32 n) {
    CTextPrinter& p = g_TextPrinter;
    const u32 before = p.GetPrimitiveCount();
    p.ResetStyle();
    p.SetColor(n);
    p.Print("x", 0, 0, 7);
    p.ResetStyle();
    return static_cast<const CSprite2D*>(p.GetPrimitive(before))->colour;
  };
  const u32 lit = colourOf(54), plain = colourOf(51);
  Drawn([&] { page->choice->Render(7); });
  // The first glyph of each label ("m6.146" ...) by its line.
  std::vector<std::pair<f32, u32>> firsts;
  // A label's first glyph is picked out by the column's left edge, 1320. Its top then tells the
  // line, e.g. 300 + 54 * 6 = 624 for the lit choice.
  for (const auto& g : talv::testing::PrintedGlyphs())
    if (g.rect[0] == 1320 && (g.colour == lit || g.colour == plain)) firsts.push_back({g.rect[1], g.colour});
  ASSERT_EQ(firsts.size(), 8u);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(firsts[i].first, 300.0f + 54.0f * static_cast<f32>(i)) << i;
    EXPECT_EQ(firsts[i].second, i == 6 ? lit : plain) << i;
  }
}

}  // namespace
