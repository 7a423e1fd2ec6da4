/*
 * Builds and owns the reduced-detail meshes of a terrain grid, one record per block. Initialize
 * creates what blocks share (declaration, one index strip per level, the flat quad) and a texture
 * context for each record; BindBlockTextures fills those contexts, and BuildBlock then writes a
 * block's vertices into a stream from g_lodVertexPool. A record only borrows its index strip and
 * the flat quad, while a pooled stream must go back through ReleaseBlock. The vertex order and the
 * index strips are computed separately and have to agree. The grid must outlive Terminate, which
 * still reads its block counts.
 */
#include "game/render/warmap/map_lod_blocks.h"

#include <cassert>
#include <cmath>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_stream_pool.h"

// The byte offsets 0, 12, 20, 28, 32 and 36 follow the fields of SMapLodVertex, so a change to
// that struct has to be repeated here.
const orgl::S_VERTEX_ELEMENT kLodElements[6] = {{0, 0, 2, 0, 0, 0},  {0, 12, 11, 0, 3, 0}, {0, 20, 11, 0, 6, 0},
                                                {0, 28, 10, 0, 5, 0}, {0, 32, 10, 0, 5, 1}, {0, 36, 10, 0, 5, 2}};

namespace {

u32 LevelStep(u32 level) { return static_cast<u32>(std::pow(2.0f, static_cast<f32>(level))); }

void SetHalves(u16* out, f32 x, f32 y, f32 z, f32 w) {
  out[0] = MapFloatToHalf(x), out[1] = MapFloatToHalf(y), out[2] = MapFloatToHalf(z), out[3] = MapFloatToHalf(w);
}

// Blocks include their far border, so sx can reach samplesX and sz samplesZ: the second block of a
// 64-sample row reads column 32 + 32 = 64. The terrain must hold that extra row and column.
SMapLodVertex GridVertex(const CMapBlockGrid& grid, u32 sx, u32 sz, f32 lu, f32 lv) {
  const orgl::S_FLOAT_VECTOR4 p = grid.GetSamplePosition(static_cast<i32>(sx), static_cast<i32>(sz));
  const SMapHeightRecord& h = grid.terrain->Height(sx, sz);
  SMapLodVertex v{};
  v.x = p.x, v.y = p.y, v.z = p.z;
  SetHalves(v.normal, DecodeUnitByte(h.normal[0]), DecodeUnitByte(h.normal[1]), DecodeUnitByte(h.normal[2]), 0.0f);
  SetHalves(v.tangent, DecodeUnitByte(h.tangent[0]), DecodeUnitByte(h.tangent[1]), DecodeUnitByte(h.tangent[2]), 1.0f);
  v.local[0] = v.detail[0] = MapFloatToHalf(lu);
  v.local[1] = v.detail[1] = MapFloatToHalf(lv);
  f32 uv[2];
  MapTextureUv(grid, sx, sz, EMapCornerRule::Diagonal, uv);
  v.map[0] = MapFloatToHalf(uv[0]);
  v.map[1] = MapFloatToHalf(uv[1]);
  return v;
}

}  // namespace

// Emits the grid rows and then the four skirts as one strip, repeating indices at each join so
// that the triangles between parts have no area. Each part has an even length, which keeps the
// winding the same throughout. For side 32 at level 4 the step is 16, a = b = 2 and G = 9, giving
// 14 grid indices, 2 to reach the skirts, 4 * 6 for the skirts and 3 * 2 for their joins: 46. The
// step must divide side evenly.
std::vector<u16> BuildLodLevelIndices(u32 side, u32 level) {
  const u32 s = LevelStep(level);
  const u32 a = side / s, b = side / s;
  const u32 G = (a + 1) * (b + 1);
  auto at = [a](u32 r, u32 c) { return static_cast<u16>(r * (a + 1) + c); };
  std::vector<u16> out;
  auto put = [&out](u32 i) { out.push_back(static_cast<u16>(i)); };
  for (u32 r = 0; r < b; ++r) {
    for (u32 c = 0; c <= a; ++c) put(at(r, c)), put(at(r + 1, c));
    if (r + 1 < b) put(at(r + 1, a)), put(at(r + 1, 0));
  }
  put(at(b, a));
  // Skirt vertices start at G, in the order BuildLodBlockVertices appends them. Top and right put
  // the skirt vertex before the edge vertex, bottom and left the reverse, so that all four walls
  // wind to face outwards.
  put(G);  // top skirt
  for (u32 k = 0; k <= a; ++k) put(G + k), put(at(0, k));
  put(a), put(at(b, 0));
  for (u32 k = 0; k <= a; ++k) put(at(b, k)), put(G + (a + 1) + k);  // bottom skirt
  put(G + (a + 1) + a), put(0);
  const u32 left = G + 2 * (a + 1), right = left + (b + 1);
  for (u32 r = 0; r <= b; ++r) put(at(r, 0)), put(left + r);
  put(left + b), put(right);
  for (u32 r = 0; r <= b; ++r) put(right + r), put(at(r, a));
  return out;
}

