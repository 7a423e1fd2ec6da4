/*
 * Drives the fishing game through its holder, one fixed update at a time, against a fake world
 * that records actions, effects and camera shakes. Most tests start a cast with a chosen rank and
 * a seeded bite delay, step to the wait or the bite, press decide on a picked update, then run on
 * to the report and read the holder's result. The same holder serves several casts in a row, so a
 * looping test clears the result at the end of each pass. The last test replaces the allocator
 * instead and checks that a refused creation leaves no block behind.
 */
#include "game/minigame/fishing_game.h"

#include <gtest/gtest.h>

#include "game/minigame/mini_game_test_support.h"
#include "game/minigame/story_world_fake.h"

namespace talv::testing {
namespace {

constexpr f32 kD = 1.0f / 60.0f;  // seconds of one update at dt 1

class FishingTest : public MiniGameTest {
 protected:
  // The world is installed before the game is created and the holder is destroyed before the base
  // fixture is torn down, because its blocks belong to the base's heap.
  void SetUp() override {
    MiniGameTest::SetUp();
    world.Install();
    holder = CreateFishingGame(&heap);
    ASSERT_NE(holder, nullptr);
  }
  void TearDown() override {
    DestroyMiniGameHolder(&heap, holder);
    MiniGameTest::TearDown();
  }

  // The next bite draws delay `index` from the shared generator.
  static void SeedDelay(u32 index) {
    // Searches for a state whose successor gives the index, and stores the state before that step,
    // so the next draw makes the step itself. Seed 0 leads to 12345, whose upper bits are 0, so it
    // serves index 0; seed 1 leads to 1103527590, whose upper part 16838 serves index 8. The u32
    // arithmetic wraps.
    for (u32 seed = 0;; ++seed) {
      const u32 next = seed * 1103515245u + 12345u;
      if ((next >> 16) % kFishingDelayCount == index) {
        g_sharedRandomState.store(seed);
        return;
      }
    }
  }
  void Cast(u32 rank, u32 delayIndex) {
    StartFishingCast(holder, world.Character(), 200, 1, rank);
    // Seeding comes after the start, so nothing the start does can use up the chosen state.
    SeedDelay(delayIndex);
  }
  void Step(bool press = false) {
    // The press is held for a single update: Release follows at once, so the next Step begins
    // without it.
    if (press) Press(MiniGameDecideBit());
    UpdateFishingGame(holder, 1.0f);
    Release();
  }
  // Updates until the next one runs `phase`; the updates run.
  i32 RunToPhase(i32 phase, i32 limit = 2000) {
    i32 n = 0;
    // Looking at the next phase as well stops the loop before the wanted phase has run its first
    // update, which is why callers take one more Step to enter it. The limit of 2000 updates,
    // about 33 s, ends a stuck game without failing here; the callers' own checks then fail.
    while (holder->game.GetNextPhase() != phase && holder->game.GetCurrentPhase() != phase && n < limit) {
      Step();
      ++n;
    }
    return n;
  }
  CFishingBiteStep& Bite() { return *static_cast<CFishingBiteStep*>(holder->game.GetStep(2)); }
  FishingContext& C() { return holder->context; }
  // Through the countdown into the wait.
  void ToWait() {
    RunToPhase(2);
    Step();  // enters the bite phase
    ASSERT_EQ(holder->game.GetCurrentPhase(), 2);
  }
  // Waits until the fish bites.
  void ToBite() {
    ToWait();
    for (i32 n = 0; !C().bite.bitten && n < 2000; ++n) Step();
    // A fatal assertion in a helper returns from the helper only, so the calling test goes on
    // after a failure here.
    ASSERT_EQ(C().bite.bitten, 1u);
  }
  // Hooks once the hook timer has reached `at` seconds.
  void PullAt(f32 at) {
    while (Bite().hookTimer < at && !C().bite.done) Step();
    // The timer moves in steps of 1/60 s, so the pull comes at the first step not below `at`: 0.51
    // means 31/60, about 0.517.
    Step(true);
  }
  // The rest of the cast, to the report.
  void Finish() {
    RunToPhase(4);
    Step();
  }

