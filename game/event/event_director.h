#pragma once
// The in-battle event director and the field event manager, as far as the
// cameras ask them whether an event holds the picture. Null pointers mean
// there is none.
#include "platform/types.h"

class CEventDirector {
 public:
  // True when a director exists and plays an event.
  static bool IsPlaying();
  // True when a director exists and its phase word is below 3.
  static bool IsPhaseBelowThree();

  u32 m_playing = 0;
  u32 m_phase = 0;
};
extern CEventDirector* g_pEventDirector;

class CFieldEventManager {
 public:
  bool HasActiveEntry() const { return m_activeEntries > 0; }
  bool IsWindowOpen() const { return m_openWindows != 0; }

  u32 m_eventWord = 0;  // non-zero while a field event runs
  u32 m_activeEntries = 0;
  u32 m_openWindows = 0;  // one bit a window that is up
};
extern CFieldEventManager* g_pFieldEventManager;
