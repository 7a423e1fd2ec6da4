#pragma once
// A player view's stage draw lists: the four arrays the visibility jobs fill
// (gathered objects, culled instances, draw instances, sorted draw items)
// and the eleven boundaries that cut the draw items into lists. The jobs get
// copies of the array descriptors; each copy points back at the live count
// (and the last job at the live boundaries), so the set sees what they wrote.
#include "engine/core/memory.h"
#include "game/stage/stage_visibility_jobs.h"

constexpr u32 kStageDrawListCount = kStageBucketStarts;  // boundaries; lists are 0-9

class CStageDrawListSet {
 public:
  static constexpr u32 kGatheredCapacity = 3968;
  static constexpr u32 kCulledCapacity = 7680;  // also the draw instances'
  static constexpr u32 kDrawItemCapacity = 30720;

  // Null when the set or an array cannot be had (what was made is freed).
  [[nodiscard]] static CStageDrawListSet* Create(u32 gatheredCapacity, u32 culledCapacity, u32 itemCapacity,
                                                 orgl::IMemoryAllocator* allocator);
  void Destroy(orgl::IMemoryAllocator* allocator);

  // Arrays 1-4: StageGatheredObject, StageCulledInstance, StageDrawInstance,
  // StageSortKey. Each descriptor's ownCount points at its own count.
  StageListDesc& Gathered() { return m_arrays[0]; }
  StageListDesc& Culled() { return m_arrays[1]; }
  StageListDesc& Instances() { return m_arrays[2]; }
  StageListDesc& Items() { return m_arrays[3]; }
  const StageListDesc& Array(u32 index) const { return m_arrays[index]; }

  StageSortKey** Boundaries() { return m_boundaries; }
  // List k (0-9): the items from boundary k up to boundary k + 1, inside the
  // array's clamped count; an out-of-order pair gives an empty list.
  [[nodiscard]] u32 GetListCount(u32 list) const;
  [[nodiscard]] const StageSortKey* GetListItems(u32 list) const;

  // Empties every array and points every boundary at the item array again.
  void Clear();

 private:
  StageListDesc m_arrays[4] = {};
  StageSortKey* m_boundaries[kStageDrawListCount] = {};
};
