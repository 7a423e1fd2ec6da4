/*
 * Allocates the four arrays of a view's draw lists and cuts the sorted item array into lists by
 * its boundaries. Create makes the set and its arrays together or not at all, and Clear readies
 * them for another fill. After the jobs have written counts and boundaries, the list getters read
 * them, clamping everything to the item array first.
 */
#include "game/stage/stage_draw_list_set.h"

#include <cassert>
#include <new>

namespace {

struct ArraySpec {
  u64 recordSize;
  u64 alignment;
};
constexpr ArraySpec kArraySpecs[4] = {
    {sizeof(StageGatheredObject), 16},
    {sizeof(StageCulledInstance), 16},
    {sizeof(StageDrawInstance), 16},
    {sizeof(StageSortKey), 8},
};

}  // namespace

CStageDrawListSet* CStageDrawListSet::Create(u32 gatheredCapacity, u32 culledCapacity, u32 itemCapacity,
                                             orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  void* memory = allocator->AllocAligned(sizeof(CStageDrawListSet), alignof(CStageDrawListSet), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* set = new (memory) CStageDrawListSet();
  const u32 capacities[4] = {gatheredCapacity, culledCapacity, culledCapacity, itemCapacity};
  for (u32 a = 0; a < 4; ++a) {
    StageListDesc& desc = set->m_arrays[a];
    desc.ownCount = &desc.count;
    const u64 bytes = kArraySpecs[a].recordSize * capacities[a];
    desc.items = bytes ? allocator->AllocAligned(bytes, kArraySpecs[a].alignment, &orgl::kAllocInfoGame) : nullptr;
    if (bytes && !desc.items) {
      // Works on a half-made set because descriptors not reached yet still hold null items.
      set->Destroy(allocator);
      return nullptr;
    }
    desc.capacity = capacities[a];
  }
  // Has to follow the allocations: the boundaries are set to the item array's address.
  set->Clear();
  return set;
}

void CStageDrawListSet::Destroy(orgl::IMemoryAllocator* allocator) {
  for (StageListDesc& desc : m_arrays)
    if (desc.items) allocator->Free(desc.items);
  // The set was built by placement new, so it is destroyed by hand, after its descriptors have
  // served to free the arrays.
  this->~CStageDrawListSet();
  allocator->Free(this);
}

void CStageDrawListSet::Clear() {
  for (StageListDesc& desc : m_arrays) desc.count = 0;
  for (StageSortKey*& boundary : m_boundaries) boundary = static_cast<StageSortKey*>(m_arrays[3].items);
}

u32 CStageDrawListSet::GetListCount(u32 list) const {
  assert(list + 1 < kStageDrawListCount);
  const StageListDesc& items = m_arrays[3];
  const auto* first = static_cast<const StageSortKey*>(items.items);
  const u32 count = items.count < items.capacity ? items.count : items.capacity;
  const StageSortKey* end = first + count;
  const StageSortKey* a = m_boundaries[list];
  const StageSortKey* b = m_boundaries[list + 1];
  // Boundaries come from a kernel: keep them inside the counted items.
  if (a < first || a > end) a = end;
  if (b < first || b > end) b = end;
  return b > a ? static_cast<u32>(b - a) : 0;
}

const StageSortKey* CStageDrawListSet::GetListItems(u32 list) const {
  assert(list + 1 < kStageDrawListCount);
  // A count above zero also proves that the boundary lies inside the array, since a stray start
  // counts as 0.
  return GetListCount(list) ? m_boundaries[list] : nullptr;
}
