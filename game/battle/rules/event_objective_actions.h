#pragma once
// The objective operations the objective actions (ids 35-50), the officer
// actions 60 and 63, the event system's settlement at firing and the battle
// resume share. Objective indexes past the table do nothing.
#include "game/battle/rules/battle_text.h"
#include "platform/types.h"

struct SEventActionContext;
class CObjectiveTable;

// The event system's objective table; null without one.
CObjectiveTable* GetEventObjectiveTable();

// The strength of an officer's troop as objectives start and end for it
// (kind 0 active, 1-4 ended, 5 prepared).
void AdjustObjectiveOfficer(u32 objective, u32 kind, u32 officer);
void AdjustObjectiveOfficers(u32 objective, u32 kind);
// The adjustment of kind 0 for every active objective whose bit the
// officer's second tag bits carry; the number of objectives looked at.
u32 AdjustActiveObjectivesOfOfficer(u32 officer);
// The objective state bit of the side-0 officers the objective lists.
void UpdateObjectiveFlags(bool set, u32 objective);
// The result line of the objective p0 of the running action in its new state.
void ShowObjectiveResult(const SEventActionContext& context, u32 objective);
[[nodiscard]] bool GrantObjectiveReward(u32 objective);
// The settlement at the firing of an event that ends an objective.
void AnnounceObjectiveResult(u32 objective, bool success, u32 entry, u32 setIndex);
// The objective's officers, points and cells as map references (at most 16).
void BuildObjectiveReferences(u32 objective, SMapRefList* out, bool activeOnly);

// After a snapshot restore: the texts of the objective slots from their
// objectives' messages in bank `bank`.
void LoadObjectiveTexts(u32 bank);
// The text a running objective is listed under (objectives 20 and 21 their
// message's second form), cut to `size`; false (empty) when the objective
// or its message is missing.
[[nodiscard]] bool GetObjectiveDisplayText(u32 objective, char* out, u32 size);
// After a resumed battle's HUD is set up: every running objective's text to
// the HUD's objective list with its index, up to the first whose text
// cannot be formatted. Returns the lines handed over.
u32 RestoreObjectiveDisplay();

// The objective slot (0-14) holding objective id `id`; -1 when none.
i32 FindObjectiveSlot(u32 id);
