#include "game/session/states/battle_cutscene_state.h"

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/states/in_battle_host.h"
#include "game/event/cutscene/cutscene_driver.h"

bool CBattleCutsceneState::Enter(u32, u32, u32, u32) {
  m_driver = g_FlowServices.battleCutscene;
  m_finished = 0;
  m_running = 0;
  if (!m_driver) {
    m_finished = 1;
    return true;
  }
  // A header that plays nothing leaves the driver done at its first update.
  (void)m_driver->Load();
  // The battle around the scene once its view is made.
  if (g_FlowServices.cutscene) g_FlowServices.cutscene->BeginCutsceneScene();
  m_sceneBegun = 1;
  m_driver->Enter();
  // The cutscene's actors play alone on the world's stage.
  if (g_FlowServices.cutscene) {
    g_FlowServices.cutscene->ShowWorldCharacters(false);
    m_worldHidden = 1;
  }
  m_running = 1;
  return true;
}

void CBattleCutsceneState::Leave() {
  if (m_driver) m_driver->Leave();
  if (m_worldHidden && g_FlowServices.cutscene) g_FlowServices.cutscene->ShowWorldCharacters(true);
  m_worldHidden = 0;
  if (m_sceneBegun && g_FlowServices.cutscene) g_FlowServices.cutscene->EndCutsceneScene();
  m_sceneBegun = 0;
  m_driver = nullptr;
  m_running = 0;
}

void CBattleCutsceneState::Update(f32 factor) {
  if (IsOnlineStatusFlagSet()) {
    PopFlowState(0, 0, 0, 0);
    return;
  }
  if (IFlowBattleRoad* road = g_FlowServices.battleRoad) road->KickLoads();
  if (m_finished) {
    PopFlowState(0, 0, 0, 0);
    return;
  }
  // The world the cutscene films keeps moving (the battle session's filmed
  // world: its AI, cameras and timers, models and characters).
  if (IInBattleHost* world = g_FlowServices.inBattle) world->RunFilmedWorld(factor / 60.0f);
  m_driver->Update();
  if (m_driver->IsDone()) {
    m_finished = 1;
    m_running = 0;
  }
  if (g_FlowServices.cutscene) g_FlowServices.cutscene->UpdateCutsceneMusic(factor);
  // The battle's positioned sounds are heard from where the cutscene films.
  if (g_FlowServices.cutscene) g_FlowServices.cutscene->PlaceCutsceneListener();
}

void CBattleCutsceneState::Draw() {
  if (m_driver && m_running) m_driver->Draw();
}

void CBattleCutsceneState::Draw2D() {
  if (m_driver && m_running) m_driver->Draw2D();
}
