// The event actions on officers, troops and forces.
#include <cassert>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/event_action_classes.h"
#include "game/battle/rules/event_objective_actions.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace event_actions {
namespace {

// The held order is also one that CanEventOrderOfficer accepts, so a force put under it by one
// event can still be ordered by the next.
constexpr u32 kForceOrderEvent = eFO_HELD;
// Stands for a flag number without a state bit. The two 64-bit state words cover bits 0 to 127, so
// 128 cannot clash with a real one.
constexpr u32 kFlagBitNone = 128;
constexpr u32 kRetreatEffect = 132;

// Reads value n of the action as an officer id and resolves it in the action's context. The result
// can be null, so callers test it before use.
COfficer* Lookup(const SEventActionContext& c, u32 n, bool activeOnly = false) {
  return GetEventActionOfficer(P(c, n), c, activeOnly);
}

// Null without a force table; callers take null as an officer without a force.
CForce* ForceOf(const COfficer* o) { return g_pForceTable ? g_pForceTable->Get(o->forceIndex) : nullptr; }

// Bits 64 and above live in the second state word.
void ChangeOfficerBit(COfficer* o, u32 bit, bool on) {
  u64& word = bit < 64 ? o->state : o->moreState;
  // The low six bits give the place within the chosen word: bit 66 becomes bit 2 of moreState, as
  // 66 & 63 = 2.
  const u64 mask = u64{1} << (bit & 63);
  word = on ? (word | mask) : (word & ~mask);
  o->dirty = 1;
}

}  // namespace

// The last two placement ids stand for the player leaders: with 4 placements these are 2 and 3.
// Testing n >= 2 first keeps n - 2 from wrapping round in unsigned arithmetic when there is no
// system or fewer than two placements.
bool IsPlayerLeaderId(u32 id) {
  const CBattleEventSystem* system = GetBattleEventSystem();
  const u32 n = system ? system->PlacementCount() : 0;
  return n >= 2 && (id == n - 2 || id == n - 1);
}

// A player-driven officer refuses, and one that is not playable accepts. A playable one accepts
// only when named by a player-leader id and while its force has no order or is held or directed.
// `orderId` is the id as the action names it, not the table index, so the same officer can accept
// under one id and refuse under another.
bool CanEventOrderOfficer(const COfficer* o, u32 orderId) {
  if (o->Has(eOS_PLAYER1 | eOS_PLAYER2)) return false;
  if (!o->Has(eOS_PLAYABLE)) return true;
  if (!IsPlayerLeaderId(orderId)) return false;
  const CForce* force = ForceOf(o);
  return force && (force->order == eFO_NONE || force->order == eFO_HELD || force->order == eFO_DIRECTED);
}

// A player force's officer an event commands puts its force under the event order.
void ApplyEventOrder(COfficer* o) {
  // Officers that are not playable take event orders without any change to their force.
  if (!o->IsPlayable()) return;
  CForce* force = ForceOf(o);
  if (force && force->order != kForceOrderEvent) SetForceOrder(g_pForceTable, force, kForceOrderEvent);
}

// Picks one of three approach states: 3 when no approach is wanted or the officer is on side 0, 2
// when its troop is already spawned, 1 otherwise. Only state 2 clears the advancing bit. State 0,
// no approach at all, is left to ClearApproach.
void SetApproach(COfficer* o, bool wanted) {
  if (!wanted || o->side == 0) {
    o->approachState = 3;
    o->SetState(eOS_ADVANCING);
  } else if (o->firstTroop && o->firstTroop->Has(eTF_SPAWNED)) {
    o->approachState = 2;
    o->ClearState(eOS_ADVANCING);
  } else {
    o->approachState = 1;
    o->SetState(eOS_ADVANCING);
  }
}

void ClearApproach(COfficer* o) {
  // Without an approach to end, the advancing bit is left alone, as something else may have set
  // it.
  if (o->approachState == 0) return;
  o->approachState = o->approachFlag = 0;
  o->ClearState(eOS_ADVANCING);
}

