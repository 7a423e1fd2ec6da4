#pragma once
// How far the map camera stands from its target: every zoom-dependent
// effect of the war map keys on it (w included, as the camera keeps it 1).
#include <cmath>

#include "engine/shader/scene_environment.h"

inline f32 MapCameraDistance(const orgl::S_CAMERA& camera) {
  const f32 x = camera.eye.x - camera.target.x, y = camera.eye.y - camera.target.y;
  const f32 z = camera.eye.z - camera.target.z, w = camera.eye.w - camera.target.w;
  return std::sqrt(x * x + y * y + z * z + w * w);
}
