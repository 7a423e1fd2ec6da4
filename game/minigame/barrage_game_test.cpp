/*
 * Drives the whole game through its holder, with a fake story world that supplies motion times and
 * records actions, shots, cameras, effects and announcements. BarrageTest advances one update at a
 * time and checks timing, grading, speed and phase changes. Tests set the world's motion time and
 * playing motion by hand, because the run step leaves its finish only when those values move on.
 * BarrageScreenTest captures the drawn quads to check when the time is visible. A further test
 * lets the heap fail at successive allocations.
 */
#include "game/minigame/barrage_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/battle/state/battle_state.h"
#include "game/minigame/mini_game_test_support.h"
#include "game/minigame/story_world_fake.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/parts/caption_bar.h"

namespace talv::testing {
namespace {

constexpr f32 kUpdateSeconds = 1.0f / 60.0f;  // seconds of one update at dt 1
// Written out rather than taken from the battle flags, so the tests check the bit itself.
constexpr u64 kBarrageBit = u64{1} << 56;

// Owns a holder already in the run phase, along with the caption bar and the fake world. The
// helpers move it through the phases in order: PressThirtyOver, PlayFinish, one Step to enter the
// result, then ResultFor.
class BarrageTest : public MiniGameTest {
 protected:
  void SetUp() override {
    MiniGameTest::SetUp();
    // The flags are global and the first press raises one, so they are cleared here and again in
    // TearDown to keep tests independent.
    g_BattleGlobals.flags = 0;
    world.Install();
    ASSERT_TRUE(CCaptionBar::Create(&heap));
    holder = CreateBarrageGame(&heap);
    ASSERT_NE(holder, nullptr);
    // What the field event manager writes.
    C().character = world.Character();
    C().hudX = 735.0f;
    C().hudY = 810.0f;
    C().gateValue = 11.0f;
  }
  void TearDown() override {
    DestroyFivePhaseHolder(&heap, holder);
    CCaptionBar::Destroy(&heap);
    g_BattleGlobals.flags = 0;
    MiniGameTest::TearDown();
  }

  // The button is released after every update, so each Step(true) counts as a new press and not as
  // one held down.
  void Step(bool press = false) {
    if (press) Press(MiniGameDecideBit());
    holder->Update(1.0f);
    Release();
  }
  // 30 presses, the first on the next update and the last `updates` - 1
  // updates later, so the run's clock counts `updates` updates.
  void PressThirtyOver(i32 updates) {
    i32 at = 0;
    for (i32 k = 0; k < static_cast<i32>(kBarragePresses); ++k) {
      // Spreads the presses evenly from update 0 to update `updates` - 1. For 60, press 1 lands on
      // 59 / 29, rounded to 2, and press 29 on 59. `updates` must be at least 30, since every
      // press takes an update of its own.
      const i32 target = static_cast<i32>(std::lround(static_cast<f64>(k) * (updates - 1) / 29.0));
      for (; at < target; ++at) Step();
      Step(true);
      ++at;
    }
  }
  // The finishing motion played out: camera, effect, then the motion after.
  void PlayFinish() {
    world.playingMotion = kBarrageMotionFinish;
    // The steps of 0.1 pass the camera time at about 1.5 and the effect time at about 2.2, so both
    // have fired before the motion changes.
    for (f32 m = 0.0f; m < 2.5f; m += 0.1f) {
      world.motionTime = m;
      Step();
    }
    world.playingMotion = kBarrageMotionAfterFinish;
    world.motionTime = 0.1f;
    // This update only makes the run ask for phase 3; the result is entered on the next Step.
    Step();
  }
  // Updates of the result phase until `seconds` have passed in it.
  void ResultFor(f32 seconds) {
    // Rounded to whole updates: 0.55 s becomes 33.
    for (i32 n = 0; n < static_cast<i32>(std::lround(seconds / kUpdateSeconds)); ++n) Step();
  }
  // The cast relies on the step order given in CBarrageGame::Init, where index 2 is the run and 3
  // the result.
  CBarrageRunStep& Run() { return *static_cast<CBarrageRunStep*>(holder->game.GetStep(2)); }
  CBarrageResultStep& Result() { return *static_cast<CBarrageResultStep*>(holder->game.GetStep(3)); }
  BarrageContext& C() { return holder->context; }

