#pragma once
// Where the members of a spawned troop stand around their leader: the
// formation kind of a command, the 12 x 18 table of places in the leader's
// frame, and the place of a member turned with the leader.
#include "platform/types.h"

class CAiCommand;
class CRouteGrid;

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
