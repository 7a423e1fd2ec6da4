/*
 * Measures how officers stand to each other on the battlefield and acts on the result, with an
 * officer's first troop standing in for its place and strength. The queries work on the shared
 * officer and force tables, using coarse route cells of 5000 units and straight distances. The
 * Check functions turn a positive answer into a posted event and then set a state bit on an
 * officer, which stops the same event from repeating. The later searches choose an officer to
 * receive troops and, in two cases, the cell to send them to. Services are looked up at each use
 * and may be null, which mostly makes a query answer no.
 */
#include "game/battle/rules/officer_situation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/stage/route_grid.h"
#include "game/data/world_sites.h"
#include "platform/saturate.h"

namespace {

// Doubles as the filler for event arguments that carry nothing.
constexpr u32 kSituationOfficerNone = 0xFFFFFFFFu;
constexpr u64 kTroopOwnPlayerBits = eTF_PLAYER1 | eTF_PLAYER2;
// The reinforcement searches pass over officers with these bits.
constexpr u64 kOfficerNotForTroops = eOS_PLAYER1 | eOS_PLAYER2 | eOS_PLAYABLE | eOS_AREA_HOLDER |
                                     eOS_STAYS_UNTIL_ATTACK | eOS_RETREATING | eOS_DECIDED | eOS_EVENT_26;
// Stands for the distance when there is no stage map. It is larger than each limit used here, so
// such cells never count as near.
constexpr u32 kFar = 0xFFFFFFFFu;

const SBattleRulesServices& Checks() { return g_BattleRulesServices; }
IBattleRulesStageMap* Stage() { return g_BattleRulesServices.stageMap; }
IBattleRulesFrameEvents* Events() { return g_BattleRulesServices.frameEvents; }

// The range is checked against kOfficerCount and not the table's current count, so an officer
// record placed just past the count still gets its index.
u32 IndexOfOfficer(const COfficer* officer) {
  if (!g_pOfficerTable || !officer) return kSituationOfficerNone;
  const COfficer* first = g_pOfficerTable->Get(0);
  const u64 i = static_cast<u64>(officer - first);
  return officer >= first && i < kOfficerCount ? static_cast<u32>(i) : kSituationOfficerNone;
}

void Post(u32 kind, u32 queue, u32 a, u32 b) {
  PostOfficerEvent(kind, queue, a, b, kSituationOfficerNone, kSituationOfficerNone);
}

// A spawned troop is read at its live position, a dormant one at its stored position; the other
// pair may be out of date.
void TroopPosition(const CTroop* t, f32* x, f32* z) {
  *x = t->IsSpawned() ? t->liveX : t->storedX;
  *z = t->IsSpawned() ? t->liveZ : t->storedZ;
}

// 0.0002 is 1 / 5000, so x = 10500 gives 2.1 and cell 2. A negative cell wraps to a huge unsigned
// number.
void CoarseCell(const CTroop* t, u32 cell[2]) {
  f32 x, z;
  TroopPosition(t, &x, &z);
  cell[0] = static_cast<u32>(SaturateToInt<i32>(x * 0.0002f));
  cell[1] = static_cast<u32>(SaturateToInt<i32>(z * 0.0002f));
}

u32 CellDistance(const u32 a[2], const u32 b[2]) {
  return Stage() ? Stage()->RouteCellDistance(a[0], a[1], b[0], b[1]) : kFar;
}

u32 TroopCellDistance(const CTroop* a, const CTroop* b) {
  u32 ca[2], cb[2];
  CoarseCell(a, ca);
  CoarseCell(b, cb);
  return CellDistance(ca, cb);
}

// Stays squared to spare the root, so limits must be squared too: 3000 units is 9000000.
f32 DistanceSq(const CTroop* a, const CTroop* b) {
  f32 ax, az, bx, bz;
  TroopPosition(a, &ax, &az);
  TroopPosition(b, &bx, &bz);
  return (ax - bx) * (ax - bx) + (az - bz) * (az - bz);
}

// Lower ranks weigh more: 100 life at rank 1 counts 800, as much as 800 life at rank 4.
f32 RankWeight(u32 rank) {
  if (rank <= 1) return 8.0f;
  if (rank == 2) return 6.0f;
  if (rank == 3) return 4.0f;
  return 1.0f;
}

f32 Strength(const CTroop* t) { return static_cast<f32>(t->lifeSum) * RankWeight(t->rank); }

bool IsPlayerControlled(const COfficer* o) { return o && o->Has(eOS_PLAYER1 | eOS_PLAYER2); }

// The slot is filled in only when this returns true, so callers must test the result before
// reading it.
bool ObjectiveSlot(u32 j, SBattleObjectiveSlot* out) {
  return Events() && Events()->ObjectiveSlot(j, out);
}

// Reads the slot's id as an officer index, which suits slots 1, 2 and 4 but not slot 0, whose id
// names an area.
COfficer* ObjectiveOfficer(u32 j) {
  SBattleObjectiveSlot slot;
  if (!ObjectiveSlot(j, &slot) || !g_pOfficerTable) return nullptr;
  return g_pOfficerTable->Get(slot.id);
}

bool IsPlayerForce(u32 i) {
  const SBattleGlobals& g = g_BattleGlobals;
  // At most two players are looked at, whatever playerCount says.
  for (u32 p = 0; p < std::min<u32>(g.playerCount, 2); ++p)
    if (g.forceOfPlayer[p] == i) return true;
  return false;
}

// The danger sums; false when a condition already says "no".
struct SDanger {
  // Lies between 1 and 49 whenever EvaluateDanger returns true.
  u32 percent;
  f32 own;
  f32 enemy;
};
// Compares the officer's own troop with the enemy troops that target it. Fills out only on true;
// false means no danger can be judged, because the officer is absent, ranked above 2, at half life
// or more, or not targeted by a troop that counts.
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
    // Written as a negated comparison so that a NaN maximum is refused together with zero and
    // negative ones.
    if (!Checks().troops || !Checks().troops->LeaderCommandLife(own, &life, &maxLife) || !(maxLife > 0.0f))
      return false;
    p = SaturateToInt<u32>(life * 100.0f / maxLife);  // no maximum: NaN or an infinity
  } else {
    if (own->maxLifeSum == 0) return false;
    // Widened to 64 bits because lifeSum * 100 could overflow 32 bits.
    p = static_cast<u32>(u64{own->lifeSum} * 100 / own->maxLifeSum);
  }
  // Keeps the result at 1 or more, so a troop with almost no life left still reads as 1 percent.
  if (p < 2) p = 1;
  if (p >= 50) return false;

  f32 enemy = 0.0f;
  const bool commander = officer->Has(eOS_COMMANDER);
  for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
    const COfficer* other = g_pOfficerTable->Get(i);
    // The opposing side is 1 for side 0 and 0 for any other side, since larger numbers are clamped
    // to 1 first.
    if (other->side != 1 - std::min<u32>(officer->side, 1) || !other->IsPresent() || other->Has(eOS_STAYS_UNTIL_ATTACK))
      continue;
    for (const CTroop* t = other->firstTroop; t; t = t->next) {
      if (t->target != own || t->orderMode == 3) continue;
      // For a commander, attackers ranked above 3 are left out of the sum.
      if (commander && t->rank > 3) continue;
      if (within3000 && !IsTroopWithin3000(t, own)) continue;
      enemy += Strength(t);
    }
  }
  if (enemy == 0.0f) return false;
  out->percent = p;
  // The same rank weights as the enemy's, cut to three quarters. At rank 2, 1000 life gives 1000 *
  // 6 * 0.75 = 4500, so a rank 3 attacker with 1200 life, counting 4800, already outweighs it.
  out->own = static_cast<f32>(own->lifeSum) * (officer->rank <= 1 ? 8.0f : 6.0f) * 0.75f;
  out->enemy = enemy;
  return true;
}

}  // namespace

