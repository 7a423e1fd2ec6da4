#pragma once
// The moves chart: a chara's button sequences as button glyphs joined by
// arrows in four rows, showing the nodes its chart level has reached. Each
// chara uses one of four charts by its chart type (chara 65 a fifth, larger
// one). Nodes that appeared since the chart was last seen carry an animated
// badge, and opening the chart for a player slot records them as seen.
// CMovesChartPage is the camp page that holds it: the roots open it for the
// current player slot, the chart-level page as a preview of the next level.
// Main thread only.
#include <array>

#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/parts/menu_dialog.h"

struct CPlayerCharaRecord;

namespace moves_chart {

constexpr u32 kCellCount = 57;
constexpr u32 kConnectorCount = 52;
constexpr u32 kChartTypes = 4;  // by chart type; the special chart follows
constexpr u32 kSpecialChart = kChartTypes;
constexpr u32 kSpecialChara = 65;
constexpr u32 kFirstSeenBit = 7;  // bits 7-19 of the flag area: chart levels 0-12 seen
constexpr u32 kSeenBits = 13;

// A run of consecutive cells (nodes) or positions (connectors) of one kind,
// group and level, in the chart's stored order.
struct SRun {
  u8 kind, group, level, first, last;
};

struct SChart {
  u32 rowStarts[4];  // the first grid row of each chart row
  const SRun* nodes;
  u32 nodeRuns;
  const SRun* connectors;
  u32 connectorRuns;
};

struct SPoint {
  f32 x, y;
};

// Relative to the chart's origin.
extern const std::array<SPoint, kCellCount> kCells;
extern const std::array<SPoint, kConnectorCount> kConnectors;
// Charts 0-3 by chart type, then the special chart.
extern const std::array<SChart, kChartTypes + 1> kCharts;

// The chart a chara of `chartType` uses; null past the four charts (not chara 65).
const SChart* ChartFor(u32 chartType, bool special);
// How far a connector of `group` moves down in the chart.
f32 ConnectorShift(const SChart& chart, u32 group);
// Chart levels recorded as seen: the set bits among 7-19 of the flag area
// (bit n in byte n / 8) of a 468-byte growth record.
u32 CountSeenLevels(const u8* growth);

}  // namespace moves_chart

class CMovesChart : public CMenuObject {
 public:
  static constexpr f32 kOrigin[2] = {276, 300};
  static constexpr u32 kBadgeLayer = 8;

  [[nodiscard]] static CMovesChart* Create(orgl::IMemoryAllocator* allocator) {
    return CMenuObject::Create<CMovesChart>(allocator);
  }

  // The header and the badges step; a slot switch shows the new chara.
  // The result when the closing ends.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Open() override;
  void Close() override;

  // The chart of player slot `slot` for `padIndex`, recording what it shows as seen.
  void SetupForUnit(u32 padIndex, u32 slot);
  // The chart of `charaId` (no slot, nothing recorded); with `nextLevel` one
  // level further, the nodes of that level badged.
  void SetupPreview(u32 charaId, u32 padIndex, bool nextLevel);

  u32 result = 0;
  u32 pad = 2;
  u32 playerSlot = 4;
  CMenuDialog header;
  const CPlayerCharaRecord* charaRecord = nullptr;
  u32 charaId = 70;
  u32 chartType = 4;
  u8 chartLevel = 0;
  CSpriteCell badges[moves_chart::kCellCount];
  u32 newFlags[moves_chart::kCellCount] = {};
  u32 preview = 0;
  u32 special = 0;

 private:
  // Chart type, special and chart level of the slot's chara.
  void ReadUnit();
  void PlaceBadges();
  void FlagNewNodes();
  void FlagLevel(u32 level);
  void DrawRows(const moves_chart::SChart& chart, const f32 o[2], u32 layer, u8 alpha);
  void DrawTitle(const f32 slide[2], u32 layer, u8 alpha);
  void DrawLegend(const f32 slide[2], u32 layer, u8 alpha);
  void DrawChart(const moves_chart::SChart& chart, const f32 o[2], u32 layer, u8 alpha);
  void DrawNotes(const moves_chart::SChart& chart, const f32 o[2], u32 layer, u8 alpha);
};

class CMovesChartPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 43;
  static constexpr u32 kIconGroup = 20;

  // The roots' call: the chart of the player slot; the two middle words are 0.
  void OpenForUnit(u32 padIndex, u32 unused0, u32 unused1, u32 slot);
  // The chart-level page's call.
  void OpenPreview(u32 charaId, u32 padIndex, bool nextLevel);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  // Cancel leaves with 2.
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32) override { return 0; }

  CMovesChart* chart = nullptr;
};

// The factory the roots and the chart-level page call (tag 45, constructed,
// Init; null on failure).
[[nodiscard]] CMovesChartPage* CreateMovesChartPage(orgl::IMemoryAllocator* allocator);
