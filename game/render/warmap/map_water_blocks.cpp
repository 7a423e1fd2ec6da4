/*
 * Builds the water of the map's blocks as triangle strips, held in two stream pools that both
 * grids share. SizeWaterPools counts the water of both grids and makes the pools;
 * CWaterSurfaceTask then fills a record per block through BuildBlock and empties it through
 * ReleaseBlock. One flat quad owned by the task stands in for open sea, far blocks and blocks
 * whose pool streams could not be had. A filled record thus points at either that quad or a pair
 * of pool streams, and releasing depends on telling them apart.
 */
#include "game/render/warmap/map_water_blocks.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/gfx/device.h"
#include "game/render/warmap/map_mesh_common.h"

const orgl::S_VERTEX_ELEMENT kWaterElements[2] = {{0, 0, 2, 0, 0, 0}, {0, 12, 13, 0, 10, 0}};

CVertexStreamPool g_waterVertexPool;
CIndexStreamPool g_waterIndexPool;

namespace {

constexpr u32 kWaterAreaSamples = 4;
constexpr u32 kWaterClassStep = 256;

// Areas of 4 x 4 samples across and down one block.
u32 WaterAreasX(const CMapBlockGrid& g) { return g.blockSamplesX / kWaterAreaSamples; }
u32 WaterAreasZ(const CMapBlockGrid& g) { return g.blockSamplesZ / kWaterAreaSamples; }

// Puts the surface code of the ground at this sample in the top six bits, above 24 set bits: code
// 63 gives 0xFCFFFFFF, code 0 gives 0x00FFFFFF.
u32 WaterColour(const CMapBlockGrid& g, u32 sx, u32 sz) {
  return (SurfaceCode(g.terrain->Height(sx, sz)) << 26) | 0xFFFFFFu;
}

// One quad over samples [sx, sx + n] x [sz, sz + n] at height y, joined to
// the strip so far by two repeated indices.
void AddWaterQuad(const CMapBlockGrid& g, u32 sx, u32 sz, u32 n, f32 y, SMapWaterMesh* out) {
  // Indices are 16 bits wide, so one block must stay within 65536 vertices; 32 x 32 samples cut
  // into single cells need 32 * 32 * 4 = 4096.
  const u16 v = static_cast<u16>(out->vertices.size());
  const u32 corners[4][2] = {{sx, sz}, {sx + n, sz}, {sx, sz + n}, {sx + n, sz + n}};
  for (const auto& c : corners) {
    const orgl::S_FLOAT_VECTOR4 p = g.GetSamplePosition(static_cast<i32>(c[0]), static_cast<i32>(c[1]));
    out->vertices.push_back({p.x, y, p.z, WaterColour(g, c[0], c[1])});
  }
  // The repeats form triangles without area. After 0 2 1 3, a second quad at v = 4 adds 3 4 and
  // then 4 6 5 7; since two are added, each quad starts at an even place and keeps its winding.
  if (!out->indices.empty()) {
    const u16 last = out->indices.back();
    out->indices.push_back(last);
    out->indices.push_back(v);
  }
  for (u16 i : {v, static_cast<u16>(v + 2), static_cast<u16>(v + 1), static_cast<u16>(v + 3)}) out->indices.push_back(i);
}

}  // namespace

// Groups item totals into size classes 256 apart and counts the streams for each. Totals 700, 600
// and 100 start at class 768 with limit 512: 700 and 600 count there, then 100 opens class 512,
// though it would fit 256. The result is 512 x 1 and 768 x 2, smallest first, with sizes turned
// into bytes. Totals must be above 0, which CountWaterRequests sees to; with a largest of 0 the
// limit would wrap.
std::vector<SStreamPoolClass> MakeWaterPoolClasses(std::vector<u32> totals, u64 bytesPerItem) {
  std::vector<SStreamPoolClass> out;
  if (totals.empty()) return out;
  std::sort(totals.begin(), totals.end(), std::greater<u32>());
  u64 cls = (u64{totals[0]} + kWaterClassStep - 1) / kWaterClassStep * kWaterClassStep;
  u64 limit = cls - kWaterClassStep;
  u32 count = 0;
  for (u32 v : totals) {
    // The value at hand opens the next class, one step down.
    if (v <= limit && count > 0) {
      out.push_back({cls * bytesPerItem, count});
      count = 0;
      cls -= kWaterClassStep;
      limit = limit >= kWaterClassStep ? limit - kWaterClassStep : 0;
    }
    ++count;
  }
  out.push_back({cls * bytesPerItem, count});
  std::sort(out.begin(), out.end(), [](const SStreamPoolClass& a, const SStreamPoolClass& b) { return a.size < b.size; });
  return out;
}

