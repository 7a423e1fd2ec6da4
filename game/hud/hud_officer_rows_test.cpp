// The mission targets' officer rows: which row shows the stage point, the
// life share of a troop, the name squeeze and the rows' fade under the
// briefing banner.
#include "game/hud/hud_officer_rows.h"

#include <string>

#include "game/battle/state/troop_record.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;

class OfficerRowsTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    // Point 7 has a maximum of 20 and stands at 5; point 8 has none.
    test::UseHudFakes().rules.stagePointValue = [](u32 point, i32* value, i32* maxValue) {
      *value = 5;
      *maxValue = point == 7 ? 20 : 0;
      return true;
    };
    for (CTroop& t : troops) {
      t.flags = eTF_IN_USE | eTF_LEADER;
      t.leaderMaxLife = 100;
      t.leaderLife = 50;
      t.person = 5;
    }
  }
  SHudOfficerRowList List(u32 troopCount, u16 point) {
    SHudOfficerRowList list;
    for (u32 i = 0; i < troopCount; ++i) list.troops[i] = &troops[i];
    for (u16& p : list.pointIds) p = point;
    return list;
  }

  CTroop troops[3];
};

TEST_F(OfficerRowsTest, TheStagePointTakesTheFirstFreeRowOnly) {
  struct SCase {
    u32 troops;
    u16 point;
    i32 row;
  };
  for (const SCase& c : {SCase{3, 7, -1}, {2, 7, 2}, {0, 7, 0}, {1, 8, -1}, {1, CHudOfficerRows::kNoPoint, -1}}) {
    CHudOfficerRows rows;
    rows.SetRows(List(c.troops, c.point));
    EXPECT_EQ(rows.PointRow(), c.row) << c.troops << " troops, point " << c.point;
    if (c.row >= 0) {
      EXPECT_EQ(rows.gauges[c.row].maxValue, 20.0f);
    }
  }
  // A troop without a maximum leaves its row to the point.
  troops[1].leaderMaxLife = 0;
  CHudOfficerRows rows;
  rows.SetRows(List(3, 7));
  EXPECT_EQ(rows.troops[1], nullptr);
  EXPECT_EQ(rows.PointRow(), 1);
  rows.Update(0.1f);
  EXPECT_EQ(rows.gauges[1].value, 5.0f);
}

TEST_F(OfficerRowsTest, LifeShareKeepsOnePercentOfTheBar) {
  test::UseHudFakes().rules.troopLeaderLife = [](const CTroop*, f32* life, f32* maxLife) {
    *life = 30.0f;
    *maxLife = 60.0f;
    return true;
  };
  struct SCase {
    u64 flags;
    u32 life, maxLife;
    f32 ratio;
  };
  const SCase cases[] = {
      {eTF_IN_USE, 50, 100, 0.5f},
      {eTF_IN_USE, 0, 100, 0.01f},
      {eTF_IN_USE | eTF_WITHDRAWN, 50, 100, 0.01f},  // excluded
      {0, 50, 100, 0.01f},                            // not in use
      {eTF_IN_USE, 50, 0, 0.01f},                     // no maximum
      {eTF_IN_USE | eTF_LEADER_FELL, 50, 100, 0.01f},
      {eTF_SPAWNED, 0, 0, 0.5f},  // the leader character's life
      {eTF_IN_USE, 150, 100, 1.0f},
  };
  for (const SCase& c : cases) {
    CTroop t;
    t.flags = c.flags;
    t.leaderLife = c.life;
    t.leaderMaxLife = c.maxLife;
    EXPECT_FLOAT_EQ(CHudOfficerRows::LifeRatio(t), c.ratio) << c.flags << " " << c.life << "/" << c.maxLife;
  }
  test::UseHudFakes().rules.troopLeaderLife = nullptr;
  CTroop spawned;
  spawned.flags = eTF_SPAWNED;
  EXPECT_FLOAT_EQ(CHudOfficerRows::LifeRatio(spawned), 0.01f);
}

TEST_F(OfficerRowsTest, ALongNameIsSqueezedToExactly240) {
  const std::string longName(40, 'W');
  const f32 size = CHudOfficerRows::NameGlyphWidth(longName.c_str());
  ASSERT_LT(size, CHudOfficerRows::kNameSize);
  g_TextPrinter.size = size;
  f32 width = 0.0f;
  g_TextPrinter.MeasureWidth(longName.c_str(), &width, nullptr, 1);
  EXPECT_NEAR(width, 240.0f, 0.5f);
  g_TextPrinter.ResetStyle();
  EXPECT_EQ(CHudOfficerRows::NameGlyphWidth("Wu"), 30.0f);
}

TEST_F(OfficerRowsTest, PortraitsAndNamesWaitForTheBannerWhileFramesAndBarsStay) {
  static SUiSpriteRecord portrait;
  portrait = *HudSprite(10);
  test::UseHudFakes().gameData.personPortrait = [](u32, u32) -> const SUiSpriteRecord* { return &portrait; };
  test::UseHudFakes().rules.troopDisplayName = [](const CTroop*, char* out, u32 size) { CTextPrinter::CopyText(out, size, "Kai"); };
  CHudOfficerRows rows;
  rows.SetRows(List(1, CHudOfficerRows::kNoPoint));
  CHudBriefingBanner banner(Hud(), nullptr);

  auto draw = [&] {
    NewFrame();
    return Capture([&] { rows.Draw(kHudLayerMain, &banner); });
  };
  // Not showing: everything at full alpha.
  const auto all = draw();
  // Showing, 1.0 s into its 1.8 s: frame (3), gauge frame (3) and bar (3) only.
  banner.bannerState = CHudBannerBase::kStarted;
  banner.timer = CHudBannerBase::kDuration - 1.0f;
  const auto early = draw();
  EXPECT_EQ(early.size(), 9u);
  EXPECT_GT(all.size(), early.size() + 1);  // the portrait and the name's glyphs
  for (const S_CAPTURED_QUAD& q : early) EXPECT_EQ(q.Colour() >> 24, 255u);

  // Past 1.35 s the rows fade in from the bottom one up, 0.054 s apart.
  banner.timer = CHudBannerBase::kDuration - 1.4f;
  rows.StartFade();
  EXPECT_EQ(rows.layout, 1u);
  struct SCase {
    f32 fade;
    u8 alphas[3];
  };
  for (const SCase& c : {SCase{0.0f, {0, 0, 0}}, {0.027f, {0, 0, 127}}, {0.081f, {0, 127, 255}}, {0.27f, {255, 255, 255}}}) {
    rows.fadeTimer = c.fade;
    u8 a[3];
    rows.RowAlphas(&banner, a);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(a[i], c.alphas[i], 1) << c.fade << " row " << i;
  }
  // Once the banner has ended the rows go back to the lower layout.
  banner.bannerState = CHudBannerBase::kEnded;
  u8 a[3];
  rows.RowAlphas(&banner, a);
  EXPECT_EQ(rows.layout, 0u);
  EXPECT_EQ(a[0], 255);
}

}  // namespace
