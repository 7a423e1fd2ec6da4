#pragma once
// The battle rules' calls (game/battle/rules) as the composition root fills them.
#include "game/battle/rules/rules_services.h"
#include "game/data/campaign_services.h"

namespace adapters {

SBattleRulesServices BattleRulesServices();
// The officer table as the campaign rules read it.
IOfficerTable* CampaignOfficers();

}  // namespace adapters
