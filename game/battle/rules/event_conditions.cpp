/*
 * Evaluates the condition records that decide whether a battle event may fire. Each condition id
 * maps to one shared, stateless class object, which reads its parameters from the record and
 * answers with a mask of forces, where 15 stands for a plain pass and 0 for failure.
 * EvaluateConditionNode walks an event's records as a tree in prefix order, joins the masks and
 * stores leaf results in the cache. RecheckEvent runs the same walk again later for a chain of
 * events, where leaves that may not be tested afresh answer from that cache, so a full evaluation
 * has to come first. AdvanceEventTimers feeds the timers that class 23 reads.
 */
#include "game/battle/rules/event_conditions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_world.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/objective_slots.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/event/event_marker_list.h"
#include "game/stage/area_map.h"
#include "platform/saturate.h"

namespace {

// Compares a test with an expected value of 0 or 1, so exp 0 passes when the test is false. A
// larger exp clears valid and fails whatever the test gave; it is not treated as true.
bool Expect(bool test, u32 exp, bool* valid) {
  *valid = exp <= 1;
  return *valid && test == (exp == 1);
}

// Spreads a yes or no answer over the force mask, so that it can be joined by AND and OR with the
// per-force masks of other conditions.
u32 AllOrNone(bool pass) { return pass ? kConditionAll : 0; }

// The recheck parameter of a class: p[n] == 1 lets a queued event re-test it.
class CRecheckable : public CEventCondition {
 public:
  explicit CRecheckable(u32 param) : m_param(param) {}
  // The range check comes first because kNever is 8, one past the last index allowed here; with it
  // the record is not read at all and the answer is false.
  bool CanRecheck(const SConditionContext& c) const override { return m_param < 8 && c.record->p[m_param] == 1; }

 private:
  // Index into the record's p of the recheck parameter. It differs by class because it follows the
  // parameters the class itself uses.
  u32 m_param;
};

constexpr u32 kNever = 8;

// True for a leader controlled by either of the two players, judged by the officer's state bits
// and not by the force's index.
bool IsPlayerLeader(const COfficer* o) { return (o->state & (eOS_PLAYER1 | eOS_PLAYER2)) != 0; }

// Officer operands go through this resolver instead of being read raw, because the id can depend
// on whether the condition belongs to set 0. The result may be one of the two leader ids, which
// callers have to handle before looking up a single officer.
u32 ResolveOperand(const SConditionContext& c, u32 param) {
  return ResolveEventUnitId(c.record->p[param], 1, c.setIndex == 0);
}

// An officer operand: one officer (15 when the test passes) or, for 256 and
// 257, the mask of the forces whose active leader passes.
template <class Test>
u32 ForOfficer(const SConditionContext& c, u32 param, bool activeOnly, Test test) {
  // The resolved id picks the shape of the answer. With 256 or 257 each force is judged alone, so
  // leaders of forces 0 and 2 passing give 1 | 4 = 5. With a single officer the result is 15 or 0,
  // and an officer that can't be found fails without the test being run, even if the class expects
  // a negative.
  const u32 id = ResolveOperand(c, param);
  if (id == kEventOfficerLeaders || id == kEventOfficerPlayerLeaders) {
    u32 mask = 0;
    for (u32 f = 0; f < 4; ++f) {
      const COfficer* l = GetOfficerRecord(kEventOfficerLeaders, f, true);
      if (!l || (id == kEventOfficerPlayerLeaders && !IsPlayerLeader(l))) continue;
      if (test(l)) mask |= 1u << f;
    }
    return mask;
  }
  const COfficer* o = GetOfficerRecord(id, 4, activeOnly);
  return o && test(o) ? kConditionAll : 0;
}

// 0: an officer's KO count.
class CKoCount final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      // Argument order matters in this and the other classes: the record's constant goes on the
      // left, the measured value in the middle, the operator last. Constant 100 with operator 3
      // therefore reads 100 <= koCount, which means at least 100.
      return CompareByOperator(c.record->p[1], o->koCount, c.record->p[2]);
    });
  }
};

// 1: KO counts of force leaders.
class CLeaderKoCounts final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    // With p0 at 0 the leaders' counts are added up and compared once, giving 15 or 0. Otherwise
    // each chosen force is compared alone and yields its own bit, and the count read is
    // playerKoCount, not koCount.
    if (p[0] == 0) {
      u32 sum = 0;
      for (u32 f = 0; f < 4; ++f)
        if (const COfficer* l = GetOfficerRecord(kEventOfficerLeaders, f, false)) sum += l->koCount;
      return AllOrNone(CompareByOperator(p[2], sum, p[3]));
    }
    u32 mask = 0;
    for (u32 f = 0; f < 4; ++f) {
      // Chooses the forces to look at: p1 0 to 3 is that force, 4 the force of player 0, 5 all
      // four. A larger p1 skips each force, so the mask stays 0.
      if (p[1] < 4 ? f != p[1] : p[1] == 4 ? f != g_BattleGlobals.forceOfPlayer[0] : p[1] != 5) continue;
      const COfficer* l = GetOfficerRecord(kEventOfficerLeaders, f, true);
      // A force without an active leader is compared with a count of 0 and not skipped, so a
      // record such as 0 == count passes for it.
      if (CompareByOperator(p[2], l ? l->playerKoCount : 0, p[3])) mask |= 1u << f;
    }
    return mask;
  }
};

// 2: an officer's KO count since a checkpoint.
class CKoCountSince final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 id = ResolveOperand(c, 0);
    if (id >= 1934) return 0;
    u32 ko = 0;
    // Unlike ForOfficer, the leader ids are summed here into one count before the comparison, so
    // the answer is 15 or 0 and not a mask by force.
    if (id == kEventOfficerLeaders || id == kEventOfficerPlayerLeaders) {
      for (u32 f = 0; f < 4; ++f)
        if (const COfficer* l = GetOfficerRecord(kEventOfficerLeaders, f, true);
            l && (id == kEventOfficerLeaders || IsPlayerLeader(l)))
          ko += l->koCount;
    } else if (const COfficer* o = GetOfficerRecord(id, 4, true)) {
      ko = o->koCount;
    } else {
      return 0;
    }
    // The counter holds the count at the checkpoint. The difference may be negative and is then
    // compared as a signed 16-bit number: 5 KOs against a counter of 8 give -3, which is below a
    // constant of 0 and not a huge unsigned value.
    const u32 value = static_cast<u32>(static_cast<i32>(ko) - GetEventCounter(c.record->p[1]));
    return AllOrNone(CompareSigned16(c.record->p[2], value, c.record->p[3]));
  }
};

// 7: officer p1 was defeated by officer p0.
class CDefeatedBy final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const COfficer* victim = GetOfficerRecord(ResolveOperand(c, 1), 4, false);
    // defeatedBy has to be set before it is compared, since an officer nobody defeated must not
    // match. The victim is looked up without the active restriction, while the victor p0 has to be
    // active; the match is by record address.
    if (!victim || !victim->defeatedBy) return 0;
    return ForOfficer(c, 0, true, [&](const COfficer* o) { return victim->defeatedBy == o; });
  }
};

// 20: the number of officers of a side in a class.
class COfficersOfSide final : public CRecheckable {
 public:
  COfficersOfSide() : CRecheckable(4) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    return AllOrNone(CompareByOperator(p[2], CountOfficersOfSide(p[0], p[1]), p[3]));
  }
};

// 22: an officer's side.
class COfficerSide final : public CRecheckable {
 public:
  COfficerSide() : CRecheckable(2) {}
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, false, [&](const COfficer* o) { return GetOfficerEffectiveSide(o) == c.record->p[1]; });
  }
};

// 10: an officer's status.
class COfficerStatus final : public CRecheckable {
 public:
  COfficerStatus() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    // Bad parameters are refused before the officer is looked up. Without the check on p1, the
    // default branch below would take each unknown status for the defeated test.
    if (c.record->p[1] > 2 || c.record->p[2] > 1) return 0;
    return ForOfficer(c, 0, false, [&](const COfficer* o) {
      bool test = false;
      switch (c.record->p[1]) {
        case 0: test = (o->state & eOS_WITHDRAWN) != 0; break;
        // Being present needs two things at once: the record is in use and none of the absent bits
        // is set.
        case 1: test = (o->state & eOS_IN_USE) && !(o->state & kOfficerAbsentBits); break;
        default: test = (o->state & eOS_DEFEATED) != 0; break;
      }
      return test == (c.record->p[2] == 1);
    });
  }
};

