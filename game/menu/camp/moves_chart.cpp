/*
 * Draws a chara's moves as a chart of button glyphs joined by arrows, and badges the nodes newly
 * reached. Constant tables describe each chart as runs of cells and arrows, each run tagged with
 * the level that reveals it. Setup reads the chart type and level from the growth bytes and fills
 * newFlags, which drawing then combines with the tables. For a player's unit the levels shown are
 * recorded as seen bits in growth, so their badges do not return; a preview leaves those bits
 * alone. The page owns the chart and must set it up for a unit or a preview before it is drawn.
 */
#include "game/menu/camp/moves_chart.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/parts/unit_header.h"
#include "game/menu/common/scroll_cursor.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cp = camp_panel;
namespace uh = unit_header;

namespace moves_chart {

namespace {

// row starts 0, 1, 4, 6
constexpr SRun kChart0Nodes[] = {{1, 1, 0, 0, 3}, {1, 1, 1, 4, 5}, {1, 1, 4, 6, 7}, {0, 0, 0, 12, 14}, {0, 0, 3, 15, 15}, {0, 0, 2, 20, 21}, {0, 0, 3, 22, 22}, {0, 0, 6, 23, 23}, {0, 0, 5, 26, 27}, {0, 0, 6, 28, 28}, {0, 0, 7, 29, 29}, {3, 3, 0, 33, 36}, {3, 3, 4, 37, 38}, {4, 3, 0, 42, 44}, {4, 3, 4, 45, 46}, {2, 2, 0, 49, 49}};
// A run reads kind, group, level, first, last: {0, 1, 1, 3, 4} draws positions 3 and 4 once the
// chart level reaches 1.
constexpr SRun kChart0Connectors[] = {{0, 1, 0, 0, 2}, {0, 1, 1, 3, 4}, {0, 1, 4, 5, 6}, {1, 0, 0, 11, 13}, {1, 0, 3, 14, 14}, {3, 0, 2, 19, 20}, {3, 0, 3, 21, 21}, {3, 0, 6, 22, 22}, {3, 0, 5, 23, 24}, {3, 0, 6, 25, 25}, {3, 0, 7, 26, 26}, {0, 3, 0, 27, 29}, {0, 3, 4, 30, 31}, {1, 3, 0, 34, 36}, {1, 3, 4, 37, 38}};
// Counted in grid rows of 72 units. The second row starts at 1 and the third at 4, so the second
// spans three grid rows, which hold cells 12 to 32.
constexpr u32 kChart0Rows[4] = {0, 1, 4, 6};
// row starts 0, 1, 3, 5
constexpr SRun kChart1Nodes[] = {{1, 1, 0, 0, 3}, {1, 1, 1, 4, 7}, {1, 1, 4, 8, 11}, {0, 0, 0, 12, 14}, {0, 0, 2, 15, 15}, {0, 0, 3, 16, 16}, {0, 0, 5, 17, 17}, {0, 0, 6, 18, 18}, {0, 0, 7, 19, 19}, {3, 3, 0, 25, 28}, {3, 3, 4, 29, 30}, {4, 3, 0, 34, 36}, {4, 3, 4, 37, 38}, {2, 2, 0, 41, 41}};
constexpr SRun kChart1Connectors[] = {{0, 1, 0, 0, 2}, {0, 1, 1, 3, 6}, {0, 1, 4, 7, 10}, {1, 0, 0, 11, 13}, {1, 0, 2, 14, 14}, {1, 0, 3, 15, 15}, {1, 0, 5, 16, 16}, {1, 0, 6, 17, 17}, {1, 0, 7, 18, 18}, {0, 3, 0, 27, 29}, {0, 3, 4, 30, 31}, {1, 3, 0, 34, 36}, {1, 3, 4, 37, 38}};
// The third and fourth rows start one grid row higher than in chart 0, so ConnectorShift moves
// their arrows up by 72.
constexpr u32 kChart1Rows[4] = {0, 1, 3, 5};
// row starts 0, 1, 3, 5
constexpr SRun kChart2Nodes[] = {{1, 1, 0, 0, 3}, {1, 1, 1, 4, 5}, {1, 1, 5, 6, 7}, {0, 0, 0, 12, 14}, {0, 0, 4, 15, 15}, {0, 0, 3, 20, 21}, {0, 0, 4, 22, 22}, {0, 0, 7, 23, 23}, {3, 3, 0, 25, 28}, {3, 3, 4, 29, 30}, {4, 3, 0, 34, 36}, {4, 3, 4, 37, 38}, {2, 2, 0, 41, 41}, {1, 2, 2, 42, 42}, {1, 2, 6, 43, 43}, {0, 2, 2, 50, 50}, {0, 2, 6, 51, 51}};
// Positions 41 to 44 belong to group 2, the bottom row. With that row starting at 5 they are drawn
// 72 higher than listed: position 41 goes from y 480 to 408, the height of cell 41.
constexpr SRun kChart2Connectors[] = {{0, 1, 0, 0, 2}, {0, 1, 1, 3, 4}, {0, 1, 5, 5, 6}, {1, 0, 0, 11, 13}, {1, 0, 4, 14, 14}, {3, 0, 3, 19, 20}, {3, 0, 4, 21, 21}, {3, 0, 7, 22, 22}, {0, 3, 0, 27, 29}, {0, 3, 4, 30, 31}, {1, 3, 0, 34, 36}, {1, 3, 4, 37, 38}, {0, 2, 2, 41, 41}, {0, 2, 6, 42, 42}, {2, 2, 2, 43, 43}, {0, 2, 6, 44, 44}};
constexpr u32 kChart2Rows[4] = {0, 1, 3, 5};
// row starts 0, 1, 3, 5
constexpr SRun kChart3Nodes[] = {{1, 1, 0, 0, 3}, {1, 1, 1, 4, 5}, {1, 1, 4, 6, 7}, {0, 0, 0, 12, 14}, {0, 0, 7, 15, 15}, {0, 0, 3, 20, 21}, {0, 0, 7, 22, 22}, {3, 3, 0, 25, 28}, {3, 3, 2, 29, 30}, {3, 3, 5, 31, 32}, {4, 3, 0, 34, 36}, {4, 3, 3, 37, 38}, {4, 3, 6, 39, 40}, {2, 2, 0, 41, 41}};
constexpr SRun kChart3Connectors[] = {{0, 1, 0, 0, 2}, {0, 1, 1, 3, 4}, {0, 1, 4, 5, 6}, {1, 0, 0, 11, 13}, {1, 0, 7, 14, 14}, {3, 0, 3, 19, 20}, {3, 0, 7, 21, 21}, {0, 3, 0, 27, 29}, {0, 3, 2, 30, 31}, {0, 3, 5, 32, 33}, {1, 3, 0, 34, 36}, {1, 3, 3, 37, 38}, {1, 3, 6, 39, 40}};
constexpr u32 kChart3Rows[4] = {0, 1, 3, 5};
// row starts 0, 1, 5, 7
constexpr SRun kChartSpecialNodes[] = {{1, 1, 0, 0, 3}, {1, 1, 1, 4, 5}, {1, 1, 4, 6, 7}, {0, 0, 0, 12, 14}, {0, 0, 3, 15, 15}, {0, 0, 9, 16, 16}, {0, 0, 2, 20, 21}, {0, 0, 3, 22, 22}, {0, 0, 6, 23, 23}, {0, 0, 9, 24, 24}, {0, 0, 5, 26, 27}, {0, 0, 6, 28, 28}, {0, 0, 7, 29, 29}, {0, 0, 10, 30, 30}, {0, 0, 8, 34, 35}, {0, 0, 9, 36, 36}, {0, 0, 10, 37, 38}, {3, 3, 0, 41, 44}, {3, 3, 4, 45, 46}, {4, 3, 0, 50, 52}, {4, 3, 4, 53, 54}, {2, 2, 0, 55, 55}};
// Positions 45 to 51 are used by this chart alone. Numbers 45 and 46 extend the rows of 19 to 22
// and 23 to 26 by one arrow, which is why their runs stand out of numeric order.
constexpr SRun kChartSpecialConnectors[] = {{0, 1, 0, 0, 2}, {0, 1, 1, 3, 4}, {0, 1, 4, 5, 6}, {1, 0, 0, 11, 13}, {1, 0, 3, 14, 14}, {1, 0, 9, 15, 15}, {3, 0, 2, 19, 20}, {3, 0, 3, 21, 21}, {3, 0, 6, 22, 22}, {3, 0, 9, 45, 45}, {3, 0, 5, 23, 24}, {3, 0, 6, 25, 25}, {3, 0, 7, 26, 26}, {3, 0, 10, 46, 46}, {3, 0, 8, 47, 48}, {3, 0, 9, 49, 49}, {3, 0, 10, 50, 51}, {0, 3, 0, 27, 29}, {0, 3, 4, 30, 31}, {1, 3, 0, 34, 36}, {1, 3, 4, 37, 38}};
// The lower rows start one grid row below those of chart 0, so their arrows move down by 72.
constexpr u32 kChartSpecialRows[4] = {0, 1, 5, 7};

// Points a-b, 84 apart in x from (x, y).
constexpr void Row(std::array<SPoint, kCellCount>& out, u32 a, u32 b, f32 x, f32 y) {
  // Both ends are included. Row(c, 0, 11, 342, 48) puts cell 3 at x 342 + 3 * 84 = 594.
  for (u32 i = a; i <= b; ++i) out[i] = SPoint{x + 84.0f * static_cast<f32>(i - a), y};
}
constexpr void Row(std::array<SPoint, kConnectorCount>& out, u32 a, u32 b, f32 x, f32 y) {
  for (u32 i = a; i <= b; ++i) out[i] = SPoint{x + 84.0f * static_cast<f32>(i - a), y};
}

// The run count is deduced from the array, so adding a run needs no second edit. The chart keeps
// pointers to the tables, which must therefore have static storage.
template <size_t N>
constexpr SChart Chart(const u32 (&rows)[4], const SRun (&nodes)[N], const SRun* connectors, u32 connectorRuns) {
  return SChart{{rows[0], rows[1], rows[2], rows[3]}, nodes, static_cast<u32>(N), connectors, connectorRuns};
}
template <size_t N, size_t M>
constexpr SChart Chart(const u32 (&rows)[4], const SRun (&nodes)[N], const SRun (&connectors)[M]) {
  return Chart(rows, nodes, connectors, static_cast<u32>(M));
}

// Cell numbers are what the node runs refer to, so moving a range here moves those nodes in every
// chart that uses them. The lines are 72 apart from y 48, one per grid row.
constexpr std::array<SPoint, kCellCount> MakeCells() {
  std::array<SPoint, kCellCount> c{};
  Row(c, 0, 11, 342, 48);
  Row(c, 12, 19, 426, 120);
  Row(c, 20, 24, 426, 192);
  Row(c, 25, 32, 342, 264);
  Row(c, 33, 40, 342, 336);
  Row(c, 41, 48, 342, 408);
  Row(c, 49, 54, 342, 480);
  Row(c, 55, 56, 426, 552);
  return c;
}

// An arrow starts 24 to the right of the node it leaves: cell 0 is at x 342, position 0 at 366.
// The lines at y 66 and 354 start 18 lower than the level arrows above them and hold the ones that
// lead down to the next grid row.
constexpr std::array<SPoint, kConnectorCount> MakeConnectors() {
  std::array<SPoint, kConnectorCount> c{};
  Row(c, 0, 10, 366, 48);
  Row(c, 11, 18, 366, 66);
  Row(c, 19, 22, 426, 144);
  Row(c, 23, 26, 426, 216);
  Row(c, 27, 33, 366, 336);
  Row(c, 34, 40, 366, 354);
  c[41] = {366, 480};
  c[42] = {450, 480};
  c[43] = {366, 498};
  c[44] = {450, 552};
  c[45] = {762, 144};
  c[46] = {762, 216};
  Row(c, 47, 51, 426, 288);
  return c;
}

// Every run stays inside the cells and positions.
constexpr bool RunsFit(const SRun* runs, u32 n, u32 limit) {
  // The limit itself is already out of range. A reversed run is rejected as well, since the
  // drawing loops would silently skip it.
  for (u32 i = 0; i < n; ++i)
    if (runs[i].first > runs[i].last || runs[i].last >= limit) return false;
  return true;
}
// The loops over runs index kCells, newFlags and badges without a check of their own, so a wrong
// number has to stop the build here.
static_assert(RunsFit(kChart0Nodes, std::size(kChart0Nodes), kCellCount) &&
              RunsFit(kChart1Nodes, std::size(kChart1Nodes), kCellCount) &&
              RunsFit(kChart2Nodes, std::size(kChart2Nodes), kCellCount) &&
              RunsFit(kChart3Nodes, std::size(kChart3Nodes), kCellCount) &&
              RunsFit(kChartSpecialNodes, std::size(kChartSpecialNodes), kCellCount));
static_assert(RunsFit(kChart0Connectors, std::size(kChart0Connectors), kConnectorCount) &&
              RunsFit(kChart1Connectors, std::size(kChart1Connectors), kConnectorCount) &&
              RunsFit(kChart2Connectors, std::size(kChart2Connectors), kConnectorCount) &&
              RunsFit(kChart3Connectors, std::size(kChart3Connectors), kConnectorCount) &&
              RunsFit(kChartSpecialConnectors, std::size(kChartSpecialConnectors), kConnectorCount));

}  // namespace

const std::array<SPoint, kCellCount> kCells = MakeCells();
const std::array<SPoint, kConnectorCount> kConnectors = MakeConnectors();
// The order is the index: a chart type picks its own entry, and the special chart comes last.
const std::array<SChart, kChartTypes + 1> kCharts = {
    Chart(kChart0Rows, kChart0Nodes, kChart0Connectors), Chart(kChart1Rows, kChart1Nodes, kChart1Connectors),
    Chart(kChart2Rows, kChart2Nodes, kChart2Connectors), Chart(kChart3Rows, kChart3Nodes, kChart3Connectors),
    Chart(kChartSpecialRows, kChartSpecialNodes, kChartSpecialConnectors)};

// The special chart wins whatever the type says, even a type out of range. Otherwise an unknown
// type gives null, which callers must test for.
const SChart* ChartFor(u32 chartType, bool special) {
  if (special) return &kCharts[kSpecialChart];
  return chartType < kChartTypes ? &kCharts[chartType] : nullptr;
}

// Arrow positions are listed for rows starting at 0, 1, 4 and 6. A chart whose third row starts at
// 3 gets (3 - 4) * 72 = -72 for group 3, and one starting at 5 gets +72. The first two rows start
// alike in all charts, so their groups need no shift.
f32 ConnectorShift(const SChart& chart, u32 group) {
  constexpr f32 kGridRow = 72.0f;
  if (group == 3) return (static_cast<f32>(chart.rowStarts[2]) - 4.0f) * kGridRow;
  if (group == 2) return (static_cast<f32>(chart.rowStarts[3]) - 6.0f) * kGridRow;
  return 0.0f;
}

// Counts set bits instead of looking for the highest one. The two agree as long as levels are
// marked without gaps, which holds because each chart has nodes at every level up to its last.
u32 CountSeenLevels(const u8* growth) {
  constexpr u32 kFlagArea = 462;
  const u8* flags = growth + kFlagArea;
  // Three flag bytes are joined with the lowest first, so that a bit number here means the same as
  // in SetFlagBit. The shift binds tighter than the mask, which then drops the flags above the
  // seen bits.
  const u32 bits = u32{flags[0]} | u32{flags[1]} << 8 | u32{flags[2]} << 16;
  return static_cast<u32>(std::popcount(bits >> kFirstSeenBit & ((1u << kSeenBits) - 1)));
}

}  // namespace moves_chart

