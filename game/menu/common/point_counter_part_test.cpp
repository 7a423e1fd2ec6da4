// The points panel: rolling toward the roster's points, a fixed value under
// the second label, and what it prints.
#include "game/menu/common/point_counter_part.h"

#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/roster_data.h"
#include "game/ui/parts/parts_test_support.h"

namespace point_counter_part_tests {

using talv::testing::CountSprite;
using talv::testing::kPartsLayer;
using talv::testing::PrintedGlyphs;

constexpr f32 kPanelX = 1302, kPanelY = 54;

// Fixture with one shown panel and a menu text bank that holds just the two labels. Expected and
// Drawn both return printed glyphs, so a test compares the panel's output with the same texts
// printed by hand.
class PointCounterPartTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [](u32 list, u32 entry) {
                if (list != CPointCounterPart::kLabelList) return std::string();
                if (entry == CPointCounterPart::kPointsLabel) return std::string("Points");
                if (entry == CPointCounterPart::kGainedLabel) return std::string("Gained");
                return std::string();
              }));
    ASSERT_TRUE(g_MenuTextBank.Load());
    ASSERT_TRUE(g_MenuTextBank.Commit(&mainHeap));
    panel = CreatePointsPanel(nullptr);
    ASSERT_NE(panel, nullptr);
    panel->rect[0] = kPanelX;
    panel->rect[1] = kPanelY;
    panel->rect[2] = kPanelX + CPointCounterPart::kSize[0];
    panel->rect[3] = kPanelY + CPointCounterPart::kSize[1];
    // Show rather than Open, so that tests start with a panel that is already open and rolls on
    // its first step.
    panel->Show();
  }
  void ReleaseParts() override {
    CMenuObject::Destroy(nullptr, panel);
    // The roster is global; points left over would carry into whatever runs next.
    g_RosterData.m_points = 0;
  }
  // The texts a label and a number print, for comparing glyphs.
  std::vector<talv::testing::S_PRINTED_GLYPH> Expected(const char* label, const char* number) {
    // Repeats the panel's positions and sizes as literals instead of sharing its constants, so a
    // changed constant in the part makes the comparison fail. The label and the number are printed
    // in the panel's order.
    NewFrame();
    CTextPrinter& p = g_TextPrinter;
    p.SetEdge(0);
    p.SetColor(1);
    p.size = p.lineHeight = 36;
    p.Print(label, kPanelX + 94, kPanelY + 30, kPartsLayer);
    p.ResetStyle();
    p.SetEdge(0);
    p.SetColor(1);
    p.alignment = 1;
    p.fixedAdvanceOn = 1;
    // Three quarters of the 36-pixel text size.
    p.fixedAdvance = 27;
    p.size = p.lineHeight = 36;
    p.Print(number, kPanelX + 480, kPanelY + 30, kPartsLayer);
    p.ResetStyle();
    return PrintedGlyphs();
  }
  std::vector<talv::testing::S_PRINTED_GLYPH> Drawn(u32* icons) {
    NewFrame();
    std::vector<talv::testing::S_PRINTED_GLYPH> got;
    const auto quads = Capture([&] {
      panel->Render(kPartsLayer);
      got = PrintedGlyphs();
    });
    *icons = CountSprite(quads, CPointCounterPart::kIconSprite);
    return got;
  }
  CPointCounterPart* panel = nullptr;
};

TEST_F(PointCounterPartTest, ResetShowsThePointsAndRollsOneAFrameAfterThem) {
  g_RosterData.m_points = 40;
  // Leaves a different value and the fixed label behind, so the reset has to replace both.
  panel->ShowValue(7);
  panel->ResetPointCounter();
  EXPECT_EQ(panel->shown, 40u);
  EXPECT_EQ(panel->labelSwitch, CPointCounterPart::kRolling);

  struct S_CASE {
    u32 from, points;
    std::vector<u32> shown;  // after each update
  };
  // Up, down and already equal. The repeated last value, as in 43, 43, checks that the roll stops
  // at the target and does not swing around it.
  const S_CASE cases[] = {
      {40, 43, {41, 42, 43, 43}},
      {10, 8, {9, 8, 8}},
      {0, 0, {0}},
  };
  for (const S_CASE& c : cases) {
    panel->shown = c.from;
    g_RosterData.m_points = c.points;
    for (u32 i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(panel->Step(2.0f), 0u);  // the step does not follow dt
      EXPECT_EQ(panel->shown, c.shown[i]) << c.from << " to " << c.points << ", update " << i;
    }
  }
}

TEST_F(PointCounterPartTest, AFixedValueStaysWhateverThePoints) {
  g_RosterData.m_points = 500;
  panel->ShowValue(12);
  for (int i = 0; i < 5; ++i) panel->Step(1.0f);
  EXPECT_EQ(panel->shown, 12u);
  EXPECT_EQ(panel->labelSwitch, CPointCounterPart::kFixed);
}

TEST_F(PointCounterPartTest, DoesNotRollWhileOpeningOrClosing) {
  panel->Hide();
  // Far from the points, so even a single unwanted step would show.
  panel->shown = 0;
  g_RosterData.m_points = 100;
  panel->Open();
  panel->Step(1.0f);
  EXPECT_EQ(panel->shown, 0u);
  while (!panel->IsOpen()) panel->Step(1.0f);
  // The base update runs before the state check, so the update that ends the opening may roll once
  // or not at all, depending on when the state changes.
  EXPECT_LE(panel->shown, 1u);  // at most the update that finished opening
  const u32 opened = panel->shown;
  panel->Step(1.0f);
  EXPECT_EQ(panel->shown, opened + 1);
}

TEST_F(PointCounterPartTest, DrawsTheIconTheLabelOfTheSwitchAndTheValue) {
  u32 icons = 0;
  g_RosterData.m_points = 1234;
  panel->ResetPointCounter();
  auto got = Drawn(&icons);
  EXPECT_EQ(icons, 1u);
  EXPECT_EQ(got, Expected("Points", "1234"));

  panel->ShowValue(56);
  got = Drawn(&icons);
  EXPECT_EQ(got, Expected("Gained", "56"));
  // Six letters of the label and two digits, which also rules out two empty lists comparing equal.
  EXPECT_EQ(got.size(), 8u);
}

}  // namespace point_counter_part_tests
