/*
 * Steers the troops of the NPC AI: picks whom a troop goes for, walks it there, and settles fights
 * between troops that exist only as table records. Control follows orderMode: 0 looks for a
 * target, 1 closes in on it, 2 fights, and 3 takes the troop off the field. The two entry points
 * share the seek and approach steps but differ in mode 2, where one trades blows between records
 * and the other holds a spawned target. Movement runs in two stages, since the live position is
 * changed first and later committed to the stored position and the grid cells. Target choice uses
 * the wider range test, while the start of a fight uses the narrower reach test. Timing hangs on
 * two frame stamps, decisionStamp for travel and moveStamp for the wait between blows.
 */
#include "game/ai/ai_troop.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_officer.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/force_record.h"
#include "game/data/person_data.h"
#include "game/stage/route_grid.h"
#include "platform/saturate.h"

// The draw is a whole number from 1 to 100, so a chance of 100 always succeeds and 0 never does.
// Each call also advances the shared random state and so shifts later draws.
bool TroopPercentRoll(f32 chance) { return static_cast<f32>((StepSharedRandom() >> 16) % 100 + 1) <= chance; }

namespace {

// Rows are the attacker's class and columns the defender's, as given by GetTroopClass. A player
// troop (class 0) against rank 4 (class 5) reads 64, and the reverse reads 0.
constexpr i32 kTroopKillTable[6][6] = {
    {4, 4, 8, 16, 32, 64}, {2, 4, 8, 12, 16, 32}, {2, 3, 6, 10, 16, 32},
    {1, 2, 4, 9, 12, 24},  {1, 1, 3, 6, 8, 16},   {0, 0, 1, 1, 2, 4},
};
constexpr u64 kTroopClashBarred = eBF_DECIDED | eBF_AI_HOLD | eBF_REQUEST;
// Unlike a clash, movement goes on after eBF_DECIDED is set.
constexpr u64 kTroopMoveBarred = eBF_AI_HOLD | eBF_REQUEST;
constexpr u16 kGuardedLeaderRouteReach = 5;

bool TroopBarred(u64 bits) { return (g_BattleGlobals.flags & bits) != 0; }
bool TroopIsPlayer(const CTroop* t) { return t->Has(kTroopPlayerBits); }
bool TroopIsTenthDamageUnit(u32 person) { return person == 1350 || person == 1434 || person == 1436; }

// The first two factors of the troop's timed effect set.
void TroopEffectFactors(const CTroop* t, f32* first, f32* second) {
  CUnitEffectSet set;
  LoadUnitEffectSet(&set, t->effectSet);
  *first = set.rateA;
  *second = set.rateB;
}

// A troop without an officer gets the neutral factor 1. The callers here use rate 3 for the
// attacker, 4 for the defender and 5 for walking speed.
f32 TroopOfficerRate(const CTroop* t, u32 n) { return t->officer ? t->officer->rates[n] : 1.0f; }

// Only the leader's troop may mark the officer, so harm to the officer's other troops leaves the
// officer's state alone.
void TroopSetOfficerState(CTroop* t, u64 bits) {
  if (t->officer && t->Has(eTF_LEADER)) t->officer->SetState(bits);
}

// The troop is lost: members off its cell, no life left, its order reset with
// the victor as defeater. Answers the units lost.
u32 TroopWipe(CTroop* d, const CTroop* victor) {
  // The extra one is the leader. The count is taken, and the cell relieved of the members, before
  // memberCount is zeroed; afterwards the number would be gone.
  const u32 losses = d->memberCount + 1;
  RemoveUnitsFromCell(GetAiRouteGrid(), static_cast<i32>(d->routeCell[0]), static_cast<i32>(d->routeCell[1]), d->side,
                      d->memberCount);
  d->memberCount = 0;
  d->leaderLife = 0;
  d->lifeSum = 0;
  if (g_pTroopTable && d->IsInUse()) {
    // A null victor gives a null defeater, so the table learns that nobody caused the loss.
    const STroopDefeater defeater{victor ? (victor->flags & kTroopPlayerBits) : 0,
                                  victor ? victor->officer : nullptr};
    TroopLost(g_pTroopTable, d, victor ? &defeater : nullptr);
  }
  TroopSetOfficerState(d, eOS_TROOP_HURT);
  // The side counters are touched for sides 0 and 1 only. A rank up to 2 goes to count A, and a
  // higher rank counts in B only when the troop is an area centre.
  if (d->side < 2) {
    if (d->rank <= 2) AddSideCountA(d->side, 1);
    else if (d->Has(eTF_AREA_CENTRE))
      AddSideCountB(d->side, 1);
  }
  return losses;
}

// Members follow the remaining life; answers the members lost.
u32 TroopRefitMembers(CTroop* d, u32 remaining) {
  // At least 1, so a zero memberMaxLife cannot cause a division by zero.
  const u32 memberLife = std::max<u32>(1, d->memberMaxLife);
  const u32 over = remaining > d->leaderLife ? remaining - d->leaderLife : 0;
  // Rounds up, so a partly hurt member still stands: with 450 life left, a leader at 100 and 100
  // per member, 350 is over and 4 members are needed.
  u32 needed = (over + memberLife - 1) / memberLife;
  const u32 byte33 = d->personRecord ? reinterpret_cast<const u8*>(d->personRecord)[33] : 0;
  // Without a person record byte33 is 0, which caps the members at none.
  needed = std::min({needed, 2 * byte33, d->memberCapacity});
  CRouteGrid* grid = GetAiRouteGrid();
  const i32 cx = static_cast<i32>(d->routeCell[0]), cy = static_cast<i32>(d->routeCell[1]);
  // The count can also grow, as when the leader's loss leaves more of the total to the members.
  // That reports no losses.
  if (needed > d->memberCount) {
    AddUnitsToCell(grid, cx, cy, d->side, needed - d->memberCount);
    d->memberCount = needed;
    // When the caps leave too few members to carry the life, the total is cut to what they hold: 3
    // members of 100 with 350 over give 300 plus the leader's life.
    if (needed * memberLife < over) d->lifeSum = needed * memberLife + d->leaderLife;
    return 0;
  }
  const u32 lost = d->memberCount - needed;
  if (lost) RemoveUnitsFromCell(grid, cx, cy, d->side, lost);
  d->memberCount = needed;
  return lost;
}

}  // namespace

