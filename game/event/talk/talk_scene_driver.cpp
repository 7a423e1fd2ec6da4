#include "game/event/talk/talk_scene_driver.h"

#include <cmath>

#include "game/audio/bgm_player.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_bank.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_sets.h"
#include "game/data/game_flags.h"
#include "game/online/net_battle.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_senders.h"
#include "game/online/net_shared_state.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

bool TalkSceneDriver::Load(u32 talk, u32 previousState, u32 p2, u32 p3, u32 p4) {
  m_fromField = previousState == eSTATE_BATTLE_FRAME;
  m_talk = talk;
  m_subState = 0;
  m_skipNoticeSent = m_endNoticeSent = false;
  if (talk > CTalkScene::kMaxTalk) return true;
  if (!CTalkScene::Get()) {
    if (!CTalkScene::Create(m_devices, m_visuals, m_music)) {
      RequestLeave();
      return false;
    }
    m_created = true;
    if (m_stageBuilder) CTalkScene::Get()->SetStageBuilder(m_stageBuilder);
  }
  CTalkScene* scene = CTalkScene::Get();
  if (!m_host->BindSceneView(&scene->GetView())) return false;
  m_viewBound = true;
  if (m_created) {
    scene->SetFromStage26(previousState == eSTATE_GALLERY_MENU);
    (void)scene->Init(m_persons);
    (void)scene->Load(talk, 0);
  }
  scene->SetupLighting(previousState == eSTATE_GALLERY_MENU);
  scene->SetPlaceWords(static_cast<u16>(p2), static_cast<u16>(p3), static_cast<u16>(p4));
  scene->ClearPostEffects();
  return true;
}

bool TalkSceneDriver::Enter(u32 talk, u32 previousState) {
  m_fromField = previousState == eSTATE_BATTLE_FRAME;
  if (talk > CTalkScene::kMaxTalk || !CTalkScene::Get()) {
    RequestLeave();
    m_subState = 5;
    return false;
  }
  // The screen fade is the main thread's (its draw steps it): the talk
  // starts from black here, not in the Load.
  m_host->ClearScreenFade();
  m_host->SetScreenBlack();
  if (m_host->IsVoicePlaying()) m_host->CancelVoice();
  // Online the talk starts once the peer is there; offline at once.
  m_peerWait.Begin(IsNetStatusSet(kNetStatusOnline));
  m_host->SetMusicLevel(kMusicLevel, kMusicFadeMs);
  return true;
}

void TalkSceneDriver::RequestLeave() {
  m_request = m_fromField ? EventFlowRequest{EventFlowRequest::kChange, eSTATE_STORY_DISPATCH}
                          : EventFlowRequest{EventFlowRequest::kPop};
  m_host->ApplyFlowRequest(m_request);
}

f32 TalkSceneDriver::StepTime(f32 measured) const {
  const f32 nominal = m_host->GetFrameModeWord() == 2 ? 1.0f / 30.0f : 1.0f / 60.0f;
  if (m_host->IsFadeRunning() || std::fabs(measured - nominal) <= kNominalSlack) return nominal;
  return measured;
}

void TalkSceneDriver::TakeSkip(CTalkScene& scene) {
  m_host->StopSounds();
  m_host->CancelVoice();
  m_host->PlaySkipSound();
  scene.RequestEnd();
}

