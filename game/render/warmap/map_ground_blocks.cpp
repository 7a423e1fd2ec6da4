/*
 * Turns blocks of terrain samples into vertex and index streams for the ground's base pattern and
 * its overlay layers. Initialize creates what all blocks share and must succeed before BuildBlock
 * does anything. BuildBlock then has BuildGroundBlockData stage the data in CPU memory, copies it
 * into pooled streams and keeps those in the block's record. ReleaseBlock returns them to the same
 * pools, and Terminate does so for every block before dropping the shared objects. Surface, base
 * and overlay vertices use the same numbering, four per quad, so one index addresses matching
 * vertices in both streams of a draw.
 */
#include "game/render/warmap/map_ground_blocks.h"

#include <cassert>

#include "engine/gfx/device.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_pattern_atlas.h"
#include "game/render/warmap/map_stream_pool.h"

// The second number of each row is a byte offset and must follow the vertex structs: 0, 12, 20, 28
// in SMapSurfaceVertex, then 0, 4, 8 in SMapBaseVertex. The base vertex has no tile field, so the
// last row reads atlasB at offset 4 again, under the number that the overlay table gives to tile.
const orgl::S_VERTEX_ELEMENT kGroundBaseElements[8] = {
    {0, 0, 2, 0, 0, 0},  {0, 12, 11, 0, 3, 0}, {0, 20, 11, 0, 6, 0}, {0, 28, 10, 0, 5, 1},
    {1, 0, 10, 0, 5, 0}, {1, 4, 10, 0, 5, 2},  {1, 8, 10, 0, 5, 4},  {1, 4, 10, 0, 5, 3}};
const orgl::S_VERTEX_ELEMENT kGroundOverlayElements[8] = {
    {0, 0, 2, 0, 0, 0},  {0, 12, 11, 0, 3, 0}, {0, 20, 11, 0, 6, 0}, {0, 28, 10, 0, 5, 1},
    {1, 0, 10, 0, 5, 0}, {1, 4, 10, 0, 5, 3},  {1, 8, 10, 0, 5, 2},  {1, 12, 10, 0, 5, 4}};

namespace {

// Corner k of a rectangle: 0 (min, min), 1 (max, min), 2 (min, max), 3 (max, max).
void CornerUv(const SMapUvRect& r, u32 k, u16 out[2]) {
  // Bit 0 of k picks the u side and bit 1 the v side, so k = 2 gives (uMin, vMax).
  out[0] = MapFloatToHalf(k & 1 ? r.uMax : r.uMin);
  out[1] = MapFloatToHalf(k & 2 ? r.vMax : r.vMin);
}

// Position within the block from 0 to 1: quad (31, 31) at corner 3 gives 32 / 32 = 1. The divisor
// relies on blocks of 32 samples a side.
void LocalUv(u32 c, u32 r, u32 k, u16 out[2]) {
  out[0] = MapFloatToHalf(static_cast<f32>(c + (k & 1)) / 32.0f);
  out[1] = MapFloatToHalf(static_cast<f32>(r + ((k >> 1) & 1)) / 32.0f);
}

// Appends a quad's strip fragment; fragments are joined by repeating the
// previous last index and the new first one.
void AppendQuad(std::vector<u16>* indices, u32 n, bool flipped) {
  // A plain quad is split along corners 1 and 2, a flipped one along 0 and 3; both orders wind the
  // same way.
  const u16 f[4] = {static_cast<u16>(flipped ? n + 2 : n), static_cast<u16>(flipped ? n + 3 : n + 2),
                    static_cast<u16>(flipped ? n : n + 1), static_cast<u16>(flipped ? n + 1 : n + 3)};
  // The two repeated indices make triangles without area. With them each quad takes six entries,
  // so every fragment starts at an even place in the strip and keeps its winding.
  if (!indices->empty()) {
    const u16 last = indices->back();
    indices->push_back(last);
    indices->push_back(f[0]);
  }
  indices->insert(indices->end(), f, f + 4);
}

// Joins a sample's position, its byte-coded normal and tangent and its map texture coordinates
// into one vertex, with all but the position stored as half floats.
SMapSurfaceVertex SurfaceVertex(const CMapBlockGrid& grid, u32 sx, u32 sz) {
  const orgl::S_FLOAT_VECTOR4 p = grid.GetSamplePosition(static_cast<i32>(sx), static_cast<i32>(sz));
  const SMapHeightRecord& h = grid.terrain->Height(sx, sz);
  SMapSurfaceVertex v{};
  v.x = p.x, v.y = p.y, v.z = p.z;
  for (u32 i = 0; i < 3; ++i) {
    v.normal[i] = MapFloatToHalf(DecodeUnitByte(h.normal[i]));
    v.tangent[i] = MapFloatToHalf(DecodeUnitByte(h.tangent[i]));
  }
  v.normal[3] = MapFloatToHalf(0.0f);
  v.tangent[3] = MapFloatToHalf(1.0f);
  f32 uv[2];
  MapTextureUv(grid, sx, sz, EMapCornerRule::Ground, uv);
  v.uv[0] = MapFloatToHalf(uv[0]);
  v.uv[1] = MapFloatToHalf(uv[1]);
  return v;
}

}  // namespace

