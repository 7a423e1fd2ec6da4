/*
 * Checks how draw items turn into vertices and batches. The vertex tests call rows of
 * EffectVertexBuilderTable directly with the view of a CTestFrame, while the context and item
 * tests pass a list to CTestFrame::Build, which runs CEffectDrawContext::BuildFrame. Results are
 * read back from the frame's vertices and batches and from the context's counters, so the
 * capacities given to CTestFrame decide which limit a test meets. The camera has identity axes and
 * stands at z = 10 unless the test passes an eye.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_draw_test_support.h"

namespace orgl {
namespace {

using test::CTestFrame;

S_EFFECT_SPRITE_ITEM Sprite(u16 vertexKind = 0, u32 colour = 0xC8102030) {
  S_EFFECT_SPRITE_ITEM s{};
  s.state.type = kItemScreenQuad;
  s.state.vertexKind = vertexKind;
  s.colour = colour;
  s.width = 2;
  s.height = 4;
  const f32 rect[4] = {0, 0, 1, 1}, centre[4] = {0, 0, 0, 1};
  std::memcpy(s.rect, rect, sizeof rect);
  std::memcpy(s.centre, centre, sizeof centre);
  return s;
}

// A zSign of -1 reverses only the third basis row: the quad keeps its place and its X and Y, but
// its Z points away from the camera.
S_EFFECT_WORLD_ITEM World(u16 vertexKind, f32 zSign = 1.0f) {
  S_EFFECT_WORLD_ITEM w{};
  w.state.type = kItemWorldQuad;
  w.state.vertexKind = vertexKind;
  w.colour = 0xC8102030;
  w.width = 2;
  w.height = 2;
  const f32 rect[4] = {0, 0, 1, 1};
  const f32 basis[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, zSign, 0}, {0, 0, 0, 1}};
  std::memcpy(w.rect, rect, sizeof rect);
  std::memcpy(w.basis, basis, sizeof basis);
  return w;
}

// The rect gives whole numbers in the packed record: 0.5 × 4096 = 2048 for u, (0.75 - 0.5) × 4096
// = 1024 for du and 0.5 × 4096 = 2048 for dv.
S_EFFECT_INSTANCE_ITEM Instance(u16 vertexKind, u16 drawKind = 0) {
  S_EFFECT_INSTANCE_ITEM it{};
  it.state.type = kItemInstance;
  it.state.vertexKind = vertexKind;
  it.state.drawKind = drawKind;
  it.colour = 0x80112233;
  const f32 scale[3] = {1, 1, 1}, rect[4] = {0.5f, 0, 0.75f, 0.5f};
  const f32 basis[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, position[4] = {3, 4, 5, 1};
  std::memcpy(it.scale, scale, sizeof scale);
  std::memcpy(it.rect, rect, sizeof rect);
  std::memcpy(it.basis, basis, sizeof basis);
  std::memcpy(it.position, position, sizeof position);
  it.resource = 0x1234;
  return it;
}

S_EFFECT_DRAW_ITEM* D(void* item) { return static_cast<S_EFFECT_DRAW_ITEM*>(item); }
// The top byte is alpha in a colour word (0xC8102030 gives 200) and the shading value in a packed
// direction word.
u8 Byte3(u32 word) { return static_cast<u8>(word >> 24); }

// ---- packing and builders ----

TEST(EffectVertex, PacksDirectionsIntoBytesWithZFirst) {
  // The range -1..1 maps to 0..255: 0 lands on 127.5 and is cut to 127, 5 is clamped to 255 and
  // NaN gives 0.
  EXPECT_EQ(PackDirectionComponent(1.0f), 255u);
  EXPECT_EQ(PackDirectionComponent(-1.0f), 0u);
  EXPECT_EQ(PackDirectionComponent(0.0f), 127u);
  EXPECT_EQ(PackDirectionComponent(5.0f), 255u);
  EXPECT_EQ(PackDirectionComponent(NAN), 0u);
  EXPECT_EQ(PackDirection(-1, 0, 1), 0x007FFFu);
}

TEST(EffectVertex, AlphaByFacing) {
  struct Case {
    f32 d;
    u8 alpha;
  };
  // Head-on (d = 1) the alpha of 200 is kept. It rises as d falls, through 222 at 0.9, and is
  // already 255 at 0.5.
  for (const Case c : {Case{0.5f, 255}, Case{1.0f, 200}, Case{0.9f, 222}, Case{0.0f, 255}}) {
    EXPECT_EQ(AlphaByFacing(200, c.d), c.alpha) << c.d;
  }
  // W2 through a world quad seen edge-on at 60 degrees (d = 0.5).
  CTestFrame f(4, 1);
  S_EFFECT_VERTEX v[4] = {};
  S_EFFECT_WORLD_ITEM w = World(3);
  // The row keeps unit length, 0.75 + 0.25 = 1, and its z of 0.5 is the d of the first case. World
  // gives the item alpha 200, so a 255 shows that the facing rule was applied.
  const f32 tilted[4] = {0, std::sqrt(0.75f), 0.5f, 0};
  std::memcpy(w.basis[2], tilted, sizeof tilted);
  EffectVertexBuilderTable[3].world(&f.frame.view, v, reinterpret_cast<S_EFFECT_SPRITE_ITEM*>(&w), w.basis);
  EXPECT_EQ(Byte3(v[0].colour), 255);
}

TEST(EffectVertex, ShadingByteOfTheTangentFrames) {
  CTestFrame f(4, 1);
  // With shading 200 and the high flag, the expected bytes equal 200 + 128 = 328, which leaves 72
  // in a byte, for kind 49, and 200 / 2 + 128 = 228 for kind 48.
  for (auto [kind, expected] : {std::pair<u16, u8>{49, 72}, {48, 228}}) {
    S_EFFECT_SPRITE_ITEM s = Sprite(kind);
    s.state.shading = 200;
    s.state.flags = kItemShadingHigh;
    const S_EFFECT_BUILDER_ROW& row = EffectVertexBuilderTable[kind];
    S_EFFECT_VERTEX v[4] = {};
    row.screen(&f.frame.view, v, &s);
    EXPECT_EQ(Byte3(v[0].packed), expected) << "S8 " << kind;
    row.rotated(&f.frame.view, v, &s, 0.0f, 1.0f);
    EXPECT_EQ(Byte3(v[0].packed), expected) << "R4 " << kind;
    // The world builder still gets s as its item, so shading and flags come from s and only the
    // basis from w.
    const S_EFFECT_WORLD_ITEM w = World(kind);
    row.world(&f.frame.view, v, &s, w.basis);
    EXPECT_EQ(Byte3(v[0].packed), expected) << "W7 " << kind;
    row.list(&f.frame.view, v, 0xFF000000, &s.state);
    EXPECT_EQ(Byte3(v[0].packed), expected) << "L3 " << kind;
  }
}

TEST(EffectVertex, ViewWordsOfTheIdentityCamera) {
  CTestFrame f(4, 1);
  const S_EFFECT_VIEW& view = f.frame.view;
  EXPECT_EQ(view.viewNormalWord, PackDirection(0, 0, 1));
  EXPECT_EQ(view.cameraRightWord, PackDirection(1, 0, 0));
  EXPECT_EQ(view.tangentWord, PackDirection(1, 0, 0));
  EXPECT_EQ(view.bitangentWord, PackDirection(0, -1, 0));
  EXPECT_EQ(view.frontCornerWords[0], PackDirection(-0.70710677f, 0.70710677f, 0.6f));
  EXPECT_EQ(view.backCornerWords[0], PackDirection(-0.70710677f, 0.70710677f, -0.6f));
  EXPECT_EQ(view.builderTable, EffectVertexBuilderTable);
  EXPECT_EQ(view.techniqueTable[45], 55u);
}

// A quad seen from behind has N = -Z in every variant built on N; W11 keeps Z.
TEST(EffectVertex, WorldQuadsSeenFromBehindFlipTheirNormal) {
  CTestFrame f(4, 1);
  // The flag flips says whether both views must come out alike. A false in either of the last two
  // columns leaves that word out of the comparison.
  struct Case {
    const char* variant;
    u16 kind;
    bool flips;
    bool colourFromN, packedFromN;
  };
  const Case cases[] = {
      {"W1", 2, true, false, true},   {"W3", 17, true, false, true}, {"W4", 26, true, false, true},
      {"W5", 32, true, false, true},  {"W9", 53, true, false, false}, {"W10", 54, true, false, false},
      {"W12", 40, true, true, true},  {"W13", 42, true, true, false}, {"W14", 46, true, true, false},
      {"W11", 36, false, true, true},
  };
  for (const Case& c : cases) {
    // Facing: Z towards the camera at +10; behind: Z away. N is +Z in both
    // when the variant flips.
    S_EFFECT_VERTEX facing[4] = {}, behind[4] = {};
    const S_EFFECT_WORLD_ITEM a = World(c.kind, 1.0f), b = World(c.kind, -1.0f);
    const S_EFFECT_BUILDER_ROW& row = EffectVertexBuilderTable[c.kind];
    row.world(&f.frame.view, facing, reinterpret_cast<const S_EFFECT_SPRITE_ITEM*>(&a), a.basis);
    row.world(&f.frame.view, behind, reinterpret_cast<const S_EFFECT_SPRITE_ITEM*>(&b), b.basis);
    // Both w and v are compared for every variant, so W9 and W10 are still checked. For W11 a
    // difference in one compared value is enough to make this false, as expected.
    const bool same = (!c.colourFromN || facing[0].colour == behind[0].colour) &&
                      (!c.packedFromN || facing[0].packed == behind[0].packed) && facing[0].w == behind[0].w &&
                      facing[0].v == behind[0].v;
    EXPECT_EQ(same, c.flips) << c.variant;
  }
}

TEST(EffectVertex, EmptyEntriesClearColourAndPackedWords) {
  CTestFrame f(4, 1);
  S_EFFECT_SPRITE_ITEM s = Sprite(26);  // no screen builder
  S_EFFECT_VERTEX v[4];
  // The non-zero fill makes the zeros below proof that the empty entry wrote them.
  std::memset(v, 0xAB, sizeof v);
  EffectVertexBuilderTable[26].screen(&f.frame.view, v, &s);
  EXPECT_EQ(v[3].colour, 0u);
  EXPECT_EQ(v[3].packed, 0u);
}

// ---- batches and budgets ----

TEST(EffectDrawContext, DropsQuadsPastTheVertexBudgetAndReportsTheWantedCount) {
  // 30 quads need 120 vertices and 100 fit, so 25 become batches and 5 × 4 = 20 vertices are
  // dropped. With 64 batches, the vertex budget is the only limit met.
  CTestFrame f(100, 64);
  std::vector<S_EFFECT_SPRITE_ITEM> quads(30, Sprite());
  std::vector<S_EFFECT_DRAW_ITEM*> items;
  for (auto& q : quads) items.push_back(D(&q));
  CEffectDrawContext context;
  f.Build(&context, items);
  EXPECT_EQ(f.frame.batchCount, 25u);
  EXPECT_EQ(context.GetVerticesUsed(), 100u);
  EXPECT_EQ(context.GetVerticesDropped(), 20u);
  EXPECT_EQ(f.frame.verticesWanted, 120u);
}

TEST(EffectDrawContext, BatchArrayFullRefusesWithoutCounting) {
  // The third quad finds no batch and is refused before its vertices are counted: 2 × 4 = 8
  // wanted, not 12, and none dropped.
  CTestFrame f(100, 2);
  S_EFFECT_SPRITE_ITEM a = Sprite(), b = Sprite(), c = Sprite();
  CEffectDrawContext context;
  f.Build(&context, {D(&a), D(&b), D(&c)});
  EXPECT_EQ(f.frame.batchCount, 2u);
  EXPECT_EQ(context.GetVerticesDropped(), 0u);
  EXPECT_EQ(f.frame.verticesWanted, 8u);
  // The batch limit stops the walk.
  f.Build(&context, {D(&a), D(&b), D(&c)}, 1);
  EXPECT_EQ(f.frame.batchCount, 1u);
}

TEST(EffectDrawContext, OpaqueBatchesFillFromTheEndAndCountSpecialTechniques) {
  CTestFrame f(100, 8);
  S_EFFECT_INSTANCE_ITEM special = Instance(125, 6), plain = Instance(128, 6);
  S_EFFECT_SPRITE_ITEM front = Sprite();
  CEffectDrawContext context;
  f.Build(&context, {D(&special), D(&front), D(&plain)});
  EXPECT_EQ(f.frame.backCount, 2u);
  EXPECT_EQ(f.frame.frontCount, 1u);
  EXPECT_EQ(f.frame.specialCount, 1u);
  // The back fills downwards from slot 7 in list order, so special is in 7 and plain in 6. Their
  // techniques are 125 - 70 = 55 and 128 - 70 = 58.
  EXPECT_EQ(f.batches[7].technique, 55u);
  EXPECT_EQ(f.batches[6].technique, 58u);
  EXPECT_EQ(f.batches[0].Primitive(), kPrimitiveQuads);
  EXPECT_EQ(f.batches[0].userValue, 2u);
  EXPECT_EQ(f.batches[7].userValue, 1u);
}

TEST(EffectDrawContext, OrdinaryBatchWordCarriesTheItemsFields) {
  CTestFrame f(100, 8);
  S_EFFECT_SPRITE_ITEM s = Sprite(45);
  s.state.drawKind = 3;
  s.state.textureSlot = 0x1ABC;
  s.state.flags = kItemBatchFlag | kItemAlphaTest;
  CEffectDrawContext context;
  f.Build(&context, {D(&s)});
  const S_EFFECT_BATCH& b = f.batches[0];
  EXPECT_EQ(b.Primitive(), kPrimitiveQuads);
  EXPECT_EQ(b.DrawKind(), 3u);
  EXPECT_EQ(b.TextureSlot(), 0xABCu);
  EXPECT_EQ(b.VertexCount(), 4u);
  EXPECT_EQ(b.firstVertex, 0u);
  EXPECT_EQ(b.technique, 55u);
  // The reference is 255 - 200 = 55. It matches the technique above only by chance: that 55 is the
  // table entry for vertex kind 45.
  EXPECT_EQ(b.alphaRef, 255 - 0xC8);
  EXPECT_EQ(b.flags & 1, 1);
  EXPECT_EQ(b.resource, 0u);
  // Alpha test draws the vertices opaque and leaves the item as it was.
  EXPECT_EQ(Byte3(f.vertices[0].colour), 255);
  EXPECT_EQ(s.colour, 0xC8102030u);
}

// ---- items ----

TEST(EffectDrawItems, ScreenQuadCornersAndTextureCoordinates) {
  CTestFrame f(8, 4);
  S_EFFECT_SPRITE_ITEM s = Sprite();
  CEffectDrawContext context;
  f.Build(&context, {D(&s)});
  // The columns are x, y, z, w, u, v and the corners run top left, bottom left, top right, bottom
  // right. v grows as y falls.
  const f32 expected[4][6] = {{-1, 2, 0, 1, 0, 0}, {-1, -2, 0, 1, 0, 1}, {1, 2, 0, 1, 1, 0}, {1, -2, 0, 1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    const S_EFFECT_VERTEX& v = f.vertices[i];
    EXPECT_EQ((std::vector<f32>{v.x, v.y, v.z, v.w, v.u, v.v}), std::vector<f32>(expected[i], expected[i] + 6)) << i;
    EXPECT_EQ(v.colour, s.colour);
  }
}

TEST(EffectDrawItems, ZeroLightRowWritesCornerNormalQuadsWithTheOtherDiagonal) {
  CTestFrame f(8, 4);
  S_EFFECT_SPRITE_ITEM s = Sprite(17);
  CEffectDrawContext context;
  f.Build(&context, {D(&s)});
  // BL, TL, BR, TR.
  EXPECT_EQ(f.vertices[0].y, -2.0f);
  EXPECT_EQ(f.vertices[1].y, 2.0f);
  EXPECT_EQ(f.vertices[2].x, 1.0f);
  EXPECT_EQ(f.vertices[2].y, -2.0f);
  EXPECT_EQ(f.vertices[3].y, 2.0f);
  // A light along the TL-BR diagonal keeps the plain order.
  const f32 light[4] = {1, -2, 0, 0};
  // From the top left (-1, 2) to the bottom right (1, -2) is (2, -4), the direction of (1, -2).
  // The view is set up only in CTestFrame's constructor, so the change is still there for the next
  // Build.
  std::memcpy(f.frame.view.lightRow, light, sizeof light);
  f.Build(&context, {D(&s)});
  EXPECT_EQ(f.vertices[0].x, -1.0f);
  EXPECT_EQ(f.vertices[0].y, 2.0f);
}

TEST(EffectDrawItems, FrameBlendingByAlphaDrawsTwoWeightedPatterns) {
  CTestFrame f(16, 8);
  S_EFFECT_SPRITE_ITEM s = Sprite(0, 0xC8102030);
  s.state.flags = kItemDarkPrePass;  // blending by alpha; no pre-pass for draw kind 2
  s.state.drawKind = 2;
  // The fraction 0.25 gives the next pattern weight 63 of 255 and leaves 192 for the current one.
  // Alpha 200 becomes 200 × 192 / 255 = 150 and 200 × 63 / 255 = 49, both cut down.
  s.frame = 3.25f;
  // The cell is a quarter of the texture wide and lies in the last column, so one cell further
  // would start at u = 1.
  const f32 rect[4] = {0.75f, 0, 1, 0.25f};
  std::memcpy(s.rect, rect, sizeof rect);
  CEffectDrawContext context;
  f.Build(&context, {D(&s)});
  ASSERT_EQ(f.frame.batchCount, 2u);
  EXPECT_EQ(Byte3(f.vertices[0].colour), 150);
  EXPECT_EQ(Byte3(f.vertices[4].colour), 49);
  EXPECT_EQ(f.vertices[0].u, 0.75f);
  // The next cell runs past the right edge: first column of the next row.
  EXPECT_EQ((std::vector<f32>{f.vertices[4].u, f.vertices[4].v, f.vertices[7].u, f.vertices[7].v}),
            (std::vector<f32>{0, 0.25f, 0.25f, 0.5f}));
  EXPECT_EQ(s.colour, 0xC8102030u);
  // Without the context's frame blending the item is drawn once, unweighted.
  context.SetFrameBlend(false);
  f.Build(&context, {D(&s)});
  EXPECT_EQ(f.frame.batchCount, 1u);
  EXPECT_EQ(Byte3(f.vertices[0].colour), 200);
}

TEST(EffectDrawItems, FrameBlendingByColourWithADarkPrePass) {
  CTestFrame f(16, 8);
  S_EFFECT_SPRITE_ITEM s = Sprite(0, 0xC8804020);
  s.state.flags = kItemBlendByColour | kItemDarkPrePass;
  s.frame = 0.5f;  // f = 127, g = 128
  CEffectDrawContext context;
  f.Build(&context, {D(&s)});
  ASSERT_EQ(f.frame.batchCount, 3u);
  // Vertices 0 to 3 are the pre-pass, black with the item's alpha. The two patterns after it also
  // keep alpha C8 and weight only the colour: 0x80 becomes 128 × 128 / 255 = 64 = 0x40, then 128 ×
  // 127 / 255 = 63 = 0x3F.
  EXPECT_EQ(f.vertices[0].colour, 0xC8000000u);
  EXPECT_EQ(f.vertices[4].colour, 0xC8402010u);  // g = 128
  EXPECT_EQ(f.vertices[8].colour, 0xC83F1F0Fu);  // f = 127
  EXPECT_EQ(f.batches[1].DrawKind(), 0u);
  EXPECT_EQ(f.batches[2].DrawKind(), 1u);
}

TEST(EffectDrawItems, TransformScalesAlphaByItsFactor) {
  CTestFrame f(16, 8);
  S_EFFECT_SPRITE_ITEM s = Sprite(0, 0xC8102030);
  // Row 1, column 3 holds the alpha factor scaled by 2^-112, so this entry means 1. Row 3 is the
  // translation: the centre moves to x = 5 and the left corners to 5 - 1 = 4.
  S_FLOAT_MATRIX44 transform = {{{1, 0, 0, 0}, {0, 1, 0, std::ldexp(1.0f, -112)}, {0, 0, 1, 0}, {5, 0, 0, 1}}};
  S_EFFECT_TRANSFORMED_ITEM t{kItemTransformed, 0, {}, D(&s), &transform};
  CEffectDrawContext context;
  f.Build(&context, {D(&t)});
  EXPECT_EQ(Byte3(f.vertices[0].colour), 200);
  EXPECT_EQ(f.vertices[0].x, 4.0f);  // centre moved by the transform
  EXPECT_EQ(s.centre[0], 0.0f);      // and put back
  transform.m[1][3] = 0.0f;
  f.Build(&context, {D(&t)});
  // The first build left 200 here, so the 0 shows that the item was drawn again with no alpha and
  // not skipped.
  EXPECT_EQ(Byte3(f.vertices[0].colour), 0);
  EXPECT_EQ(s.colour, 0xC8102030u);
}

TEST(EffectDrawItems, InstanceRecord) {
  CTestFrame f(16, 8);
  S_EFFECT_INSTANCE_ITEM it = Instance(0x1000 | 146);
  it.state.shading = 200;
  it.tag = 0x1234;
  CEffectDrawContext context;
  f.Build(&context, {D(&it)});
  S_EFFECT_INSTANCE r;
  std::memcpy(&r, f.vertices.data(), sizeof r);
  EXPECT_EQ(r.u, 2048);
  EXPECT_EQ(r.du, 1024);
  EXPECT_EQ(r.dv, 2048);
  EXPECT_EQ(r.rows[0][3], 3.0f);
  EXPECT_EQ(r.rows[2][2], 1.0f);
  EXPECT_EQ(r.shading, 100);  // halved for kind 146
  EXPECT_EQ(r.colour2, 0x11);
  EXPECT_EQ(r.colour0, 0x33);
  EXPECT_EQ(r.tag, 0x34);
  EXPECT_EQ(r.alpha, 0x80);
  EXPECT_EQ(r.bits, 1);
  const S_EFFECT_BATCH& b = f.batches[0];
  EXPECT_EQ(b.resource, 0x1234u);
  EXPECT_EQ(b.technique, 146 - 70);
  // The budget counts in vertices for instances too: one record takes the room of two.
  EXPECT_EQ(context.GetVerticesUsed(), 2u);
}

TEST(EffectDrawItems, BothOrientationBitsRefuseBeforeAnyReservation) {
  CTestFrame f(16, 8);
  S_EFFECT_WORLD_ITEM w = World(2);
  // Zero used and zero dropped together show that both items are turned away before vertices are
  // reserved or counted.
  w.state.flags = kItemAxisBillboard | kItemCameraAligned;
  S_EFFECT_INSTANCE_ITEM it = Instance(130);
  it.state.flags = kItemAxisBillboard | kItemCameraAligned;
  CEffectDrawContext context;
  f.Build(&context, {D(&w), D(&it)});
  EXPECT_EQ(f.frame.batchCount, 0u);
  EXPECT_EQ(context.GetVerticesUsed(), 0u);
  EXPECT_EQ(context.GetVerticesDropped(), 0u);
}

TEST(EffectDrawItems, AxisBillboardTurnsXTowardsTheCamera) {
  const f32 eye[3] = {10, 0, 0};
  CTestFrame f(16, 8, eye);
  S_EFFECT_WORLD_ITEM w = World(0);
  w.state.flags = kItemAxisBillboard;
  CEffectDrawContext context;
  f.Build(&context, {D(&w)});
  // X' = Y × d = (0,1,0) × (10,0,0) = (0,0,-10), scaled to |X| = 1.
  EXPECT_EQ(f.vertices[0].z, 1.0f);
  EXPECT_EQ(f.vertices[2].z, -1.0f);
  EXPECT_EQ(f.vertices[0].x, 0.0f);
}

TEST(EffectDrawItems, UnsoundItemsAreRefused) {
  CTestFrame f(8192, 8);
  S_EFFECT_SPRITE_ITEM badKind = Sprite(61);
  S_EFFECT_DRAW_ITEM badType{};
  badType.type = 10;
  std::vector<u8> list(sizeof(S_EFFECT_LIST_ITEM) + 4096 * sizeof(S_EFFECT_LIST_VERTEX));
  auto* l = reinterpret_cast<S_EFFECT_LIST_ITEM*>(list.data());
  l->state.type = kItemTriangleList;
  l->count = 4096;
  CEffectDrawContext context;
  f.Build(&context, {D(&badKind), &badType, D(l)});
  EXPECT_EQ(f.frame.batchCount, 0u);
  // The list alone accounts for the 4096; the bad kind and the unknown type are refused without
  // counting. Room is not the reason, as the frame holds 8192. One vertex fewer is accepted.
  EXPECT_EQ(context.GetVerticesDropped(), 4096u);
  l->count = 4095;
  f.Build(&context, {D(l)});
  EXPECT_EQ(f.frame.batchCount, 1u);
  EXPECT_EQ(f.batches[0].VertexCount(), 4095u);
}

TEST(EffectDrawItems, VertexListsTransformEveryVertexWithItsOwnColour) {
  CTestFrame f(16, 8);
  std::vector<u8> bytes(sizeof(S_EFFECT_LIST_ITEM) + 2 * sizeof(S_EFFECT_LIST_VERTEX));
  auto* l = reinterpret_cast<S_EFFECT_LIST_ITEM*>(bytes.data());
  l->state.type = kItemLineList;
  l->count = 2;
  const f32 m[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 1, 1, 1}};
  std::memcpy(l->matrix, m, sizeof m);
  l->Vertices()[0] = {1, 2, 3, 0x80000001, 0.5f, 0.25f, {}};
  l->Vertices()[1] = {0, 0, 0, 0x40000002, 1, 1, {}};
  S_FLOAT_MATRIX44 transform = {{{1, 0, 0, 0}, {0, 1, 0, std::ldexp(0.5f, -112)}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  S_EFFECT_TRANSFORMED_ITEM t{kItemTransformed, 0, {}, D(l), &transform};
  CEffectDrawContext context;
  // The list is drawn as it is into vertices 0 and 1, then through t into 2 and 3. There the
  // factor 0.5 turns alpha 0x80 into 0x40 and 0x40 into 0x20 and leaves the colour bytes alone.
  f.Build(&context, {D(l), D(&t)});
  EXPECT_EQ(f.batches[0].Primitive(), kPrimitiveLines);
  EXPECT_EQ((std::vector<f32>{f.vertices[0].x, f.vertices[0].y, f.vertices[0].z, f.vertices[0].w}),
            (std::vector<f32>{3, 5, 7, 1}));
  EXPECT_EQ(f.vertices[0].colour, 0x80000001u);
  EXPECT_EQ(f.vertices[1].colour, 0x40000002u);
  EXPECT_EQ(f.vertices[2].colour, 0x40000001u);
  EXPECT_EQ(f.vertices[3].colour, 0x20000002u);
}

}  // namespace
}  // namespace orgl
