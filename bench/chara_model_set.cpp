// The model sets' draw submission: SubmitParts of 300 sets of 8 parts into
// one draw list, against the same 2,400 models added to it directly. The
// ratio of the two is the per-part cost of the submission's own work
// (mask, shared draw resource, draw tag, colour override, key).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"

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

}  // namespace
