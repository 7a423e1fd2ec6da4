#pragma once
// The officer situation checks: a friendly officer in danger or needing help,
// encounters with player forces, a weakened player leader, enemy officers
// reaching objectives and the night ambush. Each situation is announced once
// per officer through PostOfficerEvent and marked on the officer.
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

class COfficerTable;
class CTroopTable;

// The route cell of a troop's position (live once spawned); false without a troop.
bool GetTroopCoarseCell(const CTroop* troop, u32 cell[2]);

// ---- tests
[[nodiscard]] bool AreOfficerCellsClose(const COfficer* a, const COfficer* b);
[[nodiscard]] bool AreOfficerCellsNear(const COfficer* a, const COfficer* b);
[[nodiscard]] bool AreOfficersNear(const COfficer* a, const COfficer* b);
[[nodiscard]] bool CanOfficersEngage(const COfficer* a, const COfficer* b);
[[nodiscard]] bool IsTroopWithin3000(const CTroop* a, const CTroop* b);
[[nodiscard]] bool IsOfficerInDanger(const COfficer* officer, bool within3000);
// 0 in danger and weak, 1 one of the two, 2 safe.
[[nodiscard]] u32 RateOfficerDanger(const COfficer* officer, bool useCooldown, bool within3000);
[[nodiscard]] u32 FindEncounterForce(const COfficer* officer, u32 force, bool always);
[[nodiscard]] u32 FindAnyEncounterForce(const COfficer* officer, bool always);
[[nodiscard]] bool FindPlayerForceToHelp(const COfficer* officer, u32* force);
[[nodiscard]] u32 FindLowLifePlayerForce(const COfficer* officer, u32 force, bool skipWarned);
[[nodiscard]] bool IsOfficerInObjectiveArea(const COfficer* officer);
[[nodiscard]] bool IsObjectiveOfficerNear(const COfficer* officer);
[[nodiscard]] bool IsObjectiveOfficerEngaged(const COfficer* officer);
[[nodiscard]] bool IsObjectiveOfficerInDanger();

// ---- checks (the officer AI's per-officer step runs them in this order)
void CheckOfficerInDanger(COfficer* officer);
bool CheckObjectiveFourApproach(COfficer* officer);
void CheckOfficerNeedsHelp(COfficer* officer);
void CheckPlayerEncounter(COfficer* officer, u32 force);
void CheckPlayerLowLife(COfficer* officer);
void CheckObjectiveApproach(COfficer* officer);
void CheckNightAmbush(COfficerTable* table, CTroopTable* troops);
void WithdrawProxyOfficer(COfficerTable* table, CTroopTable* troops);
// Game mode 0: the proxy officer leaves once its character has joined the
// story (its join chapter reached) or the chapter asks for it (flag bit 4).
void CheckProxyLeaves(COfficerTable* table, CTroopTable* troops);

// ---- reinforcement search: the officer short of troops with the best
// capacity ratio whose own troop is within six cells of `cell`; null for none.
COfficer* FindOfficerToReinforce(COfficerTable* table, u32 side, u32 army, const u32 cell[2]);
// The officer of the side short of troops, fighting a player, whose own
// troop is nearest a player force (a later one wins a tie); null for none.
COfficer* FindOfficerNeedingTroops(COfficerTable* table, u32 side);
// The officer short of troops with the best capacity ratio (and no farther
// from a player force) near an enterable area of its side within reach of a
// player force's leader; `cell` takes the route target from that area.
COfficer* FindReinforcementTarget(COfficerTable* table, u32 side, u32 cell[2]);
// Side 0: the first officer short of troops paired with a shuffled side-0
// area near a player force's leader; `cell` takes the route target from it.
COfficer* FindReinforcementTargetFromAreas(COfficerTable* table, u32 cell[2]);
