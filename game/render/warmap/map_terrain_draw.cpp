/*
 * Records the draws of the coarse mesh, the distance blocks and the ground blocks with their
 * overlays, and holds the state helpers they share. A draw makes its shader current, sets the
 * fixed device states, the blend state and the world transform, then runs the shader's passes.
 * Within a pass, textures are bound and changes committed before the indexed draws. The begun
 * shader lives in a slot of the draw context and stays begun across draws, so the caller has to
 * end it with EndMapShader after the last one.
 */
#include "game/render/warmap/map_terrain_draw.h"

#include <cassert>
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/warmap/map_coarse_mesh.h"
#include "game/render/warmap/map_ground_blocks.h"
#include "game/render/warmap/map_lod_blocks.h"

namespace {

constexpr u32 kTerrainStrip = 4;
constexpr u32 kTerrainAlphaFunc = 4;

// The fixed states every terrain draw starts from.
void SetTerrainOpaqueStates(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11VertexDeclaration* declaration) {
  device->SetVertexDeclaration(declaration);
  device->SetAlphaTest(false);
  device->SetBlendEnable(0, false);
}

}  // namespace

orgl::CShader* MakeMapShaderCurrent(const SMapDrawContext& ctx, u32 index) {
  assert(ctx.current && "the draws need the current-shader slot");
  // An index past the table counts as an empty slot, which still ends the shader that was current.
  orgl::CShader* next = ctx.shaders && index < kMapSceneShaderCount ? ctx.shaders[index] : nullptr;
  // Draws in a row with the same shader skip the End and Begin pair, as the ground's base and
  // overlays do when drawn back to back.
  if (*ctx.current != next) {
    if (*ctx.current) (*ctx.current)->End();
    *ctx.current = nullptr;
    // The slot is already cleared here, so a failed Begin leaves nothing current and EndMapShader
    // will not end a shader that never began.
    if (!next || !next->Begin()) return nullptr;
    *ctx.current = next;
  }
  if (next) (void)next->SetSkinningConfig(0, 0, 0, 0);
  return next;
}

// Clears the slot too, so a second call does nothing.
void EndMapShader(const SMapDrawContext& ctx) {
  if (ctx.current && *ctx.current) {
    (*ctx.current)->End();
    *ctx.current = nullptr;
  }
}

void SetMapBlendState(const SMapDrawContext& ctx, orgl::CShader* shader) {
  (void)shader->SetVertexSourceConfig(ctx.blendMode, ctx.vectorBlock);
}

void SetMapWorldTransform(orgl::CShader* shader, const orgl::S_FLOAT_MATRIX44& world) {
  orgl::CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  orgl::CShaderParameterTable* transform = manager ? manager->GetTable(orgl::eST_TRANSFORM) : nullptr;
  if (!transform) return;
  // The matrix keeps its translation in row 3. Transposing puts m[3][0] at rows[0][3], the end of
  // the first row sent, and the matrix's last column is left out.
  f32 rows[3][4];
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) rows[r][c] = world.m[c][r];
  transform->SetVectorArray(orgl::eTS_L2W, 0, 3, &rows[0][0]);
}

// With null textures nothing is set, and the shader keeps the stage list it had.
void BindMapTextures(orgl::CShader* shader, orgl::CDX11TexContext* textures) {
  if (textures) (void)shader->SetTextureStageList(&shader->m_stageList, textures, 0);
}

void SetMapMaterialColour(orgl::CShader* shader, const f32 colour[4]) {
  orgl::CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  if (orgl::CShaderParameterTable* material = manager ? manager->GetTable(orgl::eST_MATERIAL) : nullptr)
    material->SetShaderConstantVector(orgl::eMS_DIFF, colour);
}

void SetMapWaterStates(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11VertexDeclaration* declaration) {
  device->SetVertexDeclaration(declaration);
  device->SetAlphaTest(false);
  device->SetBlendEnable(0, true);
  device->SetAlphaTestFunc(kTerrainAlphaFunc, 0);
  device->SetBlendFunction(kMapBlendSourceAlpha);
  device->SetCullMode(orgl::kCullBack);
}

