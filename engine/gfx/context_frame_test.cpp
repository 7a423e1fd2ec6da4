// Frames, the target stack, clears, viewports, bindings, draws, markers and
// the re-application of state of the executing context.
#include <cstring>

#include "engine/gfx/context_test_support.h"
#include "engine/gfx/texture.h"
#include "platform/gpu/markers.h"

namespace {

using namespace orgl;
using namespace plat::gpu;
using talv::testing::Drop;

// Fixture for the frame tests. It adds readbacks of the two frame surfaces to the shared base,
// which supplies the context, the device, the shaders and the recorded draws used below. Most
// tests follow one pattern: begin a frame, change state, then compare what the context reports
// with what the device has bound or drawn.
class ContextFrameTest : public talv::testing::ContextTest {
 protected:
  std::vector<u8> Colour() { return Bytes(backBuffer->m_resource.get(), 0); }
  std::vector<u8> Depth() { return Bytes(depth->m_resource.get(), 0); }
  // Compares four bytes at a time, so the readback must be a whole number of four-byte pixels. An
  // empty readback counts as a match.
  static bool AllPixels(const std::vector<u8>& bytes, const u8 (&pixel)[4]) {
    for (size_t i = 0; i < bytes.size(); i += 4)
      if (std::memcmp(&bytes[i], pixel, 4) != 0) return false;
    return true;
  }
};

TEST_F(ContextFrameTest, FullClearsTouchOnlyWhatTheFlagsName) {
  // The clear colour holds red in its lowest byte and alpha in its highest, so 0xFF0000FF reads
  // back as the bytes 00 00 FF FF.
  ASSERT_TRUE(ctx->BeginFrame(0x31, 0xFF0000FF, 1.0f, 3));
  const u8 red[4] = {0, 0, 0xFF, 0xFF};  // stored blue, green, red, alpha
  EXPECT_TRUE(AllPixels(Colour(), red));
  const std::vector<u8> depthBefore = Depth();
  // Green, depth 0 and stencil 0 all differ from what the frame began with, so a clear that
  // wrongly touched either surface would show in the bytes.
  ctx->Clear(0x40, 0xFF00FF00, 0.0f, 0);
  EXPECT_TRUE(AllPixels(Colour(), red));
  EXPECT_EQ(Depth(), depthBefore);
  // Flag 0x10 alone reaches the depth surface. The colour argument is green again, to prove that
  // it is ignored when the flags don't ask for colour.
  ctx->Clear(0x10, 0xFF00FF00, 0.25f, 0);
  EXPECT_TRUE(AllPixels(Colour(), red));
  EXPECT_NE(Depth(), depthBefore);
  // With no scissor in force, the clears go straight to the surfaces and leave no draw record. The
  // next test covers the path that has to draw.
  EXPECT_TRUE(Draws().empty());
}

// A clear limited to part of the target is drawn as a rectangle, which means borrowing the
// pipeline. The test first sets state that would spoil such a draw (depth writes off, a stencil
// test, blending, an alpha test), then checks that the draw overrode it and that the caller's
// state came back.
TEST_F(ContextFrameTest, AScissoredClearPaintsIn2DAndRestoresEveryState) {
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  ctx->SetVertexShader(vs);
  ctx->SetPixelShader(ps);
  ctx->SetDepthFunc(kCompareLessEqual);
  ctx->SetDepthWrite(false);
  ctx->SetStencilEnable(true);
  ctx->SetStencilFunc(kCompareGreater, 9, 0x7F);
  ctx->SetStencilOps(1, 1, 1);
  ctx->SetStencilWriteMask(0x3F);
  ctx->SetAlphaTest(true);
  ctx->SetAlphaFunc(kCompareGreater, 10);
  ctx->SetBlendEnable(0, true);
  // Variant 2 is chosen because the clear itself draws with variant 0. If the clear failed to
  // restore the variant, the check at the end would read 0.
  ctx->Set2DPixelShader(2, nullptr);
  ctx->SetScissorEnable(true);
  const S_SURFACE_RECT scissor{8, 4, 16, 8};
  ctx->SetScissorRects(1, &scissor);
  // The keys and the alpha test value are captured after the last state change and before the
  // clear, so they describe exactly what has to come back.
  const u64 keys[3] = {ctx->GetRasterizerKey(), ctx->GetBlendKey(), ctx->GetDepthStencilKey()};
  const f32 alpha = ctx->GetAlphaTestValue();

  ctx->Clear(0x31, 0xFF00FF00, 0.5f, 7);
  const std::vector<DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const DrawRecord& d = draws[0];
  EXPECT_EQ(d.kind, DrawKind::DrawIndexed);
  // Six indices make the two triangles of one rectangle.
  EXPECT_EQ(d.indexCount, 6u);
  const DepthStencilDesc& ds = d.state.depthStencilState->Description();
  // Depth and stencil are written through the tests: both compare with Always, depth writes are on
  // and the stencil operation is Replace with the clear value 7 as reference. The caller's
  // LessEqual, Greater and mask settings therefore can't reject a pixel.
  EXPECT_TRUE(ds.DepthEnable);
  EXPECT_EQ(ds.DepthFunc, ComparisonFunc::Always);
  EXPECT_EQ(ds.DepthWriteMask, DepthWriteMask::All);
  EXPECT_TRUE(ds.StencilEnable);
  EXPECT_EQ(ds.FrontFace.StencilPassOp, StencilOp::Replace);
  EXPECT_EQ(ds.FrontFace.StencilFunc, ComparisonFunc::Always);
  EXPECT_EQ(d.state.stencilRef, 7u);
  EXPECT_FALSE(d.state.blend->Description().RenderTarget[0].BlendEnable);
  EXPECT_EQ(d.state.Of(Stage::Pixel).shader.get(), device->Get2DPixelShader(0)->GetShader());
  // The rectangle is the viewport cut by the scissor, at the clear's depth.
  ASSERT_FALSE(d.vertexRanges.empty());
  // The scissor is given as x, y, width, height, so {8, 4, 16, 8} puts the first corner at (8, 4).
  // The corner carries the clear's depth 0.5 as z and the clear colour unchanged.
  S_2D_VERTEX corner;
  std::memcpy(&corner, d.vertexRanges[0].bytes.data(), sizeof corner);
  EXPECT_EQ(corner.x, 8.0f);
  EXPECT_EQ(corner.y, 4.0f);
  EXPECT_EQ(corner.z, 0.5f);
  EXPECT_EQ(corner.colour, 0xFF00FF00u);

  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0]);
  EXPECT_EQ(ctx->GetBlendKey(), keys[1]);
  EXPECT_EQ(ctx->GetDepthStencilKey(), keys[2]);
  EXPECT_EQ(ctx->GetAlphaTestValue(), alpha);
  EXPECT_EQ(ctx->Get2DVariant(), 2u);
  EXPECT_FALSE(ctx->In2DMode());
}

