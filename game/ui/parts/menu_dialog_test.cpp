// The menu dialog header: cycling by the page buttons (refusals, wrapping,
// both buttons at once, no choices), the tilting icon, the frame flag and
// the label made narrower to fit, read back from the GPU's draws.
#include "game/ui/parts/menu_dialog.h"

#include <cmath>
#include <string>

#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/parts_test_support.h"

namespace {

using talv::testing::CountSprite;
using talv::testing::kPartsLayer;
using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsPartOf;
using talv::testing::ShowsSprite;

constexpr u32 kMenuSheet = 17226;
constexpr f32 kPeak = 0.5235988f;

class MenuDialogTest : public talv::testing::UiPartsTest {
 protected:
  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    // The common group holds the menu sheet (page buttons) too.
    g_UiResourceGroups[1].Unload();
    files.Set(kMenuSheet, talv::fixtures::WriteSheetFile(1, true));
    S_UI_GROUP_FILE f[2] = {};
    f[0].fileId = kCommonSheetId;
    f[0].spriteCount = 231;
    f[0].compressed = 1;
    f[1].fileId = kMenuSheet;
    f[1].spriteCount = 82;
    f[1].compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[1].Load(f, 2, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[1].Poll());
    // The page layout of a unit header.
    dialog.SetLayout(78, 12, 108, 18, 186, 18, 216, 36, 408, 18, 474, 12);
    dialog.SetLabel("Header");
    dialog.Show();
  }
  void ReleaseParts() override { g_BlinkPulse = CBlinkPulse{}; }

  // One step with the page buttons of player 0 pressed.
  u32 Press(u32 buttons) {
    input.Press(0, buttons);
    const u32 result = dialog.Step(1.0f);
    input.Release();
    return result;
  }
  std::vector<S_CAPTURED_QUAD> Drawn() {
    NewFrame();
    return Capture([&] { dialog.Render(kPartsLayer); });
  }
  u32 Arrows(const std::vector<S_CAPTURED_QUAD>& q) { return CountSprite(q, 65) + CountSprite(q, 66); }
  u32 PageButtons(const std::vector<S_CAPTURED_QUAD>& q) {
    return CountSprite(q, 4, kMenuSheet) + CountSprite(q, 5, kMenuSheet);
  }
  // The icon backing's angle, from its top edge.
  f32 BackingAngle() {
    for (const S_CAPTURED_QUAD& q : Drawn())
      if (ShowsSprite(q, 27)) return std::atan2(q.corner[1].y - q.corner[0].y, q.corner[1].x - q.corner[0].x);
    ADD_FAILURE() << "no backing drawn";
    return 0.0f;
  }

  CMenuDialog dialog;
};

TEST_F(MenuDialogTest, CyclingFollowsTheChoiceCountAndTheEnableFlag) {
  struct S_CASE {
    u32 count, enable;
    u32 arrows, buttons;    // quads drawn
    std::vector<u32> sounds;  // of a page-button press
    u32 result, index;
  };
  const S_CASE cases[] = {
      {1, 1, 0, 0, {}, 0, 0},                  // one choice never cycles
      {2, 0, 0, 2, {kSeRefuse}, 0, 0},         // shown but locked
      {2, 1, 4, 2, {kSeCursor}, 3, 1},         // arrows and their glows
      {3, 1, 4, 2, {kSeCursor}, 3, 1},
  };
  for (const S_CASE& c : cases) {
    dialog.SetHighlight(0, c.count, c.enable);
    EXPECT_EQ(dialog.cycling, c.count == 1 ? 0u : c.enable) << c.count;
    const std::vector<S_CAPTURED_QUAD> q = Drawn();
    EXPECT_EQ(Arrows(q), c.arrows) << c.count << " " << c.enable;
    EXPECT_EQ(PageButtons(q), c.buttons) << c.count << " " << c.enable;
    sound.Take();
    EXPECT_EQ(Press(kUiButtonPageForward), c.result) << c.count << " " << c.enable;
    EXPECT_EQ(sound.Take(), c.sounds) << c.count << " " << c.enable;
    EXPECT_EQ(dialog.index, c.index) << c.count << " " << c.enable;
  }
  // Nothing pressed: nothing happens.
  EXPECT_EQ(dialog.Step(1.0f), 0u);
  EXPECT_TRUE(sound.Take().empty());
}

