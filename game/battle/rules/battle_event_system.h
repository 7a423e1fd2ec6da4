#pragma once
// The battle event system of game modes 1-3: the event sets read from the
// battle's event files, the per-frame test of their conditions, the firing
// of events and the ranked queue that runs their actions and the battle
// messages one step at a time; the battle outcome; the goal slots; the
// notice history. It makes the text manager, the message manager and the
// event HUD state, and is the message manager's queue.
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/memory.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/rules_services.h"
#include "platform/types.h"

constexpr u32 kEventNone = 0xFFFFFFFFu;
constexpr u32 kEventKindVictory = 6;
constexpr u32 kEventKindDefeat = 8;
constexpr u32 kEventKindKept = 9;  // never dropped either
constexpr u32 kOutcomeVictory = 0;
constexpr u32 kOutcomeDefeat = 1;
constexpr u32 kOutcomeNone = 2;
constexpr u32 kEventConditionNodeAny = 254;
constexpr u32 kEventConditionNodeAll = 255;
constexpr u32 kEventActionSkip = 255;
constexpr u32 kEventActionEndOnDefeat = 100;
constexpr u32 kEventActionObjective = 38;
constexpr u32 kEventMaxSets = 3;
constexpr u32 kEventConditionCacheSize = 2304;
constexpr u32 kEventGoalSlots = 5;
constexpr u32 kEventLineFileId = 17894;
constexpr u32 kNoticeHistorySize = 50;
constexpr u32 kEventAreaRows = 32;

// Event flags (the entry's flag byte).
enum EEventFlag : u32 {
  eEF_START_UP = 1u << 0,   // tested by the start passes only; runs at once
  eEF_IMMEDIATE = 1u << 1,  // runs at once when it fires
  eEF_GATE = 1u << 2,       // conditions only; its subordinates need them
  eEF_DISABLED = 1u << 3,
};

// Event state word bits.
enum EEventState : u32 {
  eES_QUEUED = 1u << 0,
  eES_STARTED = 1u << 1,
  eES_FINISHED = 1u << 2,
  eES_FORCED = 1u << 3,
  eES_LEADER_WATCH = 1u << 4,  // kept by the preparatory pass
};

struct SEventCondition {
  u32 id = 0;
  u16 p[8] = {};
};

struct SEventAction {
  u32 id = 0;
  u16 p[10] = {};
};

// Game mode 0 data numbers its conditions and actions from 0.
u32 AdjustConditionId(u32 id);
u32 AdjustActionId(u32 id);

class CBattleEvent;
class CBattleTextManager;
class CBattleEventSet;
class CObjectiveTable;
struct SBriefingRecord;
class CEventConditionCache;

// Steps an event's actions: one cursor for immediate events, one for queued.
class CEventActionRunner {
 public:
  using PerformFn = void (*)(const SEventAction& action, const CBattleEvent& event, u32 forceClass, u32 setIndex,
                             bool preparatory);
  u32 immediateCursor = 0;
  u32 queuedCursor = 0;
  // Runs one action (ids after the game-mode adjustment, 255 never reaches
  // it); the event system sets `PerformEventAction`; null: no effect.
  PerformFn perform = nullptr;
  void Reset() { immediateCursor = queuedCursor = 0; }
};

struct SEventRunContext {
  CBattleEventSet* set = nullptr;
  CEventActionRunner* runner = nullptr;
  CEventConditionCache* cache = nullptr;
};

struct SEventFireRecord {
  u32 index = kEventNone;
  u32 forceClass = 4;  // 0-3 one force, 4 all
  u32 setIndex = 0;
  u32 preparatory = 0;
};

class CBattleEvent final : public CEventQueueHandler {
 public:
  bool RunStep(void* argument) override;
  u32 IsValid(void* argument) override;
  void Release(void* argument) override;
  u32 GetId(void*) override { return index; }
  u32 GetStep() override;

  u32& State();
  bool HoldsAction(u32 adjustedId) const;

