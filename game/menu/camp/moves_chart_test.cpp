// The moves chart read back from the 2-D capture: which nodes and arrows a
// chart level shows, the new-node badges and the seen bits they leave, the
// preview, the special chart's shifted rows, the notes, the title bar and a
// chart type from a save that names no chart; the page's cancel.
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "game/menu/camp/moves_chart.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/menu/ui_system.h"
#include "game/ui/lists/camp_panels_test_support.h"

namespace moves_chart_test {

using talv::testing::S_PANEL_PICTURE;
using talv::testing::S_PANEL_QUAD;
namespace mc = moves_chart;

constexpr u32 kChara = 3;
// Repeats the value of CMovesChart::kOrigin. The expected rectangles below are sums of this and a
// chart-relative position, so the two must change together.
constexpr f32 kOrigin[2] = {276, 300};

// What the faked services answer for player slot 0. It sits at namespace scope because the fakes
// are lambdas that capture nothing, and SetUp resets it since it outlives a test.
struct SSlot {
  CPlayerCharaRecord record = {};
  u32 chara = kChara;
  // {slot, bit} in call order, so a comparison checks the order of the marks as well as their
  // number.
  std::vector<std::pair<u32, u32>> marks;
};
SSlot s_slot;

// Plays slot 0 from s_slot and the roster from g_RosterData. A test sets both through SetChara,
// sets up and settles the chart, then compares the capture with the chart's tables or with literal
// cells.
class MovesChartTest : public talv::testing::CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // An ASSERT failing in the base SetUp returns from that function alone, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    // The common group with the menu sheet: the button glyphs' pictures.
    g_UiResourceGroups[1].Unload();
    files.Set(kMenuSheetId, talv::fixtures::WriteSheetFile(1, true));
    S_UI_GROUP_FILE f[2] = {};
    f[0].fileId = kCommonSheetId;
    f[0].spriteCount = 231;
    f[0].compressed = 1;
    f[1].fileId = kMenuSheetId;
    f[1].spriteCount = 82;
    f[1].compressed = 1;
    ASSERT_TRUE(g_UiResourceGroups[1].Load(f, 2, nullptr));
    ASSERT_TRUE(g_UiResourceGroups[1].Poll());
    for (u32 c = 0; c < 70; ++c) chara[44 * c + 34] = 70;  // nobody linked
    LoadTables();
    s_slot = SSlot{};
    g_MenuServices = {};
    // Slots other than 0 answer 70, the number just past charas 0-69, and have no record below.
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) { return slot == 0 ? s_slot.chara : 70u; };
    test::UseMenuFakes().playerSlots.playerCharaRecord = [](u32 slot) -> const CPlayerCharaRecord* {
      return slot == 0 ? &s_slot.record : nullptr;
    };
    test::UseMenuFakes().playerSlots.markPlayerCharaFlag = [](u32 slot, u32 bit) {
      s_slot.marks.push_back({slot, bit});
      // Writes the bit as well as logging it, so that a second setup finds the level already seen.
      // Bit 9 goes to byte 463 (462 + 9 / 8) with mask 2.
      if (slot == 0) s_slot.record.growth[462 + bit / 8] |= static_cast<u8>(1u << (bit % 8));
    };
  }
  void ReleaseParts() override {
    CMenuObject::Destroy(&mainHeap, chart);
    CMenuObject::Destroy(&mainHeap, page);
    chart = nullptr;
    page = nullptr;
    g_MenuServices = {};
    CampPanelTest::ReleaseParts();
  }
  // Chara c's growth with a chart type and level, copied into slot 0's record.
  void SetChara(u32 c, u32 type, u8 level) {
    // The roster and the slot record get the same values, so a test that doesn't care about the
    // game mode reads one level from either source.
    CCharaGrowth& g = g_RosterData.m_growth[c];
    g.m_charaId = c;
    g.m_type = type;
    g.m_growthStep = level;
    s_slot.chara = c;
    // Copies the whole growth record, so seen bits already in the roster's record at bytes 462-464
    // come along. A second SetChara for the same chara doesn't make its nodes new again.
    std::memcpy(s_slot.record.growth, &g, sizeof g);
  }
  // Creates the chart on the first call and returns the same one afterwards, so a second setup in
  // a test runs on a chart that still holds the first one's state.
  CMovesChart& Chart() {
    if (!chart) chart = CMovesChart::Create(&mainHeap);
    EXPECT_NE(chart, nullptr);
    return *chart;
  }
  void Settle() {
    // Opens with no button down. The long step runs the opening out, and the single frame after it
    // leaves the chart settled, so positions can be compared without a slide offset.
    chart->Open();
    input.Release();
    (void)chart->Step(9);
    (void)chart->Step(1);
  }
  S_PANEL_PICTURE Picture() {
    return Draw([&] { chart->Render(7); });
  }
  // The cells whose glyph (36 x 36 about the cell's middle) was drawn.
  static std::set<u32> DrawnCells(const S_PANEL_PICTURE& p) {
    std::set<u32> cells;
    for (const S_PANEL_QUAD& q : p.sprites) {
      for (u32 i = 0; i < mc::kCellCount; ++i) {
        const f32 x = kOrigin[0] + mc::kCells[i].x, y = kOrigin[1] + mc::kCells[i].y;
        // Left, top and right are compared, which fixes the place and the 36 px width. The bottom
        // edge is not checked.
        if (std::abs(q.quad.Left() - x) < 1.5f && std::abs(q.quad.Top() - y) < 1.5f &&
            std::abs(q.quad.Right() - (x + 36)) < 1.5f)
          cells.insert(i);
      }
    }
    return cells;
  }
  // The badges drawn: quads over a cell's badge box.
  static std::set<u32> BadgedCells(const S_PANEL_PICTURE& p) {
    std::set<u32> cells;
    for (const S_PANEL_QUAD& q : p.sprites) {
      for (u32 i = 0; i < mc::kCellCount; ++i) {
        const f32 x = kOrigin[0] + mc::kCells[i].x, y = kOrigin[1] + mc::kCells[i].y;
        // The badge box is 72 x 36, centred on the 36 px glyph and covering its top 6 px: a glyph
        // at x 276, y 300 has its badge from (258, 270) to (330, 306).
        if (HasRect(q, x - 18, y - 30, x + 54, y + 6)) cells.insert(i);
      }
    }
    return cells;
  }
  // The cells of the chart's nodes at `level` exactly (or up to it).
  static std::set<u32> NodeCells(const mc::SChart& c, u32 level, bool upTo) {
    std::set<u32> cells;
    for (u32 r = 0; r < c.nodeRuns; ++r) {
      const mc::SRun& run = c.nodes[r];
      // With `upTo`, level 2 keeps the runs of levels 0, 1 and 2; without it, those of level 2
      // alone. A run's `last` cell belongs to it, hence the <= below.
      if (upTo ? run.level > level : run.level != level) continue;
      for (u32 cell = run.first; cell <= run.last; ++cell) cells.insert(cell);
    }
    return cells;
  }
  // Reads the chart's flags rather than the picture. Comparing it with BadgedCells shows that what
  // was flagged is also what was drawn.
  std::set<u32> Flagged() const {
    std::set<u32> cells;
    for (u32 i = 0; i < mc::kCellCount; ++i)
      if (chart->newFlags[i]) cells.insert(i);
    return cells;
  }
  static u32 SeenBits(const u8* growth) {
    // Bit n of the result is bit n of the flag area, the numbering that kFirstSeenBit uses: level
    // 1 is bit 8, level 2 is bit 9.
    return u32{growth[462]} | u32{growth[463]} << 8 | u32{growth[464]} << 16;
  }

  CMovesChart* chart = nullptr;
  CMovesChartPage* page = nullptr;
};