STroopContext STroopContext::Of(CTroop* troop) { return STroopContext{troop, troop ? troop->officer : nullptr}; }

// Players are class 0 and the ranks follow from 1, so rank 0 is class 1 and rank 4 or above is
// class 5. The result always fits the kill table.
u32 GetTroopClass(const CTroop* troop) {
  if (TroopIsPlayer(troop)) return 0;
  return std::min<u32>(troop->rank, 4) + 1;
}

i32 GetKillTableValue(u32 attackerClass, u32 defenderClass) {
  return attackerClass < 6 && defenderClass < 6 ? kTroopKillTable[attackerClass][defenderClass] : 0;
}

// A refusal has a side effect: it sets eTF_DECISION_DEFERRED, which makes DecideTroopOrder leave
// moveStamp alone so that the time already waited is kept. Call it only when a refusal should
// count as a deferral.
bool IsTroopDecisionDue(CTroop* troop) {
  u32 frames = g_BattleGlobals.elapsedFrames - troop->moveStamp;
  // Doubling the elapsed frames halves the wait: a player troop with the 120 frame interval is due
  // after 60.
  if (TroopIsPlayer(troop)) frames *= 2;
  const u32 interval = troop->behaviour == 1 ? 180 : troop->behaviour == 2 ? 240 : 120;
  if (frames >= interval) return true;
  troop->flags |= eTF_DECISION_DEFERRED;
  return false;
}

// Changes nothing on either troop. The result may be below 1 or negative, when the defence exceeds
// the attack by more than 300, and ResolveTroopClash turns it into whole points.
f32 ComputeClashDamage(const CTroop* a, const CTroop* d, bool counter) {
  f32 aFirst, aSecond, dFirst, dSecond;
  TroopEffectFactors(a, &aFirst, &aSecond);
  TroopEffectFactors(d, &dFirst, &dSecond);
  // The subtraction is signed because defence may exceed attack. Attack 200 against defence 100
  // gives 400; with a table value of 4 that is 400 * 25 * 4 = 40000 before the rates and the
  // division by 10000.
  const f32 base = static_cast<f32>(static_cast<i32>(a->attackValue) - static_cast<i32>(d->defenceValue) + 300);
  f32 damage = base * 25.0f * static_cast<f32>(GetKillTableValue(GetTroopClass(a), GetTroopClass(d))) * a->rateA *
               d->rateB / 10000.0f * aFirst;
  // A zero factor means no reduction here rather than a division by zero.
  damage = dSecond != 0.0f ? damage / dSecond : damage;
  // The two reductions exclude each other: a player defender takes half, whatever its person
  // number.
  if (TroopIsPlayer(d)) damage *= 0.5f;
  else if (TroopIsTenthDamageUnit(d->person)) damage *= 0.1f;
  damage *= counter ? 0.3f : 0.7f;
  return damage * TroopOfficerRate(a, 3) * TroopOfficerRate(d, 4);
}