  CStoryWorldFake world;
  BarrageGameHolder* holder = nullptr;
};

TEST_F(BarrageTest, CreationRunsAtOnceWithTheDefaults) {
  EXPECT_EQ(holder->game.GetCurrentPhase(), 2);
  EXPECT_EQ(C().finished, 0u);
  EXPECT_EQ(C().rank, kBarrageRankNone);
  EXPECT_FLOAT_EQ(Run().speed, 1.0f);
  // The start phase runs without its Enter: no shot yet.
  Step();
  EXPECT_TRUE(world.shots.empty());
  EXPECT_FLOAT_EQ(world.motionSpeed, 1.0f);
  EXPECT_FLOAT_EQ(Run().elapsed, 0.0f) << "the clock waits for the first press";
}

TEST_F(BarrageTest, RankLimitsLoseAFifthOfASecondABonusLevel) {
  struct Case {
    f32 seconds;
    i32 bonus, rank;
  };
  // Bonus level 5 lowers the limits to 3, 5, 7 and 9 s. The 6.0 s case shows that a time equal to
  // a limit still earns its rank.
  const Case cases[] = {{3.9f, 0, 0}, {4.1f, 0, 1}, {6.0f, 0, 1}, {7.9f, 0, 2}, {9.5f, 0, 3}, {10.5f, 0, 4},
                        {2.9f, 5, 0}, {3.1f, 5, 1}, {5.5f, 5, 2}, {8.9f, 5, 3}, {9.1f, 5, 4}};
  for (const Case& c : cases) EXPECT_EQ(BarrageRank(c.seconds, c.bonus), c.rank) << c.seconds << " " << c.bonus;
}

TEST_F(BarrageTest, ThirtyPressesAreTimedAndGraded) {
  struct Case {
    i32 updates, bonus, rank;
    u32 sound;
  };
  // 234 updates are 3.9 s and 246 are 4.1 s, on either side of the 4 s limit. 330 are 5.5 s, which
  // bonus level 5 puts between the limits 5 and 7.
  const Case cases[] = {{234, 0, 0, 21}, {246, 0, 1, 22}, {330, 5, 2, 32}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.updates);
    DestroyFivePhaseHolder(&heap, holder);
    holder = CreateBarrageGame(&heap);
    ASSERT_NE(holder, nullptr);
    C().character = world.Character();
    C().gateValue = 11.0f;
    C().bonusLevel = k.bonus;
    // Empties the record of actions, so the list checked below holds only those of this case.
    world = {};
    world.Install();
    sound.played.clear();

    PressThirtyOver(k.updates);
    EXPECT_EQ(Run().presses, 30);
    EXPECT_EQ(Run().done, 1u);
    EXPECT_EQ(world.actions, (std::vector<i32>{kBarrageMotionFiring, kBarrageMotionFinish}));
    // The total is overwritten with the gate value at the thirtieth press, whatever had been added
    // up before.
    EXPECT_FLOAT_EQ(Run().motionTotal, 11.0f);
    PlayFinish();
    ASSERT_EQ(holder->game.GetNextPhase(), 3);
    EXPECT_EQ(C().rank, k.rank);
    EXPECT_NEAR(C().time, k.updates * kUpdateSeconds, 1e-3f);
    Step();  // enters the result
    EXPECT_EQ(sound.played.back(), kBarrageSeResult);
    // 33 updates lie past the rank sound at 0.5 s and before the announcement at 1.0 s, so the
    // rank sound is the last one played.
    ResultFor(0.55f);
    EXPECT_EQ(sound.played.back(), k.sound);
  }
}

TEST_F(BarrageTest, PressesSpeedTheMotionUpAndAWholeLoopWithoutOneResetsIt) {
  Step(true);
  EXPECT_EQ(world.actions, std::vector<i32>{kBarrageMotionFiring});
  EXPECT_EQ(sound.played, (std::vector<u32>{kBarrageSeFirstPress, kBarrageSePress}));
  EXPECT_EQ(world.shots, std::vector<u32>{kBarrageShotNormal});
  Step(true);
  Step(true);
  EXPECT_FLOAT_EQ(world.motionSpeed, 1.3f);
  // The first press sets 11 and the two updates after it count down to 9, although both of them
  // also press.
  EXPECT_EQ(Run().pulseFrames, 9) << "the pulse restarts only once it has run out";

  // One loop after a press keeps the speed; the second resets it.
  world.motionTime = 0.9f;
  Step();
  world.motionTime = 0.1f;
  Step();
  EXPECT_FLOAT_EQ(Run().speed, 1.3f);
  // The first step adds 0.9. The loop then adds the 0.1 left of a motion of length 1.0 and the 0.1
  // already played of the next pass, 1.1 in all.
  EXPECT_FLOAT_EQ(Run().motionTotal, 0.9f + (1.0f - 0.9f) + 0.1f);
  world.motionTime = 0.9f;
  Step();
  world.motionTime = 0.1f;
  Step();
  EXPECT_FLOAT_EQ(Run().speed, 1.0f);
  // The reset happens after the speed was sent in that update, so the character gets it only with
  // this one.
  Step();
  EXPECT_FLOAT_EQ(world.motionSpeed, 1.0f);

  // A press between two loops keeps the pace.
  Step(true);
  world.motionTime = 0.9f;
  Step();
  world.motionTime = 0.1f;
  Step();
  Step(true);
  world.motionTime = 0.9f;
  Step();
  world.motionTime = 0.1f;
  Step();
  // Two presses after the reset give 1.2. The second press cleared the loop mark, so the loop that
  // follows counts as the first again.
  EXPECT_FLOAT_EQ(Run().speed, 1.2f);

  // This makes 25 presses in total, enough for the cap but short of the thirtieth, which would put
  // the speed back to 1.0.
  for (i32 n = 0; n < 20; ++n) Step(true);
  EXPECT_FLOAT_EQ(Run().speed, 2.1f) << "capped";
}

TEST_F(BarrageTest, PressesAfterTheThirtiethAreIgnoredAndTheClockStops) {
  PressThirtyOver(60);
  const f32 elapsed = Run().elapsed;
  // 60 updates at 1/60 s, with the updates of the first and last press both counted.
  EXPECT_NEAR(elapsed, 1.0f, 1e-4f);
  const size_t shots = world.shots.size();
  // One shot per press: the start phase fires none on its own, and the finishing shot waits for a
  // motion time that is not reached here.
  EXPECT_EQ(shots, 30u);
  for (i32 n = 0; n < 30; ++n) Step(n % 2 == 0);
  EXPECT_EQ(Run().presses, 30);
  EXPECT_EQ(world.shots.size(), shots);
  EXPECT_FLOAT_EQ(Run().elapsed, elapsed);
  EXPECT_EQ(world.actions.back(), kBarrageMotionFinish);
  EXPECT_EQ(std::count(world.actions.begin(), world.actions.end(), kBarrageMotionFinish), 1);
}

TEST_F(BarrageTest, TheFinishingMotionStartsTheCameraThenTheEffectAndTheLastShot) {
  PressThirtyOver(100);
  world.playingMotion = kBarrageMotionFinish;
  // 1.41 and 1.42 enclose the camera time of 1.4166667, just as 2.16 and 2.17 further down enclose
  // the effect time of 2.1666667.
  world.motionTime = 1.41f;
  Step();
  EXPECT_EQ(Run().cameraStarted, 0u) << "the time still shows";
  EXPECT_EQ(world.actionCameras, 0u);
  world.motionTime = 1.42f;
  Step();
  EXPECT_EQ(Run().cameraStarted, 1u) << "the time display is gone";
  EXPECT_EQ(world.actionCameras, 1u);
  EXPECT_TRUE(world.Started(kBarrageEffect).empty());
  world.motionTime = 2.16f;
  Step();
  EXPECT_TRUE(world.Started(kBarrageEffect).empty());
  world.motionTime = 2.17f;
  Step();
  const auto effect = world.Started(kBarrageEffect);
  ASSERT_EQ(effect.size(), 1u);
  EXPECT_FLOAT_EQ(effect[0].at.x, 0.0f);
  EXPECT_FLOAT_EQ(effect[0].at.y, 0.0f);
  EXPECT_FLOAT_EQ(effect[0].at.z, 0.0f);
  EXPECT_EQ(sound.played.back(), kBarrageSeFinish);
  EXPECT_EQ(world.shots.back(), kBarrageShotFinishing);
  // The grading waits for the motion after the finish.
  for (i32 n = 0; n < 30; ++n) Step();
  EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase);
  world.playingMotion = kBarrageMotionAfterFinish;
  Step();
  EXPECT_EQ(holder->game.GetNextPhase(), 3);
  // The motion time stayed past both thresholds for many updates, yet camera and effect were each
  // started once.
  EXPECT_EQ(world.actionCameras, 1u);
  EXPECT_EQ(world.Started(kBarrageEffect).size(), 1u);
}

