#include "game/data/campaign_services.h"

#include "game/data/person_data.h"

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
