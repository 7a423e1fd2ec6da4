// The shooter, ranged fighter, mounted and companion states.
#include "game/ai/ai_state_ranged.h"

#include <cmath>

#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

// 2 * pi / 180, the pitch gap within which the shooter's FaceTarget counts the aim as settled.
constexpr f32 kRangedTwoDegrees = 0.034906585f;
// 135 degrees, the far edge of the side on which a mounted unit strikes in ThinkNear; the near
// edge is kAiQuarterPi.
constexpr f32 kRangedThreeQuarterPi = 2.3561945f;
constexpr f32 kRangedLaneClearance = 5.0f;
constexpr u64 kRangedBlindFire = 0x200;  // the troop's aim and line-of-fire tests pass at once
constexpr u64 kCompanionFollows = 0x80;
constexpr u32 kCompanionShortRadius = 0x40;  // the followed character asks for the short radius

// Accepts null and answers false for it. A command without a troop passes, since the troop flag is
// tested only when there is a troop.
bool RangedUsable(const CAiCommand* c) {
  return c && c->inUse && !c->Has(eACF_LEAVING) && !(c->troop && c->troop->Has(eTF_STAYS_UNTIL_ATTACK));
}

// 80 (shooter) or 30 (ranged fighter) frames plus 0-56 in steps of 8.
f32 RangedBackOffTime(u32 base) { return static_cast<f32>(((::StepSharedRandom() >> 16) & 7u) * 8u + base) / 60.0f; }

}  // namespace

// ---- shooter

void CAiStateShooter::ClearInput() {
  // The base clears first; in order mode 3 the shooter then drops every input, the held aim
  // included.
  CAiState::ClearInput();
  if (m_order->orderMode == 3) ClearAllInput();
}

// True stands for "route overridden": the aim is pressed again and no step is taken. A shooter
// that is not aiming gets false and no input is touched.
bool CAiStateShooter::OverrideRoute() {
  // No walking while aiming.
  if (!IsAiming()) return false;
  PressInput(kAiInputAim, true);
  return true;
}

// Reposition sets kFallingBack, and the next Think is spent entirely on ending that back-off.
// Normal thinking resumes with the Think after it.
void CAiStateShooter::Think() {
  if (!Flag(ai_bits::kFallingBack)) {
    CAiState::Think();
    return;
  }
  ClearAllInput();
  ClearFlag(ai_bits::kFallingBack);
}

// Not a pure test: on false it has already pressed the aim again or started the walk, so callers
// must return without setting other inputs. Blind fire skips the lane test altogether.
bool CAiStateShooter::CheckLineOfFire() {
  if (m_troop->Has(kRangedBlindFire) || IsWayToTargetClear(kRangedLaneClearance)) return true;
  if (IsAiming()) {
    PressInput(kAiInputAim, true);
  } else {
    ClearAllInput();
    MoveToDestination();
  }
  return false;
}

// Even a blind-firing troop needs the aimed flag and a character that accepts input; what it skips
// is the test for a standing, unlocked target.
bool CAiStateShooter::ShouldFire() const {
  if (!Flag(ai_bits::kAimed) || !AcceptsInput()) return false;
  if (m_troop->Has(kRangedBlindFire)) return true;
  const CAiCommand* t = m_work->target;
  return t && t->character && !AiCharacterLocked(t->character) && AiCharacterStanding(t->character);
}

void CAiStateShooter::ReadyAim() {
  // Order mode 3 keeps an aim that is already up but starts no new one.
  if (m_order->orderMode == 3) {
    if (IsAiming()) {
      PressInput(kAiInputAim, true);
    } else {
      ClearFlag(ai_bits::kAimed);
      ClearAllInput();
    }
    return;
  }
  // A new aim waits until the current action has run out, so it never cuts into one.
  if (AiCurrentAction(m_character) != 0) return;
  SetCode(eAC_IDLE);
  PressInput(kAiInputAim, true);
}

// The aimed flag goes with the shot, so FaceTarget has to settle heading and pitch again before
// the next one.
void CAiStateShooter::Fire() {
  ClearFlag(ai_bits::kAimed);
  PressInput(kAiInputAttack, true);
  SetIdleWait();
}

