// The skirmisher and the object operator.
#include "game/ai/ai_state_skirmisher.h"

#include <cmath>
#include <cstdlib>

#include "game/ai/ai_services.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

// The marks of one walk, aim and press cycle. Clearing them together sends the operator back to
// the start of its approach.
constexpr u64 kObjectOperatorBits = ai_bits::kOperatorWalking | ai_bits::kOperatorAtPoint | ai_bits::kAimed | ai_bits::kOperating;
constexpr u64 kObjectOperatorCircle = ai_bits::kCircle | ai_bits::kCircleDirections;

}  // namespace

// ---- skirmisher

void CAiStateSkirmisher::ThinkNear() {
  // CheckNearTarget has to pass before the target's flags are read. A target that is not a
  // player's is never attacked here; the skirmisher backs away from it.
  if (Flag(ai_bits::kFallingBack) || !CheckNearTarget() || !m_work->target->Has(kAiPlayerFlags)) {
    FallBack();
    return;
  }
  // The first weight is the chance to attack and the other three add up to falling back. With
  // weights 30, 10, 10 and 50 a draw of 0-29 attacks and 30-99 falls back, as does an attack that
  // ChooseAttack refuses.
  const u32 r = ::RandomBelow(ParamA(0) + ParamA(1) + ParamA(2) + ParamA(3));
  if (r >= ParamA(0) || !ChooseAttack()) FallBack();
}

void CAiStateSkirmisher::ThinkMid() {
  if (!m_work->target) {
    ClearFlag(ai_bits::kFallingBack);
    Idle();
    return;
  }
  // After a retreat the stance move comes without a roll. The mark stays up until UseStanceMove
  // manages to press, so a skirmisher not yet facing its target tries again at its next mid-range
  // think.
  if (Flag(ai_bits::kFallingBack)) {
    UseStanceMove();
    return;
  }
  const u32 a0 = ParamA(0), a1 = ParamA(1), a2 = ParamA(2);
  const u32 r = ::RandomBelow(a0 + a1 + a2 + ParamA(3));
  if (r < a0) UseStanceMove();
  else if (r < a1 + a2) GuardIfFacing();
  else Idle();
}

void CAiStateSkirmisher::FallBack() {
  const CAiCommand* t = m_work->target;
  if (!t) {
    ClearFlag(ai_bits::kFallingBack);
    Idle();
    return;
  }
  SetCode(eAC_MOVING);
  SetFlag(ai_bits::kFallingBack);
  ClearAllInput();
  static constexpr f32 kTurn[3] = {-kAiQuarterPi, 0.0f, kAiQuarterPi};
  const f32 a = kTurn[::RandomBelow(3)];
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition();
  // The vector from the target to the skirmisher is rotated by the drawn angle. With the target at
  // (0, 100) and the skirmisher at the origin it is (0, -100), and a turn of +45 degrees makes it
  // about (-71, -71).
  const f32 x = here.x - there.x, z = here.z - there.z;
  const f32 c = std::cos(a), s = std::sin(a);
  SetMoveDirection({x * c + z * s, 0.0f, z * c - x * s, 0.0f});
  // Draws 0-7 in steps of 8 frames: a 3 gives 80 + 24 = 104 frames, about 1.73 s.
  m_work->countdown = static_cast<f32>(80u + 8u * ((::StepSharedRandom() >> 16) & 7u)) / 60.0f;
}

void CAiStateSkirmisher::UseStanceMove() {
  const CAiCommand* t = m_work->target;
  if (!t) return;
  ClearAllInput();
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition(), f = m_command->GetFacing();
  f32 x = there.x - here.x, z = there.z - here.z;
  // On the very same spot there is no direction to the target, so +z stands in to keep the heading
  // defined.
  if (x == 0.0f && z == 0.0f) z = 1.0f;
  if (AiHeadingGap(x, z, f.x, f.z) <= kAiThreeDegrees) {
    SetCode(eAC_ENGAGED);
    PressInput(kAiInputStanceMove, true);
    SetFlag(ai_bits::kCombo);
    m_work->countdown = 5.0f;
    ClearFlag(ai_bits::kFallingBack);
  } else {
    // Not facing yet: the code goes to idle with the input already cleared, and kFallingBack is
    // left as it was.
    SetCode(eAC_IDLE);
  }
}

