/*
 * Defines both global pointers, null at start, and answers the static queries from the director's
 * fields, false without a director.
 */
#include "game/event/event_director.h"

CEventDirectorState* g_pEventDirector = nullptr;
CFieldEventManager* g_pFieldEventManager = nullptr;

bool CEventDirectorState::IsPlaying() { return g_pEventDirector && g_pEventDirector->m_playing != 0; }

bool CEventDirectorState::IsTalkBoxOpen() {
  return g_pEventDirector && g_pEventDirector->m_talkBox.textState <= CNoticeLayout::kFadingOut;
}
