#pragma once
// Placements the stage adds at run time to those of its stage file (one
// table for the battle): the stage start clears and fills it, the object set
// writes it into the object section before it builds the objects, and the
// dirty flag makes its next worker pass set the new objects on the ground.
#include <functional>

#include "engine/core/maths.h"
#include "platform/types.h"

class CStage;
class CStageObjectSet;

// Position, rotation angles and scale of a stage object.
struct StageObjectTransform {
  f32 position[3];
  f32 rotation[3];
  f32 scale[3];
};

struct StagePlacementEntry {
  StageObjectTransform transform;  // scale left 0: nothing reads it
  u8 kind;
  u8 extra;
  u32 value;
};

inline constexpr u32 kStagePlacementCapacity = 128;
inline constexpr u32 kStagePlacementRecordSize = 28;

// The first type record whose class has the kind and parameter.
using StageTypeByClassLookup = std::function<u16(u8 kind, u8 parameter)>;

struct StagePlacementTable {
  CStageObjectSet* objectSet;  // the set created last
  u32 count;
  u32 word;  // cleared by WriteToSection, read by the object set
  StagePlacementEntry entries[kStagePlacementCapacity];
  u32 dirty;      // raised by Add, cleared once the objects are set down
  u32 baseIndex;  // placeholder objects kept for run-time placements

  // Zeroes the table and keeps the base index.
  void Clear(u32 base);
  // Appends a placement turned about y by the direction (0: pi/2, 1: pi,
  // 2: -pi/2, 3: 0). False, table unchanged, when it is full or the
  // direction is not 0-3.
  [[nodiscard]] bool Add(u8 kind, const orgl::S_FLOAT_VECTOR4& position, u32 direction, u32 value, u8 extra);
  // Both read 0 while one of the stage's override words is set (a null
  // stage has none).
  u32 GetCount(const CStage* stage) const;
  u32 GetBaseIndex(const CStage* stage) const;
  // Writes every entry as placement record i of the object section
  // (position, quaternion of the y turn) and its type at index i of the
  // section's type index list. Nothing while an override word is set. False,
  // nothing written, when the section has no room for the entries.
  [[nodiscard]] bool WriteToSection(u8* section, u64 size, const StageTypeByClassLookup& findType,
                                    const CStage* stage);
};
