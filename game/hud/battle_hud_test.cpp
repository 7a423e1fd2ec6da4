/*
 * Drives the battle HUD composite against fake services and checks two things: what its life cycle
 * does with memory and what a frame steps or draws. The life-cycle tests call Init with a heap
 * that can refuse a chosen allocation, step the HUD with a factor of 60 per second, then call Term
 * and count the blocks still used. The drawing tests run on a fixture that makes a HUD up front,
 * draw it, and compare the captured quads or the count added to one layer. Both groups steer the
 * HUD through the shared battle globals, which Init reads for the children to make and the later
 * calls read again. Tests that change those globals or the service hooks often put them back by
 * hand, since the state is shared.
 */
#include "game/hud/battle_hud.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/hud/hud_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace {

using talv::testing::CWatchedHeap;
using talv::testing::S_HUD_FAKES;

// The heap wraps base, so base is declared first and destroyed last. Refusals are set on the
// wrapper, while the used blocks are counted on base, where a block the HUD failed to return would
// still show.
class BattleHudLife : public ::testing::Test {
 protected:
  CTestHeap base;
  CWatchedHeap heap{&base};
  S_HUD_FAKES fakes;
};

TEST_F(BattleHudLife, EachFailingChildLeavesNothingBehindTerm) {
  // Each size picks out one child's allocation by the size of its type; the captured text is one
  // array of 256 sprites. The closing 0 refuses nothing and is the control case in which Init has
  // to succeed.
  for (u64 refused :
       {u64{sizeof(CHudBalanceGauge)}, u64{sizeof(CHudTargetGauge)}, u64{sizeof(CHudNoticeStrip)},
        u64{sizeof(CNoticeLayout)}, u64{sizeof(CHudNoticeQueue)}, u64{sizeof(CHudItemNotice)},
        u64{sizeof(CSprite2D)} * CBattleHud::kCapturedGlyphs, u64{0}}) {
    SCOPED_TRACE(refused);
    heap.refusedSize = refused;
    CBattleHud hud;
    const bool ok = hud.Init(&heap);
    EXPECT_EQ(ok, refused == 0);
    // The notice strip is made after the target gauge, so a refused gauge must leave the strip's
    // pointer null even before Term runs.
    if (refused == sizeof(CHudTargetGauge)) {
      EXPECT_EQ(hud.noticeStrip, nullptr) << "steps after a failure ran";
    }
    // Term runs after the failed Inits as well, because Init stops where it is and does not undo
    // the children made so far.
    hud.Term(&heap);
    EXPECT_EQ(hud.targetGauge, nullptr);
    EXPECT_EQ(hud.noticeStrip, nullptr);
    EXPECT_EQ(hud.noticeLayout, nullptr);
    EXPECT_EQ(hud.noticeQueue, nullptr);
    EXPECT_EQ(hud.balanceGauge, nullptr);
    EXPECT_EQ(hud.capturedText.capture.sprites, nullptr);
    EXPECT_EQ(base.CountUsedBlocks(), 0u);
  }
}

TEST_F(BattleHudLife, TheWorldIconLayerExistsInGameModesZeroAndThreeAndCanFail) {
  for (u32 mode : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(mode);
    // The mode has to be set before Init, which decides there whether the layer is made; modes 1
    // and 2 leave the pointer null.
    g_BattleGlobals.gameMode = mode;
    CBattleHud hud;
    ASSERT_TRUE(hud.Init(&heap));
    EXPECT_EQ(hud.worldIcons != nullptr, mode == 0 || mode == 3);
    hud.Term(&heap);
    EXPECT_EQ(base.CountUsedBlocks(), 0u);
  }
  g_BattleGlobals.gameMode = 0;
  // The layer itself, then its sort entries.
  for (u64 refused : {u64{sizeof(CHudWorldIconLayer)}, u64{CHudWorldIconLayer::kIconCount * 16}}) {
    // The second size lets the layer object through and refuses its array of 16 bytes an icon, so
    // a half-made layer is covered too. The target gauge comes later in Init and must not exist in
    // either case.
    heap.refusedSize = refused;
    CBattleHud hud;
    EXPECT_FALSE(hud.Init(&heap));
    EXPECT_EQ(hud.targetGauge, nullptr) << "steps after a failure ran";
    hud.Term(&heap);
    EXPECT_EQ(hud.worldIcons, nullptr);
    EXPECT_EQ(base.CountUsedBlocks(), 0u);
  }
}

TEST(BattleHudItemLog, SixteenItemsAreLoggedInOrderAndFurtherOnesIgnored) {
  CBattleHud hud;
  // No Init is needed, as the log is a plain array inside the HUD. Item i is stored as sub-index
  // 100 + i with count i + 1, so slot 15 holds 115 and 16, and a seventeenth append that wrote
  // anywhere would break that pattern.
  for (u32 i = 0; i < CBattleHud::kItemLogCapacity; ++i) EXPECT_TRUE(hud.AddItemLog(100 + i, i + 1));
  EXPECT_FALSE(hud.AddItemLog(999, 5)) << "the log is full";
  ASSERT_EQ(hud.itemLogCount, CBattleHud::kItemLogCapacity);
  EXPECT_EQ(hud.itemLog[0].kind, 0u);
  EXPECT_EQ(hud.itemLog[0].subIndex, 100u);
  EXPECT_EQ(hud.itemLog[15].subIndex, 115u);
  EXPECT_EQ(hud.itemLog[15].count, 16u) << "the seventeenth overwrote nothing";
}

