/*
 * Checks the order of phase calls, the timing of the shared steps, the button rules, the random
 * draws and the clean-up after refused allocations. The PhaseMachine tests run a five-phase game
 * whose steps log their calls, and compare a frame's log as one string. The timing tests call the
 * step functions directly at dt 1 and 2, so results must hold in seconds and not in frames. The
 * random test replays the shared generator on a local copy of its state, and the allocation test
 * raises a budget until a holder can be built.
 */
#include "game/minigame/mini_game_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/minigame/janken_game.h"
#include "game/minigame/meditation_game.h"
#include "game/minigame/mini_game_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {
namespace {

// A game of five phases whose steps log their operations and answer what
// the test tells them once.
struct LogContext {
  u32 finished = 0;
  std::vector<std::string>* log = nullptr;
};

// Logs each call as a letter and the phase number, such as E3 for entering phase 3. The log is
// reached through the context record, so a step can run only after SetContext and after the
// fixture has filled in the log pointer.
class CLogStep final : public TMiniGameStep<LogContext> {
 public:
  void Enter() override { Log("E"); }
  void Leave() override { Log("L"); }
  i32 Update(f32) override {
    Log("U");
    const i32 next = answer;
    // The answer is used up when read. Left in place, it would request the phase again in each
    // later frame in which this step runs.
    answer = kMiniGameStay;
    return next;
  }
  void Draw2D() override { Log("D"); }
  i32 phase = 0;
  i32 answer = kMiniGameStay;

 private:
  void Log(const char* what) { Ctx().log->push_back(what + std::to_string(phase)); }
};

class CLogGame final : public CMiniGameBase {
 public:
  explicit CLogGame(orgl::IMemoryAllocator* heap) : CMiniGameBase(heap) {}
  [[nodiscard]] bool Init() {
    if (!MakeSteps<CLogStep, CLogStep, CLogStep, CLogStep, CLogStep>()) return false;
    // All five steps are of one type and cannot know their place, so each is told its index, which
    // is its phase number because MakeSteps builds them in order.
    for (i32 i = 0; i < GetPhaseCount(); ++i) static_cast<CLogStep*>(GetStep(i))->phase = i;
    SetStartPhase(0);
    return true;
  }
};
using LogHolder = MiniGameHolder<CLogGame, LogContext>;

class PhaseMachine : public MiniGameTest {
 protected:
  void SetUp() override {
    MiniGameTest::SetUp();
    holder = LogHolder::Create(&heap);
    ASSERT_NE(holder, nullptr);
    // The context starts with a null log. Setting it after Create is early enough, because
    // creation runs none of the steps' operations.
    holder->context.log = &log;
  }
  void TearDown() override {
    // The holder goes back before the base fixture is torn down, while the heap is still in use.
    // After a failed SetUp the pointer is null and this does nothing.
    DestroyMiniGameHolder(&heap, holder);
    MiniGameTest::TearDown();
  }
  CLogStep& Step(i32 phase) { return *static_cast<CLogStep*>(holder->game.GetStep(phase)); }
  // One frame as the launchers run it (update, then the draw), as its log.
  std::string Frame() {
    // Clearing first limits the result to one frame. Entries are joined with single spaces in call
    // order, as in "L0 E3 U3 D3".
    log.clear();
    holder->Update(1.0f);
    holder->Draw2D();
    std::string out;
    for (const std::string& entry : log) out += (out.empty() ? "" : " ") + entry;
    return out;
  }

  LogHolder* holder = nullptr;
  std::vector<std::string> log;
};

TEST_F(PhaseMachine, AnAnswerTakesEffectAtTheStartOfTheNextFrame) {
  EXPECT_EQ(Frame(), "U0 D0") << "the start phase is current without its Enter";
  Step(0).answer = 3;
  EXPECT_EQ(Frame(), "U0 D0") << "the answering phase is still drawn in the frame of its answer";
  EXPECT_EQ(holder->game.GetCurrentPhase(), 0);
  // The answer is merely parked here; the switch waits for the next Update, whose
  // ApplyPendingPhase empties the slot again.
  EXPECT_EQ(holder->game.GetNextPhase(), 3);
  EXPECT_EQ(Frame(), "L0 E3 U3 D3") << "the new phase is entered just before its first update";
  EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase);

  Step(3).answer = 0;
  EXPECT_EQ(Frame(), "U3 D3");
  EXPECT_EQ(Frame(), "L3 E0 U0 D0") << "the start phase entered later runs its Enter";
  Step(0).answer = 0;
  EXPECT_EQ(Frame(), "U0 D0");
  EXPECT_EQ(Frame(), "L0 E0 U0 D0") << "answering its own phase leaves and enters it again";
}

