/*
 * Advances a character's locomotion by one time step: UpdateLocomotion picks a movement rule from
 * the motion mode, then handles turning, facing tilt and sway in that order. Speeds are kept per
 * sixtieth of a second, so the movement helpers take f, the step time multiplied by 60, while turn
 * rates and timers use seconds. Some rules push m_groundPosition directly, and the stick-run ones
 * leave a distance in moveDistance instead. Turning goes through TurnToward, which records a sine
 * and cosine in m_locomotion without rotating m_facing itself, so a later call in the same step
 * replaces an earlier one.
 */
#include "game/battle/character_locomotion.h"

#include <algorithm>
#include <cmath>

#include "game/battle/action_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/character.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/frame_context_flags.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

constexpr f32 kLocoEpsilon = 1.1920929e-5f;
constexpr f32 kLocoTimeEpsilon = 0.0011920929f;
// A floor on fall velocity, negative because up is positive y.
constexpr f32 kMaxFall = -50.0f;
constexpr f32 kMaxAirSpeed = 500.0f;

void AddScaled(S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& v, f32 s) {
  p.x += v.x * s;
  p.y += v.y * s;
  p.z += v.z * s;
  p.w += v.w * s;
}

// Drops the vertical part and renormalizes. A facing of straight up, (0, 1, 0), would leave
// nothing to normalize, so it becomes (0, 0, -1) first.
void FlattenFacing(S_FLOAT_VECTOR4& f) {
  f.y = 0.0f;
  if (std::fabs(f.x) < kLocoEpsilon && std::fabs(f.z) < kLocoEpsilon) f.z = -1.0f;
  Vec3Normalize(&f, &f);
}

// The length includes w, and a zero vector is left as it is to avoid dividing by zero.
void Normalize4(S_FLOAT_VECTOR4& v) {
  const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
  if (len > 0.0f) v = {v.x / len, v.y / len, v.z / len, v.w / len};
}

bool IsZero4(const S_FLOAT_VECTOR4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; }

// Without stick input nothing is written, so the previous speed and distance stay in place. The
// ground position is not touched here; the step is handed on through moveDistance.
void RunWithStick(CCharacter& c, f32 speed, f32 f) {
  SCharaLocomotion& m = c.m_locomotion;
  if (!c.m_input.stickActive) return;
  m.horizontalSpeed = speed;
  m.moveDistance = speed * f;
}

}  // namespace

// The levelled bonus is added before the scales, so they amplify it: a moveSpeed of 10 with the
// bonus and scales of 1.2 and 1 gives 13 * 1.2 = 15.6.
f32 GetStatMoveSpeed(const CCharacter& c) {
  const SCharaLocomotion& m = c.m_locomotion;
  const f32 v = m.moveSpeed + ((c.m_stats.flags & kCharaStatsLevelled) ? 3.0f : 0.0f);
  return v * m.moveSpeedScale * m.moveSpeedScale2;
}

// The life-loss penalty comes off after the scales but before the status factor. From 15.6, a loss
// of 2 and a factor of 0.5 give 6.8.
f32 RunSpeed(const CCharacter& c) {
  const SCharaLocomotion& m = c.m_locomotion;
  f32 v = GetStatMoveSpeed(c);
  if (m.periodicFlags & kPeriodicLifeLoss) v -= static_cast<f32>(m.periodicLifeLoss);
  return v * m.statusSpeedFactor;
}

// Works out this step's turn from the facing toward t, limited to maxAngle radians; t is expected
// to be horizontal and of unit length, since the dot product is used directly as a cosine. With a
// limit of 45 degrees, a target 30 degrees off has cosine 0.866 > 0.707, so it is reached with
// sine 0.5. A target 90 degrees off is not reached, and the stored turn is the limit, 0.707 for
// both values.
void TurnToward(CCharacter& c, f32 maxAngle, const S_FLOAT_VECTOR4& t) {
  SCharaLocomotion& m = c.m_locomotion;
  S_FLOAT_VECTOR4 h = c.m_facing;
  if (h.y != 0.0f) {
    h.y = 0.0f;
    Vec3NormalizeSafe(&h);
  }
  // Targets behind the character clamp to cosine 0. Because the limit is also floored at 0, one
  // call never records more than a quarter turn.
  f32 cs = std::clamp(h.x * t.x + h.y * t.y + h.z * t.z, 0.0f, 1.0f);
  const f32 limit = std::max(0.0f, FastCos(maxAngle));
  m.turnReached = cs > limit;
  f32 s2 = 0.0f;
  if (m.turnReached) {
    m.turnTarget = t;
    s2 = 1.0f - cs * cs;
  } else {
    cs = limit;
    s2 = 1.0f - limit * limit;
  }
  m.turnCos = cs;
  m.turnSin = std::sqrt(std::max(0.0f, s2));
  // The cosine alone has no side, so the sign comes from the horizontal cross product. Facing +z
  // with a target at +x keeps a positive sine, the same sense as a positive angle in MoveStep.
  if (t.z * c.m_facing.x > t.x * c.m_facing.z) m.turnSin = -m.turnSin;
}

