// One character's model frame work on the workers: the pose step blending
// two 119-track motions over a 120-joint skeleton, then the joint matrices
// (plain and per-axis scale), and the view test for one view. Then the pose
// step of 300 such characters, plain against the inputs a layered character
// gives (joint limit 96, the layer over joints 96-116, the root resampled
// while it sways).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "game/battle/model/pose_step.h"
#include "game/battle/model/skeleton_matrices.h"
#include "game/battle/model/visibility.h"
#include "tools/fixtures/motion_file.h"

namespace {

constexpr u32 kJoints = 120;

// The set, its pose record and its pose view hold raw pointers into this scene's own vectors and
// members. The vectors must keep their size once the constructor has taken data(), and the scene
// must not be copied or moved.
struct PoseScene {
  PoseScene() {
    (void)heap.Initialize(block.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
    current = Load(0.3f);
    previous = Load(-0.2f);
    bind.resize(kJoints);
    parents.resize(kJoints);
    for (u32 i = 0; i < kJoints; ++i) {
      bind[i] = {{1, 1, 1}, 0, {0, 0, 0, 1}, {0, 1, 0}, 1};
      // The skeleton is a binary tree: joint 0 is the root with -1, joints 1 and 2 hang from 0,
      // and joint 119 hangs from 59. Each parent index is below its child's, so a pass in index
      // order meets parents first.
      parents[i] = static_cast<i16>(i == 0 ? -1 : (i - 1) / 2);
    }
    working = stored = bind;
    matrices.resize(kJoints);
    record = {parents.data(), working.data(), stored.data(), kJoints};
    set.poseRecord = &record;
    set.poseView = {nullptr, bind.data(), matrices.data(), kJoints, kJoints, nullptr, &set.blocks[0], &record, nullptr};
    set.blocks[0].root = orgl::kIdentityMatrix;
    set.blocks[0].culling = orgl::kIdentityMatrix;
    // Only the addresses of cur and prev are taken here; both are filled below, before anything
    // plays them.
    set.channels[0].motionIn = &cur;
    set.channels[0].motion = &prev;
    set.channels[0].blendWeight = 0.4f;
    set.channels[0].stepSeconds = 1.0f / 60;
    cur = {current, 0};
    prev = {previous, 0};
    set.flags = kModelSetCullA | kModelSetCullB;
    set.boxMin = {-50, 0, -50, 1};
    set.boxMax = {50, 180, 50, 1};
    view.viewProjection = orgl::kIdentityMatrix;
    // These writes turn the identity into a perspective matrix: with m[3][3] at 0 and m[2][3] at
    // 1, w follows from z instead of staying 1.
    view.viewProjection.m[2][3] = 1;
    view.viewProjection.m[3][3] = 0;
    view.viewProjection.m[3][2] = 300;
    view.far = 5000;
  }
  // Runs before the members are destroyed, so the heap given to the loader and its block still
  // exist when the motions are released.
  ~PoseScene() {
    orgl::ReleaseOwnedResource(current);
    orgl::ReleaseOwnedResource(previous);
  }
  orgl::CMotionData2* Load(f32 turn) {
    using namespace talv::fixtures;
    A2gFile file;
    file.frameCount = 60;
    A2gKey r, t;
    r.c[0] = {0, 0, turn};
    r.c[1] = {turn, 0, 0};
    t.c[0] = {0, 1, 0};
    t.c[3] = {0, 0.5f, 0};
    // The 119 tracks are numbered 0 to 118, one fewer than the joints. Keys within a track repeat
    // one value, so turn is all that sets the two motions apart.
    for (u32 i = 0; i < 119; ++i) file.tracks.push_back({i, {{0, {0, 20, 40}, {r, r, r}}, {1, {0, 30}, {t, t}}}});
    const std::vector<u8> bytes = WriteA2g(file);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CMotionData2::LoadFromStream(&stream, &heap);
  }
  void Frame(int i) {
    // The time wraps every 120 calls: i = 30 gives 0.5 and a blend frame of 0.25, i = 120 gives 0
    // again. Both are set before the pose step, which in turn has to run before the matrices built
    // from its pose.
    set.channels[0].frame = static_cast<f32>(i % 120) / 60.0f;
    set.channels[0].frameAtBlend = set.channels[0].frame * 0.5f;
    UpdateCharacterPose({}, &set);
    UpdateCharacterMatrices(&set);
  }

  static constexpr u64 kHeap = 4u << 20;
  std::unique_ptr<u8[]> block{new u8[kHeap]};
  orgl::CMemoryAllocator heap;
  orgl::CMotionData2* current = nullptr;
  orgl::CMotionData2* previous = nullptr;
  SCharaMotion cur, prev;
  std::vector<PoseJoint> bind, working, stored;
  std::vector<i16> parents;
  std::vector<orgl::S_FLOAT_MATRIX44> matrices;
  SPoseBuffer record;
  CCharaModelSet set;
  SCharaViewRecord view;
};

void BM_CharaPoseAndMatrices(benchmark::State& state) {
  PoseScene scene;
  scene.set.scaleMode = static_cast<u32>(state.range(0));
  int i = 0;
  for (auto _ : state) {
    scene.Frame(i++);
    benchmark::DoNotOptimize(scene.matrices[kJoints - 1]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharaPoseAndMatrices)->Arg(0)->Arg(1);

void BM_CharaVisibility(benchmark::State& state) {
  PoseScene scene;
  SCharaViewInputs in;
  in.views = &scene.view;
  for (auto _ : state) {
    UpdateModelSetVisibility(in, &scene.set);
    benchmark::DoNotOptimize(scene.set.blocks[0].state);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharaVisibility);

constexpr u32 kCrowd = 300;

// 300 characters on the scene's motions, each with its own pose buffers;
// the layer channel plays the current motion.
struct CrowdScene {
  struct Member {
    std::vector<PoseJoint> working, stored;
    std::vector<orgl::S_FLOAT_MATRIX44> matrices;
    SPoseBuffer record;
    CCharaModelSet set;
  };
  CrowdScene() {
    for (u32 c = 0; c < kCrowd; ++c) {
      auto m = std::make_unique<Member>();
      m->working = m->stored = base.bind;
      m->matrices.resize(kJoints);
      m->record = {base.parents.data(), m->working.data(), m->stored.data(), kJoints};
      CCharaModelSet& set = m->set;
      set.poseRecord = &m->record;
      // The bind pose and parents are shared with base, while the matrices, view block and record
      // belong to this member.
      set.poseView = {nullptr, base.bind.data(), m->matrices.data(), kJoints, kJoints,
                      nullptr, &set.blocks[0], &m->record, nullptr};
      for (u32 k = 0; k < 3; ++k) set.channels[k] = base.set.channels[k];
      set.channels[2].motion = &base.cur;
      set.channels[0].frame = static_cast<f32>(c % 120) / 60.0f;
      members.push_back(std::move(m));
    }
  }
  PoseScene base;
  // Held by pointer because each set points into its own Member: growing the vector moves the
  // pointers and leaves the Members in place. Declared after base, so they are destroyed before
  // the data they share.
  std::vector<std::unique_ptr<Member>> members;
};

void BM_CharaPoseCrowd(benchmark::State& state) {
  CrowdScene scene;
  const bool layered = state.range(0) != 0;
  for (auto _ : state) {
    for (auto& m : scene.members) {
      // Built anew for each character because the action pointers refer to its own set; with
      // argument 0 the inputs keep their defaults, the plain case.
      SPoseStepInputs in;
      if (layered) {
        in.jointLimit = PoseJointLimit(false, 0, 0, 0x800);
        in.layered = PoseUsesLayer(false, 0, 0x800);
        in.shortLayer = PoseLayerIsShort(0, 0x800);
        in.sway = true;
        in.worldStepSeconds = 1.0f / 60.0f;
        in.actionModelSet = in.actionChannels = &m->set;
      }
      UpdateCharacterPose(in, &m->set);
    }
    benchmark::DoNotOptimize(scene.members.back()->stored[kJoints - 1]);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kCrowd);
}
BENCHMARK(BM_CharaPoseCrowd)->Arg(0)->Arg(1);

}  // namespace
