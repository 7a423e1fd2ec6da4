#include "game/event/event_director.h"

CEventDirector* g_pEventDirector = nullptr;
CFieldEventManager* g_pFieldEventManager = nullptr;

bool CEventDirector::IsPlaying() { return g_pEventDirector && g_pEventDirector->m_playing != 0; }

bool CEventDirector::IsPhaseBelowThree() { return g_pEventDirector && g_pEventDirector->m_phase < 3; }
