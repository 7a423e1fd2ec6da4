// Render state, keys, caches, the commit and constants of the executing
// context.
#include <cfloat>
#include <cstring>

#include "engine/gfx/context_test_support.h"
#include "engine/gfx/texture.h"

namespace {

using namespace orgl;
using namespace plat::gpu;
using namespace plat::dxbc;
using talv::fixtures::MinimalShader;

// Drives one context through its state setters and compares what it reports (packed keys, dirty
// bits, constant shadows) with what is bound on the device and which draws were recorded. Many
// tests call Begin3D and issue a Draw to commit what is pending and clear the dirty bits, then
// change something and look at what the next Draw does. Constants land in a shadow per stage and
// slot first and reach a buffer only at the commit. Draws() hands over the records gathered since
// its last call, so each count starts again from zero.
class ContextStateTest : public talv::testing::ContextTest {
 protected:
  // A minimal shader of the stage whose "cb0" (slot 0) also holds `extra`.
  ShaderInfo WithConstants(ProgramType type, ConstantBufferPacker packer) {
    // The packer's buffer replaces the minimal shader's first one whole, so callers start from
    // Cb0() to keep the vector "v" ahead of the constants they add.
    ShaderInfo s = MinimalShader(type);
    s.constantBuffers[0] = packer.Finish();
    return s;
  }
  f32 ShadowFloat(u32 stage, u32 location) {
    f32 value;
    // A location packs a slot and a byte offset. The shadow is raw bytes, so the four bytes are
    // copied out and not read through a cast pointer.
    std::memcpy(&value, ctx->GetConstantShadow(stage, ConstantSlot(location)) + ConstantOffset(location), 4);
    return value;
  }
  static ConstantBufferPacker Cb0() { return ConstantBufferPacker("cb0").Vector("v", TYPE_FLOAT, 4); }
};

TEST_F(ContextStateTest, DefaultsAreTheTablesAndTheFirstCommitUsesThem) {
  EXPECT_EQ(ctx->GetRasterizerKey(), 4u);
  EXPECT_EQ(ctx->GetBlendKey(), 0xFFFFFFFFull | u64{1} << 40 | u64{1} << 51);
  EXPECT_EQ(ctx->GetDepthStencilKey(), 0x0E000E00003FFFC7ull);
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(ctx->GetBlendExtension()[i], 0x1100u);
  for (u32 stage = 0; stage < kStageCount; ++stage)
    for (u32 slot = 0; slot < 16; ++slot) EXPECT_EQ(ctx->GetSamplerKey(stage, slot), kNoSamplerKey);
  // These bits start set although no setter has run; otherwise the first draw would find nothing
  // to commit and the default states would never be bound.
  EXPECT_EQ(ctx->GetDirty() & 7, 7u);
  // The lowest finite float stands for a disabled alpha test; a shader's alpha constant gets the
  // same value when the test is switched off.
  EXPECT_EQ(ctx->GetAlphaTestValue(), -FLT_MAX);
  EXPECT_EQ(ctx->Get2DVariant(), 4u);

  Begin3D();
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(ctx->GetDirty(), 0u);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Bound().rasterizer->Description(), RasterizerDesc({FillMode::Solid, CullMode::Back, 1, 0, 0, 0, 1}));
  EXPECT_EQ(Bound().depthStencilState->Description(), DepthStencilDesc{});
  BlendDesc blend;
  ASSERT_TRUE(BlendDescFromKey(kDefaultBlendKey, nullptr, &blend));
  EXPECT_EQ(Bound().blend->Description(), blend);
  EXPECT_EQ(Bound().sampleMask, 0xFFFFFFFFu);
}

