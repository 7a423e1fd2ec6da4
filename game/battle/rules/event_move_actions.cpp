// The event actions that move officers to cells and areas, relocate what
// stands in one cell, dismiss a player officer's troop and set a
// character's gauge.
#include <limits>

#include "engine/core/maths.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_action_classes.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"

namespace event_actions {
namespace moves {
namespace {

constexpr u32 kGrid = 32;
constexpr u32 kEntryRulePerson = 1393;
constexpr u16 kStageObjectNone = 65535;
constexpr u16 kRouteDistanceNone = 65535;
constexpr u64 kAbsentForMoves = eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN;
constexpr u64 kSpawnGroupTroop = eTF_SPAWN_GROUP | (u64{1} << 18);
constexpr f32 kFacingDirection2 = 3.1415927f;

const SBattleRulesServices& Rules() { return g_BattleRulesServices; }

COfficer* Lookup(const SEventActionContext& c, u32 n, bool activeOnly = false) {
  return GetEventActionOfficer(P(c, n), c, activeOnly);
}

// A cell of the event data, converted as the conventions say: its centre in
// the world (from the area map in game mode 3), then the cell under it.
// False for a centre off the positive quadrant or past the 32 x 32 grid.
bool ConvertCell(i32 x, i32 z, f32 size, i32* outX, i32* outZ) {
  f32 wx = static_cast<f32>(x) * size + size * 0.5f;
  f32 wz = static_cast<f32>(z) * size + size * 0.5f;
  AreaMapToWorld(&wx, &wz);
  if (!(wx >= 0.0f) || !(wz >= 0.0f)) return false;
  *outX = size > 1000.0f ? RouteCellOf(wx) : FineCellOf(wx);
  *outZ = size > 1000.0f ? RouteCellOf(wz) : FineCellOf(wz);
  const i32 limit = static_cast<i32>(size > 1000.0f ? kGrid : kGrid * 5);
  return *outX < limit && *outZ < limit;
}
bool CoarseCell(i32 x, i32 z, i32* outX, i32* outZ) { return ConvertCell(x, z, 5000.0f, outX, outZ); }
bool FineCell(i32 x, i32 z, i32* outX, i32* outZ) { return ConvertCell(x, z, 1000.0f, outX, outZ); }

f32 CoarseCentre(i32 cell) { return static_cast<f32>(cell) * 5000.0f + 2500.0f; }

void MoveToArea(COfficer* o, i32 x, i32 z) {
  SetOfficerDestinationArea(o, static_cast<u32>(x), static_cast<u32>(z));
  if (o->moveMode == 0) ClearOfficerTarget(o);
}

// The symbolic ids give the order to the force leaders themselves (256
// every one, 257 those a player controls); true when p0 was one of them.
template <class Order>
bool OrderLeaders(const SEventActionContext& c, Order order) {
  const u32 id = P(c, 0);
  if (id != kOfficerIdLeaders && id != kOfficerIdPlayerLeaders) return false;
  if (!g_pForceTable) return true;
  for (u32 i = 0; i < kForceCount; ++i) {
    COfficer* o = g_pForceTable->Get(i)->leader;
    if (!o || !o->IsInUse() || o->moveMode == 2) continue;
    if (id == kOfficerIdPlayerLeaders && !o->Has(eOS_PLAYER1 | eOS_PLAYER2)) continue;
    ApplyEventOrder(o);
    order(o);
  }
  return true;
}

void MoveToCoarseCell(const SEventActionContext& c, i32 x, i32 z) {
  auto order = [x, z](COfficer* o) {
    MoveToArea(o, x, z);
    ClearApproach(o);
  };
  if (OrderLeaders(c, order)) return;
  if (COfficer* o = OrderedOfficer(c, true)) order(o);
}

void MoveToCoarseCellWithApproach(const SEventActionContext& c, i32 x, i32 z, bool wanted) {
  COfficer* o = OrderedOfficer(c, true);
  if (!o) return;
  MoveToArea(o, x, z);
  ClearApproach(o);
  o->approachFlag = 0;
  SetApproach(o, wanted);
}

void CoarseCellOrder(const SEventActionContext& c) {
  i32 x, z;
  if (CoarseCell(S(c, 1), S(c, 2), &x, &z)) MoveToCoarseCell(c, x, z);
}

void CoarseCellOrderWithApproach(const SEventActionContext& c) {
  i32 x, z;
  if (CoarseCell(P(c, 1), P(c, 2), &x, &z)) MoveToCoarseCellWithApproach(c, x, z, P(c, 3) != 0);
}

// The open fine cell the order names, or one of its route cell's: false
// when neither is open.
bool OpenFineCell(i32 x, i32 z, i32* outX, i32* outZ) {
  const CStageMap* map = GetBattleStageMap();
  if (!map) return false;
  if (map->IsSubCellOpen(x, z)) {
    *outX = x;
    *outZ = z;
    return true;
  }
  return map->PickRandomOpenSubCell(x / 5, z / 5, outX, outZ);
}

// Person 1393 walks in through the stage entry in its target cell: it takes
// the entry as its stage object and starts inside the entry's zone 1.
void ApplyEntryRule(COfficer* o, i32 x, i32 z) {
  if (o->person != kEntryRulePerson) return;
  o->stageObject = kStageObjectNone;
  u32 entry;
  f32 a[2], b[2];
  if (!Rules().eventStage ||
      !Rules().eventStage->FindStageEntryZone(static_cast<u32>(x), static_cast<u32>(z), &entry, a, b))
    return;
  o->stageObject = static_cast<u16>(entry);
  const f32 px = a[0] + static_cast<f32>(RandomBelow(10) + 1) * (b[0] - a[0]) / 12.0f;
  const f32 pz = a[1] + static_cast<f32>(RandomBelow(10) + 1) * (b[1] - a[1]) / 12.0f;
  SetOfficerPosition(o, px, pz);
}

void FineCellOrder(const SEventActionContext& c, i32 px, i32 pz, bool withApproach) {
  if (P(c, 0) == kOfficerIdLeaders) return;
  i32 fx, fz, x, z;
  if (!FineCell(px, pz, &fx, &fz) || !OpenFineCell(fx, fz, &x, &z)) return;
  COfficer* o = OrderedOfficer(c, true);
  if (!o) return;
  SetOfficerDestinationCell(o, static_cast<u32>(x), static_cast<u32>(z));
  if (o->moveMode == 0) ClearOfficerTarget(o);
  o->approachState = o->approachFlag = 0;
  o->ClearState(eOS_ADVANCING);
  if (!withApproach) return;
  ApplyEntryRule(o, x, z);
  SetApproach(o, P(c, 3) != 0);
}
void FineCellOrderPlain(const SEventActionContext& c) { FineCellOrder(c, S(c, 1), S(c, 2), false); }
void FineCellOrderWithApproach(const SEventActionContext& c) { FineCellOrder(c, P(c, 1), P(c, 2), true); }

// The cell of area p1 (the stage's default area past the stage's areas)
// nearest by route to the officer's own troop; the first wins a tie.
bool NearestAreaCell(const COfficer* o, u32 area, i32* outX, i32* outZ) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  const SBattleRulesServices& s = Rules();
  if (!grid || !o->firstTroop || !s.stageMap) return false;
  u32 defaultArea = 0;
  if (area >= s.stageMap->StageAreaCount(&defaultArea)) area = defaultArea;
  const i32 fromX = RouteCellOf(o->firstTroop->storedX);
  const i32 fromZ = RouteCellOf(o->firstTroop->storedZ);
  u32 best = std::numeric_limits<u32>::max();
  for (u32 z = 0; z < kGrid; ++z) {
    for (u32 x = 0; x < kGrid; ++x) {
      const RouteCell* cell = grid->GetCell(static_cast<i32>(x), static_cast<i32>(z));
      if (!cell || !cell->walkable || !s.stageMap->AreaHoldsCell(area, x, z)) continue;
      const u32 d = grid->GetCellDistance(fromX, fromZ, static_cast<i32>(x), static_cast<i32>(z), 0);
      if (d >= best) continue;
      best = d;
      *outX = static_cast<i32>(x);
      *outZ = static_cast<i32>(z);
    }
  }
  return best != std::numeric_limits<u32>::max();
}

// The area search starts from the troop of the officer p0 names (for the
// symbolic ids the looked-up leader); the order then goes as id 31's.
void AreaOrder(const SEventActionContext& c) {
  const COfficer* o = Lookup(c, 0);
  i32 x, z;
  if (o && NearestAreaCell(o, P(c, 1), &x, &z)) MoveToCoarseCell(c, x, z);
}

void AreaOrderWithApproach(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0, true);
  i32 x, z;
  if (o && NearestAreaCell(o, P(c, 1), &x, &z)) MoveToCoarseCellWithApproach(c, x, z, P(c, 2) != 0);
}

// ---- relocation of a coarse cell

bool InCellSquare(f32 x, f32 z, i32 cx, i32 cz) {
  return x >= static_cast<f32>(cx) * 5000.0f && x < static_cast<f32>(cx + 1) * 5000.0f &&
         z >= static_cast<f32>(cz) * 5000.0f && z < static_cast<f32>(cz + 1) * 5000.0f;
}

SSpawnGroup* SpawnGroupOf(const CTroop* t) {
  if (!g_pSpawnGroups) return nullptr;
  for (u32 i = 0; i < kSpawnGroupCount; ++i)
    if (g_pSpawnGroups[i].officer && g_pSpawnGroups[i].troop == t) return &g_pSpawnGroups[i];
  return nullptr;
}

void Relocate(const SEventActionContext& c) {
  i32 ax, az, bx, bz;
  if (!CoarseCell(P(c, 0), P(c, 1), &ax, &az) || !CoarseCell(P(c, 2), P(c, 3), &bx, &bz)) return;
  if (g_pOfficerTable) {
    for (u32 i = 0; i < kOfficerCount; ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      if (!o->IsInUse() || o->Has(kAbsentForMoves) || (o->destX == 0.0f && o->destZ == 0.0f)) continue;
      if (RouteCellOf(o->destX) != ax || RouteCellOf(o->destZ) != az) continue;
      if (o->moveMode == 1 || o->moveMode == 2) SetOfficerDestinationArea(o, static_cast<u32>(bx), static_cast<u32>(bz));
      else if (o->moveMode <= 4) SetOfficerPosition(o, 0.0f, 0.0f);
    }
  }
  if (!g_pTroopTable) return;
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop* t = g_pTroopTable->Get(i);
    if (!t->IsInUse() || t->Has(kTroopExclusionMask)) continue;
    const bool inA = (static_cast<i32>(t->routeCell[0]) == ax && static_cast<i32>(t->routeCell[1]) == az) ||
                     (HasDestinationPoint(t) && InCellSquare(t->destX, t->destZ, ax, az)) ||
                     InCellSquare(t->liveX, t->liveZ, ax, az);
    if (inA) {
      t->destX = t->liveX;
      t->destZ = t->liveZ;
    }
  }
  const CStageMap* map = GetBattleStageMap();
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop* t = GetEventTroop(i);
    if (!t || t->Has(kTroopExclusionMask | eTF_LEADER_FELL)) continue;
    if (static_cast<i32>(t->routeCell[0]) != ax || static_cast<i32>(t->routeCell[1]) != az) continue;
    if (t->Has(kTroopPlayerBits)) {
      if (t->officer && t->officer->IsInUse())
        WarpOfficer(g_pTroopTable, t->officer, CoarseCentre(bx), CoarseCentre(bz), kFacingDirection2, false);
      continue;
    }
    if (t->Has(kSpawnGroupTroop)) {
      SSpawnGroup* group = SpawnGroupOf(t);
      if (!group) continue;
      if (!Rules().eventUnits || Rules().eventUnits->CommandCarriesRider(t->firstCommand)) continue;
      Rules().eventUnits->WarpSpawnGroup(group, CoarseCentre(bx), CoarseCentre(bz), t->heading);
      continue;
    }
    // Without an open fine cell the route query answers B's first one.
    i32 fx = bx * 5, fz = bz * 5;
    if (!map || !map->PickRandomOpenSubCell(bx, bz, &fx, &fz)) fx = bx * 5, fz = bz * 5;
    WarpTroop(t, static_cast<f32>(fx) * 1000.0f + 500.0f, static_cast<f32>(fz) * 1000.0f + 500.0f, t->heading);
  }
}

