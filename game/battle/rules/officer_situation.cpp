#include "game/battle/rules/officer_situation.h"

#include <cmath>
#include <limits>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/world_sites.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kSituationOfficerNone = 0xFFFFFFFFu;
constexpr u64 kTroopOwnPlayerBits = eTF_PLAYER1 | eTF_PLAYER2;
constexpr u64 kOfficerNotForTroops = eOS_PLAYER1 | eOS_PLAYER2 | eOS_PLAYABLE | eOS_AREA_HOLDER |
                                     eOS_STAYS_UNTIL_ATTACK | eOS_RETREATING | eOS_DECIDED | eOS_EVENT_26;
constexpr u32 kFar = 0xFFFFFFFFu;

const SBattleRulesServices& Checks() { return g_BattleRulesServices; }

u32 IndexOfOfficer(const COfficer* officer) {
  if (!g_pOfficerTable || !officer) return kSituationOfficerNone;
  const COfficer* first = g_pOfficerTable->Get(0);
  const u64 i = static_cast<u64>(officer - first);
  return officer >= first && i < kOfficerCount ? static_cast<u32>(i) : kSituationOfficerNone;
}

void Post(u32 kind, u32 queue, u32 a, u32 b) {
  PostOfficerEvent(kind, queue, a, b, kSituationOfficerNone, kSituationOfficerNone);
}

void TroopPosition(const CTroop* t, f32* x, f32* z) {
  *x = t->IsSpawned() ? t->liveX : t->storedX;
  *z = t->IsSpawned() ? t->liveZ : t->storedZ;
}

void CoarseCell(const CTroop* t, u32 cell[2]) {
  f32 x, z;
  TroopPosition(t, &x, &z);
  cell[0] = static_cast<u32>(SaturateToInt<i32>(x * 0.0002f));
  cell[1] = static_cast<u32>(SaturateToInt<i32>(z * 0.0002f));
}

u32 CellDistance(const u32 a[2], const u32 b[2]) {
  return Checks().routeCellDistance ? Checks().routeCellDistance(a[0], a[1], b[0], b[1]) : kFar;
}

u32 TroopCellDistance(const CTroop* a, const CTroop* b) {
  u32 ca[2], cb[2];
  CoarseCell(a, ca);
  CoarseCell(b, cb);
  return CellDistance(ca, cb);
}

f32 DistanceSq(const CTroop* a, const CTroop* b) {
  f32 ax, az, bx, bz;
  TroopPosition(a, &ax, &az);
  TroopPosition(b, &bx, &bz);
  return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}

f32 RankWeight(u32 rank) {
  if (rank <= 1) return 8.0f;
  if (rank == 2) return 6.0f;
  if (rank == 3) return 4.0f;
  return 1.0f;
}

f32 Strength(const CTroop* t) { return static_cast<f32>(t->lifeSum) * RankWeight(t->rank); }

bool IsPlayerControlled(const COfficer* o) { return o && o->Has(eOS_PLAYER1 | eOS_PLAYER2); }

bool ObjectiveSlot(u32 j, SBattleObjectiveSlot* out) {
  return Checks().objectiveSlot && Checks().objectiveSlot(j, out);
}

COfficer* ObjectiveOfficer(u32 j) {
  SBattleObjectiveSlot slot;
  if (!ObjectiveSlot(j, &slot) || !g_pOfficerTable) return nullptr;
  return g_pOfficerTable->Get(slot.id);
}

bool IsPlayerForce(u32 i) {
  const SBattleGlobals& g = g_BattleGlobals;
  for (u32 p = 0; p < std::min<u32>(g.playerCount, 2); ++p)
    if (g.forceOfPlayer[p] == i) return true;
  return false;
}