// A pending 2-D rectangle serves as the probe: a setter that flushed would unmap the batch and
// record a draw. Each setter call up to the checks repeats the value already in force, so the
// batch, the dirty bits and the three keys must come out as they went in.
TEST_F(ContextStateTest, SettingTheCurrentValueNeitherFlushesNorDirties) {
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  ASSERT_TRUE(ctx->Begin2D());
  const f32 rect[4] = {0, 0, 8, 8}, uv[4] = {0, 0, 1, 1};
  // The first rectangle is flushed so that the 2-D state is committed before the dirty bits are
  // sampled. The second stays in the mapped batch, and Draws() then discards the record of the
  // first.
  ctx->DrawRect2D(rect, uv, 0xFFFFFFFF, 0.0f);
  ctx->Flush2DBatch();
  ctx->DrawRect2D(rect, uv, 0xFFFFFFFF, 0.0f);
  Draws();
  const u32 dirty = ctx->GetDirty();
  const u64 keys[3] = {ctx->GetRasterizerKey(), ctx->GetBlendKey(), ctx->GetDepthStencilKey()};
  ctx->SetDepthWrite(true);
  ctx->SetColorWriteMask(3, true, true, true, true);
  ctx->SetMultisample(false);
  ctx->SetAntialiasedLines(false);
  // Target 255 means all targets. Here they all hold the default word already, so neither this
  // form nor the single-target one changes anything.
  ctx->SetBlendFunction(255, kDefaultBlendWord);
  ctx->SetBlendFunction(2, kDefaultBlendWord);
  ctx->SetBlendEnable(1, false);
  ctx->SetFillMode(3);
  ctx->SetScissorEnable(false);
  ctx->SetDepthTest(false);  // 2-D mode turned it off
  ctx->SetDepthFunc(kCompareLess);
  ctx->SetAlphaTest(false);
  ctx->SetAlphaFunc(kCompareAlways, 0);
  ctx->SetStencilEnable(false);
  ctx->SetStencilFunc(kCompareAlways, 0, 255);
  ctx->SetStencilOps(0, 0, 0);
  ctx->SetStencilWriteMask(255);
  ctx->SetCullMode(kCullNone);
  ctx->SetDepthBiasEnable(false);
  ctx->SetDepthBias(0.0f, 0.0f);
  ctx->SetClipPlaneMask(0);
  const f32 zero[4] = {};
  ctx->SetClipPlane(4, zero);
  ctx->SetPointSprite(0);
  ctx->SetPointSize(1.0f);
  ctx->SetAlphaToCoverage(false);
  ctx->Set2DPixelShader(4, nullptr);
  ctx->Set2DVertexShader(nullptr);
  ctx->SetVertexShader(device->Get2DVertexShader());
  EXPECT_TRUE(ctx->Is2DBatchMapped());
  EXPECT_EQ(ctx->GetDirty(), dirty);
  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0]);
  EXPECT_EQ(ctx->GetBlendKey(), keys[1]);
  EXPECT_EQ(ctx->GetDepthStencilKey(), keys[2]);
  EXPECT_TRUE(Draws().empty());
  // A real change draws the pending rectangle first.
  ctx->SetBlendEnable(0, true);
  EXPECT_FALSE(ctx->Is2DBatchMapped());
  EXPECT_EQ(Draws().size(), 1u);
}

// The default key from the first draw plus keys 1 to 99 fill the cache with 100 entries. Key 100
// is the 101st: the cache is emptied before it goes in, which leaves a count of 1.
TEST_F(ContextStateTest, TheHundredAndFirstRasterizerKeyEmptiesTheCache) {
  Begin3D();
  ctx->Draw(3, 0, 3);
  // Holding a reference keeps this state's address from being reused by a later one, so the
  // pointer comparison at the end proves that it is the same object.
  const Ref<RasterizerState> bound = Bound().rasterizer;
  const CStateCache& cache = ctx->GetCache(CDX11GraphicsContext::kRasterizerCache);
  ASSERT_EQ(cache.Count(), 1u);
  // The float's bits go into the upper half of the key, so each i gives a different key: 1 becomes
  // 1.0f, which is 0x3F800000 shifted up by 32. Zero would give the default key again, as 0.0f has
  // no bits set, so the loop starts at 1.
  auto keyOf = [](u32 i) {
    const f32 slope = static_cast<f32>(i);
    u32 bits;
    std::memcpy(&bits, &slope, 4);
    return kDefaultRasterizerKey | u64{bits} << 32;
  };
  for (u32 i = 1; i < 100; ++i) ASSERT_NE(ctx->GetRasterizerState(keyOf(i)), nullptr);
  EXPECT_EQ(cache.Count(), 100u);
  EXPECT_EQ(plat::test::LiveGpuObjects(ObjectKind::RasterizerState), 100u);
  // Found again without a creation.
  const u64 created = plat::test::GpuCreationCount();
  EXPECT_NE(ctx->GetRasterizerState(keyOf(50)), nullptr);
  EXPECT_EQ(plat::test::GpuCreationCount(), created);

  ASSERT_NE(ctx->GetRasterizerState(keyOf(100)), nullptr);
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(cache.CheckInvariants());
  // The cache let go of 100 objects; the bound one lives on in the context.
  EXPECT_EQ(plat::test::LiveGpuObjects(ObjectKind::RasterizerState), 2u);
  // The bound state is no longer in the cache, but nothing is dirty, so this draw does not look it
  // up and keeps using the old object.
  ctx->Draw(3, 0, 3);
  const std::vector<DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].state.rasterizer, bound);
}

