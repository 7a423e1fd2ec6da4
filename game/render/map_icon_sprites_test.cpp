// The war-map icon and focus ring sprites: the animation of the figures,
// the sprite each kind shows and the scaled, blended drawing.
#include <gtest/gtest.h>

#include <vector>

#include "game/render/map_icon_layer.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace test::map_icon_sprites_tests {

using talv::testing::S_CAPTURED_QUAD;

// File-wide because the roll hook is a plain function; SetUp puts it back to false so that one
// test's choice doesn't reach the next.
bool s_chance = false;
// Answers with s_chance instead of chance, and checks on each roll that the caller asks for odds
// of 20 percent.
bool ForcedRoll(u32 percent) {
  EXPECT_EQ(percent, 20u);
  return s_chance;
}

class MapIconSpriteTest : public talv::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // for here before the fixture goes on.
    if (HasFatalFailure()) return;
    s_chance = false;
    SetMapChanceRoll(ForcedRoll);
    // The sheet must be registered before Load asks for it; a single Poll is then expected to
    // finish the load.
    files.Set(CMapIcon::kSheet, talv::fixtures::WriteSheetFile(4, true));
    S_UI_GROUP_FILE f;
    f.fileId = CMapIcon::kSheet;
    f.spriteCount = 40;
    f.compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[CMapIcon::kSpriteGroup].Load(&f, 1, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[CMapIcon::kSpriteGroup].Poll());
  }
  // Takes back the chance hook and the sprite group, so neither outlives the test that installed
  // it.
  void ReleaseUiObjects() override {
    SetMapChanceRoll(nullptr);
    g_UiResourceGroups[CMapIcon::kSpriteGroup].Unload();
  }
  std::vector<S_CAPTURED_QUAD> DrawQuads(CMenuObject& object) {
    BeginCapture();
    object.Render(7);
    // The flush comes before the capture ends, so that quads still waiting in the layers are
    // counted too.
    Draw2DFlushLayers(device);
    return talv::testing::AllQuads(EndCapture());
  }
  // Steps of 1/60 s until the sprite changes (at most `limit`); the sprite then.
  static i32 RunToNextSprite(CMapIcon& icon, u32 limit = 60) {
    // When the limit runs out the old index comes back, so a stuck animation fails the caller's
    // expectation instead of looping forever.
    const i32 from = icon.GetSpriteIndex();
    for (u32 i = 0; i < limit && icon.GetSpriteIndex() == from; ++i) (void)icon.Step(1.0f);
    return icon.GetSpriteIndex();
  }
};

TEST_F(MapIconSpriteTest, KindsPickTheirSpritesAndKindSevenDrawsNothing) {
  CMapIcon icon;
  EXPECT_EQ(icon.drawKind, 7);
  icon.Show();
  const f32 r[4] = {100, 200, 244, 320};
  // A sprite of -1 means that no quad may be drawn. Kinds 8 and -1 lie on either side of the known
  // range and must behave like kind 7.
  struct Case {
    i32 kind;
    u32 animated;
    i32 sprite;
  } const cases[] = {{0, 0, 21}, {3, 1, 24}, {4, 0, 20}, {5, 0, 2}, {6, 1, 2}, {7, 0, -1}, {8, 1, -1}, {-1, 0, -1}};
  for (const Case& c : cases) {
    icon.SetIcon(r, c.kind, c.animated, 1.0f);
    EXPECT_EQ(icon.GetSpriteIndex(), c.sprite) << c.kind;
    const std::vector<S_CAPTURED_QUAD> quads = DrawQuads(icon);
    ASSERT_EQ(quads.size(), c.sprite < 0 ? 0u : 1u) << c.kind;
    if (c.sprite < 0) continue;
    EXPECT_FLOAT_EQ(quads[0].Left(), 100.0f);
    EXPECT_FLOAT_EQ(quads[0].Bottom(), 320.0f);
  }
}

TEST_F(MapIconSpriteTest, DrawScalesAboutTheCentreAndDimsByTheFactor) {
  CMapIcon icon;
  icon.Show();
  // The rectangle is 200 by 100 with its centre at (200, 250). At half scale it becomes 100 by 50,
  // hence 150 to 250 across and 225 to 275 down.
  const f32 r[4] = {100, 200, 300, 300};
  icon.SetIcon(r, 0, 0, 0.3f);
  icon.scale = 0.5f;
  std::vector<S_CAPTURED_QUAD> quads = DrawQuads(icon);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].Left(), 150.0f);
  EXPECT_FLOAT_EQ(quads[0].Top(), 225.0f);
  EXPECT_FLOAT_EQ(quads[0].Right(), 250.0f);
  EXPECT_FLOAT_EQ(quads[0].Bottom(), 275.0f);
  // The factor lands in the top byte of the colour: 255 * 0.3 is 76.5, and the tolerance of 1
  // accepts rounding either way.
  EXPECT_NEAR(static_cast<f32>(quads[0].Colour() >> 24), 255.0f * 0.3f, 1.0f);
  for (f32 s : {0.0f, -1.0f}) {
    icon.scale = s;
    EXPECT_TRUE(DrawQuads(icon).empty()) << s;
  }
}

// Two seconds of steps without the animated flag must leave the frame and the start delay
// untouched, not just the sprite.
TEST_F(MapIconSpriteTest, StillFigureKeepsSpriteTwo) {
  CMapIcon icon;
  icon.Show();
  const f32 r[4] = {0, 0, 126, 96};
  icon.SetIcon(r, 5, 0, 1.0f);
  for (u32 i = 0; i < 120; ++i) (void)icon.Step(1.0f);
  EXPECT_EQ(icon.GetSpriteIndex(), 2);
  EXPECT_EQ(icon.frame, 0);
  EXPECT_FLOAT_EQ(icon.delay, CMapIcon::kStartDelay);
}

