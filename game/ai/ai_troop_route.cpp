// The troop AI's route steps: the goal route cell, the next route cell toward
// it, the fine-cell waypoint in that cell and a dormant troop's walk; the move
// decision, leaving the field and hitting a stage object.
#include <cmath>

#include "game/ai/ai_command.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_officer.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/stage/route_grid.h"

namespace {

// Bit 24 of the troop flags: the troop is under way on a route.
constexpr u64 kTroopRoutePending = eTF_DIRTY_ACK;
// Bit 25: the goal does not follow the target troop this step.
constexpr u64 kTroopGoalHeld = eTF_STEP_MARK;
// Any one of these battle flags holds back move decisions, stage object hits and the leaving of a
// dormant troop. A spawned troop's leaving does not test them.
constexpr u64 kTroopLeaveBarred = eBF_DECIDED | eBF_AI_HOLD | eBF_REQUEST;
constexpr u32 kObjectOperatorPerson = 1393;
constexpr u32 kStageObjectHitFrames = 90;
// Indexed by the side's passage state of the cell, so a state above 1 has to be turned away before
// the lookup.
constexpr u32 kMoveDecisionFrames[2] = {50, 150};

bool Barred(u64 bits) { return (g_BattleGlobals.flags & bits) != 0; }
bool IsPlayerTroop(const CTroop* t) { return t->Has(kTroopPlayerBits); }
void Stamp(CTroop* t) { t->decisionStamp = g_BattleGlobals.elapsedFrames; }

// Null both without a grid and for a cell the grid does not have; callers treat the two alike.
const RouteCell* CellOf(const CRouteGrid* grid, const u32 cell[2]) {
  return grid ? grid->GetCell(static_cast<i32>(cell[0]), static_cast<i32>(cell[1])) : nullptr;
}

bool SameCell(const u32 a[2], const u32 b[2]) { return a[0] == b[0] && a[1] == b[1]; }

// The value 255 marks a cell without an area; a null cell counts as having none.
bool CellHasArea(const RouteCell* cell) { return cell && cell->area != 255; }

// The route cell of a point; false for a point off the grid's range (NaN or
// negative coordinates).
bool RouteCellOfPoint(f32 x, f32 z, u32 out[2]) {
  const i32 cx = RouteCellOf(x), cz = RouteCellOf(z);
  if (cx < 0 || cz < 0) return false;
  out[0] = static_cast<u32>(cx);
  out[1] = static_cast<u32>(cz);
  return true;
}

// The pair (0, 0) stands for "no waypoint"; either coordinate alone being nonzero is enough to
// count as set.
bool WaypointIsSet(const CTroop* t) { return t->waypoint[0] != 0 || t->waypoint[1] != 0; }
void ClearWaypoint(CTroop* t) { t->waypoint[0] = t->waypoint[1] = 0; }

const CForce* ForceOf(const CTroop* t) { return g_pForceTable ? g_pForceTable->Get(t->force) : nullptr; }

// The first troop of the officer's target, when there is one.
const CTroop* OfficerTargetTroop(const COfficer* officer) {
  return officer && officer->target ? officer->target->firstTroop : nullptr;
}

// The officer's stage object while its stage entry still exists; a vanished
// one is forgotten (65535). False without one.
bool OfficerStageObject(COfficer* officer, SEntryRect* rect) {
  if (!officer || officer->stageObject == kOfficerStageObjectNone) return false;
  if (g_AiServices.stage && g_AiServices.stage->StageEntryRect(officer->stageObject, rect)) return true;
  officer->stageObject = kOfficerStageObjectNone;
  return false;
}

bool TroopStandsInZone(const CTroop* t, const SEntryRect& rect) {
  f32 x, z;
  GetTroopPosition(t, &x, &z);
  return IsPointInEntryZone(&rect, x, z);
}

}  // namespace