// Runs on the kCombo mark and the 5 s countdown set by UseStanceMove. The press is repeated on
// each call until the countdown is over, then input and mark go together.
void CAiStateSkirmisher::ContinueCombo() {
  if (m_work->countdown > 0.0f) {
    PressInput(kAiInputStanceMove, true);
    return;
  }
  ReleaseInput(kAiInputStanceMove);
  ClearFlag(ai_bits::kCombo);
}

void CAiStateSkirmisher::GuardIfFacing() {
  const CAiCommand* t = m_work->target;
  if (!t) return;
  const u32 k = ActionClass();
  const orgl::S_FLOAT_VECTOR4 here = Position(), there = t->GetPosition(), f = m_command->GetFacing();
  // Guards only in action classes 0, 4 and 11; in other classes, or facing too far aside, it
  // idles.
  if ((k == 0 || k == 4 || k == 11) && AiHeadingGap(there.x - here.x, there.z - here.z, f.x, f.z) <= kAiFiveDegrees) {
    PressInput(kAiInputGuard, true);
    SetCode(eAC_ENGAGED);
    // A draw of 0-49 circles on side A and 50-99 on side B. The countdown is then 60-74 frames,
    // about 1 to 1.23 s.
    SetFlag(ai_bits::kCircle | ((::StepSharedRandom() >> 16) % 100 >= 50 ? ai_bits::kCircleSideB : ai_bits::kCircleSideA));
    m_work->countdown = static_cast<f32>(60u + ::RandomBelow(15)) / 60.0f;
    return;
  }
  Idle();
}

// ---- object operator

bool CAiStateObjectOperator::HasObject() const {
  return m_officer && m_officer->stageObject != kOfficerStageObjectNone;
}

bool CAiStateObjectOperator::ObjectRect(SEntryRect* rect) const {
  return HasObject() && g_AiServices.stage && g_AiServices.stage->StageEntryRect(m_officer->stageObject, rect);
}

// The outputs are written only on success. A side code of 4 or more means there is no zone, and it
// would also index past the facing table.
bool CAiStateObjectOperator::ObjectFacing(f32* x, f32* z) const {
  SEntryRect rect;
  if (!ObjectRect(&rect)) return false;
  f32 a[2], b[2];
  const u32 side = GetEntryZoneRect(&rect, a, b, 1);
  if (side >= 4) return false;
  *x = kEntryZoneFacing[side][0];
  *z = kEntryZoneFacing[side][1];
  return true;
}

// Zones are tested in rising order with their edges included, so a point on an edge shared by two
// zones belongs to the lower one.
u32 CAiStateObjectOperator::GetObjectZone() const {
  SEntryRect rect;
  if (!ObjectRect(&rect)) return kZoneNone;
  const orgl::S_FLOAT_VECTOR4 p = Position();
  for (u32 zone = 0; zone < kEntryZoneCount; ++zone) {
    f32 a[2], b[2];
    if (GetEntryZoneRect(&rect, a, b, zone) >= 4) return kZoneNone;
    // The corners come in either order.
    const f32 x0 = std::fmin(a[0], b[0]), x1 = std::fmax(a[0], b[0]);
    const f32 z0 = std::fmin(a[1], b[1]), z1 = std::fmax(a[1], b[1]);
    if (p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) return zone;
  }
  return kZoneNone;
}