TEST_F(ContextStateTest, PerTargetBlendWordsSetBit62AndAllTargetsIsNotSkipped) {
  const u32 w = 0x00554400;  // source alpha, inverse source alpha, add
  Begin3D();
  // The seven extension words hold targets 1 to 7, so target 3 is found at index 2.
  ASSERT_TRUE(ctx->SetBlendFunction(3, w));
  EXPECT_NE(ctx->GetBlendKey() & kBlendTargetsDiffer, 0u);
  EXPECT_EQ(ctx->GetBlendExtension()[2], w);
  // Targets 0 and 3 now share a word, but the others still hold the default, so the key must keep
  // saying that the targets differ.
  ASSERT_TRUE(ctx->SetBlendFunction(0, w));
  EXPECT_NE(ctx->GetBlendKey() & kBlendTargetsDiffer, 0u);
  ctx->Draw(3, 0, 3);
  const BlendDesc& mixed = Bound().blend->Description();
  EXPECT_EQ(mixed.RenderTarget[0].SrcBlend, Blend::SrcAlpha);
  EXPECT_EQ(mixed.RenderTarget[3].DestBlend, Blend::InvSrcAlpha);
  EXPECT_EQ(mixed.RenderTarget[1].SrcBlend, Blend::One);
  ASSERT_EQ(ctx->GetDirty(), 0u);

  // Target 0 holds w already; the all-targets call still goes through.
  ASSERT_TRUE(ctx->SetBlendFunction(255, w));
  // A comparison with target 0 alone would have skipped the call and left targets 1, 2 and 4 to 7
  // on the default word.
  EXPECT_EQ(ctx->GetDirty(), kDirtyBlend);
  EXPECT_EQ(ctx->GetBlendKey() & kBlendTargetsDiffer, 0u);
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(ctx->GetBlendExtension()[i], w);
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(Bound().blend->Description().RenderTarget[1].SrcBlend, Blend::SrcAlpha);
  // Back to one word for all: a per-target call with that word keeps bit 62 off.
  ASSERT_TRUE(ctx->SetBlendFunction(5, w));
  EXPECT_EQ(ctx->GetDirty(), 0u);
}