// The danger sums; false when a condition already says "no".
struct SDanger {
  u32 percent;
  f32 own;
  f32 enemy;
};
bool EvaluateDanger(const COfficer* officer, bool checkCooldown, bool within3000, SDanger* out) {
  if (!officer || (checkCooldown && officer->alertCoolDown > 0.0f)) return false;
  if (!officer->IsPresent() || officer->Has(eOS_STAYS_UNTIL_ATTACK | eOS_RETREATING | eOS_AREA_HOLDER) ||
      officer->rank > 2)
    return false;
  const CTroop* own = officer->firstTroop;
  if (!own) return false;
  u32 p;
  if (own->IsSpawned()) {
    f32 life = 0.0f, maxLife = 0.0f;
    if (!Checks().leaderCommandLife || !Checks().leaderCommandLife(own, &life, &maxLife) || !(maxLife > 0.0f))
      return false;
    p = SaturateToInt<u32>(life * 100.0f / maxLife);  // no maximum: NaN or an infinity
  } else {
    if (own->maxLifeSum == 0) return false;
    p = static_cast<u32>(u64{own->lifeSum} * 100 / own->maxLifeSum);
  }
  if (p < 2) p = 1;
  if (p >= 50) return false;

  f32 enemy = 0.0f;
  const bool commander = officer->Has(eOS_COMMANDER);
  for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
    const COfficer* other = g_pOfficerTable->Get(i);
    if (other->side != 1 - std::min<u32>(officer->side, 1) || !other->IsPresent() || other->Has(eOS_STAYS_UNTIL_ATTACK))
      continue;
    for (const CTroop* t = other->firstTroop; t; t = t->next) {
      if (t->target != own || t->orderMode == 3) continue;
      if (commander && t->rank > 3) continue;
      if (within3000 && !IsTroopWithin3000(t, own)) continue;
      enemy += Strength(t);
    }
  }
  if (enemy == 0.0f) return false;
  out->percent = p;
  out->own = static_cast<f32>(own->lifeSum) * (officer->rank <= 1 ? 8.0f : 6.0f) * 0.75f;
  out->enemy = enemy;
  return true;
}

}  // namespace

bool IsTroopWithin3000(const CTroop* a, const CTroop* b) { return a && b && DistanceSq(a, b) <= 9000000.0f; }

bool AreOfficerCellsClose(const COfficer* a, const COfficer* b) {
  if (!a || !b || !a->firstTroop || !b->firstTroop) return false;
  u32 ca[2], cb[2];
  CoarseCell(a->firstTroop, ca);
  CoarseCell(b->firstTroop, cb);
  if (ca[0] == cb[0] && ca[1] == cb[1]) return true;
  return CellDistance(ca, cb) < 4;
}

bool AreOfficerCellsNear(const COfficer* a, const COfficer* b) {
  if (!a || !a->IsPresent() || !b || !b->IsPresent() || !a->firstTroop || !b->firstTroop) return false;
  return TroopCellDistance(a->firstTroop, b->firstTroop) < 5;
}

bool AreOfficersNear(const COfficer* a, const COfficer* b) {
  if (!a || !b || !a->firstTroop || !b->firstTroop) return false;
  const bool dormant = !a->firstTroop->IsSpawned() && !b->firstTroop->IsSpawned();
  return DistanceSq(a->firstTroop, b->firstTroop) <= (dormant ? 9000000.0f : 1000000.0f);
}

bool CanOfficersEngage(const COfficer* a, const COfficer* b) {
  return a && a->IsPresent() && b && b->IsPresent() && AreOfficerCellsClose(a, b) && AreOfficersNear(a, b);
}

bool IsOfficerInDanger(const COfficer* officer, bool within3000) {
  SDanger d;
  if (!EvaluateDanger(officer, true, within3000, &d)) return false;
  return d.own < d.enemy || d.percent < 25;
}

u32 RateOfficerDanger(const COfficer* officer, bool useCooldown, bool within3000) {
  if (useCooldown && officer && officer->alertCoolDown > 0.0f) return 2;
  SDanger d;
  if (!EvaluateDanger(officer, false, within3000, &d)) return 2;
  if (d.own < d.enemy) return d.percent >= 25 ? 1 : 0;
  return d.percent >= 25 ? 2 : 1;
}

u32 FindEncounterForce(const COfficer* officer, u32 force, bool always) {
  if (!officer || officer->rank > 2 || !officer->firstTroop || !officer->firstTroop->IsSpawned() || !g_pForceTable)
    return kForceCount;
  for (u32 i = 0; i < kForceCount; ++i) {
    const CForce& f = g_pForceTable->forces[i];
    if (!f.IsActive() || !IsPlayerControlled(f.leader) || f.leader == officer) continue;
    if (force != kForceCount && i != force) continue;
    if (!CanOfficersEngage(officer, f.leader)) continue;
    if (!officer->Has(eOS_ENCOUNTER0 << i)) return i;
    return always ? i : kForceCount;
  }
  return kForceCount;
}

u32 FindAnyEncounterForce(const COfficer* officer, bool always) {
  return FindEncounterForce(officer, kForceCount, always);
}

