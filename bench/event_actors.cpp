// The event scene's actors per frame: CommitFlags and UpdateAll over 512
// posed actors of 60 bones playing a motion, against posing the same scene
// visuals directly with the same motion (the table's overhead); and 512
// whole characters the game's visuals build by the model-id route (the
// fixture character's two parts on its two-bone skeleton, from the model
// pools), created and posed each frame through the table.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/headless_device.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/scene/model_data.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/model_pools.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/event_actor_visuals.h"
#include "bench/scene_actor_bench.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/motion_file.h"

namespace {

// Times four loops over a full actor table, using two scenes that are built before the timed loop
// and torn down by their destructors. ActorScene poses ready-made rigs, either through the table
// or by calling each rig's visual. WholeCharaScene has the table build its visuals from loaded
// model data and publishes its pools and resources through two globals, so one such scene can be
// alive at a time. The table's frame loops run in a fixed order: rewind the motions when due,
// CommitFlags, then UpdateAll.
constexpr u32 kBones = bench::SActorRig::kBones;

struct ActorScene {
  ActorScene() {
    (void)heap.Initialize(block.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    const std::vector<u8> bytes = bench::LoopingRigMotion();
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    holder.motion = orgl::CMotionData2::LoadFromStream(&stream, &heap);
    // Matches the 60-frame cycle of both posing loops: 60 steps of 1/30 s make 2.0 s.
    holder.length = 2.0f;
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) rigs.push_back(std::make_unique<bench::SActorRig>());
    table->Init(&visuals);
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) {
      (void)table->CreateActorFromChara(i, i, -1, -1);
      table->SetActorMotion(i, 0.0f, &holder);
    }
  }
  // The motion came from heap, so it is released here in the body, before the members, heap and
  // block among them, are destroyed.
  ~ActorScene() { orgl::ReleaseOwnedResource(holder.motion); }

  static constexpr u64 kHeap = 1u << 20;
  std::unique_ptr<u8[]> block{new u8[kHeap]};
  orgl::CMemoryAllocator heap;
  SMotionHolder holder;
  std::vector<std::unique_ptr<bench::SActorRig>> rigs;
  // Holds the address of rigs, so rigs is declared earlier and outlives it.
  bench::CActorRigVisuals visuals{&rigs, true};
  std::unique_ptr<CEventActorTable> table = std::make_unique<CEventActorTable>();
};

void BM_EventActorsFrame(benchmark::State& state) {
  ActorScene scene;
  const orgl::S_FLOAT_VECTOR4 origin{0, 0, 0, 1}, angles{0, 0, 0, 0};
  u32 frame = 0;
  for (auto _ : state) {
    // Rewinds on frames 60, 120 and so on, so playback restarts once per motion length instead of
    // running on past its end.
    if (++frame % 60 == 0) scene.table->SetAllMotionTimes(0.0f);
    scene.table->CommitFlags();
    scene.table->UpdateAll(1.0f / 30.0f, origin, angles, origin, 0);
    // Reading the last bone of the last rig keeps the posing work observable to the optimizer.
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
    // Time is computed from the frame number rather than advanced by a table: frame 59 gives 59/30
    // s, about 1.97, and frame 60 wraps to 0, so it stays below the 2.0 s length.
    pose.time = static_cast<f32>(frame++ % 60) / 30.0f;
    for (auto& rig : scene.rigs) (void)rig->visual.UpdatePose(pose);
    benchmark::DoNotOptimize(scene.rigs.back()->matrices[kBones - 1]);
  }
  state.SetItemsProcessed(state.iterations() * CEventActorTable::kActors);
}
BENCHMARK(BM_EventActorsDirect);

// The model resources of one loaded character: model 40's two parts.
class CWholeCharaResources final : public ICharaModelResources {
 public:
  // Any id other than kModel returns false and leaves out untouched. On success the entry points
  // at this object's own parts array, which must therefore outlive its users.
  bool GetModelEntry(u32 id, SCharaModelEntry* out) override {
    if (id != kModel) return false;
    *out = {parts, 2, nullptr, 0};
    return true;
  }
  orgl::CResource* GetModelTextures(u32 id) override { return id == kModel ? &textures : nullptr; }
  orgl::CModelData* GetPartModel(u32) override { return nullptr; }
  orgl::CResource* GetPartTextures(u32) override { return nullptr; }
  orgl::CResource* GetRigSet(u32) override { return nullptr; }
  static constexpr u32 kModel = 40;
  // Borrowed pointers: the scene sets both entries to the same model and holds the reference in
  // its data member.
  orgl::CModelData* parts[2] = {};
  struct CHeld : orgl::CResource {
    // Takes a reference on itself, so balanced add and release calls by users don't bring the
    // count down to the point of destruction.
    CHeld() { orgl::AddResourceRef(this); }
    // Empty because the object is a member of the resources class and has no storage of its own to
    // free.
    void Destroy() override {}
  } textures;
};

