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
#include "tools/fixtures/motion_file.h"

namespace {

constexpr u32 kBones = 60;

// One actor's model: a pose view over its own buffers.
struct ActorRig {
  ActorRig() : bind(kBones), working(kBones), stored(kBones), parents(kBones), matrices(kBones) {
    for (u32 i = 0; i < kBones; ++i) {
      bind[i] = {{1, 1, 1}, 0, {0, 0, 0, 1}, {0, 1, 0}, 1};
      parents[i] = static_cast<i16>(i == 0 ? -1 : (i - 1) / 2);
    }
    record = {parents.data(), working.data(), stored.data(), kBones};
    set.poseRecord = &record;
    set.poseView = {nullptr, bind.data(), matrices.data(), kBones, kBones, nullptr, &set.blocks[0], &record, nullptr};
    visual.modelSet = &set;
  }
  std::vector<PoseJoint> bind, working, stored;
  std::vector<i16> parents;
  std::vector<orgl::S_FLOAT_MATRIX44> matrices;
  SPoseBuffer record;
  CCharaModelSet set;
  CSceneCharaVisual visual;
};

// Hands out the prepared rigs and poses them as the game's adapter does.
class BenchVisuals final : public IEventActorVisuals {
 public:
  explicit BenchVisuals(std::vector<std::unique_ptr<ActorRig>>* rigs) : m_rigs(rigs) {}
  CSceneCharaVisual* CreateFromSpec(u32, u32, u32, u8) override { return nullptr; }
  CSceneCharaVisual* CreateFromChara(u32) override { return &(*m_rigs)[m_next++]->visual; }
  void Release(CSceneCharaVisual*) override {}
  bool GetBoneMatrix(CSceneCharaVisual* v, u32 bone, orgl::S_FLOAT_MATRIX44* out) override {
    const orgl::S_FLOAT_MATRIX44* m = v->GetBoneMatrix(bone);
    if (m) *out = *m;
    return m != nullptr;
  }
  void SetShown(CSceneCharaVisual* v, bool shown) override { v->shown = shown; }
  void Pose(CSceneCharaVisual* v, const EventActorPose& actor) override {
    SSceneVisualPose pose;
    pose.motion = actor.motion ? actor.motion->motion : nullptr;
    pose.time = actor.time;
    pose.blend = actor.motion != nullptr;
    pose.timeB = actor.faceTime;
    pose.world = actor.world;
    pose.rootFlag = actor.rootFlag;
    pose.partMask = actor.partMask;
    pose.clothVector = actor.clothVector;
    pose.clothReset = actor.clothReset;
    (void)v->UpdatePose(pose);
  }

 private:
  std::vector<std::unique_ptr<ActorRig>>* m_rigs;
  u32 m_next = 0;
};

struct ActorScene {
  ActorScene() {
    (void)heap.Initialize(block.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    using namespace talv::fixtures;
    A2gFile file;
    file.frameCount = 60;
    A2gKey r, t;
    r.c[1] = {0.3f, 0, 0};
    t.c[0] = {0, 1, 0};
    t.c[3] = {0, 0.5f, 0};
    for (u32 i = 0; i < kBones; ++i) file.tracks.push_back({i, {{0, {0, 30}, {r, r}}, {1, {0}, {t}}}});
    const std::vector<u8> bytes = WriteA2g(file);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    holder.motion = orgl::CMotionData2::LoadFromStream(&stream, &heap);
    holder.length = 2.0f;
    for (u32 i = 0; i < CEventActorTable::kActors; ++i) rigs.push_back(std::make_unique<ActorRig>());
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
  std::vector<std::unique_ptr<ActorRig>> rigs;
  BenchVisuals visuals{&rigs};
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