// A refused call must change nothing, not even part of a key. The keys and dirty bits are
// therefore compared once after the whole run of refusals.
TEST_F(ContextStateTest, CodesWithoutADeviceValueAreRefused) {
  const u64 keys[3] = {ctx->GetRasterizerKey(), ctx->GetBlendKey(), ctx->GetDepthStencilKey()};
  const u32 dirty = ctx->GetDirty();
  EXPECT_FALSE(ctx->SetStencilOps(6, 0, 0));
  EXPECT_FALSE(ctx->SetStencilOps(0, 7, 0));
  // The default word is 0x1100, so each OR spoils a single four-bit field: 11 << 16 gives
  // 0x000B1100 and 15 << 8 gives 0x00001F00.
  EXPECT_FALSE(ctx->SetBlendFunction(0, kDefaultBlendWord | 11 << 16));
  EXPECT_FALSE(ctx->SetBlendFunction(255, kDefaultBlendWord | 15 << 8));
  EXPECT_FALSE(ctx->SetBlendFunction(0, kDefaultBlendWord | 5));
  EXPECT_FALSE(ctx->SetBlendFunction(1, kDefaultBlendWord | 7 << 4));
  // The last target is 7, so 8 is the first index refused, while 255 is accepted as the code for
  // all targets.
  EXPECT_FALSE(ctx->SetBlendFunction(8, kDefaultBlendWord));
  EXPECT_FALSE(ctx->SetCullMode(0));
  EXPECT_FALSE(ctx->SetCullMode(4));
  EXPECT_FALSE(ctx->SetDepthFunc(8));
  EXPECT_FALSE(ctx->SetColorWriteMask(8, true, true, true, true));
  // This setter's result is not checked, so the unchanged key is what shows that code 1 was
  // ignored. Code 0 sets the wireframe bit and 3 goes back to solid.
  ctx->SetFillMode(1);
  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0]);
  EXPECT_EQ(ctx->GetBlendKey(), keys[1]);
  EXPECT_EQ(ctx->GetDepthStencilKey(), keys[2]);
  EXPECT_EQ(ctx->GetDirty(), dirty);
  ctx->SetFillMode(0);
  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0] | kRasterWireframe);
  ctx->SetFillMode(3);
  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0]);
}

// The scissor change needs a rasterizer state that does not exist yet, so the single injected
// failure hits its creation. The second draw is dropped with the old state still bound, and the
// dirty bit that remains makes the third draw try again and succeed.
TEST_F(ContextStateTest, AStateTheDeviceCannotMakeSkipsTheDrawAndStaysDirty) {
  Begin3D();
  ctx->Draw(3, 0, 3);
  ctx->SetScissorEnable(true);
  plat::test::FailGpuCreation(1);
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(ctx->GetDirty(), kDirtyRasterizer);
  EXPECT_FALSE(Bound().rasterizer->Description().ScissorEnable);
  // Only the draw before the scissor change was recorded; the failed commit left no record.
  EXPECT_EQ(Draws().size(), 1u);
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(ctx->GetDirty(), 0u);
  EXPECT_TRUE(Bound().rasterizer->Description().ScissorEnable);
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(ContextStateTest, CommitSkipsKindsWithoutTopologyAndMissingLayouts) {
  Begin3D();
  for (u32 kind : {5u, 6u, 7u, 9u, 12u}) ctx->Draw(kind, 0, 3);
  // Patches need a hull shader's control points.
  ctx->Draw(kPrimitivePatches, 0, 3);
  EXPECT_TRUE(Draws().empty());
  // Without a declaration no input layout can be chosen. The dirty bit has to survive the skipped
  // draw, or setting the declaration again might not lead to a layout being bound.
  ctx->SetVertexDeclaration(nullptr);
  ctx->Draw(3, 0, 3);
  EXPECT_TRUE(Draws().empty());
  EXPECT_NE(ctx->GetDirty() & kDirtyInputLayout, 0u);
  ctx->SetVertexDeclaration(declaration);
  ctx->Draw(2, 0, 3);
  EXPECT_EQ(Bound().topology, PrimitiveTopology::LineStrip);
  EXPECT_EQ(Draws().size(), 1u);

  // A new control-point count while patches are drawn sets the topology again.
  ShaderInfo hull16 = MinimalShader(ProgramType::Hull);
  hull16.inputControlPoints = 16;
  CDX11HLHullShader* three = Hull(MinimalShader(ProgramType::Hull));
  CDX11HLHullShader* sixteen = Hull(hull16);
  ctx->SetHullShader(three);
  ctx->Draw(kPrimitivePatches, 0, 3);
  EXPECT_EQ(Bound().topology, PatchList(3));
  // The primitive kind is the same in both draws, so a topology remembered by kind alone would
  // stay at 3 control points.
  ctx->SetHullShader(sixteen);
  ctx->Draw(kPrimitivePatches, 0, 16);
  EXPECT_EQ(Bound().topology, PatchList(16));
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(ContextStateTest, ConstantsReachTheBoundBufferAndAFailedMapIsRetried) {
  Begin3D();
  const u32 location = vs->FindConstantLocation("v");
  const f32 first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
  ASSERT_TRUE(ctx->SetShaderConstants(kStageVertex, location, first, 16));
  // The mask has one bit for each slot, so a write to slot 0 gives 1.
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStageVertex), 1u);
  // Offset 1020 plus 16 bytes would end at 1036. Direct3D 11 has constant buffer slots 0 to 13 in
  // each stage, so 14 is the first one that does not exist.
  EXPECT_FALSE(ctx->SetShaderConstants(kStageVertex, MakeConstantLocation(0, 1020, 1), first, 16));
  EXPECT_FALSE(ctx->SetShaderConstants(kStageVertex, MakeConstantLocation(14, 0, 1), first, 16));
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStageVertex), 0u);
  Buffer* buffer = vs->GetRecord(0).buffer.get();
  EXPECT_EQ(Bound().Of(Stage::Vertex).constantBuffers[0].get(), buffer);
  auto uploaded = [&] {
    return std::vector<u8>(plat::test::SubresourceOf(buffer, 0).bytes.begin(),
                           plat::test::SubresourceOf(buffer, 0).bytes.begin() + 16);
  };
  EXPECT_EQ(std::memcmp(uploaded().data(), first, 16), 0);

  // Someone else holds the buffer mapped: the copy waits for the next commit.
  ctx->SetShaderConstants(kStageVertex, location, second, 16);
  MappedSubresource held;
  ASSERT_TRUE(plat::SUCCEEDED(Immediate()->Map(buffer, 0, MapType::WriteDiscard, 0, &held)));
  ctx->Draw(3, 0, 3);
  // The buffer must be unmapped before the next draw, or the retry would fail in the same way.
  Immediate()->Unmap(buffer, 0);
  // The dirty bit stays because the new value is still only in the shadow. Unlike a state that
  // cannot be created, a failed map does not drop the draw: the test ends with three records.
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStageVertex), 1u);
  EXPECT_EQ(std::memcmp(uploaded().data(), first, 16), 0);
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStageVertex), 0u);
  EXPECT_EQ(std::memcmp(uploaded().data(), second, 16), 0);
  const std::vector<DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  ASSERT_FALSE(draws[2].constants.empty());
  EXPECT_EQ(std::memcmp(draws[2].constants[0].bytes.data(), second, 16), 0);
}

