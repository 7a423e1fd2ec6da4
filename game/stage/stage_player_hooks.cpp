// The stage's player views and the per-player hooks the battle's frame calls;
// each forwards to the player's stage view or the scene builder.
#include <cassert>

#include "game/data/world_sites.h"
#include "game/stage/stage_environment.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_object_drawers.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_services.h"

// Makes the player's view, replacing the one there was. The result is null for a player above 1 or
// when the view cannot be created, and the player's slot is then null too.
CStagePlayerView* CStage::CreatePlayerView(u32 player, void* scene, IStageViewServices* services) {
  assert(m_allocator && services);
  if (player >= 2) return nullptr;
  CStagePlayerView::Destroy(m_playerViews[player]);
  m_playerViews[player] = nullptr;
  StagePlayerViewSetup setup{};
  setup.allocator = m_allocator;
  setup.scene = scene;
  setup.record.stage = this;
  // The views keep this pointer in their draw record, so it has to exist before the setup is
  // passed on.
  if (!m_objectDrawData) RefreshObjectDrawData();
  setup.record.objectDrawData = m_objectDrawData;
  setup.slot = player;
  setup.stageNumber = m_stageNumber;
  // A missing grid or one of height 0 falls back to the largest row count, so the culling result
  // is never sized for no rows.
  setup.gridRows = m_grid && m_grid->height ? m_grid->height : kStageGridMaxRows;
  setup.terrain = m_terrain;
  setup.services = services;
  // The sky needs the terrain step's cloud source; without it the view draws none.
  setup.environment = m_environment && m_environment->GetCloudSource() ? m_environment : nullptr;
  setup.device = m_device;
  m_playerViews[player] = CStagePlayerView::Create(setup);
  // The view draws the lists of its own set: the player's jobs fill it.
  if (m_playerViews[player]) UseDrawListSet(player, m_playerViews[player]->GetDrawRecord().drawLists);
  return m_playerViews[player];
}

// Points the player's jobs at a draw list set; null goes back to the stage's own set for that
// player.
void CStage::UseDrawListSet(u32 player, CStageDrawListSet* set) {
  if (!m_jobPosts || player >= 2) return;
  // The running scene build may still be filling the current set, so it has to finish before the
  // sets are exchanged.
  WaitSceneBuild();
  m_jobPosts->SetDrawListSet(player, set ? set : m_drawListSets[player]);
}

// Allocates the data once and afterwards refills it in place. The address stays the same, so views
// that were given it earlier see the new tables.
void CStage::RefreshObjectDrawData() {
  if (!m_objectDrawData) m_objectDrawData = new StageObjectDrawData;
  m_objectDrawData->materials = m_materialTable;
  StageDrawPart& part = m_objectDrawData->part;
  part.grassField = m_grass[0];
  // The second grass field is offered only during an override; otherwise the drawers get null for
  // it.
  part.overrideGrassField = IsOverrideActive() ? m_grass[1] : nullptr;
  part.objectData = GetObjectData();
}

void CStage::DestroyPlayerViews() {
  for (u32 p = 0; p < 2; ++p) DestroyPlayerView(p);
}

void CStage::DestroyPlayerView(u32 player) {
  if (player >= 2) return;
  // The jobs go back to the stage's own lists first, because destroying the view destroys the set
  // they were filling.
  if (m_playerViews[player]) UseDrawListSet(player, nullptr);
  CStagePlayerView::Destroy(m_playerViews[player]);
  m_playerViews[player] = nullptr;
}

// Hands the frame's camera to whatever needs it: the view's culling and occluders, the scene
// builder and, for player 0 alone, the effect placements. Each receiver is optional, and the
// camera is remembered even if none is there.
void CStage::SetPlayerView(u32 player, const orgl::S_CAMERA& view) {
  if (player >= 2) return;
  if (CStagePlayerView* v = m_playerViews[player]) {
    v->GetCullingResult()->TakeView(view);
    v->SetOccluderView(view, IsOverrideActive(), m_overrideStageNumber);
  }
  if (m_sceneBuilder) m_sceneBuilder->SetView(player, view);
  // The effect placements are shared by the stage, so one player drives them; running them for
  // both would control them twice a frame.
  if (player == 0 && m_effectPlacements) {
    SStageEffectView effectView;
    effectView.position = view.eye;
    effectView.night = m_host && IsNightClockTime(m_host->GetBattleClock());
    effectView.riversRaised = m_riverRaised != 0;
    effectView.overrideActive = IsOverrideActive();
    // An empty service record takes the place of a missing one, since Control takes a reference
    // and cannot be given null.
    const IStageRecordServices none{};
    m_effectPlacements->Control(effectView, m_objectServices.records ? *m_objectServices.records : none);
  }
  m_lastView = view;
}

// The stage number follows override word 0 alone, while the last argument follows either word.
// With only word 1 set, the view keeps the stage's own number but does not pass its terrain list
// to the occluders.
void CStage::SetPlayerTerrainView(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player))
    v->SetTerrainView(view, m_overrideWords[0] ? m_overrideStageNumber : m_stageNumber, !IsOverrideActive());
}

