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
#include "game/ai/ai_command.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/session/adapters/battle.h"
#include "engine/core/not_built.h"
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

// Where a character's sounds play: its draw block's root translation.
bool RootPosition(const CCharacter& c, orgl::S_FLOAT_VECTOR4* out) {
  const CCharaModelSet* model = c.GetModel();
  if (!model) return false;
  const orgl::S_FLOAT_MATRIX44& root = model->DrawBlock().root;
  *out = {root.m[3][0], root.m[3][1], root.m[3][2], 1.0f};
  return true;
}

// Game sound's view of the game: the main loop's frame mode and, while a
// battle runs, its flags, players, clock period and characters.
class CGameSoundWorld final : public CNoBattleSoundWorld {
 public:
  u32 GetFrameMode() override { return g_FlowStateManager.GetFrameMode(); }
  u32 GetEnvironmentSetting() override {
    NotBuilt(EStandIn::kSoundEnvironmentSetting);
    return CNoBattleSoundWorld::GetEnvironmentSetting();
  }
  u32 GetBattleTimePeriod() override { return g_pBattleWorld ? ::GetBattleTimePeriod() : CNoBattleSoundWorld::GetBattleTimePeriod(); }
  u64 GetBattleFlags() override { return g_pBattleWorld ? g_BattleGlobals.flags : 0; }
  u32 GetPlayerCount() override { return adapters::BattlePlayerCount(); }
  u32 GetListeningPlayer() override { return adapters::LocalPlayerIndex(); }
  bool GetPlayerCharacterPosition(u32 player, orgl::S_FLOAT_VECTOR4* out) override {
    const CCharacter* c = adapters::PlayerForceCharacter(player);
    if (!c) return false;
    *out = c->m_position;
    return true;
  }
  bool GetCharacterSoundInfo(const CCharacter* character, S_CHARACTER_SOUND_INFO* out) override {
    if (!character) return false;
    out->isPlayerCharacter = character->m_playerSlot == 0 || character->m_playerSlot == 1;
    out->playerNumber = out->isPlayerCharacter ? static_cast<u32>(character->m_playerSlot) : 2u;
    out->hasRootMatrix = RootPosition(*character, &out->position);
    if (!out->hasRootMatrix) out->position = character->m_position;
    return true;
  }
  i32 GetStageAmbienceSet() override {
    NotBuilt(EStandIn::kSoundStageAmbienceSet);
    return CNoBattleSoundWorld::GetStageAmbienceSet();
  }
};

// What the battle sound director reads of the game: the flow state, the
// screen fade and, while a battle world stands, its globals, the players'
// characters and commands, the AI command table, the views' cameras and the
// event HUD's flag word.
class CGameBattleSoundWorld final : public CNoBattleSoundDirectorWorld {
 public:
  u32 GetFlowState() override { return g_FlowStateManager.GetCurrentId(); }
  f32 GetScreenFadeOpacity() override { return g_ScreenFade.GetAlpha(); }
  u32 GetGameMode() override { return InBattle() ? g_BattleGlobals.gameMode : 0; }
  u32 GetResultCode() override { return InBattle() ? g_BattleGlobals.result : kBattleResultUndecided; }
  u32 GetStage() override { return InBattle() ? g_BattleGlobals.stageId : 0; }
  u32 GetPlayerCount() override { return InBattle() ? adapters::BattlePlayerCount() : 0; }
  u32 GetListeningPlayer() override { return adapters::LocalPlayerIndex(); }
  u64 GetBattleFlags() override { return InBattle() ? g_BattleGlobals.flags : 0; }
  f32 GetBattleClock() override { return InBattle() ? g_BattleGlobals.clock : 0.0f; }
  // The battle's reserved and selected tracks hold the music as it is.
  i32 GetEventMusicOverride(u32 i) override {
    if (!InBattle() || i > 1) return -1;
    return i == 0 ? g_BattleGlobals.bgmTrackA : g_BattleGlobals.bgmTrackB;
  }
  bool GetCharacter(u32 player, S_BATTLE_SOUND_CHARACTER* out) override {
    const CCharacter* c = InBattle() ? adapters::PlayerForceCharacter(player) : nullptr;
    if (!c) return false;
    out->statusBits = c->m_stats.flags;
    const ActionRecord* action = c->m_action.CurrentAction();
    out->currentAction = action ? static_cast<i32>(action->id) : -1;
    out->actionFlags = action && action->FlagWordBit(3, kActionWord3Special) ? kSoundActionSpecial : 0u;
    out->stateValue = c->ActionClass();
    out->actionKind = c->m_actionKind;
    out->life = c->m_stats.life;
    out->maxLife = c->m_stats.maxLife;
    out->position = c->m_position;
    out->velocity = c->m_locomotion.moveVelocity;
    return true;
  }
  bool HasAiCommand(u32 player) override { return Command(player) != nullptr; }
  bool IsSpecialActionActive(u32 player) override {
    const CAiCommand* command = Command(player);
    return command && command->character && command->character->IsSpecialActionActive();
  }
  bool GetAiRecord(u32 index, S_BATTLE_SOUND_AI* out) override {
    const CAiCommand* c = InBattle() && g_pAiCommandTable ? g_pAiCommandTable->Get(index) : nullptr;
    if (!c) return false;
    out->active = c->inUse != 0;
    // The command's linked record is its troop: counted while the troop is in use.
    out->linkedInUse = c->troop && c->troop->Has(eTF_IN_USE);
    out->stateCode = c->GetStateCode();
    out->distanceSq[0] = c->work.playerDistanceSq[0];
    out->distanceSq[1] = c->work.playerDistanceSq[1];
    return true;
  }
  bool GetViewCamera(u32 view, orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) override {
    const CBattleView* v = InBattle() && g_pBattleMain && view < 2 ? g_pBattleMain->m_views[view] : nullptr;
    if (!v) return false;
    const CSceneCamera& camera = v->GetCamera(1);
    *eye = camera.eye, *target = camera.target;
    return true;
  }
  void SetHudCrowdBit(bool on) override {
    if (!g_pBattleEventHudState) return;
    u32& flags = g_pBattleEventHudState->Data().hudFlags;
    flags = on ? flags | kEventHudNoIdleActions : flags & ~kEventHudNoIdleActions;
  }

 private:
  static bool InBattle() { return g_pBattleWorld != nullptr; }
  // The AI command of player n's force character.
  static const CAiCommand* Command(u32 player) {
    const CCharacter* c = InBattle() ? adapters::PlayerForceCharacter(player) : nullptr;
    return c ? c->m_stats.aiCommand : nullptr;
  }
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
