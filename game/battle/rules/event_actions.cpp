/*
 * Turns one action record of a battle event into a call of a plain function, and holds the
 * functions for timers, counters, side gauges, flags, HUD entries and battle requests.
 * PerformEventAction wraps the record in a context, RunEventAction has the id's class constructed
 * in the static slot, then calls either Prepare alone or Execute followed by AfterStep. The class
 * comes from a creator table, built on first use from the entries here and those the action
 * families add. The functions keep no state of their own: they work on the HUD data, the battle
 * globals and the role services.
 */
#include "game/battle/rules/event_actions.h"

#include "game/battle/rules/event_action_classes.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/maths.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/objective_slots.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_data.h"

namespace event_actions {

// Default after-step of CEventActionOf, so map references left pending by one action are gone once
// the next action made with kMake has executed. A class whose references must outlive its own step
// has to name another kAfter.
void ClearPendingRefs(const SEventActionContext&) {
  if (g_BattleGlobals.gameMode != 0 && g_pBattleTextManager) g_pBattleTextManager->PendingMapRefs().count = 0;
}

}  // namespace event_actions

namespace event_actions {
namespace {

constexpr f32 kTimeLimitMax = 5999.99f;
constexpr u32 kOfficerIdNone = 255;
constexpr u32 kOfficerIdNoneWide = 65535;


// Null while there is no HUD state; the functions below then skip their HUD part.
SBattleEventHudData* Hud() { return g_pBattleEventHudState ? &g_pBattleEventHudState->Data() : nullptr; }

// Null for a counter number out of range as well as for a missing HUD, so one test by the caller
// covers both.
i32* Counter(u32 n) {
  SBattleEventHudData* hud = Hud();
  return hud && n < kEventCounterCount ? &hud->counters[n] : nullptr;
}

void SetCounter(u32 n, u32 value) {
  if (i32* c = Counter(n)) *c = static_cast<i32>(value);
}

// Counters are added to as unsigned words, kept in 0 - 4,294,967,295.
u32 AddClamped(i32 counter, i64 amount) {
  // The sum is taken in 64 bits so that it can leave the 32-bit range before it is clamped.
  // Counter 3 with amount -5 gives 0, not a wrapped word; a stored -1 counts as 4,294,967,295 and
  // stays there when 1 is added.
  return static_cast<u32>(std::clamp<i64>(i64{static_cast<u32>(counter)} + amount, 0, 0xFFFFFFFFll));
}

// ---- timers, counters and the time limit

void EventTimer(const SEventActionContext& c) {
  // Parameters: p0 the timer, p1 the operation, p2 a signed value. Operation 0 starts, 1 stops, 2
  // sets and 3 adds.
  SBattleEventHudData* hud = Hud();
  const u32 t = P(c, 0);
  if (!hud || t >= kEventTimerCount) return;
  SEventTimer& timer = hud->timers[t];
  const f32 v = static_cast<f32>(S(c, 2));
  switch (P(c, 1)) {
    case 0:
      // Starting a timer that already runs keeps its current value; the new value is taken just
      // when it was stopped. The test must come before active is set.
      if (!timer.active) timer.value = v;
      timer.active = 1;
      timer.expired = 0;
      break;
    case 1:
      timer.active = 0;
      break;
    case 2:
      timer.value = v;
      timer.expired = 0;
      break;
    case 3:
      if (t == 0) {
        // Timer 0 stands for the battle's time limit; a battle without one keeps none.
        if (std::isinf(g_BattleGlobals.timeLimit)) break;
        // Held between 0 and kTimeLimitMax: a limit of 30 with -45 becomes 0, and 5990 with 20
        // becomes 5999.99.
        const f32 limit = g_BattleGlobals.timeLimit + v;
        g_BattleGlobals.timeLimit = limit > 0.0f ? std::min(limit, kTimeLimitMax) : 0.0f;
        break;
      }
      // The other timers stop at 0 below but have no upper bound here. Adding time clears the
      // expired mark and leaves active as it was, so a stopped timer stays stopped.
      timer.value = timer.value + v > 0.0f ? timer.value + v : 0.0f;
      timer.expired = 0;
      break;
    default:
      break;
  }
}

void EventCounter(const SEventActionContext& c) {
  i32* counter = Counter(P(c, 0));
  if (!counter) return;
  // p2 chooses between storing p1 and adding it. A stored value keeps its sign, but a later
  // addition reads the same word as unsigned.
  if (P(c, 2) == 0) *counter = S(c, 1);
  else if (P(c, 2) == 1) *counter = static_cast<i32>(AddClamped(*counter, S(c, 1)));
}

void TimerFifthWord(const SEventActionContext& c) {
  SBattleEventHudData* hud = Hud();
  if (hud && P(c, 0) < kEventTimerCount && P(c, 1) <= 1) hud->timers[P(c, 0)].fifth = P(c, 1);
}

void ExtendTimeLimit(const SEventActionContext& c) {
  static constexpr f32 kSeconds[] = {10.0f, 15.0f, 20.0f, 30.0f};
  const u32 level = P(c, 0);
  if (level >= std::size(kSeconds)) return;
  // The level is noted for the HUD even when the battle has no time limit to extend.
  if (g_pBattleEventHudState) g_pBattleEventHudState->fourthValue = level;
  if (!std::isinf(g_BattleGlobals.timeLimit))
    g_BattleGlobals.timeLimit = std::min(g_BattleGlobals.timeLimit + kSeconds[level], kTimeLimitMax);
}

void CountdownB(const SEventActionContext& c) {
  // The factor is 1/60, so a parameter of 90 is stored as about 1.5.
  if (SBattleEventHudData* hud = Hud()) hud->countdownB = static_cast<f32>(P(c, 0)) * 0.016666668f;
}

// ---- side gauges

void SideGauge(const SEventActionContext& c) {
  const u32 side = P(c, 0);
  if (side > 1) return;
  i32 d;
  // With p2 0, p1 is the wanted gauge value and is turned into a difference; with p2 1 it is the
  // difference itself.
  if (P(c, 2) == 0) d = S(c, 1) - static_cast<i32>(GetSideGauge(side));
  else if (P(c, 2) == 1) d = S(c, 1);
  else return;
  // The gauge is not written here. Gains and losses are added to separate unsigned tallies, so a
  // loss is negated first: from 500 to a wanted 300, d is -200 and words[5] grows by 200.
  if (d > 0) g_BattleGlobals.sideGains[side].pendingFlatGain += static_cast<u32>(d);
  else if (d < 0) g_BattleGlobals.sideEvents[side].words[5] += static_cast<u32>(-d);
}

void SideGaugeGrade(const SEventActionContext& c) {
  static constexpr u32 kGain[] = {333, 222, 111};
  // The grade indexes kGain, so grade 0 is the largest gain, and 3 or more does nothing.
  if (P(c, 0) > 1 || P(c, 1) >= std::size(kGain)) return;
  g_BattleGlobals.sideGains[P(c, 0)].pendingFlatGain += kGain[P(c, 1)];
}

void SideGaugeLimit(const SEventActionContext& c) {
  const u32 side = P(c, 1);
  if (side > 1) return;
  // p0 picks the bound, 0 the base and 1 the maximum. The current gauge value is not adjusted to
  // the new bound here.
  if (P(c, 0) == 0) g_BattleGlobals.sideGaugeBase[side] = P(c, 2);
  else if (P(c, 0) == 1) g_BattleGlobals.sideGaugeMax[side] = P(c, 2);
}

// ---- events and flags

void RearmEvent(const SEventActionContext& c) {
  CBattleEventSystem* system = GetBattleEventSystem();
  CBattleEventSet* set = system ? system->GetEventSet(c.setIndex) : nullptr;
  // Clears just the started bit and leaves the event's other state bits. The index is checked
  // against both the event count and the state array, as the array is what gets written. The event
  // is looked up in the set that holds the running one.
  if (set && P(c, 0) < set->EventCount() && P(c, 0) < set->states.size()) set->states[P(c, 0)] &= ~eES_STARTED;
}

void BattleFlag(const SEventActionContext& c) {
  const u32 n = P(c, 0);
  const bool on = P(c, 1) == 1;
  // Generic, so that one body serves both the HUD flag word and the battle flag word. A p1 of 1
  // sets the bit; another value clears it.
  auto change = [on](auto& word, auto bit) { word = on ? (word | bit) : (word & ~bit); };
  // Flag numbers 8 and 17-21 are HUD flags.
  static constexpr std::array<std::pair<u32, u32>, 6> kHudBits = {{{8, kEventHudSystemGate},
                                                                   {17, kEventHudNoIdleActions},
                                                                   {18, kEventHudNoAmbush},
                                                                   {19, kEventHudClockStopA},
                                                                   {20, kEventHudClockStopB},
                                                                   {21, kEventHudSideScenarioOpen}}};
  // HUD numbers are settled first and return even without a HUD, so they do not reach the battle
  // flags.
  for (auto [number, bit] : kHudBits)
    if (n == number) {
      if (SBattleEventHudData* hud = Hud()) change(hud->hudFlags, bit);
      return;
    }
  if (n == 9) {
    if (on) g_BattleGlobals.flags |= eBF_UNKNOWN_BIT24;  // never cleared here
    return;
  }
  static constexpr std::array<std::pair<u32, u32>, 11> kBattleBits = {
      {{0, 18}, {1, 19}, {3, 20}, {4, 21}, {10, 26}, {11, 27}, {12, 28}, {13, 29}, {14, 30}, {15, 31}, {16, 32}}};
  // The pairs are flag number and bit position, so flag 3 changes bit 20. The shifted one must be
  // 64 bits wide, since flag 16 uses bit 32. Numbers in neither table change nothing.
  for (auto [number, bit] : kBattleBits)
    if (n == number) change(g_BattleGlobals.flags, u64{1} << bit);
}

void HudFlag80(const SEventActionContext& c) {
  if (SBattleEventHudData* hud = Hud())
    hud->hudFlags = P(c, 0) == 1 ? (hud->hudFlags | kEventHudBrightLight) : (hud->hudFlags & ~kEventHudBrightLight);
}

void FreeIdPairs(const SEventActionContext& c) {
  SBattleEventHudData* hud = Hud();
  if (!hud) return;
  const u32 mode = P(c, 0);
  // Translated with the set's numbering as in AddIdPair, so the value compares equal to the one
  // stored there.
  const u32 officer = ResolveEventUnitId(P(c, 1), c.setIndex, true);
  for (SHudIdPair& pair : hud->idPairs) {
    // Mode 0 frees every pair, mode 1 the pairs of one officer, mode 2 those of one large stage
    // point. The loop does not stop at a match, so duplicates are freed together.
    const bool free = mode == 0 || (mode == 1 && pair.id == 0 && pair.extra == officer) ||
                      (mode == 2 && pair.id == 1 && pair.extra == P(c, 2));
    if (free) pair = SHudIdPair{};
  }
}

// ---- battle flow

void BattleRequest(const SEventActionContext& c) {
  // In a start-up event the id is written straight to the globals; neither the music stop nor
  // SetBattleRequestId is involved.
  if (IsStartUp(c)) {
    g_BattleGlobals.requestId = P(c, 0);
    return;
  }
  if (P(c, 1) == 1 && g_BattleRulesServices.sound) g_BattleRulesServices.sound->StopMusic(1);
  SetBattleRequestId(P(c, 0));
}

void SoundEffect(const SEventActionContext& c) {
  static constexpr u32 kSounds[] = {107, 137, 138};
  if (P(c, 0) < std::size(kSounds) && g_BattleRulesServices.sound)
    g_BattleRulesServices.sound->PlaySoundEffect(kSounds[P(c, 0)], 0);
}

void StageObjectRequest(const SEventActionContext& c) {
  // p0 counts from 1, with 0 meaning no object: 1 requests object 0. The zero test keeps the
  // subtraction from wrapping.
  if (P(c, 0) != 0 && g_BattleRulesServices.eventStage)
    g_BattleRulesServices.eventStage->RequestStageObject(P(c, 0) - 1u, P(c, 1));
}

void ProgressBit(const SEventActionContext& c) {
  if (g_BattleRulesServices.progress) g_BattleRulesServices.progress->SetProgressBit(P(c, 0), P(c, 1) != 0);
}

void CountUpProgressEventByte(const SEventActionContext&) {
  if (g_BattleRulesServices.progress) g_BattleRulesServices.progress->CountUpProgressEvent();
}

// Takes exactly nine words. Callers may give fewer in braces, and the rest are zero.
void PushFieldEvent(u32 kind, const u32 (&values)[9]) {
  if (g_BattleRulesServices.fieldEvents) g_BattleRulesServices.fieldEvents->PushFieldEvent(kind, values);
}
void FieldEventKind7(const SEventActionContext& c) { PushFieldEvent(7, {P(c, 0)}); }
void FieldEventKind5(const SEventActionContext& c) { PushFieldEvent(5, {P(c, 0), P(c, 1)}); }

// Officers and large stage points the HUD keeps in its id pairs.
void AddIdPair(const SEventActionContext& c) {
  SBattleEventHudData* hud = Hud();
  if (!hud) return;
  SHudIdPair pair;
  if (P(c, 0) == 0) {
    pair = {0, static_cast<u16>(ResolveEventUnitId(P(c, 1), c.setIndex, true))};
  } else if (P(c, 0) == 1) {
    // An officer is stored without a lookup, but a large point has to exist, which needs the stage
    // service; without it nothing is added.
    if (!g_BattleRulesServices.eventStage || !g_BattleRulesServices.eventStage->LargePointExists(P(c, 2))) return;
    pair = {1, P(c, 2)};
  } else {
    return;
  }
  // An id of 65535 marks a free slot. The first one is taken, and with none free the pair is
  // dropped. Pairs already present are not looked for, so adding one twice uses two slots.
  for (SHudIdPair& slot : hud->idPairs)
    if (slot.id == 65535) {
      slot = pair;
      return;
    }
}

// The HUD page whose entry in the scenario's list (low bytes of the eight
// words at bytes 6-20) is p0.
void HudPage(const SEventActionContext& c) {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  if (!record) return;
  const u8* bytes = reinterpret_cast<const u8*>(record);
  for (u32 i = 0; i < 8; ++i) {
    // Just the low byte of each word is compared, so a p0 above 255 matches no page. A p0 equal to
    // byte 10 selects page 2, and with equal entries the first wins.
    if (bytes[6 + 2 * i] != P(c, 0)) continue;
    g_BattleGlobals.hudWordA = i;
    // The page number is already stored at this point, so a start-up event selects the page
    // without asking the HUD to show it.
    if (!IsStartUp(c) && g_BattleRulesServices.eventHud) g_BattleRulesServices.eventHud->ShowHudPage(i);
    return;
  }
}

void RaiseWorldValue(const SEventActionContext& c) {
  if (g_BattleRulesServices.eventStage) g_BattleRulesServices.eventStage->RaiseWorldValue(S(c, 0));
}

// The first free entry of reward list p0 takes the kind p1 with its values.
void RewardEntry(const SEventActionContext& c) {
  // Each kind reads its value from its own parameter: kind 0 from p2, 1 from p3, 2 from p4, and 3
  // from p5 and p6. The results are dropped, so an entry that could not be added goes unreported.
  switch (P(c, 1)) {
    case 0: (void)AddRewardEntry0(P(c, 0), P(c, 2)); break;
    case 1: (void)AddRewardEntry1(P(c, 0), P(c, 3)); break;
    case 2: (void)AddRewardEntry2(P(c, 0), P(c, 4)); break;
    case 3: (void)AddRewardEntry3(P(c, 0), P(c, 5), P(c, 6)); break;
    default: break;
  }
}

// Word 11 of a placement record; only the preparatory pass writes it.
void PreparePlacementWord(const SEventActionContext& c) {
  CBattleEventSystem* system = GetBattleEventSystem();
  CBattleEventSet* set = system ? system->GetEventSet(c.setIndex) : nullptr;
  if (!set || !set->layout || P(c, 0) >= set->layout->a.size()) return;
  set->layout->a[P(c, 0)][11] = P(c, 1);
}

// ---- counters loaded from the battle

void CounterFromOfficerKo(const SEventActionContext& c) {
  const COfficer* o = GetEventActionOfficer(P(c, 0), c, false);
  // The lookup also accepts inactive officers. A missing officer loads 0 rather than leaving the
  // old count.
  SetCounter(P(c, 1), o ? o->koCount : 0);
}

void CounterRandom(const SEventActionContext& c) {
  // Both ends are included: p1 3 and p2 6 give a span of 4, so the result is 3 plus a number below
  // 4. The signed span lets p2 below p1 come out as 0 or less, and p1 itself is then stored.
  const i32 span = i32{P(c, 2)} - i32{P(c, 1)} + 1;
  SetCounter(P(c, 0), P(c, 1) + (span > 1 ? RandomBelow(static_cast<u32>(span)) : 0));
}

void CounterFromSide(const SEventActionContext& c) {
  const u32 side = P(c, 0);
  const u32 figure = P(c, 1);
  // Figures 0-2 index per-side arrays and need a side of 0 or 1. Figure 3 counts over the whole
  // battle and ignores the side.
  if (figure > 3 || (figure < 3 && side > 1)) return;
  const u32 value = figure == 0   ? g_BattleGlobals.sideCountA[side]
                    : figure == 1 ? g_BattleGlobals.sideCountB[side]
                    : figure == 2 ? g_BattleGlobals.sideTally[side]
                                  : CountDefeatedPlayerLeaders();
  SetCounter(P(c, 2), value);
}

// The officer lists condition 38 compares: an entry written at the place
// counter p4 names (which moves on), or the whole list cleared.
void OfficerList(const SEventActionContext& c) {
  const u32 list = P(c, 1);
  i32* counter = Counter(P(c, 4));
  if (list >= kEventOfficerLists) return;
  u8* entries = g_EventOfficerLists.lists[list];
  const u32 mode = P(c, 0);
  if (mode == 2) {
    std::memset(entries, kEventOfficerListAny, kEventOfficerListSize);
    if (counter) *counter = 0;
    return;
  }
  if (mode > 1) return;
  // Without a valid counter the place is set just past the end, so nothing is written. A negative
  // counter turns into a large unsigned place and is refused by the same test.
  const u32 n = counter ? static_cast<u32>(*counter) : kEventOfficerListSize;
  if (n < kEventOfficerListSize)
    entries[n] = static_cast<u8>(ResolveEventUnitId(P(c, mode == 0 ? 2 : 3), c.setIndex, true));
  // The counter moves on even if the entry did not fit, so it tells how many entries were offered,
  // not how many are stored.
  if (counter) *counter = static_cast<i32>(AddClamped(*counter, 1));
}

void CounterFromPlayerLeaders(const SEventActionContext& c) {
  u32 sum = 0;
  if (g_pForceTable)
    for (const CForce* force : g_pForceTable->playerForces)
      if (force && force->IsActive() && force->leader) sum += force->leader->koCount;
  SetCounter(P(c, 0), sum);
}

// ---- the creator table

alignas(void*) unsigned char g_actionSlot[kSlotSize];

CreatorTable BuildCreators() {
  // Starts with every entry null; ids that nothing fills stay null and CreateEventAction reports
  // them as having no class.
  CreatorTable t{};
  t[0] = kMake<EventTimer>;
  t[1] = kMake<EventCounter>;
  t[7] = kMake<SideGauge>;
  t[8] = kMake<SideGaugeGrade>;
  t[9] = kMake<SideGaugeLimit>;
  t[10] = kMake<RearmEvent>;
  t[12] = kMake<StageObjectRequest>;
  t[13] = kMake<BattleFlag>;
  t[14] = kMake<ProgressBit>;
  t[20] = kMake<TimerFifthWord>;
  t[21] = kMake<ExtendTimeLimit>;
  t[22] = kMake<HudPage>;
  t[58] = kMake<BattleRequest>;
  t[66] = kMake<CounterFromOfficerKo>;
  t[69] = kMake<CounterRandom>;
  t[70] = kMake<CounterFromSide>;
  t[71] = kMake<OfficerList>;
  t[72] = kMake<CounterFromPlayerLeaders>;
  t[79] = kMake<AddIdPair>;
  t[86] = kMake<RaiseWorldValue>;
  // Does its work in the preparatory pass alone; in a normal run Execute does nothing and just the
  // after-step acts.
  t[87] = &Construct<CEventActionOf<Nothing, ClearPendingRefs, PreparePlacementWord>>;
  t[88] = kMake<FreeIdPairs>;
  // These ids do nothing in Execute but still have a class, so unlike null entries they clear the
  // pending map references.
  for (u32 id : {91u, 118u, 119u, 120u, 127u}) t[id] = kMake<Nothing>;
  t[94] = kMake<FieldEventKind7>;
  t[98] = t[121] = kMake<FieldEventKind5>;
  t[99] = kMake<RewardEntry>;
  t[104] = kMake<CountdownB>;
  t[107] = kMake<CountUpProgressEventByte>;
  t[106] = kMake<SoundEffect>;
  t[108] = kMake<HudFlag80>;
  // The families write into the same table after the entries above, so an id set in both places
  // would take the family's creator.
  AddOfficerActions(t);
  AddObjectiveActions(t);
  AddMessageActions(t);
  AddMoveActions(t);
  AddFlowActions(t);
  AddStoryActions(t);
  return t;
}

}  // namespace
}  // namespace event_actions

