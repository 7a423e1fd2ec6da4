#pragma once
// The event system of the story battles (game mode 0): the same event sets,
// queue, condition cache, actions and messages as the battle event system,
// over two event files, without an outcome phase, objectives, briefing, goal
// slots or notices. In their place it keeps the scenario texts of its two
// files, up to 32 map pins with timers and a timed black-out of the screen,
// and it places the officers in the story's progress entries.
#include <memory>
#include <span>
#include <vector>

#include "engine/core/memory.h"
#include "game/battle/rules/battle_event_system.h"
#include "platform/types.h"

constexpr u32 kScenarioEventSets = 2;
constexpr u32 kScenarioPinCount = 32;
constexpr u32 kScenarioPinListSize = 784;  // pins, flag word, black-out fade, 4 spare bytes
constexpr f32 kScenarioPinTime = 5.0f;
constexpr f32 kScenarioBlackoutHold = 2.0f;
constexpr u32 kScenarioPinIcon = 106;
constexpr u32 kScenarioVoiceNone = 0xFFFFFFFFu;
constexpr u32 kScenarioLineBlock = 3;         // the only block a person line is served from
constexpr u32 kScenarioPersonGroupCap = 111;  // person groups above read as this one
constexpr u32 kScenarioFadeAtRest = 3;        // the screen fade's state once a fade finished
constexpr u32 kScenarioFadeNone = 0xFFFFFFFFu;  // no field menu, so no fade

// ---- scenario texts

// Blocks A-D of each event file and the four blocks of the battle line file.
class CScenarioTextData {
 public:
  struct SBlock {
    std::vector<u8> bytes;  // empty: the block is missing
  };

  // Copies the four blocks named by the file header (pairs at 20, 28, 36,
  // 44); a block whose pair leaves the file, or whose size is 0, stays empty.
  void SetUpSet(u32 set, std::span<const u8> file);
  // The line file's four blocks (pairs from byte 4); a malformed file leaves
  // them empty.
  void SetUpCommon(std::span<const u8> file);
  void ReleaseSets();
  void ReleaseCommon();

  // Text n of block A or C, record n of block B (16 bytes) or D (4 bytes);
  // null past the block's count, for a missing block or an entry whose text
  // is not inside the copy.
  const char* GetSceneTextA(u32 n, u32 set) const;
  const u8* GetSceneRecordB(u32 n, u32 set) const;
  const char* GetSceneTextC(u32 n, u32 set) const;
  const u8* GetSceneRecordD(u32 n, u32 set) const;
  u32 CountA(u32 set) const { return set < kScenarioEventSets ? m_countA[set] : 0; }
  u32 CountC(u32 set) const { return set < kScenarioEventSets ? m_countC[set] : 0; }
  std::span<const u8> CommonBlock(u32 k) const;

 private:
  SBlock m_sets[kScenarioEventSets][4];
  u32 m_countA[kScenarioEventSets] = {};
  u32 m_countC[kScenarioEventSets] = {};
  SBlock m_common[4];
};

// A request for a person group's voice line.
struct SPersonLineRequest {
  u32 block = kScenarioLineBlock;
  u32 line = 0;
  u32 officer = kScenarioVoiceNone;  // or none: `personRow` names the person
  u32 personRow = 0;
  u32 voice = kScenarioVoiceNone;  // out
  char* buffer = nullptr;          // out
  u32 bufferSize = 0;
};

// Copies line `line` of the person's group from block 3 of the line file;
// false for another block, a missing block, a group or line past its count,
// an officer of 144 or more, or an empty text.
[[nodiscard]] bool FetchPersonKindLine(const CScenarioTextData& texts, SPersonLineRequest& request);

// ---- map pins

struct SScenarioPin {
  u32 active = 0;
  f32 time = 0.0f;
  u32 kind = 0;  // 0 officer, 1 position
  u32 persistent = 0;
  u32 target[2] = {};  // the officer; or the cell (x, z)
};
static_assert(sizeof(SScenarioPin) == 24);

enum EScenarioPinKind : u32 { eSPK_OFFICER = 0, eSPK_POSITION = 1 };

// The stored part of the pin list (copied whole into the event snapshot).
struct SScenarioPinData {
  SScenarioPin pins[kScenarioPinCount];
  u64 flags = 0;  // bits 0 and 1, set and cleared by event actions
  f32 blackoutFade = 0.0f;
  u32 spare = 0;
};
static_assert(sizeof(SScenarioPinData) == kScenarioPinListSize);

class CScenarioPinList {
 public:
  void AddOfficerPin(u32 officer, bool persistent) { Add(eSPK_OFFICER, officer, 0, persistent); }
  void AddPositionPin(f32 x, f32 z, bool persistent);
  void RemoveOfficerPin(u32 officer);
  void RemovePositionPin(f32 x, f32 z);
  bool HasPersistentPin() const;
  void ClearPins();
  // Marks the pins on the battle map and counts their time down; a
  // non-persistent pin running out clears every pin.
  void UpdatePins(f32 step);
  // Adds a pin of `kind` (0 or 1; others do nothing) or refreshes its time.
  void Add(u32 kind, u32 a, u32 b, bool persistent);

  SScenarioPinData& Data() { return m_data; }
  const SScenarioPinData& Data() const { return m_data; }
  f32 blackoutHold = 0.0f;
  u32 lastGreetingVoice = kScenarioVoiceNone;

 private:
  SScenarioPinData m_data{};
};

// ---- the system

