// The money counter: counting toward the roster's money, the hold, the
// close result, and the label and number it prints.
#include "game/ui/parts/money_counter.h"

#include <string>

#include "game/data/fake_file_source.h"
#include "game/data/roster_data.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::CountSprite;
using talv::testing::kPartsLayer;
using talv::testing::PrintedGlyphs;

constexpr f32 kCounterX = 1302, kCounterY = 54;

// Gives each test an open counter at a fixed place and a text bank in which only the counter's
// label has text, so the expected glyphs are known.
class MoneyCounterTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A fatal failure in the base SetUp only ends that function, so it has to be checked before
    // going on.
    if (HasFatalFailure()) return;
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                return list == CMoneyCounter::kLabelList && entry == CMoneyCounter::kLabelEntry ? std::string("Gold")
                                                                                                 : std::string();
              }));
    ASSERT_TRUE(g_MenuTextBank.Load());
    ASSERT_TRUE(g_MenuTextBank.Commit(&mainHeap));
    counter = CMenuObject::Create<CMoneyCounter>(nullptr);
    ASSERT_NE(counter, nullptr);
    counter->rect[0] = kCounterX;
    counter->rect[1] = kCounterY;
    counter->Show();
  }
  void ReleaseParts() override {
    CMenuObject::Destroy(nullptr, counter);
    g_MenuTextBank.Unload();
    // The roster is global, so its money is cleared to keep one test's amount out of the next.
    g_RosterData.m_money = 0;
  }
  CMoneyCounter* counter = nullptr;
};

TEST_F(MoneyCounterTest, TheDisplayMovesTowardTheMoneyBy123AnUpdate) {
  struct S_CASE {
    i32 from;
    u32 money;
    std::vector<i32> shown;  // after each update
  };
  // Covers a last step cut short going up (492 to 500), a gap smaller than one step going down
  // (1000 to 950), and full steps down from the largest number shown.
  const S_CASE cases[] = {
      {0, 500, {123, 246, 369, 492, 500, 500}},
      {1000, 950, {950, 950}},
      {999999, 0, {999876, 999753}},
  };
  for (const S_CASE& c : cases) {
    counter->displayed = c.from;
    g_RosterData.m_money = c.money;
    for (u32 i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(counter->Step(2.0f), 0u);  // the step does not follow dt
      EXPECT_EQ(counter->displayed, c.shown[i]) << c.from << " to " << c.money << ", update " << i;
    }
  }
  // Held, it stays however far the money moves; a snap shows the money.
  counter->displayed = 100;
  counter->hold = 1;
  g_RosterData.m_money = 5000;
  for (int i = 0; i < 10; ++i) counter->Step(1.0f);
  EXPECT_EQ(counter->displayed, 100);
  counter->SnapToValue();
  EXPECT_EQ(counter->displayed, 5000);
  EXPECT_EQ(counter->hold, 0u);
}

TEST_F(MoneyCounterTest, ClosingReportsOnceWhenHidden) {
  counter->slideKind = CMenuObject::kSlideLeft;
  counter->Close();
  u32 ones = 0;
  // Runs past the end of the close and counts the updates that returned 1, so a repeated report
  // would fail as surely as a lost one.
  for (int i = 0; i < 12; ++i) ones += counter->Step(1.0f) == 1;
  EXPECT_TRUE(counter->IsHidden());
  EXPECT_EQ(ones, 1u);
}

TEST_F(MoneyCounterTest, DrawsTheBarTheCoinTheLabelAndAtMostSixNines) {
  // Above kMaxShown, so the cap has to act for the print to match.
  counter->displayed = 1234567;
  NewFrame();
  // The texts keep the printer's alpha as they find it.
  g_TextPrinter.SetAlpha(180);
  std::vector<talv::testing::S_PRINTED_GLYPH> got;
  const auto quads = Capture([&] {
    counter->Render(kPartsLayer);
    // Read before the NewFrame below, which makes room for the reference print.
    got = PrintedGlyphs();
  });
  EXPECT_EQ(CountSprite(quads, 75), 1u);
  NewFrame();
  CTextPrinter& p = g_TextPrinter;
  p.SetAlpha(180);
  p.SetEdge(0);
  p.SetColor(1);
  // The label box is 36 px both ways (96 to 132, 30 to 66), and the counter takes its glyph size
  // from it.
  p.size = p.lineHeight = 36;
  p.Print("Gold", kCounterX + 96, kCounterY + 30, kPartsLayer);
  p.alignment = 1;
  p.fixedAdvanceOn = 1;
  p.fixedAdvance = 27;
  // The number is placed by the right edge of its box, 480 from the counter's left.
  p.Print("999999", kCounterX + 480, kCounterY + 30, kPartsLayer);
  EXPECT_EQ(got, PrintedGlyphs());
  // Four letters and six digits; the count also rules out a match between two empty prints.
  EXPECT_EQ(got.size(), 10u);
  p.ResetStyle();
}

}  // namespace
