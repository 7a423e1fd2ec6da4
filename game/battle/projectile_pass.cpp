// Aimed launches from a bone, and the character's per-frame passes over
// its projectile list.
#include <cassert>
#include <cmath>

#include "game/battle/attack_volume_pass.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// Normalise compares this with a squared length, so a vector shorter than about 0.00345 counts as
// having no direction.
constexpr f32 kZero = 1.1920929e-5f;
// Cosine of the angle in kTurn15. The two must change together: one decides whether the aim is
// limited, the other how far it then turns.
constexpr f32 kCos15 = 0.9659258f;
constexpr f32 kTurn15 = 0.2617994f;  // 15 degrees

S_FLOAT_VECTOR4 RowOf(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
void PutRow(S_FLOAT_MATRIX44* m, u32 r, const S_FLOAT_VECTOR4& v) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
  m->m[r][3] = v.w;
}
f32 Dot3(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
S_FLOAT_VECTOR4 Cross(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Normalised, or false when too short to have a direction.
bool Normalise(S_FLOAT_VECTOR4* v) {
  const f32 sq = Dot3(*v, *v);
  // On false the vector is left as it was, so callers put in their own fallback direction.
  if (sq < kZero) return false;
  const f32 inv = 1.0f / std::sqrt(sq);
  *v = {v->x * inv, v->y * inv, v->z * inv, 0.0f};
  return true;
}
S_FLOAT_VECTOR4 Level(const S_FLOAT_VECTOR4& v) { return {v.x, 0.0f, v.z, 0.0f}; }

// Rebuilds up and side around a new forward row.
void Reorthonormalise(S_FLOAT_MATRIX44* m, const S_FLOAT_VECTOR4& forward) {
  // The old side row carries the roll over to the new axes. Side is then computed again from
  // forward and up, because the old one need not be perpendicular to the new forward. Forward is
  // stored as given, so it must already have unit length. Row 3 is not touched.
  S_FLOAT_VECTOR4 up = Cross(RowOf(*m, 2), forward);
  Normalise(&up);
  const S_FLOAT_VECTOR4 side = Cross(forward, up);
  PutRow(m, 0, forward);
  PutRow(m, 1, up);
  PutRow(m, 2, side);
}

}  // namespace

// Builds a launch position and a launch frame separately, bends the frame toward an aim if one
// applies, and hands both to SpawnProjectiles. Frame rows are forward, up, side and origin.
CProjectile* SpawnAimedProjectiles(CCharacter* owner, const ShotParam* record, const S_FLOAT_MATRIX44* frame, u32 tag,
                                   f32 /*unused*/, i32 aimAtOwnPoint) {
  if (!frame || !owner || !record) return nullptr;
  const S_FLOAT_VECTOR4 f0 = RowOf(*frame, 0);
  const S_FLOAT_VECTOR4 u0 = RowOf(*frame, 1);
  const S_FLOAT_VECTOR4 s0 = RowOf(*frame, 2);
  const S_FLOAT_VECTOR4 p0 = RowOf(*frame, 3);
  const f32 o[3] = {record->offsetForward, record->offsetUp, record->offsetSide};
  // The offset runs along the frame's own axes, before any levelling. With a frame at x = 100
  // pitched up 45 degrees and offsets of 10 forward and 2 up, x is 100 + 7.07 - 1.41 = 105.66 and
  // y is 7.07 + 1.41 = 8.49.
  const S_FLOAT_VECTOR4 position{p0.x + o[0] * f0.x + o[1] * u0.x + o[2] * s0.x,
                                 p0.y + o[0] * f0.y + o[1] * u0.y + o[2] * s0.y,
                                 p0.z + o[0] * f0.z + o[1] * u0.z + o[2] * s0.z, 1.0f};
  S_FLOAT_MATRIX44 base = *frame;
  if (!record->Has(4)) {
    S_FLOAT_VECTOR4 f = Level(f0);
    // A bone pointing straight up or down has no level heading, so the owner's facing stands in,
    // and +z if that has none either.
    if (!Normalise(&f)) {
      f = Level(owner->m_facing);
      if (!Normalise(&f)) f = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    S_FLOAT_VECTOR4 side = Cross(f, {0.0f, 1.0f, 0.0f, 0.0f});
    Normalise(&side);
    const S_FLOAT_VECTOR4 up = Cross(side, f);
    PutRow(&base, 0, f);
    PutRow(&base, 1, up);
    PutRow(&base, 2, side);
  }
  // The turn of the record, applied in the launch frame.
  const f32 yaw = record->yaw;
  S_FLOAT_MATRIX44 turn = orgl::kIdentityMatrix;
  PutRow(&turn, 0, {std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f});
  PutRow(&turn, 2, {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f});
  if (record->pitch != 0.0f) Mat44RotateZ(&turn, &turn, record->pitch);
  if (record->roll != 0.0f) Mat44RotateX(&turn, &turn, record->roll);
  S_FLOAT_MATRIX44 m;
  Mat44Multiply(&m, &turn, &base);
  PutRow(&m, 3, RowOf(base, 3));

  // The owner's own aim point takes precedence over the target and has no 15 degree limit.
  if (aimAtOwnPoint) {
    const S_FLOAT_VECTOR4& aim = owner->m_shot.aimPoint;
    S_FLOAT_VECTOR4 d{aim.x - position.x, aim.y - position.y, aim.z - position.z, 0.0f};
    if (!Normalise(&d)) d = {owner->m_facing.x, owner->m_facing.y, owner->m_facing.z, 0.0f};
    Reorthonormalise(&m, d);
  } else if (record->Has(2) || record->Has(17)) {
    const CCharacter* target = owner->m_engagedTarget;
    if (target) {
      const S_FLOAT_VECTOR4 forward = RowOf(m, 0);
      S_FLOAT_VECTOR4 d{target->m_position.x - position.x, target->m_position.y - position.y,
                        target->m_position.z - position.z, 0.0f};
      // Bit 17 keeps the launch heading and takes only the elevation from the target. A target 100
      // away and 100 higher gives 45 degrees of elevation, which the limit below then cuts to a 15
      // degree turn.
      if (record->Has(17)) {
        const f32 h = Vec2Angle(forward.x, forward.z);
        const f32 e = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
        d = {std::sin(h) * std::cos(e), std::sin(e), std::cos(h) * std::cos(e), 0.0f};
      } else if (!Normalise(&d)) {
        d = forward;
      }
      S_FLOAT_VECTOR4 newForward = d;
      if (Dot3(forward, d) < kCos15) {
        // Turn by at most 15 degrees toward the target.
        S_FLOAT_VECTOR4 axis = Cross(forward, d);
        if (Normalise(&axis)) {
          Vec3RotateAxisAngle(&newForward, &forward, &axis, kTurn15);
          newForward.w = 0.0f;
        }
      }
      Reorthonormalise(&m, newForward);
    }
  }
  return SpawnProjectiles(owner, record, position, RowOf(m, 0), m, tag, -1.0f);
}

void CCharacter::UpdateProjectiles(f32 step) {
  for (CProjectile* p = m_projectiles.first; p;) {
    // Read before the body runs, because Expire can take p out of the list.
    CProjectile* const next = p->listNext;
    bool toEnd = false;
    if ((m_stateB & kCharaStateBForcedEnd) && p->shot && p->shot->Has(shot_bits::kEndsOnForcedEnd)) {
      // A projectile launched while the forced end was already set survives one pass.
      if (p->flags & kProjectileLaunchedInForcedEnd) {
        p->flags &= ~kProjectileLaunchedInForcedEnd;
      } else {
        toEnd = true;
      }
    }
    // A projectile that is already ending keeps the end position it has.
    if (toEnd && !(p->flags & kProjectileEnding)) {
      p->endPosition = p->GetPosition();
      p->flags |= kProjectileEnding;
      p->flags &= ~kProjectileHeld;
    }
    // An ending projectile registers no hits and starts no sound. It stays listed until CanEnd
    // agrees, which may take several passes.
    if (p->flags & kProjectileEnding) {
      if (p->CanEnd(step)) {
        p->Expire(this, toEnd ? 1u : 0u);
        if (m_projectiles.last) m_projectiles.last->listNext = nullptr;
      }
      p = next;
      continue;
    }
    if (p->flags & kProjectileHeld) {
      p->Rewind();
      p = next;
      continue;
    }
    // Runs after the ending and held checks, so a projectile that ends from here on is expired by
    // a later pass at the earliest.
    RegisterVolumeHits(this, p);
    if (p->flags & kProjectileGroundContact) {
      p->EndOnHit(1);
      p->flags &= ~kProjectileGroundContact;
    }
    if (p->flags & kProjectileLateEnd) {
      // The ending check keeps an end position set by the ground contact above. The late-end flag
      // is cleared whether or not the shot stops on it.
      if (p->shot && p->shot->Has(shot_bits::kLateEndStops) && !(p->flags & kProjectileEnding)) {
        p->endPosition = p->GetPosition();
        p->flags |= kProjectileEnding;
        p->flags &= ~kProjectileHeld;
      }
      p->flags &= ~kProjectileLateEnd;
    }
    StartProjectileSound(p);
    p = next;
  }
}

void CCharacter::PreStepProjectiles(f32 stepA, f32 stepB) {
  for (CProjectile* p = m_projectiles.first; p; p = p->listNext) {
    // Stored before Move, so the volume keeps the centre it had before this step.
    p->volumeShape[0] = p->GetPosition();
    if (!p->shot) continue;
    // Move counts in frames of 1/60 s: a step of 0.5 gives 30.
    p->Move((p->shot->Has(shot_bits::kPreStepA) ? stepA : stepB) * 60.0f);
  }
}
