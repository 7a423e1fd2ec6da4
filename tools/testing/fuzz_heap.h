#pragma once
// Helpers for fuzz targets that load into the engine heap or take two files
// from one input.
#include <cstdlib>
#include <vector>

#include "engine/core/memory.h"

namespace talv {

// A bounded heap over `memory` for the life of the process.
inline orgl::CMemoryAllocator* MakeFuzzHeap(std::vector<u8>& memory) {
  auto* h = new orgl::CMemoryAllocator();
  if (!h->Initialize(memory.data(), memory.size(), 4, 4, 16)) std::abort();
  return h;
}

// One heap per fuzz process, so a target can check after each input that
// nothing stayed allocated. Never destroyed: targets may run at exit.
inline orgl::CMemoryAllocator& FuzzHeap() {
  static std::vector<u8> memory(8u << 20);
  static orgl::CMemoryAllocator* heap = MakeFuzzHeap(memory);
  return *heap;
}

// A second such heap, for targets that keep files apart from what they build.
inline orgl::CMemoryAllocator& FuzzFileHeap() {
  static std::vector<u8> memory(16u << 20);
  static orgl::CMemoryAllocator* heap = MakeFuzzHeap(memory);
  return *heap;
}

// Two files in one input: u32 little-endian size of the first, the first,
// the second. Each lands in its own block, so a read past one is caught.
struct FuzzFilePair {
  std::vector<u8> first, second;
};

inline bool SplitFuzzFilePair(const u8* data, size_t size, FuzzFilePair* out) {
  if (size < 4) return false;
  u32 split = 0;
  for (u32 i = 0; i < 4; ++i) split |= static_cast<u32>(data[i]) << (8 * i);
  const size_t rest = size - 4;
  if (split > rest) split = static_cast<u32>(rest);
  out->first.assign(data + 4, data + 4 + split);
  out->second.assign(data + 4 + split, data + size);
  return true;
}

// The input SplitFuzzFilePair reads back, after `head`.
inline std::vector<u8> JoinFuzzFilePair(std::vector<u8> head, const std::vector<u8>& first,
                                        const std::vector<u8>& second) {
  for (u32 i = 0; i < 4; ++i) head.push_back(static_cast<u8>(first.size() >> (8 * i)));
  head.insert(head.end(), first.begin(), first.end());
  head.insert(head.end(), second.begin(), second.end());
  return head;
}

}  // namespace talv
