#pragma once
// The battle's 15 objective slots as the objective actions fill them, and the
// four reward lists that event actions fill and the flow states, the HUD and
// the result screens read (both in g_BattleGlobals).
#include "game/battle/state/battle_state.h"
#include "platform/types.h"

constexpr u32 kObjectiveRecordWords = 7;
constexpr u32 kRewardListFull = 16;  // the place AddRewardEntry* answers for a full list

// Copy into the slot whose objective id is `id`, cut to the field and always
// terminated; nothing when no slot holds the id.
void SetObjectiveText(u32 id, const char* text);
void SetObjectiveTitle(u32 id, const char* text);
void SetObjectiveIcon(u32 id, u8 icon);
void SetObjectiveRecord(u32 id, const u32 (&record)[kObjectiveRecordWords]);

// The battle's mission list as the result bookkeeping reads it: the
// objectives added so far, each slot's state (its kind) and objective id,
// and the completion mask (bit n: slot n's objective was done in full).
struct SMissionList {
  u32 count = 0;
  u32 kinds[kBattleObjectiveSlots] = {};
  u32 ids[kBattleObjectiveSlots] = {};
  u32 completionMask = 0;
};
[[nodiscard]] SMissionList GetMissionList();

// An entry of kind 0-3 into the first free place of list 0-3: the place, or
// kRewardListFull when the list (or an unknown list) has none. Kind 3 keeps
// its halves at u16 places n and 16 + n of the value area.
u32 AddRewardEntry0(u32 list, u32 value);
u32 AddRewardEntry1(u32 list, u32 value);
u32 AddRewardEntry2(u32 list, u32 value);
u32 AddRewardEntry3(u32 list, u16 first, u16 second);

// Whether a used list i (0-3) stands for reward entry i of the current
// scenario's war, an entry below 170 whose reward record has that kind.
[[nodiscard]] bool IsRewardKindListed(u32 kind);
// Whether byte n - 4 of the current scenario's war progress record, in the
// battle-start copy, is at least 1; false for n outside 4-21 or without a war.
[[nodiscard]] bool IsWarCounterSet(u32 n);
