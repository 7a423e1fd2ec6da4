// 2-D mode, the primitive batch, stream-set and inline-vertex draws and
// target copies of the executing context.
#include <cstring>

#include "engine/gfx/context_test_support.h"
#include "engine/gfx/texture.h"

namespace {

using namespace orgl;
using namespace plat::gpu;

// Drives the executing context and checks what each resulting draw carried. A test enters 2-D
// mode, issues primitives and takes the records from Draws(), which hands over the draws made
// since it was last called. Primitives gather in a mapped batch that becomes a record when
// something flushes it: Flush2DBatch, End2D, a state change or a primitive that cannot join it. An
// empty Draws() right after a primitive therefore means that it is still pending. The static
// helpers decode a record's captured bytes, and bound shaders are compared by pointer with the
// device's built-in variants.
constexpr f32 kWhole[4] = {0, 0, 1, 1};

class Context2DTest : public talv::testing::ContextTest {
 protected:
  // Clear flags of 0 make the frame's own clear return at once, so the records start with the
  // test's draws. An ASSERT that fails here leaves just this helper, not the calling test.
  void Begin() {
    ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
    ASSERT_TRUE(ctx->Begin2D());
  }
  // The captured range covers the vertices the draw reaches, not the whole buffer: a line drawn
  // from start vertex 4 gives two entries, and entry 0 is its first end.
  static std::vector<S_2D_VERTEX> Vertices(const DrawRecord& d) {
    std::vector<S_2D_VERTEX> out;
    if (d.vertexRanges.empty()) return out;
    const std::vector<u8>& bytes = d.vertexRanges[0].bytes;
    out.resize(bytes.size() / sizeof(S_2D_VERTEX));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(S_2D_VERTEX));
    return out;
  }
  static std::vector<u16> Indices(const DrawRecord& d) {
    std::vector<u16> out(d.indexRange.bytes.size() / 2);
    std::memcpy(out.data(), d.indexRange.bytes.data(), out.size() * 2);
    return out;
  }
  Shader* Variant(u32 v) const { return device->Get2DPixelShader(v)->GetShader(); }
};

// The rectangle and the line need different topologies, so they cannot share a draw. The line call
// pushes the rectangle out and then waits for End2D itself.
TEST_F(Context2DTest, ARectangleThenALineDrawsTheLineUntexturedAndKeepsTheVariant) {
  Begin();
  const f32 rect[4] = {0, 0, 8, 8};
  ctx->DrawRect2D(rect, kWhole, 0xFFFFFFFF, 0.0f);
  EXPECT_TRUE(Draws().empty());
  ctx->DrawLine2D(1, 2, 10, 20, 0xFF0000FF, 0.25f);
  std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, DrawKind::DrawIndexed);
  // Variant 4 is what 2-D mode starts with here; the test never selects one.
  EXPECT_EQ(d[0].state.Of(Stage::Pixel).shader.get(), Variant(4));
  ctx->End2D();
  d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, DrawKind::Draw);
  EXPECT_EQ(d[0].vertexCount, 2u);
  // The line is appended behind the rectangle's four vertices in the same buffer.
  EXPECT_EQ(d[0].startVertex, 4u);
  EXPECT_EQ(d[0].state.topology, PrimitiveTopology::LineList);
  EXPECT_EQ(d[0].state.Of(Stage::Pixel).shader.get(), Variant(0));
  const std::vector<S_2D_VERTEX> v = Vertices(d[0]);
  ASSERT_EQ(v.size(), 2u);
  // Line ends are moved to pixel centres: 1 becomes 1.5 and 20 becomes 20.5.
  EXPECT_EQ(v[0].x, 1.5f);
  EXPECT_EQ(v[0].y, 2.5f);
  EXPECT_EQ(v[1].x, 10.5f);
  EXPECT_EQ(v[1].y, 20.5f);
  EXPECT_EQ(v[1].z, 0.25f);
  EXPECT_EQ(v[1].colour, 0xFF0000FFu);
  // The line was drawn with variant 0, yet the selected variant is still 4, so the next rectangle
  // needs no new selection.
  EXPECT_EQ(ctx->Get2DVariant(), 4u);
}

