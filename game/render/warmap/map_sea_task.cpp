/*
 * Builds and draws the war map's sea: a floor mesh, a water mesh and a small water patch that
 * fades in and out. Init turns the two grids into one rectangle table, from which both large
 * meshes are made. Restore creates the device buffers and can rebuild them after Invalidate,
 * because the grids and rectangles are kept. StepPatch moves the fade and refills the patch
 * buffers, which DrawWater draws in the same passes as the water mesh.
 */
#include "game/render/warmap/map_sea_task.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/shader/shader.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_terrain_data.h"
#include "game/render/warmap/map_terrain_query.h"

namespace {

constexpr u32 kStrip = 4;
constexpr u32 kSurfaceModeWord = 258;
constexpr f32 kWaterLevelOffset = 0.075f;
constexpr f32 kFloorTextureSamples = 16.0f;
constexpr f32 kFloorExpand = 0.1f;
constexpr f32 kMapTexelMin = 1.0f / 1536.0f, kMapTexelMax = 1535.0f / 1536.0f;
constexpr f32 kPatchStep = 0.01f;
constexpr u32 kPatchColumn = 507, kPatchRow = 483, kPatchSide = 8;
// Seven row strips of 16 indices plus six joins of 2: 112 + 12 = 124.
constexpr u32 kPatchIndexCount = 124;

// The byte offsets must follow the vertex struct: position 0, normal 12, tangent 20, texture
// coordinates 28 and 32.
const orgl::S_VERTEX_ELEMENT kSeaFloorElements[5] = {
    {0, 0, 2, 0, 0, 0}, {0, 12, 11, 0, 3, 0}, {0, 20, 11, 0, 6, 0}, {0, 28, 10, 0, 5, 0}, {0, 32, 10, 0, 5, 1}};
const orgl::S_VERTEX_ELEMENT kSeaWaterElements[3] = {{0, 0, 2, 0, 0, 0}, {0, 12, 11, 0, 3, 0}, {0, 20, 13, 0, 10, 0}};

void Halves(u16* out, std::initializer_list<f32> values) {
  for (f32 v : values) *out++ = MapFloatToHalf(v);
}

template <class T>
void ReleaseRef(T*& r) {
  if (r) orgl::ReleaseResourceRef(r);
  r = nullptr;
}

// Makes shader `index` current with its render-target state; null when it cannot.
orgl::CShader* SeaShader(const SMapDrawContext& ctx, u32 index) { return MakeMapShaderCurrent(ctx, index); }

}  // namespace

// A scale of 1000 gives 23.075. The water mesh stores this height, so a changed scale reaches it
// only when Restore rebuilds the vertices.
f32 MapSeaWaterHeight() { return static_cast<f32>(g_mapHeightScale) * 0.001f * (kWaterLevelOffset + 23.0f); }

// Gives 1 at distance 362 or less and loses 0.1 for each further 70.54, until the upper clamp
// holds it.
f32 GetMapZoomFactor(f32 cameraDistance) {
  return 1.0f - (std::clamp(cameraDistance, 362.0f, kMapNearGroundDistance) - 362.0f) / 705.4f;
}

// Grid 0 is taken to span 0 to w and 0 to d, and the low-z border leaves a gap for grid 1. The
// fixed border comes first, then grid 0's excluded rectangles, then grid 1's. BuildFloorVertices
// picks texture coordinates by table index, so this order must hold.
void CMapSeaTask::FillRects() {
  const CMapBlockGrid& g0 = *m_grid0;
  const CMapBlockGrid& g1 = *m_grid1;
  const f32 cw = g0.spacingX, ch = g0.spacingZ;
  const f32 w = static_cast<f32>(g0.samplesX) * cw, d = static_cast<f32>(g0.samplesZ) * ch;
  const f32 bx0 = g1.originX, bz0 = g1.originZ;
  const f32 bx1 = bx0 + static_cast<f32>(g1.samplesX) * g1.spacingX;
  const f32 bw = kMapSeaBorderSamples * cw, bd = kMapSeaBorderSamples * ch;
  m_rects[0] = {-bw, -bd, bx0, 0.0f};
  m_rects[1] = {bx1, -bd, w + bw, 0.0f};
  m_rects[2] = {-bw, 0.0f, 0.0f, d};
  m_rects[3] = {w, 0.0f, w + bw, d};
  m_rects[4] = {-bw, d, w + bw, d + bd};
  m_rects[5] = {bx0, -bd, bx1, bz0};
  u32 k = kMapSeaFixedRects;
  for (const CMapBlockGrid* g : {m_grid0, m_grid1}) {
    const f32 sx = static_cast<f32>(g->blockSamplesX) * g->spacingX;
    const f32 sz = static_cast<f32>(g->blockSamplesZ) * g->spacingZ;
    // The table holds eleven excluded rectangles at most; the rest are dropped.
    for (u32 i = 0; i < g->excludedRectCount && k < kMapSeaRects; ++i, ++k) {
      const SMapBlockRect& r = g->excludedRects[i];
      // Block coordinates become world units: with 32-sample blocks at spacing 2, block 3 starts
      // 192 beyond the grid's origin.
      m_rects[k] = {static_cast<f32>(r.x0) * sx + g->originX, static_cast<f32>(r.y0) * sz + g->originZ,
                    static_cast<f32>(r.x1) * sx + g->originX, static_cast<f32>(r.y1) * sz + g->originZ};
    }
  }
  // Zeroed entries keep the vertex and index counts constant.
  for (; k < kMapSeaRects; ++k) m_rects[k] = {};
}

