// The briefing banners: the timeline and what it switches (flags, the map,
// sound), the end state, and what the banner draws when.
#include "game/hud/hud_banners.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

// One strip and both banners, wired to each other, so a test can start a banner directly through
// SetState or by way of the strip's ShowMessage. The service calls they cause are recorded as
// strings in world.log.
class BannerTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(briefing.Init());
    ASSERT_TRUE(cutIn.Init());
  }
  // Seconds (in 1/60 steps) until the banner's state leaves `state`.
  f32 SecondsIn(CHudBannerBase& b, u32 state) {
    // The cap of 1000 steps (about 16.7 s) ends the loop for a state that has no timed exit, such
    // as kPaused.
    int n = 0;
    while (b.bannerState == state && n < 1000) {
      b.Update(1.0f / 60);
      ++n;
    }
    return static_cast<f32>(n) / 60;
  }
  Quads Draw(CHudBannerBase& b) {
    NewFrame();
    return Capture([&] { b.Draw(kHudLayerBanner); });
  }

  // The strip takes the addresses of banners declared after it. That works only while its
  // constructor does not read through them.
  CHudAnnouncePanel strip{SHudAnnounceContext{Hud(), Common(), &textList, &briefing, &cutIn}};
  CHudBriefingBanner briefing{Hud(), &strip};
  CHudCutInBanner cutIn{Hud(), &strip};
};

TEST_F(BannerTest, TheTimelineCentresTheMapThenPausesTheBattle) {
  EXPECT_FALSE(briefing.IsHudBannerShowing());
  briefing.SetState(CHudBannerBase::kStarted);
  EXPECT_TRUE(briefing.IsHudBannerShowing());
  EXPECT_TRUE(world.Has("EnterMapLargeMode"));
  // The thresholds use a strict > on a summed float clock, so the change may come a step late; 1.5
  // steps of tolerance cover that.
  EXPECT_NEAR(SecondsIn(briefing, 0), 1.0f, 1.5f / 60);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_CUT_IN_HEADER);
  // State 1 raises the header flag but leaves the map alone; the large rectangle comes with state
  // 2.
  EXPECT_FALSE(world.Has("SetMapRect 600 78 720 720"));
  EXPECT_NEAR(SecondsIn(briefing, 1), 1.35f - 1.0f, 1.5f / 60);
  EXPECT_TRUE(world.Has("StartTargetFade"));
  EXPECT_TRUE(world.Has("SetMapRect 600 78 720 720"));
  EXPECT_TRUE(briefing.IsBannerPast045());
  SecondsIn(briefing, 2);
  EXPECT_TRUE(briefing.IsBannerPast030());
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_BRIEFING_PAUSE);
  EXPECT_NEAR(SecondsIn(briefing, 3), 1.56f - 1.5f, 1.5f / 60);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kPaused);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_BRIEFING_PAUSE);
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_CUT_IN_HEADER);
  EXPECT_TRUE(world.Has("PauseAllSound 1"));

  // The pause lasts until the strip ends the banner.
  for (int i = 0; i < 600; ++i) briefing.Update(1.0f / 60);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kPaused);
  // Ten more seconds in the pause must not pause the sound again.
  EXPECT_EQ(world.Count("PauseAllSound 1"), 1u);
  briefing.SetState(CHudBannerBase::kEnded);
  EXPECT_FALSE(briefing.IsHudBannerShowing());
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_BRIEFING_PAUSE);
  EXPECT_EQ(briefing.timer, -1.0f);
  EXPECT_TRUE(world.Has("ResumeAllSound"));
  // Being the last entry matters: the normal rectangle has to be set after large mode is left.
  EXPECT_EQ(world.log.back(), "SetMapRect 1416 105 360 360");
}

TEST_F(BannerTest, TwoViewBattlesGetTheSmallerMapBack) {
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  cutIn.SetState(CHudBannerBase::kStarted);
  cutIn.SetState(CHudBannerBase::kEnded);
  EXPECT_EQ(world.log.back(), "SetMapRect 1464 105 312 312");
  // An exact comparison: with no Update between start and end, neither the header flag nor the
  // pause flag may have appeared.
  EXPECT_EQ(g_BattleGlobals.flags, eBF_SPLIT_VIEW);
}

TEST_F(BannerTest, TheBriefingBannerEndsTheStripsLayoutWhenTheMissionAsks) {
  for (const bool asks : {false, true}) {
    world.missionEndsBriefing = asks;
    // Starts the banner through the strip, which the assertion on the next line confirms.
    strip.ShowMessage("Map", CHudAnnouncePanel::kCategoryBriefing, -1);
    ASSERT_EQ(briefing.bannerState, CHudBannerBase::kStarted);
    briefing.stampHeader = 1;
    briefing.Update(1.0f / 60);
    EXPECT_EQ(briefing.frames, 1u);
    EXPECT_EQ(strip.briefing, 1);
    briefing.Update(1.0f / 60);
    EXPECT_EQ(briefing.frames, 2u);
    EXPECT_EQ(strip.briefing, asks ? 0 : 1);
    // When the mission asks, the second update ends the banner from inside its own StepFrames, by
    // way of the strip's EndBriefingLayout.
    EXPECT_EQ(briefing.bannerState, asks ? CHudBannerBase::kEnded : CHudBannerBase::kStarted);
    // The count holds for a different reason in each pass: an ended banner returns early from
    // Update, a running one stops in StepFrames.
    briefing.Update(1.0f / 60);
    EXPECT_EQ(briefing.frames, 2u) << "the count stops at 2";
  }
  // A restart drops the wide header.
  briefing.stampHeader = 1;
  briefing.SetState(CHudBannerBase::kStarted);
  EXPECT_EQ(briefing.stampHeader, 0u);
}

