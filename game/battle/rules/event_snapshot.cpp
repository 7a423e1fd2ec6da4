/*
 * Copies the running state of an event system into a fixed-layout byte block and back. Each
 * capture step has a restore step that reads the same offsets, and pointers are never stored:
 * queue entries become small images holding indexes, from which RebuildEntry finds the event or
 * takes a new message slot. Event states and condition results are stored by position alone, so a
 * restore needs the same event sets loaded in the same order. The part writers at the end call the
 * capture, while RestoreEventSnapshot chooses the source block and runs the restore.
 */
#include "game/battle/rules/event_snapshot.h"

#include <cstring>

#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_objective_actions.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"

// These asserts tie the block offsets to the struct sizes, so a struct that grows stops the build
// instead of shifting saved data.
static_assert(kSnapNotices + kNoticeHistorySize * sizeof(SBattleNotice) == kSnapRunning);
// 128 images of 36 bytes from 29940 end at 34548, and 4 more bytes lead to the HUD state at 34552.
static_assert(kSnapQueue + kSnapQueueImages * kSnapImageSize + 4 == kSnapHudState);
static_assert(kSnapHudState + sizeof(SBattleEventHudData) == kSnapPins);
static_assert(kSnapPins + sizeof(SScenarioPinData) == kSnapBriefing);
static_assert(kSnapGoals + kEventGoalSlots * sizeof(SEventGoalSlot) == kSnapMapRefs);
static_assert(kSnapMapRefs + sizeof(SMapRefBlock) + 2 == kSnapRunningStep);
static_assert(kSnapResults + kEventConditionCacheSize == kSnapObjectives);

