#pragma once
// Helpers shared by the follow, look and script cameras' sources.
#include "game/battle/player/game_camera.h"
#include "game/render/camera_common.h"

namespace game_camera {

// An angle record with every field "not set".
inline SCameraAngles UnsetAngles() {
  const f32 n = kCameraNotSet;
  return {n, n, n, n, n, n, n, n, n};
}

// One follow-box step in the view's horizontal frame: point kept within
// half (right, up, forward) of towards, f the unit horizontal view direction.
orgl::S_FLOAT_VECTOR4 FollowBoxInView(const orgl::S_FLOAT_VECTOR4& point, const orgl::S_FLOAT_VECTOR4& towards,
                                      const orgl::S_FLOAT_VECTOR4& f, const orgl::S_FLOAT_VECTOR4& half);

// The player slot's right stick through the reader the composition root set.
orgl::S_FLOAT_VECTOR2 ReadStick(u32 playerSlot);

}  // namespace game_camera