// Position moves with the velocity from before this step's gravity. The floor is applied on entry,
// so the stored fall velocity may sit slightly below it until the next call.
void MoveBallistic(CCharacter& c, f32 f) {
  SCharaLocomotion& m = c.m_locomotion;
  const f32 g = m.gravityScale * -0.98f;
  AddScaled(c.m_groundPosition, m.moveVelocity, m.horizontalSpeed * f);
  m.fallVelocity = std::max(m.fallVelocity, kMaxFall);
  c.m_groundPosition.y += m.fallVelocity * f;
  m.fallVelocity += g * f;
}

void MoveAirborne(CCharacter& c, const LocomotionInputs& in, f32 f) {
  SCharaLocomotion& m = c.m_locomotion;
  if (m.periodicFlags & kPeriodicStopAir) {
    m.horizontalSpeed = 0.0f;
  } else if (!IsZero4(m.contactNormal) && !IsZero4(m.moveVelocity)) {
    // Both vectors must be unit length for the dot product to act as a cosine. Moving straight
    // along the contact normal then removes the whole horizontal speed, while moving at right
    // angles to it keeps the speed. This repeats on each step for as long as the contact normal is
    // non-zero.
    Normalize4(m.contactNormal);
    Normalize4(m.moveVelocity);
    const f32 d = m.contactNormal.x * m.moveVelocity.x + m.contactNormal.y * m.moveVelocity.y +
                  m.contactNormal.z * m.moveVelocity.z;
    m.horizontalSpeed *= 1.0f - std::fabs(d);
  }
  f32 g = 0.0f, a = 0.0f;
  if (in.recordFlags2 & kActionFlags2Gravity) {
    g = m.gravityScale * -0.98f;
    a = in.motionMode == 8 ? -in.airDecelerationB : -in.airDecelerationA;
    c.m_swayAngle = m.shakeAmplitude;
  } else {
    // Without the gravity flag, horizontal speed decays by half per sixtieth of a second: at f =
    // 1, a speed of 10 becomes 5.
    a = (0.5f - 1.0f) * m.horizontalSpeed;
  }
  // A frozen action must not gather speed, so both accelerations are dropped. The position change
  // made below is undone at the end of UpdateLocomotion.
  if (m.actionFreezeTimer - kLocoTimeEpsilon > 0.0f) g = a = 0.0f;
  m.fallVelocity = std::max(m.fallVelocity, kMaxFall);
  // Deceleration can carry the speed below zero, and this test keeps that from moving the
  // character backwards. The cap here is on the distance of one step, not on the speed.
  if (m.horizontalSpeed > 0.0f) AddScaled(c.m_groundPosition, m.moveVelocity, std::min(m.horizontalSpeed * f, kMaxAirSpeed));
  c.m_groundPosition.y += f * m.fallVelocity;
  // While hanging, gravity is off and the timer runs down in seconds. Once it is used up, gravity
  // applies again from the next step.
  if (m.hangTime > 0.0f && (m.periodicFlags & kPeriodicHang)) {
    g = 0.0f;
    m.hangTime -= in.dt;
  }
  m.horizontalSpeed = std::clamp(m.horizontalSpeed + a * f, -kMaxAirSpeed, kMaxAirSpeed);
  m.fallVelocity += g * f;
  // The hang begins at the top of the arc, when upward velocity has run out. The flag stays set
  // afterwards, which stops this branch from zeroing the fall velocity a second time.
  if (m.fallVelocity <= 0.0f && m.hangTime > 0.0f && (m.periodicFlags & kPeriodicHang) == 0) {
    m.fallVelocity = 0.0f;
    m.periodicFlags |= kPeriodicHang;
  }
}

