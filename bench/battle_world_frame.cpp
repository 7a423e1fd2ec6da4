// One battle world frame (PreUpdate, UpdateTimers, UpdateCharacters) over
// 300 fixture characters with the built character steps: stepped inline on
// the main thread (no workers), with its batches always on the three
// deferred-command workers, and in the form the world chooses each frame
// by its measured cost (the workers, or their batches on the main thread).
// Each character has a 64-joint pose the steps adjust and turn into joint
// matrices. Reported: the frame's main-thread time against the 16.7 ms of a
// 60 Hz frame, how much faster a run is than the inline one, and the share
// of the chosen run's frames that ran on the workers. Run it pinned to 1, 2
// and 4 processors (taskset) to see the choice follow the machine.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/deferred_command_worker.h"
#include "engine/core/system.h"
#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"

namespace {

constexpr u32 kCharacters = 300;
constexpr u32 kJoints = 64;
constexpr f32 kStep = 1.0f / 60.0f;
constexpr f64 kFrameBudgetMs = 1000.0 / 60.0;

class CNoSetPieces final : public test::BattleSetPieceHostDefaults {};

struct SPose {
  std::array<PoseJoint, kJoints> working{};
  std::array<PoseJoint, kJoints> stored{};
  std::array<orgl::S_FLOAT_MATRIX44, kJoints> matrices{};
  SPoseBuffer record;
  CCharaModelSet set;
};

using EWorkerForm = CBattleWorld::EWorkerForm;

class CWorldScene {
 public:
  explicit CWorldScene(bool workers, EWorkerForm form = EWorkerForm::kChosen) {
    g_BattleWorldServices.setPieces = &m_setPieces;
    InstallCharacterSteps();
    m_ok = m_heap.Get() && CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0});
    if (!m_ok) return;
    for (u32 j = 0; j < kJoints; ++j) {
      PoseJoint& b = m_bind[j];
      b = {};
      b.scale[0] = b.scale[1] = b.scale[2] = 1.0f;
      b.parent = j == 0 ? -1 : static_cast<i32>((j - 1) / 2);
      b.rotation[1] = 0.05f;
      b.rotation[3] = 0.99875f;
      b.position[1] = j == 0 ? 0.0f : 12.0f;
      b.w = 1.0f;
      m_parents[j] = static_cast<i16>(b.parent);
    }
    m_poses = std::make_unique<SPose[]>(kCharacters);
    for (u32 i = 0; i < kCharacters && m_ok; ++i) {
      SCharacterSpawnParams params;
      params.position = {100.0f * static_cast<f32>(i % 20), 0.0f, 100.0f * static_cast<f32>(i / 20), 1.0f};
      CCharacter* c = g_pUnitManager->SpawnCharacter(10 + i, &params);
      if (!c) {
        m_ok = false;
        break;
      }
      SPose& p = m_poses[i];
      p.stored = {};
      std::copy(m_bind.begin(), m_bind.end(), p.stored.begin());
      p.record = {m_parents.data(), p.working.data(), p.stored.data(), kJoints};
      p.set.channels[0].motionIn = &m_motion;
      p.set.poseView.bindPose = m_bind.data();
      p.set.poseView.bindJointCount = p.set.poseView.jointCount = kJoints;
      p.set.poseView.jointMatrices = p.matrices.data();
      p.set.poseView.poseRecord = &p.record;
      c->m_bodyVisual.modelSet = &p.set;
      c->m_groundPosition = c->m_previousPosition = c->m_previousGroundPosition = c->m_position;
      c->m_frameRandom = (i * 37u) % 101u;
    }
    if (!m_ok || !workers) return;
    m_system = orgl::CDX11System::Create(m_systemBlock.data(), m_systemBlock.size(), nullptr);
    m_ok = m_system != nullptr;
    for (u32 i = 0; i < CBattleWorld::kWorkerCount && m_ok; ++i) {
      m_workers[i] = CDeferredCommandWorker::Create(
          {m_heap.Get(), static_cast<u32>(sizeof(SWorldFrameContext)), 4096, 3, i, 32768, "BenchWorldStep"});
      m_ok = m_workers[i] != nullptr;
    }
    if (!m_ok) return;
    g_pBattleWorld->SetWorkers(m_workers);
    g_pBattleWorld->SetWorkerForm(form);
  }
  ~CWorldScene() {
    DestroyBattleWorld();  // waits for the workers first
    for (CDeferredCommandWorker* w : m_workers) {
      if (w) orgl::ReleaseResourceRef(w);
    }
    if (m_system) orgl::ReleaseResourceRef(m_system);
    RemoveCharacterSteps();
    g_BattleWorldServices.setPieces = nullptr;
  }
  CWorldScene(const CWorldScene&) = delete;
  CWorldScene& operator=(const CWorldScene&) = delete;

  bool Ok() const { return m_ok; }
  // One frame as the in-battle flow state runs it.
  void Frame() {
    CBattleWorld* w = g_pBattleWorld;
    w->PreUpdate();
    w->UpdateTimers(kStep, kStep);
    w->UpdateCharacters(kStep, kStep);
    w->SyncCollisionBodies();
  }

 private:
  CNoSetPieces m_setPieces;
  orgl::test::CTestHeap m_heap{u64{96} << 20};
  std::vector<u8> m_systemBlock = std::vector<u8>(u64{16} << 20);
  orgl::CDX11System* m_system = nullptr;
  CDeferredCommandWorker* m_workers[CBattleWorld::kWorkerCount] = {};
  std::array<PoseJoint, kJoints> m_bind{};
  std::array<i16, kJoints> m_parents{};
  SCharaMotion m_motion;
  std::unique_ptr<SPose[]> m_poses;
  bool m_ok = false;
};

