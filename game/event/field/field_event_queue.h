#pragma once
// CFieldEventQueue runs the field events of a stage: conversations, message
// boxes and yes/no prompts, notices, progress changes and the activities.
// Producers push FieldEventEntry records (by value); the queue runs at most
// one a frame, in push order, and only when no box, page or mini-game holds
// the frame. A member of the field event manager. Seconds; boxes step with
// seconds x 60. Main thread only.
#include "game/event/event_services.h"
#include "game/render/scene_camera.h"
#include "platform/types.h"
#include "game/data/sequence_flags.h"

namespace orgl {
class IMemoryAllocator;
}
class CAiCommand;
class CEventDirector;
class CFieldEventManager;
class CFieldEventQueue;
class CMenuMessageBox;
class CMenuPromptBox;

struct FieldEventEntry {
  static constexpr u32 kNone = 58;
  u32 kind = kNone;
  CAiCommand* first = nullptr;   // the unit that acts, usually the player's
  CAiCommand* second = nullptr;  // the unit spoken to
  i32 place = -1;
  f32 position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  u32 args[16] = {};
};

using FieldEventHandler = void (*)(CFieldEventQueue& queue, const FieldEventEntry& entry);
using FieldEventCallback = void (*)(CFieldEventQueue& queue);

// 1 while a run of field events goes on: the pad update then merges each
// pad's stick directions into its buttons.
extern u32 FieldEventInputFlag;

class CFieldEventQueue {
 public:
  static constexpr u32 kCapacity = 16;
  static constexpr u32 kKindCount = 58;
  static constexpr u32 kDelayedKind = 56;  // waits kEntryWait seconds at the head
  static constexpr f32 kEntryWait = 0.2f;
  static constexpr u32 kFirstDelayedKind = 34, kLastDelayedKind = 40;  // then kPostEntryFrames idle
  static constexpr i32 kPostEntryFrames = 5;
  static constexpr u32 kLeaveKind = 42;
  static constexpr u32 kBoxLayer = 7, kPageLayer = 9, kMiniGameLayer = 7;
  // Item page modes.
  enum : u32 { kPageGift = 0, kPageGame1 = 1, kPageGame3 = 2, kPagePlacement = 3, kPageIdle = 4 };

  CFieldEventQueue();
  ~CFieldEventQueue();
  CFieldEventQueue(const CFieldEventQueue&) = delete;
  CFieldEventQueue& operator=(const CFieldEventQueue&) = delete;

  // Makes the boxes and (when the build has them) the item page and the
  // sub-dialog; false as soon as one cannot be made (those made stay
  // until Term).
  [[nodiscard]] bool Init(CFieldEventManager* owner, orgl::IMemoryAllocator* allocator = nullptr);
  void Term();

  // False (nothing changes) when 16 are queued or the kind is 58 or more.
  [[nodiscard]] bool PushEntry(const FieldEventEntry& entry);
  void Update(f32 seconds);
  void Draw();
  void DrawPage(u32 layer);
  void DrawMiniGame(u32 layer);
  void StepSubDialog(f32 step);

  bool StepPromptBox(f32 step);
  bool StepMessageBox(f32 step);
  bool StepPage(f32 step);
  bool StepMiniGame(f32 step);
  void StepQueue(f32 step, f32 seconds);

  // 58 idle, else the head's kind.
  u32 GetCurrentKind() const;
  bool IsMiniGameActive() const { return m_activeMiniGame > 0; }
  bool IsPageOpen() const;
  bool IsBoxOpen() const;
  void ShowMessage(const char* text, FieldEventCallback onClose);
  void ShowPrompt(const char* text, FieldEventCallback first, FieldEventCallback second);
  void CloseMessageBox();

  // The handler table the kinds fill; a null handler takes its entry off
  // without effect.
  void SetHandler(u32 kind, FieldEventHandler handler);
  FieldEventHandler GetHandler(u32 kind) const { return kind < kKindCount ? m_handlers[kind] : nullptr; }

  // ---- state the manager, the kinds and tests read
  i32 GetCount() const { return m_count; }
  bool IsRunning() const { return m_count >= 0; }
  const FieldEventEntry& GetEntry(u32 n) const { return m_entries[n < kCapacity ? n : 0]; }
  const FieldEventEntry& GetCurrentEntry() const { return m_current; }
  i32 GetPostEntryDelay() const { return m_postEntryDelay; }
  CFieldEventManager* GetOwner() const { return m_owner2; }
  // The conversations' director, handed over by the owner; null: none.
  void SetDirector(CEventDirector* director) { m_director = director; }
  CEventDirector* Director() const { return m_director; }
  CMenuPromptBox* GetPromptBox() const { return m_promptBox; }
  CMenuMessageBox* GetMessageBox() const { return m_messageBox; }
  IEventFieldPage* GetItemPage() const { return m_itemPage; }
  IEventFieldPage* GetSubDialog() const { return m_subDialog; }

