// The 2-D layer: layer order, the immediate and dropped layers, the ring,
// the recorded state of primitives and resets, blend modes, clip and
// rotated sprites, gamma.
#include "game/ui/draw2d/draw2d.h"

#include <bit>

#include "engine/gfx/texture.h"
#include "game/ui/ui_test_support.h"

namespace {

using talv::testing::AllQuads;
using talv::testing::Drop;
using talv::testing::S_CAPTURED_DRAW;
using talv::testing::S_CAPTURED_QUAD;
using Lines = std::vector<std::string>;

// The rectangle lives in the scratch ring, so nothing here frees it, and the pointer is good only
// until the next flush rewinds the ring.
CRect2D* Rect(f32 left, f32 top, f32 right, f32 bottom, u32 colour) {
  CRect2D* r = Draw2DNew<CRect2D>();
  r->SetRect(left, top, right, bottom);
  r->colour = colour;
  return r;
}

class Draw2DTest : public talv::testing::UiTest {
 protected:
  void ReleaseUiObjects() override {
    Drop(texture);
    Drop(other);
  }
  // ASSERT_NE needs a function that returns void, so the texture is handed over through the
  // member.
  void MakeTexture() {
    texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
    ASSERT_NE(texture, nullptr);
  }
  // Reads the texture member, so MakeTexture has to run first. The sprite is always 10 by 10
  // pixels.
  CSprite2D* Sprite(f32 left, f32 top) {
    CSprite2D* s = Draw2DNew<CSprite2D>();
    s->SetRect(left, top, left + 10, top + 10);
    s->SetTexture(&texture->m_binding);
    return s;
  }
  static u32 Count(const Lines& lines, const std::string& prefix) {
    u32 n = 0;
    // rfind with position 0 can match only at the start of the line, so this adds 1 for a line
    // that begins with the prefix and 0 otherwise.
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  orgl::CDX11Texture* texture = nullptr;
  orgl::CDX11Texture* other = nullptr;
};

TEST_F(Draw2DTest, LayersDrawInLayerOrderThenAddingOrderAndDroppedLayersNeverDraw) {
  BeginCapture();
  // Layer 5 is filled before layer 3, so that drawing in plain adding order would give a different
  // sequence from the expected one.
  Draw2DAddToLayer(Rect(0, 0, 10, 10, 0xFF000005), 5);
  Draw2DAddToLayer(Rect(0, 0, 10, 10, 0xFF000031), 3);
  Draw2DAddToLayer(Rect(0, 0, 10, 10, 0xFF000032), 3);
  // The index goes into the colour (layer 16 gives 0xFF0000F0), so a rectangle drawn by mistake
  // would show up as a fifth quad that names its layer.
  for (u32 dropped : {0u, 16u, 17u, 200u}) Draw2DAddToLayer(Rect(0, 0, 10, 10, 0xFF0000E0 + dropped), dropped);
  // Added last but expected first in the capture, because layer 1 does not wait for the flush.
  Draw2DAddToLayer(Rect(0, 0, 10, 10, 0xFF000001), 1);
  EXPECT_EQ(Draw2DCountLayer(3), 2u);
  EXPECT_EQ(Draw2DCountLayer(5), 1u);
  std::vector<u32> visited;
  // The visitor is a plain function pointer, so the lambda captures nothing and gets the vector
  // through the context argument. The downcast holds because only rectangles are queued on layer
  // 3.
  const auto colours = [](const CPrim2D& prim, void* out) {
    static_cast<std::vector<u32>*>(out)->push_back(static_cast<const CRect2D&>(prim).colour);
  };
  Draw2DVisitLayer(3, colours, &visited);
  Draw2DVisitLayer(16, colours, &visited);  // dropped: nothing queued there
  EXPECT_EQ(visited, (std::vector<u32>{0xFF000031, 0xFF000032})) << "in adding order";
  Draw2DFlushLayers(device);
  for (u32 layer = 0; layer < kDraw2DLayerCount; ++layer) EXPECT_EQ(Draw2DCountLayer(layer), 0u);
  // The first allocation after a flush lands on the ring's first byte, which shows that the flush
  // rewound it.
  EXPECT_EQ(Draw2DScratchAlloc(8), Draw2DScratchStart());
  const std::vector<S_CAPTURED_QUAD> quads = AllQuads(EndCapture());
  ASSERT_EQ(quads.size(), 4u);
  const u32 expected[4] = {0xFF000001, 0xFF000031, 0xFF000032, 0xFF000005};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(quads[i].Colour(), expected[i]) << i;
}

// A sprite copied from one that is queued (a map tile drawn again as its
// glow) is a node of its own: it queues beside the original and both draw.
TEST_F(Draw2DTest, ACopyOfAQueuedPrimitiveQueuesOnItsOwn) {
  BeginCapture();
  CRect2D* tile = Rect(0, 0, 10, 10, 0xFF000010);
  Draw2DAddToLayer(tile, 4);
  // The copy constructor of the base node leaves both links null. Copied links would make the new
  // node look queued and tie it to the original's neighbours.
  CRect2D* glow = Draw2DNew<CRect2D>(*tile);
  EXPECT_EQ(glow->prev, nullptr);
  EXPECT_EQ(glow->next, nullptr);
  glow->colour = 0xFF000020;
  Draw2DAddToLayer(glow, 4);
  *glow = *tile;  // assigning keeps the target's own place in the layer
  // The assignment above also gave the glow the tile's colour, so from here on the two can be told
  // apart only by their number.
  EXPECT_EQ(Draw2DCountLayer(4), 2u);
  Draw2DFlushLayers(device);
  EXPECT_EQ(AllQuads(EndCapture()).size(), 2u);
}

TEST_F(Draw2DTest, LayerOneDrawsAtOnceBetweenTwoFullResets) {
  BeginFrame2D();
  // Gives the first reset exactly one state to record. Everything else already matches the 2-D
  // default, so the log holds one line from that reset, the rectangle's shader and draw, and one
  // line from the closing reset.
  device->SetAlphaTest(false);  // someone left the 2-D state
  const u32* from = Mark();
  Draw2DAddToLayer(Rect(1, 2, 3, 4, 0xFFFFFFFF), 1);
  const Lines log = LogSince(from);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "SetAlphaTest 1");
  EXPECT_EQ(log[1], "Set2DPixelShader 0 null");  // a rect's shader mode 3
  EXPECT_EQ(log[2].rfind("DrawRect2D 1 2 3 4 0 0 1 1 ", 0), 0u) << log[2];
  EXPECT_EQ(log[3], "Set2DPixelShader 3 null");
}

TEST_F(Draw2DTest, ResetStateRecordsOnlyWhatDiffersFromTheGameDefaults) {
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  ASSERT_TRUE(device->Begin2D());
  device->ResetRenderStates();
  // Marked after ResetRenderStates, so that only the commands of the 2-D reset are compared. The
  // second call below finds the mirror already equal and records nothing.
  const u32* from = Mark();
  Draw2DResetState(device);
  EXPECT_EQ(LogSince(from), (Lines{"SetAlphaTest 1", "SetAlphaFunc 4 0", "Set2DPixelShader 3 null", "SetDepthFunc 7"}));
  from = Mark();
  Draw2DResetState(device);
  EXPECT_TRUE(LogSince(from).empty());
}

TEST_F(Draw2DTest, ASpriteBindsItsTextureOnceUntilAResetForgetsIt) {
  MakeTexture();
  other = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(other, nullptr);
  BeginFrame2D();
  const u32* from = Mark();
  Draw2DAddToLayer(Sprite(0, 0), 2);
  Draw2DAddToLayer(Sprite(20, 0), 2);
  Draw2DFlushLayers(device);
  // Two sprites share the texture, and the second finds it already bound.
  EXPECT_EQ(Count(LogSince(from), "SetTextureSampler 4 0"), 1u);
  EXPECT_EQ(Draw2DBoundTexture(), nullptr);

  // Others bind slot 0 behind the layer's back only across a reset, which
  // makes the layer bind again; without one it trusts its cache.
  for (const bool reset : {false, true}) {
    // Executed directly, without a layer, so that no flush adds resets of its own. This first draw
    // puts the texture into the layer's cache before the mark.
    Sprite(0, 0)->Execute(device);
    from = Mark();
    if (reset) Draw2DResetState(device);
    device->SetTextureSampler(orgl::kStagePixel, 0, &other->m_binding);
    Sprite(0, 0)->Execute(device);
    // One bind is the test's own bind of the other texture. The second appears only after a reset,
    // when the sprite can no longer rely on the cache.
    EXPECT_EQ(Count(LogSince(from), "SetTextureSampler 4 0"), reset ? 2u : 1u);
    EXPECT_EQ(Draw2DBoundTexture(), &texture->m_binding);
    Draw2DResetState(device);
  }
}

TEST_F(Draw2DTest, BlendModesRecordOnlyTheChangedStates) {
  BeginFrame2D();
  const u32* from = Mark();
  // Mode 0 is already current and the other three are out of range, so none of them records a
  // command or changes the current mode.
  for (u32 mode : {0u, 6u, 7u, 255u}) SetPrim2DBlendMode(device, mode);
  EXPECT_TRUE(LogSince(from).empty());
  EXPECT_EQ(GetPrim2DBlendMode(), 0u);

  from = Mark();
  SetPrim2DBlendMode(device, 1);
  EXPECT_EQ(LogSince(from), (Lines{"SetBlendFunction 255 1131520"}));  // 0x114400
  // Back to mode 0 before the next mark, so that mode 4 is measured as a change from the default.
  SetPrim2DBlendMode(device, 0);

  from = Mark();
  SetPrim2DBlendMode(device, 4);
  const std::vector<u32> words = WordsSince(from);
  // Compared as raw words to pin the order as well: mode 4 records two words ahead of the blend
  // command, where mode 1 needed the blend command alone.
  EXPECT_EQ(words, (std::vector<u32>{0x10000007, 0x00000017, orgl::CommandHeader(orgl::kCmdBlendFunction, 255), 0x4400}));
  from = Mark();
  SetPrim2DBlendMode(device, 5);
  // From mode 4 to mode 5 only the blend word differs, so nothing else is recorded.
  EXPECT_EQ(LogSince(from), (Lines{"SetBlendFunction 255 8930372"}));  // 0x884444
  EXPECT_EQ(GetPrim2DBlendMode(), 5u);

  // A reset brings mode 0 back; a render-mode primitive switches at its place.
  Draw2DResetState(device);
  EXPECT_EQ(GetPrim2DBlendMode(), 0u);
  EXPECT_EQ(device->GetBlendWord(0), kDraw2DDefaultBlendWord);
  EXPECT_EQ(device->GetColorWriteBits(0), 0xFu);
  // The two mode switches and the rectangle share one layer, because adding order is what puts the
  // rectangle between them.
  QueueAdditiveRenderMode(4);
  Draw2DAddToLayer(Rect(0, 0, 1, 1, 0xFFFFFFFF), 4);
  QueueNormalRenderMode(4);
  from = Mark();
  Draw2DFlushLayers(device);
  const Lines log = LogSince(from);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Count(log, "SetBlendFunction 255 1131520"), 1u);
  // One switch back only: the normal-mode primitive restores mode 0, so the reset that ends the
  // flush has no blend word left to record.
  EXPECT_EQ(Count(log, "SetBlendFunction 255 5587968"), 1u);  // 0x554400
}