bool FindPlayerForceToHelp(const COfficer* officer, u32* force) {
  if (!officer || !g_pForceTable) return false;
  if (!officer->Has(eOS_DANGER) && !(officer->alertCoolDown > 0.0f)) return false;
  if (officer->side != 0 || officer->rank > 2) return false;
  const CTroop* own = officer->firstTroop;
  if (!own || !own->IsSpawned() || own->Has(kTroopOwnPlayerBits)) return false;
  for (u32 i = 0; i < kForceCount; ++i) {
    const CForce& f = g_pForceTable->forces[i];
    if (!IsPlayerForce(i) || !f.IsActive() || f.leader == officer || !CanOfficersEngage(officer, f.leader)) continue;
    *force = i;
    return true;
  }
  return false;
}

u32 FindLowLifePlayerForce(const COfficer* officer, u32 force, bool skipWarned) {
  if (!officer || !officer->IsPresent() || officer->side == 0 || !g_pForceTable) return kForceCount;
  for (u32 i = 0; i < kForceCount; ++i) {
    const CForce& f = g_pForceTable->forces[i];
    if (!f.IsActive() || !f.leader || (skipWarned && f.leader->Has(eOS_LOW_LIFE))) continue;
    if (!IsPlayerControlled(f.leader) || f.coolDown != 0 || !f.leader->firstTroop) continue;
    u32 cell[2];
    CoarseCell(f.leader->firstTroop, cell);
    const auto value = [&](u32 kind) {
      return Checks().stageCellValue ? Checks().stageCellValue(kind, cell[0], cell[1]) : 0u;
    };
    if (value(0) != 0 || value(1) == 0) continue;
    if (!CanOfficersEngage(officer, f.leader)) continue;
    if (force != kForceCount && i != force) continue;
    return i;
  }
  return kForceCount;
}

bool IsOfficerInObjectiveArea(const COfficer* officer) {
  SBattleObjectiveSlot slot;
  if (!officer || !officer->firstTroop || !ObjectiveSlot(0, &slot) || !Checks().areaHoldsCell) return false;
  u32 cell[2];
  CoarseCell(officer->firstTroop, cell);
  return Checks().areaHoldsCell(slot.id, cell[0], cell[1]);
}

bool IsObjectiveOfficerNear(const COfficer* officer) {
  const COfficer* target = ObjectiveOfficer(1);
  return target && target->IsInUse() && AreOfficerCellsNear(officer, target);
}

bool IsObjectiveOfficerEngaged(const COfficer* officer) {
  const COfficer* target = ObjectiveOfficer(2);
  return target && target->IsInUse() && CanOfficersEngage(officer, target);
}

bool IsObjectiveOfficerInDanger() {
  const COfficer* target = ObjectiveOfficer(4);
  return target && target->IsInUse() && IsOfficerInDanger(target, false);
}

bool CheckObjectiveFourApproach(COfficer* officer) {
  SBattleObjectiveSlot slot;
  if (!officer || !officer->IsInUse() || officer->side != 0 || officer->rank >= 3) return false;
  if (officer->Has(eOS_OBJECTIVE4) || !ObjectiveSlot(4, &slot)) return false;
  Post(14, slot.queue, 4, IndexOfOfficer(officer));
  officer->SetState(eOS_OBJECTIVE4);
  return true;
}

void CheckOfficerInDanger(COfficer* officer) {
  if (!officer || officer->Has(eOS_DANGER) || officer->side != 0) return;
  const CTroop* own = officer->firstTroop;
  if (!own || own->Has(kTroopOwnPlayerBits) || !IsOfficerInDanger(officer, true)) return;
  if (!CheckObjectiveFourApproach(officer) && !own->Has(eTF_NO_DANGER_MESSAGE)) {
    const bool urgent = officer->Has(eOS_COMMANDER | eOS_URGENT);
    Post(0, urgent ? 4 : 2, IndexOfOfficer(officer), kSituationOfficerNone);
  }
  officer->SetState(eOS_DANGER);
}

void CheckOfficerNeedsHelp(COfficer* officer) {
  u32 force = kForceCount;
  if (!officer || officer->Has(eOS_HELP) || !FindPlayerForceToHelp(officer, &force)) return;
  Post(5, 1, IndexOfOfficer(officer), force);
  officer->SetState(eOS_HELP);
}

void CheckPlayerEncounter(COfficer* officer, u32 force) {
  if (!officer) return;
  const u32 f = force == kForceCount ? FindAnyEncounterForce(officer, false) : FindEncounterForce(officer, force, false);
  if (f == kForceCount) return;
  if (officer->side != 0)
    Post(7, 3, IndexOfOfficer(officer), f);
  else
    Post(6, 1, IndexOfOfficer(officer), f);
  officer->SetState(eOS_ENCOUNTER0 << f);
}