// The bias goes into the texture context's own bindings, so it stays there after the draw; setting
// the same value again changes nothing.
void SetMapTextureBias(orgl::CDX11TexContext* textures, u32 count, f32 bias) {
  if (!textures) return;
  u32 bits = 0;
  std::memcpy(&bits, &bias, 4);
  for (u32 i = 0; i < count; ++i) {
    orgl::S_TEXTURE_BINDING* t = textures->GetSlot(static_cast<i32>(i));
    // An empty binding is left alone, since writing a bias into it would turn the "no sampler" key
    // into one that looks real.
    if (!t || t->samplerKey == orgl::kNoSamplerKey) continue;
    // The key's low half is kept and its high half takes the float's bits: a bias of -1.0 stores
    // 0xBF800000 there.
    t->samplerKey = (t->samplerKey & 0xFFFFFFFFull) | (u64{bits} << 32);
  }
}

// ---- the three terrain mesh draws

void CMapCoarseMesh::Draw(const SMapDrawContext& ctx) {
  if (m_indexCount == 0 || !m_vertices || !m_indices) return;
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderCoarse);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetTerrainOpaqueStates(d, m_declaration);
  d->SetCullMode(orgl::kCullBack);
  SetMapBlendState(ctx, shader);
  // The coarse mesh is drawn with the identity, so its vertices must already hold their final
  // positions.
  SetMapWorldTransform(shader, orgl::kIdentityMatrix);
  d->SetVertexStream(0, m_vertices, sizeof(SMapCoarseVertex), 0);
  d->SetIndexStream(m_indices);
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    // A pass that does not begin is skipped without EndPass; only begun passes are ended.
    if (!shader->BeginPass(p)) continue;
    BindMapTextures(shader, textures);
    shader->CommitChanges();
    d->DrawIndexed(kTerrainStrip, 0, m_indexCount);
    shader->EndPass();
  }
}

void CMapLodBlocks::Draw(const SMapDrawContext& ctx) {
  if (!m_grid) return;
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderLod);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetTerrainOpaqueStates(d, m_declaration);
  d->SetCullMode(orgl::kCullBack);
  SetMapBlendState(ctx, shader);
  const u32 passes = shader->ResolvePassCount();
  // Blocks are the outer loop and passes the inner one, because the transform, streams and
  // textures change with the block.
  for (u32 bz = 0; bz < m_grid->BlocksZ(); ++bz)
    for (u32 bx = 0; bx < m_grid->BlocksX(); ++bx) {
      const Mesh& m = Record(bx, bz);
      // Built blocks and the untextured ones, which hold the flat quad.
      if (!m.vertices || !m.indices || m.indexCount == 0) continue;
      orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
      // The shared flat quad sits at the grid's corner; move it to the block.
      if (IsFlat(m)) {
        // With 32-sample blocks spaced 2.5 apart, block bx = 2 moves the quad by 2 x 32 x 2.5 =
        // 160 in x.
        world.m[3][0] = static_cast<f32>(bx * m_grid->blockSamplesX) * m_grid->spacingX;
        world.m[3][2] = static_cast<f32>(bz * m_grid->blockSamplesZ) * m_grid->spacingZ;
      }
      // Set for built blocks too, or one would inherit the offset of a flat block drawn before it.
      SetMapWorldTransform(shader, world);
      for (u32 p = 0; p < passes; ++p) {
        if (!shader->BeginPass(p)) continue;
        d->SetVertexStream(0, m.vertices, sizeof(SMapLodVertex), 0);
        d->SetIndexStream(m.indices);
        BindMapTextures(shader, m.textures);
        shader->CommitChanges();
        d->DrawIndexed(kTerrainStrip, 0, m.indexCount);
        shader->EndPass();
      }
    }
}