namespace mc = moves_chart;

namespace {

// Must stay equal to the offset in CountSeenLevels: SetFlagBit writes through this one and the
// count reads through the other.
constexpr u32 kFlagArea = 462;
constexpr u32 kChartLevelByte = 66;
constexpr u32 kChartTypeWord = 4;  // byte offset of word 1
constexpr f32 kGridRow = 72.0f;
constexpr u32 kTitleList = 6, kNoteList = 0;
constexpr u32 kRowTitles[4] = {98, 99, 100, 102};
constexpr u32 kRowSprites[4] = {125, 126, 127, 128};
constexpr u32 kChartTitles[mc::kChartTypes + 1] = {103, 104, 105, 106, 107};
constexpr u32 kChartSprites[mc::kChartTypes + 1] = {126, 125, 128, 127, 126};
constexpr f32 kRowTitleRoom = 216.0f, kChartTitleRoom = 252.0f;
// Button glyphs U+E010, U+E011 and U+E015.
constexpr const char* kGlyph10 = "\xEE\x80\x90";
constexpr const char* kGlyph11 = "\xEE\x80\x91";
constexpr const char* kGlyph15 = "\xEE\x80\x95";
constexpr const char* kLegendGlyphs[3] = {kGlyph10, kGlyph11, kGlyph15};
constexpr u32 kLegendSprites[3] = {46, 47, 52};

// Kinds 0 and 3 share a glyph, as do 1 and 4. Kind 2 and anything unknown fall to the last one.
const char* NodeGlyph(u32 kind) {
  switch (kind) {
    case 0:
    case 3: return kGlyph11;
    case 1:
    case 4: return kGlyph10;
    default: return kGlyph15;
  }
}

struct SArrow {
  u32 sprite;
  f32 w, h;
};
// The size is used unscaled as the drawn rectangle, so it must match the spacing of the positions.
// Kinds 1 and 2 both take the 72 by 72 arrow.
SArrow ConnectorArrow(u32 kind) {
  if (kind == 0) return {129, 72, 36};
  if (kind == 3) return {131, 36, 60};
  return {130, 72, 72};
}

// Points into the roster itself, so a write through it changes the stored growth. An id out of
// range gives null.
u8* GrowthBytes(u32 chara) {
  return chara < kRosterCharaCount ? reinterpret_cast<u8*>(&g_RosterData.m_growth[chara]) : nullptr;
}

// Copied bytewise because a byte array promises no alignment for a u32.
u32 ReadWord(const u8* bytes, u32 at) {
  u32 v;
  std::memcpy(&v, bytes + at, sizeof v);
  return v;
}

// Bit 10 lands in byte 462 + 1 with mask 4. Bits already set stay set, so marking a level twice
// does no harm.
void SetFlagBit(u8* growth, u32 bit) { growth[kFlagArea + bit / 8] |= static_cast<u8>(1u << (bit % 8)); }

// The edges are relative to the origin o, which lets callers keep layout numbers fixed while the
// page slides. A missing sprite draws nothing.
void DrawSprite(const SUiSpriteRecord* sprite, const f32 o[2], f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  if (!sprite) return;
  const f32 rect[4] = {o[0] + l, o[1] + t, o[0] + r, o[1] + b};
  const u8 white[4] = {255, 255, 255, alpha};
  g_Renderer2D.DrawSpriteInRect(*sprite, rect, layer, alpha, white, true);
}

void DrawBar(void (*bar)(const f32*, u32, u8), const f32 o[2], f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  const f32 rect[4] = {o[0] + l, o[1] + t, o[0] + r, o[1] + b};
  bar(rect, layer, alpha);
}

}  // namespace

