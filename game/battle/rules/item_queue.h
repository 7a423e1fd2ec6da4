#pragma once
// The battle's queue of up to four battle items the players brought (in
// g_BattleGlobals): filled from the roster's chosen item set at the start,
// used from the HUD's item pouch.
#include "platform/types.h"

class CCharacter;

// The queue from the roster's chosen set: each item (0-55) in set order while
// fewer copies of it are queued than the stock holds; cursor on place 0.
void RefillItemQueue();
// Uses the item under the cursor on `unit`'s AI command for player `player`:
// the stock loses one, later places move down with their timers, the cursor
// steps back when its place emptied, and the battle flags note the use.
// Nothing without a unit (or its command), with the cursor on no place or on
// a free one.
void UseQueuedItem(CCharacter* unit, u32 player);
// Whether the item at `place` may be used at the battle clock's time of day;
// false for a free place and for ids above 55.
[[nodiscard]] bool IsQueuedItemUsableNow(u32 place);