// Both shaders use slot 0 with "v" at its start, and the larger one adds a matrix behind it. The
// layouts agree on the common part, which is what lets the smaller shader read the larger buffer.
TEST_F(ContextStateTest, ALargerBufferOfTheSameSlotIsBoundAndThenShared) {
  CDX11HLVertexShader* big =
      Vertex(WithConstants(ProgramType::Vertex, Cb0().Add("m", CLASS_MATRIX_COLUMNS, TYPE_FLOAT, 4, 3)));
  Begin3D();
  ctx->Draw(3, 0, 3);
  ctx->SetVertexShader(big);
  // The larger shader's buffer has not received the shadow yet, so binding that shader marks the
  // slot for a copy even though no constant was set.
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStageVertex), 1u);
  ctx->Draw(3, 0, 3);
  Buffer* bigBuffer = big->GetRecord(0).buffer.get();
  EXPECT_EQ(Bound().Of(Stage::Vertex).constantBuffers[0].get(), bigBuffer);
  // The smaller shader reads the larger buffer, which holds the shadow.
  ctx->SetVertexShader(vs);
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStageVertex), 0u);
  ctx->Draw(3, 0, 3);
  EXPECT_EQ(Bound().Of(Stage::Vertex).constantBuffers[0].get(), bigBuffer);
}