// The count of 16 holds for one view and a game mode without the world icon layer: the sort array
// takes two blocks, the notice queue with its notices four, the remaining children one each. A new
// child or a further allocation in an existing one changes the number.
TEST_F(BattleHudLife, ChildrenGoBackToTheGivenAllocator) {
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  // Player panel 0, the unit labels and their sort array (header and
  // entries), balance gauge, target gauge, notice strip, notice layout, the
  // notice queue with its two item notices and its goal notice, the clock
  // gauge, the two level banners, captured text.
  EXPECT_EQ(base.CountUsedBlocks(), 16u);
  EXPECT_EQ(hud.playerPanels[1], nullptr);
  EXPECT_TRUE(hud.noticeQueue->IsOpening());
  // The addresses are copied before Term, which sets the members to null. FreedAt gives a place in
  // the heap's list of frees, so a result below the list's size means that this very block came
  // back through the heap given to Term.
  void* panel = hud.playerPanels[0];
  void* labels = hud.unitLabels;
  void* gauge = hud.targetGauge;
  void* strip = hud.noticeStrip;
  void* balance = hud.balanceGauge;
  void* glyphs = hud.capturedText.capture.sprites;
  hud.Term(&heap);
  EXPECT_LT(heap.FreedAt(gauge), heap.frees.size());
  EXPECT_LT(heap.FreedAt(strip), heap.frees.size());
  EXPECT_LT(heap.FreedAt(balance), heap.frees.size());
  EXPECT_LT(heap.FreedAt(glyphs), heap.frees.size());
  EXPECT_LT(heap.FreedAt(panel), heap.frees.size());
  EXPECT_LT(heap.FreedAt(labels), heap.frees.size());
}

TEST_F(BattleHudLife, SplitViewMakesTheSecondPanelAndTheStripTriesBoth) {
  // The flag must be up before Init, because the second panel is made there and not when the
  // battle starts.
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  ASSERT_NE(hud.playerPanels[1], nullptr);
  EXPECT_EQ(hud.noticeStrip->panels[0], hud.playerPanels[0]);
  EXPECT_EQ(hud.noticeStrip->panels[1], hud.playerPanels[1]);
  // Panel 0 is placed, panel 1 keeps a zero origin.
  EXPECT_EQ(hud.playerPanels[0]->blockRect[0], 96.0f);
  EXPECT_EQ(hud.playerPanels[0]->rectC[3], 768.0f);
  EXPECT_EQ(hud.playerPanels[1]->blockRect[0], 0.0f);
  // With the local player 1 and online play, panel 0 takes player 1 instead of player 0, while
  // panel 1 keeps the player of its own index. Both panels therefore end up with player 1.
  g_BattleGlobals.localPlayer = 1;
  g_BattleGlobals.flags |= eBF_ONLINE;
  EXPECT_TRUE(hud.StartBattle());
  EXPECT_EQ(hud.playerPanels[0]->player, 1u);
  EXPECT_EQ(hud.playerPanels[1]->player, 1u);
  hud.Term(&heap);
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.localPlayer = 0;
  EXPECT_EQ(hud.playerPanels[0], nullptr);
  EXPECT_EQ(base.CountUsedBlocks(), 0u);
}

TEST_F(BattleHudLife, TermStopsALiveResultEffect) {
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  // Result 2 counts as a loss, so the one step starts the loss effect. Term must release it, since
  // its handle lives in the HUD and nothing would stop the effect once the HUD is gone.
  fakes.battle.ended = true;
  g_BattleGlobals.result = 2;
  hud.UpdateHud(1.0f);
  hud.Term(&heap);
  EXPECT_EQ(fakes.effects.released, std::vector<u32>{CBattleHud::kEffectLoss});
}

// Codes 0 and 1 play the win effect, 2 and 4 the loss effect, 5 and 8 none. The HUD state bit
// withholds the win effect for code 1, and game mode 3 plays none for it.
TEST_F(BattleHudLife, TheResultCodePicksTheEffectOncePerLiveHandle) {
  struct {
    u32 mode, result;
    bool hudBit;
    u32 effect;
  } cases[] = {
      {1, 0, false, 1257}, {1, 1, false, 1257}, {1, 1, true, 0},  {1, 2, false, 1258},
      {1, 4, false, 1258}, {1, 5, false, 0},    {1, 8, false, 0}, {3, 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.result << " " << c.hudBit);
    CBattleHud hud;
    ASSERT_TRUE(hud.Init(&heap));
    // The fake is assigned in place, which empties its list of played effects between cases, so
    // each case sees only its own.
    fakes.effects = talv::testing::CFakeHudEffects{};
    fakes.battle.ended = true;
    fakes.battle.hudStateBit = c.hudBit;
    g_BattleGlobals.gameMode = c.mode;
    g_BattleGlobals.result = c.result;
    hud.UpdateHud(1.0f);
    // The second step finds the first effect's handle still live and must not play it again; the
    // expected list therefore holds one entry at most.
    hud.UpdateHud(1.0f);
    EXPECT_EQ(fakes.effects.played, c.effect ? std::vector<u32>{c.effect} : std::vector<u32>{});
    hud.Term(&heap);
  }
}

TEST_F(BattleHudLife, NoEffectBeforeTheBattleEnds) {
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  // Result 0 is a winning code, so only the battle not having ended keeps the effect back here.
  g_BattleGlobals.result = 0;
  hud.UpdateHud(1.0f);
  EXPECT_TRUE(fakes.effects.played.empty());
  hud.Term(&heap);
}

TEST_F(BattleHudLife, ABannerHoldsTheNoticesAndTheGaugeInSeconds) {
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  // Both parts get a running timer, 5 s for the strip and 3 s for the gauge, so that being held
  // can be told from having nothing to count.
  hud.noticeStrip->Show("n", 1, SHudNoticeRecord{});
  hud.targetGauge->SetTarget(fakes.units.Command(0));
  // The banner runs 1.8 s and counts down. A factor of 6 is 6 / 60 = 0.1 s, which leaves 1.7 on
  // the banner while the held timers keep their full values.
  hud.briefingBanner.SetState(CHudBannerBase::kStarted);
  hud.UpdateHud(6.0f);  // 0.1 s
  EXPECT_EQ(hud.noticeStrip->timer, 5.0f);
  EXPECT_EQ(hud.targetGauge->timer, 3.0f);
  EXPECT_FLOAT_EQ(hud.briefingBanner.timer, 1.7f);
  // Once the banner has ended the same step takes 0.1 s off both timers. The time spent under the
  // banner is not caught up, so the strip goes from 5.0 to 4.9 and the gauge from 3.0 to 2.9.
  hud.briefingBanner.bannerState = CHudBannerBase::kEnded;
  hud.UpdateHud(6.0f);
  EXPECT_FLOAT_EQ(hud.noticeStrip->timer, 4.9f);
  EXPECT_FLOAT_EQ(hud.targetGauge->timer, 2.9f);
  // Split view: the target gauge is not stepped.
  g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
  hud.UpdateHud(6.0f);
  EXPECT_FLOAT_EQ(hud.targetGauge->timer, 2.9f);
  EXPECT_FLOAT_EQ(hud.noticeStrip->timer, 4.8f);
  hud.Term(&heap);
}