// The aim is pressed again after ClearAllInput, which would otherwise drop it, so an aiming
// shooter backs off with its weapon up. The countdown is 80 to 136 frames: a draw of 3 gives 3 * 8
// + 80 = 104 frames, about 1.73 seconds.
void CAiStateShooter::Reposition() {
  ClearFlag(ai_bits::kAimed);
  ClearAllInput();
  if (IsAiming()) PressInput(kAiInputAim, true);
  SetCode(eAC_MOVING);
  MoveAwayFromDestination();
  m_work->countdown = RangedBackOffTime(80);
  SetFlag(ai_bits::kFallingBack);
}

// Never refuses. The call serves to renew the direction away from the destination during a
// back-off, as long as nothing has blocked the unit.
bool CAiStateShooter::CanAct() {
  if (Flag(ai_bits::kFallingBack) && m_work->blockedCounter == 0) MoveAwayFromDestination();
  return true;
}

void CAiStateShooter::Idle() {
  if (!m_troop->Has(kRangedBlindFire)) SetIdleWait();
}

void CAiStateShooter::ThinkNear() {
  const CAiCommand* t = m_work->target;
  if (!t) {
    Idle();
    return;
  }
  if (!m_troop->Has(kRangedBlindFire)) {
    if (t->Has(kAiPlayerFlags)) {
      // ParamA(0) is the weight for staying to shoot, the other three together the weight for
      // backing off. With 40, 30, 20 and 10, draws 0 to 39 go on to ShouldFire and 40 to 99
      // reposition.
      if (::RandomBelow(ParamA(0) + ParamA(1) + ParamA(2) + ParamA(3)) >= ParamA(0)) {
        Reposition();
        // Against a target that is no player the chance grows with the level: level 10 rolls
        // against 30 percent.
        return;
      }
    } else if (!AiRollPercent(static_cast<i32>(3 * m_command->GetLevelA()))) {
      Idle();
      return;
    }
  }
  if (ShouldFire()) Fire();
  else Idle();
}

void CAiStateShooter::ThinkMid() {
  if (!m_work->target) {
    Idle();
    return;
  }
  // The lane comes first because a blocked one has already set the inputs for this Think.
  if (!CheckLineOfFire()) return;
  // The lane is open, so a walk towards it ends here. A back-off is also eAC_MOVING and must be
  // left running.
  if (Code() == eAC_MOVING && !Flag(ai_bits::kFallingBack)) {
    ClearDirection();
    SetCode(eAC_IDLE);
  }
  ReadyAim();
  if (!ShouldFire()) return;
  // ParamA(0) is read as a plain percentage here, not as a share of the four weights as in
  // ThinkNear.
  if (!m_troop->Has(kRangedBlindFire) && !AiRollPercent(ParamA(0))) return;
  Fire();
}

// At this range the aim is raised but no shot is taken.
void CAiStateShooter::ThinkFar() {
  if (CheckLineOfFire()) ReadyAim();
}

void CAiStateShooter::ThinkOutOfReach() {
  if (!m_troop->Has(kRangedBlindFire)) CAiState::ThinkOutOfReach();
}

void CAiStateShooter::FaceTarget(f32 /*step*/) {
  const CAiCommand* t = m_work->target;
  if (!CanTurn() || !IsAiming() || Flag(ai_bits::kAimed) || m_work->countdown > 0.0f || m_troop->Has(kRangedBlindFire) ||
      !RangedUsable(m_command) || !RangedUsable(t) || !t->character)
    return;
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition();
  const f32 x = there.x - here.x, z = there.z - here.z;
  const f32 ground = std::sqrt(x * x + z * z);
  // Written as a negated comparison so that NaN is rejected along with zero; both would spoil the
  // divisions below.
  if (!(ground > 0.0f) || !std::isfinite(ground)) return;
  // Half the angle of the line between the two aim heights: a target 100 higher at 100 ground
  // distance lies at 45 degrees and gives a pitch of 22.5.
  const f32 pitch = std::atan2(t->character->AimHeight() - m_character->AimHeight(), ground) * 0.5f;
  const f32 dx = x / ground, dz = z / ground;
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  // Heading is settled before pitch, so one call requests either a turn or a pitch, not both. The
  // aimed flag is set on a later call that finds both within tolerance.
  if (AiHeadingGap(dx, dz, f.x, f.z) <= kAiThreeDegrees) {
    if (std::fabs(m_character->AimPitch() - pitch) <= kRangedTwoDegrees) {
      SetFlag(ai_bits::kAimed);
      ClearDirection();
    } else {
      m_character->m_wantedAimPitch = pitch;
    }
    return;
  }
  m_character->m_requestFacing[0] = dx;
  m_character->m_requestFacing[1] = dz;
}

