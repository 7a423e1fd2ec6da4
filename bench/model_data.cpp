// Loading model data from a 5-10 MB model: one block sized from the file
// information, tables carved and checked, streams created on the headless
// device and filled by one lock each. Beside it: indexing the same bytes in
// place, and streaming them into a buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/headless_device.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_file.h"
#include "tools/fixtures/model_file.h"

namespace {

using namespace talv::fixtures;

const McBytes& Model() {
  static const McBytes bytes = [] {
    McMeshSpec spec;
    spec.submeshes = 128;
    spec.vertices = 2048;  // 28-byte skinned vertices: 56 KB per submesh
    spec.skinned = true;
    spec.indices.assign(3000, 0);
    for (u32 i = 0; i < 3000; ++i) spec.indices[i] = i % 2048;
    McFile file = McMeshModel(spec);
    McComputeFileInfo(file);
    return WriteModelFile(file);
  }();
  return bytes;
}

void SetBytes(benchmark::State& state, u64 size) {
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * size));
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
}

void BM_LoadModelData(benchmark::State& state) {
  talv::bench::HeadlessDevice headless(64u << 20);
  const McBytes& bytes = Model();
  for (auto _ : state) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::CModelData* model = orgl::CModelData::Load(&stream, headless.device);
    if (!model) {
      state.SkipWithError("refused");
      break;
    }
    orgl::ReleaseResourceRef(model);
  }
  SetBytes(state, bytes.size());
}
BENCHMARK(BM_LoadModelData)->Unit(benchmark::kMillisecond);

void BM_ParseSameBytes(benchmark::State& state) {
  const McBytes& bytes = Model();
  std::vector<u8> memory(16u << 20);
  orgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), memory.size(), 4, 4, 16);
  for (auto _ : state) {
    orgl::scenegraphutil::CMcModelFile file;
    if (!file.Parse(bytes.data(), bytes.size(), &heap)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(file.GetSubmesh(0));
  }
  SetBytes(state, bytes.size());
}
BENCHMARK(BM_ParseSameBytes)->Unit(benchmark::kMillisecond);

void BM_StreamSameBytes(benchmark::State& state) {
  const McBytes& bytes = Model();
  std::vector<u8> buffer(bytes.size());
  for (auto _ : state) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    benchmark::DoNotOptimize(stream.Read(buffer.data(), 0, buffer.size()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
}
BENCHMARK(BM_StreamSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
