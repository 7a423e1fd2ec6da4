/*
 * Runs the battle's strategic decisions for one officer at a time, in two passes that share the
 * scheduler's current officer. The think pass carries out the move mode, which keeps, ends or
 * replaces the officer's course and target, then runs the situation checks, off-stage KOs and the
 * end of a decided battle. The step pass advances the officer's timers, hands a beaten area holder
 * over to the side that beat it and updates the approach state. Player-kind officers differ from
 * the rest throughout: they answer their force's order when a course ends, and they rank possible
 * targets instead of taking the first suitable one.
 */
#include "game/ai/ai_officer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"
#include "platform/saturate.h"

namespace {

constexpr f32 kOfficerEpsilon = 1.1920929e-5f;
// Squared distances, compared without a square root: 1000 units here and 5000 for following.
constexpr f32 kRevealDistanceSq = 1000000.0f;
constexpr f32 kFollowDistanceSq = 25000000.0f;
// One fine cell is 1000 units wide and one route cell 5000, so x = 7200 lies in fine cell 7 and
// route cell 1.
constexpr f32 kFineCellScale = 0.001f;
constexpr f32 kRouteCellScale = 0.0002f;
constexpr u32 kOffStageKoCycle = 120;
// The row is the difficulty and the column a random draw, so repeated values act as weights: 3
// fills two of ten columns in the first row and six in the last.
constexpr u8 kOffStageKos[4][10] = {
    {1, 1, 1, 1, 1, 1, 2, 2, 3, 3},
    {1, 1, 1, 1, 1, 2, 2, 3, 3, 3},
    {1, 1, 1, 2, 2, 3, 3, 3, 3, 3},
    {1, 1, 2, 2, 3, 3, 3, 3, 3, 3},
};

// The troop's position: live while spawned, else stored.
void TroopPosition(const CTroop* t, f32* x, f32* z) {
  *x = t->IsSpawned() ? t->liveX : t->storedX;
  *z = t->IsSpawned() ? t->liveZ : t->storedZ;
}
f32 TroopDistanceSq(const CTroop* a, const CTroop* b) {
  f32 ax, az, bx, bz;
  TroopPosition(a, &ax, &az);
  TroopPosition(b, &bx, &bz);
  return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}

// Without a stage no cell counts as closed.
bool IsCellClosedForSide(u32 x, u32 y, u32 side) {
  return g_AiServices.stage && g_AiServices.stage->IsCellClosedForSide(x & 0xFF, y & 0xFF, side);
}
bool IsTroopCellClosed(const CTroop* t, u32 side) { return t && IsCellClosedForSide(t->routeCell[0], t->routeCell[1], side); }

CForce* ForceOf(const COfficer* o) { return g_pForceTable ? g_pForceTable->Get(o->forceIndex) : nullptr; }

// -1 marks an order without a cell; move mode 2 runs a player-kind officer's course only while
// both values are 0 or more.
void ClearOrderCell(CForce* f) { f->orderValue = f->orderValue2 = -1; }

// A player-kind officer answers its force's order once its course ends.
bool AnswerForceOrder(COfficer* o) {
  // The result goes back through UpdateOfficerCourse: true means the order has settled what the
  // officer does next, false that the course is over and the caller may pick something new.
  CForce* f = ForceOf(o);
  if (!f) return false;
  switch (f->order) {
    // The order itself stays in place here, unlike the stop and directed cases, which reset it to
    // eFO_NONE.
    case eFO_ADVANCE: {
      ClearOrderCell(f);
      o->ClearState(eOS_ADVANCING);
      SetOfficerMoveMode(o, 2);
      if (o->firstTroop) {
        f32 x, z;
        TroopPosition(o->firstTroop, &x, &z);
        SetOfficerPosition(o, x, z);
      }
      return true;
    }
    case eFO_STOP:
    case eFO_HELD:
      ClearOrderCell(f);
      o->ClearState(eOS_ADVANCING);
      SetForceOrder(g_pForceTable, f, eFO_NONE);
      SetOfficerMoveMode(o, 0);
      return true;
    // A finished directive leaves the force without an order. If the officer is not in move mode
    // 2, ThinkOfficer sees eFO_NONE later in the same pass and asks for the next directive.
    case eFO_DIRECTED:
      SetForceOrder(g_pForceTable, f, eFO_NONE);
      ClearOrderCell(f);
      o->ClearState(eOS_ADVANCING);
      return false;
    default: return false;
  }
}

bool IsTargetValid(const COfficer* o, const COfficer* t) {
  if (!t->IsInUse() || AiOfficerHas(t, eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) return false;
  // The rank decides what ends the pursuit: rank 3 is dropped once it retreats but kept while only
  // defeated, whereas rank 4 is dropped when defeated but kept while retreating.
  if (t->rank < 4 ? AiOfficerHas(t, eOS_RETREATING) : AiOfficerHas(t, eOS_STAYS_UNTIL_ATTACK | eOS_DEFEATED))
    return false;
  return !IsTroopCellClosed(t->firstTroop, o->side);
}

bool IsSuitableEnemy(const COfficer* o, const COfficer* c) {
  if (!c->IsInUse() ||
      AiOfficerHas(c, eOS_NO_TROOPS_KIND7 | eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_STAYS |
                          eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN | eOS_RETREATING | eOS_DECIDED | eOS_PERSON_1477) ||
      c->side == o->side)
    return false;
  // The attack test needs both troops; when either is missing the officer still counts as
  // suitable.
  return !c->firstTroop || !o->firstTroop || CanAttackTroop(c->firstTroop, o->firstTroop);
}

// The route-grid area of the first troop's route cell, when there is one.
const RouteArea* TroopCellArea(const CTroop* t) {
  const CRouteGrid* grid = GetAiRouteGrid();
  // The grid takes byte coordinates, so a larger value must be turned away before the cast: 256
  // would become 0 and name a different cell.
  if (!grid || !t || t->routeCell[0] > 255 || t->routeCell[1] > 255) return nullptr;
  return grid->GetCellArea(static_cast<u8>(t->routeCell[0]), static_cast<u8>(t->routeCell[1]));
}

// An officer whose first troop stands in an area heads for that area while
// it has no destination or stands in its destination's route cell.
void TakeAreaAsDestination(COfficer* o) {
  const CTroop* t = o->firstTroop;
  const RouteArea* area = TroopCellArea(t);
  if (!area || !area->cell) return;
  const bool inDestinationCell = SaturateToInt<i32>(o->destX * kRouteCellScale) == static_cast<i32>(t->routeCell[0]) &&
                                 SaturateToInt<i32>(o->destZ * kRouteCellScale) == static_cast<i32>(t->routeCell[1]);
  // A destination in another route cell is left alone, so an officer merely passing through an
  // area keeps its course.
  if (!HasOfficerDestination(o) || inDestinationCell) SetOfficerDestinationArea(o, area->cell->X(), area->cell->Y());
}

}  // namespace

bool IsOfficerUnavailable(const COfficer* o) {
  return AiOfficerHas(
      o, eOS_NO_TROOPS_KIND7 | eOS_STAYS | eOS_STAYS_UNTIL_ATTACK | eOS_RETREATING | eOS_DECIDED | eOS_PERSON_1477);
}
bool IsOfficerPlayerControlled(const COfficer* o) { return AiOfficerHas(o, eOS_PLAYER1 | eOS_PLAYER2); }
bool IsOfficerPlayerKind(const COfficer* o) { return AiOfficerHas(o, eOS_PLAYER1 | eOS_PLAYER2 | eOS_PLAYABLE); }
bool HasOfficerDestination(const COfficer* o) {
  // Both coordinates must differ from 0, so a destination is cleared by zeroing them, as
  // UpdateOfficerCourse does on arrival.
  return std::fabs(o->destX) >= kOfficerEpsilon && std::fabs(o->destZ) >= kOfficerEpsilon;
}

void ThinkOfficer(CAiOfficerScheduler* s, COfficer* o) {
  s->current = o;
  // A defeated officer with no troops left is eliminated here, and nothing else in the pass runs
  // for it.
  if (o->Has(eOS_DEFEATED) && o->troopCount == 0 && o->firstTroop && o->firstTroop->Has(0x80000)) {
    o->SetState(eOS_ELIMINATED);
    return;
  }
  // Runs first because it can end a force's order, which the directive step below then finds as
  // eFO_NONE.
  ExecuteOfficerMoveMode(s);
  // A force without an order of its own takes the event system's directive.
  if (IsOfficerPlayerKind(o) && o->moveMode != 2) {
    // Move mode 2 is left out above, so an officer in that mode does not draw a new directive.
    const CForce* f = ForceOf(o);
    if (f && f->order == eFO_NONE) RefreshForceOrders(g_pForceTable);
  }
  TakeAreaAsDestination(o);
  CheckOfficerInDanger(o);
  CheckOfficerNeedsHelp(o);
  CheckPlayerEncounter(o, g_BattleGlobals.forceOfPlayer[0]);
  CheckPlayerLowLife(o);
  CheckObjectiveApproach(o);
  // The difficulty limit also keeps the row index inside the table, which has rows for 0 to 3
  // only. Spawned troops are excluded, so these KOs go only to officers whose first troop is off
  // the stage.
  if (AiOfficerHas(o, eOS_OFF_FIELD_KOS) && s->frameCounter >= kOffStageKoCycle && o->firstTroop &&
      !o->firstTroop->IsSpawned() && g_BattleGlobals.difficulty < 4) {
    const u32 n = kOffStageKos[g_BattleGlobals.difficulty][RandomBelow(10)];
    if (g_pOfficerTable) (void)AddOfficerKillCount(g_pOfficerTable, o, n);
    if (o->side < 2) AddSideKillCount(o->side, n);
  }
  if (g_BattleGlobals.flags & eBF_DECIDED) {
    // Result 0 means side 1 lost; with any other result side 0 is the loser.
    const u32 losing = g_BattleGlobals.result == 0 ? 1 : 0;
    if (o->side == losing && !IsOfficerPlayerKind(o)) {
      RetreatOfficer(o, true);
      return;
    }
    // Reached by the winners and also by player-kind officers of the losing side, which are not
    // made to retreat.
    o->SetState(eOS_DECIDED_HOLD | eOS_ADVANCING | eOS_DECIDED);
  }
}

void ExecuteOfficerMoveMode(CAiOfficerScheduler* s) {
  COfficer* o = s->current;
  switch (o->moveMode) {
    case 0:
      // A target is sought only once the course has ended; if none is found the officer stays in
      // mode 0 and tries again on its next pass.
      if (!UpdateOfficerCourse(s))
        if (COfficer* target = FindOfficerTarget(o, false)) SetOfficerTarget(o, target, false);
      break;
    case 1:
      // Reaching the destination does not end mode 1, as the course still reports true then. The
      // officer drops to mode 0 when it has neither a valid target nor a destination.
      if (!UpdateOfficerCourse(s)) SetOfficerMoveMode(o, 0);
      break;
    case 2: {
      const CForce* f = IsOfficerPlayerKind(o) ? ForceOf(o) : nullptr;
      // The result is not needed, because AnswerForceOrder changes the move mode itself where the
      // order calls for it.
      if (f && f->orderValue >= 0 && f->orderValue2 >= 0) (void)UpdateOfficerCourse(s);
      break;
    }
    case 3: FollowOfficerTarget(s, 0); break;
    case 4: FollowOfficerTarget(s, 1); break;
    default: break;
  }
}

bool UpdateOfficerCourse(CAiOfficerScheduler* s) {
  COfficer* o = s->current;
  if (o->target) {
    // A valid target outweighs any destination: the checks for arrival below are not reached while
    // it lasts.
    if (IsTargetValid(o, o->target)) return true;
    ClearOfficerTarget(o);
    if (IsOfficerPlayerKind(o)) return AnswerForceOrder(o);
  } else if (o->approachState != 0 && o->approachFlag != 0) {
    o->approachState = o->approachFlag = 0;
    o->ClearState(eOS_ADVANCING);
  }
  if (!HasOfficerDestination(o)) return false;
  if (o->Has(eOS_RETREATING)) return true;
  const CTroop* t = o->firstTroop;
  // Arrival means sharing the destination's fine cell, not its exact point: for (1500, 2500) the
  // troop must be in cell (1, 2). An officer without a first troop skips this test and is treated
  // as arrived.
  if (t && (t->fineCell[0] != static_cast<u32>(o->destX * kFineCellScale) ||
            t->fineCell[1] != static_cast<u32>(o->destZ * kFineCellScale)))
    return true;
  if (IsOfficerPlayerKind(o)) return AnswerForceOrder(o);
  if (o->approachState != 0) {
    o->approachState = o->approachFlag = 0;
    o->ClearState(eOS_ADVANCING);
  }
  // Mode 1 keeps its destination after arrival; the other modes forget it below, so the next pass
  // finds no course.
  if (o->moveMode == 1) return true;
  o->destX = o->destZ = 0.0f;
  o->dirty = 1;
  return false;
}

void FollowOfficerTarget(CAiOfficerScheduler* s, u32 fallbackMode) {
  COfficer* o = s->current;
  CTroop* targetTroop = o->target ? o->target->firstTroop : nullptr;
  // A target whose troop is gone or excluded ends the pursuit, and the mode falls back to 0 from
  // mode 3 or to 1 from mode 4.
  if (!targetTroop || !targetTroop->IsInUse() || targetTroop->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK)) {
    SetOfficerMoveMode(o, fallbackMode);
    return;
  }
  f32 x, z;
  TroopPosition(targetTroop, &x, &z);
  SetOfficerPosition(o, x, z);
  CTroop* own = o->firstTroop;
  if (!own) return;
  const f32 d = TroopDistanceSq(own, targetTroop);
  // Beyond 5000 units the target is set again only while the officer's troop is not already aimed
  // at it, so a chase under way is not restarted on each pass.
  if (own->target != targetTroop && d > kFollowDistanceSq) {
    SetOfficerTarget(o, o->target, true);
    o->SetState(eOS_ADVANCING);
    ClearTroopTarget(targetTroop);
  } else if (fallbackMode == 0 && d <= kFollowDistanceSq && o->approachState == 0) {
    o->ClearState(eOS_ADVANCING);
  }
}