// False means the clash could not take place now, because it was barred or not yet due. True means
// it was handled, even when no damage was dealt, and EngageTroopTarget uses this to decide on the
// answering blow.
bool ResolveTroopClash(const STroopContext& /*context*/, CTroop* a, CTroop* d, bool counter) {
  if (g_BattleGlobals.gameMode == 3) return true;
  if (TroopBarred(kTroopClashBarred)) return false;
  // A counter blow skips the wait, and with it the deferral mark.
  if (!counter && !IsTroopDecisionDue(a)) return false;
  // Spawned troops fight through their characters; a clash is between records.
  if (a->IsSpawned() || d->IsSpawned()) return true;
  const COfficer* dOfficer = d->officer;
  if (AiOfficerHas(dOfficer, eOS_EVENT_24) || AiOfficerHas(dOfficer, eOS_EVENT_25)) return true;
  // Such defenders cannot be worn down between records: a commander of side 1 by anyone, and a
  // commander of another side or a playable officer by attackers of rank 4 and above.
  if (dOfficer && dOfficer->Has(eOS_COMMANDER) && (d->side == 1 || a->rank >= 4)) return true;
  if (dOfficer && dOfficer->IsPlayable() && a->rank >= 4) return true;
  f32 damage = ComputeClashDamage(a, d, counter);
  u32 whole;
  if (!TroopIsPlayer(d)) {
    // A defender that is not a player loses at least one point, so weak attackers still make
    // progress.
    whole = std::max<u32>(1, SaturateToInt<u32>(damage));
  } else if (damage < 1.0f) {
    const bool hit = g_AiServices.troops ? g_AiServices.troops->RollForceChance(d->force, damage)
                                                  : TroopPercentRoll(damage);
    if (!hit) return true;
    whole = 1;
  } else {
    whole = SaturateToInt<u32>(damage);  // NaN damage (stats from data) comes here too
  }
  // The troop table's damage operation lowers the defender's total life.
  const u32 remaining = DamageTroopMembers(d, whole);
  u32 losses = 0;
  // In game mode 0 a troop at zero life is not wiped out. It takes the other branch, where the
  // leader is left with 1 life and no members remain.
  if (remaining == 0 && g_BattleGlobals.gameMode != 0) {
    losses = TroopWipe(d, a);
  } else {
    // The product is taken in 64 bits, as remaining * 100 could overflow 32. A zero maximum counts
    // as 0 percent.
    const u32 percent = d->maxLifeSum ? static_cast<u32>(u64{remaining} * 100 / d->maxLifeSum) : 0;
    // The leader is spared while the troop keeps at least 90 percent of its life and the total
    // still covers the leader's own.
    if (!(percent >= 90 && remaining >= d->leaderLife)) {
      // The leader bears an even share of the blow: 50 points on a leader with 4 members cost him
      // 10.
      const u32 share = whole / (d->memberCount + 1);
      u32 leader = d->leaderLife > share ? d->leaderLife - share : 0;
      // The lower bound is applied last, so the leader keeps 1 life even when remaining is 0.
      leader = std::max<u32>(1, std::min(leader, remaining));
      const u32 taken = d->leaderLife > leader ? d->leaderLife - leader : 0;
      d->leaderLife = leader;
      TroopSetOfficerState(d, eOS_TROOP_HURT);
      // Reports what the leader really lost after clamping, not the full blow.
      if (taken && g_pForceTable && (AiOfficerHas(dOfficer, eOS_FOLLOWS_LEADER) || TroopIsPlayer(d)))
        ReportForceTroopDamage(g_pForceTable->Get(d->force), taken);
    }
    // Runs after the leader's life is settled, since it splits the total around that value.
    losses = TroopRefitMembers(d, remaining);
  }
  if (losses > 0) {
    if (g_pOfficerTable && a->officer) AddOfficerKillCount(g_pOfficerTable, a->officer, losses);
    if (TroopIsPlayer(a) && g_pForceTable)
      CountForceKills(g_pForceTable->Get(a->force), losses, d->Has(eTF_PRIORITY) && d->leaderLife == 0);
  }
  if (d->side < 2) AddSideKillCount(d->side, losses);
  return true;
}

void WipeOutTroop(const STroopContext& context, CTroop* troop) { WipeOutTroopBy(context, troop, nullptr); }

// Destroys a record outright, without damage or timing. Null, unused and spawned troops are left
// alone. Without an attacker no officer is credited, but the side's count still rises.
void WipeOutTroopBy(const STroopContext& /*context*/, CTroop* troop, CTroop* attacker) {
  if (!troop || !troop->IsInUse() || troop->IsSpawned()) return;
  const u32 losses = TroopWipe(troop, attacker);
  if (attacker && g_pOfficerTable && attacker->officer) AddOfficerKillCount(g_pOfficerTable, attacker->officer, losses);
  if (troop->side < 2) AddSideKillCount(troop->side, losses);
}