// Moves first and decelerates afterwards, so the first step covers the full starting speed. A
// speed at or below zero no longer moves the character.
void MoveSlide(CCharacter& c, const LocomotionInputs& in, f32 f) {
  SCharaLocomotion& m = c.m_locomotion;
  m.horizontalAccel[0] = -in.slideDeceleration;
  m.horizontalAccel[1] = 0.0f;
  if (m.horizontalSpeed > 0.0f) AddScaled(c.m_groundPosition, m.moveVelocity, m.horizontalSpeed * f);
  m.horizontalSpeed += f * m.horizontalAccel[0];
}

// Movement follows the stick rather than the facing, so a player can circle while turning toward
// the aim point. A run speed of 10 becomes 4 for players and the special kind, and 2 for others.
void MoveStrafe(CCharacter& c, f32 f) {
  SCharaLocomotion& m = c.m_locomotion;
  const bool player = (c.m_kindFlags & kCharaKindPlayer) != 0;
  if (c.m_input.stickActive) {
    const bool mount = (c.m_kindFlags & kCharaKindSpecial) != 0;
    const f32 v = RunSpeed(c) * (!player && !mount ? 0.2f : 0.4f);
    m.horizontalSpeed = v;
    AddScaled(c.m_groundPosition, c.m_input.stick, v * f);
  }
  const S_FLOAT_VECTOR4& a = m.aimPoint;
  const bool hasAim = std::fabs(a.x) >= kLocoEpsilon || std::fabs(a.y) >= kLocoEpsilon || std::fabs(a.z) >= kLocoEpsilon;
  if (!player || !hasAim) return;
  S_FLOAT_VECTOR4 d{a.x - c.m_position.x, 0.0f, a.z - c.m_position.z, 0.0f};
  Vec3NormalizeSafe(&d);
  if (std::fabs(d.x) < kLocoEpsilon && std::fabs(d.z) < kLocoEpsilon) return;
  TurnToward(c, 0.7853982f, d);  // a quarter of pi a step, whatever the step time
}

// Moves at stepSpeed along the facing rotated about the vertical axis. Facing (0, 0, 1) with an
// angle of half pi gives (1, 0, 0); an angle of pi goes straight back.
void MoveStep(CCharacter& c, f32 angle, f32 f) {
  SCharaLocomotion& m = c.m_locomotion;
  m.horizontalAccel[0] = m.horizontalAccel[1] = 0.0f;
  m.horizontalSpeed = m.stepSpeed;
  m.fallVelocity = 0.0f;
  f32 s = 0.0f, cs = 1.0f;
  SinCos(angle, &s, &cs);
  const S_FLOAT_VECTOR4& fa = c.m_facing;
  const S_FLOAT_VECTOR4 dir{fa.z * s + fa.x * cs, fa.y, fa.z * cs - fa.x * s, fa.w};
  AddScaled(c.m_groundPosition, dir, m.stepSpeed * f);
}

// Rodrigues' rotation about the axis perpendicular to both directions. The sine and cosine must
// belong to the same angle, as they are not derived from the directions here. The result is built
// in full before it is stored, so out may be the same object as point, which UpdateLocomotion
// relies on.
void RotatePointAboutAxis(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4& centre,
                          const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to, f32 sine, f32 cosine) {
  S_FLOAT_VECTOR4 axis;
  Vec3Cross(&axis, &from, &to);
  const f32 length = Vec3Length(&axis);
  // Parallel directions have no axis: the point stays.
  if (length < kLocoEpsilon) {
    *out = point;
    return;
  }
  Vec3Scale(&axis, &axis, 1.0f / length);
  const S_FLOAT_VECTOR4 p{point.x - centre.x, point.y - centre.y, point.z - centre.z, 0.0f};
  S_FLOAT_VECTOR4 ap;
  Vec3Cross(&ap, &axis, &p);
  const f32 k = Vec3Dot(&axis, &p) * (1.0f - cosine);
  *out = {centre.x + p.x * cosine + ap.x * sine + axis.x * k, centre.y + p.y * cosine + ap.y * sine + axis.y * k,
          centre.z + p.z * cosine + ap.z * sine + axis.z * k, point.w};
}