std::vector<u16> BuildGroundSharedIndices(u32 quads) {
  std::vector<u16> out;
  out.reserve(u64{quads} * 6);
  // Only the first quad has no join, so 1024 quads give 6 * 1024 - 2 = 6142 indices. The highest
  // index, 4095, fits 16 bits.
  for (u32 q = 0; q < quads; ++q) AppendQuad(&out, 4 * q, false);
  return out;
}

// Fills the whole staging struct for one block. Vectors are resized or cleared first, so `out` may
// be reused from another block.
void BuildGroundBlockData(const CMapBlockGrid& grid, u32 bx, u32 bz, SGroundBlockBuild* out) {
  const u32 side = grid.blockSamplesX;
  assert(side == 32 && grid.blockSamplesZ == 32);
  const u32 sx0 = bx * side, sz0 = bz * side;

  // 33 x 33 samples, because the last quads need the next block's first row and column.
  // Neighbouring blocks thus read the same samples along their common edge and meet without a gap.
  std::vector<SMapSurfaceVertex> samples(u64{side + 1} * (side + 1));
  for (u32 r = 0; r <= side; ++r)
    for (u32 c = 0; c <= side; ++c) samples[r * (side + 1) + c] = SurfaceVertex(grid, sx0 + c, sz0 + r);

  // One flipped quad is enough to need an index list of the block's own; without any, baseIndices
  // stays empty and the shared strip serves.
  bool flipped = false;
  for (u32 r = 0; r < side && !flipped; ++r)
    for (u32 c = 0; c < side; ++c)
      if (grid.terrain->Attribute(sx0 + c, sz0 + r).flags & kMapFlagFlippedQuad) {
        flipped = true;
        break;
      }

  const u32 quads = side * side;
  // Corners are not shared between quads, since each quad has its own atlas cell: 1024 quads take
  // 4096 vertices.
  out->surface.resize(u64{quads} * 4);
  out->base.resize(u64{quads} * 4);
  out->baseIndices.clear();
  for (u32 r = 0; r < side; ++r) {
    for (u32 c = 0; c < side; ++c) {
      const u32 q = r * side + c;
      const SMapAttributeRecord& a = grid.terrain->Attribute(sx0 + c, sz0 + r);
      for (u32 k = 0; k < 4; ++k) {
        // For r = 0, c = 5, k = 3 this reads samples[33 + 5 + 1], the corner one step along both
        // axes.
        out->surface[q * 4 + k] = samples[(r + (k >> 1)) * (side + 1) + c + (k & 1)];
        SMapBaseVertex& b = out->base[q * 4 + k];
        // Only the low 12 bits of the cell index this table, while GetAtlasUvB gets the full
        // value.
        CornerUv(g_atlasUvA[a.baseCell & 4095], k, b.atlasA);
        CornerUv(GetAtlasUvB(a.baseCell), k, b.atlasB);
        LocalUv(c, r, k, b.local);
      }
      if (flipped) AppendQuad(&out->baseIndices, q * 4, (a.flags & kMapFlagFlippedQuad) != 0);
    }
  }

  for (u32 layer = 0; layer < 4; ++layer) {
    std::vector<SMapOverlayVertex>& vertices = out->overlay[layer];
    std::vector<u16>& indices = out->overlayIndices[layer];
    vertices.clear();
    indices.clear();
    const u16 flag = static_cast<u16>(kMapFlagLayer0 << layer);
    bool present = false;
    for (u32 r = 0; r < side && !present; ++r)
      for (u32 c = 0; c < side && !present; ++c) present = (grid.terrain->Attribute(sx0 + c, sz0 + r).flags & flag) != 0;
    // An absent layer stays empty, which BuildBlock takes as the sign to make no streams for it.
    if (!present) continue;
    // Quads without the layer keep their place in the stream, unwritten.
    vertices.assign(u64{quads} * 4, SMapOverlayVertex{});
    for (u32 r = 0; r < side; ++r) {
      for (u32 c = 0; c < side; ++c) {
        const SMapAttributeRecord& a = grid.terrain->Attribute(sx0 + c, sz0 + r);
        // A quad without the layer gets no indices, so its zeroed vertices are not drawn; the
        // strip's join steps over them.
        if (!(a.flags & flag)) continue;
        const u32 q = r * side + c;
        for (u32 k = 0; k < 4; ++k) {
          SMapOverlayVertex& v = vertices[q * 4 + k];
          CornerUv(g_atlasUvA[a.layerCells[layer] & 4095], k, v.atlasA);
          CornerUv(g_transitionTileUvs[a.tileCodes[layer] & 15], k, v.tile);
          CornerUv(GetAtlasUvB(a.layerCells[layer]), k, v.atlasB);
          LocalUv(c, r, k, v.local);
        }
        AppendQuad(&indices, q * 4, (a.flags & kMapFlagFlippedQuad) != 0);
      }
    }
  }
}