TEST_F(MovesChartTest, ChartLevelDecidesTheNodesAndArrowsShown) {
  SetChara(kChara, 1, 0);
  Chart().SetupForUnit(0, 0);
  Settle();
  EXPECT_EQ(chart->chartType, 1u);
  S_PANEL_PICTURE p = Picture();
  // Literal cells, not NodeCells, so this level also checks the chart table itself. Levels 4 and 7
  // below take their expectation from that table.
  EXPECT_EQ(DrawnCells(p), (std::set<u32>{0, 1, 2, 3, 12, 13, 14, 25, 26, 27, 28, 34, 35, 36, 41}));
  EXPECT_EQ(FindSprite(p, 129).size(), 6u) << "0-2 and 27-29";
  EXPECT_EQ(FindSprite(p, 130).size(), 6u) << "11-13 and 34-36";
  EXPECT_TRUE(FindSprite(p, 131).empty());
  // Chart 1's third row starts a grid row early: group 3 arrows move up 72.
  bool found = false;
  for (const S_PANEL_QUAD& q : FindSprite(p, 129))
    found |= HasRect(q, kOrigin[0] + 366, kOrigin[1] + 264, kOrigin[0] + 438, kOrigin[1] + 300);
  EXPECT_TRUE(found) << "arrow 27 at (366, 336 - 72)";

  // The same chart object is set up again, so nodes of the earlier level must not linger.
  for (u8 level : {u8{4}, u8{7}}) {
    SetChara(kChara, 1, level);
    chart->SetupForUnit(0, 0);
    Settle();
    EXPECT_EQ(DrawnCells(Picture()), NodeCells(mc::kCharts[1], level, true)) << "level " << u32{level};
  }
}

