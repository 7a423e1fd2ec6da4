// The melee unit states: foot soldier, stance fighter, dasher, stance
// attacker and evader.
#include "game/ai/ai_state_melee.h"

#include <cmath>

#include "engine/core/maths.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/battle/character.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

// The idle wait of Idle: up to 39 frames plus twice B byte 14.
f32 MeleeIdleWait(u32 b14) { return static_cast<f32>(::RandomBelow(40) + 2u * b14) / 60.0f; }

// Ignores height and stays squared, so callers compare it with a squared radius.
f32 MeleeGroundDistSq(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Turns a ground vector by `angle` radians, in the sense headings grow.
orgl::S_FLOAT_VECTOR4 MeleeTurn(f32 x, f32 z, f32 angle) {
  const f32 s = std::sin(angle), c = std::cos(angle);
  // A quarter pi turns (0, 1) into about (0.707, 0.707), so positive angles lead from +z toward
  // +x.
  return {x * c + z * s, 0.0f, z * c - x * s, 0.0f};
}

constexpr f32 kMeleeQuarterPi = 0.7853982f;

}  // namespace

bool StanceAttackerSpecialMove(CAiState* state) {
  state->StartAction(kAiInputStanceMove, true);
  state->command()->SetCommand(eAC_ENGAGED);
  return true;
}

// ---- id 0

bool CAiStateFootSoldier::Approach() {
  if (!IsTargetFree(false)) return false;
  // Side 0 gives up at five units near the lane, other sides at ten. A refusal comes before any
  // input or code is changed.
  const u32 crowd = m_troop->side != 0 ? 10 : 5;
  if (CountUnitsNearSegment(Position(), m_work->destinationPoint, 500.0f) >= crowd) return false;
  MoveTowardDestination();
  SetCode(eAC_MOVING);
  return true;
}

bool CAiStateFootSoldier::KeepMoving() {
  if (!IsTargetFree(true)) return false;
  // Only side 0 counts the lane here, and more narrowly than Approach; other sides keep moving in
  // any crowd.
  if (m_troop->side == 0 && CountUnitsNearSegment(Position(), m_work->destinationPoint, 200.0f) >= 5) return false;
  MoveToDestination();
  return true;
}

// ---- id 9

bool CAiStateStanceFighter::IsTargetAhead() const {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character || m_work->rangeMode != 0) return false;
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition(), facing = m_command->GetFacing();
  return facing.x * (there.x - here.x) + facing.z * (there.z - here.z) >= 0.7071f;
}

// Enters the stance at most once: the flag blocks a second press, which would leave it again. The
// countdown set here limits how long CanAct lets the stance last.
bool CAiStateStanceFighter::SpecialMove() {
  if (!AcceptsInput() || !IsTargetAhead() || Flag(ai_bits::kStanceTaken)) return false;
  ClearAllInput();
  PressInput(kAiInputStanceMove, true);
  SetFlag(ai_bits::kStanceTaken);
  m_work->countdown = 10.0f;
  return true;
}

// True only outside the stance. Inside it the answer is always false, whether the unit strikes,
// waits or leaves through Idle.
bool CAiStateStanceFighter::CanAct() {
  if (!Flag(ai_bits::kStanceTaken)) return true;
  if (!AcceptsInput()) return false;
  // The stance ends as soon as its time is up, the order mode is 3 or the target is no longer
  // ahead.
  if (m_work->countdown > 0.0f && m_order->orderMode != 3 && IsTargetAhead()) {
    if (AiRollPercent(10)) {
      ClearDirection();
      // Passing false holds the strike without latching it.
      PressInput(kAiInputStanceStrike, false);
    }
    return false;
  }
  Idle();
  return false;
}

void CAiStateStanceFighter::Idle() {
  // Clearing has to come before the press below, or it would wipe the input that leaves the
  // stance.
  ClearAllInput();
  if (Flag(ai_bits::kStanceTaken)) {
    PressInput(kAiInputStanceMove, true);  // leaves the stance
    ClearFlag(ai_bits::kStanceTaken);
  }
  SetCode(eAC_IDLE);
  // Replaces what is left of the stance time. With B byte 14 at 10 the wait is 20 to 59 frames,
  // about 0.33 to 0.98 seconds.
  m_work->countdown = MeleeIdleWait(ParamB(14));
}