TEST_F(BattleHudLife, TheStripWaitsForEitherBannersHeaderToLandAndTheSpeechPanelForTheBannerToEnd) {
  for (const bool cutIn : {false, true}) {
    SCOPED_TRACE(cutIn);
    CBattleHud hud;
    ASSERT_TRUE(hud.Init(&heap));
    // The cast to the base makes both arms of the conditional lvalues of one type, so the
    // reference binds to the HUD's own banner. The loop then runs the same checks on either
    // banner.
    CHudBannerBase& banner = cutIn ? static_cast<CHudBannerBase&>(hud.cutInBanner) : hud.briefingBanner;
    // Requests without a voice open at the next step.
    hud.panelState = CHudMessagePanel::kRequested;
    hud.speechPanel.panelState = CHudMessagePanel::kRequested;
    banner.SetState(CHudBannerBase::kStarted);
    hud.UpdateHud(6.0f);  // 0.1 s in
    EXPECT_EQ(hud.panelState, CHudMessagePanel::kRequested);
    // The header lands 1.0 s into the 1.8 s run, which is when the timer falls below 0.8. The
    // values 0.81 and 0.79 sit on either side of it, and the zero factor steps the HUD without
    // moving the timer off the value written.
    banner.timer = 0.81f;  // 0.99 s in
    hud.UpdateHud(0.0f);
    EXPECT_EQ(hud.panelState, CHudMessagePanel::kRequested) << "stepped before the header landed";
    banner.timer = 0.79f;  // 1.01 s in
    hud.UpdateHud(0.0f);
    EXPECT_EQ(hud.panelState, CHudMessagePanel::kOpeningPanel);
    EXPECT_EQ(hud.speechPanel.panelState, CHudMessagePanel::kRequested);
    // The speech panel waits longer than the strip: the landed header does not release it, only
    // the end of the banner does.
    banner.bannerState = CHudBannerBase::kEnded;
    hud.UpdateHud(0.0f);
    EXPECT_EQ(hud.speechPanel.panelState, CHudMessagePanel::kOpeningPanel);
    hud.Term(&heap);
    EXPECT_EQ(base.CountUsedBlocks(), 0u);
  }
}

TEST_F(BattleHudLife, TheTopBalanceGaugeStartsFromTheSidesStartValuesAndFollowsSideOne) {
  // The start values are read when Init makes the gauge, so they are set first. The share is side
  // 0's part of the sum, 300 / (300 + 100) = 0.75.
  g_BattleGlobals.sideGaugeStart[0] = 300;
  g_BattleGlobals.sideGaugeStart[1] = 100;
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  ASSERT_NE(hud.balanceGauge, nullptr);
  EXPECT_FLOAT_EQ(hud.balanceGauge->placement[0], 1416.0f);
  EXPECT_FLOAT_EQ(hud.balanceGauge->placement[1], 75.0f);
  EXPECT_FLOAT_EQ(hud.balanceGauge->share, 0.75f);
  // From here on the gauge follows side 1's running value, not its start value. A step copies 40
  // into it, and under a banner the new value 10 is not taken over.
  g_BattleGlobals.sideGauge[1] = 40;
  hud.UpdateHud(1.0f);
  EXPECT_FLOAT_EQ(hud.balanceGauge->current, 40.0f);
  // Held while a banner shows.
  hud.briefingBanner.SetState(CHudBannerBase::kStarted);
  g_BattleGlobals.sideGauge[1] = 10;
  hud.UpdateHud(1.0f);
  EXPECT_FLOAT_EQ(hud.balanceGauge->current, 40.0f);
  hud.Term(&heap);
}

// The HUD is itself the announcement panel, so its own panelState is tested beside the speech
// panel's. Zero is idle and any other state counts as busy, even one in which the text is not
// fully open yet.
TEST_F(BattleHudLife, AMessageShowsWhileEitherPanelIsBusy) {
  CBattleHud hud;
  EXPECT_FALSE(hud.IsMessageShowing());
  hud.speechPanel.panelState = 2;
  EXPECT_TRUE(hud.IsMessageShowing());
  hud.speechPanel.panelState = 0;
  hud.panelState = 1;
  EXPECT_TRUE(hud.IsMessageShowing());
}

// Holds one initialised HUD with a target set on its gauge, so the main layer has something to
// draw. A test that counts another part on that layer clears the target first.
class BattleHudDraw : public talv::testing::HudDrawTest {
 protected:
  void SetUp() override {
    HudDrawTest::SetUp();
    // A fatal assertion in the base set-up only leaves that function. Without this check Init
    // would go on with a heap that may not have been set up.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(hud.Init(&mainHeap));
    hud.targetGauge->SetTarget(fakes.units.Command(0));
    // The top balance gauge goes with the battle map: hidden unless a test
    // shows the map.
    fakes.map.visible = false;
  }
  // Term gets the same heap that Init was given. The screen fade is global, so it is reset here,
  // or a fade started in one test would hide the HUD in the next.
  void ReleaseParts() override {
    hud.Term(&mainHeap);
    g_ScreenFade = CScreenFade{};
  }
  // What the HUD draws on a layer without the player panels (their own
  // tests cover them).
  u32 CountDrawn(u32 layer) {
    NewFrame();
    u32 n = 0;
    (void)CaptureWithoutPanels([&] {
      // Taking the count before and after keeps only what DrawHud adds to this one layer.
      const u32 before = Draw2DCountLayer(layer);
      hud.DrawHud();
      n = Draw2DCountLayer(layer) - before;
    });
    return n;
  }
  template <class F>
  std::vector<talv::testing::S_CAPTURED_QUAD> CaptureWithoutPanels(F f) {
    // The player panels and the clock gauge have their own tests.
    CHudPlayerPanel* panels[2] = {hud.playerPanels[0], hud.playerPanels[1]};
    CHudClockGauge* clock = hud.clockGauge;
    // DrawHud skips a child whose pointer is null, so taking the pointers away removes those parts
    // from the picture without touching their state. They must be put back afterwards, because
    // Term frees the children through these members.
    hud.playerPanels[0] = hud.playerPanels[1] = nullptr;
    hud.clockGauge = nullptr;
    auto quads = Capture(f);
    hud.playerPanels[0] = panels[0];
    hud.playerPanels[1] = panels[1];
    hud.clockGauge = clock;
    return quads;
  }
  CBattleHud hud;
};

