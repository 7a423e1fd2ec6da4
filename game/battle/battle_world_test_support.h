#pragma once
// A battle world over a test heap with spawned characters that carry model
// sets, and step functions that log which step ran for whom on which thread.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <thread>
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

namespace test {

struct SStepLog {
  std::vector<u32> steps;
  std::vector<std::thread::id> threads;
  std::vector<f32> scaledSteps;  // the frame context each step saw
};

// Filled before a frame and only read during it: every character's jobs go
// to one worker, so each log has one writer at a time.
inline std::map<const CCharacter*, SStepLog>& StepLogs() {
  static std::map<const CCharacter*, SStepLog> logs;
  return logs;
}

template <u32 kStep>
void LogStep(CCharacter* c, const SCharaStepContext& context) {
  auto it = StepLogs().find(c);
  ASSERT_NE(it, StepLogs().end());
  it->second.steps.push_back(kStep);
  it->second.threads.push_back(std::this_thread::get_id());
  it->second.scaledSteps.push_back(context.frame ? context.frame->scaledStep : -1.0f);
}

inline void InstallStepLoggers() {
  g_charaSteps[kCharaStepActions] = &LogStep<kCharaStepActions>;
  g_charaSteps[kCharaStepReactions] = &LogStep<kCharaStepReactions>;
  g_charaSteps[kCharaStepMotion] = &LogStep<kCharaStepMotion>;
  g_charaSteps[kCharaStepMovement] = &LogStep<kCharaStepMovement>;
  g_charaSteps[kCharaStepGround] = &LogStep<kCharaStepGround>;
  g_charaSteps[kCharaStepPostMove] = &LogStep<kCharaStepPostMove>;
  g_charaSteps[kCharaStepPose] = &LogStep<kCharaStepPose>;
  g_charaSteps[kCharaStepBodyCentre] = &LogStep<kCharaStepBodyCentre>;
  g_charaSteps[kCharaStepMatrices] = &LogStep<kCharaStepMatrices>;
  g_charaSteps[kCharaStepMotionHeight] = &LogStep<kCharaStepMotionHeight>;
}
inline void RemoveStepLoggers() {
  for (CharaStepFn& f : g_charaSteps) f = nullptr;
  StepLogs().clear();
}

// A character spawned into the unit manager as a hit target: in battle for
// `force`, a body of radius 20 and height 100 at `bodyCentre`, with a model
// set of its own (kept in `sets`). Null when the manager refuses it.
inline CCharacter* SpawnBodyTarget(const orgl::S_FLOAT_VECTOR4& bodyCentre, u8 force, std::vector<CCharacter*>& spawned,
                                   std::vector<std::unique_ptr<CCharaModelSet>>& sets) {
  SCharacterSpawnParams params;
  params.position = {bodyCentre.x, 0.0f, bodyCentre.z, 1.0f};
  CCharacter* c = g_pUnitManager->SpawnCharacter(10 + static_cast<u32>(spawned.size()), &params);
  if (!c) return nullptr;
  c->m_stats.flags |= kCharaStatsInBattle;
  c->m_stats.forceIndex = force;
  c->m_bodyCentre = bodyCentre;
  c->m_height = 100.0f;
  c->m_bodyRadius = 20.0f;
  sets.push_back(std::make_unique<CCharaModelSet>());
  c->m_bodyVisual.modelSet = sets.back().get();
  spawned.push_back(c);
  return c;
}

// A set-piece host that answers "none" to everything, in the slot the
// composition root fills, for as long as the object lives.
class CNoSetPieceHost final : public test::BattleSetPieceHostDefaults {
 public:
  CNoSetPieceHost() { g_BattleWorldServices.setPieces = this; }
  ~CNoSetPieceHost() override { g_BattleWorldServices.setPieces = nullptr; }
  CNoSetPieceHost(const CNoSetPieceHost&) = delete;
  CNoSetPieceHost& operator=(const CNoSetPieceHost&) = delete;
};

// The built character steps in the world's slots, as the composition root
// puts them there, for as long as the object lives; a test may replace
// single slots after it is made.
class CBuiltCharacterSteps {
 public:
  CBuiltCharacterSteps() { InstallCharacterSteps(); }
  ~CBuiltCharacterSteps() { RemoveCharacterSteps(); }
  CBuiltCharacterSteps(const CBuiltCharacterSteps&) = delete;
  CBuiltCharacterSteps& operator=(const CBuiltCharacterSteps&) = delete;
};

// The full step order of one character.
inline const std::vector<u32>& FullStepOrder() {
  static const std::vector<u32> order{kCharaStepActions, kCharaStepReactions,  kCharaStepMotion,
                                      kCharaStepMovement, kCharaStepMotionHeight, kCharaStepGround,
                                      kCharaStepPostMove, kCharaStepPose,         kCharaStepBodyCentre,
                                      kCharaStepMatrices};
  return order;
}

class WorldFrameFixture : public ::testing::Test {
 protected:
  static constexpr u32 kCharacters = 7;

  void SetUp() override {
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    m_world = g_pBattleWorld;
    for (u32 i = 0; i < kCharacters; ++i) {
      SCharacterSpawnParams params;
      params.position = {100.0f * static_cast<f32>(i), 0.0f, 50.0f, 1.0f};
      CCharacter* c = g_pUnitManager->SpawnCharacter(10 + i, &params);
      ASSERT_NE(c, nullptr);
      m_sets[i].channels[0].motionIn = &m_motion;
      c->m_bodyVisual.modelSet = &m_sets[i];
      c->m_frameRandom = (i * 37u) % 11u;
      m_characters.push_back(c);
      StepLogs()[c];
    }
    InstallStepLoggers();
  }
  void TearDown() override {
    DestroyBattleWorld();
    RemoveStepLoggers();
  }

  CNoSetPieceHost m_setPieceHost;
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  CBattleWorld* m_world = nullptr;
  SCharaMotion m_motion;
  std::array<CCharaModelSet, kCharacters> m_sets;
  std::vector<CCharacter*> m_characters;
};

// The world frame over the three deferred-command workers, each with room
// for the frame context the world hands its batches.
class WorldWorkersFixture : public WorldFrameFixture {
 protected:
  explicit WorldWorkersFixture(const char* threadName) : m_threadName(threadName) {}

  void SetUp() override {
    m_system = orgl::CDX11System::Create(m_systemBlock.data(), m_systemBlock.size(), nullptr);
    ASSERT_NE(m_system, nullptr);
    WorldFrameFixture::SetUp();
    if (HasFatalFailure()) return;
    for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i) {
      m_workers[i] = CDeferredCommandWorker::Create(
          {m_heap.Get(), static_cast<u32>(sizeof(SWorldFrameContext)), 256, 3, i, 32768, m_threadName});
      ASSERT_NE(m_workers[i], nullptr);
    }
    m_world->SetWorkers(m_workers);
    // Tests choose the form; the frames' times may not choose for them.
    m_world->SetWorkerForm(CBattleWorld::EWorkerForm::kWorkers);
  }
  void TearDown() override {
    WorldFrameFixture::TearDown();  // the world waits for the workers first
    for (CDeferredCommandWorker* w : m_workers) {
      if (w) orgl::ReleaseResourceRef(w);
    }
    if (m_system) orgl::ReleaseResourceRef(m_system);
  }

  const char* m_threadName;
  std::vector<u8> m_systemBlock = std::vector<u8>(u64{16} << 20);
  orgl::CDX11System* m_system = nullptr;
  CDeferredCommandWorker* m_workers[CBattleWorld::kWorkerCount] = {};
};

}  // namespace test
