#include "game/battle/rules/event_conditions.h"

#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "platform/saturate.h"

namespace {

bool Expect(bool test, u32 exp, bool* valid) {
  *valid = exp <= 1;
  return *valid && test == (exp == 1);
}

u32 AllOrNone(bool pass) { return pass ? kConditionAll : 0; }

// The recheck parameter of a class: p[n] == 1 lets a queued event re-test it.
class CRecheckable : public CEventCondition {
 public:
  explicit CRecheckable(u32 param) : m_param(param) {}
  bool CanRecheck(const SConditionContext& c) const override { return m_param < 8 && c.record->p[m_param] == 1; }

 private:
  u32 m_param;
};

constexpr u32 kNever = 8;

bool IsPlayerLeader(const COfficer* o) { return (o->state & (eOS_PLAYER1 | eOS_PLAYER2)) != 0; }

u32 ResolveOperand(const SConditionContext& c, u32 param) {
  return ResolveEventUnitId(c.record->p[param], 1, c.setIndex == 0);
}

// An officer operand: one officer (15 when the test passes) or, for 256 and
// 257, the mask of the forces whose active leader passes.
template <class Test>
u32 ForOfficer(const SConditionContext& c, u32 param, bool activeOnly, Test test) {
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
      return CompareByOperator(c.record->p[1], o->koCount, c.record->p[2]);
    });
  }
};

// 1: KO counts of force leaders.
class CLeaderKoCounts final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const u16* p = c.record->p;
    if (p[0] == 0) {
      u32 sum = 0;
      for (u32 f = 0; f < 4; ++f)
        if (const COfficer* l = GetOfficerRecord(kEventOfficerLeaders, f, false)) sum += l->koCount;
      return AllOrNone(CompareByOperator(p[2], sum, p[3]));
    }
    u32 mask = 0;
    for (u32 f = 0; f < 4; ++f) {
      if (p[1] < 4 ? f != p[1] : p[1] == 4 ? f != g_BattleGlobals.forceOfPlayer[0] : p[1] != 5) continue;
      const COfficer* l = GetOfficerRecord(kEventOfficerLeaders, f, true);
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
    const u32 value = static_cast<u32>(static_cast<i32>(ko) - GetEventCounter(c.record->p[1]));
    return AllOrNone(CompareSigned16(c.record->p[2], value, c.record->p[3]));
  }
};