// ---- CMovesChart ---------------------------------------------------------------------------------

void CMovesChart::PlaceBadges() {
  for (u32 i = 0; i < mc::kCellCount; ++i) {
    const f32 x = kOrigin[0] + mc::kCells[i].x, y = kOrigin[1] + mc::kCells[i].y;
    // The badge box is 72 by 36 and reaches up and to the left of its node: for cell 0 at (342,
    // 48) it runs from (324, 18) to (396, 54), before the origin is added.
    const f32 box[4] = {x - 18, y - 30, x + 54, y + 6};
    badges[i].SetRect(box);
    badges[i].slideKind = kSlideLeft;
    badges[i].timer = 0;
  }
  // Flagging only ever sets entries, so this clearing has to come before FlagNewNodes or
  // FlagLevel.
  std::memset(newFlags, 0, sizeof newFlags);
}

void CMovesChart::ReadUnit() {
  charaRecord = menu::PlayerCharaRecord(playerSlot);
  charaId = UnitSlotChara(playerSlot);
  const u8* growth = GrowthBytes(charaId);
  const u8* record = charaRecord ? charaRecord->growth : growth;
  // The slot's record is preferred to the roster. With neither, the type becomes kChartTypes, for
  // which ChartFor returns null unless the chara is the special one.
  chartType = record ? ReadWord(record, kChartTypeWord) : mc::kChartTypes;
  special = charaId == mc::kSpecialChara;
  // In game mode 0 the level comes from the roster when it has the chara; otherwise from the same
  // source as the type. The two can thus be read from different places.
  const u8* levelSource = menu::GameModeWord() == 0 && growth ? growth : record;
  chartLevel = levelSource ? levelSource[kChartLevelByte] : 0;
}

