/*
 * Carries a player's visibility work through gathering, culling and draw items as pool jobs. A
 * post takes a slot, builds the kernel's input in the slot's record and zeroes the list to be
 * filled; the finish waits or polls, clamps the count and gives the slot back. The steps are
 * chained through the draw-list set, so the gathering must be finished before the cull is posted,
 * and the cull before the draw items. The holder ties a post to its finish and must be kept until
 * then.
 */
#include "game/stage/stage_job_posts.h"

#include <cassert>
#include <new>

#include "game/stage/stage_flow.h"

namespace {

// A kind's number is its position here, so the order must match the constants 1, 2 and 3 that the
// posts use.
constexpr StageJobKind kVisibilityKinds[kStageJobKindCount] = {kCellSpanJobKind, kGatherJobKind, kCullJobKind,
                                                               kDrawItemJobKind};

// The kernels weigh distances as they are.
constexpr f32 kPostDistanceScale = 1.0f;
constexpr f32 kPostDistanceOffset = 0.0f;

// The holder is cleared first, so a failed take leaves it empty rather than naming an earlier job.
// The input is value-initialised inside the record, so nothing remains in it of the job that last
// used the slot.
template <typename Input>
Input* TakeInto(StageJobHolder* holder, CStageJobManager* pool, u32 kind) {
  *holder = StageJobHolder{};
  StageJobRecord** slot = TakeStageJobSlot(pool, kind);
  if (!slot) return nullptr;
  holder->manager = pool;
  holder->slot = slot;
  return new ((*slot)->input) Input{};
}

// list is the set's own descriptor and the holder keeps the address of its count, so the set must
// live until the finish. The output is recorded before PostJob, after which the job may already be
// running.
bool Post(StageJobHolder* holder, StageListDesc& list, IStageJobListener* listener) {
  list.count = 0;
  holder->output = {list.items, &list.count, list.capacity};
  return PostJob(*holder->slot, listener);
}

bool FinishJob(StageJobHolder* holder, bool wait) {
  if (!holder->slot) return true;
  // Nothing is touched while the job runs, since the kernel may still write the count.
  if (!IsJobDone(*holder->slot, wait)) return false;
  // The kernels count what they turned away past the capacity too.
  StageJobOutput& output = holder->output;
  // A count of 12 in a list of 5 becomes 5, the number of entries the array can hold.
  if (output.count && *output.count > output.capacity) *output.count = output.capacity;
  ReturnStageJobSlot(holder->manager, holder->slot);
  *holder = StageJobHolder{};
  return true;
}

}  // namespace

const StageJobKind (&StageVisibilityJobKinds())[kStageJobKindCount] { return kVisibilityKinds; }

StageJobRecord** TakeStageJobSlot(CStageJobManager* pool, u32 kind) {
  assert(pool && kind < kStageJobKindCount);
  return pool->AcquireJob(kind);
}

void ReturnStageJobSlot(CStageJobManager* pool, StageJobRecord** slot) {
  assert(pool && slot);
  pool->ReleaseJob(slot);
}

void RefreshStageGroupRecords(const StageListDesc& gathered, StageGroupRecord* groups, u32 groupCount) {
  if (!gathered.items || !groups) return;
  // A gathered count of 3 with a capacity of 1 means that one stored entry is read.
  const u32 count = gathered.count < gathered.capacity ? gathered.count : gathered.capacity;
  const auto* entries = static_cast<const StageGatheredObject*>(gathered.items);
  for (u32 i = 0; i < count; ++i) {
    const StageGatheredObject& e = entries[i];
    if (e.object >= groupCount) continue;
    StageGroupRecord& g = groups[e.object];
    g.fade = e.secondFade;
    g.drawValue0 = e.drawValue0;
    g.drawValue1 = e.drawValue1;
  }
}

bool PostStageJobKind1(StageJobHolder* holder, CStageJobManager* pool, CStageDrawListSet* set,
                       const StageJobSources& sources, u32 player, const StageViewRecord& view,
                       const StageCullingPlanes& planes, IStageJobListener* listener) {
  assert(set && player < kStagePlayerViews);
  auto* in = TakeInto<StageGatherInput>(holder, pool, kStageGatherJobKind);
  if (!in) return false;
  in->viewProjection = view.viewProjection;
  in->eye = view.eye;
  in->columnShift = sources.columnShift;
  in->areaShift = sources.areaShift;
  // A player without row spans gets a row count of 0, so the input never pairs a null table with
  // rows to read.
  in->rowCount = sources.rowSpans[player] ? sources.rowCount : 0;
  in->areaWidth = sources.areaWidth;
  in->areaHeight = sources.areaHeight;
  in->areaFilterAndFade = sources.areaFilterAndFade;
  in->playerBit = static_cast<u8>(player);
  in->areaGrid = sources.areaGrid;
  in->objects = sources.objects;
  in->rowSpans = sources.rowSpans[player];
  in->indexes = sources.indexes;
  in->planes = planes;
  in->distanceScale = kPostDistanceScale;
  in->distanceOffset = kPostDistanceOffset;
  in->flowState = GetStageFlowState();
  set->Gathered().count = 0;
  // The copy's ownCount still leads to the set's count, through which the kernel reports.
  in->listA = set->Gathered();
  return Post(holder, set->Gathered(), listener);
}

