#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <thread>

#include "engine/core/deferred_command_worker.h"
#include "engine/collision/collision_bodies.h"
#include "engine/collision/collision_world_test_support.h"
#include "engine/core/system.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character_frame_steps.h"
#include "game/battle/character_movement.h"
#include "game/battle/model/visibility.h"
#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_sweep.h"

namespace {

class BattleWorldWorkers : public ::test::WorldWorkersFixture {
 protected:
  BattleWorldWorkers() : WorldWorkersFixture("WorldStepTest") {}

  // Worker index of every character: its place in the active list mod 3.
  std::map<const CCharacter*, u32> WorkerOf() const {
    std::map<const CCharacter*, u32> out;
    u32 i = 0;
    for (CCharacter* c = g_pUnitManager->GetActiveHead(); c; c = c->m_poolNext, ++i) out[c] = i % 3;
    return out;
  }

};

TEST_F(BattleWorldWorkers, StepsSplitByListPlaceModThreeOneThreadEach) {
  CCharacter* player = m_characters[4];
  player->m_kindFlags |= kCharaKindPlayer;
  const auto workerOf = WorkerOf();
  const std::thread::id mainThread = std::this_thread::get_id();

  m_world->PreUpdate();
  m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
  m_world->UpdateCharacters(1.0f / 60, 0.25f);
  m_world->PreUpdate();  // waits for the step batch; steps the deferred player inline

  std::map<u32, std::set<std::thread::id>> threadsOfWorker;
  for (CCharacter* c : m_characters) {
    SCOPED_TRACE(c->m_ordinal);
    const ::test::SStepLog& log = ::test::StepLogs()[c];
    EXPECT_EQ(log.steps, ::test::FullStepOrder());
    const std::set<std::thread::id> threads(log.threads.begin(), log.threads.end());
    ASSERT_EQ(threads.size(), 1u);  // one character never runs on two threads
    if (c == player) {
      EXPECT_EQ(*threads.begin(), mainThread);
      continue;
    }
    EXPECT_NE(*threads.begin(), mainThread);
    threadsOfWorker[workerOf.at(c)].insert(*threads.begin());
    for (f32 s : log.scaledSteps) EXPECT_EQ(s, 0.25f);  // the worker's copy of the frame context
  }
  ASSERT_EQ(threadsOfWorker.size(), 3u);
  std::set<std::thread::id> all;
  for (const auto& [worker, threads] : threadsOfWorker) {
    EXPECT_EQ(threads.size(), 1u) << worker;
    all.insert(threads.begin(), threads.end());
  }
  EXPECT_EQ(all.size(), 3u);
}

// The workers' batches on the main thread: every step there, in the
// workers' order. A chosen form measures that first, then tries the workers.
TEST_F(BattleWorldWorkers, TheFrameFormPutsTheBatchesOnTheMainThreadOrTheWorkers) {
  const std::thread::id mainThread = std::this_thread::get_id();
  using EForm = CBattleWorld::EWorkerForm;
  // The thread of every step the frame ran.
  auto frame = [&] {
    for (CCharacter* c : m_characters) ::test::StepLogs()[c] = {};
    m_world->PreUpdate();
    const bool onWorkers = m_world->BatchesOnWorkers();
    m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
    m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
    m_world->WaitStepJobs();
    std::set<std::thread::id> threads;
    for (CCharacter* c : m_characters) {
      const ::test::SStepLog& log = ::test::StepLogs()[c];
      EXPECT_EQ(log.steps, ::test::FullStepOrder());
      threads.insert(log.threads.begin(), log.threads.end());
    }
    return std::make_pair(onWorkers, threads);
  };
  m_world->SetWorkerForm(EForm::kMainThread);
  const auto [mainWorkers, mainThreads] = frame();
  EXPECT_FALSE(mainWorkers);
  EXPECT_EQ(mainThreads, std::set<std::thread::id>{mainThread});
  m_world->SetWorkerForm(EForm::kWorkers);
  const auto [workers, workerThreads] = frame();
  EXPECT_TRUE(workers);
  EXPECT_EQ(workerThreads.size(), 3u);
  EXPECT_EQ(workerThreads.count(mainThread), 0u);
  m_world->SetWorkerForm(EForm::kChosen);
  const auto [first, firstThreads] = frame();
  EXPECT_FALSE(first);
  EXPECT_EQ(firstThreads, std::set<std::thread::id>{mainThread});
  const auto [second, secondThreads] = frame();
  EXPECT_TRUE(second);
  EXPECT_EQ(secondThreads.count(mainThread), 0u);
  // On one processor the chosen form never tries the workers, however
  // long it runs: every step on the main thread.
  orgl::test::SetUsableProcessors(1);
  for (u32 i = 0; i < 2 * orgl::CStepFormChooser::kRetryEvery; ++i) {
    const auto [onWorkers, threads] = frame();
    ASSERT_FALSE(onWorkers) << i;
    ASSERT_EQ(threads, std::set<std::thread::id>{mainThread}) << i;
  }
  orgl::test::SetUsableProcessors(0);
}

TEST_F(BattleWorldWorkers, OnAWorkerAClosedMovementGateSkipsMovementAndGround) {
  CCharacter* held = m_characters[0];
  held->m_stateA |= kCharaStateAMovementGate;
  held->m_stats.flags |= u64{1} << 29;
  CCharacter* skipping = m_characters[1];
  skipping->m_stateA |= kCharaStateASkipSteps;
  m_sets[1].flags |= 0x400u;
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  m_world->PreUpdate();
  const std::vector<u32> held_steps{kCharaStepActions, kCharaStepReactions, kCharaStepMotion, kCharaStepMotionHeight,
                                    kCharaStepPostMove, kCharaStepPose, kCharaStepBodyCentre, kCharaStepMatrices};
  EXPECT_EQ(::test::StepLogs()[held].steps, held_steps);
  const std::vector<u32> skipping_steps{kCharaStepActions, kCharaStepGround, kCharaStepPostMove, kCharaStepPose,
                                        kCharaStepBodyCentre, kCharaStepMatrices};
  EXPECT_EQ(::test::StepLogs()[skipping].steps, skipping_steps);
  EXPECT_EQ(skipping->m_stateA & kCharaStateASkipSteps, 0u);  // the pre-pass clears it
  EXPECT_EQ(m_sets[1].flags & 0x400u, 0u);
}

// Every slot of the built step table behind a recorder: the log, then the
// built step.
CharaStepFn g_builtSteps[kCharaStepCount] = {};
template <u32 kStep>
void RecordAndRun(CCharacter* c, const SCharaStepContext& context) {
  ::test::LogStep<kStep>(c, context);
  if (g_builtSteps[kStep]) g_builtSteps[kStep](c, context);
}
template <u32... kSteps>
void InstallRecordingBuiltSteps(std::integer_sequence<u32, kSteps...>) {
  InstallCharacterSteps();
  ((g_builtSteps[kSteps] = g_charaSteps[kSteps]), ...);
  ((g_charaSteps[kSteps] = &RecordAndRun<kSteps>), ...);
}

// Model sets with a three-joint bind pose (root, one up 100, one more 50)
// the pose step takes as its pose, and the global collision bodies.
class BattleWorldBuiltFrame : public ::test::WorldWorkersFixture {
 protected:
  static constexpr u32 kJoints = 3;
  BattleWorldBuiltFrame() : WorldWorkersFixture("WorldBuiltFrame") {}

