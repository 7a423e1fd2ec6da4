/*
 * Translates the ids, group numbers and positions that battle events carry into officers, records
 * and world coordinates, and carries out their stage point changes. The routines work on the
 * global force and officer tables, the stage map and g_BattleGlobals, whose game mode selects how
 * ids are read and whether area conversion runs at all. Two pieces of state live here: the
 * scenario placement count, which has to be set before scenario ids are resolved in game mode 0,
 * and the shared officer lists. Large points act through the small point routine, and side counts
 * build on the effective side of each officer.
 */
#include "game/battle/rules/event_support.h"

#include <array>
#include <cstring>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_map.h"

namespace {

u32 g_scenarioPlacementCount = 0;

// Gives kEventNone when a table is missing, the force is unknown or it has no leader, so callers
// have one value to test for.
u32 LeaderIndexOfForce(u32 force) {
  if (!g_pForceTable || !g_pOfficerTable) return kEventNone;
  const CForce* f = g_pForceTable->Get(force);
  return f && f->leader ? g_pOfficerTable->IndexOf(f->leader) : kEventNone;
}

}  // namespace

// Filled before the first reset as well, because zeroed lists would name officer 0 instead of
// matching any officer.
SEventOfficerLists g_EventOfficerLists = [] {
  SEventOfficerLists none;
  std::memset(none.lists, kEventOfficerListAny, sizeof none.lists);
  return none;
}();

void ResetEventOfficerLists() {
  std::memset(g_EventOfficerLists.lists, kEventOfficerListAny, sizeof g_EventOfficerLists.lists);
}

void SetScenarioEventPlacementCount(u32 count) { g_scenarioPlacementCount = count; }

u32 ResolveEventUnitId(u32 id, u32 numbering, bool resolvePairs) {
  if (g_BattleGlobals.gameMode != 0) {
    CBattleEventSystem* system = GetBattleEventSystem();
    if (!resolvePairs || !system || !g_pForceTable) return id;
    const u32 n = system->PlacementCount();
    // Lets through only the last two placements: with n = 10, id 8 stands for force 0 and id 9 for
    // force 1. The n < 2 test comes first because n - 2 below is unsigned and would wrap.
    if (n < 2 || id + 2 < n || id >= n) return id;
    const u32 force = id == n - 2 ? 0 : 1;
    if (!(g_pForceTable->Get(force)->flags & kForceFlagTookOfficer)) return id;
    const u32 leader = LeaderIndexOfForce(force);
    return leader != kEventNone ? leader : id;
  }
  const u32 b = g_scenarioPlacementCount;
  if (numbering == 1) {
    if (id == 256 || id == 257 || id == 142) return LeaderIndexOfForce(0);
    if (id == 143) return 143;
    // These ids count from 1 and follow the b placements: with b = 20, id 3 becomes 22.
    return id - 1 + b;
  }
  // With b = 20, id 19 also means the leader of force 0. The b > 0 test keeps b - 1 from wrapping
  // when no count has been set.
  if (id == 256 || id == 257 || id == 142 || (b > 0 && id == b - 1)) return LeaderIndexOfForce(0);
  if (id == 65535) return 255;
  return id;
}

u32 GetOfficerGroupCount(const SEventLayout* layout) { return layout ? static_cast<u32>(layout->f.size()) : 0; }

bool GetOfficerGroup(const SEventLayout* layout, u32 group, S_OFFICER_GROUP* out) {
  constexpr u32 kKindByte = kOfficerGroupSize;
  static_assert(kKindByte < 20, "the kind byte lies inside the record");
  const std::array<u8, 20>* record = GetLayoutRecordF(layout, group);
  if (!record || !out) return false;
  std::memcpy(out->officers, record->data(), kOfficerGroupSize);
  out->kind = (*record)[kKindByte];
  return true;
}

i32 SelectUnlessFlag(i32 value, bool flag) { return flag ? -1 : value; }

u32 GetOfficerEffectiveSide(const COfficer* o) {
  if (!o) return 2;
  // The defeater's side counts only when a defeater is recorded and eOS_KEEPS_SIDE is clear;
  // otherwise the officer's own side stands.
  if ((o->state & eOS_AREA_HOLDER) && (o->state & (eOS_ELIMINATED | eOS_DEFEATED)) && !(o->state & eOS_KEEPS_SIDE) &&
      o->defeatedBy)
    return o->defeatedBy->side;
  return o->side;
}

