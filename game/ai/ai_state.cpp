// The base behaviour every state class inherits: range modes, roll-driven
// decisions, destinations, walking, timed continuations and the per-frame
// update with its phase handlers.
#include "game/ai/ai_state.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/ai/ai_formation.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_troop_cells.h"
#include "game/ai/ai_services.h"
#include "game/data/game_data_table.h"
#include "game/battle/character.h"
#include "game/battle/character_placement.h"
#include "game/battle/character_spatial_index.h"
#include "game/data/person_data.h"
#include "game/ai/ai_command_update.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

bool AiStateMode(u32 mode) { return g_BattleGlobals.gameMode == mode; }
// Squared distance on the ground plane, with height ignored. Callers compare it with a squared
// radius, which spares the square root, so any limit set beside it must be squared as well.
f32 AiStateGroundDistSq(const orgl::S_FLOAT_VECTOR4& a, f32 x, f32 z) {
  const f32 dx = x - a.x, dz = z - a.z;
  return dx * dx + dz * dz;
}
// Null counts as unusable, and so does a member of a troop that still stays until it attacks.
// Update applies this test on each pass and drops a target that fails it, so a target picked
// earlier can vanish between two decisions.
bool AiStateTargetUsable(const CAiCommand* t) {
  return t && t->inUse && !t->Has(eACF_LEAVING) && !(t->troop && t->troop->Has(eTF_STAYS_UNTIL_ATTACK));
}
constexpr u64 kAiCommandFlag400 = 0x400;
// Parameter words of the game-mode-3 arrival radii, on foot and mounted.
constexpr u32 kAiFootArrivalWord = 89;
constexpr u32 kAiMountedArrivalWord = 114;
// While the officer carries any of these state bits, MoveToDestination stops after clearing the
// input and GuardIfFacing returns without pressing anything.
constexpr u64 kAiStateOfficerBusy = eOS_STAYS | eOS_STAYS_UNTIL_HIT | eOS_DECIDED_HOLD;

}  // namespace

// ---- rolls

bool AiRollPercent(i32 chance) { return static_cast<i32>((::StepSharedRandom() >> 16) % 100 + 1) <= chance; }

// Draws r below the sum of the weights and returns the first index whose running sum exceeds r.
// With weights 10, 0, 30, 60 and r = 35 the sums run 10, 10, 40, so index 2 wins. A zero weight
// can't be picked ahead of the last entry, because it doesn't raise the sum.
u32 AiWeightedChoice(const u32* weights, u32 count) {
  assert(count > 0);
  u32 total = 0;
  for (u32 i = 0; i < count; ++i) total += weights[i];
  const u32 r = ::RandomBelow(total);
  u32 sum = 0;
  for (u32 i = 0; i < count; ++i) {
    sum += weights[i];
    if (sum > r) return i;
  }
  return count - 1;
}

// ---- character tests

bool AiCharacterLocked(const CCharacter* c) { return c->IsInHitReaction(); }
bool AiCharacterAttacking(const CCharacter* c) {
  return (c->m_stateA & kCharaStateAAttackState) || (c->m_stateC & kCharaStateCAttackState);
}
bool AiCharacterAcceptsInput(const CCharacter* c) { return c->AcceptsInput(); }
bool AiCharacterStanding(const CCharacter* c) {
  return !(c->m_stateA & kCharaStateADefeated) && !(c->m_stateC & (kCharaStateCGuardUp | kCharaStateCNoLockOnMark)) &&
         !(c->m_stats.flags & (kCharaStatsGuardOpen | kCharaStatsSpecial));
}
bool AiCharacterInSpecialAction(const CCharacter* c) {
  return c->IsSpecialActionActive() && (c->m_stats.flags & kCharaStatsHoldBattleTimer);
}
bool AiCharacterPosed(const CCharacter* c) { return c->IsPosed(); }
// Headings are atan2(x, z), so zero points along +z and grows toward +x. The loops wrap the
// difference into -pi..pi: 170 degrees against -170 gives 340, which becomes -20.
f32 AiHeadingDelta(f32 ax, f32 az, f32 bx, f32 bz) {
  f32 d = std::atan2(ax, az) - std::atan2(bx, bz);
  while (d > orgl::trig::kPi) d -= 2.0f * orgl::trig::kPi;
  while (d < -orgl::trig::kPi) d += 2.0f * orgl::trig::kPi;
  return d;
}
// A negative maximum is treated as zero, because std::clamp needs its lower bound to be no greater
// than its upper one.
void SetSpecialGauge(SCharaStats* stats, f32 value) {
  stats->gauge1.value = std::clamp(value, 0.0f, std::max(stats->gauge1.max, 0.0f));
}

// ---- binding and small helpers

void CAiState::Bind(CAiCommand* command) {
  // Binding has to come before any other method, since they all work through the pointers set
  // here.
  assert(command && command->character);
  m_command = command;
  m_character = command->character;
  m_stats = command->GetCharacterStats();
  m_work = &command->work;
  // All three names point at the same troop record, so a write through m_order is seen at once
  // through m_troop. The officer pointer is null when the troop has none, and methods test it
  // before use.
  m_troop = m_strength = m_order = command->troop;
  m_officer = m_troop ? m_troop->officer : nullptr;
}

// A command without a table, or an index past the 20 bytes, reads as 0. For a percentage that
// means the roll can't succeed, and for a weight that the choice drops out.
u8 CAiState::ParamA(u32 byte) const { return m_command->paramA && byte < 20 ? m_command->paramA[byte] : 0; }
u8 CAiState::ParamB(u32 byte) const { return m_command->paramB && byte < 20 ? m_command->paramB[byte] : 0; }
u32 CAiState::ActionClass() const { return m_character->ActionClass(); }
bool CAiState::AcceptsInput() const { return AiCharacterAcceptsInput(m_character); }
bool CAiState::IsLocked() const { return AiCharacterLocked(m_character); }
bool CAiState::IsAttacking() const { return AiCharacterAttacking(m_character); }
bool CAiState::IsBeingHit() const { return (m_character->m_stateC & kCharaStateCAirborne) != 0; }
bool CAiState::IsInSpecialAction() const { return AiCharacterInSpecialAction(m_character); }
bool CAiState::IsAiming() const {
  const u32 a = AiCurrentAction(m_character);
  return a == 112 || a == 302;
}
bool CAiState::IsJumpable() const {
  return ActionClass() == 2 && (m_stats->flags & kCharaStatsPlayerSetUp) &&
         (m_character->Tension() / 200.0f >= 1.0f || (m_stats->flags & (kCharaStatsCostFree | kCharaStatsLevelled)));
}
// Gives the unnormalised ground vector to the target. It returns false both without a target and
// when the two stand on the same ground point; in the second case *v has still been written, as a
// zero vector.
bool CAiState::VectorToTarget(orgl::S_FLOAT_VECTOR4* v) const {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character) return false;
  const orgl::S_FLOAT_VECTOR4 a = Position(), b = t->GetPosition();
  *v = {b.x - a.x, 0.0f, b.z - a.z, 0.0f};
  return v->x != 0.0f || v->z != 0.0f;
}
// Without a stage there is nothing to test against and the way counts as clear.
bool CAiState::IsWayToTargetClear(f32 clearance) const {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character) return false;
  return !g_AiServices.stage || g_AiServices.stage->IsWayFree(Position(), t->GetPosition(), clearance);
}
bool CAiState::HasFinitePose() const {
  const orgl::S_FLOAT_VECTOR4 p = Position(), f = m_command->GetFacing();
  return std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(f.x) && std::isfinite(f.z);
}
bool CAiState::HasInputDirection() const {
  return m_command->input.direction.x != 0.0f || m_command->input.direction.z != 0.0f;
}
// The work record and the character each hold the target, so changes go through here to keep the
// two in step. Null clears both.
void CAiState::SetTarget(CAiCommand* target) {
  m_work->target = target;
  m_character->m_engagedTarget = target ? target->character : nullptr;
}
// The point is kept twice, as a full vector for steering and as an x/z pair. ChooseDestination
// measures how far the pair has jumped, and MoveToDestination compares it with the waypoint, so
// both copies must change together.
void CAiState::SetDestinationPoint(f32 x, f32 y, f32 z) {
  m_work->destinationPoint = {x, y, z, 1.0f};
  m_work->destination[0] = x;
  m_work->destination[1] = z;
}

// ---- input

void CAiState::PressInput(u32 bits, bool latch) { SetInputBits(&m_command->input, bits, latch); }
void CAiState::ReleaseInput(u32 mask) { ClearInputBits(&m_command->input, mask); }
void CAiState::ClearDirection() { ClearInputDirection(&m_command->input); }
void CAiState::ClearAllInput() { ::ClearInput(&m_command->input); }
// Unlike ClearAllInput, this leaves the input alone while a move or a timed action is under way.
void CAiState::ClearInput() {
  if (Code() == eAC_IDLE) ClearAllInput();
}

// Pass the vector at its full length: it is normalised here, but its length is also read as the
// distance for the running test below. A zero vector returns early and leaves the earlier
// direction in place.
void CAiState::SetMoveDirection(const orgl::S_FLOAT_VECTOR4& v) {
  const f32 len = std::sqrt(v.x * v.x + v.z * v.z);
  if (len == 0.0f) return;
  orgl::S_FLOAT_VECTOR4 d{v.x / len, 0.0f, v.z / len, 0.0f};
  // A NaN coordinate survives the division, so the direction falls back to +z instead of reaching
  // the input.
  if (!std::isfinite(d.x) || !std::isfinite(d.z)) d = {0.0f, 0.0f, 1.0f, 0.0f};
  bool run = true;
  u32 speedMode = 0;
  // In move mode 4 the character runs only while less than 700 units remain, and the speed mode
  // follows the current action of the followed officer's first command. Actions 31 and 32 give 1,
  // 33 and 34 give 2, anything else 0. The 65535 used when there is no such command matches none
  // of them.
  if (m_officer && m_officer->moveMode == 4) {
    run = len < 700.0f;
    const COfficer* followed = m_officer->target;
    const CAiCommand* lead = followed && followed->firstTroop ? followed->firstTroop->firstCommand : nullptr;
    const u32 action = lead && lead->character ? AiCurrentAction(lead->character) : 65535u;
    speedMode = (action == 31 || action == 32) ? 1 : (action == 33 || action == 34) ? 2 : 0;
  }
  // Outside game mode 0 both values are reset, so the choices above have an effect in that mode
  // alone.
  if (!AiStateMode(0)) {
    run = false;
    speedMode = 0;
  }
  SetInputDirection(&m_command->input, d, run, speedMode);
}

