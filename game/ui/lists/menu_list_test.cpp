// The menu lists: both players' cursors under scripted pads, the window
// and scroll bar following a selection, the item and row limits, the row
// text style, the extended list's geometry and what its rows draw.
#include "game/ui/lists/menu_list.h"

#include <string>
#include <vector>

#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"

namespace {

using talv::testing::UiLogicTest;

// Rows 400 wide and 40 high from y = 100.
template <class List>
void Fill(List& list, u32 items, u32 rows, std::vector<std::string>* texts) {
  texts->clear();
  for (u32 i = 0; i < items; ++i) texts->push_back("Item " + std::to_string(i));
  for (const std::string& t : *texts) list.AddItem(t.c_str());
  for (u32 r = 0; r < rows; ++r) {
    const f32 rect[4] = {100, 100 + 40.0f * static_cast<f32>(r), 500, 140 + 40.0f * static_cast<f32>(r)};
    ASSERT_TRUE(list.AppendRect(rect));
  }
}

class MenuListTest : public UiLogicTest {
 protected:
  void SetUp() override {
    UiLogicTest::SetUp();
    ASSERT_TRUE(list.Init(&heap));
  }
  void OpenFully() {
    for (int i = 0; i < 12 && !list.IsOpen(); ++i) list.Step(1.0f);
    ASSERT_TRUE(list.IsOpen());
  }
  u32 StepWith(u32 player, u32 bits, bool fresh = true) {
    fresh ? input.Press(player, bits) : input.Repeat(player, bits);
    const u32 result = list.Step(1.0f);
    input.Release();
    return result;
  }