TEST_F(Draw2DTest, DepthStateFollowsTheFunctionTableAndShaderModeFourUploadsTheThreshold) {
  BeginFrame2D();
  struct S_CASE {
    u8 func;
    Lines expected;
  };
  // With depth write off, the first case has to turn it on. The cases run against the same device,
  // so each expected log depends on the state the case before it left.
  device->SetDepthWrite(false);
  const S_CASE cases[] = {
      {7, {"SetDepthFunc 0", "SetDepthWrite 1"}},
      {0, {"SetDepthFunc 7"}},
      {8, {}},
  };
  for (const S_CASE& c : cases) {
    CRect2D* r = Rect(0, 0, 1, 1, 0);
    // Shader mode 0 keeps shader commands out of the log, which leaves the depth state alone to
    // compare.
    r->shaderMode = 0;
    r->depthFunc = c.func;
    const u32* from = Mark();
    r->ApplyState(device);
    EXPECT_EQ(LogSince(from), c.expected) << int{c.func};
  }
  device->SetDepthWrite(false);
  CRect2D* writeOnly = Rect(0, 0, 1, 1, 0);
  writeOnly->shaderMode = 0;
  // Index 8 leaves the depth function as it is, yet the depth write is still brought up to date.
  writeOnly->depthFunc = 8;
  const u32* from = Mark();
  writeOnly->ApplyState(device);
  EXPECT_EQ(LogSince(from), (Lines{"SetDepthWrite 1"}));

  CRect2D* off = Rect(0, 0, 1, 1, 0);
  off->shaderMode = 0;
  off->depthTest = 0;
  off->depthWrite = 0;
  from = Mark();
  off->ApplyState(device);
  EXPECT_EQ(LogSince(from), (Lines{"SetDepthWrite 0", "SetDepthTest 0"}));

  const u32 location = frame.shaders[0]->FindConstant("fAlpha");
  const std::string upload = "SetShaderConstants 4 " + std::to_string(location) + " ";
  from = Mark();
  // Both rectangles use the same mode and threshold: the shader is set once, but the threshold is
  // uploaded for each.
  for (int i = 0; i < 2; ++i) {
    CRect2D* r = Rect(0, 0, 1, 1, 0);
    r->shaderMode = 4;
    r->alphaRef = 0.5f;
    r->ApplyState(device);
  }
  const Lines log = LogSince(from);
  EXPECT_EQ(Count(log, "Set2DPixelShader 5 p"), 1u);
  // 0.5f has the bits 0x3F000000, which in little-endian byte order reads 0, 0, 0, 63.
  EXPECT_EQ(Count(log, upload + "0,0,0,63"), 2u);  // 0.5f
  EXPECT_EQ(Draw2DCurrentShaderMode(), 4u);
}