// Flags the cells of exactly one level and records nothing as seen, which is what a preview needs.
void CMovesChart::FlagLevel(u32 level) {
  const mc::SChart* chart = mc::ChartFor(chartType, special != 0);
  if (!chart) return;
  for (u32 r = 0; r < chart->nodeRuns; ++r) {
    const mc::SRun& run = chart->nodes[r];
    if (run.level != level) continue;
    for (u32 cell = run.first; cell <= run.last; ++cell) newFlags[cell] = 1;
  }
}

void CMovesChart::FlagNewNodes() {
  const mc::SChart* chart = mc::ChartFor(chartType, special != 0);
  u8* growth = GrowthBytes(charaId);
  // The roster's seen bits come first, because that is where the loop below marks them. The slot's
  // record serves charas outside the roster.
  const u8* seenSource = growth ? growth : charaRecord ? charaRecord->growth : nullptr;
  if (!chart || !seenSource) return;
  // Read once before the loop, so the bits set below do not narrow the range while runs are still
  // being visited.
  const u32 seen = mc::CountSeenLevels(seenSource);
  if (seen >= chartLevel) return;
  for (u32 r = 0; r < chart->nodeRuns; ++r) {
    const mc::SRun& run = chart->nodes[r];
    // With 2 levels seen and chart level 4, chart 0 flags levels 3 and 4: cells 15 and 22, then 6,
    // 7, 37, 38, 45 and 46. Level 0 never passes, since seen is at least 0.
    if (run.level > chartLevel || run.level <= seen) continue;
    for (u32 cell = run.first; cell <= run.last; ++cell) newFlags[cell] = 1;
    const u32 bit = mc::kFirstSeenBit + run.level;
    if (growth) SetFlagBit(growth, bit);
    // The slot is told separately from the roster write above, using the same bit number.
    if (!preview) menu::MarkPlayerCharaFlag(playerSlot, bit);
  }
}

