/*
 * Draws a grid's water block by block with the calm-water shader, setting states and colour once
 * and then a transform and streams per block; without a grid, block records or that shader it
 * draws nothing.
 */
#include "engine/gfx/device.h"
#include "engine/shader/shader.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_water_blocks.h"

void CWaterSurfaceTask::Draw(const SMapDrawContext& ctx) const {
  if (!m_grid || m_records.empty()) return;
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderCalmWater);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetMapWaterStates(d, m_declaration);
  if (ctx.calmWater) {
    const f32* mode = MapWaterVector(*ctx.calmWater, 0);
    (void)shader->SetVertexSourceConfig(258, reinterpret_cast<const orgl::S_FLOAT_VECTOR4*>(mode));
    // The fade scales the fourth component alone: 1 in the parameter block and a waterFade of 0.25
    // give 0.25.
    const f32 colour[4] = {mode[0], mode[1], mode[2], mode[3] * ctx.waterFade};
    SetMapMaterialColour(shader, colour);
  }
  const u32 passes = shader->ResolvePassCount();
  const CMapBlockGrid& g = *m_grid;
  for (u32 bz = 0; bz < g.BlocksZ(); ++bz)
    for (u32 bx = 0; bx < g.BlocksX(); ++bx) {
      const Record& r = At(bx, bz);
      if (!r.vertices || !r.indices || r.indexCount == 0) continue;
      orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
      // A block's own vertices already hold map positions and keep the identity; the shared quad
      // has to be moved. With 32 samples at spacing 2.5, block 1 starts at 80 plus the origin.
      if (IsSharedQuad(r)) {
        world.m[3][0] = static_cast<f32>(bx * g.blockSamplesX) * g.spacingX + g.originX;
        world.m[3][1] = g.Block(bx, bz).waterLevel;
        world.m[3][2] = static_cast<f32>(bz * g.blockSamplesZ) * g.spacingZ + g.originZ;
      }
      SetMapWorldTransform(shader, world);
      for (u32 p = 0; p < passes; ++p) {
        if (!shader->BeginPass(p)) continue;
        d->SetVertexStream(0, r.vertices, sizeof(SMapWaterVertex), 0);
        d->SetIndexStream(r.indices);
        shader->CommitChanges();
        d->DrawIndexed(4, 0, r.indexCount);
        shader->ResetPass();
      }
      shader->EndPass();
    }
}
