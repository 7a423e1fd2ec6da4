#pragma once
// The gathering job's sources over a built object set: the set's objects in
// the kernel's placed-object form and its static cell and area grids as
// index ranges. The tables are the stage's own; the placed records follow
// the object records through RefreshStagePlacedObjects.
#include "engine/core/memory.h"
#include "game/stage/stage_job_posts.h"

class CStageObjectSet;
struct StageObjectRecord;

// A zeroed table of `count` records from the allocator; null for none or
// when memory runs out.
template <typename T>
T* AllocStageSourceTable(orgl::IMemoryAllocator* allocator, u64 count) {
  if (count == 0) return nullptr;
  return static_cast<T*>(allocator->AllocZeroed(sizeof(T) * count, &orgl::kAllocInfoGame));
}

struct StageGatherTables {
  const CStageObjectSet* set = nullptr;  // the set the tables were made from
  StagePlacedObjectRecord* objects = nullptr;
  u32 objectCount = 0;
  u32* cellOffsets = nullptr;  // fine cells + 1
  u32 cellOffsetCount = 0;
  u32* areaOffsets = nullptr;  // coarse cells + 1
  u32 areaOffsetCount = 0;
};

// The placed-object record the gathering reads of an object record: the
// distance class is the draw kind (255 never drawn), the parts are the
// instances, the state word's bits 4-7 the players it is shown to.
[[nodiscard]] StagePlacedObjectRecord MakeStagePlacedObjectRecord(const StageObjectRecord& record);

// Makes the tables from the allocator and points the kind-1 sources at them.
// False (nothing kept, the sources untouched) when memory runs out.
[[nodiscard]] bool BuildStageGatherSources(const CStageObjectSet& set, orgl::IMemoryAllocator* allocator,
                                           StageGatherTables* tables, StageJobSources* sources);
// Rewrites the placed records whose object record changed; answers how
// many were rewritten.
u32 RefreshStagePlacedObjects(const CStageObjectSet& set, StageGatherTables* tables);
void ReleaseStageGatherTables(orgl::IMemoryAllocator* allocator, StageGatherTables* tables);
