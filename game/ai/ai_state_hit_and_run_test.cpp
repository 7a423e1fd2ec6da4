/*
 * Drives the hit-and-run state through a real state set and checks the command codes, latched
 * input and countdowns it leaves on the unit. The unit stands at the origin with both its enemy
 * and its destination along +z, so the sign of direction.z tells an advance from a retreat. The
 * weight row is the fixture's own memory, which the unit points at, so a test can rewrite it
 * before each think.
 */
#include "game/ai/ai_state_hit_and_run.h"

#include <cmath>

#include "game/ai/ai_state_set.h"
#include "game/ai/ai_test_support.h"

namespace {

// SetUp has to create the state set first, because Make selects each unit's state from it; the
// weight row and target follow before any test thinks.
class AiHitAndRun : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    set = CreateAiStateSet(&env.mainHeap);
    ASSERT_NE(set, nullptr);
    // A fixed seed, so that the drawn sides and times repeat from run to run.
    g_sharedRandomState = 777;
    self = Make(0, 1, 0.0f, 0.0f);
    self->paramA = rowA;
    enemy = Make(1, 0, 0.0f, 200.0f);
    state = dynamic_cast<CAiStateHitAndRun*>(set->StateFor(self));
    ASSERT_NE(state, nullptr);
    state->SetTarget(enemy);
    self->work.destinationPoint = {0.0f, 0.0f, 1000.0f, 1.0f};
  }
  void TearDown() override {
    DestroyAiStateSet(&env.mainHeap, set);
    AiTest::TearDown();
  }
  CAiCommand* Make(u32 i, u32 side, f32 x, f32 z) {
    CTroop* t = Troop(i, Officer(i, side));
    CAiCommand* c = Spawn(t, 0);
    c->stateId = 4;
    c->character->m_stateA |= (u64{1} << 62) | (u64{1} << 63);
    c->character->m_position = {x, 0.0f, z, 1.0f};
    set->SelectState(c);
    return c;
  }

  CAiStateSet* set = nullptr;
  CAiCommand* self = nullptr;
  CAiCommand* enemy = nullptr;
  CAiStateHitAndRun* state = nullptr;
  u8 rowA[20] = {};
};

TEST_F(AiHitAndRun, StateIdFourIsTheHitAndRunObject) { EXPECT_EQ(set->table[4], state); }

TEST_F(AiHitAndRun, ThinkNearChoicesByWeights) {
  // Each draw has its whole weight on one byte or none, so the outcome holds whatever number comes
  // up: with byte 1 at 5 the draws 0-4 all fall to Engage.
  struct Case {
    u8 a[7];
    u32 code, latched;
    bool combo;
    const char* what;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, eAC_IDLE, 0, false, "bytes 0-3 all 0: idle"},
      {{0, 5, 0, 0, 0, 0, 0}, eAC_ENGAGED, 0, false, "engage: backs away"},
      {{5, 0, 0, 0, 0, 0, 0}, eAC_ENGAGED, kAiInputAttack, true, "bytes 4-6 all 0: gauge charge fails, attack"},
      {{5, 0, 0, 0, 0, 5, 0}, eAC_ENGAGED, kAiInputCharge, false, "charge"},
  };
  for (const Case& k : cases) {
    std::memcpy(rowA, k.a, 7);
    self->input = {};
    // The attack case leaves this flag set, so it is cleared with the input before the next case.
    self->flags &= ~ai_bits::kCombo;
    self->SetCommand(eAC_IDLE);
    state->ThinkNear();
    EXPECT_EQ(self->work.code, k.code) << k.what;
    EXPECT_EQ(self->input.latched, k.latched) << k.what;
    EXPECT_EQ(self->Has(ai_bits::kCombo), k.combo) << k.what;
  }
}

TEST_F(AiHitAndRun, AttackThenWithdrawsFromTheDestinationUntilTheCountdownEnds) {
  ASSERT_TRUE(state->TryAttack());
  EXPECT_GE(self->work.countdown, 3.0f);
  EXPECT_LT(self->work.countdown, 4.0f);
  EXPECT_NEAR(self->input.direction.z, 1.0f, 1e-5f) << "the press points at the destination";
  // Emptied so that the direction checked next can only come from ContinueAction.
  self->input = {};
  ASSERT_TRUE(state->ContinueAction());
  EXPECT_NEAR(self->input.direction.z, -1.0f, 1e-5f) << "then away from it";
  self->work.countdown = 0.0f;
  state->ContinueAction();
  EXPECT_FALSE(self->Has(ai_bits::kCombo));
  EXPECT_FALSE(state->HasInputDirection());

  // A new attack restarts the countdown, so it is the lock and not an expired time that ends this
  // withdrawal.
  ASSERT_TRUE(state->TryAttack());
  self->character->m_stateC |= u64{1} << 8;  // locked
  state->ContinueAction();
  EXPECT_EQ(self->work.code, eAC_IDLE) << "a lock ends the withdrawal";
}

TEST_F(AiHitAndRun, EngageBacksAwayWithinThreeHundredAndSidestepsBeyond) {
  enemy->character->m_position = {0.0f, 0.0f, 300.0f, 1.0f};
  state->Engage();
  EXPECT_EQ(self->work.code, eAC_ENGAGED);
  EXPECT_NEAR(self->input.direction.z, -1.0f, 1e-5f) << "exactly 300: backs away";
  EXPECT_GE(self->work.countdown, 3.0f);

  enemy->character->m_position = {0.0f, 0.0f, 301.0f, 1.0f};
  // Side and time are drawn anew on each call; the absolute value of x accepts either side.
  for (int i = 0; i < 10; ++i) {
    state->Engage();
    EXPECT_NEAR(std::fabs(self->input.direction.x), 1.0f, 1e-5f) << "sideways to the target";
    EXPECT_GE(self->work.countdown, 0.5f);
    EXPECT_LT(self->work.countdown, 0.75f);
  }
}

TEST_F(AiHitAndRun, ThinkMidChoices) {
  struct Case {
    u8 a[4];
    u32 code, latched;
  } cases[] = {{{5, 0, 0, 0}, eAC_ENGAGED, kAiInputCharge},
               {{0, 5, 0, 0}, eAC_MOVING, 0},
               {{0, 0, 5, 0}, eAC_ENGAGED, kAiInputStanceMove},
               {{0, 0, 0, 5}, eAC_IDLE, 0}};
  // Only the first four bytes matter here, as the middle-range think makes a single draw.
  for (const Case& k : cases) {
    std::memcpy(rowA, k.a, 4);
    self->input = {};
    self->SetCommand(eAC_IDLE);
    state->ThinkMid();
    EXPECT_EQ(self->work.code, k.code);
    EXPECT_EQ(self->input.latched, k.latched);
  }
}

}  // namespace
