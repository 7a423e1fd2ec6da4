// The attack volume step: every volume of an owner follows its joint or
// flies on, and each one in its active window collects the characters of
// the world's quadtree that its shape touches. The projectile pass of the
// owner registers them as hits on the main thread afterwards.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/attack_volume.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"

// Gives back a reference, so the empty fallback has to be static to outlive the call. With no
// table service, or a service that has no shapes yet, callers still get a table they can pass on.
const SHitShapeTable& GetBattleHitShapes() {
  static const SHitShapeTable kNone;
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  const SHitShapeTable* table = tables ? tables->HitShapes() : nullptr;
  return table ? *table : kNone;
}

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// Mostly compared with squared lengths, so as a length the limit is about 0.00345; anything
// shorter counts as no movement or as a point.
constexpr f32 kVolumeNearZero = 1.1920929e-5f;
constexpr f32 kVolumeTurnPerStep = 0.016643826f;
// At or above this, the horizontal part of a unit direction is under about 0.005, too little to
// build a steady sideways axis from the world's up vector.
constexpr f32 kVolumeSteepY = 0.9999881f;

// Projectile flag bits this step reads and writes.
constexpr u32 kVolumeGroundHit = 1u << 5;
// These are masks for the projectile's flag word, whereas the shot flags further down are bit
// numbers handed to Has().
constexpr u32 kVolumeNoLifetime = 1u << 8;
constexpr u32 kVolumeHit = 1u << 10;
constexpr u32 kVolumeSwept = 1u << 11;
constexpr u32 kVolumeLingering = 1u << 20;
constexpr u32 kVolumeHeld = 1u << 21;

// Shot flag bits.
constexpr u32 kVolumeShotHoming = 3;
constexpr u32 kVolumeShotAttached = 5;
constexpr u32 kVolumeShotLingerUnhit = 8;
constexpr u32 kVolumeShotFlat = 9;
constexpr u32 kVolumeShotMayLinger = 10;
constexpr u32 kVolumeShotHitsOwnSide = 12;
constexpr u32 kVolumeShotStepA = 34;

// Window flag bits.
constexpr u64 kWindowHitsOwnGroup = u64{1} << 10;
// Read from the owner's attack window for fired volumes too, not from the window a shot carries
// itself.
constexpr u64 kWindowNoIdleSweep = u64{1} << 31;

