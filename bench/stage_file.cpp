// Stage files: sequential ReadAt over a 16 MB stage file (bytes/s counted
// unpacked) beside plain single-threaded zlib inflate of the same blocks, and
// random 4 KB reads (items/s).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_stream.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/zlib_blocks.h"

namespace {

// Measures reading a packed stage file through CSTBDecompress against zlib alone on the same
// packed bytes. The fixture makes the content, packs it and registers it under one file number,
// once for all three benchmarks. The two stream benchmarks unpack into the fixture's single
// window, so their streams must not be in use at the same time.
constexpr size_t kStageBenchSize = size_t{16} << 20;
constexpr u32 kStageBenchFile = 6261;

struct StageBenchFixture {
  orgl::test::CTestSystem system{orgl::S_FILE_SYSTEM_CONFIG{}, u64{32} << 20};
  // Members initialise in declaration order: file is packed from data, so data has to come first.
  std::vector<u8> data = talv::fixtures::SampleContent(kStageBenchSize, 11);
  std::vector<u8> file = talv::fixtures::WriteStageFile(data, {6, -1, 0, 0});
  std::vector<u8> window = std::vector<u8>(kSTBBlockSize);
  stage_test::CMemoryStageEntryReader entries;
  StageBenchFixture() { entries.Set(kStageBenchFile, file); }
};

StageBenchFixture& Fixture() {
  static StageBenchFixture fixture;
  return fixture;
}

void BM_StageFileSequentialRead(benchmark::State& state) {
  StageBenchFixture& f = Fixture();
  std::vector<u8> chunk(64 << 10);
  for (auto _ : state) {
    // A new stream for each pass, so no pass begins with a block the previous one had unpacked.
    // One pass makes 256 reads of 64 KB.
    CSTBDecompress stream(kStageBenchFile, f.window.data(), kSTBBlockSize, &f.entries);
    for (u32 at = 0; at < kStageBenchSize; at += static_cast<u32>(chunk.size())) {
      benchmark::DoNotOptimize(stream.ReadAt(chunk.data(), at, static_cast<u32>(chunk.size())));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStageBenchSize));
}
BENCHMARK(BM_StageFileSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainZlibInflateOfTheBlocks(benchmark::State& state) {
  StageBenchFixture& f = Fixture();
  std::vector<u8> out(kSTBBlockSize);
  const u32 blocks = static_cast<u32>(kStageBenchSize / kSTBBlockSize);
  for (auto _ : state) {
    for (u32 b = 0; b < blocks; ++b) {
      // Header word 3 + b is the offset of block b, and 4 bytes there precede the zlib data. The
      // block ends where the next one starts, or at the end of the file for the last block, which
      // has no following offset.
      const u32 at = talv::fixtures::StageFileHeaderWord(f.file, 3 + b) + 4;
      const u32 end = b + 1 < blocks ? talv::fixtures::StageFileHeaderWord(f.file, 4 + b) : f.file.size();
      // uncompress takes the output capacity here and replaces it with the unpacked size, so it is
      // set again for each block.
      uLongf length = out.size();
      uncompress(out.data(), &length, f.file.data() + at, end - at);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStageBenchSize));
}
BENCHMARK(BM_PlainZlibInflateOfTheBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StageFileRandom4KReads(benchmark::State& state) {
  StageBenchFixture& f = Fixture();
  CSTBDecompress stream(kStageBenchFile, f.window.data(), kSTBBlockSize, &f.entries);
  std::mt19937 rng(5);
  u8 buffer[4096];
  for (auto _ : state) {
    // The modulus keeps the whole read inside the file: the highest start is 16,773,119. Starts
    // are not aligned, so a read can cross into the next block.
    const u32 at = rng() % static_cast<u32>(kStageBenchSize - sizeof buffer);
    benchmark::DoNotOptimize(stream.ReadAt(buffer, at, sizeof buffer));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StageFileRandom4KReads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
