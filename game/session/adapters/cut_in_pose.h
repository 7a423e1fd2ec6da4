#pragma once
// The pose the battle's cut-in cameras follow (the action camera services,
// hud_action_cameras.cpp).
#include "engine/core/maths.h"

class CCharacter;

namespace adapters {

// The matrix the cut-in camera of `character` follows: bone 0 of its
// model's bone matrices; null without a model or a posed bone.
const orgl::S_FLOAT_MATRIX44* CutInCameraBone(const CCharacter* character);

}  // namespace adapters
