/*
 * Holds the calculations behind a step of an attack volume: when its window is open, which joint
 * matrix it follows and how a direction is turned. The functions share no state and work on their
 * arguments alone. TurnDirectionToward builds a unit axis perpendicular to its start direction and
 * leaves the rotation to RotateVectorAboutAxis.
 */
#include "game/battle/attack_volume.h"

#include <algorithm>
#include <cmath>

bool IsAttackWindowActive(const SAttackWindowHeader& window, f32 time) {
  // Without this check an infinite activeUntil would keep the window open for ever.
  if (!std::isfinite(window.activeFrom) || !std::isfinite(window.activeUntil)) return false;
  const f32 t = time + 0.0011920929f;
  // A window from 0.1 to 0.2 takes times from about 0.0988 to 0.2155.
  return window.activeFrom <= t && t <= window.activeUntil + 0.016666668f;
}

const orgl::S_FLOAT_MATRIX44* ResolveAttackJoint(u32 id, const orgl::S_FLOAT_MATRIX44* const arrays[3],
                                                const u16 counts[3]) {
  const u32 array = id < 64 ? 0 : 1 + (id - 64) / 64;
  const u32 index = id < 64 ? id : (id - 64) % 64;
  if (array >= 3 || !arrays[array] || index >= counts[array]) return nullptr;
  return &arrays[array][index];
}

void RotateVectorAboutAxis(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& v,
                           const orgl::S_FLOAT_VECTOR4& k, f32 sine, f32 cosine) {
  const f32 cx = k.y * v.z - k.z * v.y;
  const f32 cy = k.z * v.x - k.x * v.z;
  const f32 cz = k.x * v.y - k.y * v.x;
  const f32 kv = (k.x * v.x + k.y * v.y + k.z * v.z) * (1.0f - cosine);
  *out = {v.x * cosine + cx * sine + k.x * kv, v.y * cosine + cy * sine + k.y * kv,
          v.z * cosine + cz * sine + k.z * kv, v.w};
}

void TurnDirectionToward(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& from,
                         const orgl::S_FLOAT_VECTOR4& to, f32 cosineLimit) {
  // A limit of 1 would otherwise mean no turn at all; capped, the step is about 2.8 degrees.
  const f32 c = std::min(cosineLimit, 0.9988079f);
  if (from.x * to.x + from.y * to.y + from.z * to.z > c) {
    *out = to;
    return;
  }
  orgl::S_FLOAT_VECTOR4 axis{from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z,
                             from.x * to.y - from.y * to.x, 0.0f};
  f32 length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  if (length < 1.1920929e-5f) {
    // Opposite directions: any perpendicular axis turns the same way; take
    // the vertical one unless the direction is vertical itself.
    axis = std::fabs(from.y) < 0.9f ? orgl::S_FLOAT_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f}
                                     : orgl::S_FLOAT_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f};
    const f32 along = axis.x * from.x + axis.y * from.y + axis.z * from.z;
    // Removing the part along from leaves a perpendicular axis: for (0.6, 0.8, 0) the vertical
    // becomes (-0.48, 0.36, 0), of length 0.6.
    axis = {axis.x - along * from.x, axis.y - along * from.y, axis.z - along * from.z, 0.0f};
    length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (length < 1.1920929e-5f) {
      *out = from;
      return;
    }
  }
  axis = {axis.x / length, axis.y / length, axis.z / length, 0.0f};
  RotateVectorAboutAxis(out, from, axis, std::sqrt(std::max(1.0f - c * c, 0.0f)), c);
}