// Heads straight for the destination point and ignores the planned waypoint. MoveToDestination is
// the method that goes around obstacles.
void CAiState::MoveTowardDestination() {
  const orgl::S_FLOAT_VECTOR4 p = Position();
  const orgl::S_FLOAT_VECTOR4& d = m_work->destinationPoint;
  SetMoveDirection({d.x - p.x, 0.0f, d.z - p.z, 0.0f});
}
void CAiState::MoveAwayFromDestination() {
  const orgl::S_FLOAT_VECTOR4 p = Position();
  const orgl::S_FLOAT_VECTOR4& d = m_work->destinationPoint;
  SetMoveDirection({p.x - d.x, 0.0f, p.z - d.z, 0.0f});
}
// The direction is set first so that the pressed action starts toward the destination. On the
// exact destination the vector is zero and the earlier direction stays.
void CAiState::StartAction(u32 bits, bool latch) {
  MoveTowardDestination();
  PressInput(bits, latch);
}

// ---- geometry

u32 CAiState::CountUnitsNearSegment(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 distance) {
  return CountCharactersNearSegment(a, b, distance);
}

bool CAiState::InStageRegion() const {
  if (!g_AiServices.stage) return false;
  // A spawned troop is located by its live position, any other by its stored one.
  // ChooseDestination makes the same choice for its own troop and for the goal troop.
  const f32 x = m_troop->IsSpawned() ? m_troop->liveX : m_troop->storedX;
  const f32 z = m_troop->IsSpawned() ? m_troop->liveZ : m_troop->storedZ;
  return g_AiServices.stage->IsInStageRegion(x, z);
}

// Points two or more route cells apart on either axis count as clear without a wall test: cells 4
// and 6 skip it, 4 and 5 don't. UpdateRangeMode then settles such a pair by distance.
bool CAiState::IsClearPath(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) const {
  if (std::abs(AiRouteCell(a.x) - AiRouteCell(b.x)) >= 2 || std::abs(AiRouteCell(a.z) - AiRouteCell(b.z)) >= 2)
    return true;
  return !(g_AiServices.stage && g_AiServices.stage->IsWallBetween(a, b));
}

// The first matching case sets the radius: near arrival 100, kind A 800, mounted 600, otherwise
// 300. Game mode 3 keeps 300 for everyone but the followers handled below. The limit is inclusive,
// so a point 180 by 240 units away, exactly 300, has been reached.
bool CAiState::IsWithinArrivalRadius(f32 x, f32 z) const {
  f32 r = 300.0f;
  if (!AiStateMode(3)) {
    if (Flag(ai_bits::kNearArrival)) r = 100.0f;
    else if (Flag(eACF_KIND_A)) r = 800.0f;
    else if (m_command->IsMounted()) r = 600.0f;
  } else if (m_troop->side == 0 && m_officer && m_officer->target) {
    // Followers of the current player's officer take the field's own radii.
    const CForce* f = AiCurrentPlayerForce();
    if (f && f->leader == m_officer->target)
      r = static_cast<f32>(g_BattleParamTable.GetWord(m_command->IsMounted() ? kAiMountedArrivalWord : kAiFootArrivalWord));
  }
  return AiStateGroundDistSq(Position(), x, z) <= r * r;
}

// Uses the same radii in every game mode, with the near case chosen by the caller and not by a
// flag. The limit is exclusive here, so a point exactly 300 units away is outside.
bool CAiState::IsWithinActivityRadius(f32 x, f32 z, bool nearOnly) const {
  f32 r = 300.0f;
  if (nearOnly) r = 100.0f;
  else if (Flag(eACF_KIND_A)) r = 800.0f;
  else if (m_command->IsMounted()) r = 600.0f;
  return AiStateGroundDistSq(Position(), x, z) < r * r;
}

// Tests a candidate before it is chosen: it must be usable, have an active character and stand in
// a cell that isn't closed to this troop's side. IsTargetReachable judges a target that is already
// set and also looks at the troop's own order.
bool CAiState::IsEligibleTarget(const CAiCommand* other) const {
  if (!AiStateTargetUsable(other) || !other->character) return false;
  const CCharacter* c = other->character;
  if ((c->m_stateA & kCharaStateANotSorted) || !(c->m_stateA & kCharaStateAActive)) return false;
  const orgl::S_FLOAT_VECTOR4 p = other->GetPosition();
  if (g_AiServices.stage && m_troop &&
      g_AiServices.stage->IsCellClosedForSide(static_cast<u32>(AiRouteCell(p.x)), static_cast<u32>(AiRouteCell(p.z)), m_troop->side))
    return false;
  return true;
}

bool CAiState::IsTargetReachable() const {
  const CAiCommand* t = m_work->target;
  if (!AiStateTargetUsable(t)) return false;
  // The member's target is kept only while the troop's ordered target still holds, so losing the
  // order makes even a live target unreachable.
  const CTroop* tt = m_troop ? m_troop->target : nullptr;
  if (!tt || !tt->IsInUse() || tt->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK) || tt->orderMode == 3)
    return false;
  const orgl::S_FLOAT_VECTOR4 p = t->GetPosition();
  // A target standing in a cell with an area is given up, whichever side the cell is open to.
  if (g_AiServices.stage && g_AiServices.stage->CellHasArea(p.x, p.z)) return false;
  return !(g_AiServices.stage &&
           g_AiServices.stage->IsCellClosedForSide(static_cast<u32>(AiRouteCell(p.x)), static_cast<u32>(AiRouteCell(p.z)), m_troop->side));
}

// A priority command may go for anyone. Others hold back while they are blocked, or when the
// target is itself busy with a player or a priority command. With checkPriority set they also
// leave a priority target alone unless it is player 1 or 2.
bool CAiState::IsTargetFree(bool checkPriority) const {
  if (Flag(eACF_PRIORITY)) return true;
  const CAiCommand* t = m_work->target;
  if (!t) return true;
  if (m_work->blockedCounter > 0) return false;
  if (checkPriority && !t->Has(eACF_PLAYER1 | eACF_PLAYER2) && t->Has(eACF_PRIORITY)) return false;
  const CAiCommand* tt = t->work.target;
  return !(tt && tt->Has(kAiPlayerFlags | eACF_PRIORITY));
}

// ---- the destination

bool CAiState::ChooseDestination() {
  // The previous destination is remembered so that the end of this method can tell a small drift
  // from a real change.
  const f32 oldX = m_work->destination[0], oldZ = m_work->destination[1];
  // When the override takes the decision, the method ends here and skips the distance test below.
  // An override that moves the destination far must therefore ask for a new route itself.
  if (AiStateMode(0) && OverrideDestination(oldX, oldZ)) return true;
  bool set = FollowFormation();
  const orgl::S_FLOAT_VECTOR4 here = Position();
  if (set) {
    // A member's place in its troop's formation.
  } else if (m_order->orderMode == 3) {
    // Under order mode 3 the order's point is the only source left once the formation has
    // declined. Without one the method fails, and Decide turns that into Idle.
    if (!AiPointIsSet(m_order->destX, m_order->destZ)) return false;
    SetDestinationPoint(m_order->destX, here.y, m_order->destZ);
    set = true;
  } else {
    const f32 tx = m_troop->IsSpawned() ? m_troop->liveX : m_troop->storedX;
    const f32 tz = m_troop->IsSpawned() ? m_troop->liveZ : m_troop->storedZ;
    const CAiCommand* playerLead = nullptr;
    // In game mode 3, a troop inside the stage region makes for the current player's leader, which
    // takes precedence over the target and the officer's points.
    if (AiStateMode(3) && InStageRegion()) {
      const CForce* f = AiCurrentPlayerForce();
      playerLead = f ? f->leaderCommand : nullptr;
    }
    if (playerLead && playerLead->character) {
      const orgl::S_FLOAT_VECTOR4 p = playerLead->GetPosition();
      SetDestinationPoint(p.x, p.y, p.z);
      set = true;
    }
    const bool area = g_AiServices.stage && g_AiServices.stage->CellHasArea(tx, tz);
    // Looks for a point in a fixed order. In move modes 1 and 2 the troop's own order comes first,
    // then the officer's point, then the troop's order in any mode. It returns false when none is
    // set.
    const auto officerPoint = [&]() -> bool {
      if (m_officer && (m_officer->moveMode == 1 || m_officer->moveMode == 2) && AiPointIsSet(m_order->destX, m_order->destZ)) {
        SetDestinationPoint(m_order->destX, here.y, m_order->destZ);
        return true;
      }
      if (m_officer && AiPointIsSet(m_officer->destX, m_officer->destZ)) {
        SetDestinationPoint(m_officer->destX, here.y, m_officer->destZ);
        return true;
      }
      if (AiPointIsSet(m_order->destX, m_order->destZ)) {
        SetDestinationPoint(m_order->destX, here.y, m_order->destZ);
        return true;
      }
      return false;
    };
    if (set) {
    } else if (area) {
      // A troop whose own cell has an area is given the officer's or the order's point before any
      // target is looked at.
      set = officerPoint();
    } else if (m_work->target) {
      DestinationToTarget();
      set = true;
    } else {
      const CTroop* goal = m_troop->target;
      if (!goal && m_officer && m_officer->target) goal = m_officer->target->firstTroop;
      if (goal) {
        f32 gx = goal->IsSpawned() ? goal->liveX : goal->storedX;
        f32 gz = goal->IsSpawned() ? goal->liveZ : goal->storedZ;
        if (g_AiServices.stage && g_AiServices.stage->CellHasArea(gx, gz)) {
          // A goal inside an area cell is replaced by the centre of its 1000-unit square: 3420
          // becomes 3500 and -200 becomes -500. Truncating instead of flooring would send -200 to
          // 500, in the wrong square.
          gx = std::floor(gx / 1000.0f) * 1000.0f + 500.0f;
          gz = std::floor(gz / 1000.0f) * 1000.0f + 500.0f;
        }
        SetDestinationPoint(gx, here.y, gz);
        set = true;
      } else {
        set = officerPoint();
      }
    }
  }
  if (!set) return false;
  // A jump of 300 units or more makes the planned route stale. A move of 180 by 240 units gives
  // exactly 90000 and already asks for a new one; smaller shifts keep the route being walked.
  const f32 dx = m_work->destination[0] - oldX, dz = m_work->destination[1] - oldZ;
  if (dx * dx + dz * dz >= 300.0f * 300.0f) SetFlag(ai_bits::kReplan);
  return true;
}