void TalkSceneDriver::Update(f32 measuredStep) {
  CTalkScene* scene = CTalkScene::Get();
  if (!scene || m_subState > 4) return;
  if (!m_host->IsFadeRunning() && m_host->IsFlowExitRequested()) {
    RequestLeave();
    m_subState = 5;
    return;
  }
  // Without a fade: the talk's own opening fades it in.
  if (!m_peerWait.IsReady() && !m_peerWait.Step()) return;
  const f32 step = StepTime(measuredStep);
  const bool online = m_host->IsOnline();
  switch (m_subState) {
    case 0:
      if (!m_host->IsFadeRunning()) m_subState = 1;
      break;
    case 1:
      scene->Update(step, false);
      // Online the script's end is the scene's flag; the end notice follows
      // the closing fade (sub-state 3).
      if (online && scene->IsOnlineEndSet() && !scene->IsEndRequested()) scene->RequestEnd();
      if (scene->IsSeen() && scene->IsReadyForInput() && !scene->IsEndRequested()) {
        if (!online) {
          if (m_host->IsSkipPressed()) TakeSkip(*scene);
        } else {
          // Online the peer hears of the skip first; it is taken once the
          // session lets it.
          if (!m_skipNoticeSent && m_host->IsSkipPressed()) {
            m_host->SendNotice(kOnlineNotice, m_talk);
            m_skipNoticeSent = true;
          }
          if (m_skipNoticeSent && m_host->IsSessionOk()) TakeSkip(*scene);
        }
      }
      if (scene->IsEnded()) {
        m_host->CancelVoice();
        m_subState = 3;
      } else if (scene->IsEndRequested()) {
        m_subState = 2;
      }
      break;
    case 2:
      scene->Update(step, false);
      if (scene->IsEnded()) {
        m_host->CancelVoice();
        m_subState = 3;
      }
      break;
    case 3:
      if (online && !m_endNoticeSent) {
        m_host->SendNotice(kOnlineNotice, m_talk);
        m_endNoticeSent = true;
      }
      if (m_host->IsFadeRunning() || m_host->IsVoicePlaying() || (online && !m_host->IsSessionOk())) break;
      scene->Update(step, false);
      m_subState = 4;
      break;
    case 4:
      RequestLeave();
      m_subState = 5;
      break;
    default: break;
  }
}

void TalkSceneDriver::Draw() {
  if (CTalkScene* scene = CTalkScene::Get(); scene && m_subState <= 4) scene->Draw();
}

void TalkSceneDriver::Draw2D() {
  if (CTalkScene* scene = CTalkScene::Get(); scene && m_subState <= 4) scene->Draw2D();
}

void TalkSceneDriver::Leave() {
  if (m_talk == kAchievementTalk) m_host->UnlockAchievement(kTalkAchievement);
  if (CTalkScene* scene = CTalkScene::Get()) {
    scene->ClearPostEffects();
    scene->GetCast().RemovePlace();
    scene->ReleaseEnvironment();
  }
  if (m_created) {
    if (CTalkScene* scene = CTalkScene::Get()) {
      scene->Unload();
      scene->Term();
    }
    // Nothing may name the view once the scene is gone.
    if (m_viewBound) m_host->UnbindSceneView(), m_viewBound = false;
    CTalkScene::DestroyTalkScene();
    m_created = false;
  }
  if (m_viewBound) m_host->UnbindSceneView(), m_viewBound = false;
  m_host->CancelVoice();
  m_host->StopSounds();
  m_talk = CTalkScene::kNoTalk;
}

// ---- the game's host and devices ----------------------------------------------------------------

namespace {

bool ScreenFadeRunning() {
  const u32 state = g_ScreenFade.GetState();
  return state == CScreenFade::kFadingIn || state == CScreenFade::kFadingOut;
}

}  // namespace

bool CGameTalkSceneDriverHost::IsSkipPressed() { return (EventPressedButtons(0) & kSkipButton) != 0; }
bool CGameTalkSceneDriverHost::IsFadeRunning() { return ScreenFadeRunning(); }
void CGameTalkSceneDriverHost::SetScreenBlack() { g_ScreenFade.SetBlack(); }
void CGameTalkSceneDriverHost::ClearScreenFade() { g_ScreenFade.FadeIn(0.0f); }
bool CGameTalkSceneDriverHost::IsVoicePlaying() { return g_pVoicePlayer && g_pVoicePlayer->IsPlaying(); }
void CGameTalkSceneDriverHost::CancelVoice() {
  if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
}
void CGameTalkSceneDriverHost::StopSounds() {
  if (g_pSeManager) g_pSeManager->StopAll();
}
void CGameTalkSceneDriverHost::PlaySkipSound() { PlaySe(TalkSceneDriver::kSkipSound, 1.0f); }
void CGameTalkSceneDriverHost::ApplyFlowRequest(const EventFlowRequest& request) { ApplyEventFlowRequest(request); }
void CGameTalkSceneDriverHost::SetMusicLevel(f32 level, u32 fadeMs) {
  if (g_pBgmPlayer) g_pBgmPlayer->SetVolume(level, fadeMs);
}
void CGameTalkSceneDriverHost::UnlockAchievement(u32 id) { UnlockEventAchievement(id); }
u32 CGameTalkSceneDriverHost::GetFrameModeWord() { return UiFrameMode(); }
bool CGameTalkSceneDriverHost::IsOnline() { return IsOnlineBattle(); }
void CGameTalkSceneDriverHost::SendNotice(u32 kind, u32 value) { (void)SendSessionNotice(kind, value); }
bool CGameTalkSceneDriverHost::IsSessionOk() { return IsNetSessionOk(&g_NetConnectDialog); }
bool CGameTalkSceneDriverHost::IsFlowExitRequested() { return IsEventFlowExitRequested(); }