class CScenarioEventSystem final : public IEventSystem, public IBattleEventQueue {
 public:
  [[nodiscard]] static bool Create(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second,
                                   orgl::IMemoryAllocator* files, const SEventSystemParams& params);
  static void Destroy();

  // ---- IEventSystem
  u32 GetEventSetCount() const override { return m_setCount; }
  CBattleEventSet* GetEventSet(u32 index) override;
  CEventConditionCache* GetConditionCache() override { return m_cache.get(); }
  u32 GetOutcome() const override { return m_outcome; }
  // Events fired since the system was made (the start passes' included).
  u32 FiredCount() const { return m_firedCount; }
  u32 IsOutcomeChangePending() const override { return m_outcomeChangePending; }
  SEventQueueEntry* GetRunningEntry() override { return &m_running; }
  CEventActionRunner* GetActionRunner() override { return &m_runner; }
  void SetOutcomeChangePending(u32 value) override { m_outcomeChangePending = value; }
  void SetRunningEntry(const SEventQueueEntry* entry) override;
  CEventQueue* GetQueue() override { return m_queue; }
  CObjectiveTable* GetObjectiveTable() override { return nullptr; }
  SBriefingRecord* GetBriefing() override { return nullptr; }
  CBattleMessageManager* GetMessageManager() override { return m_messages; }
  u32 GetPendingOutcome() const override { return 0; }
  SEventGoalSlot* GetGoalSlot(u32) override { return &m_defaultGoal; }
  SEventGoalSlot* CopyGoalSlot(SEventGoalSlot* out, u32) override;
  // The story battles have no outcome phase.
  void SetOutcome(u32, u32) override {}
  void SetPendingOutcome(u32) override {}

  // ---- IBattleEventQueue
  bool EvictOne(u32 level, bool ownerCheck) override;
  void Append(u32 level, CEventQueueHandler* handler, void* argument, f32 clock) override;
  bool IsCurrentStale() const override { return m_timedOut != 0; }
  bool HasWaitingAtOrAbove(u32 level) const override {
    return m_queue && m_queue->Top() != kEventNone && m_queue->Top() >= level;
  }

  // One event set per file (at most two), its four text blocks to the
  // scenario texts; false when a file cannot be built or the sets break the
  // cache's limits.
  [[nodiscard]] bool SetUp(std::span<const std::span<const u8>> files);
  void RunPreparatoryPass();
  void RunStartPass();
  void Update(f32 step);
  void ProcessQueue();
  bool IsHeld() const;
  void Reset();
  void Clear();
  // The battle message for the message manager; no online rule, no hook.
  void Dispatch(u32 kind, const SBattleMessagePost& payload);

  CScenarioTextData& Texts() { return m_texts; }
  CScenarioPinList& Pins() { return m_pins; }
  SEventOnlineHooks& Hooks() { return m_hooks; }
  u32 PlacementCount() const { return m_placementCount; }
  orgl::IMemoryAllocator* GetSecondAllocator() const { return m_second; }

  CScenarioEventSystem(orgl::IMemoryAllocator* main, orgl::IMemoryAllocator* second, orgl::IMemoryAllocator* files);
  ~CScenarioEventSystem() override;

 private:
  bool Init(const SEventSystemParams& params);
  void Fire(CBattleEventSet& set, u32 index, u32 forceClass, bool useQueue);
  void FramePass(CBattleEventSet& set);
  void StartPass(CBattleEventSet& set, bool preparatory);
  void StepRunning();
  void HandleOutcomeKind(u32 kind);
  static void OnFire(const SEventFire& fire);
  static void OnMessagePosted(u32 classId, u32 level, void* context);

  orgl::IMemoryAllocator* m_main;
  orgl::IMemoryAllocator* m_second;
  orgl::IMemoryAllocator* m_files;
  CEventQueue* m_queue = nullptr;
  SEventQueueEntry m_running;
  std::unique_ptr<CEventConditionCache> m_cache;
  CEventActionRunner m_runner;
  CBattleMessageManager* m_messages = nullptr;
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
  u32 m_timedOut = 0;
  u32 m_preparing = 0;
  bool m_ownsMarkers = false;  // made the event marker list
  SEventGoalSlot m_defaultGoal;
  CScenarioTextData m_texts;
  CScenarioPinList m_pins;
};

// The scenario event system of the running story battle; null otherwise.
CScenarioEventSystem* GetScenarioEventSystem();

// A field character's greeting: line `line` of the person's group, when it
// carries a voice other than the last greeting voice and `play` takes it
// (false: the voice channel is busy); the voice then becomes the last
// greeting voice. False when nothing was played.
bool PlayPersonGreeting(CScenarioEventSystem& system, u32 personRow, u32 line, bool (*play)(u32 voice, void* context),
                        void* context);
// The game-mode-0 layout of set `set`; null without the system or the set.
const SEventLayoutMode0* GetScenarioEventLayout(CScenarioEventSystem* system, u32 set);
// The officer an event names in game mode 0: ids below 144 in use.
COfficer* GetPresentOfficer(u32 id);
// Posts the battle message through the system's message manager.
void DispatchScenarioEvent(CScenarioEventSystem* system, u32 kind, const SBattleMessagePost& payload);

// The timed black-out of event action 151: the field menu's fade goes out
// over half the time, holds 2 s, and comes back in over the other half.
void StartScenarioBlackout(f32 seconds);
void UpdateScenarioBlackout(f32 step);

// Places each officer in the open progress entry that names its person for
// the player's story class (role 0 first person, role 1 second person of an
// entry in state 3; role 1 wins).
void AssignOfficerEntryStates();