// 14 and 15: another event of the own set started or finished.
class CEventStateBit final : public CRecheckable {
 public:
  explicit CEventStateBit(u32 bit) : CRecheckable(2), m_bit(bit) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const CBattleEventSet* set = c.event->context.set;
    // The event index comes from data, so it is checked against the set's size before GetState. An
    // event outside a set, or an index out of range, fails for either expected value.
    if (!set || c.record->p[0] >= set->EventCount()) return 0;
    bool valid = false;
    return AllOrNone(Expect((set->GetState(c.record->p[0]) & m_bit) != 0, c.record->p[1], &valid));
  }

 private:
  u32 m_bit;
};

u32 SideCountValue(u32 which, u32 side, bool* ok) {
  const SBattleGlobals& g = g_BattleGlobals;
  *ok = true;
  // Selector 3 is answered before the side is checked, so p0 has no influence on it. For selectors
  // 0 to 2 the side indexes the arrays and has to be 0 or 1. ok keeps a count of 0 apart from a
  // bad selector.
  if (which == 3) return CountDefeatedPlayerLeaders();
  if (side > 1 || which > 2) {
    *ok = false;
    return 0;
  }
  return which == 0 ? g.sideCountA[side] : which == 1 ? g.sideCountB[side] : g.sideTally[side];
}

// 3: a side count minus a checkpoint counter, signed 16-bit.
class CSideCountSince final : public CRecheckable {
 public:
  CSideCountSince() : CRecheckable(5) {}
  u32 Evaluate(const SConditionContext& c) const override {
    bool ok = false;
    const u32 v = SideCountValue(c.record->p[1], c.record->p[0], &ok);
    if (!ok) return 0;
    // Same signed difference as in class 2: the counter is subtracted first and only the low 16
    // bits are compared, so a count that has dropped below its checkpoint gives a small negative
    // number.
    const u32 value = static_cast<u32>(static_cast<i32>(v) - GetEventCounter(c.record->p[2]));
    return AllOrNone(CompareSigned16(c.record->p[3], value, c.record->p[4]));
  }
};

// 21: a side count.
class CSideCount final : public CRecheckable {
 public:
  CSideCount() : CRecheckable(4) {}
  u32 Evaluate(const SConditionContext& c) const override {
    bool ok = false;
    const u32 v = SideCountValue(c.record->p[1], c.record->p[0], &ok);
    return ok ? AllOrNone(CompareByOperator(c.record->p[2], v, c.record->p[3])) : 0;
  }
};

// 23: an event timer of the event HUD state.
class CEventTimer final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 n = c.record->p[0];
    if (!g_pBattleEventHudState || n >= kEventTimerCount) return 0;
    const SEventTimer& t = g_pBattleEventHudState->Data().timers[n];
    // The constant is p1 and the operator p2, as in the other classes.
    const u32 op = c.record->p[2];
    const u32 which = c.record->p[3];
    // A negative value marks a timer that ran out, as AdvanceEventTimers sets both value and limit
    // to -1, so no real times are left to compare. An expired timer counts as elapsed beyond each
    // constant, which lets operators 3 and 4 pass, and as remaining below each constant, which
    // lets 0 and 1 pass. Equality fails.
    if (t.value < 0.0f) {
      if (!t.expired) return 0;
      return AllOrNone((which == 0 && (op == 3 || op == 4)) || (which == 1 && (op == 0 || op == 1)));
    }
    // Timers count down, so limit minus value is the time elapsed and value itself the time left.
    // With limit 60 and value 45, p3 = 0 compares 15 and p3 = 1 compares 45; another p3 compares
    // 0.
    const f32 value = which == 0 ? t.limit - t.value : which == 1 ? t.value : 0.0f;
    return AllOrNone(CompareFloat(static_cast<f32>(c.record->p[1]), value, op));
  }
};

// 24: an event counter.
class CEventCounter final : public CRecheckable {
 public:
  CEventCounter() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    return AllOrNone(
        CompareByOperator(c.record->p[1], static_cast<u32>(GetEventCounter(c.record->p[0])), c.record->p[2]));
  }
};

// 26: an event battle flag.
class CBattleFlag final : public CRecheckable {
 public:
  CBattleFlag() : CRecheckable(2) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 n = c.record->p[0];
    bool test = false;
    // These four numbers live in the HUD state and not in the battle flags, and GetBattleFlagMask
    // has no mask for them. They have to be caught before the general branch, or they would fail
    // as unknown flags.
    if (n == 6 || n == 7 || n == 8 || n == 17) {
      if (!g_pBattleEventHudState) return 0;
      const u32 bit = n == 6 ? 0 : n == 7 ? 1 : n == 8 ? 3 : 4;
      test = (g_pBattleEventHudState->Data().hudFlags >> bit) & 1;
    } else if (n == 2) {
      return 0;  // the war result of the scenario has no reader in the rules yet
    } else {
      const u64 mask = GetBattleFlagMask(n);
      if (!mask) return 0;
      test = (g_BattleGlobals.flags & mask) != 0;
    }
    bool valid = false;
    return AllOrNone(Expect(test, c.record->p[1], &valid));
  }
};

// 27 and 67: a progress bit.
class CProgressBit final : public CRecheckable {
 public:
  explicit CProgressBit(u32 param) : CRecheckable(param) {}
  u32 Evaluate(const SConditionContext& c) const override {
    // Without a progress service the bit counts as clear, so a record that expects 0 still passes;
    // the condition does not fail outright.
    const bool set = g_BattleRulesServices.progress && g_BattleRulesServices.progress->ProgressBit(c.record->p[0]);
    bool valid = false;
    return AllOrNone(Expect(set, c.record->p[1], &valid));
  }
};

// 28 and 46: always 0.
class CFalse final : public CRecheckable {
 public:
  explicit CFalse(u32 param) : CRecheckable(param) {}
  u32 Evaluate(const SConditionContext&) const override { return 0; }
};

// 31: the number of players.
class CPlayerCount final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return AllOrNone(g_BattleGlobals.playerCount == c.record->p[0]);
  }
};

// 39: the game mode.
class CGameMode final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    // Mode 5 is excluded even when the record names it, so p0 = 5 can't pass.
    return AllOrNone(g_BattleGlobals.gameMode != 5 && g_BattleGlobals.gameMode == c.record->p[0]);
  }
};

// 41: online or not.
class COnline final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const bool online = (g_BattleGlobals.flags & eBF_ONLINE) != 0;
    if (c.record->p[0] > 1) return 0;
    return AllOrNone(online == (c.record->p[0] == 1));
  }
};

// 49: a constant.
class CConstant final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override { return AllOrNone(c.record->p[0] == 0); }
};

// 50: the period of the day.
class CPeriod final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return AllOrNone(GetBattleTimePeriod() == c.record->p[0]);
  }
};

// 51: night on the battle clock.
class CNight final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    // Twelve periods of 7200 make up a day of 86400, and the modulo folds later days onto the
    // first. Periods 0 to 3 and 10 to 11 are night: clock 100000 leaves 13600, which is period 1
    // and night, while 36000 is period 5 and day.
    const u32 period = (SaturateToInt<u32>(g_BattleGlobals.clock) % 86400) / 7200;
    const bool night = period < 4 || period >= 10;
    if (c.record->p[0] > 1) return 0;
    return AllOrNone(night == (c.record->p[0] == 1));
  }
};

// 59 and 63: opened boxes and stage objects set off.
class CHudBit final : public CEventCondition {
 public:
  explicit CHudBit(bool objects) : m_objects(objects) {}
  u32 Evaluate(const SConditionContext& c) const override {
    if (!g_pBattleEventHudState) return 0;
    const SBattleEventHudData& d = g_pBattleEventHudState->Data();
    const u32 n = c.record->p[0];
    if (!m_objects) return n < 64 ? AllOrNone((d.openedBoxes >> n) & 1) : 0;
    // The 128 object bits are spread over 64-bit words: n >> 6 picks the word and n & 63 the bit,
    // so n = 70 is bit 6 of word 1. The range check has to come first because n indexes the array.
    return n < 128 ? AllOrNone((d.stageObjectBits[n >> 6] >> (n & 63)) & 1) : 0;
  }

 private:
  bool m_objects;
};

// 62 and 64: low 16 bits of a HUD counter against a signed constant.
class CHudCount final : public CEventCondition {
 public:
  explicit CHudCount(bool objects) : m_objects(objects) {}
  u32 Evaluate(const SConditionContext& c) const override {
    if (!g_pBattleEventHudState) return 0;
    const SBattleEventHudData& d = g_pBattleEventHudState->Data();
    // The counter is cut to 16 bits and then read as signed, so 40000 would compare as -25536.
    // Constants and counts are meant to stay below 32768 for a plain comparison.
    const u32 v = (m_objects ? d.stageObjectsSetOff : d.materialPickups) & 0xFFFF;
    return AllOrNone(CompareSigned16(c.record->p[0], v, c.record->p[1]));
  }

 private:
  bool m_objects;
};

