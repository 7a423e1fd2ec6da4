// The announcement strip: categories, text fitting and line classes, the
// map briefing that waits for decide or cancel, stamps, and what it draws.
#include "game/hud/hud_announce_panel.h"

#include <algorithm>
#include <string>

#include "game/hud/hud_banners.h"
#include "game/hud/hud_test_support.h"

namespace {

using talv::testing::S_CAPTURED_QUAD;
using Quads = std::vector<S_CAPTURED_QUAD>;

// Drives the strip together with its two banners, since a briefing or cut-in message starts a
// banner that delays or holds the strip. A typical test calls ShowMessage, steps frames and checks
// the state or the captured quads.
class AnnouncePanelTest : public talv::testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the strip would be set up on a half-built fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(strip.Init(nullptr));
    ASSERT_TRUE(briefing.Init());
    ASSERT_TRUE(cutIn.Init());
  }
  // As the composite steps them: the banners first; while one shows, the
  // strip only once its header has landed.
  void Step(int frames, f32 dt = 1.0f) {
    // dt counts frames of a sixtieth of a second. The banners take seconds, hence the division,
    // while UpdatePanel gets the frame count itself.
    for (int i = 0; i < frames; ++i) {
      briefing.Update(dt / 60);
      cutIn.Update(dt / 60);
      const bool showing = briefing.IsHudBannerShowing() || cutIn.IsHudBannerShowing();
      if (!showing || (briefing.IsHudBannerShowing() && briefing.IsBannerPast080()) ||
          (cutIn.IsHudBannerShowing() && cutIn.IsBannerPast080()))
        strip.UpdatePanel(dt);
    }
  }
  // Steps until the strip is open and shown.
  void Open() {
    // The limit of 200 frames turns a strip that never opens into a failed assertion instead of an
    // endless loop. The comparison relies on kShown being numbered after the states that lead up
    // to it.
    for (int i = 0; i < 200 && strip.panelState < CHudMessagePanel::kShown; ++i) Step(1);
    ASSERT_EQ(strip.panelState, CHudMessagePanel::kShown);
  }
  Quads Draw() {
    NewFrame();
    return Capture([&] { strip.Render(kHudLayerMain); });
  }

  // Members are built in declaration order, so the strip receives the addresses of banners that do
  // not exist yet. Its constructor may store these pointers but must not use them.
  CHudAnnouncePanel strip{SHudAnnounceContext{Hud(), Common(), &textList, &briefing, &cutIn}};
  CHudBriefingBanner briefing{Hud(), &strip};
  CHudCutInBanner cutIn{Hud(), &strip};
};

// The 60 characters give 0.06 s each in mode 1 and 0.08 s each in mode 0, which categories 11 and
// 15 use. Category 40 lies beyond the seventeen and must still get a colour, 153.
TEST_F(AnnouncePanelTest, CategoriesPickColourSwitchesAndReadingTime) {
  const std::string text(60, 'a');  // 3.6 s in mode 1, 4.8 s in mode 0
  struct {
    u32 category;
    u32 colour;
    f32 reading;
  } const cases[] = {
      {0, 148, 3.6f},  {1, 149, 3.6f},  {3, 146, 3.6f},  {4, 146, 3.6f},  {5, 153, 3.6f},  {9, 152, 3.6f},
      {10, 150, 3.6f}, {11, 151, 4.8f}, {12, 153, 3.6f}, {14, 147, 3.6f}, {15, 153, 4.8f}, {16, 147, 3.6f},
      {40, 153, 3.6f},
  };
  // One strip serves all the cases, so each ShowMessage must also clear what the last one set:
  // category 1 has to drop flagCat0, and category 3 the popup.
  for (const auto& c : cases) {
    strip.ShowMessage(text.c_str(), c.category, -1);
    EXPECT_EQ(strip.colorIndex, c.colour) << c.category;
    EXPECT_NEAR(strip.displayTime, c.reading, 1e-4) << c.category;
    EXPECT_EQ(strip.holdTime, 0.15f);
    EXPECT_EQ(strip.panelState, CHudMessagePanel::kRequested);
    EXPECT_EQ(strip.flagCat0, c.category == 0 ? 1u : 0u);
    EXPECT_EQ(strip.flagCat1, c.category == 1 ? 1u : 0u);
    EXPECT_EQ(strip.hasIcon, c.category == 14 ? 1u : 0u);
    EXPECT_EQ(strip.hasBadge, c.category == 15 ? 1u : 0u);
    EXPECT_EQ(strip.popupTime > 0, c.category <= 1) << c.category;
    // Category 14 has a popup sprite but no popup time, so the two conditions differ.
    EXPECT_EQ(strip.popupSprite != nullptr, c.category <= 1 || c.category == 14) << c.category;
  }
}