// The alpha state is set before the shader is bound, so SetPixelShader itself has to write the
// value into the shadow. Later changes to the function or the enable flag write it at once.
TEST_F(ContextStateTest, AlphaTestValueGoesToThePixelShader) {
  CDX11HLPixelShader* alpha = Pixel(WithConstants(ProgramType::Pixel, Cb0().Scalar("vATest", TYPE_FLOAT)));
  const u32 location = alpha->m_alphaTestLocation;
  ASSERT_NE(location, 0u);
  Begin3D();
  ctx->SetAlphaTest(true);
  ctx->SetAlphaFunc(kCompareGreater, 127);
  ctx->SetPixelShader(alpha);
  // The tenth added to 127 puts the threshold at about 0.4984, between 127/255 (0.4980) and
  // 128/255 (0.5020). Those two neighbouring 8-bit alphas thus fall on different sides of it in
  // spite of rounding.
  EXPECT_FLOAT_EQ(ShadowFloat(kStagePixel, location), 127.1f * 0.003921569f);
  ctx->Draw(3, 0, 3);
  ctx->SetAlphaFunc(kCompareEqual, 255);
  // Reference 255 has to give exactly 1, so this is compared without tolerance. The dirty bit is
  // back because the draw before it had cleared the mask.
  EXPECT_EQ(ShadowFloat(kStagePixel, location), 1.0f);
  EXPECT_EQ(ctx->GetConstantDirtyMask(kStagePixel), 1u);
  ctx->SetAlphaTest(false);
  EXPECT_EQ(ShadowFloat(kStagePixel, location), -FLT_MAX);
}

// The recording side sets every shader again after a frame, so a shader
// may be freed between frames: the context must not keep it (the alpha-test
// write below would reach a freed shader; the sanitizer build checks it).
TEST_F(ContextStateTest, AFrameEndDropsTheStageShaders) {
  const std::vector<u8> code =
      plat::dxbc::WriteShader(WithConstants(ProgramType::Pixel, Cb0().Scalar("vATest", TYPE_FLOAT)));
  // The shader is created directly on the device because the test frees it itself, while the
  // context is still in use.
  CDX11HLPixelShader* alpha = device->CreatePixelShader(code.data(), static_cast<u32>(code.size()));
  ASSERT_NE(alpha, nullptr);
  Begin3D();
  ctx->SetPixelShader(alpha);
  ctx->Draw(3, 0, 3);
  ctx->EndFrame(0);
  // The device binding has to be gone too, so that it holds no reference to the shader freed next.
  EXPECT_EQ(Bound().Of(Stage::Pixel).shader.get(), nullptr);
  Drop(alpha);
  // No pixel shader is set at this point, so the context can only remember the value.
  // SetPixelShader writes it in the next frame.
  ctx->SetAlphaTest(true);
  ctx->SetAlphaFunc(kCompareGreater, 127);
  // The next frame binds its own shaders and gets the alpha value with them.
  CDX11HLPixelShader* next = Pixel(WithConstants(ProgramType::Pixel, Cb0().Scalar("vATest", TYPE_FLOAT)));
  Begin3D();
  ctx->SetPixelShader(next);
  EXPECT_FLOAT_EQ(ShadowFloat(kStagePixel, next->m_alphaTestLocation), 127.1f * 0.003921569f);
}

TEST_F(ContextStateTest, ClipPlanesFollowTheMask) {
  ShaderInfo info = MinimalShader(ProgramType::Vertex);
  info.constantBuffers.push_back(
      ConstantBufferPacker("cbClip").Add("vsgClipPlane", CLASS_VECTOR, TYPE_FLOAT, 1, 4, 2).Finish());
  BindingInfo binding;
  binding.name = "cbClip";
  // Bind point 1 puts the planes into slot 1, which is the shadow that planes() reads: 32 bytes
  // for two planes of four floats.
  binding.bindPoint = 1;
  info.bindings.push_back(binding);
  CDX11HLVertexShader* clip = Vertex(info);
  ASSERT_EQ(clip->m_clipPlaneCount, 2u);
  const f32 p0[4] = {1, 0, 0, 1}, p1[4] = {0, 1, 0, 2};
  ctx->SetClipPlane(0, p0);
  ctx->SetClipPlane(1, p1);
  ctx->SetVertexShader(clip);
  auto planes = [&] {
    std::vector<f32> out(8);
    std::memcpy(out.data(), ctx->GetConstantShadow(kStageVertex, 1), 32);
    return out;
  };
  // Both planes have been set, but the mask is still 0, so the shader gets zeros in place of the
  // stored values.
  EXPECT_EQ(planes(), std::vector<f32>(8, 0.0f));
  // Each plane has four bits in the mask: 0x10 turns on plane 1 alone, 0x0F stays within the bits
  // of plane 0, and 0x11 turns on both. A plane that is off is written as zeros and does not keep
  // its old contents, while the context remembers the real values for later.
  ctx->SetClipPlaneMask(0x10);
  EXPECT_EQ(planes(), std::vector<f32>({0, 0, 0, 0, 0, 1, 0, 2}));
  ctx->SetClipPlaneMask(0x0F);
  EXPECT_EQ(planes(), std::vector<f32>({1, 0, 0, 1, 0, 0, 0, 0}));
  ctx->SetClipPlaneMask(0x11);
  EXPECT_EQ(planes(), std::vector<f32>({1, 0, 0, 1, 0, 1, 0, 2}));
}

