#pragma once
// The battle rules' calls (game/battle/rules) as the composition root fills them.
#include "game/battle/rules/rules_services.h"
#include "game/data/campaign_services.h"

namespace adapters {

SBattleRulesServices BattleRulesServices();
// The officer table as the campaign rules read it.
IOfficerTable* CampaignOfficers();
// The running battle as the save data's suspend block and snapshots, the
// selection and the resource manager see it.
IBattleHost* BattleHost();
// The battle events the campaign rules ask (a person's voice line).
IBattleEvents* BattleEvents();

}  // namespace adapters