// The officer an order names when every test passes; the event order applied.
COfficer* OrderedOfficer(const SEventActionContext& c, bool testMoveMode) {
  COfficer* o = Lookup(c, 0, true);
  // The refusals all come before ApplyEventOrder, so a refused order leaves the force's order
  // unchanged. Target orders ask for the move mode test; the order that changes the mode itself
  // does not.
  if (!o || (testMoveMode && o->moveMode == 2) || !CanEventOrderOfficer(o, P(c, 0))) return nullptr;
  ApplyEventOrder(o);
  return o;
}

namespace {

// ---- plain officer values

void OfficerArmy(const SEventActionContext& c) {
  if (COfficer* o = Lookup(c, 0)) SetOfficerArmy(o, P(c, 1));
}

void OfficerRank(const SEventActionContext& c) {
  if (COfficer* o = Lookup(c, 0)) SetOfficerRank(o, P(c, 1));
}

void OfficerTroopSpeed(const SEventActionContext& c) {
  if (COfficer* o = Lookup(c, 0, true)) SetOfficerTroopSpeed(o, P(c, 1));
}

void OfficerTroopLife(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0, true);
  // S reads the 16-bit value as signed, so a loss such as -40 arrives as a negative percentage.
  if (o && o->firstTroop) ChangeOfficerTroopLife(o, S(c, 1), P(c, 2) == 1, P(c, 3) == 1);
}

void OfficerTroopBehaviour(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  if (o && !o->Has(eOS_NO_TROOPS_KIND7 | eOS_SPAWN_GROUP)) SetOfficerTroopBehaviour(o, P(c, 1));
}

void OfficerRates(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  if (!o) return;
  // Percentages become factors: 50 gives 0.5. Only the first five rates are written.
  for (u32 i = 0; i < 5; ++i) o->rates[i] = static_cast<f32>(P(c, 1 + i)) / 100.0f;
  // A speed of 0 means that the troop keeps the one it has.
  if (P(c, 6) != 0) SetOfficerTroopSpeed(o, P(c, 6));
  // The cast keeps the low 8 bits: 0x1FF is stored as 0xFF.
  o->byte172 = static_cast<u8>(P(c, 7));
}

void OfficerFieldEvent(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  if (!o) return;
  o->fieldEventId = P(c, 1);
  // An index past the table leaves the talk action as it was.
  if (P(c, 2) < std::size(kOfficerTalkActions)) o->talkAction = kOfficerTalkActions[P(c, 2)];
}

void OfficerIdleActionSet(const SEventActionContext& c) {
  if (g_BattleGlobals.gameMode != 3) return;
  if (COfficer* o = Lookup(c, 0)) o->idleActionSet = S(c, 1);
}

void OwnTroopFlag(const SEventActionContext& c) {
  // Value 1 picks flag 8 and value 3 flag 16. Any other value gives mask 0, which skips the lookup
  // and ends the action.
  const u64 mask = P(c, 1) == 1 ? 8 : P(c, 1) == 3 ? 16 : 0;
  COfficer* o = mask ? Lookup(c, 0) : nullptr;
  if (!o || !o->firstTroop || P(c, 2) > 1) return;
  CTroop* t = o->firstTroop;
  t->flags = P(c, 2) == 1 ? (t->flags | mask) : (t->flags & ~mask);
}

// ---- state bits

