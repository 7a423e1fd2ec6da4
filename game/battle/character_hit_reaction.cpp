// Direction of a received hit and the table parts of the reaction choice.
#include <cassert>
#include <cmath>
#include <numbers>

#include "game/battle/character.h"
#include "game/battle/character_hits.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kNearZero = 1.1920929e-5f;

// Vec2Angle of (x, z), 0 for a vector at the origin.
f32 PlanarAngle(f32 x, f32 z) {
  if (std::fabs(x) <= kNearZero && std::fabs(z) <= kNearZero) return 0.0f;
  return Vec2Angle(x, z);
}

f32 WrapPi(f32 a) {
  if (a > kPi) return a - 2.0f * kPi;
  if (a <= -kPi) return a + 2.0f * kPi;
  return a;
}

}  // namespace

f32 GetHitDirection(const CCharacter& c, const ReceivedHit& hit, orgl::S_FLOAT_VECTOR4* out) {
  f32 x, z;
  if (hit.hitFlags & (1u << 5)) {
    x = hit.pullPoint.x - c.m_position.x;
    z = hit.pullPoint.z - c.m_position.z;
  } else if (hit.hitFlags & 1u) {
    x = hit.direction.x;
    z = hit.direction.z;
  } else {
    x = c.m_position.x - hit.sourcePosition.x;
    z = c.m_position.z - hit.sourcePosition.z;
  }
  const f32 lengthSq = x * x + z * z;
  if (lengthSq < kNearZero) {
    // No horizontal distance: a direction of the character's own.
    const f32 a = std::fmod(static_cast<f32>(c.m_frameRandom & 0xFFFFFu), 2.0f * kPi);
    *out = {std::sin(a), 0.0f, std::cos(a), 0.0f};
  } else {
    const f32 inv = 1.0f / std::sqrt(lengthSq);
    *out = {x * inv, 0.0f, z * inv, 0.0f};
  }
  return out->x * c.m_facing.x + out->y * c.m_facing.y + out->z * c.m_facing.z;
}

u32 GetHitDirectionSector(const orgl::S_FLOAT_VECTOR4& hitDirection, const orgl::S_FLOAT_VECTOR4& facing,
                          u16 directionMode) {
  const f32 a = WrapPi(PlanarAngle(hitDirection.x, hitDirection.z) - PlanarAngle(facing.x, facing.z));
  u32 s;
  if (a >= -kPi / 4.0f && a < kPi / 4.0f) s = 0;
  else if (a >= kPi / 4.0f && a < 3.0f * kPi / 4.0f) s = 3;
  else if (a >= -3.0f * kPi / 4.0f && a < -kPi / 4.0f) s = 1;
  else s = 2;
  switch (directionMode >= 6 ? 0 : directionMode) {
    case 1: return (s + 3) & 3;
    case 2: return (s + 1) & 3;
    case 3: return s == 0 ? 4 : s;
    case 4: return s == 0 ? 5 : s;
    default: return s;
  }
}

u32 ChooseTableReaction(const CCharacter& c, u16 directionMode, u32 sector, f32 d, bool launched) {
  static constexpr u32 kFlinchFront[6] = {50, 54, 50, 56, 50, 52};
  static constexpr u32 kFlinchBehind[6] = {50, 56, 50, 54, 50, 52};
  static constexpr u32 kLaunch[6] = {1040, 1042, 1042, 1042, 1042, 1042};
  static constexpr u32 kFlinchBySerial[4] = {54, 56, 50, 52};
  static constexpr u32 kLaunchBySerial[3] = {1053, 1040, 1042};
  assert(sector < 6);
  if (c.m_stateA & kCharaStateALowReach) return (c.m_stats.flags & (u64{1} << 31)) ? 216 : 91;
  const bool bySerial = directionMode == 5;
  if (!launched) {
    if (bySerial) return kFlinchBySerial[c.m_frameRandom & 3];
    return d < 0.0f ? kFlinchFront[sector] : kFlinchBehind[sector];
  }
  return bySerial ? kLaunchBySerial[c.m_frameRandom % 3] : kLaunch[sector];
}

void RequestDefeatNotice(CCharacter* c, bool forced) {
  if ((c->m_kindFlags & kCharaKindPlayer) || (c->m_stateA & (u64{1} << 16)) || (c->m_stats.flags & kCharaStatsHeld))
    return;
  SCharaHits& h = c->m_hits;
  if (!forced && h.controlMode == 3) return;
  if (!(h.defeatFlags & (1u << 2)) && h.defeatNoticeBlock <= 0) h.defeatFlags |= 1u << 2;
}