f32 VolumeDot3(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
S_FLOAT_VECTOR4 VolumeRow(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
S_FLOAT_VECTOR4 VolumeTransformPoint(const S_FLOAT_VECTOR4& p, const S_FLOAT_MATRIX44& m) {
  S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &m, &p);
  return out;
}

// Only marks the volume: it stays in the owner's list, and StepVolume returns at once for it from
// the next step on. The position is saved here as the place where it ended.
void EndVolume(CProjectile* v) {
  v->endPosition = v->GetPosition();
  v->flags &= ~(kVolumeGroundHit | kVolumeHeld);
  v->flags |= kProjectileEnding;
}

// The position is copied out first because the look-at call writes the whole transform.
void RebuildVolumeTransform(CProjectile* v) {
  const S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  const S_FLOAT_VECTOR4 position = v->GetPosition();
  MatrixLookAt(&v->transform, &v->direction, &up, &position);
}

// Joint of a fired volume: 0-63 in array 0, the rest in array 1.
const S_FLOAT_MATRIX44* ResolveShotJoint(u32 id, const SCharaAttackVolumes& joints) {
  const u32 array = id < 64 ? 0 : 1;
  // Ids above 127 wrap round within array 1: id 70 gives index 6, and so does id 134.
  const u32 index = id < 64 ? id : (id - 64) % 64;
  if (!joints.jointArrays[array] || index >= joints.jointCounts[array]) return nullptr;
  return &joints.jointArrays[array][index];
}

// Places a volume on its owner's joint, sets it up anew when an attack starts, and leaves the
// search rectangle in the record. The result is 1 only inside the active window, so an idle volume
// still follows its joint.
u32 StepOwnVolume(CProjectile* v, SAttackVolumeSearch* search) {
  const CCharacter* owner = search->owner;
  const SAttackWindowHeader* window = search->attackWindow;
  assert(window);
  const u32 kind = v->volumeKind & 3u;
  const SCharaAttackVolumes& volumes = owner->m_attackVolumes;
  const S_FLOAT_MATRIX44* joint = ResolveAttackJoint(volumes.joints[kind], volumes.jointArrays, volumes.jointCounts);
  if (!joint) {
    // Clearing the window makes the next step that finds a joint fail the continues test below, so
    // the volume is set up afresh and does not carry on from a stale place.
    v->hitListLink = 0;
    v->hitWindow = nullptr;
    return 0;
  }
  SHitShapeRecord shape;
  if (!GetHitShape(search->shapes, volumes.shapeIndex[kind], &shape)) return 0;

  const f32 scale = v->powerScale;
  const bool box = shape.type == 0 || shape.type == 3;
  // An attack is recognised by the address of its window record, so two attacks in a row on the
  // same record count as one unless the restart flag is set.
  const bool continues = v->hitWindow == window && !(owner->m_shot.attackFlags & kShotRestartVolumes);
  S_FLOAT_VECTOR4 last = v->GetPosition();
  f32 bound = 0.0f;
  if (continues) {
    if (v->volumeShapeType == kVolumeShapeBox) {
      // Gives the same bound as the set-up branch: maxCorner.x is the full length and maxCorner.z
      // half the width, so sizes 300, 20, 20 give 310 both times.
      bound = v->volumeBox.maxCorner.x + v->volumeBox.maxCorner.z;
    } else {
      bound = v->volumeRadius;
      if (v->volumeShapeType == kVolumeShapeSphere) last = v->volumeShape[0];
    }
  } else {
    v->hitListLink = 0;
    // Replaces the whole flag word, which also drops the hit and swept marks left from the
    // previous attack.
    v->flags = (owner->m_shot.attackFlags & kShotRanged) ? 0x41u : 0x1u;
    v->hitWindow = window;
    v->volumeShapeType = box ? kVolumeShapeBox : shape.type;
    v->volumeShapeId = shape.shapeId;
    // VisitVolumeTarget compares this serial with the one in each character's entry, so it is
    // stamped once per attack and kept while the attack continues.
    v->attackSerial = search->frameSerial;
    v->counterPrompt = CounterPromptWord(*owner);
    v->volumeShapeFlags = shape.flags;
    f32 size[3];
    for (u32 i = 0; i < 3; ++i) {
      // Bit i of the shape's flags lets size i grow by the owner's value before scaling: size 20
      // with a bonus of 5 and a scale of 2 becomes 50.
      const f32 bonus = (shape.flags & (1u << i)) ? v->ownerValue : 0.0f;
      size[i] = (static_cast<f32>(shape.size[i]) + bonus) * scale;
    }
    if (v->volumeShapeType == kVolumeShapeBox) {
      const f32 a = std::fabs(size[0]), b = std::fabs(size[1]), c = std::fabs(size[2]);
      // The box starts at the joint and runs along local +x, centred on the other two axes: sizes
      // 300, 20, 20 give corners (0, -10, -10) and (300, 10, 10).
      v->volumeBox.minCorner = {0.0f, -b * 0.5f, -c * 0.5f, 1.0f};
      v->volumeBox.maxCorner = {a, b * 0.5f, c * 0.5f, 1.0f};
      bound = a + c * 0.5f;
    } else {
      v->volumeRadius = size[0];
      if (v->volumeShapeType == kVolumeShapeCapsule) v->volumeLength = size[1];
      bound = v->volumeRadius;
    }
  }

  const S_FLOAT_VECTOR4 offset{static_cast<f32>(shape.offset[0]), static_cast<f32>(shape.offset[1]),
                               static_cast<f32>(shape.offset[2]), 1.0f};
  const S_FLOAT_VECTOR4 point = VolumeTransformPoint(offset, *joint);
  S_FLOAT_VECTOR4 d{point.x - last.x, point.y - last.y, point.z - last.z, point.w - last.w};
  const f32 sq = d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
  // A volume that has hardly moved, as on its first step at an unchanged place, gets a fixed +z
  // direction; dividing by its length could divide by zero.
  if (sq < kVolumeNearZero) {
    v->direction = {0.0f, 0.0f, 1.0f, 0.0f};
  } else {
    const f32 inv = 1.0f / std::sqrt(sq);
    v->direction = {d.x * inv, d.y * inv, d.z * inv, d.w * inv};
  }

  // Must come before the transform is overwritten below, or last frame's pose is lost. A new box
  // has no earlier pose and takes its current one once it is placed.
  if (continues && v->volumeShapeType == kVolumeShapeBox) v->volumeBox.previousTransform = v->transform;
  assert(scale != 0.0f);
  Mat44ScaleColumns(&v->transform, *joint, 1.0f / scale, 1.0f / scale, 1.0f / scale);
  // Box corners use absolute sizes, so a negative length is expressed here. Negating rows 0 and 1
  // together is a half turn about row 2: size -300 keeps local corners 0 to 300 but reaches the
  // other way, and the matrix is not mirrored.
  if (shape.size[0] < 0) {
    for (u32 r = 0; r < 2; ++r)
      for (u32 c = 0; c < 4; ++c) v->transform.m[r][c] = -v->transform.m[r][c];
  }
  // Set after the matrix work, so the position is the joint-transformed offset whatever the
  // scaling did to the translation.
  v->SetPosition(point);
  if (!continues) {
    if (v->volumeShapeType == kVolumeShapeBox) v->volumeBox.previousTransform = v->transform;
    if (v->volumeShapeType == kVolumeShapeSphere) v->volumeShape[0] = point;
  }

  f32 cx = point.x, cz = point.z;
  // A swept sphere is bounded round the middle of its path. From x 0 to x 100 with radius 10 the
  // centre is 50 and the bound 60, so the rectangle spans -10 to 110. Height counts in the travel,
  // which can only enlarge it.
  if (v->volumeShapeType == kVolumeShapeSphere && (v->flags & kVolumeSwept)) {
    const S_FLOAT_VECTOR4& from = v->volumeShape[0];
    cx = (from.x + point.x) * 0.5f;
    cz = (from.z + point.z) * 0.5f;
    const f32 tx = point.x - from.x, ty = point.y - from.y, tz = point.z - from.z;
    bound += std::sqrt(tx * tx + ty * ty + tz * tz) * 0.5f;
  }
  search->rect[0] = cx - bound;
  search->rect[1] = cz - bound;
  search->rect[2] = cx + bound;
  search->rect[3] = cz + bound;
  search->window = window;
  // Judged by the owner's attack time; a fired volume uses its own age instead.
  return IsAttackWindowActive(*window, owner->m_shot.attackTime) ? 1u : 0u;
}

// Ages a shot, ends it or lets it linger, then refreshes its window, size, heading and velocity. A
// free-flying shot is not moved here: only the velocity changes, and only an attached shot gets a
// new position.
u32 StepFiredVolume(CProjectile* v, SAttackVolumeSearch* search, f32 stepA, f32 stepB) {
  const ShotParam& d = *v->shot;
  const f32 step = d.Has(kVolumeShotStepA) ? stepA : stepB;
  v->volumeAge += step;
  if (v->flags & kVolumeLingering) {
    if (v->volumeAge <= v->lifetime) return 0;
    EndVolume(v);
    return 0;
  }
  if (!(v->flags & kVolumeNoLifetime) && v->volumeAge > v->lifetime) {
    // A shot whose followUpShotId is not 65535 lingers only if it has the unhit flag and has hit
    // nothing; without the may-linger flag it ends in either case.
    const bool linger = d.Has(kVolumeShotMayLinger) &&
                        (d.followUpShotId == 65535 || (d.Has(kVolumeShotLingerUnhit) && !(v->flags & kVolumeHit)));
    if (linger) {
      v->flags |= kVolumeLingering | kVolumeHeld;
      v->flags &= ~kVolumeGroundHit;
    } else {
      EndVolume(v);
    }
    return 0;
  }

  v->shotWindow = SAttackWindowHeader{};
  v->shotWindow.flags = d.WindowFlags();
  v->shotWindow.activeFrom = d.activeFrom;
  v->shotWindow.activeUntil = d.activeUntil;
  // Points into the volume itself, so a copied CProjectile would still refer to the window of the
  // one it was copied from.
  v->hitWindow = &v->shotWindow;
  // Converts seconds to sixtieths: a step of 1/60 gives 1 and 1/30 gives 2, so growth and
  // acceleration are amounts per 1/60 s.
  const f32 f = step * 60.0f;
  v->volumeRadius += f * d.radiusGrowth;
  v->volumeLength += f * d.lengthGrowth;
  const bool flat = d.Has(kVolumeShotFlat);
  const CCharacter* owner = search->owner;

  if (d.Has(kVolumeShotAttached)) {
    if (const S_FLOAT_MATRIX44* joint = ResolveShotJoint(v->volumeJoint, owner->m_attackVolumes)) {
      S_FLOAT_VECTOR4 point = VolumeTransformPoint({d.offsetForward, d.offsetUp, d.offsetSide, 1.0f}, *joint);
      // A flat shot keeps its own height. This has to be read before the transform and position
      // are written below.
      if (flat) point.y = v->GetPosition().y;
      S_FLOAT_MATRIX44 turn;
      Mat44RotateY(&turn, &orgl::kIdentityMatrix, d.yaw + orgl::trig::kHalfPi);
      Mat44Multiply(&v->transform, &turn, joint);
      v->SetPosition(point);
    }
  }
  // Homing sets the velocity outright from heading and speed, so lateral acceleration and gravity
  // act only in the other branch. Without a target the old velocity and direction stay.
  if (d.Has(kVolumeShotHoming)) {
    if (const S_FLOAT_VECTOR4* target = owner->m_attackVolumes.homingTarget) {
      const S_FLOAT_VECTOR4 p = v->GetPosition();
      S_FLOAT_VECTOR4 t{target->x - p.x, flat ? 0.0f : target->y - p.y, target->z - p.z, 0.0f};
      const f32 sq = VolumeDot3(t, t);
      if (sq < kVolumeNearZero) {
        t = {0.0f, 0.0f, 1.0f, 0.0f};
      } else {
        const f32 inv = 1.0f / std::sqrt(sq);
        t = {t.x * inv, t.y * inv, t.z * inv, 0.0f};
      }
      // A zero step, as when time stands still, keeps the heading and avoids the division by step.
      if (step > 0.0f) {
        S_FLOAT_VECTOR4 turned;
        TurnDirectionToward(&turned, v->direction, t, kVolumeTurnPerStep / step);
        v->direction = turned;
      }
      // Speed follows from age and is not accumulated: speed 40 and acceleration 2 at age 0.5 s
      // give 2 * 0.5 * 60 + 40 = 100.
      const f32 speed = d.forwardAcceleration * v->volumeAge * 60.0f + d.speed;
      v->velocity = {v->direction.x * speed, v->direction.y * speed, v->direction.z * speed, 0.0f};
    }
    RebuildVolumeTransform(v);
  } else {
    if (VolumeDot3(v->velocity, v->velocity) > kVolumeNearZero) {
      const f32 inv = 1.0f / std::sqrt(VolumeDot3(v->velocity, v->velocity));
      v->direction = {v->velocity.x * inv, v->velocity.y * inv, v->velocity.z * inv, 0.0f};
      // Done before the side and forward rows are read, so the accelerations act along the current
      // heading. A nearly vertical shot keeps its last transform, since up and direction would be
      // parallel.
      if (!flat && std::fabs(v->direction.y) < kVolumeSteepY) RebuildVolumeTransform(v);
    }
    const S_FLOAT_VECTOR4 side = VolumeRow(v->transform, 0);
    const S_FLOAT_VECTOR4 forward = VolumeRow(v->transform, 2);
    const f32 lat = f * d.lateralAcceleration;
    const f32 fwd = f * d.forwardAcceleration;
    v->velocity.x += lat * side.x + fwd * forward.x;
    // Gravity is added to y, which points up, so a downward pull needs a negative value.
    v->velocity.y += lat * side.y + fwd * forward.y + f * d.gravity;
    v->velocity.z += lat * side.z + fwd * forward.z;
  }
  v->velocity.w = 0.0f;

  const S_FLOAT_VECTOR4 p = v->GetPosition();
  const f32 r = v->volumeRadius;
  search->rect[0] = p.x - r;
  search->rect[1] = p.z - r;
  search->rect[2] = p.x + r;
  search->rect[3] = p.z + r;
  if (d.startPositionMode == 0) {
    v->volumeShapeType = kVolumeShapeSphere;
    // Covers the whole way from the launch: launched at x 700, now at 740 with radius 30, the
    // rectangle runs from 670 to 770.
    if (v->flags & kVolumeSwept) {
      const S_FLOAT_VECTOR4& a = v->launchPosition;
      search->rect[0] = std::min(a.x, p.x) - r;
      search->rect[1] = std::min(a.z, p.z) - r;
      search->rect[2] = std::max(a.x, p.x) + r;
      search->rect[3] = std::max(a.z, p.z) + r;
    }
  } else {
    v->volumeShapeType = kVolumeShapeCapsule;
  }
  search->window = &v->shotWindow;
  return IsAttackWindowActive(v->shotWindow, v->volumeAge) ? 1u : 0u;
}

// ---- overlap

// Squared distance between segments p0-p1 and q0-q1.
f32 VolumeSegmentDistanceSq(const S_FLOAT_VECTOR4& p0, const S_FLOAT_VECTOR4& p1, const S_FLOAT_VECTOR4& q0,
                             const S_FLOAT_VECTOR4& q1) {
  // The nearest points are p0 + d1 * s and q0 + d2 * t with s and t held to 0..1. A segment of
  // almost no length is treated as a point, which keeps a and e out of the divisions.
  const S_FLOAT_VECTOR4 d1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 0.0f};
  const S_FLOAT_VECTOR4 d2{q1.x - q0.x, q1.y - q0.y, q1.z - q0.z, 0.0f};
  const S_FLOAT_VECTOR4 r{p0.x - q0.x, p0.y - q0.y, p0.z - q0.z, 0.0f};
  const f32 a = VolumeDot3(d1, d1), e = VolumeDot3(d2, d2), f = VolumeDot3(d2, r);
  f32 s = 0.0f, t = 0.0f;
  if (a <= kVolumeNearZero && e <= kVolumeNearZero) {
    // Both points.
  } else if (a <= kVolumeNearZero) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const f32 c = VolumeDot3(d1, r);
    if (e <= kVolumeNearZero) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const f32 b = VolumeDot3(d1, d2);
      const f32 denom = a * e - b * b;
      // For nearly parallel segments the denominator vanishes, so s starts at 0 and t is solved
      // from it. The limit is scaled by a * e so that it does not depend on the segments' lengths.
      s = denom > kVolumeNearZero * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // When t leaves its range it is pinned and s solved again for that end. For p (0,0)-(10,0)
      // and q (4,3)-(4,8), t comes out as -0.6 and becomes 0, s is 0.4, and the squared distance
      // is 9.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  const S_FLOAT_VECTOR4 c1{p0.x + d1.x * s, p0.y + d1.y * s, p0.z + d1.z * s, 0.0f};
  const S_FLOAT_VECTOR4 c2{q0.x + d2.x * t, q0.y + d2.y * t, q0.z + d2.z * t, 0.0f};
  const S_FLOAT_VECTOR4 diff{c1.x - c2.x, c1.y - c2.y, c1.z - c2.z, 0.0f};
  return VolumeDot3(diff, diff);
}

