/*
 * Fills the battle's item queue from the roster's chosen set, uses the item under the cursor and
 * tells whether a queued item fits the hour. The queue lives in g_BattleGlobals as places, timers,
 * a count and a cursor, and the items are kept packed at the front with kBattleItemFree behind
 * them. The stock in the roster falls on use, not when an item is queued.
 */
#include "game/battle/rules/item_queue.h"

#include <algorithm>
#include <cassert>

#include "engine/core/bits.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/data/battle_clock.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace {

constexpr u32 kLastBattleItem = kCategory1Count - 1;  // 55
static_assert(kBattleItemFree == kCategory1Count, "the free place reads as the first id past the battle items");

bool IsBattleItem(u32 id) { return id <= kLastBattleItem; }

}  // namespace

void RefillItemQueue() {
  SBattleGlobals& g = g_BattleGlobals;
  std::fill(std::begin(g.itemQueue), std::end(g.itemQueue), kBattleItemFree);
  g.itemCount = 0;
  // The set index comes from a save: one past the sets queues nothing.
  const u32 set = g_RosterData.m_battleItemSet;
  if (set < kBattleItemSetCount) {
    for (const u8 item : g_RosterData.m_battleItemSets[set]) {
      if (!IsBattleItem(item)) continue;
      // Copies already queued count against the stock: with 2 of item 3 in stock, a set of 3, 3, 3
      // queues it twice.
      const auto queued = static_cast<u32>(std::count(g.itemQueue, g.itemQueue + g.itemCount, item));
      if (queued >= g_RosterData.m_category1Stock[item]) continue;
      g.itemQueue[g.itemCount++] = item;
    }
  }
  g.itemCursor = 0;
}

void UseQueuedItem(CCharacter* unit, u32 player) {
  SBattleGlobals& g = g_BattleGlobals;
  // A cursor of 4 means none: it would read past the queue.
  const u32 i = g.itemCursor;
  if (i >= kBattleItemPlaces || !IsBattleItem(g.itemQueue[i])) return;
  CAiCommand* command = unit ? unit->m_stats.aiCommand : nullptr;
  if (!command) return;
  const u8 item = g.itemQueue[i];
  if (g_BattleRulesServices.eventUnits) g_BattleRulesServices.eventUnits->ApplyItemEffect(command, item, -1, player != 0);
  u16& stock = g_RosterData.m_category1Stock[item];
  if (stock > 0) --stock;
  for (u32 p = i; p + 1 < kBattleItemPlaces; ++p) {
    g.itemQueue[p] = g.itemQueue[p + 1];
    g.itemTimers[p] = g.itemTimers[p + 1];
  }
  if (g.itemCount > 0) --g.itemCount;
  g.itemQueue[kBattleItemPlaces - 1] = kBattleItemFree;
  g.itemTimers[kBattleItemPlaces - 1] = 0.0f;
  // If the used place is now free, it was the last filled one: the cursor goes from 2 to 1, or
  // from 0 to none.
  if (!IsBattleItem(g.itemQueue[i])) g.itemCursor = i == 0 ? kBattleItemCursorNone : static_cast<u8>(i - 1);
  SetFlag(&g.flags, eBF_ITEM_USED, true);
}

bool IsQueuedItemUsableNow(u32 place) {
  if (place >= kBattleItemPlaces) return false;
  const u32 item = g_BattleGlobals.itemQueue[place];
  if (!IsBattleItem(item)) return false;
  const S_ITEM_DESCRIPTION* record = g_ItemTable.GetDescription(item);
  if (!record) return false;
  // Only the flag for the current time is asked for, so an item carrying both passes at any hour.
  const u8 needed = IsNightHour(GetBattleTimePeriod()) ? eITEM_USE_AT_NIGHT : eITEM_USE_BY_DAY;
  return (record->useFlags & needed) != 0;
}