f32 ScatterKnockback(CCharacter* c, const ReceivedHit& hit, const AttackData& attack) {
  const f32 vertical = static_cast<f32>(c->m_frameRandom % 40) * 0.01f + 0.8f;
  if (attack.Bit(18) || attack.Bit(19)) return vertical;
  f32 x = c->m_position.x - hit.sourcePosition.x;
  f32 z = c->m_position.z - hit.sourcePosition.z;
  if (x * x + z * z < kNearZero) {
    x = hit.effectAnchor.x;
    z = hit.effectAnchor.z;
  }
  // Only the angle of the away direction is used, so it needs no normalising.
  const f32 away = PlanarAngle(x, z);
  orgl::S_FLOAT_VECTOR4& v = c->m_hits.moveVelocity;
  const f32 e = WrapPi(away - PlanarAngle(v.x, v.z));
  const orgl::S_FLOAT_VECTOR4 before = v;
  Vec4RotateY(&v, &before, e * 0.25f);
  return vertical;
}

namespace {
bool HitBit(u64 word, u32 n) { return (word >> n) & 1u; }
constexpr u32 kStatusBlock = 23;
}  // namespace

bool TryParryHit(CCharacter* c, const AttackData& attack, const ReceivedHit& hit, f32 d, u8* report) {
  if (!HitBit(c->m_stateC, 37)) return false;
  if (!(d < 0.0f || HitBit(c->m_stateC, 50))) return false;
  if (HitBit(hit.sourceFlags, 6) || HitBit(hit.hitFlags, 7)) return false;
  if (attack.Bit(50) || attack.Bit(51)) return false;
  // The attacker is left open by a frontal parry under control mode 2.
  if (c->m_hits.controlMode == 2 && d < 0.0f && attack.Bit(3)) c->m_stateA |= u64{1} << 43;
  c->m_stateB |= u64{1} << 17;
  if (report) *report |= 1u << 1;
  return true;
}

bool TryParryProjectile(CCharacter* c, const AttackData& attack, const ReceivedHit& hit, f32 d, u8* report) {
  if (!HitBit(c->m_stateC, 37)) return false;
  if (!(d < 0.0f || HitBit(c->m_stateC, 50))) return false;
  if (!HitBit(c->m_kindFlags, 26) || !HitBit(hit.sourceFlags, 6) || attack.Bit(51)) return false;
  c->m_stateB |= u64{1} << 17;
  c->m_stateA |= u64{1} << 43;
  if (report) *report |= 1u << 1;
  return true;
}

bool TryGuardHit(const CCharacter& c, const AttackData& attack, const ReceivedHit& hit, f32 d, u8* report, i32 grade,
                 bool forceGuard) {
  const u64 stats = c.m_stats.flags;
  const bool ranged = HitBit(hit.hitFlags, 22);
  if (!HitBit(c.m_stateC, 16) && !(forceGuard && !HitBit(stats, 45) && ranged && !HitBit(hit.hitFlags, 20)))
    return false;
  if (HitBit(hit.sourceFlags, 6) || HitBit(hit.hitFlags, 7) || HitBit(hit.hitFlags, 14)) return false;
  const bool blockStatus = HitBit(c.m_status.statusFlags, kStatusBlock);
  if (attack.Bit(23) && grade != 3 && !blockStatus) return false;
  if (HitBit(stats, 46) || attack.Bit(51)) return false;
  const bool everySide = HitBit(c.m_stateC, 50);
  if (!everySide) {
    if (c.m_hits.armourPoints < 1) {
      // A ranged hit of a named attacker is guarded up to 45 degrees behind
      // the side.
      const bool wide = ranged && hit.attackerClass < 2 && c.m_stats.rankClass < 3;
      if (d > (wide ? 0.70710677f : 0.0f)) return false;
    } else if (HitBit(c.m_kindFlags, 26) && ranged && d > 0.0f) {
      return false;
    }
  }
  if (report) *report |= 1u << 2;
  return true;
}

bool CanAutoGuard(const CCharacter& c) {
  const u16 category = c.m_hits.runningActionCategory;
  return category == 0 || category == 4 || category == 11;
}