  u32 index = 0;
  u32 kind = 0;
  u32 flags = 0;
  u32 next = kEventNone;
  u32 skip = 0;
  std::vector<SEventCondition> conditions;
  std::vector<SEventAction> actions;
  u32 conditionBase = 0;
  SEventRunContext context;
  SEventFireRecord fire;
  u32 objectiveId = kEventNone;
  u32 objectiveMode3 = 0;
  u32 objectiveArg = 0;
  u32 objectiveNotice = 0;
};

// The layout tables of an event file in the form of game modes 1-3.
struct SEventLayout {
  std::vector<std::array<i32, 12>> a;  // officer placements
  std::vector<std::array<i32, 14>> b;  // areas; b7, b8 the first cell
  std::vector<std::array<i32, 10>> c;
  std::vector<std::array<u8, 8>> d;
  std::vector<std::array<u8, 8>> e;
  std::vector<std::array<u8, 20>> f;
  u32 areaBits[kEventAreaRows][32] = {};  // 32 x 32 cells a row
};

// The layout tables in the form of game mode 0, records as read.
struct SEventLayoutMode0 {
  std::vector<std::array<u8, 24>> a0;
  std::vector<std::array<u8, 8>> b0;
  std::vector<std::array<u8, 8>> c0;
};

struct SEventFire {
  u32 kind, index, forceClass;
  void* owner;
  u32 setIndex;
};
using EventFireCallback = void (*)(const SEventFire& fire);

class CBattleEventSet {
 public:
  // Builds the set from an event file read in game mode `gameMode`; null for
  // a file whose tables leave it or break their limits.
  [[nodiscard]] static std::unique_ptr<CBattleEventSet> Build(std::span<const u8> file, u32 gameMode);

  u32 EventCount() const { return static_cast<u32>(events.size()); }
  CBattleEvent* GetEvent(u32 index) { return index < events.size() ? &events[index] : nullptr; }
  u32 GetState(u32 index) const { return index < states.size() ? states[index] : 0; }

  u32 setIndex = 0;
  u32 conditionTotal = 0;
  // The file's first words as they stand (its 16-word header and what
  // follows), for readers of a raw word; `headWords` of them were there.
  static constexpr u32 kHeadWords = 32;
  std::array<u32, kHeadWords> head{};
  u32 headWords = 0;
  std::vector<CBattleEvent> events;
  std::vector<u32> states;
  std::unique_ptr<SEventLayout> layout;
  std::unique_ptr<SEventLayoutMode0> layoutMode0;
  EventFireCallback fireCallback = nullptr;
  void* owner = nullptr;
  u32 preparatory = 0;
};

// Layout accessors: null past a table's count or without the table.
const std::array<i32, 12>* GetLayoutRecordA(const SEventLayout* layout, u32 index);
const std::array<i32, 14>* GetLayoutRecordB(const SEventLayout* layout, u32 index);
const std::array<i32, 10>* GetLayoutRecordC(const SEventLayout* layout, u32 index);
const std::array<u8, 8>* GetLayoutRecordD(const SEventLayout* layout, u32 index);
const std::array<u8, 8>* GetLayoutRecordE(const SEventLayout* layout, u32 index);
const std::array<u8, 20>* GetLayoutRecordF(const SEventLayout* layout, u32 index);
const std::array<u8, 24>* GetLayoutRecordA0(const SEventLayoutMode0* layout, u32 index);
const std::array<u8, 8>* GetLayoutRecordB0(const SEventLayoutMode0* layout, u32 index);
const std::array<u8, 8>* GetLayoutRecordC0(const SEventLayoutMode0* layout, u32 index);
bool IsCellInArea(const SEventLayout* layout, u32 area, u32 x, u32 z);

// The two passes both event systems run over one set. `fire` fires event
// `index` with its force class (through the queue in the frame pass);
// `undecided` is told of an event whose conditions cannot be decided yet.
// The start pass fires the start-up events; a preparatory one keeps only the
// leader-watch states afterwards.
using EventPassFire = void (*)(void* system, CBattleEventSet& set, u32 index, u32 forceClass, bool useQueue);
void RunEventFramePass(CBattleEventSet& set, CEventConditionCache& cache, void* system, EventPassFire fire,
                       void (*undecided)(void* system));
void RunEventStartPass(CBattleEventSet& set, CEventConditionCache& cache, bool preparatory, void* system,
                       EventPassFire fire);