TEST_F(ContextStateTest, PointConstantsGoToTheGeometryShader) {
  CDX11HLGeometryShader* gs = Geometry(WithConstants(ProgramType::Geometry, Cb0()
                                                                                .Scalar("orglPointSize", TYPE_FLOAT)
                                                                                .Scalar("orglPointSpriteEnable", TYPE_UINT)
                                                                                .Vector("orglPointScale", TYPE_FLOAT, 2)));
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  ctx->SetGeometryShader(gs);
  EXPECT_EQ(ShadowFloat(kStageGeometry, gs->m_pointSizeLocation), 1.0f);
  // The scale is the reciprocal of the viewport size, so the frame starts with a width of 64. The
  // 16 by 8 viewport set later gives 1/16 and 1/8.
  EXPECT_EQ(ShadowFloat(kStageGeometry, gs->m_pointScaleLocation), 1.0f / 64);
  ctx->SetPointSize(4.0f);
  ctx->SetPointSprite(1);
  EXPECT_EQ(ShadowFloat(kStageGeometry, gs->m_pointSizeLocation), 4.0f);
  u32 sprite;
  // This constant is an unsigned integer, so its bits are copied into a u32; ShadowFloat would
  // return the bits of 1 as a tiny denormal.
  std::memcpy(&sprite, ctx->GetConstantShadow(kStageGeometry, 0) + ConstantOffset(gs->m_pointSpriteLocation), 4);
  EXPECT_EQ(sprite, 1u);
  ctx->SetViewport({16, 8, 0, 0, 0.0f, 1.0f});
  EXPECT_EQ(ShadowFloat(kStageGeometry, gs->m_pointScaleLocation), 1.0f / 16);
  // Adding 4 to a location moves its byte offset to the next float, here the vertical scale.
  EXPECT_EQ(ShadowFloat(kStageGeometry, gs->m_pointScaleLocation + 4), 1.0f / 8);
}

// The bias is remembered as given, but its key bits are worked out for the depth surface on top of
// the render target stack. They have to be computed again whenever that surface changes, not only
// when a bias setter runs.
TEST_F(ContextStateTest, DepthBiasIsCountedInTheTopDepthSurface) {
  ctx->SetDepthBiasEnable(true);
  ctx->SetDepthBias(2.0f, 0.5f);
  EXPECT_EQ(ctx->GetRasterizerKey() & kRasterDepthBiasMask, 0u);  // no depth surface yet
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  const u64 withDepth = DepthBiasBits(2.0f, 0.5f, 5);
  EXPECT_EQ(ctx->GetRasterizerKey() & kRasterDepthBiasMask, withDepth);
  // The pushed entry has no depth surface, so the bits drop to zero once the targets are applied,
  // although the bias is still enabled.
  ASSERT_NE(ctx->PushRenderTargets(&backBuffer, nullptr, 1), nullptr);
  ctx->ApplyRenderTargets();
  EXPECT_EQ(ctx->GetRasterizerKey() & kRasterDepthBiasMask, 0u);
  ctx->PopRenderTargets(0);
  // The pop restores the bits from the remembered bias, with no further call to SetDepthBias or
  // ApplyRenderTargets.
  EXPECT_EQ(ctx->GetRasterizerKey() & kRasterDepthBiasMask, withDepth);
  ctx->SetDepthBiasEnable(false);
  EXPECT_EQ(ctx->GetRasterizerKey(), kDefaultRasterizerKey);
}

