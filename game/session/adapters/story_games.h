#pragma once
// The story mini-games (game/minigame) in the running game: the field world
// roles of g_MiniGameServices over the battle world's characters, the
// player data, the action cameras, the battle HUD, the effect manager and
// the UI sprite groups; and the event subsystem's story games
// (g_EventServices.storyMiniGames): game 1 fishing, game 2 the shell game,
// game 3 the barrage game. Main thread only.
#include "game/event/event_services.h"
#include "game/minigame/minigame_services.h"

namespace adapters {

// Sets the characters, effects, cameras and HUD roles (the input role is
// the composition root's).
void FillStoryWorldServices(SMiniGameServices* services);
// The decide button of the settings.
IMiniGameInput* MiniGameInput();
IMiniGameCharacters* StoryWorldCharacters();
IMiniGameEffects* StoryWorldEffects();
IMiniGameCameras* StoryWorldCameras();
IMiniGameHud* StoryWorldHud();

// Create(1) a fishing game, Create(2) a shell game, Create(3) a barrage
// game on the main heap; null when the heap refuses.
IEventStoryMiniGames* StoryMiniGames();

// The normal and the finishing shot of the battle shot table.
constexpr u16 kBarrageShotIds[2] = {0, 1};
// The barrage game's gate value and HUD origin as the field sets them.
constexpr f32 kStoryGameHudX = 735.0f, kStoryGameHudY = 810.0f, kBarrageGate = 11.0f;
// Fish of item id up to this have their rarity as window and speed rank;
// later ones rank 0.
constexpr u32 kLastRankedFish = 285;
// The cast's effect, placed 1000 units along the actor's facing.
constexpr i32 kFishingCastSplashEffect = 518;
constexpr f32 kFishingCastReach = 1000.0f;
// The shell game's event camera stands this far ahead of the character.
constexpr f32 kShellEventCameraReach = 300.0f;
// The caption the barrage game starts with.
constexpr u32 kBarrageStartCaption = 198;

}  // namespace adapters