// A usable target comes first, then the running press, then the wait, and last the walk to the
// object or the next press.
void CAiStateObjectOperator::Decide() {
  if (!HasObject() || m_order->orderMode == 3) {
    CAiState::Decide();
    return;
  }
  if (const CAiCommand* t = m_work->target) {
    if (t->inUse && !t->Has(eACF_LEAVING) && !(t->troop && t->troop->Has(eTF_STAYS_UNTIL_ATTACK))) {
      // Fighting drops the marks, so the operator walks and aims afresh once the target is gone.
      ClearFlag(kObjectOperatorBits);
      GroupOrderThink();
      return;
    }
    SetTarget(nullptr);
  }
  // Has to come before the countdown test: stepping and guarding go on during the 6 s wait that
  // OperateObject starts.
  if (Flag(ai_bits::kOperating)) ContinueOperate();
  if (m_work->countdown > 0.0f) return;
  SEntryRect rect;
  if (!ObjectRect(&rect)) {
    // The object is gone from the stage: the officer forgets it for good.
    Idle();
    ClearFlag(kObjectOperatorBits);
    m_officer->stageObject = kOfficerStageObjectNone;
    return;
  }
  // FaceTarget raises kAimed, not this function, so the change from approaching to pressing shows
  // at a later Decide.
  if (!Flag(ai_bits::kAimed)) ApproachObject();
  else OperateObject();
}

void CAiStateObjectOperator::Think() {
  if (!AcceptsInput()) {
    Idle();
    return;
  }
  // With an object to work, a target outside the nearest range mode is dropped, so Decide returns
  // to the object.
  if (HasObject() && m_work->rangeMode > 0) {
    SetTarget(nullptr);
    return;
  }
  CAiState::Think();
}

void CAiStateObjectOperator::ApproachObject() {
  if (Flag(ai_bits::kOperating)) {
    ClearFlag(ai_bits::kOperating | kObjectOperatorCircle);
    ReleaseInput(kAiInputGuard);
    ClearDirection();
  }
  // Standing idle at the point is what FaceTarget waits for before it turns the character and
  // marks it aimed.
  if (Flag(ai_bits::kOperatorAtPoint)) {
    m_work->waypoint[0] = m_work->waypoint[1] = 0.0f;
    ClearAllInput();
    SetCode(eAC_IDLE);
    return;
  }
  if (Flag(ai_bits::kOperatorWalking)) {
    // Arrival means being inside any of the three zones, not reaching the exact point drawn below.
    if (GetObjectZone() == kZoneNone) {
      MoveToDestination();
      return;
    }
    m_work->waypoint[0] = m_work->waypoint[1] = 0.0f;
    ClearAllInput();
    SetCode(eAC_IDLE);
    SetFlag(ai_bits::kOperatorAtPoint);
    return;
  }
  const f32 tx = m_troop->IsSpawned() ? m_troop->liveX : m_troop->storedX;
  const f32 tz = m_troop->IsSpawned() ? m_troop->liveZ : m_troop->storedZ;
  // Cells are 1000 units wide. Rounding down keeps -1 in cell -1 and 1 in cell 0, where a plain
  // cast would put both in cell 0.
  const auto cell = [](f32 v) { return static_cast<i32>(std::floor(v / 1000.0f)); };
  const i32 gap = std::abs(cell(m_officer->destX) - cell(tx)) + std::abs(cell(m_officer->destZ) - cell(tz));
  SEntryRect rect;
  f32 a[2], b[2];
  // A gap below 2 is the same cell or one sharing a side; a diagonal neighbour counts 2 and is
  // still too far.
  if (gap < 2 && ObjectRect(&rect) && GetEntryZoneRect(&rect, a, b, 1) < 4) {
    SetFlag(ai_bits::kOperatorWalking);
    // Takes 1/12 to 10/12 of the way between the corners, separately for x and z. For corners at 0
    // and 120 that is 10 to 100, never a corner itself.
    const f32 x = a[0] + static_cast<f32>(::RandomBelow(10) + 1) * (b[0] - a[0]) / 12.0f;
    const f32 z = a[1] + static_cast<f32>(::RandomBelow(10) + 1) * (b[1] - a[1]) / 12.0f;
    const f32 oldX = m_work->destination[0], oldZ = m_work->destination[1];
    // Without a route grid there is nothing to snap to: the point stands.
    if (GetAiRouteGrid()) SetCommandDestinationPoint(m_command, x, Position().y, z, true);
    else SetDestinationPoint(x, Position().y, z);
    const f32 dx = m_work->destination[0] - oldX, dz = m_work->destination[1] - oldZ;
    // A new route is asked for only if the destination moved 300 units or more, measured after any
    // snapping to the grid.
    if (dx * dx + dz * dz >= 300.0f * 300.0f) SetFlag(ai_bits::kReplan);
    return;
  }
  if (ChooseDestination()) MoveToDestination();
}

