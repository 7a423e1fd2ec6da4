// A frame's model collection: AddMeshToDrawList + End for 345 models of 8
// groups (four parts each, three opaque) into a 1024-bucket list, and the
// set's CollectShadowCasters + ClearCascadeLists over 345 such models (all
// casting into one cascade), beside a std::sort of the same part records by
// (slot, depth). Then DrawListEntries per entry (one-sub-mesh parts through
// the part drawer, one shader) beside recording only the draw words of the
// same sub-meshes. Only the recording side runs: batches are thrown away.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "bench/headless_device.h"
#include "engine/core/stream.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/fake_file_source.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/model_draw_list.h"
#include "game/render/model_draw_list_set.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

// 345 models of four parts make 1380 part records per frame.
constexpr u32 kModels = 345, kGroups = 8, kParts = 4;

// Puts the mesh pointers directly behind the group header. Only the address of head is passed on,
// so the parts are found by their position after it: meshes must stay the next member.
struct SGroup {
  orgl::S_MODEL_MESH_GROUP head{};
  orgl::S_MODEL_MESH* meshes[kParts]{};
};

// Makes the list concrete. Nothing here draws it, so only collecting and ending are measured.
class CBenchList final : public CModelDrawList {
 public:
  void Draw(orgl::CScene*) override {}
};

// The shared input of the collection benchmarks: 32 parts in 8 groups, one depth per model, and
// the word stack and list they fill. Groups and meshes hold pointers into the vectors, so these
// are sized first and must not be resized afterwards.
struct State {
  State() {
    parts.resize(kGroups * kParts);
    groups.resize(kGroups);
    meshes.resize(kGroups);
    for (u32 g = 0; g < kGroups; ++g) {
      for (u32 p = 0; p < kParts; ++p) {
        // Spreads the parts over the slots: group 1 part 2 gets 59, and group 7 part 3 gets 292 %
        // 256 = 36. All 32 slots come out different.
        parts[g * kParts + p].resourceSlot = static_cast<i16>((g * 37 + p * 11) % 256);
        groups[g].meshes[p] = &parts[g * kParts + p];
      }
      // The first three parts count as opaque and the fourth falls in the second count.
      groups[g].head.meshCountA = kParts - 1;
      groups[g].head.meshCountB = 1;
      meshes[g].group = &groups[g].head;
      meshes[g].groupIndex = static_cast<u8>(g);
    }
    // Scrambled but repeatable depths: 0.5, 919.5, 838.5 and so on. 7919 shares no factor with
    // 1000, so the 345 depths are all different and don't arrive sorted.
    for (u32 m = 0; m < kModels; ++m) depths.push_back(static_cast<f32>((m * 7919u) % 1000u) + 0.5f);
    // 32768 words of 64 bits are the 65536 words of 32 bits given to the stack; the wider type
    // also gives the storage 8-byte alignment.
    words.assign(32768, 0);
    stack.Init(reinterpret_cast<u32*>(words.data()), 65536);
    if (!list.AllocateBuffers(&heap, 1024, 4096, 1024)) std::abort();
  }
  CTestHeap heap;
  std::vector<orgl::S_MODEL_MESH> parts;
  std::vector<SGroup> groups;
  std::vector<SDrawMesh> meshes;
  std::vector<f32> depths;
  std::vector<u64> words;
  CDrawWordStack stack;
  CBenchList list;
};

void BM_CollectAndEnd(benchmark::State& bench) {
  State s;
  for (auto _ : bench) {
    // The frame must be pushed before Begin, which gets the stack, and popped after End. Without
    // the pop, each iteration would use up more of the 65536 words.
    const u32 frame = s.stack.PushFrame();
    if (!s.list.Begin(&s.stack)) std::abort();
    for (u32 m = 0; m < kModels; ++m)
      if (!AddMeshToDrawList(&s.list, &s.meshes[m % kGroups], s.depths[m], 0, 0, 0, 0, nullptr)) std::abort();
    s.list.End(false, false, false);
    s.stack.PopFrame(frame);
    benchmark::DoNotOptimize(s.list.Entries());
  }
  // Counts models, not part records; each model contributes four.
  bench.SetItemsProcessed(bench.iterations() * kModels);
}
BENCHMARK(BM_CollectAndEnd);