bool CMapGroundBlocks::Initialize(CMapBlockGrid* grid) {
  // A second call needs Terminate first. The grid is only pointed to and must outlive its use
  // here.
  assert(grid && m_records.empty());
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  m_grid = grid;
  const u32 quads = grid->blockSamplesX * grid->blockSamplesZ;
  m_sharedVertexCount = 4 * quads;
  m_baseDeclaration = device->CreateVertexDeclaration(kGroundBaseElements, 8);
  m_overlayDeclaration = device->CreateVertexDeclaration(kGroundOverlayElements, 8);
  const std::vector<u16> shared = BuildGroundSharedIndices(quads);
  m_sharedIndexCount = static_cast<u32>(shared.size());
  m_sharedIndices = device->CreateIndexStream(shared.data(), static_cast<u32>(shared.size() * 2), orgl::kIndex16, 0);
  m_records.assign(u64{grid->BlocksX()} * grid->BlocksZ(), Meshes{});
  // If any of the three is missing, Terminate drops those that were created and clears the
  // records, so a failed start leaves nothing half made.
  if (!m_baseDeclaration || !m_overlayDeclaration || !m_sharedIndices) {
    Terminate();
    return false;
  }
  return true;
}

void CMapGroundBlocks::BuildBlock(u32 bx, u32 bz) {
  if (!m_grid || m_records.empty() || bx >= m_grid->BlocksX() || bz >= m_grid->BlocksZ()) return;
  // Returns the old streams first; otherwise a rebuild would overwrite the only pointers to them.
  ReleaseBlock(bx, bz);
  SGroundBlockBuild build;
  BuildGroundBlockData(*m_grid, bx, bz, &build);
  Meshes& m = m_records[bz * m_grid->BlocksX() + bx];

  // Acquires a stream and fills it. If the write fails, the stream goes straight back to the pool
  // and the caller gets null, so a record never holds an unfilled stream.
  auto vertexStream = [](const void* data, u64 bytes, u32 firstClass) -> orgl::CDX11VertexStream* {
    orgl::CDX11VertexStream* s = g_groundVertexPool.Acquire(bytes, firstClass);
    if (s && !WriteStream(s, data, bytes)) {
      g_groundVertexPool.Release(s, 0);
      s = nullptr;
    }
    return s;
  };
  auto indexStream = [](const std::vector<u16>& indices) -> orgl::CDX11IndexStream* {
    orgl::CDX11IndexStream* s = g_groundIndexPool.Acquire(indices.size() * 2, 0);
    if (s && !WriteStream(s, indices.data(), indices.size() * 2)) {
      g_groundIndexPool.Release(s, 0);
      s = nullptr;
    }
    return s;
  };

  // The last argument rises with the size of the data: base 4096 * 12 = 49152 bytes takes 0,
  // overlay 65536 takes 1, surface 131072 takes 2.
  m.surface = vertexStream(build.surface.data(), build.surface.size() * sizeof(SMapSurfaceVertex), 2);
  m.layers[0].vertices = vertexStream(build.base.data(), build.base.size() * sizeof(SMapBaseVertex), 0);
  if (!build.baseIndices.empty()) {
    m.layers[0].indices = indexStream(build.baseIndices);
    // The count stays 0 whenever there is no index stream of its own.
    m.layers[0].indexCount = m.layers[0].indices ? static_cast<u32>(build.baseIndices.size()) : 0;
  }
  for (u32 k = 0; k < 4; ++k) {
    if (build.overlay[k].empty()) continue;
    // Entry 0 is the base, so overlay k lives at 1 + k.
    Layer& l = m.layers[1 + k];
    l.vertices = vertexStream(build.overlay[k].data(), build.overlay[k].size() * sizeof(SMapOverlayVertex), 1);
    l.indices = indexStream(build.overlayIndices[k]);
    l.indexCount = l.indices ? static_cast<u32>(build.overlayIndices[k].size()) : 0;
  }
}

