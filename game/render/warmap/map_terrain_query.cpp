/*
 * Answers height, water and picking questions about a block grid by reading its terrain samples.
 * World positions are turned into cells by removing the grid's origin and dividing by the spacing,
 * and heights come from the two triangles of a cell. Picking walks a ray about one cell at a time
 * and hands each short segment to the cell test, which uses the water surface instead of the
 * ground where water stands higher. Positions off the grid give height 0 or no hit.
 */
#include "game/render/warmap/map_terrain_query.h"

#include <algorithm>
#include <cmath>

#include "platform/saturate.h"

namespace {

// The far edge counts as valid, since heights have one record more per side than there are cells.
bool IsVertex(const CMapBlockGrid& grid, i32 x, i32 z) {
  return grid.terrain && x >= 0 && z >= 0 && x <= static_cast<i32>(grid.samplesX) && z <= static_cast<i32>(grid.samplesZ);
}

MapVec Vertex(const CMapBlockGrid& grid, i32 x, i32 z) {
  return {static_cast<f32>(x) * grid.spacingX + grid.originX, GetSampleHeight(grid, x, z),
          static_cast<f32>(z) * grid.spacingZ + grid.originZ, 1.0f};
}

i32 CellOf(f32 v, f32 origin, f32 spacing) {
  // Floor, not truncation: at spacing 2.5 an offset of -0.5 gives cell -1, where truncating would
  // give cell 0 and put an outside point in the grid. Saturating keeps huge quotients within i32.
  return spacing == 0.0f ? 0 : SaturateToInt<i32>(std::floor((v - origin) / spacing));
}

}  // namespace

f32 GetSampleHeight(const CMapBlockGrid& grid, i32 x, i32 z) {
  if (!IsVertex(grid, x, z)) return 0.0f;
  return grid.terrain->SampleHeight(static_cast<u32>(x), static_cast<u32>(z));
}

// Corner order is A (x, z), B one step along x, C one step along z, D opposite A. The triangle
// tests rely on B and C being the shared diagonal.
void GetCellQuad(const CMapBlockGrid& grid, MapVec out[4], i32 x, i32 z, i32 size) {
  out[0] = Vertex(grid, x, z);
  out[1] = Vertex(grid, x + size, z);
  out[2] = Vertex(grid, x, z + size);
  out[3] = Vertex(grid, x + size, z + size);
}

f32 GetTerrainHeight(const CMapBlockGrid& grid, f32 x, f32 z) {
  const f32 lx = x - grid.originX, lz = z - grid.originZ;
  // The negated comparisons also turn away NaN. The upper limits are exclusive, so that i + 1 and
  // j + 1 are still samples.
  if (!grid.terrain || !(lx >= 0.0f) || !(lz >= 0.0f) || lx >= static_cast<f32>(grid.samplesX) * grid.spacingX ||
      lz >= static_cast<f32>(grid.samplesZ) * grid.spacingZ)
    return 0.0f;
  const i32 i = grid.spacingX == 0.0f ? 0 : static_cast<i32>(lx / grid.spacingX);
  const i32 j = grid.spacingZ == 0.0f ? 0 : static_cast<i32>(lz / grid.spacingZ);
  const MapVec a = Vertex(grid, i, j), b = Vertex(grid, i + 1, j), c = Vertex(grid, i, j + 1), d = Vertex(grid, i + 1, j + 1);
  // Beyond the B-C diagonal lies D's triangle; on it, A's.
  const bool dSide = (x - a.x) + (z - a.z) > grid.spacingX;
  // With spacing 2.5, a point 2 along x and 1 along z into the cell sums to 3 and uses D's
  // triangle; 1 and 1 sums to 2 and uses A's.
  const MapVec plane = dSide ? PlaneFromPoints(&d, &c, &b) : PlaneFromPoints(&a, &b, &c);
  if (plane.y == 0.0f) return 0.0f;
  // Solves the plane equation for y; a plane with no y part was turned away above because this
  // would divide by zero.
  return -(plane.x * x + plane.z * z + plane.w) / plane.y;
}

f32 GetWaterHeight(const CMapBlockGrid& grid, f32 x, f32 z) {
  if (!grid.terrain) return 0.0f;
  // A water tile is four cells wide: at spacing 2.5 that is 10 units, so an offset of 25 falls in
  // tile 2.
  const i32 tx = CellOf(x, grid.originX, 4.0f * grid.spacingX);
  const i32 tz = CellOf(z, grid.originZ, 4.0f * grid.spacingZ);
  if (tx < 0 || tz < 0 || static_cast<u32>(tx) >= grid.samplesX / 4 || static_cast<u32>(tz) >= grid.samplesZ / 4)
    return 0.0f;
  return WaterLevelFromByte(grid.terrain->WaterByte(static_cast<u32>(tx), static_cast<u32>(tz)));
}

