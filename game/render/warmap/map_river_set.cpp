/*
 * Turns river polylines into flat ribbons of vertices that follow the ground or the water level,
 * and draws them in two passes, first the bed and then the water. Init must come first, since it
 * supplies the grid and texture length that building reads. Build then writes ribbon after ribbon
 * into a shared scratch buffer and uploads it as a chunk whenever it is full enough. Draw only
 * replays the chunks, so a change to the lines or the terrain shows after the next Build.
 */
#include "game/render/warmap/map_river_set.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/shader/shader.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_terrain_data.h"
#include "game/render/warmap/map_terrain_query.h"

namespace {

constexpr u32 kRiverMagic = 0x47563431u;  // "14VG"
constexpr u32 kRiverStrip = 4;
constexpr u32 kBedModeWord = 307;
constexpr u32 kRiverSurfaceMode = 258;
// Added through the world matrix when drawing, so that the ribbon does not lie exactly in the
// surface its heights were sampled from.
constexpr f32 kRiverLift = 0.1f;
// Vertices the scratch holds before the indices' area.
constexpr u32 kScratchVertices = static_cast<u32>(kMapRiverIndexScratch / sizeof(SMapRiverVertex));
// One chunk is drawn with 16-bit indices.
constexpr u32 kChunkVertexLimit = std::min<u32>(kScratchVertices, 65536);

// The second number of each element is its byte offset and must match the place of the field in
// SMapRiverVertex: position at 0, uv0 at 12, uv1 at 16, tangent at 20, colour at 28.
const orgl::S_VERTEX_ELEMENT kRiverElements[5] = {
    {0, 0, 2, 0, 0, 0}, {0, 12, 10, 0, 5, 0}, {0, 16, 10, 0, 5, 1}, {0, 20, 11, 0, 6, 0}, {0, 28, 13, 0, 10, 0}};

// A point of a river line: x, z and the ribbon's full width.
struct SPoint {
  f32 x, z, width;
};
// The polyline point keeps world z in its y and the ribbon width in its z.
SPoint PointOf(const SMapPolylinePoint& p) { return {p.x, p.y, p.z}; }

f32 SegmentLength(f32 dx, f32 dz) { return std::sqrt(dx * dx + dz * dz); }

// The water level of the 4 x 4-sample tile under (x, z); 0 off the grid.
f32 TileWaterLevel(const CMapBlockGrid& g, f32 x, f32 z) {
  if (!g.terrain || !g.terrain->IsReady() || g.spacingX <= 0.0f || g.spacingZ <= 0.0f) return 0.0f;
  // With a spacing of 10 a tile is 40 wide, so a point 95 from the origin lies in tile 2.
  const f32 tx = std::floor((x - g.originX) / (4.0f * g.spacingX));
  const f32 tz = std::floor((z - g.originZ) / (4.0f * g.spacingZ));
  // Must precede the casts below, as converting a negative or NaN float to u32 is undefined. The
  // integer division leaves out an incomplete last tile: 10 samples make 2 tiles.
  if (!(tx >= 0.0f) || !(tz >= 0.0f) || tx >= static_cast<f32>(g.samplesX / 4) || tz >= static_cast<f32>(g.samplesZ / 4))
    return 0.0f;
  return WaterLevelFromByte(g.terrain->WaterByte(static_cast<u32>(tx), static_cast<u32>(tz)));
}

// The terrain cell under (x, z) carries the darkening flag.
bool CellIsDark(const CMapBlockGrid& g, f32 x, f32 z) {
  if (!g.terrain || !g.terrain->IsReady() || g.spacingX <= 0.0f || g.spacingZ <= 0.0f) return false;
  const f32 sx = std::floor((x - g.originX) / g.spacingX), sz = std::floor((z - g.originZ) / g.spacingZ);
  // NaN (a position that is no number) is refused with the rest.
  if (!(sx >= 0.0f) || !(sz >= 0.0f) || sx >= static_cast<f32>(g.samplesX) || sz >= static_cast<f32>(g.samplesZ)) return false;
  return (g.terrain->Attribute(static_cast<u32>(sx), static_cast<u32>(sz)).flags & kMapRiverDarkFlag) != 0;
}

f32 RibbonHeight(const CMapBlockGrid* g, f32 x, f32 z) {
  if (!g) return 0.0f;
  const f32 ground = g->terrain && g->terrain->IsReady() ? GetTerrainHeight(*g, x, z) : 0.0f;
  // The higher one wins, so a ribbon rides on water that covers its bed: ground 3 and water 5 give
  // 5. Where there is no water level the 0 still counts, so the result is not below 0.
  return std::max(ground, TileWaterLevel(*g, x, z));
}

void RiverHalves(u16* out, std::initializer_list<f32> values) {
  for (f32 v : values) *out++ = MapFloatToHalf(v);
}

}  // namespace