// ---- ranged fighter

void CAiStateRangedFighter::FaceTarget(f32 /*step*/) {
  // An idle unit turns even while its countdown runs; in any other code the turn waits for the
  // countdown to end.
  if (!CanTurn() || (Code() != eAC_IDLE && m_work->countdown > 0.0f)) return;
  orgl::S_FLOAT_VECTOR4 d;
  if (!GetFacingTarget(&d)) return;
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  if (AiHeadingGap(d.x, d.z, f.x, f.z) > kAiThreeDegrees) {
    m_character->m_requestFacing[0] = d.x;
    m_character->m_requestFacing[1] = d.z;
    return;
  }
  SetFlag(ai_bits::kAimed);
}

bool CAiStateRangedFighter::IsLaneClear() {
  if (IsWayToTargetClear(kRangedLaneClearance)) return true;
  ClearFlag(ai_bits::kAimed);
  ClearAllInput();
  MoveToDestination();
  return false;
}

bool CAiStateRangedFighter::ShouldShoot() const {
  const CAiCommand* t = m_work->target;
  return Flag(ai_bits::kAimed) && AcceptsInput() && t && t->character && !AiCharacterLocked(t->character) &&
         AiCharacterStanding(t->character);
}

void CAiStateRangedFighter::Shoot() {
  ClearFlag(ai_bits::kAimed);
  PressInput(kAiInputStanceMove, false);
  SetIdleWait();
}

// Backs off for 30 to 86 frames, 0.5 to about 1.43 seconds. As the code is eAC_MOVING, FaceTarget
// does not turn the unit back until that countdown has ended.
void CAiStateRangedFighter::Reposition() {
  ClearFlag(ai_bits::kAimed);
  SetCode(eAC_MOVING);
  ClearAllInput();
  MoveAwayFromDestination();
  m_work->countdown = RangedBackOffTime(30);
}

void CAiStateRangedFighter::ThinkNear() {
  // CheckNearTarget must stay first, as the target is dereferenced right after it.
  if (!CheckNearTarget() || !m_work->target->Has(kAiPlayerFlags)) {
    Reposition();
    return;
  }
  // ChooseAttack is tried only when the draw falls within ParamA(0); if it finds no attack, the
  // unit backs off after all.
  if (::RandomBelow(ParamA(0) + ParamA(1) + ParamA(2) + ParamA(3)) >= ParamA(0) || !ChooseAttack()) Reposition();
}

void CAiStateRangedFighter::ThinkMid() {
  if (!m_work->target) {
    Idle();
    return;
  }
  if (IsLaneClear() && ShouldShoot() && AiRollPercent(ParamA(0))) {
    Shoot();
    return;
  }
  GuardIfFacing();
}

void CAiStateRangedFighter::ThinkFar() {
  const CAiCommand* t = m_work->target;
  // The base version is named explicitly: this class's own ThinkOutOfReach forwards to ThinkFar,
  // so a virtual call would recurse without end.
  if (t && t->Has(kAiPlayerFlags)) CAiState::ThinkOutOfReach();
  else Idle();
}

