// The movement step with its neighbour queries (separation and the aim,
// mount, front and partner searches) for 300 characters on the character
// grid, beside the same pushes and searches as a brute-force scan of every
// pair. The crowd stands in a 1,600-unit square, as an engagement does.
// Reported: time per frame of 300 characters and, on the grid run, how many
// times faster it is than the pairwise scan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "game/battle/attack_volume_pass.h"
#include "game/battle/character.h"
#include "game/battle/character_movement.h"
#include "game/battle/character_neighbours.h"
#include "game/data/fake_file_source.h"

namespace {

constexpr u32 kCharacters = 300;

class CCrowd {
 public:
  CCrowd() {
    m_ok = m_index.Init(&m_heap);
    u32 seed = 2024;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) & 0xFFFF;
    };
    for (u32 i = 0; i < kCharacters; ++i) {
      auto c = std::make_unique<CCharacter>();
      c->m_stateA |= kCharaStateAVisible | kCharaStateAActive;
      c->m_groundPosition = {static_cast<f32>(next() % 1600) - 800.0f, 0.0f, static_cast<f32>(next() % 1600) - 800.0f,
                             1.0f};
      c->m_position = c->m_groundPosition;
      c->m_movement.safePosition = c->m_position;
      c->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
      c->m_height = 100.0f;
      c->m_bodyRadius = 20.0f;
      c->m_stats.forceIndex = static_cast<u8>(next() % 2);
      c->m_stats.rankClass = static_cast<i8>(i < 30 ? 1 : 3);
      c->m_stats.gauge1.value = 1000.0f;
      c->m_stateC |= kCharaStateCNearGroundTest;
      if (i < 2) {
        c->m_kindFlags |= kCharaKindPlayer;
        c->m_playerSlot = static_cast<i16>(i);
      }
      if (i % 25 == 3) c->m_kindFlags |= kCharaKindSpecial;
      c->m_movement.rootMotion = &m_root;
      c->m_frameRandom = next();
      m_characters.push_back(std::move(c));
    }
    Reindex();
  }

  bool Ok() const { return m_ok; }

  void Reindex() {
    const orgl::S_FLOAT_VECTOR4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    m_index.ResetHalf(0, &centre, nullptr);
    for (auto& c : m_characters) {
      UpdateBodyCenter(*c);
      SSpatialCharacterView view = MakeSpatialCharacterView(*c);
      AddNeighbourFacts(*c, &view);
      m_index.InsertCharacter(0, view, false);
    }
  }

  // Every character's movement step through the grid.
  void StepOnGrid(u32 frame) {
    MovementInputs in;
    in.stepSeconds = 1.0f / 60.0f;
    in.channelBlending = true;
    in.grid = m_index.GetHalf(0).quadTree;
    in.frameCounter = frame;
    for (auto& c : m_characters) UpdateMovement(*c, in);
  }

  // The same callbacks over every entry for every character.
  void StepPairwise() {
    CCharacterQuadTree& grid = *m_index.GetHalf(0).quadTree;
    for (auto& c : m_characters) {
      NeighbourQuery q = MakeNeighbourQuery(*c, 0, 0);
      for (u32 node = 0; node < grid.GetNodeCount(); ++node) {
        for (SpatialEntry* e = grid.GetNodeHead(node); e; e = e->cellNext) {
          (void)SeparateFromNeighbour(*e, q);
          (void)FindAimTarget(*e, q);
          (void)FindMountCandidate(*e, q);
          (void)FindFrontTarget(*e, q);
          (void)FindSpecialPartner(*e, q);
        }
      }
    }
  }

 private:
  CTestHeap m_heap;
  CCharacterSpatialIndex m_index;
  std::vector<std::unique_ptr<CCharacter>> m_characters;
  orgl::S_FLOAT_VECTOR4 m_root{0.0f, 0.0f, 0.0f, 0.0f};
  bool m_ok = false;
};

f64 g_pairwiseSeconds = 0.0;

void BM_MovementPairwiseScan(benchmark::State& state) {
  CCrowd crowd;
  if (!crowd.Ok()) {
    state.SkipWithError("no grid");
    return;
  }
  f64 total = 0.0;
  u64 runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    crowd.StepPairwise();
    total += std::chrono::duration<f64>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    benchmark::ClobberMemory();
  }
  g_pairwiseSeconds = runs ? total / static_cast<f64>(runs) : 0.0;
  state.counters["characters"] = kCharacters;
}
BENCHMARK(BM_MovementPairwiseScan)->Unit(benchmark::kMicrosecond);

void BM_MovementStepOnGrid(benchmark::State& state) {
  CCrowd crowd;
  if (!crowd.Ok()) {
    state.SkipWithError("no grid");
    return;
  }
  f64 total = 0.0;
  u64 runs = 0;
  u32 frame = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    crowd.StepOnGrid(frame++);
    total += std::chrono::duration<f64>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
    state.PauseTiming();
    crowd.Reindex();  // the world's ordered update, not part of the step
    state.ResumeTiming();
  }
  const f64 grid = runs ? total / static_cast<f64>(runs) : 0.0;
  state.counters["characters"] = kCharacters;
  if (grid > 0.0 && g_pairwiseSeconds > 0.0) state.counters["times_faster_than_pairwise"] = g_pairwiseSeconds / grid;
}
BENCHMARK(BM_MovementStepOnGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
