/*
 * Runs the notice strip against fake units, map and battle services. The field tests call Show or
 * Update and read the public members, while the HudNoticeStripDraw tests capture Draw's output to
 * find the plate's edge or count what reaches a layer. The fakes have to be in place before Show,
 * which reads the global services.
 */
#include "game/hud/notice_strip.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_HUD_FAKES;

// Fills just the words Show reads: word 4 is an officer index or a bit mask of stage points, words
// 7 and 8 are a map cell.
SHudNoticeRecord Record(u32 w4, u32 w7 = 0, u32 w8 = 0) {
  SHudNoticeRecord r;
  r.words[4] = w4;
  r.words[7] = w7;
  r.words[8] = w8;
  return r;
}

TEST(HudNoticeStrip, EachKindFindsItsPlaceAndLineColour) {
  S_HUD_FAKES f;
  SUiSpriteRecord portrait{};
  f.units.troops.resize(3);
  // Officers 1 and 2 share a picture but differ in side, which is what selects colour 97 or 98.
  f.units.troops[1] = {true, &portrait, 0, 1500.0f, 2500.0f};
  f.units.troops[2] = {true, &portrait, 1, 300.0f, 400.0f};
  struct {
    i32 kind;
    SHudNoticeRecord record;
    i32 wantKind;
    f32 x, z;
    i32 colour;
    bool icon;
  } cases[] = {
      {0, Record(0, 3, 4), 0, 3500.0f, 4500.0f, 97, false},
      {1, Record(0, 0, 1), 1, 500.0f, 1500.0f, 98, false},
      {2, Record(1), 2, 1500.0f, 2500.0f, 97, true},
      {3, Record(2), 3, 300.0f, 400.0f, 98, true},
      {4, Record(0b1000), 4, 400.0f, 200.0f, 98, false},
      {5, Record(2), -1, 300.0f, 400.0f, 98, false},
  };
  // Cell (3, 4) becomes 3 * 1000 + 500 = 3500 and 4 * 1000 + 500 = 4500. Kind 5 finds the same
  // troop as kind 3 but ends with kind -1 and no icon. A new strip for each case keeps values from
  // carrying over.
  for (const auto& c : cases) {
    CHudNoticeStrip strip;
    strip.Show("Notice", c.kind, c.record);
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(strip.kind, c.wantKind);
    EXPECT_EQ(strip.targetPos[0], c.x);
    EXPECT_EQ(strip.targetPos[1], c.z);
    EXPECT_EQ(strip.lineColor, c.colour);
    EXPECT_EQ(strip.iconSprite != nullptr, c.icon);
    EXPECT_EQ(strip.timer, 5.0f);
    EXPECT_STREQ(strip.text, "Notice");
  }
  // Of all the cases only kind 4 flashes a point, and 0b1000 has bit 3 as its lowest.
  EXPECT_EQ(f.map.flashes, std::vector<u32>{3});
}

TEST(HudNoticeStrip, APointNoticeWithoutPointsOrMapHasNoPlace) {
  S_HUD_FAKES f;
  CHudNoticeStrip strip;
  strip.Show("a", 4, Record(0));
  EXPECT_EQ(strip.targetPos[0], 0.0f);
  EXPECT_TRUE(f.map.flashes.empty());
  g_HudServices.battleMap = nullptr;
  strip.Show("b", 4, Record(1));
  // Without a map the kind is still stored; only the place is missing.
  EXPECT_EQ(strip.kind, 4);
  EXPECT_EQ(strip.targetPos[0], 0.0f);
  // An officer without a troop leaves the place empty.
  strip.Show("c", 2, Record(9));
  EXPECT_EQ(strip.targetPos[0], 0.0f);
  EXPECT_EQ(strip.iconSprite, nullptr);
}

TEST(HudNoticeStrip, ALongTextIsCutOnACharacterBoundary) {
  S_HUD_FAKES f;
  CHudNoticeStrip strip;
  // 62 ASCII bytes, then a 3-byte character that would end past byte 63.
  std::string text(62, 'x');
  text += "\xE3\x81\x82tail";
  strip.Show(text.c_str(), 0, Record(0));
  EXPECT_EQ(std::strlen(strip.text), 62u);
  // 63 bytes and the terminator fill the buffer exactly, so nothing may be cut.
  std::string exact(63, 'y');
  strip.Show(exact.c_str(), 0, Record(0));
  EXPECT_EQ(std::string(strip.text), exact);
}