TEST_F(ContextStateTest, SamplerBatchesChangeOnlySlotsWithSamplers) {
  CDX11Texture* texture = Keep(device->CreateTexture(8, 8, 1, 0, 0, 0));
  ASSERT_NE(texture, nullptr);
  const S_TEXTURE_BINDING& binding = texture->m_binding;
  ctx->SetTextureSampler(kStagePixel, 2, &binding);
  // This is a reference to the live bindings, so the checks further down see each later change
  // without fetching it again.
  const StageState& pixel = Bound().Of(Stage::Pixel);
  EXPECT_EQ(pixel.resources[2].get(), binding.SelectedView());
  SamplerDesc expected;
  ASSERT_TRUE(SamplerDescFromKey(binding.samplerKey, &expected));
  EXPECT_EQ(pixel.samplers[2]->Description(), expected);

  // The filter, address and anisotropy setters name a stage and no slot. They rewrite the key of
  // slot 2, which has a sampler; slot 3 has no key and must keep the default sampler.
  ctx->SetSamplerFilter(kStagePixel, 0, 0, 0);
  EXPECT_EQ(pixel.samplers[2]->Description().Filter, Filter::MinMagMipPoint);
  EXPECT_EQ(ctx->GetSamplerKey(kStagePixel, 3), kNoSamplerKey);
  EXPECT_EQ(pixel.samplers[3].get(), device->GetDefaultSampler());

  // Nested: the slot is set again only when the outer batch closes.
  ctx->BeginSamplerBatch(kStagePixel);
  ctx->SetSamplerAddress(kStagePixel, 0, 0, 0);
  ctx->SetSamplerAnisotropy(kStagePixel, 3);
  // Inside the open batch the setters leave the device alone, so the sampler from before is still
  // bound. Closing the batch applies both changes together.
  EXPECT_EQ(pixel.samplers[2]->Description().AddressU, TextureAddressMode::Clamp);
  ctx->EndSamplerBatch(kStagePixel);
  EXPECT_EQ(pixel.samplers[2]->Description().AddressU, TextureAddressMode::Wrap);
  // The argument 3 comes out as a maximum of 6, so it is a code and not the sample count itself.
  EXPECT_EQ(pixel.samplers[2]->Description().MaxAnisotropy, 6u);
  ctx->EndSamplerBatch(kStagePixel);  // unbalanced: nothing

  // Clearing a slot removes the view but binds the default sampler in place of none, and resets
  // the key so that stage-wide sampler changes pass the slot by.
  ctx->SetTextureSampler(kStagePixel, 2, nullptr);
  EXPECT_EQ(pixel.resources[2].get(), nullptr);
  EXPECT_EQ(pixel.samplers[2].get(), device->GetDefaultSampler());
  EXPECT_EQ(ctx->GetSamplerKey(kStagePixel, 2), kNoSamplerKey);
}

TEST_F(ContextStateTest, AStepValueAloneDoesNotRebindAStream) {
  CDX11VertexStream* stream = Keep(device->CreateVertexStream(nullptr, 256, 0));
  Begin3D();
  ctx->SetVertexStream(0, stream, 16, 0, 1);
  ctx->Draw(3, 0, 3);
  ctx->SetVertexStream(0, stream, 16, 0, 0);
  // The step went from 1 to 0 with the same stream, stride and offset, and that alone must not
  // cause any work.
  EXPECT_EQ(ctx->GetDirty(), 0u);
  // A new offset does count as a change. The buffer is bound at once, as the check without a draw
  // in between shows, while the input layout is left dirty for the next commit.
  ctx->SetVertexStream(0, stream, 16, 16, 0);
  EXPECT_EQ(ctx->GetDirty(), kDirtyInputLayout);
  EXPECT_EQ(Bound().vertexBuffers[0].offset, 16u);
}

}  // namespace
