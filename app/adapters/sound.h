#pragma once
// Game sound and the movie screens (game/audio) as the game, the campaign,
// the save worker and the stage reach them, and what game sound reads of
// the game.
#include "game/session/frame_services.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/movie_screen.h"
#include "game/audio/sound_world.h"
#include "game/data/campaign_services.h"
#include "game/data/save_services.h"
#include "game/stage/stage_effects.h"

namespace adapters {

// The main loop's frame mode and, while a battle world stands, the battle's
// flags, clock period, players and characters.
IGameSoundWorld* GameSoundWorld();
// The flow state, the screen fade and the running battle for the battle
// sound director.
IBattleSoundWorld* BattleSoundWorld();
// Devices, Resolution sizes, player 1's pad, the gallery, the online layer.
orgl::IMovieServices* MovieServices();
// The frame's sound update.
IGameSoundHooks* GameSoundHooks();
// The voice player.
IVoicePlayer* VoicePlayer();
ISaveSoundEffects* SaveSoundEffects();
// Hits, breaks and loop sounds through the sound-effect manager.
IStageSounds* StageSounds();

}  // namespace adapters