void BuildWaterBlockMesh(const CMapBlockGrid& g, u32 bx, u32 bz, SMapWaterMesh* out) {
  out->vertices.clear();
  out->indices.clear();
  if (!g.terrain || bx >= g.BlocksX() || bz >= g.BlocksZ()) return;
  for (u32 az = 0; az < WaterAreasZ(g); ++az)
    for (u32 ax = 0; ax < WaterAreasX(g); ++ax) {
      // Tile numbers run over the whole grid, not the block: with 32-sample blocks there are 8
      // areas a side, so block 2, area 3 is tile 19, starting at sample 76.
      const u32 tx = bx * WaterAreasX(g) + ax, tz = bz * WaterAreasZ(g) + az;
      const u8 water = g.terrain->WaterByte(tx, tz);
      if (water == 0 || g.SubBlockIsCode0(tx, tz)) continue;
      const f32 y = WaterLevelFromByte(water);
      const u32 sx = tx * kWaterAreaSamples, sz = tz * kWaterAreaSamples;
      // A code 63 tile is one quad; any other is cut into 16 so that each sample gives its own
      // colour.
      if (g.SubBlockIsCode63(tx, tz)) {
        AddWaterQuad(g, sx, sz, kWaterAreaSamples, y, out);
        continue;
      }
      for (u32 cz = 0; cz < kWaterAreaSamples; ++cz)
        for (u32 cx = 0; cx < kWaterAreaSamples; ++cx) AddWaterQuad(g, sx + cx, sz + cz, 1, y, out);
    }
}

void CountWaterRequests(const CMapBlockGrid& g, std::vector<SStreamPoolClass>* vertexClasses,
                        std::vector<SStreamPoolClass>* indexClasses) {
  std::vector<u32> vertices, indices;
  for (u32 bz = 0; bz < g.BlocksZ(); ++bz)
    for (u32 bx = 0; bx < g.BlocksX(); ++bx) {
      u32 v = 0, i = 0;
      // Stays true only if each tile of the block is a code 63 one; such a block is left out of
      // the totals.
      bool flat = true;
      for (u32 az = 0; az < WaterAreasZ(g); ++az)
        for (u32 ax = 0; ax < WaterAreasX(g); ++ax) {
          const u32 tx = bx * WaterAreasX(g) + ax, tz = bz * WaterAreasZ(g) + az;
          if (g.SubBlockIsCode0(tx, tz)) {
            flat = false;
          } else if (g.SubBlockIsCode63(tx, tz)) {
            v += 4, i += 6;
          } else {
            v += 64, i += 94;
            flat = false;
          }
        }
      if (flat) continue;
      if (i >= 2) i -= 2;
      if (v && i) {
        vertices.push_back(v);
        indices.push_back(i);
      }
    }
  *vertexClasses = MakeWaterPoolClasses(std::move(vertices), sizeof(SMapWaterVertex));
  *indexClasses = MakeWaterPoolClasses(std::move(indices), sizeof(u16));
}

bool SizeWaterPools(const CMapBlockGrid& grid0, const CMapBlockGrid& grid1) {
  std::map<u64, u32> vertices, indices;
  for (const CMapBlockGrid* g : {&grid0, &grid1}) {
    std::vector<SStreamPoolClass> v, i;
    CountWaterRequests(*g, &v, &i);
    // Both grids draw from the same pools, and a size gets the larger of the two counts, not the
    // sum: 3 and 5 give 5. A block that gets no stream falls back on the shared quad.
    for (const SStreamPoolClass& c : v) vertices[c.size] = std::max(vertices[c.size], c.count);
    for (const SStreamPoolClass& c : i) indices[c.size] = std::max(indices[c.size], c.count);
  }
  std::vector<SStreamPoolClass> v, i;
  for (const auto& [size, count] : vertices) v.push_back({size, count});
  for (const auto& [size, count] : indices) i.push_back({size, count});
  TerminateWaterPools();
  if (g_waterVertexPool.Initialize(v.data(), static_cast<u32>(v.size())) &&
      g_waterIndexPool.Initialize(i.data(), static_cast<u32>(i.size())))
    return true;
  TerminateWaterPools();
  return false;
}

void TerminateWaterPools() {
  g_waterIndexPool.Terminate();
  g_waterVertexPool.Terminate();
}

// ---- the task

bool CWaterSurfaceTask::Create(CMapBlockGrid* grid) {
  Release();
  orgl::CDX11GraphicsDevice* device = orgl::g_pGraphicsDevice;
  if (!grid || !device) return false;
  m_grid = grid;
  m_declaration = device->CreateVertexDeclaration(kWaterElements, 2);
  // Sized before Restore, which writes the shared quad into the all-sea records.
  m_records.assign(u64{grid->BlocksX()} * grid->BlocksZ(), Record{});
  if (Restore(device) < 0 || !m_declaration) {
    Release();
    return false;
  }
  return true;
}

void CWaterSurfaceTask::Release() {
  // Has to come before Invalidate: ReleaseBlock needs the records and the quad pointer to know
  // which streams go back to the pools.
  if (m_grid)
    for (u32 bz = 0; bz < m_grid->BlocksZ() && !m_records.empty(); ++bz)
      for (u32 bx = 0; bx < m_grid->BlocksX(); ++bx) ReleaseBlock(bx, bz);
  (void)Invalidate(nullptr);
  m_records.clear();
  if (m_declaration) orgl::ReleaseResourceRef(m_declaration);
  m_declaration = nullptr;
  m_grid = nullptr;
}