// Compares the words in memory order, so on a little-endian machine the file starts with the
// characters "14VG" followed by four zero bytes.
bool CMapRiverSet::AcceptHeader(const u8 (&header)[8]) {
  u32 magic, second;
  std::memcpy(&magic, header, 4);
  std::memcpy(&second, header + 4, 4);
  return magic == kRiverMagic && second == 0;
}

void CMapRiverSet::MakeHeader(u8 (&header)[8]) {
  const u32 words[2] = {kRiverMagic, 0};
  std::memcpy(header, words, 8);
}

void CMapRiverSet::Init(orgl::CDX11GraphicsDevice* device, u32 capacity, const CMapBlockGrid* grid) {
  // Drops the chunks and declaration of an earlier Init, which would otherwise leak when the set
  // is initialised again.
  Release();
  CMapPolylineSet::Init(capacity, 0);
  m_device = device;
  m_grid = grid;
  // A null device is allowed: building then yields chunks with counts but no buffers, and drawing
  // skips them.
  if (device) m_declaration = device->CreateVertexDeclaration(kRiverElements, 5);
  m_textureLength = kMapRiverTextureLengthA;
  m_enabled = 1;
}

void CMapRiverSet::ReleaseChunks() {
  for (Chunk& c : m_chunks) {
    if (c.vertices) orgl::ReleaseResourceRef(c.vertices);
    if (c.indices) orgl::ReleaseResourceRef(c.indices);
  }
  m_chunks.clear();
}

void CMapRiverSet::Release() {
  ReleaseChunks();
  if (m_declaration) orgl::ReleaseResourceRef(m_declaration);
  m_declaration = nullptr;
  ReleaseData();
}