bool IsTroopInReach(const STroopContext& context, const CTroop* troop) {
  const CTroop* self = context.troop;
  if (!self || !troop) return false;
  // A spawned troop and a mere record can never reach each other.
  if (self->IsSpawned() != troop->IsSpawned()) return false;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (grid) {
    const RouteCell* own = grid->GetCell(static_cast<i32>(self->routeCell[0]), static_cast<i32>(self->routeCell[1]));
    const RouteCell* other = grid->GetCell(static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1]));
    // Area 255 marks a cell that belongs to no area. If either troop stands inside one, there is
    // no reach.
    if ((own && own->area != 255) || (other && other->area != 255)) return false;
    if (g_AiServices.stage &&
        g_AiServices.stage->IsCellClosedForSide(troop->routeCell[0], troop->routeCell[1], self->side))
      return false;
    const u16 distance = grid->GetCellDistance(RouteCellOf(self->storedX), RouteCellOf(self->storedZ),
                                               static_cast<i32>(troop->routeCell[0]),
                                               static_cast<i32>(troop->routeCell[1]), 0);
    // A distance of kRouteGatePenalty or more is treated as having no open way.
    if (distance >= kRouteGatePenalty) return false;
  }
  // A troop that stays until hit has no distance limit, but it must still pass the area, closed
  // cell and route tests above.
  if (self->Has(eTF_STAYS_UNTIL_HIT)) return true;
  const bool againstPlayer = TroopIsPlayer(troop);
  u32 reach;
  switch (self->behaviour) {
    case 0: reach = againstPlayer ? 4 : 1; break;
    case 1: reach = 5; break;
    case 2: reach = 6; break;
    case 3: reach = againstPlayer ? 4 : 2; break;
    default: reach = 1; break;
  }
  if (self->IsSpawned()) {
    const CAiCommand* lead = self->firstCommand;
    if (self->Has(kAiTroopUnitTypeFlags) && lead) reach = SaturateToInt<u32>(GetRangeRadiusSq(lead, 0) / 1000.0f);
    // A spawned follower of side 0 may not reach into a cell it cannot enter, unless the target
    // shares its own cell.
    if (self->side == 0 && !self->Has(eTF_LEADER) && grid &&
        (troop->routeCell[0] != static_cast<u32>(RouteCellOf(self->storedX)) ||
         troop->routeCell[1] != static_cast<u32>(RouteCellOf(self->storedZ))) &&
        !CanEnterCell(grid->GetCell(static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1])), 0))
      return false;
  }
  f32 ax, az, bx, bz;
  GetTroopPosition(self, &ax, &az);
  GetTroopPosition(troop, &bx, &bz);
  // The larger axis counts, so reach is a square of fine cells: offsets 3 and 5 make 5, within
  // reach for behaviour 1 but not for behaviour 0.
  const i32 dx = std::abs(FineCellOf(ax) - FineCellOf(bx)), dz = std::abs(FineCellOf(az) - FineCellOf(bz));
  return static_cast<u32>(std::max(dx, dz)) <= reach;
}

// Changes only the live position and the heading; StepTroopMove commits them later. The distance
// covered depends on the frames since decisionStamp, so stamping first would leave no step to
// take.
void MoveTroopToward(const STroopContext& context, f32 x, f32 z) {
  CTroop* t = context.troop;
  if (!t || TroopBarred(kTroopMoveBarred)) return;
  if (AiOfficerHas(context.officer, eOS_STAYS) || AiOfficerHas(context.officer, eOS_STAYS_UNTIL_HIT) ||
      AiOfficerHas(context.officer, eOS_DECIDED_HOLD))
    return;
  if (g_AiServices.stage) {
    const i32 cx = RouteCellOf(x), cz = RouteCellOf(z);
    // Negative cells skip the test, because the cast to unsigned would turn them into huge
    // indices.
    if (cx >= 0 && cz >= 0 && g_AiServices.stage->IsCellClosedForSide(static_cast<u32>(cx), static_cast<u32>(cz), t->side))
      return;
  }
  // 30 frames at speed 10 with an officer rate of 1 make 300 units, or 600 for a player troop.
  f32 step = static_cast<f32>(g_BattleGlobals.elapsedFrames - t->decisionStamp) * t->speed *
             (context.officer ? context.officer->rates[5] : 1.0f);
  if (TroopIsPlayer(t)) step *= 2.0f;
  // Written as a negation so that a NaN step is refused too.
  if (!(step > 0.0f)) return;
  const f32 dx = std::fabs(x - t->liveX), dz = std::fabs(z - t->liveZ);
  // A cheap octagonal distance.
  const f32 distance = dz > dx ? dx / 2.0f + dz : dz / 2.0f + dx;
  // Close to the goal the heading is kept, as tiny offsets would swing it about.
  if (distance > 100.0f) t->heading = std::atan2(x - t->liveX, z - t->liveZ);
  // Also covers a distance of zero, which keeps the division below from dividing by zero.
  if (step > distance) {
    t->liveX = x;
    t->liveZ = z;
  } else {
    const f32 k = step / distance;
    t->liveX += (x - t->liveX) * k;
    t->liveZ += (z - t->liveZ) * k;
  }
  t->flags |= eTF_MOVED_THIS_STEP;
}

