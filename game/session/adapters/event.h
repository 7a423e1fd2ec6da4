#pragma once
// The event scenes' seams (game/event) as the composition root fills them:
// the character tables the scene character ids resolve through, what the
// event subsystem calls in app/, and the flow states' road through the
// event scene.
#include "game/session/flow_services.h"
#include "game/event/event_services.h"
#include "game/event/scene/scene_chara_id.h"

namespace adapters {

// The game data's model-info, person and roster tables, the battle's player
// persons and model entries.
ISceneCharaTables* SceneCharaTables();

// The event subsystem's roles: the shell (pads, the online layer's leave
// request, the flow manager's requests, achievements), the sequence state,
// the persons, the battle and the menus' pages; no offer table.
S_EVENT_SERVICES EventServices();
// The field event kinds' data: texts from the resident banks, the progress
// entry rows; no conversation table rows yet.
const IFieldEventData* FieldEventData();
// Fills the event roles of `services`: flow state 34's road is one
// CEventSceneDriver over the game's host; flow state 70's calls run the
// scene's movie-script mode; 35's the talk driver, 51's the scene script
// player. It also fills flow state 37's viewer: the portrait dialogue
// viewer's driver.
void FillEventSceneFlowServices(S_FLOW_SERVICES* services);
// That viewer (the one the program's flow state 37 runs).
IFlowViewer* FlowViewer();

}  // namespace adapters