void CMovesChart::SetupForUnit(u32 padIndex, u32 slot) {
  pad = padIndex;
  preview = 0;
  result = 0;
  playerSlot = slot;
  SetupUnitHeader(header, uh::kOrigin, uh::kPortrait, static_cast<i32>(pad), slot, uh::kChartSwitchBlock);
  // The order matters: FlagNewNodes needs the type and level read here, and PlaceBadges would wipe
  // its flags if it ran after it.
  ReadUnit();
  PlaceBadges();
  FlagNewNodes();
}

// Works from a chara id alone. There is no slot record, so type and level come from the roster,
// and the header is given slot 0.
void CMovesChart::SetupPreview(u32 chara, u32 padIndex, bool nextLevel) {
  charaId = chara;
  preview = 1;
  pad = padIndex;
  result = 0;
  charaRecord = nullptr;
  SetupUnitHeader(header, uh::kOrigin, uh::kPortrait, static_cast<i32>(pad), 0, uh::kChartSwitchBlock);
  header.SetHighlight(static_cast<i32>(pad), 1, 0);
  SetUnitHeaderChara(header, uh::kPortrait, charaId, 0);
  PlaceBadges();
  const u8* growth = GrowthBytes(charaId);
  chartType = growth ? ReadWord(growth, kChartTypeWord) : mc::kChartTypes;
  special = charaId == mc::kSpecialChara;
  const u32 level = growth ? growth[kChartLevelByte] : 0;
  if (!nextLevel) {
    chartLevel = static_cast<u8>(level);
    return;
  }
  // A level past 255 cannot be stored: the chart stays at the top.
  chartLevel = static_cast<u8>(level < 255 ? level + 1 : level);
  // From a stored level of 3 the chart is drawn at 4 and only the level 4 nodes get badges,
  // showing what the next level brings.
  FlagLevel(chartLevel);
}

