#pragma once
// The battle HUD's object entries over the running battle's records: the AI
// commands, troops and officers as `g_HudServices.units` and the speaking
// characters with the players' cameras as `g_HudServices.speakers`. The
// battle load host puts both in while a battle runs (ConnectBattle) and
// takes them out at its end; likewise the world icon layer's source over
// the AI commands, the field points bound to the stage's site objects and
// the AI's activity radius (`g_pHudWorldIconSource`).
#include "game/hud/hud_services.h"
#include "game/hud/world_icon_layer.h"

namespace adapters {

IHudUnits* HudUnits();
IHudSpeakers* HudSpeakers();
IHudWorldIconSource* HudWorldIcons();

}  // namespace adapters