// 40: the player forces' leaders' KO counts since a checkpoint.
class CPlayersKoSince final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    u32 ko = 0;
    if (g_pForceTable)
      for (const CForce* f : g_pForceTable->playerForces)
        if (f && f->leader) ko += f->leader->koCount;
    const u32 value = static_cast<u32>(static_cast<i32>(ko) - GetEventCounter(c.record->p[0]));
    return AllOrNone(CompareSigned16(c.record->p[1], value, c.record->p[2]));
  }
};

// 65, 75 and 76: an officer's extra bit.
class COfficerExtraBit final : public CRecheckable {
 public:
  // bit 64: the bit number is (p1 + 58) mod 64.
  COfficerExtraBit(u32 bit, u32 recheckParam) : CRecheckable(recheckParam), m_bit(bit) {}
  u32 Evaluate(const SConditionContext& c) const override {
    // 64 is not a bit number but the signal to derive one from p1. The sum wraps within the word:
    // p1 = 2 gives bit 60, p1 = 6 gives bit 0 and p1 = 10 gives bit 4. The modulo also keeps the
    // shift below 64 for large p1.
    const u32 bit = m_bit < 64 ? m_bit : (c.record->p[1] + 58u) % 64u;
    return ForOfficer(c, 0, true, [&](const COfficer* o) { return ((o->extraBits >> bit) & 1) != 0; });
  }

 private:
  u32 m_bit;
};

// ---- the classes that read officers' troops, the stage, save data and the
// world outside the rules

constexpr f32 kCoarseCell = 5000.0f;
constexpr f32 kFineCell = 1000.0f;

IEventWorld* World() { return g_BattleRulesServices.eventWorld; }

u32 ExpectResult(bool test, u32 exp) {
  bool valid = false;
  return AllOrNone(Expect(test, exp, &valid));
}

// The one way the classes below reach an officer's troop. It accepts a null officer, and a troop
// record no longer in use counts as none, so callers need just one null check.
const CTroop* OwnTroop(const COfficer* o) {
  const CTroop* t = o ? o->firstTroop : nullptr;
  return t && t->IsInUse() ? t : nullptr;
}

bool IsOfficerIdLeaders(u32 id) { return id == kEventOfficerLeaders || id == kEventOfficerPlayerLeaders; }

// The leader-watch rule: when no player's leader passed and the event keeps
// the watch, the present, undefeated leaders no player controls are tried;
// one passing gives 47.
template <class Test>
u32 WithLeaderWatch(const SConditionContext& c, u32 mask, u32 forces, Test test) {
  // A mask that already has a force in it is returned as it is; the watch can add a pass but not
  // take one away. The undecided bit it adds keeps the result out of the cache, and
  // EvaluateConditionNode carries it up through the tree.
  if (mask != 0 || !HasLeaderWatch(*c.event, c.setIndex)) return mask;
  for (u32 f = 0; f < forces; ++f) {
    const COfficer* l = GetForceLeader(f, false);
    if (l && !l->Has(eOS_DEFEATED) && !IsPlayerLeader(l) && test(l)) return kConditionAll | kConditionUndecided;
  }
  return 0;
}

// 4: the forces' running totals since a checkpoint.
class CForceTotalsSince final : public CRecheckable {
 public:
  CForceTotalsSince() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    u32 sum = 0;
    if (g_pForceTable)
      for (u32 f = 0; f < kForceCount; ++f)
        if (const CForce* force = g_pForceTable->Get(f); force->IsActive()) sum += force->totalSpecialKos;
    // This difference is compared as a full unsigned 32-bit number, not as a signed 16-bit one as
    // in classes 2, 3 and 5, so large totals keep their value.
    const u32 value = sum - static_cast<u32>(GetEventCounter(c.record->p[0]));
    return AllOrNone(CompareByOperator(c.record->p[1], value, c.record->p[2]));
  }
};

// 5: three officers' KO counts since a checkpoint; a player officer counts
// its force leader's.
class CThreeKoCountsSince final : public CRecheckable {
 public:
  CThreeKoCountsSince() : CRecheckable(6) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const CBattleEventSystem* system = GetBattleEventSystem();
    const u32 first = system ? system->FirstPlayerOfficer() : 0;
    const u32 slots = system ? system->PlayerOfficerSlots() : 0;
    u32 ko = 0;
    for (u32 k = 0; k < 3; ++k) {
      const u32 id = ResolveOperand(c, k);
      // The id 256 marks an operand slot that adds nothing, so a record can name fewer than three
      // officers. An officer named twice is counted twice.
      if (id == kEventOfficerLeaders) continue;
      const COfficer* o = GetOfficerRecord(id, 4, false);
      if (!o) continue;
      const u32 index = g_pOfficerTable->IndexOf(o);
      const CForce* force = g_pForceTable ? g_pForceTable->Get(o->forceIndex) : nullptr;
      // The player officers are the index range from first up to first + slots. The test index >=
      // first has to stand before the subtraction, which would otherwise wrap. Without an event
      // system slots is 0, and each officer then counts its own KOs.
      if (index >= first && index - first < slots && force && force->leader) ko += force->leader->koCount;
      else ko += o->koCount;
    }
    const u32 value = ko - static_cast<u32>(GetEventCounter(c.record->p[3]));  // only the low 16 bits count
    return AllOrNone(CompareSigned16(c.record->p[4], value, c.record->p[5]));
  }
};

// 6: the hit-combo count of the current player's force.
class CComboCount final : public CRecheckable {
 public:
  CComboCount() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 own = g_BattleGlobals.forceOfPlayer[0];
    // Both 4 and 5 stand for the current player's force here, unlike class 29, where 5 means each
    // force.
    const u32 force = c.record->p[0] == 4 || c.record->p[0] == 5 ? own : c.record->p[0];
    if (force >= kForceCount) return 0;
    // Only the own force has a combo count to read; another force is compared with 0. A pass gives
    // the bit of the one force tested, not 15, so an enclosing all-node narrows to it.
    const i32 combo = force == own && g_pBattleWorld ? g_pBattleWorld->GetComboCount() : 0;
    const u32 count = static_cast<u32>(combo < 0 ? 0 : combo);
    return CompareByOperator(c.record->p[1], count, c.record->p[2]) ? ForceBit(force) : 0;
  }
};

// The troop's strength from its life: life sum in percent of the sum at set-up.
bool TroopLifePercent(const CTroop* t, u32* percent) {
  // A troop with no life sum at set-up has no percentage, and the check also prevents a division
  // by zero. The product is formed in 64 bits because a life sum times 100 can pass 32 bits.
  if (t->maxLifeSum == 0) return false;
  *percent = static_cast<u32>(u64{t->lifeSum} * 100 / t->maxLifeSum);
  return true;
}

// 8: an officer's life in percent (its character's, else its troop's).
class CLifePercent final : public CRecheckable {
 public:
  CLifePercent() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      const CTroop* t = OwnTroop(o);
      if (!t) return false;
      u32 percent = 0;
      IEventWorld* world = World();
      // The character's own life is preferred while the troop is spawned and the world can supply
      // it; otherwise the troop's sums are used. If neither gives a percentage the test fails.
      if (!(t->IsSpawned() && world && world->GetTroopCharacterLife(t, &percent)) && !TroopLifePercent(t, &percent))
        return false;
      // The percentage is raised to at least 1 because the division rounds down: 2 of 300 life
      // would give 0. A record comparing with 0 therefore doesn't match an officer whose troop
      // still stands.
      return CompareByOperator(c.record->p[1], std::max(percent, 1u), c.record->p[2]);
    });
  }
};

// 9: an officer's danger rating.
class CDangerRating final : public CRecheckable {
 public:
  CDangerRating() : CRecheckable(2) {}
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, true, [&](const COfficer* o) { return RateOfficerDanger(o, true, false) == c.record->p[1]; });
  }
};

// 11: the members left of an officer's own troop in percent of those at set-up.
class CTroopStrength final : public CRecheckable {
 public:
  CTroopStrength() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      const CTroop* t = OwnTroop(o);
      // The set-up's member count from the strength block it filled.
      if (!t || t->memberMaxLife == 0 || t->maxLifeSum < t->leaderMaxLife) return false;
      // The member count at set-up is worked back from life: the leader's share is taken off and
      // the rest divided by one member's life. A sum of 1200 with a leader of 200 and members of
      // 100 gives 10, so 4 members left are 40 percent. The checks above rule out division by zero
      // and a negative remainder.
      const u32 atStart = (t->maxLifeSum - t->leaderMaxLife) / t->memberMaxLife;
      if (atStart == 0) return false;
      const u32 percent = static_cast<u32>(u64{t->memberCount} * 100 / atStart);
      return CompareByOperator(c.record->p[1], std::max(percent, 1u), c.record->p[2]);
    });
  }
};

