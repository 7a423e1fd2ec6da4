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

class ICutsceneMarkerHud;

namespace adapters {

IHudUnits* HudUnits();
// The cutscene's character markers over the HUD's unit labels.
ICutsceneMarkerHud* HudCutsceneMarkers();
IHudSpeakers* HudSpeakers();
IHudWorldIconSource* HudWorldIcons();

// A site object of the stage as the HUD reads it: a kind-13 stage part the
// field point list binds, with its field point's kind and world-state site
// (0-71) and that site's shown bit (bit 0 of its first byte).
struct SHudFieldSite {
  u32 kind = 0;
  u32 site = 0;
  bool shown = false;
  f32 position[3] = {};
};
// Lists this frame's bound site parts; their count (0 without a point list).
u32 ListHudFieldSites();
// Part n of the last list; false past its end or for a part whose point has
// no site (65535 or a number of 72 or more).
[[nodiscard]] bool ReadHudFieldSite(u32 n, SHudFieldSite* out);

}  // namespace adapters