TEST_F(MenuDialogTest, PageButtonsKeepTheirProportionsFromTheOuterEnds) {
  dialog.SetHighlight(0, 2, 0);
  const SUiSpriteRecord* s = GetMenuSheetSprite(4);
  ASSERT_NE(s, nullptr);
  const f32 width = 36.0f * s->width / s->height;
  const std::vector<S_CAPTURED_QUAD> q = Drawn();
  for (const S_CAPTURED_QUAD& b : q) {
    if (ShowsSprite(b, 4, kMenuSheet)) {
      EXPECT_FLOAT_EQ(b.Left(), 108);
      EXPECT_FLOAT_EQ(b.Width(), width);
    }
    if (ShowsSprite(b, 5, kMenuSheet)) {
      EXPECT_FLOAT_EQ(b.Right(), 480);
    }
  }
}

TEST_F(MenuDialogTest, AStepBackWrapsAndTiltsTheIconTheNegativeWay) {
  dialog.SetHighlight(0, 3, 1);
  const f32 iconRect[4] = {264, 222, 384, 330};
  dialog.SetIcon(GetCommonSprite(100), iconRect);
  EXPECT_FLOAT_EQ(BackingAngle(), 0.0f);  // at rest after SetHighlight

  sound.Take();
  EXPECT_EQ(Press(kUiButtonPageBack), CMenuDialog::kChanged);
  EXPECT_EQ(dialog.index, 2u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCursor});
  // Down to -30 degrees halfway through 0.3 s, back to rest at its end.
  f32 lowest = 0.0f;
  for (int i = 0; i < 18; ++i) {
    dialog.Step(1.0f);
    const f32 angle = BackingAngle();
    EXPECT_LE(angle, 1e-6f) << i;
    lowest = std::min(lowest, angle);
  }
  EXPECT_NEAR(lowest, -kPeak, 1e-3);
  EXPECT_NEAR(BackingAngle(), 0.0f, 1e-3);
  dialog.Step(1.0f);
  EXPECT_NEAR(BackingAngle(), 0.0f, 1e-6);

  // Both buttons in one frame: forward, and the tilt turns positive.
  EXPECT_EQ(Press(kUiButtonPageBack | kUiButtonPageForward), CMenuDialog::kChanged);
  EXPECT_EQ(dialog.index, 0u);
  for (int i = 0; i < 9; ++i) dialog.Step(1.0f);
  EXPECT_NEAR(BackingAngle(), kPeak, 1e-3);

  // A second player's presses count too.
  dialog.secondPad = 1;
  input.Press(1, kUiButtonPageForward);
  EXPECT_EQ(dialog.Step(1.0f), CMenuDialog::kChanged);
  EXPECT_EQ(dialog.index, 1u);
}

TEST_F(MenuDialogTest, WithoutChoicesThePageButtonsDoNothing) {
  // As constructed: cycling on, no choices.
  CMenuDialog fresh;
  fresh.Show();
  ASSERT_EQ(fresh.cycling, 1u);
  ASSERT_EQ(fresh.count, 0u);
  input.Press(0, kUiButtonPageBack);
  EXPECT_EQ(fresh.Step(1.0f), 0u);
  EXPECT_EQ(fresh.index, 0u);
  EXPECT_TRUE(sound.Take().empty());
  // An unset label is the empty text.
  EXPECT_STREQ(fresh.label, "");
  NewFrame();
  fresh.Render(kPartsLayer);
  EXPECT_EQ(g_TextPrinter.GetPrimitiveCount(), 0u);
}

