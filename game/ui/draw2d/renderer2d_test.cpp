// The 2-D renderer's draws read back from the batch bytes, and the screen
// geometry and ramps.
#include "game/ui/draw2d/renderer2d.h"

#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/ui_test_support.h"

namespace {

using talv::testing::AllQuads;
using talv::testing::S_CAPTURED_QUAD;

// A record of a sheet without a texture: UVs come from its row alone.
SUiSpriteRecord Record(u32 sheet, u32 sprite) {
  // The record is zeroed first, so whatever SetRecord leaves alone reads as 0.
  SUiSpriteRecord r{};
  CSpriteRecordArray::SetRecord(&r, sheet, nullptr, 0, sprite);
  return r;
}

// Fixture for draws checked as captured quads. Its default size of 1920 x 1080 is the virtual
// size, so scaled coordinates come out unchanged there and the expected values can be read
// straight from the arguments.
class Renderer2DTest : public talv::testing::UiTest {
 protected:
  explicit Renderer2DTest(u32 width = 1920, u32 height = 1080) : UiTest(width, height) {}
  // Draw calls only queue primitives on their layers, and the vertices are written when the layers
  // are flushed. The flush therefore has to come between BeginCapture and EndCapture. The tests
  // index the result in the order of their draws, which share one layer.
  std::vector<S_CAPTURED_QUAD> Flush() {
    Draw2DFlushLayers(device);
    return AllQuads(EndCapture());
  }
};

// 1280 x 720 is two thirds of the virtual size, so a draw that scales and one that does not give
// different numbers.
class Renderer2D720Test : public Renderer2DTest {
 protected:
  Renderer2D720Test() : Renderer2DTest(1280, 720) {}
};

TEST_F(Renderer2D720Test, ASpriteIsScaledToTheBackBufferByItsFlag) {
  const SUiSpriteRecord sprite = Record(8650, 0);
  const u8 colour[4] = {255, 255, 255, 9};
  BeginCapture();
  // The two calls differ only in the last argument, so any difference between the quads comes from
  // the scale flag.
  CSprite2D* scaled = g_Renderer2D.DrawSprite(sprite, 960, 540, 1060, 640, 3, 200, colour, true);
  g_Renderer2D.DrawSprite(sprite, 960, 540, 1060, 640, 3, 200, colour, false);
  EXPECT_EQ(scaled->firstTexture, nullptr);
  const std::vector<S_CAPTURED_QUAD> q = Flush();
  ASSERT_EQ(q.size(), 2u);
  // Scaled edges are multiplied by 1280 / 1920 and 720 / 1080: 960 gives 640, 540 gives 360, 1060
  // gives 706.67 and 640 gives 426.67.
  EXPECT_FLOAT_EQ(q[0].Left(), 640);
  EXPECT_FLOAT_EQ(q[0].Top(), 360);
  EXPECT_NEAR(q[0].Right(), 706.67, 0.01);
  EXPECT_NEAR(q[0].Bottom(), 426.67, 0.01);
  // With the flag off, the arguments are already back-buffer pixels.
  EXPECT_EQ(q[1].Left(), 960);
  EXPECT_EQ(q[1].Bottom(), 640);
  // The whole 180 x 216 sprite of a 256 x 256 texture; the alpha argument.
  EXPECT_FLOAT_EQ(q[0].corner[3].u, 180.0f / 256);
  EXPECT_FLOAT_EQ(q[0].corner[3].v, 216.0f / 256);
  // The alpha argument of 200 replaces the colour's own fourth byte, which is 9 here to tell the
  // two apart.
  EXPECT_EQ(q[0].Colour() >> 24, 200u);
}

TEST_F(Renderer2D720Test, ANaturalSpriteKeepsItsTexelSizeInPixels) {
  const SUiSpriteRecord sprite = Record(8650, 0);
  BeginCapture();
  // Only the position is scaled, 300 to 200. The size stays at the sprite's 180 x 216 texels.
  g_Renderer2D.DrawSpriteNatural(sprite, 300, 150, 2, 255, nullptr);
  g_Renderer2D.DrawSpriteCentered(sprite, 960, 540, 100, 128, 2, nullptr);
  const std::vector<S_CAPTURED_QUAD> q = Flush();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0].Left(), 200);
  EXPECT_NEAR(q[0].Width(), 180, 1e-3);
  EXPECT_NEAR(q[0].Height(), 216, 1e-3);
  // The centre 960 lands on 640, and the size of 100 shrinks to 66.67, so the left edge is half of
  // that, 33.33, before the centre.
  EXPECT_NEAR(q[1].Left(), 640 - 100.0 / 3, 1e-3);
  // A null colour means white, and the alpha argument 128 becomes the top byte 0x80.
  EXPECT_EQ(q[1].Colour(), 0x80FFFFFFu);
}