void RotatePointBetweenDirections(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4& centre,
                                  const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to) {
  S_FLOAT_VECTOR4 axis;
  Vec3Cross(&axis, &from, &to);
  const f32 lengths = Vec3Length(&from) * Vec3Length(&to);
  // Written as a negated comparison so that NaN lengths also leave the point unmoved, not just
  // zero ones.
  if (!(lengths > 0.0f)) {
    *out = point;
    return;
  }
  // Dividing by the product of the lengths turns the cross and dot products into sine and cosine,
  // so the inputs need not be unit length. Exactly opposite directions have no cross product and
  // leave the point in place.
  RotatePointAboutAxis(out, point, centre, from, to, Vec3Length(&axis) / lengths, Vec3Dot(&from, &to) / lengths);
}

// A point at the world origin, within the epsilon on all three axes, stands for having no aim
// point.
bool HasAimPoint(const CCharacter& c) {
  const S_FLOAT_VECTOR4& a = c.m_locomotion.aimPoint;
  return std::fabs(a.x) >= kLocoEpsilon || std::fabs(a.y) >= kLocoEpsilon || std::fabs(a.z) >= kLocoEpsilon;
}

void MoveMountRun(CCharacter& c, const LocomotionInputs& in, f32 f, bool* allowTurn) {
  SCharaLocomotion& m = c.m_locomotion;
  f32 v = m.moveSpeed;
  if (c.m_stats.flags & kCharaStatsLevelled) v += 3.0f;
  // The extra 1.5 applies before the life-loss penalty is taken off: a speed of 10 with scales of
  // 1 and a loss of 2 gives 13, not 12.
  v *= m.moveSpeedScale * m.moveSpeedScale2 * 1.5f;
  if (m.periodicFlags & kPeriodicLifeLoss) v -= static_cast<f32>(m.periodicLifeLoss);
  v *= m.statusSpeedFactor;
  const bool mountKind = (c.m_kindFlags & kCharaKindSpecial) != 0;
  const CCharaModelSet* set = c.GetModel();
  if (mountKind && c.m_hits.abilities.Has(45) && set && set->channels[0].completionCount > 3) v *= 1.1f;
  m.horizontalSpeed = v;
  m.moveDistance = v * f;
  // Speed and distance are set even with no stick input. Players and idle sticks leave allowTurn
  // set, so TurnForStep can still turn them; otherwise the turn is chosen below and must not be
  // replaced.
  if (!c.m_input.stickActive || (c.m_kindFlags & kCharaKindPlayer)) return;
  *allowTurn = false;
  const f32 r = in.turnRate * 3.0f;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  const CCharacter* partner =
      (!c.m_shot.rider && c.m_stats.aiCommand && targets) ? targets->LinkedCharacter(c.m_stats.aiCommand) : nullptr;
  const ActionRecord* action = partner ? partner->m_action.CurrentAction() : nullptr;
  if (partner && (!action || action->id == 0 || action->id >= 8)) {
    // With a linked partner that has no action, or one with id 0 or at least 8, the turn gains a
    // full revolution per second, about 6 degrees at a sixtieth of a second. Distance is cut to 70
    // percent while a turn is under way, which reads the sine TurnToward has just stored.
    TurnToward(c, (r + 6.2831855f) * in.dt, c.m_input.stick);
    if (std::fabs(m.turnSin) > kLocoEpsilon) m.moveDistance *= 0.7f;
  } else {
    TurnToward(c, r * in.dt, c.m_input.stick);
  }
}

