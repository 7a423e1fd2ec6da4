// Game mode 3's score and medal plates: their set-up and medals.
#include "game/hud/hud_mode_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::ShowsSprite;

// Fakes the two lookups behind the set-up; constant 66 and record 7 are the ones with data.
class ModeInfoTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    // Other constants give 0, so reading the wrong one fails the target check.
    test::UseHudFakes().support.battleConstant = [](u32 word) { return word == 66 ? 4000u : 0u; };
    test::UseHudFakes().gameData.modeRecord = [](u32 index, u32* score, u8 medals[3]) {
      if (index != 7) return false;
      *score = 1234;
      medals[0] = 1;
      medals[2] = 1;
      return true;
    };
    ASSERT_TRUE(panel.Init(nullptr));
  }
  CHudModeInfoPanel panel;
};

TEST_F(ModeInfoTest, TheTargetIsTheBattleConstantUnlessTheFirstEventGivesIt) {
  SetupModeInfo(&panel, 7);
  EXPECT_EQ(panel.score, 1234u);
  EXPECT_EQ(panel.target, 4000u);
  EXPECT_EQ(panel.medals[0], 1u);
  EXPECT_EQ(panel.medals[1], 0u);
  EXPECT_EQ(panel.medals[2], 1u);
  test::UseHudFakes().rules.firstEventWord = [](u32 word, u32* out) {
    *out = word == 16 ? 2500u : 0u;
    return true;
  };
  // The panel holds copies, so the new event word shows only after another set-up.
  SetupModeInfo(&panel, 7);
  EXPECT_EQ(panel.target, 2500u);
  // No record: no score and no medals.
  SetupModeInfo(&panel, 3);
  EXPECT_EQ(panel.score, 0u);
  EXPECT_EQ(panel.medals[0] + panel.medals[1] + panel.medals[2], 0u);
}

TEST_F(ModeInfoTest, MedalsNotWonAreGrey) {
  panel.Open();
  // Steps the opening animation to its end, where Update sets the open state.
  for (int i = 0; i < 10; ++i) panel.Step(1.0f);
  ASSERT_TRUE(panel.IsOpen());
  // Gathers the medal colours in drawing order, so index k belongs to medal k.
  const auto medals = [&] {
    NewFrame();
    std::vector<u32> colours;
    for (const auto& q : Capture([&] { panel.Render(kHudLayerMain); }))
      if (ShowsSprite(q, CHudModeInfoPanel::kMedalSprite)) colours.push_back(q.Colour());
    return colours;
  };
  // Init left all three medals at 0, so they share the grey.
  std::vector<u32> none = medals();
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(none[0], none[1]);
  EXPECT_EQ(none[1], none[2]);
  // No new set-up is needed, as Draw reads the field each time.
  panel.medals[1] = 1;
  const std::vector<u32> one = medals();
  ASSERT_EQ(one.size(), 3u);
  EXPECT_NE(one[1], none[1]) << "a won medal is white";
  EXPECT_EQ(one[0], none[0]);
  EXPECT_EQ(one[2], none[2]);
  // Closed, nothing.
  panel.Hide();
  EXPECT_TRUE(medals().empty());
}

}  // namespace
