// Combining the parts of a figure: Create (parse, merge, size) and Write
// (vertex and index conversion) separately. The argument is the vertices of
// each of the 8 skinned submeshes per part; three parts are combined.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scene/model_combiner.h"
#include "tools/fixtures/model_file.h"

namespace {

using namespace talv::fixtures;

// desc holds raw pointers into data and sizes, and data points into files. None of the vectors may
// change once MakeParts has filled them, and the struct must outlive the combiner's use of desc.
struct Parts {
  std::vector<McBytes> files;
  std::vector<const void*> data;
  std::vector<u32> sizes;
  orgl::S_MODEL_COMBINER_DESC desc;
};

void MakeParts(u32 vertices, Parts* parts) {
  for (u32 p = 0; p < 3; ++p) {
    McMeshSpec spec;
    spec.submeshes = 8;
    spec.vertices = vertices;
    spec.skinned = true;
    spec.paletteEntries = 10;
    // Parts start at matrices 0, 8 and 16 with 10 entries each. Counted consecutively, neighbours
    // share two matrices and the union is 26, below the limit of 32.
    spec.firstMatrix = 8 * p;
    spec.indices.clear();
    // A sliding window of triangles (k, k+1, k+2): 256 vertices give 254 triangles and 762
    // indices.
    for (u32 k = 0; k + 2 < vertices; ++k)
      for (u32 c = 0; c < 3; ++c) spec.indices.push_back(k + c);
    parts->files.push_back(WriteModelFile(McMeshModel(spec)));
  }
  for (const McBytes& file : parts->files) {
    parts->data.push_back(file.data());
    parts->sizes.push_back(static_cast<u32>(file.size()));
  }
  parts->desc.modelFileData = parts->data.data();
  parts->desc.modelFileSizes = parts->sizes.data();
  parts->desc.partCount = 3;
  parts->desc.paletteLimit = 32;
}

// memory is declared before heap, so it is ready for Initialize and is freed only after heap is
// gone.
struct Heap {
  Heap() { heap.Initialize(memory.data(), memory.size(), 4, 4, 16); }
  std::vector<u8> memory = std::vector<u8>(16u << 20);
  orgl::CMemoryAllocator heap;
};

void BM_CombinerCreate(benchmark::State& state) {
  Parts parts;
  MakeParts(static_cast<u32>(state.range(0)), &parts);
  Heap heap;
  for (auto _ : state) {
    orgl::CModelCombiner* combiner = orgl::CModelCombiner::Create(&parts.desc, &heap.heap);
    if (!combiner) state.SkipWithError("refused");
    benchmark::DoNotOptimize(combiner);
    // Releasing in the loop keeps the 16 MiB heap from filling up, so the time covers Create and
    // release together.
    if (combiner) orgl::ReleaseOwnedResource(combiner);
  }
}
BENCHMARK(BM_CombinerCreate)->Arg(256)->Arg(4096);

void BM_CombinerWrite(benchmark::State& state) {
  Parts parts;
  MakeParts(static_cast<u32>(state.range(0)), &parts);
  Heap heap;
  orgl::CModelCombiner* combiner = orgl::CModelCombiner::Create(&parts.desc, &heap.heap);
  if (!combiner) {
    state.SkipWithError("refused");
    return;
  }
  std::vector<u8> out(combiner->GetModelFileSize());
  for (auto _ : state) {
    // Reopened at offset 0 each time, so every pass overwrites the same buffer.
    orgl::CByteArrayOutputStream stream;
    stream.Open(out.data(), 0, out.size());
    if (!combiner->Write(&stream, nullptr)) state.SkipWithError("short write");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<i64>(out.size()));
  // Must come before heap leaves scope, since the combiner was allocated from it.
  orgl::ReleaseOwnedResource(combiner);
}
BENCHMARK(BM_CombinerWrite)->Arg(256)->Arg(4096);

}  // namespace