TEST_F(Renderer2DTest, SlicesKeepTheirEndsAndStretchTheMiddle) {
  const SUiSpriteRecord sprite = Record(17226, 0);
  BeginCapture();
  // Texel edges of the three parts: left cap 0 to 18, middle 18 to 82, right cap 82 to 100.
  const f32 tx[4] = {0, 18, 82, 100};
  g_Renderer2D.DrawThreeSlice(sprite, 100, 10, 400, 40, tx, 0, 36, 2, 255, nullptr, 1.0f, true);
  std::vector<S_CAPTURED_QUAD> q = Flush();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].Width(), 18);
  // The target is 400 - 100 = 300 wide. Both 18-wide caps keep their size, which leaves 300 - 36 =
  // 264 for the 64-texel middle.
  EXPECT_EQ(q[1].Width(), 264);
  EXPECT_EQ(q[2].Width(), 18);
  EXPECT_FLOAT_EQ(q[1].corner[0].u, 18.0f / 1024);
  EXPECT_FLOAT_EQ(q[2].corner[3].u, 100.0f / 1024);

  // Nine-slice parts go column by column.
  BeginCapture();
  const f32 ty[4] = {0, 10, 26, 36};
  g_Renderer2D.DrawNineSlice(sprite, 0, 0, 300, 200, tx, ty, 2, 255, nullptr, 1.0f);
  q = Flush();
  ASSERT_EQ(q.size(), 9u);
  // The last column starts at 300 - 18 = 282 and the last row at 200 - 10 = 190, because the end
  // parts keep their texel size. Both tables list a whole column, top to bottom, before the next.
  const f32 lefts[9] = {0, 0, 0, 18, 18, 18, 282, 282, 282};
  const f32 tops[9] = {0, 10, 190, 0, 10, 190, 0, 10, 190};
  for (u32 i = 0; i < 9; ++i) {
    EXPECT_EQ(q[i].Left(), lefts[i]) << i;
    EXPECT_EQ(q[i].Top(), tops[i]) << i;
  }

  // Mirrored parts run leftwards; the symmetric right cap is the left cap flipped.
  BeginCapture();
  g_Renderer2D.DrawThreeSliceMirrored(sprite, 100, 0, 400, 30, tx, 0, 36, 2, 255, nullptr, 1.0f);
  // Three edges are enough here, since the right cap reuses texels 0 to 18.
  const f32 sym[3] = {0, 18, 82};
  g_Renderer2D.DrawThreeSliceSymmetric(sprite, 100, 0, 400, 30, sym, 0, 36, 2, 255, nullptr, 1.0f);
  q = Flush();
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].Left(), 400);
  // The right edge is smaller than the left one. Mirroring swaps the positions and leaves the
  // texture coordinates in their order.
  EXPECT_EQ(q[0].Right(), 382);
  // The last part of the second call covers 382 to 400 with u running from 18 down to 0, the left
  // cap read backwards.
  EXPECT_EQ(q[5].Left(), 382);
  EXPECT_FLOAT_EQ(q[5].corner[0].u, 18.0f / 1024);
  EXPECT_FLOAT_EQ(q[5].corner[3].u, 0);
}