bool CAiStateStanceFighter::OverrideRoute() {
  if (!Flag(ai_bits::kStanceTaken)) return false;
  Idle();
  return true;
}

// With no guard points left, Idle runs before the id changes, so a stance still held is left by
// this class's own rules.
void CAiStateStanceFighter::Decide() {
  if (m_character->m_guardCounter == 0) {
    // The guard points ran out: the unit gives its stance up for good.
    Idle();
    m_command->SetStateId(0);
    return;
  }
  const u32 action = AiCurrentAction(m_character);
  // These actions without the flag get one stance press, and the flag stays clear. The wait set
  // below keeps the press from repeating on the next think.
  if (!Flag(ai_bits::kStanceTaken) && AcceptsInput() && m_work->countdown <= 0.0f && action >= 359 && action <= 363) {
    ClearAllInput();
    PressInput(kAiInputStanceMove, true);
    SetCode(eAC_IDLE);
    m_work->countdown = MeleeIdleWait(ParamB(14));
    return;
  }
  CAiState::Decide();
}

// ---- id 2

bool CAiStateDasher::TryDash() {
  if (!(m_stats->flags & kCharaStatsInBattle)) return false;
  if (CountUnitsNearSegment(Position(), m_work->destinationPoint, 100.0f) > 2) return false;
  StartAction(kAiInputStanceMove, true);
  SetCode(eAC_ENGAGED);
  // Hands the dash over to ContinueCombo, which steers it until the target is in range mode 0.
  SetFlag(ai_bits::kCombo);
  return true;
}

void CAiStateDasher::ThinkMid() {
  if (CheckNearTarget()) {
    bool acted = false;
    if (m_work->target->Has(kAiPlayerFlags)) {
      const u32 b0 = ParamA(0), b2 = ParamA(2), b3 = ParamA(3);
      // Byte 1 has no branch of its own: with bytes 10, 20, 30, 40 the draws 0-9 attack, 10-39
      // dash, 40-79 idle, and 80-99 fall through to Approach.
      const u32 r = ::RandomBelow(b0 + ParamA(1) + b2 + b3);
      if (r < b0) {
        acted = TryStanceAttack();
      } else if (r < b0 + b2) {
        acted = TryDash();
      } else if (r < b0 + b2 + b3) {
        Idle();
        return;
      }
    } else if (AiRollPercent(static_cast<i32>(3 * m_command->GetLevelA()))) {
      // Against other targets the chance is three percent per level, so level 10 attacks on 30
      // percent of thinks.
      acted = TryStanceAttack();
    }
    if (acted) return;
  }
  // Also reached when the chosen attack or dash was refused.
  if (!Approach()) GuardIfFacing();
}

bool CAiStateDasher::Approach() {
  if (CountUnitsNearSegment(Position(), m_work->destinationPoint, 300.0f) >= 3) return false;
  MoveTowardDestination();
  SetCode(eAC_MOVING);
  return true;
}

bool CAiStateDasher::Engage() {
  const u32 b0 = ParamA(0), b1 = ParamA(1);
  const u32 r = ::RandomBelow(b0 + b1 + ParamA(2) + ParamA(3));
  if (r >= b0 + b1) {
    GuardIfFacing();
    return true;
  }
  const u32 k = ActionClass();
  // In any other action class nothing is pressed and the caller learns that no engagement began.
  if (k != 0 && k != 4 && k != 11) return false;
  PressInput(kAiInputGuard, true);
  MoveAwayFromDestination();
  SetCode(eAC_ENGAGED);
  // Starts ContinueCombo2 in its first phase; kBackOff stays set until the leap.
  SetFlag(ai_bits::kBackOff | ai_bits::kCombo2);
  return true;
}