// Each axis adds only what lies outside the box: x 310 against 0..300 adds 10, and a point inside
// gives 0. Needs lo no greater than hi on every axis.
f32 VolumePointBoxDistanceSq(const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& lo, const S_FLOAT_VECTOR4& hi) {
  const f32 dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
  const f32 dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
  const f32 dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// The table keeps a pointer into the given bytes and copies nothing, so they must outlive it. On
// failure the table is left empty.
bool ReadHitShapeTable(std::span<const u8> bytes, SHitShapeTable* out) {
  assert(out);
  *out = SHitShapeTable{};
  if (bytes.size() < 16) return false;
  u32 count = 0;
  std::memcpy(&count, bytes.data(), sizeof(count));
  // Summed in 64 bits, so a huge count cannot wrap round and pass the size check.
  if (u64{16} + u64{count} * sizeof(SHitShapeRecord) > bytes.size()) return false;
  out->records = bytes.data() + 16;
  out->count = count;
  return true;
}

bool GetHitShape(const SHitShapeTable& table, u32 index, SHitShapeRecord* out) {
  if (!table.records || index >= table.count) return false;
  // Copied out because the records sit at arbitrary byte addresses and may not be aligned for the
  // struct. The output is untouched when the index is out of range.
  std::memcpy(out, table.records + u64{index} * sizeof(SHitShapeRecord), sizeof(SHitShapeRecord));
  return true;
}

// Treats the body as an upright capsule round its centre with 0.8 of its radius: radius 50 counts
// as 40, so a sphere of radius 30 touches within 70 of the body's axis. Just touching counts as a
// hit.
bool TestAttackVolumeOverlap(const S_FLOAT_VECTOR4& point, f32 radius, f32 height, const CProjectile& volume) {
  const f32 r = radius * 0.8f;
  const S_FLOAT_VECTOR4 bottom{point.x, point.y - height * 0.5f, point.z, 1.0f};
  const S_FLOAT_VECTOR4 top{point.x, point.y + height * 0.5f, point.z, 1.0f};
  const S_FLOAT_VECTOR4 p = volume.GetPosition();
  switch (volume.volumeShapeType) {
    case kVolumeShapeSphere: {
      const f32 reach = volume.volumeRadius + r;
      return VolumeSegmentDistanceSq(p, p, bottom, top) <= reach * reach;
    }
    case kVolumeShapeCapsule: {
      const S_FLOAT_VECTOR4 forward = VolumeRow(volume.transform, 2);
      const f32 l = volume.volumeLength;
      const S_FLOAT_VECTOR4 tail{p.x - forward.x * l, p.y - forward.y * l, p.z - forward.z * l, 1.0f};
      const f32 reach = volume.volumeRadius + r;
      return VolumeSegmentDistanceSq(p, tail, bottom, top) <= reach * reach;
    }
    case kVolumeShapeBox: {
      S_FLOAT_MATRIX44 inverse;
      // Moving the body into the box's space makes the box axis-aligned, so the simple
      // point-to-box distance can be used.
      MatrixInverse(&inverse, nullptr, &volume.transform);
      const S_FLOAT_VECTOR4 a = VolumeTransformPoint(bottom, inverse);
      const S_FLOAT_VECTOR4 b = VolumeTransformPoint(top, inverse);
      const S_FLOAT_VECTOR4& lo = volume.volumeBox.minCorner;
      const S_FLOAT_VECTOR4& hi = volume.volumeBox.maxCorner;
      // The distance along the body is convex: narrow it down by thirds.
      auto at = [&](f32 t) {
        const S_FLOAT_VECTOR4 q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f};
        return VolumePointBoxDistanceSq(q, lo, hi);
      };
      f32 t0 = 0.0f, t1 = 1.0f;
      // Each round keeps two thirds of the range, so 40 rounds leave about a ten-millionth of it.
      for (u32 i = 0; i < 40; ++i) {
        const f32 m0 = t0 + (t1 - t0) / 3.0f, m1 = t1 - (t1 - t0) / 3.0f;
        if (at(m0) <= at(m1)) {
          t1 = m1;
        } else {
          t0 = m0;
        }
      }
      // The ends are measured directly because the narrowing only approaches them.
      const f32 best = std::min({at(0.0f), at(1.0f), at((t0 + t1) * 0.5f)});
      return best <= r * r;
    }
    default:
      return false;
  }
}