TEST_F(Context2DTest, QuadsGoTopLeftBottomLeftBottomRightTopRightUnderThePixelTransform) {
  Begin();
  const f32 corners[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // top-left, top-right, bottom-left, bottom-right
  const f32 uv[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  const u32 colours[4] = {10, 11, 12, 13};
  ctx->DrawColoredQuad2D(corners, uv, colours, 0.5f);
  ctx->DrawQuad2D(corners, uv, 20, 0.5f);
  const f32 triangle[6] = {0, 0, 4, 0, 0, 4};
  const u32 three[3] = {30, 31, 32};
  ctx->DrawColoredTriangle2D(triangle, uv, three, 0.0f);
  ctx->Flush2DBatch();
  const std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  // Each quad is two triangles, 0 1 2 and 0 2 3, offset by the vertices before it: the second quad
  // adds 4, and the lone triangle takes 8, 9 and 10. Sharing one triangle list is what lets the
  // three calls become a single draw.
  EXPECT_EQ(Indices(d[0]), std::vector<u16>({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10}));
  const std::vector<S_2D_VERTEX> v = Vertices(d[0]);
  ASSERT_EQ(v.size(), 11u);
  // The corners come in as x = 1, 3, 5, 7 and leave as 1, 5, 7, 3, because the batch walks round
  // the quad. Texture coordinates and colours must move with their corners, so colours 10, 11, 12,
  // 13 leave as 10, 12, 13, 11.
  const f32 expectX[4] = {1, 5, 7, 3}, expectU[4] = {0.1f, 0.5f, 0.7f, 0.3f};
  const u32 expectColour[4] = {10, 12, 13, 11};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].x, expectX[k]);
    EXPECT_EQ(v[k].y, expectX[k] + 1);
    EXPECT_EQ(v[k].u, expectU[k]);
    EXPECT_EQ(v[k].colour, expectColour[k]);
    EXPECT_EQ(v[k].z, 0.5f);
    EXPECT_EQ(v[4 + k].colour, 20u);
  }
  // A triangle keeps the order it was given: vertices 8, 9 and 10 are its three corners.
  EXPECT_EQ(v[9].x, 4.0f);
  EXPECT_EQ(v[10].colour, 32u);
  // The 2-D transform of the 64 x 32 viewport.
  ASSERT_FALSE(d[0].constants.empty());
  const ConstantCapture& vsConstants = d[0].constants[0];
  EXPECT_EQ(vsConstants.stage, Stage::Vertex);
  f32 transform[4];
  std::memcpy(transform, vsConstants.bytes.data(), 16);
  // Taken as scale and offset, x from 0 to 64 lands on -1 to 1, and y from 0 to 32 lands on 1 to
  // -1, so y grows downwards.
  EXPECT_EQ(transform[0], 2.0f / 64);
  EXPECT_EQ(transform[1], -2.0f / 32);
  EXPECT_EQ(transform[2], -1.0f);
  EXPECT_EQ(transform[3], 1.0f);
  EXPECT_EQ(d[0].state.depthStencilState->Description().DepthEnable, 0);
  EXPECT_EQ(d[0].state.rasterizer->Description().CullMode, CullMode::None);
}

// The batch holds 256 quads, which is 256 x 4 = 1024 vertices and 256 x 6 = 1536 indices. Filling
// it exactly does not flush; the quad that no longer fits does, and it is then written at the
// front.
TEST_F(Context2DTest, The257thQuadFlushesAndRestartsAtZero) {
  Begin();
  const f32 rect[4] = {0, 0, 1, 1};
  for (int i = 0; i < 256; ++i) ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  EXPECT_EQ(ctx->Get2DVertexPosition(), 1024u);
  EXPECT_EQ(ctx->Get2DIndexPosition(), 1536u);
  EXPECT_TRUE(Draws().empty());
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  EXPECT_EQ(ctx->Get2DVertexPosition(), 4u);
  EXPECT_EQ(ctx->Get2DIndexPosition(), 6u);
  ctx->End2D();
  const std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].indexCount, 1536u);
  // Indices count from the start of the batch, so the last of 1024 vertices is 1023.
  EXPECT_EQ(d[0].maxIndex, 1023u);
  EXPECT_EQ(d[1].indexCount, 6u);
  EXPECT_EQ(d[1].startIndex, 0u);
}

