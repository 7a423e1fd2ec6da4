#include "game/menu/field/map_panel.h"

#include <gtest/gtest.h>

#include "game/menu/field/field_test_support.h"

namespace talv::testing {
namespace {

class MapPanelTest : public FieldMenuTest {
 protected:
  CMenuMapPanel* Make() { return Own(CreateMenuMapPanel(&mainHeap)); }
  // Copies the array into a vector, so that EXPECT_EQ compares the four values rather than
  // addresses.
  static std::vector<f32> Rect(const f32 (&r)[4]) { return {r[0], r[1], r[2], r[3]}; }
};

TEST_F(MapPanelTest, LayoutsPickTheMapModeAndView) {
  LoadWar();
  CMenuMapPanel* panel = Make();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->visible, 1u);
  EXPECT_EQ(panel->frame, 1u);
  struct SCase {
    i32 index;
    u64 flags;
    i32 stored;
    const char* mode;
    std::vector<f32> view;
  };
  // The row {1, 4, 1} shows that the battle flag leaves layouts other than 4 alone. The last two
  // rows share a rectangle but differ in mode: 5 reached from 4 is compact, 5 asked for directly
  // is full.
  const SCase cases[] = {
      {0, 0, 0, "full", {1100, 356, 1600, 856}},  {1, 4, 1, "full", {1238, 356, 1738, 856}},
      {2, 0, 2, "full", {1100, 200, 1600, 700}},  {3, 0, 3, "full", {314, 272, 814, 772}},
      {4, 0, 4, "compact", {1416, 105, 1776, 465}}, {4, 4, 5, "compact", {1464, 105, 1776, 417}},
      {5, 0, 5, "full", {1464, 105, 1776, 417}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.index << " flags " << c.flags);
    battle.word = c.flags;
    map.calls.clear();
    panel->SetLayout(c.index);
    EXPECT_EQ(panel->layout, c.stored);
    // The exact list also fixes the order: the mode is set once, then the view.
    EXPECT_EQ(map.calls, (std::vector<std::string>{c.mode, "view"}));
    EXPECT_EQ(Rect(map.viewRect), c.view);
  }
  // Past the table only the index is stored.
  map.calls.clear();
  // 6 is the first index past the table, so this tests the boundary itself.
  panel->SetLayout(6);
  EXPECT_EQ(panel->layout, 6);
  EXPECT_TRUE(map.calls.empty());
}

TEST_F(MapPanelTest, WithoutAMapIndicesAreStoredAndOnlyTheFrameDraws) {
  LoadWar();
  withMap = false;
  // The flag would turn 4 into 5 if a map were there; the stored 4 below shows that the
  // replacement depends on the map.
  battle.word = 4;
  CMenuMapPanel* panel = Make();
  panel->SetLayout(4);
  EXPECT_EQ(panel->layout, 4);
  panel->Open();
  // Twelve steps of one frame outlast the nine-frame fade, so the panel is fully open when
  // rendered.
  for (int i = 0; i < 12; ++i) panel->Step(1.0f);
  const auto quads = Drawn([&] { panel->Render(7); });
  EXPECT_EQ(PartsOfSprite(quads, 63).size() + PartsOfSprite(quads, 99).size() > 0, true);
  f32 out[2] = {1, 1};
  const f32 world[2] = {100, 100};
  EXPECT_FALSE(panel->WorldToScreen(out, world));
  EXPECT_FALSE(panel->TestMapIconFlag(0, 0));
  f32 rect[4];
  // With no map there is no draw offset, so the rectangle is the table row itself.
  ASSERT_TRUE(panel->GetLayoutRect(rect, 1));
  EXPECT_EQ((std::vector<f32>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<f32>{1238, 356, 1738, 856}));
}

TEST_F(MapPanelTest, TheMapDrawsOncePastTheFadesFirstFrames) {
  LoadWar();
  CMenuMapPanel* panel = Make();
  panel->SetLayout(0);
  panel->Open();
  std::vector<bool> mapDrawn;
  for (int i = 0; i < 9; ++i) {
    panel->Step(1.0f);
    // Cleared at each step, so every entry of mapDrawn speaks for one frame and the last frame's
    // draw remains for the check after the loop.
    map.draws.clear();
    (void)Drawn([&] { panel->Render(7); });
    mapDrawn.push_back(!map.draws.empty());
  }
  // Timer 1-6 hides the map, 7 and on shows it (open at 9).
  EXPECT_EQ(mapDrawn, (std::vector<bool>{false, false, false, false, false, false, true, true, true}));
  ASSERT_TRUE(panel->IsOpen());
  // The 1 is the fixed argument Draw passes to the map, not the 7 given to Render.
  EXPECT_EQ(map.draws, (std::vector<u32>{1}));
  panel->Close();
  // Closing counts the timer down from 9. At 8 it is still above 6.75 and the map draws; two more
  // frames bring it to 6 and the map goes.
  panel->Step(1.0f);  // timer 8
  map.draws.clear();
  (void)Drawn([&] { panel->Render(7); });
  EXPECT_EQ(map.draws.size(), 1u);
  panel->Step(2.0f);  // timer 6
  map.draws.clear();
  (void)Drawn([&] { panel->Render(7); });
  EXPECT_TRUE(map.draws.empty());
  // The map steps in seconds; a finished close hides the panel.
  map.updates.clear();
  // The limit of 10 only keeps a close that never finishes from hanging the test.
  for (int i = 0; i < 10 && !panel->IsHidden(); ++i) panel->Step(3.0f);
  EXPECT_TRUE(panel->IsHidden());
  ASSERT_FALSE(map.updates.empty());
  // Three frames come to 0.05 seconds.
  EXPECT_FLOAT_EQ(map.updates[0], 3.0f * 0.016666668f);
}

TEST_F(MapPanelTest, HiddenPanelOrLayoutPastTheTableDrawsNothing) {
  LoadWar();
  CMenuMapPanel* panel = Make();
  panel->SetLayout(1);
  panel->Open();
  for (int i = 0; i < 12; ++i) panel->Step(1.0f);
  // The flag is switched off on a fully open panel, so the empty results below come from the flag
  // and not from a fade.
  panel->visible = 0;
  map.updates.clear();
  panel->Step(1.0f);
  EXPECT_TRUE(map.updates.empty());
  EXPECT_TRUE(Drawn([&] { panel->Render(7); }).empty());
  panel->visible = 1;
  // Visible again, but with a stored index that has no table row, so Draw returns before the frame
  // as well as the map.
  panel->SetLayout(7);
  map.draws.clear();
  EXPECT_TRUE(Drawn([&] { panel->Render(7); }).empty());
  EXPECT_TRUE(map.draws.empty());
}

TEST_F(MapPanelTest, VisibilityFollowsTheTwoPlayerRule) {
  struct SCase {
    u32 players;
    u32 mode;
    u8 warFlags;
    u32 keep;
    bool forceObject;
    u8 objectFlags;
    u32 before;
    u32 after;
  };
  // In the two-player rows `before` is the opposite of `after`, so a rule that wrote nothing would
  // fail. The one-player rows try both values to show that neither is touched. The last row has
  // every reason to hide, yet mode 3 overrides them.
  const SCase cases[] = {
      {1, 0, 8, 0, true, 0, 0, 0},     // one player: unchanged
      {1, 0, 8, 0, true, 0, 1, 1},     //
      {2, 0, 0, 0, true, 0, 0, 1},     // two players, an ordinary war: visible
      {2, 0, 8, 0, true, 0, 1, 0},     // one visible slot, keep 0: hidden
      {2, 0, 8, 1, true, 0, 0, 1},     // kept while force 1's object is there
      {2, 0, 8, 1, true, 0x80, 1, 0},  // its flag bit 7: hidden
      {2, 0, 8, 1, false, 0, 1, 0},    // no object: hidden
      {2, 3, 8, 0, false, 0x80, 0, 1},  // game mode 3 ends visible
  };
  LoadWar({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 8);
  // Without a current war the war's bit is not read.
  currentWar = -1;
  playerCount = 2;
  u32 visible = 0;
  CMenuMapPanel::ApplyVisibilityRule(&visible, 0);
  EXPECT_EQ(visible, 1u);
  currentWar = kWar;
  CMenuMapPanel* panel = Make();
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "players " << c.players << " mode " << c.mode << " keep " << c.keep);
    playerCount = c.players;
    gameMode = c.mode;
    // Patches byte 108 of the current war's 112-byte record in the file data. The table is then
    // unloaded, loaded and set up again so that the record carries the new value.
    File(7489)[CWarTable::kWarOffset + 112 * kWar + 108] = c.warFlags;
    g_WarTable.Unload();
    ASSERT_TRUE(g_WarTable.Load());
    ASSERT_TRUE(g_WarTable.Setup());
    menuBattle.forceObject = c.forceObject;
    menuBattle.forceObjectFlags = c.objectFlags;
    panel->visible = c.before;
    panel->UpdateVisibility(c.keep);
    EXPECT_EQ(panel->visible, c.after);
  }
}