// A drawn clear handles colour targets one by one, so two targets give two draws. Without a colour
// flag one draw is enough, because only depth is written.
TEST_F(ContextFrameTest, ClearsOfSeveralTargetsDrawIntoEachAndColourlessOnesPaintNoColour) {
  Ref<Texture2D> secondTexture;
  CDX11Surface* second = Keep(MakeColourSurface(kWidth, kHeight, &secondTexture));
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  CDX11Surface* both[2] = {backBuffer, second};
  ASSERT_NE(ctx->PushRenderTargets(both, depth, 2), nullptr);
  ctx->ApplyRenderTargets();
  // S_VIEWPORT starts with width and height, then x and y: this is a 10 by 10 area at (2, 2).
  // Being smaller than the surface, it forces the clear to draw.
  ctx->SetViewport({10, 10, 2, 2, 0.0f, 1.0f});
  ctx->Clear(0x11, 0xFFFFFFFF, 0.5f, 0);
  std::vector<DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  // The second draw has the second surface in slot 0 and no depth surface, so depth is not written
  // again for each further target.
  EXPECT_EQ(draws[1].state.renderTargets[0].get(), second->m_targetView.get());
  EXPECT_EQ(draws[1].state.depthStencil.get(), nullptr);
  // After the clear the full set is bound again, with the second surface back in slot 1.
  EXPECT_EQ(Bound().renderTargets[1].get(), second->m_targetView.get());

  ctx->Clear(0x10, 0xFFFFFFFF, 0.5f, 0);
  draws = Draws();
  // Draws() hands over only what was recorded since its previous call, so this counts the
  // depth-only clear alone.
  ASSERT_EQ(draws.size(), 1u);
  // A write mask of 0 keeps the rectangle's colour out of the bound targets while its depth still
  // lands. The blend key must then return to its default, or later draws would paint nothing.
  EXPECT_EQ(draws[0].state.blend->Description().RenderTarget[0].RenderTargetWriteMask, 0);
  EXPECT_EQ(ctx->GetBlendKey(), kDefaultBlendKey);
  ctx->PopRenderTargets(0);
  ctx->EndFrame(0);
}

