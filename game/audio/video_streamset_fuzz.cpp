// Video stream set heads from outside bytes: refused, or a set whose every
// entry read stays inside its copy, and nothing left allocated either way.
#include <vector>

#include "engine/core/memory.h"
#include "game/audio/video_streamset.h"
#include "tools/fixtures/video_streamset.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

void Walk(orgl::CVideoStreamset* set) {
  volatile u64 sink = 0;
  const u32 count = set->GetEntryCount();
  u64 base = 0;
  // The first entries and the last: the table's whole span without a walk of millions.
  for (u32 i = 0; i < count && i < 64; ++i)
    if (set->GetEntry(i, &base)) sink = sink + base;
  if (count && set->GetEntry(count - 1, &base)) sink = sink + base;
  if (set->GetEntry(count, &base)) __builtin_trap();
  if (set->GetExtraSize()) set->GetExtra()[set->GetExtraSize() - 1] = 0;
  if (set->GetPath()) sink = sink + set->GetPath()[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator* heap = &talv::FuzzHeap();
  for (int form = 0; form < 3; ++form) {
    orgl::CByteArrayInputStream stream;
    stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
    orgl::CVideoStreamset* set = form == 2 ? orgl::CVideoStreamset::CreateFromFile(&stream, "./RES/a.bin", heap)
                                           : orgl::CVideoStreamset::CreateFromStream(&stream, heap, 16, form == 1);
    if (set) {
      Walk(set);
      orgl::ReleaseOwnedResource(set);
    }
    if (heap->GetUsedSize() != 0) __builtin_trap();  // the set kept memory
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  VideoStreamsetHead one;
  one.entries = {0};
  VideoStreamsetHead many;
  many.entries = {0, 100, 0xFFFF'FFFF'FFFFull};
  many.tableOffset = 29;
  many.totalSize = 4096;
  many.tail = {1, 2, 3, 4};
  return {MakeVideoStreamset(one), MakeVideoStreamset(many)};
}
