/*
 * Describes the war map's two grids and turns a descriptor plus loaded terrain into blocks with
 * bounds and flags. MakeMapGridDesc fills the descriptor from the global sample counts, and
 * Initialize checks it, copies it, builds the atlas tables and pattern codes, then has
 * ComputeBlockBounds fill each block. Height scans go through VisitHeightRow, which walks the
 * terrain's records run by run. Samples are shared along block and tile edges, so scans include
 * the far edge. The grid only points to its terrain, textures and rectangles, which must outlive
 * its use of them.
 */
#include "game/render/warmap/map_block_grid.h"

#include <algorithm>
#include <cassert>

#include "game/render/warmap/map_pattern_atlas.h"

namespace {

// In blocks, not samples, with y standing for the grid's z. The far limits 48 and 24 are the main
// grid's size: 1536 / 32 by 768 / 32.
constexpr SMapBlockRect kGrid0Excluded[] = {{0, 0, 15, 9},   {15, 0, 39, 9},  {42, 14, 48, 24}, {6, 21, 18, 24},
                                            {22, 21, 28, 24}, {39, 18, 42, 24}, {4, 9, 15, 11},  {17, 9, 27, 12}};
constexpr SMapBlockRect kGrid1Excluded[] = {{0, 0, 6, 5}, {14, 0, 18, 3}, {15, 9, 18, 12}};

}  // namespace

// MakeMapGridDesc reads these globals for both grids, since grid 1's origin depends on them, so
// set them before making either descriptor. Grid 1's own counts are left alone.
void SetMapGridConstants() {
  g_mapGrid0SamplesX = kMapGridCellsX;
  g_mapGrid0SamplesZ = kMapGridCellsZ;
}

SMapGridDesc MakeMapGridDesc(u32 index, CMapTerrainData* terrain, u16* blockTextures) {
  SMapGridDesc d{};
  d.spacingX = d.spacingZ = kMapSampleSpacing;
  d.blockSamplesX = d.blockSamplesZ = kMapBlockSamples;
  d.terrain = terrain;
  d.blockTextures = blockTextures;
  // Any index other than 0 yields grid 1.
  if (index == 0) {
    d.samplesX = g_mapGrid0SamplesX;
    d.samplesZ = g_mapGrid0SamplesZ;
    d.excludedRects = kGrid0Excluded;
    d.excludedRectCount = static_cast<u32>(std::size(kGrid0Excluded));
  } else {
    // Grid 1 sits beside grid 0, placed from grid 0's size.
    d.originX = static_cast<f32>((g_mapGrid0SamplesX * 3) / 4 + 192) * kMapSampleSpacing;
    // Converted to float before the minus sign, as negating the unsigned count would wrap.
    d.originZ = -static_cast<f32>(g_mapGrid0SamplesZ / 2) * kMapSampleSpacing;
    d.samplesX = g_mapGrid1SamplesX;
    d.samplesZ = g_mapGrid1SamplesZ;
    d.excludedRects = kGrid1Excluded;
    d.excludedRectCount = static_cast<u32>(std::size(kGrid1Excluded));
  }
  return d;
}

SMapUvRect MapGridTextureRect(u32 index) {
  return index == 0 ? SMapUvRect{0.0f, 0.0f, 1.0f, 1.0f} : SMapUvRect{0.0f, 0.0f, 0.30419921875f, 0.40283203125f};
}