// Stick input normally decides the turn. It yields to the target only when both the aim direction
// and the current facing lie within the aim cone around the stick; otherwise the function returns
// after turning to the stick.
void TurnForStep(CCharacter& c, const LocomotionInputs& in) {
  SCharaLocomotion& m = c.m_locomotion;
  constexpr u64 kFlagsNoTargetTurn = u64{1} << 2;
  constexpr u64 kFlagsNoTargetTurn51 = u64{1} << 51;
  constexpr u64 kFlags2AimCone = u64{1} << 33;
  const bool aim = HasAimPoint(c);
  if (c.m_input.stickActive) {
    bool toTarget = false;
    if (!(in.recordFlags & kFlagsNoTargetTurn) && aim && c.m_shot.aimTarget && (in.recordFlags2 & kFlags2AimCone)) {
      S_FLOAT_VECTOR4 a{m.aimPoint.x - c.m_position.x, 0.0f, m.aimPoint.z - c.m_position.z, 0.0f};
      Vec3NormalizeSafe(&a);
      S_FLOAT_VECTOR4 h{c.m_facing.x, 0.0f, c.m_facing.z, 0.0f};
      Vec3NormalizeSafe(&h);
      const f32 cone = FastCos(in.aimConeDegrees * 0.017453292f);
      const S_FLOAT_VECTOR4& s = c.m_input.stick;
      toTarget = a.x * s.x + a.z * s.z >= cone && h.x * s.x + h.z * s.z >= cone;
    }
    if (!toTarget) {
      TurnToward(c, in.turnRate * in.dt, c.m_input.stick);
      return;
    }
  }
  if (c.m_stats.rankClass > 2 || (c.m_kindFlags & kCharaKindSpecial) ||
      (in.recordFlags & (kFlagsNoTargetTurn | kFlagsNoTargetTurn51)))
    return;
  const CCharacter* target = nullptr;
  if (aim) {
    target = c.m_shot.aimTarget;
  } else if (in.recordFlags2 & kFlags2AimCone) {
    target = c.m_lockOnTarget;
  } else {
    // A recorded first hit takes priority over the aim target. It is dropped below once the chosen
    // target lies outside the front arc.
    target = c.m_firstEnemyHit ? c.m_firstEnemyHit : c.m_shot.aimTarget;
  }
  if (!target) return;
  const S_FLOAT_VECTOR4& p = target->m_movement.safePosition;
  S_FLOAT_VECTOR4 d{p.x - c.m_position.x, 0.0f, p.z - c.m_position.z, 0.0f};
  Vec3NormalizeSafe(&d);
  // 0.7071 is the cosine of 45 degrees, so targets within 45 degrees to either side of the facing
  // are followed.
  if (d.x * c.m_facing.x + d.z * c.m_facing.z >= 0.70710677f) {
    TurnToward(c, in.turnRate * in.dt, d);
  } else {
    c.m_firstEnemyHit = nullptr;
  }
}

void UpdateSway(CCharacter& c, u16 currentActionId, f32 dt) {
  SCharaLocomotion& m = c.m_locomotion;
  SCharaPoseAdjust& p = c.m_poseAdjust;
  const f32 s = c.m_swayAngle;
  // With no active sway, the overrides are cleared before the idle pose is written, because the
  // idle pose reuses bones 0 and 1 and would otherwise be wiped.
  if (std::fabs(s) < kLocoEpsilon) {
    for (u32 i : {0u, 1u, 2u, 3u, 5u}) {
      p.boneOverrides[i].angles = {0.0f, 0.0f, 0.0f, 0.0f};
      p.boneOverrideMask &= ~(1u << i);
    }
    if (std::fabs(m.shakeAmplitude) < kLocoEpsilon) return;
    const bool idle = currentActionId == 0 || (currentActionId >= 10 && currentActionId <= 14);
    // The idle weight fades in or out over one second instead of switching at once.
    m.idleSwayWeight = idle ? std::min(m.idleSwayWeight + dt, 1.0f) : std::max(m.idleSwayWeight - dt, 0.0f);
    if (m.idleSwayWeight <= 0.0f) return;
    const f32 w = m.idleSwayWeight * m.shakeAmplitude;
    // Puts the sine on the chosen axis and the cosine in w, the layout of a quaternion that
    // rotates by twice the angle passed in.
    auto half = [](f32 a, u32 axis) {
      f32 sn = 0.0f, cs = 1.0f;
      SinCos(a, &sn, &cs);
      S_FLOAT_VECTOR4 v{0.0f, 0.0f, 0.0f, cs};
      (&v.x)[axis] = sn;
      return v;
    };
    if (m.modelTypeId == 75) {
      p.boneOverrides[8].angles = half(0.25f * w, 0);
      p.boneOverrides[0].angles = half(0.0625f * w, 1);
      p.boneOverrides[1].angles = half(0.15f * w, 1);
      p.boneOverrideMask |= (1u << 8) | (1u << 0) | (1u << 1);
    } else if (m.modelTypeId == 79) {
      p.boneOverrides[8].angles = half(0.25f * w, 0);
      p.boneOverrideMask |= 1u << 8;
    }
    return;
  }
  p.boneOverrides[5].angles = {0.0f, 0.0f, s, 0.0f};
  p.boneOverrides[2].angles = {0.0f, 0.0f, s * c.m_sway[0], 0.0f};
  p.boneOverrides[3].angles = {0.0f, 0.0f, s * c.m_sway[1], 0.0f};
  p.boneOverrides[1].angles = {0.0f, 0.0f, s * c.m_sway[3], 0.0f};
  p.boneOverrideMask |= (1u << 5) | (1u << 2) | (1u << 3) | (1u << 1);
  // Active sway resets the idle weight, so the idle pose fades in from nothing afterwards.
  m.idleSwayWeight = 0.0f;
}