TEST_F(BarrageTest, TheResultWaitsOneAndAHalfSecondsBeforeDecideEndsIt) {
  EXPECT_EQ(g_BattleGlobals.flags & kBarrageBit, 0u);
  Step(true);
  EXPECT_EQ(g_BattleGlobals.flags & kBarrageBit, kBarrageBit) << "raised by the first press";
  // With the press above, the run has its thirty one press before this helper is through; the
  // helper's last press is ignored.
  PressThirtyOver(100);
  PlayFinish();
  Step();
  ASSERT_EQ(holder->game.GetCurrentPhase(), 3);
  EXPECT_EQ(g_BattleGlobals.flags & kBarrageBit, kBarrageBit);

  // Decide during the first 1.5 s does nothing.
  for (i32 n = 0; n < 85; ++n) Step(true);
  EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase);
  // 85 updates are about 1.42 s, past the sound and the announcement but short of the 1.5 s at
  // which decide is accepted.
  EXPECT_EQ(Result().soundPlayed, 1u);
  EXPECT_EQ(Result().textPosted, 1u);
  ASSERT_EQ(world.announcements.size(), 1u);
  EXPECT_NE(g_pCaptionBar->messageId, kBarrageCaptionDismiss);
  for (i32 n = 0; n < 10 && g_pCaptionBar->messageId != kBarrageCaptionDismiss; ++n) Step();
  EXPECT_EQ(g_pCaptionBar->messageId, kBarrageCaptionDismiss);
  // The timer is set to exactly 1.5 on overshooting, and it stays there until the dismissal.
  EXPECT_FLOAT_EQ(Result().timer, 1.5f);
  EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase);

  Step(true);
  EXPECT_EQ(holder->game.GetNextPhase(), 4);
  EXPECT_EQ(world.announcementCloses, 1u);
  EXPECT_EQ(g_BattleGlobals.flags & kBarrageBit, 0u) << "cleared at the dismissal";
  EXPECT_EQ(C().finished, 0u);
  Step();
  EXPECT_EQ(C().finished, 1u);
  // The end step sets the flag in the context; the holder has it as well after the same update.
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(holder->game.GetNextPhase(), 2);
}