TEST_F(ContextFrameTest, AClearAreaLeftEmptyByTheScissorClearsNothing) {
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  ctx->SetScissorEnable(true);
  // The rectangle begins at x = 100, so it misses the back buffer only while kWidth is at most
  // 100. Enlarging the test surfaces means moving it too.
  const S_SURFACE_RECT beyond{100, 0, 10, 10};
  ctx->SetScissorRects(1, &beyond);
  const std::vector<u8> before = Colour();
  ctx->Clear(0x3F, 0xFFFFFFFF, 0.0f, 0);
  // An empty intersection must end the clear altogether. Falling back to a full clear would change
  // the colour bytes, and drawing would leave a record.
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(Colour(), before);
}

TEST_F(ContextFrameTest, TheStackHoldsThirtyTwoSetsAndQueriesOfAnEmptyStackFail) {
  S_VIEWPORT viewport;
  S_SURFACE_RECT scissor;
  // No frame has begun, so the stack is empty: the queries return false or 0, and both kinds of
  // pop are harmless.
  EXPECT_FALSE(ctx->GetViewport(&viewport));
  EXPECT_FALSE(ctx->GetScissorRect(&scissor));
  EXPECT_EQ(ctx->GetRenderTargetCount(), 0u);
  ctx->PopRenderTargets(0);
  ctx->PopRenderTargetSet();

  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  // BeginFrame has already pushed one set, so the loop starts at 1 and adds 31 to reach the limit
  // of 32.
  for (int i = 1; i < 32; ++i) ASSERT_NE(ctx->PushRenderTargets(&backBuffer, depth, 1), nullptr) << i;
  S_RENDER_TARGET_SET* top = ctx->GetTopRenderTargetSet();
  // The thirty-third push returns null and leaves the top set as it was.
  EXPECT_EQ(ctx->PushRenderTargets(&backBuffer, depth, 1), nullptr);
  EXPECT_EQ(ctx->GetTopRenderTargetSet(), top);
  for (int i = 1; i < 32; ++i) ctx->PopRenderTargets(0);

  // Surfaces that disagree in size, and sets of nothing, are refused.
  Ref<Texture2D> smallTexture;
  CDX11Surface* small = Keep(MakeColourSurface(16, 16, &smallTexture));
  CDX11Surface* mixed[2] = {backBuffer, small};
  // Sizes must agree among the colour surfaces and also between colour and depth, which the next
  // push checks with a small colour surface against the full-size depth.
  EXPECT_EQ(ctx->PushRenderTargets(mixed, nullptr, 2), nullptr);
  EXPECT_EQ(ctx->PushRenderTargets(&small, depth, 1), nullptr);
  EXPECT_EQ(ctx->PushRenderTargets(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(ctx->GetRenderTargetCount(), 1u);
  // The refused pushes left the frame's own set on top, so its full-size viewport is still the one
  // reported.
  ASSERT_TRUE(ctx->GetViewport(&viewport));
  EXPECT_EQ(viewport.width, kWidth);
  EXPECT_EQ(viewport.maxDepth, 1.0f);
}

// Setting viewports resets the scissors to the same areas, so a scissor has to be set after the
// viewport it belongs to. The number of viewports also caps how many scissors are bound.
TEST_F(ContextFrameTest, ViewportsOverwriteScissorsAndScissorsFollowTheViewportCount) {
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  const S_SURFACE_RECT early{1, 2, 3, 4};
  ctx->SetScissorRects(1, &early);
  const S_VIEWPORT two[2] = {{32, 16, 0, 0, 0.0f, 1.0f}, {32, 16, 32, 16, 0.5f, 1.0f}};
  ctx->SetViewports(2, two);
  S_SURFACE_RECT scissor;
  ASSERT_TRUE(ctx->GetScissorRect(&scissor));
  // The earlier scissor {1, 2, 3, 4} is gone, replaced by the first viewport's area.
  EXPECT_EQ(scissor, (S_SURFACE_RECT{0, 0, 32, 16}));
  EXPECT_EQ(Bound().scissorCount, 2u);
  // The device's Rect holds edges instead of sizes: x 32 plus width 32 gives right 64, and y 16
  // plus height 16 gives bottom 32.
  EXPECT_EQ(Bound().scissors[1], (Rect{32, 16, 64, 32}));
  EXPECT_EQ(Bound().viewports[1].MinDepth, 0.5f);

  ctx->SetViewport(two[0]);
  const S_SURFACE_RECT rects[2] = {{1, 1, 4, 4}, {5, 5, 4, 4}};
  ctx->SetScissorRects(2, rects);
  // Two rectangles were passed but only one viewport is set, so the second is dropped. The first,
  // {1, 1, 4, 4}, becomes the edges 1, 1, 5, 5.
  EXPECT_EQ(Bound().scissorCount, 1u);
  EXPECT_EQ(Bound().scissors[0], (Rect{1, 1, 5, 5}));
}

TEST_F(ContextFrameTest, EndFrameEmptiesEveryTextureSlotAndForgetsBindings) {
  CDX11Texture* texture = Keep(device->CreateTexture(8, 8, 1, 0, 0, 0));
  Begin3D();
  for (u32 stage = 0; stage < kStageCount; ++stage) {
    ctx->SetTextureSampler(stage, 0, &texture->m_binding);
    // Slots 0 and 15 are the two ends of the sixteen checked below, so a loop in EndFrame that
    // stops short or starts late is caught.
    ctx->SetTextureSampler(stage, 15, &texture->m_binding);
  }
  ctx->Draw(3, 0, 3);
  ctx->EndFrame(0);
  for (u32 stage = 0; stage < kStageCount; ++stage)
    for (u32 slot = 0; slot < 16; ++slot) {
      EXPECT_EQ(Bound().stages[stage].resources[slot].get(), nullptr);
      // An emptied slot gets the device's default sampler, not null, while the context's own key
      // says that none is set.
      EXPECT_EQ(Bound().stages[stage].samplers[slot].get(), device->GetDefaultSampler());
      EXPECT_EQ(ctx->GetSamplerKey(stage, slot), kNoSamplerKey);
    }
  EXPECT_EQ(ctx->GetTopRenderTargetSet(), nullptr);
  EXPECT_EQ(ctx->GetDirty() & 7, 7u);
  // The shaders were forgotten: binding them again reaches the device.
  ctx->SetVertexShader(vs);
  EXPECT_NE(ctx->GetDirty() & kDirtyInputLayout, 0u);
}

TEST_F(ContextFrameTest, AFailedBeginFrameLeavesOtherSetsToTheirOwners) {
  // A 32 by 32 depth surface disagrees with the back buffer, so the push inside BeginFrame is
  // refused and the frame fails to start.
  CDX11Surface* otherDepth = Keep(device->CreateDepthSurface(32, 32, 5, 0, 0));
  ASSERT_NE(ctx->PushRenderTargets(&backBuffer, nullptr, 1), nullptr);
  S_RENDER_TARGET_SET* mine = ctx->GetTopRenderTargetSet();
  device->SetFrameSurfaces(backBuffer, otherDepth);
  EXPECT_FALSE(ctx->BeginFrame(0x1F, 0, 1.0f, 0));
  // EndFrame after a failed BeginFrame must not pop, because the set on top was pushed by the test
  // and not by the frame.
  ctx->EndFrame(0);
  EXPECT_EQ(ctx->GetTopRenderTargetSet(), mine);
  device->SetFrameSurfaces(nullptr, nullptr);
  EXPECT_FALSE(ctx->BeginFrame(0, 0, 1.0f, 0));
  // The test pushed this set outside any frame, so it has to pop it itself.
  ctx->PopRenderTargets(0);
  device->SetFrameSurfaces(backBuffer, depth);
}

TEST_F(ContextFrameTest, PopCopiesTheDepthSurfaceIntoItsTextureWhenAsked) {
  Ref<Texture2D> colourTexture;
  CDX11Surface* colour = Keep(MakeColourSurface(16, 16, &colourTexture));
  CDX11Texture* depthTexture = Keep(device->CreateTexture(16, 16, 1, 5, 0, 0));
  CDX11Surface* target = depthTexture->GetSurface(0);
  // This surface has a depth texture separate from the resource it renders to. Rendering changes
  // only the resource until a copy is asked for.
  ASSERT_TRUE(target->m_depthTexture);
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  // Runs one pass: push, apply, clear depth to the value, pop with the given flags. A failed
  // assertion in here leaves only the lambda, not the test.
  auto pass = [&](u32 flags, f32 value) {
    ASSERT_NE(ctx->PushRenderTargets(&colour, target, 1), nullptr);
    ctx->ApplyRenderTargets();
    ctx->Clear(0x10, 0, value, 0);
    ctx->PopRenderTargets(flags);
  };
  // Without the flag the texture keeps its old contents and differs from the freshly cleared
  // surface.
  pass(0, 0.25f);
  EXPECT_NE(Bytes(target->m_depthTexture.get(), 0), Bytes(target->m_resource.get(), 0));
  // Bit 30 of the pop flags asks for the copy. The new value 0.75 means that the surface has
  // changed again before the bytes are compared.
  pass(1u << 30, 0.75f);
  EXPECT_EQ(Bytes(target->m_depthTexture.get(), 0), Bytes(target->m_resource.get(), 0));
  // A set without a depth surface only pops.
  ASSERT_NE(ctx->PushRenderTargets(&colour, nullptr, 1), nullptr);
  ctx->PopRenderTargets(1u << 30);
  EXPECT_EQ(ctx->GetRenderTargetCount(), 1u);
  // The pop itself binds the set beneath it: no ApplyRenderTargets call comes between.
  EXPECT_EQ(Bound().renderTargets[0].get(), backBuffer->m_targetView.get());
}

// Issues each kind of draw once with mostly distinct numbers, so that swapped start, count and
// instance arguments show up in the records. The records are then checked in the order of the
// calls.
TEST_F(ContextFrameTest, EachDrawKindReachesTheDevice) {
  CDX11VertexStream* stream = Keep(device->CreateVertexStream(nullptr, 16 * 16, 0));
  const u16 indices[6] = {0, 1, 2, 2, 1, 3};
  CDX11IndexStream* index = Keep(device->CreateIndexStream(indices, sizeof indices, kIndex16, 0));
  // Indirect arguments begin with the vertex count and the instance count, so this asks for 3
  // vertices and 2 instances, as the sixth record confirms.
  const u32 arguments[4] = {3, 2, 1, 0};
  CDX11Buffer* args = Keep(device->CreateBuffer(arguments, sizeof arguments, 24, 0, BIND_SHADER_RESOURCE, true));
  CDX11HLComputeShader* cs = Make(&CDX11GraphicsDevice::CreateComputeShader,
                                  talv::fixtures::MinimalShader(plat::dxbc::ProgramType::Compute));
  ASSERT_TRUE(stream && index && args && cs);
  Begin3D();
  ctx->SetVertexStream(0, stream, 16, 0, 1);
  ctx->SetIndexStream(index);
  ctx->SetComputeShader(cs);
  ctx->Draw(3, 2, 3);
  ctx->DrawIndexed(1, 1, 4);
  // No index count is passed: it comes from the bound index stream, whose six 16-bit indices
  // appear as indexCount 6 in the record.
  ctx->DrawAllIndexedInstanced(3, 2);
  ctx->DrawIndexedInstanced(3, 3, 3, 5);
  ctx->DrawInstanced(0, 4, 2, 1, 7);
  ctx->DrawInstancedIndirect(3, args, 0);
  ctx->DrawAuto(4);
  ctx->Dispatch(2, 3, 4);
  const std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0].kind, DrawKind::Draw);
  EXPECT_EQ(d[0].vertexCount, 3u);
  EXPECT_EQ(d[0].startVertex, 2u);
  // The first argument of a draw selects the topology: here 3 gives a triangle list, and further
  // down 1 gives a line list and 0 a point list.
  EXPECT_EQ(d[0].state.topology, PrimitiveTopology::TriangleList);
  EXPECT_EQ(d[1].kind, DrawKind::DrawIndexed);
  EXPECT_EQ(d[1].indexCount, 4u);
  EXPECT_EQ(d[1].startIndex, 1u);
  EXPECT_EQ(d[1].state.topology, PrimitiveTopology::LineList);
  EXPECT_EQ(d[2].kind, DrawKind::DrawIndexedInstanced);
  EXPECT_EQ(d[2].indexCount, 6u);
  EXPECT_EQ(d[2].instanceCount, 2u);
  EXPECT_EQ(d[3].startIndex, 3u);
  EXPECT_EQ(d[3].instanceCount, 5u);
  EXPECT_EQ(d[4].kind, DrawKind::DrawInstanced);
  EXPECT_EQ(d[4].startInstance, 7u);
  EXPECT_EQ(d[4].state.topology, PrimitiveTopology::PointList);
  EXPECT_EQ(d[5].kind, DrawKind::DrawInstancedIndirect);
  EXPECT_EQ(d[5].vertexCount, 3u);
  EXPECT_EQ(d[5].instanceCount, 2u);
  EXPECT_EQ(d[6].kind, DrawKind::DrawAuto);
  EXPECT_EQ(d[7].kind, DrawKind::Dispatch);
  EXPECT_EQ(d[7].groups[2], 4u);
  // There are eight records but a count of seven, since the dispatch is not counted as a draw.
  EXPECT_EQ(ctx->GetDrawCount(), 7u);
}