TEST_F(MapIconSpriteTest, AnimatedFigurePlaysItsLoopsAtTenthsAfterTheDelay) {
  CMapIcon icon;
  icon.Show();
  const f32 r[4] = {0, 0, 240, 184};
  icon.SetIcon(r, 5, 1, 1.0f);
  // The first step waits 0.2 s, later ones 0.1 s (a step after elapsed passes 0.1).
  u32 steps = 0;
  while (icon.GetSpriteIndex() == 2 && steps < 60) {
    (void)icon.Step(1.0f);
    ++steps;
  }
  EXPECT_EQ(icon.GetSpriteIndex(), 3);
  // 0.2 s is 12 steps of 1/60 s; a thirteenth is allowed because the summed floats may not pass
  // the delay on the twelfth.
  EXPECT_GE(steps, 12u);
  EXPECT_LE(steps, 13u);
  // Set 0 shows sprite 2 plus the frame, so its frames 0 to 4 are sprites 2 to 6.
  for (i32 sprite = 4; sprite <= 6; ++sprite) EXPECT_EQ(RunToNextSprite(icon), sprite);
  // A pass without the chance starts set 0 again.
  EXPECT_EQ(RunToNextSprite(icon), 2);
  EXPECT_EQ(icon.animSet, 0);
  // With the chance the pass goes on to set 1: sprites 7 to 14.
  s_chance = true;
  for (i32 sprite = 3; sprite <= 6; ++sprite) EXPECT_EQ(RunToNextSprite(icon), sprite);
  EXPECT_EQ(RunToNextSprite(icon), 7);
  EXPECT_EQ(icon.animSet, 1);
  for (i32 sprite = 8; sprite <= 14; ++sprite) EXPECT_EQ(RunToNextSprite(icon), sprite);

  icon.ResetAnimation();
  EXPECT_EQ(icon.animSet, 0);
  EXPECT_EQ(icon.frame, 0);
  EXPECT_FLOAT_EQ(icon.elapsed, 0.0f);
  EXPECT_FLOAT_EQ(icon.delay, 0.2f);
}

// The chance stays false here, so only the pad bit can bring up set 1. With another bit held, a
// step on frame 4 changes nothing; with the trigger bit the very next step switches, without
// waiting for the frame's time to run out.
TEST_F(MapIconSpriteTest, PadBitOneOnTheTriggerFrameSwitchesToTheSecondLoop) {
  CMapIcon icon;
  icon.Show();
  const f32 r[4] = {0, 0, 240, 184};
  icon.SetIcon(r, 6, 1, 1.0f);
  input.Press(0, 0x2);  // other bits do nothing
  while (icon.frame != 4) (void)icon.Step(1.0f);
  (void)icon.Step(1.0f);
  EXPECT_EQ(icon.animSet, 0);
  EXPECT_EQ(icon.frame, 4);
  input.Press(0, CMapIcon::kPadTriggerBit);
  (void)icon.Step(1.0f);
  EXPECT_EQ(icon.animSet, 1);
  EXPECT_EQ(icon.frame, 0);
  EXPECT_EQ(icon.GetSpriteIndex(), 7);
  input.Release();
}

TEST_F(MapIconSpriteTest, RingShrinksOntoItsRectangleAdditively) {
  // The scale falls from 3.0 to 0.8 in the first 0.1 s, so 0.05 s gives 1.9. It then climbs back
  // to 1.0 by 0.12 s and stays there.
  struct Case {
    f32 seconds, scale;
  } const cases[] = {{0.0f, 3.0f}, {0.05f, 1.9f}, {0.1f, 0.8f}, {0.11f, 0.9f}, {0.12f, 1.0f}, {5.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(CMapFocusRing::ScaleAt(c.seconds), c.scale, 1e-5f) << c.seconds;

  CMapFocusRing ring;
  EXPECT_FLOAT_EQ(ring.time, 0.0f);
  EXPECT_FLOAT_EQ(ring.scaleFactor, 1.0f);
  ring.Show();
  const f32 r[4] = {400, 400, 532, 532};
  std::copy(r, r + 4, ring.rect);
  std::vector<S_CAPTURED_QUAD> quads = DrawQuads(ring);
  ASSERT_EQ(quads.size(), 1u);
  // The rectangle is 132 wide around 466. At time 0 the ring is three times that, 396 wide, with
  // its left edge at 268.
  EXPECT_FLOAT_EQ(quads[0].Width(), 3.0f * 132.0f);
  EXPECT_FLOAT_EQ(quads[0].Left(), 466.0f - 1.5f * 132.0f);

  for (u32 i = 0; i < 8; ++i) (void)ring.Step(1.0f);  // 0.133 s
  // Eight steps are past 0.12 s, so the curve gives 1.0 and the factor alone halves the width to
  // 66.
  ring.scaleFactor = 0.5f;
  quads = DrawQuads(ring);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].Width(), 66.0f);
  EXPECT_FLOAT_EQ(quads[0].Top(), 466.0f - 33.0f);
  ring.scaleFactor = 0.0f;
  EXPECT_TRUE(DrawQuads(ring).empty());
}

TEST_F(MapIconSpriteTest, WithoutTheSheetNothingDraws) {
  g_UiResourceGroups[CMapIcon::kSpriteGroup].Unload();
  CMapIcon icon;
  icon.Show();
  const f32 r[4] = {0, 0, 10, 10};
  icon.SetIcon(r, 0, 0, 1.0f);
  EXPECT_TRUE(DrawQuads(icon).empty());
  CMapFocusRing ring;
  ring.Show();
  EXPECT_TRUE(DrawQuads(ring).empty());
}

}  // namespace test::map_icon_sprites_tests