TEST_F(BarrageTest, RankFourAnnouncesOneTextTheOthersTwo) {
  C().bonusLevel = 0;
  // 700 updates exceed the last limit of 10 s, which leaves rank 4.
  PressThirtyOver(700);  // 11.7 s
  PlayFinish();
  Step();
  EXPECT_EQ(C().rank, 4);
  ResultFor(1.1f);
  ASSERT_EQ(world.announcements.size(), 1u);
  // A better rank would give a single space here, from the format that joins two texts.
  EXPECT_EQ(world.announcements[0], "") << "text 122 alone (the bank is not loaded)";
  EXPECT_EQ(std::count(sound.played.begin(), sound.played.end(), kBarrageSeRank[4]), 1);
  EXPECT_EQ(sound.played.back(), kBarrageSeAnnounce);
}

TEST_F(BarrageTest, ANegativeGateIsTakenAsZero) {
  C().gateValue = -3.0f;
  PressThirtyOver(60);
  // Zero keeps the total within the range in which the run step goes on tracking the motion.
  EXPECT_FLOAT_EQ(Run().motionTotal, 0.0f);
  // The tracking goes on: the finish still plays out.
  PlayFinish();
  EXPECT_EQ(holder->game.GetNextPhase(), 3);
}

// Draws nothing, so the test can use the open and close states of a real menu part without any
// sheets.
class CPanelStandIn final : public CMenuPart {
 public:
  void Draw(u32) override {}
};