bool PostStageJobKind2(StageJobHolder* holder, CStageJobManager* pool, CStageDrawListSet* set,
                       const StageJobSources& sources, u32 player, const StageViewRecord& view,
                       const StageCullingPlanes& planes, IStageJobListener* listener) {
  assert(set && player < kStagePlayerViews);
  auto* in = TakeInto<StageCullInput>(holder, pool, kStageCullJobKind);
  if (!in) return false;
  // The groups are refreshed once a slot is certain and before the cull is posted, so a failed
  // post leaves them as they were.
  RefreshStageGroupRecords(set->Gathered(), sources.groups, sources.groupCount);
  in->viewProjection = view.viewProjection;
  in->eye = view.eye;
  in->target = view.target;
  in->listA = set->Gathered();
  // The gathering's count may run past the array; the kernel reads no more
  // than what is there.
  if (in->listA.count > in->listA.capacity) in->listA.count = in->listA.capacity;
  in->models[0] = sources.models[0];
  in->models[1] = sources.models[1];
  in->lowestLevel = 0;
  in->playerSlot = static_cast<u8>(player);
  in->seeThroughOn = 1;
  in->objects = sources.objects;
  in->instances = sources.instances;
  in->freeObjects = sources.freeObjects;
  in->detail = sources.detail;
  in->planes = planes;
  in->distanceScale = kPostDistanceScale;
  in->distanceOffset = kPostDistanceOffset;
  in->flags = kStageCullInputSeeThroughMode;
  set->Culled().count = 0;
  in->listB = set->Culled();
  return Post(holder, set->Culled(), listener);
}

bool PostStageJobKind3(StageJobHolder* holder, CStageJobManager* pool, CStageDrawListSet* set,
                       const StageJobSources& sources, IStageJobListener* listener) {
  assert(set);
  auto* in = TakeInto<StageDrawInput>(holder, pool, kStageDrawItemJobKind);
  if (!in) return false;
  in->modelMeshes = sources.modelMeshes;
  in->models[0] = sources.models[0];
  in->models[1] = sources.models[1];
  in->freeMeshes = sources.freeMeshes;
  in->freeObjects = sources.freeObjects;
  in->drawTag = 0;
  in->mode = 0;
  in->listB = set->Culled();
  // The clamp is on the job's copy; the set's own count is settled by the cull's finish.
  if (in->listB.count > in->listB.capacity) in->listB.count = in->listB.capacity;
  in->instances = sources.instances;
  set->Instances().count = 0;
  set->Items().count = 0;
  in->listC = set->Instances();
  in->listD = set->Items();
  // The kernel gets the present boundaries by value and, separately, the set's own array for the
  // new ones.
  for (u32 b = 0; b < kStageBucketStarts; ++b) in->bucketStart[b] = set->Boundaries()[b];
  in->setBucketStarts = set->Boundaries();
  return Post(holder, set->Items(), listener);
}

bool FinishStageJobKind1(StageJobHolder* holder, bool wait) { return FinishJob(holder, wait); }
bool FinishStageJobKind2(StageJobHolder* holder, bool wait) { return FinishJob(holder, wait); }
bool FinishStageJobKind3(StageJobHolder* holder, bool wait) { return FinishJob(holder, wait); }

bool CStageJobPosts::StartObjectGatheringJob(StageJobHolder* holder, u32 slot, const StageViewRecord& view,
                                             const StageCullingPlanes& planes, IStageJobListener* listener) {
  // The guard comes before the holder is touched, so a start refused here leaves it as it was. It
  // also meets the asserts that the post makes on the set and the player.
  if (slot >= kStagePlayerViews || !m_sets[slot] || !m_sources || !m_pool) return false;
  return PostStageJobKind1(holder, m_pool, m_sets[slot], *m_sources, slot, view, planes, listener);
}

bool CStageJobPosts::StartInstanceCullingJob(StageJobHolder* holder, u32 slot, const StageViewRecord& view,
                                             const StageCullingPlanes& planes, IStageJobListener* listener) {
  if (slot >= kStagePlayerViews || !m_sets[slot] || !m_sources || !m_pool) return false;
  return PostStageJobKind2(holder, m_pool, m_sets[slot], *m_sources, slot, view, planes, listener);
}

bool CStageJobPosts::StartDrawItemJob(StageJobHolder* holder, u32 slot, IStageJobListener* listener) {
  if (slot >= kStagePlayerViews || !m_sets[slot] || !m_sources || !m_pool) return false;
  return PostStageJobKind3(holder, m_pool, m_sets[slot], *m_sources, listener);
}