namespace {

// Base and overlay passes share their set-up; `layer` 0 is the base pattern.
void DrawGroundLayer(const SMapDrawContext& ctx, const CMapGroundBlocks& ground, const CMapBlockGrid& grid, u32 layer,
                     orgl::CShader* shader) {
  // All blocks share one texture context here, so the pass is the outer loop and the textures are
  // bound once per pass.
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  // Must match the vertex declaration the caller has set, since base and overlay vertices are
  // different types.
  const u32 stride = layer == 0 ? sizeof(SMapBaseVertex) : sizeof(SMapOverlayVertex);
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!shader->BeginPass(p)) continue;
    BindMapTextures(shader, ground.textures);
    shader->CommitChanges();
    if (ground.textures) {
      // Context slots 2 and 5 also go straight to pixel samplers 6 and 7.
      d->SetTextureSampler(orgl::kStagePixel, 6, ground.textures->GetSlot(2));
      d->SetTextureSampler(orgl::kStagePixel, 7, ground.textures->GetSlot(5));
    }
    for (u32 bz = 0; bz < grid.BlocksZ(); ++bz)
      for (u32 bx = 0; bx < grid.BlocksX(); ++bx) {
        const CMapGroundBlocks::Meshes& m = ground.Record(bx, bz);
        const CMapGroundBlocks::Layer& l = m.layers[layer];
        // Each draw reads two streams, the block's surface vertices and the layer's own, so a
        // block lacking either is skipped.
        if (!m.surface || !l.vertices) continue;
        // Overlays always carry their own strip; the base may share one.
        orgl::CDX11IndexStream* indices = l.indices ? l.indices : (layer == 0 ? ground.SharedIndices() : nullptr);
        // The count has to come from the same place as the strip: the layer's own when it has one,
        // otherwise the shared one.
        const u32 count = l.indices ? l.indexCount : ground.SharedIndexCount();
        if (!indices || count == 0) continue;
        d->SetVertexStream(0, m.surface, sizeof(SMapSurfaceVertex), 0);
        d->SetVertexStream(1, l.vertices, stride, 0);
        d->SetIndexStream(indices);
        d->DrawIndexed(kTerrainStrip, 0, count);
      }
    shader->EndPass();
  }
}

}  // namespace

void CMapGroundBlocks::DrawBase(const SMapDrawContext& ctx) {
  if (!m_grid) return;
  // Covers context slots 0-4 and is applied before the shader check, so it takes effect even when
  // nothing is drawn.
  SetMapTextureBias(textures, 5, -1.0f);
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderGround);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetTerrainOpaqueStates(d, m_baseDeclaration);
  d->SetAlphaTestFunc(kTerrainAlphaFunc, 0);
  d->SetCullMode(orgl::kCullBack);
  SetMapWorldTransform(shader, orgl::kIdentityMatrix);
  SetMapBlendState(ctx, shader);
  DrawGroundLayer(ctx, *this, *m_grid, 0, shader);
}

void CMapGroundBlocks::DrawOverlays(const SMapDrawContext& ctx) {
  if (!m_grid) return;
  SetMapTextureBias(textures, 5, -1.0f);
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderGround);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  d->SetVertexDeclaration(m_overlayDeclaration);
  // Unlike the base pass, overlays are alpha tested and blended over what is already in the
  // target, so the base has to be drawn first.
  d->SetAlphaTest(true);
  d->SetBlendEnable(0, true);
  d->SetAlphaTestFunc(kTerrainAlphaFunc, 0);
  d->SetCullMode(orgl::kCullBack);
  SetMapWorldTransform(shader, orgl::kIdentityMatrix);
  SetMapBlendState(ctx, shader);
  // Layer 0 is the base, so the overlays are 1 to 4. Blending makes the order matter: a later
  // layer covers an earlier one.
  for (u32 layer = 1; layer <= 4; ++layer) DrawGroundLayer(ctx, *this, *m_grid, layer, shader);
}