void GetOfficerFormationPoint(const STroopContext& context, f32* x, f32* z) {
  const CTroop* t = context.troop;
  const COfficer* officer = context.officer;
  if (officer && (officer->moveMode == 1 || officer->moveMode == 2) && AiPointIsSet(t->destX, t->destZ)) {
    *x = t->destX;
    *z = t->destZ;
    return;
  }
  *x = officer ? officer->destX : 0.0f;
  *z = officer ? officer->destZ : 0.0f;
}

void ChooseTroopGoal(const STroopContext& context) {
  CTroop* t = context.troop;
  const COfficer* officer = context.officer;
  u32* goal = t->goalRouteCell;
  // A leaving troop ignores targets and the officer, so that nothing draws it away from its way
  // out; without a usable destination it aims at its own cell.
  if (t->orderMode == 3) {
    if (!(AiPointIsSet(t->destX, t->destZ) && RouteCellOfPoint(t->destX, t->destZ, goal))) {
      goal[0] = t->routeCell[0];
      goal[1] = t->routeCell[1];
    }
    return;
  }
  if (t->target && !t->Has(kTroopGoalHeld)) {
    goal[0] = t->target->routeCell[0];
    goal[1] = t->target->routeCell[1];
    return;
  }
  if (const CTroop* first = OfficerTargetTroop(officer)) {
    goal[0] = first->routeCell[0];
    goal[1] = first->routeCell[1];
    return;
  }
  if (officer && HasOfficerDestination(officer)) {
    f32 x, z;
    GetOfficerFormationPoint(context, &x, &z);
    // An unusable point does not end the search: the troop's own destination is tried next, and
    // its own cell last.
    if (RouteCellOfPoint(x, z, goal)) return;
  }
  if (AiPointIsSet(t->destX, t->destZ) && RouteCellOfPoint(t->destX, t->destZ, goal)) return;
  goal[0] = t->routeCell[0];
  goal[1] = t->routeCell[1];
}

bool ChooseNextTroopCell(const STroopContext& context) {
  CTroop* t = context.troop;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!grid) return false;
  i32 x, y;
  grid->GetNextRouteCell(&x, &y, static_cast<i32>(t->routeCell[0]), static_cast<i32>(t->routeCell[1]),
                         static_cast<i32>(t->goalRouteCell[0]), static_cast<i32>(t->goalRouteCell[1]), 0, t->side,
                         false);
  const RouteCell* next = grid->GetCell(x, y);
  // For these two person values a blocked cell is closed outright; the exceptions in the next
  // condition do not help them.
  const bool stays = !next || ((t->person == 1382 || t->person == 1383) && (next->flags & kCellFlagBlocked));
  // An advancing officer or an area in the next cell skips the room test. Staying is stored as
  // next cell equal to own cell, which FindTroopWaypoint reads as "no waypoint".
  if (!stays && (AiOfficerHas(context.officer, eOS_ADVANCING) || CellHasArea(next) || CanTroopEnterCell(next, t))) {
    t->nextRouteCell[0] = static_cast<u32>(x);
    t->nextRouteCell[1] = static_cast<u32>(y);
  } else {
    t->nextRouteCell[0] = t->routeCell[0];
    t->nextRouteCell[1] = t->routeCell[1];
  }
  return true;
}

void FindTroopWaypoint(const STroopContext& context) {
  CTroop* t = context.troop;
  // Cleared first, so that each early return leaves no waypoint from the cell chosen before.
  ClearWaypoint(t);
  if (SameCell(t->nextRouteCell, t->routeCell)) return;
  const CRouteGrid* grid = GetAiRouteGrid();
  i32 fineX, fineZ;
  if (!grid || !grid->PickRandomOpenSubCell(static_cast<i32>(t->nextRouteCell[0]), static_cast<i32>(t->nextRouteCell[1]),
                                            &fineX, &fineZ))
    return;
  t->waypoint[0] = static_cast<u32>(fineX);
  t->waypoint[1] = static_cast<u32>(fineZ);
}