TEST_F(Draw2DTest, AClipRectangleTruncatesToTheScissor) {
  BeginFrame2D();
  CClipRectPrim2D* clip = Draw2DNew<CClipRectPrim2D>();
  const f32 r[4] = {10.7f, 20.2f, 110.9f, 70.5f};
  clip->SetRect(r);
  const u32* from = Mark();
  clip->Execute(device);
  // The last two numbers are a width and a height: 110 - 10 = 100 and 70 - 20 = 50.
  EXPECT_EQ(LogSince(from), (Lines{"SetScissorEnable 1", "SetScissorRects 1 10,20,100,50"}));
}

TEST_F(Draw2DTest, AMaskRectangleWritesDepthOnlyAndPutsTheStatesBack) {
  BeginFrame2D();
  // Colour writes and depth function are moved off the 2-D defaults first, so that putting back
  // the caller's values can be told from merely setting the defaults.
  device->SetColorWriteMask(0, false, true);
  device->SetDepthFunc(3);
  CMaskRectPrim2D* mask = Draw2DNew<CMaskRectPrim2D>();
  mask->rect[0] = 5.5f;
  mask->rect[2] = 20.9f;
  mask->rect[3] = 8;
  mask->maskDepth = 0.25f;
  const u32 writes = device->GetColorWriteBits(0);
  const u32* from = Mark();
  mask->Execute(device);
  const Lines log = LogSince(from);
  EXPECT_EQ(Count(log, "SetColorWriteMask 0 0 0 0 0"), 1u);
  // The corners are truncated, 5.5 to 5 and 20.9 to 20; the top was never set and stays 0.
  EXPECT_EQ(Count(log, "DrawRect2D 5 0 20 8 0 0 0 0 "), 1u);
  EXPECT_EQ(device->GetColorWriteBits(0), writes);
  EXPECT_EQ(device->GetDepthFunc(), 3u);
  EXPECT_EQ(device->GetAlphaFunc(), 4u);
}