u32 CGameTalkSceneDevices::GetPressed() { return EventPressedButtons(0); }
u32 CGameTalkSceneDevices::GetHeld() { return g_UiServices.input ? g_UiServices.input->GetPad(0).held : 0u; }
void CGameTalkSceneDevices::GetStick(f32* x, f32* y) {
  const S_UI_PAD pad = g_UiServices.input ? g_UiServices.input->GetPad(0) : S_UI_PAD{};
  *x = pad.stick[0], *y = pad.stick[1];
}
u32 CGameTalkSceneDevices::GetConfirmMapping() { return EventDecideButtonMask(); }
u32 CGameTalkSceneDevices::GetFrameModeWord() { return UiFrameMode(); }
bool CGameTalkSceneDevices::IsOnline() { return IsOnlineBattle(); }
bool CGameTalkSceneDevices::IsFadeRunning() { return ScreenFadeRunning(); }
void CGameTalkSceneDevices::StartFade(bool out, u32 colour, f32 seconds, bool layer7) {
  g_ScreenFade.SetColour(colour);
  g_ScreenFade.SetLayer(layer7 ? 7u : kScreenFadeLayer);
  if (out) g_ScreenFade.FadeOut(seconds);
  else g_ScreenFade.FadeIn(seconds);
}
void CGameTalkSceneDevices::SetFadeColour(u32 colour) { g_ScreenFade.SetColour(colour); }
u32 CGameTalkSceneDevices::PlaySound(u32 id) {
  u32 handle = 0;
  if (g_pSeManager) (void)g_pSeManager->Play(id, &handle);
  return handle;
}
void CGameTalkSceneDevices::StopSound(u32 handle) {
  if (g_pSeManager && handle) (void)g_pSeManager->StopSe(handle);
}
void CGameTalkSceneDevices::StopAllSounds() {
  if (g_pSeManager) g_pSeManager->StopAll();
}
void CGameTalkSceneDevices::FadeOutSounds(u32 frames) {
  if (g_pSeManager) (void)g_pSeManager->FadeOutAll(frames);
}
u32 CGameTalkSceneDevices::PlayLoopSound(u32 id) { return PlaySound(id); }
void CGameTalkSceneDevices::StopLoopSound(u32 handle, u32) { StopSound(handle); }
bool CGameTalkSceneDevices::IsVoicePlaying() { return g_pVoicePlayer && g_pVoicePlayer->IsPlaying(); }
void CGameTalkSceneDevices::CancelVoice() {
  if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
}
void CGameTalkSceneDevices::StopVoice(f32 milliseconds) {
  if (g_pVoicePlayer) g_pVoicePlayer->Stop(0, static_cast<u32>(milliseconds), false);
}
void CGameTalkSceneDevices::Vibrate(u32 motor, u32 frames, f32 strength) {
  if (g_UiServices.input) g_UiServices.input->SetPadVibration(0, motor, frames, strength);
}
bool CGameTalkSceneDevices::GetGameFlag(u32 flag) { return IsGameFlagSet(flag); }
void CGameTalkSceneDevices::SetGameFlag(u32 flag) { ::SetGameFlag(flag); }
f32 CGameTalkSceneDevices::GetTimeOfDay() { return g_BattleGlobals.clock; }
u32 CGameTalkSceneDevices::GetWeather() { return g_BattleGlobals.weather; }
i32 CGameTalkSceneDevices::GetGalleryIndex(u32 talk) {
  const u32 g = g_GalleryTable.FindType1(talk);
  return g < kGalleryCount ? static_cast<i32>(g) : -1;
}
void CGameTalkSceneDevices::LoadSoundBank() {
  if (g_pSeManager) (void)g_pSeManager->LoadFixedBank(kTalkSoundBank);
}
void CGameTalkSceneDevices::ReleaseSoundBank() {
  if (g_pSeManager) (void)g_pSeManager->ReleaseFixedBank(kTalkSoundBank);
}
u32 CGameTalkSceneDevices::GetTalkKind(u32 talk) {
  const S_GALLERY_ENTRY* entry = g_GalleryTable.GetEntry(g_GalleryTable.FindType1(talk));
  // Byte 8 of the record, a byte the campaign's gallery readers leave alone.
  return entry ? entry->reserved7[1] : 0u;
}