struct WholeCharaScene {
  // Order matters: the model must be loaded before parts is filled, and the pools initialized
  // before the globals expose them. Actors are not created here, so a benchmark can choose whether
  // creation falls inside its timed loop.
  WholeCharaScene() {
    (void)heap.Initialize(block.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    const std::vector<u8> model = talv::fixtures::WriteModelFile(talv::fixtures::McRoleSkeletonModel());
    orgl::CByteArrayInputStream stream;
    stream.Open(model.data(), 0, model.size());
    data = orgl::CModelData::Load(&stream, gfx.device, &heap);
    // A constructor has no result to return, so a failed setup ends the process.
    if (!data) std::abort();
    resources.parts[0] = resources.parts[1] = data;
    SModelPoolSizes sizes;
    sizes.models = 3 * CEventActorTable::kActors;  // the two parts and the second body's part
    sizes.modelSets = CEventActorTable::kActors;
    // One pose buffer per actor in the first class; the other two get a single one each.
    sizes.poseBuffers[0] = CEventActorTable::kActors;
    sizes.poseBuffers[1] = sizes.poseBuffers[2] = 1;
    if (!pools.Init(&heap, sizes)) std::abort();
    g_pModelPoolSet = &pools;
    g_BattleWorldServices.modelResources = &resources;
    const std::vector<u8> motion = talv::fixtures::WriteA2g(talv::fixtures::A2gTwoBoneMotion());
    orgl::CByteArrayInputStream motionStream;
    motionStream.Open(motion.data(), 0, motion.size());
    holder.motion = orgl::CMotionData2::LoadFromStream(&motionStream, &heap);
    // Ten frames of 1/30 s, the same cycle after which the frame loop rewinds.
    holder.length = 10.0f / 30.0f;
    table->Init(&visuals);
  }
  // Actors go first, while the pools and globals they were built from are still in place. The
  // globals are then cleared before the pools end, so they never point at a terminated set. Motion
  // and model come last, with heap and device still alive as members.
  ~WholeCharaScene() {
    RemoveAll();
    g_BattleWorldServices.modelResources = nullptr;
    g_pModelPoolSet = nullptr;
    pools.Term();
    orgl::ReleaseOwnedResource(holder.motion);
    orgl::ReleaseResourceRef(data);
  }
  void RemoveAll() {
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) table->RemoveActor(i);
  }
  // The number of actors built.
  u32 CreateAll() {
    u32 built = 0;
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) {
      // A failed creation lowers the count but doesn't stop the loop; callers compare the result
      // with kActors.
      built += table->CreateActorFromChara(CWholeCharaResources::kModel, i, -1, -1) ? 1 : 0;
      table->SetActorMotion(i, 0.0f, &holder);
    }
    return built;
  }

  static constexpr u64 kHeap = 64u << 20;
  // Declared first so that it is destroyed last, after everything that was made with its device.
  talv::bench::HeadlessDevice gfx{16u << 20};
  std::unique_ptr<u8[]> block{new u8[kHeap]};
  orgl::CMemoryAllocator heap;
  orgl::CModelData* data = nullptr;
  CWholeCharaResources resources;
  CModelPoolSet pools;
  SMotionHolder holder;
  CEventActorVisuals visuals{&heap};
  std::unique_ptr<CEventActorTable> table = std::make_unique<CEventActorTable>();
};

// Building the 512 whole characters (model set, parts, bone matrices) and
// releasing them.
void BM_EventWholeCharactersCreate(benchmark::State& state) {
  WholeCharaScene scene;
  for (auto _ : state) {
    // Leaving early is fine for cleanup, since the scene's destructor removes whatever actors were
    // built.
    if (scene.CreateAll() != CEventActorTable::kActors) return state.SkipWithError("an actor was not built");
    benchmark::DoNotOptimize(scene.table->GetVisual(CEventActorTable::kActors - 1));
    // Part of the measured time. It also empties the table for the next pass, as the pools are
    // sized for one full set of actors.
    scene.RemoveAll();
  }
  // Counts actors rather than passes, so the reported rate is characters built and released per
  // second.
  state.SetItemsProcessed(state.iterations() * CEventActorTable::kActors);
}
BENCHMARK(BM_EventWholeCharactersCreate);

// A frame of the 512 whole characters playing the motion.
void BM_EventWholeCharactersFrame(benchmark::State& state) {
  WholeCharaScene scene;
  // Creation happens once, outside the timed loop, so the result covers the per-frame work alone.
  if (scene.CreateAll() != CEventActorTable::kActors) return state.SkipWithError("an actor was not built");
  const orgl::S_FLOAT_VECTOR4 origin{0, 0, 0, 1}, angles{0, 0, 0, 0};
  u32 frame = 0;
  for (auto _ : state) {
    // Ten steps of 1/30 s equal the holder's length, so the motion restarts every tenth frame.
    if (++frame % 10 == 0) scene.table->SetAllMotionTimes(0.0f);
    scene.table->CommitFlags();
    scene.table->UpdateAll(1.0f / 30.0f, origin, angles, origin, 0);
    benchmark::DoNotOptimize(scene.table->GetVisual(CEventActorTable::kActors - 1));
  }
  state.SetItemsProcessed(state.iterations() * CEventActorTable::kActors);
}
BENCHMARK(BM_EventWholeCharactersFrame);

}  // namespace