void CAiStateObjectOperator::FaceTarget(f32 step) {
  if (!HasObject() || m_work->target) {
    CAiState::FaceTarget(step);
    return;
  }
  f32 fx, fz;
  if (!CanTurn() || !Flag(ai_bits::kOperatorAtPoint) || Code() != eAC_IDLE || Flag(ai_bits::kCircle) ||
      !ObjectFacing(&fx, &fz))
    return;
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  // Requests the turn and returns; the aimed mark waits for a call that finds the character within
  // 3 degrees.
  if (AiHeadingGap(fx, fz, f.x, f.z) > kAiThreeDegrees) {
    m_character->m_requestFacing[0] = fx;
    m_character->m_requestFacing[1] = fz;
    ClearDirection();
    return;
  }
  SetFlag(ai_bits::kAimed);
}

void CAiStateObjectOperator::OperateObject() {
  const u32 zone = GetObjectZone();
  if (zone == kZoneNone) {
    ClearFlag(kObjectOperatorBits);
    return;
  }
  if (Flag(ai_bits::kOperating)) {
    ClearFlag(ai_bits::kOperating | kObjectOperatorCircle);
    ReleaseInput(kAiInputGuard);
    ClearDirection();
  }
  f32 fx, fz;
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  // kOperatorWalking stays set, so the next approach goes straight to the zone test, and a
  // character still inside a zone only has to turn again.
  if (!ObjectFacing(&fx, &fz) || AiHeadingGap(fx, fz, f.x, f.z) > kAiThreeDegrees) {
    // Walk and turn again.
    ClearFlag(ai_bits::kOperatorAtPoint | ai_bits::kAimed);
    return;
  }
  SetCode(eAC_ENGAGED);
  PressInput(kAiInputStanceStrike, false);
  m_work->countdown = 6.0f;
  // Zone 0 will step back and zone 2 forward. In zone 1 no circle bit is set, so ContinueOperate
  // just ends the press.
  if (zone == 0) SetFlag(ai_bits::kCircle | ai_bits::kCircleAway);
  else if (zone == 2) SetFlag(ai_bits::kCircle | ai_bits::kCircleToward);
  SetFlag(ai_bits::kOperating);
}

void CAiStateObjectOperator::ContinueOperate() {
  if (!AcceptsInput()) return;
  const u32 zone = GetObjectZone();
  // Reaching zone 1 or leaving the zones clears the direction bits, so the stepping below is
  // skipped and the press ends in this same call.
  if (zone == 1 || zone == kZoneNone) ClearFlag(kObjectOperatorCircle);
  f32 fx, fz;
  if (Flag(ai_bits::kCircleDirections) && ObjectFacing(&fx, &fz)) {
    // Steps back (zone 0) or forward (zone 2) along the object's facing, guarding.
    const f32 sign = Flag(ai_bits::kCircleAway) ? -1.0f : 1.0f;
    SetMoveDirection({sign * fx, 0.0f, sign * fz, 0.0f});
    // The release covers whatever is held, guard included, so it has to come before the guard is
    // pressed again.
    ReleaseInput(kAiInputStanceStrike | m_command->input.held);
    PressInput(kAiInputGuard, true);
    return;
  }
  ClearFlag(kObjectOperatorCircle);
  ReleaseInput(kAiInputGuard | m_command->input.held);
  ClearDirection();
  ClearFlag(ai_bits::kOperating);
}