  void SetUp() override {
    WorldWorkersFixture::SetUp();
    if (HasFatalFailure()) return;
    InstallRecordingBuiltSteps(std::make_integer_sequence<u32, kCharaStepCount>{});
    for (u32 j = 0; j < kJoints; ++j) {
      m_bind[j] = {};
      m_bind[j].scale[0] = m_bind[j].scale[1] = m_bind[j].scale[2] = 1.0f;
      m_bind[j].parent = static_cast<i32>(j) - 1;
      m_bind[j].rotation[3] = 1.0f;
      m_bind[j].position[1] = j == 0 ? 0.0f : (j == 1 ? 100.0f : 50.0f);
      m_bind[j].w = 1.0f;
    }
    for (u32 i = 0; i < kCharacters; ++i) {
      CCharaModelSet& set = m_sets[i];
      SPose& pose = m_poses[i];
      pose.record.parents = m_parents;
      pose.record.working = pose.working;
      pose.record.stored = pose.stored;
      pose.record.capacity = kJoints;
      std::copy(m_bind, m_bind + kJoints, pose.stored);
      set.poseView.bindPose = m_bind;
      set.poseView.bindJointCount = set.poseView.jointCount = kJoints;
      set.poseView.jointMatrices = pose.matrices;
      set.poseView.poseRecord = &pose.record;
      CCharacter* c = m_characters[i];
      c->m_groundPosition = c->m_position;
      c->m_previousPosition = c->m_position;
      c->m_previousGroundPosition = c->m_groundPosition;
      c->m_collisionProxy.radiusWord = 40;
      c->m_collisionProxy.characterNumber = 10 + i;
    }
    orgl::SCollisionBodiesParams params;
    params.allocator = &m_collisionHeap.heap;
    params.world = ::collision_test::SmallWorldParams();
    ASSERT_TRUE(orgl::CreateCollisionBodies(params));
  }
  void TearDown() override {
    WorldWorkersFixture::TearDown();
    orgl::DestroyCollisionBodyTable();
    for (CharaStepFn& f : g_builtSteps) f = nullptr;
  }