void CheckPlayerLowLife(COfficer* officer) {
  const u32 f = FindLowLifePlayerForce(officer, kForceCount, true);
  if (f == kForceCount || !Checks().forceLife) return;
  CForce& force = g_pForceTable->forces[f];
  u32 life = 0, maxLife = 0;
  if (!Checks().forceLife(&force, &life, &maxLife) || u64{life} * 2 >= maxLife) return;
  Post(13, 3, IndexOfOfficer(officer), f);
  force.leader->SetState(eOS_LOW_LIFE);
}

void CheckObjectiveApproach(COfficer* officer) {
  if (!officer || !officer->IsInUse() || officer->side == 0 || officer->rank > 2) return;
  for (u32 j = 0; j < 3; ++j) {
    SBattleObjectiveSlot slot;
    if (officer->Has(eOS_OBJECTIVE0 << j) || !ObjectiveSlot(j, &slot)) continue;
    const bool reached = j == 0   ? IsOfficerInObjectiveArea(officer)
                         : j == 1 ? IsObjectiveOfficerNear(officer)
                                  : IsObjectiveOfficerEngaged(officer);
    if (!reached) continue;
    Post(14, slot.queue, j, IndexOfOfficer(officer));
    officer->SetState(eOS_OBJECTIVE0 << j);
  }
}

void CheckNightAmbush(COfficerTable* table, CTroopTable* troops) {
  const SBattleGlobals& g = g_BattleGlobals;
  if (!table || !IsNightClockTime(g.clock) || (g.gameMode != 1 && g.gameMode != 2)) return;
  f32* timer = Checks().ambushTimer ? Checks().ambushTimer() : nullptr;
  const u32 hudFlags = Checks().eventHudFlags ? Checks().eventHudFlags() : 0;
  if (!timer || (hudFlags & kEventHudNoAmbush) || *timer > 0.0f || !g_pForceTable) return;
  const CTroop* anchor = nullptr;
  for (const CForce& f : g_pForceTable->forces) {
    if (f.IsActive() && IsPlayerControlled(f.leader) && f.leader->firstTroop) {
      anchor = f.leader->firstTroop;
      break;
    }
  }
  if (!anchor) return;
  for (u32 i = 0; i < table->GetCount(); ++i) {
    COfficer* o = table->Get(i);
    if (!o->Has(eOS_AMBUSHER)) continue;
    if (o->IsInUse() && !o->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) continue;
    if (o->firstTroop) SetTroopBehaviour(o->firstTroop, 2);
    f32 x, z;
    TroopPosition(anchor, &x, &z);
    WarpOfficer(troops, o, x, z, anchor->heading, false);
    o->SetState(eOS_HIDDEN);
    if (o->firstTroop) {
      o->firstTroop->flags &= ~eTF_DROP_DONE;
      o->firstTroop->flags |= eTF_APPEARS;
    }
    *timer = 30.0f;
    if (Checks().showAmbushNotice) Checks().showAmbushNotice(i);
    return;
  }
}

void WithdrawProxyOfficer(COfficerTable* table, CTroopTable* troops) {
  if (!table || g_BattleGlobals.gameMode != 0) return;
  COfficer* proxy = FindProxyOfficer(table);
  if (proxy && !proxy->Has(eOS_WITHDRAWN)) RemoveOfficer(troops, proxy, true);
}

COfficer* FindOfficerToReinforce(COfficerTable* table, u32 side, u32 army, const u32 cell[2]) {
  if (!table) return nullptr;
  COfficer* chosen = nullptr;
  f32 best = 0.0f;
  for (u32 i = 0; i < table->GetCount(); ++i) {
    COfficer* o = table->Get(i);
    if (!o->IsPresent() || o->Has(kOfficerNotForTroops) || o->side != side) continue;
    if (army != 48 && o->army != army) continue;
    if (o->troopCount >= o->troopCapacity || !o->firstTroop) continue;
    const f32 ratio = o->troopCount == 0 ? std::numeric_limits<f32>::infinity()
                                         : static_cast<f32>(o->troopCapacity) / static_cast<f32>(o->troopCount);
    if (!(ratio > best)) continue;
    u32 own[2];
    CoarseCell(o->firstTroop, own);
    if (CellDistance(own, cell) >= 6) continue;
    best = ratio;
    chosen = o;
  }
  return chosen;
}
