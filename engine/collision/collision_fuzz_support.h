#pragma once
// Shared by the collision fuzz targets: one bounded heap, so that an input
// claiming gigabytes fails to allocate instead of exhausting the process,
// and every byte can be checked back in.
#include <cstdlib>
#include <vector>

#include "engine/core/memory.h"

namespace collision_fuzz {

inline orgl::CMemoryAllocator& Heap() {
  static std::vector<u8> memory(8u << 20);
  static orgl::CMemoryAllocator heap;
  static const bool ready = heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2,
                                            orgl::kHeapClassShift, orgl::kHeapClassCount);
  if (!ready) std::abort();
  return heap;
}

}  // namespace collision_fuzz