  struct SPose {
    PoseJoint working[kJoints];
    PoseJoint stored[kJoints];
    orgl::S_FLOAT_MATRIX44 matrices[kJoints];
    SPoseBuffer record;
  };
  const i16 m_parents[kJoints] = {-1, 0, 1};
  PoseJoint m_bind[kJoints];
  std::array<SPose, kCharacters> m_poses;
  ::collision_test::Heap m_collisionHeap{8u << 20};
};

TEST_F(BattleWorldBuiltFrame, EverySlotRunsOnceInOrderAndTheFrameLeavesMatricesAndProxies) {
  CCharacter* released = m_characters[3];
  m_sets[3].blocks[0].state |= 1u;  // its model asks to be released: the neighbour pass lets it go
  SCharaViewRecord view;
  view.viewProjection = orgl::kIdentityMatrix;
  view.far = 5000.0f;
  m_world->m_frameContext.viewRecords = &view;
  m_world->m_frameContext.viewCount = 1;
  m_world->PreUpdate();
  m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  m_world->PreUpdate();  // the step batch ends
  m_world->SyncCollisionBodies();

  const u32 parity = m_world->m_frameContext.frameCounter & 1u;
  orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable;
  for (u32 i = 0; i < kCharacters; ++i) {
    CCharacter* c = m_characters[i];
    SCOPED_TRACE(i);
    const orgl::CCollisionShape* shape = table->GetShape(c->m_collisionProxy.handle);
    if (c == released) {
      EXPECT_EQ(c->m_stateA & kCharaStateAActive, 0u);
      EXPECT_TRUE(::test::StepLogs()[c].steps.empty());
      EXPECT_EQ(shape, nullptr);
      continue;
    }
    std::vector<u32> order{::test::FullStepOrder()};
    order.insert(std::find(order.begin(), order.end(), u32{kCharaStepPose}), u32{kCharaStepPlacement});
    EXPECT_EQ(::test::StepLogs()[c].steps, order);
    // The joints stand up from where the character stands, facing +z.
    const orgl::S_FLOAT_MATRIX44& root = m_sets[i].blocks[parity].root;
    const orgl::S_FLOAT_MATRIX44* m = m_poses[i].matrices;
    EXPECT_FLOAT_EQ(root.m[3][0], c->m_groundPosition.x);
    for (u32 j = 0; j < kJoints; ++j) {
      const f32 up = j == 0 ? 0.0f : (j == 1 ? 100.0f : 150.0f);
      EXPECT_NEAR(m[j].m[3][0], root.m[3][0], 1e-3f) << j;
      EXPECT_NEAR(m[j].m[3][1], root.m[3][1] + up * root.m[1][1], 1e-3f) << j;
      EXPECT_NEAR(m[j].m[3][2], root.m[3][2], 1e-3f) << j;
    }
    // The view test ran: with one view, view 1 counts as culled.
    EXPECT_NE(m_sets[i].blocks[parity].state & ViewCulled(1), 0u);
    EXPECT_NE(shape, nullptr);
  }
  u32 bodies = 0;
  for (CCharacter* c : m_characters) bodies += table->GetShape(c->m_collisionProxy.handle) ? 1u : 0u;
  EXPECT_EQ(bodies, kCharacters - 1);
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), kCharacters - 1);

  // Before the table goes, every character gives its body back.
  m_world->DropCollisionBodies();
  for (CCharacter* c : m_characters) EXPECT_EQ(c->m_collisionProxy.handle, SCharaCollisionProxy::kNone);
  EXPECT_EQ(table->m_holder->m_world->ShapeCount(), 0u);
}