// Clears last frame's contact before the sweep can mark a new one, so the bit tells of this frame
// alone. An ending volume returns first and keeps its state.
u32 CProjectile::StepVolume(SAttackVolumeSearch* search, f32 stepA, f32 stepB) {
  assert(search && search->owner);
  if (flags & kProjectileEnding) return 0;
  std::memset(frameBlock, 0, sizeof(frameBlock));
  flags &= ~kVolumeGroundHit;
  return shot ? StepFiredVolume(this, search, stepA, stepB) : StepOwnVolume(this, search);
}

namespace {

struct SVolumeVisit {
  CProjectile* volume;
  const SAttackWindowHeader* window;
};

// Runs for each entry the quadtree offers, with the cheap tests ahead of the shape test.
void VisitVolumeTarget(SpatialEntry* entry, void* context, SpatialEntry** /*listSlot*/) {
  const SVolumeVisit& visit = *static_cast<const SVolumeVisit*>(context);
  CProjectile* v = visit.volume;
  const bool ownSide = v->shot && v->shot->Has(kVolumeShotHitsOwnSide);
  if (entry->forceIndex == v->volumeGroup && !ownSide && !(visit.window && (visit.window->flags & kWindowHitsOwnGroup)))
    return;
  // Skips a character whose own attack carries the same serial and is already under way.
  if (entry->attackSerial == v->attackSerial && entry->attackTime > 0.0f) return;
  auto* character = static_cast<CCharacter*>(const_cast<void*>(entry->character));
  // The window's own-group flag does not let a volume hit its owner; only the shot's own-side flag
  // does.
  if (character == v->volumeOwner && !ownSide) return;
  const S_FLOAT_VECTOR4& point = entry->bodyCentre ? *entry->bodyCentre : entry->bodyPosition;
  if (!TestAttackVolumeOverlap(point, entry->bodyRadius, entry->bodyHeight, *v)) return;
  if (v->externalHitList) {
    // hitCount indexes whichever list is in use; once that is full, further characters are
    // dropped.
    if (v->hitCount >= kExternalHitListSize) return;
    v->externalHitList[v->hitCount++] = character;
  } else {
    if (v->hitCount >= CProjectile::kHitListSize) return;
    v->hitList[v->hitCount++] = character;
  }
}

void SweepVolume(CProjectile* v, bool active) {
  if (IBattleWorldStage* stage = g_BattleWorldServices.stage) stage->SweepAttackVolume(v, active);
}

}  // namespace

