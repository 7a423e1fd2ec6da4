// The options pages' shared parts: the value rule of the selectors, the
// slider's fill, the row list's skip of disabled rows and the help line's
// fitting and invalid ids.
#include "game/menu/options/option_rows.h"

#include "game/menu/options/options_test_support.h"

namespace {

using talv::testing::ShowsPartOf;

class OptionRowsTest : public talv::testing::OptionsTest {};

// One press on a selector at a value: the value after it, whether the step
// reported a change and the sounds.
TEST_F(OptionRowsTest, SelectorsFollowTheValueRuleWithoutWrapping) {
  struct Case {
    u32 count, value, bits;
    bool repeat;
    u32 after;
  };
  const Case cases[] = {
      {2, 1, kUiButtonRight, false, 1},  // right on the second choice: nothing
      {2, 0, kUiButtonLeft, false, 0},   // left on the first: nothing
      {2, 0, kUiButtonRight, false, 1},
      {4, 2, kUiButtonLeft, true, 1},    // a repeat moves too
      {16, 15, kUiButtonRight, true, 15},
      {16, 7, kUiButtonLeft | kUiButtonRight, false, 6},  // left wins
  };
  COptionSwitchSelector* s = Own(CreateOptionSwitchSelector(&mainHeap));
  for (const Case& c : cases) {
    s->Setup(0, c.count, c.value);
    Run(s, 10);
    s->active = 1;
    c.repeat ? input.Repeat(0, c.bits) : input.Press(0, c.bits);
    const u32 r = s->Step(1.0f);
    input.Release();
    EXPECT_EQ(s->GetValue(), c.after) << c.count << " " << c.value;
    const bool moved = c.after != c.value;
    EXPECT_EQ(r, moved ? 3u : 0u);
    EXPECT_EQ(sound.Take(), moved ? std::vector<u32>{kSeCursor} : std::vector<u32>{});
  }
  // Inactive: the pad is not read; a stored value past the choices is clamped.
  s->Setup(0, 2, 7);
  EXPECT_EQ(s->GetValue(), 1u);
  Run(s, 10);
  s->active = 0;
  EXPECT_EQ(Tap(s, kUiButtonLeft), 0u);
  EXPECT_EQ(s->GetValue(), 1u);
}

TEST_F(OptionRowsTest, TheSliderFillsItsValueTimes36Plus5Pixels) {
  COptionSliderSelector* s = Own(CreateOptionSliderSelector(&mainHeap));
  for (const auto& [value, width] : {std::pair{15u, 545.0f}, std::pair{0u, 5.0f}, std::pair{7u, 257.0f}}) {
    s->Setup(0, 16, value);
    s->PlaceOnRow(0, kOptionBarRight);
    s->Show();
    std::vector<f32> fills;
    for (const auto& q : Drawn([&] { s->Render(8); }))
      if (ShowsPartOf(q, 146)) fills.push_back(q.Width());
    ASSERT_EQ(fills.size(), 1u) << value;
    EXPECT_NEAR(fills[0], width, 0.01f) << value;
  }
}

TEST_F(OptionRowsTest, TheRowListSkipsADisabledRowOneStepFurther) {
  COptionRowList* list = Own(CreateOptionRowList(&mainHeap));
  list->rowKind = COptionRowList::kKindGame;
  list->Setup(10, 0, false);
  list->SetRowEnabled(4, false);
  list->SelectRow(3);
  Run(list, 10);
  ASSERT_TRUE(list->IsOpen());
  EXPECT_EQ(Tap(list, kUiButtonDown), 3u);
  EXPECT_EQ(list->GetRow(), 5u);
  Tap(list, kUiButtonUp);
  EXPECT_EQ(list->GetRow(), 3u);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCursor, kSeCursor}));
  // The buttons close the column: entries 8 and 9.
  EXPECT_TRUE(list->IsDefaultsRow(8));
  EXPECT_TRUE(list->IsConfirmRow(9));
  EXPECT_EQ(list->BarCount(), 8u);
}

TEST_F(OptionRowsTest, TheHelpLineFitsFourLinesIntoThreeAndKeepsItsTextOnABadId) {
  COptionHelpLine* help = Own(CreateOptionHelpLine(&mainHeap));
  // A text that wraps into four lines at size 24 within 600 px.
  std::string text;
  CTextPrinter& p = g_TextPrinter;
  u32 lines = 0;
  while (lines < 4) {
    text += "word ";
    p.ResetStyle();
    p.size = p.lineHeight = 24;
    p.wrapWidth = 600;
    p.lineSpacing = 4;
    u32 w = 0, h = 0;
    p.Measure(text.c_str(), &w, &h, &lines, 1);
  }
  const f32 size = help->FitTextSize(text.c_str());
  EXPECT_LT(size, 24.0f);
  p.ResetStyle();
  p.size = p.lineHeight = size;
  p.wrapWidth = 600;
  p.lineSpacing = 4;
  u32 w = 0, h = 0;
  p.Measure(text.c_str(), &w, &h, &lines, 1);
  EXPECT_EQ(lines, 3u);
  p.size = p.lineHeight = size + 1;
  p.Measure(text.c_str(), &w, &h, &lines, 1);
  EXPECT_GE(lines, 4u) << "one size larger still needs four lines";
  p.ResetStyle();

  EXPECT_EQ(help->GetText(), nullptr);
  help->SetText(93, COptionHelpLine::kList18);
  EXPECT_STREQ(help->GetText(), "m18.93");
  help->SetText(121, COptionHelpLine::kList7);  // past list 7: the text stays
  EXPECT_STREQ(help->GetText(), "m18.93");
  help->SetText(359, COptionHelpLine::kList18);
  EXPECT_STREQ(help->GetText(), "m18.93");
  help->SetText(120, COptionHelpLine::kList7);
  EXPECT_STREQ(help->GetText(), "m7.120");
}

}  // namespace
