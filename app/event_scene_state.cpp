#include "app/event_scene_state.h"

#include "app/flow_services.h"
#include "app/flow_state_manager.h"
#include "game/data/resources/game_resource_manager.h"

S_FLOW_SERVICES g_FlowServices{};

bool CEventSceneState::Load(u32 event, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  return !g_FlowServices.loadEventScene || g_FlowServices.loadEventScene(event, m_previousState);
}

bool CEventSceneState::Enter(u32 event, u32, u32, u32) {
  m_previousState = g_FlowStateManager.GetPreviousId();
  if (g_FlowStateManager.GetFrameMode() != kFrameMode30) {
    m_savedFrameMode = g_FlowStateManager.GetFrameMode();
    g_FlowStateManager.SetFrameMode(kFrameMode30);
  }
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
  if (m_savedFrameMode != 0) g_FlowStateManager.SetFrameMode(m_savedFrameMode);
  m_savedFrameMode = 0;
}