// 12: a side's gauge level or gauge.
class CSideGauge final : public CRecheckable {
 public:
  CSideGauge() : CRecheckable(5) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[0] > 1 || p[1] > 1) return 0;
    // The two measures have separate constants but share the operator p4: p1 = 0 compares the
    // level with p2, p1 = 1 compares the gauge with p3.
    return AllOrNone(p[1] == 0 ? CompareByOperator(p[2], GetSideGaugeLevel(p[0]), p[4])
                               : CompareByOperator(p[3], GetSideGauge(p[0]), p[4]));
  }
};

// 13: a stage point's cell is blocked.
class CPointBlocked final : public CRecheckable {
 public:
  CPointBlocked() : CRecheckable(2) {}
  u32 Evaluate(const SConditionContext& c) const override {
    bool blocked = false;
    IEventWorld* world = World();
    if (!world || !world->IsPointCellBlocked(c.record->p[0], &blocked)) return 0;
    // Here any p1 other than 0 expects the cell to be blocked; values above 1 are not refused as
    // they are in most classes. A point the world can't answer for fails both ways.
    return AllOrNone(blocked == (c.record->p[1] != 0));
  }
};

// The objective states a selector chooses (16 and 18; `zeroOnly` 18's 2).
bool ObjectiveStateChosen(u32 selector, u32 state, bool zeroOnly, bool* valid) {
  *valid = true;
  // valid reports whether the selector is known, apart from the result, so that callers can tell a
  // state that does not match from a bad record. The groups overlap: selector 5 covers the states
  // of both 3 and 4.
  switch (selector) {
    case 0: return state == 6;
    case 1: return state == 5;
    case 2: return zeroOnly ? state == 0 : state <= 2;
    case 3: return state == 3;
    case 4: return state == 4;
    case 5: return state == 3 || state == 4;
    default: *valid = false; return false;
  }
}

// The objective table of the event system; only set 0 addresses objectives.
IEventWorld* ObjectiveSource(const SConditionContext& c) {
  CBattleEventSystem* system = GetBattleEventSystem();
  if (c.setIndex != 0 || !system || !system->GetObjectiveTable()) return nullptr;
  return World();
}

// 16: an objective's state.
class CObjectiveState final : public CRecheckable {
 public:
  CObjectiveState() : CRecheckable(2) {}
  u32 Evaluate(const SConditionContext& c) const override {
    IEventWorld* objectives = ObjectiveSource(c);
    u32 state = 0;
    bool valid = false;
    if (!objectives || !objectives->GetObjectiveState(c.record->p[0], &state)) return 0;
    const bool chosen = ObjectiveStateChosen(c.record->p[1], state, false, &valid);
    return AllOrNone(valid && chosen);
  }
};

// 17: an objective's progress.
class CObjectiveProgress final : public CRecheckable {
 public:
  CObjectiveProgress() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    IEventWorld* objectives = ObjectiveSource(c);
    u32 kind = 0, progress = 0;
    // An objective of kind 23 is left out of the comparison and fails whatever its progress is.
    if (!objectives || !objectives->GetObjectiveProgress(c.record->p[0], &kind, &progress) || kind == 23) return 0;
    return AllOrNone(CompareByOperator(c.record->p[1], progress, c.record->p[2]));
  }
};

// 18: the number of objectives in a state.
class CObjectivesInState final : public CRecheckable {
 public:
  CObjectivesInState() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    IEventWorld* objectives = ObjectiveSource(c);
    if (!objectives) return 0;
    u32 n = 0;
    bool valid = false;
    for (u32 i = 0, count = objectives->GetObjectiveCount(); i < count; ++i) {
      u32 state = 0;
      if (objectives->GetObjectiveState(i, &state) && ObjectiveStateChosen(c.record->p[0], state, true, &valid)) ++n;
    }
    // This call is made only for valid. If the loop ran zero times, or no objective had a readable
    // state, valid would still be false and a record asking for a count of 0 would wrongly fail.
    ObjectiveStateChosen(c.record->p[0], 0, true, &valid);
    return valid ? AllOrNone(CompareByOperator(c.record->p[1], n, c.record->p[2])) : 0;
  }
};

// Officer bits are numbered across two 64-bit words: 0 to 63 lie in state, 64 and up in moreState.
// Bit 66 is bit 2 of moreState.
bool TestOfficerBit(const COfficer* o, u32 bit) {
  const u64 word = bit < 64 ? o->state : o->moreState;
  return ((word >> (bit & 63)) & 1) != 0;
}

// 19: an officer's event flag.
class COfficerEventFlag final : public CRecheckable {
 public:
  COfficerEventFlag() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 n = c.record->p[1];
    const u32 exp = c.record->p[2];
    if (exp > 1) return 0;
    return ForOfficer(c, 0, false, [&](const COfficer* o) {
      bool test = false;
      // Flags 29, 37 and 33 are not officer bits, so they are handled before the table lookup. The
      // first two are bits of the officer's own troop, the third is asked of the troop's
      // character. Where there is no troop or the world has no answer, the flag fails even if it
      // is expected to be clear.
      if (n == 29 || n == 37) {
        const CTroop* t = OwnTroop(o);
        if (!t) return false;
        test = t->Has(u64{1} << (n == 29 ? 35 : 43));
      } else if (n == 33) {
        const CTroop* t = OwnTroop(o);
        IEventWorld* world = World();
        if (!t || !world || !world->TestTroopCharacterState(t, 38, &test)) return false;
      } else {
        const u32 bit = GetOfficerFlagBit(n);
        if (bit == kOfficerFlagNone) return false;
        test = TestOfficerBit(o, bit);
      }
      return test == (exp == 1);
    });
  }
};

// 25: a group of the battle's stage object is down.
class CStageObjectGroupDown final : public CRecheckable {
 public:
  CStageObjectGroupDown() : CRecheckable(2) {}
  u32 Evaluate(const SConditionContext& c) const override {
    bool down = false;
    IEventWorld* world = World();
    // Group numbers in the record start at 1 while the world counts from 0. The test for 0 has to
    // come before the subtraction, which would otherwise wrap to a huge index.
    if (c.record->p[0] == 0 || !world || !world->IsStageObjectGroupDown(c.record->p[0] - 1u, &down)) return 0;
    return ExpectResult(down, c.record->p[1]);
  }
};

// The forces class 29 and 30 look at: force p0 0-3, 4 the current player's,
// 5 each force (as a mask).
template <class Test>
u32 ForForces(u32 which, Test test) {
  if (which == 5) {
    u32 mask = 0;
    for (u32 f = 0; f < kForceCount; ++f)
      if (test(f)) mask |= 1u << f;
    return mask;
  }
  // Anything other than 4 or 5 is taken as a force index and checked against the force count, so a
  // value above 5 fails here. A single force gives 15 or 0, not its own bit.
  const u32 force = which == 4 ? g_BattleGlobals.forceOfPlayer[0] : which;
  return force < kForceCount && test(force) ? kConditionAll : 0;
}

// 29: a force leader's state through its command and character.
class CLeaderState final : public CRecheckable {
 public:
  CLeaderState() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    IEventWorld* world = World();
    if (p[0] > 5 || p[2] > 1 || !world) return 0;
    return ForForces(p[0], [&](u32 f) {
      const CForce* force = g_pForceTable ? g_pForceTable->Get(f) : nullptr;
      // A force that is inactive or has no leader fails for both expected values: expecting a
      // state to be clear still needs a leader to ask about.
      const COfficer* leader = force && force->IsActive() ? force->leader : nullptr;
      bool set = false;
      if (!leader || !world->TestLeaderState(leader, p[1], &set)) return false;
      return set == (p[2] == 1);
    });
  }
};

// 30 and 44: the characters of the player slots.
class CPlayerCharacter final : public CRecheckable {
 public:
  explicit CPlayerCharacter(bool resolvePlayerMade) : CRecheckable(3), m_resolve(resolvePlayerMade) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[2] > 1) return 0;
    const bool exp = p[2] == 1;
    // Small p0 values name a slot directly and give 15 or 0. Further on, 4 looks at the
    // player-controlled leaders and 5 at all active leaders, and both answer with a mask by force.
    if (p[0] < kBattlePlayerSlots) return AllOrNone((Character(p[0]) == p[1]) == exp);
    if (p[0] > 5) return 0;
    // In a preparatory set class 30 doesn't depend on leaders in the same way: p0 = 5 reads the
    // character ids of all forces without looking up a leader, and p0 = 4 is limited to force 0.
    // Class 44 doesn't use this rule.
    const bool preparatory = !m_resolve && c.event->context.set && c.event->context.set->preparatory;
    u32 mask = 0, looked = 0;
    for (u32 f = 0; f < kForceCount; ++f) {
      if (preparatory && p[0] == 4 && f != 0) continue;
      if (!(preparatory && p[0] == 5)) {
        const COfficer* l = GetForceLeader(f, true);
        if (!l || (p[0] == 4 && !IsPlayerLeader(l))) continue;
      }
      ++looked;
      if ((Character(f) == p[1]) == exp) mask |= 1u << f;
    }
    // Expecting the character absent, every force looked at must lack it.
    if (!exp && static_cast<u32>(std::popcount(mask)) != looked) return 0;
    return mask;
  }

 private:
  u32 Character(u32 slot) const {
    const u32 chara = g_BattleGlobals.playerCharacterIds[slot];
    // A slot with the custom character is replaced by the base character it was made from, so
    // class 44 matches on the base while class 30 compares the stored id.
    if (m_resolve && chara == kBattleCustomChara) return GetPlayerMadeBaseCharacter(slot);
    return chara;
  }
  bool m_resolve;
};