void CMovesChart::Open() {
  CMenuObject::Open();
  // The badges are not stepped by the base object; this class opens, steps, draws and closes them
  // itself.
  for (CSpriteCell& badge : badges) badge.Open();
}

void CMovesChart::Close() {
  CMenuObject::Close();
  header.Close();
  for (CSpriteCell& badge : badges) badge.Close();
}

u32 CMovesChart::Update(f32 dt) {
  // Stepped first, because its result tells whether the player changed slots during this step.
  const u32 switched = header.Step(dt);
  for (CSpriteCell& badge : badges) (void)badge.Step(dt);
  if (switched == CMenuDialog::kChanged && !preview) {
    playerSlot = header.index;
    ReadUnit();
    // The old chara's flags would otherwise badge cells of the new chart.
    std::memset(newFlags, 0, sizeof newFlags);
    FlagNewNodes();
    SetUnitHeaderChara(header, uh::kPortrait, charaId, playerSlot);
    header.slideKind = kSlideLeft;
    // Runs the opening transition again for the new chart, badges included.
    Open();
  }
  // Repeated on each step, with slot 0 standing in for a preview.
  SetUnitHeaderPortrait(header, uh::kPortrait, charaId, preview ? 0 : playerSlot);
  if (state == kOpening && IsAnimDone()) {
    // Hiding also waits for the header. The stored result is returned only on the step that hides
    // the chart; other steps return 0.
    Show();
  } else if (state == kClosing && IsAnimDone() && header.IsHidden()) {
    Hide();
    return result;
  }
  return 0;
}

void CMovesChart::DrawRows(const mc::SChart& chart, const f32 o[2], u32 layer, u8 alpha) {
  // The first row has no bar above it, so this starts at 1. For chart 0 the third row's bar is at
  // 96 + (4 - 1) * 72 = 312.
  for (u32 row = 1; row < 4; ++row) {
    const f32 y = 96 + (static_cast<f32>(chart.rowStarts[row]) - 1) * kGridRow;
    DrawBar(DrawCommonBar60, o, 42, y, 1326, y + 12, layer, alpha);
  }
  for (u32 row = 0; row < 4; ++row) {
    const f32 y = static_cast<f32>(chart.rowStarts[row]) * kGridRow;
    const char* text = g_MenuTextBank.GetText(kTitleList, kRowTitles[row]);
    cp::BeginText(65, 36, 36, alpha);
    g_TextPrinter.SetEdge(3);
    g_TextPrinter.SetOutlineColor(66);
    const f32 width = cp::TextWidth(text);
    // The width is measured at size 36, then the size is cut in proportion: a title 288 wide gets
    // 36 * 216 / 288 = 27. Rounding down keeps it from exceeding the room.
    if (width > kRowTitleRoom) g_TextPrinter.size = std::floor(36 * kRowTitleRoom / width);
    g_TextPrinter.Print(text, o[0] + 96, o[1] + 48 + y, layer);
    g_TextPrinter.ResetStyle();
    DrawSprite(GetCommonSprite(kRowSprites[row]), o, 36, 42 + y, 96, 90 + y, layer, alpha);
  }
}

