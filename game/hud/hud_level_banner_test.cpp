// The level-up and grade-up banners: the three tracks' timeline, the close
// that follows it, and what each phase draws.
#include "game/hud/hud_level_banner.h"

#include <cmath>
#include <vector>

#include "game/data/game_flags.h"
#include "game/hud/hud_test_support.h"
#include "game/ui/menu/popup_panel.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

struct SFakeTips : IHudTipSink {
  void RequestTip(u32 tip) override { asked.push_back(tip); }
  std::vector<u32> asked;
};

class LevelBannerTest : public talv::testing::HudTest {
 protected:
  Quads Draw(CHudLevelBanner& b) {
    NewFrame();
    return Capture([&] { b.Draw(kHudLayerMain); });
  }
  static bool Has(const Quads& q, f32 l, f32 t, f32 r, f32 b) {
    for (const auto& c : q)
      if (std::fabs(c.Left() - l) < 0.01f && std::fabs(c.Top() - t) < 0.01f && std::fabs(c.Right() - r) < 0.01f &&
          std::fabs(c.Bottom() - b) < 0.01f)
        return true;
    return false;
  }

  SFakeTips tips;
  CHudBannerA levelUp{Hud(), &tips};
  CHudBannerB gradeUp{Hud()};
};

TEST_F(LevelBannerTest, TracksRunTheirPhasesAndTheBannerClosesAfterTheTitle) {
  ASSERT_TRUE(levelUp.Init(nullptr));
  EXPECT_EQ(levelUp.slideKind, 3u);
  levelUp.state = CMenuObject::kOpen;
  for (int f = 0; f < 25; ++f) levelUp.Update(1.0f);
  EXPECT_EQ(levelUp.bandPhase, 3);
  EXPECT_EQ(levelUp.titlePhase, 2);  // 5 + 5 frames, then 15 of 30
  EXPECT_EQ(levelUp.titleTime, 15.0f);
  for (int f = 25; f < 40; ++f) levelUp.Update(1.0f);
  EXPECT_EQ(levelUp.emblemPhase, 3);
  for (int f = 40; f < 84; ++f) levelUp.Update(1.0f);
  EXPECT_TRUE(levelUp.IsOpen());
  EXPECT_TRUE(tips.asked.empty());
  levelUp.Update(1.0f);  // frame 85: the title's last phase ends
  EXPECT_TRUE(levelUp.TracksDone());
  EXPECT_TRUE(levelUp.IsClosing());
  EXPECT_EQ(tips.asked, (std::vector<u32>{CHudBannerA::kTip}));

  levelUp.ResetTracks();
  EXPECT_EQ(levelUp.titlePhase, 0);
  EXPECT_EQ(levelUp.bandTime, 0.0f);
}

TEST_F(LevelBannerTest, GradeUpWithoutAPopupPanelStillCloses) {
  ASSERT_TRUE(gradeUp.Init(nullptr));
  ASSERT_EQ(g_pPopupPanel, nullptr);
  SetGameFlag(CPopupPanel::kSeenFlag + CHudBannerB::kPopup, 0);
  gradeUp.state = CMenuObject::kOpen;
  for (int f = 0; f < 85; ++f) gradeUp.Update(1.0f);
  EXPECT_TRUE(gradeUp.IsClosing());
  // Never shown, so not marked seen.
  EXPECT_FALSE(IsGameFlagSet(CPopupPanel::kSeenFlag + CHudBannerB::kPopup));
}

TEST_F(LevelBannerTest, PhasesDrawTheBandEmblemAndTitle) {
  ASSERT_TRUE(levelUp.Init(nullptr));
  // Band half open, emblem and title still delayed.
  levelUp.bandTime = 5.0f;
  Quads q = Draw(levelUp);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_TRUE(Has(q, 480, 492, 1440, 528));

  // Emblem half grown (phase 1), title at the start of its zoom (2.0 x).
  levelUp.bandPhase = 1;
  levelUp.bandTime = 0.0f;
  levelUp.emblemPhase = 1;
  levelUp.emblemTime = 7.5f;
  levelUp.titlePhase = 1;
  levelUp.titleTime = 2.5f;  // t = 0.5: scale 1.75
  q = Draw(levelUp);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_TRUE(Has(q, 0, 492, 1920, 528));
  EXPECT_TRUE(Has(q, 864, 430, 1056, 592));
  EXPECT_TRUE(Has(q, 960 - 276 * 1.75f, 510 - 60 * 1.75f, 960 + 276 * 1.75f, 510 + 60 * 1.75f));

  // Phase 2 of the title snaps to full size with two flash copies; the
  // emblem swells by 0.3 as it fades.
  levelUp.emblemPhase = 2;
  levelUp.emblemTime = 7.5f;
  levelUp.titlePhase = 2;
  levelUp.titleTime = 0.0f;
  q = Draw(levelUp);
  ASSERT_EQ(q.size(), 2u + 1u + 3u);
  EXPECT_TRUE(Has(q, 960 - 192 * 1.15f, 511 - 162 * 1.15f, 960 + 192 * 1.15f, 511 + 162 * 1.15f));
  u32 titles = 0;
  for (const auto& c : q) titles += Has({c}, 684, 450, 1236, 570);
  EXPECT_EQ(titles, 3u);

  // All done: nothing.
  levelUp.bandPhase = 3;
  levelUp.emblemPhase = 3;
  levelUp.titlePhase = 5;
  EXPECT_TRUE(Draw(levelUp).empty());
}

TEST_F(LevelBannerTest, GradeUpTitleIsWider) {
  ASSERT_TRUE(gradeUp.Init(nullptr));
  gradeUp.bandPhase = 3;
  gradeUp.emblemPhase = 3;
  gradeUp.titlePhase = 3;
  const Quads q = Draw(gradeUp);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(Has(q, 576, 450, 1344, 570));
}

}  // namespace