// ---- the game's character loader and effect player of the talk ---------------------------------

void CGameTalkCharacterLoader::RequestModelSet(const SceneCharaVisualSpec& spec) {
  if (CGameResourceManager* manager = g_pGameResourceManager)
    manager->RequestUnitModels(spec.visual, spec.variant, spec.zero, 0, false);
}
void CGameTalkCharacterLoader::RequestModel(u32 model) {
  if (CGameResourceManager* manager = g_pGameResourceManager) manager->RequestModel(model, 0, 0, false);
}
void CGameTalkCharacterLoader::Flush() {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (manager && manager->ProcessRequests()) (void)manager->BindLoadedResources();
}
void CGameTalkCharacterLoader::ReleaseModelSet(const SceneCharaVisualSpec& spec) {
  if (CGameResourceManager* manager = g_pGameResourceManager)
    manager->ReleaseUnitModels(spec.visual, spec.variant, spec.zero);
}
void CGameTalkCharacterLoader::ReleaseModel(u32 model) {
  if (CGameResourceManager* manager = g_pGameResourceManager) manager->ReleaseModel(model);
}
void CGameTalkCharacterLoader::RequestAppearance(const CCharaLookRecord& record) {
  if (CGameResourceManager* manager = g_pGameResourceManager) manager->RequestAppearance(record, 0);
}
void CGameTalkCharacterLoader::ReleaseAppearance(const CCharaLookRecord& record) {
  if (CGameResourceManager* manager = g_pGameResourceManager) manager->ReleaseAppearance(record);
}
ITalkCharacterLoader* GetGameTalkCharacterLoader() {
  static CGameTalkCharacterLoader loader;
  return &loader;
}

EffectHandle CGameTalkEffectPlayer::Play(u32 id) {
  EffectHandle h = kInvalidEffectHandle;
  CEffectManager* m = CEffectManager::Get();
  // Mode 2: layer 2, one of the two the talk scene keeps on.
  return m ? PlayEffectLayer2(m, &h, static_cast<i32>(id)) : h;
}
bool CGameTalkEffectPlayer::IsAlive(EffectHandle h) {
  CEffectManager* m = CEffectManager::Get();
  return m && IsEffectAlive(m, h) != 0;
}
void CGameTalkEffectPlayer::Release(EffectHandle h) {
  if (CEffectManager* m = CEffectManager::Get()) (void)ReleaseEffect(m, h);
}
void CGameTalkEffectPlayer::Place(EffectHandle h, const orgl::S_FLOAT_MATRIX44& pose, f32 scale) {
  CEffectManager* m = CEffectManager::Get();
  if (!m) return;
  SetEffectPose(m, h, pose);
  ScaleEffectEmitters(m, h, scale);
}
i32 CGameTalkEffectPlayer::GetStageEffectFile(u32 stage, u32 variant) {
  const u32 file = StageEffectSetFile(stage, variant);
  return file == kNoEffectFile ? -1 : static_cast<i32>(file);
}
void CGameTalkEffectPlayer::QueueBank(u32 file) {
  // A full set list drops the bank: its effects then do not play.
  if (CEffectManager* m = CEffectManager::Get()) (void)RegisterExtraEffectSet(m, file);
}
void CGameTalkEffectPlayer::LoadQueuedBanks() {
  if (CEffectManager* m = CEffectManager::Get()) (void)LoadExtraEffectSets(m);
}
void CGameTalkEffectPlayer::ReleaseBanks() {
  if (CEffectManager* m = CEffectManager::Get()) UnloadExtraEffectSets(m);
}
ITalkEffectPlayer* GetGameTalkEffectPlayer() {
  static CGameTalkEffectPlayer player;
  return &player;
}
