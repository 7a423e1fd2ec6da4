#pragma once
// The oriented boxes of stages 70-73 (walls, gates, bridges, platforms and
// ramps) beside their terrain and cell walls: loaded from a placement file
// (7253 + stage) and a box file (7257 + stage), kept in four lists, and
// asked for standing heights, circle sweeps against the walls and blocked
// segments.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "platform/types.h"

class IGameDataFileSource;

// One box of any list: its world matrix (rotation rows, translation in row
// 3), the inverse, and the local corners (w 1).
struct alignas(16) StageBoxCollisionBox {
  orgl::S_FLOAT_MATRIX44 world;
  orgl::S_FLOAT_MATRIX44 inverse;
  orgl::S_FLOAT_VECTOR4 min;
  orgl::S_FLOAT_VECTOR4 max;
};
static_assert(sizeof(StageBoxCollisionBox) == 160);

enum EStageBoxList : u32 {
  eSTAGE_BOX_ARCHES = 0,
  eSTAGE_BOX_FLAT_TOPS = 1,
  eSTAGE_BOX_WALLS = 2,
  eSTAGE_BOX_RAMPS = 3,
  eSTAGE_BOX_LISTS = 4,
};

class CStageBoxCollision {
 public:
  static constexpr u32 kPlacementFileBase = 7253;
  static constexpr u32 kBoxFileBase = 7257;
  static constexpr u32 kShapeRecordSize = 56;
  static constexpr u32 kPlacementRecordSize = 48;
  static constexpr u32 kBoxRecordSize = 48;
  static constexpr u32 kAllocTag = 45;

  static bool HasBoxCollision(u32 stage) { return stage >= 70 && stage <= 73; }

  // Zeroed, keeping the allocator (the system object's when null); null when
  // the allocation fails.
  [[nodiscard]] static CStageBoxCollision* Create(orgl::IMemoryAllocator* allocator);
  // Frees the lists and both files, then the object.
  static void Destroy(CStageBoxCollision* collision);

  // Both files whole into the object's allocator, then the lists. The stage
  // 70 gates read the current campaign record's progress flags. False when
  // the placement file is missing or a list cannot be allocated; a missing
  // box file is an empty box list. A null source is the game data's.
  [[nodiscard]] bool Load(u32 stage, IGameDataFileSource* source = nullptr);
  [[nodiscard]] bool Load(u32 stage, u8 progressFlags, IGameDataFileSource* source);

  // The highest standing height of the arches, flat tops and ramps at the
  // point, or `height` when none is strictly higher.
  [[nodiscard]] f32 GetTopHeight(const orgl::S_FLOAT_VECTOR4& point, f32 height) const;
  // A circle of `radius` moved from `start` to `end` against the wall boxes
  // (the excluded trailing ones aside): the number of faces and corners
  // crossed; the nearest crossing below *fraction sets it, the contact and
  // the normal. -1 (contact = start, fraction 0) when the start lies inside
  // a wall's footprint widened by the radius; the sweep stops there.
  [[nodiscard]] i32 SweepCircle(const orgl::S_FLOAT_VECTOR4& end, const orgl::S_FLOAT_VECTOR4& start, f32 radius,
                                f32 heightBand, orgl::S_FLOAT_VECTOR4* contact, orgl::S_FLOAT_VECTOR4* normal,
                                f32* fraction) const;
  // 1 when the segment from `start` to `end` is blocked by a wall (radius
  // 1, band 10); the contact is pulled back one unit toward the start. A
  // start inside a wall counts as free.
  [[nodiscard]] u32 QuerySegment(const orgl::S_FLOAT_VECTOR4& end, const orgl::S_FLOAT_VECTOR4& start,
                                 orgl::S_FLOAT_VECTOR4* contact, orgl::S_FLOAT_VECTOR4* normal) const;

  u32 GetCount(EStageBoxList list) const { return list < eSTAGE_BOX_LISTS ? m_counts[list] : 0; }
  const StageBoxCollisionBox* GetBox(EStageBoxList list, u32 i) const {
    return list < eSTAGE_BOX_LISTS && i < m_counts[list] ? &m_lists[list][i] : nullptr;
  }
  u32 GetExcludedWallCount() const { return m_excludedWalls; }

 private:
  CStageBoxCollision() = default;
  ~CStageBoxCollision() = default;
  [[nodiscard]] bool Build(u32 stage, u8 progressFlags);
  void FreeLists();
  void FreeFiles();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_placementFile = nullptr;
  u8* m_boxFile = nullptr;
  u32 m_placementFileSize = 0;
  u32 m_boxFileSize = 0;
  const u8* m_shapes = nullptr;      // shape-type records, m_shapeCount of them
  const u8* m_placements = nullptr;  // placement records, m_placementCount of them
  const u8* m_boxes = nullptr;       // box-file records, m_boxCount of them
  u32 m_shapeCount = 0;
  u32 m_placementCount = 0;
  u32 m_boxCount = 0;
  StageBoxCollisionBox* m_lists[eSTAGE_BOX_LISTS] = {};
  u32 m_counts[eSTAGE_BOX_LISTS] = {};
  u32 m_excludedWalls = 0;
};

// A circle of `radius` about the corner (cx, cz) met by the ray from
// `origin` along `direction` (box frame, horizontal): with L the horizontal
// length of the direction and d = direction / L, the first touch s1 >= 0
// gives contact origin + d s1, fraction s1 / L and the normal from the
// corner to the contact; a ray starting inside (or leaving) gives contact
// origin, fraction 0 and the normal from the corner to the origin (-d when
// that is too short). 0 when the ray passes the circle by.
[[nodiscard]] i32 SweepCircleAgainstCorner(const orgl::S_FLOAT_VECTOR4& origin, const orgl::S_FLOAT_VECTOR4& direction,
                                           f32 cx, f32 cz, f32 radius, orgl::S_FLOAT_VECTOR4* contact,
                                           orgl::S_FLOAT_VECTOR4* normal, f32* fraction);