  CStoryWorldFake world;
  FishingGameHolder* holder = nullptr;
};

TEST_F(FishingTest, CreationWaitsAtTheCountdownWithTheDefaults) {
  EXPECT_EQ(holder->game.GetCurrentPhase(), 1);
  EXPECT_EQ(C().windowRank, 5u);
  EXPECT_EQ(C().speedRank, 3u);
  EXPECT_EQ(C().fishItem, -1);
  EXPECT_FLOAT_EQ(C().perfectFraction, 0.2f);
  EXPECT_FLOAT_EQ(C().bite.hold, 1.0f);
  EXPECT_EQ(holder->game.GetStep(1)->count, 3);
}

TEST_F(FishingTest, TheCastStartsItsEffectAfter2_4SecondsAndTheWaitAfterFour) {
  world.forward = {0.6f, 0.8f, 0.0f};
  Cast(0, 0);
  EXPECT_EQ(world.actions, std::vector<i32>{kFishingActionCast});
  EXPECT_FLOAT_EQ(C().perfectFraction, 0.2f);
  // Four seconds are about 240 updates; the tolerance of 0.1 s allows six either way.
  const i32 updates = RunToPhase(2);
  EXPECT_NEAR(updates * kD, 4.0f, 0.1f);
  const auto cast = world.Started(kFishingEffectCast);
  ASSERT_EQ(cast.size(), 1u);
  // Only the forward's horizontal part reaches out; the end hangs 60 lower.
  EXPECT_FLOAT_EQ(cast[0].at.x, 100.0f + 530.0f * 0.6f);
  // The forward's y of 0.8 must not count: with it the end would lie 424 higher. The expected
  // point is (418, -10, 200).
  EXPECT_FLOAT_EQ(cast[0].at.y, 50.0f - 60.0f);
  EXPECT_FLOAT_EQ(cast[0].at.z, 200.0f);
  EXPECT_TRUE(cast[0].stopped);
}

// A press while the fish has not bitten, even during the lead-in or on the
// update the wait runs out, loses it.
TEST_F(FishingTest, APullBeforeTheBiteIsEarly) {
  for (u32 leadIn = 0; leadIn <= kFishingLeadInUpdates; ++leadIn) {
    SCOPED_TRACE(leadIn);
    world.actions.clear();
    Cast(0, 0);
    ToWait();
    // Pass 0 stops one update short of the delay. At rank 0 the clock runs at speed 1.0 and gains
    // kD per update, so the press falls on the update that would carry it past 0.5. The other
    // passes press at lead-in 1 to 7, and at 7 the same update would otherwise bring the bite, so
    // the pull has to win over it.
    if (leadIn == 0) {
      while (Bite().waitClock + kD <= C().bite.delay) Step();
    } else {
      while (Bite().leadIn < leadIn) Step();
    }
    Step(true);
    EXPECT_EQ(C().bite.bitten, 0u);
    EXPECT_EQ(C().result, kFishingEarly);
    EXPECT_EQ(world.actions.back(), kFishingActionMiss);
    // The shakes are not cleared between passes, so this covers the earlier casts too.
    EXPECT_TRUE(world.shakes.empty());
    Finish();
    EXPECT_EQ(holder->finished, 1u);
    EXPECT_EQ(holder->result, kFishingEarly);
    ClearFishingResult(holder);
  }
}

TEST_F(FishingTest, APressOnTheUpdateTheWindowRunsOutIsTooLate) {
  // Rank 4 is the first rank to take the big actions, and its window is 0.6 s against 1.0 s for
  // rank 0.
  for (u32 rank : {0u, 4u}) {
    SCOPED_TRACE(rank);
    world.actions.clear();
    Cast(rank, 0);
    ToBite();
    while (Bite().hookTimer + kD < C().bite.window) Step();
    Step(true);
    EXPECT_EQ(C().result, kFishingMissed);
    EXPECT_EQ(C().bite.done, 1u);
    // The timer ends exactly on the window and not a fraction past it; the gauge takes a timer at
    // or above the window as run out.
    EXPECT_FLOAT_EQ(Bite().hookTimer, C().bite.window);
    EXPECT_EQ(world.actions.back(), rank == 0 ? kFishingActionMiss : kFishingActionMissBig);
    Finish();
    EXPECT_EQ(holder->result, kFishingMissed);
    ClearFishingResult(holder);
  }
}

// Rank 0: a 1.0 s window, perfect from 0.8 s; rank 4: 0.6 s, from 0.528 s.
TEST_F(FishingTest, TheLastPartOfTheWindowIsPerfect) {
  struct Case {
    u32 rank;
    f32 at;
    u32 result;
    i32 action;
  };
  // The cases sit close to both sides of the limit. Rank 4 has a perfect fraction of 0.2 - 4 x
  // 0.02 = 0.12, so its limit is 0.6 x 0.88 = 0.528: the pull at 0.51 comes at about 0.517 and is
  // only hooked, the one at 0.535 comes at 0.55 and is perfect.
  const Case cases[] = {
      {0, 0.1f, kFishingHooked, kFishingActionCatch},      {0, 0.78f, kFishingHooked, kFishingActionCatch},
      {0, 0.81f, kFishingPerfect, kFishingActionPerfect},  {4, 0.51f, kFishingHooked, kFishingActionCatchBig},
      {4, 0.535f, kFishingPerfect, kFishingActionPerfectBig},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.rank << " at " << k.at);
    world.actions.clear();
    world.shakes.clear();
    Cast(k.rank, 0);
    ToBite();
    EXPECT_FLOAT_EQ(C().bite.window, k.rank == 0 ? 1.0f : 0.6f);
    PullAt(k.at);
    EXPECT_EQ(C().result, k.result);
    EXPECT_EQ(world.actions.back(), k.action);
    // The bite and the hook shake the camera alike.
    ASSERT_EQ(world.shakes.size(), 2u);
    const f32 stopped = Bite().hookTimer;
    // Thirty updates are half a second, inside the 1.0 s hold, so the bite phase is still the one
    // running.
    for (i32 n = 0; n < 30; ++n) Step();
    EXPECT_EQ(Bite().hookTimer, stopped) << "the timer stays where the pull stopped it";
    Finish();
    EXPECT_EQ(holder->result, k.result);
    ClearFishingResult(holder);
  }
}

TEST_F(FishingTest, Speed1_4PassesTheLongestDelayAfterAbout3_57Seconds) {
  Cast(4, 9);
  ToWait();
  EXPECT_FLOAT_EQ(C().bite.delay, 5.0f);
  // Starts at 1 because ToWait has already run the first update of the phase.
  i32 waited = 1;
  while (Bite().leadIn == 0) {
    Step();
    ++waited;
  }
  // 5.0 on a clock of speed 1.4 takes about 3.57 s, or 214 to 215 updates.
  EXPECT_NEAR(waited * kD, 5.0f / 1.4f, 2 * kD);
  // The lead-in already stands at 1, so six more updates bring it to 7, and the bite comes on the
  // one after that.
  for (u32 n = 1; n < kFishingLeadInUpdates; ++n) Step();
  EXPECT_EQ(Bite().leadIn, kFishingLeadInUpdates);
  EXPECT_EQ(C().bite.bitten, 0u);
  Step();
  EXPECT_EQ(C().bite.bitten, 1u);
  ASSERT_EQ(world.shakes.size(), 1u);
  const auto& s = world.shakes[0];
  EXPECT_EQ(s.player, 0u);
  EXPECT_EQ(s.kind, 3u);
  EXPECT_FLOAT_EQ(s.seconds, 1.2f);
  EXPECT_FLOAT_EQ(s.strength, 8.0f);
  EXPECT_EQ(s.source, nullptr);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.priority, 64u);
  EXPECT_EQ(sound.played, std::vector<u32>{kFishingSeBite});
  EXPECT_EQ(world.actions.back(), kFishingActionBiteBig);
  // The fish pulls: splash at the character, line at its end.
  Step();
  ASSERT_EQ(world.Started(kFishingEffectSplash).size(), 1u);
  EXPECT_FLOAT_EQ(world.Started(kFishingEffectSplash)[0].at.z, 200.0f);
  ASSERT_EQ(world.Started(kFishingEffectLine).size(), 1u);
}

