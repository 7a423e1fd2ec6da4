#pragma once
// The ground under a point of the war map: sample and surface heights,
// water heights and a ray cast through the terrain, over one block grid
// (the scene passes its grid 0).
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_sun_flare.h"

// Height of vertex (x, z) of the grid; 0 outside it.
[[nodiscard]] f32 GetSampleHeight(const CMapBlockGrid& grid, i32 x, i32 z);
// Vertices (x, z), (x + size, z), (x, z + size), (x + size, z + size) as world points.
void GetCellQuad(const CMapBlockGrid& grid, MapVec out[4], i32 x, i32 z, i32 size);
// Height of the terrain surface at world (x, z): the cell's two triangles
// split along the diagonal from (i + 1, j) to (i, j + 1); 0 outside the grid.
[[nodiscard]] f32 GetTerrainHeight(const CMapBlockGrid& grid, f32 x, f32 z);
// Water level at world (x, z); 0 where there is none or outside the grid.
[[nodiscard]] f32 GetWaterHeight(const CMapBlockGrid& grid, f32 x, f32 z);
// Cell (x, z) lies in a tile with water.
[[nodiscard]] bool CellHasWater(const CMapBlockGrid& grid, i32 x, i32 z);
// The segment start-end against cell (x, z), flooded cells at their water
// level; a segment running under the surface hits at the cell's first vertex.
[[nodiscard]] bool IntersectCell(const CMapBlockGrid& grid, MapVec* hit, const MapVec& start, const MapVec& end, i32 x,
                                 i32 z);
// First terrain (or water) hit of a ray, walked cell by cell for at most 3000 cells.
[[nodiscard]] bool PickTerrain(const CMapBlockGrid& grid, MapVec* hit, const MapVec& origin, const MapVec& direction);

// The sun flare's terrain ray over one grid.
class CMapGridTerrainPicker final : public IMapTerrainPicker {
 public:
  explicit CMapGridTerrainPicker(const CMapBlockGrid* grid) : m_grid(grid) {}
  bool IsRayBlocked(const MapVec& origin, const MapVec& direction) override {
    MapVec hit{};
    return m_grid && PickTerrain(*m_grid, &hit, origin, direction);
  }

 private:
  const CMapBlockGrid* m_grid;
};