TEST_F(ContextFrameTest, UavsBufferViewsAndStreamOutputBind) {
  CDX11Texture* texture = Keep(device->CreateTextureWithUav(kWidth, kHeight, 1, 0, 0, 0));
  const u32 data[16] = {};
  CDX11Buffer* buffer = Keep(device->CreateBuffer(data, sizeof data, 24, 0, BIND_SHADER_RESOURCE, false));
  CDX11VertexStream* target = Keep(device->CreateDynamicVertexStream(nullptr, 256, 0));
  ASSERT_TRUE(texture && buffer && target);
  UnorderedAccessView* uav = texture->m_uavs[0].get();
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  // A UAV beyond the colour targets goes in with them.
  ctx->SetPixelUav(2, uav);
  EXPECT_EQ(Bound().pixelUavs[2].get(), uav);
  // Pixel-stage UAVs share the output slots with the colour targets in Direct3D 11 and are bound
  // together with them. Setting one must therefore pass the current targets along, or the back
  // buffer would be unbound.
  EXPECT_EQ(Bound().renderTargets[0].get(), backBuffer->m_targetView.get());
  ctx->SetComputeUav(3, uav);
  EXPECT_EQ(Bound().computeUavs[3].get(), uav);
  // Slot 100 lies far beyond the sixteen texture and sampler slots, so this path must not be
  // limited to their range.
  ctx->SetShaderResource(kStageDomain, 100, buffer);
  EXPECT_EQ(Bound().Of(Stage::Domain).resources[100].get(), buffer->m_view.get());
  ctx->SetStreamOutTarget(1, target->GetBuffer(), 16);
  EXPECT_EQ(Bound().streamOut[1].buffer.get(), target->GetBuffer());
  EXPECT_EQ(Bound().streamOut[1].offset, 16u);
  // Each binding is undone with null before the frame ends.
  ctx->SetShaderResource(kStageDomain, 100, nullptr);
  ctx->SetComputeUav(3, nullptr);
  ctx->SetPixelUav(2, nullptr);
  ctx->SetStreamOutTarget(1, nullptr, 0);
  ctx->EndFrame(0);
}