TEST_F(Renderer2DTest, GaugesCropTheirParts) {
  const SUiSpriteRecord sprite = Record(17226, 0);
  const f32 tx[4] = {0, 18, 82, 100};
  BeginCapture();
  // Filled below the left cap: one cropped part.
  g_Renderer2D.DrawGauge(sprite, 100, 0, 110, 20, tx, 0, 36, 100, 2, 255, nullptr, 1.0f);
  std::vector<S_CAPTURED_QUAD> q = Flush();
  ASSERT_EQ(q.size(), 1u);
  // The fill is 110 - 100 = 10 wide and ends inside the 18-wide cap. The cap is cut at texel 10
  // and not squeezed, so u stops at 10 / 1024.
  EXPECT_EQ(q[0].Width(), 10);
  EXPECT_FLOAT_EQ(q[0].corner[3].u, 10.0f / 1024);

  // Full with equal ends: three parts covering the whole sprite.
  BeginCapture();
  g_Renderer2D.DrawGauge(sprite, 100, 0, 200, 20, tx, 0, 36, 100, 2, 255, nullptr, 1.0f);
  q = Flush();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[0].corner[0].u, 0);
  EXPECT_FLOAT_EQ(q[1].corner[0].u, 18.0f / 1024);
  EXPECT_FLOAT_EQ(q[2].corner[0].u, 82.0f / 1024);
  EXPECT_FLOAT_EQ(q[2].corner[3].u, 100.0f / 1024);
  EXPECT_EQ(q[2].Right(), 200);

  // Part-way: the middle runs to the fill end, no right part.
  BeginCapture();
  g_Renderer2D.DrawGauge(sprite, 100, 0, 150, 20, tx, 0, 36, 100, 2, 255, nullptr, 1.0f);
  q = Flush();
  // A fill of 50 is past the left cap but short of the right one, so two parts are drawn and the
  // second ends exactly at 150.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].Right(), 150);
}

TEST_F(Renderer2DTest, LinesAreWidthSixthsThickAndAPointDrawsNothing) {
  const u8 a[4] = {255, 0, 0, 255}, b[4] = {0, 0, 255, 255};
  BeginCapture();
  EXPECT_NE(g_Renderer2D.DrawLine(100, 100, 300, 100, a, 12, 2), nullptr);
  EXPECT_NE(g_Renderer2D.DrawLineGradient(10, 10, 10, 50, a, b, 6, 2), nullptr);
  // Both ends are the same point, so the line has no direction. Null comes back and nothing is
  // queued, which is why two quads are expected below.
  EXPECT_EQ(g_Renderer2D.DrawLine(5, 5, 5, 5, a, 12, 2), nullptr);
  const std::vector<S_CAPTURED_QUAD> q = Flush();
  ASSERT_EQ(q.size(), 2u);
  // Width 12 gives a thickness of 12 / 6 = 2, one pixel to each side of y = 100. Corners 0 and 2
  // sit at the start of the line and corner 1 at its end.
  EXPECT_EQ(q[0].corner[0].y, 101);
  EXPECT_EQ(q[0].corner[2].y, 99);
  EXPECT_EQ(q[0].corner[1].x, 300);
  // Colour bytes are red, green, blue, alpha from the lowest byte up, so opaque red reads
  // 0xFF0000FF. The start colour is on corners 0 and 2, the end colour on corner 1.
  EXPECT_EQ(q[1].corner[0].colour, 0xFF0000FFu);
  EXPECT_EQ(q[1].corner[2].colour, 0xFF0000FFu);
  EXPECT_EQ(q[1].corner[1].colour, 0xFFFF0000u);
  // Width 6 is one pixel thick, so the vertical line at x = 10 begins half a pixel to the side.
  EXPECT_EQ(q[1].corner[0].x, 9.5f);
}

