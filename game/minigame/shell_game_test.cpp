/*
 * Drives the shell game through its holder one frame at a time and checks phases, timing, camera,
 * sounds, effects and heap use. The fixture installs a fake world, replaces some of its services
 * with lambdas that record into SShellWorld, and fills the context with a known event. Tests
 * either play from the intro or request a phase directly, and the arc test calls the shuffle step
 * by itself. Update counts are compared with a tolerance, because the clocks add up fractions of a
 * second in floating point.
 */
#include "game/minigame/shell_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "game/battle/state/battle_state.h"
#include "game/minigame/mini_game_test_support.h"
#include "game/minigame/story_world_fake.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/caption_bar.h"

namespace talv::testing {
namespace {

constexpr f32 kDeg = 3.14159265f / 180.0f;

// What the game asked of the world beyond the story fake: camera set-ups,
// effect views, screen effect placements and emissions, sprites drawn.
struct SShellWorld {
  u32 cameraInits = 0;
  u32 effectViews = 0;
  u32 effectDraws = 0;
  std::map<u32, f32> lastDrop;      // handle -> y of its last placement
  std::map<u32, f32> lastEmission;  // handle -> value
  std::vector<std::pair<u32, u32>> sprites;
};
// The lambdas in SetUp capture nothing and reach the running fixture's records through this
// pointer, so it has to be set before the first update and is cleared in TearDown.
SShellWorld* g_shell = nullptr;
const SUiSpriteRecord kStandInSprite{kNoSheetId, 0, kNoSpriteIndex, nullptr, nullptr, 64.0f, 32.0f};

class ShellGameTest : public MiniGameTest {
 protected:
  void SetUp() override {
    MiniGameTest::SetUp();
    g_BattleGlobals.flags = 0;
    // The fake world goes in first, since the assignments below replace single functions in it.
    world.Install();
    g_shell = &shell;
    ::test::MiniGameRoleFakes& s = world.roles;
    s.characters.firstIdleCharacter = [] { return static_cast<CCharacter*>(nullptr); };
    s.cameras.initFieldCamera = [](CGameCamera*, const CCharacter*, f32 fov) {
      EXPECT_FLOAT_EQ(fov, kShellFieldOfView);
      ++g_shell->cameraInits;
    };
    s.effects.setupEffectViews = [](f32) { ++g_shell->effectViews; };
    // Screen effects are passed on to PlayEffect, so they show up in world.effects and Started()
    // alongside ordinary ones.
    s.effects.playScreenEffect = [](i32 record) { return g_MiniGameServices.effects->PlayEffect(record, {}); };
    s.effects.placeScreenEffect = [](u32 h, f32 x, f32 y, f32 depth, f32 scale) {
      EXPECT_FLOAT_EQ(depth, 210.0f);
      EXPECT_FLOAT_EQ(scale, 1.0f);
      EXPECT_GT(x, 0.0f);
      g_shell->lastDrop[h] = y;
    };
    s.effects.setEffectEmission = [](u32 h, f32 v) { g_shell->lastEmission[h] = v; };
    s.effects.queueScreenEffectsDraw = [](u32 layer) {
      EXPECT_EQ(layer, 7u);
      ++g_shell->effectDraws;
    };
    s.hud.storySprite = [](u32 sheet, u32 n) {
      g_shell->sprites.emplace_back(sheet, n);
      return &kStandInSprite;
    };
    // The caption bar is created before the block count is taken and destroyed after it is
    // compared, so the count covers the game alone.
    ASSERT_TRUE(CCaptionBar::Create(&heap));
    blocksBefore = heap.CountUsedBlocks();
    holder = CreateShellGame(&heap);
    ASSERT_NE(holder, nullptr);
    // What the field event manager sets.
    C().character = world.Character();
    // The event camera stands 300 behind the anchor on z and 50 above it, which makes the expected
    // turns and heights easy to work out.
    const f32 camera[4] = {0.0f, 100.0f, -300.0f, 1.0f}, anchor[4] = {0.0f, 50.0f, 0.0f, 1.0f};
    std::copy(camera, camera + 4, C().eventCameraPosition);
    C().difficulty = 1;
    std::copy(anchor, anchor + 4, C().anchor);
    // 400 lies past the last valid id, so the middle cover holds no item.
    const i32 ids[3] = {3, 400, 7};
    SetShellGameItems(holder, 3, ids);
    C().prizeCover = 1;
    // Level 5 at difficulty 1 gives swaps of 0.4 - 0.15 = 0.25 s, which the shuffle tests rely on.
    C().level = 5;
  }
  void TearDown() override {
    DestroyShellGame(&heap, holder);
    EXPECT_EQ(heap.CountUsedBlocks(), blocksBefore);
    CCaptionBar::Destroy(&heap);
    g_BattleGlobals.flags = 0;
    g_shell = nullptr;
    MiniGameTest::TearDown();
  }