TEST_F(AnnouncePanelTest, ALongTextWrapsAndDropsToSmallerLinesAtThree) {
  // Three lines at size 30 within the 750-pixel wrap.
  CTextPrinter& p = g_TextPrinter;
  // The text grows word by word until it just reaches three lines, so the test does not depend on
  // the widths of the font's letters.
  std::string text;
  u32 lines = 0;
  while (lines < 3) {
    text += "Word ";
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    p.lineSpacing = 6;
    p.wrapWidth = 750;
    p.Measure(text.c_str(), nullptr, nullptr, &lines, 1);
  }
  // Clears the size and wrap width left by the measuring loop, so that ShowMessage does not start
  // from them.
  p.ResetStyle();
  strip.ShowMessage(text.c_str(), 3, -1);
  EXPECT_EQ(strip.wrapped, 1u);
  EXPECT_EQ(strip.fontSize, 24u);
  EXPECT_EQ(strip.lineSpacing, 4u);
  EXPECT_EQ(strip.lineClass, 2);
  EXPECT_EQ(strip.h, 90) << "element 0 of classes 1 and 2";

  // A short text after a long one must bring back size 30 and the one-line height. The strip is
  // then centred on x 960: 528 + 864 / 2.
  strip.ShowMessage("Short", 3, -1);
  EXPECT_EQ(strip.wrapped, 0u);
  EXPECT_EQ(strip.fontSize, 30u);
  EXPECT_EQ(strip.lineClass, 0);
  EXPECT_EQ(strip.x, 528);
  EXPECT_EQ(strip.y, 940);
  EXPECT_EQ(strip.w, 864);
  EXPECT_EQ(strip.h, 54);
  EXPECT_EQ(textList.owner, &strip);
  EXPECT_GT(textList.capture.count, 0u);
}

TEST_F(AnnouncePanelTest, ACentredAnnouncementNeverWaitsForAButton) {
  strip.ShowMessage("Centre", CHudAnnouncePanel::kCategoryCentred, -1);
  EXPECT_EQ(strip.x, 480);
  EXPECT_EQ(strip.y, 546);
  EXPECT_EQ(strip.w, 960);
  EXPECT_EQ(strip.h, 66);
  Open();
  int frames = 0;
  // No button is pressed here, so the strip has to reach idle by its own timing, within 240 frames
  // of opening.
  while (strip.panelState != CHudMessagePanel::kIdle && frames < 1000) {
    Step(1);
    ++frames;
  }
  EXPECT_LT(frames, 4 * 60);
  EXPECT_TRUE(sound.played.empty());
}

TEST_F(AnnouncePanelTest, AMapBriefingWaitsForDecideOrCancelAndEndsItsBanner) {
  // Each button is paired with the one sound it must play; 0x800 acts like decide.
  struct {
    u32 press;
    u32 se;
  } const cases[] = {{kUiButtonCancel, 2}, {kUiButtonDecide, 1}, {0x800, 1}};
  for (const auto& c : cases) {
    sound.played.clear();
    world.log.clear();
    strip.ShowMessage("Look at the map", CHudAnnouncePanel::kCategoryBriefing, -1);
    EXPECT_EQ(strip.briefing, 1);
    EXPECT_EQ(strip.displayTime, 1.0f);
    EXPECT_EQ(briefing.bannerState, CHudBannerBase::kStarted);
    EXPECT_TRUE(strip.IsShowingBriefing());
    Step(60);
    EXPECT_EQ(strip.panelState, CHudMessagePanel::kRequested) << "the strip waits for the header";
    // Ten seconds is far beyond the display time of 1 s, so what keeps the strip up at this point
    // is the pause and not its own timer.
    Step(60 * 10);
    EXPECT_EQ(strip.panelState, CHudMessagePanel::kHolding) << "held by the briefing pause";
    EXPECT_EQ(briefing.bannerState, CHudBannerBase::kPaused);
    EXPECT_TRUE(g_BattleGlobals.flags & eBF_BRIEFING_PAUSE);
    EXPECT_TRUE(sound.played.empty());

    // The press lasts a single step, and that one frame must close the strip, end the banner and
    // lift the pause. Releasing it keeps the button from answering the next case's briefing.
    input.Press(0, c.press);
    Step(1);
    input.Release();
    EXPECT_EQ(sound.played, std::vector<u32>{c.se}) << c.press;
    EXPECT_EQ(strip.panelState, CHudMessagePanel::kIdle);
    EXPECT_TRUE(strip.IsHidden());
    EXPECT_FALSE(strip.IsShowingBriefing());
    EXPECT_EQ(briefing.bannerState, CHudBannerBase::kEnded);
    EXPECT_FALSE(g_BattleGlobals.flags & eBF_BRIEFING_PAUSE);
    EXPECT_TRUE(world.Has("ResumeAllSound"));
  }
}