// Runs in two phases: with kBackOff set it waits until the target is 500 units off and then leaps;
// with it clear it waits out the leap's countdown and attacks. A lock breaks off either phase.
void CAiStateDasher::ContinueCombo2() {
  if (IsLocked()) {
    Idle();
    return;
  }
  if (Flag(ai_bits::kBackOff)) {
    const CAiCommand* t = m_work->target;
    if (!t || ActionClass() != 0) return;
    const orgl::S_FLOAT_VECTOR4 there = t->GetPosition();
    if (MeleeGroundDistSq(Position(), there) < 500.0f * 500.0f) return;
    // Drops the guard and the retreat direction before the leap is pressed.
    ClearAllInput();
    StartAction(kAiInputJump, true);  // the leap toward the destination
    // About 0.33 to 0.67 seconds.
    m_work->countdown = (10.0f + 10.0f * static_cast<f32>(::RandomBelow(65535)) / 65536.0f) / 30.0f;
    ClearFlag(ai_bits::kBackOff);
    return;
  }
  if (m_work->countdown > 0.0f) return;
  ClearAllInput();
  // Idle comes before the press, so the unit ends in the idle code with the attack latched.
  Idle();
  StartAction(kAiInputAttack, true);
}

void CAiStateDasher::ContinueCombo() {
  if (m_work->rangeMode != 0) {
    MoveTowardDestination();
    return;
  }
  ClearAllInput();
  // In reach: one more stance press closes the dash.
  StartAction(kAiInputStanceMove, true);
  SetCode(eAC_IDLE);
}

// ---- ids 3 and 7

bool CAiStateStanceAttacker::TryStanceAttack() {
  const CAiCommand* t = m_work->target;
  // Only a mounted target is refused; having no target does not stop the attack.
  if (t && t->IsMounted()) return false;
  StartAction(kAiInputAttack, true);
  SetCode(eAC_ENGAGED);
  SetFlag(ai_bits::kCombo);
  return true;
}

bool CAiStateStanceAttacker::SpecialMove() { return StanceAttackerSpecialMove(this); }

void CAiStateStanceAttacker::ContinueCombo() {
  if (IsAttacking() && m_work->rangeMode != 0) {
    // While input is not accepted the combo just waits for a later call instead of going idle.
    if (AcceptsInput()) StartAction(kAiInputAttack, true);
    return;
  }
  Idle();
}

// ---- id 5

void CAiStateEvader::Decide() {
  // An order in mode 3 with a destination comes before all else, even a dash whose countdown still
  // runs.
  if (m_order->orderMode == 3 && ChooseDestination()) {
    MoveToDestination();
    return;
  }
  if (m_work->countdown > 0.0f) return;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  if (!(g_AiServices.stage && g_AiServices.stage->CellHasArea(here.x, here.z))) {
    const CAiCommand* t = m_work->target;
    // A usable target is kept; a new one is looked for only when it is missing, released or
    // leaving.
    if (!t || !t->inUse || t->Has(eACF_LEAVING)) (void)PickNearbyEnemy();
    if (m_work->target) {
      // The mode must be refreshed first, since the target may be newly picked or have moved.
      UpdateRangeMode();
      if (m_work->rangeMode <= 1) {
        Evade();
        return;
      }
    }
  }
  // No dash was made: the target is dropped and the unit walks on, or idles without a destination.
  SetTarget(nullptr);
  ClearAllInput();
  if (ChooseDestination()) MoveToDestination();
  else Idle();
}