bool CAiState::FollowFormation() {
  // These members find their own way. Under order mode 2 a member leaves the formation while its
  // range mode is 0 to 2 and falls back in at 3, so the result depends on the range mode left by
  // the previous think.
  if (Flag(eACF_LEADER | ai_bits::kOwnMount) || m_troop->Has(eTF_NARROW_CELL) || m_order->orderMode == 3 ||
      (m_order->orderMode == 2 && m_work->rangeMode <= 2))
    return false;
  const CAiCommand* first = m_troop->firstCommand;
  // The troop's first command anchors the formation, so it can't take a place in it itself.
  if (!first || first == m_command || !first->character) return false;
  const orgl::S_FLOAT_VECTOR4 lead = first->GetPosition(), facing = first->GetFacing();
  if (!std::isfinite(lead.x) || !std::isfinite(lead.z) || !std::isfinite(facing.x) || !std::isfinite(facing.z))
    return false;
  // This reads the destination from before the call, because the new one is set only at the end.
  const bool mirror = !IsWithinActivityRadius(m_work->destination[0], m_work->destination[1], false);
  f32 x, z;
  GetFormationPlace(GetAiRouteGrid(), m_command, lead.x, lead.z, std::atan2(facing.x, facing.z), mirror, &x, &z);
  SetDestinationPoint(x, Position().y, z);
  return true;
}

void CAiState::DestinationToTarget() {
  if (!m_work->target) return;
  const orgl::S_FLOAT_VECTOR4 p = m_work->target->GetPosition();
  SetDestinationPoint(p.x, p.y, p.z);
}

void CAiState::MoveToDestination() {
  // The input is emptied first, so each return below that sets no direction leaves the character
  // without one and he stops.
  ClearAllInput();
  if (m_officer && (m_officer->state & kAiStateOfficerBusy)) return;
  // Outside game mode 0 a blocked character waits until Decide has counted the blocked counter
  // back down to zero.
  if (!AiStateMode(0) && m_work->blockedCounter > 0) return;
  if (OverrideRoute()) return;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  const orgl::S_FLOAT_VECTOR4& dest = m_work->destinationPoint;
  const bool free = !g_AiServices.stage || g_AiServices.stage->IsWayFree(here, dest, 50.0f);
  if (free) {
    if (IsWithinArrivalRadius(dest.x, dest.z)) {
      // A waypoint of (0, 0) means that none is set. Clearing it here lets the IsWaypointSet test
      // below tell whether PatrolStep has supplied a new one, in which case a patrol walks on in
      // the same call.
      m_work->waypoint[0] = m_work->waypoint[1] = 0.0f;
      SetCode(eAC_IDLE);
      const bool faded = AiStateMode(0) && PatrolStep();
      m_stats->flags &= ~kCharaStatsTravelling;
      if (!m_officer || !(m_officer->extraBits & kOfficerExtraPatrols) || faded) return;
      if (!IsWaypointSet()) return;  // the patrol waits at this point
    } else {
      // With a free way the destination itself becomes the waypoint and any planned route is
      // dropped.
      m_work->waypoint[0] = dest.x;
      m_work->waypoint[1] = dest.z;
      ClearFlag(ai_bits::kRouteActive);
    }
  } else if (Flag(ai_bits::kReplan) || !Flag(ai_bits::kRouteActive)) {
    // Planning runs only when a new route was asked for or none is active, so a blocked character
    // normally follows the route it has. After a failure the route flag is clear, and the next
    // blocked call plans again.
    if (!PlanRoute(m_work, here, dest)) {
      ClearFlag(ai_bits::kRouteActive);
      return;
    }
    ClearFlag(ai_bits::kReplan);
    SetFlag(ai_bits::kRouteActive);
  }
  // A waypoint in a cell closed to this side is discarded, which leads into the branch below:
  // stand idle and ask for a new route.
  if (g_AiServices.stage && IsWaypointSet() &&
      g_AiServices.stage->IsCellClosedForSide(static_cast<u32>(AiRouteCell(m_work->waypoint[0])),
                                       static_cast<u32>(AiRouteCell(m_work->waypoint[1])), m_troop->side)) {
    m_work->waypoint[0] = m_work->waypoint[1] = 0.0f;
  }
  if (!IsWaypointSet()) {
    SetCode(eAC_IDLE);
    SetFlag(ai_bits::kReplan);
    ClearFlag(ai_bits::kRouteActive);
    return;
  }
  orgl::S_FLOAT_VECTOR4 g = WaypointGround();
  if (Flag(ai_bits::kRouteActive)) {
    if (!IsWithinArrivalRadius(g.x, g.z)) {
      // The waypoint after this one is in straight reach: skip this one.
      if (CanShortcutRoute(m_work, here) && AdvanceRoute(m_work)) {
        g = WaypointGround();
        // When the next waypoint is within reach too, the call ends with the input still empty,
        // and a later call advances the route again.
        if (IsWithinArrivalRadius(g.x, g.z)) return;
      }
    } else {
      // A failed advance means that the route is used up: the character stops. In game mode 0 the
      // patrol wait starts as well, but only if none is running, so a wait in progress isn't
      // extended.
      if (!AdvanceRoute(m_work)) {
        m_work->waypoint[0] = m_work->waypoint[1] = 0.0f;
        SetCode(eAC_IDLE);
        ClearFlag(ai_bits::kRouteActive);
        if (AiStateMode(0) && m_troop->patrolWait <= 0.0f) {
          m_troop->patrolWait = static_cast<f32>(m_officer ? m_officer->patrolWait : 0);
          m_troop->holdTimer = 0.0f;
        }
        m_stats->flags &= ~kCharaStatsTravelling;
        return;
      }
      g = WaypointGround();
      if (IsWithinArrivalRadius(g.x, g.z)) return;
    }
  }
  // On the last leg the waypoint equals the destination and the route has served its purpose. If
  // the way is blocked later, the cleared flag makes the next call plan afresh.
  if (m_work->waypoint[0] == m_work->destination[0] && m_work->waypoint[1] == m_work->destination[1])
    ClearFlag(ai_bits::kRouteActive);
  SetMoveDirection({g.x - here.x, 0.0f, g.z - here.z, 0.0f});
  if (m_order->orderMode == 3) {
    if (!Flag(ai_bits::kSpeedDrawn)) {
      // Gives each such character a pace of its own, from 0.6 to just under 0.7; a draw of 32768
      // gives 0.65. The flag keeps the value from being drawn again on every call.
      m_character->m_moveSpeedFactor = 0.6f + 0.1f * static_cast<f32>(::RandomBelow(65535)) / 65536.0f;
      SetFlag(ai_bits::kSpeedDrawn);
    }
    if (m_troop->Has(eTF_RETREAT)) PressInput(kAiInputWalk, true);
  }
  SetCode(eAC_MOVING);
}

orgl::S_FLOAT_VECTOR4 CAiState::WaypointGround() const {
  orgl::S_FLOAT_VECTOR4 g{m_work->waypoint[0], 0.0f, m_work->waypoint[1], 1.0f};
  if (const CRouteGrid* grid = GetAiRouteGrid()) grid->GetGroundPoint(g.x, g.z, &g);
  return g;
}

// Moves the patrol on to its next point once the wait has run out. It returns true only when it
// has started fading the model, which tells MoveToDestination not to walk on in that call.
bool CAiState::PatrolStep() {
  if (m_troop->patrolWait > 0.0f) return false;
  m_troop->patrolWait = static_cast<f32>(m_officer ? m_officer->patrolWait : 0);
  bool faded = false;
  COfficer* o = m_officer;
  if (o && (o->extraBits & kOfficerExtraPatrols)) {
    // A stored pair of zeros marks an empty slot, so the point (0, 0) can't be used as a patrol
    // point.
    const auto empty = [o](i32 i) { return o->patrolPoints[i][0] == 0 && o->patrolPoints[i][1] == 0; };
    i32 i = std::clamp<i32>(o->patrolIndex, 0, 3);
    // Patrol points are stored in hundreds of units: a stored 25 is 2500 on the field. The index
    // moves on only if the character has really arrived at the current point.
    const f32 px = static_cast<f32>(o->patrolPoints[i][0]) * 100.0f, pz = static_cast<f32>(o->patrolPoints[i][1]) * 100.0f;
    if (IsWithinArrivalRadius(px, pz)) {
      switch (o->patrolMode) {
        case 0:
          // Mode 0 goes round in a circle and returns to point 0 after slot 3 or before an empty
          // slot. With three points set the order is 0, 1, 2, 0.
          i = (i >= 3 || empty(i + 1)) ? 0 : i + 1;
          break;
        case 1: {
          // Mode 1 walks to and fro. At either end it keeps the point for one more step while the
          // direction turns, so three points give 0, 1, 2, 2, 1, 0, 0, 1 and the ends are waited
          // at twice.
          i32 next = i + (o->patrolDirection == 0 ? 1 : -1);
          if (next > 3) {
            next = 3;
            o->patrolDirection = 1;
          } else if (next < 0) {
            next = 0;
            o->patrolDirection = 0;
          } else if (empty(next)) {
            // Stepping back onto an empty point 0 would leave the points:
            // the patrol stays and turns forward again.
            if (next - 1 < 0) {
              next = i;
              o->patrolDirection = 0;
            } else {
              next -= 1;
              o->patrolDirection = 1;
            }
          }
          i = next;
          break;
        }
        case 2:
          // Mode 2 runs one way. At the end the index goes to 1, and a visible model fades out. A
          // done timer above zero shows that the end has already been handled, so neither the
          // timer nor the fade starts again.
          if (i >= 3 || empty(i + 1)) {
            i = 1;
            if (o->patrolDoneTimer <= 0.0f) {
              o->patrolDoneTimer = 1.0f;
              if (m_character->m_stateA & kCharaStateAVisible) {
                FadeOutModel(*m_character);
                faded = true;
              }
            }
          } else {
            ++i;
          }
          break;
        default:
          break;
      }
      o->patrolIndex = static_cast<i8>(i);
      const f32 nx = static_cast<f32>(o->patrolPoints[i][0]) * 100.0f, nz = static_cast<f32>(o->patrolPoints[i][1]) * 100.0f;
      SetDestinationPoint(nx, Position().y, nz);
      // Setting the waypoint as well as the destination lets MoveToDestination walk toward the new
      // point at once. The old route flag has to go, since that route led to the previous point.
      m_work->waypoint[0] = nx;
      m_work->waypoint[1] = nz;
      ClearFlag(ai_bits::kRouteActive);
    }
  }
  if (o) o->extraBits &= ~kOfficerExtraFixedPoint;
  m_troop->holdTimer = 0.0f;
  return faded;
}

