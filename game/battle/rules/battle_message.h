#pragma once
// Battle messages: short scripted commentary posted by game code as a class
// id, a level and six numbers. The manager keeps them in a fixed pool of
// slots and hands them to the event system's queue, which runs them one at a
// time, highest level first; each class decides whether it is still worth
// showing, what it does at posting and what each step shows.
#include "engine/core/memory.h"
#include "game/battle/rules/battle_text.h"
#include "platform/types.h"

// What a queue entry runs; the battle event records and the message manager
// implement it. `argument` is the entry's own pointer (a slot for messages).
class CEventQueueHandler {
 public:
  virtual ~CEventQueueHandler() = default;
  // Runs the current step; true while more steps follow.
  virtual bool RunStep(void* argument) = 0;
  // Non-zero when the entry is still worth running.
  virtual u32 IsValid(void* argument) = 0;
  virtual void Release(void* argument) = 0;
  virtual u32 GetId(void* argument) = 0;
  virtual u32 GetStep() = 0;
};

// The part of the battle event system's queue the messages use.
class IBattleEventQueue {
 public:
  virtual ~IBattleEventQueue() = default;
  // Releases the oldest entry of the first level the search reaches (levels
  // 0 to below `level`, never 6, 8 or 9); false when nothing was released.
  virtual bool EvictOne(u32 level, bool ownerCheck) = 0;
  virtual void Append(u32 level, CEventQueueHandler* handler, void* argument, f32 clock) = 0;
  // The running entry has waited too long to be shown (the stepping's time-out).
  virtual bool IsCurrentStale() const = 0;
};

constexpr u32 kBattleMessageClassCount = 25;
constexpr u32 kBattleMessageIdBase = 1000;
constexpr u32 kMessageSlotFree = 0xFFFFFFFF;

struct SBattleMessageSlot {
  SBattleMessageSlot* link = nullptr;  // the free list; null while in use
  u32 classId = kMessageSlotFree;
  u32 level = kMessageSlotFree;
  u32 a = kMessageSlotFree, b = kMessageSlotFree, c = kMessageSlotFree, d = kMessageSlotFree;
  u32 e = 0, f = 0;
};

struct SBattleMessagePost {
  u32 classId = 0;
  u32 a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// A message class: stateless, one object per id.
class CBattleMessage {
 public:
  virtual ~CBattleMessage() = default;
  // Performs step `step`; setting it to the step count ends the message after this step.
  virtual void RunStep(const SBattleMessageSlot& slot, u32& step) const;
  virtual bool IsValid(const SBattleMessageSlot& slot) const;
  virtual void OnPost(const SBattleMessageSlot& slot) const;
  virtual bool WantsOnPost(const SBattleMessageSlot& slot) const;
  virtual u32 GetStepCount() const;
};

// The class of an id; null for ids without a class.
const CBattleMessage* GetBattleMessageClass(u32 id);

using BattleMessagePostCallback = void (*)(u32 classId, u32 level, void* context);

class CBattleMessageManager final : public CEventQueueHandler {
 public:
  // Null when an allocation fails (nothing is kept).
  [[nodiscard]] static CBattleMessageManager* Create(orgl::IMemoryAllocator* allocator, u32 slotCount,
                                                     BattleMessagePostCallback callback, void* context);

  CBattleMessageManager(orgl::IMemoryAllocator* allocator, SBattleMessageSlot* slots, u32 count,
                        BattleMessagePostCallback callback, void* context);

  // Takes a slot (evicting one queued entry when the pool is full) and queues
  // the message; 0 when it was dropped.
  u32 Post(IBattleEventQueue& queue, u32 level, const SBattleMessagePost& post);

  bool RunStep(void* argument) override;
  u32 IsValid(void* argument) override;
  void Release(void* argument) override;
  u32 GetId(void* argument) override;
  u32 GetStep() override { return m_step; }
  // A restored running message continues at `step`.
  void SetStep(u32 step) { m_step = step; }
  // A free slot for a restored message (no eviction); null when none is free.
  SBattleMessageSlot* TakeFreeSlot();

  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  SBattleMessageSlot* GetSlots() const { return m_slots; }
  u32 GetSlotCount() const { return m_slotCount; }
  u32 CountFreeSlots() const;
  // The queue whose entry runs now (set by Post's queue); the display
  // routines ask it whether the message is stale.
  IBattleEventQueue* GetQueue() const { return m_queue; }

 private:
  SBattleMessageSlot* TakeSlot();

  orgl::IMemoryAllocator* m_allocator;
  SBattleMessageSlot* m_slots;
  u32 m_slotCount;
  SBattleMessageSlot* m_free = nullptr;
  u32 m_step = 0;
  BattleMessagePostCallback m_callback;
  void* m_context;
  IBattleEventQueue* m_queue = nullptr;
};

void DestroyBattleMessageManager(orgl::IMemoryAllocator* allocator, CBattleMessageManager* manager);

// The manager whose message runs; the display routines read its queue.
extern CBattleMessageManager* g_pBattleMessageManager;

// The person a talk shows for an officer: 1934 without one; the persons
// standing for the players of forces 0-3 show that player's character while
// the force is active (the custom character keeps the officer's person),
// 1934 while it is not; any other person as it is.
u32 GetDisplayPerson(const COfficer* officer);

// ---- display routines of the classes (nothing without the text manager)
// Hands the text to the HUD's announcement and plays the style's sound (styles 0-15).
void ShowAnnouncement(const char* text, i32 style, i32 extra);
// The line as an announcement with its number as style; with a notice of
// kind 1 holding `refs`. Nothing for a stale message.
void ShowLogLine(const SBattleLineRequest& line, const SMapRefList* refs, bool withNotice);
// The talk window for the request's officer; nothing for a stale message.
void ShowTalk(const SBattleLineRequest& line, const SMapRefList* refs, bool withVoice, bool withNotice);
void ShowHudMessage(const char* text, u32 style, const SMapRefList* refs, bool withNotice, i32 noticeId = -1);
// Fetches one of the n candidate entries at random, trying the ones below it
// when its text is empty; true for a non-empty line.
bool PickRandomLine(SBattleLineRequest& line, const u32* candidates, u32 n);