  CMenuList list;
  std::vector<std::string> texts;
};

TEST_F(MenuListTest, AFreshPressWrapsAndAHeldRepeatStopsAtTheEnd) {
  Fill(list, 3, 3, &texts);
  list.SetSelection(2, -1);
  OpenFully();
  sound.Take();
  EXPECT_EQ(StepWith(0, kUiButtonDown, false), 0u);  // repeat only: stays on the last item
  EXPECT_EQ(list.cursor, 2u);
  EXPECT_TRUE(sound.Take().empty());
  EXPECT_EQ(StepWith(0, kUiButtonDown), 3u);
  EXPECT_EQ(list.cursor, 0u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  EXPECT_EQ(list.Step(1.0f), 0u);  // no press, no move
}

TEST_F(MenuListTest, SelectionTakesThePlayersAndMovesTheWindow) {
  Fill(list, 10, 3, &texts);
  list.SetSelection(-1, 4);
  EXPECT_EQ(list.playerActive[0], 0u);
  EXPECT_EQ(list.playerActive[1], 1u);
  EXPECT_EQ(list.pad, 1);
  EXPECT_EQ(list.firstVisible, 2u);
  EXPECT_TRUE(list.IsOpening());
  EXPECT_EQ(list.slideKind, CMenuObject::kSlideLeft);
  for (u32 r = 0; r < 3; ++r) EXPECT_EQ(list.IsHighlighted(list.RowItem(r)), list.RowItem(r) == 4) << r;

  // Each player's own pad moves their own cursor; player 1 takes no part.
  OpenFully();
  EXPECT_EQ(StepWith(0, kUiButtonDown), 0u);
  EXPECT_EQ(StepWith(1, kUiButtonDown), 3u);
  EXPECT_EQ(list.player2Cursor, 5u);
  EXPECT_EQ(list.firstVisible, 3u);
  EXPECT_EQ(list.cursor, CMenuList::kNoCursor);

  // Two players on one item: one highlighted row, each move reported.
  list.SetSelection(5, 5);
  OpenFully();
  u32 highlighted = 0;
  for (u32 r = 0; r < 3; ++r) highlighted += list.IsHighlighted(list.RowItem(r));
  EXPECT_EQ(highlighted, 1u);
  EXPECT_EQ(StepWith(0, kUiButtonUp), 3u);
  EXPECT_EQ(StepWith(1, kUiButtonDown), 3u);
  EXPECT_EQ(list.cursor, 4u);
  EXPECT_EQ(list.player2Cursor, 6u);
}

TEST_F(MenuListTest, TheScrollBarFollowsTheSelectionAndThePages) {
  CMenuScrollBar* bar = CMenuScrollBar::Create(&heap);
  ASSERT_NE(bar, nullptr);
  Fill(list, 20, 5, &texts);
  list.scrollBar = bar;
  list.SetSelection(12, -1);
  EXPECT_EQ(list.firstVisible, 8u);
  EXPECT_EQ(bar->position, 12);
  EXPECT_EQ(bar->firstVisible, 8);
  EXPECT_EQ(bar->lastVisible, 12);
  EXPECT_EQ(bar->slideKind, CMenuObject::kSlideLeft);
  EXPECT_FALSE(bar->IsHidden());

  // Right on the last row pages down; the bar goes along.
  OpenFully();
  EXPECT_EQ(StepWith(0, kUiButtonRight), 3u);
  EXPECT_EQ(list.cursor, 16u);
  EXPECT_EQ(list.firstVisible, 12u);
  EXPECT_EQ(bar->position, 16);
  // Paging off: right does nothing.
  list.pagingOn = 0;
  EXPECT_EQ(StepWith(0, kUiButtonRight), 0u);

  // ScrollTo keeps the list's state; SetScrollTop moves only the bar.
  list.ScrollTo(3, -1);
  EXPECT_EQ(list.firstVisible, 3u);
  EXPECT_TRUE(list.IsOpen());
  list.SetScrollTop(1);
  EXPECT_EQ(bar->firstVisible, 1);
  EXPECT_EQ(list.firstVisible, 3u);

  list.Close();
  EXPECT_TRUE(bar->IsClosing());
  CMenuObject::Destroy(&heap, bar);
}

TEST_F(MenuListTest, InputOffStopsTheCursors) {
  Fill(list, 5, 5, &texts);
  list.SetSelection(1, -1);
  OpenFully();
  list.inputOn = 0;
  EXPECT_EQ(StepWith(0, kUiButtonDown), 0u);
  EXPECT_EQ(list.cursor, 1u);
}

TEST_F(MenuListTest, ItemAndRowLimits) {
  for (u32 i = 0; i < CMenuList::kMaxItems; ++i) EXPECT_EQ(list.AddItem("x"), i);
  EXPECT_EQ(list.AddItem("one more"), CMenuList::kMaxItems);
  EXPECT_EQ(list.count, CMenuList::kMaxItems);
  const f32 rect[4] = {0, 0, 10, 10};
  for (u32 r = 0; r < CMenuList::kMaxRows; ++r) EXPECT_TRUE(list.AppendRect(rect));
  EXPECT_FALSE(list.AppendRect(rect));
  EXPECT_EQ(list.RowCount(), CMenuList::kMaxRows);
  EXPECT_EQ(list.GetRowRectSlot(CMenuList::kMaxRows), nullptr);

  // ResetRows keeps the style words and the players.
  list.normalColour = 7;
  list.itemEnabled[3] = 0;
  list.ResetRows();
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.RowCount(), 0u);
  EXPECT_EQ(list.normalColour, 7u);
  EXPECT_EQ(list.itemEnabled[3], 1u);
  EXPECT_EQ(list.inputOn, 1u);
}

TEST_F(MenuListTest, ExtendedLayoutAndRowGeometry) {
  CMenuListEx* ex = CreateMenuListEx(&heap);
  ASSERT_NE(ex, nullptr);
  EXPECT_EQ(ex->textSize, 36);
  EXPECT_EQ(ex->textOffset[0], 90.0f);
  EXPECT_EQ(ex->Pitch(), 48);

  ex->SetLayout(100, 200, 800, 5, 36, 36, 12, 90, 0, 0, 0);
  EXPECT_EQ(ex->rect[3] - ex->rect[1], 300.0f);
  EXPECT_EQ(ex->RowCount(), 5u);
  f32 r[4];
  ex->GetHighlightRect(r, 0);
  EXPECT_EQ(r[1], 224.0f);
  EXPECT_EQ(r[3], 296.0f);
  ex->GetRowRect(r, 1);
  EXPECT_EQ(r[1], 290.0f);
  EXPECT_EQ(r[2], 148.0f);
  ex->GetSeparatorRect(r, 0);
  EXPECT_EQ(r[0], 172.0f);
  EXPECT_EQ(r[1], 278.0f);
  EXPECT_EQ(r[2], 780.0f);

  ex->headerRow = 1;
  ex->SetLayout(100, 200, 800, 5, 36, 36, 12, 90, 0, 0, 0);
  EXPECT_EQ(ex->rect[3] - ex->rect[1], 348.0f);
  ex->GetSeparatorRect(r, -1);
  EXPECT_EQ(r[1], 278.0f);
  ex->GetRowRect(r, 0);
  EXPECT_EQ(r[1], 290.0f);

  // A pitch of 60 starts the band 12 below the top.
  ex->headerRow = 0;
  ex->SetLayout(100, 200, 800, 5, 36, 48, 12, 90, 0, 0, 0);
  ex->GetHighlightRect(r, 0);
  EXPECT_EQ(r[1], 212.0f);
  CMenuObject::Destroy(&heap, ex);
}

// ---- drawing, with the font and the common sheet -------------------------------------------------------

// Records which rows get texts and highlights, and exposes the text style.
class SpyListEx : public CMenuListEx {
 public:
  void DrawRowText(const f32 box[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override {
    texts.push_back(row);
    CMenuListEx::DrawRowText(box, offset, highlighted, row, layer);
  }
  void DrawHighlight(const f32 band[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override {
    highlights.push_back(row);
    CMenuListEx::DrawHighlight(band, offset, highlighted, row, layer);
  }
  using CMenuList::StyleRowText;
  std::vector<u32> texts, highlights;
};

class SpyList : public CMenuList {
 public:
  using CMenuList::StyleRowText;
};

class MenuListDrawTest : public talv::testing::UiPartsTest {
 protected:
  void ReleaseParts() override { g_BlinkPulse = CBlinkPulse{}; }
  // Quads of the list's layer (texts go one layer up).
  std::vector<talv::testing::S_CAPTURED_QUAD> DrawList(CMenuObject& list) {
    NewFrame();
    return Capture([&] { list.Draw(talv::testing::kPartsLayer); });
  }
};

TEST_F(MenuListDrawTest, ExtendedRowsDrawFrameSeparatorsHighlightsAndTexts) {
  // An empty list of 5 rows: the nine-slice frame and 4 three-part
  // separators, no text.
  SpyListEx empty;
  ASSERT_TRUE(empty.Init(&mainHeap));
  empty.SetLayout(100, 100, 900, 5, 36, 36, 12, 90, 0, 0, 0);
  empty.SetSelection(-1, -1);
  empty.Show();
  EXPECT_EQ(DrawList(empty).size(), 9u + 4 * 3);
  EXPECT_TRUE(empty.texts.empty());
  EXPECT_TRUE(empty.highlights.empty());

  // 2 items in 5 rows: texts in rows 0 and 1 only, the highlight on the
  // cursor's row; while the pulse runs the frame is drawn a second time.
  SpyListEx ex;
  ASSERT_TRUE(ex.Init(&mainHeap));
  ex.AddItem("Alpha");
  ex.AddItem("Beta");
  ex.SetLayout(100, 100, 900, 5, 36, 36, 12, 90, 0, 0, 0);
  ex.SetSelection(1, -1);
  ex.Show();
  g_BlinkPulse.pulseValue = 0.5f;
  const size_t blinking = DrawList(ex).size();
  EXPECT_EQ(ex.texts, (std::vector<u32>{0, 1}));
  EXPECT_EQ(ex.highlights, std::vector<u32>{1});
  ex.inputOn = 0;
  EXPECT_EQ(DrawList(ex).size() + 9, blinking);
  ex.inputOn = 1;
  ex.blinkOn = 0;
  EXPECT_EQ(DrawList(ex).size() + 9, blinking);
}

TEST_F(MenuListDrawTest, RowTextColoursAndShrinking) {
  SpyList list;
  ASSERT_TRUE(list.Init(&mainHeap));
  const std::string longText(40, 'W');
  list.AddItem("Short");
  list.AddItem(longText.c_str());
  list.itemEnabled[0] = 0;

  list.StyleRowText(0, true, 400, false);  // disabled wins over highlighted
  EXPECT_EQ(g_TextPrinter.GetColorIndex(), 6);
  list.StyleRowText(1, true, 400, false);
  EXPECT_EQ(g_TextPrinter.GetColorIndex(), 54);
  EXPECT_EQ(g_TextPrinter.SetOutlineColor(0), 55);
  list.StyleRowText(1, false, 400, false);
  EXPECT_EQ(g_TextPrinter.GetColorIndex(), 51);
  EXPECT_EQ(g_TextPrinter.size, 32.0f);

  // Shrinking: 400 - 32 - 10 = 358 is the limit; the size drops until the
  // text fits on one line narrower than that.
  list.shrinkToFit = 1;
  list.StyleRowText(1, false, 400, false);
  const f32 size = g_TextPrinter.size;
  EXPECT_LT(size, 32.0f);
  u32 w = 0, h = 0, lines = 0;
  g_TextPrinter.Measure(longText.c_str(), &w, &h, &lines, 1);
  EXPECT_EQ(lines, 1u);
  EXPECT_LT(w, 358u);
  g_TextPrinter.size = size + 1;
  g_TextPrinter.Measure(longText.c_str(), &w, &h, &lines, 1);
  EXPECT_GE(w, 358u);
  g_TextPrinter.ResetStyle();
}

TEST_F(MenuListDrawTest, BaseRowsBlinkOnlyWithInputOn) {
  CMenuList list;
  ASSERT_TRUE(list.Init(&mainHeap));
  std::vector<std::string> texts;
  Fill(list, 2, 2, &texts);
  list.SetSelection(0, -1);
  list.Show();
  g_BlinkPulse.pulseValue = 0.5f;
  const size_t blinking = DrawList(list).size();
  list.inputOn = 0;
  EXPECT_EQ(DrawList(list).size() + 3, blinking);  // one three-part bar less
}

}  // namespace