// An answer past the game's phases would index past the step array: it is
// a fault of the step (an assertion where they are on) and the phase stays.
TEST_F(PhaseMachine, AnAnswerOutsideTheGamesPhasesIsRefused) {
  // With phases 0 to 4, 5 is the first number past the end, -1 lies below the range and 1000 far
  // above it.
  for (i32 bad : {5, -1, 1000}) {
    Step(0).answer = bad;
    // Where assertions are on, the update runs in a child process and this process sees none of
    // its effects. With NDEBUG it runs right here, which is why the state can be checked in the
    // block below.
    EXPECT_DEBUG_DEATH(holder->Update(1.0f), "does not have") << bad;
#ifdef NDEBUG
    EXPECT_EQ(holder->game.GetNextPhase(), kMiniGameNoPhase) << bad;
    EXPECT_EQ(Frame(), "U0 D0") << bad;
#endif
    // The child process used up its own copy of the answer, so in this process the bad value is
    // still set and has to be cleared by hand.
    Step(0).answer = kMiniGameStay;
  }
  EXPECT_EQ(holder->game.GetCurrentPhase(), 0);
}

// "3", "2", "1", "開始！" one second each (within a frame), then phase 2:
// four seconds at 60 and at 30 frames a second.
TEST_F(MiniGameTest, TheCountdownShowsEachTextForASecondThenAnswersPhase2) {
  const char* texts[] = {"3", "2", "1", "開始！"};
  std::vector<std::vector<S_MINI_GAME_GLYPH>> prints;
  for (const char* text : texts) prints.push_back(MiniGameGlyphs(text, 500, 300));
  for (f32 dt : {1.0f, 2.0f}) {
    const f32 frame = dt / 60.0f;
    CMiniGameCountdownStep step;
    step.Enter();
    EXPECT_EQ(step.count, 3);
    std::vector<f32> firstShown(4, -1.0f);
    f32 seconds = 0.0f, answeredAt = -1.0f;
    // The limit ends the loop if no answer ever comes; answeredAt then stays at -1 and fails the
    // lower bound below.
    for (int n = 0; n < 1000 && answeredAt < 0; ++n) {
      // The picture is taken before the update, so it belongs to the time already counted in
      // seconds.
      const S_MINI_GAME_PICTURE picture = DrawMiniGamePicture([&] { step.Draw2D(); });
      u32 showing = 0;
      for (u32 k = 0; k < 4; ++k) {
        if (!picture.Has(prints[k])) continue;
        ++showing;
        if (firstShown[k] < 0) firstShown[k] = seconds;
      }
      ASSERT_EQ(showing, 1u) << "dt " << dt << " frame " << n;
      const i32 answer = step.Update(dt);
      seconds += frame;
      if (answer != kMiniGameStay) {
        EXPECT_EQ(answer, 2);
        answeredAt = seconds;
      }
    }
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_GE(firstShown[k], static_cast<f32>(k) - 1e-4f) << texts[k] << " dt " << dt;
      // Each earlier text may overrun its second by up to one frame. For the fourth text at dt 2
      // that allows 3 * (1 + 1/30) = 3.1 seconds; the small constant absorbs rounding in the sums.
      EXPECT_LE(firstShown[k], static_cast<f32>(k) * (1.0f + frame) + 1e-4f) << texts[k] << " dt " << dt;
    }
    EXPECT_GE(answeredAt, 4.0f - 1e-4f) << dt;
    EXPECT_LE(answeredAt, 4.0f * (1.0f + frame) + 1e-4f) << dt;
  }
}

TEST_F(MiniGameTest, DelayStepsAnswerTheirPhaseAfterOneAndAHalfSecondsAndHoldWhileTheTimerIsNegative) {
  struct Case {
    i32 (*update)(CMiniGameStep&, f32);
    i32 phase;
  };
  for (const Case& c : {Case{&StepUpdateDelayToPhase2, 2}, Case{&StepUpdateDelayToPhase4, 4},
                        Case{&StepUpdateDelayToPhase5, 5}}) {
    for (f32 dt : {1.0f, 2.0f}) {
      CMiniGameStep step;
      f32 seconds = 0.0f;
      i32 answer = kMiniGameStay;
      while (answer == kMiniGameStay && seconds < 10.0f) {
        answer = c.update(step, dt);
        seconds += dt / 60.0f;
      }
      EXPECT_EQ(answer, c.phase);
      EXPECT_GT(seconds, 1.5f) << c.phase << " dt " << dt;
      // The wait must pass 1.5 seconds but by no more than one frame, so at dt 2 the upper bound
      // is about 1.533.
      EXPECT_LE(seconds, 1.5f + dt / 60.0f + 1e-4f) << c.phase << " dt " << dt;
      EXPECT_EQ(step.timer, 0.0f) << "the timer restarts";

      step.timer = -1.0f;
      // Two hundred calls are over three seconds even at dt 1, twice the normal delay, so a timer
      // that was running would have answered.
      for (int n = 0; n < 200; ++n) ASSERT_EQ(c.update(step, dt), kMiniGameStay);
      EXPECT_EQ(step.timer, -1.0f);
    }
  }
  CMiniGameStep held;
  held.timer = -0.5f;
  StepEnterCountdown(held);
  // The Enter above sets the count and leaves the negative timer alone. These calls span more than
  // thirteen seconds, against the four or so a running countdown takes.
  for (int n = 0; n < 400; ++n) ASSERT_EQ(StepUpdateCountdown(held, 2.0f), kMiniGameStay);
  EXPECT_EQ(held.count, 3);
}

