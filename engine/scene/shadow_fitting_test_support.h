#pragma once
// Boxes and light setups for the shadow fitting and mapper tests.
#include "engine/core/maths.h"
#include "engine/scene/shadow_fitting.h"

namespace test {

struct Vec3 {
  f32 x, y, z;
};

// An axis-aligned box of the given half sizes.
inline orgl::S_FLOAT_MATRIX44 Box(Vec3 centre, Vec3 half) {
  return {{{half.x, 0, 0, 0}, {0, half.y, 0, 0}, {0, 0, half.z, 0}, {centre.x, centre.y, centre.z, 1}}};
}

// A directional setup seen by a camera at `eye` looking at `target` (near 1,
// far 100, 60 degrees, aspect 1.5); sun (0, -1, 0); no receivers counted.
inline orgl::S_SHADOW_VIEW ShadowViewLooking(orgl::S_FLOAT_VECTOR4 eye, orgl::S_FLOAT_VECTOR4 target) {
  orgl::S_SHADOW_VIEW view{};
  orgl::S_CAMERA& c = view.camera;
  c.eye = eye;
  c.target = target;
  c.up = {0, 1, 0, 0};
  c.nearZ = 1.0f;
  c.farZ = 100.0f;
  c.fieldOfView = 1.0471976f;
  c.aspect = 1.5f;
  const orgl::S_FLOAT_VECTOR4 back = {eye.x - target.x, eye.y - target.y, eye.z - target.z, 0};
  ::MatrixViewFromDirection(&c.view, &eye, &back, &c.up);
  c.viewProjection = c.view;
  view.mode = orgl::kShadowModeDirectional;
  view.light[0] = {0, -1, 0, 0};
  return view;
}

}  // namespace test
