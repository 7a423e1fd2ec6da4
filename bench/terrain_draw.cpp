// Drawing a terrain view through the blend-map terrain shader: the layered
// pass (mode 1) over 64 leaf chunks of three blended records each, three
// layers a record, per drawn record and per chunk; beside recording only
// the draw words of the same chunks. Only the recording side runs: every
// batch is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/headless_device.h"
#include "engine/scene/camera.h"
#include "engine/scene/terrain.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/terrain_shader.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace {

// Compares the recording cost of the terrain's own Draw with that of the bare device calls for the
// same chunks. State builds shader, terrain and display list once from fixture files written in
// memory, and both benchmarks share it through Get. Each pass ends with ResetList, inside the
// timing, so commands don't pile up from one iteration to the next. Report then turns the list's
// chunk count into a record rate and a time per chunk.
constexpr u32 kRecordsPerChunk = 4;  // the base (not drawn in mode 1) and three blended layers
constexpr u32 kLayeredKey = 0x1001;

std::vector<u8> LayeredTerrain() {
  // Four levels give 4 * 4 * 4 = 64 leaves, the count State checks for.
  talv::fixtures::VfrvFile file = talv::fixtures::VfrvQuadtree(4, 256.0f);
  file.layers.assign(3, {});
  for (u32 k = 0; k < 3; ++k) file.layers[k][0] = u8(k);
  file.draws.clear();
  for (u32 i = 0; i < file.chunks.size(); ++i) {
    talv::fixtures::VfrvChunk& chunk = file.chunks[i];
    // Chunk i owns four consecutive records; chunk 5 has draws 20 to 23.
    chunk.firstDraw = kRecordsPerChunk * i;
    // The ends count from firstDraw, not from the start of the draw array. With all of them equal,
    // no record falls between one end and the next.
    chunk.end = chunk.layeredEnd = chunk.morph1End = chunk.morph2End = kRecordsPerChunk;
    chunk.flags = 1;
    for (u32 d = 0; d < kRecordsPerChunk; ++d)
      file.draws.push_back({u16(d ? kLayeredKey : 0), 0, 0, 3, {0, 1, 2}, 0, 3});
  }
  talv::fixtures::GtFile textures;
  for (u32 k = 0; k < 3; ++k) textures.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  file.blocks[0] = talv::fixtures::WriteTextureFile(textures);
  return talv::fixtures::WriteVfrvFile(file);
}

struct State : talv::bench::HeadlessDevice {
  // The limit is 2147483647, far beyond what one pass records, so ResetList comes before any
  // automatic submit.
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    const std::vector<u8> shaderBytes =
        talv::fixtures::WriteShaderFile(talv::fixtures::TerrainShaderSpec({0x10000000u, kLayeredKey}));
    orgl::CByteArrayInputStream stream;
    stream.Open(shaderBytes.data(), 0, shaderBytes.size());
    shader = static_cast<orgl::CBlendMapTerrainShader*>(orgl::CreateShader<orgl::CBlendMapTerrainShader>(
        device, orgl::CShaderFile::Load(&stream, nullptr, nullptr), 0, nullptr, nullptr, true));
    const std::vector<u8> terrainBytes = LayeredTerrain();
    stream.Open(terrainBytes.data(), 0, terrainBytes.size());
    terrain = orgl::CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, nullptr, nullptr);
    if (!manager || !shader || !terrain || !terrain->SetShader(shader)) std::abort();
    // Sized for every leaf, which is what a build at scale 0 can put into it.
    list = orgl::CTerrainDisplayList::Create(terrain->GetLeafNodeCount(), nullptr);
    orgl::CCamera camera;
    // Looks down from outside the near edge at the middle of the 256-unit square. All 64 leaves
    // have to end up in the list, or the setup aborts.
    camera.SetupAndUpdate({128, 300, -100, 1}, {128, 0, 128, 1}, {0, 1, 0, 0}, 0.0f, 1.2f, 1.0f, 4000.0f, 1.0f, 0.0f);
    // A scale of 0 descends to the leaves everywhere.
    if (!list || !terrain->BuildDisplayList(list, camera, orgl::kIdentityMatrix, 0.0f) || list->GetCount() != 64)
      std::abort();
  }
  // Releases in the reverse order of creation. The base class destructor runs after this body, so
  // the device still exists here.
  ~State() {
    orgl::ReleaseResourceRef(list);
    orgl::ReleaseResourceRef(terrain);
    orgl::ReleaseOwnedResource(shader);
    orgl::ReleaseResourceRef(manager);
  }

  orgl::CShaderStateManager* manager = nullptr;
  orgl::CBlendMapTerrainShader* shader = nullptr;
  orgl::CBlendMapTerrain* terrain = nullptr;
  orgl::CTerrainDisplayList* list = nullptr;
};

State& Get() {
  static State state;
  return state;
}

void Report(benchmark::State& state, u32 chunks) {
  // The base record isn't drawn, so 64 chunks count as 64 * 3 = 192 records.
  const u32 records = chunks * (kRecordsPerChunk - 1);
  state.SetItemsProcessed(i64(state.iterations()) * records);
  // The invariant rate multiplies chunks by the iterations and divides by the time; inverting it
  // gives seconds per chunk.
  state.counters["per_chunk"] =
      benchmark::Counter(chunks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TerrainDrawLayered(benchmark::State& state) {
  State& s = Get();
  for (auto _ : state) {
    s.terrain->Draw(s.device, s.list);
    s.device->ResetList();
  }
  Report(state, s.list->GetCount());
}
BENCHMARK(BM_TerrainDrawLayered);

// The declaration, streams and draws of the same records, nothing else.
void BM_TerrainDrawWordsOnly(benchmark::State& state) {
  State& s = Get();
  const orgl::CBlendMapTerrain& t = *s.terrain;
  for (auto _ : state) {
    for (u32 i = 0; i < s.list->GetCount(); ++i) {
      const orgl::S_TERRAIN_CHUNK& chunk = *s.list->GetEntries()[i].chunk;
      s.device->SetVertexDeclaration(t.GetDeclaration());
      s.device->SetVertexStream(0, t.GetVertexStream().stream, t.GetVertexStride(), chunk.vertexOffset);
      s.device->SetIndexStream(t.GetIndexStream().stream);
      // Starts one past firstDraw to skip the base record: chunk 5 draws 21 to 23. A record's
      // firstIndex is relative to its chunk, hence the sum.
      for (u32 d = chunk.firstDraw + 1; d < chunk.firstDraw + chunk.layeredEnd; ++d)
        s.device->DrawIndexed(4, chunk.firstIndex + t.GetDraws()[d].firstIndex, t.GetDraws()[d].indexCount);
    }
    s.device->ResetList();
  }
  Report(state, s.list->GetCount());
}
BENCHMARK(BM_TerrainDrawWordsOnly);

}  // namespace