// ---- think

void CAiState::Decide() {
  if (!Flag(eACF_PRIORITY)) {
    const CCharacter* c = m_character;
    const f32 mx = c->m_position.x - c->m_previousPosition.x, mz = c->m_position.z - c->m_previousPosition.z;
    const bool moving = c->m_stepDistance > 0.0f || c->m_requestTravel.x != 0.0f || c->m_requestTravel.z != 0.0f;
    // Blocked means that a direction is held and travel is asked for, yet the character moved less
    // than about 0.7 units; 0.5 is the square of that. Five such calls raise the counter to 5, the
    // next one drops the direction, and each call that isn't blocked lowers it by one.
    if (HasInputDirection() && moving && mx * mx + mz * mz < 0.5f) {
      if (m_work->blockedCounter < 5) ++m_work->blockedCounter;
      else ClearDirection();
    } else if (m_work->blockedCounter > 0) {
      --m_work->blockedCounter;
    }
  }
  const bool inRegion = AiStateMode(3) && InStageRegion();
  // When no target can be found, SelectOrderTarget may have put the troop's order back to mode 1,
  // and the decision goes on below as a plain march.
  if (!inRegion && m_order->orderMode == 2 && SelectOrderTarget()) {
    GroupOrderThink();
    return;
  }
  // A march carries no target, so ChooseDestination can't pick up one left over from an earlier
  // fight.
  SetTarget(nullptr);
  if (!ChooseDestination()) {
    Idle();
    return;
  }
  if (IsLeaderCellEntryRefused()) {
    SetCode(eAC_IDLE);
    return;
  }
  // The derived state gets the first chance to move the character, and ordinary route walking
  // follows only if it declines.
  if (!OverrideMove()) MoveToDestination();
}

// Checks whether the next step would take a side 0 leader, or a member of a narrow-cell troop,
// into a cell it may not enter. Decide then lets it stand idle. Leader troops, order mode 3 and a
// missing waypoint are exempt.
bool CAiState::IsLeaderCellEntryRefused() const {
  if (!Flag(eACF_LEADER) && !m_troop->Has(eTF_NARROW_CELL)) return false;
  if (!m_officer || m_officer->side != 0 || m_troop->Has(eTF_LEADER) || m_order->orderMode == 3 || !IsWaypointSet())
    return false;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!grid) return false;
  const i32 tx = static_cast<i32>(m_order->routeCell[0]), tz = static_cast<i32>(m_order->routeCell[1]);
  // The bounds are tested before the narrowing to u8, because a coordinate of 256 would otherwise
  // wrap to cell 0. An ordered cell with an area lifts the refusal, as does a waypoint inside the
  // ordered cell itself.
  if (tx >= 0 && tx < 256 && tz >= 0 && tz < 256 && grid->GetCellArea(static_cast<u8>(tx), static_cast<u8>(tz)))
    return false;
  const i32 wx = RouteCellOf(m_work->waypoint[0]), wz = RouteCellOf(m_work->waypoint[1]);
  if (wx == tx && wz == tz) return false;
  return !CanEnterCell(grid->GetCell(wx, wz), 0);
}

// The result of ChooseDestination is ignored because a target exists already, but the call is
// still needed: StartAction and Approach steer by the point it sets. It also runs before
// UpdateRangeMode, so the formation test sees the earlier range mode.
void CAiState::GroupOrderThink() {
  (void)ChooseDestination();
  CAiCommand* t = m_work->target;
  if (t && t->character) {
    const orgl::S_FLOAT_VECTOR4 tp = t->GetPosition();
    // Within 50 units the reaction to the target comes before everything else, even before an
    // action already in progress.
    if (AiStateGroundDistSq(Position(), tp.x, tp.z) < 50.0f * 50.0f && ReactToTarget()) return;
  }
  UpdateRangeMode();
  // An engaged character carries on with its timed action and makes no new choice until that has
  // ended.
  if (Code() == eAC_ENGAGED) {
    if (!ContinueAction()) Idle();
    return;
  }
  // New decisions wait for the countdown, which is how SetIdleWait spaces them out. In a cell with
  // an area the character only walks on and doesn't fight.
  if (CanAct() && m_work->countdown <= 0.0f && !IsBeingHit()) {
    const orgl::S_FLOAT_VECTOR4 p = Position();
    if (g_AiServices.stage && g_AiServices.stage->CellHasArea(p.x, p.z)) {
      MoveToDestination();
    } else if (!ReactToTarget()) {
      Think();
    }
  }
}

bool CAiState::SelectOrderTarget() {
  // While a force order is running, each call sets the target back to that force's leader, so a
  // choice made elsewhere doesn't last.
  if (m_work->forceOrderTime > kAiPointEpsilon && g_pForceTable) {
    const CForce* f = g_pForceTable->Get(m_work->forceIndex);
    if (f && f->leaderCommand) SetTarget(f->leaderCommand);
  }
  if (IsTargetReachable()) {
    const CAiCommand* t = m_work->target;
    const COfficer* to = m_troop->target ? m_troop->target->officer : nullptr;
    // A reachable target may still be exchanged for a nearby player, except when it is player 1 or
    // 2 already, when its officer follows the leader, or when a running force order points at
    // player 3. If no player is near, the old target stays.
    if (!AiOfficerHas(to, eOS_FOLLOWS_LEADER) && !t->Has(eACF_PLAYER1 | eACF_PLAYER2)) {
      const bool keep = m_work->forceOrderTime > kAiPointEpsilon && t->Has(eACF_PLAYER3);
      if (!keep) (void)TargetNearbyPlayer();
    }
  } else if (!PickOrderTroopTarget() && !TargetNearbyPlayer()) {
    SetCode(eAC_IDLE);
    // With nothing left to attack, the leader alone returns the shared order from mode 2 to 1 and
    // stamps the time. Other members just go idle, so the order is changed by one command and not
    // by each in turn.
    if (Flag(eACF_LEADER)) {
      m_order->orderMode = 1;
      m_order->moveStamp = g_BattleGlobals.elapsedFrames;
    }
    return false;
  }
  return m_work->target != nullptr;
}

// Clears the old target first, so a failed search leaves none behind. The ordered troop must be
// spawned and on another side.
bool CAiState::PickOrderTroopTarget() {
  SetTarget(nullptr);
  CTroop* g = m_troop->target;
  if (!g || !g->IsInUse() || g->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK) || !g->IsSpawned() ||
      g->side == m_troop->side)
    return false;
  return PickTargetInGroup(g);
}

bool CAiState::TargetNearbyPlayer() {
  if (m_troop->side == 0) return false;
  const CAiCommand* t = m_work->target;
  // A leader of a troop of rank 2 or lower that is fighting another leader of such rank isn't
  // drawn away by a player nearby.
  if (Flag(eACF_LEADER) && m_order->orderMode == 2 && m_troop->rank <= 2 && t && t->IsLeader() && t->troop &&
      t->troop->rank < 3)
    return false;
  // The pull of a player weakens with the member number: member 1 has k = 9 and a radius of
  // 846.75, member 5 has k = 5 and 393.75, member 9 has 300.75. Member 0 is given k = 1 and so
  // shares the smallest of these.
  const f32 k = m_command->memberNumber == 0 ? 1.0f : static_cast<f32>(10 - static_cast<i32>(m_command->memberNumber));
  const f32 radius = 0.75f * k * k * k + 300.0f;
  CAiCommand* best = nullptr;
  u32 bestPriority = 0;
  f32 bestDist = 0.0f;
  for (u32 p = 0; g_pForceTable && p < g_BattleGlobals.playerCount && p < 4; ++p) {
    const CForce* f = g_pForceTable->playerForces[std::min<u32>(p, 1)];
    if (p >= 2 || !f) continue;
    CAiCommand* pc = f->leaderCommand;
    if (!pc || !pc->inUse || pc->Has(eACF_LEAVING)) continue;
    const f32 d = m_work->playerDistanceSq[p];
    if (d >= radius * radius) continue;
    const orgl::S_FLOAT_VECTOR4 pp = pc->GetPosition();
    if (g_AiServices.stage &&
        g_AiServices.stage->IsCellClosedForSide(static_cast<u32>(AiRouteCell(pp.x)), static_cast<u32>(AiRouteCell(pp.z)), m_troop->side))
      return false;
    // Players 1 and 2 come before other force leaders whatever the distance. Distance decides only
    // between equals.
    const u32 priority = pc->Has(eACF_PLAYER1 | eACF_PLAYER2) ? 2 : 1;
    if (!best || priority > bestPriority || (priority == bestPriority && d < bestDist)) {
      best = pc;
      bestPriority = priority;
      bestDist = d;
    }
  }
  if (!best) return false;
  SetTarget(best);
  return true;
}