TEST_F(ContextFrameTest, RebindAllStateRestoresWhatAFinishedListForgot) {
  S_CONTEXT_SETTINGS settings;
  // With no device context passed in, the new object gets a deferred one of its own, as the next
  // checks confirm.
  CDX11GraphicsContext* deferred = device->CreateGraphicsContext(settings);
  ASSERT_NE(deferred, nullptr);
  EXPECT_FALSE(deferred->IsImmediate());
  DeviceContext* dc = deferred->GetDeviceContext();
  ASSERT_EQ(dc->GetType(), ContextType::Deferred);
  CDX11Texture* texture = Keep(device->CreateTexture(8, 8, 1, 0, 0, 0));
  ASSERT_TRUE(deferred->BeginFrame(0, 0, 1.0f, 0));
  deferred->SetVertexShader(vs);
  deferred->SetPixelShader(ps);
  deferred->SetVertexDeclaration(declaration);
  deferred->SetTextureSampler(kStagePixel, 1, &texture->m_binding);
  deferred->Draw(3, 0, 3);
  Ref<CommandList> list;
  // Finishing with 0 as the first argument tells Direct3D not to restore the deferred context's
  // state, so the device side falls back to defaults. The wrapper still remembers its shaders,
  // textures and targets, and the two now disagree.
  ASSERT_TRUE(plat::SUCCEEDED(dc->FinishCommandList(0, list.Put())));
  EXPECT_EQ(dc->GetBoundState().Of(Stage::Vertex).shader.get(), nullptr);

  // Sends everything the wrapper remembers to the device again. Without this the next draw would
  // be recorded with no shaders or targets.
  deferred->RebindAllState();
  const PipelineState& state = dc->GetBoundState();
  EXPECT_EQ(state.Of(Stage::Vertex).shader.get(), vs->GetShader());
  EXPECT_EQ(state.Of(Stage::Pixel).shader.get(), ps->GetShader());
  EXPECT_EQ(state.Of(Stage::Pixel).resources[1].get(), texture->m_binding.SelectedView());
  // Slot 1 gets back the sampler that came with the texture. Slot 0 was never set and so holds the
  // default one.
  EXPECT_NE(state.Of(Stage::Pixel).samplers[1].get(), device->GetDefaultSampler());
  EXPECT_EQ(state.Of(Stage::Pixel).samplers[0].get(), device->GetDefaultSampler());
  EXPECT_EQ(state.renderTargets[0].get(), backBuffer->m_targetView.get());
  EXPECT_EQ(state.viewports[0].Width, static_cast<f32>(kWidth));
  deferred->Draw(3, 0, 3);
  deferred->EndFrame(0);
  Ref<CommandList> second;
  ASSERT_TRUE(plat::SUCCEEDED(dc->FinishCommandList(0, second.Put())));
  // The lists run in the order they were recorded, which makes draws[1] the draw recorded after
  // the rebind.
  Immediate()->ExecuteCommandList(list.get(), 0);
  Immediate()->ExecuteCommandList(second.get(), 0);
  const std::vector<DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_TRUE(draws[1].fromCommandList);
  EXPECT_EQ(draws[1].state.Of(Stage::Pixel).resources[1].get(), texture->m_binding.SelectedView());
  list.Reset();
  second.Reset();
  Drop(deferred);
}