void OfficerFlag(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  const u32 n = P(c, 1);
  const u32 how = P(c, 2);
  if (!o || n == 33) return;
  // Number 28 goes through SetOfficerGuard instead of a plain bit change, and a `how` other than 1
  // takes the guard off.
  if (n == 28) {
    SetOfficerGuard(o, how == 1);
    return;
  }
  if (n == 30) {
    // Taking an officer out of the battle this way is for start-up events; at any other time the
    // action does nothing.
    if (!IsStartUp(c) || how != 1) return;
    o->moreState |= kOfficerMoreNoTroops;
    o->SetState(eOS_WITHDRAWN);
    RemoveOfficer(g_pTroopTable, o, false);
    o->dirty = 1;
    return;
  }
  // These two mark the officer's troop, not the officer: 29 sets bit 35 and 37 sets bit 43 of the
  // troop flags, provided the troop is in use.
  if (n == 29 || n == 37) {
    CTroop* t = o->firstTroop;
    if (t && t->Has(eTF_IN_USE)) t->flags |= u64{1} << (n == 29 ? 35 : 43);
    return;
  }
  const u32 bit = GetOfficerFlagBit(n);
  if (bit == kFlagBitNone || how > 1) return;
  ChangeOfficerBit(o, bit, how == 1);
  // Bits 32 to 35 are handled further as encounter bits, one for each of the forces 0 to 3.
  if (bit < 32 || bit > 35 || !g_pOfficerTable) return;
  // The encounter bits follow the person to every record that shows it.
  auto spread = [&](u32 person, u32 b) {
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
      COfficer* other = g_pOfficerTable->Get(i);
      if (other->IsInUse() && GetDisplayPerson(other) == person) ChangeOfficerBit(other, b, how == 1);
    }
  };
  // An encounter is noted on both sides. With flag 4 on a playable officer of force 2, the
  // officer's person gets bit 32 (force 0), and the person of force 0's leader gets bit 32 + 2 =
  // 34.
  spread(GetDisplayPerson(o), bit);
  if (o->IsPlayable() && o->forceIndex < kForceCount && g_pForceTable) {
    const CForce* leaderForce = g_pForceTable->Get(n - 4);
    if (leaderForce && leaderForce->leader) spread(GetDisplayPerson(leaderForce->leader), 32 + o->forceIndex);
  }
}

void ForceFlag(const SEventActionContext& c, u32 bit) {
  if (!g_pForceTable) return;
  // A selector below kForceCount names one force, 4 the local player's force, and any other value
  // selects all forces.
  const u32 selector = P(c, 0);
  const bool on = P(c, 1) != 0;
  bool changed = false;
  for (u32 i = 0; i < kForceCount; ++i) {
    const bool selected = selector < kForceCount ? selector == i
                          : selector == 4        ? g_BattleGlobals.forceOfPlayer[g_BattleGlobals.localPlayer & 1] == i
                                                 : true;
    CForce* force = g_pForceTable->Get(i);
    // A force that already has the wanted value is passed over, so an action without effect asks
    // for no refresh of the orders.
    if (!selected || ((force->flags & bit) != 0) == on) continue;
    force->flags = on ? (force->flags | bit) : (force->flags & ~bit);
    changed = true;
  }
  if (changed && !IsStartUp(c) && g_BattleRulesServices.eventUnits) g_BattleRulesServices.eventUnits->RefreshForceOrders();
}
void ForceFlag1(const SEventActionContext& c) { ForceFlag(c, kForceFlagUnknownBit1); }
void ForceFlag2(const SEventActionContext& c) { ForceFlag(c, kForceFlagUnknownBit2); }

// ---- rates of a side or an officer

void TroopRateStep(const SEventActionContext& c, COfficer* o) {
  // Value 3 says how value 4, a percentage, is applied: 0 replaces the rate, so 250 gives 2.5; 1
  // changes it, so 50 turns 1.0 into 1.5; more is refused. Value 0 picks rate A or B.
  if (!o->IsInUse() || P(c, 3) > 1) return;
  const bool absolute = P(c, 3) == 0;
  if (P(c, 0) == 0) SetOfficerTroopRateA(o, S(c, 4), absolute);
  else if (P(c, 0) == 1) SetOfficerTroopRateB(o, S(c, 4), absolute);
}

