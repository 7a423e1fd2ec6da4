#pragma once
// What the game's cameras share: the scene camera with its extension word,
// the transition camera's shot, and small angle helpers. The cameras that
// follow characters are the battle's (game/battle/player); the war map's
// orbit camera and the shot-sequence camera are here.
//
// Angles are radians; a yaw is atan2(x, z) of a horizontal direction, stored
// wrapped into (-pi, pi]; a positive pitch looks down (the orbit camera
// keeps its own sign). Times are seconds. In records, kCameraNotSet
// (100000.0) means "not set".
#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/scene/camera.h"
#include "game/render/scene_camera.h"

inline constexpr f32 kCameraNotSet = 100000.0f;

// CSceneCamera plus one extension word that the orbit camera uses as its
// keep-distance switch; every other class keeps it 0.
class CSceneCameraExt : public CSceneCamera {
 public:
  CSceneCameraExt() = default;
  u32 m_extension = 0;
};

// A timed move towards a followed object. No camera type the game sets
// selects it: it is built with its defaults and never updated.
class CTransitionCamera : public CSceneCameraExt {
 public:
  struct SShot {
    orgl::S_FLOAT_VECTOR4 eye{0.0f, 0.0f, 0.0f, 1.0f};
    orgl::S_FLOAT_VECTOR4 target{0.0f, 0.0f, 0.0f, 1.0f};
    f32 roll = 0.0f;
    f32 extra = 0.0f;
    f32 fieldOfView = 0.0f;
    f32 nearZ = 0.0f;
    f32 farZ = 0.0f;
  };
  SShot m_from;
  SShot m_to;
  u32 m_mode = 0;  // 0-3
  f32 m_duration = 0.0f;
  f32 m_elapsed = 0.0f;
  const void* m_followed = nullptr;
  u32 m_firstFrame = 0;
  f32 m_aspect = 1.7777778f;
  f32 m_damping[5] = {64.0f, 32.0f, 64.0f, 8.0f, 0.25f};
};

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

inline f32 Clamp(f32 v, f32 lo, f32 hi) { return std::min(std::max(v, lo), hi); }

inline f32 YawOf(f32 x, f32 z) { return Wrap(std::atan2(x, z)); }

// (x, y, z, 1) + s (dx, dy, dz).
inline orgl::S_FLOAT_VECTOR4 AddScaled(const orgl::S_FLOAT_VECTOR4& p, f32 s, const orgl::S_FLOAT_VECTOR4& d) {
  return {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z, p.w};
}

inline f32 Distance3(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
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

}  // namespace game_camera