// Commits the live position to the record. A spawned troop takes its place from its first
// command's character, while a record counts only if MoveTroopToward moved it in this step. Off
// the grid the stored place and cells stay as they were.
void StepTroopMove(const STroopContext& context, CRouteGrid* grid) {
  CTroop* t = context.troop;
  if (!t || TroopBarred(kTroopMoveBarred)) return;
  if (t->IsSpawned()) {
    const CAiCommand* lead = t->firstCommand;
    if (!lead || !lead->character) return;
    const orgl::S_FLOAT_VECTOR4 p = lead->GetPosition();
    t->liveX = p.x;
    t->liveZ = p.z;
  } else if (!t->Has(eTF_MOVED_THIS_STEP)) {
    t->flags &= ~(eTF_STEP_MARK | eTF_MOVED_THIS_STEP);
    return;
  }
  if (grid && grid->GetCell(RouteCellOf(t->liveX), RouteCellOf(t->liveZ))) {
    // Must run before the assignments below, while routeCell and the stored position still
    // describe the old place.
    UpdateTroopCell(grid, t);
    t->storedX = t->liveX;
    t->storedZ = t->liveZ;
    t->routeCell[0] = static_cast<u32>(RouteCellOf(t->liveX));
    t->routeCell[1] = static_cast<u32>(RouteCellOf(t->liveZ));
    t->fineCell[0] = static_cast<u32>(FineCellOf(t->liveX));
    t->fineCell[1] = static_cast<u32>(FineCellOf(t->liveZ));
  }
  t->flags &= ~(eTF_STEP_MARK | eTF_MOVED_THIS_STEP);
}

namespace {

// Travel time in MoveTroopToward is counted from this stamp, so setting it starts a new stretch of
// walking.
void TroopStamp(CTroop* t) { t->decisionStamp = g_BattleGlobals.elapsedFrames; }

void TroopDropTarget(CTroop* t) {
  ClearTroopTarget(t);
  t->orderMode = 0;
  TroopStamp(t);
}

bool TroopCellHasArea(const CRouteGrid* grid, u32 x, u32 y) {
  const RouteCell* cell = grid ? grid->GetCell(static_cast<i32>(x), static_cast<i32>(y)) : nullptr;
  return cell && cell->area != 255;
}

bool TroopCellClosed(const CTroop* troop, u32 side) {
  return g_AiServices.stage &&
         g_AiServices.stage->IsCellClosedForSide(troop->routeCell[0], troop->routeCell[1], side);
}

}  // namespace

// Decides whether a target is worth going after, by route length and by distance. Both
// context.troop and troop must be non-null.
bool IsTroopWithinRange(const STroopContext& context, const CTroop* troop) {
  const CTroop* self = context.troop;
  const COfficer* officer = context.officer;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (TroopCellHasArea(grid, self->routeCell[0], self->routeCell[1]) ||
      TroopCellHasArea(grid, troop->routeCell[0], troop->routeCell[1]) || TroopCellClosed(troop, self->side))
    return false;
  if (self->Has(eTF_STAYS_UNTIL_HIT) && self->IsSpawned() == troop->IsSpawned()) return true;
  const u32 moveMode = officer ? officer->moveMode : 0;
  // routeReach is compared with the grid's route distance, cellReach with fine cells.
  u32 routeReach = 8, cellReach = 4;
  f32 cx = self->storedX, cz = self->storedZ;
  if (moveMode == 1) {
    routeReach = 4;
  } else if (moveMode == 2) {
    // In mode 2 the troop guards its destination: distances start there instead of at its own
    // position, and the limits are tighter.
    routeReach = self->IsSpawned() ? 3 : 1;
    cellReach = 2;
    cx = self->destX;
    cz = self->destZ;
  }
  if (AiOfficerHas(officer, eOS_STRONGHOLD)) cellReach = 1;
  // The current target gets wider limits, 9 and 6 instead of 8 and 4, so a troop does not drop and
  // regain it at the edge.
  if (self->target == troop) {
    routeReach += 1;
    cellReach += 2;
  }
  if (grid) {
    const u16 distance = grid->GetCellDistance(RouteCellOf(cx), RouteCellOf(cz), static_cast<i32>(troop->routeCell[0]),
                                               static_cast<i32>(troop->routeCell[1]), 0);
    if (distance > routeReach) return false;
  }
  if (self->IsSpawned()) {
    const CAiCommand* lead = self->firstCommand;
    if (self->Has(kAiTroopUnitTypeFlags) && lead) {
      if (lead->Has(eACF_UNIT_1382 | eACF_UNIT_1383) && lead->work.target) return true;
      cellReach = SaturateToInt<u32>(GetRangeRadiusSq(lead, 0) / 1000.0f);
    }
    f32 tx, tz;
    GetTroopPosition(troop, &tx, &tz);
    // Spawned troops are measured in a circle: a cellReach of 4 allows 5000 units, and 6000 while
    // fighting.
    f32 limit = static_cast<f32>(cellReach + 1) * 1000.0f;
    if (self->orderMode == 2 && !AiOfficerHas(officer, eOS_STRONGHOLD)) limit += 1000.0f;
    return GroundDistanceSq(cx, cz, tx, tz) <= limit * limit;
  }
  f32 tx, tz;
  GetTroopPosition(troop, &tx, &tz);
  const i32 dx = std::abs(FineCellOf(cx) - FineCellOf(tx)), dz = std::abs(FineCellOf(cz) - FineCellOf(tz));
  return static_cast<u32>(std::max(dx, dz)) <= cellReach;
}