namespace {

constexpr u8 kSuspendNoticeReset = 0x04;  // the suspend record's flag bit 2

// Put and Get go through memcpy because a byte address in the block need not be aligned for T.
template <class T>
void Put(u8* at, T v) {
  std::memcpy(at, &v, sizeof(T));
}
template <class T>
T Get(const u8* at) {
  T v;
  std::memcpy(&v, at, sizeof(T));
  return v;
}

// The handler pointer tells the two kinds of entry apart: the system's message manager means a
// message, anything else is treated as a battle event.
bool IsMessageEntry(IEventSystem& system, const SEventQueueEntry& e) {
  return e.handler && e.handler == system.GetMessageManager();
}

// ---- entry images

void WriteImage(u8* image, IEventSystem& system, const SEventQueueEntry& e) {
  // Image layout: byte 0 in use, 1 message, 2 force class, 3 kind, 4-5 class id or event index,
  // 6-7 set index, 8-31 the six message words, 32-35 start time. An entry without handler or
  // argument stays all zero and so reads back as empty.
  std::memset(image, 0, kSnapImageSize);
  if (!e.handler || !e.argument) return;
  image[0] = 1;
  image[3] = static_cast<u8>(e.kind);
  Put<f32>(image + 32, e.startTime);
  if (IsMessageEntry(system, e)) {
    const auto* slot = static_cast<const SBattleMessageSlot*>(e.argument);
    image[1] = 1;
    image[2] = 2;
    Put<u16>(image + 4, static_cast<u16>(slot->classId));
    const u32 words[6] = {slot->a, slot->b, slot->c, slot->d, slot->e, slot->f};
    std::memcpy(image + 8, words, sizeof words);
    return;
  }
  // Valid only because messages returned above; every other handler in the queue has to be a
  // CBattleEvent.
  const auto* event = static_cast<const CBattleEvent*>(e.handler);
  image[2] = static_cast<u8>(event->fire.forceClass);
  Put<u16>(image + 4, static_cast<u16>(event->index));
  Put<u16>(image + 6, static_cast<u16>(event->fire.setIndex));
}

// The entry an image stands for; false when it is empty or cannot be rebuilt.
bool RebuildEntry(const u8* image, IEventSystem& system, SEventQueueEntry* out) {
  if (image[0] == 0) return false;
  const u8 kind = image[3];
  const f32 startTime = Get<f32>(image + 32);
  const u32 id = Get<u16>(image + 4);
  if (image[1] != 0) {
    CBattleMessageManager* messages = system.GetMessageManager();
    // Class ids past the message classes are dropped.
    if (!messages || id >= kBattleMessageClassCount) return false;
    // From here the entry holds a pool slot, so whoever gets it must queue it or release it.
    SBattleMessageSlot* slot = messages->TakeFreeSlot();
    if (!slot) return false;
    u32 words[6];
    std::memcpy(words, image + 8, sizeof words);
    slot->classId = id;
    slot->level = kind;
    slot->a = words[0];
    slot->b = words[1];
    slot->c = words[2];
    slot->d = words[3];
    slot->e = words[4];
    slot->f = words[5];
    *out = {kind, messages, slot, startTime, nullptr};
    return true;
  }
  const u32 setIndex = Get<u16>(image + 6);
  CBattleEventSet* set = system.GetEventSet(setIndex);
  // The indexes come from the block, so a set or event that is not loaded ends the rebuild here.
  CBattleEvent* event = set ? set->GetEvent(id) : nullptr;
  if (!event) return false;
  // The argument of an event entry points at the context inside the event itself, so it must be
  // filled before the entry is used. The kind comes from the loaded event; the image's kind byte
  // serves messages only.
  event->context = {set, system.GetActionRunner(), system.GetConditionCache()};
  event->fire = {id, image[2], setIndex >= 2 ? 0u : setIndex, 0};
  *out = {event->kind, event, &event->context, startTime, nullptr};
  return true;
}

// ---- capture steps

void CaptureOutcome(u8* b, IEventSystem& s) {
  b[kSnapOutcome] = static_cast<u8>(s.GetOutcome());
  b[kSnapPendingOutcome] = static_cast<u8>(s.GetPendingOutcome());
  b[kSnapOutcomeChange] = static_cast<u8>(s.IsOutcomeChangePending());
}

// Packs the states of all sets back to back, one byte each. If set 0 has 10 states, the first
// state of set 1 lands at byte 10. States past 2048 are not stored.
void CaptureEventStates(u8* b, IEventSystem& s) {
  std::memset(b + kSnapStates, 0, kSnapStatesSize);
  u32 at = 0;
  for (u32 i = 0; i < s.GetEventSetCount(); ++i) {
    const CBattleEventSet* set = s.GetEventSet(i);
    if (!set) continue;
    for (u32 state : set->states) {
      if (at >= kSnapStatesSize) return;
      b[kSnapStates + at++] = static_cast<u8>(state);
    }
  }
}

// Walks every condition record's cache slot of every set, in block order.
template <class Fn>
void ForEachConditionSlot(IEventSystem& s, Fn fn) {
  // Capture and restore share this walk, which is what makes position n mean the same condition in
  // both.
  CEventConditionCache* cache = s.GetConditionCache();
  if (!cache) return;
  u32 at = 0;
  for (u32 i = 0; i < s.GetEventSetCount(); ++i) {
    CBattleEventSet* set = s.GetEventSet(i);
    if (!set) continue;
    // Set before SlotOf is asked about this set's events. It is not put back, so even a capture
    // leaves currentSet on the last set visited.
    cache->currentSet = i;
    for (const CBattleEvent& e : set->events)
      for (u32 k = 0; k < e.conditions.size(); ++k) {
        if (at >= kEventConditionCacheSize) return;
        // The position advances for a record without a slot too, so the bytes after it keep their
        // places.
        fn(at++, cache->SlotOf(e, k), *cache);
      }
  }
}

void CaptureConditionResults(u8* b, IEventSystem& s) {
  std::memset(b + kSnapResults, 0, kEventConditionCacheSize);
  ForEachConditionSlot(s, [b](u32 at, u32 slot, CEventConditionCache& cache) {
    if (slot != kEventNone) b[kSnapResults + at] = cache.results[slot];
  });
}

// The step lives in different places: the message manager has its own, while an event's progress
// is the action runner's queuedCursor. With nothing running it is 0.
void CaptureRunningStep(u8* b, IEventSystem& s) {
  const SEventQueueEntry* r = s.GetRunningEntry();
  u32 step = 0;
  if (r && r->handler && r->argument) {
    if (IsMessageEntry(s, *r)) step = r->handler->GetStep();
    else if (s.GetActionRunner()) step = s.GetActionRunner()->queuedCursor;
  }
  b[kSnapRunningStep] = static_cast<u8>(step);
}

void CaptureQueue(u8* b, IEventSystem& s) {
  const SEventQueueEntry* r = s.GetRunningEntry();
  // With no running entry an empty one is written, so the restore finds byte 0 clear.
  WriteImage(b + kSnapRunning, s, r ? *r : SEventQueueEntry{});
  std::memset(b + kSnapQueue, 0, kSnapQueueImages * kSnapImageSize);
  const CEventQueue* queue = s.GetQueue();
  if (!queue) return;
  // Image n stands for queue position n, and an unused position stays a zero image. Entries past
  // the first 128 are left out.
  for (u32 n = 0; n < kSnapQueueImages && n < queue->Capacity(); ++n) {
    SEventQueueEntry e;
    if (queue->GetEntry(n, &e)) WriteImage(b + kSnapQueue + n * kSnapImageSize, s, e);
  }
}

void CaptureAlerts(u8* b, IEventSystem&) {
  std::memset(b + kSnapHudState, 0, sizeof(SBattleEventHudData));
  if (g_pBattleEventHudState) std::memcpy(b + kSnapHudState, &g_pBattleEventHudState->Data(), sizeof(SBattleEventHudData));
}

// Pins are taken from the scenario event system, whichever system is being captured; without one
// the part is zero.
void CapturePins(u8* b, IEventSystem&) {
  std::memset(b + kSnapPins, 0, sizeof(SScenarioPinData));
  if (CScenarioEventSystem* scenario = GetScenarioEventSystem())
    std::memcpy(b + kSnapPins, &scenario->Pins().Data(), sizeof(SScenarioPinData));
}

// The objective table and the briefing, when the system has them (the
// scenario event system has neither: their parts stay zero).
static_assert(kSnapObjectivesSize == kObjectiveImageSize && kSnapBriefingSize == kBriefingImageSize);
void CaptureObjectives(u8* b, IEventSystem& system) {
  std::memset(b + kSnapObjectives, 0, kSnapObjectivesSize);
  if (const CObjectiveTable* table = system.GetObjectiveTable())
    WriteObjectiveImage(table, *reinterpret_cast<u8(*)[kObjectiveImageSize]>(b + kSnapObjectives));
}
void CaptureBriefing(u8* b, IEventSystem& system) {
  std::memset(b + kSnapBriefing, 0, kSnapBriefingSize);
  if (const SBriefingRecord* briefing = system.GetBriefing())
    WriteBriefingImage(briefing, *reinterpret_cast<u8(*)[kBriefingImageSize]>(b + kSnapBriefing));
}
void RestoreObjectives(const u8* b, IEventSystem& system) {
  CObjectiveTable* table = system.GetObjectiveTable();
  if (!table) return;
  ReadObjectiveImage(table, *reinterpret_cast<const u8(*)[kObjectiveImageSize]>(b + kSnapObjectives));
  // Runs after the image is read, and only when the system has a table.
  LoadObjectiveTexts(0);
}
void RestoreBriefing(const u8* b, IEventSystem& system) {
  if (SBriefingRecord* briefing = system.GetBriefing())
    ReadBriefingImage(briefing, *reinterpret_cast<const u8(*)[kBriefingImageSize]>(b + kSnapBriefing));
}

void CaptureNotices(u8* b, IEventSystem&) {
  std::memset(b + kSnapNotices, 0, kNoticeHistorySize * sizeof(SBattleNotice));
  for (u32 i = 0; i < kNoticeHistorySize; ++i) {
    const SBattleNotice* n = GetNoticeHistoryRecord(i);
    if (!n) return;
    std::memcpy(b + kSnapNotices + i * sizeof(SBattleNotice), n, sizeof(SBattleNotice));
  }
  b[kSnapNoticeIndex] = static_cast<u8>(GetNoticeHistoryWriteIndex());
}

void CaptureGoalsAndTexts(u8* b, IEventSystem& s) {
  // One memset covers goals and map references, which the assert above keeps adjacent. In game
  // mode 0 both parts stay zero.
  std::memset(b + kSnapGoals, 0, kEventGoalSlots * sizeof(SEventGoalSlot) + sizeof(SMapRefBlock));
  if (g_BattleGlobals.gameMode == 0) return;
  for (u32 i = 0; i < kEventGoalSlots; ++i) {
    SEventGoalSlot slot;
    s.CopyGoalSlot(&slot, i);
    std::memcpy(b + kSnapGoals + i * sizeof(SEventGoalSlot), &slot, sizeof slot);
  }
  if (g_pBattleTextManager) std::memcpy(b + kSnapMapRefs, &g_pBattleTextManager->PendingMapRefs(), sizeof(SMapRefBlock));
}

// ---- restore steps

void RestoreOutcome(const u8* b, IEventSystem& s) {
  // An outcome byte of kOutcomeNone or above is not applied, so the system keeps the outcome it
  // already has.
  if (b[kSnapOutcome] < kOutcomeNone) s.SetOutcome(b[kSnapOutcome], 1);
  if (b[kSnapPendingOutcome] < kOutcomeNone) s.SetPendingOutcome(b[kSnapPendingOutcome]);
  s.SetOutcomeChangePending(b[kSnapOutcomeChange]);
}

void RestoreEventStates(const u8* b, IEventSystem& s) {
  u32 at = 0;
  for (u32 i = 0; i < s.GetEventSetCount(); ++i) {
    CBattleEventSet* set = s.GetEventSet(i);
    if (!set) continue;
    // States beyond the 2048 stored bytes are reset to 0 instead of reading into the condition
    // results that follow.
    for (u32& state : set->states) state = at < kSnapStatesSize ? b[kSnapStates + at++] : 0;
  }
}

void RestoreConditionResults(const u8* b, IEventSystem& s) {
  ForEachConditionSlot(s, [b](u32 at, u32 slot, CEventConditionCache& cache) {
    if (slot != kEventNone) cache.results[slot] = b[kSnapResults + at];
  });
}

void RestoreRunningStep(const u8* b, IEventSystem& s) {
  const u8* image = b + kSnapRunning;
  if (image[0] == 0) return;
  // Byte 1 of the running image says whose step was saved, mirroring CaptureRunningStep.
  if (image[1] != 0) {
    if (CBattleMessageManager* m = s.GetMessageManager()) m->SetStep(b[kSnapRunningStep]);
  } else if (CEventActionRunner* runner = s.GetActionRunner()) {
    runner->queuedCursor = b[kSnapRunningStep];
  }
}

void RestoreQueue(const u8* b, IEventSystem& s) {
  SEventQueueEntry e;
  // The running entry is rebuilt before the queued ones, so a running message gets its slot first
  // if the pool is short.
  if (RebuildEntry(b + kSnapRunning, s, &e)) s.SetRunningEntry(&e);
  CEventQueue* queue = s.GetQueue();
  for (u32 n = 0; n < kSnapQueueImages; ++n) {
    // Nothing empties the queue beforehand; rebuilt entries are added to whatever it holds. An
    // entry that cannot be pushed goes back to its handler, or a message slot would stay taken.
    if (!RebuildEntry(b + kSnapQueue + n * kSnapImageSize, s, &e)) continue;
    // A full pool, or a level the queue does not have, drops the entry.
    if (!queue || !queue->Push(e.kind, e.handler, e.argument, e.startTime)) e.handler->Release(e.argument);
  }
}

// The long officer alerts of side 1 were raised for a moment already gone:
// they are freed so that the resumed battle raises them again.
void RestoreAlerts(const u8* b, IEventSystem&) {
  if (!g_pBattleEventHudState) return;
  std::memcpy(&g_pBattleEventHudState->Data(), b + kSnapHudState, sizeof(SBattleEventHudData));
  // Has to follow the copy, which would otherwise bring the expired alerts back.
  g_pBattleEventHudState->ExpireSide1OfficerAlerts();
}

void RestorePins(const u8* b, IEventSystem&) {
  if (CScenarioEventSystem* scenario = GetScenarioEventSystem())
    std::memcpy(&scenario->Pins().Data(), b + kSnapPins, sizeof(SScenarioPinData));
}

void RestoreNotices(const u8* b, IEventSystem&) {
  // Record 0 serves as the test for whether there is a notice history to restore into.
  if (!GetNoticeHistoryRecord(0)) return;
  // Works on a local copy because the block is const and the texts are changed before they are
  // handed over.
  SBattleNotice records[kNoticeHistorySize];
  std::memcpy(records, b + kSnapNotices, sizeof records);
  // Save data: every text ends inside its field.
  for (SBattleNotice& n : records) n.text[sizeof n.text - 1] = 0;
  (void)RestoreNoticeHistory(records, b[kSnapNoticeIndex]);
}

void RestoreGoalsAndTexts(const u8* b, IEventSystem& s) {
  if (g_BattleGlobals.gameMode == 0) return;
  for (u32 i = 0; i < kEventGoalSlots; ++i)
    if (SEventGoalSlot* slot = s.GetGoalSlot(i)) std::memcpy(slot, b + kSnapGoals + i * sizeof(SEventGoalSlot), sizeof *slot);
  if (!g_pBattleTextManager) return;
  SMapRefBlock& refs = g_pBattleTextManager->PendingMapRefs();
  std::memcpy(&refs, b + kSnapMapRefs, sizeof refs);
  // The count comes from the block, so it is capped at kMapRefMax before the manager uses it.
  if (refs.count > kMapRefMax) refs.count = kMapRefMax;
}

// Returning `out` unchanged means an empty part, and null means failure. A missing system is
// checked before the space, so an empty part succeeds even when no room is left.
u8* WritePart(IEventSystem* system, u8* out, u8* end) {
  if (!out || end < out) return nullptr;
  if (!system || system->GetEventSetCount() == 0) return out;
  // The cast relies on the earlier end < out test, since a negative distance would turn into a
  // huge one. Exactly 38,216 bytes left is enough, 38,215 is not.
  if (static_cast<u64>(end - out) < kEventSnapshotSize) return nullptr;
  return CaptureEventSnapshot(out, *system);
}

}  // namespace