// Leaves the cell untouched when there is no troop.
bool GetTroopCoarseCell(const CTroop* troop, u32 cell[2]) {
  if (!troop) return false;
  CoarseCell(troop, cell);
  return true;
}

bool IsTroopWithin3000(const CTroop* a, const CTroop* b) { return a && b && DistanceSq(a, b) <= 9000000.0f; }

bool AreOfficerCellsClose(const COfficer* a, const COfficer* b) {
  if (!a || !b || !a->firstTroop || !b->firstTroop) return false;
  u32 ca[2], cb[2];
  CoarseCell(a->firstTroop, ca);
  CoarseCell(b->firstTroop, cb);
  // Tested before the route distance so that officers sharing a cell are close even without a
  // stage map, where the distance would be kFar.
  if (ca[0] == cb[0] && ca[1] == cb[1]) return true;
  return CellDistance(ca, cb) < 4;
}

// One cell looser than AreOfficerCellsClose, but both officers must be present and there is no
// shortcut for a shared cell.
bool AreOfficerCellsNear(const COfficer* a, const COfficer* b) {
  if (!a || !a->IsPresent() || !b || !b->IsPresent() || !a->firstTroop || !b->firstTroop) return false;
  return TroopCellDistance(a->firstTroop, b->firstTroop) < 5;
}

