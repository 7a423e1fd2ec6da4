#pragma once
// Searches over the stage objects for the event presentation, the AI and
// the battle rules. Distances are in the floor plane (x, z).
#include "engine/core/maths.h"
#include "game/stage/stage_object_set.h"

inline constexpr f32 kStageSearchSlack = 1.1920929e-5f;

// The kind-16 object of the kind parameter nearest to the position within
// the limit (the whole object array); a tie keeps the earlier. distance
// (when given) gets the best distance, limit + slack when none was found.
CStageObject* FindNearestParamObject(const CStageObjectSet* set, u32 parameter, const orgl::S_FLOAT_VECTOR4& position,
                                     f32 limit, f32* distance);

// What a cell break needs of the damage rules and the hit trigger.
class IStageObjectBreaks {
 public:
  virtual ~IStageObjectBreaks() = default;
  // A kind-3 object: whether it has fired, and firing it.
  virtual bool IsTriggered(const CStageObject& object) = 0;
  virtual void Trigger(CStageObject* object) = 0;
  // True when every breakable part is broken already.
  virtual bool AreAllPartsBroken(const CStageObject& object) = 0;
  virtual void BreakAllParts(CStageObject* object, const orgl::S_FLOAT_VECTOR4& point,
                             const orgl::S_FLOAT_VECTOR4& direction) = 0;
};

// The route cell (5000 units) of a coordinate: truncation toward zero.
i32 StageRouteCellOf(f32 coordinate);

// Breaks every destructible object whose position lies in the route cell,
// at the cell's centre (terrain height of the stage) upward; returns how
// many objects it broke or triggered.
u32 BreakObjectsInCell(CStageObjectSet* set, i32 cellX, i32 cellZ, IStageObjectBreaks* breaks);
