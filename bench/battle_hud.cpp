// The whole battle HUD of a split-view battle: one UpdateHud and one DrawHud
// of the composite (strip with a message, both player panels, the unit
// labels of both players' views over 216 active officer commands, the
// clock gauge, the balance and target gauges, the timer) recorded and
// flushed through the 2-D layers, against the 1/60 s frame (counter
// frameUs); the same frame with no units; and the frame of two players
// whose partner panel shows the other force's leader (portrait, life, stock
// and lamps) under a level badge kept rising.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "bench/hud_bench.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_player_panel.h"
#include "game/hud/hud_role_fakes.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace {

constexpr u32 kWidth = 1920, kHeight = 1080;
constexpr u32 kCommands = 216;

// Officers on a grid in front of both cameras, 500-1,900 units away.
class CBenchUnits : public test::HudUnitsDefaults {
 public:
  CBenchUnits() {
    for (u32 i = 0; i < kCommands; ++i) {
      SHudLabelUnit& u = table[i];
      u.active = u.drawn = true;
      u.flags = 8;
      const f32 d = 500.0f + static_cast<f32>(i % 15) * 100.0f;
      u.distanceSq[0] = u.distanceSq[1] = d * d;
      u.leaderKind = 1 + i % 2;
      u.rank = i % 4;
      u.officerFlags = i % 3 == 0 ? 8u : 0u;
      u.markerMask = i % 7;
      u.life = static_cast<i32>(100 + i * 4);
      u.maxLife = 1000;
      u.strength = 80.0f;
      u.anchor[0] = (static_cast<f32>(i % 18) - 9.0f) * 100.0f;
      u.anchor[1] = (static_cast<f32>(i / 18) - 6.0f) * 60.0f;
      u.anchor[2] = d;
      u.position[2] = d;
      names[i] = "Officer " + std::to_string(i);
    }
  }
  bool IsGaugeTarget(const CAiCommand*) override { return true; }
  bool IsRemoved(const CAiCommand*) override { return false; }
  bool ReadLife(const CAiCommand*, SHudUnitLife* out) override {
    *out = SHudUnitLife{1000, 600, 700, 0};
    return true;
  }
  u64 GetSerial(const CAiCommand*) override { return 1; }
  const char* GetDisplayName(const CAiCommand* c) override { return names[Index(c)].c_str(); }
  bool GetOfficerTroop(u32, const SUiSpriteRecord**, u32*, f32*, f32*) override { return false; }
  u32 GetCommandCount() override { return count; }
  const CAiCommand* GetCommand(u32 i) override { return reinterpret_cast<const CAiCommand*>(&table[i]); }
  bool IsActive(const CAiCommand*) override { return true; }
  bool ReadLabelUnit(const CAiCommand* c, SHudLabelUnit* out) override {
    *out = table[Index(c)];
    return true;
  }
  f32 GetActivityRadiusSq() override { return 4000.0f * 4000.0f; }
  void GetDistanceSteps(i32* a, i32* b) override { *a = *b = 10; }

  u32 Index(const CAiCommand* c) const { return static_cast<u32>(reinterpret_cast<const SHudLabelUnit*>(c) - table); }
  SHudLabelUnit table[kCommands];
  std::string names[kCommands];
  u32 count = kCommands;
};

// The partner force's leader troop, on the field; null: no partner panel.
CTroop* g_partnerLeader = nullptr;

// Each player's force with its gauges filled.
bool Readout(u32, SHudPlayerReadout* out) {
  *out = SHudPlayerReadout{};
  out->leaderTroop = g_partnerLeader;
  out->lampLimit = 3;
  out->commandActive = true;
  out->koTally = 321;
  out->comboCount = 57;
  out->comboDisplay = 1.0f;
  out->life = out->secondaryLife = 700;
  out->maxLife = 1000;
  out->stockMax = 3000;
  out->stockValue = 1700;
  out->specialValue = 450;
  out->chargeCount = 2;
  out->chargeEnabled = true;
  out->chargeValue = 20.0f;
  out->chargeFill = 120.0f;
  return true;
}