void BM_StdSortBySlotAndDepth(benchmark::State& bench) {
  // Built only for its groups and depths, so that the sort works on the same records as the list.
  State s;
  struct SRecord {
    i16 slot;
    f32 depth;
    const orgl::S_MODEL_MESH* part;
  };
  std::vector<SRecord> records;
  // Room for all 1380 records up front. clear keeps the capacity, so the timed loop never
  // allocates.
  records.reserve(kModels * kParts);
  for (auto _ : bench) {
    records.clear();
    for (u32 m = 0; m < kModels; ++m)
      for (u32 p = 0; p < kParts; ++p) {
        const orgl::S_MODEL_MESH* part = s.groups[m % kGroups].meshes[p];
        records.push_back({part->resourceSlot, s.depths[m], part});
      }
    // Slot first, then ascending depth. No two records tie, because slots differ between parts and
    // depths differ between models, so the unstable sort still has just one possible result.
    std::sort(records.begin(), records.end(), [](const SRecord& a, const SRecord& b) {
      return a.slot != b.slot ? a.slot < b.slot : a.depth < b.depth;
    });
    benchmark::DoNotOptimize(records.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kModels);
}
BENCHMARK(BM_StdSortBySlotAndDepth);

// ---- the set's collection -------------------------------------------------------------------

class CBenchModel final : public IDrawModel {
 public:
  u32 HideFlags() const override { return 0; }
  // Matches VisibleLayerMask of CBenchModelList; both are 1, so the masks overlap for every model.
  u32 LayerMask() const override { return 1; }
  bool HasModelData() const override { return true; }
  // Both flags are set, so the model counts as visible in views and as a shadow caster.
  u32 DrawFlags() const override { return kDrawInViews | kDrawCastsShadow; }
  u32 ViewFlags(u32, bool) const override { return 0; }
  void ChangeViewFlags(u32, u32, bool) override {}
  const f32* Colour(u32) const override { return colour; }
  f32 Depth(u32) const override { return depth; }
  f32 ShadowDepth(u32) const override { return depth; }
  f32 DrawDistance(u32) const override { return 100.0f; }
  f32 Fade(u32, u32) const override { return 1.0f; }
  void SetTranslucentInView(u32) override {}
  SModelTransition* Transition(u32) override { return &transition; }
  void RefreshSlotOffsets(u32) override {}
  // One shadow part, whose bit 0 is set in ShadowPartMask and whose mesh comes from MeshGroup(0).
  u32 ShadowPartCount() const override { return 1; }
  u32 ShadowPartMask() const override { return 1; }
  void GetBounds(orgl::S_FLOAT_VECTOR4* min, orgl::S_FLOAT_VECTOR4* max,
                 const orgl::S_FLOAT_MATRIX44** transform) const override {
    *min = {-1, -1, -1, 1};
    *max = {1, 1, 1, 1};
    *transform = nullptr;
  }
  u32 MeshGroupCount() const override { return 1; }
  // out is written whatever i is; the return value tells whether the index was valid, and only 0
  // is.
  bool MeshGroup(u32 i, SDrawModelMesh* out) const override {
    out->mesh = mesh;
    return i == 0;
  }
  bool ShadowPart(u32 i, SDrawModelMesh* out) const override { return MeshGroup(i, out); }
  IDrawModel* Next() const override { return next; }

  // Not owned. The benchmark points it into State's meshes before the list is used.
  const SDrawMesh* mesh = nullptr;
  f32 colour[4] = {1, 1, 1, 1};
  f32 depth = 0.0f;
  SModelTransition transition;
  IDrawModel* next = nullptr;
};

// A list of models chained through next. The deque matters: emplace_back leaves existing elements
// where they are, so links to earlier models stay valid as the list grows.
class CBenchModelList final : public IDrawModelList {
 public:
  // Does nothing, so the models stay in insertion order and sorting by distance adds no time.
  void SortByDistance(u32) override {}
  // An empty list gives null. The cast is needed because First is const but hands out a mutable
  // model.
  IDrawModel* First() const override { return models.empty() ? nullptr : const_cast<CBenchModel*>(&models[0]); }
  u32 VisibleLayerMask() const override { return 1; }
  std::deque<CBenchModel> models;
};

// Ignores the bounds and answers mask 1 for every model, so all casters go to the same single
// cascade and no real bounds test is timed.
u32 OneCascade(orgl::CShadowMapper*, const orgl::S_FLOAT_MATRIX44&) { return 1; }

void BM_CollectShadowCastersAndClear(benchmark::State& bench) {
  // Declared first, so its heap and meshes outlive the models and the set that use them.
  State s;
  CBenchModelList models;
  for (u32 m = 0; m < kModels; ++m) {
    CBenchModel& model = models.models.emplace_back();
    model.mesh = &s.meshes[m % kGroups];
    model.depth = s.depths[m];
    // Links the previous model to this one; the last keeps its null next, which ends the walk.
    if (m) models.models[m - 1].next = &model;
  }
  CModelDrawListSet set;
  orgl::CShadowMapper* mapper = orgl::CShadowMapper::Create(&s.heap);
  if (!set.Init(&models, &s.heap) || !mapper) std::abort();
  mapper->m_boundsFunction = &OneCascade;
  // Both limits equal the model count, so neither can leave a model out; the check after the loop
  // depends on this.
  set.fullDetailLimit = set.casterLimit = kModels;
  for (auto _ : bench) {
    set.CollectShadowCasters(0, mapper);
    // Empties the lists again so that casters don't pile up from one iteration to the next.
    set.ClearCascadeLists(true, false, false, false);
    benchmark::DoNotOptimize(set.View(0).opaque.Entries());
  }
  // Runs after the last clear, so it expects casterCount to survive ClearCascadeLists and to hold
  // one collection's 345, not a running sum.
  if (set.View(0).casterCount != kModels) std::abort();
  bench.SetItemsProcessed(bench.iterations() * kModels);
  // Released here, while the heap in s it was created from still exists.
  orgl::ReleaseResourceRef(mapper);
}
BENCHMARK(BM_CollectShadowCastersAndClear);

// ---- drawing the entries ----------------------------------------------------------------------

constexpr u32 kDrawEntries = 256;

// Everything needed to draw 256 entries: shader, skinned model, scene and records. Device first,
// through the base class. It also sets the global g_DrawListPartSeams, which stays set until this
// object is destroyed.
struct SDrawState : talv::bench::HeadlessDevice {
  SDrawState() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    talv::fixtures::ShaderFileSpec spec;
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    spec.stateCounts[orgl::CShader::eSB_SOURCES] = 1;
    spec.shaders[0] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {})};
    spec.shaders[1] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vAmbParam"})};
    spec.textureLists = {{0, {}}};
    talv::fixtures::ShaderFilePass pass;
    pass.shaders[0] = pass.shaders[1] = 0;
    spec.passes = {pass};
    const std::vector<u8> shaderBytes = talv::fixtures::WriteShaderFile(spec);
    orgl::CByteArrayInputStream shaderStream;
    shaderStream.Open(shaderBytes.data(), 0, shaderBytes.size());
    shader = orgl::CreateShader<orgl::CPhysicallyBasedStandardShader>(
        device, orgl::CShaderFile::Load(&shaderStream, nullptr, nullptr), 0, nullptr, nullptr, true);
    talv::fixtures::McMeshSpec meshSpec;
    meshSpec.skinned = true;
    const std::vector<u8> modelBytes = talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(meshSpec));
    orgl::CByteArrayInputStream modelStream;
    modelStream.Open(modelBytes.data(), 0, modelBytes.size());
    data = orgl::CModelData::Load(&modelStream, device, nullptr);
    scene = orgl::CScene::Create(device, nullptr);
    // Checked before the first use below, since the next lines write through scene and data.
    if (!manager || !shader || !data || !scene) std::abort();
    // Slot 0 here and the part's resourceSlot of 0 below must agree, because that is how an entry
    // finds its shader.
    scene->m_resources[0] = shader;
    // The mesh-part drawers, as the composition root installs them.
    g_DrawListPartSeams = DefaultDrawListPartSeams();
    part = data->GetMutableMeshGroups()->groups[0]->Meshes()[0];
    part->resourceSlot = 0;
    // Completes the chain from an entry to its data: entry, record, mesh, object, model data.
    object.modelData = data;
    for (u32 b = 0; b < 4; ++b) bones[b] = orgl::kIdentityMatrix;
    mesh.model = &object;
    mesh.boneCounts[0] = 4;
    // Sized before the loop because the entries keep pointers to the records; a later resize would
    // leave them dangling.
    records.resize(kDrawEntries);
    for (u32 i = 0; i < kDrawEntries; ++i) {
      records[i].mesh = &mesh;
      records[i].rowsPerMatrix = 3;
      // The address of the bones is stored as an integer. All records share these four matrices,
      // which at three rows each make 12 rows per palette.
      records[i].meshData[0] = reinterpret_cast<u64>(bones);
      // The same part every time but a different record, so the entries can't be joined through a
      // shared record.
      entries.push_back({part, &records[i]});
    }
  }
  ~SDrawState() {
    g_DrawListPartSeams = {};
    // Takes the shader out of the scene before the scene is destroyed, so that its one release is
    // the one below.
    scene->m_resources[0] = nullptr;
    scene->Destroy();
    orgl::ReleaseOwnedResource(shader);
    orgl::ReleaseResourceRef(data);
    orgl::ReleaseResourceRef(manager);
  }
  orgl::CShaderStateManager* manager = nullptr;
  orgl::CShader* shader = nullptr;
  orgl::CModelData* data = nullptr;
  orgl::CScene* scene = nullptr;
  orgl::S_MODEL_MESH* part = nullptr;
  orgl::S_MODEL_OBJECT object;
  alignas(16) orgl::S_FLOAT_MATRIX44 bones[4];
  SDrawMesh mesh;
  std::vector<SDrawInstance> records;
  std::vector<SDrawEntry> entries;
};

