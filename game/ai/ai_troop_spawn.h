#pragma once
// The spawned side of the troop and force tables: a dormant troop turned into
// AI commands with characters and folded back, a member's fall, and a force
// leader's command. The rules' tables keep the dormant records; they reach
// these through their service entries, which the composition root fills.
#include "platform/types.h"

class CAiCommand;
class CTroop;
class CTroopTable;
struct CForce;
struct CForceTable;

constexpr u64 kAiCommandForceLeader = u64{1} << 19;  // the command of a force's leader

// Every member of the troop through a command set up with a character. False
// (the troop dormant, the table's counts as before) when the commands cannot
// be taken or one cannot be set up.
[[nodiscard]] bool SpawnTroop(CTroop* troop, bool allowExtra, bool appear);
// Folds the characters back into the record (life in tens, leader at least 1)
// and releases the commands; with notify a fallen or lost troop is lost.
void DespawnTroop(CTroop* troop, bool notify, u32 releaseA, u32 releaseB);
// Despawns every active spawned troop that is no player's and no kind-A or
// kind-B unit: priority troops, or all of them in game mode 0. True when any
// was despawned.
bool DespawnAllTroops(CTroopTable* table);
// Every character of a spawned troop gains percent of its maximum life (kept
// within 1 and the maximum); the shown life follows.
void ChangeSpawnedTroopLife(CTroop* troop, i32 percent);
// A member's character fell (defeater: the defeating command or null).
void OnTroopMemberLost(CTroop* troop, CAiCommand* command, CAiCommand* defeater, bool notify);
// The online partner's position of a troop: its commands walk or reset.
void MoveTroopFromNetwork(CTroop* troop, f32 x, f32 z);

// ---- force leaders
[[nodiscard]] bool SpawnForceLeader(CForce* force, bool resetStats, bool appear, bool allowExtra);
void SetForceLeaderCommand(CForce* force, CAiCommand* command, bool resetStats);
void RefreshForceLeaderStats(CForce* force, bool resetStats);
// Spawns the leader of every player's force; false when one is refused.
[[nodiscard]] bool SpawnAllPlayerForces(CForceTable* table, bool resetStats);
// The leader's life and maximum: the character's while spawned, the troop's
// (in tens) while dormant, 0 without a usable troop.
void GetForceLife(const CForce* force, u32* life, u32* maxLife);
// The companion person of the leader's command record (1479-1518).
[[nodiscard]] u32 GetForceCompanionPerson(const CForce* force);
