// The attack volume jobs of one frame: the world's 300 ordinary characters
// (of its 345; the other places are for mounts, linked figures and stage
// characters) each swinging their four own volumes (spheres on joints
// around the body) and the shots in flight, up to 500 (the battle's pool of
// 1825 holds 445 beside the 345 x 4 own volumes), every volume searching the
// world's quad tree of the same characters; beside it the brute-force
// search that tests every volume against every character. The owners run
// one attack record as the layout loader leaves it (window, weapon-bone
// places, hit timing), taken by their behaviour frame's attack snapshot;
// every own volume is live in its window. Reported: volumes a second, and
// how much faster the tree search is than the brute force. Then the hits of
// one frame: two registered on each of the 300 characters and taken by its
// received-hit processing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/action_record_info.h"
#include "game/battle/attack_volume.h"
#include "game/battle/attack_volume_pass.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_hits.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"
#include "game/data/resources/battle_layout.h"

namespace {

constexpr u32 kOwners = CUnitManager::kMaxOrdinary;
constexpr u32 kOwnVolumes = 4;
constexpr u32 kShots = 500;
constexpr u32 kColumns = 20;  // 20 x 15 characters, 150 apart
constexpr f32 kSpacing = 150.0f;
constexpr f32 kStep = 1.0f / 60.0f;

struct SOwnerJoints {
  orgl::S_FLOAT_MATRIX44 joints[kOwnVolumes];
};

// The owners' attack record, as the layout loader converts an officer
// record: a window from frame 0 for a million frames, the four weapon-bone
// places on joints 0-3, a hit value of 10 and no retry (999 frames).
S_LAYOUT_OFFICER AttackLayoutRecord() {
  S_LAYOUT_OFFICER o{};
  S_OFFICER_RECORD& r = o.record;
  const u16 value = 10;
  std::memcpy(r.head + 8, &value, sizeof(value));
  r.frames16 = 0.0f;
  r.frames20 = 6.0e7f;
  r.frames24 = 999.0f;
  for (u16 k = 0; k < kOwnVolumes; ++k) std::memcpy(r.misc68 + 4 + 4 * k, &k, sizeof(k));
  ConvertOfficerRecord(&r);
  return o;
}

class CVolumeScene {
 public:
  CVolumeScene() {
    m_ok = m_heap.Get() && CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0});
    if (!m_ok) return;
    // One sphere record of radius 40 for every kind.
    m_shapeFile.assign(16 + sizeof(SHitShapeRecord), 0);
    const u32 count = 1;
    std::memcpy(m_shapeFile.data(), &count, sizeof(count));
    const SHitShapeRecord sphere{0, 1, {0, 0, 0}, {40, 0, 0}, 1};
    std::memcpy(m_shapeFile.data() + 16, &sphere, sizeof(sphere));
    m_ok = ReadHitShapeTable(m_shapeFile, &m_shapes);
    m_layout = AttackLayoutRecord();
    m_record = reinterpret_cast<const ActionRecord*>(&m_layout);
    m_ok = m_ok && BindActionRecordInfos({m_record, 1, {}, 0}) != nullptr;
    m_shot.volleyCount = 1;
    m_shot.speed = 4.0f;
    m_shot.lifetime = 1.0e6f;
    m_shot.volumeRadius = 30.0f;
    m_shot.activeUntil = 1.0e6f;
    m_joints = std::make_unique<SOwnerJoints[]>(kOwners);
    m_sets = std::make_unique<CCharaModelSet[]>(kOwners);
    for (u32 i = 0; i < kOwners && m_ok; ++i) {
      const f32 x = kSpacing * static_cast<f32>(i % kColumns), z = kSpacing * static_cast<f32>(i / kColumns);
      SCharacterSpawnParams params;
      params.position = {x, 0.0f, z, 1.0f};
      CCharacter* c = g_pUnitManager->SpawnCharacter(10 + i, &params);
      if (!c) {
        m_ok = false;
        break;
      }
      c->m_stats.flags |= kCharaStatsInBattle;
      c->m_stats.forceIndex = static_cast<u8>(i % 2);
      c->m_bodyCentre = {x, 90.0f, z, 1.0f};
      c->m_height = 180.0f;
      c->m_bodyRadius = 30.0f;
      // Four joints around the body, reaching toward the neighbours.
      for (u32 k = 0; k < kOwnVolumes; ++k) {
        orgl::S_FLOAT_MATRIX44& m = m_joints[i].joints[k];
        m = orgl::kIdentityMatrix;
        m.m[3][0] = x + (k == 0 ? 70.0f : k == 1 ? -70.0f : 0.0f);
        m.m[3][1] = 90.0f;
        m.m[3][2] = z + (k == 2 ? 70.0f : k == 3 ? -70.0f : 0.0f);
      }
      // The attack snapshot takes the joints from the body's pose, the
      // window, places and hit timing from the running record (as its
      // action started: state B bit 11) and the time from channel 0.
      CCharaModelSet& set = m_sets[i];
      set.poseView.jointMatrices = m_joints[i].joints;
      set.poseView.jointCount = kOwnVolumes;
      set.channels[0].frame = 0.1f;
      c->m_bodyVisual.modelSet = &set;
      c->m_action.actionSlots[0].record = m_record;
      c->m_stateB |= kCharaStateBTargetRange;
      UpdateAttackState(c);
      m_ok = m_ok && c->m_shot.attackWindow && c->m_projectiles.first->hitTiming;
      m_owners.push_back(c);
    }
    // Shots from the first owners, flying across the field.
    for (u32 s = 0; s < kShots && m_ok; ++s) {
      CCharacter* owner = m_owners[s % 100];
      const orgl::S_FLOAT_VECTOR4 at{owner->m_bodyCentre.x, 90.0f, owner->m_bodyCentre.z, 1.0f};
      const f32 a = 0.37f * static_cast<f32>(s);
      const orgl::S_FLOAT_VECTOR4 dir{std::cos(a), 0.0f, std::sin(a), 0.0f};
      if (!SpawnProjectiles(owner, &m_shot, at, dir, orgl::kIdentityMatrix, 0, -1.0f)) break;
      ++m_fired;
    }
    m_ok = m_ok && m_owners.size() == kOwners;
    if (!m_ok) return;
    const orgl::S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    g_pCharacterSpatialIndex->ResetHalf(0, &origin, nullptr);
    for (CCharacter* c : m_owners) g_pCharacterSpatialIndex->InsertCharacter(0, MakeSpatialCharacterView(*c), false);
  }
  ~CVolumeScene() {
    for (CCharacter* c : m_owners) c->m_bodyVisual.modelSet = nullptr;
    DestroyBattleWorld();
  }
  CVolumeScene(const CVolumeScene&) = delete;
  CVolumeScene& operator=(const CVolumeScene&) = delete;

  bool Ok() const { return m_ok; }
  u32 VolumeCount() const { return kOwners * kOwnVolumes + m_fired; }
  const std::vector<CCharacter*>& Owners() const { return m_owners; }
  u32 FiredShots() const { return m_fired; }

  // The volume jobs of one frame, one owner after another; the hit lists
  // are emptied as the registration would.
  u32 TreeFrame(u32 serial) {
    u32 found = 0;
    for (CCharacter* c : m_owners) {
      UpdateAttackVolumes({g_pCharacterSpatialIndex->GetHalf(0).quadTree, kStep, kStep, serial}, c, m_shapes);
      for (CProjectile* p = c->m_projectiles.first; p; p = p->listNext) {
        found += p->hitCount;
        p->hitCount = 0;
      }
    }
    return found;
  }

  // Every stepped volume against every character, with the same refusals
  // of its own force and itself.
  u32 BruteFrame() {
    u32 found = 0;
    for (CCharacter* owner : m_owners) {
      for (CProjectile* p = owner->m_projectiles.first; p; p = p->listNext) {
        if (p->volumeShapeType == kVolumeShapeNone) continue;
        for (CCharacter* c : m_owners) {
          if (c == owner || c->m_stats.forceIndex == p->volumeGroup) continue;
          found += TestAttackVolumeOverlap(c->m_bodyCentre, c->m_bodyRadius, c->m_height, *p) ? 1u : 0u;
        }
      }
    }
    return found;
  }

 private:
  orgl::test::CTestHeap m_heap{u64{96} << 20};
  std::vector<u8> m_shapeFile;
  SHitShapeTable m_shapes;
  S_LAYOUT_OFFICER m_layout{};
  const ActionRecord* m_record = nullptr;
  ShotParam m_shot{};
  std::unique_ptr<SOwnerJoints[]> m_joints;
  std::unique_ptr<CCharaModelSet[]> m_sets;
  std::vector<CCharacter*> m_owners;
  u32 m_fired = 0;
  bool m_ok = false;
};

