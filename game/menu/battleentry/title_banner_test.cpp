// The title banner: the slide with `animate` set at both frame rates, the
// banner that stays closing without it, the picture ids and the global with
// its title hook.
#include "game/menu/battleentry/title_banner.h"

#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_test_support.h"

namespace {

class TitleBannerTest : public talv::testing::MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    // Stops here when the base set-up failed, as the banner needs the heap that it prepares.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateTitleBanner(&mainHeap));
    ASSERT_NE(g_pTitleBanner, nullptr);
    banner = g_pTitleBanner;
  }
  // Also runs after the test that has already destroyed the banner, and relies on a null global
  // being accepted.
  void ReleaseMenuObjects() override { DestroyTitleBanner(&mainHeap); }

  CTitleBanner* banner = nullptr;
};

TEST_F(TitleBannerTest, AnimatedOpenSlidesInFromMinus300OverHalfASecondAtEitherRate) {
  for (const f32 dt : {1.0f, 2.0f}) {
    SCOPED_TRACE(dt);
    banner->state = CMenuObject::kHidden;
    banner->animate = 1;
    banner->Open();
    EXPECT_FLOAT_EQ(banner->GetSlideOffset(), -300.0f);
    // 30 frame units make 0.5 s: 30 steps with dt 1, 15 steps with dt 2.
    const u32 frames = static_cast<u32>(30.0f / dt);  // 0.5 s
    // dt * frames is worked out first, in floating point, so both rates land on 15 units, exactly
    // half the slide; frames / 2 alone would round 15 down to 7.
    banner->Step(dt * frames / 2);
    EXPECT_NEAR(banner->GetSlideOffset(), -150.0f, 0.01f);
    // Stops one step short of the end. With dt 1, 14 steps bring the total to 29 units; with dt 2,
    // 7 steps also reach 29. The next step crosses 30.
    for (u32 f = frames / 2; f + 1 < frames; ++f) banner->Step(dt);
    EXPECT_TRUE(banner->IsOpening());
    EXPECT_LT(banner->GetSlideOffset(), 0.0f);
    banner->Step(dt);
    EXPECT_TRUE(banner->IsOpen());
    EXPECT_FLOAT_EQ(banner->GetSlideOffset(), 0.0f);

    banner->Close();
    EXPECT_TRUE(banner->IsClosing());
    EXPECT_FALSE(banner->image.IsClosing());  // the picture goes with the slide
    banner->Step(dt * frames / 2);
    EXPECT_NEAR(banner->GetSlideOffset(), -150.0f, 0.01f);
    // Runs one step more than the loop above and so passes the end: 30 units with dt 1, 31 with dt
    // 2.
    for (u32 f = frames / 2; f < frames; ++f) banner->Step(dt);
    EXPECT_TRUE(banner->IsHidden());
  }
}

TEST_F(TitleBannerTest, WithoutAnimateTheBannerNeverBecomesHiddenOrOpenAgain) {
  banner->animate = 0;
  banner->Open();
  // 120 steps are 2 s, four times the slide, so a timer started by mistake would have expired and
  // changed the state.
  for (u32 f = 0; f < 120; ++f) banner->Step(1.0f);
  EXPECT_TRUE(banner->IsOpening());
  EXPECT_TRUE(banner->image.IsOpen());
  EXPECT_FLOAT_EQ(banner->GetSlideOffset(), 0.0f);

  banner->Close();
  // With no slide to wait for, the picture starts its fade in Close itself.
  EXPECT_TRUE(banner->image.IsClosing());
  for (u32 f = 0; f < 120; ++f) banner->Step(1.0f);
  EXPECT_TRUE(banner->IsClosing());
  EXPECT_FALSE(banner->IsHidden());
  EXPECT_TRUE(banner->image.IsHidden());
  // A second close changes nothing.
  banner->Close();
  EXPECT_TRUE(banner->IsClosing());
}

TEST_F(TitleBannerTest, PictureIdsAndTheStateHookReachTheBanner) {
  // The cases cover a first index (101, 0), indexed kinds such as 17408 + 13 = 17421, plain kinds
  // that ignore -1, the empty kind 104, and an indexed kind refused for its negative index.
  struct Case {
    u32 kind;
    i32 index;
    u32 id;
  } const cases[] = {{100, 2, 17229}, {101, 0, 17256}, {102, 1, 17549}, {103, 13, 17421},
                     {78, -1, 18308}, {2, -1, 18232}, {104, 0, 0},      {103, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetTitleImageId(c.kind, c.index), c.id) << c.kind << " " << c.index;

  EXPECT_EQ(banner->image.kind, kTitleImageNone);
  // Goes through the hook in g_BattleEntryState, not through the banner pointer, so it proves that
  // CreateTitleBanner connected the two.
  ShowEntryTitle(103, 5);
  EXPECT_EQ(banner->image.kind, 103u);
  EXPECT_EQ(banner->image.index, 5);
  SetTitleImage(nullptr, 2, -1);  // no banner: nothing
  DestroyTitleBanner(&mainHeap);
  EXPECT_EQ(g_pTitleBanner, nullptr);
  EXPECT_EQ(g_BattleEntryState.setTitleImage, nullptr);
  ShowEntryTitle(2, 0);  // skipped without a banner
  // The global is already null here; a second destroy must do nothing.
  DestroyTitleBanner(&mainHeap);
}

}  // namespace