TEST_F(MovesChartTest, NewNodesAreBadgedOnceAndRecordedAsSeen) {
  SetChara(kChara, 0, 2);
  Chart().SetupForUnit(0, 0);
  Settle();
  // Level 0's nodes are neither badged nor recorded, although bit 7 was clear too: a chara's first
  // nodes don't count as new.
  EXPECT_EQ(Flagged(), (std::set<u32>{4, 5, 20, 21})) << "levels 1 and 2 of chart 0";
  EXPECT_EQ(BadgedCells(Picture()), Flagged());
  const u8* growth = reinterpret_cast<const u8*>(&g_RosterData.m_growth[kChara]);
  EXPECT_EQ(SeenBits(growth), (1u << 8) | (1u << 9));
  EXPECT_EQ(s_slot.marks, (std::vector<std::pair<u32, u32>>{{0, 8}, {0, 9}}));
  // The seen bits must reach both copies, the roster's growth record and, through the mark
  // service, the slot's record. Otherwise the badges would come back in the game modes that read
  // the other copy.
  EXPECT_EQ(SeenBits(s_slot.record.growth), (1u << 8) | (1u << 9));

  s_slot.marks.clear();
  // Same level and same chart, but bits 8 and 9 are now set, so the flags of the first opening
  // must be cleared and nothing marked again.
  chart->SetupForUnit(0, 0);
  Settle();
  EXPECT_TRUE(Flagged().empty()) << "the second opening at that level";
  EXPECT_TRUE(BadgedCells(Picture()).empty());
  EXPECT_TRUE(s_slot.marks.empty());
}

TEST_F(MovesChartTest, GameModeZeroReadsTheLevelFromTheGrowthRecord) {
  // Static so that the lambda can read it without a capture.
  static u32 s_mode = 0;
  test::UseMenuFakes().playerSlots.gameModeWord = [] { return s_mode; };
  SetChara(kChara, 0, 1);
  // Raised after SetChara copied level 1 to the slot, so the two sources differ: mode 0 must show
  // 3 from the roster and mode 1 must show 1 from the slot.
  g_RosterData.m_growth[kChara].m_growthStep = 3;
  for (const auto& [mode, level] : {std::pair{0u, 3u}, std::pair{1u, 1u}}) {
    s_mode = mode;
    Chart().SetupForUnit(0, 0);
    EXPECT_EQ(chart->chartLevel, level) << "mode " << mode;
  }
}

TEST_F(MovesChartTest, APreviewOfTheNextLevelBadgesThatLevelAndWritesNothing) {
  SetChara(kChara, 0, 2);
  Chart().SetupPreview(kChara, 0, true);
  Settle();
  EXPECT_EQ(chart->preview, 1u);
  // The record's level 2 plus one. Only level 3's nodes are flagged, although levels 1 and 2 were
  // never recorded as seen: a preview doesn't consult the seen bits.
  EXPECT_EQ(chart->chartLevel, 3u);
  EXPECT_EQ(Flagged(), (std::set<u32>{15, 22}));
  EXPECT_EQ(SeenBits(reinterpret_cast<const u8*>(&g_RosterData.m_growth[kChara])), 0u);
  EXPECT_TRUE(s_slot.marks.empty());
  EXPECT_EQ(chart->header.count, 1u);

  chart->SetupPreview(kChara, 0, false);
  // Without the next level, the same chart goes back to the record's level and drops the flags of
  // the earlier preview.
  EXPECT_EQ(chart->chartLevel, 2u);
  EXPECT_TRUE(Flagged().empty());
}

TEST_F(MovesChartTest, Chara65UsesTheSpecialChartWithItsRowsMovedDown) {
  // Chart type 1 is set on purpose: the chara number must win over the type in the record.
  SetChara(mc::kSpecialChara, 1, 0);
  Chart().SetupForUnit(0, 0);
  Settle();
  EXPECT_EQ(chart->special, 1u);
  const S_PANEL_PICTURE p = Picture();
  EXPECT_EQ(DrawnCells(p), (std::set<u32>{0, 1, 2, 3, 12, 13, 14, 41, 42, 43, 44, 50, 51, 52, 55}));
  bool found = false;
  for (const S_PANEL_QUAD& q : FindSprite(p, 129))
    found |= HasRect(q, kOrigin[0] + 366, kOrigin[1] + 408, kOrigin[0] + 438, kOrigin[1] + 444);
  EXPECT_TRUE(found) << "arrow 27 at (366, 336 + 72)";
  EXPECT_EQ(mc::ConnectorShift(mc::kCharts[mc::kSpecialChart], 2), 72.0f);
  EXPECT_EQ(mc::ConnectorShift(mc::kCharts[mc::kSpecialChart], 3), 72.0f);
  EXPECT_EQ(mc::ConnectorShift(mc::kCharts[0], 3), 0.0f);
  EXPECT_EQ(mc::ConnectorShift(mc::kCharts[2], 2), -72.0f);
}