// Both views: clip = world / 1000 (w 1), the eye behind on -z.
bool Camera(u32, f32 viewProjection[16], f32 eye[3]) {
  for (u32 i = 0; i < 16; ++i) viewProjection[i] = 0.0f;
  viewProjection[0] = viewProjection[5] = 0.001f;
  viewProjection[10] = 0.0004f;
  viewProjection[15] = 1.0f;
  eye[0] = eye[1] = 0.0f;
  eye[2] = -1000.0f;
  return true;
}

struct HudBench : talv::bench::HeadlessDevice {
  HudBench() : HeadlessDevice(128u << 20, kWidth, kHeight, talv::bench::AutoSubmitSettings(1u << 20)) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    g_UiServices.mainHeap = system->GetAllocator();
    sheet = talv::fixtures::WriteSheetFile(4, true);
    source.Set(kHudSheetId, sheet);
    source.Set(kHudCommonSheetId, sheet);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    SetGameDataFileSource(&source, &fileHeap);
    g_HudServices.units = &units;
    test::UseHudFakes().rules.playerReadout = &Readout;
    test::UseHudFakes().rules.playerCamera = &Camera;
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.playerCount = 2;
    g_BattleGlobals.flags = eBF_SPLIT_VIEW;
    g_BattleGlobals.clockStart = 9.0f * 3600.0f;
    g_BattleGlobals.clock = 10.0f * 3600.0f;
    ok = Draw2DInit() && g_TextPrinter.Init() && bench_hud::LoadSheetGroup(1, kHudCommonSheetId, 231) &&
         bench_hud::LoadSheetGroup(2, kHudSheetId, 167) && hud.Init(system->GetAllocator()) && hud.StartBattle();
    if (!ok) return;
    hud.clockGauge->state = CMenuObject::kOpen;
    hud.ShowMessage("The east gate has fallen", 0, -1);
    hud.targetGauge->SetTarget(units.GetCommand(0));
  }
  ~HudBench() {
    hud.Term(system->GetAllocator());
    bench_hud::TearDownHudDrawing();
  }

  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> sheet;
  CBenchUnits units;
  CBattleHud hud;
  bool ok = false;
};

HudBench& Get() {
  static HudBench b;
  return b;
}

void HudFrame(benchmark::State& state, bool withUnits, bool partner = false) {
  HudBench& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring, font, sheets or HUD");
  b.units.count = withUnits ? kCommands : 0;
  CTroop leader;
  leader.flags = eTF_IN_USE;
  leader.leaderMaxLife = 100;
  leader.leaderLife = 60;
  leader.gaugeB = 450.0f;
  g_partnerLeader = partner ? &leader : nullptr;
  for (auto _ : state) {
    b.Timed2DFrame(
        state,
        [&] {
          b.hud.UpdateHud(1.0f);
          b.hud.DrawHud();
          Draw2DFlushLayers(b.device);
        },
        [&] {
          g_TextPrinter.BeginFrame();
          if (partner && b.hud.playerPanels[0]->partnerLevelBadge <= 0.0f)
            b.hud.playerPanels[0]->ShowEvent(CHudPlayerPanel::kEventPartnerLevel);
        });
  }
  g_partnerLeader = nullptr;
  state.counters["frameUs"] = 1e6 / 60.0;
  state.counters["labelled"] = static_cast<double>(b.hud.unitLabels->candidateCount);
}

void TwoViews216Commands(benchmark::State& state) { HudFrame(state, true); }
void TwoViewsNoUnits(benchmark::State& state) { HudFrame(state, false); }
BENCHMARK(TwoViews216Commands)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoViewsNoUnits)->Unit(benchmark::kMicrosecond);
void TwoPlayersWithThePartnerPanel(benchmark::State& state) { HudFrame(state, true, true); }
BENCHMARK(TwoPlayersWithThePartnerPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