TEST_F(BattleHudDraw, TheGaugeShowsOnlyWithoutSplitViewAndTheDividerOnlyWithIt) {
  // A timer above two minutes without its flags stays hidden.
  fakes.battle.hasTimer = true;
  fakes.battle.timer = 300.0f;
  EXPECT_GT(CountDrawn(11), 0u);
  EXPECT_EQ(CountDrawn(10), 0u);
  // The second DrawHud in split view has lost the target gauge and gained the divider, so with the
  // panels and the clock gauge taken out a single quad is left.
  g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
  EXPECT_EQ(CountDrawn(11), 0u);
  NewFrame();
  const auto quads = CaptureWithoutPanels([&] { hud.DrawHud(); });
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].Left(), 0.0f, 1e-3);
  EXPECT_NEAR(quads[0].Right(), 1280.0f, 1e-3);
  // Two pixels thick about y 360, whichever corner comes first.
  EXPECT_NEAR(std::min(quads[0].Top(), quads[0].Bottom()), 359.0f, 1e-3);
  EXPECT_NEAR(std::max(quads[0].Top(), quads[0].Bottom()), 361.0f, 1e-3);
  // No divider while the overhead pass is off.
  fakes.battle.suppressed = true;
  EXPECT_EQ(CountDrawn(10), 0u);
}

TEST_F(BattleHudDraw, TheTopBalanceGaugeShowsWithTheBattleMapOutsideGameModeThree) {
  // With the target cleared and the timer hidden, whatever is counted on the main layer must be
  // the balance gauge.
  hud.targetGauge->Clear();
  // A timer above two minutes without its flags stays hidden.
  fakes.battle.hasTimer = true;
  fakes.battle.timer = 300.0f;
  EXPECT_EQ(CountDrawn(11), 0u);
  fakes.map.visible = true;
  const u32 gauge = CountDrawn(11);
  EXPECT_GT(gauge, 0u);
  const u64 flags = g_BattleGlobals.flags;
  // Split view hides the target gauge but not this one, so the count has to stay the same and not
  // merely above zero.
  g_BattleGlobals.flags |= eBF_SPLIT_VIEW;
  EXPECT_EQ(CountDrawn(11), gauge);
  g_BattleGlobals.flags = flags;
  g_BattleGlobals.gameMode = 3;
  EXPECT_EQ(CountDrawn(11), 0u);
  // Hidden with the rest while a banner shows.
  g_BattleGlobals.gameMode = 1;
  hud.cutInBanner.SetState(CHudBannerBase::kStarted);
  EXPECT_EQ(CountDrawn(11), 0u);
}

// UpdateHud steps the strip under either banner once the header has landed, but DrawHud lets it
// show only under the briefing banner. The two rules differ, so a change to one must not be
// carried over to the other.
TEST_F(BattleHudDraw, OnlyTheBriefingBannerLetsTheStripThroughOnceItsHeaderHasLanded) {
  hud.targetGauge->Clear();
  fakes.battle.hasTimer = true;
  fakes.battle.timer = 300.0f;
  hud.ShowMessage("strip", 0, -1);
  // The message opens over several frames. The limit of 200 steps keeps a panel that never reaches
  // the shown state from hanging the test, and the assertion after the loop reports it.
  for (int i = 0; i < 200 && hud.panelState < CHudMessagePanel::kShown; ++i) hud.UpdateHud(1.0f);
  ASSERT_EQ(hud.panelState, CHudMessagePanel::kShown);
  const u32 strip = CountDrawn(11);
  ASSERT_GT(strip, 0u);
  hud.briefingBanner.SetState(CHudBannerBase::kStarted);
  EXPECT_EQ(CountDrawn(11), 0u);
  hud.briefingBanner.timer = 0.7f;  // 1.1 s in
  EXPECT_GT(CountDrawn(11), 0u);
  hud.briefingBanner.bannerState = CHudBannerBase::kEnded;
  hud.cutInBanner.SetState(CHudBannerBase::kStarted);
  hud.cutInBanner.timer = 0.7f;
  EXPECT_EQ(CountDrawn(11), 0u);
  hud.cutInBanner.bannerState = CHudBannerBase::kEnded;
  EXPECT_EQ(CountDrawn(11), strip);
}

TEST_F(BattleHudDraw, AFadeHidesEverythingButTheResultBanner) {
  // The fade is checked twice: the main layer empties although the gauge has a target, and the
  // result banner still draws on its own layer. The layer count includes blend-mode switches as
  // well as quads, hence 5 where a quad capture would give 3.
  g_ScreenFade.FadeIn(1.0f);
  ASSERT_EQ(g_ScreenFade.GetState(), 2u);
  EXPECT_EQ(CountDrawn(11), 0u);
  fakes.battle.ended = true;
  g_BattleGlobals.result = 1;
  fakes.battle.resultClock = 0.3f;
  // Both copies, the flash and the two blend-mode switches.
  EXPECT_EQ(CountDrawn(13), 5u);
}

