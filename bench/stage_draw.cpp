// The stage's opaque mesh lists: 30,720 draw items in 64 groups of the
// fourteen stage materials through DrawStageOpaqueLists, beside recording
// the same draw words raw. Shaders are bare (no constants, one pass), so
// the figure is the list walk, the binding cache and the recording; every
// batch is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/headless_device.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_mesh_lists.h"

namespace {

// Times how fast the stage's opaque draws are recorded, with one synthetic scene shared by both
// benchmarks. State fills the material table, draw records and sort keys once, and Get hands that
// instance to each benchmark, so both read the same keys in the same order. An iteration records
// the whole list, measures the words between buffer start and write pointer, then resets the list
// before the next one. Report turns the result into items per second and words per item.
constexpr u32 kItems = CStageDrawListSet::kDrawItemCapacity;
constexpr u32 kGroups = 64;
constexpr u32 kRecords = 16;
constexpr u32 kStreamSets = 4;
constexpr u32 kItemsPerPart = 4;

class BenchShader final : public orgl::CShader {
 public:
  // The shaders are array members of State, not heap objects, so the count starts at 2 to stay
  // above zero after a single release.
  BenchShader() { m_refCount = 2; }
  bool Begin() override { return true; }
  void End() override {}
  u32 ResolvePassCount() override { return 1; }
  bool BeginPass(u32) override { return true; }
  void EndPass() override {}
  void CommitChanges() override {}
};

// A draw record stores just the address of layout, and the stream index is read through Buffers()
// on it, so buffers must stay directly behind layout.
struct Layout {
  orgl::S_MODEL_VERTEX_LAYOUT layout;
  u32 buffers[1];
};

struct State : talv::bench::HeadlessDevice {
  State() : HeadlessDevice(256u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    lights = orgl::CSceneContext::Create(1u << 4, nullptr);
    set = CStageDrawListSet::Create(4, 4, kItems, system->GetAllocator());
    if (!manager || !lights || !set) std::abort();
    table = std::make_unique<CStageMaterialTable>();
    for (u32 m = 0; m < kStageMaterialCount; ++m) {
      shaders[m].m_context = device;
      shaders[m].m_stateManager = manager;
      table->InstallRecord(0, kStageMaterialFirst + m, &shaders[m], eSTAGE_MATERIAL_SHADOW);
    }
    // The addresses of the handles elements stand in for device objects: 0 to 3 are declarations,
    // 4 to 7 vertex streams, 8 to 11 index streams. They are distinct but point at no real object,
    // so the recorded list must never be executed.
    for (u32 k = 0; k < kStreamSets; ++k) {
      layouts[k].layout = {reinterpret_cast<orgl::CDX11VertexDeclaration*>(&handles[k]), 1};
      layouts[k].buffers[0] = k;
      vertexBuffers[k] = {32, 0, reinterpret_cast<orgl::CDX11VertexStream*>(&handles[kStreamSets + k])};
      indexBuffers[k] = {0, reinterpret_cast<orgl::CDX11IndexStream*>(&handles[2 * kStreamSets + k])};
    }
    // Record 5, for example, takes layout 1 and index buffer 1 and draws 36 indices from index
    // 180. Items cycle through the records, so neighbouring items differ in their streams.
    for (u32 r = 0; r < kRecords; ++r) {
      ranges[r] = {4, 0, 0, 36 * r, 36};
      records[r] = {&layouts[r % kStreamSets].layout, vertexBuffers, kStreamSets, &indexBuffers[r % kStreamSets],
                    nullptr, nullptr, nullptr, &ranges[r], 1, 0, 0};
    }
    instances.resize(kItems / kItemsPerPart);
    meshParts.resize(kItems);
    auto* keys = static_cast<StageSortKey*>(set->Items().items);
    for (u32 i = 0; i < kItems; ++i) {
      // Runs of one (group, material) in group order, as the sort leaves them.
      const u32 run = u32(u64{i} * kGroups * kStageMaterialCount / kItems);
      const u32 material = kStageMaterialFirst + run % kStageMaterialCount;
      // Four consecutive items share one instance and each rewrites its fields. A group spans 480
      // items, a multiple of four, so the four writes of meshByte agree.
      StageDrawInstance& part = instances[i / kItemsPerPart];
      part.instance = part.owner = kStageNoIndex;
      part.meshByte = static_cast<u8>(run / kStageMaterialCount);
      for (u32 r = 0; r < 3; ++r) part.rows[r][r] = 1.0f;
      part.colour[3] = 1.0f;
      meshParts[i] = {static_cast<u8>(material), 0, 0, 0, 0, &records[i % kRecords]};
      keys[i] = {&part, &meshParts[i], material, 0.0f, 0};
    }
    set->Items().count = kItems;
    // The first list starts at the first key and later boundaries sit at the end, so list 0 holds
    // all the items and the lists after it are empty.
    for (u32 b = 0; b < kStageDrawListCount; ++b) set->Boundaries()[b] = keys + (b == 0 ? 0 : kItems);
    pass.context = device;
    pass.manager = manager;
    pass.lightView = lights;
    pass.lists = set;
    pass.stage = &stage;
  }
  ~State() {
    // Unset the current shader while the manager still exists, since the shaders die with this
    // State.
    manager->SetCurrentShader(nullptr);
    set->Destroy(system->GetAllocator());
    orgl::ReleaseResourceRef(lights);
    orgl::ReleaseResourceRef(manager);
  }