f64 g_bruteMs = 0.0;

void BM_AttackVolumesBruteForce(benchmark::State& state) {
  CVolumeScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("the world or its 300 characters could not be made");
    return;
  }
  scene.TreeFrame(1);  // every volume has its shape
  f64 totalMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.BruteFrame());
    totalMs += std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  g_bruteMs = state.iterations() ? totalMs / static_cast<f64>(state.iterations()) : 0.0;
  state.counters["frame_ms"] = g_bruteMs;
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * scene.VolumeCount());
}

void BM_AttackVolumesTree(benchmark::State& state) {
  CVolumeScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("the world or its 300 characters could not be made");
    return;
  }
  u32 serial = 1;
  f64 totalMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.TreeFrame(++serial));
    totalMs += std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const f64 frameMs = state.iterations() ? totalMs / static_cast<f64>(state.iterations()) : 0.0;
  state.counters["frame_ms"] = frameMs;
  state.counters["fired_shots"] = scene.FiredShots();
  if (g_bruteMs > 0.0 && frameMs > 0.0) state.counters["faster_than_brute_force"] = g_bruteMs / frameMs;
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * scene.VolumeCount());
}

// Two hits a frame on each of the 300 characters, from the own volumes of
// the next two: registered, then taken by the victim's received-hit
// processing (damage, conditions, report slots, the re-hit ring). Each
// frame's attack instances are new, and the victims stand up again.
void BM_HitRegistrationAndProcessing(benchmark::State& state) {
  CVolumeScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("the world or its 300 characters could not be made");
    return;
  }
  const std::vector<CCharacter*>& owners = scene.Owners();
  const u32 n = static_cast<u32>(owners.size());
  u32 serial = 0, registered = 0;
  SHitContext context;
  f64 totalMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < n; ++i) {
      CCharacter* victim = owners[i];
      victim->m_stats.life = victim->m_stats.maxLife;
      victim->m_stateA &= ~kCharaStateADefeated;
      for (u32 k = 1; k <= 2; ++k) {
        CProjectile* source = owners[(i + k) % n]->m_projectiles.first;
        source->attackSerial = ++serial;
        registered += RegisterHit(victim, source, 0);
      }
      benchmark::DoNotOptimize(ProcessReceivedHits(victim, &context, kStep));
      victim->m_hits.reportCount = 0;
    }
    totalMs += std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["frame_ms"] = state.iterations() ? totalMs / static_cast<f64>(state.iterations()) : 0.0;
  state.counters["hits_per_frame"] =
      state.iterations() ? static_cast<f64>(registered) / static_cast<f64>(state.iterations()) : 0.0;
  state.SetItemsProcessed(static_cast<i64>(registered));
}

// Brute force first: the tree run reports its ratio against it.
BENCHMARK(BM_AttackVolumesBruteForce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AttackVolumesTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HitRegistrationAndProcessing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