// Steps each volume, collects characters if it is active, then sweeps it against the stage. The
// list link is read after the step and the sweep, so neither may unlink the volume.
void UpdateAttackVolumes(const SAttackVolumeJob& job, CCharacter* owner, const SHitShapeTable& shapes) {
  assert(owner);
  SAttackVolumeSearch search;
  search.owner = owner;
  search.attackWindow = owner->m_shot.attackWindow;
  search.shapes = shapes;
  search.frameSerial = job.frameSerial;
  // Without an attack window nothing is stepped: every set-up character
  // holds a current record, the world character its zeroed one.
  if (!search.attackWindow) return;
  CCharacterQuadTree* grid = job.grid;
  for (CProjectile* v = owner->m_projectiles.first; v; v = v->listNext) {
    search.window = nullptr;
    if (v->StepVolume(&search, job.stepA, job.stepB)) {
      const u32 cell = grid ? grid->GetCellIndex(search.rect[0], search.rect[1], search.rect[2], search.rect[3]) : 0;
      // A cell outside the grid skips only the character search; the stage sweep below still runs.
      if (grid && cell < grid->GetNodeCount()) {
        SVolumeVisit visit{v, search.window};
        grid->VisitCell(cell, true, &VisitVolumeTarget, &visit);
      }
      SweepVolume(v, true);
    } else if (!(v->flags & (kVolumeLingering | kProjectileEnding)) &&
               !(search.attackWindow->flags & kWindowNoIdleSweep)) {
      SweepVolume(v, false);
    }
  }
}
