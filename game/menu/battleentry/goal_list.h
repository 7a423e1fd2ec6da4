#pragma once
// What the battle-entry goal list shows: the chapter's open goals and
// unlock-list entries in map display-group order, and a goal's reward
// materials sorted by their key. Every index is checked before a table is
// read (goals 0-31, entries 0-7, materials 0-129, the place table's size).
// Main thread only.
#include "game/menu/battleentry/war_entry_data.h"

class CTypedEntryList;

constexpr u32 kGoalDisplayGroups = kPlaceDisplayGroups;
constexpr u32 kGoalListRectRows = 8;
constexpr u32 kGoalRewardRows = 20, kGoalRewardIds = 10;
constexpr u32 kRewardMaterials = kMaterialCount;

// Resets the list and adds, group by group, the group's goals in goal
// order up to the first one not yet opened, then the group's opened
// unlock-list entries (goal g at place 150 + g, entry e at place e; one
// without a place is in no group); the first eight rows get their
// rectangles. The rows.
u32 FillGoalEntries(CTypedEntryList& list);

// Goal `goal`'s reward materials, each once, in ascending sort key (equal
// keys in material order) into `out`; the count (0 for a goal outside the
// table or without rewards).
u32 GetGoalRewardMaterials(i32 goal, u16 (&out)[kRewardMaterials]);
