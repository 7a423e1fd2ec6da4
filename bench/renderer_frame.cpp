// One mode-1 frame of the renderer (Begin, RenderFrame, End) with every
// switch on, four light groups in each set and empty draw lists, beside
// recording the same number of command words raw (one-word commands).
// Budget: 0.5 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "bench/render_system_bench.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "game/render/render_pass.h"
#include "game/render/renderer.h"

namespace {

// Times a recorded renderer frame against the same number of one-word no-ops. State loads the
// render system, fills a simple target pool, creates a renderer over it with its switches and
// light groups, and is shared by both benchmarks as one static. Frame empties the command list,
// writes the cluster lists, draws the view and returns the words recorded; the raw benchmark calls
// it once to learn its loop count. The pool keeps a stack of free targets per id and remembers the
// id of each one lent, so that a release finds the right stack.
class Pool final : public IRendererTargetPool {
 public:
  orgl::CDX11Texture* Acquire(u32 id) override {
    auto& free = freeById[id];
    // Covers both an exhausted id and an unknown one, for which the lookup has just created an
    // empty stack.
    if (free.empty()) return nullptr;
    orgl::CDX11Texture* t = free.back();
    free.pop_back();
    lent[t] = id;
    return t;
  }
  void Release(orgl::CDX11Texture* t) override {
    // The target must be on loan: for any other pointer the lookup would insert id 0 and file the
    // target there.
    freeById[lent[t]].push_back(t);
    lent.erase(t);
  }
  std::map<u32, std::vector<orgl::CDX11Texture*>> freeById;
  std::map<orgl::CDX11Texture*, u32> lent;
};

u32 Settings(u32 index) { return index == eSETTING_PARTICLES ? 1 : 0; }

struct State : talv::bench::LoadedRenderSystem {
  State() : LoadedRenderSystem(64, 32) {
    for (u32 s = 0; s < kSpecialSlotCount; ++s) system->SetSpecialSlot(static_cast<ESpecialSlot>(s), kSpecialSlotRows[s]);
    for (const auto& [mask, row] : kFeatureMapA) (void)system->AddFeatureShader(row, mask);
    for (const auto& [mask, row] : kFeatureMapB) (void)system->AddFeatureShaderB(row, mask);
    auto add = [&](u32 id, u32 count, u32 format, u32 mips) {
      for (u32 k = 0; k < count; ++k) {
        orgl::CDX11Texture* t = device->CreateTargetTexture(64, 32, mips, format, 0, 0, false, 1, false);
        if (!t) std::abort();
        pool.freeById[id].push_back(t);
      }
    };
    add(0, 2, 28, 1);
    for (u32 id = 1; id <= 8; ++id) add(id, id <= 3 ? 2 : 1, 28, 1);
    // Six levels take 64 x 32 down to 2 x 1.
    add(15, 1, 28, 6);
    for (u32 id : {9u, 10u, 11u, 14u, 17u, 18u, 19u, 20u, 21u, 22u, 25u, 34u}) add(id, 1, 28, 1);
    for (u32 id : {16u, 23u, 24u, 26u, 40u}) add(id, 1, 78, 1);
    add(39, 2, 28, 1);
    // Words 0 and 1, and those from eSWITCH_CLEAR_COLOUR on, keep their defaults.
    for (u32 w = 2; w < eSWITCH_CLEAR_COLOUR; ++w) switches.words[w] = 1;
    scene = orgl::CScene::Create(device, nullptr);
    SRendererDesc desc;
    desc.scene = scene;
    // The renderer is given pointers to the pool and the switch words, both members of this
    // object, so it has to be destroyed before them.
    desc.pool = &pool;
    desc.device = device;
    desc.renderSystem = system;
    desc.switches = switches.words;
    renderer = CRenderer::Create(&mainHeap, desc);
    if (!scene || !renderer || !renderer->AcquireTargets(SGBufferConfig{})) std::abort();
    const u32 lists[18] = {0, 1, 2, 3, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 1};
    const u32 last[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1};
    renderer->SetTargetLists(lists, lists, last);
    renderer->SetReflectionTargetLists(last);
    renderer->SetEditMode(2);
    renderer->SetSnowCoverEnabled(0, 1);
    context = orgl::CSceneContext::Create(1, nullptr);
    if (!context) std::abort();
    renderer->SetDefaultLightContext(0, context);
    const u32 stencil[12] = {1, 2, 1, 255};
    SDecalEntry decal{};
    // The bit pattern of 1.0f, since the entry is stored as integer words.
    decal.words[0] = 0x3F800000u;
    for (u32 set = 0; set < 3; ++set) {
      for (u32 i = 0; i < 4; ++i) renderer->SetLightGroup(0, set, i, stencil, nullptr, nullptr);
    }
    for (u32 r = 0; r < 4; ++r) renderer->SetLightGroupDecal(0, r, 0, decal, 1);
    SetRendererSettingsReader(Settings);
    camera.nearZ = 10.0f;
    camera.farZ = 10000.0f;
    camera.fieldOfView = 1.0f;
    camera.aspect = 2.0f;
    for (u32 k = 0; k < 4; ++k) camera.view.m[k][k] = camera.projection.m[k][k] = camera.viewProjection.m[k][k] = 1.0f;
  }
  ~State() {
    SetRendererSettingsReader(nullptr);
    renderer->SetDefaultLightContext(0, nullptr);
    // Destroyed before the loop below, which frees just the targets lying in the pool's free
    // stacks; one still on loan would be missed.
    CRenderer::Destroy(renderer);
    orgl::ReleaseResourceRef(context);
    orgl::ReleaseResourceRef(scene);
    for (auto& [id, list] : pool.freeById)
      for (orgl::CDX11Texture* t : list) orgl::ReleaseResourceRef(t);
  }
  // The cluster lists a frame culls: one written slot each.
  void ReadyLists() {
    CClusterDecalList* decals = system->GetDecalList(0);
    // EndWrite is called only after a BeginWrite that succeeded.
    if (decals->BeginWrite(0)) decals->EndWrite();
    if (system->GetLightList()->BeginWrite()) system->GetLightList()->EndWrite();
  }
  u32 Frame() {
    // The list is emptied before the start pointer is read, not after the frame, so a frame's
    // words remain in it until the next call.
    device->ResetList();
    ReadyLists();
    const u32* from = device->GetWritePointer();
    CRenderPass::DrawView(renderer, 0, camera);
    return static_cast<u32>(device->GetWritePointer() - from);
  }

  Pool pool;
  RenderSwitches switches;
  orgl::CScene* scene = nullptr;
  orgl::CSceneContext* context = nullptr;
  CRenderer* renderer = nullptr;
  orgl::S_CAMERA camera{};
};

State& Shared() {
  static State state;
  return state;
}

void BM_RendererFrameMode1(benchmark::State& st) {
  State& s = Shared();
  u32 words = 0;
  for (auto _ : st) words = s.Frame();
  st.counters["words"] = words;
}
BENCHMARK(BM_RendererFrameMode1)->Unit(benchmark::kMicrosecond);

void BM_RendererFrameWordsRaw(benchmark::State& st) {
  State& s = Shared();
  // One real frame outside the timed loop supplies the count, so the comparison follows the
  // renderer when its output changes.
  const u32 words = s.Frame();
  for (auto _ : st) {
    s.device->ResetList();
    for (u32 i = 0; i < words; ++i) s.device->RecordNop(0);
  }
  st.counters["words"] = words;
}
BENCHMARK(BM_RendererFrameWordsRaw)->Unit(benchmark::kMicrosecond);

}  // namespace
