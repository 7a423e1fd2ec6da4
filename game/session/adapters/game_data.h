#pragma once
// The game data (game/data) as the main loop uses it, and the app's
// providers behind its campaign seams.
#include "game/session/frame_services.h"
#include "game/data/campaign_services.h"

namespace adapters {

// Resource release level, play time, gallery, the resource manager's capture.
IFlowGameData* FlowGameData();
// The current sequence's battle set-up (the campaign's battle host).
ISequenceSetup* SequenceSetup();
// The achievement manager.
ICampaignAchievements* CampaignAchievements();
// The sequence state and its part of the save block.
ISceneRequestQueue* SceneRequestQueue();
// The game data's name rules read the battle rules' current scenario.
u32 CurrentScenarioId();
// The appearance set the current war's record names for the war map.
u32 WarMapAppearanceSet();

}  // namespace adapters
