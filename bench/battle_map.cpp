// The battle map's draw: one two-view frame in game mode 3 with fog of war
// (the 2,500 fine tiles of each view, tested against the fog bits and the
// area map cell by cell, plus the revealed-cell stencil) against the same
// frame in game mode 0 (the 100 coarse tiles of each view), each recorded
// and flushed through the 2-D layer; and the game mode 3 frame of one view
// whose fog is a goal row's exploration grid of the progress data (as the
// battle's data answers it), with its update (the reveal around the force)
// and with fog off.
#include <benchmark/benchmark.h>

#include "bench/headless_device.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/data/progress_data.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_services.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/testing.h"

namespace {

constexpr u32 kWidth = 1920, kHeight = 1080;

// Every fine cell in area 0 of one open map, every other row fogged.
class CBenchMapData : public test::HudMapDataDefaults {
 public:
  bool HasRouteGrid() override { return true; }
  void GetRouteGridSize(u32* w, u32* h) override { *w = *h = 12; }
  bool GetRouteCell(i32 x, i32 y, SHudRouteCell* out) override {
    if (x < 0 || y < 0 || x >= 12 || y >= 12) return false;
    *out = SHudRouteCell{1, 0, static_cast<u8>(x), static_cast<u8>(y)};
    return true;
  }
  bool HasAreaMap() override { return true; }
  i32 FindAreaAt(f32, f32) override { return 0; }
  i32 FindAreaAtMapPos(f32, f32) override { return 0; }
  bool IsFogBitSet(u32, u32 y) override { return (y & 1) != 0; }
  bool GetMapRecord(u32, SHudMapRecord* out) override {
    *out = SHudMapRecord{};
    return true;
  }
  u16 GetScenarioMapId(u32) override { return 3; }
  u32 GetForceCount() override { return 0; }
};

// The fog of the progress data's goal row 0, half of it explored, and one
// force standing in the middle of the map.
class CGoalRowFog final : public CBenchMapData {
 public:
  CGoalRowFog() {
    for (u32 z = 0; z < kGridSize; ++z)
      for (u32 x = 0; x < kGridSize; ++x) g_ProgressData.SetCellUnexplored(0, x, z, (x + z) % 2 == 0);
  }
  bool IsFogBitSet(u32 x, u32 y) override {
    return x < kGridSize && y < kGridSize && !g_ProgressData.IsCellExplored(0, x, y);
  }
  void ClearFogBit(u32 x, u32 y) override {
    if (x < kGridSize && y < kGridSize) g_ProgressData.SetCellUnexplored(0, x, y, false);
  }
  // The force walks along row 25, so each frame's reveal clears cells.
  u32 GetForceCount() override { return 1; }
  const CForce* GetForce(u32 i) override { return i == 0 ? &force : nullptr; }
  bool GetForcePosition(u32 i, f32* x, f32* z) override {
    if (i != 0) return false;
    step = (step + 1) % kGridSize;
    *x = 5500.0f + 1000.0f * static_cast<f32>(step);
    *z = 30500.0f;
    return true;
  }
  CForce force = [] {
    CForce f;
    f.flags = kForceFlagActive;
    return f;
  }();
  u32 step = 0;
};

struct BattleMap : talv::bench::HeadlessDevice {
  BattleMap() : HeadlessDevice(96u << 20, kWidth, kHeight, talv::bench::AutoSubmitSettings(1u << 20)) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    g_UiServices.mainHeap = system->GetAllocator();
    ok = Draw2DInit();
    g_HudServices.mapData = &data;
    g_BattleGlobals.viewCount = 2;
    g_BattleGlobals.viewPlayers[1] = 1;
    g_BattleGlobals.flags = eBF_SPLIT_VIEW;
    for (u32 mode : {0u, 3u}) {
      g_BattleGlobals.gameMode = mode;
      maps[mode == 3] = new CBattleSubHud();
      ok = ok && maps[mode == 3]->Init(system->GetAllocator());
      maps[mode == 3]->Layout();
    }
  }
  ~BattleMap() {
    for (CBattleSubHud* map : maps) {
      map->Term(system->GetAllocator());
      delete map;
    }
    g_HudServices = SHudServices{};
    Draw2DTerm();
    g_UiServices = S_UI_SERVICES{};
  }
  CBenchMapData data;
  CBattleSubHud* maps[2] = {};
  bool ok = false;
};

BattleMap& Get() {
  static BattleMap b;
  return b;
}

void DrawMap(benchmark::State& state, u32 gameMode) {
  BattleMap& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring or tiles");
  g_BattleGlobals.gameMode = gameMode;
  CBattleSubHud* map = b.maps[gameMode == 3];
  for (auto _ : state) {
    b.Timed2DFrame(state, [&] {
      map->Draw(1);
      Draw2DFlushLayers(b.device);
    });
  }
}

// One view of game mode 3 over the goal row's grid: the update and the draw
// of a frame, with the fog on or off.
void OneViewGoalRowFrame(benchmark::State& state, bool fog) {
  BattleMap& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring or tiles");
  static CGoalRowFog data;
  IHudMapData* const saved = g_HudServices.mapData;
  g_HudServices.mapData = &data;
  g_BattleGlobals.gameMode = 3;
  g_BattleGlobals.viewCount = 1;
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.forceOfPlayer[0] = 0;
  CBattleSubHud* map = b.maps[1];
  map->Layout();
  map->fogEnabled = fog ? 1 : 0;
  for (auto _ : state) {
    b.Timed2DFrame(state, [&] {
      map->Update(1.0f / 60.0f);
      map->Draw(1);
      Draw2DFlushLayers(b.device);
    });
  }
  g_HudServices.mapData = saved;
  g_BattleGlobals.viewCount = 2;
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  map->fogEnabled = 1;
  map->Layout();
}

void OneViewGoalRowFog(benchmark::State& state) { OneViewGoalRowFrame(state, true); }
void OneViewGoalRowFogOff(benchmark::State& state) { OneViewGoalRowFrame(state, false); }
BENCHMARK(OneViewGoalRowFog)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneViewGoalRowFogOff)->Unit(benchmark::kMicrosecond);

void TwoViewsFoggedAreaTiles(benchmark::State& state) { DrawMap(state, 3); }
void TwoViewsPlainTiles(benchmark::State& state) { DrawMap(state, 0); }
BENCHMARK(TwoViewsFoggedAreaTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoViewsPlainTiles)->Unit(benchmark::kMicrosecond);

}  // namespace