TEST_F(MovesChartTest, NotesFollowTheLinkedCharaAndCharas59And60SwapTheirs) {
  // The text names its own entry, so the printed notes tell which entries were read.
  for (u32 e = 0; e < 128; ++e) menuTexts[{0, e}] = "N" + std::to_string(e);
  LoadMenuTexts();
  chara[44 * 10 + 34] = 59;  // chara 10 reads chara 59's notes
  LoadTables();
  struct Case {
    u32 chara, type;
    u8 level;
    std::vector<std::string> notes;
  };
  // A chara's notes are entries 2n and 2n + 1, so chara 4 reads 8 and 9. Charas 59 and 60 trade
  // places: 59 reads 120 and 60 reads 118. The second note shows for type 2 from level 2 on; type
  // 2 at level 1 has one note.
  const Case cases[] = {{4, 0, 0, {"N8"}},          {4, 2, 2, {"N8", "N9"}},     {4, 2, 1, {"N8"}},
                        {59, 0, 0, {"N120"}},       {60, 2, 2, {"N118", "N119"}}, {59, 2, 3, {"N120", "N121"}},
                        {10, 2, 2, {"N120", "N121"}}};
  for (const Case& c : cases) {
    SetChara(c.chara, c.type, c.level);
    Chart().SetupPreview(c.chara, 0, false);
    Settle();
    std::vector<std::string> notes;
    for (const std::string& t : Picture().Texts())
      if (t.size() > 1 && t[0] == 'N') notes.push_back(t);
    EXPECT_EQ(notes, c.notes) << "chara " << c.chara;
  }
}

TEST_F(MovesChartTest, AWideTitleWidensItsBarToTheLeft) {
  // The text's right end is fixed near 1590 and a 252 px title starts at 1338. The short title
  // must therefore start right of that point and the long one left of it.
  for (const std::string& title : {std::string("AB"), std::string("ABCDEFGHIJKLMNOPQRST")}) {
    menuTexts[{6, 104}] = title;
    LoadMenuTexts();
    SetChara(kChara, 1, 0);
    Chart().SetupForUnit(0, 0);
    Settle();
    const S_PANEL_PICTURE p = Picture();
    const talv::testing::S_PRINTED* text = p.Find(title);
    ASSERT_NE(text, nullptr) << title;
    const auto sprites = FindSprite(p, 125);
    ASSERT_FALSE(sprites.empty());
    const S_PANEL_QUAD& icon = sprites.back();
    // The sprite ends where the text starts; both move left by the width past 252.
    EXPECT_NEAR(icon.quad.Right(), text->x, 1.5f);
    EXPECT_NEAR(text->right, 1590.0f, 4.0f) << "the text ends at the same place";
    if (title.size() > 10) {
      EXPECT_LT(text->x, 1338.0f) << "widened leftwards";
    } else {
      EXPECT_GT(text->x, 1338.0f) << "shortened";
    }
  }
}

TEST_F(MovesChartTest, AChartTypeFromASavePastTheFourChartsDrawsNoChart) {
  // Type 7 has no chart, so ChartFor gives null. The setup and the drawing both have to cope with
  // that and still draw the frame.
  SetChara(kChara, 7, 5);
  Chart().SetupForUnit(0, 0);
  Settle();
  EXPECT_TRUE(Flagged().empty());
  const S_PANEL_PICTURE p = Picture();
  EXPECT_TRUE(DrawnCells(p).empty());
  for (u32 sprite : {125u, 126u, 127u, 128u, 129u, 130u, 131u}) EXPECT_TRUE(FindSprite(p, sprite).empty()) << sprite;
  EXPECT_FALSE(p.sprites.empty()) << "the frame";
}

TEST_F(MovesChartTest, ThePageLeavesOnCancelWithTwo) {
  SetChara(kChara, 0, 1);
  page = CreateMovesChartPage(&mainHeap);
  ASSERT_NE(page, nullptr);
  page->OpenForUnit(0, 0, 0, 0);
  // The slot is given before the page opens, since the opening itself takes only a parameter word.
  page->OpenWithParam(0);
  EXPECT_EQ(page->captionMessage, CMovesChartPage::kCaption);
  input.Release();
  (void)page->Step(9);
  (void)page->Step(1);
  (void)sound.Take();
  input.Press(0, kUiButtonCancel);
  (void)page->Step(1);
  input.Release();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  // The close takes several frames. The result must come out in exactly one of them, or the caller
  // would act on the cancel twice or miss it.
  std::vector<u32> results;
  for (u32 i = 0; i < 30; ++i) results.push_back(page->Step(1));
  EXPECT_EQ(std::count(results.begin(), results.end(), 2u), 1);
  EXPECT_TRUE(page->IsHidden());
}

}  // namespace moves_chart_test