// The box classes' cell of a position: game mode 3 reads it on the area map.
bool CellOfTroop(const COfficer* o, f32 cellSize, i32* cx, i32* cz) {
  f32 x, z;
  if (!GetOfficerTroopPosition(o, &x, &z)) return false;
  WorldToAreaMap(&x, &z);
  // A NaN coordinate has no cell, so it is refused before the conversion. floor, not truncation,
  // then gives the cell: with cells of 5000, x = 12345 lies in cell 2 and x = -1 in cell -1, where
  // truncation would put it in cell 0.
  if (std::isnan(x) || std::isnan(z)) return false;
  *cx = SaturateToInt<i32>(std::floor(x / cellSize));
  *cz = SaturateToInt<i32>(std::floor(z / cellSize));
  return true;
}

bool InBox(i32 x, i32 z, u32 x0, u32 z0, u32 x1, u32 z1) {
  // Both ends of the box are inclusive. The limits are cast to signed because cells can be
  // negative: compared as unsigned, cell -1 would count as a very large number.
  return x >= static_cast<i32>(x0) && x <= static_cast<i32>(x1) && z >= static_cast<i32>(z0) &&
         z <= static_cast<i32>(z1);
}

// 32 and 34: an officer in a box of coarse or fine cells.
class COfficerInBox final : public CRecheckable {
 public:
  COfficerInBox(f32 cellSize, u32 forces) : CRecheckable(6), m_cell(cellSize), m_forces(forces) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[5] > 1) return 0;
    // p7 decides whether just active officers are looked up; it stands apart from the recheck
    // parameter p5 + 1 = 6.
    const bool active = p[7] != 0;
    const bool exp = p[5] == 1;
    auto inside = [&](const COfficer* o) {
      i32 x, z;
      return CellOfTroop(o, m_cell, &x, &z) && InBox(x, z, p[1], p[2], p[3], p[4]);
    };
    const u32 id = ResolveOperand(c, 0);
    if (id == kEventOfficerLeaders) {
      u32 mask = 0;
      for (u32 f = 0; f < m_forces; ++f)
        if (const COfficer* l = GetForceLeader(f, active); l && !l->Has(eOS_DEFEATED) && inside(l)) mask |= 1u << f;
      // For all leaders the two expectations are not mirror images by force. Expecting inside
      // gives the bits of those inside, while expecting outside passes with 15 only if none of the
      // leaders looked at is inside.
      return exp ? mask : AllOrNone(mask == 0);
    }
    if (id == kEventOfficerPlayerLeaders) {
      u32 mask = 0;
      for (u32 f = 0; f < m_forces; ++f)
        if (const COfficer* l = GetForceLeader(f, active); l && IsPlayerLeader(l) && inside(l) == exp) mask |= 1u << f;
      return WithLeaderWatch(c, mask, m_forces, [&](const COfficer* l) { return inside(l) == exp; });
    }
    const COfficer* o = GetOfficerRecord(id, 4, active);
    i32 x, z;
    if (!o || !CellOfTroop(o, m_cell, &x, &z)) return 0;
    return AllOrNone(InBox(x, z, p[1], p[2], p[3], p[4]) == exp);
  }

 private:
  f32 m_cell;
  u32 m_forces;
};

// 33: any officer of a side and class in a box of coarse cells.
class CAnyOfficerInBox final : public CRecheckable {
 public:
  CAnyOfficerInBox() : CRecheckable(7) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[6] > 1 || p[1] > 3 || !g_pOfficerTable) return 0;
    bool any = false;
    for (u32 i = 0; i < g_pOfficerTable->GetCount() && !any; ++i) {
      const COfficer* o = g_pOfficerTable->Get(i);
      // Filters by presence and side before the position is worked out. p1 then narrows by rank: 0
      // takes ranks up to 2, 1 takes ranks 3 and 4, 2 takes each rank and 3 the officers with
      // player bits. The loop ends at the first officer found in the box.
      if (!o->IsPresent() || o->side != p[0]) continue;
      const bool ofClass = p[1] == 0   ? o->rank <= 2
                           : p[1] == 1 ? o->rank == 3 || o->rank == 4
                           : p[1] == 2 ? true
                                       : o->Has(kOfficerPlayerBits);
      i32 x, z;
      any = ofClass && CellOfTroop(o, kCoarseCell, &x, &z) && InBox(x, z, p[2], p[3], p[4], p[5]);
    }
    return AllOrNone(any == (p[6] == 1));
  }
};

// 35: an officer's troop in a stage area.
class COfficerInArea final : public CRecheckable {
 public:
  COfficerInArea() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[2] > 1) return 0;
    const bool active = p[4] != 0;
    const bool exp = p[2] == 1;
    auto inside = [&](const COfficer* o) {
      i32 x, z;
      // Negative cells have to be ruled out before the casts, which would turn -1 into a huge cell
      // number. With no stage map loaded each officer counts as outside, so a record expecting
      // outside can still pass.
      return CellOfTroop(o, kCoarseCell, &x, &z) && x >= 0 && z >= 0 && g_BattleRulesServices.stageMap &&
             g_BattleRulesServices.stageMap->AreaHoldsCell(p[1], static_cast<u32>(x), static_cast<u32>(z));
    };
    const u32 id = ResolveOperand(c, 0);
    if (id == kEventOfficerLeaders) {
      u32 mask = 0;
      for (u32 f = 0; f < kForceCount; ++f)
        if (const COfficer* l = GetForceLeader(f, active); l && !l->Has(eOS_DEFEATED) && inside(l)) mask |= 1u << f;
      return exp ? mask : AllOrNone(mask == 0);
    }
    if (id == kEventOfficerPlayerLeaders) {
      u32 mask = 0;
      for (u32 f = 0; f < kForceCount; ++f)
        if (const COfficer* l = GetForceLeader(f, active); l && IsPlayerLeader(l) && inside(l) == exp) mask |= 1u << f;
      return WithLeaderWatch(c, mask, kForceCount, [&](const COfficer* l) { return inside(l) == exp; });
    }
    const COfficer* o = GetOfficerRecord(id, 4, active);
    // A single officer needs a troop in use before either expectation can pass; otherwise an
    // officer without a troop would satisfy a record that expects it to be outside the area.
    return o && OwnTroop(o) ? AllOrNone(inside(o) == exp) : 0;
  }
};

// 36: two officers meet (engage, or stand in near cells).
class COfficersMeet final : public CRecheckable {
 public:
  COfficersMeet() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 how = c.record->p[2];
    if (how > 1) return 0;
    const u32 other = ResolveOperand(c, 1);
    auto meets = [&](const COfficer* a) {
      auto test = [&](const COfficer* b) { return how == 0 ? CanOfficersEngage(a, b) : AreOfficerCellsNear(a, b); };
      if (IsOfficerIdLeaders(other)) {
        for (u32 f = 0; f < kForceCount; ++f) {
          const COfficer* l = GetForceLeader(f, true);
          // Leaves out the officer itself: when both operands cover leaders, l can be the same
          // record as a, and a leader would then always stand near itself.
          if (l && l != a && (other == kEventOfficerLeaders || IsPlayerLeader(l)) && test(l)) return true;
        }
        return false;
      }
      const COfficer* b = GetOfficerRecord(other, 4, false);
      return b && test(b);
    };
    const u32 mask = ForOfficer(c, 0, true, meets);
    // The leader watch applies only when the first operand is the player leaders. meets is reused
    // unchanged, so a leader no player controls is held to the same test against the second
    // operand.
    if (ResolveOperand(c, 0) != kEventOfficerPlayerLeaders) return mask;
    return WithLeaderWatch(c, mask, kForceCount, meets);
  }
};