  // One frame of game time. The press is released straight after the update, so each call is a
  // separate press; nothing is drawn here.
  void Step(bool decide = false, u32 bits = 0) {
    if (decide) bits |= MiniGameDecideBit();
    if (bits) Press(bits);
    holder->Update(1.0f);
    Release();
  }
  // Updates (and 2-D draws) until `phase` is current; the updates run.
  int RunTo(i32 phase, int limit = 2000) {
    // Returns the number of updates made, or -1 when the limit runs out first.
    for (int n = 0; n < limit; ++n) {
      if (holder->game.GetCurrentPhase() == phase) return n;
      Step();
      NewMiniGameFrame();
      holder->Draw2D();
    }
    return -1;
  }
  int Count(u32 se) const { return static_cast<int>(std::count(sound.played.begin(), sound.played.end(), se)); }
  // The eye's turn about the vertical axis through `about`, from `from`, in degrees.
  static f32 Turn(const orgl::S_FLOAT_VECTOR4& eye, f32 aboutX, f32 aboutZ, f32 fromX, f32 fromZ) {
    // Angles are measured from +z towards +x, as in the game's TurnY. The difference is wrapped to
    // within 180 degrees: from (0, -300) at 180 to an eye at -160 gives -340, which becomes 20.
    const f32 a = std::atan2(fromX, fromZ), b = std::atan2(eye.x - aboutX, eye.z - aboutZ);
    f32 d = (b - a) / kDeg;
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
  }
  ShellGameContext& C() { return holder->context; }
  CShellIntroStep& Intro() { return *static_cast<CShellIntroStep*>(holder->game.GetStep(1)); }
  CShellShuffleStep& Shuffle() { return *static_cast<CShellShuffleStep*>(holder->game.GetStep(3)); }
  CShellPickStep& Pick() { return *static_cast<CShellPickStep*>(holder->game.GetStep(5)); }
  // Straight into the pick phase.
  void ToPick() {
    holder->game.RequestPhase(5);
    // Raises the overlay by hand because the intro that normally does so is skipped; the pick test
    // later checks that deciding clears it.
    g_BattleGlobals.flags |= eBF_MINI_GAME_OVERLAY;
    Step();
    ASSERT_EQ(holder->game.GetCurrentPhase(), 5);
  }

