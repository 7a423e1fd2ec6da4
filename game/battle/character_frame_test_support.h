/*
 * Replaces the shot and sound entries of g_BattleWorldServices with recorders while a fixture
 * object lives, so a test can drive a character and then read what was launched, played or
 * stopped. The recorders are fixture members, so they are in place before SetUp creates the world
 * and are taken out after TearDown destroys it. Launches go on to the table-backed shots and yield
 * real pooled projectiles, while sound calls end in the recorder's own lists.
 */
#pragma once
// A battle world with one pooled character that is shown and has bones, a
// shot seam that answers one timeline and plain shot records but launches
// through the real projectile pool, and a sound output that records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/audio/emitters.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/battle/unit_manager.h"

namespace test {

// Shot records by id (all alike), one timeline, launches through the pool.
class CRecordingShots final : public IBattleShotServices {
 public:
  // The earlier service is kept and put back by the destructor, so nested instances have to be
  // destroyed in reverse order of creation.
  CRecordingShots() : m_old(g_BattleWorldServices.shots) {
    g_BattleWorldServices.shots = this;
    shot.volleyCount = 1;
    shot.speed = 100.0f;
    shot.lifetime = 30.0f;
    for (ShotTimelineSlot& s : timeline.slots) s = {0, 65535, 0.0f, 0.0f, 0, 65535};
  }
  ~CRecordingShots() override { g_BattleWorldServices.shots = m_old; }

  const ShotParam* GetShotParam(u16 id) override {
    if (id >= kShotCount) return nullptr;
    // The template is copied again on each request, so a change to shot shows from the next call
    // on and a direct edit of shots[id] is lost. Id 5 fills entry 5 and gets shotId 5; id 256 is
    // past the end and gives null.
    shots[id] = shot;
    shots[id].shotId = id;
    return &shots[id];
  }
  const ShotTimeline* GetShotTimeline(u16 id) override { return id == kTimelineId ? &timeline : nullptr; }
  void SetShotYaw(u16 id, f32 yaw) override { yaws.push_back({id, yaw}); }
  u32 SpawnProjectiles(CCharacter* c, const ShotParam* s, const orgl::S_FLOAT_VECTOR4& source,
                       const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_MATRIX44& frame, u32 tag,
                       f32 lifetime, CProjectile** out, u32 capacity) override {
    // Passed on without an entry in launched, which holds aimed launches alone.
    return GetTableBattleShots()->SpawnProjectiles(c, s, source, direction, frame, tag, lifetime, out, capacity);
  }
  u32 SpawnAimedProjectiles(CCharacter* c, const ShotParam* s, const orgl::S_FLOAT_MATRIX44* bone, u32 tag,
                            f32 lifetime, u32 flags, CProjectile** out, u32 capacity) override {
    const u32 n = GetTableBattleShots()->SpawnAimedProjectiles(c, s, bone, tag, lifetime, flags, out, capacity);
    // Only the first n entries of out are read. The stored pointers refer to pooled projectiles
    // and are not owned here.
    for (u32 i = 0; i < n; ++i) launched.push_back({s->shotId, tag, out[i]});
    return n;
  }

  static constexpr u16 kTimelineId = 7;
  static constexpr u16 kShotCount = 256;
  struct SLaunch {
    u32 shotId;
    u32 tag;
    CProjectile* projectile;
  };
  ShotParam shot;
  ShotTimeline timeline{};
  std::array<ShotParam, kShotCount> shots{};
  std::vector<SLaunch> launched;
  struct SYaw {
    u16 shotId;
    f32 yaw;
  };
  std::vector<SYaw> yaws;
  const AttackData* GetShotHitTiming(const ShotParam* shot) override {
    (void)shot;
    return nullptr;
  }

 private:
  IBattleShotServices* m_old;
};

class CRecordingSoundOutput final : public ICharaSoundOutput {
 public:
  CRecordingSoundOutput() : m_old(g_BattleWorldServices.sound) { g_BattleWorldServices.sound = this; }
  ~CRecordingSoundOutput() override { g_BattleWorldServices.sound = m_old; }

