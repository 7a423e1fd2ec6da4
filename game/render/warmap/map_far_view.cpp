/*
 * Builds and draws two flat meshes for the far camera: a frame with an open centre and a quad high
 * above the map. Build makes a unit-sized mesh around the origin, and Placement scales and moves
 * it at draw time from the extent of grid 0, so a changed grid needs no rebuild. Both Draw methods
 * go through BeginMapFarViewDraw, which selects the shader and states, then draw once for each
 * pass that begins, and finally turn depth writes on again. The quad also keeps a colour fade that
 * is counted in draws, not in time.
 */
#include "game/render/warmap/map_far_view.h"

#include <algorithm>

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/shader/shader.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_scene_resources.h"

namespace {

constexpr u32 kFarStrip = 4;
constexpr u32 kFarDepthFunction = 3;
constexpr u32 kFarWhite = 0xFFFFFFFFu;
// The second number of an element is its byte offset: 0, 12 and 16 are x, u and colour in
// SMapFarViewVertex, so the two have to change together.
const orgl::S_VERTEX_ELEMENT kFarViewElements[3] = {{0, 0, 2, 0, 0, 0}, {0, 12, 10, 0, 5, 0}, {0, 16, 13, 0, 10, 0}};

// The frame 1.05 of grid 0's size, the quad 0.7 across.
constexpr f32 kFrameScale = 1.05f;
constexpr f32 kFrameHeight = 400.0f * 0.5f + 1.905f - 50.0f;
constexpr f32 kQuadScaleX = 0.7f;
constexpr f32 kQuadDepthWide = 0.72f, kQuadDepthNarrow = 0.78f;
constexpr orgl::S_FLOAT_VECTOR4 kQuadPointWide{1812.5f, 4069.35f, 1973.65f, 1.0f};
constexpr orgl::S_FLOAT_VECTOR4 kQuadPointNarrow{1812.5f, 4855.29f, 2169.61f, 1.0f};

SMapFarViewVertex FarVertex(f32 x, f32 z, f32 u, f32 v) {
  return {x, 0.0f, z, MapFloatToHalf(u), MapFloatToHalf(v), kFarWhite};
}

// Takes the pointer by reference and clears it, so Release can run again from Build, from a failed
// Build and from the destructor without dropping a reference twice.
template <class T>
void DropRef(T*& r) {
  if (r) orgl::ReleaseResourceRef(r);
  r = nullptr;
}

// The translation sits in the fourth row and is not scaled. The y scale stays 1, since the meshes
// are flat at y 0.
MapMatrix ScaleThenMove(f32 sx, f32 sz, const orgl::S_FLOAT_VECTOR4& at) {
  MapMatrix m = orgl::kIdentityMatrix;
  m.m[0][0] = sx;
  m.m[2][2] = sz;
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

}  // namespace

// The four strips are joined into one by repeating the last index of a strip and the first of the
// next (3, 3, 4, 4). The triangles this adds have no area. That makes 4 * 4 + 3 * 2 = 22 indices,
// and each strip starts at an even position, which keeps its winding.
const u16 kMapFrameIndices[kMapFrameIndexCount] = {0, 1, 2,  3,  3,  4,  4,  5,  6,  7,  7,
                                                   8, 8, 9, 10, 11, 11, 12, 12, 13, 14, 15};

void BuildMapFrameVertices(SMapFarViewVertex out[kMapFrameVertexCount]) {
  // Bottom band, the left and right pieces of the middle, top band.
  const f32 rows[4][8] = {
      {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, -0.15f, 0.5f, -0.15f},
      {-0.5f, -0.15f, -0.15f, -0.15f, -0.5f, 0.15f, -0.15f, 0.15f},
      {0.15f, -0.15f, 0.5f, -0.15f, 0.15f, 0.15f, 0.5f, 0.15f},
      {-0.5f, 0.15f, 0.5f, 0.15f, -0.5f, 0.5f, 0.5f, 0.5f},
  };
  for (u32 s = 0; s < 4; ++s)
    for (u32 c = 0; c < 4; ++c) {
      // A row lists its corners as x, z pairs in strip order. Adding 0.5 turns the range -0.5 to
      // 0.5 into texture coordinates 0 to 1, so the texture runs across the whole frame and the
      // hole cuts out its middle.
      const f32 x = rows[s][2 * c], z = rows[s][2 * c + 1];
      out[4 * s + c] = FarVertex(x, z, x + 0.5f, z + 0.5f);
    }
}

void BuildMapHighQuadVertices(SMapFarViewVertex out[kMapHighQuadVertexCount]) {
  out[0] = FarVertex(-0.5f, -0.5f, 0.0f, 0.0f);
  out[1] = FarVertex(0.5f, -0.5f, 1.0f, 0.0f);
  out[2] = FarVertex(-0.5f, 0.5f, 0.0f, 1.0f);
  out[3] = FarVertex(0.5f, 0.5f, 1.0f, 1.0f);
}

orgl::CShader* BeginMapFarViewDraw(const SMapDrawContext& ctx, orgl::CDX11VertexDeclaration* declaration,
                                   const orgl::S_FLOAT_VECTOR4& colour) {
  // This comes first so that a missing shader returns before a render state has been touched.
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, kMapShaderConstantColor);
  if (!shader) return nullptr;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  // The reset has to precede the calls below, or it would undo them.
  d->ResetRenderStates();
  d->SetDepthTest(true);
  d->SetDepthFunc(kFarDepthFunction);
  d->SetAlphaTest(false);
  d->SetBlendEnable(0, true);
  d->SetDepthWrite(false);
  d->SetVertexDeclaration(declaration);
  const orgl::S_FLOAT_VECTOR4 words[4] = {colour, colour, {}, {}};
  (void)shader->SetVertexSourceConfig(kMapConstantColourWord, words);
  return shader;
}