bool CAiState::PickTargetInGroup(CTroop* g) {
  CAiCommand* first = g->firstCommand;
  // If the enemy officer follows his leader, the whole troop is fought through its first command,
  // provided that one is eligible.
  if (AiOfficerHas(g->officer, eOS_FOLLOWS_LEADER) && IsEligibleTarget(first)) {
    SetTarget(first);
    return true;
  }
  const bool leads = Flag(eACF_LEADER);
  const u64 groupFlags = g->flags & kTroopPlayerBits;
  if (!leads && !groupFlags) {
    const u32 own = m_command->memberNumber;
    // Pairs members off by number: 0 with 0, 1 with 2, 3 with 4. The pairing works the same from
    // both sides, so two troops facing each other pick matching opponents. If the partner can't be
    // fought, the nearest-member search below takes over.
    const u32 want = (own & 1u) ? own + 1 : (own == 0 ? 0 : own - 1);
    for (CAiCommand* c = first; c; c = c->next)
      if (c->memberNumber == want) {
        if (IsEligibleTarget(c)) {
          SetTarget(c);
          return true;
        }
        break;
      }
  } else if (IsEligibleTarget(first)) {
    SetTarget(first);
    return true;
  }
  CAiCommand* start = first;
  // Members numbered 4 and up leave the first command of a leader troop out of the search, so he
  // isn't surrounded by the whole troop.
  if (m_command->memberNumber >= 4 && first && g->Has(eTF_LEADER)) start = first->next;
  CAiCommand* best = nullptr;
  f32 bestDist = kAiDistanceUnmeasured;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  for (CAiCommand* c = start; c; c = c->next) {
    if (!IsEligibleTarget(c)) continue;
    const orgl::S_FLOAT_VECTOR4 p = c->GetPosition();
    const f32 d = AiStateGroundDistSq(here, p.x, p.z);
    if (d < bestDist) {
      best = c;
      bestDist = d;
    }
  }
  if (!best) return false;
  SetTarget(best);
  return true;
}

void CAiState::UpdateRangeMode() {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character) return;
  // A target on the same side is put in mode 3, where ThinkOutOfReach walks instead of attacking.
  if (t->troop && m_troop && t->troop->side == m_troop->side) {
    m_work->rangeMode = 3;
    return;
  }
  const orgl::S_FLOAT_VECTOR4 a = Position(), b = t->GetPosition();
  const u32 id = m_command->stateId;
  // Outside game mode 0 these state ids judge by distance alone. For the others a wall between the
  // two means mode 3, however close they are.
  const bool ignoresWalls = !AiStateMode(0) && (id == 1 || (id >= 16 && id <= 18));
  if (!ignoresWalls && !IsClearPath(a, b)) {
    m_work->rangeMode = 3;
    return;
  }
  const f32 d = AiStateGroundDistSq(a, b.x, b.z);
  // The radii are tried from index 0 upward, so the first one larger than the distance decides,
  // and both sides of the comparison are squared.
  for (u32 i = 0; i < 3; ++i)
    if (GetRangeRadiusSq(m_command, i) > d) {
      m_work->rangeMode = i;
      return;
    }
}

void CAiState::Think() {
  if (!AcceptsInput()) {
    Idle();
    return;
  }
  switch (m_work->rangeMode) {
    case 0: ThinkNear(); break;
    case 1: ThinkMid(); break;
    case 2: ThinkFar(); break;
    default: ThinkOutOfReach(); break;
  }
}

void CAiState::ThinkNear() {
  if (!CheckNearTarget()) {
    Idle();
    return;
  }
  const CAiCommand* t = m_work->target;
  // Against player 1 or 2 the first four bytes of table A weigh attack, guard, special move and
  // idling. An action that declines ends in Idle, so there is a wait before the next choice.
  if (t->Has(eACF_PLAYER1 | eACF_PLAYER2)) {
    const u32 w[4] = {ParamA(0), ParamA(1), ParamA(2), ParamA(3)};
    bool acted = false;
    switch (AiWeightedChoice(w, 4)) {
      case 0: acted = ChooseAttack(); break;
      case 1: acted = Engage(); break;
      case 2: acted = SpecialMove(); break;
      default: Idle(); return;
    }
    if (!acted) Idle();
    return;
  }
  if (ThinkNearTroop()) return;
  // The chance to attack is six percent per level: level 10 gives 60, and from level 17 on the
  // roll can't fail.
  if (!AiRollPercent(static_cast<i32>(6 * m_command->GetLevelA())) || !ChooseAttack()) Idle();
}

bool CAiState::CheckNearTarget() {
  CAiCommand* t = m_work->target;
  if (!t) {
    Idle();
    return false;
  }
  if (IsLocked() && IsBeingHit()) {
    // A higher level gives up less often, up to level 25: level 5 works out at 120 and is capped
    // at 100, level 15 gives 30, level 25 gives 0.
    const i32 gap = 25 - static_cast<i32>(m_command->GetLevelA());
    if (AiRollPercent(std::min(3 * gap * gap / 10, 100))) {
      Idle();
      return false;
    }
  }
  const CTroop* tt = t->troop;
  const CAiCommand* tTarget = t->work.target;
  // A commander who is fighting a player is left to that fight. Only the leader of a leader troop
  // may join in, and he holds back more often the more attackers are counted: 10 percent with
  // none, 50 with one, 99 from four on.
  if (t->IsLeader() && tt && tt->Has(eTF_LEADER) && AiOfficerHas(tt->officer, eOS_COMMANDER) && tTarget &&
      tTarget->IsPlayer()) {
    if (!Flag(eACF_LEADER) || !m_troop->Has(eTF_LEADER)) {
      GuardIfFacing();
      return false;
    }
    static constexpr i32 kChance[5] = {10, 50, 75, 90, 99};
    const u32 n = g_pAiCommandTable ? CountAttackers(g_pAiCommandTable, t, true) : 0;
    if (AiRollPercent(kChance[std::min<u32>(n, 4)])) {
      GuardIfFacing();
      return false;
    }
  }
  // On side 0, an ordinary member leaves a priority target alone while either player is within 500
  // units of it; 250000 is the square of that.
  if (Flag(eACF_PRIORITY) || m_troop->side != 0 || !t->Has(eACF_PRIORITY)) return true;
  if (std::min(t->work.playerDistanceSq[0], t->work.playerDistanceSq[1]) >= 250000.0f) return true;
  GuardIfFacing();
  return false;
}

bool CAiState::ChooseAttack() {
  if (TryJumpAttack() || TryMountedTargetAttack()) return true;
  const CCharacter* tc = m_work->target ? m_work->target->character : nullptr;
  if (tc && !(tc->m_stateC & kCharaStateCAirborne) && !AiCharacterLocked(tc)) {
    // One draw is split into three bands. With bytes 4 to 6 at 50, 30 and 20, a draw of 0 to 19
    // tries the gauge charge, 20 to 49 the charge attack, and 50 to 99 the normal attack. A gauge
    // charge that isn't possible falls back to the normal attack.
    const u32 b4 = ParamA(4), b5 = ParamA(5), b6 = ParamA(6);
    const u32 n = ::RandomBelow(b4 + b5 + b6);
    bool acted;
    if (n < b6) acted = TryGaugeCharge();
    else if (n < b6 + b5) acted = ChargeAttack();
    else return TryAttack();
    return acted || TryAttack();
  }
  // A target in the air or still reacting to a hit isn't attacked. The result is true all the
  // same, so ThinkNear doesn't follow up with Idle and wipe out the guard.
  GuardIfFacing();
  return true;
}

void CAiState::ThinkMid() {
  if (AiRollPercent(ParamA(9)) && TryStanceAttack()) return;
  if (Approach()) return;
  GuardIfFacing();
}

void CAiState::ThinkFar() {
  if (KeepMoving()) return;
  if (!AiRollPercent(90)) Idle();
  else GuardIfFacing();
}

void CAiState::ThinkOutOfReach() {
  const CAiCommand* t = m_work->target;
  if (Flag(eACF_PRIORITY) || !t) {
    MoveToDestination();
    return;
  }
  const CAiCommand* tt = t->work.target;
  // These are the same tests as in IsTargetFree(true), so a change to one belongs in the other
  // too. Here a target that isn't free leads to an even choice between guarding and idling.
  if (m_work->blockedCounter > 0 || (!t->Has(eACF_PLAYER1 | eACF_PLAYER2) && t->Has(eACF_PRIORITY)) ||
      (tt && tt->Has(kAiPlayerFlags | eACF_PRIORITY))) {
    if (AiRollPercent(50)) GuardIfFacing();
    else Idle();
    return;
  }
  MoveToDestination();
}

bool CAiState::KeepMoving() {
  if (!IsTargetFree(true)) return false;
  MoveToDestination();
  return true;
}

// Closes in along a straight line without planning a route, and unlike KeepMoving it doesn't mind
// a priority target.
bool CAiState::Approach() {
  if (!IsTargetFree(false)) return false;
  MoveTowardDestination();
  SetCode(eAC_MOVING);
  return true;
}

// ---- single decisions

bool CAiState::ReactToTarget() {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character || !(t->character->m_stateA & (kCharaStateAHoldTimer | kCharaStateANoLockOnMark)))
    return false;
  PressInput(kAiInputGuard, true);
  SetCode(eAC_ENGAGED);
  // Setting the away direction in advance makes ContinueCircling skip its own roll, so the
  // character backs off for the whole countdown.
  SetFlag(ai_bits::kCircle | ai_bits::kCircleAway);
  m_work->countdown = 1.0f;
  return true;
}

