// The stage's frame on the main thread: override swap, time of day, the
// scene builder's cycle, the object passes beside the placement thread,
// rivers and the frame counter.
#include <cassert>

#include "game/data/battle_clock.h"
#include "game/data/world_sites.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/placement_motion.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_worker.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_timelines.h"

namespace {
bool IsNightStage(u32 stage) { return stage == 51 || stage == 61; }
}  // namespace

CStageObjectSet* CStage::GetActiveObjectSet() const {
  return m_objectSets[1] && m_overrideWords[0] ? m_objectSets[1] : m_objectSets[0];
}

void SetStageObjectLevel(CStage* stage, f32 level) {
  if (CStageObjectSet* data = stage ? stage->GetActiveData() : nullptr) data->SetFadeLevel(level);
}

CStageRiverSet* CStage::GetActiveRivers() const { return m_overrideWords[0] ? m_riverSets[1] : m_riverSets[0]; }

void CStage::WaitPlacementPass() {
  if (m_placementWorker) m_placementWorker->WaitDone();
}

void CStage::WaitSceneBuild() {
  if (!m_sceneBuilder) return;
  m_sceneBuilder->WaitObjectsGathered();
  m_sceneBuilder->WaitInstancesCulled();
  m_sceneBuilder->EndCycle();
}

void CStage::SubmitSceneBuildInputs() {
  if (m_sceneBuilder) m_sceneBuilder->SetInputsComplete();
}

void CStage::Update(f32 step) {
  if (m_loaded) {
    if (m_swapPending) {
      // The placement pass works on the outgoing set, the graphics thread draws it.
      WaitPlacementPass();
      if (m_host) m_host->FlushGraphics();
      m_overrideWords[0] = m_overrideWords[0] ? 0 : 1;
      m_variantWords[1] = m_overrideWords[0];  // the object pieces' name for it
      // The material table's light-map slots follow the parts they were bound for.
      if (m_materialTable) m_materialTable->SwapLightMapSlots();
      RefreshObjectDrawData();
      m_swapPending = 0;
      PublishStageGrids();  // the sweeps follow the set now current
    }
    // Each player's view: its instance effects, in player order.
    UpdatePlayerViewFrames();
    // Time of day.
    if (!m_overrideWords[0]) {
      const StageForcedLook& look = GetForcedLook();
      const bool night = IsNightStage(m_stageNumber) ||
                         (look.set ? IsNightHour(look.hour) : m_host && IsNightClockTime(m_host->GetBattleClock()));
      if (night)
        m_nightFactor = m_nightFactor + step < 1.0f ? m_nightFactor + step : 1.0f;
      else
        m_nightFactor = m_nightFactor - step > 0.0f ? m_nightFactor - step : 0.0f;
    } else {
      const StageForcedLook& look = GetForcedOverrideLook();
      const bool night = IsNightStage(m_overrideStageNumber) ||
                         (look.set ? IsNightHour(look.hour) : m_host && IsNightClockTime(m_host->GetBattleClock()));
      m_nightFactor = night ? 1.0f : 0.0f;
    }
    if (m_sceneBuilder) {
      WaitSceneBuild();
      // No job runs: the sources follow the set current now and its records.
      (void)RefreshJobSources();
      const bool begun = m_sceneBuilder->BeginCycle(StageSceneBuildSlotMask(m_buildMode, GetStageFlowState()));
      (void)begun;  // a refused cycle leaves the lists of the last one
    }
    if (m_objectSets[0] && !m_overrideWords[0]) {
      // The last pass reads the placement motions: it ends before they move on.
      if (m_placementWorker) m_placementWorker->WaitDone();
      if (m_objectData[0] && m_objectData[0]->GetMotionTable()) m_objectData[0]->GetMotionTable()->Update(step);
      // The placement thread runs the worker pass beside the main pass.
      if (m_placementWorker)
        m_placementWorker->StartFrame(m_objectSets[0], step);
      else
        m_objectSets[0]->Update(step);
      m_objectSets[0]->UpdateMainThreadObjects(step);
    }
    // While the override data is active only the main thread updates its set,
    // once a frame.
    if (m_objectSets[1] && m_overrideWords[0]) {
      if (m_objectData[1] && m_objectData[1]->GetMotionTable()) m_objectData[1]->GetMotionTable()->Update(step);
      m_objectSets[1]->Update(step);
      m_objectSets[1]->UpdateMainThreadObjects(step);
    }
    UpdatePointAreas();
    // The current object data's cloth steps with the frame.
    if (CStageObjectData* data = GetCurrentObjectList()) data->UpdateCloth(step);
  }
  if (m_timelines) m_timelines->Update(step);
  if (CStageRiverSet* rivers = GetActiveRivers()) rivers->Update(step);
  ++m_frameCounter;
  if (m_frameCounter == 0xFFFFFFFFu) m_frameCounter = 0;
}

void RunStageFrame(CStage* stage, f32 step) {
  assert(stage);
  stage->Update(step);
  stage->SubmitSceneBuildInputs();
}
