// The battle map's unit markers: 144 officers with 512 troops drawn as one
// batch primitive (the normal map) against the zoomed map's variant, which
// draws each marker as a sprite primitive of its own; each recorded and
// flushed through the 2-D layer.
#include <benchmark/benchmark.h>

#include <deque>

#include "bench/headless_device.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_services.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/testing.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

constexpr u32 kWidth = 1920, kHeight = 1080;
constexpr u32 kOfficers = 144, kTroops = 512;

// Officers of both sides, their troops scattered within the zoom frame
// around the player's force at (30000, 30000).
class CMarkerBenchData : public test::HudMapDataDefaults {
 public:
  // Each officer's troops form a singly linked list, from firstTroop through next, and every troop
  // points back to its officer. With 512 troops over 144 officers, the first 80 officers get four
  // troops and the other 64 get three.
  CMarkerBenchData() {
    for (u32 k = 0; k < kOfficers; ++k) {
      COfficer& o = officers.emplace_back();
      o.state = eOS_IN_USE;
      // Even indices fall on side 0 and odd ones on side 1, so each side has 72 officers.
      o.side = k & 1;
    }
    // The tail of each officer's list so far. Null means no troop yet, which decides both who is
    // flagged leader and whether firstTroop or the tail's next is linked.
    CTroop* last[kOfficers] = {};
    for (u32 n = 0; n < kTroops; ++n) {
      const u32 k = n % kOfficers;
      CTroop& t = troops.emplace_back();
      t.flags = eTF_IN_USE | eTF_PRIORITY | (last[k] ? u64{0} : u64{eTF_LEADER});
      t.officer = &officers[k];
      // The remainder is made signed before the subtraction, since an unsigned 0 - 11 would wrap.
      // Offsets run from -3300 to 3300 in x and from -2700 to 2700 in z, so troop 0 stands at
      // (26700, 27300). The pairs repeat after 23 * 19 = 437 troops.
      t.storedX = 30000.0f + static_cast<f32>(static_cast<i32>(n % 23) - 11) * 300.0f;
      t.storedZ = 30000.0f + static_cast<f32>(static_cast<i32>(n % 19) - 9) * 300.0f;
      if (last[k])
        last[k]->next = &t;
      else
        officers[k].firstTroop = &t;
      last[k] = &t;
    }
    force.flags = kForceFlagActive;
  }
  u32 GetOfficerCount() override { return kOfficers; }
  const COfficer* GetOfficer(u32 i) override { return i < kOfficers ? &officers[i] : nullptr; }
  u32 GetForceCount() override { return 1; }
  const CForce* GetForce(u32 i) override { return i == 0 ? &force : nullptr; }
  bool GetForcePosition(u32 i, f32* x, f32* z) override {
    if (i != 0) return false;
    *x = *z = 30000.0f;
    return true;
  }
  u16 GetScenarioMapId(u32) override { return 3; }

  // Troops and officers point at one another while the lists still grow. A deque's emplace_back
  // leaves the addresses of existing elements unchanged, where a growing vector would move them.
  std::deque<COfficer> officers;
  std::deque<CTroop> troops;
  CForce force;
};

struct MarkerBench : talv::bench::HeadlessDevice {
  MarkerBench() : HeadlessDevice(96u << 20, kWidth, kHeight, talv::bench::AutoSubmitSettings(1u << 20)) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    g_UiServices.mainHeap = system->GetAllocator();
    // The sheet is loaded only if the 2-D layer started; a failure leaves ok false, and
    // DrawMarkers then skips its run.
    ok = Draw2DInit() && LoadSheet();
    g_HudServices.mapData = &data;
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.viewCount = 1;
    map = new CBattleSubHud();
    ok = ok && map->Init(system->GetAllocator());
    map->Layout();
    map->Update(0.0f);
  }
  // The map goes first, while the services, sheet and allocator it was set up with still exist.
  // The sheet is unloaded before its file source is detached, and g_UiServices, which holds the
  // main heap, is cleared last.
  ~MarkerBench() {
    map->Term(system->GetAllocator());
    delete map;
    g_UiResourceGroups[1].Unload();
    SetGameDataFileSource(nullptr, nullptr);
    g_HudServices = SHudServices{};
    Draw2DTerm();
    g_UiServices = S_UI_SERVICES{};
  }
  // The map's sprite sheet in the common group.
  bool LoadSheet() {
    sheet = talv::fixtures::WriteSheetFile(4, true);
    source.Set(CBattleSubHud::kSymbolSheet, sheet);
    SetGameDataFileSource(&source, &fileHeap);
    S_UI_GROUP_FILE f;
    f.fileId = CBattleSubHud::kSymbolSheet;
    f.spriteCount = 60;
    f.compressed = 1;
    // Poll is asked once, so the group must be ready right after Load.
    return g_UiResourceGroups[1].Load(&f, 1, nullptr) && g_UiResourceGroups[1].Poll();
  }
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> sheet;
  CMarkerBenchData data;
  CBattleSubHud* map = nullptr;
  bool ok = false;
};

// Built on the first call and shared by both benchmarks, so the setup stays outside the timed
// loops.
MarkerBench& Get() {
  static MarkerBench b;
  return b;
}

void DrawMarkers(benchmark::State& state, u32 mode) {
  MarkerBench& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring, sheet or map");
  // Set on each run because the shared map keeps the mode of the benchmark before it.
  b.map->mode = mode;
  for (auto _ : state) {
    b.Timed2DFrame(state, [&] {
      if (mode == CBattleSubHud::kModeZoomed)
        b.map->DrawZoomedUnitMarkers();
      else
        b.map->DrawUnitMarkers();
      // Flushed inside the timed frame, so the figure covers submitting the primitives as well as
      // recording them.
      Draw2DFlushLayers(b.device);
    });
  }
}

void OneBatchOf512Troops(benchmark::State& state) { DrawMarkers(state, CBattleSubHud::kModeNormal); }
void ZoomedSpriteEach(benchmark::State& state) { DrawMarkers(state, CBattleSubHud::kModeZoomed); }
BENCHMARK(OneBatchOf512Troops)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoomedSpriteEach)->Unit(benchmark::kMicrosecond);

}  // namespace