void CWaterSurfaceTask::GiveSharedQuad(Record& r) {
  r.vertices = m_quadVertices;
  r.indices = m_quadIndices;
  r.vertexCount = r.vertices ? 4 : 0;
  r.indexCount = r.vertices ? 4 : 0;
}

i32 CWaterSurfaceTask::Restore(orgl::CDX11GraphicsDevice* device) {
  if (!m_grid || !device) return 0;
  if (!m_quadVertices) {
    const f32 s = static_cast<f32>(m_grid->blockSamplesX) * m_grid->spacingX;
    const SMapWaterVertex quad[4] = {
        {0, 0, 0, 0xFFFFFFFFu}, {s, 0, 0, 0xFFFFFFFFu}, {0, 0, s, 0xFFFFFFFFu}, {s, 0, s, 0xFFFFFFFFu}};
    m_quadVertices = device->CreateVertexStream(quad, sizeof(quad), 0);
  }
  if (!m_quadIndices) {
    const u16 strip[4] = {0, 2, 1, 3};
    m_quadIndices = device->CreateIndexStream(strip, sizeof(strip), orgl::kIndex16, 0);
  }
  if (!m_quadVertices || !m_quadIndices) {
    if (m_quadVertices) orgl::ReleaseResourceRef(m_quadVertices);
    if (m_quadIndices) orgl::ReleaseResourceRef(m_quadIndices);
    m_quadVertices = nullptr;
    m_quadIndices = nullptr;
    return kMapRenderFailure;
  }
  // All-sea blocks get their quad back here; the others stay empty until BuildBlock is called for
  // them.
  for (u32 bz = 0; bz < m_grid->BlocksZ(); ++bz)
    for (u32 bx = 0; bx < m_grid->BlocksX(); ++bx)
      if (m_grid->Block(bx, bz).flags & kMapBlockAllSea) GiveSharedQuad(m_records[bz * m_grid->BlocksX() + bx]);
  return 0;
}

i32 CWaterSurfaceTask::Invalidate(orgl::CDX11GraphicsDevice*) {
  // The pools drop their own streams; the records only forget them.
  for (Record& r : m_records) r = Record{};
  if (m_quadVertices) orgl::ReleaseResourceRef(m_quadVertices);
  if (m_quadIndices) orgl::ReleaseResourceRef(m_quadIndices);
  m_quadVertices = nullptr;
  m_quadIndices = nullptr;
  return 0;
}

void CWaterSurfaceTask::BuildBlock(u32 bx, u32 bz, bool far) {
  if (!m_grid || bx >= m_grid->BlocksX() || bz >= m_grid->BlocksZ()) return;
  Record& r = m_records[bz * m_grid->BlocksX() + bx];
  const u8 flags = m_grid->Block(bx, bz).flags;
  // A filled record is kept as it is: a block given the quad while far gets its own mesh only
  // after ReleaseBlock.
  if (r.vertices || (flags & kMapBlockAllFlat)) return;
  if ((flags & kMapBlockAllSea) || far) {
    GiveSharedQuad(r);
    return;
  }
  SMapWaterMesh mesh;
  BuildWaterBlockMesh(*m_grid, bx, bz, &mesh);
  if (mesh.vertices.empty()) return;
  const u64 vertexBytes = mesh.vertices.size() * sizeof(SMapWaterVertex), indexBytes = mesh.indices.size() * 2;
  orgl::CDX11VertexStream* vertices = g_waterVertexPool.Acquire(vertexBytes, 0);
  orgl::CDX11IndexStream* indices = g_waterIndexPool.Acquire(indexBytes, 0);
  if (!vertices || !indices || !WriteStream(vertices, mesh.vertices.data(), vertexBytes) ||
      !WriteStream(indices, mesh.indices.data(), indexBytes)) {
    // Whatever was acquired goes back and the shared quad stands in, so the record does not end up
    // with half a pair.
    if (vertices) g_waterVertexPool.Release(vertices, 0);
    if (indices) g_waterIndexPool.Release(indices, 0);
    GiveSharedQuad(r);
    return;
  }
  r.vertices = vertices;
  r.indices = indices;
  r.vertexCount = static_cast<u32>(mesh.vertices.size());
  r.indexCount = static_cast<u32>(mesh.indices.size());
}

void CWaterSurfaceTask::ReleaseBlock(u32 bx, u32 bz) {
  if (!m_grid || bx >= m_grid->BlocksX() || bz >= m_grid->BlocksZ() || m_records.empty()) return;
  Record& r = m_records[bz * m_grid->BlocksX() + bx];
  // The shared quad belongs to the task; handing it to a pool would give away a stream the pool
  // does not own.
  if (r.vertices && r.vertices != m_quadVertices) {
    g_waterVertexPool.Release(r.vertices, 0);
    g_waterIndexPool.Release(r.indices, 0);
  }
  r = Record{};
}