bool CellHasWater(const CMapBlockGrid& grid, i32 x, i32 z) {
  if (!grid.terrain || x < 0 || z < 0 || static_cast<u32>(x) >= grid.samplesX || static_cast<u32>(z) >= grid.samplesZ)
    return false;
  const u8 b = grid.terrain->WaterByte(static_cast<u32>(x) / 4, static_cast<u32>(z) / 4);
  return b != 0 && WaterLevelFromByte(b) > 0.0f;
}

bool IntersectCell(const CMapBlockGrid& grid, MapVec* hit, const MapVec& start, const MapVec& end, i32 x, i32 z) {
  // Checking two opposite corners covers the other two as well.
  if (!IsVertex(grid, x, z) || !IsVertex(grid, x + 1, z + 1)) return false;
  MapVec q[4];
  GetCellQuad(grid, q, x, z, 1);
  if (CellHasWater(grid, x, z)) {
    const f32 cx = (q[0].x + q[3].x) * 0.5f, cz = (q[0].z + q[3].z) * 0.5f;
    const f32 water = GetWaterHeight(grid, cx, cz);
    // Water replaces the ground only where it stands above it at the cell's centre; the whole quad
    // then becomes flat at water level.
    if (water > GetTerrainHeight(grid, cx, cz))
      for (MapVec& p : q) p.y = water;
  }
  const f32 lo = std::min(start.y, end.y), hi = std::max(start.y, end.y);
  if (std::all_of(q, q + 4, [lo](const MapVec& p) { return p.y < lo; })) return false;
  // A segment wholly below the four corners has already passed beneath the surface, and it may
  // still count as a hit.
  const bool under = std::all_of(q, q + 4, [hi](const MapVec& p) { return p.y > hi; });
  if (under) {
    // Tilt the quad across the segment so that it is crossed.
    q[0].y = q[3].y = lo;
    q[1].y = q[2].y = hi;
  }
  const MapVec dir{end.x - start.x, end.y - start.y, end.z - start.z, 0.0f};
  f32 distance = 0.0f;
  MapVec at;
  if (!IntersectRayTriangle(&at, &distance, start, dir, q[0], q[1], q[2]) &&
      !IntersectRayTriangle(&at, &distance, start, dir, q[3], q[2], q[1]))
    return false;
  // The tilted quad's height means nothing, so the ground height at the cell's first corner is
  // reported instead.
  if (under) at.y = GetSampleHeight(grid, x, z);
  *hit = at;
  return true;
}

bool PickTerrain(const CMapBlockGrid& grid, MapVec* hit, const MapVec& origin, const MapVec& direction) {
  const f32 hmax = HeightFromUnits(1023);
  if (origin.y < 0.0f || !grid.terrain) return false;
  MapVec p = origin;
  // No sample is higher than hmax, so a descending ray skips the empty space above it.
  if (origin.y > hmax && direction.y < 0.0f) {
    MapVec top;
    if (IntersectRayPlaneY(&top, origin, direction, hmax)) p = top;
  }
  const f32 horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  // A nearly vertical ray stays in one cell, and dividing by its horizontal length below would
  // blow the step up.
  if (horizontal <= 0.0001f) {
    if (direction.y >= 0.0f) return false;
    const MapVec end{p.x + direction.x, p.y + direction.y, p.z + direction.z, p.w};
    return IntersectCell(grid, hit, p, end, CellOf(p.x, grid.originX, grid.spacingX),
                         CellOf(p.z, grid.originZ, grid.spacingZ));
  }
  // Scales the step to one x spacing of horizontal travel: for direction x 3, z 4 and spacing 2.5
  // the scale is 0.5 and the step moves 1.5 and 2.
  const f32 scale = grid.spacingX / horizontal;
  const MapVec step{direction.x * scale, direction.y * scale, direction.z * scale, 0.0f};
  const f32 maxX = static_cast<f32>(grid.samplesX) * grid.spacingX, maxZ = static_cast<f32>(grid.samplesZ) * grid.spacingZ;
  // The cap bounds the walk on very large grids.
  for (u32 n = 0; n < 3000; ++n) {
    const MapVec next{p.x + step.x, p.y + step.y, p.z + step.z, p.w};
    const i32 ox = CellOf(p.x, grid.originX, grid.spacingX), oz = CellOf(p.z, grid.originZ, grid.spacingZ);
    const i32 nx = CellOf(next.x, grid.originX, grid.spacingX), nz = CellOf(next.z, grid.originZ, grid.spacingZ);
    if (IntersectCell(grid, hit, p, next, ox, oz)) return true;
    // A step that changes cell in both axes may clip either neighbour on the way, so both are
    // tested before the cell it ends in.
    if ((nx != ox || nz != oz) &&
        (IntersectCell(grid, hit, p, next, nx, oz) || IntersectCell(grid, hit, p, next, ox, nz) ||
         IntersectCell(grid, hit, p, next, nx, nz)))
      return true;
    p = next;
    const f32 lx = p.x - grid.originX, lz = p.z - grid.originZ;
    // Checked after the step, so the first segment is tested even when the ray starts outside the
    // grid.
    if (lx < 0.0f || lx >= maxX || lz < 0.0f || lz >= maxZ || p.y < 0.0f || p.y >= hmax) return false;
  }
  return false;
}
