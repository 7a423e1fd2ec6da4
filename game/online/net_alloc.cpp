/*
 * Routes the online layer's allocations through one global heap, which has to be given a region
 * before NetAlloc can return a block.
 */
#include "game/online/net_alloc.h"

orgl::CSafeMemoryAllocator g_NetAllocator;
u32 g_NetLayerSetUp = 0;

void* NetAlloc(u64 alignment, u64 size) {
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  return g_NetAllocator.AllocAligned(size == 0 ? 4 : size, alignment, &info);
}

void NetFree(void* pointer) {
  if (pointer) g_NetAllocator.Free(pointer);
}

bool GiveNetLayerHeap(void* base, u64 size) {
  return g_NetAllocator.Initialize(base, size, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
}

namespace net_test {

// Uses the same call as the real set-up, so tests get identical heap settings.
bool GiveNetAllocatorMemory(void* base, u64 size) { return GiveNetLayerHeap(base, size); }

void TakeNetAllocatorMemory() { g_NetAllocator.Terminate(); }

}  // namespace net_test
