// The material gain page: its rows from the battle-start counts, the close
// on an empty list and the detail panel's toggle.
#include "game/menu/result/material_gain_page.h"

#include "game/menu/common/item_detail_panel.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/result/result_growth_test_support.h"

namespace material_gain_page_test {

using talv::testing::ResultGainPageTest;

// These live outside the fixture so that the snapshot lambda can reach them without a capture;
// SetUp resets them because they outlast a single test.
u16 g_before[130] = {};
bool g_kept = true;

class MaterialGainPageTest : public ResultGainPageTest {
 protected:
  void SetUp() override {
    ResultGainPageTest::SetUp();
    // A fatal failure inside the base SetUp returns from that function alone, so it has to be
    // checked before going on.
    if (HasFatalFailure()) return;
    std::fill(std::begin(g_before), std::end(g_before), u16{0});
    g_kept = true;
    test::UseMenuFakes().battle.materialSnapshot = [](u16(&out)[130]) {
      std::copy(std::begin(g_before), std::end(g_before), out);
      return g_kept;
    };
    LoadGameData();
  }
  // Make destroys the page of an earlier call, so a second Open in one test starts fresh and
  // leaves the old pointer invalid.
  CMaterialGainPage* Open() {
    auto* materials = Make<CMaterialGainPage>(CreateMaterialGainPage(&mainHeap));
    if (materials) materials->OpenWithParam(0);
    return materials;
  }
};

TEST_F(MaterialGainPageTest, RowsAreTheMaterialsThatRoseWithTheirGains) {
  // Material 3 goes from 5 to 9 and must show 4; 129 is the last index of the snapshot and covers
  // the end of the loop.
  g_before[3] = 5;
  g_RosterData.m_materialStock[3] = 9;
  g_before[7] = 4;
  g_RosterData.m_materialStock[7] = 2;  // fell: no row
  g_RosterData.m_materialStock[129] = 1;
  CMaterialGainPage* materials = Open();
  ASSERT_NE(materials, nullptr);
  ASSERT_EQ(materials->list->rowCount, 2u);
  EXPECT_EQ(materials->list->rows[0].id, 3);
  EXPECT_EQ(materials->list->rows[0].count, 4u);
  EXPECT_EQ(materials->list->rows[1].id, 129);
  EXPECT_EQ(materials->list->rows[2].id, -1);
  EXPECT_EQ(materials->list->SelectedId(), 3);

  // Without the battle's counts nothing counts as gained.
  g_kept = false;
  materials = Open();
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->list->rowCount, 0u);
}

TEST_F(MaterialGainPageTest, AnEmptyListTakesDecideOrCancel) {
  for (u32 button : {kUiButtonDecide, kUiButtonCancel}) {
    // A new page for each button, because the first one has closed by the second pass.
    CMaterialGainPage* materials = Open();
    ASSERT_NE(materials, nullptr);
    Run(12);
    (void)Press(button);
    ASSERT_TRUE(RunUntil([&] { return materials->IsHidden(); }));
    EXPECT_EQ(materials->closeResult, 1u) << button;
  }
}

TEST_F(MaterialGainPageTest, TheDetailPanelTogglesAndBlocksTheListAndTheClose) {
  g_RosterData.m_materialStock[3] = 2;
  g_RosterData.m_materialStock[4] = 1;
  CMaterialGainPage* materials = Open();
  ASSERT_NE(materials, nullptr);
  Run(12);
  (void)sound.Take();
  (void)Press(CMaterialGainPage::kDetailButton);
  EXPECT_TRUE(materials->IsDetailShown());
  EXPECT_EQ(materials->detail->itemId, 3);
  EXPECT_EQ(Count(sound.Take(), CMaterialGainPage::kSeDetail), 1u);
  // UpdateMain sets inputOn from the panel's state, so one more step runs with the panel showing
  // before it is read.
  Run(1);
  EXPECT_EQ(materials->list->inputOn, 0u) << "the list takes no pad";
  (void)Press(kUiButtonDown);
  EXPECT_EQ(materials->list->cursor, 0u);
  (void)Press();
  EXPECT_TRUE(materials->IsOpen()) << "no close while the panel shows";
  (void)Press(CMaterialGainPage::kDetailButton);
  // Waits for hidden, not just closing, because the list gets the pad back only then.
  ASSERT_TRUE(RunUntil([&] { return materials->detail->IsHidden(); }));
  EXPECT_EQ(materials->list->inputOn, 1u);
  (void)Press();
  EXPECT_EQ(materials->closeResult, 1u);
}

}  // namespace material_gain_page_test