// A panel closing by itself while the result shows comes back.
TEST_F(BarrageTest, TheAnnouncementShowsAgainWhileTheResultWaits) {
  // Static, because the lambdas below refer to it without capturing it. It therefore outlives the
  // test, and its state is set explicitly first.
  static CPanelStandIn s_panel;
  s_panel.state = CMenuObject::kHidden;
  world.roles.hud.announcementPanel = [] { return static_cast<CMenuObject*>(&s_panel); };
  world.roles.hud.showAnnouncement = [](const char*, const f32*) { s_panel.Open(); };
  PressThirtyOver(60);
  PlayFinish();
  Step();
  ResultFor(1.2f);
  ASSERT_EQ(Result().textPosted, 1u);
  // Forced open so that Close starts a closing the game did not ask for, the case that the result
  // step undoes.
  s_panel.state = CMenuObject::kOpen;
  s_panel.Close();
  ASSERT_TRUE(s_panel.IsClosing());
  Step();
  EXPECT_FALSE(s_panel.IsClosing());
  EXPECT_TRUE(s_panel.IsOpen() || s_panel.IsVisible());
}

// Every phase draws with or without its sheets.
TEST_F(BarrageTest, EveryPhaseDrawsWithoutItsSheets) {
  NewMiniGameFrame();
  holder->Draw2D();
  holder->Draw();
  for (i32 n = 0; n < 12; ++n) Step(true);
  holder->Draw2D();
  // The first press sets 11, the eleventh update after it counts down to 0, and the twelfth press
  // starts the pulse anew.
  EXPECT_GT(Run().pulseFrames, 0);
  PressThirtyOver(60);
  holder->Draw2D();
  PlayFinish();
  Step();
  // 0.6 s falls within the 0.5 to 0.8 s of the stamp's flash, so the next draw takes that branch
  // too.
  ResultFor(0.6f);
  ASSERT_EQ(Result().soundPlayed, 1u);
  holder->Draw2D();
  ResultFor(1.0f);
  holder->Draw2D();
  Step(true);
  Step();
  holder->Draw2D();
  EXPECT_EQ(C().finished, 1u);
}

TEST_F(BarrageTest, ThePulseSwellsToOneAndBackOverElevenUpdates) {
  // Listed from counter 11 down to 0. The counters 7, 6 and 5 all give the full 1.0.
  const f32 expected[12] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (i32 n = 11; n >= 0; --n) EXPECT_FLOAT_EQ(BarragePulse(n, 5), expected[11 - n]) << n;
  EXPECT_FLOAT_EQ(BarragePulse(5, 1), 0.0f) << "no division by zero";
}