  // ---- words the manager, flow state 20 and the activities share
  u32 m_pageMode = kPageIdle;
  u32 m_activityRunning = 0;
  i32 m_activeMiniGame = 0;
  u32 m_activityMode = 0;
  u32 m_pendingWord = 0;     // a kind-1 activity waits to start
  u32 m_fadeWord = 0;        // an activity's fade runs
  u32 m_partnerChange = 0;   // an escort switch is asked for
  u32 m_partnerMode = 2;     // flow state 20's return: 0 start, 1 switch, 2 done
  class CCharacter* m_partner = nullptr;  // the character flow state 20 prepared
  CAiCommand* m_firstActor = nullptr;
  CAiCommand* m_secondActor = nullptr;
  f32 m_stagePosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // an activity's or place talk's spot
  f32 m_savedActorPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // where mini-game 3's actor returns to
  u32 m_giftPerson = 0xFFFFFFFF;                      // the person the gift page is open for
  i32 m_place = -1;                                   // the activity's place record
  u32 m_phase = 1;                                    // 1 going in, 0 going out
  f32 m_selectionTimers[3] = {0.0f, 0.0f, 0.0f};      // selection modes 1-3: the black screen's wait
  u32 m_closing = 0;                                  // an activity plays its closing entries
  u32 m_resultPending = 0;                            // a placement's closing entries still play
  u32 m_stagePartFlag = 0;                            // the place's stage part marks wait to change
  u32 m_placementItem = 0, m_placementCount = 0;       // the row the placement took
  u32 m_game2State = 0;                               // mini-game 2's state word while it runs
  i32 m_fieldMusic = -1;  // the field's music key while an activity plays its variant 1
  // The actor's weapon attachments while an activity's prop is in its hands.
  struct SKeptWeapon {
    u32 kept = 0;
    u32 setUp = 0;
    u16 classId = 0;
    u16 variant = 65535;
    u32 param = 0;
  };
  SKeptWeapon m_keptWeapon;
  // Mini-game 2's camera, copied each frame the game drives the view;
  // m_cameraInUse 1 while the copy is the field's view.
  CSceneCamera m_camera;
  u32 m_cameraInUse = 0;
  IEventStoryMiniGame* m_games[3] = {};               // story mini-games 1-3 while their activity runs
  IEventStoryMiniGame* Game(u32 n) const { return n >= 1 && n <= 3 ? m_games[n - 1] : nullptr; }
  // Game n, made when absent; null when it cannot be made.
  IEventStoryMiniGame* MakeGame(u32 n);
  void ReleaseGame(u32 n);

 private:
  void EndRun();

  CFieldEventManager* m_owner1 = nullptr;
  CFieldEventManager* m_owner2 = nullptr;
  CEventDirector* m_director = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  FieldEventEntry m_entries[kCapacity];
  FieldEventEntry m_current;
  i32 m_head = 0;
  i32 m_count = -1;
  FieldEventHandler m_handlers[kKindCount] = {};
  IEventFieldPage* m_itemPage = nullptr;
  CMenuPromptBox* m_promptBox = nullptr;
  CMenuMessageBox* m_messageBox = nullptr;
  FieldEventCallback m_firstChoice = nullptr;
  FieldEventCallback m_secondChoice = nullptr;
  FieldEventCallback m_onClose = nullptr;
  u32 m_messageShown = 0;
  IEventFieldPage* m_subDialog = nullptr;
  f32 m_entryTimer = 0.0f;
  i32 m_postEntryDelay = 0;
};

// The saved queue: kept in memory across the battle's end (never written
// to a save file; the command pointers are only good in this run).
struct SSavedFieldEventQueue {
  i32 head = 0;
  i32 count = 0;
  FieldEventEntry current;
  FieldEventEntry entries[CFieldEventQueue::kCapacity];
};
extern SSavedFieldEventQueue g_SavedFieldEventQueue;
void SaveFieldEventQueue(const CFieldEventQueue& queue);
void ClearSavedFieldEventQueue();
