#pragma once
// The stage's wall lines and region list: what the AI asks when it wants to
// know whether a wall stands between two nearby points (a target behind it
// cannot be reached) and whether a point lies in one of the stage's listed
// regions (game mode 3). Wall lines are ground segments; a 32 x 32 bit set of
// the 5000-unit route cells they pass through keeps the segment tests to
// points standing in such a cell. Regions are ground rectangles with an id.
#include "platform/types.h"

namespace orgl {
struct S_FLOAT_VECTOR4;
}

inline constexpr u32 kStageWallLineCapacity = 256;
inline constexpr u32 kStageRegionCapacity = 64;
inline constexpr u32 kStageWallCellsPerSide = 32;
inline constexpr f32 kStageWallCellScale = 0.0002f;  // 5000-unit route cells

struct SStageWallLine {
  f32 ax, az;
  f32 bx, bz;
};

struct SStageRegion {
  i32 id;  // negative: a region the callers may skip
  f32 minX, minZ;
  f32 maxX, maxZ;  // inclusive
};

class CStageWallLines {
 public:
  // Replaces the lines; a line with an end that is not a finite number is
  // dropped, and so is every line past the capacity. Returns the kept count.
  u32 Set(const SStageWallLine* lines, u32 count);
  void Clear();
  i16 GetCount() const { return static_cast<i16>(m_count); }
  // Zeros for an index out of range.
  void GetLine(u32 index, f32 a[2], f32 b[2]) const;
  // Whether a wall line passes through route cell (x, z); false off the
  // 32 x 32 set.
  bool IsWallCell(i32 x, i32 z) const;
  // False when neither point's route cell holds a wall line (a point off
  // the set or not a number holds none); else whether a line crosses the
  // ground segment from a to b (touching counts).
  [[nodiscard]] bool IsWallBetween(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) const;

 private:
  void MarkCells(const SStageWallLine& line);
  SStageWallLine m_lines[kStageWallLineCapacity] = {};
  u32 m_count = 0;
  u8 m_cells[kStageWallCellsPerSide * kStageWallCellsPerSide / 8] = {};  // bit x + 32 z
};

class CStageRegionList {
 public:
  // Replaces the regions; a rectangle that is not made of finite numbers or
  // whose minimum exceeds its maximum is dropped, and so is every one past
  // the capacity. Returns the kept count.
  u32 Set(const SStageRegion* regions, u32 count);
  void Clear() { m_count = 0; }
  u32 GetCount() const { return m_count; }
  // Whether (x, z) lies in one of the rectangles, bounds included; regions
  // with a negative id are left out when `skipNegativeIds` is set.
  [[nodiscard]] bool Contains(f32 x, f32 z, bool skipNegativeIds) const;

 private:
  SStageRegion m_regions[kStageRegionCapacity] = {};
  u32 m_count = 0;
};

// Whether the segments a-b and c-d cross on the ground: their bounding boxes
// overlap and each one's end points do not lie strictly on one side of the
// other (cross products within 1.1920929e-5 of zero count as on the line).
bool DoGroundSegmentsCross(f32 ax, f32 az, f32 bx, f32 bz, f32 cx, f32 cz, f32 dx, f32 dz);