TEST_F(Context2DTest, NewPrimitivesAppendAfterAFlushAndAFailedMapDropsThem) {
  Begin();
  const f32 rect[4] = {0, 0, 1, 1};
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  // Changing the blend state draws the pending rectangle first, so that it keeps the state it was
  // issued under.
  ctx->SetBlendEnable(0, true);
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  EXPECT_EQ(ctx->Get2DVertexPosition(), 8u);
  ctx->Flush2DBatch();
  std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  // The second rectangle starts after the first one's six indices; a flush does not rewind the
  // buffers.
  EXPECT_EQ(d[1].startIndex, 6u);

  Buffer* buffer = ctx->Get2DVertexStream()->GetBuffer();
  MappedSubresource held;
  // Holding the vertex buffer mapped from outside makes the context's own map fail while the next
  // two primitives are issued.
  ASSERT_TRUE(plat::SUCCEEDED(Immediate()->Map(buffer, 0, MapType::WriteDiscard, 0, &held)));
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  ctx->DrawLine2D(0, 0, 1, 1, 0, 0.0f);
  Immediate()->Unmap(buffer, 0);
  EXPECT_FALSE(ctx->Is2DBatchMapped());
  // The dropped rectangle and line leave the position at 8, so the rectangle that follows the
  // unmap takes vertices 8 to 11.
  EXPECT_EQ(ctx->Get2DVertexPosition(), 8u);
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  EXPECT_EQ(ctx->Get2DVertexPosition(), 12u);
}

TEST_F(Context2DTest, ACustomShaderChangeFlushesOnlyUnderVariantFive) {
  Begin();
  const f32 rect[4] = {0, 0, 1, 1};
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  ASSERT_TRUE(ctx->Set2DPixelShader(4, ps));
  // Under variant 4 the custom shader is merely stored, so the mapped batch can go on. Choosing
  // variant 5 puts that shader to use, and the pending rectangle has to be drawn before the
  // switch.
  EXPECT_TRUE(ctx->Is2DBatchMapped());
  ASSERT_TRUE(ctx->Set2DPixelShader(5, ps));
  EXPECT_FALSE(ctx->Is2DBatchMapped());
  EXPECT_EQ(Bound().Of(Stage::Pixel).shader.get(), ps->GetShader());
  // A variant number out of range is refused through the return value.
  EXPECT_FALSE(ctx->Set2DPixelShader(7, nullptr));
  Draws();
}