// Row-major grid vertices come first, then the top, bottom, left and right skirts, which is the
// layout the strip's offsets assume. At level 1 a 32-sample block has 17 * 17 + 4 * 17 = 357
// vertices. A corner sample appears three times, because the grid and the two skirts meeting there
// need different normals.
std::vector<SMapLodVertex> BuildLodBlockVertices(const CMapBlockGrid& grid, u32 bx, u32 bz, u32 level) {
  const u32 s = LevelStep(level);
  const u32 side = grid.blockSamplesX;
  assert(side == grid.blockSamplesZ);
  const u32 sx0 = bx * side, sz0 = bz * side;
  const f32 fside = static_cast<f32>(side);
  std::vector<SMapLodVertex> out;
  for (u32 r = 0; r <= side; r += s)
    for (u32 c = 0; c <= side; c += s)
      out.push_back(GridVertex(grid, sx0 + c, sz0 + r, static_cast<f32>(c) / fside, static_cast<f32>(r) / fside));

  // Five sample spacings: 12.5 units at a spacing of 2.5, the same at each level.
  const f32 drop = 5.0f * grid.spacingX;
  auto skirt = [&](u32 c, u32 r, const f32 n[3], const f32 t[3]) {
    SMapLodVertex v = GridVertex(grid, sx0 + c, sz0 + r, static_cast<f32>(c) / fside, static_cast<f32>(r) / fside);
    v.y -= drop;
    SetHalves(v.normal, n[0], n[1], n[2], 0.0f);
    SetHalves(v.tangent, t[0], t[1], t[2], 1.0f);
    // The skirt's map coordinates skip the texture window and the corner rule.
    v.map[0] = MapFloatToHalf(static_cast<f32>(sx0 + c) / static_cast<f32>(grid.samplesX));
    v.map[1] = MapFloatToHalf(static_cast<f32>(sz0 + r) / static_cast<f32>(grid.samplesZ));
    v.detail[0] = v.detail[1] = MapFloatToHalf(1.0f);
    out.push_back(v);
  };
  // Each pair is the outward normal followed by the tangent along that edge.
  const f32 top[2][3] = {{0, 0, -1}, {1, 0, 0}}, bottom[2][3] = {{0, 0, 1}, {-1, 0, 0}};
  const f32 left[2][3] = {{-1, 0, 0}, {0, 0, -1}}, right[2][3] = {{1, 0, 0}, {0, 0, 1}};
  for (u32 c = 0; c <= side; c += s) skirt(c, 0, top[0], top[1]);
  for (u32 c = 0; c <= side; c += s) skirt(c, side, bottom[0], bottom[1]);
  for (u32 r = 0; r <= side; r += s) skirt(0, r, left[0], left[1]);
  for (u32 r = 0; r <= side; r += s) skirt(side, r, right[0], right[1]);
  return out;
}

// Vertices run (0, 0), (1, 0), (0, 1), (1, 1), which the indices 0, 2, 1, 3 in Initialize turn
// into two triangles. The corner tangent is shared by the four vertices, but heights and normals
// stay those of each sample.
std::vector<SMapLodVertex> BuildLodFlatQuad(const CMapBlockGrid& grid) {
  std::vector<SMapLodVertex> out;
  const SMapHeightRecord& corner = grid.terrain->Height(32, 32);
  for (u32 k = 0; k < 4; ++k) {
    const u32 c = (k & 1) * 32, r = (k >> 1) * 32;
    SMapLodVertex v = GridVertex(grid, c, r, static_cast<f32>(k & 1), static_cast<f32>(k >> 1));
    SetHalves(v.tangent, DecodeUnitByte(corner.tangent[0]), DecodeUnitByte(corner.tangent[1]),
              DecodeUnitByte(corner.tangent[2]), 1.0f);
    out.push_back(v);
  }
  return out;
}

// Expects an empty object, so Terminate has to come before a second call. A failed creation is
// only noted in ok, and the single check at the end lets Terminate release whatever was made.
bool CMapLodBlocks::Initialize(CMapBlockGrid* grid, u32 levelCount) {
  assert(grid && m_records.empty() && levelCount <= kMapLodLevels);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  m_grid = grid;
  m_levelCount = levelCount;
  m_declaration = device->CreateVertexDeclaration(kLodElements, 6);
  bool ok = m_declaration != nullptr;
  for (u32 level = 0; level < levelCount; ++level) {
    const std::vector<u16> strip = BuildLodLevelIndices(grid->blockSamplesX, level);
    m_levelIndices.push_back(
        device->CreateIndexStream(strip.data(), static_cast<u32>(strip.size() * 2), orgl::kIndex16, 0));
    m_levelIndexCounts.push_back(static_cast<u32>(strip.size()));
    ok = ok && m_levelIndices.back();
  }
  m_records.assign(u64{grid->BlocksX()} * grid->BlocksZ(), Mesh{});
  for (Mesh& m : m_records) {
    m.textures = device->CreateTexContext(4);
    ok = ok && m.textures;
  }
  const std::vector<SMapLodVertex> flat = BuildLodFlatQuad(*grid);
  const u16 flatIndices[4] = {0, 2, 1, 3};
  m_flatVertices = device->CreateVertexStream(flat.data(), static_cast<u32>(flat.size() * sizeof(SMapLodVertex)), 0);
  m_flatIndices = device->CreateIndexStream(flatIndices, sizeof flatIndices, orgl::kIndex16, 0);
  if (!ok || !m_flatVertices || !m_flatIndices) {
    Terminate();
    return false;
  }
  return true;
}