// Both grids must be non-null, since they are read before Restore checks them. The rectangles and
// floor origin come first because Restore's mesh builders use them.
i32 CMapSeaTask::Init(orgl::CDX11GraphicsDevice* device, const CMapBlockGrid* grid0, const CMapBlockGrid* grid1) {
  m_device = device;
  m_grid0 = grid0;
  m_grid1 = grid1;
  FillRects();
  m_floorOriginX = -kMapSeaBorderSamples * grid0->spacingX;
  m_floorOriginZ = -kMapSeaBorderSamples * grid0->spacingZ;
  const i32 result = Restore(device);
  m_waterEnabled = 1;
  m_floorEnabled = 1;
  return result;
}

// Emits one strip for all quads. Repeated indices make zero-area triangles that join them: 0 2 1
// 3, then 3 4, then 4 6 5 7. Quads after the first take six indices, so kMapSeaIndexCount must be
// 6 * kMapSeaRects - 2. Each quad starts at an even position, which keeps the winding the same.
void CMapSeaTask::BuildIndices(u16 out[kMapSeaIndexCount]) {
  u32 n = 0;
  for (u32 k = 0; k < kMapSeaRects; ++k) {
    const u16 b = static_cast<u16>(4 * k);
    if (k > 0) {
      out[n] = out[n - 1];
      ++n;
      out[n++] = b;
    }
    for (u16 i : {b, static_cast<u16>(b + 2), static_cast<u16>(b + 1), static_cast<u16>(b + 3)}) out[n++] = i;
  }
}

// Corners go in the order BuildIndices expects. Heights stay 0 because DrawFloor lifts the whole
// mesh. uv0 repeats every 16 grid samples from the floor origin, so the texture runs on across
// rectangle borders.
void CMapSeaTask::BuildFloorVertices(SMapSeaFloorVertex out[kMapSeaVertexCount]) const {
  const CMapBlockGrid& g0 = *m_grid0;
  const CMapBlockGrid& g1 = *m_grid1;
  const f32 texW = kFloorTextureSamples * g0.spacingX, texD = kFloorTextureSamples * g0.spacingZ;
  const f32 g1x = g1.originX, g1z = g1.originZ;
  const f32 g1w = static_cast<f32>(g1.samplesX) * g1.spacingX, g1d = static_cast<f32>(g1.samplesZ) * g1.spacingZ;
  static constexpr f32 kFixed[4][2] = {{0.01f, 0.01f}, {0.02f, 0.01f}, {0.01f, 0.02f}, {0.02f, 0.02f}};
  for (u32 k = 0; k < kMapSeaRects; ++k) {
    const Rect& r = m_rects[k];
    // Growing each side by 0.1 makes touching rectangles overlap by 0.2, so no gap opens between
    // them.
    const f32 x0 = r.x0 - kFloorExpand, z0 = r.z0 - kFloorExpand, x1 = r.x1 + kFloorExpand, z1 = r.z1 + kFloorExpand;
    const f32 corners[4][2] = {{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}};
    for (u32 c = 0; c < 4; ++c) {
      const f32 x = corners[c][0], z = corners[c][1];
      SMapSeaFloorVertex& v = out[4 * k + c];
      v.x = x, v.y = 0.0f, v.z = z;
      Halves(v.normal, {0.0f, 1.0f, 0.0f, 0.0f});
      Halves(v.tangent, {0.0f, 0.0f, -1.0f, 1.0f});
      Halves(v.uv0, {(x - m_floorOriginX) / texW, (z - m_floorOriginZ) / texD});
      f32 u1, v1;
      // Entries 0 to 6 and 12 share a small fixed texture area, 7 to 11 and 13 use their position
      // on a 3840 by 1920 map, and 14 up use grid 1's texture rectangle. This fits eight excluded
      // rectangles from grid 0, at 6 to 13; another count shifts the mapping.
      if (k <= 6 || k == 12) {
        u1 = kFixed[c][0], v1 = kFixed[c][1];
      } else if (k <= 13) {
        u1 = std::clamp(x / 3840.0f, kMapTexelMin, kMapTexelMax);
        v1 = std::clamp(z / 1920.0f, kMapTexelMin, kMapTexelMax);
      } else {
        const f32 tx = g1w != 0.0f ? (x - g1x) / g1w : 0.0f, tz = g1d != 0.0f ? (z - g1z) / g1d : 0.0f;
        const SMapUvRect& t = g1.textureRect;
        u1 = std::clamp((1.0f - tx) * t.uMin + tx * t.uMax, 0.0f, 1.0f);
        v1 = std::clamp((1.0f - tz) * t.vMin + tz * t.vMax, 0.0f, 1.0f);
      }
      Halves(v.uv1, {u1, v1});
    }
  }
}

