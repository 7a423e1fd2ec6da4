// The overhead unit labels of a split-view battle: both players' draws
// (DrawForPlayer for player 0 and 1) with all 216 AI commands active and
// within range, each a named officer with its life bar, name and markers,
// and 128 live pop-ups over them, recorded and flushed through the 2-D
// layer; against the same two draws with no units.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "bench/hud_bench.h"
#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_unit_labels.h"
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
  // Fills 18 columns by 12 rows. Everything derives from i, so each run draws the same scene.
  CBenchUnits() {
    for (u32 i = 0; i < kCommands; ++i) {
      SHudLabelUnit& u = table[i];
      u.active = u.drawn = true;
      u.flags = 8;  // an officer
      // Distances cycle through 500, 600 and so on to 1,900 every 15 units, which mixes near and
      // far labels and gives a depth sort many equal keys.
      const f32 d = 500.0f + static_cast<f32>(i % 15) * 100.0f;
      u.distanceSq[0] = u.distanceSq[1] = d * d;
      u.leaderKind = 1 + i % 2;
      u.rank = i % 4;
      // The two bits overlap at multiples of 15: unit 3 gets 8, unit 5 gets 0x400, unit 15 gets
      // 0x408.
      u.officerFlags = (i % 3 == 0 ? 8u : 0u) | (i % 5 == 0 ? 0x400u : 0u);
      u.markerMask = i % 7;
      // Runs from 100 to 960 for the last unit, so each life bar is partly filled, neither empty
      // nor full.
      u.life = static_cast<i32>(100 + i * 4);
      u.maxLife = 1000;
      u.strength = 80.0f;
      // x spans -900 to 800 and y spans -360 to 300. The row is an integer division: unit 20 is in
      // column 2, row 1, at x -700, y -300.
      u.anchor[0] = (static_cast<f32>(i % 18) - 9.0f) * 100.0f;
      u.anchor[1] = (static_cast<f32>(i / 18) - 6.0f) * 60.0f;
      u.anchor[2] = d;
      u.position[2] = d;
      names[i] = "Officer " + std::to_string(i);
    }
  }
  bool IsGaugeTarget(const CAiCommand*) override { return false; }
  bool IsRemoved(const CAiCommand*) override { return false; }
  bool ReadLife(const CAiCommand*, SHudUnitLife*) override { return false; }
  u64 GetSerial(const CAiCommand*) override { return 0; }
  const char* GetDisplayName(const CAiCommand* c) override { return names[Index(c)].c_str(); }
  bool GetOfficerTroop(u32, const SUiSpriteRecord**, u32*, f32*, f32*) override { return false; }
  u32 GetCommandCount() override { return count; }
  // The handle is really the address of a table row, cast to the command type. It must only be
  // passed back to this class, never read as a CAiCommand.
  const CAiCommand* GetCommand(u32 i) override { return reinterpret_cast<const CAiCommand*>(&table[i]); }
  bool IsActive(const CAiCommand*) override { return true; }
  bool ReadLabelUnit(const CAiCommand* c, SHudLabelUnit* out) override {
    *out = table[Index(c)];
    return true;
  }
  // Well beyond the farthest unit's 1,900, so no unit falls outside this radius. The value is
  // squared like distanceSq.
  f32 GetActivityRadiusSq() override { return 4000.0f * 4000.0f; }
  void GetDistanceSteps(i32* a, i32* b) override { *a = *b = 10; }

  // Undoes the cast of GetCommand; the pointer subtraction yields the row number, so it holds only
  // for handles that came from there.
  u32 Index(const CAiCommand* c) const {
    return static_cast<u32>(reinterpret_cast<const SHudLabelUnit*>(c) - table);
  }
  SHudLabelUnit table[kCommands];
  std::string names[kCommands];
  u32 count = kCommands;
};