// The decide and cancel bits swap when 8 decides; decide is tested first.
TEST_F(MiniGameTest, DecideAndCancelFollowTheDecideButton) {
  struct Case {
    u32 mask, pressed;
    i32 decideOrQuit;
    u32 finished;
    i32 decideToPhase0;
  };
  // Rows give the mask, the buttons pressed, then the expected results. 0xC presses both buttons
  // and must decide without setting finished; 0x1 is neither button and must change nothing.
  const Case cases[] = {
      {4, 0x4, 1, 0, 0},          {4, 0x8, kMiniGameStay, 1, kMiniGameStay},
      {8, 0x8, 1, 0, 0},          {8, 0x4, kMiniGameStay, 1, kMiniGameStay},
      {4, 0xC, 1, 0, 0},          {4, 0x1, kMiniGameStay, 0, kMiniGameStay},
      {0, 0x4, 1, 0, 0},  // an unset mask is 4
  };
  for (const Case& c : cases) {
    SetDecideMask(c.mask);
    Press(c.pressed);
    u32 finished = 0;
    EXPECT_EQ(StepUpdateDecideOrQuit(&finished), c.decideOrQuit) << c.mask << " " << c.pressed;
    EXPECT_EQ(finished, c.finished) << c.mask << " " << c.pressed;
    EXPECT_EQ(StepUpdateDecideToPhase0(), c.decideToPhase0) << c.mask << " " << c.pressed;
  }
  // With the services back at their defaults, decide falls to 4 and cancel to 8, as in the row
  // with mask 0.
  g_MiniGameServices = {};
  EXPECT_EQ(MiniGameDecideBit(), 4u);
  EXPECT_EQ(MiniGameCancelBit(), 8u);
}

TEST_F(MiniGameTest, RollDieAndShuffleIntsDrawFromTheSharedGenerator) {
  g_sharedRandomState.store(0x1234567u);
  // Starts equal to the shared state and is advanced by ReferenceDraw. It carries on from the dice
  // into the shuffles, so one draw too many or too few anywhere upsets the later comparisons.
  u32 x = 0x1234567u;
  for (int n = 0; n < 50; ++n) {
    const i32 expected = static_cast<i32>(ReferenceDraw(x, 6)) + 1;
    ASSERT_EQ(RollDie(), expected) << n;
  }

  // Every position draws its partner over the whole range.
  for (u32 n : {2u, 5u, 9u}) {
    std::vector<i32> values(n), expected(n);
    // The values are distinct multiples of ten, so any element that lands in the wrong place
    // shows.
    for (u32 i = 0; i < n; ++i) values[i] = expected[i] = static_cast<i32>(i * 10);
    for (u32 i = 0; i < n; ++i) std::swap(expected[i], expected[ReferenceDraw(x, n)]);
    ShuffleInts(values.data(), n);
    EXPECT_EQ(values, expected) << n;
    EXPECT_EQ(g_sharedRandomState.load(), x) << n;
  }

  // One value or none: no step of the generator.
  i32 one = 7;
  ShuffleInts(&one, 1);
  // With n at 0 the loop body does not run, so the null pointer is not read.
  ShuffleInts(nullptr, 0);
  EXPECT_EQ(one, 7);
  EXPECT_EQ(g_sharedRandomState.load(), x);
}

// A heap that refuses the holder or any step leaves nothing allocated.
TEST_F(MiniGameTest, CreateAnswersNullWithNothingLeftWhenTheHeapRefuses) {
  const u32 ring = heap.CountUsedBlocks();  // the 2-D layer's
  for (const SMiniGameKind* kind : {&kJankenGameKind, &kMeditationGameKind}) {
    i64 budget = 0;
    CMiniGameHolder* holder = nullptr;
    // Declared outside the budget loop because the finished game keeps this allocator and returns
    // its steps through it, so it has to outlive the destroy call.
    CFailingAllocator failing(&heap);  // the game frees its steps through it
    for (; budget < 16 && !holder; ++budget) {
      failing.budget = budget;
      holder = kind->create(&failing);
      if (!holder) {
        EXPECT_EQ(heap.CountUsedBlocks(), ring) << kind->name << " budget " << budget;
      }
    }
    ASSERT_NE(holder, nullptr) << kind->name;
    // Budget 0 refuses the holder, 1 the step array, and 2 to 4 one of the three steps. Budget 5
    // succeeds, and the loop's increment then leaves 6.
    EXPECT_EQ(budget, 6) << kind->name << ": the holder, the step array and three steps";
    EXPECT_EQ(holder->GetGame().GetCurrentPhase(), 0);
    kind->destroy(&heap, holder);
    EXPECT_EQ(heap.CountUsedBlocks(), ring) << kind->name;
  }
  EXPECT_EQ(kJankenGameKind.create(nullptr), nullptr);
  DestroyJankenGame(&heap, nullptr);
}

}  // namespace
}  // namespace talv::testing