bool AreOfficersNear(const COfficer* a, const COfficer* b) {
  if (!a || !b || !a->firstTroop || !b->firstTroop) return false;
  // Two dormant troops may be 3000 units apart; as soon as one is spawned the limit drops to 1000.
  const bool dormant = !a->firstTroop->IsSpawned() && !b->firstTroop->IsSpawned();
  return DistanceSq(a->firstTroop, b->firstTroop) <= (dormant ? 9000000.0f : 1000000.0f);
}

// Both measures must hold: officers 900 units apart whose cells are 4 or more apart by route do
// not engage.
bool CanOfficersEngage(const COfficer* a, const COfficer* b) {
  return a && a->IsPresent() && b && b->IsPresent() && AreOfficerCellsClose(a, b) && AreOfficersNear(a, b);
}

bool IsOfficerInDanger(const COfficer* officer, bool within3000) {
  SDanger d;
  if (!EvaluateDanger(officer, true, within3000, &d)) return false;
  // Below a quarter of its life an officer is in danger even from a weaker enemy, but
  // EvaluateDanger still requires at least one attacker.
  return d.own < d.enemy || d.percent < 25;
}

// 0 is the worst and 2 means no danger. Being outweighed costs one step and having less than 25
// percent life costs another, so 4500 against 4800 at 30 percent rates 1, and at 20 percent 0.
u32 RateOfficerDanger(const COfficer* officer, bool useCooldown, bool within3000) {
  if (useCooldown && officer && officer->alertCoolDown > 0.0f) return 2;
  SDanger d;
  if (!EvaluateDanger(officer, false, within3000, &d)) return 2;
  if (d.own < d.enemy) return d.percent >= 25 ? 1 : 0;
  return d.percent >= 25 ? 2 : 1;
}

// Returns kForceCount for no force, and the same value passed as force means any force.
u32 FindEncounterForce(const COfficer* officer, u32 force, bool always) {
  if (!officer || officer->rank > 2 || !officer->firstTroop || !officer->firstTroop->IsSpawned() || !g_pForceTable)
    return kForceCount;
  for (u32 i = 0; i < kForceCount; ++i) {
    const CForce& f = g_pForceTable->forces[i];
    if (!f.IsActive() || !IsPlayerControlled(f.leader) || f.leader == officer) continue;
    if (force != kForceCount && i != force) continue;
    if (!CanOfficersEngage(officer, f.leader)) continue;
    if (!officer->Has(eOS_ENCOUNTER0 << i)) return i;
    // The first force in reach decides. If its encounter bit is already set the search ends here,
    // unless always is given, and later forces are not tried.
    return always ? i : kForceCount;
  }
  return kForceCount;
}

