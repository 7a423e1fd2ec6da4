/*
 * Answers the step finishes from the stage's current player views and job sources, looked up
 * afresh for each query. Missing sources come back as null, false or an empty column, while
 * matrices and fades are handed out as pointers into the stage's tables, so they are good only as
 * long as those tables stay in place.
 */
#include "game/stage/stage_visibility_source.h"

#include <cstddef>

#include "game/stage/stage.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_player_view.h"

const orgl::COccluder* CStageVisibilitySource::GetOccluder(u32 slot) {
  const CStagePlayerView* view = m_stage->GetPlayerView(slot);
  return view ? view->GetOccluder() : nullptr;
}

bool CStageVisibilitySource::GetObjectBox(u32 object, StageObjectBox* box) {
  const StageJobSources* sources = m_stage->m_jobSources;
  const StagePlacedObjectRecord* record = sources ? sources->objects.Get(object) : nullptr;
  if (!record) return false;
  box->centre = record->centre;
  box->halfExtent = record->halfExtent;
  box->world = &record->world;
  return true;
}

StageFadeColumn CStageVisibilitySource::GetInstanceFades(u32 slot) {
  const StageJobSources* sources = m_stage->m_jobSources;
  // The count of 0 makes ApplyPlayerInstanceFades pass over its records, so the null pointer is
  // not followed.
  if (!sources || !sources->instances.items || slot >= 2) return StageFadeColumn{nullptr, 0, 0};
  // The instance table is the stage's own: its fades are written back here.
  auto* first = const_cast<StageDrawInstanceRecord*>(sources->instances.items);
  return StageFadeColumn{&first->playerFade[slot], static_cast<u32>(sizeof(StageDrawInstanceRecord)),
                         sources->instances.count};
}