// Ordinary officers take the first commander among the suitable enemies, else the first suitable
// enemy in table order, else the leader of the first active force on another side. That last
// choice skips the IsSuitableEnemy test, so even a defeated leader can be returned.
COfficer* FindOfficerTarget(const COfficer* o, bool skipFlagged) {
  if (!g_pOfficerTable) return nullptr;
  const u32 count = g_pOfficerTable->GetCount();
  if (!IsOfficerPlayerKind(o)) {
    COfficer* first = nullptr;
    for (u32 i = 0; i < count; ++i) {
      COfficer* c = g_pOfficerTable->Get(i);
      if (c == o || !IsSuitableEnemy(o, c)) continue;
      if (c->Has(eOS_COMMANDER)) return c;
      if (!first) first = c;
    }
    if (first) return first;
    for (u32 f = 0; g_pForceTable && f < kForceCount; ++f) {
      const CForce& force = g_pForceTable->forces[f];
      // The scan ends at the first inactive force, so active forces must fill the table from the
      // front.
      if (!force.IsActive()) break;
      if (force.leader && force.leader->side != o->side) return force.leader;
    }
    return nullptr;
  }
  // Player-kind officers rank the candidates: higher class (rank 2 or less),
  // then lower cell owner, then shorter route, then lower rank value.
  const CRouteGrid* grid = GetAiRouteGrid();
  const CStageMap* map = GetBattleStageMap();
  const CTroop* own = o->firstTroop;
  const auto ownerOf = [map](const CTroop* t, u32* flag) {
    *flag = 0;
    return t ? GetMapCellMarkerOwner(map, 1, t->routeCell[0], t->routeCell[1], flag) : 0u;
  };
  u32 ownFlag = 0;
  const u32 ownOwner = ownerOf(own, &ownFlag);
  const bool controlled = IsOfficerPlayerControlled(o);
  COfficer* best = nullptr;
  u32 bestClass = 0, bestOwner = 0, bestDistance = 0;
  for (u32 i = 0; i < count; ++i) {
    COfficer* c = g_pOfficerTable->Get(i);
    if (c == o || !c->IsInUse() ||
        AiOfficerHas(
            c, eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN | eOS_RETREATING) ||
        (c->moreState & kOfficerMoreNoTroops))
      continue;
    if (c->side == o->side || IsOfficerUnavailable(c)) continue;
    if (skipFlagged && c->tagBits != 0) continue;
    if (IsTroopCellClosed(c->firstTroop, o->side)) continue;
    // The distance stays 0 without a grid or when either troop is missing; between two such
    // candidates class, owner and rank decide.
    u32 distance = 0;
    if (grid && own && c->firstTroop) {
      distance = grid->GetCellDistance(static_cast<i32>(own->routeCell[0]), static_cast<i32>(own->routeCell[1]),
                                       static_cast<i32>(c->firstTroop->routeCell[0]),
                                       static_cast<i32>(c->firstTroop->routeCell[1]), 0);
      // A route at or above the gate penalty rules the candidate out altogether, whatever its
      // class.
      if (distance >= kRouteGatePenalty) continue;
    }
    const u32 cls = c->rank <= 2 ? 1 : 0;
    if (best && cls < bestClass) continue;
    u32 flag = 0;
    u32 owner = ownerOf(c->firstTroop, &flag);
    // For officers no player controls, some owners are levelled to 0 so that route length decides.
    // With an own-cell owner of 2, candidates on cells of owner 0 and 1 tie, while owner 2 still
    // ranks behind them.
    if (!controlled && ((owner == 1 && flag) || (ownOwner != 0 && owner < 2))) owner = 0;
    // A candidate of a higher class skips these comparisons and replaces the best at once. On a
    // full tie the earlier table entry stays.
    if (best && cls == bestClass) {
      if (owner > bestOwner) continue;
      if (owner == bestOwner) {
        if (distance > bestDistance) continue;
        if (distance == bestDistance && c->rank >= best->rank) continue;
      }
    }
    best = c;
    bestClass = cls;
    bestOwner = owner;
    bestDistance = distance;
  }
  return best;
}