struct LabelBench : talv::bench::HeadlessDevice {
  // The automatic submit is set at 1,048,576 draws, to keep it from splitting a frame.
  LabelBench() : HeadlessDevice(96u << 20, kWidth, kHeight, talv::bench::AutoSubmitSettings(1u << 20)) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    g_UiServices.mainHeap = system->GetAllocator();
    sheet = talv::fixtures::WriteSheetFile(4, true);
    source.Set(kHudSheetId, sheet);
    source.Set(kHudCommonSheetId, sheet);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    // The files are registered and the source installed before the loads below, which read through
    // it.
    SetGameDataFileSource(&source, &fileHeap);
    // The chain stops at the first failure, leaving the later parts uninitialised; ok carries the
    // result to DrawBothPlayers, which reports it instead of drawing.
    ok = Draw2DInit() && g_TextPrinter.Init() && bench_hud::LoadSheetGroup(1, kHudCommonSheetId, 231) &&
         bench_hud::LoadSheetGroup(2, kHudSheetId, 167) && labels.Init(system->GetAllocator());
    g_HudServices.units = &units;
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.flags = eBF_SPLIT_VIEW;
    // A diagonal matrix, so the projection has no perspective and w stays 1. The first unit's
    // anchor (-900, -360, 500) maps to (-0.9, -0.36, 0.2), and the greatest depth, 1,900, to 0.76:
    // all units land inside the view.
    for (SHudCamera& v : views) {
      v = SHudCamera{};
      v.viewProjection[0] = v.viewProjection[5] = 0.001f;
      v.viewProjection[10] = 0.0004f;
      v.viewProjection[15] = 1.0f;
      v.eye[2] = -1000.0f;
    }
  }
  // The labels go back to the system's allocator while the system still exists, since the base
  // destructor releases it afterwards. The tear-down also clears the globals that point at units
  // and source before those members die.
  ~LabelBench() {
    labels.Release(system->GetAllocator());
    bench_hud::TearDownHudDrawing();
  }
  // 128 pop-ups over the first units, alternating tables.
  void FillPopups() {
    // The bench object is shared by both benchmarks and by repeated runs, so leftovers of an
    // earlier run are emptied first.
    for (CHudUnitLabels::SPopup& p : labels.popups) p = CHudUnitLabels::SPopup{};
    for (u32 i = 0; i < CHudUnitLabels::kPopupCount; ++i) {
      // With fewer pop-ups than units, each goes to a different unit. Pop-up 2 takes the first
      // table with value 106, pop-up 3 the alternate one with value 111.
      const CAiCommand* unit = units.GetCommand(i % kCommands);
      if (i & 1)
        labels.AddPopupAlt(unit, i % CHudUnitLabels::kPopupKinds1, static_cast<i32>(i * 37));
      else
        labels.AddPopup(unit, i % CHudUnitLabels::kPopupKinds0, static_cast<i32>(i * 53));
    }
  }

  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<u8> sheet;
  CBenchUnits units;
  CHudUnitLabels labels;
  SHudCamera views[2];
  bool ok = false;
};

LabelBench& Get() {
  static LabelBench b;
  return b;
}

void DrawBothPlayers(benchmark::State& state, bool withUnits) {
  LabelBench& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring, font, sheets or sort array");
  // Only the count changes; the table stays filled, so FillPopups can still fetch handles when no
  // units are reported.
  b.units.count = withUnits ? kCommands : 0;
  b.FillPopups();
  u32 live = 0;
  for (const CHudUnitLabels::SPopup& p : b.labels.popups) live += p.unit != nullptr;
  // The pop-ups just added are dropped again, so the empty case measures neither labels nor
  // pop-ups.
  if (!withUnits) {
    for (CHudUnitLabels::SPopup& p : b.labels.popups) p = CHudUnitLabels::SPopup{};
    live = 0;
  }
  // Both draws and the flush are inside the timed part, so the cost of the queued layers counts as
  // well. The text printer's frame start is run as the untimed preparation.
  for (auto _ : state) {
    b.Timed2DFrame(
        state,
        [&] {
          b.labels.DrawForPlayer(b.views[0], 0);
          b.labels.DrawForPlayer(b.views[1], 1);
          Draw2DFlushLayers(b.device);
        },
        [] { g_TextPrinter.BeginFrame(); });
  }
  state.counters["labelled"] = static_cast<double>(b.labels.candidateCount);
  state.counters["popups"] = static_cast<double>(live);
}

void Units216Popups128(benchmark::State& state) { DrawBothPlayers(state, true); }
void NoUnits(benchmark::State& state) { DrawBothPlayers(state, false); }
BENCHMARK(Units216Popups128)->Unit(benchmark::kMicrosecond);
BENCHMARK(NoUnits)->Unit(benchmark::kMicrosecond);

}  // namespace