u32 FindAnyEncounterForce(const COfficer* officer, bool always) {
  return FindEncounterForce(officer, kForceCount, always);
}

// Writes the force only when it returns true. The danger bit or a running alert cooldown is
// required first, so this depends on CheckOfficerInDanger or whatever set that cooldown.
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

// Despite the name no life is measured here; CheckPlayerLowLife does that with the force found.
// This part finds an unwarned player force near an enemy officer on a suitable stage cell.
u32 FindLowLifePlayerForce(const COfficer* officer, u32 force, bool skipWarned) {
  if (!officer || !officer->IsPresent() || officer->side == 0 || !g_pForceTable) return kForceCount;
  for (u32 i = 0; i < kForceCount; ++i) {
    const CForce& f = g_pForceTable->forces[i];
    if (!f.IsActive() || !f.leader || (skipWarned && f.leader->Has(eOS_LOW_LIFE))) continue;
    if (!IsPlayerControlled(f.leader) || f.coolDown != 0 || !f.leader->firstTroop) continue;
    u32 cell[2];
    CoarseCell(f.leader->firstTroop, cell);
    const auto value = [&](u32 kind) {
      return Stage() ? Stage()->StageCellValue(kind, cell[0], cell[1]) : 0u;
    };
    // Without a stage map both values read 0, so the second test rejects the force.
    if (value(0) != 0 || value(1) == 0) continue;
    if (!CanOfficersEngage(officer, f.leader)) continue;
    if (force != kForceCount && i != force) continue;
    return i;
  }
  return kForceCount;
}

bool IsOfficerInObjectiveArea(const COfficer* officer) {
  SBattleObjectiveSlot slot;
  if (!officer || !officer->firstTroop || !ObjectiveSlot(0, &slot) || !Stage()) return false;
  u32 cell[2];
  CoarseCell(officer->firstTroop, cell);
  // Slot 0 names an area, not an officer, so the officer's cell is tested against that area.
  return Stage()->AreaHoldsCell(slot.id, cell[0], cell[1]);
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
  // Passing false counts attackers at any distance, unlike CheckOfficerInDanger, which needs them
  // within 3000 units.
  return target && target->IsInUse() && IsOfficerInDanger(target, false);
}

// Checks no distance itself; CheckOfficerInDanger calls it once danger is established. True means
// that the objective's own event was posted, and the caller then leaves out the ordinary danger
// message.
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
  // Set even when no message was posted, so that the danger is handled once and
  // FindPlayerForceToHelp can see it.
  officer->SetState(eOS_DANGER);
}

// One request per officer, as long as the help bit stays set. The force is needed for the event,
// so nothing is posted until a player's force is in reach.
void CheckOfficerNeedsHelp(COfficer* officer) {
  u32 force = kForceCount;
  if (!officer || officer->Has(eOS_HELP) || !FindPlayerForceToHelp(officer, &force)) return;
  Post(5, 1, IndexOfOfficer(officer), force);
  officer->SetState(eOS_HELP);
}

void CheckPlayerEncounter(COfficer* officer, u32 force) {
  if (!officer) return;
  // Asking with always false leaves out a force whose encounter bit is set, so each meeting of
  // this officer and that force is posted once.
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
  if (f == kForceCount || !Checks().forces) return;
  CForce& force = g_pForceTable->forces[f];
  u32 life = 0, maxLife = 0;
  // Warns strictly below half: 49 of 100 posts, 50 of 100 does not. The product is taken in 64
  // bits to avoid overflow, and a maximum of 0 also ends here.
  if (!Checks().forces->ForceLife(&force, &life, &maxLife) || u64{life} * 2 >= maxLife) return;
  Post(13, 3, IndexOfOfficer(officer), f);
  // The bit goes on the force's leader and not on the officer who noticed, so other enemy officers
  // do not repeat the warning.
  force.leader->SetState(eOS_LOW_LIFE);
}

