#pragma once
// The life of game sound as a whole and the game-wide sound calls: one
// start-up function makes the emitter pool, the music player, the sound
// manager and the voice player and sets the device's master effects; one
// per-frame function steps them; one shut-down function tears them down.
// The calls below act on the global objects and do nothing (0, false)
// without them.
#include "engine/core/memory.h"

struct S_GAME_SOUND_SETUP {
  orgl::IMemoryAllocator* soundHeap;  // the objects, tables and buffers
  orgl::IMemoryAllocator* mainHeap;   // bank blobs on their way in
  orgl::IMemoryAllocator* fileHeap;   // event scenes' music packs (null: the sound heap)
};
// Set before InitSoundSystem (the composition root does).
void SetGameSoundSetup(const S_GAME_SOUND_SETUP& setup);

// False on any failure (game initialisation then fails); GetSoundSystemFailure
// says why. TermSoundSystem undoes a partial start.
bool InitSoundSystem();
// Once a frame from the main loop's update; the step factor is the step time x 60.
void UpdateSoundSystem(f32 factor);
void TermSoundSystem();
const char* GetSoundSystemFailure();
bool IsSoundSystemStarted();

// The boot's bank registration: the common banks (fixed rows 1 and 4-15).
bool RegisterSeBanks();

void PlaySe(u32 id, f32 pitch);
// 0 when refused.
u32 PlaySeGetHandle(u32 id);
// A character-bank sound chosen by group; the handle through `outHandle`.
void PlayGroupSe(u32 group, u32 index, u32 variant, f32 pitch, u32* outHandle);
bool IsSePlaying(u32 handle);
u32 FadeOutSeByHandle(u32 handle, u32 frames);
void StopAllSe();
// Frames below 1 stop every effect but the menu sounds at once.
void FadeOutAllSeOrStop(i32 frames);
void StopAllSound(u32 frames);
void QuickFadeAllSound();
void SetSeAmbienceLevel(f32 level);
// 0: reverb preset 0 with wet level 0.25; n: preset n (at most 2) with 0.1.
void SelectReverb(u32 n);
// The effect and voice levels from the options' four volume levels (0-15:
// music, effects, voice, and the fourth the music player uses).
void ApplyVolumeOptions();
void ApplyVolumeLevels(const u32 (&levels)[4]);
bool IsSystemSePlaying();