void TroopRates(const SEventActionContext& c) {
  const u32 id = ResolveEventUnitId(P(c, 1), c.setIndex, true);
  if (id == kOfficerIdLeaders) {
    if (!g_pOfficerTable) return;
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
      COfficer* o = g_pOfficerTable->Get(i);
      // The leaders id here means a whole side: its officers in use, area holders left out, take
      // the step one by one.
      if (o->IsInUse() && !o->Has(eOS_AREA_HOLDER) && o->side == P(c, 2)) TroopRateStep(c, o);
    }
    return;
  }
  // The record does not tell by which id it was named, so this is settled on the resolved id. A
  // playable officer is changed only when named as a player leader.
  const bool leader = id == kOfficerIdPlayerLeaders || IsPlayerLeaderId(id);
  COfficer* o = GetEventOfficer(id, c.forceClass, false);
  if (o && (leader || !o->IsPlayable())) TroopRateStep(c, o);
}

// ---- orders

void MoveModeOrder(const SEventActionContext& c) {
  COfficer* o = OrderedOfficer(c, false);
  if (!o) return;
  const u32 mode = P(c, 1);
  if (mode == 0 || mode == 3 || mode == 4) {
    ClearOfficerTarget(o);
    SetOfficerPosition(o, 0.0f, 0.0f);
  } else if (mode == 1 || mode == 2) {
    ClearOfficerTarget(o);
    // Modes 1 and 2 take the troop's present cell as the destination; without a troop the old
    // destination stays.
    if (o->firstTroop) SetOfficerDestinationCell(o, o->firstTroop->fineCell[0], o->firstTroop->fineCell[1]);
  } else {
    // A mode above 4 changes neither mode nor target, but OrderedOfficer has already put a
    // playable officer's force under the event order.
    return;
  }
  SetOfficerMoveMode(o, mode);
  ClearApproach(o);
}

void GiveTarget(COfficer* o, COfficer* target) {
  SetOfficerTarget(o, target, true);
  if (o->moveMode == 0) SetOfficerPosition(o, 0.0f, 0.0f);
  ClearApproach(o);
}

void TargetOrder(const SEventActionContext& c) {
  COfficer* target = Lookup(c, 1, true);
  if (!target) return;
  const u32 id = P(c, 0);
  if (id == kOfficerIdLeaders || id == kOfficerIdPlayerLeaders) {
    // The symbolic ids address the leaders themselves, players' too.
    if (!g_pForceTable) return;
    for (u32 i = 0; i < kForceCount; ++i) {
      COfficer* o = g_pForceTable->Get(i)->leader;
      // This path goes round OrderedOfficer, whose CanEventOrderOfficer test would refuse
      // player-driven leaders, so the move mode test is repeated here.
      if (!o || !o->IsInUse() || o->moveMode == 2) continue;
      if (id == kOfficerIdPlayerLeaders && !o->Has(eOS_PLAYER1 | eOS_PLAYER2)) continue;
      ApplyEventOrder(o);
      GiveTarget(o, target);
    }
    return;
  }
  if (COfficer* o = OrderedOfficer(c, true)) GiveTarget(o, target);
}

void TargetOrderWithApproach(const SEventActionContext& c) {
  if (P(c, 0) == kOfficerIdLeaders) return;
  COfficer* target = Lookup(c, 1, true);
  // The target is looked up first; if it is missing, no force is put under the event order for
  // nothing.
  COfficer* o = target ? OrderedOfficer(c, true) : nullptr;
  if (!o) return;
  SetOfficerTarget(o, target, true);
  if (o->moveMode != 1) SetOfficerPosition(o, 0.0f, 0.0f);
  // SetApproach does not touch this flag, and ClearApproach resets it together with the state.
  o->approachFlag = 1;
  SetApproach(o, P(c, 2) != 0);
}

// ---- leaving and returning

