/*
 * Creates, updates and destroys the music player, the sound effect manager and the voice player,
 * and gives the game plain functions that forward to them. SetGameSoundSetup has to supply the
 * heaps before InitSoundSystem, and TermSoundSystem deletes from the same sound heap. The three
 * global player pointers are the shared state: the forwarding functions test them first, so a call
 * without a player does nothing or returns zero or false. Volume options and frame counts are
 * converted here to the levels and milliseconds the players take.
 */
#include "game/audio/sound_system.h"

#include <algorithm>

#include "game/audio/bgm_player.h"
#include "game/audio/emitters.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_positioned.h"
#include "game/audio/sound_world.h"
#include "game/audio/voice_player.h"
#include "game/data/game_options.h"
#include "platform/saturate.h"

namespace {

// Length of a frame at 60 frames per second; 30 frames come to about 500 ms.
constexpr f32 kMsPerFrame = 16.666666f;
constexpr u32 kQuickFadeMs = 16;
constexpr f32 kLevelSteps = 15.0f;

S_GAME_SOUND_SETUP g_setup{};
const char* g_failure = nullptr;
bool g_started = false;

CNoBattleSoundWorld g_noBattle;
// While this is null, GameSoundWorld hands out g_noBattle, so callers get a usable reference at
// any time.
IGameSoundWorld* g_world = nullptr;

// The device's master effects and listener as start-up leaves them.
void SetUpDevice() {
  COrslDeviceCore* device = SoundLibraryDevice();
  if (!device) return;
  const SOrslLimiterParams master{0.5f, 0.0f, 0.1f, 1.0f, 1.0f};
  (void)OrslDeviceSetMasterLimiter(device, &master);
  (void)OrslDeviceSetListenerOffset(device, 200.0f, 1.0f);
  // The listeners are put into their reset state before the first one is handed to the device.
  ResetSeListeners();
  (void)OrslDeviceSetListener(device, &g_SeListeners[0], 0x7F);
  const SOrslDetectorSettings detector{-12.0f, 1.0f, {-100.0f, 0.0f}};
  (void)OrslDeviceSetLevelDetector(device, &detector);
  const SOrslGroupLimiter group{{0.6666667f, -24.0f, 0.1f, 1.0f, 1.0f}, 0.0f};
  (void)OrslDeviceSetGroupLimiter(device, 0, &group);
}

}  // namespace

void SetGameSoundWorld(IGameSoundWorld* world) { g_world = world; }
IGameSoundWorld& GameSoundWorld() { return g_world ? *g_world : g_noBattle; }

void SetGameSoundSetup(const S_GAME_SOUND_SETUP& setup) { g_setup = setup; }

// Builds the parts in order and stops at the first failure, leaving its reason for
// GetSoundSystemFailure. Players created before the failure stay in their globals, where
// TermSoundSystem can find them. A second call without TermSoundSystem between would overwrite
// those pointers and lose the objects.
bool InitSoundSystem() {
  auto fail = [](const char* why) {
    // Only the pointer is kept, so the text must outlive the call, as string literals do.
    g_failure = why;
    return false;
  };
  g_failure = nullptr;
  if (!g_setup.soundHeap || !g_setup.mainHeap) return fail("no sound heap");
  g_SeRecentStarts.Clear();
  if (!CreateEmitterPool(g_setup.soundHeap, kSeEmitterCount)) return fail("no memory for the emitter pool");
  ResetSeListeners();

  g_pBgmPlayer = orgl::NewObject<CBgmPlayer>(g_setup.soundHeap, orgl::kAllocTagGame);
  if (!g_pBgmPlayer) return fail("no memory for the music player");
  if (!g_pBgmPlayer->Init(g_setup.soundHeap, g_setup.fileHeap)) return fail("the music player did not start");

  g_pSeManager = orgl::NewObject<CSeManager>(g_setup.soundHeap, orgl::kAllocTagGame);
  if (!g_pSeManager) return fail("no memory for the sound manager");
  const char* why = nullptr;
  if (!g_pSeManager->Init(g_setup.soundHeap, g_setup.mainHeap, &why)) return fail(why);

  g_pVoicePlayer = orgl::NewObject<CVoicePlayer>(g_setup.soundHeap, orgl::kAllocTagGame);
  if (!g_pVoicePlayer) return fail("no memory for the voice player");
  if (!g_pVoicePlayer->Init(g_setup.soundHeap, &why)) return fail(why);

  // Levels are set once all three players exist, and g_started turns true only after the last
  // step.
  g_pSeManager->SetEffectMasterVolume(1.0f, 0);
  g_pBgmPlayer->SetBaseVolume(1.0f, 0);
  g_pVoicePlayer->SetLevel(1.0f);
  SetUpDevice();
  g_pSeManager->SetReverbPreset(1, 0.1f);
  g_started = true;
  return true;
}

void UpdateSoundSystem(f32 factor) {
  UpdateEmitters();
  g_SeRecentStarts.Step(GameSoundWorld().GetFrameMode());
  if (g_pSeManager) g_pSeManager->Update(factor);
  if (g_pBgmPlayer) g_pBgmPlayer->Update();
  if (g_pVoicePlayer) g_pVoicePlayer->Update();
}

