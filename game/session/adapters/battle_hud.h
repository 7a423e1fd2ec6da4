#pragma once
// What the battle rules and the AI ask of the battle HUD (game/hud), as the
// composition root fills it: each role call and entry reaches
// g_pBattleMain->m_battleHud while it exists and does nothing (answers "not
// busy") otherwise.
#include "game/ai/ai_services.h"
#include "game/battle/rules/rules_services.h"
#include "game/hud/notice_strip.h"

namespace adapters {

// The rules' HUD messages role (the announcement, talk window, notice strip,
// banners, captions and the blocking test) and HUD panels role (the map
// zoom, the gauge display, the mission panel, the pick-up log and the level
// and grade rises' banners and badges).
void FillBattleHudRules(SBattleRulesServices& r);
// The notice strip's record of a HUD message line: word 4 the first
// officer referred to (kind 4: the notice id, whose bits are stage points),
// words 7 and 8 the first grid cell.
[[nodiscard]] SHudNoticeRecord HudMessageRecord(u32 style, const SMapRefList* refs, i32 noticeId);
// A player moved to another force: the status panels drop their partner
// flash and read the new force's KO tally.
void ResetHudPanelTallies();
// The AI's HUD: the enemy life gauge, the briefing banners' and the layout
// object's busy tests.
IAiHud* BattleHudAi();
// Whether the HUD's timer panel (0 the briefing banner, 1 the cut-in
// banner) is idle, that is showing; false without a HUD or for another panel.
[[nodiscard]] bool IsHudPanelIdle(u32 panel);

}  // namespace adapters