bool CAiState::TryAttack() {
  // Stances 6 and 7 are refused here and are the very ones TryStanceAttack requires, so one stance
  // never qualifies for both.
  if (m_character->StanceCode() == 6 || m_character->StanceCode() == 7) return false;
  StartAction(kAiInputAttack, true);
  SetCode(eAC_ENGAGED);
  return true;
}

bool CAiState::ChargeAttack() {
  StartAction(kAiInputCharge, true);
  SetCode(eAC_ENGAGED);
  return true;
}

bool CAiState::TryStanceAttack() {
  const CAiCommand* t = m_work->target;
  if ((m_character->StanceCode() != 6 && m_character->StanceCode() != 7) || (t && t->IsMounted())) return false;
  StartAction(kAiInputAttack, true);
  SetCode(eAC_ENGAGED);
  return true;
}

bool CAiState::TryJumpAttack() {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character || !(t->character->m_stateC & kCharaStateCNoLockOnMark) || ActionClass() != 0 ||
      !AiRollPercent(ParamA(9)))
    return false;
  StartAction(kAiInputJump, true);
  SetCode(eAC_ENGAGED);
  // The jump is only the first half. The flag makes ContinueAction press the charge attack in a
  // later think; TryMountedTargetAttack does the same with a normal attack.
  SetFlag(ai_bits::kJumpCharge);
  return true;
}

bool CAiState::TryMountedTargetAttack() {
  const CAiCommand* t = m_work->target;
  if (!t || !t->IsMounted() || ActionClass() != 0) return false;
  StartAction(kAiInputJump, true);
  SetCode(eAC_ENGAGED);
  SetFlag(ai_bits::kJumpAttack);
  return true;
}

bool CAiState::Engage() {
  GuardIfFacing();
  return true;
}

bool CAiState::TryGaugeCharge() {
  if (m_command->IsPlayer()) return false;
  if (m_stats->gauge1.value < 1000.0f || m_troop->rank > 1 || g_BattleGlobals.difficulty < 1) return false;
  // The gauge is emptied at the start, and ContinueGaugeCharge gives 1000 back when the charge
  // completes. A hit that interrupts the charge therefore costs the gauge.
  m_stats->gauge1.value = m_stats->gauge1.max < 0.0f ? m_stats->gauge1.max : 0.0f;
  // Higher levels charge faster: level 10 waits 70 / 30, about 2.33, and from level 24 on there is
  // no wait at all.
  m_work->countdown = (120.0f - 5.0f * static_cast<f32>(m_command->GetLevelA())) / 30.0f;
  PressInput(kAiInputGaugeCharge, true);
  SetCode(eAC_ENGAGED);
  SetFlag(ai_bits::kGaugeCharge);
  return true;
}

void CAiState::GuardIfFacing() {
  if (m_officer && (m_officer->state & kAiStateOfficerBusy)) return;
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const u32 k = ActionClass();
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition(), facing = m_command->GetFacing();
  // Guarding needs one of three action classes and a target within 0.0873 radians, or 5 degrees,
  // of the facing. Anything else ends in Idle.
  if ((k == 0 || k == 4 || k == 11) &&
      AiHeadingGap(there.x - here.x, there.z - here.z, facing.x, facing.z) <= 0.08726646f) {
    PressInput(kAiInputGuard, true);
    SetCode(eAC_ENGAGED);
    // Byte 7 of table B is the percentage for circling behind the guard; the rest of the rolls
    // evade. The first matching rank sets how long the circling lasts, so a leader without the
    // earlier flags gets 80 / 60, about 1.33.
    if (!AiRollPercent(ParamB(7))) {
      SetFlag(ai_bits::kEvade);
    } else {
      SetFlag(ai_bits::kCircle);
      const f32 frames = Flag(eACF_NAMED) ? 40.0f : Flag(eACF_PRIORITY) ? 60.0f : Flag(eACF_LEADER) ? 80.0f : 120.0f;
      m_work->countdown = frames / 60.0f;
    }
    return;
  }
  Idle();
}

void CAiState::Idle() {
  ClearAllInput();
  SetCode(eAC_IDLE);
  SetIdleWait();
}

// With byte 14 of table B at 10 the wait is 20 to 59 frames, or about 0.33 to 0.98.
// GroupOrderThink starts no new decision until it has run out.
void CAiState::SetIdleWait() { m_work->countdown = static_cast<f32>(::RandomBelow(40) + 2u * ParamB(14)) / 60.0f; }

bool CAiState::TryAirJump() {
  const f32 tension = m_character->Tension();
  if (!m_troop || m_troop->side == 0 || tension < 200.0f || !IsJumpable() || m_troop->Has(kTroopPlayerBits) ||
      g_BattleGlobals.difficulty < 1 || m_work->rangeMode > 1)
    return false;
  const CAiCommand* t = m_work->target;
  const bool playerTense = t && t->Has(kAiPlayerFlags) && t->character && t->character->Tension() >= 200.0f;
  // Each 20 points of tension add one percent, so the required 200 gives 10 and 400 gives 20. A
  // player target that has reached 200 as well raises the chance to a flat 50.
  const i32 chance = playerTense ? 50 : SaturateToInt<i32>(tension * 0.05f);
  if (!AiRollPercent(chance)) return false;
  StartAction(kAiInputJump, true);
  return true;
}

bool CAiState::TrySpecialOnLocked() {
  const CAiCommand* t = m_work->target;
  if (m_stats->gauge1.value < 1000.0f || !m_troop || m_troop->rank > 1 || m_troop->Has(kTroopPlayerBits) ||
      g_BattleGlobals.difficulty < 1 || m_work->rangeMode != 0 || !t || !t->character || !AiCharacterLocked(t->character))
    return false;
  if (!AiRollPercent(static_cast<i32>(2 * m_command->GetLevelA()))) return false;
  StartAction(kAiInputSpecial, true);
  SetFlag(ai_bits::kSpecialAttack);
  return true;
}

bool CAiState::TryFollowUpAttack() {
  const CAiCommand* t = m_work->target;
  if (m_work->rangeMode != 0 || !t || !t->character || !AiCharacterStanding(t->character)) return false;
  if (!AiRollPercent(ParamA(15))) return false;
  // The second roll is made only during an attack, so a charge can follow a running attack but
  // can't open one.
  const bool charge = IsAttacking() && AiRollPercent(ParamA(16));
  StartAction(charge ? kAiInputCharge : kAiInputAttack, true);
  return true;
}

void CAiState::ContinueCombo() { ClearFlag(ai_bits::kCombo); }
void CAiState::ContinueCombo2() { ClearFlag(ai_bits::kCombo2); }
void CAiState::OnPhase7() { SetCode(eAC_IDLE); }

// ---- continuations

bool CAiState::ContinueAction() {
  static constexpr u64 kAll = ai_bits::kCircle | ai_bits::kEvade | ai_bits::kGaugeCharge | ai_bits::kGaugeRelease | ai_bits::kSpecialAttack | ai_bits::kGaugeEffect |
                              ai_bits::kJumpAttack | ai_bits::kJumpCharge | ai_bits::kMountedGuard | ai_bits::kCombo | ai_bits::kCombo2 | ai_bits::kSpecial;
  // With no timed step pending, the character stays engaged for as long as an attack is playing.
  // False tells GroupOrderThink to go idle.
  if (!Flag(kAll)) {
    if (TryExtraAction()) return true;
    return IsAttacking();
  }
  // One step runs per call, and the order of the tests decides when several flags are set.
  // Circling comes first and holds back the others.
  if (Flag(ai_bits::kCircle)) ContinueCircling();
  else if (Flag(ai_bits::kEvade)) ContinueEvade();
  else if (Flag(ai_bits::kGaugeCharge)) ContinueGaugeCharge();
  else if (Flag(ai_bits::kGaugeRelease)) ContinueGaugeRelease();
  else if (Flag(ai_bits::kSpecialAttack)) ContinueSpecialAttack();
  else if (Flag(ai_bits::kGaugeEffect)) ContinueGaugeEffect();
  else if (Flag(ai_bits::kJumpAttack)) ContinueJumpAttack();
  else if (Flag(ai_bits::kJumpCharge)) ContinueJumpCharge();
  else if (Flag(ai_bits::kMountedGuard)) ContinueMountedGuard();
  else if (Flag(ai_bits::kCombo)) ContinueCombo();
  else if (Flag(ai_bits::kCombo2)) ContinueCombo2();
  else ContinueSpecial();
  return true;
}

void CAiState::ContinueCircling() {
  // Being blocked clears the chosen direction as well, so a new one is rolled once the way is free
  // instead of pushing at the same obstacle.
  if (m_work->blockedCounter > 0) {
    ClearFlag(ai_bits::kCircleDirections);
    ClearDirection();
    return;
  }
  if (m_work->countdown <= 0.0f) {
    ClearAllInput();
    SetCode(eAC_IDLE);
    return;
  }
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition();
  const f32 vx = there.x - here.x, vz = there.z - here.z;
  if (!Flag(ai_bits::kCircleDirections)) {
    const f32 d = vx * vx + vz * vz;
    // The distances are squares of 500 and 200. Closer than 200 the character backs away; between
    // the two it goes sideways; beyond 500 it closes in on 20 percent of the rolls, backs off on
    // 16 and goes sideways on the other 64. The choice is kept until the flags are cleared.
    const i32 first = d > 250000.0f ? 20 : 0;
    const i32 second = d < 40000.0f ? 100 : d > 250000.0f ? 20 : 0;
    if (AiRollPercent(first)) SetFlag(ai_bits::kCircleToward);
    else if (AiRollPercent(second)) SetFlag(ai_bits::kCircleAway);
    else SetFlag(AiRollPercent(50) ? ai_bits::kCircleSideA : ai_bits::kCircleSideB);
  }
  orgl::S_FLOAT_VECTOR4 v{vx, 0.0f, vz, 0.0f};
  if (Flag(ai_bits::kCircleAway)) v = {-vx, 0.0f, -vz, 0.0f};
  else if (Flag(ai_bits::kCircleSideA)) v = {-vz, 0.0f, vx, 0.0f};
  else if (Flag(ai_bits::kCircleSideB)) v = {vz, 0.0f, -vx, 0.0f};
  SetMoveDirection(v);
}