// Each player is ended before its memory is returned, and its pointer is cleared so that later
// calls see no player. The setup must still name the heap used at start, because the objects go
// back to g_setup.soundHeap.
void TermSoundSystem() {
  g_SeRecentStarts.Clear();
  DestroyEmitterPool();
  if (g_pSeManager) {
    g_pSeManager->Term();
    orgl::DeleteObject(g_setup.soundHeap, g_pSeManager);
    g_pSeManager = nullptr;
  }
  if (g_pBgmPlayer) {
    g_pBgmPlayer->Term();
    orgl::DeleteObject(g_setup.soundHeap, g_pBgmPlayer);
    g_pBgmPlayer = nullptr;
  }
  if (g_pVoicePlayer) {
    g_pVoicePlayer->Term();
    orgl::DeleteObject(g_setup.soundHeap, g_pVoicePlayer);
    g_pVoicePlayer = nullptr;
  }
  g_started = false;
}

const char* GetSoundSystemFailure() { return g_failure; }
bool IsSoundSystemStarted() { return g_started; }

bool RegisterSeBanks() { return g_pSeManager && g_pSeManager->LoadCommonBanks(); }

void PlaySe(u32 id, f32 pitch) {
  if (!g_pSeManager) return;
  u32 handle = 0;
  (void)g_pSeManager->Play(id, &handle);
  (void)g_pSeManager->SetPitch(handle, pitch);  // a refused start has no handle: nothing happens
}

u32 PlaySeGetHandle(u32 id) {
  u32 handle = 0;
  if (g_pSeManager) (void)g_pSeManager->Play(id, &handle);
  return handle;
}

// The handle starts at zero, so outHandle receives zero when there is no manager. It may be null
// if the caller does not need it.
void PlayGroupSe(u32 group, u32 index, u32 variant, f32 pitch, u32* outHandle) {
  u32 handle = 0;
  if (g_pSeManager) {
    (void)g_pSeManager->Play(se::GroupSeId(group, index, variant), &handle);
    (void)g_pSeManager->SetPitch(handle, pitch);
  }
  if (outHandle) *outHandle = handle;
}

bool IsSePlaying(u32 handle) { return g_pSeManager && g_pSeManager->IsPlaying(handle); }

u32 FadeOutSeByHandle(u32 handle, u32 frames) { return g_pSeManager ? g_pSeManager->FadeOutSe(handle, frames) : 0; }

void StopAllSe() {
  if (g_pSeManager) g_pSeManager->StopAll();
}

void FadeOutAllSeOrStop(i32 frames) {
  if (!g_pSeManager) return;
  // Zero and negative counts stop the sounds at once instead of fading them.
  if (frames < 1) {
    g_pSeManager->StopAllNow();
  } else {
    (void)g_pSeManager->FadeOutAll(static_cast<u32>(frames));
  }
}

void StopAllSound(u32 frames) {
  if (g_pVoicePlayer) g_pVoicePlayer->Stop(0, SaturateToInt<u32>(static_cast<f32>(frames) * kMsPerFrame), false);
  // Without the limit, a count above 0x7FFFFFFF would turn negative in the cast and cause an
  // immediate stop instead of a very long fade. Music is left playing.
  FadeOutAllSeOrStop(static_cast<i32>(std::min<u32>(frames, 0x7FFFFFFF)));
}

void QuickFadeAllSound() {
  if (g_pVoicePlayer) g_pVoicePlayer->Stop(0, kQuickFadeMs, false);
  // One frame matches the 16 ms given to the voices.
  if (g_pSeManager) (void)g_pSeManager->FadeOutAll(1);
}

void SetSeAmbienceLevel(f32 level) {
  // Stored even without a manager, so the level is not lost when none exists yet.
  g_SeMasterLevel = level;
  if (g_pSeManager) g_pSeManager->SetCategoryVolume2(level);
}

void SelectReverb(u32 n) {
  if (!g_pSeManager) return;
  if (n == 0) {
    g_pSeManager->SetReverbPreset(0, 0.25f);
  } else {
    // A number past the last preset selects the last one.
    g_pSeManager->SetReverbPreset(std::min(n, se::kReverbPresetCount - 1), 0.1f);
  }
}

void ApplyVolumeOptions() { ApplyVolumeLevels(g_GameOptions.m_volumes); }

// The first three entries are music, effects and voices, in that order. Values above 15 count as
// 15, so 12 gives 0.8 and 20 gives 1.0.
void ApplyVolumeLevels(const u32 (&levels)[4]) {
  if (g_pBgmPlayer) g_pBgmPlayer->SetBaseVolume(static_cast<f32>(std::min(levels[0], 15u)) / kLevelSteps, 0);
  if (g_pSeManager) g_pSeManager->SetEffectMasterVolume(static_cast<f32>(std::min(levels[1], 15u)) / kLevelSteps, 0);
  if (g_pVoicePlayer) g_pVoicePlayer->SetLevel(static_cast<f32>(std::min(levels[2], 15u)) / kLevelSteps);
}

bool IsSystemSePlaying() { return false; }