void CStage::RequestPlayerViewBuild(u32 player, const orgl::S_CAMERA& view, const orgl::S_FLOAT_VECTOR4& lightDirection,
                                    const StagePlayerCameraRecord& camera) {
  if (player >= 2) return;
  StageLightRequest light{};
  light.direction = lightDirection;
  // Shifts before masking: with build bits 2, player 1 gets the cascade data and player 0 does
  // not. A player whose bit is clear still sends a request, holding the direction alone and a
  // cascade count of 0.
  if (m_playerBuildBits >> player & 1) {
    for (u32 i = 0; i < 4; ++i) light.splitDistance[i] = camera.splitDistance[i];
    light.cascadeCount = 4;
    light.doubledFieldOfView = 2.0f * camera.fieldOfView;
    // The last split distance is the far end of the cascades, so these bounds cover all four.
    if (CStagePlayerView* v = m_playerViews[player])
      ComputeCascadeBounds(v->GetCullingResult(), view, lightDirection, camera.splitDistance[3]);
  }
  if (m_sceneBuilder) m_sceneBuilder->SetLightRequest(player, light);
}

void CStage::SetPlayerViewMatrices(u32 player, const orgl::S_CAMERA& second, const orgl::S_FLOAT_VECTOR4& direction,
                                   u32 word) {
  (void)word;
  if (CStagePlayerView* v = GetPlayerView(player)) {
    v->SetViewMatrices(second, direction, m_sceneBuilder);
    return;
  }
  // Without a stage view the builder still takes the record: its cycle
  // waits for every input of the frame.
  if (m_sceneBuilder && player < 2) m_sceneBuilder->SetSecondView(player, StageSecondViewRecord{second, 1});
}

// Sends an empty record marked as not present. The builder's cycle waits for this input, so a
// frame without a second view has to say so.
void CStage::SetPlayerNoSecondView(u32 player) {
  if (m_sceneBuilder && player < 2) m_sceneBuilder->SetSecondView(player, StageSecondViewRecord{{}, 0});
}

void CStage::CopyPlayerViewParams(u32 player, const void* sceneView) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->CopyViewParams(sceneView);
}

void CStage::SetPlayerEnvironment(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetEnvironmentView(view, m_environment);
}

// Feeds the player's river list from the active rivers; no stage objects are touched here.
void CStage::UpdatePlayerObjects(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetRiverView(view, GetActiveRivers());
}

// Feeds the player's grass from the current field; the placement table plays no part.
void CStage::UpdatePlayerPlacement(u32 player, const orgl::S_CAMERA& view) {
  if (CStagePlayerView* v = GetPlayerView(player)) v->SetGrassView(view, GetCurrentGrass());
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
  // The instance table is the job sources'; the object data keeps no
  // per-instance effect slots or effect ids yet, so no instance starts one.
  StageInstanceEffectSources sources{};
  // Only the instance table is filled. The effect tables stay null, so the view's update returns
  // before it walks its list.
  if (m_jobSources) sources.instances = m_jobSources->instances;
  const u32 flowState = GetStageFlowState();
  for (CStagePlayerView* v : m_playerViews)
    if (v) v->UpdateInstanceEffects(sources, flowState);
}

// A player without a view answers 0, the same as a request with no visitor.
u32 CStage::ForwardPlayerRequest(u32 player, StageBoxVisitor* visitor, u32 word) {
  CStagePlayerView* v = GetPlayerView(player);
  return v ? v->ForwardRequest(visitor, word) : 0;
}

// Gathers the tables that VisitCasters resolves its records with: the instance table, and two
// model tables picked by the instance's type.
void CStage::VisitPlayerPlacements(u32 player, StageCasterVisitor* visitor) {
  StageCasterSources sources{};
  if (m_jobSources) {
    sources.instances = m_jobSources->instances;
    sources.models[0] = m_jobSources->models[0];
    sources.models[1] = m_jobSources->models[1];
  }
  if (CStagePlayerView* v = GetPlayerView(player)) v->VisitCasters(visitor, sources);
}

void CStage::GetPlayerOverlayData(u32 player, void* sceneView) {
  const CStageLightLists* lights = m_lightLists;
  // Without a host there is no clock to ask, and the overlay is built as for day.
  const bool night = m_host && IsNightClockTime(m_host->GetBattleClock());
  if (CStagePlayerView* v = GetPlayerView(player)) v->GetOverlayData(sceneView, lights, night);
}

void CStage::SetViewPassTexture(u32 player, u32 i, orgl::CDX11Texture* texture) {
  // Slot 0 also acts as a switch: the view skips its terrain depth pass while it is null. The
  // textures belong to the view object, so a view created anew needs them set again.
  if (CStagePlayerView* v = GetPlayerView(player); v && i < 2) v->passTextures[i] = texture;
}

orgl::CDX11Texture* CStage::GetViewPassTexture(u32 player, u32 i) const {
  const CStagePlayerView* v = GetPlayerView(player);
  return v && i < 2 ? v->passTextures[i] : nullptr;
}

namespace {
// Fills both entries whatever exists: a player without a view, or whose view has no environment,
// gets null.
void CollectPlayerEnvironments(CStagePlayerView* const views[2], CStagePlayerEnvironment* out[2]) {
  for (u32 p = 0; p < 2; ++p) out[p] = views[p] ? views[p]->GetEnvironment() : nullptr;
}
}  // namespace

void CStage::ResetPlayerCaptures(IRenderTargetPool* pool) {
  if (!m_environment) return;
  CStagePlayerEnvironment* players[2];
  CollectPlayerEnvironments(m_playerViews, players);
  ::ResetPlayerCaptures(m_environment, pool, players);
}

bool CStage::RebindPlayerCaptures(IRenderTargetPool* pool) {
  if (!m_environment) return false;
  CStagePlayerEnvironment* players[2];
  CollectPlayerEnvironments(m_playerViews, players);
  // The leading :: picks the free function; without it the name would find this member.
  return ::RebindPlayerCaptures(m_environment, pool, players);
}
