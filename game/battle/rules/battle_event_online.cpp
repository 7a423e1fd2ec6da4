/*
 * Turns event system hooks into network sends on one side, and ring entries back into event system
 * calls on the other. The hook tables returned here only forward their arguments to the senders.
 * In the other direction ReplayRelayedEvents walks the ring up to its write index and passes each
 * entry to ApplyRelayedEntry, which checks it against the local sets, queue and running entry
 * before acting. Entries build on each other: a command or action queues work, a begin takes it
 * up, and an end or skip needs something running, so ring order has to be kept.
 */
#include "game/battle/rules/battle_event_online.h"

#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"

namespace {

constexpr u32 kForceClassAll = 4;

void OnEventFired(u32 index, u32 forceClass, u32 setIndex) {
  (void)SendEventCommand(static_cast<u16>(index), static_cast<u8>(forceClass), setIndex);
}
void OnEntryStart() { (void)SendEventBegin(); }
void OnBattleEvent(u32 kind, const SBattleMessagePost& payload) {
  NetEventActionRecord record{payload.classId,
                              {static_cast<i32>(payload.a), static_cast<i32>(payload.b), static_cast<i32>(payload.c),
                               static_cast<i32>(payload.d), static_cast<i32>(payload.e), static_cast<i32>(payload.f)}};
  (void)SendEventAction(static_cast<u16>(kind), record);
}
void OnEntryStep() { (void)SendEventEnd(); }
void OnEntryDropped() { (void)SendEventSkip(); }
void OnOutcome(u32 outcome, u32, u32) { (void)SendEventPhase(static_cast<i8>(outcome)); }

// A relayed value: 65535 stood for -1.
u32 Widen(u16 v) { return v == 0xFFFFu ? kEventNone : v; }

SBattleMessagePost RelayedPost(const NetEventCommand& e) {
  SBattleMessagePost post;
  post.classId = e.values[1];
  // values[0] is the level and values[1] the class, so the six message fields start at index 2.
  const u16* v = &e.values[2];
  if (post.classId == kNetEventActionPacked) {
    // The packed class carries one 32-bit value as two halves, high half first: 1 and 2 give
    // 65538. The halves are not widened, since 0xFFFF is an ordinary half here.
    post.a = static_cast<u32>(v[0]) << 16 | v[1];
    post.b = post.c = post.d = post.e = post.f = kEventNone;
  } else {
    post.a = Widen(v[0]);
    post.b = Widen(v[1]);
    post.c = Widen(v[2]);
    post.d = Widen(v[3]);
    post.e = Widen(v[4]);
    post.f = Widen(v[5]);
  }
  return post;
}

}  // namespace

SEventOnlineHooks MakeOnlineEventHooks() {
  SEventOnlineHooks h;
  h.onEventFired = &OnEventFired;
  h.onEntryStart = &OnEntryStart;
  h.onBattleEvent = &OnBattleEvent;
  h.onEntryStep = &OnEntryStep;
  h.onEntryDropped = &OnEntryDropped;
  h.onOutcome = &OnOutcome;
  return h;
}

SEventOnlineHooks MakeScenarioOnlineEventHooks() {
  // The scenario events post no battle messages and decide no outcome.
  SEventOnlineHooks h = MakeOnlineEventHooks();
  h.onBattleEvent = nullptr;
  h.onOutcome = nullptr;
  return h;
}

bool IsStartUpEvent(u32 set, u32 event) {
  IEventSystem* system = GetBattleEventSystem();
  // The scenario system is asked only when there is no battle event system.
  if (!system) system = GetScenarioEventSystem();
  CBattleEventSet* s = system ? system->GetEventSet(set) : nullptr;
  const CBattleEvent* e = s ? s->GetEvent(event) : nullptr;
  return e && (e->flags & eEF_START_UP) != 0;
}

u32 ReplayRelayedEvents(CBattleEventSystem* system, u16* cursor) {
  if (!system || !cursor) return 0;
  const NetSharedState& net = g_NetSharedState;
  u32 applied = 0;
  // A cursor from elsewhere is taken back into the ring.
  if (*cursor >= kNetEventRingSize) *cursor = net.eventRingIndex;
  while (*cursor != net.eventRingIndex) {
    // The cursor moves on before the entry is applied, so a refused entry is passed over and not
    // tried again. From the last slot it wraps to 0.
    const NetEventCommand& e = net.eventRing[*cursor];
    *cursor = static_cast<u16>((*cursor + 1) % kNetEventRingSize);
    if (system->ApplyRelayedEntry(e.kind, e.values)) ++applied;
  }
  return applied;
}

bool CBattleEventSystem::ApplyRelayedEntry(u32 kind, const u16 (&v)[8]) {
  switch (kind) {
    case kNetEventRingCommand: {
      CBattleEventSet* set = GetEventSet(v[2]);
      // The values are unsigned, so upper bounds are enough. Force class 4 still passes, 5 does
      // not.
      if (!set || v[0] >= set->EventCount() || v[1] > kForceClassAll) return false;
      set->setIndex = v[2];
      if (m_cache) m_cache->currentSet = v[2];
      // Raised just around the call, so that only work done for a relayed entry counts as replay.
      m_replaying = true;
      Fire(*set, v[0], v[1], true);
      m_replaying = false;
      return true;
    }
    case kNetEventRingBegin: {
      if (!m_queue || !m_running) return false;
      // An idle m_running is not null but has kind kEventNone. The release comes before the pop,
      // so the old entry is gone even when the queue turns out to be empty.
      if (m_running->kind != kEventNone) ReleaseRunningEntry(m_running);
      SEventQueueEntry e;
      if (!m_queue->PopTop(&e) || !e.handler) return false;
      SetRunningEntry(&e);
      return true;
    }
    case kNetEventRingAction: {
      // Packs the values into a command again so that RelayedPost can decode them.
      const NetEventCommand relayed{kind, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}};
      const SBattleMessagePost post = RelayedPost(relayed);
      // The level and class come from the ring, so both are checked before Post receives them.
      if (!m_messages || !m_queue || v[0] >= m_queue->Levels() || !GetBattleMessageClass(post.classId)) return false;
      (void)m_messages->Post(*this, v[0], post);
      return true;
    }
    case kNetEventRingEnd:
      if (!m_running || m_running->kind == kEventNone) return false;
      m_replaying = true;
      (void)StepRunning();
      m_replaying = false;
      return true;
    case kNetEventRingSkip:
      if (!m_running || m_running->kind == kEventNone) return false;
      ReleaseRunningEntry(m_running);
      return true;
    default:
      return false;
  }
}