bool WalkTroop(const STroopContext& context) {
  CTroop* t = context.troop;
  COfficer* officer = context.officer;
  // On the goal cell no waypoint is needed: the troop walks straight to the target, the officer's
  // target or the formation point, in that order. True is answered even when none of them exists,
  // which makes UpdateTroopRoute choose the goal anew.
  if (SameCell(t->routeCell, t->goalRouteCell)) {
    f32 x, z;
    if (t->target) {
      GetTroopPosition(t->target, &x, &z);
      MoveTroopToward(context, x, z);
    } else if (const CTroop* first = OfficerTargetTroop(officer)) {
      GetTroopPosition(first, &x, &z);
      MoveTroopToward(context, x, z);
    } else if (officer && HasOfficerDestination(officer)) {
      GetOfficerFormationPoint(context, &x, &z);
      MoveTroopToward(context, x, z);
    }
    return true;
  }
  if (!WaypointIsSet(t)) {
    // A playable troop that has nowhere to go under one of these four orders ends its officer's
    // advance. While route tables are still waiting to be built the state is kept.
    const CForce* force = t->Has(eTF_PLAYABLE) ? ForceOf(t) : nullptr;
    if (force && officer && (force->order == eFO_ADVANCE || force->order == eFO_STOP || force->order == eFO_HELD ||
                             force->order == eFO_DIRECTED) &&
        !HasPendingRouteWork(GetAiRouteGrid()))
      officer->ClearState(eOS_ADVANCING);
    return true;
  }
  // Waypoints are fine cells counted over the whole grid, five to a route cell: fine cell 12 lies
  // in route cell 2, and its centre is 12500.
  const u32 cell[2] = {t->waypoint[0] / 5, t->waypoint[1] / 5};
  if (!SameCell(cell, t->routeCell)) {
    const RouteCell* next = CellOf(GetAiRouteGrid(), cell);
    // Room is tested again on every step because the cell may have filled since it was chosen.
    // Unlike in ChooseNextTroopCell, a player troop gets no exception for areas or an advancing
    // officer.
    const bool checked =
        IsPlayerTroop(t) || (!CellHasArea(next) && !AiOfficerHas(officer, eOS_ADVANCING));
    // Without a grid there is nothing to refuse the step.
    if (checked && next && !CanTroopEnterCell(next, t)) return false;  // waits at its cell
  }
  MoveTroopToward(context, static_cast<f32>(t->waypoint[0]) * 1000.0f + 500.0f,
                  static_cast<f32>(t->waypoint[1]) * 1000.0f + 500.0f);
  return false;
}