// Sets up distinct 3-D bindings, enters and leaves 2-D mode around one rectangle, and checks which
// bindings come back.
TEST_F(Context2DTest, TwoDModeSwapsThePipelineAndGivesItBack) {
  CDX11VertexStream* stream = Keep(device->CreateVertexStream(nullptr, 256, 0));
  const u16 indices[3] = {0, 1, 2};
  CDX11IndexStream* index = Keep(device->CreateIndexStream(indices, sizeof indices, kIndex16, 0));
  CDX11HLGeometryShader* gs = Geometry(talv::fixtures::MinimalShader(plat::dxbc::ProgramType::Geometry));
  Begin3D();
  ctx->SetVertexStream(0, stream, 16, 32, 1);
  ctx->SetIndexStream(index);
  ctx->SetGeometryShader(gs);
  ctx->SetCullMode(kCullFront);
  ctx->SetClipPlaneMask(0x1);
  ASSERT_TRUE(ctx->Begin2D());
  // A geometry shader left bound would also process the 2-D triangles, so it is taken off for the
  // duration.
  EXPECT_EQ(Bound().Of(Stage::Geometry).shader.get(), nullptr);
  EXPECT_EQ(Bound().Of(Stage::Vertex).shader.get(), device->Get2DVertexShader()->GetShader());
  const f32 rect[4] = {0, 0, 1, 1};
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  ctx->End2D();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Bound().vertexBuffers[0].buffer.get(), stream->GetBuffer());
  EXPECT_EQ(Bound().vertexBuffers[0].offset, 32u);
  EXPECT_EQ(Bound().indexBuffer.get(), index->m_buffer.get());
  EXPECT_EQ(Bound().Of(Stage::Geometry).shader.get(), gs->GetShader());
  // Vertex and pixel shaders are not given back as the geometry shader is; a 3-D caller must set
  // both again after End2D.
  EXPECT_EQ(Bound().Of(Stage::Vertex).shader.get(), nullptr);
  EXPECT_EQ(Bound().Of(Stage::Pixel).shader.get(), nullptr);
  // The cull mode starts at bit 1 of the rasterizer key, and with nothing else set it is the whole
  // key.
  EXPECT_EQ(ctx->GetRasterizerKey(), u64{kCullFront} << 1);
  EXPECT_EQ(ctx->GetDepthStencilKey(), kDefaultDepthStencilKey);
  // Without a set on the stack there is no viewport to transform by.
  ctx->EndFrame(0);
  EXPECT_FALSE(ctx->Begin2D());
}