u8* CaptureEventSnapshot(u8* block, IEventSystem& system) {
  if (!block) return nullptr;
  CaptureOutcome(block, system);
  CaptureEventStates(block, system);
  CaptureConditionResults(block, system);
  CaptureRunningStep(block, system);
  CaptureQueue(block, system);
  CaptureAlerts(block, system);
  CapturePins(block, system);
  CaptureObjectives(block, system);
  CaptureBriefing(block, system);
  CaptureNotices(block, system);
  CaptureGoalsAndTexts(block, system);
  return block + kEventSnapshotSize;
}

// Expects the event sets, action runner and condition cache to be in place already, since the
// steps look events up and fill them.
void RestoreEventSnapshotFrom(const u8* block, IEventSystem& system) {
  if (!block) return;
  RestoreOutcome(block, system);
  RestoreEventStates(block, system);
  RestoreConditionResults(block, system);
  RestoreRunningStep(block, system);
  RestoreQueue(block, system);
  RestoreAlerts(block, system);
  RestorePins(block, system);
  RestoreObjectives(block, system);
  RestoreBriefing(block, system);
  RestoreNotices(block, system);
  RestoreGoalsAndTexts(block, system);
}

void RestoreEventSnapshot(IEventSystem* system) {
  if (!system) return;
  const bool story = g_BattleGlobals.gameMode == 0;
  CSequenceSnapshot* snapshot = story ? GetCurrentSequenceSnapshot() : nullptr;
  u32 available = 0;
  // Both sources keep the event block as part 0. A missing snapshot leaves `part` null and the
  // battle goes on with its fresh state.
  const u8* part = story ? (snapshot ? GetSnapshotPart(*snapshot, 0, &available) : nullptr) : GetSuspendPart(0, &available);
  if (!part || available < kEventSnapshotSize) return;
  RestoreEventSnapshotFrom(part, *system);
  // Comes after the restore so that it works on the restored event state.
  UpdateStrongPoints(true);
  if (story) {
    if (snapshot->m_byte9) g_ProgressData.ClearLog();
  } else if (g_BattleSuspendData.m_flags & kSuspendNoticeReset) {
    // Must follow the restore, which has just filled the history from the block.
    ResetNoticeHistory();
  }
}

// The two writers differ only in the system they ask for; the block layout is the same.
u8* WriteScenarioEventPart(u8* out, u8* end) { return WritePart(GetScenarioEventSystem(), out, end); }
u8* WriteBattleEventPart(u8* out, u8* end) { return WritePart(GetBattleEventSystem(), out, end); }
