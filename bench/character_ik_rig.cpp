// The character IK rig's frame per character (chains and the centre target
// on, 5 iterations, four active chains) on 1 and N threads, each thread with
// its own character, beside the link tree's Iterate alone over the same
// targets.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/ik/ik_rig_test_skeleton.h"

namespace {

namespace rt = orgl::rig_test;

struct RigScene {
  RigScene() {
    ground = stage.Ground();
    // Create can return null; the constructor then stops early, so callers must test rig before
    // calling Frame.
    rig = orgl::CCharacterIkRig::Create(&heap.heap, model.Bones(), &ground);
    if (!rig) return;
    rig->m_chainsOn = rig->m_secondFlag = 1;
    const orgl::S_FLOAT_VECTOR4 targets[4] = {{14, 60, 20, 0}, {-14, 60, 20, 0}, {10, 10, 12, 0}, {-10, 10, 12, 0}};
    for (u32 c = 0; c < 4; ++c) rig->m_chains[c].active = 1, rig->m_chains[c].target = targets[c];
    for (u32 i = 0; i < 4; ++i) character.m[i][i] = 1;
  }
  ~RigScene() { orgl::CCharacterIkRig::Destroy(rig); }
  void Frame(int i) {
    // The yaw swings up to 0.2 radians either way, about 126 calls a cycle, and the direction
    // built from it has unit length; i = 0 gives (0, 0, 1).
    const f32 yaw = 0.2f * std::sin(0.05f * static_cast<f32>(i));
    rig->Update(model.Bones(), 0, 1.0f / 60, character, {std::sin(yaw), 0, std::cos(yaw), 0}, {0, 0, 1, 0}, 100);
  }

  rt::RigHeap heap;
  rt::RigModel model;
  rt::PlaneStage stage;
  orgl::S_IK_STAGE_GROUND ground{};
  orgl::S_FLOAT_MATRIX44 character{};
  orgl::CCharacterIkRig* rig = nullptr;
};

void BM_CharacterIkRigUpdate(benchmark::State& state) {
  RigScene scene;
  if (!scene.rig) return state.SkipWithError("create");
  int i = 0;
  for (auto _ : state) scene.Frame(i++);
  state.SetItemsProcessed(state.iterations());
}
// Each thread runs the function with its own RigScene, so no rig is shared; real time makes the
// rate reflect wall-clock throughput.
BENCHMARK(BM_CharacterIkRigUpdate)->Threads(1)->Threads(4)->UseRealTime();

void BM_CharacterIkRigIterateOnly(benchmark::State& state) {
  RigScene scene;
  if (!scene.rig) return state.SkipWithError("create");
  // One full Update first leaves the targets and the input pose that the loop then reuses.
  scene.Frame(0);
  orgl::CCharacterIkRig& rig = *scene.rig;
  for (auto _ : state) {
    // Puts the input pose back before each solve; otherwise an iteration would start from the
    // previous one's result. The copy is part of the measured time.
    if (!orgl::CopyPose(rig.m_treePose, rig.m_inputPose)) return state.SkipWithError("copy");
    if (!rig.m_tree->Iterate(rig.m_bodyTargets, rig.m_bodyTargetCount, rig.m_centreTargets, rig.m_centreTargetCount))
      return state.SkipWithError("iterate");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharacterIkRigIterateOnly);

}  // namespace
