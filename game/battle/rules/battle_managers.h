#pragma once
// The battle data managers made once at boot and reused by every battle, and
// the operations on the battle-wide state (`g_BattleGlobals`): game mode,
// scenario, preparation and the battle-start reset, result and requests,
// scenario queries and the per-side tallies.
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

namespace orgl {
class IMemoryAllocator;
}
struct CForceTable;
class COfficerTable;
class CTroopTable;

// A spawn group: a character added outside the officers' placement (a mount,
// an event-placed object) with a temporary officer beyond the officer count,
// its one-member troop and that member's AI command (game/ai fills them).
class CAiCommand;
struct SSpawnGroup {
  COfficer* officer = nullptr;  // null: free
  CTroop* troop = nullptr;
  CAiCommand* command = nullptr;  // null while not spawned
  f32 savedPosition[4] = {};      // put back when a suspended battle is restored
  f32 savedFacing = 0.0f;
  u8 flags = 0;  // kSpawnGroupHeldByForce, kSpawnGroupReleasePending
};
constexpr u32 kSpawnGroupCount = 15;
constexpr u8 kSpawnGroupHeldByForce = 0x80;  // a force rides it
constexpr u8 kSpawnGroupReleasePending = 0x40;  // its command went; released by the next sweep

// The boot's managers: it makes them once, puts them in these slots (with
// g_pForceTable and g_pBattleMain) and takes them out at its teardown.
extern COfficerTable* g_pOfficerTable;
extern CTroopTable* g_pTroopTable;
extern SSpawnGroup* g_pSpawnGroups;  // kSpawnGroupCount records

struct SBattleManagers {
  CForceTable* forces = nullptr;
  COfficerTable* officers = nullptr;
  CTroopTable* troops = nullptr;
  SSpawnGroup* spawnGroups = nullptr;
  CBattleMain* main = nullptr;
};
// Makes the managers from `heap` in their order; none (nothing left made)
// at the first failure.
[[nodiscard]] SBattleManagers MakeBattleManagers(orgl::IMemoryAllocator* heap);
// Frees managers made from `heap` in reverse and empties the set; the battle
// main object is unloaded first (FlushAndUnloadBattle, while the tables are
// still in their slots: its teardown reads them). An empty set does nothing.
void FreeBattleManagers(orgl::IMemoryAllocator* heap, SBattleManagers& managers);
// The reset of the battle state the boot makes once its managers exist.
void ResetBattleStateAtBoot();

// ---- mode, scenario and preparation
void SetGameMode(u32 mode, u32 playerMode);
void SetScenario(u32 id);
// Prepares a new battle; the result of the battle-start reset.
[[nodiscard]] bool PrepareBattle(u32 scenario, u32 players, i32 difficulty, i32 character1, i32 character2, u32 mode,
                                 u32 weather, u32 startPeriod);
// The battle-start reset (or the restore of a suspended battle).
[[nodiscard]] bool ResetBattleState();
bool IsNonDefaultGameMode();

// ---- players
void SetPlayerForce(u32 player, u32 force);
u32 FindPlayerOfForce(u32 force);  // 0, 1, or 2 when no player has it
// Stores the slot's character; with refresh its force unit record is filled
// again from the roster.
void SetPlayerCharacter(u32 slot, u32 character, bool refresh = false);
// Before a battle starts: the item queue refilled, slot 0's character brought
// into range (0 above 69), the unit records of slot 0 and of slot 1 (below
// 70) filled again; in story battles the sequence keeps both characters.
void ApplyPlayerCharacters();
u32 ClampCharacterIndex(u32 id);

// ---- result and requests
void SetBattleResult(u32 code);
void SetBattleRequestId(u32 id);
void SetBattleRequestByKey(u32 key);

// ---- scenario queries (the current scenario)
u32 GetScenarioEntryByte(u32 n);
u32 GetScenarioSideOfArmy(u32 army);
u32 GetScenarioPersonId();  // 1934 without a scenario
// The battle's time limit in minutes, which is its length in hours of the
// battle clock (the clock runs 60 times the battle time): 6 in game mode 0,
// a field map's exploration time in game mode 3 (outside scenarios 225-252),
// else byte 44 of the scenario's record; 0 without a record.
u32 GetScenarioBattleLength(u32 scenarioId);
// Game mode 3 outside scenarios 225-252: the time comes from the exploration slot.
bool IsExplorationTimed(u32 scenarioId);
// The side gauges' two thresholds (u16 at 22 and at 24); 0 and 0 without a scenario.
void GetScenarioGaugeThresholds(u32* first, u32* second);
// The playing music track / 10; -1 when nothing plays.
i32 GetPlayingBgmGroup();

// ---- side values; side is 0 or 1
void AddSideKillCount(u32 side, u32 n);
void AddSideCountA(u32 side, u32 n);
void AddSideCountB(u32 side, u32 n);
void AddSideCountC(u32 side, u32 n);
void AddRewardTotal(u32 n);
u32 GetSideGauge(u32 side);
u32 GetSideGaugeLevel(u32 side);
f32 GetDifficultyFactor(u32 side);

// ---- clock
u32 GetBattleTimePeriod();  // 0-11, two hours each