TEST_F(BannerTest, TheHeaderPopsUpDimsTheScreenAndLandsOnTheStrip) {
  briefing.SetState(CHudBannerBase::kStarted);
  EXPECT_TRUE(Draw(briefing).empty()) << "no draw before the second update";
  // Steps up to an elapsed time and draws there. The 1e-4 margin keeps rounding in the summed
  // clock from causing one step too many.
  auto at = [&](f32 e) {
    while (briefing.Elapsed() + 1e-4f < e) briefing.Update(1.0f / 60);
    return Draw(briefing);
  };
  // Finds the header by size alone, from half extents. The rings are square, so they cannot match
  // its 900 by 120 shape.
  auto header = [](const Quads& q, f32 hw, f32 hh) {
    return std::find_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
      return std::fabs(c.Width() - 2 * hw) < 0.5f && std::fabs(c.Height() - 2 * hh) < 0.5f;
    });
  };
  // 0.15 s: half-way through the pop-up, scale 1.3, no dim yet.
  Quads q = at(0.15f);
  auto h = header(q, 450 * 1.3f, 60 * 1.3f);
  ASSERT_NE(h, q.end());
  EXPECT_NEAR(h->Left() + h->Width() / 2, 960, 0.5f);
  // The top byte of the colour is alpha: 255 * 0.5 gives 127.
  EXPECT_NEAR(h->Colour() >> 24, 127, 2);
  EXPECT_EQ(std::count_if(q.begin(), q.end(), [](const S_CAPTURED_QUAD& c) { return c.Width() == 1920; }), 0);
  // 0.3 s to 1.0 s: full size and opaque.
  q = at(0.6f);
  h = header(q, 450, 60);
  ASSERT_NE(h, q.end());
  EXPECT_EQ(h->Colour() >> 24, 255u);
  // Past 1.56 s: the dim at 128, the header on the strip's stamp rectangle.
  q = at(1.7f);
  const auto dim = std::find_if(q.begin(), q.end(), [](const S_CAPTURED_QUAD& c) { return c.Width() == 1920; });
  ASSERT_NE(dim, q.end());
  EXPECT_EQ(dim->Colour() >> 24, 128u);
  f32 stamp[4];
  strip.GetStampRect(stamp);
  // Exact equality is possible because the flight ended at 1.2 s, so the header is at the full
  // target rectangle.
  EXPECT_TRUE(std::any_of(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
    return c.Left() == stamp[0] && c.Top() == stamp[1] && c.Right() == stamp[2] && c.Bottom() == stamp[3];
  }));
  briefing.SetState(CHudBannerBase::kEnded);
  EXPECT_TRUE(Draw(briefing).empty());
}

TEST_F(BannerTest, TheRingsGrowAndFadeOnTheirOwnWindows) {
  cutIn.SetState(CHudBannerBase::kStarted);
  for (int i = 0; i < 18; ++i) cutIn.Update(1.0f / 60);  // e = 0.3 s
  Quads q = Draw(cutIn);
  // Only the second ring (from 0.15 s) is up: 0.15 s into its 1.26 s growth.
  const f32 side = 192 * (1 + 3 * 0.15f / 1.26f);
  const auto ring = std::find_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
    return std::fabs(c.Width() - side) < 0.6f && std::fabs(c.Height() - side) < 0.6f;
  });
  ASSERT_NE(ring, q.end());
  // Still fading in: 127 * 0.625 is about 79.
  EXPECT_NEAR(ring->Colour() >> 24, 127 * 0.15f / 0.24f, 2);
  // Counts square quads of at least 190 pixels, so the first ring, due at 0.45 s, would show up
  // here if it started early.
  EXPECT_EQ(std::count_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
              return std::fabs(c.Width() - c.Height()) < 0.6f && c.Width() >= 190;
            }),
            1);
}

TEST_F(BannerTest, TheCutInPutsItsMarkerSetOnTheMapEveryUpdate) {
  SHudEventMarkerSet& set = world.markerSet;
  std::fill(std::begin(set.kinds), std::end(set.kinds), 255);
  const u8 kinds[5] = {3, 0, 1, 2, 0};
  // Kind 3 reads the block as 16 x then 16 z (i16): entry 0's cell is in the
  // low halves of values 0 and 8.
  i16 cells[32] = {};
  cells[0] = 2;
  cells[16] = -1;
  // Has to come before values[1] to values[4] are set, because this copy overwrites the whole
  // block. Entry 0 keeps its cells, as values 0 and 8 are not written again.
  std::memcpy(set.values, cells, sizeof cells);
  std::copy(kinds, kinds + 5, set.kinds);
  set.values[1] = 6;    // officer 6, force 2
  set.values[2] = 40;   // troop 40, first lookup
  set.values[3] = 41;   // troop 41, second lookup
  set.values[4] = 150;  // an officer off the field
  world.markerSetIndex = 5;
  cutIn.markerSet = 5;
  cutIn.SetState(CHudBannerBase::kStarted);
  // Drops the calls made by SetState, so the log holds the markers alone.
  world.log.clear();
  cutIn.Update(1.0f / 60);
  // Five entries but four calls, in entry order: the absent officer adds nothing. Cell 2 becomes
  // 2500 and cell -1 becomes -500, and force 2 picks sprite 106.
  EXPECT_EQ(world.log, (std::vector<std::string>{"Marker 2500 -500 107 0", "Marker 60 120 106 0", "Grow 40 0 0",
                                                 "Grow 0 41 0"}));
  cutIn.Update(1.0f / 60);
  // The same four again. At 2/60 s the timeline has not reached its first step, so nothing else is
  // logged.
  EXPECT_EQ(world.log.size(), 8u);
  EXPECT_EQ(cutIn.frames, 2u);
}

}  // namespace
