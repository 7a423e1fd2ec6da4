#pragma once
// Helpers for fuzz targets that load into the engine heap or take two files
// from one input.
#include <cstdlib>
#include <utility>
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

// N files in one input: each but the last after its u32 little-endian
// size (cut to what is left); the last takes the rest.
inline bool SplitFuzzFiles(const u8* data, size_t size, size_t count, std::vector<std::vector<u8>>* out) {
  out->assign(count, {});
  if (count == 0) return true;
  size_t at = 0;
  for (size_t k = 0; k + 1 < count; ++k) {
    if (size - at < 4) return false;
    u32 length = 0;
    for (u32 i = 0; i < 4; ++i) length |= static_cast<u32>(data[at + i]) << (8 * i);
    at += 4;
    const size_t take = length < size - at ? length : size - at;
    (*out)[k].assign(data + at, data + at + take);
    at += take;
  }
  out->back().assign(data + at, data + size);
  return true;
}

// The input SplitFuzzFiles reads back, after `head`.
inline std::vector<u8> JoinFuzzFiles(std::vector<u8> head, const std::vector<std::vector<u8>>& files) {
  for (size_t k = 0; k < files.size(); ++k) {
    if (k + 1 < files.size())
      for (u32 i = 0; i < 4; ++i) head.push_back(static_cast<u8>(files[k].size() >> (8 * i)));
    head.insert(head.end(), files[k].begin(), files[k].end());
  }
  return head;
}

inline bool SplitFuzzFilePair(const u8* data, size_t size, FuzzFilePair* out) {
  std::vector<std::vector<u8>> files;
  if (!SplitFuzzFiles(data, size, 2, &files)) return false;
  out->first = std::move(files[0]);
  out->second = std::move(files[1]);
  return true;
}

// The input SplitFuzzFilePair reads back, after `head`.
inline std::vector<u8> JoinFuzzFilePair(std::vector<u8> head, const std::vector<u8>& first,
                                        const std::vector<u8>& second) {
  return JoinFuzzFiles(std::move(head), {first, second});
}

}  // namespace talv
