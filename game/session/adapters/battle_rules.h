#pragma once
// The battle rules' calls (game/battle/rules) as the composition root fills them.
#include "game/battle/rules/rules_services.h"
#include "game/data/campaign_services.h"

struct COfficer;

namespace adapters {

SBattleRulesServices BattleRulesServices();
// The officer table as the campaign rules read it.
IOfficerTable* CampaignOfficers();
// One officer as the campaign rules and the names read it.
[[nodiscard]] S_OFFICER_VIEW OfficerView(const COfficer& officer);
// The running battle as the save data's suspend block and snapshots, the
// selection and the resource manager see it.
IBattleHost* BattleHost();
// The battle events the campaign rules ask (a person's voice line).
IBattleEvents* BattleEvents();

}  // namespace adapters
