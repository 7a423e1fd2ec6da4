// The in-battle cutscene's per-frame character passes with markers on: the
// marker collection (every active character's marker found, its distance
// to the eye, the list sorted) and the visibility pass, over a battle world
// full to its 345 characters, beside a plain distance sort of 345 points.
// Reported: time per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/utility.h"
#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/data/fake_file_source.h"
#include "game/event/cutscene/cutscene_player.h"
#include "game/event/cutscene/cutscene_services.h"

namespace {

constexpr u32 kCharacters = 345;

class CNoHost final : public test::BattleSetPieceHostDefaults {};

// Reports a marker with its data ready for every character it is asked about, so no character
// drops out of the collection for want of one. Anchor refuses and the drawing calls do nothing.
class CAllMarkers final : public ICutsceneMarkerHud {
 public:
  bool Find(const CCharacter& c, SCutsceneMarker* out) override {
    out->object = &c;
    out->dataReady = true;
    out->flagByte = 0x8;
    return true;
  }
  bool Anchor(const SCutsceneMarker&, const orgl::S_FLOAT_VECTOR4&, orgl::S_FLOAT_VECTOR4*) override { return false; }
  void ResetTextStyle() override {}
  void DrawName(f32, f32, const SCutsceneMarker&, u32) override {}
  void DrawIcon(f32, f32, const SCutsceneMarker&, f32) override {}
  void DrawPlate(f32, f32, const SCutsceneMarker&) override {}
};

// The seed is fixed, so every call yields the same points and both benchmarks see one crowd. The
// shift drops the low bits, which repeat quickly in a generator that wraps at a power of two.
// Coordinates are whole numbers from 0 to 3999; the first x is 3134.
std::vector<orgl::S_FLOAT_VECTOR4> CrowdPositions() {
  std::vector<orgl::S_FLOAT_VECTOR4> points;
  u32 seed = 2024;
  for (u32 i = 0; i < kCharacters; ++i) {
    seed = seed * 1103515245u + 12345u;
    const f32 x = static_cast<f32>((seed >> 8) % 4000);
    seed = seed * 1103515245u + 12345u;
    const f32 z = static_cast<f32>((seed >> 8) % 4000);
    points.push_back({x, 0.0f, z, 1.0f});
  }
  return points;
}

class CCutsceneCrowd {
 public:
  CCutsceneCrowd() {
    // The host must be in place before the world is created. If creation fails, m_ok stays false
    // and the benchmark is skipped.
    g_BattleWorldServices.setPieces = &m_host;
    if (!CreateBattleWorld({m_heap.Get(), nullptr, 0, 0, 0})) return;
    const std::vector<orgl::S_FLOAT_VECTOR4> points = CrowdPositions();
    for (u32 i = 0; i < kCharacters; ++i) {
      SCharacterSpawnParams params;
      params.position = points[i];
      // Past the ordinary places the pool's mounts, linked figures and
      // stage characters fill it up.
      CCharacter* c = g_pUnitManager->SpawnCharacter(10 + i, &params);
      if (!c) c = g_pUnitManager->SpawnSpecialCharacter(&params);
      // A linked figure needs an existing character to attach to, hence the check that one has
      // already been spawned.
      if (!c && m_count > 0) c = g_pUnitManager->SpawnLinkedCharacter(&params, m_first);
      if (!c) c = g_pUnitManager->SpawnStageCharacter(&params);
      // A full pool ends the loop early without an error; the characters counter then shows fewer
      // than 345.
      if (!c) break;
      if (!m_first) m_first = c;
      c->m_position = points[i];
      c->m_stateA |= kCharaStateAActive;
      // Each character points into m_sets by its own index, so the array must stay put for as long
      // as the world lives.
      c->m_bodyVisual.modelSet = &m_sets[i];
      ++m_count;
    }
    m_savedServices = g_CutsceneServices;
    g_CutsceneServices = S_CUTSCENE_SERVICES{};
    g_CutsceneServices.markers = &m_markers;
    m_player = std::make_unique<CCutscenePlayer>(&m_env.mainHeap, &m_noStages);
    SCutsceneHeader& h = m_player->Header();
    // The eye stands at the middle of the crowd's x range, on its z = 0 edge, and looks along z
    // into the crowd. BM_PlainDistanceSort uses the same eye.
    h.eye[0] = 2000;
    h.eye[1] = 300;
    h.eye[2] = 0;
    h.target[0] = 2000;
    h.target[2] = 2000;
    h.length = 600;
    h.markers = 1;
    m_ok = m_player->Start();
  }
  ~CCutsceneCrowd() {
    // The player goes while its services and the world still exist. The host pointer is cleared
    // only after the world that was created with it is destroyed.
    m_player.reset();
    g_CutsceneServices = m_savedServices;
    DestroyBattleWorld();
    g_BattleWorldServices.setPieces = nullptr;
  }

  bool Ok() const { return m_ok; }
  u32 Count() const { return m_count; }
  CCutscenePlayer& Player() { return *m_player; }

 private:
  CNoHost m_host;
  orgl::test::CTestHeap m_heap{u64{32} << 20};
  CGameDataTestEnvironment m_env;
  CNoEventStageBuilder m_noStages;
  CAllMarkers m_markers;
  S_CUTSCENE_SERVICES m_savedServices{};
  std::array<CCharaModelSet, kCharacters> m_sets;
  std::unique_ptr<CCutscenePlayer> m_player;
  CCharacter* m_first = nullptr;
  u32 m_count = 0;
  bool m_ok = false;
};

void BM_CutsceneMarkersAndVisibility(benchmark::State& state) {
  // Allocated on the heap because the object holds 345 model sets inline, which would weigh on the
  // stack.
  auto crowd = std::make_unique<CCutsceneCrowd>();
  if (!crowd->Ok()) {
    state.SkipWithError("the cutscene could not start");
    return;
  }
  for (auto _ : state) {
    crowd->Player().CollectMarkers();
    crowd->Player().UpdateCharaVisibility();
    benchmark::DoNotOptimize(crowd->Player().GetMarkerList()->count);
  }
  state.counters["characters"] = crowd->Count();
  // Read from the last iteration's list. Comparing it with the characters counter shows whether
  // any character was left out.
  state.counters["markers"] = crowd->Player().GetMarkerList()->count;
}
BENCHMARK(BM_CutsceneMarkersAndVisibility);

// The floor: distances of 345 points to the eye, sorted.
void BM_PlainDistanceSort(benchmark::State& state) {
  const std::vector<orgl::S_FLOAT_VECTOR4> points = CrowdPositions();
  const orgl::S_FLOAT_VECTOR4 eye{2000.0f, 300.0f, 0.0f, 1.0f};
  std::vector<std::pair<f32, u32>> keys(points.size());
  for (auto _ : state) {
    // The keys are rebuilt in point order every iteration; otherwise later sorts would run on
    // sorted input. A point at (2000, 0, 400) gives dy = -300 and dz = 400, so its key is 500.
    // Equal distances are ordered by index.
    for (u32 i = 0; i < points.size(); ++i) {
      const f32 dx = points[i].x - eye.x, dy = points[i].y - eye.y, dz = points[i].z - eye.z;
      keys[i] = {std::sqrt(dx * dx + dy * dy + dz * dz), i};
    }
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_PlainDistanceSort);

}  // namespace
