#include "game/session/event_scene_state.h"

#include "game/session/adapters/battle_views.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/se_manager.h"
#include "game/battle/rules/battle_load.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_manager.h"
#include "game/event/scene/scene_online.h"
#include "game/event/talk/talk_scene.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"
#include "game/ui/draw2d/screen_fade.h"

S_FLOW_SERVICES g_FlowServices{};

namespace {

// The draw kinds of the scene render object: the event scene's and the
// talk scene's.
constexpr u32 kEventSceneDrawKind = 2;
constexpr u32 kTalkSceneDrawKind = 4;
// The listener stands at the camera of view 0.
constexpr u32 kListenerAtCamera = 2;

// The stage's 3-D sounds and its sound layout wait under a scene.
void PauseStageSounds(bool paused) {
  CSeManager* se = g_pSeManager;
  if (!se) return;
  if (paused) {
    se->PauseAmbience();
  } else {
    se->ResumeAmbience();
  }
}

// The renderer's view 0 draws the scene's set-up (the event scene's takes
// its lights), both pass flags on, and the effect layers of the scene: the
// event scene's own layer 2 alone, the talk scene's characters on layer 1
// beside it.
void InstallSceneRenderHooks(bool talk) {
  (void)(talk ? SetupSceneViewDraws() : SetupEventViewDraws());
  (void)SetDefaultPassFlags();
  if (CEffectManager* effects = CEffectManager::Get()) {
    if (talk) {
      SetEffectLayers12(effects);
    } else {
      SetEffectLayersOnly2(effects);
    }
  }
}

// At Leave: the passes reset before the state below draws again (a bound
// battle gets its view draws back), the default effect layers, the draw
// parameter back to the render object's own (it may name a scene that goes).
void ResetSceneRenderer() {
  adapters::RestoreBattleViewDraws();
  if (CEffectManager* effects = CEffectManager::Get()) SetDefaultEffectLayers(effects);
  (void)ResetSceneDrawParam();
}

void PlaceSceneListener() { BattleSoundDirector().SetListenerFromView(0, kListenerAtCamera, nullptr, nullptr); }

// The first steps of both states: the stage's sounds wait, the scene render
// object takes the scene's draw kind and the battle views one view. At Enter,
// not in the Load on the loader thread: the sound layout and the views are
// the main thread's.
void BeginSceneState(const void* drawParameter, u32 drawKind) {
  PauseStageSounds(true);
  (void)SetSceneDrawParam({drawParameter, drawKind});
  SetBattleViewLayout(true);
}

}  // namespace

bool CEventSceneState::Load(u32 event, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  return !g_FlowServices.eventScenes || g_FlowServices.eventScenes->LoadEventScene(event, m_previousState);
}

bool CEventSceneState::Enter(u32 event, u32 synced, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  BeginSceneState(nullptr, kEventSceneDrawKind);
  g_FlowStateManager.HoldSceneFrameMode();
  // An event out of range has already asked to leave; the state itself
  // entered.
  const bool inRange =
      !g_FlowServices.eventScenes || g_FlowServices.eventScenes->EnterEventScene(event, m_previousState, synced);
  if (!inRange) return true;
  InstallSceneRenderHooks(false);
  if (g_pGameResourceManager) g_pGameResourceManager->SetSequenceWord(0);
  return true;
}

void CEventSceneState::Update(f32) {
  if (g_FlowServices.eventScenes) g_FlowServices.eventScenes->UpdateEventScene(g_FlowStateManager.GetRealFrameTime());
  PlaceSceneListener();
}

void CEventSceneState::Draw() {
  if (g_FlowServices.eventScenes) g_FlowServices.eventScenes->DrawEventScene();
}

void CEventSceneState::Draw2D() {
  if (g_FlowServices.eventScenes) g_FlowServices.eventScenes->Draw2DEventScene();
}

void CEventSceneState::Leave() {
  if (g_FlowServices.eventScenes) g_FlowServices.eventScenes->LeaveEventScene();
  g_FlowStateManager.RestoreSceneFrameMode();
  PauseStageSounds(false);
  SetBattleViewLayout(false);
  ResetSceneRenderer();
  // The scene drew in 3-D: its scene lights go with it.
  ResetSecondLightManager();
  ResetFirstLightManager();
}

// ---- flow state 35 ------------------------------------------------------------------------------

bool CEventPlayerState::Load(u32 talk, u32 p2, u32 p3, u32 p4) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  return !g_FlowServices.talkScene || g_FlowServices.talkScene->LoadTalkScene(talk, m_previousState, p2, p3, p4);
}

bool CEventPlayerState::Enter(u32 talk, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  if (!g_FlowServices.talkScene) {
    PopFlowState(0);
    return true;
  }
  CTalkScene* scene = CTalkScene::Get();
  BeginSceneState(scene ? &scene->GetView() : nullptr, kTalkSceneDrawKind);
  g_ScreenFade.SetCinemaOverlay(true, 0.0f);
  g_FlowStateManager.HoldSceneFrameMode();
  // A talk out of range has already asked to leave; the state itself entered.
  if (g_FlowServices.talkScene->EnterTalkScene(talk, m_previousState)) InstallSceneRenderHooks(true);
  return true;
}

void CEventPlayerState::Update(f32) {
  if (g_FlowServices.talkScene) g_FlowServices.talkScene->UpdateTalkScene(g_FlowStateManager.GetRealFrameTime());
  PlaceSceneListener();
}

void CEventPlayerState::Draw() {
  if (g_FlowServices.talkScene) g_FlowServices.talkScene->DrawTalkScene();
}

void CEventPlayerState::Draw2D() {
  if (g_FlowServices.talkScene) g_FlowServices.talkScene->Draw2DTalkScene();
}

void CEventPlayerState::Leave() {
  if (g_FlowServices.talkScene) g_FlowServices.talkScene->LeaveTalkScene();
  g_FlowStateManager.RestoreSceneFrameMode();
  if (g_pSeManager) {
    g_pSeManager->StopAll();
    g_pSeManager->ResumeAll(false);
  }
  PauseStageSounds(false);
  CSceneOnlineSkip::Reset();
  g_ScreenFade.SetCinemaOverlay(false, 0.0f);
  ResetSceneRenderer();
  // The talk scene drew in 3-D: its scene lights go with it.
  ResetSecondLightManager();
  ResetFirstLightManager();
}
