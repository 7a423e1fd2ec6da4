// Troop table: a frame of the dormant troops' stage-map upkeep (cell
// counters as they move, stored position, narrow-cell flag, ground owner
// with its timer) for 512 troops on a 32 x 32 route grid, beside a plain
// pass over the same records that only moves them and recomputes their
// cells (the ratio of the two is the upkeep's cost per troop).
#include "game/battle/rules/troop_table.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/memory.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_cells.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/route_data.h"
#include "tools/fixtures/stage_battle_data.h"

namespace {

// Measures the per-frame upkeep of troops on the stage map against a bare loop over the same
// table. BenchBattle sets up one heap, a stage map with its route grid, and the officer and troop
// tables, then has each officer's troops created; both benchmarks share it through Battle. Each
// frame shifts every troop in use along x, after which one benchmark runs the game's upkeep calls
// and the other writes the stored x and the cell indices directly.
constexpr u32 kOfficers = 32;
constexpr u32 kTroopsPerOfficer = 16;  // 512 troops
constexpr f32 kStep = 1.0f / 60.0f;

class BenchClock final : public IRouteSliceClock {
 public:
  void Start(u64) override {}
  // Never expires, so sliced route work isn't cut short by real time.
  bool Expired() override { return false; }
  void Reset() override {}
};

// Battle data with eight side-1 points of eight cells each: ground owners.
class BenchMapServices final : public IStageMapServices {
 public:
  BenchMapServices() {
    talv::fixtures::BattleData data;
    for (u32 k = 0; k < 8; ++k) {
      talv::fixtures::BattlePointRecord p;
      p.type = 1 + k % 2;
      p.cellX = 4 * k;
      p.cellY = 4 * k;
      // Each point covers a block four cells wide and two high from its own cell: for k = 2, i = 6
      // gives (10, 9). The last block (k = 7) ends at x = 31, still inside the 32-cell grid.
      for (u8 i = 0; i < 8; ++i) p.cells.emplace_back(static_cast<u8>(4 * k + i % 4), static_cast<u8>(4 * k + i / 4));
      data.points.push_back(p);
    }
    battle = talv::fixtures::WriteBattleData(data);
  }
  const u8* GetBattleData(u64* size) override {
    *size = battle.size();
    // Points into the member vector, so it holds as long as this object lives and battle isn't
    // changed.
    return battle.data();
  }
  u32 GetStageNumber() override { return 0; }
  const u8* GetOfficer(u32) override { return nullptr; }
  u32 GetSideStrengthClass(u32) override { return 2; }
  void RefreshSideTroops(u32) override {}
  bool IsNightClockTime() override { return false; }
  CStageObject* FindBucketObject(u32, u32, u32) override { return nullptr; }
  u32 GetBattleFlags() override { return 0; }
  void SetEnvironmentFlag(u32) override {}
  u32 GetCurrentPlayerIndex() override { return 0; }
  void AttachEffectToAnchor(EffectHandle, const orgl::S_FLOAT_MATRIX44*, u32) override {}

 private:
  std::vector<u8> battle;
};

struct BenchBattle {
  // Backing store of the heap; declared before it, so it is destroyed after it.
  std::vector<u8> memory = std::vector<u8>(64u << 20);
  orgl::CMemoryAllocator heap;
  BenchClock clock;
  BenchMapServices services;
  std::vector<u8> route;
  COfficerTable* officers = nullptr;
  CTroopTable* troops = nullptr;