TEST_F(AnnouncePanelTest, BriefingBannersStartOnlyWhereTheyMay) {
  // Game mode 3 ignores a map briefing altogether.
  g_BattleGlobals.gameMode = 3;
  // This case has to come first: the idle strip and the never-started banner prove something only
  // while no message has been accepted.
  strip.ShowMessage("Map", CHudAnnouncePanel::kCategoryBriefing, -1);
  EXPECT_EQ(strip.panelState, CHudMessagePanel::kIdle);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kNeverStarted);
  g_BattleGlobals.gameMode = 0;

  // The option off, or online bit 16: the strip shows without a banner.
  g_GameOptions.m_bytes161[1] = 0;
  strip.ShowMessage("Map", CHudAnnouncePanel::kCategoryBriefing, -1);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kNeverStarted);
  // The two fields differ here: isBriefing follows the category, while briefing stays 0 because no
  // banner was started.
  EXPECT_EQ(strip.briefing, 0);
  EXPECT_EQ(strip.isBriefing, 1u);
  // The option goes back on so that the online bit alone can be what stops the banner.
  g_GameOptions.m_bytes161[1] = 1;
  world.onlineStatus = 1u << 16;
  strip.ShowMessage("Map", CHudAnnouncePanel::kCategoryBriefing, -1);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kNeverStarted);
  world.onlineStatus = 0;

  // Category 13 follows its own option byte.
  g_GameOptions.m_byte154 = 0;
  strip.ShowMessage("Cut", CHudAnnouncePanel::kCategoryCutIn, -1);
  EXPECT_EQ(cutIn.bannerState, CHudBannerBase::kNeverStarted);
  g_GameOptions.m_byte154 = 1;
  strip.ShowMessage("Cut", CHudAnnouncePanel::kCategoryCutIn, -1);
  EXPECT_EQ(cutIn.bannerState, CHudBannerBase::kStarted);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kNeverStarted);
}

TEST_F(AnnouncePanelTest, AStampSitsAboveTheStripAndDropsInBeforeStandingStill) {
  strip.ShowMessage("Victory", 3, -1);
  strip.ShowStamp(2);
  EXPECT_EQ(strip.stampKind, 2);
  EXPECT_EQ(strip.stampSprite, Hud()->GetSprite(kHudSheetId, 10));
  // The stamp is 420 by 60 pixels and centred on x 960. Its bottom edge at 946 reaches 6 pixels
  // below the strip's top at 940.
  EXPECT_EQ(strip.stampRect[0], 750);
  EXPECT_EQ(strip.stampRect[1], 886);
  EXPECT_EQ(strip.stampRect[2], 1170);
  EXPECT_EQ(strip.stampRect[3], 946);
  for (const auto& [result, sprite] : {std::pair{0, 8}, {1, 8}, {2, 10}, {3, 9}, {4, 8}, {9, 8}, {-1, -1}})
    EXPECT_EQ(CHudAnnouncePanel::StampSpriteOf(result), sprite) << result;

  // Matches the stamp at its full size of 144 by 144, so a squashed one does not count even at the
  // right place.
  auto stampAt = [](const Quads& q, f32 left, f32 top) {
    return std::any_of(q.begin(), q.end(), [&](const S_CAPTURED_QUAD& c) {
      return c.Left() == left && c.Top() == top && c.Width() == 144 && c.Height() == 144;
    });
  };
  Open();
  // Phase 0 lasts 1.8 s with a stamp; the stamp appears from 0.45 s.
  strip.phaseTime = 0.3f;
  EXPECT_FALSE(stampAt(Draw(), 1320, 894));
  strip.phaseTime = 0.45f + 0.1f;  // dropping: 90 px above, squashed
  Quads q = Draw();
  EXPECT_FALSE(stampAt(q, 1320, 894));
  EXPECT_TRUE(std::any_of(q.begin(), q.end(), [](const S_CAPTURED_QUAD& c) {
    return c.Left() == 1320 && c.Bottom() == 1038 - 90;
  }));
  Step(1);
  EXPECT_EQ(strip.phase, 0u);
  // Setting the time to the full 1.8 s makes the next step end phase 0, after which the stamp
  // rests with its bottom at 894 + 144 = 1038.
  strip.phaseTime = 1.8f;
  Step(1);
  EXPECT_EQ(strip.phase, 1u);
  EXPECT_TRUE(stampAt(Draw(), 1320, 894));

  // The fail seal alone leaves the lower right empty.
  strip.ShowMessage("Lost", 3, -1);
  strip.ShowFailSeal();
  // The seal sets stampSprite but leaves stampKind at -1, and the kind of the earlier stamp must
  // not survive either.
  EXPECT_EQ(strip.stampKind, -1);
  EXPECT_EQ(strip.stampSprite, Hud()->GetSprite(kHudSheetId, 11));
  Open();
  // In phase 1 a result stamp would be standing still at full size, so finding none cannot be put
  // down to the entry animation.
  strip.phase = 1;
  EXPECT_FALSE(stampAt(Draw(), 1320, 894));
}

