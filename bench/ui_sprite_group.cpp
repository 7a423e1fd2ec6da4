// Sprite-sheet loads: a resource group's load and poll of one sheet (four
// 256 x 256 textures, 1 MiB of texels) in bytes a second counted unpacked,
// stored compressed and plain, beside the archive manager's block inflation
// of the same compressed bytes alone (its stream with its worker count).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/link_data.h"
#include "engine/core/stream.h"
#include "engine/core/zlib_block_stream.h"
#include "bench/headless_device.h"
#include "game/data/fake_file_source.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

constexpr u32 kCompressedSheet = 7406, kPlainSheet = 7405;

struct Sheets : talv::bench::HeadlessDevice {
  Sheets() : HeadlessDevice(96u << 20) {
    talv::fixtures::SheetFileOptions options;
    options.textureCount = 4;
    options.log2Sizes = {{8, 8}, {8, 8}, {8, 8}, {8, 8}};
    plain = talv::fixtures::WriteSheetFile(options);
    options.compressed = true;
    compressed = talv::fixtures::WriteSheetFile(options);
    source.Set(kCompressedSheet, compressed);
    source.Set(kPlainSheet, plain);
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
  }
  ~Sheets() {
    SetGameDataFileSource(nullptr, nullptr);
    g_UiServices = S_UI_SERVICES{};
  }
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> plain, compressed;
};

Sheets& Get() {
  static Sheets sheets;
  return sheets;
}

void GroupLoadAndPoll(benchmark::State& state, u32 sheet) {
  Sheets& s = Get();
  for (auto _ : state) {
    CUiResourceGroup group;
    S_UI_GROUP_FILE file;
    file.fileId = sheet;
    file.spriteCount = 16;
    file.compressed = sheet == kCompressedSheet;
    if (!group.Load(&file, 1, nullptr) || !group.Poll()) return state.SkipWithError("load failed");
    group.Unload();
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * s.plain.size()));
}

void GroupLoadCompressed(benchmark::State& state) { GroupLoadAndPoll(state, kCompressedSheet); }
void GroupLoadPlain(benchmark::State& state) { GroupLoadAndPoll(state, kPlainSheet); }
BENCHMARK(GroupLoadCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(GroupLoadPlain)->Unit(benchmark::kMicrosecond);

// The inflation alone, as the archive manager's stream does it.
void ArchiveInflate(benchmark::State& state) {
  Sheets& s = Get();
  std::vector<u8> out(s.plain.size());
  CZlibBlockInputStream inflater;
  if (!inflater.Create(32768, orgl::kLinkDataInflateWorkers, &s.fileHeap, nullptr))
    return state.SkipWithError("no inflater");
  for (auto _ : state) {
    orgl::CByteArrayInputStream bytes;
    bytes.Open(s.compressed.data(), 0, s.compressed.size());
    bytes.Skip(4);
    inflater.Open(&bytes, 32768);
    benchmark::DoNotOptimize(inflater.Read(out.data(), 0, out.size()));
    inflater.Close();
  }
  inflater.Destroy();
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * s.plain.size()));
}
BENCHMARK(ArchiveInflate)->Unit(benchmark::kMicrosecond);

}  // namespace
