#pragma once
// The 15 spawn groups: characters the battle adds outside the officers'
// placement (mounts, event-placed objects), each a temporary officer beyond
// the officer count, its one-member troop and that member's AI command.
// The records are made at boot with the battle managers (g_pSpawnGroups).
#include "game/battle/rules/battle_managers.h"

class CAiCommand;
class CCharacter;

void ResetSpawnGroups(SSpawnGroup* table);
// Sets up the first free group for `person` at (x, z) facing `facing`: its
// index 0-14, or -1 when the point is blocked, no group is free or the
// set-up fails (which leaves no half-built group).
[[nodiscard]] i32 TakeSpawnGroup(SSpawnGroup* table, u32 person, f32 x, f32 z, f32 facing, u32 spawnArgument);
// The same at the x and z of a point.
[[nodiscard]] i32 TakeSpawnGroupAt(SSpawnGroup* table, u32 person, const orgl::S_FLOAT_VECTOR4& point, f32 facing,
                                   u32 spawnArgument);
[[nodiscard]] bool SetupSpawnGroup(SSpawnGroup* group, u32 person, f32 x, f32 z, f32 facing, u32 spawnArgument);
// Spawns the group's troop; the group is released when that is refused.
[[nodiscard]] bool SpawnSpawnGroup(SSpawnGroup* group, u32 spawnArgument);
void ReleaseSpawnGroup(SSpawnGroup* group);
void ReleaseSpawnGroupOfCommand(SSpawnGroup* table, const CAiCommand* command);
// A kind-A command released other than by its group's release gives the
// group up: the group forgets the command at once and is released by the
// next sweep, outside the troop despawn that may be running on it.
void DetachSpawnGroupOfCommand(SSpawnGroup* table, const CAiCommand* command);
// Releases every group given up since the last sweep. Not to be called from
// inside a troop's despawn or release.
void ReleasePendingSpawnGroups(SSpawnGroup* table);
[[nodiscard]] SSpawnGroup* FindSpawnGroupByOfficer(SSpawnGroup* table, const COfficer* officer);
[[nodiscard]] SSpawnGroup* FindSpawnGroupByTroop(SSpawnGroup* table, const CTroop* troop);
[[nodiscard]] SSpawnGroup* FindSpawnGroupByCommand(SSpawnGroup* table, const CAiCommand* command);
// After a battle start or a restore: spawns every used group's troop that is
// not spawned and not withdrawn; the first refusal releases that group and
// ends the pass. While restoring, characters go back to their saved places.
// Groups given up are released first.
void RespawnSpawnGroups(SSpawnGroup* table, bool restoring);

// The saved form: 48 bytes a group, 15 groups in table order.
constexpr u64 kSpawnGroupRecordSize = 48;
constexpr u64 kSpawnGroupImageSize = kSpawnGroupRecordSize * kSpawnGroupCount;
// Writes the image; null when `size` is short.
[[nodiscard]] u8* SaveSpawnGroups(const SSpawnGroup* table, u8* out, u64 size);
// Reads an image; null (the table unchanged) when it is short, an index is
// neither -1 nor a record of its table, or two groups share an officer or a
// troop. A placement that is not a number reads as the origin (facing 0).
[[nodiscard]] const u8* LoadSpawnGroups(SSpawnGroup* table, const u8* in, u64 size);
// Moves a present group (its officer in battle, not withdrawn or hidden) to
// (x, z) facing `heading`: a point in a closed fine cell moves to an open
// fine cell of its route cell, or nothing happens. A spawned character goes
// along; the troop is placed afresh there and the officer's destination
// becomes its position.
void WarpSpawnGroup(SSpawnGroup* group, f32 x, f32 z, f32 heading);
// The group character's position (x, z); false without a character or while
// it carries a rider with an action pending.
[[nodiscard]] bool GetSpawnGroupPosition(const SSpawnGroup* group, f32 out[2]);
// Gives the command's character the mount it calls for, from the spawn
// groups at its place: a player's by its force's mount entry (the group its
// force already holds, when there is one), a kind-A unit's by its person's
// mount byte (persons 1479-1518). False when it calls for none, the
// character is itself a mount or rides, or no group could be had (none is
// left taken).
bool SpawnMount(CAiCommand* command, u32 spawnArgument);
// The same with the mount's person given (1479-1518).
bool SpawnMountOfPerson(CAiCommand* command, u32 person, u32 spawnArgument);
// The command's character gets off its mount, whose group is released; a
// player's force forgets it.
void ReleaseCommandMount(CAiCommand* command);
// Puts a character on the ground at (x, z) facing `heading`; its other
// position vectors keep their offsets, and a ridden mount goes along.
void PlaceCharacterAt(CCharacter* character, f32 x, f32 z, f32 heading);
// The group character's position with its ground height and facing angle.
void CaptureSpawnGroupPlacement(const SSpawnGroup* group, f32 position[4], f32* facing);