  u32 Play(u32 id) override {
    played.push_back(id);
    return 1;
  }
  // Drops the position and lands in played, so 2D and 3D requests share one list in call order.
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4&) override { return Play(id); }
  void SetPitch(u32, f32) override {}
  void SetVolume(u32, f32) override {}
  bool IsListed(u32) override { return false; }
  S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4& p) override {
    // Emitters are handed out in order and stopping one does not free it, so the seventeenth
    // request gets null.
    if (used >= emitters.size()) return nullptr;
    S_SE_EMITTER* e = &emitters[used++];
    std::memset(e, 0, sizeof *e);
    e->id = 65535;
    e->position = p;
    return e;
  }
  void EmitterPlay(S_SE_EMITTER* e, u32 id, bool) override {
    e->id = id;
    loops.push_back(id);
  }
  // Records the id the emitter holds at this moment; an emitter stopped before it ever played
  // records 65535.
  void EmitterStop(S_SE_EMITTER* e, u32 fade) override { stops.push_back({e->id, fade}); }
  void PlayGroupSe(u32, u32, u32, f32) override {}
  void PlayGroupSe3d(u32, u32, u32, const CCharacter*, f32) override {}
  void PlayCharacterSe(u32 id, const CCharacter*) override { characterSe.push_back(id); }
  EffectHandle PlayEffect(u32 id) override {
    effects.push_back(id);
    // The second value grows with each request: the first effect gets {1, 1}, the next {1, 2}.
    return {1, static_cast<u32>(effects.size())};
  }
  bool IsEffectAlive(EffectHandle h) override { return h.serial == 1; }
  void SetEffectPosition(EffectHandle, const orgl::S_FLOAT_VECTOR4&) override {}
  u16 GetWeaponEffectId(u32, u32) override { return 65535; }

  std::vector<u32> played, loops, characterSe, effects;
  std::vector<std::pair<u32, u32>> stops;
  std::array<S_SE_EMITTER, 16> emitters{};
  u32 used = 0;

 private:
  ICharaSoundOutput* m_old;
};

class CharacterFrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0}));
    m_world = g_pBattleWorld;
    m_c = Spawn(10, {0.0f, 0.0f, 0.0f, 1.0f}, &m_sets[0]);
    ASSERT_NE(m_c, nullptr);
    m_action.windowEnd = 100.0f;
    // The slot points at the fixture's own record, so a test can edit m_action later and the
    // character sees it.
    m_c->m_action.actionSlots[0].record = &m_action;
  }
  // GoogleTest also calls this after a failed ASSERT in SetUp.
  void TearDown() override { DestroyBattleWorld(); }

  // Returns null when the unit manager yields no character. The set is kept by pointer and must
  // outlive the character. Every call resets the shared m_bones to identity, so a test should pose
  // bones after its last Spawn.
  CCharacter* Spawn(u32 number, const orgl::S_FLOAT_VECTOR4& at, CCharaModelSet* set) {
    SCharacterSpawnParams params;
    params.position = at;
    CCharacter* c = g_pUnitManager->SpawnCharacter(number, &params);
    if (!c) return nullptr;
    for (auto& m : m_bones) m = orgl::kIdentityMatrix;
    set->poseView.jointMatrices = m_bones.data();
    set->poseView.jointCount = static_cast<u32>(m_bones.size());
    c->m_bodyVisual.modelSet = set;
    c->TakeBoneBuffer(set);
    c->m_stateA |= kCharaStateAVisible | kCharaStateAActive;
    return c;
  }
  // Fired projectiles (not the four kept ones) in the character's list.
  static u32 FiredCount(const CCharacter* c) {
    u32 n = 0;
    // Walks the linked list and counts volumeKind 4; an empty list gives 0, and four kept plus two
    // fired projectiles give 2.
    for (const CProjectile* p = c->m_projectiles.first; p; p = p->listNext) n += p->volumeKind == 4 ? 1u : 0u;
    return n;
  }

  CNoSetPieceHost m_setPieceHost;
  // 32 << 20 is 33,554,432 bytes. Declared ahead of the sets and recorders, the heap is destroyed
  // after them.
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  CBattleWorld* m_world = nullptr;
  // SetUp gives the first set to m_c, which leaves two for further characters.
  std::array<CCharaModelSet, 3> m_sets;
  std::array<orgl::S_FLOAT_MATRIX44, CCharacter::kBoneCount> m_bones{};
  ActionRecord m_action{};
  CCharacter* m_c = nullptr;
  CRecordingShots m_shots;
  CRecordingSoundOutput m_sound;
};

}  // namespace test