u32 CMapRiverSet::BuildRibbon(const SMapPolyline& line, u32 first, SMapRiverVertex* out,
                              std::vector<u16>* indices) const {
  // A ribbon longer than a chunk can index is cut to what fits.
  const u32 n = std::min<u32>(line.pointCount, kChunkVertexLimit / 2);
  if (n < 2 || !line.points) return 0;
  const u32 kind = line.value;
  // Joins this ribbon to the previous one in the strip by repeating the last index before and the
  // first index after. With first = 4 the list reads 3, 2, 2, 5, 5, 4, whose triangles have no
  // area. Two extra indices also keep the winding unchanged.
  if (first > 1) {
    indices->push_back(static_cast<u16>(first - 2));
    indices->push_back(static_cast<u16>(first + 1));
  }
  const f32 T = m_textureLength;
  f32 length = 0.0f;  // over x and z
  f32 scale = 1.0f;
  if (kind <= 1) {
    f32 S = 0.0f;
    for (u32 j = 0; j + 1 < n; ++j) {
      const SPoint a = PointOf(line.points[j]), b = PointOf(line.points[j + 1]);
      S += SegmentLength(b.x - a.x, b.z - a.z) / (a.width * 0.5f * T);
    }
    // Stretches the texture so that it repeats a whole number of times: S = 2.6 rounds to 3, the
    // scale is about 1.154 and v ends at 3. A short ribbon with S = 0.3 rounds to 0 and is given
    // one full repeat instead.
    const f32 r = std::floor(S + 0.5f);
    // A ribbon of no length keeps the plain repeat.
    if (S > 0.0f && std::isfinite(S)) scale = r != 0.0f ? r / S : 1.0f / S;
  }
  // The total is needed before the main loop, since kinds 2 and 3 place their texture by the
  // fraction of the length covered.
  for (u32 j = 0; j + 1 < n; ++j) {
    const SPoint a = PointOf(line.points[j]), b = PointOf(line.points[j + 1]);
    length += SegmentLength(b.x - a.x, b.z - a.z);
  }

  f32 t = 0.0f, v = 0.0f;
  f32 prevDx = 0.0f, prevDz = 0.0f;
  for (u32 j = 0; j < n; ++j) {
    const SPoint p = PointOf(line.points[j]);
    f32 dx, dz;
    if (j + 1 < n) {
      const SPoint q = PointOf(line.points[j + 1]);
      dx = q.x - p.x, dz = q.z - p.z;
    } else {
      // The last point has no next segment and takes over the previous direction.
      dx = prevDx, dz = prevDz;
    }
    // An inner point uses the mean of the segments before and after it, so that neighbouring quads
    // share an edge at the bend. The longer segment weighs more, as neither is normalised.
    const f32 dirX = j == 0 ? dx : (dx + prevDx) * 0.5f, dirZ = j == 0 ? dz : (dz + prevDz) * 0.5f;
    const f32 dirLength = SegmentLength(dirX, dirZ);
    // The direction turned by 90 degrees: heading (0, 1) gives the side (1, 0). If the direction
    // has no length, both edges fall on the centre point instead of dividing by zero.
    const f32 sideX = dirLength > 0.0f ? dirZ / dirLength : 0.0f, sideZ = dirLength > 0.0f ? -dirX / dirLength : 0.0f;
    const f32 w = p.width * 0.5f;
    // Kind 2 fades in from its first point and kind 3 fades out at its last; the mask clears the
    // alpha byte there and leaves the colour.
    const bool transparent = (kind == 2 && j == 0) || (kind == 3 && j + 1 == n);
    const u32 alpha = transparent ? 0x00FFFFFFu : 0xFFFFFFFFu;
    const u32 colour = (CellIsDark(*m_grid, p.x, p.z) ? kMapRiverDark : kMapRiverPlain) & alpha;
    f32 uvA[2] = {0.0f, 0.0f}, uvB[2] = {0.0f, 0.0f};
    switch (kind) {
      case 0: uvA[0] = 0.25f, uvB[0] = 0.5f, uvA[1] = uvB[1] = v; break;
      case 1: uvA[0] = 0.5f, uvB[0] = 0.75f, uvA[1] = uvB[1] = v; break;
      case 2:
      case 3: {
        // Kind 2 covers v from 0 to 0.5 along its length and kind 3 from 0.5 to 1. Halfway, at t =
        // 20 of 40, half is 0.25, giving 0.25 and 0.75.
        const f32 half = length > 0.0f ? 0.5f * t / length : 0.0f;
        const f32 q = kind == 2 ? std::clamp(half, 0.0f, 0.5f) : std::clamp(half + 0.5f, 0.5f, 1.0f);
        uvA[0] = 0.75f, uvB[0] = 1.0f, uvA[1] = uvB[1] = q;
        break;
      }
      default: break;
    }
    const f32 xs[2] = {p.x - w * sideX, p.x + w * sideX}, zs[2] = {p.z - w * sideZ, p.z + w * sideZ};
    for (u32 e = 0; e < 2; ++e) {
      SMapRiverVertex& out1 = out[2 * j + e];
      out1.x = xs[e];
      out1.z = zs[e];
      // Sampled at each edge rather than at the centre, so the ribbon tilts with the ground across
      // its width.
      out1.y = RibbonHeight(m_grid, xs[e], zs[e]);
      RiverHalves(out1.uv0, {e == 0 ? 0.0f : w, 0.4f * t});
      RiverHalves(out1.uv1, {e == 0 ? uvA[0] : uvB[0], e == 0 ? uvA[1] : uvB[1]});
      // Points back along the segment and is not normalised, so its length is that of the segment.
      RiverHalves(out1.tangent, {-dx, -0.0f, -dz, 1.0f});
      out1.colour = colour;
    }
    const f32 segment = SegmentLength(dx, dz);
    // Advances after the point is written and divides by the width at the start of the segment,
    // just as the sum S did; otherwise v would not end on a whole number.
    if (kind <= 1 && w > 0.0f) v += segment / (w * T) * scale;
    indices->push_back(static_cast<u16>(first + 2 * j + 1));
    indices->push_back(static_cast<u16>(first + 2 * j));
    t += segment;
    prevDx = dx, prevDz = dz;
  }
  return 2 * n;
}