// The whole HUD is captured here, panels and clock gauge included. The exact counts thus also show
// that no other part draws once the battle has ended, although the gauge still has its target.
TEST_F(BattleHudDraw, TheResultBannerFadesInWithAFlash) {
  fakes.battle.ended = true;
  g_BattleGlobals.result = 0;
  struct {
    f32 t;
    u32 quads;
    u32 mainAlpha;
  } cases[] = {{0.15f, 3, 0}, {0.5f, 3, 214}, {1.0f, 2, 255}, {61.0f, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    fakes.battle.resultClock = c.t;
    NewFrame();
    const auto quads = Capture([&] { hud.DrawHud(); });
    ASSERT_EQ(quads.size(), c.quads);
    // With no quads there is nothing to index, and c.quads - 2 would wrap round because the count
    // is unsigned.
    if (c.quads == 0) continue;
    // The main copy is found from the end, since the flash adds a quad: it is index 1 of 3 while
    // the flash runs and index 0 of 2 afterwards.
    const auto& main = quads[c.quads - 2];
    EXPECT_NEAR(main.Left(), 660.0f, 1e-3);
    EXPECT_NEAR(main.Top(), 348.0f, 1e-3);
    EXPECT_EQ(main.Colour() >> 24, c.mainAlpha);
  }
  // The win banner is withheld by the HUD state bit; a loss is not.
  fakes.battle.hudStateBit = true;
  fakes.battle.resultClock = 1.0f;
  NewFrame();
  EXPECT_TRUE(Capture([&] { hud.DrawHud(); }).empty());
  g_BattleGlobals.result = 3;
  NewFrame();
  EXPECT_EQ(Capture([&] { hud.DrawHud(); }).size(), 2u);
}

// The counter is a global because the camera hook is given a lambda that captures nothing.
u32 g_cameraAsks = 0;

TEST_F(BattleHudDraw, ThePlayerPassDrawsEachPlayersLabelsUnlessTheOverheadPartsAreOff) {
  // Each ask for a camera stands for one player's label pass. With two players a full pass asks
  // twice, whether it is called directly or as part of DrawHud, and a skipped pass asks no one.
  test::UseHudFakes().rules.playerCamera = [](u32, f32*, f32*) {
    ++g_cameraAsks;
    return false;
  };
  const auto asks = [&](auto draw) {
    g_cameraAsks = 0;
    NewFrame();
    (void)Capture(draw);
    return g_cameraAsks;
  };
  g_BattleGlobals.playerCount = 2;
  EXPECT_EQ(asks([&] { hud.DrawPlayerPass(); }), 2u);
  EXPECT_EQ(asks([&] { hud.DrawHud(); }), 2u);
  // Three conditions each stop the pass alone, so each is raised with the others down: the forced
  // event flag for DrawHud, then the flagged resource set and the suppressed overhead parts for
  // the pass itself.
  g_BattleGlobals.flags = eBF_FORCE_EVENT;
  EXPECT_EQ(asks([&] { hud.DrawHud(); }), 0u);
  g_BattleGlobals.flags = 0;
  fakes.battle.resourceSetFlagged = true;
  EXPECT_EQ(asks([&] { hud.DrawPlayerPass(); }), 0u);
  fakes.battle.resourceSetFlagged = false;
  fakes.battle.suppressed = true;
  EXPECT_EQ(asks([&] { hud.DrawPlayerPass(); }), 0u);
  test::UseHudFakes().rules.playerCamera = nullptr;
}

TEST_F(BattleHudDraw, TheTimerWarnsUnderTwoMinutesAndOtherwiseNeedsItsFlags) {
  hud.targetGauge->Clear();
  fakes.battle.hasTimer = true;
  fakes.battle.timer = 300.0f;
  EXPECT_EQ(CountDrawn(11), 0u);
  // Above two minutes the timer needs a flag such as bit 20 to show. At 120 s it shows with no
  // flags at all, so the limit itself belongs to the warning range, and it uses the same five
  // cells.
  g_BattleGlobals.flags |= u64{1} << 20;
  const u32 normal = CountDrawn(11);
  EXPECT_EQ(normal, 5u);  // minutes, the sign and seconds in strip cells
  g_BattleGlobals.flags = 0;
  fakes.battle.timer = 120.0f;
  EXPECT_EQ(CountDrawn(11), normal);
}

// ---- the composite's further children and entry points

TEST_F(BattleHudLife, InitStopsAtTheFirstFailingAllocationAndTermCopesWithWhatWasMade) {
  for (u32 mode : {1u, 3u}) {
    for (u64 flags : {u64{0}, u64{eBF_SPLIT_VIEW}}) {
      g_BattleGlobals.gameMode = mode;
      g_BattleGlobals.flags = flags;
      i64 budget = 0;
      // The budget is the number of allocations let through before one is refused. Raising it by
      // one each round fails Init at every allocation in turn, and the loop ends only when Init
      // succeeds.
      for (;; ++budget) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " flags " << flags << " budget " << budget);
        talv::testing::CFailingAllocator failing(&base, budget);
        CBattleHud hud;
        const bool ok = hud.Init(&failing);
        // In Init's order: once a child is missing, no later one was made.
        const void* made[] = {hud.playerPanels[0], hud.unitLabels,  hud.balanceGauge, hud.targetGauge,
                              hud.noticeStrip,     hud.clockGauge,  hud.bannerA,      hud.bannerB,
                              hud.noticeLayout,    hud.noticeQueue, hud.capturedText.capture.sprites};
        // The list follows Init's order, so from the first null on everything has to be null. When
        // nothing is null the range is empty, the check passes, and Init must have returned true.
        const auto firstMissing = std::find(std::begin(made), std::end(made), nullptr);
        EXPECT_TRUE(std::all_of(firstMissing, std::end(made), [](const void* p) { return p == nullptr; }));
        EXPECT_EQ(ok, firstMissing == std::end(made));
        if (ok) {
          EXPECT_TRUE(hud.clockGauge->IsOpening());
          EXPECT_TRUE(hud.bannerA->IsHidden());
          EXPECT_TRUE(hud.bannerB->IsHidden());
          EXPECT_EQ(hud.modeInfoPanel.IsOpening(), mode == 3);
          EXPECT_EQ(hud.playerPanels[1] != nullptr, flags != 0);
        }
        hud.Term(&failing);
        EXPECT_EQ(hud.clockGauge, nullptr);
        EXPECT_EQ(hud.bannerA, nullptr);
        EXPECT_EQ(hud.bannerB, nullptr);
        EXPECT_EQ(base.CountUsedBlocks(), 0u);
        if (ok) break;
      }
      EXPECT_GT(budget, 10);
    }
  }
  g_BattleGlobals.flags = 0;
}