void ReturnToField(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  // Only a withdrawn officer can return; without this test one still on the field would be added
  // to its side's count again.
  if (!o || !o->Has(eOS_WITHDRAWN) || o->Has(eOS_NO_TROOPS_KIND7)) return;
  RefreshOfficer(g_pTroopTable, o);
  AddSideCountC(o->side, 1);
  // The orders are refreshed only when at least one active objective concerned the officer.
  if (AdjustActiveObjectivesOfOfficer(g_pOfficerTable->IndexOf(o)) && g_BattleRulesServices.eventUnits)
    g_BattleRulesServices.eventUnits->RefreshForceOrders();
}

void LeaveField(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  // An officer already eliminated, withdrawn or hidden is left as it is and does not get the
  // dismissed bit.
  if (!o || !o->IsInUse() || o->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) return;
  switch (P(c, 1)) {
    case 0:
      o->ClearState(eOS_NO_RETREAT);
      RetreatOfficer(o, false);
      break;
    case 1:
      RemoveOfficer(g_pTroopTable, o, false);
      break;
    case 2:
      o->ClearState(eOS_NO_RETREAT);
      if (g_BattleRulesServices.eventStage) g_BattleRulesServices.eventStage->WipeOutOfficerTroop(o);
      break;
    case 3:
      // The effect is played before the removal, while the troop is still spawned.
      if (o->firstTroop && o->firstTroop->Has(eTF_SPAWNED) && g_BattleRulesServices.eventStage)
        g_BattleRulesServices.eventStage->PlayOfficerEffect(o, kRetreatEffect);
      RemoveOfficer(g_pTroopTable, o, false);
      break;
    default:
      break;
  }
  // Reached for unknown ways of leaving too: value 9, for example, does nothing but set this bit.
  o->SetState(eOS_DISMISSED);
}

void WarpToCell(const SEventActionContext& c) {
  COfficer* o = Lookup(c, 0);
  if (!o) return;
  // A record not in use joins its side with the warp and so has to be counted; one already in use
  // was counted before.
  if (!o->IsInUse()) AddSideCountC(o->side, 1);
  // Cells are 1000 units wide and the added 500 aims at the middle: cell 3 gives 3500 before the
  // conversion to world coordinates.
  f32 x = static_cast<f32>(P(c, 1)) * 1000.0f + 500.0f;
  f32 z = static_cast<f32>(P(c, 2)) * 1000.0f + 500.0f;
  // Values 0 to 3 double to the directions 0, 2, 4 and 6; a larger value gives angle 0.
  const f32 angle = P(c, 3) <= 3 ? GetOfficerDirectionAngle(2u * P(c, 3)) : 0.0f;
  AreaMapToWorld(&x, &z);
  WarpOfficer(g_pTroopTable, o, x, z, angle, false);
  if (o->IsPlayable() && IsStartUp(c))
    if (CForce* force = ForceOf(o)) StoreForcePosition(force);
  (void)AdjustActiveObjectivesOfOfficer(g_pOfficerTable->IndexOf(o));
}

}  // namespace

// The index is the action id, the first number of an action in the event data. Entries not named
// here stay as they were.
void AddOfficerActions(CreatorTable& t) {
  t[3] = kMake<OfficerArmy>;
  t[4] = kMake<OfficerFlag>;
  t[6] = kMake<OfficerRank>;
  t[18] = kMake<ForceFlag1>;
  t[19] = kMake<ForceFlag2>;
  t[23] = kMake<OfficerTroopLife>;
  t[24] = kMake<OfficerTroopBehaviour>;
  t[25] = kMake<TroopRates>;
  t[27] = kMake<OfficerTroopSpeed>;
  t[28] = kMake<MoveModeOrder>;
  t[29] = kMake<TargetOrder>;
  t[30] = kMake<TargetOrderWithApproach>;
  t[60] = kMake<ReturnToField>;
  t[61] = kMake<LeaveField>;
  t[63] = kMake<WarpToCell>;
  t[82] = kMake<OwnTroopFlag>;
  t[101] = kMake<OfficerRates>;
  t[105] = kMake<OfficerFieldEvent>;
  t[109] = kMake<OfficerIdleActionSet>;
}

}  // namespace event_actions
