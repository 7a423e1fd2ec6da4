// The particle heap under any sequence of allocations and frees: every block
// lies inside the heap, no two live blocks overlap, and the free counts agree
// with a plain model of the bytes handed out.
#include <vector>

#include "engine/effect/particle_memory.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

constexpr u32 kHeapOrder = 16;

struct Live {
  orgl::S_PARTICLE_NODE* node;
  u64 offset;
  u64 size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  orgl::S_PARTICLE_NODE* root = orgl::CreateParticleMemory(&heap, u64{1} << kHeapOrder);
  if (!root) __builtin_trap();
  u8* base = reinterpret_cast<u8*>(root);
  std::vector<Live> live;
  u64 used = 0;
  for (size_t i = 0; i < size; ++i) {
    const u8 op = data[i];
    if (op & 0x80 && !live.empty()) {
      const size_t at = (op & 0x7F) % live.size();
      orgl::FreeBlock(live[at].node);
      used -= live[at].size;
      live[at] = live.back();
      live.pop_back();
    } else {
      // Orders 10-17: 17 is beyond the heap and must be refused.
      const u32 k = 10 + (op & 7);
      orgl::S_PARTICLE_NODE* node = orgl::BuddyAlloc(root, k);
      if (node) {
        const u64 offset = static_cast<u64>(reinterpret_cast<u8*>(node) - base);
        const u64 bytes = u64{1} << k;
        if (k > kHeapOrder || offset + bytes > (u64{1} << kHeapOrder) || offset % bytes != 0) __builtin_trap();
        for (const Live& l : live)
          if (offset < l.offset + l.size && l.offset < offset + bytes) __builtin_trap();
        live.push_back({node, offset, bytes});
        used += bytes;
      } else if (k <= kHeapOrder && root->freeBytes >= (u64{1} << k) && live.empty()) {
        __builtin_trap();  // an empty heap holds any order it has
      }
    }
    if (root->freeBytes != (u64{1} << kHeapOrder) - used) __builtin_trap();
  }
  for (const Live& l : live) orgl::FreeBlock(l.node);
  if (root->freeBytes != (u64{1} << kHeapOrder) || root->splits != 0) __builtin_trap();
  orgl::DestroyParticleMemory(root);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  return {{0, 0, 0, 0x80, 0x81, 0x80},
          {1, 2, 3, 0, 0x82, 0x80, 6, 0x80, 0x80},
          {6, 6, 0, 1, 0x81, 0x80, 0x80, 0x80, 7, 0, 0}};
}