TEST_F(BattleHudLife, TheClockGaugeStartsAtTheStartClocksTwoHourPeriod) {
  // A period is 7200 s and a day has twelve. The fourth case drops the full day and leaves 36030.7
  // s, which is period 5; the negative clock wraps back to the end of the day and gives 11, not 0.
  struct {
    f32 clock;
    u32 period;
  } cases[] = {{0.0f, 0}, {7199.9f, 0}, {7200.0f, 1}, {86400.0f + 5 * 7200.0f + 30.7f, 5}, {-1.0f, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    g_BattleGlobals.clockStart = c.clock;
    CBattleHud hud;
    ASSERT_TRUE(hud.Init(&heap));
    EXPECT_EQ(hud.clockGauge->startPeriod, c.period);
    EXPECT_EQ(hud.clockGauge->clockMode, CHudClockGauge::kModeRunning);
    hud.Term(&heap);
  }
  // Menu pages make their own gauge, not yet set up.
  CHudClockGauge* gauge = CBattleHud::CreateClockGauge(&heap);
  ASSERT_NE(gauge, nullptr);
  // A gauge that has only been created holds 12, one past the last real period, until the page
  // sets it up.
  EXPECT_EQ(gauge->startPeriod, 12u);
  CMenuObject::Destroy(&heap, gauge);
  EXPECT_EQ(base.CountUsedBlocks(), 0u);
}

TEST_F(BattleHudLife, ShowBannerClosesTheOtherAndOpensItsKindWithClearedTracks) {
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  hud.bannerB->Open();
  // The tracks are given leftover values so that the clearing can be seen. Without it a banner
  // shown a second time would start in the middle of its animation.
  hud.bannerA->titlePhase = 3;
  hud.bannerA->bandTime = 4.0f;
  hud.ShowBanner(CBattleHud::kBannerLevelUp);
  EXPECT_TRUE(hud.bannerB->IsClosing());
  EXPECT_TRUE(hud.bannerA->IsOpening());
  EXPECT_EQ(hud.bannerA->titlePhase, 0);
  EXPECT_EQ(hud.bannerA->bandTime, 0.0f);
  hud.bannerB->emblemPhase = 2;
  hud.ShowBanner(CBattleHud::kBannerGradeUp);
  EXPECT_TRUE(hud.bannerA->IsClosing());
  EXPECT_TRUE(hud.bannerB->IsOpening());
  EXPECT_EQ(hud.bannerB->emblemPhase, 0);
  // Other kinds only close.
  hud.ShowBanner(3);
  EXPECT_TRUE(hud.bannerB->IsClosing());
  EXPECT_FALSE(hud.bannerA->IsOpening());
  // ShowBanner leaves the old banner closing, which takes further steps; HideBanners has both
  // hidden at once, with no step in between.
  hud.HideBanners();
  EXPECT_TRUE(hud.bannerA->IsHidden());
  EXPECT_TRUE(hud.bannerB->IsHidden());
  hud.Term(&heap);
}

// Missions 2 and 5 unfinished, 3 decided, 6 not running; names by index.
class CStartMissions final : public IHudMissionSource {
 public:
  // Mission 3 has a result and mission 6 a status other than running, yet both are listed.
  // StartBattle therefore has to look at the record, not just at whether there is one.
  CStartMissions() {
    records[3].result = 1;
    records[6].status = 5;
    listed[2] = listed[3] = listed[5] = listed[6] = true;
  }
  // The range is tested before the array is read, so an index of 22 or more gives null just as an
  // unlisted mission does.
  const SHudMissionRecord* GetMission(u32 index) override { return index < 22 && listed[index] ? &records[index] : nullptr; }
  i32 GetProgress(u32, bool) override { return 0; }
  u32 GetCounterVariant(u32) override { return 0; }
  bool HasTimeLimit(u32) override { return false; }
  f32 GetTimeLimit(u32, bool) override { return -1.0f; }
  f32 GetWarningTime(u32) override { return -1.0f; }
  void SetTargets(const u8*, u8, u32) override {}
  void UpdateTargets(f32) override {}
  void DrawTargets(u32) override {}
  bool ResolveForceGoal(u32, u32, f32*, f32*) override { return false; }
  i64 RealSecondsSince(const Stopwatch&) override { return 0; }
  bool HasMissionList() override { return missionList; }
  const char* GetMissionName(u32 index) override { return index == 2 ? "Hold the gate" : "Rout them"; }
  SHudMissionRecord records[22];
  bool listed[22] = {};
  bool missionList = false;
};

TEST_F(BattleHudLife, StartBattleListsTheUnfinishedMissionsOnlyWithAMissionList) {
  // The source is declared before the HUDs because they keep a pointer to it, so it has to outlive
  // them.
  CStartMissions missions;
  {
    CBattleHud hud(&missions);
    ASSERT_TRUE(hud.Init(&heap));
    EXPECT_TRUE(hud.StartBattle());
    EXPECT_EQ(hud.missionPanel.entries[2].showTime, -1.0f) << "no mission list";
    hud.Term(&heap);
  }
  missions.missionList = true;
  CBattleHud hud(&missions);
  ASSERT_TRUE(hud.Init(&heap));
  g_BattleGlobals.flags = eBF_ONLINE;
  g_BattleGlobals.localPlayer = 1;
  EXPECT_TRUE(hud.StartBattle());
  EXPECT_EQ(hud.playerPanels[0]->player, 1u);
  // A show time of -1 marks an entry that is not on the panel, and 0 one that has just been put on
  // it. Missions 2 and 5 pass, while 4 is not even listed.
  EXPECT_EQ(hud.missionPanel.entries[2].showTime, 0.0f);
  EXPECT_STREQ(hud.missionPanel.entries[2].name, "Hold the gate");
  EXPECT_EQ(hud.missionPanel.entries[5].showTime, 0.0f);
  EXPECT_EQ(hud.missionPanel.entries[3].showTime, -1.0f) << "a decided mission";
  EXPECT_EQ(hud.missionPanel.entries[4].showTime, -1.0f);
  EXPECT_EQ(hud.missionPanel.entries[6].showTime, -1.0f) << "a mission not running";
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.localPlayer = 0;
  hud.Term(&heap);
}

TEST_F(BattleHudLife, WhileTheCutInRunsOnlyTheMissionPanelBannersCutInAndQueueStep) {
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  hud.ShowMessage("strip", 0, -1);
  const u32 strip = hud.panelState;
  // The lamps are lit by hand so that the step has something to put out; they are cleared as the
  // cut-in runs, not merely held like the strip and the clock gauge.
  hud.playerPanels[0]->lampMask = 3;
  hud.fullScreenCutIn.Start(3, 2);
  const f32 clockTimer = hud.clockGauge->timer;
  const f32 queueTimer = hud.noticeQueue->timer;
  hud.UpdateHud(6.0f);
  EXPECT_EQ(hud.panelState, strip) << "the strip waits";
  EXPECT_EQ(hud.clockGauge->timer, clockTimer) << "the clock gauge waits";
  EXPECT_GT(hud.noticeQueue->timer, queueTimer) << "the queue steps";
  EXPECT_EQ(hud.playerPanels[0]->lampMask, 0u) << "player 0's lamp effects go";
  EXPECT_NEAR(hud.fullScreenCutIn.Elapsed(), 0.1f, 1e-5f);
  EXPECT_TRUE(hud.IsSuspended());
  EXPECT_FALSE(hud.IsAnyBannerShowing());
  // Thirty steps of 0.1 s go well past the cut-in's 2.2 s. The strip is then checked after one
  // more step, taken with the cut-in over.
  for (int i = 0; i < 30; ++i) hud.UpdateHud(6.0f);
  EXPECT_FALSE(hud.fullScreenCutIn.IsBusy());
  hud.UpdateHud(1.0f);
  EXPECT_NE(hud.panelState, strip) << "the strip runs again";
  hud.Term(&heap);
}

// The battle's side of an order: call points and the order-active bit.
struct SOrderStore {
  static inline u32 points = 0;
  static inline bool active = false;
  // The saved copies are taken before the body replaces any hook, and the destructor puts both
  // back. The points and the bit are static so that the captureless lambdas can reach them.
  SOrderStore() : saved(g_HudServices), savedSupport(test::UseHudFakes().support) {
    points = 3500;
    active = false;
    test::HudSupportCallFake& f = test::UseHudFakes().support;
    f.battleConstant = [](u32 word) -> u32 { return word == CSupportCallNotice::kCostWord ? 1000 : 10; };
    f.callPoints = [] { return points; };
    // The cost is capped at the points left, as the unsigned total would wrap otherwise: 700
    // points less a cost of 1000 gives 0.
    f.spendCallPoints = [](u32 cost) { return points -= std::min(points, cost); };
    f.raiseOrderActive = [] { active = true; };
    f.clearOrderActive = [] { active = false; };
    f.isCallCutInRunning = [] { return active; };
  }
  ~SOrderStore() {
    test::UseHudFakes().support = savedSupport;
    g_HudServices = saved;
  }
  SHudServices saved;
  test::HudSupportCallFake savedSupport;
};

TEST_F(BattleHudLife, UsingTheCallOnShowSpendsAnOrderAndTheCutInEndsIt) {
  SOrderStore store;
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  EXPECT_FALSE(hud.SpendOrder()) << "no call on show";
  // The first request goes on show and the second waits behind it, so using call 12 brings up call
  // 40 instead of ending the notice.
  ASSERT_TRUE(hud.supportCallNotice.Request(12));
  ASSERT_TRUE(hud.supportCallNotice.Request(40));
  FieldHudStep(hud, 1.0f, 0);
  EXPECT_EQ(SOrderStore::points, 3500u) << "no press, nothing spent";

  FieldHudStep(hud, 1.0f, kPadUseCall);
  // The cost is 1000, so 3500 falls to 2500, and 2500 / 1000 leaves two whole orders. Three stones
  // are lit because the one being spent is still shown beside them.
  EXPECT_EQ(SOrderStore::points, 2500u);
  EXPECT_TRUE(SOrderStore::active);
  ASSERT_TRUE(hud.fullScreenCutIn.IsBusy());
  EXPECT_EQ(hud.fullScreenCutIn.remainingPips, 2u) << "an order a 1000 points";
  EXPECT_EQ(hud.fullScreenCutIn.LitPips(), 3u) << "the spent one stays lit";
  EXPECT_EQ(hud.supportCallNotice.callId, 40) << "the waiting call follows";

  // While the order runs a second press spends nothing and the notice waits.
  const f32 timeLeft = hud.supportCallNotice.timeLeft;
  FieldHudStep(hud, 5.0f, kPadUseCall);
  EXPECT_EQ(SOrderStore::points, 2500u);
  EXPECT_EQ(hud.supportCallNotice.timeLeft, timeLeft);

  // The cut-in drops the bit 0.6 s before its end; the notice runs again.
  hud.UpdateHud(60.0f * 1.55f);
  EXPECT_TRUE(SOrderStore::active);
  hud.UpdateHud(60.0f * 0.1f);
  EXPECT_FALSE(SOrderStore::active);
  EXPECT_TRUE(hud.fullScreenCutIn.IsBusy());
  FieldHudStep(hud, 5.0f, 0);
  EXPECT_LT(hud.supportCallNotice.timeLeft, timeLeft);
  hud.UpdateHud(60.0f);
  EXPECT_FALSE(hud.fullScreenCutIn.IsBusy());

  // The last call: its end flash runs; too few points leave none.
  SOrderStore::points = 700;
  // Having fewer points than the cost does not refuse the order; it takes what is there. No call
  // waits any more, so the notice starts to end, and an ending call cannot be used again.
  EXPECT_TRUE(hud.SpendOrder());
  EXPECT_EQ(SOrderStore::points, 0u);
  EXPECT_EQ(hud.fullScreenCutIn.remainingPips, 0u);
  EXPECT_EQ(hud.supportCallNotice.ending, 1u);
  EXPECT_FALSE(hud.SpendOrder()) << "an ending call";
  hud.Term(&heap);
  EXPECT_FALSE(SOrderStore::active) << "an order cut short by the battle's end must not hold the next battle's calls";
}

// A call's camera cut-in still running when the battle ends leaves no bit.
TEST_F(BattleHudLife, TermDropsTheOrderBitOfAnyCutIn) {
  SOrderStore store;
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  EXPECT_FALSE(SOrderStore::active);
  ASSERT_TRUE(hud.supportCallNotice.Request(3));
  // The bit is raised through the service with no order started in the HUD, so Term cannot rely on
  // its own cut-in being busy to decide whether to clear it.
  g_HudServices.support->RaiseOrderActive();
  hud.Term(&heap);
  EXPECT_FALSE(SOrderStore::active);
}

TEST_F(BattleHudLife, ACallUsedWithItsCostTakenAlreadySpendsNothingMore) {
  SOrderStore store;
  CBattleHud hud;
  ASSERT_TRUE(hud.Init(&heap));
  EXPECT_FALSE(hud.UseCallOnShow()) << "no call on show";
  ASSERT_TRUE(hud.supportCallNotice.Request(7));
  // The points are set to what is left after the caller's own charge. They must stay at 2400, and
  // 2400 / 1000 gives the two stones shown.
  SOrderStore::points = 2400;
  ASSERT_TRUE(hud.UseCallOnShow());
  EXPECT_EQ(SOrderStore::points, 2400u);
  EXPECT_TRUE(SOrderStore::active);
  EXPECT_EQ(hud.fullScreenCutIn.remainingPips, 2u);
  EXPECT_EQ(hud.supportCallNotice.ending, 1u);
  EXPECT_FALSE(hud.UseCallOnShow()) << "an ending call";
  hud.Term(&heap);
}

TEST_F(BattleHudDraw, WhileTheCutInRunsOnlyTheBannersTheCutInAndTheQueueDraw) {
  hud.clockGauge->state = CMenuObject::kOpen;
  fakes.battle.hasTimer = true;
  fakes.battle.timer = 60.0f;  // the warning timer would draw
  hud.fullScreenCutIn.Start(0, 3);
  // The timer counts down from 2.2 s, so this puts the cut-in 1.3 s in, where it has something to
  // draw.
  hud.fullScreenCutIn.timer = 2.2f - 1.3f;
  NewFrame();
  const size_t cutIn = Capture([&] { hud.fullScreenCutIn.Draw(CBattleHud::kLayerMain); }).size();
  ASSERT_GT(cutIn, 0u);
  NewFrame();
  // The cut-in drawn alone is the measure: an equal count means that the open clock gauge, the
  // warning timer and the target gauge add nothing. The notice queue has no notice and adds
  // nothing either.
  EXPECT_EQ(Capture([&] { hud.DrawHud(); }).size(), cutIn);
  hud.fullScreenCutIn.Term();
  NewFrame();
  EXPECT_GT(Capture([&] { hud.DrawHud(); }).size(), cutIn);
}

TEST_F(BattleHudDraw, WhileATalkShowsOnlyTheClockGaugeAndThePlayerPassDraw) {
  using talv::testing::CountSprite;
  hud.clockGauge->state = CMenuObject::kOpen;
  fakes.battle.hasTimer = true;
  fakes.battle.timer = 60.0f;  // the warning timer would draw with the HUD
  EXPECT_FALSE(hud.IsTalkShowing());
  hud.noticeLayout->Open();
  EXPECT_TRUE(hud.IsTalkShowing());
  NewFrame();
  const auto talk = Capture([&] { hud.DrawTalkPass(); });
  NewFrame();
  const auto clock = Capture([&] { hud.clockGauge->Render(CBattleHud::kLayerMain); });
  EXPECT_EQ(CountSprite(talk, 106), 1u) << "the dial";
  NewFrame();
  EXPECT_GT(Capture([&] { hud.DrawHud(); }).size(), talk.size());
  // The talk pass is the clock gauge followed by the player pass, so it may hold more quads than
  // the gauge alone but never fewer.
  EXPECT_GE(talk.size(), clock.size());
  // Closed, though never stepped to its hidden menu state: the whole HUD
  // draws again.
  hud.noticeLayout->closeMode = CMenuFadePanel::kAtOnce;
  hud.noticeLayout->Close();
  EXPECT_FALSE(hud.noticeLayout->IsHidden());
  EXPECT_FALSE(hud.IsTalkShowing());
}

TEST_F(BattleHudDraw, TheClockGaugeDrawsWithoutABannerAndModeThreesBusyFieldEventHidesTheGauges) {
  using talv::testing::CountSprite;
  hud.clockGauge->state = CMenuObject::kOpen;
  const auto drawn = [&](u32 sprite) {
    NewFrame();
    return CountSprite(Capture([&] { hud.DrawHud(); }), sprite);
  };
  constexpr u32 kDial = 106, kMedal = CHudModeInfoPanel::kMedalSprite;
  EXPECT_EQ(drawn(kDial), 1u);
  hud.cutInBanner.SetState(CHudBannerBase::kStarted);
  EXPECT_EQ(drawn(kDial), 0u);
  hud.cutInBanner.SetState(CHudBannerBase::kNeverStarted);
  g_BattleGlobals.gameMode = 3;
  // The panel is opened by hand because the mode is switched after Init, and Init opens it only
  // when mode 3 is already set.
  hud.modeInfoPanel.state = CMenuObject::kOpen;
  EXPECT_EQ(drawn(kDial), 1u);
  EXPECT_GE(drawn(kMedal), 3u);
  fakes.battle.fieldBusy = true;
  EXPECT_EQ(drawn(kDial), 0u);
  EXPECT_EQ(drawn(kMedal), 0u);
}

}  // namespace

