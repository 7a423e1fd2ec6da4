#pragma once
// The battle HUD's object entries over the running battle's records: the AI
// commands, troops and officers as `g_HudServices.units` and the speaking
// characters with the players' cameras as `g_HudServices.speakers`. The
// battle load host puts both in while a battle runs (ConnectBattle) and
// takes them out at its end.
#include "game/hud/hud_services.h"

namespace adapters {

IHudUnits* HudUnits();
IHudSpeakers* HudSpeakers();

}  // namespace adapters