void UpdateLocomotion(CCharacter& c, const LocomotionInputs& in) {
  SCharaLocomotion& m = c.m_locomotion;
  // Copied before the early return, so the previous velocity stays current even for characters
  // that do not move here.
  m.prevMoveVelocity = m.moveVelocity;
  constexpr u64 kLive = kCharaStateAVisible | kCharaStateAActive;
  if ((c.m_kindFlags & kCharaKindRootMotionOnly) || (c.m_stateA & kLive) != kLive) return;
  // At a sixtieth of a second f is 1; at a thirtieth it is 2.
  const f32 f = in.dt * 60.0f;
  const S_FLOAT_VECTOR4 startFacing = c.m_facing;
  const S_FLOAT_VECTOR4 saved = c.m_groundPosition;
  bool allowTurn = true;
  if (in.hasNextAction) {
    // Contact data from the previous action would keep slowing or stopping the new one in
    // MoveAirborne.
    m.contactNormal = {0.0f, 0.0f, 0.0f, 0.0f};
    m.periodicFlags &= ~kPeriodicStopAir;
  }
  switch (in.motionMode) {
    case 0:
      m.horizontalSpeed = 0.0f;
      m.fallVelocity = 0.0f;
      break;
    case 1:
    case 2:
    case 36:
      RunWithStick(c, RunSpeed(c), f);
      break;
    case 3:
      MoveStrafe(c, f);
      break;
    case 5:
    case 26:
      MoveBallistic(c, f);
      break;
    case 6:
      MoveBallistic(c, f);
      FlattenFacing(c.m_facing);
      break;
    case 7:
    case 8:
      MoveAirborne(c, in, f);
      break;
    case 9:
      MoveSlide(c, in, f);
      break;
    case 11:
      MoveMountRun(c, in, f, &allowTurn);
      break;
    case 14:
      MoveStep(c, 0.0f, f);
      break;
    case 15:
      MoveStep(c, orgl::trig::kPi, f);
      break;
    case 16:
      MoveStep(c, orgl::trig::kPi * 0.5f, f);
      break;
    case 17:
      MoveStep(c, -orgl::trig::kPi * 0.5f, f);
      break;
    case 18:
      m.horizontalAccel[0] = m.horizontalAccel[1] = 0.0f;
      m.fallVelocity = 0.0f;
      m.horizontalSpeed = m.dashSpeed;
      AddScaled(c.m_groundPosition, c.m_facing, m.dashSpeed * f);
      break;
    case 22:
      if (c.m_input.stickActive) {
        // The 60 cancels out: speed times 60 times dt equals speed times f, and horizontalSpeed
        // keeps the per-sixtieth value.
        const f32 v = m.altMoveSpeed * m.moveSpeedScale * m.moveSpeedScale2 * m.statusSpeedFactor * 60.0f;
        m.horizontalSpeed = v / 60.0f;
        AddScaled(c.m_groundPosition, c.m_input.stick, v * in.dt);
      }
      break;
    case 23:
      RunWithStick(c, m.runSpeedB, f);
      break;
    case 25:
      RunWithStick(c, m.runSpeedC, f);
      break;
    case 24:
      // An upward launch on entry only. With a gravity scale of 1 and f = 1, the velocity goes 6,
      // 5.02, 4.04 and so on, while MoveSlide handles the horizontal part.
      if (in.hasNextAction) m.fallVelocity = 6.0f;
      MoveSlide(c, in, f);
      m.fallVelocity = std::max(m.fallVelocity, kMaxFall);
      c.m_groundPosition.y += m.fallVelocity * f;
      m.fallVelocity += m.gravityScale * -0.98f * f;
      c.m_swayAngle = m.shakeAmplitude;
      break;
    case 27:
      if (in.hasNextAction) {
        m.horizontalSpeed += 8.0f;
        Vec4RotateY(&m.moveVelocity, &c.m_facing, 2.3561945f);
      }
      MoveBallistic(c, f);
      break;
    case 28:
      // Entry halves any upward velocity and cancels a fall, so the drop starts afresh.
      if (in.hasNextAction) m.fallVelocity = m.fallVelocity > 0.0f ? m.fallVelocity * 0.5f : 0.0f;
      MoveBallistic(c, f);
      FlattenFacing(c.m_facing);
      break;
    case 30:
      RunWithStick(c, (m.modelFlag14 || m.modelVariant == 7 || m.modelVariant == 8) ? 1.5f : 3.2f, f);
      break;
    case 32:
      RunWithStick(c, m.modelFlag14 ? 3.3f : (m.modelVariant == 7 || m.modelVariant == 8) ? 10.0f : 11.0f, f);
      break;
    case 34:
      RunWithStick(c, m.modelFlag14 ? 12.0f : (m.modelVariant == 7 || m.modelVariant == 8) ? 13.0f : 14.5f, f);
      break;
    default:
      break;  // movement from root motion or other steps
  }

  if (allowTurn && in.canTurn) TurnForStep(c, in);

  const u16 id = in.currentActionId;
  const bool steerMode = in.motionMode == 3 || in.motionMode == 4 || in.motionMode == 10 || in.motionMode == 19 ||
                         in.motionMode == 21 || in.motionMode == 22 || in.motionMode == 29;
  const bool steerAction = (id >= 900 && id <= 999) || id == 1680;
  const bool steerBattle = (in.battleFlags & kFrameContextGameMode3) && (c.m_kindFlags & kCharaKindLarge);
  if (steerMode || steerAction || steerBattle) {
    const S_FLOAT_VECTOR4& d = m.steerDirection;
    if ((c.m_kindFlags & kCharaKindPlayer) == 0 && d.x * d.x + d.y * d.y + d.z * d.z > kLocoEpsilon) {
      // A turn rate of zero or less means the default of pi radians per second, which is also the
      // cap.
      const f32 r = in.turnRate > 0.0f ? std::min(in.turnRate, orgl::trig::kPi) : orgl::trig::kPi;
      TurnToward(c, r * in.dt, d);
    }
    // Skipped while action 920 is already current, so it does not request itself again.
    if ((c.m_stats.flags & kCharaStatsSteerRequest) && id != 920) {
      c.m_stateB |= kCharaStateBRequest;
      c.m_requestedActionId = 920;
    }
  }

  // Tilt left in the facing fades by a tenth per call, whatever the step time, then snaps to level
  // below 0.009. While it fades, the ground position swings about m_position by the same rotation
  // as the facing, so the two stay aligned.
  if (c.m_facing.y != 0.0f) {
    c.m_facing.y *= 0.9f;
    if (std::fabs(c.m_facing.y) < 0.009f) {
      c.m_facing.y = 0.0f;
      Vec3NormalizeSafe(&c.m_facing);
    } else {
      Vec3NormalizeSafe(&c.m_facing);
      RotatePointBetweenDirections(&c.m_groundPosition, c.m_groundPosition, c.m_position, startFacing, c.m_facing);
    }
  }

  if (std::fabs(c.m_swayAngle) < kLocoEpsilon) {
    if (m.modelTypeId == 75 || m.modelTypeId == 79) UpdateSway(c, id, in.dt);
  } else if (std::fabs(c.m_swayAngle) < 0.009f) {
    // The call after the snap to zero is what clears the bone overrides; later steps skip
    // UpdateSway for most model types.
    c.m_swayAngle = 0.0f;
    UpdateSway(c, id, in.dt);
  } else {
    // Decays by a fifth per call and is held within 45 degrees: 1.2 becomes 0.96, then clamps to
    // about 0.785. Modes that set the angle from shakeAmplitude do so earlier in the step, so the
    // sway settles only after they stop.
    c.m_swayAngle = std::clamp(c.m_swayAngle * 0.8f, -0.7853982f, 0.7853982f);
    UpdateSway(c, id, in.dt);
  }

  // Runs last so that it undoes the movement and the tilt swing together. Only the position is
  // restored; speeds and turn values changed during the step remain.
  if (m.actionFreezeTimer - kLocoTimeEpsilon > 0.0f) {
    c.m_groundPosition.x = saved.x;
    c.m_groundPosition.y = saved.y;
    c.m_groundPosition.z = saved.z;
  }
}
