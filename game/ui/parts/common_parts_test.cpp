// The common sheet's bars, frames and gauges, the kind icons and item labels,
// the page cursor, the line bar and the clock-wipe sector, read back from the
// headless GPU's draws.
#include "game/ui/parts/common_parts.h"

#include <cmath>
#include <functional>

#include "engine/core/maths.h"
#include "game/data/item_data.h"
#include "game/data/text_bank.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/text/text_printer.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace {

using talv::testing::AllQuads;
using talv::testing::S_CAPTURED_QUAD;
using orgl::trig::kHalfPi;
using orgl::trig::kPi;
using orgl::trig::kTwoPi;

using talv::testing::kPartsLayer;

class CommonPartsTest : public talv::testing::UiPartsTest {
 protected:
  void ReleaseParts() override {
    g_ItemTable.Unload();
    g_MainTextBank.Unload();
    g_BlinkPulse = CBlinkPulse{};
  }
};

// Widths of consecutive quads, and the heights of the first `rows`.
std::vector<f32> Widths(const std::vector<S_CAPTURED_QUAD>& q, u32 step = 1) {
  std::vector<f32> out;
  for (u32 i = 0; i < q.size(); i += step) out.push_back(q[i].Width());
  return out;
}

TEST_F(CommonPartsTest, BarsKeepTheirEndPartsAndStretchTheMiddle) {
  const f32 r[4] = {100, 200, 500, 248};
  struct Case {
    const char* name;
    void (*draw)(const f32[4], u32, u8);
    f32 left, right;
  };
  const Case cases[] = {
      {"51", DrawCommonBar51, 36, 36},     {"52", DrawCommonBar52, 90, 90},   {"59", DrawCommonBar59, 20, 20},
      {"61", DrawCommonBar61, 48, 48},     {"61 wide", DrawCommonBar61Wide, 48, 48},
      {"121", DrawCommonBar121, 30, 30},   {"155", DrawCommonBar155, 90, 90},
  };
  for (const Case& c : cases) {
    const std::vector<S_CAPTURED_QUAD> q = Capture([&] { c.draw(r, kPartsLayer, 200); });
    ASSERT_EQ(q.size(), 3u) << c.name;
    EXPECT_EQ(Widths(q), (std::vector<f32>{c.left, 400 - c.left - c.right, c.right})) << c.name;
    EXPECT_EQ(q[0].Left(), 100) << c.name;
    EXPECT_EQ(q[2].Right(), 500) << c.name;
    EXPECT_EQ(q[1].Top(), 200) << c.name;
    EXPECT_EQ(q[1].Bottom(), 248) << c.name;
    EXPECT_EQ(q[1].Colour() >> 24, 200u) << c.name;
  }
  // Bar 52 into exactly its own width: the sprite unstretched.
  const f32 own[4] = {0, 0, 240, 48};
  const std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawCommonBar52(own, kPartsLayer, 255); });
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(Widths(q), (std::vector<f32>{90, 60, 90}));
}

TEST_F(CommonPartsTest, FramesCutAtTheirFourPositions) {
  const f32 r[4] = {100, 200, 700, 600};
  struct Case {
    const char* name;
    std::function<void()> draw;
    f32 columns[3], rows[3];
  };
  const u8 white[4] = {255, 255, 255, 128};
  const Case cases[] = {
      {"57", [&] { DrawCommonFrame57(r, kPartsLayer, 128); }, {28, 544, 28}, {28, 344, 28}},
      {"63", [&] { DrawCommonFrame63(r, kPartsLayer, 128); }, {36, 528, 36}, {36, 328, 36}},
      {"88", [&] { DrawCommonFrame88(100, 200, 600, 400, white, kPartsLayer); }, {120, 360, 120}, {96, 208, 96}},
      {"56", [&] { DrawCommonFrame56(r, kPartsLayer, white); }, {16, 568, 16}, {8, 384, 8}},
  };
  for (const Case& c : cases) {
    const std::vector<S_CAPTURED_QUAD> q = Capture(c.draw);
    ASSERT_EQ(q.size(), 9u) << c.name;
    // Column by column, each top to bottom.
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(q[3 * i].Width(), c.columns[i]) << c.name << " column " << i;
      EXPECT_EQ(q[i].Height(), c.rows[i]) << c.name << " row " << i;
    }
    EXPECT_EQ(q[0].Left(), 100) << c.name;
    EXPECT_EQ(q[0].Top(), 200) << c.name;
    EXPECT_EQ(q[8].Right(), 700) << c.name;
    EXPECT_EQ(q[8].Bottom(), 600) << c.name;
    EXPECT_EQ(q[4].Colour() >> 24, 128u) << c.name;
  }
  // A frame of a sprite that is not loaded draws nothing.
  EXPECT_TRUE(Capture([&] { DrawNineSliceSprite(nullptr, 0, 0, 10, 10, 1, 1, 2, 2, white, kPartsLayer); }).empty());
}