// Runs one step of a cycle kept in two flags. The dirty flag asks for a new goal; without the
// pending flag a next cell and waypoint are chosen; with it the troop keeps walking to the
// waypoint it has. Reaching the waypoint clears pending, so the next call picks the following
// cell, and reaching the goal cell sets dirty again.
void UpdateTroopRoute(const STroopContext& context) {
  CTroop* t = context.troop;
  COfficer* officer = context.officer;
  if (t->Has(eTF_DIRTY)) {
    ChooseTroopGoal(context);
    t->flags &= ~(eTF_DIRTY | kTroopRoutePending);
  }
  if (t->Has(kTroopRoutePending)) {
    // A troop under way without a destination takes its stored position as one and spends this
    // step on it; the next call chooses the goal again.
    if (!AiPointIsSet(t->destX, t->destZ)) {
      t->destX = t->storedX;
      t->destZ = t->storedZ;
      t->flags |= eTF_DIRTY;
      return;
    }
  } else {
    // Without a grid the pending flag stays clear, so the choice is tried again on the next call.
    if (!ChooseNextTroopCell(context)) return;
    FindTroopWaypoint(context);
    t->flags |= kTroopRoutePending;
  }
  const bool leaving = t->orderMode == 3;
  // A spawned troop is not walked here; for it only the arrival checks below apply.
  if (!t->IsSpawned() && WalkTroop(context)) {
    t->flags &= ~kTroopRoutePending;
    t->flags |= eTF_DIRTY;
  }
  // This person stops as soon as it stands in a zone of its officer's stage object, goes to order
  // mode 2 and restarts the decision interval.
  if (!leaving && t->person == kObjectOperatorPerson) {
    SEntryRect rect;
    if (OfficerStageObject(officer, &rect) && TroopStandsInZone(t, rect)) {
      t->flags &= ~kTroopRoutePending;
      t->orderMode = 2;
      Stamp(t);
      return;
    }
  }
  // The leader's troop ends the officer's approach once the two officers are near each other. Both
  // approach fields and the advancing state are cleared together.
  if (!leaving && officer && t->Has(eTF_LEADER) && officer->approachState != 0 && officer->approachFlag != 0 &&
      officer->target && AreOfficersNear(officer, officer->target)) {
    officer->approachState = 0;
    officer->approachFlag = 0;
    officer->ClearState(eOS_ADVANCING);
  }
  // A troop without a waypoint passes this test and has its pending flag cleared, so it looks for
  // a next cell again on the next call instead of waiting for good.
  if (WaypointIsSet(t) && !SameCell(t->waypoint, t->fineCell)) return;  // under way
  t->flags &= ~kTroopRoutePending;
  if (!leaving && SameCell(t->routeCell, t->goalRouteCell)) {
    t->flags |= eTF_DIRTY;
    // The destination is used up on arrival, except in move modes 1 and 2, where
    // GetOfficerFormationPoint still reads it as the troop's place.
    if (officer && officer->moveMode != 1 && officer->moveMode != 2 && AiPointIsSet(t->destX, t->destZ))
      t->destX = t->destZ = 0.0f;
  }
}

void DecideTroopMove(const STroopContext& context) {
  CTroop* t = context.troop;
  if (!t || Barred(kTroopLeaveBarred)) return;
  const CRouteGrid* grid = GetAiRouteGrid();
  // The cell state for the side: 0 and 1 move (at their own pace), 2 not.
  u32 state = 0;
  // The range is tested before the casts, since a cell number of 256 would wrap to 0 and ask about
  // the wrong cell. Without a grid the state stays 0 and the short interval applies.
  if (grid)
    state = t->routeCell[0] < 256 && t->routeCell[1] < 256
                ? grid->GetSidePassage(static_cast<u8>(t->routeCell[0]), static_cast<u8>(t->routeCell[1]), t->side)
                : 2;
  if (state > 1) return;
  if (!t->IsInUse() || t->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK)) return;
  if (g_BattleGlobals.flags & eBF_ONLINE) {
    // Each troop moves on one machine: a player's on that player's, any
    // other on the host.
    if (IsPlayerTroop(t) ? t->force != g_BattleGlobals.localPlayer : !(g_BattleGlobals.flags & eBF_ONLINE_HOST))
      return;
  }
  // A deferred troop keeps its old stamp, so the wait goes on counting: in state 1 a troop at 149
  // frames is deferred and one at 150 moves.
  if (g_BattleGlobals.elapsedFrames - t->moveDecisionStamp < kMoveDecisionFrames[state]) {
    t->flags |= eTF_MOVE_DEFERRED;
    return;
  }
  t->moveDecisionStamp = g_BattleGlobals.elapsedFrames;
  if (g_AiServices.troops) g_AiServices.troops->StartTroopMove(t);
}

