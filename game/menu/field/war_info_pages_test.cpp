// The field menus' war page and introduction page: the current war's views
// one at a time beside the map, switching and backing out, a war without a
// record, and the introduction's decide and cancel.
#include "game/menu/field/war_info_pages.h"

#include <gtest/gtest.h>

#include "game/menu/battleentry/war_info_views.h"
#include "game/menu/field/field_test_support.h"
#include "game/menu/field/map_panel.h"

namespace talv::testing {
namespace {

// Each test starts with a loaded war and one map panel. MakeInfo builds a war page around them and
// opens it, while the introduction test creates its own pages because they take no map.
class WarInfoPagesTest : public FieldMenuTest {
 protected:
  void SetUp() override {
    FieldMenuTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the war
    // and the map panel would be set up on a half-built fixture.
    if (HasFatalFailure()) return;
    LoadWar();
    mapPanel = Own(CreateMenuMapPanel(&mainHeap));
  }
  // Gives the page its war and map before opening it. Returns null when the factory does, so each
  // test asserts on the result before using it.
  CWarInfoPage* MakeInfo(i32 war) {
    auto* page = static_cast<CWarInfoPage*>(Own(CreateWarInfoPage(&mainHeap)));
    if (!page) return nullptr;
    WarInfoPageSetup(page, 0, war, mapPanel, 0);
    OpenPage(page);
    return page;
  }
  // A closing view counts as not shown, so the checks after a switch hold even while the previous
  // view is still on its way out.
  static bool Shown(const CMenuObject* view) { return !view->IsHidden() && !view->IsClosing(); }

  CMenuMapPanel* mapPanel = nullptr;
};

TEST_F(WarInfoPagesTest, TheWarPageShowsTheWarsViewsOneAtATimeBesideTheMapUntilCancel) {
  CWarInfoPage* page = MakeInfo(static_cast<i32>(kWar));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->captionMessage, 49u);
  EXPECT_EQ(page->scenarioView->war, static_cast<i32>(kWar));
  EXPECT_EQ(page->scenarioView->scenarioId, kScenario);
  EXPECT_EQ(page->rewardView->war, static_cast<i32>(kWar));
  EXPECT_EQ(page->recordView->war, static_cast<i32>(kWar));
  EXPECT_EQ(page->scenarioView->rect[0], 108.0f);
  EXPECT_EQ(page->scenarioView->rect[1], 234.0f);
  EXPECT_EQ(mapPanel->layout, static_cast<i32>(CWarInfoPage::kMapLayout));
  EXPECT_FALSE(mapPanel->IsHidden());
  EXPECT_TRUE(Shown(page->scenarioView));
  EXPECT_TRUE(page->rewardView->IsHidden());

  // Right and left go round the three views with the switch sound.
  struct SStep {
    u32 button, view;
  };
  // Three rights lead from view 0 to 1, 2 and back to 0, and the left then goes from 0 to 2, so
  // the wrap is covered in both directions.
  const SStep steps[] = {{kUiButtonRight, CWarInfoPage::kRewardView},
                         {kUiButtonRight, CWarInfoPage::kRecordView},
                         {kUiButtonRight, CWarInfoPage::kScenarioView},
                         {kUiButtonLeft, CWarInfoPage::kRecordView}};
  for (const SStep& s : steps) {
    Tap(page, s.button);
    EXPECT_EQ(page->viewShown, s.view);
    // Comparing the whole list also fails on a second or a different sound, not just on a missing
    // one.
    EXPECT_EQ(sound.Take(), (std::vector<u32>{CWarInfoPage::kSeSwitch}));
    for (u32 n = 0; n < CWarInfoPage::kViewCount; ++n) EXPECT_EQ(Shown(page->View(n)), n == s.view);
  }
  EXPECT_FALSE(Drawn([&] { page->Render(7); }).empty());

  Tap(page, kCancel);
  EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeCancel}));
  // The panel may still be closing or already be hidden at this point, so either state passes.
  EXPECT_TRUE(mapPanel->IsClosing() || mapPanel->IsHidden());
  EXPECT_EQ(RunToClose(page), 2u);
}

TEST_F(WarInfoPagesTest, AWarWithoutARecordShowsNoViewButTheMapAndStillBacksOut) {
  CWarInfoPage* page = MakeInfo(-1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->scenarioView->war, -1);
  EXPECT_EQ(page->scenarioView->scenarioId, CScenarioInfoPanel::kNoScenario);
  EXPECT_EQ(page->scenarioView->startPeriod, CScenarioInfoPanel::kNoPeriod);
  // Sprite 62 is the one the introduction test finds for a valid war, so its absence here shows
  // that no scenario was drawn.
  EXPECT_TRUE(PartsOfSprite(Drawn([&] { page->scenarioView->Render(7); }), 62).empty());
  Tap(page, kCancel);
  EXPECT_EQ(RunToClose(page), 2u);
  // A set-up of another kind of page does nothing.
  WarInfoPageSetup(nullptr, 0, 0, mapPanel, 0);
  // The page is a war page, not an introduction. Neither call is followed by a check, so all the
  // test asks is that both return.
  WarIntroPageSetup(page, 0, 0, 0, 0);
}

TEST_F(WarInfoPagesTest, TheIntroductionCentresTheScenarioAndDecideOrCancelGoesOn) {
  // Both buttons must lead to the same end, the decide sound and result 1, so the loop runs the
  // same checks on a fresh page for each.
  for (const u32 button : {kDecide, kCancel}) {
    SCOPED_TRACE(button);
    auto* page = static_cast<CWarIntroPage*>(Own(CreateWarIntroPage(&mainHeap)));
    ASSERT_NE(page, nullptr);
    WarIntroPageSetup(page, 0, 0, static_cast<i32>(kWar), 0);
    OpenPage(page);
    EXPECT_EQ(page->scenarioView->war, static_cast<i32>(kWar));
    EXPECT_EQ(page->scenarioView->rect[0], 594.0f);
    EXPECT_EQ(page->scenarioView->rect[1], 231.0f);
    EXPECT_TRUE(page->scenarioView->IsOpen());
    EXPECT_FALSE(PartsOfSprite(Drawn([&] { page->Render(7); }), 62).empty());
    Tap(page, button);
    EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeDecide}));
    EXPECT_EQ(RunToClose(page), 1u);
  }
}

}  // namespace
}  // namespace talv::testing