  CStoryWorldFake world;
  SShellWorld shell;
  ShellGameHolder* holder = nullptr;
  u32 blocksBefore = 0;
};

TEST_F(ShellGameTest, CreationStartsInTheIntroWithTheDefaultsAndStoresMissingItemsAsNone) {
  EXPECT_EQ(holder->game.GetCurrentPhase(), 1);
  EXPECT_EQ(holder->game.GetPhaseCount(), 7);
  EXPECT_EQ(C().coverCount, 3u);
  EXPECT_EQ(C().itemId[0], 3);
  EXPECT_EQ(C().itemId[1], -1);  // past item 285
  EXPECT_EQ(C().itemId[2], 7);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(C().slotOrder[i], static_cast<i32>(i));
    EXPECT_EQ(C().coverPosition[i][0], kShellSlot[i][0]);
  }
  EXPECT_EQ(Intro().waitForPrompt, 1u);
}

TEST_F(ShellGameTest, IntroSweepsTheCameraRevealsThreePanelsAndWaitsForDecide) {
  Step();
  EXPECT_EQ(shell.cameraInits, 1u);
  EXPECT_EQ(C().cameraInUse, 1u);
  EXPECT_EQ(Count(kShellSeSweep), 1);
  // t = 0: 20 degrees about the anchor, the eye at the event camera's height + 130.
  EXPECT_NEAR(Turn(C().camera.eye, 0.0f, 0.0f, 0.0f, -300.0f), 20.0f, 0.01f);
  // Event camera height 100 plus the raise of 130.
  EXPECT_FLOAT_EQ(C().camera.eye.y, 230.0f);
  EXPECT_NEAR(std::hypot(C().camera.eye.x, C().camera.eye.z), 300.0f, 0.01f);
  EXPECT_FLOAT_EQ(C().camera.target.y, 50.0f);
  // Near the end of the first sweep the turn nears 10 degrees.
  while (Intro().t < 0.58f) Step();
  EXPECT_NEAR(Turn(C().camera.eye, 0.0f, 0.0f, 0.0f, -300.0f), 10.0f, 1.0f);
  EXPECT_EQ(Count(kShellSeSweep), 1);
  // Second segment: about the point 90 ahead of the anchor (forward +z), from -20 to -10 degrees.
  while (Intro().t < 0.6f) Step();
  // The camera is placed before t advances, so one more update is needed for the view to reflect a
  // t that has just passed 0.6.
  Step();
  EXPECT_EQ(Count(kShellSeSweep), 2);
  EXPECT_FLOAT_EQ(C().camera.target.z, 90.0f);
  EXPECT_NEAR(Turn(C().camera.eye, 0.0f, 90.0f, 0.0f, -90.0f), -20.0f, 0.5f);
  EXPECT_FLOAT_EQ(C().camera.eye.y, 50.0f);
  while (Intro().t < 1.18f) Step();
  EXPECT_NEAR(Turn(C().camera.eye, 0.0f, 90.0f, 0.0f, -90.0f), -10.0f, 1.0f);
  EXPECT_EQ(g_BattleGlobals.flags & eBF_MINI_GAME_OVERLAY, 0u);
  // At 1.2 the overlay bit goes up and the panels start.
  while (Intro().t < 1.2f) Step();
  // The overlay check also comes before t advances, so the flag goes up one update after t reaches
  // 1.2.
  Step();
  EXPECT_NE(g_BattleGlobals.flags & eBF_MINI_GAME_OVERLAY, 0u);
  EXPECT_EQ(Intro().panelsShown, 0);
  EXPECT_EQ(Count(kShellSeSweep), 2);
  // Each panel takes 0.4 s: about 24 updates a panel, then the prompt.
  int updates = 0;
  while (!Intro().promptShown && updates < 200) {
    Step();
    ++updates;
  }
  EXPECT_NEAR(updates, 3 * 24, 3);
  EXPECT_EQ(Intro().panelsShown, 2);
  EXPECT_EQ(g_pCaptionBar->messageId, kShellPromptCaption);
  EXPECT_EQ(Intro().waitForPrompt, 0u);
  // Without decide the intro waits at 5.8 for ever.
  for (int n = 0; n < 600; ++n) Step();
  EXPECT_FLOAT_EQ(Intro().t, 5.8f);
  EXPECT_EQ(holder->game.GetCurrentPhase(), 1);
  Step(true);
  EXPECT_EQ(Count(kShellSeDecide), 1);
  EXPECT_EQ(Intro().closing, 1u);
  EXPECT_EQ(Intro().t, 0.0f);
}

TEST_F(ShellGameTest, ClosingDropsThePanelEffectsAndAnswersTheCountdownAfter2_35Seconds) {
  while (!Intro().promptShown) Step();
  Step();
  Step(true);
  ASSERT_EQ(Intro().closing, 1u);
  int updates = 0;
  bool panelsBeforeDrop = false;
  // Draws on every pass, because the panel effects are started, moved and stopped from Draw2D.
  while (holder->game.GetCurrentPhase() == 1 && updates < 400) {
    Step();
    ++updates;
    NewMiniGameFrame();
    holder->Draw2D();
    if (Intro().t > 0.3f && Intro().t < 0.6f && world.effects.size() == 3) panelsBeforeDrop = true;
    if (holder->game.GetCurrentPhase() == 1) {
      // The dimming rectangle is the one thing on layer 5, so a count of one shows it is drawn
      // once a frame.
      EXPECT_EQ(Draw2DCountLayer(5), 1u);
    }
  }
  EXPECT_NEAR(updates, 141, 2);  // 2.35 s, then the phase changes
  EXPECT_TRUE(panelsBeforeDrop);
  EXPECT_GT(shell.effectViews, 100u);
  EXPECT_GT(shell.effectDraws, 0u);
  // The prize cover's panel takes effect 1299, the others 1254; all stopped.
  ASSERT_EQ(world.Started(kShellEffectPrizePanel).size(), 1u);
  EXPECT_EQ(world.Started(kShellEffectPanel).size(), 2u);
  // The expected y is panel top 270 plus 42 plus the full drop of 270. An effect falls 270 / 0.2 /
  // 60 = 22.5 a frame, so its last placement may be that far short, which the tolerance of 30
  // allows.
  for (const auto& e : world.effects) {
    EXPECT_FALSE(e.alive);
    // Stopped at the end of its fall, still emitting.
    EXPECT_NEAR(shell.lastDrop[e.handle], 270.0f + 42.0f + 270.0f, 30.0f) << "fell before it stopped";
    EXPECT_EQ(shell.lastEmission[e.handle], 1.0f);
  }
  EXPECT_EQ(Intro().coversReady, 1u);
  // The beat sound once a panel and once while closing.
  EXPECT_EQ(Count(kShellSeBeat), 4);
}

TEST_F(ShellGameTest, CountdownShowsThreeDigitsThenABlankThenShuffles) {
  holder->game.RequestPhase(2);
  sound.played.clear();
  int updates = 0;
  std::vector<i32> counts;
  while (holder->game.GetCurrentPhase() != 3 && updates < 400) {
    Step();
    ++updates;
    const auto& step = *holder->game.GetStep(2);
    // Records only changes, so the list holds the sequence of counts without regard to how long
    // each lasted.
    if (counts.empty() || counts.back() != step.count) counts.push_back(step.count);
  }
  EXPECT_EQ(counts, (std::vector<i32>{3, 2, 1, 0, -1}));
  // Four counts, the blank one included, of 0.8 s or 48 updates, plus one for the phase change.
  EXPECT_NEAR(updates, 4 * 48 + 1, 4);
  EXPECT_EQ(Count(kShellSeCount), 3);
}

TEST_F(ShellGameTest, ShuffleSwapsBackToBackForFourAndAHalfSeconds) {
  EXPECT_FLOAT_EQ(ShellSwapDuration(1, 5), 0.25f);
  holder->game.RequestPhase(3);
  sound.played.clear();
  const int updates = RunTo(4);
  // 4.5 s with swaps of 0.25 s (16 updates each).
  EXPECT_NEAR(updates, 272, 16);
  // 272 updates are 17 swaps of 16, as a swap lands only once its clock has passed 0.25 s and not
  // when it equals it.
  EXPECT_NEAR(Count(kShellSeLand), updates / 16, 1);
  // After the last landing each cover has to stand exactly on the slot that slotOrder gives it,
  // with no rounding left over.
  for (u32 i = 0; i < 3; ++i) {
    const i32 cover = C().slotOrder[i];
    EXPECT_EQ(C().coverPosition[cover][0], kShellSlot[i][0]);
    EXPECT_EQ(C().coverPosition[cover][1], 540.0f);
  }
}

TEST_F(ShellGameTest, SwapsOfNoLengthLandAtOnce) {
  C().level = 14;  // 0.4 - 0.42 s
  holder->game.RequestPhase(3);
  Step();
  // The first update enters the phase; clearing the sounds after it means exactly one landing is
  // expected from the next one.
  sound.played.clear();
  Step();
  EXPECT_EQ(Count(kShellSeLand), 1);
  EXPECT_EQ(Shuffle().swapping, 0u);
  for (u32 i = 0; i < 3; ++i) {
    const i32 cover = C().slotOrder[i];
    EXPECT_EQ(C().coverPosition[cover][0], kShellSlot[i][0]);
    EXPECT_EQ(C().coverPosition[cover][1], 540.0f);
  }
  // Swaps without length still have to let the phase run out its 4.5 s and move on.
  EXPECT_NE(RunTo(4), -1);
}

TEST_F(ShellGameTest, EveryCoverRunsTheArcAndOneKeepingItsSlotRisesInPlace) {
  // A seed whose first shuffle leaves some cover in its slot.
  for (u32 seed = 0; seed < 100; ++seed) {
    // Repeats the shuffle with ReferenceDraw to predict the order for a seed, then stores that
    // seed for the game's own shuffle.
    u32 x = seed;
    i32 order[3] = {0, 1, 2};
    for (u32 i = 0; i < 3; ++i) std::swap(order[i], order[ReferenceDraw(x, 3)]);
    if (order[0] == 0 || order[1] == 1 || order[2] == 2) {
      g_sharedRandomState.store(seed);
      break;
    }
  }
  CShellShuffleStep& step = Shuffle();
  step.Enter();
  (void)step.Update(0.125f * 60.0f);  // half of a 0.25 s swap
  bool inPlace = false;
  for (u32 i = 0; i < 3; ++i) {
    const i32 cover = C().slotOrder[i];
    // The covers start in the slots of their own number, so mid-swap x is the average of two
    // slots: cover 0 bound for slot 2 is at (402 + 1362) / 2 = 882.
    EXPECT_NEAR(C().coverPosition[cover][0], (kShellSlot[cover][0] + kShellSlot[i][0]) / 2.0f, 0.01f);
    EXPECT_NEAR(C().coverPosition[cover][1], 440.0f, 0.01f);  // 100 up at mid-swap
    inPlace = inPlace || cover == static_cast<i32>(i);
  }
  // Also shows that the seed search worked, since otherwise the case of a cover keeping its slot
  // would go untested.
  EXPECT_TRUE(inPlace);
}

TEST_F(ShellGameTest, TheSquashKeepsTheBottomEdgeAtRenderHeight1080) {
  // Samples both squashed ends and the full-size middle; the bottom is expected at 540 + 120
  // throughout.
  for (f32 frac : {0.0f, 0.1f, 0.19f, 0.5f, 0.85f, 1.0f}) {
    const SShellCoverBox box = ShellSwapCoverBox(frac, 1080.0f, 540.0f);
    EXPECT_NEAR(box.top + box.height, 660.0f, 0.001f) << frac;
  }
  EXPECT_FLOAT_EQ(ShellSwapCoverBox(0.0f, 1080.0f, 540.0f).height, 96.0f);
  // Another height moves the bottom by the difference.
  const SShellCoverBox box = ShellSwapCoverBox(0.0f, 720.0f, 540.0f);
  // At 720 the top moves down 16 instead of 24 while the height is still 96, so the bottom sits 8
  // higher, at 652.
  EXPECT_NEAR(box.top + box.height, 660.0f - 24.0f / 3.0f, 0.001f);
}

TEST_F(ShellGameTest, PickWrapsTheCursorAndDecidesTheCoverAtItsSlot) {
  // An order in which no slot holds the cover of its own number, so mixing up slot and cover would
  // make the test fail.
  C().slotOrder[0] = 2;
  C().slotOrder[1] = 0;
  C().slotOrder[2] = 1;
  ToPick();
  EXPECT_EQ(g_pCaptionBar->messageId, kShellPickCaption);
  sound.played.clear();
  Step(false, kShellPadLeft);
  // Left from slot 0 wraps to 2, and right from 2 wraps back to 0.
  EXPECT_EQ(Pick().cursor, 2);
  Step(false, kShellPadRight);
  EXPECT_EQ(Pick().cursor, 0);
  Step(false, kShellPadLeft);
  EXPECT_EQ(Count(kShellSeCursor), 3);
  // Cursor on slot 2, which holds cover 1: the prize.
  shell.sprites.clear();
  NewMiniGameFrame();
  holder->Draw2D();
  EXPECT_NE(std::find(shell.sprites.begin(), shell.sprites.end(), std::make_pair(17220u, 51u)), shell.sprites.end());
  Step(true);
  EXPECT_EQ(C().chosenCover, 1u);
  EXPECT_EQ(C().chosenCover, C().prizeCover);
  EXPECT_EQ(C().cameraInUse, 1u);
  EXPECT_EQ(g_BattleGlobals.flags & eBF_MINI_GAME_OVERLAY, 0u);
  // Deciding alone does not finish the game; the reveal has to play out first.
  EXPECT_EQ(C().finished, 0u);
  // Effect 421 at the event camera position past 0.4 s with sound 11.
  int updates = 0;
  while (world.Started(kShellEffectReveal).empty() && updates < 100) {
    Step();
    ++updates;
  }
  // 0.4 s is 24 updates, and the test in the step is strictly greater, hence 25.
  EXPECT_NEAR(updates, 25, 1);
  EXPECT_EQ(Count(kShellSeReveal), 1);
  EXPECT_FLOAT_EQ(world.Started(kShellEffectReveal)[0].at.z, -300.0f);
  // The camera 15 over the event camera position looking at the anchor, 35 up.
  EXPECT_FLOAT_EQ(C().camera.eye.y, 115.0f);
  EXPECT_FLOAT_EQ(C().camera.target.z, -200.0f);
  EXPECT_FLOAT_EQ(C().camera.target.y, 150.0f);
  while (holder->game.GetCurrentPhase() == 5 && updates < 200) {
    Step();
    ++updates;
  }
  // The counter carries on from the decision, so this is the whole reveal: 2.0 s or 120 updates,
  // plus one.
  EXPECT_NEAR(updates, 121, 2);
  EXPECT_EQ(holder->game.GetCurrentPhase(), 6);
  EXPECT_EQ(holder->finished, 1u);
  EXPECT_EQ(Pick().cursor, 0);
  EXPECT_FALSE(world.effects.back().alive);
}

TEST_F(ShellGameTest, TheEndActionEndsThePickAtOnce) {
  // Puts the event camera on the anchor's vertical axis, leaving no horizontal direction to look
  // along.
  C().eventCameraPosition[0] = C().anchor[0];
  C().eventCameraPosition[2] = C().anchor[2];
  ToPick();
  Step(true);
  // The watched action alone must not finish the game; it only makes the end action count.
  world.playingMotion = kShellActionWatched;
  Step();
  EXPECT_EQ(C().finished, 0u);
  // Standing on the anchor the pick camera looks along +z.
  EXPECT_FLOAT_EQ(C().camera.target.z, 100.0f);
  world.playingMotion = kShellActionEnd;
  Step();
  EXPECT_EQ(C().finished, 1u);
  // The finished flag is checked right after the update that sets it, the phase number one update
  // later.
  Step();
  EXPECT_EQ(holder->game.GetCurrentPhase(), 6);
  // The end phase rests.
  for (int n = 0; n < 10; ++n) Step();
  EXPECT_EQ(holder->game.GetCurrentPhase(), 6);
}

TEST_F(ShellGameTest, ARefusedHeapLeavesNothingAndEveryGameIsFreedWhole) {
  // Wraps creation and destruction in the generic holder type that CountCreateAllocations takes.
  // The cast back fits because the first lambda creates a ShellGameHolder.
  static const SMiniGameKind kShell = {
      "shell", [](orgl::IMemoryAllocator* h) -> CMiniGameHolder* { return CreateShellGame(h); },
      [](orgl::IMemoryAllocator* h, CMiniGameHolder* g) { DestroyShellGame(h, static_cast<ShellGameHolder*>(g)); },
      nullptr, nullptr};
  EXPECT_EQ(CountCreateAllocations(heap, kShell), 9);  // holder, array, seven steps
  EXPECT_EQ(CreateShellGame(nullptr), nullptr);
  DestroyShellGame(&heap, nullptr);
}

}  // namespace
}  // namespace talv::testing
