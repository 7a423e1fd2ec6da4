// Stage files from arbitrary bytes: the first byte seeds the read offsets,
// the rest is the archive entry. Reads at the start, the end and random
// offsets, then the walk of the section tree the stage's loaders make.
#include <cstdlib>
#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

constexpr u32 kStageFuzzFile = 6261;

struct StageFuzzHarness {
  orgl::test::CTestSystem system{orgl::S_FILE_SYSTEM_CONFIG{}, u64{24} << 20};
  std::vector<u8> window = std::vector<u8>(kSTBBlockSize);
};

StageFuzzHarness& GetStageFuzzHarness() {
  static StageFuzzHarness harness;
  return harness;
}

// Aborts instead of returning an error, because the fuzzer takes a crash as the sign of a failed
// input.
void StageFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// Loads and frees each section, then descends into it as if it were a table. Depth 0, 1 and 2 are
// walked; sections found at depth 2 are loaded but not opened, which bounds the recursion when the
// bytes describe tables inside tables.
void WalkTable(const CSTBSectionTable& table, u32 depth, orgl::IMemoryAllocator* heap) {
  for (u32 i = 0; i < table.GetCount(); ++i) {
    const STBSectionRange range = table.GetSectionRange(i);
    // The sum is made in 64 bits: a start of 0xFFFFFFF0 with a size of 0x20 would wrap to 0x10 in
    // 32 bits and pass.
    StageFuzzCheck(range.start >= table.GetStart() && u64{range.start} + range.size <= table.GetEnd());
    if (void* block = table.LoadSection(i, heap)) heap->Free(block);
    if (depth < 2) {
      CSTBSectionTable sub;
      table.OpenSubTable(i, &sub);
      WalkTable(sub, depth + 1, heap);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The harness is built once and kept, so the window still holds whatever the previous input left
  // in it.
  StageFuzzHarness& h = GetStageFuzzHarness();
  u32 x = data[0] * 2654435761u + 1;
  stage_test::CMemoryStageEntryReader entries;
  entries.Set(kStageFuzzFile, std::vector<u8>(data + 1, data + size));
  CSTBDecompress stream(kStageFuzzFile, h.window.data(), kSTBBlockSize, &entries);
  std::vector<u8> buffer(8192);
  const u32 claimed = stream.GetSize();
  // The size is asked again before each read, since a zero would make the modulo below divide by
  // zero.
  for (int op = 0; op < 6 && stream.GetSize() != 0; ++op) {
    x = x * 1664525u + 1013904223u;
    const u32 count = (x >> 8) % static_cast<u32>(buffer.size());
    const u32 size0 = stream.GetSize();
    // The second read straddles the end: with size 10000 and count 300 it starts at 9850, where at
    // most 150 bytes remain.
    const u32 offset = op == 0 ? 0 : op == 1 ? size0 - std::min(size0, count / 2) : x % size0;
    const u32 n = stream.ReadAt(buffer.data(), offset, count);
    StageFuzzCheck(n <= count && (n == 0 || u64{offset} + n <= claimed));
  }
  CSTBSectionTable top(&stream);
  top.ReadInline(CSTBSectionTable::kTopRoom);
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  WalkTable(top, 0, &heap);
  StageFuzzCheck(heap.CountUsedBlocks() == 0);
  return 0;
}

int TalvFuzzRegressCost() { return 8; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::BuildSectionTable;
  std::vector<std::vector<std::uint8_t>> seeds;
  auto add = [&seeds](u8 control, const std::vector<u8>& entry) {
    std::vector<u8> seed{control};
    seed.insert(seed.end(), entry.begin(), entry.end());
    seeds.push_back(std::move(seed));
  };
  // Nested as deep as the walk goes, with empty sections at two of the levels.
  const std::vector<u8> tree =
      BuildSectionTable({{1, 2, 3, 4}, {}, BuildSectionTable({{}, BuildSectionTable({{5}, {6, 6}, {7}})}),
                         BuildSectionTable({BuildSectionTable({{1}, {2}, {3}, {4}}), {8}}), {}, {9, 9}});
  add(1, talv::fixtures::WriteStageFile(tree));
  talv::fixtures::StageFileOptions cut;
  cut.cutTail = 7;
  add(2, talv::fixtures::WriteStageFile(tree, cut));
  std::vector<u8> twoBlocks = talv::fixtures::SampleContent(kSTBBlockSize + 100, 4);
  const std::vector<u8> head = BuildSectionTable({{1}, {2}});
  // The table is written over the start of the filler, so the walk finds sections in a file longer
  // than one block.
  std::copy(head.begin(), head.end(), twoBlocks.begin());
  add(3, talv::fixtures::WriteStageFile(twoBlocks, {9, -1, 0, 0}));
  add(4, std::vector<u8>(kSTBHeaderSize + 8, 0));
  return seeds;
}
