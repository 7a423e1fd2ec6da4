#pragma once
// The stage side of the visibility jobs of kinds 1-3: job slots of the
// stage's job pool, the posts that fill each kernel's input from the stage's
// tables, the player's view and the player's draw-list set, and the finishes
// that clamp the counts the kernels wrote. CStageJobPosts is the scene
// builder's IStageJobPosts over them.
#include "game/stage/stage_draw_list_set.h"
#include "game/stage/stage_jobs.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_visibility_jobs.h"

constexpr u32 kStageGatherJobKind = 1;
constexpr u32 kStageCullJobKind = 2;
constexpr u32 kStageDrawItemJobKind = 3;
constexpr u32 kStagePlayerViews = 2;

// The job kinds as the stage's pool is made with them: kind 0 the cell
// spans, kinds 1-3 the kernels.
[[nodiscard]] const StageJobKind (&StageVisibilityJobKinds())[kStageJobKindCount];

// The highest free slot of the kind under the kind's lock; null when all
// are taken. The pool hands out its record table's places.
[[nodiscard]] StageJobRecord** TakeStageJobSlot(CStageJobManager* pool, u32 kind);
void ReturnStageJobSlot(CStageJobManager* pool, StageJobRecord** slot);

// A group record of the active stage data the culling reads back: word 10
// the gathered second fade, bytes 44 and 45 the first two draw values.
struct StageGroupRecord {
  u32 words[10];
  f32 fade;
  u8 drawValue0;
  u8 drawValue1;
  u8 rest[130];
};
static_assert(sizeof(StageGroupRecord) == 176);

// What the posts copy into the kernels' inputs, in the kernels' forms. The
// stage fills it at load and when its active data changes.
struct StageJobSources {
  // Kind 1.
  StageTable<u16> areaGrid;
  u8 columnShift;
  u8 areaShift;
  u16 rowCount;
  u8 areaWidth;
  u8 areaHeight;
  u8 areaFilterAndFade;
  StageTable<StagePlacedObjectRecord> objects;
  StageObjectIndexes indexes;
  const u32* rowSpans[kStagePlayerViews];  // the players' culling results
  // Kind 2.
  StageTable<StageDrawModelRecord> models[2];
  StageTable<StageDrawInstanceRecord> instances;
  StageTable<StageFreeObjectRecord> freeObjects;
  StageTable<StageDetailLevelEntry> detail;
  StageGroupRecord* groups;  // refreshed from list A before each cull
  u32 groupCount;
  // Kind 3.
  StageTable<const StageMesh*> modelMeshes;
  StageTable<const StageDrawModelRecord*> freeMeshes;
};

// Writes each gathered entry's second fade and draw values 0 and 1 into the
// group record its object names; entries naming no record are skipped.
void RefreshStageGroupRecords(const StageListDesc& gathered, StageGroupRecord* groups, u32 groupCount);

// Each post takes a slot of its kind into the holder (manager, slot, the
// list the job fills), fills the job's input and posts it with the listener.
// False, holder empty, when no slot is free.
[[nodiscard]] bool PostStageJobKind1(StageJobHolder* holder, CStageJobManager* pool, CStageDrawListSet* set,
                                     const StageJobSources& sources, u32 player, const StageViewRecord& view,
                                     const StageCullingPlanes& planes, IStageJobListener* listener);
[[nodiscard]] bool PostStageJobKind2(StageJobHolder* holder, CStageJobManager* pool, CStageDrawListSet* set,
                                     const StageJobSources& sources, u32 player, const StageViewRecord& view,
                                     const StageCullingPlanes& planes, IStageJobListener* listener);
[[nodiscard]] bool PostStageJobKind3(StageJobHolder* holder, CStageJobManager* pool, CStageDrawListSet* set,
                                     const StageJobSources& sources, IStageJobListener* listener);

// True when the holder has no job or its job is done: then the job's count
// is clamped to its capacity, the slot returned and the holder cleared.
// Without wait a running job gives false and keeps its slot.
[[nodiscard]] bool FinishStageJobKind1(StageJobHolder* holder, bool wait);
[[nodiscard]] bool FinishStageJobKind2(StageJobHolder* holder, bool wait);
[[nodiscard]] bool FinishStageJobKind3(StageJobHolder* holder, bool wait);

// The scene builder's starts over one pool, the players' draw-list sets and
// the stage's sources. A player without a set starts nothing.
class CStageJobPosts : public IStageJobPosts {
 public:
  CStageJobPosts(CStageJobManager* pool, CStageDrawListSet* const (&sets)[kStagePlayerViews],
                 const StageJobSources* sources)
      : m_pool(pool), m_sets{sets[0], sets[1]}, m_sources(sources) {}

  bool StartObjectGatheringJob(StageJobHolder* holder, u32 slot, const StageViewRecord& view,
                               const StageCullingPlanes& planes, IStageJobListener* listener) override;
  bool StartInstanceCullingJob(StageJobHolder* holder, u32 slot, const StageViewRecord& view,
                               const StageCullingPlanes& planes, IStageJobListener* listener) override;
  bool StartDrawItemJob(StageJobHolder* holder, u32 slot, IStageJobListener* listener) override;
  // The set the slot's jobs fill from the next cycle on (no cycle may run).
  void SetDrawListSet(u32 slot, CStageDrawListSet* set) {
    if (slot < kStagePlayerViews) m_sets[slot] = set;
  }
  CStageDrawListSet* GetDrawListSet(u32 slot) const { return slot < kStagePlayerViews ? m_sets[slot] : nullptr; }

 private:
  CStageJobManager* m_pool;
  CStageDrawListSet* m_sets[kStagePlayerViews];
  const StageJobSources* m_sources;
};