// 37: the distance between two officers' troops in hundreds.
class COfficerDistance final : public CRecheckable {
 public:
  COfficerDistance() : CRecheckable(5) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[4] > 1 || p[3] > 4) return 0;
    const COfficer* b = GetOfficerRecord(ResolveOperand(c, 1), 4, true);
    if (!b) return 0;
    auto passes = [&](const COfficer* a) {
      const f32 d = std::sqrt(GetOfficerTroopDistanceSq(a, b));
      const u32 distance = SaturateToInt<u32>(d, std::numeric_limits<u32>::max());
      // The record gives the distance in hundreds: p2 = 5 becomes 500, and operator 1 then reads
      // 500 >= distance, so the officers have to be within 500 units.
      return CompareByOperator(u32{p[2]} * 100, distance, p[3]);
    };
    const u32 id = ResolveOperand(c, 0);
    if (IsOfficerIdLeaders(id)) {
      const u32 mask = ForOfficer(c, 0, true, passes);
      // With p4 at 0 the leaders are judged together: 15 if none of them passes the distance test,
      // else 0. With p4 at 1 the mask of the forces that pass is returned.
      return p[4] == 1 ? mask : AllOrNone(mask == 0);
    }
    const COfficer* a = GetOfficerRecord(id, 4, true);
    return a ? AllOrNone(passes(a) == (p[4] == 1)) : 0;
  }
};

// 38: two officer lists of the battle match (255 matches anything).
class COfficerListsEqual final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[0] >= kEventOfficerLists || p[1] >= kEventOfficerLists) return 0;
    const u8* a = g_EventOfficerLists.lists[p[0]];
    const u8* b = g_EventOfficerLists.lists[p[1]];
    bool equal = true;
    for (u32 k = 0; k < kEventOfficerListSize; ++k)
      equal = equal && (a[k] == b[k] || a[k] == kEventOfficerListAny || b[k] == kEventOfficerListAny);
    return ExpectResult(equal, p[2]);
  }
};

// 45: an officer's own troop carries an event troop flag.
class CTroopFlag final : public CRecheckable {
 public:
  CTroopFlag() : CRecheckable(3) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u64 mask = GetTroopFlagMask(c.record->p[1]);
    if (!mask || c.record->p[2] > 1) return 0;
    return ForOfficer(c, 0, false, [&](const COfficer* o) {
      const CTroop* t = OwnTroop(o);
      // The comparison binds tighter than &&, so this reads as having a troop and its flag
      // matching p2. An officer without a troop fails even when the flag is expected to be clear.
      return t && t->Has(mask) == (c.record->p[2] == 1);
    });
  }
};

// 47 and 48: defeated by an officer marked for it, or by a player whose
// character runs its special action.
class CDefeatedByMarked final : public CEventCondition {
 public:
  explicit CDefeatedByMarked(bool special) : m_special(special) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const COfficer* victim = GetOfficerRecord(ResolveOperand(c, 1), 4, false);
    if (!victim || !victim->defeatedBy) return 0;
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      if (victim->defeatedBy != o) return false;
      if (!m_special) return o->Has(eOS_VICTOR_MARK);
      const CTroop* t = OwnTroop(o);
      bool set = false;
      IEventWorld* world = World();
      // set is read only after TestTroopCharacterStats has reported success, as the order of the
      // && chain ensures; a missing world or troop fails first.
      return IsPlayerLeader(o) && t && world && world->TestTroopCharacterStats(t, 56, &set) && set;
    });
  }

 private:
  bool m_special;
};

// 52: a war counter of the battle-start copy.
class CWarCounter final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return ExpectResult(IsWarCounterSet(c.record->p[0]), c.record->p[1]);
  }
};

// 53: a flag byte of the stage-result war's progress record.
class CWarProgressFlag final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    u32 war = 0;
    IEventWorld* world = World();
    if (c.record->p[0] >= sizeof(S_WAR_PROGRESS) || !world || !world->GetStageResultWar(&war)) return 0;
    const S_WAR_PROGRESS* record = g_WarRecordData.GetWar(war);
    if (!record) return 0;
    u8 bytes[sizeof(S_WAR_PROGRESS)];
    // The record is copied into a flat byte array so that p0 can address it by offset, which the
    // size check above bounds. Event data thus depends on the layout of S_WAR_PROGRESS: moving one
    // of its fields would change which flag an event reads.
    std::memcpy(bytes, record, sizeof bytes);
    return ExpectResult(bytes[c.record->p[0]] >= 1, c.record->p[1]);
  }
};

// 54: a side's bonus (reward) list is in use.
class CBonusList final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    if (c.record->p[0] >= kBattleRewardLists) return 0;
    return ExpectResult(g_BattleGlobals.rewardLists[c.record->p[0]].used != 0, c.record->p[1]);
  }
};

// Area lookups on the field make sense only in game mode 3 with an area map present, so both are
// required together.
bool HasFieldMap() { return g_BattleGlobals.gameMode == 3 && g_pAreaMap; }

// 55: the field area of force 0's leader.
class CLeadForceArea final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    f32 x, z;
    const COfficer* leader = g_pForceTable ? g_pForceTable->Get(0)->leader : nullptr;
    // The map test and the position call have to succeed before x and z are read, as
    // GetOfficerTroopPosition is what fills them.
    if (!HasFieldMap() || !GetOfficerTroopPosition(leader, &x, &z)) return 0;
    return ExpectResult(FindAreaAt(x, z) == c.record->p[0], c.record->p[1]);
  }
};

// 56 and 66: a progress entry's state.
class CProgressEntryState final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    if (c.record->p[0] >= kEntryCount) return 0;
    return AllOrNone(g_ProgressData.GetEntryState(c.record->p[0]) == c.record->p[1]);
  }
};

// 57 and 58: an officer of the battle map's sensing units near a player.
class COfficerNearPlayer final : public CRecheckable {
 public:
  explicit COfficerNearPlayer(bool middle) : CRecheckable(1), m_middle(middle) {}
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      const CTroop* t = OwnTroop(o);
      if (!o->Has(eOS_SENSING) || !t) return false;
      const CForce* first = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
      // On a field map the officer must also share the area of the first player force's leader, so
      // closeness across an area border doesn't count. Without a map or such a leader this step is
      // skipped and distance alone decides.
      if (HasFieldMap() && first && first->leader) {
        f32 ox, oz, lx, lz;
        if (!GetOfficerTroopPosition(o, &ox, &oz) || !GetOfficerTroopPosition(first->leader, &lx, &lz) ||
            FindAreaAt(ox, oz) != FindAreaAt(lx, lz))
          return false;
      }
      // playerDistance is held squared, hence the root, and the parameter words are in hundreds.
      // With word 73 at 10 and word 72 at 30, a distance of 1500 fails class 57 and passes class
      // 58. The near limit itself belongs to class 57, so the two bands don't overlap.
      const f32 d = std::sqrt(t->playerDistance);
      const f32 near = static_cast<f32>(g_BattleParamTable.GetWord(73)) * 100.0f;
      if (!m_middle) return d <= near;
      return d > near && d <= static_cast<f32>(g_BattleParamTable.GetWord(72)) * 100.0f;
    });
  }

 private:
  bool m_middle;
};

// 60: the progress data's event counter byte.
class CProgressEventByte final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return AllOrNone(CompareSigned16(c.record->p[0], g_ProgressData.m_eventCounter, c.record->p[1]));
  }
};

// 61: a goal of the current field goal row.
class CFieldGoal final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const i32 field = GetCurrentFieldGoalRow();
    if (g_BattleGlobals.gameMode != 3 || c.record->p[0] > 2 || field < 0) return 0;
    const u32 row = static_cast<u32>(field);
    // A goal number above 4 is clamped to 4 and not refused, while a missing field row fails
    // above.
    const u32 goal = std::min<u32>(c.record->p[1], 4);
    const bool goalOpen = g_ProgressData.IsGoalOpen(row, goal);
    if (c.record->p[0] == 0) return AllOrNone(!goalOpen);
    const bool reached = g_ProgressData.GetGoalLevel(row, goal) >= g_GoalTable.GetLevelCount(row, goal);
    // p0 names one of three states that exclude each other: 0 a goal not open, handled above, 1
    // open with its top level not yet reached, 2 open and reached.
    return AllOrNone(goalOpen && reached == (c.record->p[0] == 2));
  }
};

// 68: the war result of a scenario.
class CWarResult final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return ExpectResult(IsWarResultHigh(c.record->p[0]), c.record->p[1]);
  }
};

// 69 and 70: an event of the same-index set of the scenario event system.
class CScenarioEventBit final : public CRecheckable {
 public:
  explicit CScenarioEventBit(u32 bit) : CRecheckable(2), m_bit(bit) {}
  u32 Evaluate(const SConditionContext& c) const override {
    u32 state = 0;
    IEventWorld* world = World();
    // The set index of the running event is reused to pick the set in the scenario's system, so
    // the same record reads a different event depending on which set it stands in.
    if (!world || !world->GetScenarioEventState(c.setIndex, c.record->p[0], &state)) return 0;
    return ExpectResult((state & m_bit) != 0, c.record->p[1]);
  }

