// 75 model items (a full screen burst) through the model-set draw list:
// BeginFrame, AddMesh, Close and Draw, against recording the same draws
// raw (shader begun once, one draw an item). ns per item.
#include <benchmark/benchmark.h>

#include "bench/headless_device.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"
#include "game/effect/model_set_draw_list.h"

namespace {

constexpr u32 kItems = 75;

class CBenchShader final : public orgl::CShader {
 public:
  bool Begin() override { return true; }
  void End() override {}
  u32 ResolvePassCount() override { return 1; }
  bool BeginPass(u32) override { return true; }
  void EndPass() override {}
  void ResetPass() override {}
};

orgl::CDX11GraphicsDevice* g_benchDevice = nullptr;
void RecordDraw(SDrawContext*, orgl::CShader*) { g_benchDevice->Draw(4, 0, 6); }

struct Fixture {
  Fixture() : gfx(64u << 20, 0, 0, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    g_benchDevice = gfx.device;
    scene = orgl::CScene::Create(gfx.device, nullptr);
    scene->m_resources[3] = &shader;
    part.resourceSlot = 3;
    group.head.meshCountA = 1;
    group.part = &part;
    mesh.group = &group.head;
    // The mesh-part drawers as the composition root installs them, the
    // plain parts' drawer replaced by the bench's draw.
    g_DrawListPartSeams = DefaultDrawListPartSeams();
    g_DrawListPartSeams.drawPart = &RecordDraw;
    if (!list.Init(gfx.system->GetAllocator(), 128, kItems, kItems)) std::abort();
  }
  ~Fixture() {
    list.Release();
    g_DrawListPartSeams = {};
    scene->m_resources[3] = nullptr;
    scene->m_activeShader = nullptr;
    scene->Destroy();
  }
  talv::bench::HeadlessDevice gfx;
  orgl::CScene* scene = nullptr;
  CBenchShader shader;
  orgl::S_MODEL_MESH part{};
  struct {
    orgl::S_MODEL_MESH_GROUP head{};
    orgl::S_MODEL_MESH* part = nullptr;
  } group;
  SDrawMesh mesh;
  CModelSetDrawList list;
};

void BM_ModelSetDrawList(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    if (!f.list.BeginFrame()) std::abort();
    for (u32 i = 0; i < kItems; ++i) f.list.AddMesh(f.mesh, 0, kSplitByCounts, 0, 0);
    f.list.Close();
    f.list.Draw(f.scene);
    f.gfx.device->ResetList();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ModelSetDrawList);

void BM_RawDraws(benchmark::State& state) {
  Fixture f;
  SDrawContext context;
  for (auto _ : state) {
    f.shader.Begin();
    for (u32 i = 0; i < kItems; ++i) RecordDraw(&context, &f.shader);
    f.shader.End();
    f.gfx.device->ResetList();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_RawDraws);

}  // namespace
