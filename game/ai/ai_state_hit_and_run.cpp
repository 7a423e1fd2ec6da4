// The hit-and-run state.
#include "game/ai/ai_state_hit_and_run.h"

#include <cmath>

#include "engine/core/maths.h"
#include "game/ai/ai_state_melee.h"
#include "game/battle/character.h"

namespace {

// 3 to 4 seconds.
f32 HitAndRunWithdrawTime() { return (180.0f + 60.0f * static_cast<f32>(::RandomBelow(65535)) / 65536.0f) / 60.0f; }

}  // namespace

// Draws twice: bytes 0 to 3 choose between attacking, Engage and Idle, then bytes 4 to 6 choose
// the attack. With bytes 10, 20, 30, 40 a first draw of 0-9 attacks, 10-59 engages and 60-99
// idles. Four zeros idle, as no draw is below 0.
void CAiStateHitAndRun::ThinkNear() {
  const u32 a[4] = {ParamA(0), ParamA(1), ParamA(2), ParamA(3)};
  const u32 r1 = ::RandomBelow(a[0] + a[1] + a[2] + a[3]);
  if (r1 >= a[0]) {
    if (r1 < a[0] + a[1] + a[2]) (void)Engage();
    else Idle();
    return;
  }
  const u32 b4 = ParamA(4), b5 = ParamA(5), b6 = ParamA(6);
  const u32 r2 = ::RandomBelow(b4 + b5 + b6);
  // With bytes 4 to 6 all 0 both tests fail, so the gauge charge is tried and a plain attack
  // stands in when it is refused.
  if (r2 < b4) (void)TryAttack();
  else if (r2 < b4 + b5) (void)ChargeAttack();
  else if (!TryGaugeCharge()) (void)TryAttack();
}

// Idle is tested before the special move, so four zero weights end in Idle and not in SpecialMove.
void CAiStateHitAndRun::ThinkMid() {
  const u32 a[4] = {ParamA(0), ParamA(1), ParamA(2), ParamA(3)};
  const u32 r = ::RandomBelow(a[0] + a[1] + a[2] + a[3]);
  if (r < a[0]) (void)ChargeAttack();
  else if (r < a[0] + a[1]) (void)Approach();
  else if (r >= a[0] + a[1] + a[2]) Idle();
  else (void)SpecialMove();
}

bool CAiStateHitAndRun::TryAttack() {
  StartAction(kAiInputAttack, true);
  SetCode(eAC_ENGAGED);
  SetFlag(ai_bits::kCombo);
  m_work->countdown = HitAndRunWithdrawTime();
  return true;
}

bool CAiStateHitAndRun::SpecialMove() { return StanceAttackerSpecialMove(this); }

void CAiStateHitAndRun::ContinueCombo() {
  // A lock is tested first, so it ends the withdrawal even with countdown left.
  if (IsLocked()) {
    ClearAllInput();
    SetCode(eAC_IDLE);
    return;
  }
  if (m_work->countdown > 0.0f) {
    MoveAwayFromDestination();
    return;
  }
  ClearAllInput();
  ClearFlag(ai_bits::kCombo);
}

bool CAiStateHitAndRun::Engage() {
  const CAiCommand* t = m_work->target;
  f32 d = 0.0f;
  if (t) {
    const orgl::S_FLOAT_VECTOR4 a = Position(), b = t->GetPosition();
    d = (b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z);
  }
  // The bound is 300 squared: exactly 300 units, or no target at all (d stays 0), backs away; 301
  // (90601) sidesteps.
  if (d > 90000.0f) Strafe();
  else BackAway();
  SetCode(eAC_ENGAGED);
  return true;
}

void CAiStateHitAndRun::BackAway() {
  MoveAwayFromDestination();
  m_work->countdown = HitAndRunWithdrawTime();
}

void CAiStateHitAndRun::Strafe() {
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const orgl::S_FLOAT_VECTOR4 a = Position(), b = t->GetPosition();
  f32 vx = b.x - a.x, vz = b.z - a.z;
  const f32 len = std::sqrt(vx * vx + vz * vz);
  // On the target's very spot there is no direction to normalise; input and countdown stay as they
  // were.
  if (len == 0.0f) return;
  vx /= len;
  vz /= len;
  const bool other = ((::StepSharedRandom() >> 16) & 1u) == 0;
  // Both vectors are at right angles to the one toward the target: for (0, 1) they are (1, 0) and
  // (-1, 0).
  SetMoveDirection(other ? orgl::S_FLOAT_VECTOR4{vz, 0.0f, -vx, 0.0f} : orgl::S_FLOAT_VECTOR4{-vz, 0.0f, vx, 0.0f});
  m_work->countdown = (30.0f + 15.0f * static_cast<f32>(::RandomBelow(65535)) / 65536.0f) / 60.0f;
}
