#pragma once
// What the cameras, characters and HUD ask of the event director and the
// field event manager. The director itself (game/event/field/
// event_director.h) derives from CEventDirectorState: its playing flag and
// its talk box are all these queries read. Null pointers mean there is none.
#include "game/hud/notice_layout.h"
#include "platform/types.h"

class CEventDirectorState {
 public:
  // True when a director exists and owns the view.
  static bool IsPlaying();
  // True when a director exists and its talk box is on screen (box state
  // 2 or less).
  static bool IsTalkBoxOpen();
  // The talk box's state word below 3: the same as IsTalkBoxOpen.
  static bool IsPhaseBelowThree() { return IsTalkBoxOpen(); }

  u32 m_playing = 0;
  CNoticeLayout m_talkBox;

 protected:
  CEventDirectorState() { m_talkBox.textState = CNoticeLayout::kClosed; }
  ~CEventDirectorState() = default;
};
// The live director while one exists.
extern CEventDirectorState* g_pEventDirector;

class CCharacter;

// What the cameras, characters and HUD read of the field event manager
// (game/event/field/field_event_manager.h derives from it and answers from
// its queue); the plain object answers from its fields (tests).
class CFieldEventManagerState {
 public:
  CFieldEventManagerState() = default;
  virtual ~CFieldEventManagerState() = default;
  CFieldEventManagerState(const CFieldEventManagerState&) = delete;
  CFieldEventManagerState& operator=(const CFieldEventManagerState&) = delete;

  // A field event run is going on (entries queued or the run not ended).
  virtual bool HasActiveEntry() const { return m_activeEntries > 0; }
  // A prompt, message box or page of the field events is up.
  virtual bool IsWindowOpen() const { return m_openWindows != 0; }
  // The manager holds an event (its queue is not idle).
  virtual bool HoldsEvent() const { return m_eventWord != 0; }
  // The player's character; null without one.
  virtual CCharacter* GetPlayerCharacter() const { return nullptr; }

  u32 m_eventWord = 0;  // non-zero while a field event runs
  u32 m_activeEntries = 0;
  u32 m_openWindows = 0;  // one bit a window that is up
  u32 m_boxOpenedWord = 0;  // 1 once the player opened a box in a story battle
};
extern CFieldEventManagerState* g_pFieldEventManager;

// Game mode 3's busy test of the HUD, the set pieces and the battle events:
// a field event run or window, or the director's talk box up. False
// without a manager.
[[nodiscard]] bool IsFieldEventManagerBusy();
