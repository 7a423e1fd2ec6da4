#pragma once
// The movement step's neighbour queries over the character grid: the push
// out of the neighbours' bodies and the searches for the ally partner of a
// combined special, the nearest mount, the aimed-at character and the
// grabbable character in front. Each callback reads the grid entry and the
// facts taken when the entry was indexed, and writes only the searching
// character and the query.
#include "engine/core/maths.h"
#include "game/battle/character_spatial_index.h"
#include "platform/types.h"

class CCharacter;

struct NeighbourQuery {
  CCharacter* self = nullptr;
  const void* selfAgain = nullptr;  // entries of this character are skipped
  f32 bestAimDot = -1.0f;
  f32 aimRadius = 1000.0f;  // the aim search covers twice this distance
  orgl::S_FLOAT_VECTOR4 aimPoint{0.0f, 0.0f, 0.0f, 0.0f};
  f32 bestDistanceSq = 4000001.0f;  // of the mount and partner searches
  f32 bestFrontDot = 0.0f;
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 1.0f, 0.0f};  // the facing, flattened
  u32 battleFlags = 0;      // the step's frame flags
  u64 globalFlags = 0;      // the battle flag word (eBF_*)
  u32 grabAbilityLevel = 0; // the searcher's level of ability 13
  orgl::S_FLOAT_VECTOR4 savedBase{0.0f, 0.0f, 0.0f, 1.0f};
};

// A query for c: its facing flattened (kept when already flat), the
// step's frame flags and the battle flag word.
[[nodiscard]] NeighbourQuery MakeNeighbourQuery(CCharacter& c, u32 battleFlags, u64 globalFlags);

// Grid callbacks: 1 when the entry was looked at, 0 when it was not of interest.
u32 SeparateFromNeighbour(const SpatialEntry& entry, NeighbourQuery& query);
u32 FindSpecialPartner(const SpatialEntry& entry, NeighbourQuery& query);
u32 FindMountCandidate(const SpatialEntry& entry, NeighbourQuery& query);
u32 FindAimTarget(const SpatialEntry& entry, NeighbourQuery& query);
u32 FindFrontTarget(const SpatialEntry& entry, NeighbourQuery& query);

using NeighbourCallback = u32 (*)(const SpatialEntry& entry, NeighbourQuery& query);
// Calls `callback` for every entry of the node, its ancestors and its
// descendants; nothing for a node outside the grid.
void ForEachInNode(CCharacterQuadTree& grid, u32 node, NeighbourCallback callback, NeighbourQuery& query);

// False when defeated or riding a mount.
[[nodiscard]] bool CanBeMountCandidate(const CCharacter& c);
// State C bit 9 set, condition bit 2 clear and less than 150 above the
// base position's top.
[[nodiscard]] bool IsNearGroundForSpecial(const CCharacter& c);
// The level of ability 13 of c (0 when it does not have it).
[[nodiscard]] u32 GrabAbilityLevel(const CCharacter& c);
// The smaller of the two priorities of c's AI command; 0 without one.
[[nodiscard]] f32 CommandPriority(const CCharacter& c);
// The push of c out of a body of the given radius about centre that its
// own overlaps by `overlap` in height (above 0): along the centres' line
// by the weight, or, when the centres (nearly) coincide, along a direction
// fixed by c's serial. False when the bodies do not meet in x-z.
[[nodiscard]] bool ComputeBodyPush(const CCharacter& c, const orgl::S_FLOAT_VECTOR4& centre, f32 overlap, f32 radius,
                                   f32 weight, orgl::S_FLOAT_VECTOR4* push);

// The facts and weight the searches read, put on the view the world
// indexes (the rest of the view is the attack volumes').
void AddNeighbourFacts(const CCharacter& c, SSpatialCharacterView* view);