// A route grid of 2 x 2 cells (10000 units square) published for the test.
struct PublishedRouteGrid {
  ::test::StageMapFixture map{talv::fixtures::OpenRouteGrid(2, 2)};
  PublishedRouteGrid() {
    SStageSweepGrids grids;
    grids.map = map.map;
    SetStageSweepGrids(grids);
  }
  ~PublishedRouteGrid() { SetStageSweepGrids(SStageSweepGrids{}); }
  PublishedRouteGrid(const PublishedRouteGrid&) = delete;
  PublishedRouteGrid& operator=(const PublishedRouteGrid&) = delete;
};

// Where each character stood when its stage collision ran; one entry per
// character, made before the frame.
std::map<const CCharacter*, orgl::S_FLOAT_VECTOR4>& GroundStepPositions() {
  static std::map<const CCharacter*, orgl::S_FLOAT_VECTOR4> positions;
  return positions;
}
void RecordGroundStepPosition(CCharacter* c, const SCharaStepContext& context) {
  ::test::LogStep<kCharaStepGround>(c, context);
  // Entries are made before the frame: a worker only writes its own.
  auto it = GroundStepPositions().find(c);
  ASSERT_NE(it, GroundStepPositions().end());
  it->second = c->m_position;
}

TEST_F(BattleWorldWorkers, OutsideTheStageGridAWorkersCharacterGoesBackBeforeStageCollision) {
  PublishedRouteGrid grid;
  g_charaSteps[kCharaStepGround] = &RecordGroundStepPosition;
  GroundStepPositions().clear();
  for (CCharacter* c : m_characters) GroundStepPositions()[c] = {};
  const orgl::S_FLOAT_VECTOR4 safe{500.0f, 0.0f, 500.0f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 outside[] = {
      {-1.0f, 0.0f, 500.0f, 1.0f}, {500.0f, 0.0f, -0.5f, 1.0f}, {10000.0f, 0.0f, 500.0f, 1.0f},
      {500.0f, 0.0f, 10000.0f, 1.0f}};
  for (u32 i = 0; i < 4; ++i) {
    m_characters[i]->m_position = outside[i];
    m_characters[i]->m_previousPosition = safe;
    m_characters[i]->m_previousGroundPosition = safe;
  }
  CCharacter* inside = m_characters[4];
  inside->m_position = {9999.0f, 0.0f, 9999.0f, 1.0f};
  inside->m_previousPosition = safe;
  CCharacter* player = m_characters[5];  // stepped inline: no restore
  player->m_kindFlags |= kCharaKindPlayer;
  player->m_position = outside[0];
  player->m_previousPosition = safe;
  CCharacter* rider = m_characters[6];  // rides: stepped on the main thread
  rider->m_carrier = m_characters[4];
  rider->m_position = outside[0];
  rider->m_previousPosition = safe;

  m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
  m_world->PreUpdate();

  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(GroundStepPositions()[m_characters[i]].x, safe.x) << i;
    EXPECT_EQ(GroundStepPositions()[m_characters[i]].z, safe.z) << i;
    EXPECT_EQ(m_characters[i]->m_groundPosition.x, safe.x) << i;
  }
  EXPECT_EQ(GroundStepPositions()[inside].x, 9999.0f);
  EXPECT_EQ(GroundStepPositions()[player].x, outside[0].x);
  EXPECT_EQ(GroundStepPositions()[rider].x, outside[0].x);
  const std::thread::id mainThread = std::this_thread::get_id();
  for (CCharacter* c : {player, rider}) {
    const ::test::SStepLog& log = ::test::StepLogs()[c];
    ASSERT_FALSE(log.threads.empty());
    for (std::thread::id t : log.threads) EXPECT_EQ(t, mainThread);
  }
  rider->m_carrier = nullptr;
}

// The action step's part the movement needs: the character's own step.
void TakeWorldStep(CCharacter* c, const SCharaStepContext& context) { c->m_ownStep = context.frame->scaledStep; }

struct SMoveRecord {
  orgl::S_FLOAT_VECTOR4 position, base, offset;
  const CCharacter* mountCandidate;
  const CCharacter* aimTarget;
  bool operator==(const SMoveRecord& o) const {
    return std::memcmp(&position, &o.position, sizeof position) == 0 && std::memcmp(&base, &o.base, sizeof base) == 0 &&
           std::memcmp(&offset, &o.offset, sizeof offset) == 0 && mountCandidate == o.mountCandidate &&
           aimTarget == o.aimTarget;
  }
};

