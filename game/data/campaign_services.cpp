/*
 * Forwards campaign requests to the objects installed in one global table and answers with a fixed
 * default where an entry is null, so callers of these functions need no check of their own.
 */
#include "game/data/campaign_services.h"

#include "game/data/person_data.h"

// Every entry starts null, so the defaults apply until a provider is installed.
S_CAMPAIGN_SERVICES g_CampaignServices = {};

void RequestAchievement(u32 id) {
  if (g_CampaignServices.achievements) g_CampaignServices.achievements->RequestUnlock(id);
}

bool HasAddOn(u32 contentClass, u32 number) {
  return g_CampaignServices.addOns && g_CampaignServices.addOns->HasArchive(contentClass, number);
}

u32 GetSceneQueueChara() {
  return g_CampaignServices.sceneQueue ? g_CampaignServices.sceneQueue->GetFirstParameter() : kCharaNone;
}

u32 GetRecordedSequenceChara() {
  return g_CampaignServices.sceneQueue ? g_CampaignServices.sceneQueue->GetRecordedChara() : kCharaNone;
}

u32 GetGameMode() { return g_CampaignServices.battle ? g_CampaignServices.battle->GetGameMode() : 0; }

bool IsTwoPlayerBattle() { return g_CampaignServices.battle && g_CampaignServices.battle->IsTwoPlayer(); }