// Rejects null itself, so callers may pass t->target unchecked. context.troop must be set.
bool IsValidTroopTarget(const STroopContext& context, const CTroop* troop) {
  if (!troop || !troop->IsInUse() || troop->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK)) return false;
  const COfficer* officer = troop->officer;
  const bool officerHolds = AiOfficerHas(officer, eOS_NO_RETREAT);
  if (troop->IsSpawned() && troop->Has(eTF_LOST) && officerHolds) return false;
  // A troop whose leader fell stays a target only while it is spawned and its officer holds
  // eOS_NO_RETREAT.
  if (troop->Has(eTF_LEADER_FELL) && !(troop->IsSpawned() && officerHolds)) return false;
  if (troop->side == context.troop->side || troop->orderMode == 3) return false;
  if (!officer || IsOfficerUnavailable(officer)) return false;
  // Such an officer's troops are valid at any distance, as the range test is skipped.
  if (AiOfficerHas(officer, eOS_FOLLOWS_LEADER)) return true;
  const CTroop* self = context.troop;
  const CForce* force = self->Has(eTF_PLAYABLE) && g_pForceTable ? g_pForceTable->Get(self->force) : nullptr;
  if (force) {
    // A player force under an order aims at the leader its officer targets
    // (read as the enemy force's leader).
    const COfficer* aimed = context.officer ? context.officer->target : nullptr;
    const bool aimedValid = aimed && aimed->IsInUse() && aimed->side != self->side &&
                            !AiOfficerHas(aimed, eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN);
    // Under these orders only the aimed leader's own troop is valid, and an open route replaces
    // the range test. With no order that troop gets the same easing, while others fall through to
    // the range test.
    switch (force->order) {
      case eFO_ADVANCE:
      case eFO_STOP:
      case eFO_HELD:
      case eFO_DIRECTED:
        return aimedValid && troop == aimed->firstTroop && IsTroopRoutable(context, troop);
      case eFO_NONE:
        if (aimed && troop == aimed->firstTroop) return IsTroopRoutable(context, troop);
        break;
      default: break;
    }
  }
  return IsTroopWithinRange(context, troop);
}

bool IsTroopRoutable(const STroopContext& context, const CTroop* troop) {
  const CTroop* self = context.troop;
  if (!self || !troop) return false;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (TroopCellHasArea(grid, self->routeCell[0], self->routeCell[1]) ||
      TroopCellHasArea(grid, troop->routeCell[0], troop->routeCell[1]) || TroopCellClosed(troop, self->side))
    return false;
  if (!grid) return true;
  return grid->GetCellDistance(static_cast<i32>(self->routeCell[0]), static_cast<i32>(self->routeCell[1]),
                               static_cast<i32>(troop->routeCell[0]), static_cast<i32>(troop->routeCell[1]),
                               0) < kRouteGatePenalty;
}

// Returns the first match in officer table order, not the nearest. Without a grid the area and
// route limits do not apply.
CTroop* FindGuardedLeaderTroop(const STroopContext& context) {
  const CTroop* self = context.troop;
  if (!self || !g_pOfficerTable) return nullptr;
  const CRouteGrid* grid = GetAiRouteGrid();
  for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (!o->IsInUse() || o->side == self->side || !o->Has(eOS_FOLLOWS_LEADER)) continue;
    CTroop* own = o->firstTroop;
    if (!own || !own->IsInUse() || !own->IsSpawned() || TroopCellHasArea(grid, own->routeCell[0], own->routeCell[1]))
      continue;
    if (grid && grid->GetCellDistance(static_cast<i32>(self->routeCell[0]), static_cast<i32>(self->routeCell[1]),
                                      static_cast<i32>(own->routeCell[0]), static_cast<i32>(own->routeCell[1]),
                                      0) > kGuardedLeaderRouteReach)
      continue;
    return own;
  }
  return nullptr;
}

