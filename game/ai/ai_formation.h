#pragma once
// Where the members of a spawned troop stand around their leader: the
// formation kind of a command, the 12 x 18 table of places in the leader's
// frame, and the place of a member turned with the leader; and the route
// steps a command walks over the stage's fine grid.
#include "platform/types.h"

namespace orgl {
struct S_FLOAT_VECTOR4;
}
class CAiCommand;
class CRouteGrid;
struct SAiWorkRecord;

constexpr u32 kFormationKindCount = 12;
constexpr u32 kFormationPlaceCount = 18;

// 0-11 from the troop's unit type, its cell and the command's unit-type flags.
[[nodiscard]] u32 GetFormationKind(const CAiCommand* command);
// The (x, z) offset of a member (0 the leader, 1-18 the places) in the
// leader's frame: x to the side, z forward. (0, 0) past the table.
void GetFormationOffset(u32 kind, u32 member, f32* x, f32* z);
// The member's place around the leader's point (x, z) for the leader's
// heading (radians, atan2(x, z)). With `mirror`, a member facing against the
// formation swaps sides so the formation keeps them. A place whose route
// cell is missing or not walkable (or, for the strict kinds 3 and 9, not in
// straight reach of the leader) gives the leader's point; so does no command.
void GetFormationPlace(const CRouteGrid* grid, const CAiCommand* command, f32 leaderX, f32 leaderZ, f32 heading,
                       bool mirror, f32* x, f32* z);
// The member number whose place a member facing against the formation takes.
[[nodiscard]] u32 MirrorFormationMember(u32 kind, u32 member);

// ---- route steps over the battle's route grid
// Plans a fine route from one point to the other into the work record; the
// first waypoint becomes its waypoint. False without a route grid, for a
// point that is not a number, or when no route is found.
[[nodiscard]] bool PlanRoute(SAiWorkRecord* work, const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to);
// The next waypoint of the route becomes the waypoint; false at its end.
[[nodiscard]] bool AdvanceRoute(SAiWorkRecord* work);
// While a route's legs are walked (route kind 1 or 2): the way from the
// ground point of the waypoint after this one to `target` is free within 50
// units. The route itself does not move.
[[nodiscard]] bool CanShortcutRoute(const SAiWorkRecord* work, const orgl::S_FLOAT_VECTOR4& target);
