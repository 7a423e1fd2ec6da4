#pragma once
// Switching a player between forces: the officer, its leader troop and the
// leader's command change hands, the new leader is spawned when it is not,
// and its order is reset. The leader-switch rule calls SwitchPlayerForce and
// RetakePlayerForce through the rules' switchPlayerForce entry.
#include "platform/types.h"

struct CForce;
struct CForceTable;

// The force's leader, troop and command become another playable officer's.
void ReleasePlayerForce(CForceTable* table, u32 force);
// The force's leader and troop become the player's; false unless the leader
// troop is usable (not fallen, in use, not excluded, its first command not leaving).
[[nodiscard]] bool ClaimForceOfficer(CForceTable* table, u32 player, u32 force);
// The player takes the force and its leader command; false without one.
[[nodiscard]] bool ClaimForceCommand(CForceTable* table, u32 player, u32 force);
// Spawns the force's leader when it is not and its troop is usable; when that
// is refused the old force's troop makes room.
void ReattachForceLeader(CForceTable* table, u32 force, u32 oldForce);
// False (nothing changed) unless the force is active with its leader troop
// not excluded; true at once when the player already has it.
[[nodiscard]] bool SwitchPlayerForce(CForceTable* table, u32 player, u32 force);
// The same, with the force taken back as its own old force.
[[nodiscard]] bool RetakePlayerForce(CForceTable* table, u32 player, u32 force);
// The leader's character rides a unit whose troop is of kind A (troop bit 18)
// or kind B (bit 17).
[[nodiscard]] bool IsLeaderRidingGroupUnitA(const CForce* force);
[[nodiscard]] bool IsLeaderRidingGroupUnitB(const CForce* force);
// The switched-to leader drops its order; in game mode 3 the other of forces
// 0 and 1 follows it.
void OnPlayerForceSwitched(CForceTable* table, u32 player, u32 force);

// ---- a player's relocation (the battle frame's decision)
// A spawn group of the force's companion person at the point (facing 0)
// becomes the force's ridden group; its command follows the force's leader.
void JoinSpawnGroup(CForce* force, const f32 position[4]);
// The leader's character (and what it rides) is put at the point, keeping
// its facing, and its command plans its route again.
void WarpForceLeaderCharacter(CForce* force, const f32 position[4]);
// The leader's command plans its route again.
void ReplanForceLeaderRoute(CForce* force);
