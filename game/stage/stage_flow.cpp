/*
 * Keeps the query in an atomic and loads it once per call, so the null test and call agree.
 */
#include "game/stage/stage_flow.h"

#include <atomic>

namespace {

std::atomic<StageFlowStateQuery> g_stageFlowStateQuery{nullptr};

}  // namespace

void SetStageFlowStateQuery(StageFlowStateQuery query) { g_stageFlowStateQuery.store(query); }

u32 GetStageFlowState() {
  const StageFlowStateQuery query = g_stageFlowStateQuery.load();
  return query ? query() : ~0u;
}