TEST(HudNoticeStrip, FiveSecondsOfStepsEmptyIt) {
  S_HUD_FAKES f;
  CHudNoticeStrip strip;
  strip.Show("x", 1, Record(0));
  // 299 steps make about 4.98 s. Step 300 is the nominal end, and one more absorbs the rounding of
  // repeated float subtraction.
  for (int i = 0; i < 299; ++i) strip.Update(1.0f / 60.0f);
  EXPECT_TRUE(strip.IsShown());
  strip.Update(1.0f / 60.0f);
  strip.Update(1.0f / 60.0f);
  EXPECT_FALSE(strip.IsShown());
  EXPECT_EQ(strip.kind, -1);
  EXPECT_EQ(strip.text[0], 0);
}

TEST(HudNoticeStrip, SlotsSitAtTheStripOrigin) {
  CHudNoticeStrip strip;
  f32 r[4];
  strip.GetSlotRect(0, r);
  EXPECT_EQ(r[0], 1416.0f);
  EXPECT_EQ(r[1], 479.0f);
  EXPECT_EQ(r[2], 1836.0f);
  strip.GetSlotRect(2, r);
  EXPECT_EQ(r[0], 1482.0f);
  EXPECT_EQ(r[1], 485.0f);
}

class HudNoticeStripDraw : public talv::testing::HudDrawTest {
 protected:
  // The widest quad's left edge at the plate's height: the plate's left.
  static f32 PlateLeft(const std::vector<talv::testing::S_CAPTURED_QUAD>& quads) {
    // The plate spans 6 + 473 = 479 to 54 + 473 = 527. Matching both edges exactly leaves out the
    // icon, which starts at 473. Without a match the result stays 1e9, which fails the comparison.
    f32 left = 1e9f;
    for (const auto& q : quads)
      if (q.Top() == 479.0f && q.Bottom() == 527.0f) left = std::min(left, q.Left());
    return left;
  }
};

TEST_F(HudNoticeStripDraw, ThePlateGrowsLeftFromAFixedRightEdge) {
  CHudNoticeStrip strip;
  strip.Show("", 1, Record(0));
  NewFrame();
  // An empty text: the plate moves right by the whole 330-pixel field.
  EXPECT_EQ(PlateLeft(Capture([&] { strip.Draw(11); })), 1416.0f + 330.0f);
  strip.Show("Wide notice text", 1, Record(0));
  // Draw measures at size 30, so the expected width has to be taken at that size too.
  g_TextPrinter.size = g_TextPrinter.lineHeight = 30.0f;
  u32 width = 0;
  g_TextPrinter.MeasureSize(strip.text, &width, nullptr, 0);
  NewFrame();
  EXPECT_EQ(PlateLeft(Capture([&] { strip.Draw(11); })), 1416.0f + 330.0f - static_cast<f32>(width));
}

TEST_F(HudNoticeStripDraw, TheMapLineNeedsBothCoordinatesAndTheNormalMap) {
  CHudNoticeStrip strip;
  u32 count = 0;
  auto lines = [&] {
    NewFrame();
    (void)Capture([&] {
      // Taking the difference counts only what this Draw adds to the layer.
      const u32 before = Draw2DCountLayer(11);
      strip.Draw(11);
      count = Draw2DCountLayer(11) - before;
    });
    return count;
  };
  strip.Show("", 0, Record(0, 3, 4));
  const u32 withLine = lines();
  fakes.map.normal = false;
  EXPECT_EQ(lines(), withLine - 1);
  // The normal map is restored first, so that the zero z alone removes the line.
  fakes.map.normal = true;
  strip.targetPos[1] = 0.0f;
  EXPECT_EQ(lines(), withLine - 1);
  // Suppression drops the whole strip, not just its line.
  fakes.battle.suppressed = true;
  EXPECT_EQ(lines(), 0u);
}

}  // namespace