void CAiStateRangedFighter::GuardIfFacing() {
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const u32 k = ActionClass();
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition(), f = m_command->GetFacing();
  if ((k != 0 && k != 4 && k != 11) || AiHeadingGap(there.x - here.x, there.z - here.z, f.x, f.z) > kAiFiveDegrees) {
    Idle();
    return;
  }
  PressInput(kAiInputGuard, true);
  SetCode(eAC_ENGAGED);
  // Rolls 0 to 29 circle to side A, 30 to 59 to side B, and 60 to 99 stop circling and idle.
  const u32 p = (::StepSharedRandom() >> 16) % 100;
  if (p < 30) {
    SetFlag(ai_bits::kCircle | ai_bits::kCircleSideA);
  } else if (p >= 60) {
    ClearFlag(ai_bits::kCircle);
    Idle();
  } else {
    SetFlag(ai_bits::kCircle | ai_bits::kCircleSideB);
  }
  // 60 to 74 frames, about 1 to 1.23 seconds, set last so that it holds for all three outcomes.
  m_work->countdown = static_cast<f32>(::RandomBelow(15) + 60u) / 60.0f;
}

// ---- mounted

bool CAiStateMounted::OverrideMove() {
  if (!IsWaypointSet()) return false;
  const CRouteGrid* grid = GetAiRouteGrid();
  const RouteCell* cell = grid ? grid->GetCell(AiRouteCell(m_work->waypoint[0]), AiRouteCell(m_work->waypoint[1])) : nullptr;
  // A waypoint off the grid yields no cell and counts as nothing to jump.
  if (!cell || !(cell->flags & kCellFlagBlocked)) return false;
  Idle();
  PressInput(kAiInputJump, true);
  return true;
}

// A jump replaces the whole decision; the base Think does not run in that case.
void CAiStateMounted::Think() {
  if (!OverrideMove()) CAiState::Think();
}

void CAiStateMounted::DestinationToTarget() {
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const orgl::S_FLOAT_VECTOR4 p = t->GetPosition(), f = m_command->GetFacing();
  // Facing +z with the target at (500, 500), the destination is (590, 500), so the rider passes
  // the target rather than running into it.
  SetDestinationPoint(p.x + 90.0f * f.z, p.y, p.z - 90.0f * f.x);
}

void CAiStateMounted::ThinkFar() {
  if (IsTargetFree(true)) MoveToDestination();
}

void CAiStateMounted::ThinkMid() {
  const u32 a0 = ParamA(0), a1 = ParamA(1), a2 = ParamA(2);
  const u32 r = ::RandomBelow(a0 + a1 + a2 + ParamA(3));
  // ParamA(0) and ParamA(2) both mean attack. With weights 40, 30, 20 and 10, draws 0 to 59
  // attack, 60 to 89 approach and 90 to 99 idle.
  if (r < a0 + a2) StartAction(kAiInputAttack, true);
  else if (r < a0 + a2 + a1) (void)Approach();
  else Idle();
}

void CAiStateMounted::ThinkNear() {
  orgl::S_FLOAT_VECTOR4 v;
  if (!VectorToTarget(&v)) return;
  const f32 len = std::sqrt(v.x * v.x + v.z * v.z);
  v = {v.x / len, 0.0f, v.z / len, 0.0f};
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  const f32 a = AiHeadingDelta(v.x, v.z, f.x, f.z);
  // The near edge is open here and closed in the guard test below, so a target at exactly -45
  // degrees is guarded against, not struck.
  if (a >= -kRangedThreeQuarterPi && a < -kAiQuarterPi) {
    if (::RandomBelow(ParamA(0) + ParamA(1) + ParamA(2) + ParamA(3)) >= ParamA(0)) {
      Idle();
      return;
    }
    const u32 n = ::RandomBelow(ParamA(4) + ParamA(5) + ParamA(6));
    // ParamA(5) is the weight for the charge; ParamA(4) and ParamA(6) together weigh the ordinary
    // attack.
    if (n >= ParamA(5)) (void)TryAttack();
    else (void)ChargeAttack();
    return;
  }
  if (a >= -kAiQuarterPi && a <= kAiQuarterPi) {
    StartAction(kAiInputGuard, true);
    SetCode(eAC_ENGAGED);
    SetFlag(ai_bits::kMountedGuard);
    return;
  }
  // No new swerve while the last one is under way.
  if (Flag(ai_bits::kHoldDirectionNext | ai_bits::kHoldDirection)) return;
  // The unit vector to the target turned by a right angle: a target straight along +z sends the
  // rider along +x.
  SetMoveDirection({v.z, 0.0f, -v.x, 0.0f});
  SetFlag(ai_bits::kHoldDirectionNext);
}

