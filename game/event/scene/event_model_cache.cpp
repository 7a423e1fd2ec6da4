/*
 * Holds a fixed array of slots, each pairing a model cache with the heap it came from. Slots are
 * filled one by one on request and emptied together, and an empty slot is one whose cache pointer
 * is null.
 */
#include "game/event/scene/event_model_cache.h"

#include "game/data/game_data_files.h"
#include "game/data/resources/resource_cache.h"

namespace {

struct SEventModelCacheSlot {
  CModelCache* cache = nullptr;
  orgl::IMemoryAllocator* heap = nullptr;
};
SEventModelCacheSlot g_eventModelCaches[kEventModelCacheCount];

}  // namespace

bool CreateEventModelCache(u32 n) {
  if (n >= kEventModelCacheCount) return false;
  SEventModelCacheSlot& slot = g_eventModelCaches[n];
  // Asking again keeps the existing cache, so pointers already handed out stay valid.
  if (slot.cache) return true;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  slot.cache = CreateResourceCache<CModelCache>(heap, false, heap);
  slot.heap = slot.cache ? heap : nullptr;
  return slot.cache != nullptr;
}

CModelCache* GetEventModelCache(u32 n) { return n < kEventModelCacheCount ? g_eventModelCaches[n].cache : nullptr; }

void DestroyEventModelCaches() {
  for (SEventModelCacheSlot& slot : g_eventModelCaches) {
    if (!slot.cache) continue;
    // The contents go first, while the cache object still exists. Clearing the slot afterwards
    // lets the same number be created again.
    slot.cache->DestroyAll();
    DestroyResourceCache(slot.heap, slot.cache);
    slot = {};
  }
}