// 7: officer p1 was defeated by officer p0.
class CDefeatedBy final : public CEventCondition {
 public:
  u32 Evaluate(const SConditionContext& c) const override {
    const COfficer* victim = GetOfficerRecord(ResolveOperand(c, 1), 4, false);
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
    if (c.record->p[1] > 2 || c.record->p[2] > 1) return 0;
    return ForOfficer(c, 0, false, [&](const COfficer* o) {
      bool test = false;
      switch (c.record->p[1]) {
        case 0: test = (o->state & eOS_WITHDRAWN) != 0; break;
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
    const u32 op = c.record->p[1];
    const u32 which = c.record->p[3];
    if (t.value < 0.0f) {
      if (!t.expired) return 0;
      return AllOrNone((which == 0 && (op == 3 || op == 4)) || (which == 1 && (op == 0 || op == 1)));
    }
    const f32 value = which == 0 ? t.limit - t.value : which == 1 ? t.value : 0.0f;
    return AllOrNone(CompareFloat(static_cast<f32>(c.record->p[2]), value, op));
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
    const bool set = g_BattleRulesServices.progressBit && g_BattleRulesServices.progressBit(c.record->p[0]);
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
    const u32 bit = m_bit < 64 ? m_bit : (c.record->p[1] + 58u) % 64u;
    return ForOfficer(c, 0, true, [&](const COfficer* o) { return ((o->extraBits >> bit) & 1) != 0; });
  }

 private:
  u32 m_bit;
};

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

void CEventConditionCache::Clear() { std::memset(results, 0, sizeof results); }

u32 CEventConditionCache::SlotOf(const CBattleEvent& event, u32 position) const {
  if (currentSet >= kEventMaxSets) return kEventNone;
  const u64 slot = u64(setBase[currentSet]) + event.conditionBase + position;
  return slot < kEventConditionCacheSize ? static_cast<u32>(slot) : kEventNone;
}

const CEventCondition* CreateEventCondition(u32 id) {
  static const SConditionTable table;
  return id < kConditionClassCount ? table.classes[id] : nullptr;
}

namespace {
// The five comparison operators of condition records: >, >=, ==, <=, <.
template <class T>
bool CompareWith(T a, T b, u32 op) {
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

bool CompareSigned16(u32 constant, u32 value, u32 op) {
  return CompareWith<i32>(static_cast<i16>(constant), static_cast<i16>(value), op);
}

bool CompareFloat(f32 a, f32 b, u32 op) { return CompareWith(a, b, op); }

u64 GetBattleFlagMask(u32 n) {
  static constexpr u8 kBits[17] = {18, 19, 0, 20, 21, 23, 0, 0, 0, 24, 26, 27, 28, 29, 30, 31, 32};
  return n < 17 && kBits[n] ? u64{1} << kBits[n] : 0;
}

u32 GetTroopFlagShift(u32 n) { return n < 4 ? 35 + n : 0; }

u32 ForceBit(u32 force) { return force < 4 ? 1u << force : 1u; }

COfficer* GetForceLeader(u32 force, bool activeOnly) { return GetOfficerRecord(kEventOfficerLeaders, force, activeOnly); }

bool HasLeaderWatch(const CBattleEvent& event, u32) {
  return event.context.set && (event.context.set->GetState(event.index) & eES_LEADER_WATCH) != 0;
}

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
      result = all ? (result & r) : (result | r);
    }
    if (all && result != 0 && undecided) result |= kConditionUndecided;
    return result;
  }
  const u32 slot = cache.SlotOf(event, at);
  const SConditionContext context{&record, &event, cache.currentSet, recheck};
  const CEventCondition* cls = CreateEventCondition(id);
  if (recheck && (cache.cacheOnly || !cls || !cls->CanRecheck(context)))
    return slot != kEventNone ? cache.results[slot] : 0;
  if (!cls) return 0;
  const u32 r = cls->Evaluate(context);
  if (!(r & kConditionUndecided) && slot != kEventNone) cache.results[slot] = static_cast<u8>(r);
  return r;
}

u32 EvaluateEventConditions(const CBattleEvent& event, CEventConditionCache& cache, bool recheck) {
  if (event.conditions.empty()) return kConditionAll;
  u32 position = 0;
  return EvaluateConditionNode(event, cache, recheck, &position);
}

u32 RecheckEvent(CBattleEvent& event) {
  CBattleEventSet* set = event.context.set;
  CEventConditionCache* cache = event.context.cache;
  if (!set || !cache) return 0;
  if (set->GetState(event.index) & eES_FORCED) return kConditionAll;
  cache->currentSet = event.fire.setIndex;
  cache->cacheOnly = event.kind == kEventKindVictory || event.kind == kEventKindDefeat || event.kind == kEventKindKept;
  u32 mask = 0;
  const CBattleEvent* e = &event;
  for (u32 walked = 0; e && walked <= set->EventCount(); ++walked) {
    if (EvaluateEventConditions(*e, *cache, true) == 0) {
      mask = 0;
      break;
    }
    mask |= event.fire.forceClass < 4 ? ForceBit(event.fire.forceClass) : kConditionAll;
    if (e->next == kEventNone || e->next == event.index) break;
    e = set->GetEvent(e->next);
  }
  cache->cacheOnly = false;
  return mask;
}

void AdvanceEventTimers(f32 step) {
  if (!g_pBattleEventHudState) return;
  const SBattleGlobals& g = g_BattleGlobals;
  SEventTimer* timers = g_pBattleEventHudState->Data().timers;
  timers[0].value = g.gameMode != 0 ? g.timeLimit - g.elapsed : 0.0f;
  for (u32 i = 1; i < kEventTimerCount; ++i) {
    SEventTimer& t = timers[i];
    if (!t.active || t.expired) continue;
    t.value -= step;
    if (t.value < 0.0f) {
      t.value = t.limit = -1.0f;
      t.expired = 1;
    }
  }
}