CEventAction* CreateEventAction(u32 id) {
  using namespace event_actions;
  static const CreatorTable creators = BuildCreators();
  if (id >= kEventActionIdCount || !creators[id]) return nullptr;
  // Each call constructs over the previous action, so the returned pointer is good only until the
  // next call.
  return creators[id](g_actionSlot);
}

void RunEventAction(u32 id, const SEventActionContext& context, bool preparatory) {
  CEventAction* action = CreateEventAction(id);
  if (!action) return;
  if (preparatory) {
    action->Prepare(context);
    return;
  }
  action->Execute(context);
  action->AfterStep(context);
}

void PerformEventAction(const SEventAction& action, const CBattleEvent& event, u32 forceClass, u32 setIndex,
                        bool preparatory) {
  // The context just points at the record and event, so an action must not keep it beyond the
  // call.
  const SEventActionContext context{&action, &event, forceClass, setIndex};
  RunEventAction(action.id, context, preparatory);
}

COfficer* GetEventOfficer(u32 id, u32 forceClass, bool activeOnly) {
  // Game mode 0 asks the scenario event system: officers in use, whatever
  // the force class.
  if (g_BattleGlobals.gameMode == 0 && GetScenarioEventSystem()) return GetPresentOfficer(id);
  return GetOfficerRecord(id, forceClass, activeOnly);
}

COfficer* GetEventActionOfficer(u32 param, const SEventActionContext& context, bool activeOnly) {
  // Both "no officer" values are tested on the raw parameter, before translation could turn them
  // into something else.
  if (param == event_actions::kOfficerIdNone || param == event_actions::kOfficerIdNoneWide) return nullptr;
  return GetEventOfficer(ResolveEventUnitId(param, context.setIndex, true), context.forceClass, activeOnly);
}

CTroop* GetEventTroop(u32 index) {
  CTroop* troop = g_pTroopTable ? g_pTroopTable->Get(index) : nullptr;
  if (!troop || !(troop->flags & eTF_IN_USE) || (troop->flags & eTF_LOST)) return nullptr;
  return troop;
}