 private:
  u32 m_bit;
};

// 71: an officer in a box of half cells (500 units).
class COfficerInHalfCellBox final : public CRecheckable {
 public:
  COfficerInHalfCellBox() : CRecheckable(5) {}
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      const CTroop* t = OwnTroop(o);
      if (!t) return false;
      f32 x, z;
      i32 cx, cz;
      IEventWorld* world = World();
      if (t->IsSpawned() && world && world->GetTroopCharacterPosition(t, &x, &z)) {
        if (std::isnan(x) || std::isnan(z)) return false;
        cx = SaturateToInt<i32>(std::floor(x / 500.0f));
        cz = SaturateToInt<i32>(std::floor(z / 500.0f));
      } else {
        // Without a character position the troop's stored cell is used. A fine cell spans two half
        // cells, so doubling gives its lower half: fine cell 7 becomes half cell 14, and the
        // result is always even.
        cx = static_cast<i32>(t->fineCell[0] * 2);
        cz = static_cast<i32>(t->fineCell[1] * 2);
      }
      // The box corners are stored in another order than in classes 32 to 34: x runs from p1 to p3
      // and z from p4 up to p2.
      return InBox(cx, cz, p[1], p[4], p[3], p[2]);
    });
  }
};

// 72: the person state value of an officer's person-index row.
class CPersonStateValue final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    return ForOfficer(c, 0, true, [&](const COfficer* o) {
      const S_WORLD_PERSON* row =
          o->personIndexRecord >= 0 ? g_WorldStateData.GetPerson(static_cast<u32>(o->personIndexRecord)) : nullptr;
      return row && CompareByOperator(c.record->p[1], row->friendship, c.record->p[2]);
    });
  }
};

// 73: the roster's stock of an item.
class CItemStock final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    // An unknown item fails before the stock is read; otherwise a record asking for at least 0 of
    // it would pass.
    if (!g_ItemTable.GetItem(c.record->p[0])) return 0;
    return AllOrNone(g_RosterData.GetItemCount(c.record->p[0]) >= c.record->p[1]);
  }
};

// 74: a marker the event director put up (false without the list).
class CEventMarker final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override { return AllOrNone(HasEventMarker(c.record->p[0])); }
};

// 77: a game flag from 307 on.
class CGameFlag final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const u32 n = c.record->p[0] + u32{eFLAG_GALLERY};
    // p0 is an offset from eFLAG_GALLERY, so the sum and not p0 is checked against the number of
    // flags.
    if (n >= CGameFlags::kFlagCount) return 0;
    return ExpectResult(g_GameFlags.IsSet(n), c.record->p[1]);
  }
};

// Maps condition ids to class objects. The objects are static and hold only constructor settings,
// so one instance serves each event and its address stays valid. An id without an entry, such as
// 42 or 43, stays null and counts as failed on a full evaluation. A new class needs both an object
// and an entry with an id below kConditionClassCount, since the writes below are not range
// checked.
struct SConditionTable {
  const CEventCondition* classes[kConditionClassCount] = {};
  SConditionTable() {
    static const CKoCount c0;
    static const CLeaderKoCounts c1;
    static const CKoCountSince c2;
    static const CDefeatedBy c7;
    static const COfficersOfSide c20;
    static const COfficerSide c22;
    static const CSideCountSince c3;
    static const COfficerStatus c10;
    static const CEventStateBit c14(eES_STARTED), c15(eES_FINISHED);
    static const CSideCount c21;
    static const CEventTimer c23;
    static const CEventCounter c24;
    static const CBattleFlag c26;
    static const CProgressBit c27(2), c67(kNever);
    static const CFalse c28(5), c46(kNever);
    static const CPlayerCount c31;
    static const CGameMode c39;
    static const COnline c41;
    static const CConstant c49;
    static const CPeriod c50;
    static const CNight c51;
    static const CHudBit c59(false), c63(true);
    static const CHudCount c62(false), c64(true);
    static const CPlayersKoSince c40;
    static const COfficerExtraBit c65(0, 1), c75(4, kNever), c76(64, 2);
    static const CForceTotalsSince c4;
    static const CThreeKoCountsSince c5;
    static const CComboCount c6;
    static const CLifePercent c8;
    static const CDangerRating c9;
    static const CTroopStrength c11;
    static const CSideGauge c12;
    static const CPointBlocked c13;
    static const CObjectiveState c16;
    static const CObjectiveProgress c17;
    static const CObjectivesInState c18;
    static const COfficerEventFlag c19;
    static const CStageObjectGroupDown c25;
    static const CLeaderState c29;
    static const CPlayerCharacter c30(false), c44(true);
    static const COfficerInBox c32(kCoarseCell, 2), c34(kFineCell, kForceCount);
    static const CAnyOfficerInBox c33;
    static const COfficerInArea c35;
    static const COfficersMeet c36;
    static const COfficerDistance c37;
    static const COfficerListsEqual c38;
    static const CTroopFlag c45;
    static const CDefeatedByMarked c47(false), c48(true);
    static const CWarCounter c52;
    static const CWarProgressFlag c53;
    static const CBonusList c54;
    static const CLeadForceArea c55;
    static const CProgressEntryState c56;
    static const COfficerNearPlayer c57(false), c58(true);
    static const CProgressEventByte c60;
    static const CFieldGoal c61;
    static const CWarResult c68;
    static const CScenarioEventBit c69(eES_STARTED), c70(eES_FINISHED);
    static const COfficerInHalfCellBox c71;
    static const CPersonStateValue c72;
    static const CItemStock c73;
    static const CEventMarker c74;
    static const CGameFlag c77;
    // Id 66 points at the same object as 56. Sharing works because the classes keep no state
    // between calls.
    const std::pair<u32, const CEventCondition*> more[] = {
        {4, &c4},   {5, &c5},   {6, &c6},   {8, &c8},   {9, &c9},   {11, &c11}, {12, &c12}, {13, &c13},
        {16, &c16}, {17, &c17}, {18, &c18}, {19, &c19}, {25, &c25}, {29, &c29}, {30, &c30}, {32, &c32},
        {33, &c33}, {34, &c34}, {35, &c35}, {36, &c36}, {37, &c37}, {38, &c38}, {44, &c44}, {45, &c45},
        {47, &c47}, {48, &c48}, {52, &c52}, {53, &c53}, {54, &c54}, {55, &c55}, {56, &c56}, {57, &c57},
        {58, &c58}, {60, &c60}, {61, &c61}, {66, &c56}, {68, &c68}, {69, &c69}, {70, &c70}, {71, &c71},
        {72, &c72}, {73, &c73}, {74, &c74}, {77, &c77}};
    for (const auto& [id, cls] : more) classes[id] = cls;
    classes[0] = &c0;
    classes[1] = &c1;
    classes[2] = &c2;
    classes[7] = &c7;
    classes[20] = &c20;
    classes[22] = &c22;
    classes[3] = &c3;
    classes[10] = &c10;
    classes[14] = &c14;
    classes[15] = &c15;
    classes[21] = &c21;
    classes[23] = &c23;
    classes[24] = &c24;
    classes[26] = &c26;
    classes[27] = &c27;
    classes[28] = &c28;
    classes[31] = &c31;
    classes[39] = &c39;
    classes[40] = &c40;
    classes[41] = &c41;
    classes[65] = &c65;
    classes[75] = &c75;
    classes[76] = &c76;
    classes[46] = &c46;
    classes[49] = &c49;
    classes[50] = &c50;
    classes[51] = &c51;
    classes[59] = &c59;
    classes[62] = &c62;
    classes[63] = &c63;
    classes[64] = &c64;
    classes[67] = &c67;
  }
};

}  // namespace

// Sets the stored results to 0, so a leaf that has not been evaluated since reads as failed on a
// recheck. currentSet and cacheOnly are left as they are.
void CEventConditionCache::Clear() { std::memset(results, 0, sizeof results); }

// Gives each record of each event its own slot: with a set base of 100, an event base of 12 and
// position 3 the slot is 115. The sum is formed in 64 bits so that it can't wrap back into range.
// Outside the cache the answer is kEventNone, and the caller then neither stores nor reads a
// result.
u32 CEventConditionCache::SlotOf(const CBattleEvent& event, u32 position) const {
  if (currentSet >= kEventMaxSets) return kEventNone;
  const u64 slot = u64(setBase[currentSet]) + event.conditionBase + position;
  return slot < kEventConditionCacheSize ? static_cast<u32>(slot) : kEventNone;
}