// Made at the first call and kept until the program exits, so both drawing benchmarks use the same
// device and model.
SDrawState& Drawing() {
  static SDrawState state;
  return state;
}

// Every entry its own record: the palette is uploaded per entry.
void BM_DrawListEntriesPerEntry(benchmark::State& bench) {
  SDrawState& s = Drawing();
  // Lives outside the loop, so whatever DrawListEntries keeps in it carries over between
  // iterations.
  SDrawContext context;
  for (auto _ : bench) {
    DrawListEntries(s.scene, kDrawEntries, s.entries.data(), &context);
    // Ends the shader once per 256 entries, so each iteration starts with none active and its cost
    // is spread over all of them.
    EndSceneShader(s.scene);
    s.device->ResetList();
  }
  bench.SetItemsProcessed(bench.iterations() * kDrawEntries);
}
BENCHMARK(BM_DrawListEntriesPerEntry);

// The declaration, index stream, vertex streams and draws of the same sub-meshes.
void BM_DrawListEntriesDrawWordsOnly(benchmark::State& bench) {
  SDrawState& s = Drawing();
  const orgl::CModelData& model = *s.data;
  // Only the part's first submesh is drawn, which is enough while the fixture's part has just one.
  // The lookups stand before the loop, so they are not timed.
  const orgl::S_MODEL_SUBMESH* submesh = model.GetSubmeshes().items[s.part->Submeshes()[0]];
  const orgl::S_MODEL_VERTEX_LAYOUT* layout = model.GetVertexLayouts().items[submesh->vertexLayout];
  const orgl::S_MODEL_INDEX_BUFFER& indices = model.GetIndexBuffers().items[submesh->indexBuffer];
  for (auto _ : bench) {
    for (u32 i = 0; i < kDrawEntries; ++i) {
      s.device->SetVertexDeclaration(layout->declaration);
      s.device->SetIndexStream(indices.stream);
      // Buffer k of the layout goes to vertex stream k, so the loop order sets the stream numbers.
      for (u32 k = 0; k < layout->bufferCount; ++k) {
        const orgl::S_MODEL_VERTEX_BUFFER& buffer = model.GetVertexBuffers().items[layout->Buffers()[k]];
        s.device->SetVertexStream(k, buffer.stream, buffer.stride, buffer.offset);
      }
      for (u32 r = 0; r < submesh->rangeCount; ++r) {
        const orgl::S_MODEL_DRAW_RANGE& range = submesh->Ranges()[r];
        // The range counts from the start of its own index buffer, and base moves it to its place
        // in the stream: start 30 with base 600 draws from index 630.
        s.device->DrawIndexed(range.primitiveType, range.startIndex + indices.base, range.indexCount);
      }
    }
    // Throws the words away unexecuted, as the other drawing benchmark does, so both include the
    // same reset cost.
    s.device->ResetList();
  }
  bench.SetItemsProcessed(bench.iterations() * kDrawEntries);
}
BENCHMARK(BM_DrawListEntriesDrawWordsOnly);

}  // namespace
