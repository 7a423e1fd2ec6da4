/*
 * Checks the map label list and the stage info panel against a fake battle whose officers, goals
 * and stage points each test sets up itself. Label tests add packed labels to a list tied to a map
 * panel, then look at its slots, its points and sometimes the drawn quads. Panel tests build a map
 * panel and an info panel through Make, run Setup, and read the tabs, captions and texts that
 * result. Battle data has to be in place before the call that reads it: HUD labels before Make,
 * goals before Setup.
 */
#include "game/menu/field/stage_info_panel.h"

#include <gtest/gtest.h>

#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_panel.h"
#include "game/ui/text/text_printer.h"

namespace talv::testing {
namespace {

// Each test starts with an empty list already attached to an unopened map panel, so the points of
// added labels can be worked out at once.
class MapLabelsTest : public FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    LoadWar();
    panel = Own(CreateMenuMapPanel(&mainHeap));
    list = Own(CreateMapLabelList(&mainHeap));
    ASSERT_NE(list, nullptr);
    list->mapPanel = panel;
    list->Clear();
  }
  std::vector<u32> Ids() const {
    std::vector<u32> out;
    for (u32 i = 0; i < list->count; ++i) out.push_back(list->slots[i].id);
    return out;
  }
  CMenuMapPanel* panel = nullptr;
  CMapLabelList* list = nullptr;
};

// Officers 0 to 3 have y 900, 300, 600 and 300. Sorting gives 1, 3, 2, 0: officers 1 and 3 tie at
// 300 and stay in the order they were added. The points move with their slots and are the battle
// positions divided by 100, so slot 0 has y 3 and slot 1, officer 3, has x 2.
TEST_F(MapLabelsTest, ArrangeSortsByYAndKeepsTheOrderOfEqualYs) {
  menuBattle.PutOfficer(0, 0, 100, 900);
  menuBattle.PutOfficer(1, 1, 100, 300);
  menuBattle.PutOfficer(2, 0, 100, 600);
  menuBattle.PutOfficer(3, 1, 200, 300);
  for (u32 n : {0u, 1u, 2u, 3u}) list->Add(PackMapLabel(CMapLabelList::kOfficer, n));
  ASSERT_TRUE(list->Arrange());
  EXPECT_EQ(Ids(), (std::vector<u32>{1, 3, 2, 0}));
  EXPECT_FLOAT_EQ(list->points[0][1], 3.0f);
  EXPECT_FLOAT_EQ(list->points[1][0], 2.0f);
}

TEST_F(MapLabelsTest, ExcludedTroopsAndOfficersWithoutATroopLeaveTheSlotFree) {
  menuBattle.PutOfficer(0, 0, 100, 100).troopFlags = 0x80;
  menuBattle.PutOfficer(1, 0, 100, 100).troopFlags = 0x100000;
  menuBattle.PutOfficer(2, 0, 100, 100).hasTroop = 0;
  menuBattle.PutOfficer(3, 1, 100, 100).troopFlags = 0x1;
  // The second stored position stands while troop flag bit 21 is set.
  SMenuOfficer& moved = menuBattle.PutOfficer(4, 1, 100, 100);
  // The stored positions differ on purpose: the first is (100, 100), the second (700, 800). A
  // point of (7, 8) proves that the second was used.
  moved.troopFlags = u64{1} << 21;
  moved.positions[1][0] = 700;
  moved.positions[1][1] = 800;
  // Officer 9 was never put into the battle, so this also covers an officer that cannot be found.
  // The count stays 0 because a refused label takes no slot.
  for (u32 n : {0u, 1u, 2u, 9u}) list->Add(PackMapLabel(CMapLabelList::kOfficer, n));
  EXPECT_EQ(list->count, 0u);
  list->Add(PackMapLabel(CMapLabelList::kOfficer, 3));
  list->Add(PackMapLabel(CMapLabelList::kEmpty, 4));
  list->Add(PackMapLabel(CMapLabelList::kOfficer, 4));
  EXPECT_EQ(Ids(), (std::vector<u32>{3, 4}));
  EXPECT_FLOAT_EQ(list->points[1][0], 7.0f);
  EXPECT_FLOAT_EQ(list->points[1][1], 8.0f);
  // Stage points and other kinds count; the point needs the stage point.
  menuBattle.stagePoints[5][0] = 300;
  menuBattle.stagePoints[5][1] = 400;
  menuBattle.stagePoints[5][2] = 1;
  list->Add(PackMapLabel(CMapLabelList::kStagePoint, 5));
  // Kind 7 is neither an officer nor a stage point. It still takes the fourth slot, but its point
  // stays at zero.
  list->Add(PackMapLabel(7, 1));
  EXPECT_EQ(list->count, 4u);
  EXPECT_FLOAT_EQ(list->points[2][1], 4.0f);
  EXPECT_FLOAT_EQ(list->points[3][1], 0.0f);
}

