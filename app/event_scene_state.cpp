#include "app/event_scene_state.h"

#include "app/flow_services.h"
#include "app/flow_state_manager.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/render/view_passes.h"

S_FLOW_SERVICES g_FlowServices{};

bool CEventSceneState::Load(u32 event, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  return !g_FlowServices.loadEventScene || g_FlowServices.loadEventScene(event, m_previousState);
}

bool CEventSceneState::Enter(u32 event, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  g_FlowStateManager.HoldSceneFrameMode();
  // An event out of range has already asked to leave; the state itself
  // entered.
  const bool inRange = !g_FlowServices.enterEventScene || g_FlowServices.enterEventScene(event, m_previousState);
  if (inRange && g_pGameResourceManager) g_pGameResourceManager->SetSequenceWord(0);
  return true;
}

void CEventSceneState::Update(f32) {
  if (g_FlowServices.updateEventScene) g_FlowServices.updateEventScene(g_FlowStateManager.GetRealFrameTime());
}

void CEventSceneState::Draw() {
  if (g_FlowServices.drawEventScene) g_FlowServices.drawEventScene();
}

void CEventSceneState::Draw2D() {
  if (g_FlowServices.draw2DEventScene) g_FlowServices.draw2DEventScene();
}

void CEventSceneState::Leave() {
  if (g_FlowServices.leaveEventScene) g_FlowServices.leaveEventScene();
  g_FlowStateManager.RestoreSceneFrameMode();
  // The scene drew in 3-D: its scene lights go with it.
  ResetSecondLightManager();
  ResetFirstLightManager();
}

// ---- flow state 35 ------------------------------------------------------------------------------

bool CEventPlayerState::Load(u32 talk, u32 p2, u32 p3, u32 p4) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  return !g_FlowServices.loadTalkScene || g_FlowServices.loadTalkScene(talk, m_previousState, p2, p3, p4);
}

bool CEventPlayerState::Enter(u32 talk, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  if (!g_FlowServices.enterTalkScene) {
    PopFlowState(0);
    return true;
  }
  g_FlowStateManager.HoldSceneFrameMode();
  // A talk out of range has already asked to leave; the state itself entered.
  (void)g_FlowServices.enterTalkScene(talk, m_previousState);
  return true;
}

void CEventPlayerState::Update(f32) {
  if (g_FlowServices.updateTalkScene) g_FlowServices.updateTalkScene(g_FlowStateManager.GetRealFrameTime());
}

void CEventPlayerState::Draw() {
  if (g_FlowServices.drawTalkScene) g_FlowServices.drawTalkScene();
}

void CEventPlayerState::Draw2D() {
  if (g_FlowServices.draw2DTalkScene) g_FlowServices.draw2DTalkScene();
}

void CEventPlayerState::Leave() {
  if (g_FlowServices.leaveTalkScene) g_FlowServices.leaveTalkScene();
  g_FlowStateManager.RestoreSceneFrameMode();
  // The talk scene drew in 3-D: its scene lights go with it.
  ResetSecondLightManager();
  ResetFirstLightManager();
}
