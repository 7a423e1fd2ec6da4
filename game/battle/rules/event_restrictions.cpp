/*
 * Keeps the event cells of the running battle: restriction bits, one per side and cell, and a list
 * of marked cells, both stored in the stage map. Callers set bits with RestrictCell and start a
 * countdown; each SweepRestrictedCells call then goes over officers, spawn groups and world
 * objects and counts down by one, and the bits are wiped when it reaches zero. Player officers and
 * spawn groups are warped to a cell that FindFreeCoarseCell picks, which also avoids marked cells.
 * Marks have no countdown and stay until SetCellMark clears them.
 */
#include "game/battle/rules/event_restrictions.h"

#include <cassert>
#include <cstring>
#include <limits>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/stage_map.h"

namespace {

constexpr u32 kGridBytes = kRestrictionGrid * kRestrictionGrid * 2 / 8;
// Cannot clash with a real cell, as OnGrid lets coordinates only up to 31 through.
constexpr u8 kMarkFree = 255;
constexpr u64 kTroopSweptBits = eTF_SWEPT_BY_EVENT | eTF_NO_DEFEAT_MESSAGE;
constexpr u64 kSweepSkippedOfficer = eOS_WITHDRAWN | eOS_HIDDEN;
constexpr u64 kSpawnGroupAbsent = eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN;

bool OnGrid(i32 x, i32 z) {
  return x >= 0 && z >= 0 && static_cast<u32>(x) < kRestrictionGrid && static_cast<u32>(z) < kRestrictionGrid;
}

u8* Grid() {
  CStageMap* map = GetBattleStageMap();
  static_assert(kGridBytes == 256);
  return map ? map->GetEventCellFlags() : nullptr;
}

// Cells run row by row with the two side bits next to each other. Cell x 5, z 3 for side 1 gives 2
// * (3 * 32 + 5) + 1 = 203, which is bit 3 of byte 25.
u32 BitIndex(i32 x, i32 z, u32 side) { return 2 * (static_cast<u32>(z) * kRestrictionGrid + static_cast<u32>(x)) + side; }

bool GridBit(const u8* grid, u32 index) { return (grid[index >> 3] >> (index & 7) & 1) != 0; }

// Looks at every slot instead of trusting the stop count, because clearing a mark leaves a hole in
// the list.
RouteStop* FindMark(RouteStop* stops, i32 x, i32 z) {
  for (u32 i = 0; i < kStageMapRouteStops; ++i)
    if (stops[i].x != kMarkFree && stops[i].x == x && stops[i].y == z) return &stops[i];
  return nullptr;
}

u8& MarkFlag(RouteStop& stop, u32 flag) { return flag == 5 ? stop.firstFlag : stop.secondFlag; }

// A non-player officer's troops in chain order; after a hit group leader (or
// a hit leader troop) every later member and troop counts as hit.
void SweepComputerOfficer(COfficer* officer) {
  IBattleRulesEventUnits* units = g_BattleRulesServices.eventUnits;
  bool allHit = false;
  for (CTroop* t = officer->firstTroop; t;) {
    // Read before the calls below, so the walk does not depend on t once it has been swept.
    CTroop* next = t->next;
    if (t->IsSpawned()) {
      if (units && units->SweepSpawnedTroop(t, allHit)) {
        t->flags |= kTroopSweptBits;
        allHit = true;
      }
    } else if (allHit || IsPositionRestricted(t->storedX, t->storedZ, t->side) ||
               IsPositionRestricted(t->liveX, t->liveZ, t->side)) {
      // A hit troop that is not a leader is wiped out alone. A leader passes the hit on to the
      // troops after it, even when it is already lost itself; troops earlier in the chain are not
      // revisited.
      if (t->Has(eTF_LEADER)) {
        t->flags |= kTroopSweptBits;
        allHit = true;
      }
      if (!t->Has(eTF_LOST) && units) units->WipeOutTroop(t);
    }
    t = next;
  }
}

// Cells are 5000 world units wide, so cell 3 spans 15000 to 20000 and its centre is 17500.
f32 CellCentre(i32 cell) { return static_cast<f32>(cell) * 5000.0f + 2500.0f; }

void SweepPlayerOfficer(COfficer* officer) {
  SMapPosition p;
  if (!g_pOfficerTable || !GetOfficerMapPosition(g_pOfficerTable->IndexOf(officer), &p)) return;
  i32 x, z;
  // With no free cell the officer stays put; the next sweep tries again while the countdown runs.
  if (!IsPositionRestricted(p.x, p.z, officer->side) || !FindFreeCoarseCell(p.x, p.z, officer->side, &x, &z)) return;
  const f32 facing = officer->firstTroop ? officer->firstTroop->heading : 0.0f;
  WarpOfficer(g_pTroopTable, officer, CellCentre(x), CellCentre(z), facing, false);
}

void SweepSpawnGroups() {
  IBattleRulesEventUnits* units = g_BattleRulesServices.eventUnits;
  if (!g_pSpawnGroups || !units) return;
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    SSpawnGroup& group = g_pSpawnGroups[i];
    const COfficer* o = group.officer;
    if (!o || !o->IsInUse() || o->Has(kSpawnGroupAbsent)) continue;
    f32 p[2];
    i32 x, z;
    if (!units->SpawnGroupPosition(&group, p) || !IsPositionRestricted(p[0], p[1], o->side) ||
        !FindFreeCoarseCell(p[0], p[1], o->side, &x, &z))
      continue;
    const f32 facing = o->firstTroop ? o->firstTroop->heading : 0.0f;
    units->WarpSpawnGroup(&group, CellCentre(x), CellCentre(z), facing);
  }
}

}  // namespace