bool CAiStateMounted::TryExtraAction() {
  if (!AcceptsInput()) return TryAirJump();
  return TryFollowUpAttack();
}

// ---- companion

void CAiStateCompanion::Decide() {
  // Cleared before any test, so the early returns below leave no input from the previous decision.
  ClearAllInput();
  if (IsCommandCarryingRider(m_command)) {
    ClearFlag(ai_bits::kFollowing);
    return;
  }
  if (!Flag(kCompanionFollows)) {
    // A companion of no officer of the battle stops being one when no player is near.
    if (g_pOfficerTable && g_pOfficerTable->IndexOf(m_officer) < kOfficerCount) return;
    const orgl::S_FLOAT_VECTOR4 p = Position();
    f32 d = kAiDistanceUnmeasured;
    // Restores the unmeasured value after a failed search, so the comparison below never uses a
    // leftover result.
    if (!g_pForceTable || !FindNearestPlayerForce2D(g_pForceTable, p.x, p.z, &d)) d = kAiDistanceUnmeasured;
    if (d > g_AiActivityRadiusSq) {
      ClearFlag(eACF_KIND_A);
      if (g_pSpawnGroups) ReleaseSpawnGroupOfCommand(g_pSpawnGroups, m_command);
    }
    return;
  }
  // Follows its target; true when the way is closed (the decision ends there).
  const auto follow = [&]() -> bool {
    const CAiCommand* t = m_work->target;
    // Having no target ends the decision too, with kFollowing left set.
    if (!t || !t->character) return true;
    const CCharacter* tc = t->character;
    const bool mounted = (tc->m_stateA & kCharaStateAMounted) && tc->m_shot.mount;
    if (mounted || (tc->m_stateC & kCharaStateCHoldCombo) || (tc->m_stats.flags & kCharaStatsLevelled) ||
        (tc->m_stateA & kCharaStateAHoldTimer)) {
      // A target in one of these states is given up. False lets Decide go on to record the troop's
      // position.
      ClearFlag(ai_bits::kFollowing);
      SetTarget(nullptr);
      ClearAllInput();
      return false;
    }
    if (!ChooseDestination()) return false;
    const bool shortRadius = ((tc->m_input.pressedA | tc->m_input.pressedB) & kCompanionShortRadius) != 0;
    const orgl::S_FLOAT_VECTOR4& d = m_work->destinationPoint;
    if (IsWithinActivityRadius(d.x, d.z, shortRadius)) {
      // Inside the normal radius following is over; inside the short one the flag stays, so the
      // companion sets off again when the target moves away.
      if (!shortRadius) ClearFlag(ai_bits::kFollowing);
      return false;
    }
    MoveToDestination();
    // Without a route grid there are no cells to close the way.
    const CRouteGrid* grid = GetAiRouteGrid();
    if (!grid || !IsWaypointSet()) return false;
    const RouteCell* cell = grid->GetCell(AiRouteCell(m_work->waypoint[0]), AiRouteCell(m_work->waypoint[1]));
    // A waypoint without a cell counts as closed, just like a blocked one; both end the following
    // and wipe the move just set.
    if (cell && !(cell->flags & kCellFlagBlocked)) return false;
    ClearFlag(ai_bits::kFollowing);
    ClearAllInput();
    return true;
  };
  if (Flag(ai_bits::kFollowing) && follow()) return;
  const orgl::S_FLOAT_VECTOR4 p = Position();
  // The live position is written before UpdateTroopCell, and also when there is no grid or the
  // unit stands off it.
  m_troop->liveX = p.x;
  m_troop->liveZ = p.z;
  CRouteGrid* grid = GetAiRouteGrid();
  if (grid && grid->GetCell(AiRouteCell(p.x), AiRouteCell(p.z))) UpdateTroopCell(grid, m_troop);
}