TEST_F(AnnouncePanelTest, TheEdgeBarsComeInFromBothScreenEdges) {
  strip.ShowMessage("Edges", 3, -1);
  Open();
  auto barsAt = [&](f32 phaseTime) {
    strip.phase = 0;
    strip.phaseTime = phaseTime;
    const Quads q = Draw();
    // If no quad matches, these extreme values remain and the comparison fails. A bar may consist
    // of several quads, hence the search for the outermost edge.
    f32 topLeft = 1e9f, bottomRight = -1e9f;
    for (const S_CAPTURED_QUAD& c : q) {
      // Both bars are 12 pixels high and straddle an edge of the strip: 940 - 6 = 934 for the top
      // one, and 54 lower for the bottom one.
      if (c.Top() == 934 && c.Height() == 12) topLeft = std::min(topLeft, c.Left());
      if (c.Top() == 934 + 54 && c.Height() == 12) bottomRight = std::max(bottomRight, c.Right());
    }
    return std::pair{topLeft, bottomRight};
  };
  EXPECT_EQ(barsAt(0.0f), (std::pair{1920.0f, 0.0f}));
  // At 80% of the entry both bars are 100 pixels past their resting place, 380 against 480 and
  // 1540 against 1440, and then settle back.
  EXPECT_EQ(barsAt(0.45f * 0.8f), (std::pair{380.0f, 1540.0f}));
  EXPECT_EQ(barsAt(0.45f), (std::pair{480.0f, 1440.0f}));
}

TEST_F(AnnouncePanelTest, EndingTheBriefingLayoutTurnsTheStripOrdinary) {
  strip.ShowMessage("Look at the map", CHudAnnouncePanel::kCategoryBriefing, -1);
  Open();
  world.missionEndsBriefing = true;
  strip.EndBriefingLayout();
  EXPECT_EQ(strip.briefing, 0);
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kEnded);
  // The fixed 1 s of a briefing gives way to 3 s, longer than the 15 characters would earn at 0.08
  // s each.
  EXPECT_NEAR(strip.displayTime, 3.0f, 1e-4);
  EXPECT_EQ(strip.phase, 0u);
  EXPECT_EQ(textList.owner, &strip);
}

TEST_F(AnnouncePanelTest, AnAnnouncementReplacingABriefingStillEndsItsPause) {
  strip.ShowMessage("Look at the map", CHudAnnouncePanel::kCategoryBriefing, -1);
  Step(60 * 3);
  ASSERT_EQ(briefing.bannerState, CHudBannerBase::kPaused);
  // The pause belongs to the banner and not to the message, so replacing the text must neither
  // lift it nor leave the game without a way to end it.
  strip.ShowMessage("Meanwhile", 3, -1);
  Step(60 * 10);
  EXPECT_EQ(strip.panelState, CHudMessagePanel::kHolding) << "the pause holds the new strip too";
  input.Press(0, kUiButtonDecide);
  Step(1);
  input.Release();
  EXPECT_EQ(briefing.bannerState, CHudBannerBase::kEnded);
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_BRIEFING_PAUSE);
}

}  // namespace