bool IsCellRestricted(i32 x, i32 z, u32 side) {
  const u8* grid = Grid();
  if (!grid || !OnGrid(x, z)) return false;
  if (side >= kRestrictionEitherSide) return GridBit(grid, BitIndex(x, z, 0)) || GridBit(grid, BitIndex(x, z, 1));
  return GridBit(grid, BitIndex(x, z, side));
}

bool IsPositionRestricted(f32 x, f32 z, u32 side) { return IsCellRestricted(RouteCellOf(x), RouteCellOf(z), side); }

// Sets a bit without touching the countdown, so the cell stays restricted until a started
// countdown runs out. Unlike the query, it does not take kRestrictionEitherSide.
void RestrictCell(i32 x, i32 z, u32 side) {
  u8* grid = Grid();
  if (!grid || !OnGrid(x, z) || side > 1) return;
  const u32 index = BitIndex(x, z, side);
  grid[index >> 3] = static_cast<u8>(grid[index >> 3] | 1u << (index & 7));
}

// One counter serves the whole grid: a restart with 1 sweep left goes back to 3 and prolongs older
// cells as well.
void StartRestrictionSweeps() {
  if (CStageMap* map = GetBattleStageMap()) map->SetEventCountdown(kRestrictionSweeps);
}

u32 GetRestrictionSweepsLeft() {
  const CStageMap* map = GetBattleStageMap();
  return map ? map->GetEventCountdown() : 0;
}

void SetCellMark(i32 x, i32 z, u32 flag, bool on) {
  assert(flag == 5 || flag == 6);
  CStageMap* map = GetBattleStageMap();
  if (!map || !OnGrid(x, z)) return;
  RouteStop* stops = map->GetRouteStops();
  if (on) {
    // Reusing the cell's entry lets both flags share one slot and keeps the stop count from
    // growing twice.
    RouteStop* entry = FindMark(stops, x, z);
    if (!entry) {
      for (u32 i = 0; i < kStageMapRouteStops && !entry; ++i)
        if (stops[i].x == kMarkFree) entry = &stops[i];
      if (!entry) return;
      *entry = {static_cast<u8>(x), static_cast<u8>(z), 0, 0};
      map->SetRouteStopCount(static_cast<u16>(map->GetRouteStopCount() + 1));
    }
    MarkFlag(*entry, flag) = 1;
    return;
  }
  for (u32 i = 0; i < kStageMapRouteStops; ++i) {
    RouteStop& stop = stops[i];
    if (stop.x == kMarkFree || stop.x != x || stop.y != z) continue;
    MarkFlag(stop, flag) = 0;
    // The slot is still needed while the other flag is set; only an entry with neither is freed
    // and counted off.
    if (stop.firstFlag || stop.secondFlag) continue;
    stop = {kMarkFree, kMarkFree, 0, 0};
    if (map->GetRouteStopCount() > 0) map->SetRouteStopCount(static_cast<u16>(map->GetRouteStopCount() - 1));
  }
}

bool IsCellMarked(i32 x, i32 z, u32 flag) {
  CStageMap* map = GetBattleStageMap();
  if (!map || !OnGrid(x, z)) return false;
  RouteStop* entry = FindMark(map->GetRouteStops(), x, z);
  return entry && MarkFlag(*entry, flag) != 0;
}

bool FindFreeCoarseCell(f32 x, f32 z, u32 side, i32* outX, i32* outZ) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  if (!grid) return false;
  const u32 flag = side == 0 ? 5 : 6;
  f32 best = std::numeric_limits<f32>::infinity();
  bool found = false;
  for (i32 cz = 0; cz < static_cast<i32>(kRestrictionGrid); ++cz) {
    for (i32 cx = 0; cx < static_cast<i32>(kRestrictionGrid); ++cx) {
      const RouteCell* cell = grid->GetCell(cx, cz);
      if (!cell || !cell->walkable || IsCellRestricted(cx, cz, side) || IsCellMarked(cx, cz, flag) ||
          grid->GetCellArea(static_cast<u8>(cx), static_cast<u8>(cz)))
        continue;
      const f32 d = GroundDistanceSq(x, z, CellCentre(cx), CellCentre(cz));
      // The first candidate is taken whatever its distance, and the strict comparison keeps the
      // earlier cell on a tie. The outputs stay untouched if no cell qualifies.
      if (found && !(d < best)) continue;
      best = d;
      *outX = cx;
      *outZ = cz;
      found = true;
    }
  }
  return found;
}

void SweepRestrictedCells() {
  CStageMap* map = GetBattleStageMap();
  if (!map || map->GetEventCountdown() == 0) return;
  if (g_pOfficerTable) {
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      if (!o->IsInUse() || o->Has(kSweepSkippedOfficer) || (o->moreState & kOfficerMoreNoTroops)) continue;
      if (o->IsPlayable()) SweepPlayerOfficer(o);
      else SweepComputerOfficer(o);
    }
  }
  SweepSpawnGroups();
  if (g_BattleRulesServices.eventStage) g_BattleRulesServices.eventStage->FlagRestrictedWorldObjects();
  map->SetEventCountdown(map->GetEventCountdown() - 1);
  // The wipe comes last so that every unit and world object in the final sweep is still tested
  // against the full grid. A countdown of 3 gives sweeps at 3, 2 and 1.
  if (map->GetEventCountdown() == 0) std::memset(map->GetEventCellFlags(), 0, kGridBytes);
}