  orgl::CShaderStateManager* manager = nullptr;
  orgl::CSceneContext* lights = nullptr;
  CStageDrawListSet* set = nullptr;
  std::unique_ptr<CStageMaterialTable> table;
  BenchShader shaders[kStageMaterialCount];
  u64 handles[3 * kStreamSets] = {};
  Layout layouts[kStreamSets] = {};
  orgl::S_MODEL_VERTEX_BUFFER vertexBuffers[kStreamSets] = {};
  orgl::S_MODEL_INDEX_BUFFER indexBuffers[kStreamSets] = {};
  orgl::S_MODEL_DRAW_RANGE ranges[kRecords] = {};
  StageMeshDrawRecord records[kRecords] = {};
  std::vector<StageDrawInstance> instances;
  std::vector<StageMeshPart> meshParts;
  StageDrawPart stage;
  StageMeshPass pass;
};

State& Get() {
  static State state;
  return state;
}

void Report(benchmark::State& state, u64 words) {
  state.SetItemsProcessed(i64(state.iterations()) * kItems);
  state.counters["words/item"] = static_cast<double>(words) / kItems;
}

void BM_StageOpaqueLists(benchmark::State& state) {
  State& s = Get();
  CStageMeshDraw draw(s.table.get());
  CStageMeshLists lists(&draw, &s.pass);
  u64 words = 0;
  for (auto _ : state) {
    DrawStageOpaqueLists(s.device, false, &lists);
    // Must be read before ResetList. It is overwritten each time, so Report gets the last
    // iteration's count, not a sum.
    words = u64(s.device->GetWritePointer() - s.device->GetBufferStart());
    s.device->ResetList();
  }
  Report(state, words);
}
BENCHMARK(BM_StageOpaqueLists)->Unit(benchmark::kMillisecond);

// The declaration, streams and draw of each item as the list records them,
// written straight into the context.
void BM_StageDrawWordsOnly(benchmark::State& state) {
  State& s = Get();
  const auto* keys = static_cast<const StageSortKey*>(s.set->Items().items);
  u64 words = 0;
  for (auto _ : state) {
    for (u32 i = 0; i < kItems; ++i) {
      // The key's part field is the StageMeshPart, not the StageDrawInstance that State's
      // constructor calls part.
      const StageMeshDrawRecord& r = *keys[i].part->draw;
      const orgl::S_MODEL_VERTEX_BUFFER& buffer = r.vertexBuffers[r.vertexStreams->Buffers()[0]];
      s.device->SetVertexDeclaration(r.vertexStreams->declaration);
      s.device->SetVertexStream(0, buffer.stream, buffer.stride, buffer.offset);
      s.device->SetIndexStream(r.indexBuffer->stream);
      s.device->DrawIndexed(r.ranges[0].primitiveType, r.ranges[0].startIndex, r.ranges[0].indexCount);
    }
    words = u64(s.device->GetWritePointer() - s.device->GetBufferStart());
    s.device->ResetList();
  }
  Report(state, words);
}
BENCHMARK(BM_StageDrawWordsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