TEST_F(Draw2DTest, ARotatedSpriteOfAngleZeroDrawsItsRectAndScalesAboutItsCentre) {
  MakeTexture();
  BeginCapture();
  // These three sprites live on the stack. The layer links the objects themselves, so they must
  // stay alive until the flush below.
  CRotatedSprite2D plain;
  plain.SetRect(100, 200, 140, 260);
  plain.ResetTransform();
  plain.SetTexture(&texture->m_binding);
  Draw2DAddToLayer(&plain, 2);
  CRotatedSprite2D scaled;
  scaled.SetRect(100, 200, 140, 260);
  scaled.scaleX = scaled.scaleY = 2.0f;
  scaled.offsetX = 5;
  Draw2DAddToLayer(&scaled, 2);
  CRotatedSprite2D turned;
  turned.SetRect(0, 0, 20, 10);
  turned.angle = 3.14159265f / 2;
  Draw2DAddToLayer(&turned, 2);
  Draw2DFlushLayers(device);
  const std::vector<S_CAPTURED_DRAW> draws = EndCapture();
  const std::vector<S_CAPTURED_QUAD> q = AllQuads(draws);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].Left(), 100);
  EXPECT_EQ(q[0].Top(), 200);
  EXPECT_EQ(q[0].Right(), 140);
  EXPECT_EQ(q[0].Bottom(), 260);
  EXPECT_EQ(q[0].corner[3].u, 1);
  // The centre is (120, 230) and the half size 20 by 30 doubles to 40 by 60, which gives x 80 to
  // 160 and y 170 to 290. The offset then moves x by 5, to 85 and 165.
  EXPECT_EQ(q[1].Left(), 85);
  EXPECT_EQ(q[1].Top(), 170);
  EXPECT_EQ(q[1].Right(), 165);
  EXPECT_EQ(q[1].Bottom(), 290);
  // A quarter turn about (10, 5): top-left (0, 0) goes to (15, -5).
  EXPECT_NEAR(q[2].corner[0].x, 15, 1e-3);
  EXPECT_NEAR(q[2].corner[0].y, -5, 1e-3);
  // Bottom-right (20, 10) lies (10, 5) from the centre and turns to (-5, 10), hence (5, 15). The
  // tolerance allows for the rounded value of pi.
  EXPECT_NEAR(q[2].corner[3].x, 5, 1e-3);
  EXPECT_NEAR(q[2].corner[3].y, 15, 1e-3);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].variant, 3u);
  EXPECT_EQ(draws[0].blendWord, kDraw2DDefaultBlendWord);
  EXPECT_EQ(draws[0].texture, texture->m_binding.SelectedView());
}