void CheckObjectiveApproach(COfficer* officer) {
  if (!officer || !officer->IsInUse() || officer->side == 0 || officer->rank > 2) return;
  // Each objective has its own bit, so one officer can report several of them, even in a single
  // call. The three bits must stay adjacent for the shift to work.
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

// Brings in at most one ambusher per call, and only once the shared timer has run out.
void CheckNightAmbush(COfficerTable* table, CTroopTable* troops) {
  const SBattleGlobals& g = g_BattleGlobals;
  if (!table || !IsNightClockTime(g.clock) || (g.gameMode != 1 && g.gameMode != 2)) return;
  f32* timer = Events() ? Events()->AmbushTimer() : nullptr;
  const u32 hudFlags = Events() ? Events()->EventHudFlags() : 0;
  if (!timer || (hudFlags & kEventHudNoAmbush) || *timer > 0.0f || !g_pForceTable) return;
  // The first active force led by a player is the target; later player forces are not considered.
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
    // An ambusher still in play is left alone; one that is eliminated, withdrawn or hidden can be
    // used again.
    if (o->IsInUse() && !o->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) continue;
    if (o->firstTroop) SetTroopBehaviour(o->firstTroop, 2);
    f32 x, z;
    TroopPosition(anchor, &x, &z);
    // The ambusher lands on the anchor troop's own position with its heading.
    WarpOfficer(troops, o, x, z, anchor->heading, false);
    o->SetState(eOS_HIDDEN);
    if (o->firstTroop) {
      o->firstTroop->flags &= ~eTF_DROP_DONE;
      o->firstTroop->flags |= eTF_APPEARS;
    }
    *timer = 30.0f;
    // Events() cannot be null here, because the timer used above came from it.
    Events()->ShowAmbushNotice(i);  // the countdown is the events role's
    return;
  }
}

void WithdrawProxyOfficer(COfficerTable* table, CTroopTable* troops) {
  if (!table || g_BattleGlobals.gameMode != 0) return;
  COfficer* proxy = FindProxyOfficer(table);
  // The withdrawn test makes repeated calls harmless.
  if (proxy && !proxy->Has(eOS_WITHDRAWN)) RemoveOfficer(troops, proxy, true);
}

// Picks the officer shortest of troops by capacity over count, within five route cells of the
// given cell. 2 of 8 troops gives 4 and beats 4 of 8, which gives 2. An army of 48 means any army.
COfficer* FindOfficerToReinforce(COfficerTable* table, u32 side, u32 army, const u32 cell[2]) {
  if (!table) return nullptr;
  COfficer* chosen = nullptr;
  f32 best = 0.0f;
  for (u32 i = 0; i < table->GetCount(); ++i) {
    COfficer* o = table->Get(i);
    if (!o->IsPresent() || o->Has(kOfficerNotForTroops) || o->side != side) continue;
    if (army != 48 && o->army != army) continue;
    if (o->troopCount >= o->troopCapacity || !o->firstTroop) continue;
    // An officer without troops gets infinity, which avoids a division by zero and puts it ahead
    // of the rest.
    const f32 ratio = o->troopCount == 0 ? std::numeric_limits<f32>::infinity()
                                         : static_cast<f32>(o->troopCapacity) / static_cast<f32>(o->troopCount);
    // Strictly greater, so on equal need the earlier officer in the table stays chosen.
    if (!(ratio > best)) continue;
    u32 own[2];
    CoarseCell(o->firstTroop, own);
    // Tested before the ratio is stored, so a needy officer too far away does not shut out a
    // nearer one.
    if (CellDistance(own, cell) >= 6) continue;
    best = ratio;
    chosen = o;
  }
  return chosen;
}

