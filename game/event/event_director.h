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

class CFieldEventManager {
 public:
  bool HasActiveEntry() const { return m_activeEntries > 0; }
  bool IsWindowOpen() const { return m_openWindows != 0; }

  u32 m_eventWord = 0;  // non-zero while a field event runs
  u32 m_activeEntries = 0;
  u32 m_openWindows = 0;  // one bit a window that is up
};
extern CFieldEventManager* g_pFieldEventManager;