// Corners are not grown as in the floor mesh, so touching rectangles share an edge without
// overlapping.
void CMapSeaTask::BuildWaterVertices(SMapSeaWaterVertex out[kMapSeaVertexCount]) const {
  const f32 h = MapSeaWaterHeight();
  for (u32 k = 0; k < kMapSeaRects; ++k) {
    const Rect& r = m_rects[k];
    const f32 corners[4][2] = {{r.x0, r.z0}, {r.x1, r.z0}, {r.x0, r.z1}, {r.x1, r.z1}};
    for (u32 c = 0; c < 4; ++c) {
      SMapSeaWaterVertex& v = out[4 * k + c];
      v.x = corners[c][0], v.y = h, v.z = corners[c][1];
      Halves(v.normal, {0.0f, 1.0f, 0.0f, 0.0f});
      v.colour = 0xFFFFFFFFu;
    }
  }
}

void CMapSeaTask::BuildFloorMesh(orgl::CDX11GraphicsDevice* device) {
  SMapSeaFloorVertex vertices[kMapSeaVertexCount];
  u16 indices[kMapSeaIndexCount];
  BuildFloorVertices(vertices);
  BuildIndices(indices);
  m_floorDeclaration = device->CreateVertexDeclaration(kSeaFloorElements, 5);
  m_floorVertices = device->CreateVertexStream(vertices, sizeof(vertices), 0);
  m_floorIndices = device->CreateIndexStream(indices, sizeof(indices), orgl::kIndex16, 0);
  m_floorVertexCount = kMapSeaVertexCount;
  m_floorIndexCount = kMapSeaIndexCount;
}

void CMapSeaTask::BuildWaterMesh(orgl::CDX11GraphicsDevice* device) {
  SMapSeaWaterVertex vertices[kMapSeaVertexCount];
  u16 indices[kMapSeaIndexCount];
  BuildWaterVertices(vertices);
  BuildIndices(indices);
  m_waterDeclaration = device->CreateVertexDeclaration(kSeaWaterElements, 3);
  m_waterVertices = device->CreateVertexStream(vertices, sizeof(vertices), 0);
  m_waterIndices = device->CreateIndexStream(indices, sizeof(indices), orgl::kIndex16, 0);
  m_waterVertexCount = kMapSeaVertexCount;
  m_waterIndexCount = kMapSeaIndexCount;
}

// Releases the old buffers first, so a repeat call leaks none. One failed creation drops them all
// and returns kMapRenderFailure, so no partial set stays. Without a device or grids it returns 0
// and changes nothing.
i32 CMapSeaTask::Restore(orgl::CDX11GraphicsDevice* device) {
  if (!device || !m_grid0 || !m_grid1) return 0;
  (void)Invalidate(device);
  m_device = device;
  BuildFloorMesh(device);
  BuildWaterMesh(device);
  m_patchVertices = device->CreateVertexStream(nullptr, 64 * sizeof(SMapSeaWaterVertex), 1);
  m_patchIndices = device->CreateIndexStream(nullptr, kPatchIndexCount * 2, orgl::kIndex16, 1);
  // The new streams hold no patch yet; restarting the fade at 0 makes its next rise upload one.
  m_patchVertexCount = m_patchIndexCount = 0;
  m_patchFade = 0.0f;
  m_patchRising = 0;
  if (!m_floorDeclaration || !m_floorVertices || !m_floorIndices || !m_waterDeclaration || !m_waterVertices ||
      !m_waterIndices || !m_patchVertices || !m_patchIndices) {
    (void)Invalidate(device);
    return kMapRenderFailure;
  }
  return 0;
}

