// Indexing a resident model file: one pass over the chunk and record heads,
// pointers appended to lists that grow by 64 items, and their release. The
// argument is the records per section (2 KB of vertices per buffer).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scene/model_file.h"
#include "tools/fixtures/model_file.h"

namespace {

using namespace talv::fixtures;

McBytes Model(u32 records) {
  std::vector<McSection> sections(9);
  for (u16 t = 1; t <= 9; ++t) sections[t - 1].type = t;
  for (u32 i = 0; i < records; ++i) {
    sections[0].records.push_back(McMaterial());
    sections[1].records.push_back(McTextureSet(4));
    sections[2].records.push_back(McParameterSet({"fBW", "vColor", "fGloss"}, 16));
    sections[3].records.push_back(McVertexBuffer(32, 64));
    sections[4].records.push_back(McVertexLayout(1, 5));
    sections[5].records.push_back(McJointPalette(24));
    sections[6].records.push_back(McIndexBuffer(300, 16));
    sections[7].records.push_back(McSubmesh(1));
  }
  sections[8].records.push_back(McMeshGroup(records, std::vector<u32>(records, 1)));
  const f32 lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  McFile file;
  file.chunks = {McFileInfo(), McSkeleton(120, 40, 20), McMatrices(120), McGeometry(std::move(sections), lo, hi),
                 McRecordChunk("ONUN", "4200", {{1, 3, std::vector<McBytes>(records, McOnun1(2, 1, 1, 1, 1))}})};
  return WriteModelFile(file);
}

void BM_ParseModelFile(benchmark::State& state) {
  const McBytes bytes = Model(static_cast<u32>(state.range(0)));
  std::vector<u8> memory(16u << 20);
  orgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), memory.size(), 4, 4, 16);
  for (auto _ : state) {
    orgl::scenegraphutil::CMcModelFile file;
    if (!file.Parse(bytes.data(), bytes.size(), &heap)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(file.GetSubmesh(0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 9);
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_ParseModelFile)->Arg(16)->Arg(256);

}  // namespace
