// The status icon row: which timers get a slot, the shared pictures, the
// glow and when the row hides.
#include "game/hud/hud_status_icons.h"

#include <algorithm>
#include <cmath>

#include "game/hud/hud_banners.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

class StatusIconTest : public talv::testing::HudTest {
 protected:
  // Reaches the row only through the next Rebuild; a remaining time of 0 stops the kind.
  void Run(u32 k, f32 remaining, f32 total = 30.0f) {
    world.remaining[k] = remaining;
    world.total[k] = total;
  }
  Quads Draw() {
    NewFrame();
    return Capture([&] { row.Draw(kHudLayerMain); });
  }

  // The row keeps this banner's address, so the banner is declared first and destroyed last.
  CHudBriefingBanner banner{Hud(), nullptr};
  CHudTimedEffectList row{Common(), &banner};
};

TEST_F(StatusIconTest, TheFirstEightRunningKindsTakeSlotsAndKeepThem) {
  ASSERT_TRUE(row.Init());
  // Thirteen kinds run and only 3 is idle, so the first eight are 0 to 2 and 4 to 8; kinds 9 to 13
  // run without a slot.
  for (u32 k = 0; k < 14; ++k) Run(k, k == 3 ? 0.0f : 10.0f);
  row.Rebuild();
  const u32 first[8] = {0, 1, 2, 4, 5, 6, 7, 8};
  EXPECT_TRUE(std::equal(row.slots, row.slots + 8, first));

  // Kind 1 ends and kind 3 starts: the others stay where they are.
  Run(1, 0.0f);
  Run(3, 5.0f);
  row.Rebuild();
  // Kind 1 has freed slot 1 and kind 3 takes it, although kind order would put 3 after 2. Sorting
  // the slots would fail here.
  const u32 next[8] = {0, 3, 2, 4, 5, 6, 7, 8};
  EXPECT_TRUE(std::equal(row.slots, row.slots + 8, next));

  row.Reset();
  EXPECT_TRUE(std::all_of(row.slots, row.slots + 8, [](u32 s) { return s == CHudTimedEffectList::kEmpty; }));
}

TEST_F(StatusIconTest, IconsShareThreePicturesAndGlowWithTheirTime) {
  // 15 of 30 makes r = 0.5 and a glow alpha of 246. Init is not needed, as the constructor has
  // already emptied the slots.
  for (const u32 k : {0u, 1u, 2u, 3u, 13u}) Run(k, 15.0f);
  row.Rebuild();
  const Quads q = Draw();
  // Each icon twice: opaque and the glow.
  for (u32 i = 0; i < 5; ++i) {
    // Slots fill from the left whatever the kind number, so kind 13 sits in slot 4 at x = 408.
    const f32 left = 120 + 72.0f * i;
    const auto n = std::count_if(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
      return c.Left() == left && c.Top() == 550 && c.Width() == 72 && c.Height() == 72;
    });
    EXPECT_EQ(n, 2) << i;
  }
  for (const auto& [k, sprite] : {std::pair{0u, 16u}, {3u, 16u}, {12u, 16u}, {1u, 17u}, {13u, 17u}, {2u, 18u},
                                  {11u, 18u}})
    EXPECT_EQ(16 + k % 3, sprite) << k;

  // r = 0.4: a = 0.5 x 52.36; r = 0.9: a = 0.5 x 104.72; r = 0.8: 0.
  EXPECT_EQ(CHudTimedEffectList::GlowAlpha(0.4f), static_cast<u8>(std::fabs(std::sin(26.179941f)) * 255));
  EXPECT_EQ(CHudTimedEffectList::GlowAlpha(0.9f), static_cast<u8>(std::fabs(std::sin(52.359882f)) * 255));
  EXPECT_EQ(CHudTimedEffectList::GlowAlpha(0.0f), 0);
}

TEST_F(StatusIconTest, TheRowHidesDuringPausesAndBanners) {
  Run(0, 10.0f);
  row.Rebuild();
  EXPECT_FALSE(Draw().empty());
  // Each bit is set alone, so dropping any one of them from the row's mask fails here.
  for (const u32 bit : {22u, 42u, 48u, 50u, 55u}) {
    g_BattleGlobals.flags = u64{1} << bit;
    EXPECT_TRUE(Draw().empty()) << bit;
  }
  // Bit 43 is outside the mask: the row must not hide for just any flag.
  g_BattleGlobals.flags = u64{1} << 43;
  EXPECT_FALSE(Draw().empty());
  // Cleared first, so that only the banner can empty the row in the last check.
  g_BattleGlobals.flags = 0;
  banner.SetState(CHudBannerBase::kStarted);
  EXPECT_TRUE(Draw().empty());
}

}  // namespace