void CMovesChart::DrawTitle(const f32 slide[2], u32 layer, u8 alpha) {
  // The type is a valid index here because Draw calls this only after ChartFor has found a chart.
  const u32 n = special ? mc::kSpecialChart : chartType;
  const char* text = g_MenuTextBank.GetText(kTitleList, kChartTitles[n]);
  cp::BeginText(180, 36, 36, alpha);
  // The excess over the room, negative for a short title. A text 300 wide gives 48: the bar's left
  // edge moves from 1248 to 1200, text and sprite shift along, and the right edge stays at 1620.
  const f32 e = cp::TextWidth(text) - kChartTitleRoom;
  DrawBar(DrawCommonBar86, slide, 1248 - e, 174, 1620, 246, layer, alpha);
  g_TextPrinter.Print(text, slide[0] + 1338 - e, slide[1] + 192, layer);
  g_TextPrinter.ResetStyle();
  DrawSprite(GetCommonSprite(kChartSprites[n]), slide, 1278 - e, 186, 1338 - e, 234, layer, alpha);
}

void CMovesChart::DrawLegend(const f32 slide[2], u32 layer, u8 alpha) {
  // Each entry is a glyph, an equals sign and a sprite, 192 apart. Glyphs and sprites are paired
  // by index, so both tables must keep the same order.
  for (u32 k = 0; k < 3; ++k) {
    const f32 dx = slide[0] + 192 * static_cast<f32>(k);
    cp::BeginText(cp::kTextColour, 36, 36, alpha);
    g_TextPrinter.alignment = 2;
    g_TextPrinter.Print(kLegendGlyphs[k], dx + 1068, slide[1] + 274, layer);
    g_TextPrinter.ResetStyle();
    cp::BeginText(52, 30, 30, alpha);
    g_TextPrinter.SetEdge(3);
    g_TextPrinter.SetOutlineColor(51);
    g_TextPrinter.alignment = 2;
    g_TextPrinter.Print("=", dx + 1101, slide[1] + 274, layer);
    g_TextPrinter.ResetStyle();
    const f32 at[2] = {dx, slide[1]};
    DrawSprite(GetMenuSheetSprite(kLegendSprites[k]), at, 1116, 250, 1212, 298, layer, alpha);
  }
}

void CMovesChart::DrawChart(const mc::SChart& chart, const f32 o[2], u32 layer, u8 alpha) {
  // Arrows are drawn before the nodes, so the glyphs come later within the same layer.
  for (u32 r = 0; r < chart.connectorRuns; ++r) {
    const mc::SRun& run = chart.connectors[r];
    if (run.level > chartLevel) continue;
    const SArrow arrow = ConnectorArrow(run.kind);
    // Only arrows need a shift: node runs name cells that already lie on the right grid row for
    // their chart.
    const f32 shift = mc::ConnectorShift(chart, run.group);
    for (u32 p = run.first; p <= run.last; ++p) {
      const mc::SPoint at = mc::kConnectors[p];
      // Position 0 with a kind 0 arrow covers x 366 to 438 and y 48 to 84, plus the origin.
      DrawSprite(GetCommonSprite(arrow.sprite), o, at.x, at.y + shift, at.x + arrow.w, at.y + shift + arrow.h, layer,
                 alpha);
    }
  }
  for (u32 r = 0; r < chart.nodeRuns; ++r) {
    const mc::SRun& run = chart.nodes[r];
    if (run.level > chartLevel) continue;
    for (u32 cell = run.first; cell <= run.last; ++cell) {
      const mc::SPoint at = mc::kCells[cell];
      cp::BeginText(cp::kTextColour, 36, 36, alpha);
      g_TextPrinter.alignment = 2;
      // The glyph is printed for the pad that opened the chart; the field is put back to 0 right
      // after the print so later text is unaffected.
      g_TextPrinter.keyPlayer = pad;
      g_TextPrinter.Print(NodeGlyph(run.kind), o[0] + at.x + 18, o[1] + at.y + 18, layer);
      g_TextPrinter.keyPlayer = 0;
      g_TextPrinter.ResetStyle();
      // Flags are tested only for runs within the chart level, so a badge never shows without its
      // node.
      if (newFlags[cell]) badges[cell].Render(kBadgeLayer);
    }
  }
}