void CAiState::ContinueEvade() {
  const CAiCommand* t = m_work->target;
  if (t) {
    const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition();
    const f32 vx = there.x - here.x, vz = there.z - here.z;
    const f32 d = vx * vx + vz * vz;
    orgl::S_FLOAT_VECTOR4 v{vx, 0.0f, vz, 0.0f};
    // The jump goes away from a target closer than 100 units, to a random side below 300, and
    // toward it beyond that. Without a target the jump uses the direction already held.
    if (d < 100.0f * 100.0f) v = {-vx, 0.0f, -vz, 0.0f};
    else if (d < 300.0f * 300.0f) v = (::StepSharedRandom() & 1u) ? orgl::S_FLOAT_VECTOR4{-vz, 0.0f, vx, 0.0f}
                                                                      : orgl::S_FLOAT_VECTOR4{vz, 0.0f, -vx, 0.0f};
    SetMoveDirection(v);
  }
  PressInput(kAiInputJump, true);
  ClearFlag(ai_bits::kEvade);
}

void CAiState::ContinueGaugeCharge() {
  if (IsLocked() && (m_character->m_stateA & kCharaStateAStarted)) {
    ClearFlag(ai_bits::kGaugeCharge);
    ClearAllInput();
    SetCode(eAC_IDLE);
    return;
  }
  if (m_work->countdown > 0.0f) return;
  ClearFlag(ai_bits::kGaugeCharge);
  ClearAllInput();
  // Returns the 1000 taken at the start, limited by the gauge's maximum. The special itself is
  // pressed by ContinueGaugeRelease once the short countdown is over, so the cleared input and the
  // new press fall in different thinks.
  SetSpecialGauge(m_stats, m_stats->gauge1.value + 1000.0f);
  SetFlag(ai_bits::kGaugeRelease);
  m_work->countdown = 1.0f / 60.0f;
}

void CAiState::ContinueGaugeRelease() {
  if (m_work->countdown > 0.0f) return;
  ClearFlag(ai_bits::kGaugeRelease);
  StartAction(kAiInputSpecial, true);
  SetFlag(ai_bits::kSpecialAttack);
}

void CAiState::ContinueSpecialAttack() {
  MoveTowardDestination();
  // The special is held and steered for as long as the character keeps its hold state, and
  // released when that ends.
  if (!(m_character->m_stateC & kCharaStateCHoldCombo)) {
    ClearAllInput();
    ClearFlag(ai_bits::kSpecialAttack);
  }
}

void CAiState::ContinueGaugeEffect() {
  if (IsLocked()) {
    Idle();
    return;
  }
  if (m_work->countdown > 0.0f) return;
  const u32 effect = (::StepSharedRandom() & 1u) ? 13 : 9;
  (void)ApplyItemEffect(m_command, effect, -1, false);
  SetSpecialGauge(m_stats, m_stats->gauge1.value - 1000.0f);
  Idle();
  ClearFlag(ai_bits::kGaugeEffect);
}

void CAiState::ContinueJumpAttack() {
  if (IsLocked()) {
    Idle();
    return;
  }
  // The jump bit has to be cleared before the attack is pressed, or both would be held together.
  ClearAllInput();
  StartAction(kAiInputAttack, true);
  ClearFlag(ai_bits::kJumpAttack);
}

void CAiState::ContinueJumpCharge() {
  if (IsLocked()) {
    Idle();
    return;
  }
  ClearAllInput();
  StartAction(kAiInputCharge, true);
  ClearFlag(ai_bits::kJumpCharge);
}

void CAiState::ContinueMountedGuard() {
  if (!m_command->IsMounted()) {
    Idle();
    return;
  }
  const CAiCommand* t = m_work->target;
  if (!t) {
    Idle();
    return;
  }
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition(), facing = m_command->GetFacing();
  const f32 vx = there.x - here.x, vz = there.z - here.z;
  // Within 400 units the guard also needs the target inside 45 degrees of the facing. A zero
  // vector has no heading and counts as faced. Farther away the guard is pressed whatever the
  // facing.
  if (vx * vx + vz * vz <= 160000.0f) {
    if ((vx == 0.0f && vz == 0.0f) || AiHeadingGap(vx, vz, facing.x, facing.z) <= 0.7853982f) {
      StartAction(kAiInputGuard, true);
    } else {
      ClearAllInput();
      SetCode(eAC_IDLE);
    }
    return;
  }
  ClearAllInput();
  SetCode(eAC_IDLE);
  StartAction(kAiInputGuard, true);
}

// ---- facing

bool CAiState::CanTurn() const {
  if (m_order->orderMode == 3 || Flag(ai_bits::kCircle) || IsLocked() || IsBeingHit()) return false;
  return !(m_character->m_stateA & kCharaStateANotSorted) && (m_character->m_stateA & kCharaStateAActive);
}

bool CAiState::GetFacingTarget(orgl::S_FLOAT_VECTOR4* direction) const {
  orgl::S_FLOAT_VECTOR4 v{0.0f, 0.0f, 0.0f, 0.0f};
  const CAiCommand* t = m_work->target;
  if (t && t->character) {
    // An enemy is looked at directly. For a target on the same side the character takes over its
    // facing, and members without a target copy their troop's first command.
    if (t->troop && t->troop->side != m_troop->side) {
      const orgl::S_FLOAT_VECTOR4 a = Position(), b = t->GetPosition();
      v = {b.x - a.x, 0.0f, b.z - a.z, 0.0f};
      if (std::sqrt(v.x * v.x + v.z * v.z) < kAiPointEpsilon) return false;
    } else {
      v = t->GetFacing();
    }
  } else if (t) {
    return false;
  } else if (Flag(eACF_LEADER)) {
    // The 5 used without an officer matches none of the accepted modes, so such a leader keeps his
    // facing.
    const u32 mm = m_officer ? m_officer->moveMode : 5;
    if (!(mm == 1 || mm == 2 || mm == 4 || (mm == 0 && AiStateMode(0)))) return false;
    // Sine for x and cosine for z match the atan2(x, z) headings used elsewhere; swapping them
    // would mirror the direction.
    v = {std::sin(m_order->heading), 0.0f, std::cos(m_order->heading), 0.0f};
  } else {
    const CAiCommand* first = m_troop->firstCommand;
    if (!first || !first->character) return false;
    v = first->GetFacing();
  }
  const f32 len = std::sqrt(v.x * v.x + v.z * v.z);
  *direction = len > 0.0f ? orgl::S_FLOAT_VECTOR4{v.x / len, 0.0f, v.z / len, 0.0f} : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f};
  return true;
}

void CAiState::FaceTarget(f32 /*step*/) {
  if (!CanTurn()) return;
  if (!AiStateMode(0) && Code() != eAC_IDLE) return;
  orgl::S_FLOAT_VECTOR4 d;
  if (!GetFacingTarget(&d)) return;
  const bool asks = AiStateMode(0) || (m_character->m_kindFlags & kCharaKindUnflinching9) ||
                    (AiStateMode(3) && (m_character->m_kindFlags & kCharaKindLarge));
  if (asks && !AdjustFacing(&d)) return;
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  // Differences up to 3 degrees are left alone, which avoids constant small corrections. A larger
  // one clears the move direction, so that walking doesn't compete with the turn.
  if (AiHeadingGap(d.x, d.z, f.x, f.z) > 0.052359883f) {
    m_character->m_requestFacing[0] = d.x;
    m_character->m_requestFacing[1] = d.z;
    ClearDirection();
  }
}

// ---- the per-frame update and its phases

bool CAiState::CheckPhase() {
  // Codes below 3 are the ordinary ones, and only from these can a phase be entered. Once inside,
  // the phase's handler decides when to go back to idle.
  if (Code() < 3) {
    const u32 levelB = m_command->GetLevelB();
    if (m_character->m_stateC & kCharaStateCNoLockOnMark) {
      if (!Flag(eACF_LEAVING)) {
        // A higher level recovers sooner: at level 9, k is 30 and the wait 30 to 44 frames.
        const u32 k = 39 - levelB;
        SetCode(eAC_LOCKED);
        m_work->countdown = static_cast<f32>(k + ::RandomBelow(k / 2)) / 60.0f;
      }
    } else if ((m_stats->flags & kCharaStatsBound) ||
               (m_character->StanceCode() >= 1010 && m_character->StanceCode() <= 1012)) {
      SetCode(eAC_STANCE);
      m_work->countdown = static_cast<f32>(::RandomBelow(61) + 4 * (45 - levelB)) / 60.0f;
    } else {
      (void)EnterMode(m_character, 1010);
    }
  }
  switch (Code()) {
    case eAC_PHASE3: OnPhase3(); return true;
    case eAC_LOCKED: OnLocked(); return true;
    case eAC_STANCE: OnSpecialStance(); return true;
    case eAC_COMRADE: OnComradeReaction(); return true;
    case eAC_MODE: OnPhase7(); return true;
    default: return false;
  }
}

void CAiState::OnPhase3() {
  if (m_character->m_stateC & kCharaStateCGuarding) {
    const CAiCommand* t = m_work->target;
    // The guard is kept up only while the target is attacking; after that the input is released
    // and the phase ends.
    if (t && t->character && AiCharacterAttacking(t->character)) {
      PressInput(kAiInputGuard, true);
      return;
    }
    ClearAllInput();
  }
  SetCode(eAC_IDLE);
}