TEST_F(ContextFrameTest, MarkersGoThroughTheAnnotationOrTheLoadedFunctions) {
  // Discards events recorded earlier, so that the counts below cover this test only.
  plat::test::TakeMarkerEvents();
  // Markers are off until enabled, and a begin then reports false.
  EXPECT_FALSE(ctx->BeginGpuMarker(0, "off"));
  ASSERT_TRUE(ctx->EnableGpuMarkers(true));
  // The annotation interface is enough here, so enabling markers must not load the marker library.
  EXPECT_EQ(plat::test::MarkerLibraryLoads(), 0);
  EXPECT_TRUE(ctx->BeginGpuMarker(0x11223344, "pass"));
  ctx->EndGpuMarker();
  std::vector<plat::test::MarkerEvent> events = plat::test::TakeMarkerEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, u"pass");
  EXPECT_TRUE(events[0].viaAnnotation);
  EXPECT_EQ(events[1].kind, plat::test::MarkerEvent::End);

  S_CONTEXT_SETTINGS settings;
  // Turning the annotation off forces this context onto the functions loaded from the library.
  settings.noAnnotation = 1;
  CDX11GraphicsContext* plain = device->CreateGraphicsContext(settings, Immediate());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->IsImmediate());
  ASSERT_TRUE(plain->EnableGpuMarkers(true));
  EXPECT_TRUE(plain->BeginGpuMarker(0x11223344, "lib"));
  plain->EndGpuMarker();
  events = plat::test::TakeMarkerEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].viaAnnotation);
  // The library path takes the colour with its first and third low bytes swapped: 0x11223344
  // becomes 0x11443322, and the top byte 0x11 stays in place.
  EXPECT_EQ(events[0].colour, 0x11443322u);
  EXPECT_EQ(plat::test::MarkerLibraryLoads(), 1);
  // Switching markers off and on again reuses the loaded library, so the load count stays at 1.
  ASSERT_TRUE(plain->EnableGpuMarkers(false));
  ASSERT_TRUE(plain->EnableGpuMarkers(true));
  EXPECT_EQ(plat::test::MarkerLibraryLoads(), 1);
  Drop(plain);
}