// ---- the frame

bool CMapFrameMesh::Build(orgl::CDX11GraphicsDevice* device) {
  Release();
  if (!device) return false;
  SMapFarViewVertex vertices[kMapFrameVertexCount];
  BuildMapFrameVertices(vertices);
  m_declaration = device->CreateVertexDeclaration(kFarViewElements, 3);
  m_vertices = device->CreateVertexStream(vertices, sizeof(vertices), 0);
  m_indices = device->CreateIndexStream(kMapFrameIndices, sizeof(kMapFrameIndices), orgl::kIndex16, 0);
  enabled = 1;
  // If one of the three could not be created, the others are released too, so the mesh is either
  // complete or empty.
  if (m_declaration && m_vertices && m_indices) return true;
  Release();
  return false;
}

void CMapFrameMesh::Release() {
  DropRef(m_indices);
  DropRef(m_vertices);
  DropRef(m_declaration);
}

// With 1536 by 768 samples at 2.5 apart the grid is 3840 by 1920, and the frame is centred on
// (1920, 960) and scaled to 4032 by 2016.
MapMatrix CMapFrameMesh::Placement(const CMapBlockGrid& grid0) {
  const f32 w = static_cast<f32>(grid0.samplesX) * grid0.spacingX;
  const f32 d = static_cast<f32>(grid0.samplesZ) * grid0.spacingZ;
  return ScaleThenMove(w * kFrameScale, d * kFrameScale, {w * 0.5f, kFrameHeight, d * 0.5f, 1.0f});
}

void CMapFrameMesh::Draw(const SMapDrawContext& ctx, const CMapBlockGrid& grid0, orgl::CDX11TexContext* textures) {
  if (!enabled || !m_vertices || !m_indices) return;
  orgl::CShader* shader = BeginMapFarViewDraw(ctx, m_declaration, colour);
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetMapWorldTransform(shader, Placement(grid0));
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    // A pass that does not begin is skipped with its draw and its ResetPass; EndPass still runs
    // once after the loop.
    if (!shader->BeginPass(p)) continue;
    BindMapTextures(shader, textures);
    d->SetVertexStream(0, m_vertices, sizeof(SMapFarViewVertex), 0);
    d->SetIndexStream(m_indices);
    shader->CommitChanges();
    d->DrawIndexed(kFarStrip, 0, kMapFrameIndexCount);
    shader->ResetPass();
  }
  shader->EndPass();
  d->SetDepthWrite(true);
}

// ---- the high quad

const orgl::S_FLOAT_VECTOR4 CMapHighQuad::kColours[2] = {{1.0f, 1.0f, 1.0f, 1.0f},
                                                         {227.0f / 255.0f, 213.0f / 255.0f, 109.0f / 255.0f, 1.0f}};

