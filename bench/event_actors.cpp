// The event scene's actors per frame: CommitFlags and UpdateAll over 512
// posed actors of 60 bones playing a motion, against posing the same scene
// visuals directly with the same motion (the table's overhead).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "bench/scene_actor_bench.h"
#include "tools/fixtures/motion_file.h"

namespace {

constexpr u32 kBones = bench::SActorRig::kBones;

struct ActorScene {
  ActorScene() {
    (void)heap.Initialize(block.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    const std::vector<u8> bytes = bench::LoopingRigMotion();
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    holder.motion = orgl::CMotionData2::LoadFromStream(&stream, &heap);
    holder.length = 2.0f;
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) rigs.push_back(std::make_unique<bench::SActorRig>());
    table->Init(&visuals);
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) {
      (void)table->CreateActorFromChara(i, i, -1, -1);
      table->SetActorMotion(i, 0.0f, &holder);
    }
  }
  ~ActorScene() { orgl::ReleaseOwnedResource(holder.motion); }

  static constexpr u64 kHeap = 1u << 20;
  std::unique_ptr<u8[]> block{new u8[kHeap]};
  orgl::CMemoryAllocator heap;
  SMotionHolder holder;
  std::vector<std::unique_ptr<bench::SActorRig>> rigs;
  bench::CActorRigVisuals visuals{&rigs, true};
  std::unique_ptr<CEventActorTable> table = std::make_unique<CEventActorTable>();
};

void BM_EventActorsFrame(benchmark::State& state) {
  ActorScene scene;
  const orgl::S_FLOAT_VECTOR4 origin{0, 0, 0, 1}, angles{0, 0, 0, 0};
  u32 frame = 0;
  for (auto _ : state) {
    if (++frame % 60 == 0) scene.table->SetAllMotionTimes(0.0f);
    scene.table->CommitFlags();
    scene.table->UpdateAll(1.0f / 30.0f, origin, angles, origin, 0);
    benchmark::DoNotOptimize(scene.rigs.back()->matrices[kBones - 1]);
  }
  state.SetItemsProcessed(state.iterations() * CEventActorTable::kActors);
}
BENCHMARK(BM_EventActorsFrame);

// The same posing without the table.
void BM_EventActorsDirect(benchmark::State& state) {
  ActorScene scene;
  SSceneVisualPose pose;
  pose.motion = scene.holder.motion;
  pose.blend = true;
  u32 frame = 0;
  for (auto _ : state) {
    pose.time = static_cast<f32>(frame++ % 60) / 30.0f;
    for (auto& rig : scene.rigs) (void)rig->visual.UpdatePose(pose);
    benchmark::DoNotOptimize(scene.rigs.back()->matrices[kBones - 1]);
  }
  state.SetItemsProcessed(state.iterations() * CEventActorTable::kActors);
}
BENCHMARK(BM_EventActorsDirect);

}  // namespace