// Counts the GPU objects that one context needs, then repeats the creation with each of them
// failing in turn. Every step of construction thus has its failure path run once.
TEST_F(ContextFrameTest, AFailedContextCreationLeavesNothingBehind) {
  const u64 before = plat::test::GpuCreationCount();
  CDX11GraphicsContext* probe = device->CreateGraphicsContext(S_CONTEXT_SETTINGS{});
  ASSERT_NE(probe, nullptr);
  Drop(probe);
  const u64 creations = plat::test::GpuCreationCount() - before;
  // With a count of zero the loop below would pass without testing anything.
  ASSERT_GT(creations, 0u);
  for (u64 k = 1; k <= creations; ++k) {
    plat::test::FailGpuCreation(k);
    CDX11GraphicsContext* c = device->CreateGraphicsContext(S_CONTEXT_SETTINGS{});
    // Passing 0 disarms the failure, so that it can't hit a later creation.
    plat::test::FailGpuCreation(0);
    EXPECT_EQ(c, nullptr) << k;
    Drop(c);
  }
  // Without the device's built-in 2-D resources a context cannot be made.
  device->ReleaseBuiltInResources();
  EXPECT_EQ(device->CreateGraphicsContext(S_CONTEXT_SETTINGS{}), nullptr);
  S_CONTEXT_SETTINGS recording;
  // A capacity of zero does not prevent the context from being created. It only makes Begin2D
  // return false, while frames still work.
  recording.vertexCapacity2D = 0;
  // The built-in resources must be back first, otherwise the creation below would fail for the
  // reason just tested.
  ASSERT_TRUE(device->CreateBuiltInResources());
  CDX11GraphicsContext* noBatch = device->CreateGraphicsContext(recording);
  ASSERT_NE(noBatch, nullptr);
  ASSERT_TRUE(noBatch->BeginFrame(0, 0, 1.0f, 0));
  EXPECT_FALSE(noBatch->Begin2D());
  noBatch->EndFrame(0);
  Drop(noBatch);
}