void CMapGroundBlocks::ReleaseBlock(u32 bx, u32 bz) {
  if (!m_grid || m_records.empty() || bx >= m_grid->BlocksX() || bz >= m_grid->BlocksZ()) return;
  Meshes& m = m_records[bz * m_grid->BlocksX() + bx];
  g_groundVertexPool.Release(m.surface, 0);
  for (Layer& l : m.layers) {
    g_groundVertexPool.Release(l.vertices, 0);
    g_groundIndexPool.Release(l.indices, 0);
  }
  // Clearing the record keeps a later release or rebuild from returning the same streams twice.
  m = Meshes{};
}

// Blocks go first, because ReleaseBlock needs both the grid and the records. The null checks and
// resets let this run after a failed Initialize or a second time. `textures` is left alone, as it
// is not owned.
void CMapGroundBlocks::Terminate() {
  if (m_grid)
    for (u32 bz = 0; bz < m_grid->BlocksZ() && !m_records.empty(); ++bz)
      for (u32 bx = 0; bx < m_grid->BlocksX(); ++bx) ReleaseBlock(bx, bz);
  m_records.clear();
  if (m_sharedIndices) orgl::ReleaseResourceRef(m_sharedIndices);
  if (m_baseDeclaration) orgl::ReleaseResourceRef(m_baseDeclaration);
  if (m_overlayDeclaration) orgl::ReleaseResourceRef(m_overlayDeclaration);
  m_sharedIndices = nullptr;
  m_baseDeclaration = m_overlayDeclaration = nullptr;
  m_grid = nullptr;
}
