/*
 * Defines the director and manager pointers, null at start, and answers the playing, talk box and
 * busy queries through them.
 */
#include "game/event/event_director_state.h"

CEventDirectorState* g_pEventDirector = nullptr;
CFieldEventManagerState* g_pFieldEventManager = nullptr;

bool CEventDirectorState::IsPlaying() { return g_pEventDirector && g_pEventDirector->m_playing != 0; }

bool CEventDirectorState::IsTalkBoxOpen() {
  return g_pEventDirector && g_pEventDirector->m_talkBox.textState <= CNoticeLayout::kFadingOut;
}

bool IsFieldEventManagerBusy() {
  const CFieldEventManagerState* manager = g_pFieldEventManager;
  // This test comes first, so an open talk box alone doesn't count as busy.
  if (!manager) return false;
  return manager->HoldsEvent() || manager->IsWindowOpen() || CEventDirectorState::IsPhaseBelowThree();
}