// One entry of the queue; also the running-entry block.
struct SEventQueueEntry {
  u32 kind = kEventNone;
  CEventQueueHandler* handler = nullptr;
  void* argument = nullptr;
  f32 startTime = 0.0f;
  SEventQueueEntry* next = nullptr;
};

// The ranked queue: levels 0 to levels-1, higher first, oldest first within
// a level, over a fixed pool.
class CEventQueue {
 public:
  [[nodiscard]] static CEventQueue* Create(orgl::IMemoryAllocator* allocator, u32 capacity, u32 levels);
  static void Destroy(orgl::IMemoryAllocator* allocator, CEventQueue* queue);

  // False when the pool is exhausted or the level is out of range.
  [[nodiscard]] bool Push(u32 kind, CEventQueueHandler* handler, void* argument, f32 startTime);
  bool PopTop(SEventQueueEntry* out);
  // With `messagesOnly` set only a head run by it is removed.
  bool PopLevel(SEventQueueEntry* out, u32 level, const CEventQueueHandler* messagesOnly);
  // Releases one pending entry of a lower level to make room for kind `kind`.
  bool DropOne(u32 kind, const CEventQueueHandler* messagesOnly);
  void DiscardAll();
  // The n-th entry counting level by level from level 0, head to tail.
  bool GetEntry(u32 n, SEventQueueEntry* out) const;
  u32 Top() const { return m_top; }
  u32 Capacity() const { return m_capacity; }
  u32 Levels() const { return m_levels; }

 private:
  CEventQueue() = default;
  void RecomputeTop();

  u32 m_capacity = 0;
  u32 m_levels = 0;
  u32 m_top = kEventNone;
  SEventQueueEntry* m_pool = nullptr;
  SEventQueueEntry** m_heads = nullptr;
  SEventQueueEntry** m_tails = nullptr;
  SEventQueueEntry* m_free = nullptr;
};

// Calls the running handler's Release and idles the block.
void ReleaseRunningEntry(SEventQueueEntry* block);

using SEventGoalSlot = SBattleGoalSlot;

// The online layer's senders; each is skipped when null.
struct SEventOnlineHooks {
  void (*onEventFired)(u32 index, u32 forceClass, u32 setIndex) = nullptr;
  void (*onEntryStart)() = nullptr;
  void (*onBattleEvent)(u32 kind, const SBattleMessagePost& payload) = nullptr;
  void (*onEntryStep)() = nullptr;
  void (*onEntryDropped)() = nullptr;
  void (*onOutcome)(u32 outcome, u32 outcome2, u32 notify) = nullptr;
};

// The operations both event systems offer.
class IEventSystem {
 public:
  virtual ~IEventSystem() = default;
  virtual u32 GetEventSetCount() const = 0;
  virtual CBattleEventSet* GetEventSet(u32 index) = 0;
  virtual CEventConditionCache* GetConditionCache() = 0;
  virtual u32 GetOutcome() const = 0;
  virtual u32 IsOutcomeChangePending() const = 0;
  virtual SEventQueueEntry* GetRunningEntry() = 0;
  virtual CEventActionRunner* GetActionRunner() = 0;
  virtual void SetOutcomeChangePending(u32 value) = 0;
  virtual void SetRunningEntry(const SEventQueueEntry* entry) = 0;
  virtual CEventQueue* GetQueue() = 0;
  virtual CObjectiveTable* GetObjectiveTable() = 0;
  virtual SBriefingRecord* GetBriefing() = 0;
  virtual CBattleMessageManager* GetMessageManager() = 0;
  virtual u32 GetPendingOutcome() const = 0;
  virtual SEventGoalSlot* GetGoalSlot(u32 index) = 0;
  virtual SEventGoalSlot* CopyGoalSlot(SEventGoalSlot* out, u32 index) = 0;
  virtual void SetOutcome(u32 outcome, u32 notify) = 0;
  virtual void SetPendingOutcome(u32 value) = 0;
};

struct SEventSystemParams {
  u32 capacity = 128;
  u32 levels = 10;
  u32 messageSlots = 64;
};