TEST_F(MiniGameTest, CreateBarrageAnswersNullWithNothingLeftWhenTheHeapRefuses) {
  const u32 ring = heap.CountUsedBlocks();
  CFailingAllocator failing(&heap);
  BarrageGameHolder* holder = nullptr;
  i64 budget = 0;
  // Raises the budget until creation succeeds, so each allocation in turn is the one that fails.
  for (; budget < 16 && !holder; ++budget) {
    failing.budget = budget;
    holder = CreateBarrageGame(&failing);
    if (!holder) {
      // A refused creation must give back whatever it had already taken, wherever it stopped.
      EXPECT_EQ(heap.CountUsedBlocks(), ring) << budget;
    }
  }
  ASSERT_NE(holder, nullptr);
  // The loop adds one more after the successful try, so 8 stands for success with a budget of 7.
  EXPECT_EQ(budget, 8) << "the holder, the step array and five steps";
  DestroyFivePhaseHolder(&heap, holder);
  EXPECT_EQ(heap.CountUsedBlocks(), ring);
  EXPECT_EQ(CreateBarrageGame(nullptr), nullptr);
}

// The run's time in the digit strip (table colour 46) until the action
// camera starts.
CMiniGameHolder* CreateBarrageForScreen(orgl::IMemoryAllocator* heap) { return CreateBarrageGame(heap); }
// The table takes plain function pointers, and these do not convert between return types; hence
// the wrapper above that returns the base holder.
const SMiniGameKind kBarrageScreenKind = {"barrage", &CreateBarrageForScreen, &DestroyFivePhaseHolder, nullptr,
                                          nullptr};

class BarrageScreenTest : public MiniGameFrames<BarrageGameHolder, UiPartsTest> {
 protected:
  void SetUp() override {
    MiniGameFrames::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // checked before going on.
    if (HasFatalFailure()) return;
    world.Install();
    // Looks the sprite up in the resource groups and takes the first that has the sheet; null when
    // none has it.
    world.roles.hud.storySprite = [](u32 sheet, u32 n) -> const SUiSpriteRecord* {
      for (const CUiResourceGroup& g : g_UiResourceGroups)
        if (g.HasSheet(sheet)) return g.GetSprite(sheet, n);
      return nullptr;
    };
    StartGame(kBarrageScreenKind);
    C().character = world.Character();
    C().gateValue = 11.0f;
    C().hudX = 735.0f;
    C().hudY = 810.0f;
  }
  void ReleaseParts() override {
    EndGame();
    // Clears the global services so that nothing refers to this fixture's world after the test.
    g_MiniGameServices = {};
  }
  // Takes the table's colour with full opacity and applies the gamma step, to match the colour
  // held by captured quads.
  static u32 Colour(u32 index) { return ApplyGammaToColor((GetTextTableColour(index) & 0xFFFFFF) | 255u << 24); }
  // Draws one frame and counts the quads in colour 46, which tells the time's cells from the rest
  // of the HUD.
  u32 TimeCells() {
    const std::vector<S_CAPTURED_QUAD> quads = Capture([&] { holder->Draw2D(); });
    NewFrame();
    return static_cast<u32>(std::count_if(quads.begin(), quads.end(),
                                          [](const S_CAPTURED_QUAD& q) { return q.Colour() == Colour(46); }));
  }
  CStoryWorldFake world;
};

TEST_F(BarrageScreenTest, TheTimeShowsUntilTheActionCameraStarts) {
  EXPECT_EQ(TimeCells(), 8u) << "0'00\"00 before the first press";
  for (i32 n = 0; n < 30; ++n) PressStep(MiniGameDecideBit());
  world.playingMotion = kBarrageMotionFinish;
  // 1.4 is still below the camera time of 1.4166667, so the time stays although the thirty presses
  // are done.
  world.motionTime = 1.4f;
  Step();
  EXPECT_EQ(TimeCells(), 8u);
  world.motionTime = 1.42f;
  Step();
  ASSERT_EQ(StepOf<CBarrageRunStep>(2).cameraStarted, 1u);
  EXPECT_EQ(TimeCells(), 0u) << "the camera's picture has no time over it";
}

}  // namespace
}  // namespace talv::testing
