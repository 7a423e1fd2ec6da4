// The visibility jobs' sources kept in step with the active object set: made
// once the objects step has loaded the models, made anew when a swap makes
// the other set current, and refreshed between build cycles where records
// changed. The kernels read copies, so the placement pass and the hits may
// write the records while a cycle runs.
#include <mutex>

#include "game/stage/stage_load.h"
#include "game/stage/stage_object_set.h"

bool CStage::RefreshJobSources() {
  if (!m_jobSources) return true;
  // The placement pass of the last frame may still write the records.
  WaitPlacementPass();
  CStageObjectSet* set = m_objectsLoaded ? GetActiveObjectSet() : nullptr;
  const bool current = set && m_gatherTables.set == set && m_drawTables.set == set;
  if (!current) {
    ReleaseStageGatherTables(m_allocator, &m_gatherTables);
    ReleaseStageDrawTables(m_allocator, &m_drawTables);
    m_jobSources->objects = {};
    m_jobSources->indexes = StageObjectIndexes{};
    m_jobSources->indexes.globalHead = kStageListEnd;
    ClearStageDrawSources(m_jobSources);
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
  ReleaseStageGatherTables(m_allocator, &m_gatherTables);
  m_jobSources->objects = {};
  return false;
}