void CMapRiverSet::Flush(const SMapRiverVertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount) {
  // Lets Build flush unconditionally at its end without creating an empty chunk.
  if (vertexCount == 0 || indexCount == 0) return;
  Chunk c;
  if (m_device) {
    c.vertices = m_device->CreateVertexStream(vertices, vertexCount * sizeof(SMapRiverVertex), 0);
    c.indices = m_device->CreateIndexStream(indices, indexCount * 2, orgl::kIndex16, 0);
  }
  c.vertexCount = vertexCount;
  c.indexCount = indexCount;
  m_chunks.push_back(c);
}

void CMapRiverSet::Build() {
  ReleaseChunks();
  auto* vertices = reinterpret_cast<SMapRiverVertex*>(GetBuildScratch(0));
  std::vector<u16> indices;
  u32 count = 0;
  for (const SMapPolyline& line : Polylines()) {
    const u32 wanted = 2 * std::min<u32>(line.pointCount, kChunkVertexLimit / 2);
    // Fewer than two points make no ribbon.
    if (wanted < 4) continue;
    // A ribbon never straddles two chunks.
    if (count + wanted > kChunkVertexLimit) {
      Flush(vertices, count, indices.data(), static_cast<u32>(indices.size()));
      count = 0;
      indices.clear();
    }
    count += BuildRibbon(line, count, vertices + count, &indices);
    // A softer limit than the one above: a chunk is closed once it has passed this size. Starting
    // again at 0 also means that the next ribbon adds no joining indices.
    if (count > kMapRiverChunkVertices) {
      Flush(vertices, count, indices.data(), static_cast<u32>(indices.size()));
      count = 0;
      indices.clear();
    }
  }
  Flush(vertices, count, indices.data(), static_cast<u32>(indices.size()));
}

void CMapRiverSet::DrawPass(const SMapDrawContext& ctx, bool water) {
  orgl::CShader* shader = MakeMapShaderCurrent(ctx, water ? kMapShaderStreamWater : kMapShaderRiverBed);
  // Leaves before any device state is touched, so nothing has to be restored.
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  SetMapWaterStates(d, m_declaration);
  // Both passes draw the same geometry at the same height, so neither leaves depth behind; writing
  // is turned on again at the end.
  d->SetDepthWrite(false);
  if (!water) {
    (void)shader->SetVertexSourceConfig(kBedModeWord, ctx.vectorBlock);
    SetMapTextureBias(m_textures, 2, -1.0f);
  } else if (ctx.streamWater) {
    const f32* mode = MapWaterVector(*ctx.streamWater, 0);
    (void)shader->SetVertexSourceConfig(kRiverSurfaceMode, reinterpret_cast<const orgl::S_FLOAT_VECTOR4*>(mode));
    SetMapMaterialColour(shader, mode);
  }
  orgl::S_FLOAT_MATRIX44 world = orgl::kIdentityMatrix;
  world.m[3][1] = kRiverLift;
  SetMapWorldTransform(shader, world);
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    if (!shader->BeginPass(p)) continue;
    BindMapTextures(shader, m_textures);
    // Has to follow the texture binds and precede the draws, so that the open pass uses the new
    // values.
    shader->CommitChanges();
    for (const Chunk& c : m_chunks) {
      if (c.indexCount == 0 || !c.vertices || !c.indices) continue;
      d->SetVertexStream(0, c.vertices, sizeof(SMapRiverVertex), 0);
      d->SetIndexStream(c.indices);
      d->DrawIndexed(kRiverStrip, 0, c.indexCount);
    }
    shader->ResetPass();
  }
  shader->EndPass();
  d->SetDepthWrite(true);
}

void CMapRiverSet::Draw(const SMapDrawContext& ctx) {
  if (!m_enabled || !ctx.device) return;
  // The bed goes first because the water is laid over it.
  DrawPass(ctx, false);
  DrawPass(ctx, true);
}