class CBattleEventSystem final : public IEventSystem, public IBattleEventQueue {
 public:
  // Makes the one system and stores the global pointer; false, with nothing
  // left behind, when a step of Init fails.
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second,
                                   orgl::IMemoryAllocator* files, const SEventSystemParams& params);
  static void Destroy();

  // ---- IEventSystem
  u32 GetEventSetCount() const override { return m_setCount; }
  CBattleEventSet* GetEventSet(u32 index) override;
  CEventConditionCache* GetConditionCache() override { return m_cache; }
  u32 GetOutcome() const override { return m_outcome; }
  // Events fired since the system was made (the start passes' included).
  u32 FiredCount() const { return m_firedCount; }
  u32 IsOutcomeChangePending() const override { return m_outcomeChangePending; }
  SEventQueueEntry* GetRunningEntry() override { return m_running; }
  CEventActionRunner* GetActionRunner() override { return &m_runner; }
  void SetOutcomeChangePending(u32 value) override { m_outcomeChangePending = value; }
  void SetRunningEntry(const SEventQueueEntry* entry) override;
  CEventQueue* GetQueue() override { return m_queue; }
  CObjectiveTable* GetObjectiveTable() override { return m_objectives; }
  SBriefingRecord* GetBriefing() override { return m_briefing; }
  CBattleMessageManager* GetMessageManager() override { return m_messages; }
  u32 GetPendingOutcome() const override { return m_pendingOutcome; }
  SEventGoalSlot* GetGoalSlot(u32 index) override { return index < kEventGoalSlots ? &m_goalSlots[index] : nullptr; }
  SEventGoalSlot* CopyGoalSlot(SEventGoalSlot* out, u32 index) override;
  void SetOutcome(u32 outcome, u32 notify) override;
  void SetPendingOutcome(u32 value) override { m_pendingOutcome = value; }

  // ---- IBattleEventQueue (the message manager's side)
  bool EvictOne(u32 level, bool ownerCheck) override;
  void Append(u32 level, CEventQueueHandler* handler, void* argument, f32 clock) override;
  bool IsCurrentStale() const override { return m_timedOut != 0; }
  bool HasWaitingAtOrAbove(u32 level) const override {
    return m_queue && m_queue->Top() != kEventNone && m_queue->Top() >= level;
  }

  // Makes the objective table and the briefing record, then builds one event
  // set per file and registers its texts; false when a file cannot be built
  // or the sets break the cache's limits. The files are in the form of the
  // battle's game mode, or of `gameMode` for data read outside a battle.
  [[nodiscard]] bool SetUp(std::span<const std::span<const u8>> files);
  [[nodiscard]] bool SetUp(std::span<const std::span<const u8>> files, u32 gameMode);
  void RunPreparatoryPass();
  void RunStartPass();
  void Update(f32 step);
  void ProcessQueue();
  bool IsHeld();
  void Reset();
  void Clear();

  bool IsPhaseActive() const { return m_outcome < kOutcomeNone; }
  bool TestHudStateBit() const;
  const SEventLayout* GetFirstEventData() const;
  // Word `word` of the first event set's file; false without the set or
  // past the words kept.
  [[nodiscard]] bool GetFirstEventWord(u32 word, u32* out) const;
  // A battle event for the message manager and the online hook.
  void Dispatch(u32 kind, const SBattleMessagePost& payload, bool force);
  // Fires event `index` of set `set` with force class `forceClass` (queued
  // unless it runs at once).
  void Fire(CBattleEventSet& set, u32 index, u32 forceClass, bool useQueue);
  void HandleOutcomeKind(u32 kind);

  u32 TimedOut() const { return m_timedOut; }
  u32 OutcomeEventDone() const { return m_outcomeEventDone; }
  u32 PlacementCount() const { return m_placementCount; }
  u32 FirstPlayerOfficer() const { return m_firstPlayerOfficer; }
  u32 PlayerOfficerSlots() const { return m_playerOfficerSlots; }
  SEventOnlineHooks& Hooks() { return m_hooks; }
  // The other member of an online battle: one entry of the event command
  // ring the host relayed (battle_event_online.h); false when it was
  // dropped. How many the battle has applied.
  [[nodiscard]] bool ApplyRelayedEntry(u32 kind, const u16 (&values)[8]);
  u32 RelayedApplied() const { return m_relayedApplied; }
  orgl::IMemoryAllocator* GetSecondAllocator() const { return m_second; }
  // The unit-arrival hook: the defeat message hands it an officer a player's
  // unit defeated and a kind 0-2; null until the battle load installs it.
  using UnitHook = u32 (*)(const COfficer* unit, u32 kind);
  void SetUnitHook(UnitHook hook) { m_unitHook = hook; }
  UnitHook GetUnitHook() const { return m_unitHook; }

  CBattleEventSystem(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second, orgl::IMemoryAllocator* files);
  ~CBattleEventSystem() override;

 private:
  bool Init(const SEventSystemParams& params);
  bool LoadCommonTexts();
  void FramePass(CBattleEventSet& set);
  void StartPass(CBattleEventSet& set, bool preparatory);
  u32 StepRunning();
  void SettleObjectiveOnFiring(CBattleEvent& event, u32 setIndex);
  void DestroyObjectives();
  static void OnFire(const SEventFire& fire);
  static void OnMessagePosted(u32 classId, u32 level, void* context);

  orgl::IMemoryAllocator* m_main;
  orgl::IMemoryAllocator* m_second;
  orgl::IMemoryAllocator* m_files;
  CEventQueue* m_queue = nullptr;
  SEventQueueEntry* m_running = nullptr;
  CEventConditionCache* m_cache = nullptr;
  CEventActionRunner m_runner;
  CBattleMessageManager* m_messages = nullptr;
  CObjectiveTable* m_objectives = nullptr;
  SBriefingRecord* m_briefing = nullptr;
  u32 m_setCount = 0;
  u32 m_playerOfficerSlots = 2;
  u32 m_placementCount = 0;
  u32 m_firstPlayerOfficer = 0;
  std::vector<std::unique_ptr<CBattleEventSet>> m_sets;
  u32 m_outcome = kOutcomeNone;
  u32 m_firedCount = 0;  // events fired since the set-up
  u32 m_pendingOutcome = kOutcomeNone;
  u32 m_outcomeChangePending = 0;
  SEventOnlineHooks m_hooks;
  UnitHook m_unitHook = nullptr;
  // The replay of the host's relays: the ring's next entry, the entries
  // applied, and whether a replayed step runs (it posts no messages).
  u16 m_replayCursor = 0;
  u32 m_relayedApplied = 0;
  bool m_replaying = false;
  bool m_startPass = false;
  u32 m_timedOut = 0;
  u32 m_outcomeEventDone = 0;
  u32 m_commonTextLoads = 0;
  SEventGoalSlot m_goalSlots[kEventGoalSlots];
  u32 m_preparing = 0;
  CBattleTextManager* m_texts = nullptr;      // in g_pBattleTextManager while it exists
  CBattleEventHudState* m_hudState = nullptr;  // in g_pBattleEventHudState while it exists
  bool m_ownsMarkers = false;  // made the event marker list
};