void CheckProxyLeaves(COfficerTable* table, CTroopTable* troops) {
  constexpr u32 kChapterFlagProxyLeaves = 1u << 4;
  constexpr u32 kPlayableCharaCount = 69;
  constexpr u32 kJoinNever = 255;
  if (!table || g_BattleGlobals.gameMode != 0) return;
  const COfficer* proxy = FindProxyOfficer(table);
  if (!proxy || proxy->Has(eOS_WITHDRAWN)) return;
  // The person-index record's character: its person when playable.
  const u32 chara = proxy->person < kPlayableCharaCount ? proxy->person : kPlayableCharaCount + 1;
  const u32 join =
      chara < kPlayableCharaCount && Checks().persons ? Checks().persons->CharaJoinChapter(chara) : kJoinNever;
  const u32 chapter = Checks().chapter ? Checks().chapter->CurrentChapter() : 0;
  const u32 flags = Checks().chapter ? Checks().chapter->ChapterFlagWord() : 0;
  // The proxy leaves once its character's join chapter has been reached, or earlier when the
  // chapter flag asks for it. With join chapter 5 it stays through chapter 4.
  if (join <= chapter || (flags & kChapterFlagProxyLeaves)) WithdrawProxyOfficer(table, troops);
}

namespace {

// Also confirms that there is a first troop, so callers can use firstTroop without testing it
// again.
bool ReinforceIsShortOfTroops(const COfficer* o, u32 side) {
  return o->side == side && o->IsPresent() && !o->Has(kOfficerNotForTroops) && o->troopCount < o->troopCapacity &&
         o->firstTroop;
}

f32 ReinforceCapacityRatio(const COfficer* o) {
  return o->troopCount == 0 ? std::numeric_limits<f32>::infinity()
                            : static_cast<f32>(o->troopCapacity) / static_cast<f32>(o->troopCount);
}

// The coarse cells of the force leaders' own troops; (0, 0) for an inactive force.
void ReinforceLeaderCells(u32 cells[kForceCount][2]) {
  for (u32 j = 0; j < kForceCount; ++j) {
    cells[j][0] = cells[j][1] = 0;
    const CForce* f = g_pForceTable ? &g_pForceTable->forces[j] : nullptr;
    // Cells are gathered once per search, so the loops over officers and areas do not work them
    // out again.
    if (f && f->IsActive() && f->leader && f->leader->firstTroop) CoarseCell(f->leader->firstTroop, cells[j]);
  }
}

// Within 256 route cells of a player force's leader.
bool ReinforceNearPlayerLeader(const u32 cell[2], const u32 leaders[kForceCount][2]) {
  // The count is capped so that it cannot run past the leaders array.
  const u32 n = std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount);
  for (u32 j = 0; j < n; ++j)
    if (CellDistance(cell, leaders[j]) < 256) return true;
  return false;
}

// Without a stage map each cell counts as open, but ReinforceNearPlayerLeader then fails, so the
// searches that use both still find nobody.
bool ReinforceCanEnter(const u32 cell[2], u32 side) {
  return !Stage() || Stage()->CanEnterCell(cell[0], cell[1], side);
}

void ReinforceAreaCell(const RouteArea& area, u32 cell[2]) {
  cell[0] = area.cell ? area.cell->X() : 0;
  cell[1] = area.cell ? area.cell->Y() : 0;
}

void ReinforceRouteTarget(const u32 from[2], u32 out[2]) {
  if (Stage()) {
    Stage()->RouteTargetCell(from[0], from[1], out);
    return;
  }
  out[0] = from[0];
  out[1] = from[1];
}

}  // namespace

// Among spawned officers short of troops whose command targets a player, takes the one with the
// smallest playerDistance. Without the troop service the answer is null.
COfficer* FindOfficerNeedingTroops(COfficerTable* table, u32 side) {
  if (!table) return nullptr;
  COfficer* chosen = nullptr;
  f32 best = std::numeric_limits<f32>::infinity();
  for (u32 i = 0; i < table->GetCount(); ++i) {
    COfficer* o = table->Get(i);
    if (!ReinforceIsShortOfTroops(o, side) || !o->firstTroop->IsSpawned()) continue;
    if (!Checks().troops || !Checks().troops->CommandTargetsPlayer(o->firstTroop)) continue;
    // Less or equal lets an infinite distance be accepted at first, and on a tie the later officer
    // wins.
    if (o->firstTroop->playerDistance <= best) {
      best = o->firstTroop->playerDistance;
      chosen = o;
    }
  }
  return chosen;
}