// A crowd pushing itself apart over several frames: the positions and the
// search results are the same bits whether the movement steps run on the
// workers, in the workers' batches on the main thread, in the chosen
// form's batches without the workers, or inline.
TEST_F(BattleWorldWorkers, NeighbourQueriesGiveTheSameFramesOnWorkersAndInline) {
  g_charaSteps[kCharaStepActions] = &TakeWorldStep;
  g_charaSteps[kCharaStepMovement] = &StepCharacterMovement;
  std::vector<orgl::S_FLOAT_VECTOR4> start;
  for (u32 i = 0; i < kCharacters; ++i) {
    CCharacter* c = m_characters[i];
    c->m_height = 100.0f;
    c->m_bodyRadius = 25.0f;
    c->m_stats.forceIndex = static_cast<u8>(i % 2);
    c->m_stats.rankClass = 3;
    c->m_movement.weight = static_cast<u16>(i % 3);
    if (i == 5) c->m_kindFlags |= kCharaKindSpecial;  // a free mount among them
    start.push_back({static_cast<f32>(i % 3) * 15.0f, 0.0f, 50.0f + static_cast<f32>(i / 3) * 15.0f, 1.0f});
  }
  // The grid centres on what player 0 follows.
  m_world->m_playerCharacters[0] = m_characters[0];
  auto run = [&](CDeferredCommandWorker* const* workers, CBattleWorld::EWorkerForm form) {
    m_world->SetWorkers(workers);
    m_world->SetWorkerForm(form);
    m_world->m_frameContext.frameCounter = 0;
    for (u32 i = 0; i < kCharacters; ++i) {
      CCharacter* c = m_characters[i];
      c->m_position = c->m_groundPosition = c->m_previousPosition = c->m_previousGroundPosition = start[i];
      c->m_shot.aimTarget = c->m_execution.mountCandidate = nullptr;
      c->m_movement.separationOffset = {};
      UpdateBodyCenter(*c);
    }
    std::vector<SMoveRecord> frames;
    for (u32 frame = 0; frame < 12; ++frame) {
      m_world->PreUpdate();
      m_world->UpdateTimers(1.0f / 60, 1.0f / 60);
      m_world->UpdateCharacters(1.0f / 60, 1.0f / 60);
      m_world->PreUpdate();  // the step batch ends
      for (CCharacter* c : m_characters)
        frames.push_back({c->m_position, c->m_groundPosition, c->m_movement.separationOffset,
                          c->m_execution.mountCandidate, c->m_shot.aimTarget});
    }
    return frames;
  };
  using EForm = CBattleWorld::EWorkerForm;
  const std::vector<SMoveRecord> onWorkers = run(m_workers, EForm::kWorkers);
  const std::vector<SMoveRecord> onMain = run(m_workers, EForm::kMainThread);
  // On one processor the chosen form runs its batches without the workers.
  orgl::test::SetUsableProcessors(1);
  const std::vector<SMoveRecord> chosen = run(m_workers, EForm::kChosen);
  orgl::test::SetUsableProcessors(0);
  CDeferredCommandWorker* const none[CBattleWorld::kWorkerCount] = {};
  const std::vector<SMoveRecord> inlined = run(none, EForm::kWorkers);
  m_world->SetWorkers(m_workers);
  for (const std::vector<SMoveRecord>* other : {&onMain, &chosen, &inlined}) {
    ASSERT_EQ(onWorkers.size(), other->size());
    for (size_t i = 0; i < onWorkers.size(); ++i) {
      EXPECT_TRUE(onWorkers[i] == (*other)[i]) << "frame " << i / kCharacters << " character " << i % kCharacters
                                               << ": " << onWorkers[i].position.x << " " << (*other)[i].position.x;
    }
  }
  // They did push apart, and someone found the mount.
  f32 moved = 0.0f;
  bool mountFound = false;
  for (const SMoveRecord& r : onWorkers) {
    moved += std::fabs(r.offset.x) + std::fabs(r.offset.z);
    mountFound = mountFound || r.mountCandidate == m_characters[5];
  }
  EXPECT_GT(moved, 0.0f);
  EXPECT_TRUE(mountFound);
}

}  // namespace
