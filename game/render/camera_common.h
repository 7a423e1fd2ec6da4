#pragma once
// Small helpers shared by the battle camera's two source files.
#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/scene/camera.h"
#include "game/render/game_camera.h"

namespace game_camera {

using orgl::trig::kPi;
using orgl::trig::kTwoPi;
constexpr f32 kEpsilon = orgl::kMathsEpsilon;

constexpr f32 Degrees(f32 d) { return d * 0.017453292f; }

// Into (-pi, pi] by one turn at most: stored angles are never far outside.
inline f32 Wrap(f32 a) {
  if (a > kPi) return a - kTwoPi;
  if (a <= -kPi) return a + kTwoPi;
  return a;
}

// An angle record with every field "not set".
inline SCameraAngles UnsetAngles() {
  const f32 n = CGameCamera::kNotSet;
  return {n, n, n, n, n, n, n, n, n};
}

inline f32 Clamp(f32 v, f32 lo, f32 hi) { return std::min(std::max(v, lo), hi); }

inline f32 YawOf(f32 x, f32 z) { return Wrap(std::atan2(x, z)); }

// (x, y, z, 1) + s (dx, dy, dz).
inline orgl::S_FLOAT_VECTOR4 AddScaled(const orgl::S_FLOAT_VECTOR4& p, f32 s, const orgl::S_FLOAT_VECTOR4& d) {
  return {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z, p.w};
}

// The offset (x, z) turned about the vertical axis: the yaw of (x, z) grows by a.
inline void TurnHorizontal(f32* x, f32* z, f32 a) {
  const f32 s = std::sin(a), c = std::cos(a);
  const f32 nx = *z * s + *x * c, nz = *z * c - *x * s;
  *x = nx, *z = nz;
}

// The squared stick deflection beyond the 0.3 dead zone, signed; 0 inside it.
inline f32 StickResponse(f32 v) {
  constexpr f32 kDeadZone = 0.3f;
  if (std::fabs(v) <= kDeadZone) return 0.0f;
  return v > 0.0f ? (v - kDeadZone) * (v - kDeadZone) : -(v + kDeadZone) * (v + kDeadZone);
}

// The eye turned about the target's vertical axis (its yaw grows by angle);
// false when the angle is too small to turn.
inline bool RotateEyeAboutTargetY(orgl::CCamera* camera, f32 angle) {
  if (std::fabs(angle) < kEpsilon) return false;
  f32 x = camera->eye.x - camera->target.x, z = camera->eye.z - camera->target.z;
  TurnHorizontal(&x, &z, angle);
  camera->SetEye({camera->target.x + x, camera->eye.y, camera->target.z + z, camera->eye.w});
  return true;
}

// The eye turned about the world x axis through the target (a positive
// angle lifts an eye that sits behind the target on -z).
inline void RotateEyeAboutTargetX(orgl::CCamera* camera, f32 angle) {
  if (std::fabs(angle) < kEpsilon) return;
  const f32 s = std::sin(angle), c = std::cos(angle);
  const f32 y = camera->eye.y - camera->target.y, z = camera->eye.z - camera->target.z;
  camera->SetEye({camera->eye.x, camera->target.y + y * c - z * s, camera->target.z + y * s + z * c, camera->eye.w});
}

// One follow-box step in the view's horizontal frame: point kept within
// half (right, up, forward) of towards, f the unit horizontal view direction.
orgl::S_FLOAT_VECTOR4 FollowBoxInView(const orgl::S_FLOAT_VECTOR4& point, const orgl::S_FLOAT_VECTOR4& towards,
                                      const orgl::S_FLOAT_VECTOR4& f, const orgl::S_FLOAT_VECTOR4& half);

// The player slot's right stick through the reader the composition root set.
orgl::S_FLOAT_VECTOR2 ReadStick(u32 playerSlot);

}  // namespace game_camera
