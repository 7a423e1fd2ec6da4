// The stage's player views and the per-player hooks the battle's frame calls;
// each forwards to the player's stage view or the scene builder.
#include <cassert>

#include "game/data/world_sites.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_services.h"

CStagePlayerView* CStage::CreatePlayerView(u32 player, void* scene, IStageViewServices* services) {
  assert(m_allocator && services);
  if (player >= 2) return nullptr;
  CStagePlayerView::Destroy(m_playerViews[player]);
  m_playerViews[player] = nullptr;
  StagePlayerViewSetup setup{};
  setup.allocator = m_allocator;
  setup.scene = scene;
  setup.record.stage = this;
  setup.slot = player;
  setup.stageNumber = m_stageNumber;
  setup.gridRows = m_grid && m_grid->height ? m_grid->height : kStageGridMaxRows;
  setup.terrain = m_terrain;
  setup.services = services;
  m_playerViews[player] = CStagePlayerView::Create(setup);
  return m_playerViews[player];
}

void CStage::DestroyPlayerViews() {
  for (CStagePlayerView*& view : m_playerViews) {
    CStagePlayerView::Destroy(view);
    view = nullptr;
  }
}

void CStage::SetPlayerView(u32 player, const orgl::S_CAMERA& view) {
  if (player >= 2) return;
  if (CStagePlayerView* v = m_playerViews[player]) {
    v->GetCullingResult()->TakeView(view);
    v->SetOccluderView(view, IsOverrideActive(), m_overrideStageNumber);
  }
  if (m_sceneBuilder) m_sceneBuilder->SetView(player, view);
  // wired at merge: player 0 controls the stage effect placements (CStageEffectPlacements)
  m_lastView = view;
}

void CStage::SetPlayerTerrainView(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player))
    v->SetTerrainView(view, m_overrideWords[0] ? m_overrideStageNumber : m_stageNumber, !IsOverrideActive());
}

void CStage::RequestPlayerViewBuild(u32 player, const orgl::S_CAMERA& view, const orgl::S_FLOAT_VECTOR4& lightDirection,
                                    const StagePlayerCameraRecord& camera) {
  if (player >= 2) return;
  StageLightRequest light{};
  light.direction = lightDirection;
  if (m_playerBuildBits >> player & 1) {
    for (u32 i = 0; i < 4; ++i) light.splitDistance[i] = camera.splitDistance[i];
    light.cascadeCount = 4;
    light.doubledFieldOfView = 2.0f * camera.fieldOfView;
    if (CStagePlayerView* v = m_playerViews[player])
      ComputeCascadeBounds(v->GetCullingResult(), view, lightDirection, camera.splitDistance[3]);
  }
  if (m_sceneBuilder) m_sceneBuilder->SetLightRequest(player, light);
}

void CStage::SetPlayerViewMatrices(u32 player, const orgl::S_CAMERA& second, const orgl::S_FLOAT_VECTOR4& direction,
                                   u32 word) {
  (void)word;
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetViewMatrices(second, direction, m_sceneBuilder);
}

void CStage::CopyPlayerViewParams(u32 player, const void* sceneView) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->CopyViewParams(sceneView);
}

void CStage::SetPlayerEnvironment(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetEnvironmentView(view);
}

void CStage::UpdatePlayerObjects(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetRiverView(view, GetActiveRivers());
}

void CStage::UpdatePlayerPlacement(u32 player, const orgl::S_CAMERA& view) {
  // wired at merge: the active data's grass field (CStage grass set)
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetGrassView(view, nullptr);
}

void CStage::SetPlayerDrawItem(u32 player, u32 item, orgl::CResource* object, const orgl::S_FLOAT_MATRIX44* matrix) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetDrawItem(item, object, matrix);
}

void CStage::SetPlayerViewWords(u32 player, u32 a, u32 b) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetViewWords(a, b);
}
void CStage::SetPlayerViewWordsB(u32 player, u32 a, u32 b) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetViewWordsB(a, b);
}
void CStage::SetPlayerViewWordC(u32 player, u32 value) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetViewWordC(value);
}
void CStage::SetPlayerViewWordD(u32 player, u32 value) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetViewWordD(value);
}

void CStage::UpdateAllPlayerViews(f32 step) {
  for (CStagePlayerView* v : m_playerViews)
    if (v) v->Update(step);
}

void CStage::UpdatePlayerViewFrames() {
  // wired at merge: the active data's instance table, instance effect slots
  // and the object list's effect ids (StageInstanceEffectSources)
  const StageInstanceEffectSources sources{};
  const u32 flowState = GetStageFlowState();
  for (CStagePlayerView* v : m_playerViews)
    if (v) v->UpdateInstanceEffects(sources, flowState);
}

u32 CStage::ForwardPlayerRequest(u32 player, StageBoxVisitor* visitor, u32 word) {
  CStagePlayerView* v = GetPlayerView(player);
  return v ? v->ForwardRequest(visitor, word) : 0;
}

void CStage::VisitPlayerPlacements(u32 player, StageCasterVisitor* visitor) {
  // wired at merge: the active data's instance and model tables (StageJobSources)
  const StageCasterSources sources{};
  if (CStagePlayerView* v = GetPlayerView(player)) v->VisitCasters(visitor, sources);
}

void CStage::GetPlayerOverlayData(u32 player, void* sceneView) {
  // wired at merge: the active data's light lists (CStageLightLists)
  const CStageLightLists* lights = nullptr;
  const bool night = m_host && IsNightClockTime(m_host->GetBattleClock());
  if (CStagePlayerView* v = GetPlayerView(player)) v->GetOverlayData(sceneView, lights, night);
}

void CStage::SetViewPassTexture(u32 player, u32 i, orgl::CDX11Texture* texture) {
  if (CStagePlayerView* v = GetPlayerView(player); v && i < 2) v->passTextures[i] = texture;
}

orgl::CDX11Texture* CStage::GetViewPassTexture(u32 player, u32 i) const {
  const CStagePlayerView* v = GetPlayerView(player);
  return v && i < 2 ? v->passTextures[i] : nullptr;
}