// The system of the running battle of game modes 1-3; null otherwise.
CBattleEventSystem* GetBattleEventSystem();

// A battle event record {0, class, a-e} (unused words -1) posted at level `kind`.
void DispatchBattleEvent(CBattleEventSystem* system, u32 kind, const i32 record[7], bool force);

// The officer an event names: 0-143 one officer, 256/257 a force leader
// (force 0-3 that force's, 4 or more the first led by a player); null when
// not present, or, with `activeOnly`, out of play.
COfficer* GetOfficerRecord(u32 id, u32 force, bool activeOnly);

// n + 3326 for sound marks 0-9, else 0xFFFFFFFF.
u32 GetEventSoundId(u32 n);

// ---- notice history: a ring of the last 50 notices
[[nodiscard]] bool CreateNoticeHistory();
void DestroyNoticeHistory();
void ResetNoticeHistory();
void AppendNotice(const SBattleNotice& notice);
// Record `slot` of the ring and the write index; null without the history.
const SBattleNotice* GetNoticeHistoryRecord(u32 slot);
u32 GetNoticeHistoryWriteIndex();
// Puts back the 50 records and the write index (taken modulo 50); false
// without the history.
bool RestoreNoticeHistory(const SBattleNotice (&records)[kNoticeHistorySize], u32 writeIndex);