bool CMapHighQuad::Build(orgl::CDX11GraphicsDevice* device) {
  Release();
  if (!device) return false;
  SMapFarViewVertex vertices[kMapHighQuadVertexCount];
  BuildMapHighQuadVertices(vertices);
  m_declaration = device->CreateVertexDeclaration(kFarViewElements, 3);
  m_vertices = device->CreateVertexStream(vertices, sizeof(vertices), 0);
  enabled = 1;
  targetIndex = -1;
  fadeFrame = 0;
  if (m_declaration && m_vertices) return true;
  Release();
  return false;
}

void CMapHighQuad::Release() {
  DropRef(m_vertices);
  DropRef(m_declaration);
}

MapMatrix CMapHighQuad::Placement(const CMapBlockGrid& grid0, bool wide) {
  const f32 w = static_cast<f32>(grid0.samplesX) * grid0.spacingX;
  const f32 d = static_cast<f32>(grid0.samplesZ) * grid0.spacingZ;
  const orgl::S_FLOAT_VECTOR4& p = wide ? kQuadPointWide : kQuadPointNarrow;
  // The width and depth follow the grid but the position is fixed. For the wide shape x is 1812.5
  // / 2 + 906.25 = 1812.5, y is 4069.35 / 2 + 1.905 = 2036.58 and z is 1973.65 / 2 + 430 =
  // 1416.825.
  return ScaleThenMove(w * kQuadScaleX, d * (wide ? kQuadDepthWide : kQuadDepthNarrow),
                       {p.x * 0.5f + 906.25f, p.y * 0.5f + 1.905f, p.z * 0.5f + 480.0f - 50.0f, 1.0f});
}

void CMapHighQuad::StartFade(i32 target, u32 frames) {
  // An unknown colour is ignored and leaves a running fade as it is.
  if (target < 0 || target > 1) return;
  if (frames == 0) {
    colourIndex = target;
    targetIndex = -1;
    fadeFrames = 0;
    return;
  }
  // The start colour is still colourIndex, which moves on when a fade completes. A call in the
  // middle of a fade therefore begins again from the old colour, not from the mixed one.
  targetIndex = target;
  fadeFrame = 0;
  fadeFrames = frames;
}

orgl::S_FLOAT_VECTOR4 CMapHighQuad::NextColour() {
  const orgl::S_FLOAT_VECTOR4& from = kColours[std::clamp(colourIndex, 0, 1)];
  // This also keeps the division below from meeting a fadeFrames of zero.
  if (fadeFrames == 0 || targetIndex < 0 || targetIndex > 1) return from;
  const orgl::S_FLOAT_VECTOR4& to = kColours[targetIndex];
  const f32 t = static_cast<f32>(fadeFrame) / static_cast<f32>(fadeFrames);
  const orgl::S_FLOAT_VECTOR4 colour{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                                     from.z + (to.z - from.z) * t, from.w + (to.w - from.w) * t};
  // The step comes after the mix, so a fade over 4 draws shows 0, 1/4, 1/2 and 3/4 of the way. The
  // last of them makes the target current, and the next call returns it exactly.
  if (++fadeFrame >= fadeFrames) {
    fadeFrames = 0;
    colourIndex = targetIndex;
    targetIndex = -1;
  }
  return colour;
}

void CMapHighQuad::Draw(const SMapDrawContext& ctx, const CMapBlockGrid& grid0, orgl::CDX11TexContext* textures,
                        bool wide) {
  if (!enabled || !m_vertices) return;
  // NextColour runs before the shader is known to be there, so the fade advances even if nothing
  // can be drawn. While the quad is switched off it stands still.
  orgl::CShader* shader = BeginMapFarViewDraw(ctx, m_declaration, NextColour());
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetMapWorldTransform(shader, Placement(grid0, wide));
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!shader->BeginPass(p)) continue;
    BindMapTextures(shader, textures);
    d->SetVertexStream(0, m_vertices, sizeof(SMapFarViewVertex), 0);
    shader->CommitChanges();
    d->Draw(kFarStrip, 0, kMapHighQuadVertexCount);
    shader->ResetPass();
  }
  shader->EndPass();
  d->SetDepthWrite(true);
}