// Keeps the grids, rectangles and enable flags for Restore. ReleaseRef nulls each pointer, so a
// second call releases nothing twice.
i32 CMapSeaTask::Invalidate(orgl::CDX11GraphicsDevice*) {
  ReleaseRef(m_patchVertices);
  ReleaseRef(m_patchIndices);
  ReleaseRef(m_waterVertices);
  ReleaseRef(m_waterIndices);
  ReleaseRef(m_waterDeclaration);
  ReleaseRef(m_floorVertices);
  ReleaseRef(m_floorIndices);
  ReleaseRef(m_floorDeclaration);
  m_patchVertexCount = m_patchIndexCount = 0;
  m_floorVertexCount = m_floorIndexCount = m_waterVertexCount = m_waterIndexCount = 0;
  return 0;
}

void CMapSeaTask::Release() { (void)Invalidate(m_device); }

void CMapSeaTask::DrawFloor(const SMapDrawContext& ctx, orgl::CDX11TexContext* seaFloorTextures) {
  if (!m_floorEnabled || !m_floorVertices || !m_floorIndices) return;
  orgl::CShader* shader = SeaShader(ctx, kMapShaderSeaFloor);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  d->SetVertexDeclaration(m_floorDeclaration);
  d->SetAlphaTest(false);
  d->SetBlendEnable(0, false);
  d->SetCullMode(orgl::kCullBack);
  SetMapBlendState(ctx, shader);
  // The floor sits at grid 0's first height sample.
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  // The vertices lie at height 0, so this translation sets the floor level; without ready terrain
  // it stays at 0.
  const CMapTerrainData* terrain = m_grid0->terrain;
  if (terrain && terrain->IsReady() && terrain->SamplesX() > 0 && terrain->SamplesZ() > 0)
    world.m[3][1] = HeightFromUnits(HeightUnits(terrain->Height(0, 0)));
  SetMapWorldTransform(shader, world);
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!shader->BeginPass(p)) continue;
    d->SetVertexStream(0, m_floorVertices, sizeof(SMapSeaFloorVertex), 0);
    d->SetIndexStream(m_floorIndices);
    BindMapTextures(shader, seaFloorTextures);
    shader->CommitChanges();
    d->DrawIndexed(kStrip, 0, m_floorIndexCount);
    shader->ResetPass();
  }
  shader->EndPass();
}

void CMapSeaTask::DrawWater(const SMapDrawContext& ctx, orgl::CDX11TexContext* waterTextures) {
  if (!m_waterEnabled || !m_waterVertices || !m_waterIndices) return;
  orgl::CShader* shader = SeaShader(ctx, kMapShaderCalmWater);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetMapWaterStates(d, m_waterDeclaration);
  if (ctx.calmWater) {
    const f32* mode = MapWaterVector(*ctx.calmWater, 0);
    (void)shader->SetVertexSourceConfig(kSurfaceModeWord, reinterpret_cast<const orgl::S_FLOAT_VECTOR4*>(mode));
    // The fade scales only the material's alpha: 0.8 at waterFade 0.5 becomes 0.4. The vector
    // given to SetVertexSourceConfig stays unscaled.
    const f32 colour[4] = {mode[0], mode[1], mode[2], mode[3] * ctx.waterFade};
    SetMapMaterialColour(shader, colour);
  }
  SetMapWorldTransform(shader, orgl::kIdentityMatrix);
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!shader->BeginPass(p)) continue;
    BindMapTextures(shader, waterTextures);
    shader->CommitChanges();
    d->SetVertexStream(0, m_waterVertices, sizeof(SMapSeaWaterVertex), 0);
    d->SetIndexStream(m_waterIndices);
    d->DrawIndexed(kStrip, 0, m_waterIndexCount);
    // The patch shares the water's vertex layout, shader and textures, so only the streams change.
    // Its counts are non-zero only after UploadPatch has filled both.
    if (m_patchVertexCount > 0 && m_patchIndexCount > 0) {
      d->SetVertexStream(0, m_patchVertices, sizeof(SMapSeaWaterVertex), 0);
      d->SetIndexStream(m_patchIndices);
      d->DrawIndexed(kStrip, 0, m_patchIndexCount);
    }
    shader->ResetPass();
  }
  shader->EndPass();
}