TEST_F(MapPanelTest, MarkersGoToTheirListsAndFullListsIgnoreThem) {
  LoadWar();
  CMenuMapPanel* panel = Make();
  const f32 p[2] = {5, 6};
  panel->AddMarker(p, 9, 1);
  panel->AddMarker(p, 10, 2);
  panel->AddMarker(p, 103, 3);
  // Kinds 0 and 104 match no special list, so both land in the general entries; 104 also checks
  // the neighbour of 103.
  panel->AddMarker(p, 0, 4);
  panel->AddMarker(p, 104, 5);
  ASSERT_EQ(map.listA.size(), 2u);
  EXPECT_EQ(map.listA[1].value, 2u);
  ASSERT_EQ(map.listB.size(), 1u);
  EXPECT_EQ(map.listB[0].value, 3u);
  ASSERT_EQ(map.entries.size(), 2u);
  EXPECT_EQ(map.entries[1].kind, 104);
  EXPECT_EQ(map.entries[1].value, 5u);
  // Two entries are already present, so 30 of these 40 fit: values 100 to 129. The other ten are
  // dropped without disturbing the earlier ones.
  for (u32 i = 0; i < 40; ++i) panel->AddMarker(p, 7, 100 + i);
  EXPECT_EQ(map.entries.size(), 32u);
  EXPECT_EQ(map.entries.back().value, 129u);
  withMap = false;
  panel->AddMarker(p, 9, 1);
  EXPECT_EQ(map.listA.size(), 2u);
}