u32 CountOfficersOfSide(u32 side, u32 officerClass) {
  if (!g_pOfficerTable) return 0;
  u32 n = 0;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    if (!(o->state & eOS_IN_USE)) continue;
    const bool onMap = (o->state & eOS_AREA_HOLDER) != 0;
    // An officer off the map has no effective side to work out, so plain membership decides. Class
    // 1 below still leaves such officers out, while classes 0 and 3 accept them.
    const bool ofSide = onMap ? GetOfficerEffectiveSide(o) == side : IsOfficerOnSide(o, side);
    if (!ofSide) continue;
    if ((officerClass == 0 && o->rank <= 2) || (officerClass == 1 && onMap && (o->rank == 3 || o->rank == 4)) ||
        (officerClass == 3 && (o->state & kOfficerPlayerBits)))
      ++n;
  }
  return n;
}

u32 CountDefeatedPlayerLeaders() {
  if (!g_pForceTable) return 0;
  u32 n = 0;
  // Clamped to the table size, so that a larger player count cannot run the loop past the last
  // force.
  const u32 count = g_BattleGlobals.playerForceCount < kForceCount ? g_BattleGlobals.playerForceCount : kForceCount;
  for (u32 f = 0; f < count; ++f)
    if (const COfficer* l = g_pForceTable->Get(f)->leader; l && (l->state & eOS_DEFEATED)) ++n;
  return n;
}

bool OfficerHasAnyFlag(const COfficer* officer) { return officer && TestFlagBitOrAny(officer, 22); }

u32 MapAnnouncementKind(u32 n) {
  switch (n) {
    case 1: return 5;
    case 2: return 0;
    case 3: return 3;
    case 4:
    case 5: return 4;
    default: return 6;
  }
}

namespace {
constexpr u8 kPairs[8][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 0}, {2, 1}, {2, 1}, {1, 0}};
}  // namespace

u32 GetPairFirst(u32 n) { return n < 8 ? kPairs[n][0] : 0; }
u32 GetPairSecond(u32 n) { return n < 8 ? kPairs[n][1] : 0; }

// ---- stage points

void SetSmallPointState(u32 point, u32 state) {
  CStageMap* map = GetBattleStageMap();
  const StageGate* gate = map ? map->GetGate(point) : nullptr;
  if (!gate || gate->kind == kStageGateUnused) return;
  if (state == 0 && g_pOfficerTable) {
    // A slot number outside the officer table counts as no guard.
    auto guard = [&](u8 slot) -> COfficer* {
      return slot < g_pOfficerTable->GetCount() ? g_pOfficerTable->Get(slot) : nullptr;
    };
    bool held = false;
    for (u8 slot : gate->links)
      if (const COfficer* o = guard(slot)) held = held || (o->IsInUse() && o->Has(eOS_STRONGHOLD));
    // One holding guard is enough to keep all of them, so every link is checked before the first
    // guard is sent away.
    if (!held) {
      for (u32 k = 0; k < 4; ++k) {
        COfficer* o = guard(gate->links[k]);
        // The officer is looked up through the link, so this has to happen before the slot is
        // emptied.
        if (o && o->IsPresent()) RetreatOfficer(o, false);
        map->SetGateLink(point, k, kStageGateSlotEmpty);
      }
      map->ClearGateFlags(point, kStageGateStanding);
    }
  }
  // Reached for held points too: they open, but keep their guards and their standing flag.
  map->SetGateState(point, state != 0, false);
}

void SetLargePointState(u32 point, u32 state) {
  const CStageMap* map = GetBattleStageMap();
  const StagePoint* large = map && map->IsPointValid(point) ? map->GetPoint(point) : nullptr;
  if (!large) return;
  for (u8 small : large->links)
    if (small != kStageGateSlotEmpty) SetSmallPointState(small, state);
}

u32 GetCellMarkerClass(u32 x, u32 y, bool strict) {
  u32 flag = 0;
  const u32 owner = GetMapCellMarkerOwner(GetBattleStageMap(), 1, x, y, &flag);
  if (flag || (strict && owner == 1)) return 0;
  return owner;
}

// ---- area map

i32 AreaMapToWorld(f32* x, f32* z) {
  if (g_BattleGlobals.gameMode != 3) return -1;
  f32 wx = *x, wz = *z;
  // The conversion writes to copies, so the caller's position changes only when an area was found.
  const i32 area = ConvertAreaMapToWorld(*x, *z, &wx, &wz);
  if (area >= 0) {
    *x = wx;
    *z = wz;
  }
  return area;
}

i32 AreaMapToWorld(f32 (&position)[3]) { return AreaMapToWorld(&position[0], &position[2]); }

i32 WorldToAreaMap(f32* x, f32* z) {
  if (g_BattleGlobals.gameMode != 3) return -1;
  f32 mx = *x, mz = *z;
  const i32 area = ConvertWorldToAreaMap(*x, *z, &mx, &mz);
  if (area >= 0) {
    *x = mx;
    *z = mz;
  }
  return area;
}