// Twelve adds leave the first eight in place; later ones neither replace nor shift them. With no
// map panel an officer still takes a slot, but its point stays 0, where officer 5 at x 500 would
// otherwise give 5.
TEST_F(MapLabelsTest, AddsPastEightAreIgnoredAndNoPanelCountsWithoutAPoint) {
  for (u32 n = 0; n < 12; ++n) menuBattle.PutOfficer(n, 0, 100.0f * n, 100.0f * n);
  for (u32 n = 0; n < 12; ++n) list->Add(PackMapLabel(CMapLabelList::kOfficer, n));
  EXPECT_EQ(Ids(), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
  list->Clear();
  list->mapPanel = nullptr;
  list->Add(PackMapLabel(CMapLabelList::kOfficer, 5));
  EXPECT_EQ(list->count, 1u);
  EXPECT_FLOAT_EQ(list->points[0][0], 0.0f);
  // Without a battle no officer is counted.
  withBattle = false;
  list->Add(PackMapLabel(CMapLabelList::kOfficer, 6));
  EXPECT_EQ(list->count, 1u);
}

// Arrange reports false while the map panel is opening or closing and true once it is fully open.
// A caller that gets false has to ask again on a later frame.
TEST_F(MapLabelsTest, ArrangeWaitsForTheMapPanelsFade) {
  menuBattle.PutOfficer(0, 0, 100, 900);
  list->Add(PackMapLabel(CMapLabelList::kOfficer, 0));
  panel->Open();
  EXPECT_FALSE(list->Arrange());
  // Twelve steps of 1.0 are enough to carry the panel through its opening fade.
  for (int i = 0; i < 12; ++i) panel->Step(1.0f);
  EXPECT_TRUE(list->Arrange());
  panel->Close();
  EXPECT_FALSE(list->Arrange());
}

TEST_F(MapLabelsTest, LabelsFollowTheLivePositionsAndDrawTheirColours) {
  menuBattle.PutOfficer(0, 0, 150000, 10000);
  menuBattle.PutOfficer(1, 1, 50000, 20000);
  menuBattle.PutOfficer(2, 5, 150000, 30000);
  for (u32 n : {0u, 1u, 2u}) list->Add(PackMapLabel(CMapLabelList::kOfficer, n));
  const f32 r[4] = {966, 360, 1230, 432};
  std::memcpy(list->rect, r, sizeof r);
  list->Open();
  for (int i = 0; i < 12; ++i) list->Step(1.0f);
  // Step re-reads the position but does not sort again. The y values are now 500, 200 and 300, yet
  // slot 0 still holds officer 0 and shows 500; a new sort would have put 200 there.
  menuBattle.officers[0].view.positions[0][1] = 50000;
  list->Step(1.0f);
  EXPECT_FLOAT_EQ(list->points[0][1], 500.0f);
  u8 line[4];
  u32 name = 0;
  // Officers 0, 1 and 2 were put on sides 0, 1 and 5, so the three calls cover both coloured sides
  // and the fallback.
  list->GetLabelColours(0, line, &name);
  EXPECT_EQ((std::vector<u8>{line[0], line[1], line[2], line[3]}), (std::vector<u8>{20, 60, 180, 200}));
  EXPECT_EQ(name, 132u);
  list->GetLabelColours(1, line, &name);
  EXPECT_EQ(line[0], 192);
  EXPECT_EQ(name, 133u);
  // Another side: the grey line and the panel text colour.
  list->GetLabelColours(2, line, &name);
  EXPECT_EQ((std::vector<u8>{line[0], line[1], line[2], line[3]}), (std::vector<u8>{230, 230, 230, 200}));
  EXPECT_EQ(name, 51u);
  const auto quads = Drawn([&] { list->Render(7); });
  EXPECT_EQ(PartsOfSprite(quads, 54).size() > 0, true);
}

class StageInfoPanelTest : public FieldMenuTest {
 protected:
  // Builds a new pair of panels on each call, so a test may call it several times; the two members
  // then point at the latest pair. With labels, SetMapPanel reads the HUD's label entries right
  // here, so they must be filled in beforehand.
  void Make(u32 mode, bool labels = true) {
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
    info = Own(CreateStageInfoPanel(&mainHeap));
    ASSERT_NE(info, nullptr);
    if (labels)
      info->SetMapPanel(mapPanel, mode);
    else
      info->SetMapPanelNoLabels(mapPanel, mode);
  }
  // The dialog steps by its page buttons.
  u32 TurnTab() {
    // The panel is stepped past its opening first, so that the press lands on an open dialog. The
    // button is released afterwards so that a second call counts as a new press.
    for (int i = 0; i < 20; ++i) info->Step(1.0f);
    input.Press(0, 0x80);
    const u32 r = info->Step(1.0f);
    input.Release();
    return r;
  }
  CMenuMapPanel* mapPanel = nullptr;
  CStageInfoPanel* info = nullptr;
};

// Setup collects only goals in state 0. Mode 0 has four fixed tabs and mode 1 has two, with one
// more for each collected goal. The first tab is the first goal if there is one, else tab 0:
// states 0, 3, 0 in mode 0 give 4 + 2 = 6 tabs starting at 4, and states 0, 0, 4, 0 in mode 1 give
// 2 + 3 = 5 starting at 2.
TEST_F(StageInfoPanelTest, CaptionsAndFirstTabFollowTheOpenGoals) {
  LoadWar();
  struct SCase {
    u32 mode;
    std::vector<u8> states;
    u32 tabs;
    u32 tab;
    std::string caption;
  };
  const SCase cases[] = {
      {0, {}, 4, 0, "m6.54"},        {1, {}, 2, 0, "m6.61"},
      {0, {1, 5, 2}, 4, 0, "m6.54"},  // no open goal among them
      {0, {0, 3, 0}, 6, 4, "m6.57"}, {1, {0, 0, 4, 0}, 5, 2, "m6.58"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " goals " << c.states.size());
    // The fake battle outlives each case, so goals of the previous case would otherwise be counted
    // again.
    menuBattle.goals.clear();
    for (u8 s : c.states) menuBattle.PutGoal(s);
    Make(c.mode);
    info->Setup(0);
    EXPECT_EQ(info->dialog.count, c.tabs);
    EXPECT_EQ(info->tab, c.tab);
    EXPECT_EQ(info->dialog.index, c.tab);
    EXPECT_EQ(std::string(info->dialog.label), c.caption);
    EXPECT_TRUE(info->IsOpening());
    EXPECT_EQ(mapPanel->layout, 2);
  }
}

TEST_F(StageInfoPanelTest, OpenGoalsPastTwentyTwoAreNotCollected) {
  LoadWar();
  // Goal 1 is in state 2, so Setup passes over it and the second collected entry is goal 2.
  // CountOpenGoals uses a wider test, any state below 5, and has no limit of 22, hence 30.
  for (int i = 0; i < 30; ++i) menuBattle.PutGoal(i == 1 ? 2 : 0);
  Make(0);
  info->Setup(0);
  EXPECT_EQ(info->goalCount, 22u);
  EXPECT_EQ(info->goals[1], 2u);
  EXPECT_EQ(CountOpenGoals(), 30);
  menuBattle.eventSystem = false;
  EXPECT_EQ(CountOpenGoals(), -1);
  // A second Setup without the event system must drop the 22 goals gathered before, not keep them.
  info->Setup(0);
  EXPECT_EQ(info->goalCount, 0u);
}

// Goal 0 is in state 3, so the collected goals are 1 and 2. A goal tab minus the fixed tabs of the
// mode indexes that collection: tab 2 in mode 1 is entry 0, goal 1, while tab 5 in mode 0 is entry
// 1, goal 2.
TEST_F(StageInfoPanelTest, TabsShowObjectivesWarLinesAndGoalsByMode) {
  LoadWar();
  menuBattle.PutGoal(3);
  menuBattle.PutGoal(0);
  menuBattle.PutGoal(0);
  Make(1);
  info->Setup(0);
  char text[256];
  EXPECT_TRUE(info->GetTabText(0, text, sizeof text));
  EXPECT_STREQ(text, "objective0");
  EXPECT_TRUE(info->GetTabText(1, text, sizeof text));
  EXPECT_STREQ(text, "objective1");
  // Mode 1: tabs 2 and 3 are the open goals.
  EXPECT_TRUE(info->GetTabText(2, text, sizeof text));
  EXPECT_STREQ(text, "goal1");
  EXPECT_TRUE(info->GetTabText(3, text, sizeof text));
  EXPECT_STREQ(text, "goal2");
  EXPECT_FALSE(info->GetTabText(4, text, sizeof text));
  EXPECT_EQ(info->CaptionOfTab(0), 61u);
  EXPECT_EQ(info->CaptionOfTab(3), 58u);
  // Mode 0: tabs 2 and 3 are war lines, goals from tab 4.
  info->mode = 0;
  EXPECT_FALSE(info->GetTabText(2, text, sizeof text));
  EXPECT_TRUE(info->GetTabText(5, text, sizeof text));
  EXPECT_STREQ(text, "goal2");
  EXPECT_EQ((std::vector<u32>{info->CaptionOfTab(0), info->CaptionOfTab(1), info->CaptionOfTab(2),
                              info->CaptionOfTab(3), info->CaptionOfTab(4)}),
            (std::vector<u32>{54, 55, 59, 60, 57}));
  // The buffer still holds a goal text from above, so the empty string shows that a failed call
  // clears it.
  menuBattle.textManager = false;
  EXPECT_FALSE(info->GetTabText(0, text, sizeof text));
  EXPECT_STREQ(text, "");
}

// With one goal there are five tabs and the panel starts on the last. The first turn wraps from 4
// to 0 and the second goes on to 1; each returns 3 and brings its own caption.
TEST_F(StageInfoPanelTest, TurningTheTabCopiesItsCaption) {
  LoadWar();
  menuBattle.PutGoal(0);
  Make(0);
  info->Setup(0);
  EXPECT_EQ(info->tab, 4u);
  EXPECT_EQ(TurnTab(), 3u);
  EXPECT_EQ(info->tab, 0u);
  EXPECT_EQ(std::string(info->dialog.label), "m6.54");
  EXPECT_EQ(TurnTab(), 3u);
  EXPECT_EQ(std::string(info->dialog.label), "m6.55");
}

TEST_F(StageInfoPanelTest, WarLinesSkipTheNoneId) {
  SetWarLines(11, 65535, 3, 4);
  LoadWar();
  EXPECT_STREQ(CStageInfoPanel::WarLine(0), "t18.11");
  EXPECT_EQ(CStageInfoPanel::WarLine(1), nullptr);
  EXPECT_STREQ(CStageInfoPanel::WarLine(3), "t18.4");
  EXPECT_EQ(CStageInfoPanel::WarLine(4), nullptr);
  // After a stage-result reset there is no war to read.
  currentWar = -1;
  EXPECT_EQ(CStageInfoPanel::WarLine(0), nullptr);
}

TEST_F(StageInfoPanelTest, LongTextsShrinkUntilTheyTakeTwoLines) {
  LoadWar();
  // The printer gets the same size, spacing and wrap that FitText starts from, so the line count
  // measured here matches the panel's own.
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = 30;
  g_TextPrinter.lineSpacing = 18;
  g_TextPrinter.wrapWidth = 600;
  // Words up to the first that makes a third line.
  std::string text;
  u32 lines = 0;
  // One word is added at a time, so the loop stops at exactly three lines. The limit of 400
  // characters ends it if the text never wraps, and the assertion below then reports that.
  while (lines < 3 && text.size() < 400) {
    text += "word ";
    g_TextPrinter.Measure(text.c_str(), nullptr, nullptr, &lines, 1);
  }
  ASSERT_EQ(lines, 3u) << "the fixture text takes three lines at size 30";
  const f32 size = CStageInfoPanel::FitText(text.c_str(), &lines);
  EXPECT_LT(size, 30.0f);
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(CStageInfoPanel::FitText("short", &lines), 30.0f);
  EXPECT_EQ(lines, 1u);
}

TEST_F(StageInfoPanelTest, AHiddenScenarioShowsOnlyMapAndLabels) {
  SetScenarioFlags(8);
  LoadWar();
  menuBattle.PutOfficer(3, 0, 1000, 1000);
  // The entry is written before Make because SetMapPanel copies the HUD labels into the list; the
  // count is already 1 before Setup runs.
  map.labels[0] = PackMapLabel(CMapLabelList::kOfficer, 3);
  Make(0);
  EXPECT_EQ(info->labels->count, 1u);
  info->Setup(0);
  EXPECT_EQ(info->hidden, 1u);
  EXPECT_TRUE(info->dialog.IsHidden());
  for (int i = 0; i < 12; ++i) info->Step(1.0f);
  // Draws recorded so far are dropped, so the count below covers this one Render.
  map.draws.clear();
  const auto quads = Drawn([&] { info->Render(7); });
  EXPECT_TRUE(PartsOfSprite(quads, 51).empty());  // no title bar
  EXPECT_FALSE(PartsOfSprite(quads, 54).empty());  // the label
  EXPECT_EQ(map.draws.size(), 1u);
}

TEST_F(StageInfoPanelTest, ThePanelBodyDrawsWithItsLabels) {
  LoadWar();
  menuBattle.PutGoal(0);
  Make(0);
  info->Setup(0);
  for (int i = 0; i < 12; ++i) info->Step(1.0f);
  EXPECT_TRUE(info->IsOpen());
  EXPECT_TRUE(info->labelsReady);
  EXPECT_TRUE(info->portrait.IsOpen()) << "the portraits open with the panel";
  EXPECT_FLOAT_EQ(info->portrait.rect[2], 1656.0f);
  const auto quads = Drawn([&] { info->Render(7); });
  EXPECT_FALSE(PartsOfSprite(quads, 51).empty());
  EXPECT_FALSE(PartsOfSprite(quads, 60).empty());
  // Without labels the map panel is the owner's to draw.
  Make(0, false);
  info->Setup(0);
  for (int i = 0; i < 12; ++i) info->Step(1.0f);
  map.draws.clear();
  (void)Drawn([&] { info->Render(7); });
  EXPECT_TRUE(map.draws.empty());
  // Closing the panel must also start closing the portraits, which opened along with it.
  info->Close();
  EXPECT_TRUE(info->portrait.IsClosing());
}

}  // namespace
}  // namespace talv::testing
