#pragma once
// Battle messages: short scripted commentary posted by game code as a class
// id, a level and six numbers. The manager keeps them in a fixed pool of
// slots and hands them to the event system's queue, which runs them one at a
// time, highest level first; each class decides whether it is still worth
// showing, what it does at posting and what each step shows.
#include "engine/core/memory.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/state/officer_record.h"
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
  // An entry of `level` or above waits in the queue (the running one not counted).
  virtual bool HasWaitingAtOrAbove(u32 level) const = 0;
};

constexpr u32 kBattleMessageClassCount = 25;
constexpr u32 kBattleMessageIdBase = 1000;
constexpr u32 kMessageSlotFree = 0xFFFFFFFF;

// The message windows' timers: a window of a speaker (key) and kind stays up
// while its timer runs; a negative time is an expired (free) timer.
constexpr u32 kMessageWindowTimers = 48;
struct SMessageWindowTimer {
  f32 time = -1.0f;
  u32 flags = 0;  // non-zero: held, neither expired nor advanced
  i32 key = -1;
  u32 kind = 0;
};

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

  // The remark flags of officer i (EOfficerRemarkFlag); 0 past the table.
  u8 GetRemarkFlags(u32 officer) const { return officer < kRemarkSlots ? m_remarkFlags[officer] : 0; }
  void SetRemarkFlags(u32 officer, u8 bits, bool on) {
    if (officer < kRemarkSlots) m_remarkFlags[officer] = on ? u8(m_remarkFlags[officer] | bits) : u8(m_remarkFlags[officer] & ~bits);
  }
  // The officer that remarked last (classes 1, 3 and 13 never pick it twice
  // in a row); kRemarkerNone for none.
  static constexpr u32 kRemarkerNone = 0xFFFFFFFFu;
  u32 GetLastRemarker() const { return m_lastRemarker; }
  void SetLastRemarker(u32 officer) { m_lastRemarker = officer; }
  // The voice number class 7 showed last; -1 for none.
  i32 GetLastEncounterVoice() const { return m_lastEncounterVoice; }
  void SetLastEncounterVoice(i32 voice) { m_lastEncounterVoice = voice; }

  // ---- message window timers
  // Every running timer of kind 1 (the talk windows) that is not held expires.
  void ExpireIdleWindowTimers();
  // Starts the window timer of (key, kind) for 5 s (30 s for kind 1); nothing
  // while one runs already. False when all timers are taken.
  bool StartWindowTimer(i32 key, u32 kind);
  // Runs the unheld timers down; one that passes 0 expires.
  void AdvanceWindowTimers(f32 seconds);
  bool IsWindowTimerRunning(i32 key, u32 kind) const;
  SMessageWindowTimer* GetWindowTimers() { return m_windowTimers; }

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
  static constexpr u32 kRemarkSlots = kOfficerCount;
  u8 m_remarkFlags[kRemarkSlots] = {};
  u32 m_lastRemarker = kRemarkerNone;
  i32 m_lastEncounterVoice = -1;
  SMessageWindowTimer m_windowTimers[kMessageWindowTimers] = {};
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
// The night ambush's notice: line 1/7 as a kind-5 message pointing at the ambusher.
void ShowAmbushNotice(u32 officer);
// Fetches one of the n candidate entries at random, trying the ones below it
// when its text is empty; true for a non-empty line.
bool PickRandomLine(SBattleLineRequest& line, const u32* candidates, u32 n);

// ---- officer remarks: who may speak and which relation line fits
constexpr u32 kOfficerGroupNone = 70;
constexpr u32 kRelationCount = 12;
constexpr i32 kRelationNone = -1;
constexpr u8 kRelationByteNone = 111;
constexpr u8 kRelationByteSpecial = 200;  // stands for any special character

// The person group of an officer: persons 0-99 are their own group, the
// players' persons 1929-1932 the character of that force's player (70 while
// the force is inactive); 70 for others and without an officer.
u32 GetOfficerGroup(const COfficer* officer);
// The first of the officer group's 12 relation bytes naming the other
// officer's group (or 200 for a special character); -1 for none or when a
// group is above 68.
i32 GetRelationIndex(const COfficer* officer, const COfficer* other);
// Groups 9 and 52 towards a special character (not of group 31).
bool IsSpecialPair(const COfficer* officer, const COfficer* other);
// base + 2i for the officer group's first relation byte i that is 200; else base.
u32 ShiftByGroupRelation(const COfficer* officer, u32 base);
// An officer of the table, no player's, no commander, not muted, of rank
// below 3 and without tag bits.
bool CanOfficerRemark(const COfficer* officer);
// Clears the danger announcement (so it may come again) and holds the next
// one for 60 s (commanders, players' officers, force leaders) or 120 s.
void ResetOfficerMessageHold(COfficer* officer);
// The cells large stage point `point` owns while it takes part and is
// flagged; 0 without a stage map.
u32 GetLargePointOwnedCount(u32 point);

// Per-officer message flags kept by the manager beside the officer records.
enum EOfficerRemarkFlag : u8 {
  eORF_ANNOUNCED = 1u << 0,    // its defeat was announced (class 3)
  eORF_QUIET = 1u << 1,        // speaks no milestone remarks (class 1)
  eORF_MUTED = 1u << 2,        // flagged against remarks
  eORF_NO_DIALOGUE = 1u << 3,  // its defeat starts no dialogue (class 3)
};
