#pragma once
// Searches over the stage objects for the event presentation, the AI and
// the battle rules. Distances are in the floor plane (x, z).
#include "engine/core/maths.h"
#include "game/stage/stage_object_markers.h"
#include "game/stage/stage_object_set.h"

inline constexpr f32 kStageSearchSlack = 1.1920929e-5f;

// The nearest searches: best starts at limit + slack, a later object wins
// only when strictly nearer, and distance (when given) gets the best, which
// is limit + slack when none was found.

// The marker (list 0) whose marker point is nearest in x, z.
CStageMarker* FindNearestStagePart(const CStageObjectSet* set, const orgl::S_FLOAT_VECTOR4& position, f32 limit,
                                   f32* distance);
// The approach object (list 0) with the nearest approach point; each one
// tested remembers its nearer point.
CStageApproachObject* FindNearestApproachObject(const CStageObjectSet* set, const orgl::S_FLOAT_VECTOR4& position,
                                                f32 limit, f32* distance);

// The first marker of list 0 with an id (65534 or below) whose radius
// covers the position in x, z.
CStageMarker* FindMarkerAtPosition(const CStageObjectSet* set, const orgl::S_FLOAT_VECTOR4& position);

// What the marker search for a side reads of the battle: the marker table
// (a side and an officer for a marker id) and the officers' presence.
struct StageMarkerEntry {
  u32 side;
  u32 officer;
};
class IStageMarkerTable {
 public:
  virtual ~IStageMarkerTable() = default;
  // False for an id the table does not hold.
  virtual bool GetMarkerEntry(u32 markerId, StageMarkerEntry* out) const = 0;
  virtual bool IsOfficerPresent(u32 officer) const = 0;
  // The officer's world site is complete (the world state by default).
  virtual bool IsSiteComplete(u32 officer) const;
};
inline constexpr u32 kStageMarkerOfficers = 72;
inline constexpr f32 kStageMarkerSideRange = 4000.0f;

// The first marker of list 0 within 4000 of the position whose entry
// belongs to a present officer (0-71, site complete) of the side: its point
// goes to `out`, returns 1; otherwise 0 (also without a table).
u32 FindMarkerForSide(const CStageObjectSet* set, const IStageMarkerTable* table, u32 side,
                      orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& position);

// Applies the display code to every marker of the id (list 0); returns how
// many there are.
u32 SetMarkerState(const CStageObjectSet* set, u16 markerId, u32 command);

// Gives the nearest marker to (x, z) the id, the second id (its height
// class) and the radius, unless it has an id already; null then or when
// there is no marker.
CStageMarker* BindNearestMarker(const CStageObjectSet* set, u16 markerId, u16 secondId, f32 x, f32 z, f32 radius);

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