// Tries sources in strict order: the stage object's target, a nearby guarded leader, the leader a
// player force aims at, the best enemy troop in range, and last the troops of the officer's
// target. Null means none fits.
CTroop* FindTroopTarget(const STroopContext& context) {
  CTroop* self = context.troop;
  COfficer* officer = context.officer;
  if (!self) return nullptr;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (TroopCellHasArea(grid, self->routeCell[0], self->routeCell[1])) return nullptr;
  if (officer && officer->stageObject != kOfficerStageObjectNone) {
    const CAiCommand* lead = self->firstCommand;
    return self->IsSpawned() && lead && lead->work.target ? lead->work.target->troop : nullptr;
  }
  if (self->IsSpawned() && officer && officer->moveMode <= 1)
    if (CTroop* guarded = FindGuardedLeaderTroop(context)) return guarded;
  if (TroopIsPlayer(self) && officer && officer->target) {
    const CForce* force = g_pForceTable ? g_pForceTable->Get(officer->forceIndex) : nullptr;
    const COfficer* t = officer->target;
    // Depends on the order of the enum: every order up to eFO_ATTACK_LEADER passes.
    if (force && force->order <= eFO_ATTACK_LEADER && t->IsInUse() && t->side != self->side &&
        !AiOfficerHas(t, eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN) && !IsOfficerUnavailable(t) && t->firstTroop &&
        IsTroopRoutable(context, t->firstTroop))
      return t->firstTroop;
  }
  CTroop* best = nullptr;
  u32 bestPriority = 0;
  f32 bestDistance = 0.0f;
  f32 sx, sz;
  GetTroopPosition(self, &sx, &sz);
  for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (o == officer || o->side == self->side || !o->IsInUse() ||
        AiOfficerHas(o, eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN |
                            eOS_RETREATING) ||
        IsOfficerUnavailable(o))
      continue;
    // A player controlled officer's own troop wins at once when it qualifies, over any better
    // candidate found so far. That officer's other troops are not considered.
    if (IsOfficerPlayerControlled(o)) {
      CTroop* own = o->firstTroop;
      if (own && own->IsInUse() && !own->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK) &&
          own->IsSpawned() == self->IsSpawned() && CanAttackTroop(own, self) && IsTroopWithinRange(context, own))
        return own;
      continue;
    }
    for (CTroop* t = o->firstTroop; t; t = t->next) {
      if (!t->IsInUse() || t->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK) ||
          t->IsSpawned() != self->IsSpawned() || (!t->IsSpawned() && t->Has(eTF_LEADER_FELL)) || t->orderMode == 3)
        continue;
      // A guarded leader's own troop is always worth attacking, first.
      const bool guarded = t == o->firstTroop && o->Has(eOS_FOLLOWS_LEADER);
      if (!TroopIsPlayer(self) && t != self->target && !guarded && !CanAttackTroop(t, self)) continue;
      // Lower is better. Ranks 0 to 2 all become 2, so among them only distance decides.
      u32 priority = std::max<u32>(t->rank, 2);
      if (TroopIsTenthDamageUnit(t->person)) priority = 4;
      if (guarded || (self->Has(eTF_PRIORITY) && TroopIsPlayer(t) && AreOfficersNear(officer, o))) priority = 0;
      f32 tx, tz;
      GetTroopPosition(t, &tx, &tz);
      const f32 d = GroundDistanceSq(sx, sz, tx, tz);
      // Priority comes first and distance breaks ties: a troop of rank 1 beats a nearer one of
      // rank 3. Testing this early spares the cell and range checks for troops that could not win.
      if (best && (priority > bestPriority || (priority == bestPriority && d >= bestDistance))) continue;
      const RouteCell* cell =
          grid ? grid->GetCell(static_cast<i32>(t->routeCell[0]), static_cast<i32>(t->routeCell[1])) : nullptr;
      if (grid && !CanTroopEnterCell(cell, self)) continue;
      if (!IsTroopWithinRange(context, t)) continue;
      best = t;
      bestPriority = priority;
      bestDistance = d;
    }
  }
  if (best) return best;
  // The troops of the officer's target, from the one matching the troop's
  // place in its own chain back to the first.
  const COfficer* target = officer ? officer->target : nullptr;
  if (!target || target->side == self->side) return nullptr;
  // Spreads the officer's troops over the target's: the third troop has place 2 and starts at the
  // target's third, or at its last if the chain is shorter.
  u32 ownPlace = 0;
  for (const CTroop* t = officer->firstTroop; t && t != self; t = t->next) ++ownPlace;
  CTroop* start = target->firstTroop;
  for (u32 n = 0; start && start->next && n < ownPlace; ++n) start = start->next;
  for (CTroop* t = start; t; t = t->previous)
    if (t->IsInUse() && !t->Has(kTroopExclusionMask) && IsTroopWithinRange(context, t)) return t;
  return nullptr;
}

// The target is set only when it changes. Finding none also clears the old one through the null
// assignment.
bool RetargetTroop(const STroopContext& context) {
  CTroop* t = context.troop;
  CTroop* found = FindTroopTarget(context);
  if (found != t->target) SetTroopTarget(t, found);
  return found != nullptr;
}

void SeekTroopTarget(const STroopContext& context) {
  CTroop* t = context.troop;
  COfficer* officer = context.officer;
  // An advancing officer's troops do not look for targets and go straight on to their route.
  if (!AiOfficerHas(officer, eOS_ADVANCING) && RetargetTroop(context)) {
    t->orderMode = 1;
    TroopStamp(t);
    return;
  }
  ClearTroopTarget(t);
  const CRouteGrid* grid = GetAiRouteGrid();
  const RouteCell* cell =
      grid ? grid->GetCell(static_cast<i32>(t->routeCell[0]), static_cast<i32>(t->routeCell[1])) : nullptr;
  const RouteArea* area = cell && grid ? grid->GetArea(cell->area) : nullptr;
  // Falls back to the area's own point only when neither the officer nor the troop has a
  // destination. A sub cell of 12 gives 12500, the middle of its 1000 units.
  if (area && !(officer && HasOfficerDestination(officer)) && !AiPointIsSet(t->destX, t->destZ)) {
    t->destX = static_cast<f32>(area->subX) * 1000.0f + 500.0f;
    t->destZ = static_cast<f32>(area->subY) * 1000.0f + 500.0f;
    t->flags |= eTF_DIRTY;  // bit 22: the goal changed
  }
  UpdateTroopRoute(context);
  // Arriving near the target officer ends the advance, so the next search may pick targets again.
  if (officer && officer->target && officer->Has(eOS_PLAYABLE) && officer->Has(eOS_ADVANCING) &&
      AreOfficersNear(officer, officer->target))
    officer->ClearState(eOS_ADVANCING);
}