void CMapLodBlocks::BindBlockTextures(bool reset, const SMapBlockTextureSources& sources) {
  if (!m_grid) return;
  const auto slot = [](orgl::CDX11TexContext* ctx, i32 i) { return ctx ? ctx->GetSlot(i) : nullptr; };
  for (u32 i = 0; i < m_records.size(); ++i) {
    Mesh& m = m_records[i];
    // A grid without a texture list counts as texture 1 throughout, so none of its blocks becomes
    // flat.
    const u32 t = m_grid->blockTextures ? m_grid->blockTextures[i] : 1;
    if (orgl::CDX11TexContext* ctx = m.textures) {
      // An index past the list finds no slot there: the block draws without.
      (void)ctx->SetSlot(0, t == 0 ? slot(sources.commonGround, 0) : slot(sources.blockList, static_cast<i32>(t)));
      (void)ctx->SetSlot(1, slot(sources.ground, 1));
      (void)ctx->SetSlot(2, slot(sources.detail, 1));
      (void)ctx->SetSlot(3, slot(sources.ground, 3));
    }
    if (!reset || t != 0) continue;
    // The flat quad is drawn at the block's offset.
    m.vertices = m_flatVertices;
    m.vertexCount = 4;
    m.indices = m_flatIndices;
    m.indexCount = 4;
  }
}

void CMapLodBlocks::BuildBlock(u32 bx, u32 bz, u32 level) {
  if (!m_grid || bx >= m_grid->BlocksX() || bz >= m_grid->BlocksZ() || level >= m_levelCount) return;
  // The old stream goes back before a new one is requested, so a rebuild can reuse it. This also
  // has to precede the change of m.level, which ReleaseBlock needs to return the stream.
  ReleaseBlock(bx, bz);
  const std::vector<SMapLodVertex> vertices = BuildLodBlockVertices(*m_grid, bx, bz, level);
  const u64 bytes = vertices.size() * sizeof(SMapLodVertex);
  Mesh& m = m_records[bz * m_grid->BlocksX() + bx];
  m.vertices = g_lodVertexPool.Acquire(bytes, 0);
  if (m.vertices && !WriteStream(m.vertices, vertices.data(), bytes)) {
    g_lodVertexPool.Release(m.vertices, 0);
    m.vertices = nullptr;
  }
  // Without a stream the count is zero, yet the indices and level are still set, so null vertices
  // are the sign of an empty block.
  m.vertexCount = m.vertices ? static_cast<u32>(vertices.size()) : 0;
  m.indices = m_levelIndices[level];
  m.indexCount = m_levelIndexCounts[level];
  m.level = level;
}

void CMapLodBlocks::ReleaseBlock(u32 bx, u32 bz) {
  if (!m_grid || bx >= m_grid->BlocksX() || bz >= m_grid->BlocksZ()) return;
  Mesh& m = m_records[bz * m_grid->BlocksX() + bx];
  // Level 1 passes 6 - 1 - 1 = 4: finer levels need larger streams and so map to higher classes.
  // The range check keeps kMapLodNone from wrapping the subtraction. The flat quad never came from
  // the pool and stays in its record.
  if (m.vertices && m.vertices != m_flatVertices && m.level < kMapLodLevels)
    g_lodVertexPool.Release(m.vertices, kMapLodLevels - 1 - m.level);
  if (m.vertices != m_flatVertices) m.vertices = nullptr;
  m.level = kMapLodNone;
}

// Pooled streams are handed back while the records and the grid pointer still exist; the flat quad
// is released once, by its owner, not per record. Clearing the pointers and lists makes a second
// call harmless.
void CMapLodBlocks::Terminate() {
  if (m_grid)
    for (u32 bz = 0; bz < m_grid->BlocksZ() && !m_records.empty(); ++bz)
      for (u32 bx = 0; bx < m_grid->BlocksX(); ++bx) ReleaseBlock(bx, bz);
  for (Mesh& m : m_records)
    if (m.textures) orgl::ReleaseResourceRef(m.textures);
  m_records.clear();
  for (orgl::CDX11IndexStream* s : m_levelIndices)
    if (s) orgl::ReleaseResourceRef(s);
  m_levelIndices.clear();
  m_levelIndexCounts.clear();
  if (m_flatVertices) orgl::ReleaseResourceRef(m_flatVertices);
  if (m_flatIndices) orgl::ReleaseResourceRef(m_flatIndices);
  if (m_declaration) orgl::ReleaseResourceRef(m_declaration);
  m_flatVertices = nullptr;
  m_flatIndices = nullptr;
  m_declaration = nullptr;
  m_grid = nullptr;
}