f64 g_inlineFrameMs = 0.0;

void RunFrames(benchmark::State& state, bool workers, EWorkerForm form = EWorkerForm::kChosen) {
  CWorldScene scene(workers, form);
  if (!scene.Ok()) {
    state.SkipWithError("the world or its workers could not be made");
    return;
  }
  // Settle the pools and the first batches; a chosen form has tried both.
  for (u32 i = 0; i < 16; ++i) scene.Frame();
  f64 totalMs = 0.0;
  u64 onWorkers = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    scene.Frame();
    totalMs += std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
    onWorkers += g_pBattleWorld->BatchesOnWorkers() ? 1 : 0;
  }
  const f64 frames = static_cast<f64>(state.iterations());
  const f64 frameMs = state.iterations() ? totalMs / frames : 0.0;
  state.counters["main_thread_ms"] = frameMs;
  state.counters["of_60Hz_frame"] = frameMs / kFrameBudgetMs;
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kCharacters);
  if (!workers) {
    g_inlineFrameMs = frameMs;
    return;
  }
  if (g_inlineFrameMs > 0.0 && frameMs > 0.0) state.counters["faster_than_inline"] = g_inlineFrameMs / frameMs;
  if (state.iterations()) state.counters["on_workers"] = static_cast<f64>(onWorkers) / frames;
}

void BM_WorldFrameInline(benchmark::State& state) { RunFrames(state, false); }
void BM_WorldFrameThreeWorkers(benchmark::State& state) { RunFrames(state, true, EWorkerForm::kWorkers); }
void BM_WorldFrameBatchesOnMainThread(benchmark::State& state) { RunFrames(state, true, EWorkerForm::kMainThread); }
void BM_WorldFrameChosenForm(benchmark::State& state) { RunFrames(state, true, EWorkerForm::kChosen); }

// Inline first: the other runs report their ratio against it.
BENCHMARK(BM_WorldFrameInline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldFrameThreeWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldFrameBatchesOnMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldFrameChosenForm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
