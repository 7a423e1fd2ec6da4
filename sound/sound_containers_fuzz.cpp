// Bank containers and stream packs from outside bytes: every loader either
// refuses them or gives a resource whose reads stay inside what it holds.
#include <vector>

#include "sound/sound_containers.h"
#include "tools/fixtures/sound_containers.h"
#include "tools/testing/fuzz.h"

namespace {

// One heap serves all inputs, so memory kept by a loader shows as used size at the end of the same
// input. The vector is built first because Initialize takes its address.
orgl::CSafeMemoryAllocator* Heap() {
  static std::vector<u8> memory(8 << 20);
  static orgl::CSafeMemoryAllocator* heap = [] {
    auto* h = new orgl::CSafeMemoryAllocator();
    h->Initialize(memory.data(), memory.size(), 4, 4, 16);
    return h;
  }();
  return heap;
}

u32 Sum(const u8* bytes, u32 n) {
  u32 s = 0;
  for (u32 i = 0; i < n; ++i) s += bytes[i];
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CSafeMemoryAllocator* heap = Heap();
  // Volatile, so the reads that feed it cannot be optimised away.
  volatile u32 sink = 0;
  for (int kind = 0; kind < 3; ++kind) {
    orgl::CByteArrayInputStream stream;
    // Input may come with a null pointer, and LoadSoundStreamset refuses null data before it reads
    // the stream, so a non-null address is passed instead.
    stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
    if (kind == 0) {
      if (orgl::CSoundBankBlock* b = orgl::LoadSoundBankHeader(nullptr, &stream, heap)) {
        sink = sink + Sum(b->Payload(), b->PayloadSize());
        orgl::ReleaseResourceRef(b);
      }
    } else if (kind == 1) {
      if (orgl::CSoundBankBlock* b = orgl::LoadSoundBankData(nullptr, &stream, heap)) {
        sink = sink + Sum(b->Payload(), b->PayloadSize());
        orgl::ReleaseResourceRef(b);
      }
    } else if (orgl::CSoundStreamset* set =
                   orgl::LoadSoundStreamset(nullptr, &stream, data ? data : reinterpret_cast<const u8*>(""),
                                            static_cast<u32>(size), heap)) {
      u8 byte = 0;
      u32 offset = 0;
      for (u32 i = 0; set->GetStreamOffset(i, &offset); ++i) {
        // Offsets were checked against the pack size named in the head, which may exceed the bytes
        // given, so a read can fail here; only a good one is counted.
        if (set->GetFile()->Read(&byte, 1, offset, nullptr) == eORSL_STR_FILE_OK) sink = sink + byte;
      }
      orgl::ReleaseResourceRef(set);
    }
  }
  if (heap->GetUsedSize() != 0) __builtin_trap();  // a loader kept memory
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  return {MakeSoundContainer("_HBW", std::vector<u8>(0x30, 1)), MakeSoundContainer("_DBW", {1, 2, 3}),
          MakeStreamPack({{1, 2, 3}, {4, 5}, {6}})};
}