  BenchBattle() {
    if (!heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) std::abort();
    talv::fixtures::BattleStage stage;
    stage.width = stage.height = 32;
    // One narrow cell per column. As 7 and 32 share no factor, each also lands in a row of its
    // own: column 5 goes to row 35 % 32 = 3.
    for (u8 i = 0; i < 32; ++i) stage.narrowCells.emplace_back(i, static_cast<u8>((i * 7) % 32));
    route = talv::fixtures::WriteRouteData(talv::fixtures::BuildBattleStageRoute(stage));
    CStageMap* map = CreateSlotStageMap(&heap);
    if (!map) std::abort();
    // Services go in before the grid, points and gates are set up, and the grid must exist before
    // its clock can be replaced.
    map->SetServices(&services);
    map->CreateRouteGrid(route.data(), route.size(), 0);
    map->GetRouteGrid()->SetSliceClock(&clock);
    map->SetUpPoints();
    map->SetUpGates();
    officers = CreateOfficerTable(&heap);
    troops = CreateTroopTable(&heap);
    if (!officers || !troops) std::abort();
    ResetOfficerTable(officers);
    ResetTroopTable(troops);
    for (u32 i = 0; i < kOfficers; ++i) {
      COfficer* o = officers->Get(i);
      o->state = eOS_IN_USE | eOS_PLACED;
      o->person = 500;
      o->side = 1;
      o->rank = i % 5;
      o->troopCount = kTroopsPerOfficer - 1;
      o->troopKind = 6;
      o->direction = i % 8;
      o->homeX = 4000.0f + 4900.0f * static_cast<f32>(i);
      // Multiplying by 5 modulo 32 scatters the officers over distinct z values: officer 7 gets
      // step 3, so z = 6000 + 3 * 4700 = 20100.
      o->homeZ = 6000.0f + 4700.0f * static_cast<f32>((i * 5) % 32);
      officers->SetCount(i + 1);
      // Gets only the table and the officer, so the officer's fields are filled in first.
      if (!CreateOfficerTroops(troops, o)) std::abort();
    }
  }
  ~BenchBattle() {
    // Tables and map go in reverse order of creation, while the heap they were made from is still
    // alive.
    DestroyTroopTable(troops);
    DestroyOfficerTable(officers);
    DestroySlotStageMap(&heap);
  }
};

BenchBattle& Battle() {
  static BenchBattle battle;
  return battle;
}

// The march of frame n: each troop drifts along x and back every 256 frames.
f32 Drift(u32 frame) { return (frame & 128) ? -40.0f : 40.0f; }

void BM_DormantTroopFrame(benchmark::State& state) {
  BenchBattle& b = Battle();
  // Fetched after Battle(), whose first call builds the map and its grid.
  CRouteGrid* grid = GetBattleRouteGrid();
  u32 frame = 0;
  for (auto _ : state) {
    // Frames 0 to 127 add 40 each, 5120 units in all, and frames 128 to 255 take the same away.
    const f32 dx = Drift(frame++);
    for (u32 i = 0; i < kTroopCount; ++i) {
      CTroop* t = b.troops->Get(i);
      if (!t->IsInUse()) continue;
      // Moved before the upkeep calls, so they see a troop that has just changed position.
      t->liveX += dx;
      UpdateTroopCell(grid, t);
      CommitTroopPosition(t);
      UpdateTroopNarrowFlag(t);
      TickTroopGroundTimer(t, kStep);
      UpdateTroopGround(t);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTroopCount);
}
BENCHMARK(BM_DormantTroopFrame)->Unit(benchmark::kMicrosecond);

// The same records moved and their cells recomputed, nothing else.
void BM_PlainTroopPass(benchmark::State& state) {
  BenchBattle& b = Battle();
  u32 frame = 0;
  for (auto _ : state) {
    const f32 dx = Drift(frame++);
    for (u32 i = 0; i < kTroopCount; ++i) {
      CTroop* t = b.troops->Get(i);
      if (!t->IsInUse()) continue;
      t->liveX += dx;
      t->storedX = t->liveX;
      // Only index 0, the x cell, is recomputed, because the drift leaves z alone.
      t->routeCell[0] = static_cast<u32>(RouteCellOf(t->liveX));
      t->fineCell[0] = static_cast<u32>(FineCellOf(t->liveX));
    }
    // Makes the compiler treat the table's memory as read here, so the plain stores above can't be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTroopCount);
}
BENCHMARK(BM_PlainTroopPass)->Unit(benchmark::kMicrosecond);

}  // namespace