// Covers columns 507 to 514 and rows 483 to 490 of grid 0 and returns the index count. It returns
// 0 with both arrays untouched when the fade is not positive, the terrain is not ready or the grid
// is smaller than 515 by 491 samples.
u32 CMapSeaTask::BuildPatch(f32 fade, SMapSeaWaterVertex vertices[64], u16 indices[124]) const {
  if (fade <= 0.0f || !m_grid0 || !m_grid0->terrain || !m_grid0->terrain->IsReady()) return 0;
  const CMapBlockGrid& g = *m_grid0;
  // The patch's samples must lie on the grid.
  if (g.samplesX < kPatchColumn + kPatchSide || g.samplesZ < kPatchRow + kPatchSide) return 0;
  const f32 h = MapSeaWaterHeight();
  bool flooded[kPatchSide][kPatchSide];
  for (u32 r = 0; r < kPatchSide; ++r)
    for (u32 c = 0; c < kPatchSide; ++c) {
      const f32 x = static_cast<f32>(c + kPatchColumn) * g.spacingX + g.originX;
      const f32 z = static_cast<f32>(r + kPatchRow) * g.spacingZ + g.originZ;
      flooded[r][c] = h > GetTerrainHeight(g, x, z);
    }
  for (u32 r = 0; r < kPatchSide; ++r)
    for (u32 c = 0; c < kPatchSide; ++c) {
      f32 alpha = 0.0f;
      if (flooded[r][c]) {
        u32 q = 1;
        bool found = false;
        // Looks for the nearest dry sample from three back to two ahead on each axis, within the
        // patch. Flooded samples, this one included, are passed over, so a found squared distance
        // is at least 1; with none found q stays 1.
        for (i32 rr = i32(r) - 3; rr <= i32(r) + 2; ++rr)
          for (i32 cc = i32(c) - 3; cc <= i32(c) + 2; ++cc) {
            if (rr < 0 || cc < 0 || rr >= i32(kPatchSide) || cc >= i32(kPatchSide) || flooded[rr][cc]) continue;
            const u32 dq = u32((rr - i32(r)) * (rr - i32(r)) + (cc - i32(c)) * (cc - i32(c)));
            if (!found || dq < q) q = dq;
            found = true;
          }
        // Water thins towards the shore: a dry sample two columns away gives q = 4 and alpha 2 /
        // 2.5 = 0.8.
        alpha = std::min(std::sqrt(static_cast<f32>(q)), 2.5f) / 2.5f;
      }
      SMapSeaWaterVertex& v = vertices[kPatchSide * r + c];
      v.x = static_cast<f32>(c + kPatchColumn) * g.spacingX + g.originX;
      v.y = h;
      v.z = static_cast<f32>(r + kPatchRow) * g.spacingZ + g.originZ;
      Halves(v.normal, {0.0f, 1.0f, 0.0f, 0.0f});
      // Alpha is the top byte, truncated: 0.8 at fade 0.5 gives 102. Dry samples get 0.
      v.colour = (static_cast<u32>(alpha * fade * 255.0f) << 24) | 0xFFFFFFu;
    }
  u32 n = 0;
  for (u32 r = 0; r + 1 < kPatchSide; ++r) {
    // Joins rows as BuildIndices joins quads: row 0 ends 7 15, the join adds 15 8, and row 1
    // starts 8 16.
    if (r > 0) {
      indices[n] = indices[n - 1];
      ++n;
      indices[n++] = static_cast<u16>(kPatchSide * r);
    }
    for (u32 c = 0; c < kPatchSide; ++c) {
      indices[n++] = static_cast<u16>(kPatchSide * r + c);
      indices[n++] = static_cast<u16>(kPatchSide * r + kPatchSide + c);
    }
  }
  return n;
}

void CMapSeaTask::UploadPatch() {
  SMapSeaWaterVertex vertices[64];
  u16 indices[kPatchIndexCount];
  const u32 count = BuildPatch(m_patchFade, vertices, indices);
  // Cleared before the writes, so a fade of 0 or a failed write leaves the patch undrawn.
  m_patchVertexCount = m_patchIndexCount = 0;
  if (count == 0 || !m_patchVertices || !m_patchIndices) return;
  if (!WriteStream(m_patchVertices, vertices, sizeof(vertices)) || !WriteStream(m_patchIndices, indices, 2 * count))
    return;
  m_patchVertexCount = 64;
  m_patchIndexCount = count;
}

// Each call moves the fade by 0.01, about 100 calls from end to end. A patch resting at 0 or 1
// costs no upload, while the step that reaches 0 still uploads and so clears the counts.
void CMapSeaTask::StepPatch() {
  const f32 before = m_patchFade;
  m_patchFade = std::clamp(m_patchFade + (m_patchRising ? kPatchStep : -kPatchStep), 0.0f, 1.0f);
  if (m_patchFade != before) UploadPatch();
}