// Result 2 shows its effect at once, 3 after half a second, 0 and 1 the
// lost fish's after 0.05 s; then the report leaves the game at phase 1.
TEST_F(FishingTest, TheResultEffectAndTheReport) {
  struct Case {
    u32 result;
    i32 effect;
    f32 after;
  };
  const Case cases[] = {{kFishingHooked, kFishingEffectCatch, 0.0f},
                        {kFishingPerfect, kFishingEffectCatch, 0.5f},
                        {kFishingMissed, kFishingEffectLost, 0.05f},
                        {kFishingEarly, kFishingEffectLost, 0.05f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.result);
    world.effects.clear();
    Cast(0, 0);
    ToBite();
    if (k.result == kFishingHooked) PullAt(0.2f);
    if (k.result == kFishingPerfect) PullAt(0.9f);
    RunToPhase(3);
    EXPECT_EQ(C().result, k.result == kFishingEarly ? kFishingMissed : k.result);
    // RunToPhase returned while phase 3 was only requested, so the result can still be replaced
    // before the result step reads it.
    C().result = k.result;  // the early pull's flow is the miss's
    // By now the cast, splash and line effects of the earlier phases must all have been stopped.
    for (const auto& e : world.effects) EXPECT_FALSE(e.alive) << "record " << e.record << " left running";
    Step();  // the first update of the result
    // One update has already run, so the time starts at kD. The upper bound below leaves two
    // updates for rounding in the summed steps.
    f32 t = kD;
    while (world.Started(k.effect).empty() && t < 1.0f) {
      Step();
      t += kD;
    }
    ASSERT_EQ(world.Started(k.effect).size(), 1u);
    EXPECT_GE(t, k.after);
    EXPECT_LE(t, k.after + 2 * kD);
    const SMiniGameVec3 at = world.Started(k.effect)[0].at;
    if (k.effect == kFishingEffectCatch) {
      EXPECT_FLOAT_EQ(at.x, 640.0f);
      EXPECT_FLOAT_EQ(at.y, 360.0f);
      EXPECT_FLOAT_EQ(at.z, 100.0f);
    } else {
      // The lost fish's effect stands at the line's end, 530 out along z from the character's 200.
      EXPECT_FLOAT_EQ(at.z, 200.0f + 530.0f);
    }
    Finish();
    EXPECT_TRUE(world.Started(k.effect)[0].stopped);
    EXPECT_EQ(holder->finished, 1u);
    EXPECT_EQ(holder->result, k.result);
    // The report puts the context back to its defaults while the holder keeps the result, so the
    // owner can still read it until ClearFishingResult.
    EXPECT_EQ(C().character, nullptr);
    EXPECT_EQ(C().windowRank, 5u);
    EXPECT_EQ(C().speedRank, 3u);
    EXPECT_EQ(C().bite.bitten, 0u);
    EXPECT_EQ(holder->game.GetNextPhase(), 1);
    ClearFishingResult(holder);
    EXPECT_EQ(C().fishItem, -1);
  }
  // The next cast counts down from 3 again.
  Cast(0, 0);
  Step();
  EXPECT_EQ(holder->game.GetCurrentPhase(), 1);
  EXPECT_EQ(holder->game.GetStep(1)->count, 3);
}