TEST_F(Draw2DTest, PastTheRingPrimitivesComeFromOverflowChunksFreedAtTheFlush) {
  BeginCapture();
  const u64 before = mainHeap.GetUsedSize();
  // The same rounding up to 8 as the ring's allocator, so that the count below surely runs 100
  // rectangles or more past the ring's end.
  const u32 perRect = (sizeof(CRect2D) + 7) & ~7u;
  const u32 count = kDraw2DScratchBytes / perRect + 100;
  for (u32 i = 0; i < count; ++i) {
    CRect2D* r = Rect(0, 0, 1, 1, 0xFF000000 | i);
    // Once a rectangle no longer fits, its storage must not be the ring's start, where the first
    // queued rectangle still lies.
    ASSERT_TRUE(i * perRect + perRect <= kDraw2DScratchBytes || static_cast<const void*>(r) != Draw2DScratchStart());
    // Spreads the rectangles over layers 2 to 9, so that each layer's list mixes storage from the
    // ring and from overflow chunks.
    Draw2DAddToLayer(r, 2 + i % 8);
  }
  EXPECT_GT(mainHeap.GetUsedSize(), before);
  Draw2DFlushLayers(device);
  EXPECT_EQ(mainHeap.GetUsedSize(), before);
  const std::vector<S_CAPTURED_QUAD> q = AllQuads(EndCapture());
  ASSERT_EQ(q.size(), count);
  // Layer 2 holds i = 0, 8, 16, ... in adding order.
  EXPECT_EQ(q[0].Colour(), 0xFF000000u);
  EXPECT_EQ(q[1].Colour(), 0xFF000008u);
}

