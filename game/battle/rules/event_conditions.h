#pragma once
// Event conditions: each event holds a pre-order tree of any-of / all-of
// nodes over leaf tests. A result is a mask of the forces (bits 0-3) for
// which it holds, 15 for a plain yes, bit 5 for undecided. Every leaf's
// last fresh result is cached so a queued event can be rechecked cheaply.
#include "game/battle/rules/battle_event_system.h"
#include "platform/types.h"

constexpr u32 kConditionAll = 15;
constexpr u32 kConditionUndecided = 32;
constexpr u32 kConditionClassCount = 78;
constexpr u32 kEventOfficerLeaders = 256;
constexpr u32 kEventOfficerPlayerLeaders = 257;

class CEventConditionCache {
 public:
  void Clear();
  // The slot of a condition record; kEventNone past the cache.
  u32 SlotOf(const CBattleEvent& event, u32 position) const;
  u8 results[kEventConditionCacheSize] = {};
  u32 currentSet = 0;
  u32 setBase[kEventMaxSets] = {};
  bool cacheOnly = false;
};

struct SConditionContext {
  const SEventCondition* record;
  const CBattleEvent* event;
  u32 setIndex;
  bool recheck;
};

class CEventCondition {
 public:
  virtual ~CEventCondition() = default;
  virtual u32 Evaluate(const SConditionContext& context) const = 0;
  virtual bool CanRecheck(const SConditionContext&) const { return false; }
};

// The class of an (adjusted) id; null for ids without one.
const CEventCondition* CreateEventCondition(u32 id);

// 15 for an event without conditions, else its root's result.
u32 EvaluateEventConditions(const CBattleEvent& event, CEventConditionCache& cache, bool recheck);
// Evaluates the node at `*position` and moves it past the node's subtree.
u32 EvaluateConditionNode(const CBattleEvent& event, CEventConditionCache& cache, bool recheck, u32* position);
// The queued event's recheck over its chain: the mask of its firing's forces, 0 when it lapsed.
u32 RecheckEvent(CBattleEvent& event);

// constant op value: 0 >, 1 >=, 2 ==, 3 <=, 4 <; other operators false.
bool CompareByOperator(u32 constant, u32 value, u32 op);
bool CompareSigned16(u32 constant, u32 value, u32 op);
bool CompareFloat(f32 constant, f32 value, u32 op);
u64 GetBattleFlagMask(u32 n);
u32 GetTroopFlagShift(u32 n);  // 35 + n for n 0-3, else 0 (no flag)
u64 GetTroopFlagMask(u32 n);   // 1 << (35 + n) for n 0-3, else 0
// The officer state bit of event officer flag n (bits of 64 and more are in
// the second state word); kOfficerFlagNone for none and past the table.
constexpr u32 kOfficerFlagNone = 128;
u32 GetOfficerFlagBit(u32 n);
u32 ForceBit(u32 force);
COfficer* GetForceLeader(u32 force, bool activeOnly);
bool HasLeaderWatch(const CBattleEvent& event, u32 setIndex);

// The event timers' per-frame step: timer 0 shows the time left of the
// battle's limit (0 in game mode 0); every other active timer counts down
// and, once below 0, stops at -1 with its expired word set.
void AdvanceEventTimers(f32 step);