TEST_F(CommonPartsTest, FramedGaugesFillTheirInnerRectangle) {
  const f32 r[4] = {100, 200, 500, 248};
  // Fraction 0: the frame alone.
  std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawFramedGaugeA(r, 0.0f, kPartsLayer, 255, nullptr, true); });
  EXPECT_EQ(q.size(), 3u);
  EXPECT_TRUE(Capture([&] { DrawFramedGaugeA(r, 0.0f, kPartsLayer, 255, nullptr, false); }).empty());

  // Fraction 1: the inner rectangle exactly, in three parts.
  q = Capture([&] { DrawFramedGaugeA(r, 1.0f, kPartsLayer, 255, nullptr, false); });
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].Left(), 106);
  EXPECT_EQ(q[2].Right(), 494);
  EXPECT_EQ(q[0].Top(), 204);
  EXPECT_EQ(q[0].Bottom(), 244);
  EXPECT_EQ(Widths(q), (std::vector<f32>{10, 368, 10}));

  // Half: the left cap and a middle ending at the level.
  q = Capture([&] { DrawFramedGaugeA(r, 0.5f, kPartsLayer, 255, nullptr, false); });
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].Right(), 106 + 194);

  // B: inset 6 all round, gauge 117 with caps of 18 and 18.
  q = Capture([&] { DrawFramedGaugeB(r, 1.0f, kPartsLayer, 255, nullptr, true); });
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[3].Left(), 106);
  EXPECT_EQ(q[3].Top(), 206);
  EXPECT_EQ(q[5].Right(), 494);
  EXPECT_EQ(q[5].Bottom(), 242);
  EXPECT_EQ(q[3].Width(), 18);
  EXPECT_EQ(q[5].Width(), 18);
}

TEST_F(CommonPartsTest, TheSectorSweepsClockwiseFromTheTopLeftCorner) {
  const SUiSpriteRecord* sprite = GetCommonSprite(62);
  ASSERT_NE(sprite, nullptr);
  const f32 r[4] = {100, 100, 300, 300};
  const u8 colour[4] = {255, 255, 255, 90};
  auto sector = [&](f32 start, f32 end) {
    return Capture([&] { DrawSpriteSector(sprite, start, end, r, kPartsLayer, colour, 200); });
  };
  // A whole turn: the sprite in the rect with the alpha argument.
  std::vector<S_CAPTURED_QUAD> q = sector(kPi / 4, kPi / 4 + kTwoPi);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Left(), 100);
  EXPECT_EQ(q[0].Bottom(), 300);
  EXPECT_EQ(q[0].Colour() >> 24, 200u);

  // Half a turn from the top middle: the right half of the top edge, the
  // right edge, the right half of the bottom edge; colour unchanged.
  q = sector(kPi / 4, kPi / 4 + kPi);
  ASSERT_EQ(q.size(), 3u);
  const f32 expected[3][4] = {{200, 100, 300, 100}, {300, 100, 300, 300}, {300, 300, 200, 300}};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(q[i].corner[0].x, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(q[i].corner[0].y, expected[i][1], 1e-3) << i;
    EXPECT_NEAR(q[i].corner[1].x, expected[i][2], 1e-3) << i;
    EXPECT_NEAR(q[i].corner[1].y, expected[i][3], 1e-3) << i;
    EXPECT_EQ(q[i].corner[2].x, 200) << i;
    EXPECT_EQ(q[i].corner[3].y, 200) << i;
    EXPECT_EQ(q[i].Colour() >> 24, 90u) << i;
  }
  // The texture follows: sprite 62 spans texels 284-416 x 100-232 (of a
  // fixture texture of 4 x 4).
  EXPECT_FLOAT_EQ(q[0].corner[0].u, 350.0f / 4);
  EXPECT_FLOAT_EQ(q[0].corner[1].u, 416.0f / 4);
  EXPECT_FLOAT_EQ(q[0].corner[1].v, 100.0f / 4);
  EXPECT_FLOAT_EQ(q[0].corner[2].u, 350.0f / 4);
  EXPECT_FLOAT_EQ(q[0].corner[2].v, 166.0f / 4);

  // A sweep past a whole turn comes round into the top edge again: the
  // part after the end and before the start of that edge.
  q = sector(0.3f * kPi, 2.2f * kPi);
  ASSERT_EQ(q.size(), 5u);
  EXPECT_NEAR(q[0].corner[0].x, 100, 1e-3);
  EXPECT_NEAR(q[0].corner[1].x, 180, 1e-2);
  EXPECT_NEAR(q[1].corner[0].x, 220, 1e-2);
  EXPECT_NEAR(q[1].corner[1].x, 300, 1e-3);

  // From the left edge's middle round past the top-left corner.
  q = sector(1.75f * kPi, 2.75f * kPi);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NEAR(q[0].corner[0].x, 100, 1e-3);  // the whole top edge
  EXPECT_NEAR(q[0].corner[1].x, 300, 1e-3);
  EXPECT_NEAR(q[1].corner[1].y, 200, 1e-2);  // half the right edge
  EXPECT_NEAR(q[2].corner[0].y, 200, 1e-2);  // the top half of the left edge
  EXPECT_NEAR(q[2].corner[1].y, 100, 1e-3);

  // Nothing: an end past two turns, a start outside one, no sweep, no sprite.
  EXPECT_TRUE(sector(kPi / 4, 5 * kPi).empty());
  EXPECT_TRUE(sector(-0.1f, kPi).empty());
  EXPECT_TRUE(sector(kHalfPi, kHalfPi).empty());
  EXPECT_TRUE(Capture([&] { DrawSpriteSector(nullptr, 0, kPi, r, kPartsLayer, colour, 255); }).empty());
}