// The cell is written only when an officer is returned, and a missing route grid gives null.
COfficer* FindReinforcementTarget(COfficerTable* table, u32 side, u32 cell[2]) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  if (!table || !grid) return nullptr;
  u32 leaders[kForceCount][2];
  ReinforceLeaderCells(leaders);
  COfficer* chosen = nullptr;
  f32 bestRatio = 0.0f;
  f32 bestDistance = std::numeric_limits<f32>::infinity();
  u32 kept[2] = {};
  for (u32 i = 0; i < table->GetCount(); ++i) {
    COfficer* o = table->Get(i);
    if (!ReinforceIsShortOfTroops(o, side)) continue;
    const f32 ratio = ReinforceCapacityRatio(o);
    const f32 distance = o->firstTroop->playerDistance;
    // A new choice must be needier and no farther from the player than the current one. After
    // ratio 2 at distance 500, ratio 4 at 600 is refused but ratio 3 at 400 is taken, so the
    // table's order affects the result.
    if (!(ratio > bestRatio) || distance > bestDistance) continue;
    u32 own[2];
    CoarseCell(o->firstTroop, own);
    const RouteArea* area = grid->FindNearestAreaOfSide(static_cast<i32>(own[0]), static_cast<i32>(own[1]),
                                                        static_cast<i32>(side), false);
    if (!area) continue;
    u32 centre[2];
    ReinforceAreaCell(*area, centre);
    // The area's cell must be open to the side, while nearness to a player's leader is judged from
    // the officer's own cell.
    if (!ReinforceCanEnter(centre, side) || !ReinforceNearPlayerLeader(own, leaders)) continue;
    bestRatio = ratio;
    bestDistance = distance;
    chosen = o;
    kept[0] = centre[0];
    kept[1] = centre[1];
  }
  // The route target is worked out once, for the final choice, from the area cell kept with it.
  if (chosen) ReinforceRouteTarget(kept, cell);
  return chosen;
}

// Works from the areas toward the officers and serves side 0 alone. The cell is written only when
// an officer is returned.
COfficer* FindReinforcementTargetFromAreas(COfficerTable* table, u32 cell[2]) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  if (!table || !grid) return nullptr;
  u32 leaders[kForceCount][2];
  ReinforceLeaderCells(leaders);
  u32 areas[kRouteMaxAreas][2];
  u32 n = 0;
  for (u32 i = 0; i < grid->GetAreaCount() && n < kRouteMaxAreas; ++i) {
    const RouteArea* area = grid->GetArea(i);
    if (!area || area->side != 0) continue;
    ReinforceAreaCell(*area, areas[n]);
    // The slot at n is filled first and kept only if it passes, so a rejected area is overwritten
    // by the next one. The loop's test of n keeps that write inside the array.
    if (ReinforceCanEnter(areas[n], 0) && ReinforceNearPlayerLeader(areas[n], leaders)) ++n;
  }
  if (n == 0) return nullptr;
  // Mixes the areas so that the one tried first varies between calls; x and z are swapped with the
  // same index to keep each cell whole.
  for (u32 i = 0; i < n; ++i) {
    const u32 r = RandomBelow(n);
    std::swap(areas[i][0], areas[r][0]);
    std::swap(areas[i][1], areas[r][1]);
  }
  for (u32 i = 0; i < table->GetCount(); ++i) {
    COfficer* o = table->Get(i);
    if (!ReinforceIsShortOfTroops(o, 0) || !(ReinforceCapacityRatio(o) > 0.0f)) continue;
    u32 own[2];
    CoarseCell(o->firstTroop, own);
    // The first officer in table order with an area in reach is returned, not the neediest; the
    // shuffle affects only which area is used for it.
    for (u32 k = 0; k < n; ++k) {
      if (CellDistance(areas[k], own) >= 256) continue;
      ReinforceRouteTarget(areas[k], cell);
      return o;
    }
  }
  return nullptr;
}