TEST_F(FishingTest, RanksAboveFiveTakeRankFivesWindowAndSpeed) {
  // The tables have six entries, so rank 9 has to be brought down to index 5 before the lookup.
  EXPECT_FLOAT_EQ(FishingWindow(9), 0.5f);
  EXPECT_FLOAT_EQ(FishingSpeed(9), 1.5f);
  EXPECT_FLOAT_EQ(FishingSpeed(4), 1.4f);
  Cast(9, 0);
  ToBite();
  EXPECT_FLOAT_EQ(C().bite.window, 0.5f);
}

// Without a world the game still runs its phases: nothing to ask.
TEST_F(FishingTest, AnEmptyWorldRunsTheCastWithoutEffects) {
  g_MiniGameServices = {};
  // The cast is not started through StartFishingCast here, so the ranks are set by hand. The
  // perfect fraction stays at its default 0.2, which makes a pull at 0.5 of a 1.0 s window an
  // ordinary hook.
  holder->context.windowRank = 0;
  holder->context.speedRank = 0;
  SeedDelay(0);
  ToBite();
  PullAt(0.5f);
  Finish();
  EXPECT_EQ(holder->result, kFishingHooked);
}

TEST_F(MiniGameTest, CreateFishingAnswersNullWithNothingLeftWhenTheHeapRefuses) {
  const u32 ring = heap.CountUsedBlocks();
  CFailingAllocator failing(&heap);
  FishingGameHolder* holder = nullptr;
  i64 budget = 0;
  // Each pass lets one more allocation through, so every point at which creation can fail is tried
  // in turn. The loop's increment still runs after the pass that succeeds: seven allocations
  // suffice at budget 7, and the counter ends at 8.
  for (; budget < 16 && !holder; ++budget) {
    failing.budget = budget;
    holder = CreateFishingGame(&failing);
    if (!holder) {
      EXPECT_EQ(heap.CountUsedBlocks(), ring) << budget;
    }
  }
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(budget, 8) << "the holder, the step array and five steps";
  DestroyMiniGameHolder(&heap, holder);
  EXPECT_EQ(heap.CountUsedBlocks(), ring);
  EXPECT_EQ(CreateFishingGame(nullptr), nullptr);
}

}  // namespace
}  // namespace talv::testing
