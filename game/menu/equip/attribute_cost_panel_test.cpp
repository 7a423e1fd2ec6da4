/*
 * Draws the cost panel from small made-up tables and checks the recorded texts and colours. The
 * fixture loads one attribute record and a set of bands, and the test then feeds the same panel a
 * short record, that record marked as at maximum, and finally one without a kind.
 */
#include "game/menu/equip/attribute_cost_panel.h"

#include <gtest/gtest.h>

#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/ui/lists/camp_panels_test_support.h"

namespace talv::testing {
namespace {

constexpr u32 kPanelKind = 3;

class AttributeCostPanelDraw : public CampPanelTest {
 protected:
  void SetUp() override {
    CampPanelTest::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    std::vector<u8> items(CItemTable::kRandomSetOffset + 24 * 16, 0);
    // Slot 1 is empty despite its unit of 9, and the last material has unit 0, so it costs nothing
    // and cannot be short.
    PutAttributeRecord(items, kPanelKind, 100, {3, kNoAttributeMaterial, 40, 129}, {2, 9, 1, 0});
    files.Set(g_ItemTable.GetFileId(), items);
    ASSERT_TRUE(g_ItemTable.Load());
    std::vector<u8> params;
    PutAttributeCostWords(params, {10, 30, 60, 99}, {1, 2, 3, 4}, 500);
    files.Set(g_BattleParamTable.GetFileId(), params);
    ASSERT_TRUE(g_BattleParamTable.Load());
    menuTexts[{5, CAttributeCostPanel::kAtMaximumEntry}] = "MAX";
    menuTexts[{6, CAttributeCostPanel::kShortEntry}] = "SHORT";
    menuTexts[{6, 404}] = "x%d";
    LoadMenuTexts();
    panel.Show();
  }
  void ReleaseParts() override {
    g_ItemTable.Unload();
    g_BattleParamTable.Unload();
    CampPanelTest::ReleaseParts();
  }

  S_PANEL_PICTURE DrawPanel(const SAttributeCostInfo& info) {
    panel.SetInfo(CAttributeCostPanel::kModeRaise, info);
    return Draw([&] { panel.Draw(7); });
  }

  CAttributeCostPanel panel;
};

TEST_F(AttributeCostPanelDraw, AtLevel99TheWarningIsTheMaximumAndNothingIsRed) {
  // Nothing owned and no money: money and both materials short.
  g_RosterData.m_money = 0;
  SAttributeCostInfo info = {};
  ComputeAttributeCost(kPanelKind, 1, 10, info);
  const S_PANEL_PICTURE shortPicture = DrawPanel(info);
  ASSERT_NE(shortPicture.Find("SHORT"), nullptr);
  EXPECT_EQ(shortPicture.Find("MAX"), nullptr);
  const S_PRINTED* money = shortPicture.Find("300");  // 100 + 10 x 20
  ASSERT_NE(money, nullptr);
  // The short colour is taken from the picture itself, so the test does not depend on the
  // palette's values.
  const u32 red = money->colour;
  const S_PRINTED* material = shortPicture.Find("x4");  // unit 2, band 2: one level is 2 x 2
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->colour, red);

  // The short flags stay set, so the next picture shows that the maximum flag alone suppresses
  // them.
  info.atMaximum = 1;
  const S_PANEL_PICTURE maxPicture = DrawPanel(info);
  ASSERT_NE(maxPicture.Find("MAX"), nullptr);
  EXPECT_EQ(maxPicture.Find("SHORT"), nullptr);
  for (const S_PRINTED& t : maxPicture.texts) EXPECT_NE(t.colour, red) << t.text;

  // Kind 46 draws nothing at all.
  info.kind = kAttributeNone;
  EXPECT_TRUE(DrawPanel(info).quads.empty());
}

}  // namespace
}  // namespace talv::testing