bool CAiStateEvader::PickNearbyEnemy() {
  // Dropped up front, so a false result leaves the unit without a target.
  SetTarget(nullptr);
  if (!g_pTroopTable) return false;
  const f32 radiusSq = GetRangeRadiusSq(m_command, 0);
  const orgl::S_FLOAT_VECTOR4 here = Position();
  CAiCommand* best = nullptr;
  u32 bestPriority = 0;
  f32 bestDist = 0.0f;
  u32 guard = 0;
  // The counter ends the walk after kTroopCount entries, whatever the list's links say.
  for (CTroop* t = g_pTroopTable->m_activeHead; t && guard < kTroopCount; t = t->nextActive, ++guard) {
    if (t->side == m_troop->side || !t->IsInUse() || !t->IsSpawned() || t->rank >= 3) continue;
    if (t->Has(eTF_STAYS_UNTIL_ATTACK | kTroopExclusionMask | eTF_LEADER_FELL)) continue;
    const bool player = t->Has(kTroopPlayerBits);
    if (!player && t->target != m_troop) continue;
    CAiCommand* first = t->firstCommand;
    if (!first || !first->inUse || first->Has(eACF_LEAVING) || !first->character) continue;
    const f32 d = MeleeGroundDistSq(here, first->GetPosition());
    // Written as a negated "less than" so that a distance that is not a number is refused too.
    if (!(d < radiusSq)) continue;
    // A player's troop and rank 0 score 5, rank 1 scores 4 and rank 2 scores 3; equal scores go to
    // the nearer leader.
    const u32 priority = player ? 5 : 5 - t->rank;
    if (!best || priority > bestPriority || (priority == bestPriority && d < bestDist)) {
      best = first;
      bestPriority = priority;
      bestDist = d;
    }
  }
  if (!best) return false;
  SetTarget(best);
  return true;
}

void CAiStateEvader::Evade() {
  SetCode(eAC_MOVING);
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition();
  const f32 vx = here.x - there.x, vz = here.z - there.z;
  const f32 len = std::sqrt(vx * vx + vz * vz);
  // Also stops on a length that is not a number. The moving code is already set by then, but input
  // and countdown are untouched.
  if (!(len > 0.0f)) return;
  ClearAllInput();
  const f32 ux = vx / len * 500.0f, uz = vz / len * 500.0f;
  static constexpr f32 kAngles[3] = {-kMeleeQuarterPi, 0.0f, kMeleeQuarterPi};
  orgl::S_FLOAT_VECTOR4 candidates[3];
  u32 count = 0;
  i32 met = -1;
  const bool destinationSet = m_officer && AiPointIsSet(m_officer->destX, m_officer->destZ);
  for (u32 i = 0; i < 3 && met < 0; ++i) {
    const orgl::S_FLOAT_VECTOR4 step = MeleeTurn(ux, uz, kAngles[i]);
    const orgl::S_FLOAT_VECTOR4 point{here.x + step.x, here.y + step.y, here.z + step.z, here.w + step.w};
    // A match takes slot 0 and ends the search before the area and way tests, so this direction
    // wins without a draw.
    if (destinationSet && m_officer->destX * 0.0002f == point.x * 0.0002f &&
        m_officer->destZ * 0.0002f == point.z * 0.0002f) {
      met = static_cast<i32>(i);
      candidates[0] = step;
      break;
    }
    const bool area = g_AiServices.stage && g_AiServices.stage->CellHasArea(point.x, point.z);
    // Free means no area at the end point and a clear way to it; without a stage each point counts
    // as free. Free steps are packed from slot 0 for the draw below.
    if (!area && (!g_AiServices.stage || g_AiServices.stage->IsWayFree(here, point, 50.0f))) candidates[count++] = step;
  }
  orgl::S_FLOAT_VECTOR4 direction;
  if (met >= 0) {
    direction = candidates[0];
  } else if (count > 0) {
    direction = candidates[::RandomBelow(count)];
  } else {
    // Nowhere free to go: a sidestep toward the target.
    const f32 angle = (::StepSharedRandom() & 1u) ? kMeleeQuarterPi : -kMeleeQuarterPi;
    // The negated vector points at the target, so this turn leads 45 degrees to one side of it.
    direction = MeleeTurn(-vx, -vz, angle);
  }
  PressInput(kAiInputStanceMove, true);
  SetMoveDirection(direction);
  // Eight steps from 80 to 136 frames, about 1.33 to 2.27 seconds, during which Decide leaves the
  // dash alone unless an order in mode 3 intervenes.
  m_work->countdown = static_cast<f32>((::StepSharedRandom() & 7u) * 8u + 80u) / 60.0f;
}