// ---- a player officer's troop, a mounted character's flag, a gauge

void DismissPlayerTroop(const SEventActionContext& c) {
  if (!IsStartUp(c) || P(c, 0) == kOfficerIdLeaders || IsPlayerLeaderId(P(c, 0))) return;
  COfficer* o = Lookup(c, 0);
  CTroop* own = o ? o->firstTroop : nullptr;
  if (!o || !o->Has(eOS_PLAYER1) || !own || !own->IsInUse() || !g_pTroopTable) return;
  for (CTroop* t = own->next; t;) t = ReleaseTroop(g_pTroopTable, t);
  own->memberCount = 0;
  own->flags |= eTF_NO_MEMBERS;
  own->lifeSum = own->leaderLife;
  o->troopCapacity = 0;
}

void ClearMountedFlag(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  CTroop* t = o ? o->firstTroop : nullptr;
  if (!t || !t->Has(eTF_MOUNTED)) return;
  t->flags &= ~eTF_MOUNTED;
  if (t->IsSpawned() && Rules().eventUnits) Rules().eventUnits->FlagMountedTroopCharacter(t);
}

void CharacterGauge(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  CTroop* t = o ? o->firstTroop : nullptr;
  if (t && t->firstCommand && Rules().eventUnits) Rules().eventUnits->SetCommandGaugePercent(t->firstCommand, P(c, 1));
}

}  // namespace
}  // namespace moves

void AddMoveActions(CreatorTable& t) {
  using namespace moves;
  t[17] = kMake<DismissPlayerTroop>;
  t[26] = kMake<ClearMountedFlag>;
  t[31] = kMake<CoarseCellOrder>;
  t[32] = kMake<CoarseCellOrderWithApproach>;
  t[33] = kMake<FineCellOrderPlain>;
  t[34] = kMake<FineCellOrderWithApproach>;
  t[64] = kMake<Relocate>;
  t[80] = kMake<AreaOrder>;
  t[81] = kMake<AreaOrderWithApproach>;
  t[90] = kMake<CharacterGauge>;
}

}  // namespace event_actions