void ApproachTroopTarget(const STroopContext& context) {
  CTroop* t = context.troop;
  if (!IsValidTroopTarget(context, t->target)) {
    TroopDropTarget(t);
    return;
  }
  if (IsTroopInReach(context, t->target)) {
    t->orderMode = 2;
    TroopStamp(t);
    return;
  }
  // Not yet in reach: a playable troop whose force holds keeps its target;
  // any other looks again. Either walks on.
  const CForce* force = g_pForceTable && t->Has(eTF_PLAYABLE) ? g_pForceTable->Get(t->force) : nullptr;
  // The order is tested first because RetargetTroop changes the target; under eFO_STOP it must not
  // run.
  if (!(force && force->order == eFO_STOP) && !RetargetTroop(context)) {
    t->orderMode = 0;
    TroopStamp(t);
  }
  UpdateTroopRoute(context);
}

// Fights between records. A spawned target sends the troop back to approaching, since
// ResolveTroopClash deals no damage to spawned troops.
void EngageTroopTarget(const STroopContext& context) {
  CTroop* t = context.troop;
  CTroop* target = t->target;
  if (!target) {
    if (EngageStageObject(context, true) != kStageObjectInZone) {
      t->orderMode = 0;
      TroopStamp(t);
    }
    return;
  }
  if (!IsValidTroopTarget(context, target)) {
    TroopDropTarget(t);
    return;
  }
  if (target->IsSpawned() || !IsTroopInReach(context, target)) {
    t->orderMode = 1;
    TroopStamp(t);
    return;
  }
  // The due test stands last because it marks the troop as deferred, which must not happen while
  // fighting is barred.
  if (g_BattleGlobals.gameMode == 3 || TroopBarred(kTroopClashBarred) || !IsTroopDecisionDue(t)) return;
  // Both blows pass counter as true, so neither repeats the wait and both use the 0.3 factor. The
  // target strikes back only if the first call went through.
  if (ResolveTroopClash(context, t, target, true)) (void)ResolveTroopClash(context, target, t, true);
}

void ThinkTroopOrder(const STroopContext& context) {
  CTroop* t = context.troop;
  if (!t) return;
  if (t->Has(eTF_LEADER_FELL) && t->orderMode != 3) {
    ClearTroopTarget(t);
    t->orderMode = 0;
    return;
  }
  switch (t->orderMode) {
    case 1: ApproachTroopTarget(context); break;
    case 2: EngageTroopTarget(context); break;
    case 3:
      // While clashes are barred the troop stays in mode 3 and leaves on a later call.
      if (!TroopBarred(kTroopClashBarred)) {
        t->flags |= eTF_LEFT_FIELD;
        ClearTroopTarget(t);
        t->orderMode = 0;
      }
      break;
    default: SeekTroopTarget(context); break;
  }
}

// The mode 2 step for spawned opponents: it deals no damage, only checks that the target still
// holds, and returns to approaching once the target is no longer spawned.
void KeepTroopTarget(const STroopContext& context) {
  CTroop* t = context.troop;
  if (!t->target && context.officer && context.officer->stageObject != kOfficerStageObjectNone) {
    if (EngageStageObject(context, false) != kStageObjectInZone) {
      t->orderMode = 0;
      TroopStamp(t);
    }
    return;
  }
  if (!IsValidTroopTarget(context, t->target)) {
    TroopDropTarget(t);
    return;
  }
  if (!t->target->IsSpawned()) {
    t->orderMode = 1;
    TroopStamp(t);
  }
}

void DecideTroopOrder(const STroopContext& context) {
  CTroop* t = context.troop;
  if (!t) return;
  switch (t->orderMode) {
    case 0: SeekTroopTarget(context); break;
    case 1: ApproachTroopTarget(context); break;
    case 2: KeepTroopTarget(context); break;
    default: UpdateTroopRoute(context); break;
  }
  // Stamped after the step, so that the step still sees the frames passed since the previous
  // decision.
  t->decisionStamp = g_BattleGlobals.elapsedFrames;
  // A deferred troop keeps its old moveStamp and its waiting time goes on adding up. Resetting it
  // each time could keep the interval from ever being reached.
  if (t->Has(eTF_DECISION_DEFERRED))
    t->flags &= ~eTF_DECISION_DEFERRED;
  else t->moveStamp = g_BattleGlobals.elapsedFrames;
  t->flags &= ~eTF_MOVE_DEFERRED;
}
