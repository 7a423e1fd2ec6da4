// The model sets' draw submission: SubmitParts of 300 sets of 8 parts into
// one draw list, against the same 2,400 models added to it directly. The
// ratio of the two is the per-part cost of the submission's own work
// (mask, shared draw resource, draw tag, colour override, key). Then the
// characters' passes of one view over a frame of 300 posed sets of 8 parts
// into the model draw-list set's lists (open, fill, close).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/headless_device.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/scene/model_data.h"
#include "game/battle/model/chara_draw_passes.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/render/model_draw_list_set.h"
#include "tools/fixtures/model_file.h"

namespace {

constexpr u32 kSets = 300;
constexpr u32 kParts = 8;

struct SubmitScene {
  SubmitScene() : models(kSets * (kParts + 1)), sets(kSets), entries(kSets * kParts) {
    for (u32 s = 0; s < kSets; ++s) {
      CCharaModelSet& set = sets[s];
      for (u32 p = 0; p <= kParts; ++p) {
        set.parts[p] = &models[s * (kParts + 1) + p];
        set.basePartKeys[p] = static_cast<u16>(p);
      }
      set.partCount = kParts + 1;  // the body and eight drawn parts
      set.RefreshPartKeys();
      set.drawTag = s;
      set.DrawBlock().partMask = ~0u;
      set.DrawBlock().depth[0] = static_cast<f32>(s);
    }
  }
  std::vector<CGameCharaModel> models;
  std::vector<CCharaModelSet> sets;
  std::vector<SCharaDrawEntry> entries;
};

void BM_SubmitParts(benchmark::State& state) {
  SubmitScene scene;
  CCharaDrawList list(scene.entries.data(), static_cast<u32>(scene.entries.size()), 0);
  for (auto _ : state) {
    list.Begin();
    for (CCharaModelSet& set : scene.sets) set.SubmitParts(&list, nullptr, nullptr);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kSets * kParts);
}
BENCHMARK(BM_SubmitParts);

void BM_AddModelsDirectly(benchmark::State& state) {
  SubmitScene scene;
  CCharaDrawList list(scene.entries.data(), static_cast<u32>(scene.entries.size()), 0);
  for (auto _ : state) {
    list.Begin();
    for (CCharaModelSet& set : scene.sets)
      for (u32 p = 1; p <= kParts; ++p)
        static_cast<void>(list.Add(set.parts[p], set.DrawBlock().depth[0], 0, set.partKeys[p], nullptr));
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kSets * kParts);
}
BENCHMARK(BM_AddModelsDirectly);

// The drawn frame of 300 sets of 8 shown parts (and the body) over one
// skinned model: posed, nearest first by depth, each part a mesh group of
// two sub-meshes in one shader slot.
constexpr u32 kFrameSets = 300, kFrameParts = 8;

struct FrameScene : talv::bench::HeadlessDevice {
  FrameScene() : HeadlessDevice(u64{128} << 20) {
    (void)heap.Initialize(heapBlock.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    talv::fixtures::McMeshSpec spec;
    spec.submeshes = 2;
    spec.skinned = true;
    spec.paletteEntries = 2;
    const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McMeshModel(spec));
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    data = orgl::CModelData::Load(&stream, device, nullptr);
    if (!data) std::abort();
    data->GetMutableMeshGroups()->groups[0]->Meshes()[0]->resourceSlot = 5;
    SModelPoolSizes sizes;
    sizes.models = kFrameSets * (kFrameParts + 1);
    sizes.modelSets = kFrameSets;
    sizes.poseBuffers[0] = sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    if (!pools.Init(&heap, sizes)) std::abort();
    joints.assign(16, orgl::kIdentityMatrix);
    for (u32 s = 0; s < kFrameSets; ++s) {
      CCharaModelSet* set = pools.AcquireModelSet();
      if (!set) std::abort();
      for (u32 p = 0; p <= kFrameParts; ++p) {
        set->parts[p] = pools.AcquireModel(data, nullptr, p ? set->parts[0] : nullptr);
        set->parts[p]->jointMatrices = joints.data();
      }
      set->partCount = kFrameParts + 1;
      set->flags |= kModelSetDrawn;
      set->poseView.jointMatrices = joints.data();
      set->poseView.jointCount = 4;
      SCharaViewBlock& block = set->DrawBlock();
      block.partMask = ~0u;
      block.depth[0] = static_cast<f32>((s * 7919u) % 1000u) + 0.5f;
    }
  }
  static constexpr u64 kHeap = u64{64} << 20;
  std::unique_ptr<u8[]> heapBlock{new u8[kHeap]};
  orgl::CMemoryAllocator heap;
  orgl::CModelData* data = nullptr;
  CModelPoolSet pools;
  std::vector<orgl::S_FLOAT_MATRIX44> joints;
};

void BM_CollectCharacterFrame(benchmark::State& state) {
  FrameScene scene;
  CModelDrawListSet lists;
  if (!lists.Init(nullptr, &scene.heap)) std::abort();
  auto passes = std::make_unique<CCharaViewPasses>(0);
  for (auto _ : state) {
    lists.CollectShadowCasters(0, nullptr);
    passes->Collect(scene.pools, lists.View(0), nullptr, 0);
    lists.ClearCascadeLists(true, false, false, false);
    benchmark::DoNotOptimize(lists.View(0).opaque.OpaqueTotal());
  }
  if (passes->PartsWithMeshes() != kFrameSets * kFrameParts) std::abort();
  passes->Forget();
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kFrameSets * kFrameParts);
}
BENCHMARK(BM_CollectCharacterFrame);

}  // namespace