// Returns a shared object, not a new one, so the caller must not delete it. The table is built on
// the first call.
const CEventCondition* CreateEventCondition(u32 id) {
  static const SConditionTable table;
  return id < kConditionClassCount ? table.classes[id] : nullptr;
}

namespace {
// The five comparison operators of condition records: >, >=, ==, <=, <.
template <class T>
bool CompareWith(T a, T b, u32 op) {
  // The constant is a and the measured value b, so the operators read from the constant's side: 0
  // means that the value is below the constant. An operator above 4 fails.
  switch (op) {
    case 0: return a > b;
    case 1: return a >= b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a < b;
    default: return false;
  }
}
}  // namespace

bool CompareByOperator(u32 constant, u32 value, u32 op) { return CompareWith(constant, value, op); }

// Keeps just the low 16 bits of both sides and reads them as signed, so 65535 counts as -1. This
// lets a record hold a negative constant and makes differences from a checkpoint compare properly.
bool CompareSigned16(u32 constant, u32 value, u32 op) {
  return CompareWith<i32>(static_cast<i16>(constant), static_cast<i16>(value), op);
}

// A NaN on either side fails with each of the five operators.
bool CompareFloat(f32 a, f32 b, u32 op) { return CompareWith(a, b, op); }

u64 GetBattleFlagMask(u32 n) {
  static constexpr u8 kBits[17] = {18, 19, 0, 20, 21, 23, 0, 0, 0, 24, 26, 27, 28, 29, 30, 31, 32};
  // A 0 in the table means that the number has no battle flag, so bit 0 itself can't be addressed
  // this way. Callers take a mask of 0 as an unknown flag.
  return n < 17 && kBits[n] ? u64{1} << kBits[n] : 0;
}

u32 GetTroopFlagShift(u32 n) { return n < 4 ? 35 + n : 0; }

// Tests the range itself instead of using GetTroopFlagShift, whose 0 for an unknown number would
// turn into a mask for bit 0.
u64 GetTroopFlagMask(u32 n) { return n < 4 ? u64{1} << (35 + n) : 0; }

u32 GetOfficerFlagBit(u32 n) {
  static constexpr u8 kBits[40] = {22, 23, 26, 30, 32, 33, 34, 35, 31,  36, 29, 24, 25, 14,  27, 15, 38, 39, 44, 66,
                                   47, 48, 49, 50, 128, 52, 53, 54, 55, 128, 64, 57, 58, 128, 60, 56, 45, 128, 51, 18};
  // The result is a bit number for TestOfficerBit, which may lie in the second word: n = 19 gives
  // 66. Numbers past the table give kOfficerFlagNone, which has to be checked before testing a
  // bit.
  return n < std::size(kBits) ? kBits[n] : kOfficerFlagNone;
}

// A force number of 4 or more falls back to the bit of force 0, so the result is never 0.
u32 ForceBit(u32 force) { return force < 4 ? 1u << force : 1u; }

COfficer* GetForceLeader(u32 force, bool activeOnly) { return GetOfficerRecord(kEventOfficerLeaders, force, activeOnly); }

bool HasLeaderWatch(const CBattleEvent& event, u32) {
  return event.context.set && (event.context.set->GetState(event.index) & eES_LEADER_WATCH) != 0;
}

// Evaluates the node at *position and moves the position past its whole subtree. Children directly
// follow their group record, whose p0 is their number: the list all(2), A, any(2), B, C is A and
// (B or C). The cursor is shared by the recursion, so skipping a child would make its siblings
// read the wrong records.
u32 EvaluateConditionNode(const CBattleEvent& event, CEventConditionCache& cache, bool recheck, u32* position) {
  const u32 at = *position;
  if (at >= event.conditions.size()) return 0;
  const SEventCondition& record = event.conditions[at];
  ++*position;
  const u32 id = AdjustConditionId(record.id);
  if (id == kEventConditionNodeAny || id == kEventConditionNodeAll) {
    const u32 children = record.p[0];
    if (children == 0) return kConditionAll;
    const bool all = id == kEventConditionNodeAll;
    u32 result = all ? kConditionAll : 0;
    bool undecided = false;
    // Every child is evaluated so that the cache stays complete.
    for (u32 k = 0; k < children && *position < event.conditions.size(); ++k) {
      const u32 r = EvaluateConditionNode(event, cache, recheck, position);
      undecided |= (r & kConditionUndecided) != 0;
      // Masks are joined bit by bit, so an all-node keeps the forces for which each child passed:
      // 15 & 2 is 2. An any-node gathers them: 1 | 4 is 5.
      result = all ? (result & r) : (result | r);
    }
    // The AND drops the undecided bit as soon as one child is decided: 47 & 15 is 15. It is put
    // back here, giving 47, as long as some force is left. An any-node needs no such step because
    // OR keeps the bit.
    if (all && result != 0 && undecided) result |= kConditionUndecided;
    return result;
  }
  const u32 slot = cache.SlotOf(event, at);
  const SConditionContext context{&record, &event, cache.currentSet, recheck};
  const CEventCondition* cls = CreateEventCondition(id);
  // On a recheck a leaf is tested afresh only if its class and record allow it and the event isn't
  // limited to the cache. Otherwise the stored answer stands, which keeps a condition that was
  // true at firing time from turning false later. Without a slot the leaf fails.
  if (recheck && (cache.cacheOnly || !cls || !cls->CanRecheck(context)))
    return slot != kEventNone ? cache.results[slot] : 0;
  if (!cls) return 0;
  const u32 r = cls->Evaluate(context);
  // An undecided pass is returned but not stored, so the slot keeps its last decided result and
  // later cached reads don't rest on a leader no player controls.
  if (!(r & kConditionUndecided) && slot != kEventNone) cache.results[slot] = static_cast<u8>(r);
  return r;
}

u32 EvaluateEventConditions(const CBattleEvent& event, CEventConditionCache& cache, bool recheck) {
  // An event without conditions always passes, for all forces.
  if (event.conditions.empty()) return kConditionAll;
  u32 position = 0;
  return EvaluateConditionNode(event, cache, recheck, &position);
}

// Tests again whether a queued event still holds, following its chain of next events, and returns
// the mask of forces or 0. A forced event passes without a look at its conditions; an event
// without a set or cache fails.
u32 RecheckEvent(CBattleEvent& event) {
  CBattleEventSet* set = event.context.set;
  CEventConditionCache* cache = event.context.cache;
  if (!set || !cache) return 0;
  if (set->GetState(event.index) & eES_FORCED) return kConditionAll;
  // SlotOf needs the set index, so it has to be in place before the first evaluation. The three
  // kinds named below are answered from the cache alone and are not tested against the present
  // state of the battle.
  cache->currentSet = event.fire.setIndex;
  cache->cacheOnly = event.kind == kEventKindVictory || event.kind == kEventKindDefeat || event.kind == kEventKindKept;
  u32 mask = 0;
  const CBattleEvent* e = &event;
  // A chain may lead back to its start, which ends the walk below, or into a loop that misses the
  // start. The count of steps bounds that second case by the number of events in the set.
  for (u32 walked = 0; e && walked <= set->EventCount(); ++walked) {
    // One failing event in the chain voids the whole result, including bits gathered from earlier
    // ones. The events' own masks count only as zero or not zero here.
    if (EvaluateEventConditions(*e, *cache, true) == 0) {
      mask = 0;
      break;
    }
    // The bits come from the first event's force class, not from e, so each link adds the same
    // ones: class 2 gives 4, and a class of 4 or more gives all forces.
    mask |= event.fire.forceClass < 4 ? ForceBit(event.fire.forceClass) : kConditionAll;
    if (e->next == kEventNone || e->next == event.index) break;
    e = set->GetEvent(e->next);
  }
  // Cleared on the way out because the cache object outlives this call, and a later recheck
  // through it would otherwise be held to stored results.
  cache->cacheOnly = false;
  return mask;
}

void AdvanceEventTimers(f32 step) {
  if (!g_pBattleEventHudState) return;
  const SBattleGlobals& g = g_BattleGlobals;
  SEventTimer* timers = g_pBattleEventHudState->Data().timers;
  // Timer 0 is not counted down but derived from the battle's own clock on each call, so the loop
  // below starts at 1.
  timers[0].value = g.gameMode != 0 ? g.timeLimit - g.elapsed : 0.0f;
  for (u32 i = 1; i < kEventTimerCount; ++i) {
    SEventTimer& t = timers[i];
    if (!t.active || t.expired) continue;
    t.value -= step;
    // A timer runs out only below 0, so one that lands on exactly 0 lasts until the next step: 0.5
    // less 0.5 stays active, and the step after that ends it. Value and limit then become -1 with
    // expired set, the state that class 23 recognizes, and the timer is skipped from then on.
    if (t.value < 0.0f) {
      t.value = t.limit = -1.0f;
      t.expired = 1;
    }
  }
}
