#pragma once
// The in-battle cutscene: the driver over the battle world's player, the
// battle's queue of cutscene headers, and what the player
// reaches outside the battle objects (g_CutsceneServices).
#include "game/event/cutscene/cutscene_services.h"
#include "platform/types.h"

class CCutsceneDriver;
class CCutscenePlayer;
struct S_FLOW_SERVICES;
struct SCutsceneHeader;
struct SCutsceneRequest;

namespace adapters {

// Appends to the battle's three queued headers; false when they are full.
[[nodiscard]] bool PushCutsceneHeader(const SCutsceneHeader& header);
// The oldest queued header, the rest moved up; false when none is queued.
[[nodiscard]] bool PopCutsceneHeader(SCutsceneHeader* out);

// The battle rules' cutscene request: a pending one becomes the player's
// header, any other is queued (false when the queue is full).
bool RequestBattleCutscene(const SCutsceneRequest& request, bool pending);

// The driver over the battle world's cutscene player (none outside a battle).
CCutsceneDriver* BattleCutsceneDriver();
// g_BattleWorldServices.session's event scene player: a world's player, made with the
// world, which the driver plays while the world lives.
CCutscenePlayer* CreateWorldCutscenePlayer();
void DestroyWorldCutscenePlayer(CCutscenePlayer* player);
// g_FlowServices' battle-cutscene entries: the driver, the header queue,
// the world's characters hidden and shown (with the resource manager's
// world-hidden bit) and the battle around the cutscene (its map, effect
// layers, sound listener and the cutscene bit).
void FillBattleCutsceneFlowServices(S_FLOW_SERVICES* services);
// The sound-effect fade volume, the battle frame through the player's view,
// the effect view and the timed post effects; the stage's event timelines
// and object level, the battle stage map's camera effect and the HUD's
// markers.
S_CUTSCENE_SERVICES CutsceneServices();

}  // namespace adapters