// The answer tells whether the time had come, not whether this machine struck: an online machine
// that is not the host also gets true but leaves the object alone.
bool AttackStageObject(const STroopContext& /*context*/, CTroop* troop, u32 object) {
  if (!troop || Barred(kTroopLeaveBarred)) return false;
  if (g_BattleGlobals.elapsedFrames - troop->moveStamp < kStageObjectHitFrames) {
    troop->flags |= eTF_DECISION_DEFERRED;
    return false;
  }
  const bool online = (g_BattleGlobals.flags & eBF_ONLINE) != 0;
  if (!online || (g_BattleGlobals.flags & eBF_ONLINE_HOST)) {
    if (online && g_AiServices.online) g_AiServices.online->SendStageObjectHit(object);
    if (g_AiServices.stage) g_AiServices.stage->HitStageObject(object);
  }
  return true;
}

u32 EngageStageObject(const STroopContext& context, bool attack) {
  CTroop* t = context.troop;
  SEntryRect rect;
  // Past this line the officer is known to exist and to hold a stage object, which the attack
  // below relies on.
  if (!OfficerStageObject(context.officer, &rect)) return kStageObjectGone;
  if (!TroopStandsInZone(t, rect)) return kStageObjectAway;
  // The result is dropped on purpose: the troop is in the zone even when the hit has to wait.
  if (attack) (void)AttackStageObject(context, t, context.officer->stageObject);
  return kStageObjectInZone;
}

// Each call refreshes the destination of a spawned troop and then checks its arrival, so the troop
// may leave in the same call in which its last unit arrives.
void StepTroopLeave(const STroopContext& context) {
  CTroop* t = context.troop;
  if (!t || t->orderMode != 3) return;
  if (!t->IsSpawned()) {
    if (Barred(kTroopLeaveBarred)) return;
    // A dormant troop is only marked as gone and loses its target and order; its record is not
    // removed here.
    t->flags |= eTF_LEFT_FIELD;
    ClearTroopTarget(t);
    t->orderMode = 0;
    return;
  }
  if (!AiPointIsSet(t->destX, t->destZ)) return;
  if (g_BattleGlobals.gameMode == 3) {
    f32 x, z;
    if (g_AiServices.stage && g_AiServices.stage->FieldExitPoint(t->liveX, t->liveZ, &x, &z)) {
      t->destX = x;
      t->destZ = z;
    }
  } else if (const CRouteGrid* grid = GetAiRouteGrid()) {
    u32 cell[2];
    // A destination already in a cell with an area is kept. Otherwise each step would pick another
    // random fine cell, and the units would be measured against a moving goal.
    const RouteCell* destination = RouteCellOfPoint(t->destX, t->destZ, cell) ? CellOf(grid, cell) : nullptr;
    const RouteArea* area = CellHasArea(destination)
                                ? nullptr
                                : grid->FindNearestArea(static_cast<i32>(t->routeCell[0]), static_cast<i32>(t->routeCell[1]));
    i32 fineX, fineZ;
    if (area && area->cell && grid->PickRandomOpenSubCell(area->cell->X(), area->cell->Y(), &fineX, &fineZ)) {
      t->destX = static_cast<f32>(fineX) * 1000.0f + 500.0f;
      t->destZ = static_cast<f32>(fineZ) * 1000.0f + 500.0f;
    }
  }
  const i32 fineX = FineCellOf(t->destX), fineZ = FineCellOf(t->destZ);
  u32 commands = 0;
  // Every unit on the command chain has to stand in the destination's fine cell; one elsewhere, or
  // a command without a character, puts the leaving off. The count bounds the walk along the
  // chain.
  for (const CAiCommand* c = t->firstCommand; c && commands < kAiCommandCount; c = c->next, ++commands) {
    if (!c->character) return;
    const orgl::S_FLOAT_VECTOR4 p = c->GetPosition();
    if (FineCellOf(p.x) != fineX || FineCellOf(p.z) != fineZ) return;
  }
  // An empty chain passes the loop without a single check and must not be taken for a troop that
  // has arrived.
  if (commands == 0) return;
  // The flag is set before the removal, and the record is not touched after it.
  t->flags |= eTF_LEFT_FIELD;
  if (g_pTroopTable) (void)RemoveTroop(g_pTroopTable, t, true);
}
