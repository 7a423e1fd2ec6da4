#pragma once
// A field event manager in its slots for a test or a bench that runs without
// the battle session (the game's owner of the slots): the manager, its
// director and its balloons in g_pFieldEventManager, g_pEventDirector and
// g_pBalloonSet, and taken out again before the manager is destroyed.
#include <cassert>
#include "game/event/field/balloon_set.h"
#include "game/event/field/event_director.h"
#include "game/event/field/field_event_manager.h"

inline void PutFieldEventsInSlots(CFieldEventManager* manager) {
  assert(manager && !g_pFieldEventManager && !g_pEventDirector && !g_pBalloonSet);
  g_pFieldEventManager = manager;
  g_pEventDirector = manager->Director();
  g_pBalloonSet = manager->Balloons();
}

inline void TakeFieldEventsFromSlots() {
  g_pFieldEventManager = nullptr;
  g_pEventDirector = nullptr;
  g_pBalloonSet = nullptr;
}
