// Game sound and the movie screens (game/audio) as the game, the campaign,
// the save worker and the stage reach them.
#include "app/adapters/sound.h"

#include <algorithm>

#include "game/session/battle_session.h"
#include "game/session/flow_state_manager.h"
#include "app/pad_input.h"
#include "app/settings.h"
#include "engine/gfx/device.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/movie_screen.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_load.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"
#include "sound/engine_sound.h"

namespace {

// ---- game sound ---------------------------------------------------------------------

// Game sound's view of the game: the main loop's frame mode; the battle's
// half answers "no battle" until the battle rules (game/battle) fill it.
class CGameSoundWorld final : public CNoBattleSoundWorld {
 public:
  u32 GetFrameMode() override { return g_FlowStateManager.GetFrameMode(); }
};

// What the battle sound director reads of the game: the flow state and the
// screen fade; the battle's half (players, AI, HUD, views) stays that of no
// battle until game/battle provides it.
class CGameBattleSoundWorld final : public CNoBattleSoundDirectorWorld {
 public:
  u32 GetFlowState() override { return g_FlowStateManager.GetCurrentId(); }
  f32 GetScreenFadeOpacity() override { return g_ScreenFade.GetAlpha(); }
};

// ---- movies ---------------------------------------------------------------------------

// What the movie screens read of the game: the devices, the Resolution
// setting's sizes, player 1's pad, the gallery and its flags, and the online
// layer (a partner counts while online mode is on and the dialog connected).
class CMovieServices final : public orgl::IMovieServices {
 public:
  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override { return orgl::g_pGraphicsDevice; }
  orgl::CSoundDevice* GetSoundDevice() override { return orgl::GetSoundDevice(0); }
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  u32 GetPressedButtons() override { return g_PadInput[0].pressed; }
  u32 GetDecideButtonMask() override { return DecideButtonMask; }
  u32 FindGalleryEvent(u32 movie) override { return g_GalleryTable.FindEvent(movie); }
  bool IsGalleryFlagSet(u32 index) override { return g_GameFlags.IsSet(eFLAG_GALLERY + index); }
  void SetGalleryFlag(u32 index) override { g_GameFlags.SetFlagFrom307(index, 1); }
  bool IsOnlinePartnerActive() override {
    return IsNetStatusSet(kNetStatusOnline) && g_NetConnectDialog.connected != 0;
  }
  bool IsNetSessionOk() override { return ::IsNetSessionOk(&g_NetConnectDialog); }
  u32 GetConnectState() override { return g_NetSharedState.NetConnectState; }
  void SetConnectState(u32 state) override { g_NetSharedState.NetConnectState = state; }
  bool SendSessionNotice(u32 kind, u32 value) override { return ::SendSessionNotice(kind, value) != 0; }
};

class CGameSoundHooks final : public IGameSoundHooks {
 public:
  void Update(f32 factor) override {
    // What a battle's load or teardown job left; a load job's voice set that
    // cannot be had is a step the battle goes on without, as on the loader.
    if (!CBattleSession::ApplyDeferredBattleSound()) ReportSkippedLoadStep("the scenario's voice set");
    UpdateSoundSystem(factor);
  }
};

class CCampaignVoicePlayer final : public IVoicePlayer {
 public:
  void Cancel() override {
    if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
  }
  // (number, six outputs, level, pan, fade-in).
  void PlayVoice(u32 number, u32 sixOutputs, f32 level, f32 pan, f32 fadeIn) override {
    ::PlayVoice(static_cast<i32>(number), sixOutputs != 0, level, pan, SaturateToInt<u32>(fadeIn));  // a script's fade: any float
  }
  void SetQuiet() override {
    if (g_pVoicePlayer) g_pVoicePlayer->SetQuiet(0);
  }
};

class CSaveSoundEffects final : public ISaveSoundEffects {
 public:
  void PlaySe(u32 id, i32 pitch) override { ::PlaySe(id, static_cast<f32>(pitch)); }
};

// The stage's sounds (hits, breaks, loop sounds) through the sound-effect
// manager, while it exists.
class CStageSeSounds final : public IStageSounds {
 public:
  u32 Play(u32 id, u32* outHandle) override { return g_pSeManager ? g_pSeManager->Play(id, outHandle) : 0; }
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle) override {
    return g_pSeManager ? g_pSeManager->Play3d(id, position, outHandle) : 0;
  }
  u32 FadeOutSe(u32 handle, u32 frames) override { return g_pSeManager ? g_pSeManager->FadeOutSe(handle, frames) : 0; }
  u32 StopSe(u32 handle) override { return g_pSeManager ? g_pSeManager->StopSe(handle) : 0; }
} g_stageSeSounds;

CGameSoundWorld g_soundWorld;
CGameBattleSoundWorld g_battleSoundWorld;
CMovieServices g_movieServices;
CGameSoundHooks g_soundHooks;
CCampaignVoicePlayer g_voicePlayer;
CSaveSoundEffects g_saveSounds;

}  // namespace

namespace adapters {

IGameSoundWorld* GameSoundWorld() { return &g_soundWorld; }
IBattleSoundWorld* BattleSoundWorld() { return &g_battleSoundWorld; }
orgl::IMovieServices* MovieServices() { return &g_movieServices; }
IGameSoundHooks* GameSoundHooks() { return &g_soundHooks; }
IVoicePlayer* VoicePlayer() { return &g_voicePlayer; }
ISaveSoundEffects* SaveSoundEffects() { return &g_saveSounds; }
IStageSounds* StageSounds() { return &g_stageSeSounds; }

}  // namespace adapters