TEST_F(MenuDialogTest, SetLayoutTurnsTheFrameOffAndSetRectOn) {
  dialog.SetHighlight(0, 1, 0);
  EXPECT_EQ(dialog.frameOn, 0u);
  auto frameParts = [](const std::vector<S_CAPTURED_QUAD>& q) {
    return std::count_if(q.begin(), q.end(), [](const S_CAPTURED_QUAD& b) { return ShowsPartOf(b, 52); });
  };
  EXPECT_EQ(frameParts(Drawn()), 0);
  dialog.SetRect(312, 246, 588, 72);
  std::vector<S_CAPTURED_QUAD> q = Drawn();
  EXPECT_EQ(frameParts(q), 3);
  ASSERT_GE(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[0].Left(), 312);
  EXPECT_FLOAT_EQ(q[2].Right(), 900);
  dialog.SetLayout(78, 12, 108, 18, 186, 18, 216, 36, 408, 18, 474, 12);
  EXPECT_EQ(dialog.frameOn, 0u);
  EXPECT_EQ(dialog.frame[0], 104);
  EXPECT_EQ(dialog.frame[3], 56);
  EXPECT_EQ(frameParts(Drawn()), 0);

  // From a rect: buttons 4 px in, the label between, 36 high about its middle.
  const f32 r[4] = {558, 216, 1362, 288};
  dialog.SetLayoutFromRect(r);
  EXPECT_EQ(dialog.arrowsOn, 0u);
  const f32 label[4] = {638, 234, 1282, 270};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.labelRect[i], label[i]) << i;
  EXPECT_EQ(dialog.rightButton[0], 1286);
}

TEST_F(MenuDialogTest, AWideLabelGetsNarrowerGlyphsOnTheSameLineHeight) {
  dialog.SetHighlight(0, 1, 0);
  auto widthAt = [](const char* text, f32 size) {
    g_TextPrinter.ResetStyle();
    g_TextPrinter.size = size;
    g_TextPrinter.lineHeight = 36;
    u32 w = 0;
    g_TextPrinter.MeasureSize(text, &w, nullptr, 1);
    g_TextPrinter.ResetStyle();
    return static_cast<f32>(w);
  };
  // What the label prints, against a plain print at `size` on line height 36.
  auto check = [&](const char* text, i32 size) {
    dialog.SetLabel(text);
    NewFrame();
    dialog.Render(kPartsLayer);
    const auto got = PrintedGlyphs();
    NewFrame();
    CTextPrinter& p = g_TextPrinter;
    p.SetColor(173);
    p.SetOutlineColor(51);
    p.alignment = 2;
    p.size = static_cast<f32>(size);
    p.lineHeight = 36;
    p.Print(text, 294, 36, kPartsLayer);
    EXPECT_EQ(got, PrintedGlyphs()) << text;
    p.ResetStyle();
  };
  // Fits at 36.
  check("Header", 36);
  // Narrowed to the first size that fits in 216 px.
  const std::string wide(20, 'W');
  i32 size = 36;
  while (widthAt(wide.c_str(), static_cast<f32>(size)) >= 216) --size;
  ASSERT_LT(size, 36);
  ASSERT_GT(size, 1);
  check(wide.c_str(), size);
  // Never below 1.
  check(std::string(259, 'W').c_str(), 1);
}

TEST_F(MenuDialogTest, LabelsAreCutAt259BytesOnACharacterBoundary) {
  dialog.SetLabel(std::string(300, 'a').c_str());
  EXPECT_EQ(std::string(dialog.label).size(), 259u);
  // A two-byte character that would end past byte 259 is left out whole.
  dialog.SetLabel((std::string(258, 'a') + "\xC3\xA9").c_str());
  EXPECT_EQ(std::string(dialog.label), std::string(258, 'a'));
  dialog.SetLabel(nullptr);
  EXPECT_STREQ(dialog.label, "");
}

}  // namespace
