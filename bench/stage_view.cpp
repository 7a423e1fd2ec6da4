// A player view's per-frame work outside the draw: the instance effects over
// a full list B (7,680 culled records, every fourth a point instance with an
// effect, a quarter of those near and drawn), and collecting 32 rivers for
// the river pass. Small; kept for regressions.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/test_system.h"
#include "engine/scene/camera.h"
#include "game/stage/stage_draw_list_set.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_view_test_support.h"

namespace {

// An effect manager that keeps every handle alive once started.
class BenchServices final : public CNullStageViewServices {
 public:
  EffectHandle StartEffectById(u32, const orgl::S_FLOAT_MATRIX44&) override { return {1, 0}; }
  bool IsEffectAlive(EffectHandle h) override { return h.serial != 0; }
};

void BM_UpdateInstanceEffects(benchmark::State& state) {
  constexpr u32 kRecords = CStageDrawListSet::kCulledCapacity;
  std::vector<StageCulledInstance> culled(kRecords);
  std::vector<StageDrawInstanceRecord> instances(kRecords);
  std::vector<StageInstanceEffectSlot> slots(kRecords);
  const u32 effectIds[2] = {20, 161};
  for (u32 i = 0; i < kRecords; ++i) {
    culled[i].instance = u16(i);
    culled[i].level = u8(i % 3);
    culled[i].distance = i % 16 < 4 ? 1000.0f : 9000.0f;
    instances[i].type = 1;
    instances[i].model = i % 4 == 0 ? kStageNoModel : 5;
    instances[i].drawn = 1;
    slots[i].effectBits = 0x02;
    slots[i].effectIndex = u8(i % 32 == 0);
    slots[i].handle = kInvalidEffectHandle;
  }
  u32 count = kRecords;
  const StageListDesc list{kRecords, count, &count, culled.data()};
  const StageInstanceEffectSources sources{{instances.data(), kRecords}, slots.data(), effectIds, 2};
  BenchServices services;
  for (auto _ : state) {
    UpdateStageInstanceEffects(list, sources, &services, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_UpdateInstanceEffects);

class BenchRiver final : public IStageRiver {
 public:
  void SetLevel(f32) override {}
  void Update(f32) override {}
};

void BM_CollectRivers(benchmark::State& state) {
  orgl::test::CTestSystem system;
  CStageRiverDrawList* list =
      CStageRiverDrawList::Create(CStageRiverDrawList::kPlayerViewCapacity, system.Get()->GetAllocator());
  if (!list) {
    state.SkipWithError("no river list");
    return;
  }
  std::vector<BenchRiver> rivers(32);
  std::vector<IStageRiver*> pointers;
  for (BenchRiver& r : rivers) pointers.push_back(&r);
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 500, -2000, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 60000.0f, 1.5f, 0.0f);
  for (auto _ : state) {
    list->Collect(pointers.data(), u32(pointers.size()), nullptr, 0, camera);
    benchmark::DoNotOptimize(list->GetRiverCount());
  }
  CStageRiverDrawList::Destroy(list);
}
BENCHMARK(BM_CollectRivers);

}  // namespace