bool CMapBlockGrid::Initialize(const SMapGridDesc& desc) {
  Reset();
  const CMapTerrainData* t = desc.terrain;
  // All checks come before the first copy. The block size must be a multiple of 4 because tiles
  // are 4 samples wide and the bounds code divides by that.
  if (!t || !t->IsReady() || desc.samplesX == 0 || desc.samplesZ == 0 || desc.samplesX > t->SamplesX() ||
      desc.samplesZ > t->SamplesZ() || desc.blockSamplesX == 0 || desc.blockSamplesZ == 0 ||
      desc.blockSamplesX % 4 != 0 || desc.blockSamplesZ % 4 != 0)
    return false;
  originX = desc.originX;
  originZ = desc.originZ;
  spacingX = desc.spacingX;
  spacingZ = desc.spacingZ;
  samplesX = desc.samplesX;
  samplesZ = desc.samplesZ;
  blockSamplesX = desc.blockSamplesX;
  blockSamplesZ = desc.blockSamplesZ;
  terrain = desc.terrain;
  blockTextures = desc.blockTextures;
  excludedRects = desc.excludedRects;
  // A null list forces the count to 0, so IsExcluded never reads through it.
  excludedRectCount = desc.excludedRects ? desc.excludedRectCount : 0;
  // Set back to the whole texture here, so a rectangle from MapGridTextureRect has to be stored
  // after Initialize.
  textureRect = {0.0f, 0.0f, 1.0f, 1.0f};

  atlasRegions = g_atlasRegions;
  atlasRegionSizes = g_atlasRegionSizes;
  atlasRegionShifts = g_atlasRegionShifts;
  BuildAtlasUvTableA(this, 1);
  BuildAtlasUvTableB(this, 1);
  BuildTransitionTileUvs();
  BuildPatternCodes(0, 0, samplesX, samplesZ);

  // The blocks must exist before the loop, which writes into them through Block(). Samples beyond
  // the last whole block belong to no block, as BlocksX() rounds down.
  blocks.assign(u64{BlocksX()} * BlocksZ(), SMapBlockBounds{});
  for (u32 bz = 0; bz < BlocksZ(); ++bz)
    for (u32 bx = 0; bx < BlocksX(); ++bx) ComputeBlockBounds(bx, bz);
  return true;
}

void CMapBlockGrid::Reset() {
  blocks.clear();
  // clear() alone keeps the capacity; this asks for the memory back.
  blocks.shrink_to_fit();
  blockTextures = nullptr;
  excludedRects = nullptr;
  excludedRectCount = 0;
}

orgl::S_FLOAT_VECTOR4 CMapBlockGrid::GetSamplePosition(i32 sx, i32 sz) const {
  // An index equal to the count is valid: 1536 cells have vertices 0 to 1536. Outside points also
  // get w = 0, where real ones have 1.
  if (!terrain || sx < 0 || sz < 0 || sx > static_cast<i32>(samplesX) || sz > static_cast<i32>(samplesZ))
    return {0.0f, 0.0f, 0.0f, 0.0f};
  return {static_cast<f32>(sx) * spacingX + originX,
          terrain->SampleHeight(static_cast<u32>(sx), static_cast<u32>(sz)),
          static_cast<f32>(sz) * spacingZ + originZ, 1.0f};
}

void CMapBlockGrid::GetBlockCorners(i32 blockX, i32 blockZ, orgl::S_FLOAT_VECTOR4 out[8]) const {
  // Each axis is judged alone: with 80-unit blocks and origin 0, block (-1, 2) gets x = 0 on both
  // sides but keeps z from 160 to 240.
  const bool inX = blockX >= 0 && blockX < static_cast<i32>(BlocksX());
  const bool inZ = blockZ >= 0 && blockZ < static_cast<i32>(BlocksZ());
  const f32 sizeX = static_cast<f32>(blockSamplesX) * spacingX, sizeZ = static_cast<f32>(blockSamplesZ) * spacingZ;
  const f32 x0 = inX ? static_cast<f32>(blockX) * sizeX + originX : 0.0f;
  const f32 x1 = inX ? static_cast<f32>(blockX + 1) * sizeX + originX : 0.0f;
  const f32 z0 = inZ ? static_cast<f32>(blockZ) * sizeZ + originZ : 0.0f;
  const f32 z1 = inZ ? static_cast<f32>(blockZ + 1) * sizeZ + originZ : 0.0f;
  // A block outside the grid has no bounds to read: its box is flat at 0.
  const SMapBlockBounds none{};
  const SMapBlockBounds& b = inX && inZ ? Block(static_cast<u32>(blockX), static_cast<u32>(blockZ)) : none;
  for (u32 level = 0; level < 2; ++level) {
    const f32 y = level == 0 ? b.minHeight : b.maxHeight;
    out[level * 4 + 0] = {x0, y, z0, 1.0f};
    out[level * 4 + 1] = {x1, y, z0, 1.0f};
    out[level * 4 + 2] = {x0, y, z1, 1.0f};
    out[level * 4 + 3] = {x1, y, z1, 1.0f};
  }
}

