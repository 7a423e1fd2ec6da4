#pragma once
// A regular grid of 32 x 32-sample blocks laid over one terrain and placed
// in the world: the unit of streaming, culling and drawing of the war map's
// terrain. Set-up computes each block's height range, water level and a few
// classification flags, and writes the samples' pattern codes.
#include <vector>

#include "engine/core/maths.h"
#include "game/render/warmap/map_terrain_data.h"
#include "platform/types.h"

// Block flag bits.
inline constexpr u8 kMapBlockWater = 1;      // some tile holds water
inline constexpr u8 kMapBlockAllSea = 2;     // every tile is code 63 and the water is level
inline constexpr u8 kMapBlockAllFlat = 4;    // every tile is code 0
inline constexpr u8 kMapBlockExcluded = 16;  // inside an excluded rectangle; nothing else set
inline constexpr u8 kMapBlockFar = 32;       // set by the render scene

struct SMapBlockBounds {
  f32 minHeight = 0.0f;
  f32 maxHeight = 0.0f;
  f32 waterLevel = 0.0f;
  u8 flags = 0;
};

// Half-open block rectangle [x0, x1) x [y0, y1).
struct SMapBlockRect {
  i32 x0, y0, x1, y1;
};

struct SMapUvRect {
  f32 uMin, vMin, uMax, vMax;
};

struct SMapGridDesc {
  f32 originX, originZ;
  f32 spacingX, spacingZ;
  u32 samplesX, samplesZ;
  u32 blockSamplesX, blockSamplesZ;
  u32 unused[2];
  CMapTerrainData* terrain;
  u16* blockTextures;
  u32 excludedRectCount;
  const SMapBlockRect* excludedRects;
};

// The scene's two grids; their sample counts are tuning values. The main
// grid's counts are the map grid constants, set again whenever the render
// settings are created (SetMapGridConstants).
inline constexpr u32 kMapGridCellsX = 1536, kMapGridCellsZ = 768;
inline u32 g_mapGrid0SamplesX = kMapGridCellsX;
inline u32 g_mapGrid0SamplesZ = kMapGridCellsZ;
inline u32 g_mapGrid1SamplesX = 576;
inline u32 g_mapGrid1SamplesZ = 384;
inline constexpr f32 kMapSampleSpacing = 2.5f;
inline constexpr u32 kMapBlockSamples = 32;
// The main grid's cells across and down (1537 x 769 vertices, 2.5 units a cell).
void SetMapGridConstants();
// Grid `index` (0 or 1) over `terrain`, with its excluded rectangles.
SMapGridDesc MakeMapGridDesc(u32 index, CMapTerrainData* terrain, u16* blockTextures);
// The part of the shared map texture grid `index` uses.
SMapUvRect MapGridTextureRect(u32 index);

class CMapBlockGrid {
 public:
  // Copies the descriptor, builds the atlas tables and pattern codes and
  // every block's bounds. False (grid left empty) when the terrain is not
  // loaded or smaller than the descriptor, or the block size does not
  // divide into 4 x 4-sample tiles.
  [[nodiscard]] bool Initialize(const SMapGridDesc& desc);
  void Reset();

  // World point of sample (sx, sz); (0, 0, 0) outside the grid.
  orgl::S_FLOAT_VECTOR4 GetSamplePosition(i32 sx, i32 sz) const;
  // The block's box as eight corners (x, y, z, 1): min then max height,
  // each in the order (x0, z0), (x1, z0), (x0, z1), (x1, z1).
  void GetBlockCorners(i32 blockX, i32 blockZ, orgl::S_FLOAT_VECTOR4 out[8]) const;
  // All 5 x 5 height samples of tile (tx, tz) carry `code`.
  [[nodiscard]] bool SubBlockHasCode(u32 tx, u32 tz, u32 code) const;
  [[nodiscard]] bool SubBlockIsCode0(u32 tx, u32 tz) const { return SubBlockHasCode(tx, tz, 0); }
  [[nodiscard]] bool SubBlockIsCode63(u32 tx, u32 tz) const { return SubBlockHasCode(tx, tz, 63); }
  u32 GetAtlasStepB() const { return atlasStepB; }

  // Base atlas cells and overlay layers of the samples in [x0, x1) x [z0, z1).
  void BuildPatternCodes(u32 x0, u32 z0, u32 x1, u32 z1);
  // Appearance set 3 marks the odd kinds 1-9 with the variant flag; any other clears it.
  void UpdateVariantFlags(u32 appearanceSet);

  u32 BlocksX() const { return blockSamplesX ? samplesX / blockSamplesX : 0; }
  u32 BlocksZ() const { return blockSamplesZ ? samplesZ / blockSamplesZ : 0; }
  const SMapBlockBounds& Block(u32 bx, u32 bz) const { return blocks[bz * BlocksX() + bx]; }
  SMapBlockBounds& Block(u32 bx, u32 bz) { return blocks[bz * BlocksX() + bx]; }
  [[nodiscard]] bool IsExcluded(u32 bx, u32 bz) const;

  f32 spacingX = 0.0f, spacingZ = 0.0f;
  u32 samplesX = 0, samplesZ = 0;
  f32 originX = 0.0f, originZ = 0.0f;
  u32 blockSamplesX = 0, blockSamplesZ = 0;
  u16* blockTextures = nullptr;
  std::vector<SMapBlockBounds> blocks;
  CMapTerrainData* terrain = nullptr;
  SMapUvRect textureRect{0.0f, 0.0f, 1.0f, 1.0f};
  const SMapBlockRect* excludedRects = nullptr;
  u32 excludedRectCount = 0;
  const SMapBlockRect* atlasRegions = nullptr;
  const u32* atlasRegionSizes = nullptr;
  const u32* atlasRegionShifts = nullptr;
  u32 atlasStepA = 1;
  u32 atlasStepB = 1;

 private:
  void ComputeBlockBounds(u32 bx, u32 bz);
};
