// Reads arbitrary officer-table suspend images: a refused image leaves the
// table alone; an accepted one links only records of the table and of the
// troop table, and writes back to the same bytes' links.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "tools/testing/fuzz.h"

namespace {

// Every request goes straight to malloc, realloc and free, so each table lives in its own heap
// block. Alignment arguments are dropped, and the size queries return fixed values that do not
// track use.
class CMallocHeap final : public orgl::IMemoryAllocator {
 public:
  u64 GetLargestFreeSize() override { return ~0ull; }
  u64 GetUsedSizeByTag(u16) override { return 0; }
  u64 GetUsedSize() override { return 0; }
  u64 GetTotalSize() override { return ~0ull; }
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO*) override { return std::malloc(size); }
  void* AllocAligned(u64 size, u64, const orgl::S_ALLOCATION_INFO*) override { return std::malloc(size); }
  void* Realloc(void* p, u64 size, const orgl::S_ALLOCATION_INFO*) override { return std::realloc(p, size); }
  void* ReallocAligned(void* p, u64 size, u64, const orgl::S_ALLOCATION_INFO*) override {
    return std::realloc(p, size);
  }
  void Free(void* p) override { std::free(p); }
  u32 CountUsedBlocks() override { return 0; }
  u64 GetPeakUsedSize() override { return 0; }
  u64 ResetPeakUsedSize() override { return 0; }
  u64 GetBlockSize(void*) override { return 0; }
  bool IsSafe() override { return false; }
  orgl::S_ALLOCATION_INFO* GetBlockHeader(void*) override { return nullptr; }
};

// One byte stands for one troop: only its address matters, and its distance from the array start
// is the index. The casted pointers are compared here and never dereferenced.
u8 g_officerFuzzTroops[16];
u32 OfficerFuzzTroopIndex(const CTroop* t) {
  const u8* p = reinterpret_cast<const u8*>(t);
  return p >= g_officerFuzzTroops && p < g_officerFuzzTroops + 16 ? static_cast<u32>(p - g_officerFuzzTroops)
                                                                   : 0xFFFFFFFFu;
}
CTroop* OfficerFuzzTroopAt(u32 i) { return i < 16 ? reinterpret_cast<CTroop*>(&g_officerFuzzTroops[i]) : nullptr; }
const SOfficerTroopIndexer kOfficerFuzzTroops{OfficerFuzzTroopIndex, OfficerFuzzTroopAt, 16};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMallocHeap heap;
  COfficerTable* table = CreateOfficerTable(&heap);
  if (!table) return 0;
  // The first byte also belongs to the stored record count, so the mode follows from the count: a
  // count byte of 6 gives 6 % 4 = mode 2.
  g_BattleGlobals.gameMode = size > 0 ? data[0] % 4 : 0;
  // A value in record 0 that a refused read has to leave standing; the count of a fresh table is 0
  // and serves as the second marker.
  table->Get(0)->koCount = 12345;
  const u8* end = ReadOfficerTable(table, data, size, &kOfficerFuzzTroops);
  if (!end) {
    if (table->Get(0)->koCount != 12345 || table->GetCount() != 0) std::abort();
  } else {
    // An accepted read consumes exactly one image, so longer input may leave bytes behind the
    // returned end.
    if (end != data + kOfficerImageSize || table->GetCount() > kOfficerCount) std::abort();
    for (u32 i = 0; i < kOfficerCount; ++i) {
      const COfficer* o = table->Get(i);
      // Null means no link. IndexOf gives 0xFFFFFFFF for a pointer outside the table, which the
      // range test catches as well.
      for (const COfficer* link : {o->target, o->defeatedBy, o->partner})
        if (link && table->IndexOf(link) >= kOfficerCount) std::abort();
      if (o->firstTroop && OfficerFuzzTroopIndex(o->firstTroop) >= 16) std::abort();
    }
    std::vector<u8> again(kOfficerImageSize);
    // Whatever the reader accepted must be writable, and the reader must take that output back.
    if (!WriteOfficerTable(table, again.data(), again.size(), &kOfficerFuzzTroops)) std::abort();
    if (!ReadOfficerTable(table, again.data(), again.size(), &kOfficerFuzzTroops)) std::abort();
  }
  DestroyOfficerTable(table);
  return 0;
}

// Gives the fuzzer one valid image with a target, a troop and a mutual partner link, so that
// mutations start beyond the size and range checks. The records are marked placed because the
// writer does not keep unplaced ones.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  CMallocHeap heap;
  COfficerTable* table = CreateOfficerTable(&heap);
  table->SetCount(6);
  for (u32 i = 0; i < 6; ++i) table->Get(i)->state = eOS_IN_USE | eOS_PLACED;
  table->Get(1)->target = table->Get(4);
  table->Get(2)->firstTroop = OfficerFuzzTroopAt(3);
  table->Get(3)->partner = table->Get(5);
  table->Get(5)->partner = table->Get(3);
  std::vector<u8> image(kOfficerImageSize);
  if (!WriteOfficerTable(table, image.data(), image.size(), &kOfficerFuzzTroops)) std::abort();
  DestroyOfficerTable(table);
  return {image};
}
