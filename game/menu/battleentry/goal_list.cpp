/*
 * Builds the goal list's rows and a goal's reward list from the tables in g_BattleEntryState and
 * the place lookups. FillGoalEntries rebuilds the caller's list from nothing, and group order
 * decides row order. GetGoalRewardMaterials first marks which materials occur and then sorts them,
 * so duplicates need no search. Neither writes the shared state.
 */
#include "game/menu/battleentry/goal_list.h"

#include <algorithm>

#include "game/menu/battleentry/typed_entry_list.h"

namespace {

// Rows are 72 high but only 66 apart, so neighbours overlap by 6: row 0 spans 282 to 354 and row 1
// starts at 348.
constexpr f32 kGoalRowX = 138, kGoalRowY = 240 + 42, kGoalRowStep = 66, kGoalRowW = 492, kGoalRowH = 72;
constexpr u16 kNoMaterial = 65535;

bool InGroup(i32 place, u32 group) { return GetPlaceDisplayGroup(place) == static_cast<i32>(group); }

}  // namespace

u32 FillGoalEntries(CTypedEntryList& list) {
  const SBattleEntryState& st = g_BattleEntryState;
  list.cursor = 0;
  list.ResetRows();
  list.ClearRows();
  for (u32 group = 0; group < kGoalDisplayGroups; ++group) {
    for (u32 g = 0; g < kGoalRows; ++g) {
      if (!InGroup(GetGoalPlace(static_cast<i32>(g)), group)) continue;
      // The group's later goals wait until this one opens.
      if (!st.goalOpened[g]) break;
      (void)list.AddGoal(g);
    }
    for (u32 e = 0; e < kUnlockListEntries; ++e)
      if (InGroup(GetUnlockEntryPlace(static_cast<i32>(e)), group) && ((st.unlockOpenBits >> e) & 1))
        (void)list.AddUnlockEntry(e);
  }
  for (u32 r = 0; r < list.count && r < kGoalListRectRows; ++r) {
    const f32 y = kGoalRowY + kGoalRowStep * static_cast<f32>(r);
    const f32 row[4] = {kGoalRowX, y, kGoalRowX + kGoalRowW, y + kGoalRowH};
    (void)list.AppendRect(row);
  }
  return list.count;
}

u32 GetGoalRewardMaterials(i32 goal, u16 (&out)[kRewardMaterials]) {
  const SBattleEntryState& st = g_BattleEntryState;
  if (goal < 0 || static_cast<u32>(goal) >= kGoalRows || !st.goalRewards ||
      static_cast<u32>(goal) >= st.goalRewardGoals)
    return 0;
  bool present[kRewardMaterials] = {};
  const u16* ids = st.goalRewards + static_cast<u32>(goal) * kGoalRewardRows * kGoalRewardIds;
  for (u32 n = 0; n < kGoalRewardRows * kGoalRewardIds; ++n)
    if (ids[n] != kNoMaterial && ids[n] < kRewardMaterials) present[ids[n]] = true;
  u32 count = 0;
  for (u16 m = 0; m < kRewardMaterials; ++m)
    if (present[m]) out[count++] = m;
  // Without a key table every key counts as 0, and the stable sort then leaves the materials in
  // ascending id order.
  const auto key = [&](u16 m) { return st.materialSortKeys ? st.materialSortKeys[m] : u8{0}; };
  std::stable_sort(out, out + count, [&](u16 a, u16 b) { return key(a) < key(b); });
  return count;
}