TEST_F(ContextFrameTest, MarkersStayOffWithoutTheLibrary) {
  plat::test::SetMarkerLibraryAvailable(false);
  S_CONTEXT_SETTINGS settings;
  // The annotation has to be off as well, since it would serve the markers without the library.
  settings.noAnnotation = 1;
  CDX11GraphicsContext* plain = device->CreateGraphicsContext(settings);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->EnableGpuMarkers(true));
  EXPECT_FALSE(plain->BeginGpuMarker(0, "x"));
  Drop(plain);
}

TEST_F(ContextFrameTest, ContextsOverTheImmediateContextKeepRectsInTheSurfaceAndRunTheFrameHook) {
  std::vector<bool> calls;
  // The hook is a plain function pointer, so the lambda can't capture and gets the vector through
  // the user pointer instead. It stores true for a begin and false for an end.
  device->SetFrameHook([](void* user, bool begin) { static_cast<std::vector<bool>*>(user)->push_back(begin); },
                       &calls);
  CDX11GraphicsContext* immediate = device->CreateGraphicsContext(S_CONTEXT_SETTINGS{}, Immediate());
  ASSERT_NE(immediate, nullptr);
  ASSERT_TRUE(immediate->BeginFrame(0, 0, 1.0f, 0));
  immediate->SetViewport({20, 10, 1, 2, 0.0f, 1.0f});
  // The surface stores x, y, width, height, so the viewport {20, 10, 1, 2} arrives as {1, 2, 20,
  // 10}.
  EXPECT_EQ(backBuffer->m_viewports[0], (S_SURFACE_RECT{1, 2, 20, 10}));
  immediate->EndFrame(0);
  EXPECT_EQ(calls, std::vector<bool>({true, false}));
  // The other context keeps its own rectangles and runs no hook.
  ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
  ctx->SetViewport({8, 8, 0, 0, 0.0f, 1.0f});
  ctx->EndFrame(0);
  // The surface still shows the rectangle written by the other context, and the hook's call count
  // is still two.
  EXPECT_EQ(backBuffer->m_viewports[0], (S_SURFACE_RECT{1, 2, 20, 10}));
  EXPECT_EQ(calls.size(), 2u);
  // The hook points at the local vector, so it must be removed before that vector goes out of
  // scope.
  device->SetFrameHook(nullptr, nullptr);
  Drop(immediate);
}

}  // namespace
