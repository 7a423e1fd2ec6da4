// Extra-content archives from arbitrary bytes: the "LNK" walk over nested
// tables, registration and the merges into game tables.
#include <memory>
#include <vector>

#include "engine/core/dlc_archive_list.h"
#include "engine/core/dlc_test_support.h"
#include "tools/fixtures/link_data.h"
#include "tools/testing/fuzz.h"

namespace {

// Lives for the whole process, so the merge target set here stays valid from one input to the
// next.
struct Harness {
  static constexpr u64 kHeapSize = u64{8} << 20;
  std::unique_ptr<u8[]> memory{new u8[kHeapSize]};
  orgl::CMemoryAllocator heap;
  orgl::test::CFakeDlcTables tables;
  Harness() {
    heap.Initialize(memory.get(), kHeapSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    orgl::SetDlcMergeTarget(&tables);
  }
};

Harness& Get() {
  // Built at the first call and reused, which spares each input the allocation of 8 MiB.
  static Harness harness;
  return harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = Get();
  // Each input gets a fresh list without a file scan; a list left over from an earlier run would
  // be returned unchanged.
  if (!orgl::CDlcArchiveList::Create(&h.heap, false)) __builtin_trap();
  orgl::test::CDlcMemoryReader reader(data, size);
  orgl::g_pDlcArchiveList->ScanArchive(0, &reader, size);
  for (u32 i = 0; i < orgl::g_pDlcArchiveList->GetItemCount(); ++i) {
    // Samples kind 5 at indexes below the item count and checks that the stored range lies inside
    // the input.
    const orgl::DlcArchiveItem* item = orgl::g_pDlcArchiveList->Find(5, i);
    if (item && (item->offset > size || item->size > size - item->offset)) __builtin_trap();
  }
  orgl::CDlcArchiveList::Destroy();
  // Entry blocks, the item array and the list must all be back in the heap.
  if (h.heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::DlcItem;
  // 80 records of 20 bytes: index 2 merges record 69, which this image still covers.
  const std::vector<u8> record(20 * 80, 7);
  const std::vector<u8> name(12, 'n');
  return {
      talv::fixtures::BuildDlcArchive({{5, 3, {1, 2, 3}, {}}, {40, 0, {}, {{6, 1, {4}, {}}, {25, 2, record, {}}}}}),
      talv::fixtures::BuildDlcArchive({{34, 1, name, {}}, {4, 0, {}, {}}, {40, 0, {}, {{40, 0, {}, {{7, 7, {}, {}}}}}}},
                                      64),
  };
}
