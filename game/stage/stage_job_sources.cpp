// The visibility jobs' sources kept in step with the active object set: made
// once the objects step has loaded the models, made anew when a swap makes
// the other set current, and refreshed between build cycles where records
// changed. The kernels read copies of the records, so the placement pass and
// the hits may write the records while a cycle runs; the cell and area pools
// and the models are the set's and its data's own, so a set is freed only
// after TakeJobSourcesOff (the tables' set is always a live one).
#include <mutex>

#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_scene_builder.h"

namespace {

void ReleaseJobSources(orgl::IMemoryAllocator* allocator, StageGatherTables* gather, StageDrawTables* draw,
                       StageJobSources* sources) {
  ReleaseStageGatherTables(allocator, gather);
  ReleaseStageDrawTables(allocator, draw);
  sources->objects = {};
  sources->indexes = StageObjectIndexes{};
  sources->indexes.globalHead = kStageListEnd;
  ClearStageDrawSources(sources);
}

}  // namespace

bool CStage::RefreshJobSources() {
  if (!m_jobSources) return true;
  // The placement pass of the last frame may still write the records.
  WaitPlacementPass();
  CStageObjectSet* set = m_objectsLoaded ? GetActiveObjectSet() : nullptr;
  const bool current = set && m_gatherTables.set == set && m_drawTables.set == set;
  if (!current) {
    ReleaseJobSources(m_allocator, &m_gatherTables, &m_drawTables, m_jobSources);
    if (!set) return true;
  }
  // Hits from the characters' workers change parts under the set's lock.
  std::lock_guard<std::recursive_mutex> lock(set->GetHitLock());
  if (current) {
    (void)RefreshStagePlacedObjects(*set, &m_gatherTables);
    (void)RefreshStageDrawInstances(*set, &m_drawTables);
    return true;
  }
  if (!BuildStageGatherSources(*set, m_allocator, &m_gatherTables, m_jobSources)) return false;
  if (BuildStageDrawSources(*set, m_infoTables, m_allocator, &m_drawTables, m_jobSources)) return true;
  ReleaseJobSources(m_allocator, &m_gatherTables, &m_drawTables, m_jobSources);
  return false;
}

void CStage::TakeJobSourcesOff(const CStageObjectSet* set) {
  if (!m_jobSources || !set || (m_gatherTables.set != set && m_drawTables.set != set)) return;
  if (m_sceneBuilder) m_sceneBuilder->RunOutCycle();
  ReleaseJobSources(m_allocator, &m_gatherTables, &m_drawTables, m_jobSources);
  for (u32 player = 0; m_jobPosts && player < kStagePlayerViews; ++player)
    if (CStageDrawListSet* lists = m_jobPosts->GetDrawListSet(player)) lists->Clear();
}