TEST_F(Context2DTest, StreamSetsDrawByTheirKind) {
  // Each vertex carries its own index as x and as colour, so a record shows which vertices it
  // really used.
  auto makeSet = [&](u32 kind, u32 vertices) {
    CDX112DStreamset* set = Keep(device->Create2DStreamset(kind, 16, false));
    EXPECT_TRUE(set->Lock(0));
    for (u32 i = 0; i < vertices; ++i) set->AddVertex(static_cast<f32>(i), 0, 0, 0, i, 0);
    EXPECT_TRUE(set->Unlock());
    return set;
  };
  CDX112DStreamset* strip = makeSet(7, 10);
  CDX112DStreamset* quads = makeSet(6, 12);
  CDX112DStreamset* fan = makeSet(5, 5);
  CDX112DStreamset* nothing = makeSet(8, 4);
  CDX112DStreamset* list = makeSet(3, 6);
  Begin();
  ctx->Draw2DStreamset(strip, 0, 10);
  ctx->Draw2DStreamset(quads, 4, 8);
  ctx->Draw2DStreamset(fan, 0, 5);
  ctx->Draw2DStreamset(nothing, 0, 4);
  ctx->Draw2DStreamset(list, 0, 6);
  const std::vector<DrawRecord> d = Draws();
  // Five calls give four records, because kind 8 draws nothing.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].kind, DrawKind::Draw);
  EXPECT_EQ(d[0].vertexCount, 8u);
  EXPECT_EQ(d[0].state.topology, PrimitiveTopology::TriangleStrip);
  EXPECT_EQ(d[1].kind, DrawKind::DrawIndexed);
  EXPECT_EQ(d[1].indexCount, 12u);
  // The quads start at vertex 4 through the base vertex, so the indices still count from 0 and the
  // first captured vertex has colour 4.
  EXPECT_EQ(d[1].baseVertex, 4);
  EXPECT_EQ(Indices(d[1]), std::vector<u16>({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(Vertices(d[1])[0].colour, 4u);
  // A fan of five vertices becomes three triangles that share vertex 0.
  EXPECT_EQ(Indices(d[2]), std::vector<u16>({0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_EQ(d[3].vertexCount, 6u);
  EXPECT_EQ(d[3].state.topology, PrimitiveTopology::TriangleList);
  EXPECT_EQ(d[3].state.vertexBuffers[0].buffer.get(), list->m_stream->GetBuffer());
}

TEST_F(Context2DTest, InlineVerticesFollowEachOtherAndOversizedOnesAreRefused) {
  Begin();
  std::vector<u8> data(3 * 32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i);
  ctx->DrawInlineVertices(3, 3, data.data(), 32);
  ctx->DrawInlineVertices(3, 3, data.data(), 32);
  std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].vertexCount, 3u);
  EXPECT_EQ(d[0].state.vertexBuffers[0].stride, 32u);
  EXPECT_EQ(d[0].state.vertexBuffers[0].offset, 0u);
  EXPECT_EQ(d[1].state.vertexBuffers[0].offset, 4u * 24);  // 96 bytes take four 24-byte slots
  EXPECT_EQ(d[0].vertexRanges[0].bytes, data);
  // count x stride beyond 32 bits, and beyond the buffer, draw nothing.
  ctx->DrawInlineVertices(3, 0x10000000, data.data(), 0x100);
  // 1025 x 24 = 24600 bytes, one vertex more than the 1024 the buffer holds. The source array has
  // just 96 bytes, so the refusal must come before anything is read from it.
  ctx->DrawInlineVertices(3, 1025, data.data(), 24);
  EXPECT_TRUE(Draws().empty());
  // A batch after them appends where they ended.
  const f32 rect[4] = {0, 0, 1, 1};
  ctx->DrawRect2D(rect, kWhole, 0, 0.0f);
  // The two inline draws took four slots each, and the rectangle's four vertices bring the
  // position from 8 to 12.
  EXPECT_EQ(ctx->Get2DVertexPosition(), 12u);
}

TEST_F(Context2DTest, CopyTargetRectCopiesEqualRectsWithoutTouchingState) {
  Ref<Texture2D> destinationTexture;
  CDX11Surface* destination = Keep(MakeColourSurface(kWidth, kHeight, &destinationTexture));
  Begin3D();
  ctx->Clear(0x1, 0xFF332211, 1.0f, 0);
  const u64 keys[3] = {ctx->GetRasterizerKey(), ctx->GetBlendKey(), ctx->GetDepthStencilKey()};
  const u32 dirty = ctx->GetDirty();
  // Rectangles are left, top, right, bottom. The 64 x 32 source ends at 64 and 32, which cuts the
  // 16 x 16 request to the 8 x 8 of the destination, so no scaling is needed and a plain copy will
  // do.
  const i32 from[4] = {56, 24, 72, 40}, to[4] = {0, 0, 8, 8};  // the source is clipped to 8 x 8
  ctx->CopyTargetRect(0, from, destination, to);
  EXPECT_TRUE(Draws().empty());
  const std::vector<u8> bytes = Bytes(destinationTexture.get(), 0);
  auto pixel = [&](u32 x, u32 y) { return bytes[(y * kWidth + x) * 4]; };
  EXPECT_EQ(pixel(0, 0), 0x33);  // the blue byte (red is 0x11) leads
  EXPECT_EQ(pixel(7, 7), 0x33);
  EXPECT_EQ(pixel(8, 0), 0);
  EXPECT_EQ(pixel(0, 8), 0);
  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0]);
  EXPECT_EQ(ctx->GetBlendKey(), keys[1]);
  EXPECT_EQ(ctx->GetDepthStencilKey(), keys[2]);
  EXPECT_EQ(ctx->GetDirty(), dirty);
  EXPECT_EQ(Bound().Of(Stage::Vertex).shader.get(), vs->GetShader());
  // Nothing to copy from outside the stack's colour targets.
  ctx->CopyTargetRect(1, nullptr, destination, nullptr);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(Context2DTest, CopyTargetRectDrawsScaledCopiesFilteredAndRestoresState) {
  Ref<Texture2D> destinationTexture;
  // Half the source's size in both directions, which rules out a plain copy and forces a textured
  // draw.
  CDX11Surface* destination = Keep(MakeColourSurface(32, 16, &destinationTexture));
  Begin3D();
  const f32 constants[4] = {9, 9, 9, 9};
  ctx->SetShaderConstants(kStageVertex, vs->FindConstantLocation("v"), constants, 16);
  ctx->SetBlendEnable(0, true);
  const S_SURFACE_RECT scissor{2, 2, 10, 10};
  ctx->SetScissorRects(1, &scissor);
  const u64 keys[3] = {ctx->GetRasterizerKey(), ctx->GetBlendKey(), ctx->GetDepthStencilKey()};
  ctx->CopyTargetRect(0, nullptr, destination, nullptr);
  const std::vector<DrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  const PipelineState& s = d[0].state;
  EXPECT_EQ(s.renderTargets[0].get(), destination->m_targetView.get());
  EXPECT_EQ(s.viewports[0].Width, 32.0f);
  EXPECT_EQ(s.Of(Stage::Pixel).shader.get(), Variant(3));
  const SamplerDesc& sampler = s.Of(Stage::Pixel).samplers[0]->Description();
  // A scaled copy is filtered linearly, and clamping keeps the edges from blending with the
  // opposite side.
  EXPECT_EQ(sampler.Filter, Filter::MinMagLinearMipPoint);
  EXPECT_EQ(sampler.AddressU, TextureAddressMode::Clamp);
  ASSERT_NE(s.Of(Stage::Pixel).resources[0].get(), nullptr);
  EXPECT_EQ(s.Of(Stage::Pixel).resources[0]->GetResourcePtr(), backTexture.get());
  // Blending was switched on above but must not affect a copy.
  EXPECT_FALSE(s.blend->Description().RenderTarget[0].BlendEnable);
  const std::vector<S_2D_VERTEX> v = Vertices(d[0]);
  ASSERT_EQ(v.size(), 4u);
  // Vertex 2 is the bottom-right corner in the batch's quad order; it reaches the destination's
  // width, not the source's.
  EXPECT_EQ(v[2].x, 32.0f);  // bottom right
  EXPECT_EQ(v[2].u, 1.0f);

  EXPECT_EQ(Bound().renderTargets[0].get(), backBuffer->m_targetView.get());
  EXPECT_EQ(Bound().viewports[0].Width, static_cast<f32>(kWidth));
  // The scissor was set as x, y, width, height, so its far edges are 2 + 10 = 12.
  EXPECT_EQ(Bound().scissors[0], (Rect{2, 2, 12, 12}));
  EXPECT_EQ(Bound().Of(Stage::Vertex).shader.get(), vs->GetShader());
  EXPECT_EQ(Bound().Of(Stage::Pixel).shader.get(), ps->GetShader());
  EXPECT_EQ(ctx->GetSamplerKey(kStagePixel, 0), kNoSamplerKey);
  EXPECT_EQ(ctx->GetRasterizerKey(), keys[0]);
  EXPECT_EQ(ctx->GetBlendKey(), keys[1]);
  EXPECT_EQ(ctx->GetDepthStencilKey(), keys[2]);
  f32 restored[4];
  std::memcpy(restored, ctx->GetConstantShadow(kStageVertex, 0), 16);
  // The copy draws with its own vertex shader, yet the caller's constants must still be in the
  // shadow afterwards.
  EXPECT_EQ(restored[0], 9.0f);
  // Equal sizes and format but another sample count draws too.
  Ref<Texture2D> multisampledTexture;
  CDX11Surface* multisampled = Keep(MakeColourSurface(kWidth, kHeight, &multisampledTexture, 2));
  ASSERT_NE(multisampled, nullptr);
  ctx->CopyTargetRect(0, nullptr, multisampled, nullptr);
  EXPECT_EQ(Draws().size(), 1u);
  // Equal sizes but another format draws too, with point filtering.
  CDX11Texture* other = Keep(device->CreateTexture(kWidth, kHeight, 1, 3, 0, 0));
  ctx->CopyTargetRect(0, nullptr, other->GetSurface(0), nullptr);
  const std::vector<DrawRecord> e = Draws();
  ASSERT_EQ(e.size(), 1u);
  // With equal sizes each texel falls on one pixel, so nothing has to be interpolated.
  EXPECT_EQ(e[0].state.Of(Stage::Pixel).samplers[0]->Description().Filter, Filter::MinMagMipPoint);
}

}  // namespace