void CAiState::OnLocked() {
  if (!(m_character->m_stateC & kCharaStateCNoLockOnMark)) {
    SetCode(eAC_IDLE);
    return;
  }
  if (m_character->m_stateB & kCharaStateBHit) {
    const CAiCommand* t = m_work->target;
    const bool targetSpecial = t && t->character && (t->character->m_stats.flags & kCharaStatsSpecial);
    if (!targetSpecial) PressInput(kAiInputAttack, true);
    return;
  }
  // Players 1 and 2 are governed by the battle flag and not by the countdown, so the automatic
  // press is withheld from them until that flag is set.
  if (Flag(eACF_PLAYER1 | eACF_PLAYER2) ? !(g_BattleGlobals.flags & eBF_KEEP_B) : m_work->countdown > 0.0f) return;
  const u32 levelB = m_command->GetLevelB();
  // At level 10 the next press is 60 to 118 frames away. Capping the level at 20 keeps the
  // unsigned subtraction from wrapping round to a huge wait.
  m_work->countdown = static_cast<f32>((::RandomBelow(30) + 3 * (20 - std::min<u32>(levelB, 20))) * 2) / 60.0f;
  bool playerSpecial = false;
  for (u32 p = 0; g_pForceTable && p < 2; ++p) {
    const CForce* f = g_pForceTable->playerForces[p];
    const CAiCommand* lead = f ? f->leaderCommand : nullptr;
    if (lead && lead->character && (lead->character->m_stats.flags & kCharaStatsSpecial)) playerSpecial = true;
  }
  // The countdown was restarted above, so a press held back by a player's special waits a whole
  // interval before it is tried again.
  if (!playerSpecial) PressInput(kAiInputAttack, true);
}

void CAiState::OnSpecialStance() {
  if (!(m_stats->flags & kCharaStatsBound) &&
      !(m_character->StanceCode() >= 1010 && m_character->StanceCode() <= 1012)) {
    SetCode(eAC_IDLE);
    return;
  }
  if (Flag(eACF_PLAYER1 | eACF_PLAYER2) ? !(g_BattleGlobals.flags & eBF_KEEP_B) : m_work->countdown > 0.0f) return;
  // The division is in whole frames: at level 3 it gives 20 to 24. Adding 1 avoids dividing by
  // zero at level 0.
  m_work->countdown = static_cast<f32>((::RandomBelow(20) + 80) / (m_command->GetLevelB() + 1)) / 60.0f;
  PressInput(kAiInputAttack, true);
}

void CAiState::OnComradeReaction() {
  if (IsLocked()) {
    SetCode(eAC_IDLE);
    return;
  }
  if (m_work->countdown <= 0.0f && AcceptsInput()) {
    PressInput(kAiInputComrade, true);
    SetCode(eAC_IDLE);
  }
}

void CAiState::BeginComradeReaction() { ::BeginComradeReaction(m_command); }

void BeginComradeReaction(CAiCommand* command) {
  // The request is used up before the tests, so one that can't be met now is dropped and not tried
  // again on the next update.
  command->flags &= ~ai_bits::kComradePending;
  if (!command->troop || command->troop->orderMode == 3 || !command->character ||
      !AiCharacterAcceptsInput(command->character))
    return;
  ::ClearInput(&command->input);
  SetInputBits(&command->input, kAiInputComrade, true);
  const f32 b14 = command->paramB ? command->paramB[14] : 0.0f;
  // With byte 14 at 10 and a roll of 5 this is (15 / 30 + 1.7) * 4 = 8.8.
  command->work.countdown = ((static_cast<f32>(::RandomBelow(20)) + b14) / 30.0f + 1.7f) * 4.0f;
  command->SetCommand(eAC_COMRADE);
}

void ReactToFallenComrade(CAiCommand* fallen) {
  CTroop* troop = fallen ? fallen->troop : nullptr;
  if (!troop || !troop->IsInUse() || troop->Has(kTroopExclusionMask | eTF_STAYS_UNTIL_ATTACK | eTF_LEADER_FELL) ||
      troop->orderMode == 3)
    return;
  const CAiCommand* first = troop->firstCommand;
  // The walk starts after the first command, so the troop's first member doesn't react himself.
  for (CAiCommand* c = first ? first->next : nullptr; c; c = c->next) {
    if (c == fallen || !c->inUse || c->Has(eACF_LEAVING)) continue;
    // The chance is one in level + 1: certain at level 0, one in five at level 4.
    if (::RandomBelow(c->GetLevelB() + 1) == 0) BeginComradeReaction(c);
  }
}

void CAiState::Update(f32 step) {
  // A facing request lasts for one update unless the steer flag is set, which is why FaceTarget
  // has to renew it each time.
  if (!(m_stats->flags & kCharaStatsSteerRequest))
    m_character->m_requestFacing[0] = m_character->m_requestFacing[1] = 0.0f;
  // The timers run before any early return, so they also advance for a player's character or one
  // with a broken position. Stopping at zero lets the rest of the code test for <= 0.
  m_work->countdown = std::max(0.0f, m_work->countdown - step);
  m_work->countdown2 = std::max(0.0f, m_work->countdown2 - step);
  m_work->elapsed += step;
  if (!HasFinitePose()) {
    ClearAllInput();
    return;
  }
  if (Flag(eACF_PLAYER1 | eACF_PLAYER2) && m_troop->side == 0 && !(g_BattleGlobals.flags & eBF_KEEP_B)) return;
  // Keeps the held direction for one extra update: this pass turns the first flag into the second,
  // and the next pass drops the direction.
  if (Flag(ai_bits::kHoldDirectionNext)) {
    ClearFlag(ai_bits::kHoldDirectionNext);
    SetFlag(ai_bits::kHoldDirection);
  } else if (Flag(ai_bits::kHoldDirection)) {
    ClearFlag(ai_bits::kHoldDirection);
    ClearDirection();
  }
  // Done before the phase handlers, which read the target.
  if (m_work->target && !AiStateTargetUsable(m_work->target)) SetTarget(nullptr);
  if ((m_troop->flags & eTF_STAYS_UNTIL_HIT) && IsLocked()) {
    // The hold is recorded in both the troop and its officer, so the two are cleared together and
    // the officer is marked as changed.
    m_troop->flags &= ~u64{eTF_STAYS_UNTIL_HIT};
    if (m_officer) {
      m_officer->state &= ~eOS_STAYS_UNTIL_HIT;
      m_officer->dirty = 1;
    }
  }
  if ((m_troop->flags & eTF_STAYS_UNTIL_ATTACK) && IsAttacking()) {
    m_troop->flags &= ~eTF_STAYS_UNTIL_ATTACK;
    if (m_officer) {
      m_officer->state &= ~eOS_STAYS_UNTIL_ATTACK;
      m_officer->dirty = 1;
    }
  }
  if (!CheckPhase()) {
    const u32 stall = m_command->stallCounter;
    const bool follows = m_officer && m_officer->moveMode == 4;
    const orgl::S_FLOAT_VECTOR4 g = m_character->m_groundPosition;
    // Stalled this long, the character asks for a new route. A follower does no more than that, a
    // patrol fades out and restarts at point 1, and in game mode 0 any other officer takes the
    // current spot as his destination and so stops pushing.
    if (Code() == eAC_MOVING && stall >= (AiStateMode(0) ? 120u : 180u)) {
      SetFlag(ai_bits::kReplan);
      ClearAllInput();
      if (follows) {
      } else if (m_officer && (m_officer->extraBits & kOfficerExtraPatrols)) {
        if (m_officer->patrolDoneTimer <= 0.0f) {
          m_officer->patrolIndex = 1;
          m_officer->patrolDoneTimer = 1.0f;
          FadeOutModel(*m_character);
        }
      } else if (m_officer && AiStateMode(0)) {
        m_officer->destX = g.x;
        m_officer->destZ = g.z;
      }
    } else if (Code() == eAC_MOVING && stall >= 30 && (AiStateMode(0) || follows)) {
      if (follows && m_officer && (m_officer->extraBits & kOfficerExtraPatrols)) {
        m_character->m_stateB |= kCharaStateBUndoSeparation;
      } else if (m_officer) {
        m_officer->destX = g.x;
        m_officer->destZ = g.z;
      }
    } else if (Code() == eAC_MOVING && m_order->orderMode == 3 && AiStateMode(3) && stall >= 120 && IsWaypointSet()) {
      // In game mode 3 a character under order mode 3 that stays stuck is put straight on its
      // waypoint. Position and ground position move together so that they don't disagree.
      m_character->m_position.x = m_character->m_groundPosition.x = m_work->waypoint[0];
      m_character->m_position.z = m_character->m_groundPosition.z = m_work->waypoint[1];
      FadeOutModel(*m_character);
    }
    // When the hit handler reports that it has dealt with the update, turning and the pending
    // comrade reaction are left for a later one.
    if (!(IsBeingHit() && UpdateWhileHit(step))) {
      FaceTarget(step);
      if (Flag(ai_bits::kComradePending)) BeginComradeReaction();
    }
  }
  if (AiStateMode(0)) PostUpdate(step);
  else
    m_character->m_stateB |= kCharaStateBAiMark;
}

bool CAiState::AfterThink() {
  const u32 a = AiCurrentAction(m_character);
  // A command without a person has kind 0, which matches none of the special kinds below.
  const u32 k = m_command->person ? CPersonTable::GetFoldedKind(m_command->person, m_command->IsPlayer()) : 0u;
  if (!Flag(eACF_PLAYER1 | eACF_PLAYER2) && k == 39 && a >= 372 && a <= 377) (void)TryAttack();
  if (Code() != eAC_COMRADE && a == 1101) {
    ClearAllInput();
    PressInput(kAiInputComrade, true);
    SetCode(eAC_IDLE);
    return true;
  }
  // The reaction is pressed at once while the 0x400 flag is clear. With it set, the countdown of
  // 3.0 started here has to run out first.
  if (k == 79 && (a == 330 || a == 331) && (!Flag(kAiCommandFlag400) || m_work->countdown <= 0.0f)) {
    ClearAllInput();
    PressInput(kAiInputReaction, true);
    SetFlag(ai_bits::kReacted);
    m_work->countdown = 3.0f;
    return true;
  }
  if (Flag(ai_bits::kUnitType1382 | ai_bits::kUnitType1383) && Flag(ai_bits::kMountWait) && m_work->countdown <= 0.0f) {
    ClearAllInput();
    SetFlag(ai_bits::kReacted);
  }
  return false;
}