TEST_F(CommonPartsTest, ThePageCursorSwingsWithThePulse) {
  for (const auto& [phaseTime, offset] : {std::pair{0.0f, -9.0f}, {0.2f, 0.0f}, {0.4f, 9.0f}, {0.6f, 0.0f}}) {
    g_BlinkPulse.phaseTime = phaseTime;
    const std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawPageCursor(100, 500, kPartsLayer, 200); });
    ASSERT_EQ(q.size(), 2u);
    EXPECT_NEAR(q[0].Left(), 100 + offset, 1e-3) << phaseTime;
    EXPECT_EQ(q[0].Width(), 36) << phaseTime;
    EXPECT_EQ(q[0].Colour() >> 24, 200u);
    // The glow: sprite 78 at its size, half the alpha.
    EXPECT_EQ(q[1].Left(), 94);
    EXPECT_EQ(q[1].Top(), 494);
    EXPECT_EQ(q[1].Width(), 48);
    EXPECT_EQ(q[1].Colour() >> 24, 100u);
  }
}

TEST_F(CommonPartsTest, KindIconsAndItemLabels) {
  std::vector<u8> items(CItemTable::kRandomSetOffset, 0);
  items[CItemTable::kMaterialOffset + 4 * 0] = 3;
  items[CItemTable::kMaterialOffset + 4 * 1] = 9;  // no icon kind
  files.Set(7485, items);
  files.Set(g_MainTextBank.GetFileId(),
            BuildTextBankFile(g_MainTextBank, [](u32, u32 entry) { return "A" + std::to_string(entry); }));
  ASSERT_TRUE(g_ItemTable.Load());
  ASSERT_TRUE(g_MainTextBank.Load());
  ASSERT_TRUE(g_MainTextBank.Commit(&mainHeap));

  const f32 r[4] = {10, 20, 50, 60};
  // Item 0 is of kind 3 (sprite 31), in the table colour with the alpha.
  std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawItemKindIcon(0, r, kPartsLayer, 5, 77); });
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Colour(), ApplyGammaToColor((GetTextTableColour(5) & 0xFFFFFF) | 77u << 24));
  // Kind 9 and an item beyond the table draw nothing; so do kinds beyond 3.
  for (u32 item : {1u, 130u, 5000u}) EXPECT_TRUE(Capture([&] { DrawItemKindIcon(item, r, kPartsLayer, 5, 77); }).empty());
  EXPECT_TRUE(Capture([&] { DrawCommonKindIcon(4, r, kPartsLayer, 255); }).empty());
  EXPECT_EQ(Capture([&] { DrawCommonKindIcon(3, r, kPartsLayer, 255); }).size(), 1u);

  // The label's name starts after the icon (at x + h), or at x without one.
  for (const auto& [item, textX] : {std::pair{0u, 140.0f}, {1u, 100.0f}}) {
    BeginCapture();
    g_TextPrinter.BeginFrame();
    DrawItemLabel(item, 100, 200, 40, 40, 30, 30, kPartsLayer, 5, 255);
    ASSERT_GE(g_TextPrinter.GetPrimitiveCount(), 2u);
    const auto* glyph = static_cast<const CSprite2D*>(g_TextPrinter.GetPrimitive(0));
    EXPECT_NEAR(glyph->rect[0], textX, 1e-3) << item;
    EXPECT_NEAR(glyph->rect[1], 210, 1e-3) << item;  // y + h - line height
    Draw2DFlushLayers(device);
    EXPECT_EQ(AllQuads(EndCapture()).size(), g_TextPrinter.GetPrimitiveCount() + (item == 0 ? 1 : 0)) << item;
  }
  // The label's width: the name's width plus the icon.
  g_TextPrinter.size = 30;
  f32 name = 0;
  g_TextPrinter.MeasureWidth("A0", &name, nullptr, 1);
  EXPECT_EQ(GetItemNameWidth(0, 40), name + 40);
  g_TextPrinter.ResetStyle();
}

TEST_F(CommonPartsTest, TheLineBarIsAsThickAsItsRect) {
  const f32 r[4] = {100, 200, 500, 230};
  const std::vector<S_CAPTURED_QUAD> q = Capture([&] { DrawLineBar(r, 7, 60, kPartsLayer); });
  ASSERT_EQ(q.size(), 1u);
  f32 top = 1e9f, bottom = -1e9f;
  for (const auto& c : q[0].corner) {
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  EXPECT_NEAR(top, 200, 1e-3);
  EXPECT_NEAR(bottom, 230, 1e-3);
  EXPECT_EQ(q[0].Colour(), ApplyGammaToColor((GetTextTableColour(7) & 0xFFFFFF) | 60u << 24));
}

}  // namespace
