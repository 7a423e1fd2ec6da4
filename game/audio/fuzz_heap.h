#pragma once
// The heap the fuzz targets of this folder load into: one per process, so a
// target can check after each input that nothing stayed allocated.
#include <vector>

#include "engine/core/memory.h"

inline orgl::CMemoryAllocator* AudioFuzzHeap() {
  static std::vector<u8> memory(8 << 20);
  static orgl::CMemoryAllocator* heap = [] {
    auto* h = new orgl::CMemoryAllocator();
    h->Initialize(memory.data(), memory.size(), 4, 4, 16);
    return h;
  }();
  return heap;
}