void CMovesChart::DrawNotes(const mc::SChart& chart, const f32 o[2], u32 layer, u8 alpha) {
  // A linked chara's notes replace the chara's own when the link is 69 or less. The later limit of
  // 68 then applies to the replaced id, so a link of 69 ends with no notes.
  u32 c = charaId;
  if (const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(charaId); record && record->linkedChara <= 69) {
    c = record->linkedChara;
  }
  if (c > 68) return;
  // Charas 59 and 60 read each other's notes.
  const u32 first = c == 59 ? 120 : c == 60 ? 118 : 2 * c;
  // Notes come in pairs: chara 10 uses entries 20 and 21. By that rule 59 would use 118 and 119,
  // but it takes 120 and 121.
  const u32 second = c == 59 ? 121 : c == 60 ? 119 : 2 * c + 1;
  // The notes follow the bottom row just as group 2 arrows do. For chart 2 this is -72, so they
  // start at y 408 and 480.
  const f32 shift = (static_cast<f32>(chart.rowStarts[3]) - 6) * kGridRow;
  auto print = [&](u32 entry, f32 y) {
    cp::BeginText(cp::kTextColour, 28, 28, alpha);
    g_TextPrinter.wrapWidth = 756;
    g_TextPrinter.lineSpacing = 4;
    g_TextPrinter.Print(g_MenuTextBank.GetText(kNoteList, entry), o[0] + 552, o[1] + y + shift, layer);
    g_TextPrinter.ResetStyle();
  };
  print(first, 480);
  // Only chart 2 has a second line of nodes in its bottom row, and its first node there appears at
  // level 2, together with this note.
  if (chartType == 2 && chartLevel >= 2) print(second, 552);
}

void CMovesChart::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 slide[2] = {GetSlideX(slideKind), GetSlideY(slideKind)};
  // Rows, nodes and notes are placed relative to the panel's origin. Title and legend use screen
  // coordinates and get the slide alone, so both sets move together during a transition.
  const f32 o[2] = {kOrigin[0] + slide[0], kOrigin[1] + slide[1]};
  DrawBar(DrawCommonFrame63, o, 0, 0, 1368, 654, layer, alpha);
  DrawBar(DrawCommonFrame99, o, -6, -6, 1374, 660, layer, alpha);
  // A chart type past the four charts (from a save) shows no chart.
  if (const mc::SChart* chart = mc::ChartFor(chartType, special != 0)) {
    DrawRows(*chart, o, layer, alpha);
    DrawTitle(slide, layer, alpha);
    DrawLegend(slide, layer, alpha);
    DrawChart(*chart, o, layer, alpha);
    DrawNotes(*chart, o, layer, alpha);
  }
  header.labelSize = CMenuDialog::kLabelSize;
  header.Render(layer);
}

// ---- CMovesChartPage -----------------------------------------------------------------------------

CMovesChartPage* CreateMovesChartPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMovesChartPage>(allocator);
}

// A false return reports failure. The chart is already stored in the member by then, so OnTerm can
// find it even if the child list could not be allocated.
bool CMovesChartPage::OnInit(orgl::IMemoryAllocator* allocator) {
  chart = CMovesChart::Create(allocator);
  if (!chart || !AllocChildren(allocator, 1)) return false;
  SetChild(0, chart, kDefaultChildLayer, false, false, false, false);
  return true;
}

// The page owns the chart although it is also listed as a child, so it is destroyed here and the
// pointer cleared.
void CMovesChartPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, chart);
  chart = nullptr;
}

void CMovesChartPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

// Only the pad and the player slot matter; the two unnamed arguments are ignored.
void CMovesChartPage::OpenForUnit(u32 padIndex, u32, u32, u32 slot) { chart->SetupForUnit(padIndex, slot); }

void CMovesChartPage::OpenPreview(u32 charaId, u32 padIndex, bool nextLevel) {
  chart->SetupPreview(charaId, padIndex, nextLevel);
}

void CMovesChartPage::UpdateInput(f32) {
  // Closing the page is followed by closing the chart explicitly, which passes it on to the header
  // and the badges.
  if (ClosePageOnCancel(this)) chart->Close();
}