TEST_F(MapPanelTest, LayoutSizesRectsAndQueriesGoThroughTheMap) {
  LoadWar();
  CMenuMapPanel* panel = Make();
  EXPECT_FLOAT_EQ(CMenuMapPanel::GetLayoutWidth(0), 50.0f);
  EXPECT_FLOAT_EQ(CMenuMapPanel::GetLayoutHeight(3), 50.0f);
  EXPECT_FLOAT_EQ(CMenuMapPanel::GetLayoutWidth(4), 36.0f);
  // The narrow layout is 312 high, and a tenth of that is 31.2.
  EXPECT_FLOAT_EQ(CMenuMapPanel::GetLayoutHeight(5), 31.2f);
  EXPECT_FLOAT_EQ(CMenuMapPanel::GetLayoutWidth(6), 0.0f);
  map.drawOffset[0] = 10;
  map.drawOffset[1] = -20;
  f32 rect[4];
  ASSERT_TRUE(panel->GetLayoutRect(rect, 2));
  // The offset (10, -20) moves both corners alike: 1100 and 1600 gain 10, 200 and 700 lose 20, and
  // the size stays 500 by 500.
  EXPECT_EQ((std::vector<f32>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<f32>{1110, 180, 1610, 680}));
  EXPECT_FALSE(panel->GetLayoutRect(rect, 6));
  // 0x4 is bit 2. The panel returns the map's own answer, which differs here between indices 3 and
  // 12.
  map.iconFlags = 0x4;
  EXPECT_TRUE(panel->TestMapIconFlag(2, 3));
  EXPECT_FALSE(panel->TestMapIconFlag(2, 12));
  f32 out[2];
  const f32 world[2] = {1000, 2500};
  ASSERT_TRUE(panel->WorldToScreen(out, world));
  EXPECT_FLOAT_EQ(out[0], 10.0f);
  EXPECT_FLOAT_EQ(out[1], 25.0f);
}

}  // namespace
}  // namespace talv::testing