TEST_F(Draw2DTest, GammaTableAndColours) {
  EXPECT_EQ(GammaTableEntry(0), 0);
  // About 55.98 before truncation, so rounding to nearest would give 56. Entry 254, at about
  // 252.8, tells the two apart in the same way.
  EXPECT_EQ(GammaTableEntry(128), 55);
  EXPECT_EQ(GammaTableEntry(254), 252);
  EXPECT_EQ(GammaTableEntry(255), 255);
  ASSERT_TRUE(device->IsSrgb());
  // From the high byte down: alpha 0x80 is kept, blue 0xFE becomes 0xFC (252), green 0x80 becomes
  // 0x37 (55) and red stays 0.
  EXPECT_EQ(ApplyGammaToColor(0x80FE8000u), 0x80FC3700u);
  const u8 in[4] = {128, 254, 0, 77};
  u8 out[4];
  ApplyGammaToColor(out, in);
  EXPECT_EQ(out[0], 55);
  EXPECT_EQ(out[1], 252);
  EXPECT_EQ(out[3], 77);
}

class Draw2DPlainOutputTest : public talv::testing::UiTest {
 protected:
  Draw2DPlainOutputTest() : UiTest(1280, 720, 0) {}
};

TEST_F(Draw2DPlainOutputTest, WithoutTheSrgbOutputColoursPassUnchanged) {
  // The gamma step depends on the device's output mode, so the test is meaningful only when that
  // mode is off.
  ASSERT_FALSE(device->IsSrgb());
  EXPECT_EQ(ApplyGammaToColor(0x80FE8000u), 0x80FE8000u);
  const u8 in[4] = {128, 254, 0, 77};
  u8 out[4];
  ApplyGammaToColor(out, in);
  EXPECT_EQ(std::vector<u8>(out, out + 4), std::vector<u8>(in, in + 4));
}

TEST_F(Draw2DTest, NineSpritesGoToTheLayerInOrder) {
  CSprite2D nine[9];
  ConstructSpriteNine(nine);
  SetSpriteNineDepth(nine, 0.5f);
  for (u32 i = 0; i < 9; ++i) {
    // The left edge carries the index, so the captured quads reveal the order in which the nine
    // were queued.
    nine[i].SetRect(static_cast<f32>(i), 0, static_cast<f32>(i + 1), 1);
    EXPECT_EQ(nine[i].depth, 0.5f);
    EXPECT_EQ(nine[i].shaderMode, 0);
  }
  BeginCapture();
  // The layer links the array's own elements, so the array has to outlive the flush.
  AddSpriteNineToLayer(nine, 6);
  Draw2DFlushLayers(device);
  const std::vector<S_CAPTURED_QUAD> q = AllQuads(EndCapture());
  ASSERT_EQ(q.size(), 9u);
  for (u32 i = 0; i < 9; ++i) {
    EXPECT_EQ(q[i].Left(), static_cast<f32>(i));
    EXPECT_EQ(q[i].depth, 0.5f);
  }
}

}  // namespace