TEST_F(Renderer2DTest, RectanglesAndQuadsTakeTheirColourThroughTheGammaTable) {
  const SUiSpriteRecord sprite = Record(17226, 1);
  const u8 grey[4] = {128, 128, 128, 77};
  BeginCapture();
  CRect2D* rect = g_Renderer2D.FillRectXY(10, 20, 30, 40, grey, 5, true);
  // The depth is compared by its bits, so a value that is merely close does not pass.
  EXPECT_EQ(std::bit_cast<u32>(rect->depth), kDraw2DDefaultDepthBits);
  const f32 corners[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  // Texel 36 is expected to give 1.0 and 72 to give 2.0, so coordinates past the sprite's edge are
  // not clamped.
  const f32 texels[8] = {36, 0, 72, 0, 36, 36, 72, 36};
  g_Renderer2D.DrawQuadTexels(sprite, corners, texels, nullptr, 5);
  const std::vector<S_CAPTURED_QUAD> q = Flush();
  ASSERT_EQ(q.size(), 2u);
  // The table turns 128 into 0x37 (55) in each colour channel, while alpha 77 passes through
  // unchanged as 0x4D.
  EXPECT_EQ(q[0].Colour(), 0x4D373737u);
  // Without a texture set the record's own size divides the texels.
  EXPECT_FLOAT_EQ(q[1].corner[0].u, 1.0f);
  EXPECT_FLOAT_EQ(q[1].corner[3].u, 2.0f);
}

TEST(ScreenGeometry, RampsAndPingPong) {
  // Five time units are past the start at 2 by 3, and 3 of a length of 4 is 0.75. The next two
  // lines are before the start and past the end at 6.
  EXPECT_FLOAT_EQ(GetRampProgress(0, 5, 2, 4), 0.75f);
  EXPECT_FLOAT_EQ(GetRampProgress(0, 1, 2, 4), 0.0f);
  EXPECT_FLOAT_EQ(GetRampProgress(0, 9, 2, 4), 1.0f);
  // A length of 0 is replaced by the time itself, 5, which gives (5 - 2) / 5 = 0.6.
  EXPECT_FLOAT_EQ(GetRampProgress(0, 5, 2, 0), 0.6f);
  // The start test returns 0 before the division, so an all-zero ramp does not divide 0 by 0.
  EXPECT_FLOAT_EQ(GetRampProgress(0, 0, 0, 0), 0.0f);
  i16 v = 0;
  for (const auto& [t, expected] : {std::pair{0.0f, 10}, {0.5f, 50}, {1.0f, 10}, {0.25f, 30}}) {
    PingPongLerp(&v, t, 10, 50);
    EXPECT_EQ(v, expected) << t;
  }
  u8 byte = 0;
  // Progress is 0.75 as above, and 0.75 of the way from 0 to 200 is 150.
  EXPECT_EQ(*RampLerpByte(&byte, 0, 200, 0, 5, 2, 4), 150);
}

TEST(ScreenGeometry, RectanglesAndQuadsAtTheVirtualSize) {
  const f32 rect[4] = {10, 20, 110, 70};
  f32 out[4], quad[8], q2[8];
  ScaleRectToScreen(out, rect);
  EXPECT_EQ(std::vector<f32>(out, out + 4), std::vector<f32>(rect, rect + 4));
  ScaleRectAboutCenter(out, rect, 1.0f);
  EXPECT_EQ(std::vector<f32>(out, out + 4), std::vector<f32>(rect, rect + 4));
  // The factor halfway between 1 and 3 is 2. Around the centre (60, 45) the half sizes 50 and 25
  // become 100 and 50.
  ScaleRectAboutCenterLerp(out, rect, 1.0f, 3.0f, 0.5f);
  EXPECT_EQ(std::vector<f32>(out, out + 4), (std::vector<f32>{-40, -5, 160, 95}));
  RectToQuad(quad, rect);
  RotateQuad(q2, quad, 0.0f, nullptr);
  EXPECT_EQ(std::vector<f32>(q2, q2 + 8), std::vector<f32>(quad, quad + 8));
  const f32 pivot[2] = {10, 20};
  // The pivot is the left top corner, so that corner stays and the right edge goes from 110 to 10
  // + 100 * 2 = 210.
  ScaleQuad(q2, quad, 2, 1, pivot);
  EXPECT_EQ(q2[6], 210);
  QuadToRect(out, TranslateQuad(q2, quad, 5, -5));
  EXPECT_EQ(std::vector<f32>(out, out + 4), (std::vector<f32>{15, 15, 115, 65}));
  QuadFromXYWH(q2, 1, 2, 3, 4);
  EXPECT_EQ(q2[7], 6);
  // Progress 0.75 makes the x factor 2.5 and the half width 25. The y factors are equal, so the
  // half height stays 20.
  RectAroundPointRampXY(out, 100, 100, 10, 20, 1, 3, 1, 1, 0, 5, 2, 4);
  EXPECT_EQ(std::vector<f32>(out, out + 4), (std::vector<f32>{75, 80, 125, 120}));

  CRotatedSprite2D sprite;
  LerpSpriteOffset(&sprite, 0.5f, 0, 0, 10, -10);
  LerpSpriteScale(&sprite, 0.5f, 1, 2);
  LerpSpriteAlpha(&sprite, 0.5f, 0, 255);
  EXPECT_EQ(sprite.offsetX, 5);
  EXPECT_EQ(sprite.offsetY, -5);
  EXPECT_EQ(sprite.scaleY, 1.5f);
  // Halfway from 0 to 255 is 127.5, which the cast to a byte cuts to 127.
  EXPECT_EQ(sprite.drawColour >> 24, 127u);
  const CSpriteBatch batch;
  EXPECT_EQ(batch.wordA, 0u);
  EXPECT_EQ(batch.wordB, 1u);
  EXPECT_EQ(batch.second[2].shaderMode, 0);
}

}  // namespace