namespace {

// Calls visit with the height records of samples sx0..sx1 of row sz, in
// order, while it returns true; false when it stopped.
template <typename Visit>
bool VisitHeightRow(const CMapTerrainData& terrain, u32 sx0, u32 sx1, u32 sz, Visit visit) {
  // The inner loop advances sx, so HeightRun must report at least one record or this would not
  // end. For samples 0..32 and a first run of 20, the second request starts at 20 and uses 13
  // records.
  for (u32 sx = sx0; sx <= sx1;) {
    u32 n = 0;
    const SMapHeightRecord* run = terrain.HeightRun(sx, sz, &n);
    for (const u32 end = std::min(sx1 + 1, sx + n); sx < end; ++sx, ++run)
      if (!visit(*run)) return false;
  }
  return true;
}

}  // namespace

bool CMapBlockGrid::SubBlockHasCode(u32 tx, u32 tz, u32 code) const {
  // Tile (2, 1) reads samples 8..12 by 4..8, edges shared with its neighbours, and stops at the
  // first other code.
  for (u32 sz = tz * 4; sz <= tz * 4 + 4; ++sz)
    if (!VisitHeightRow(*terrain, tx * 4, tx * 4 + 4, sz, [code](const SMapHeightRecord& r) { return SurfaceCode(r) == code; }))
      return false;
  return true;
}

bool CMapBlockGrid::IsExcluded(u32 bx, u32 bz) const {
  const i32 x = static_cast<i32>(bx), z = static_cast<i32>(bz);
  for (u32 i = 0; i < excludedRectCount; ++i) {
    const SMapBlockRect& r = excludedRects[i];
    if (x >= r.x0 && x < r.x1 && z >= r.y0 && z < r.y1) return true;
  }
  return false;
}

void CMapBlockGrid::ComputeBlockBounds(u32 bx, u32 bz) {
  SMapBlockBounds& out = Block(bx, bz);
  const u32 sx0 = bx * blockSamplesX, sz0 = bz * blockSamplesZ;
  // Starts from a real sample, as starting from 0 would pull the range of high ground down to 0.
  f32 lo = terrain->SampleHeight(sx0, sz0), hi = lo;
  // Includes the first row and column of the next blocks, 33 x 33 samples for a 32-sample block,
  // so the box covers the surface up to the shared edge.
  for (u32 sz = sz0; sz <= sz0 + blockSamplesZ; ++sz) {
    (void)VisitHeightRow(*terrain, sx0, sx0 + blockSamplesX, sz, [&](const SMapHeightRecord& r) {
      const f32 h = SampleWorldHeight(r);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
      return true;
    });
  }

  const u32 tilesX = blockSamplesX / 4, tilesZ = blockSamplesZ / 4;
  const u32 tx0 = sx0 / 4, tz0 = sz0 / 4;
  f32 top = 0.0f;
  bool level = true;
  for (u32 tz = tz0; tz < tz0 + tilesZ; ++tz) {
    for (u32 tx = tx0; tx < tx0 + tilesX; ++tx) {
      const f32 l = WaterLevelFromByte(terrain->WaterByte(tx, tz));
      // Once `top` is positive a differing tile ends its row before the max, so `top` stays the
      // first positive level met: 3 then 5 leaves 3 and clears `level`. Dry tiles ahead of the
      // first wet one do not clear it.
      if (top > 0.0f && l != top) {
        level = false;
        break;  // the rest of this tile row is not looked at
      }
      top = std::max(top, l);
    }
  }

  if (IsExcluded(bx, bz)) {
    out.flags = kMapBlockExcluded;
  } else {
    // Starting all63 from `level` rules out the sea flag for uneven water, and && then skips the
    // sample reads once an answer is known.
    bool anyWater = false, all63 = level, all0 = true;
    for (u32 tz = tz0; tz < tz0 + tilesZ; ++tz) {
      for (u32 tx = tx0; tx < tx0 + tilesX; ++tx) {
        anyWater = anyWater || terrain->WaterByte(tx, tz) > 0;
        all63 = all63 && SubBlockIsCode63(tx, tz);
        all0 = all0 && SubBlockIsCode0(tx, tz);
      }
    }
    // All-flat takes precedence: a block with only code 0 gets no water bit even where its tiles
    // hold water.
    out.flags = all0 ? kMapBlockAllFlat : static_cast<u8>((anyWater ? kMapBlockWater : 0) | (all63 ? kMapBlockAllSea : 0));
  }
  out.minHeight = lo;
  // Water above the ground raises the box: ground up to 2 under water at 3 gives 3, so
  // GetBlockCorners encloses that surface too.
  out.maxHeight = std::max(hi, top);
  out.waterLevel = top;
}