void RevealHiddenOfficer(COfficer* o) {
  if (!g_pForceTable || !o->firstTroop) return;
  for (const CForce& f : g_pForceTable->forces) {
    if (!f.IsActive()) break;
    const CTroop* lead = f.leader ? f.leader->firstTroop : nullptr;
    // Compares squares with the limit included, so a leader exactly 1000 units away reveals the
    // officer and one at 1001 does not.
    if (lead && TroopDistanceSq(lead, o->firstTroop) <= kRevealDistanceSq) {
      if (g_pTroopTable) RefreshOfficer(g_pTroopTable, o);
      return;
    }
  }
}

void StepOfficer(CAiOfficerScheduler* s, COfficer* o, f32 step) {
  s->current = o;
  // Time is added before the hand-over check, so the current step counts towards its wait.
  o->timeInBattle += step;
  o->alertCoolDown -= step;
  if (o->Has(eOS_AREA_HOLDER)) HandOverOfficerArea(s);
  UpdateOfficerApproachState(o);
}

// Works in two stages told apart by eOS_KEEPS_SIDE. The first moves the beaten officer to the
// victor's side and withdraws it; the second, on later steps, brings it back after 3 seconds, or 6
// online.
void HandOverOfficerArea(CAiOfficerScheduler* s) {
  COfficer* o = s->current;
  const u64 kHandedOver = eOS_KEEPS_SIDE;
  if (o->Has(kHandedOver)) {
    const f32 wait = (g_BattleGlobals.flags & eBF_ONLINE) ? 6.0f : 3.0f;
    if (o->timeInBattle >= wait) {
      o->ClearState(eOS_ELIMINATED | eOS_DEFEATED | eOS_RETREATING | kHandedOver);
      if (g_pTroopTable) RefreshOfficer(g_pTroopTable, o);
    }
    return;
  }
  CTroop* t = o->firstTroop;
  if (!o->Has(eOS_ELIMINATED | eOS_DEFEATED) || !o->defeatedBy || !t) return;
  // The hand-over waits until the first troop is out of play and no longer spawned, and tries
  // again on each step until then.
  if ((t->IsInUse() && !t->Has(kTroopExclusionMask)) || t->IsSpawned()) return;
  o->SetState(eOS_WITHDRAWN | kHandedOver);
  const u32 oldSide = o->side;
  const u32 newSide = o->defeatedBy->side;
  // One more than troopCount moves between the sides, so an officer with 2 troops shifts both
  // totals by 3.
  const u32 n = o->troopCount + 1;
  SBattleGlobals& g = g_BattleGlobals;
  if (oldSide < 2) {
    // The counts are unsigned, so the subtraction stops at 0 instead of wrapping to a huge number.
    g.sideTroopCount[oldSide] = g.sideTroopCount[oldSide] > n ? g.sideTroopCount[oldSide] - n : 0;
    g.sideTroopCountStart[oldSide] = g.sideTroopCountStart[oldSide] > n ? g.sideTroopCountStart[oldSide] - n : 0;
  }
  if (newSide < 2) {
    g.sideTroopCount[newSide] += n;
    g.sideTroopCountStart[newSide] += n;
  }
  o->side = newSide;
  o->army = newSide < 2 ? GetScenarioEntryByte(newSide * 5) : 48;
  // The troop must follow its officer's side and army, otherwise the two would disagree about whom
  // they fight for.
  t->side = o->side;
  t->army = o->army;
  ClearOfficerTarget(o);
  SetOfficerPosition(o, o->homeX, o->homeZ);
  SetOfficerMoveMode(o, 2);
  // Home is the centre of the home position's route-grid area, else the
  // home position itself.
  f32 homeX = o->homeX, homeZ = o->homeZ;
  if (const CRouteGrid* grid = GetAiRouteGrid()) {
    const RouteCell* cell = grid->GetCellAtPosition(homeX, homeZ);
    const RouteArea* area = cell ? grid->GetArea(cell->area) : nullptr;
    if (area) {
      // Adds half a cell to reach the centre: sub-cell 7 spans 7000 to 8000 and gives 7500.
      homeX = static_cast<f32>(area->subX) * 1000.0f + 500.0f;
      homeZ = static_cast<f32>(area->subY) * 1000.0f + 500.0f;
    }
  }
  ResetTroopPlacement(t, homeX, homeZ, t->heading, false);
  t->flags |= eTF_WITHDRAWN;
  o->koCount = o->playerKoCount = 0;
  // Restarts the clock that the return above waits on, so time spent in battle before the
  // hand-over does not count.
  o->timeInBattle = 0.0f;
  // Cleared last, since the new side was read from it; another hand-over needs a new victor
  // recorded here.
  o->defeatedBy = nullptr;
}
