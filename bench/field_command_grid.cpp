// The field command page's grid overlay: IsCellTargetable for every cell of
// a 20 x 20 allowed area whose cells are all forts (each asks the officer
// table for an eligible officer) with 144 officers, as a frame's draw does,
// against a reference that buckets the officers by cell once and then looks
// each cell up. Budget: 0.2 ms a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/menu/field/field_command_page.h"
#include "game/menu/field/map_panel.h"
#include "game/menu/menu_fakes.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"

namespace {

constexpr i32 kCells = 20;

struct GridBench {
  CFakeMenuBattle battle;
  CFakeMenuBattleMap map;
  CFieldCommandPage page;
  CForceOrderPart box;
  CMenuMapPanel panel;

  GridBench() {
    static GridBench* self = nullptr;
    self = this;
    g_MenuServices = {};
    test::UseMenuFakes().battle.battle = [] { return static_cast<IMenuBattle*>(&self->battle); };
    test::UseMenuFakes().battle.battleMap = [] { return static_cast<IMenuBattleMap*>(&self->map); };
    map.iconFlags = ~0u;
    for (i32 x = 0; x < kCells; ++x)
      for (i32 z = 0; z < kCells; ++z) battle.routeCells[{x, z}] = SMenuRouteCell{x + 1, z + 1, 1, 1};
    // Officers spread over the grid; every third one is out of the fight.
    for (u32 n = 0; n < kMenuOfficerCount; ++n) {
      const f32 x = 100.0f * (314.0f + 50.0f * static_cast<f32>(n * 7 % kCells) + 20.0f);
      const f32 z = 100.0f * (272.0f + 50.0f * static_cast<f32>(n * 11 % kCells) + 20.0f);
      SMenuOfficer& o = battle.PutOfficer(n, static_cast<i32>(n % 2), x, z);
      o.flagBytes[0] = n % 3 ? 1 : 0;
      o.leaderTroopOnField = 1;
      o.stagePointLevel = 3;
    }
    page.orderBox = &box;
    page.mapPanel = &panel;
    page.grid[0] = 314, page.grid[1] = 272;
    page.grid[2] = 314 + 50.0f * kCells, page.grid[3] = 272 + 50.0f * kCells;
    page.area[0] = page.area[1] = 1;
    page.area[2] = page.area[3] = kCells;
  }
  ~GridBench() { g_MenuServices = {}; }
};

void BM_FieldCommandGridOverlay(benchmark::State& state) {
  GridBench b;
  for (auto _ : state) {
    u32 targetable = 0;
    for (i32 c = 1; c <= kCells; ++c)
      for (i32 r = 1; r <= kCells; ++r) targetable += b.page.IsCellTargetable(c, r) ? 1 : 0;
    benchmark::DoNotOptimize(targetable);
  }
}
BENCHMARK(BM_FieldCommandGridOverlay)->Unit(benchmark::kMicrosecond);

// Reference: each officer's cell once (the same eligibility test, side
// "either"), then one look-up a cell.
void BM_FieldCommandGridBucketed(benchmark::State& state) {
  GridBench b;
  for (auto _ : state) {
    std::vector<u8> occupied(kCells * kCells, 0);
    for (u32 n = 0; n < kMenuOfficerCount; ++n) {
      SMenuOfficer o{};
      if (!b.battle.GetOfficer(n, &o)) continue;
      f32 at[2] = {};
      if (!b.panel.WorldToScreen(at, o.positions[0])) continue;
      const i32 c = b.page.ColumnAt(at[0] - 25.0f), r = b.page.RowAt(at[1] - 25.0f);
      if (c < 1 || r < 1 || c > kCells || r > kCells) continue;
      if (b.page.IsEligibleOfficer(n, c, r, CFieldCommandPage::kSideQueryAny)) occupied[(c - 1) * kCells + r - 1] = 1;
    }
    u32 targetable = 0;
    for (i32 c = 1; c <= kCells; ++c)
      for (i32 r = 1; r <= kCells; ++r) {
        SMenuRouteCell cell{};
        if (b.battle.GetRouteCell(c - 1, r - 1, &cell) && cell.walkable && (!cell.fort || occupied[(c - 1) * kCells + r - 1]))
          ++targetable;
      }
    benchmark::DoNotOptimize(targetable);
  }
}
BENCHMARK(BM_FieldCommandGridBucketed)->Unit(benchmark::kMicrosecond);

}  // namespace