namespace {

TEST_F(BattleHudLife, TheBattleLoadsHudGoesToTheBattleMainObjectAndBackToItsHeap) {
  // There is no battle main object yet to take the HUD, so the set-up has to refuse.
  EXPECT_FALSE(SetupBattleHud(&heap, nullptr)) << "no battle";
  CBattleMain main;
  g_pBattleMain = &main;
  ASSERT_TRUE(SetupBattleHud(&heap, nullptr));
  ASSERT_NE(main.m_battleHud, nullptr);
  EXPECT_EQ(GetBattleHud(), main.m_battleHud);
  EXPECT_TRUE(main.m_battleHud->clockGauge->IsOpening());
  TeardownBattleHud();
  EXPECT_EQ(main.m_battleHud, nullptr);
  EXPECT_EQ(base.CountUsedBlocks(), 0u);
  TeardownBattleHud();  // nothing without a HUD
  // A failing Init leaves nothing behind.
  talv::testing::CFailingAllocator failing(&base, 4);
  // The composite itself comes from the same allocator, so a budget of 4 lets it and three further
  // blocks through. The refusal then falls inside Init, and both the children and the composite
  // have to go back.
  EXPECT_FALSE(SetupBattleHud(&failing, nullptr));
  EXPECT_EQ(main.m_battleHud, nullptr);
  EXPECT_EQ(base.CountUsedBlocks(), 0u);
  // The battle main object is a local of this test, so the global pointer must be cleared before
  // it goes out of scope.
  g_pBattleMain = nullptr;
}

}  // namespace
