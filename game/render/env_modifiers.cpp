/*
 * Writes fixed look values into an environment block in place; a disabled modifier returns before
 * touching it. The direction modifier only assigns, so repeating it changes nothing, while the
 * scale modifier also multiplies floats, which compounds with each Apply.
 */
#include "game/render/env_modifiers.h"

#include "engine/core/maths.h"
#include "game/render/battle_view.h"

namespace {

// Fills three floats from first on. A fourth is left to the caller, which sets 425 and 118 but
// leaves 107 alone.
void SetFromHsv(EnvModifierBlock block, u32 first, f32 hue, f32 saturation, f32 value) {
  const orgl::S_FLOAT_VECTOR4 rgb = HsvToRgb({hue, saturation, value, 0.0f});
  block[first] = rgb.x, block[first + 1] = rgb.y, block[first + 2] = rgb.z;
}

}  // namespace

void CEnvDirectionModifier::Apply(EnvModifierBlock block) const {
  if (!enabled) return;
  SetFromHsv(block, 422, 0.615f, 0.4f, 0.01f);
  block[425] = 1.0f;
  SetFromHsv(block, 104, 0.6f, 0.54f, 0.03f);
  block[35] = 0.2f;
  block[112] = 0.97f;
  block[113] = 0.57f;
  SetFromHsv(block, 115, 0.054f, 0.69f, 16.75f);
  block[118] = 1.0f;
}

void CEnvScaleModifier::Apply(EnvModifierBlock block) const {
  if (!enabled) return;
  const bool v = variant != 0;
  block[172] *= v ? 0.5f : 0.2f;
  block[58] *= v ? 0.3f : 0.4f;
  orgl::S_FLOAT_VECTOR4 direction;
  DirectionFromYawPitch(&direction, -165.0f, 0.0f);
  block[12] = direction.x, block[13] = direction.y, block[14] = direction.z;
  block[161] *= 1.3f;
  block[45] *= v ? 2.0f : 5.0f;
  block[165] *= v ? 3.0f : 6.0f;
  block[393] = 0.9f, block[394] = 0.7f, block[395] = 0.25f;
  block[67] = 0.005f;
  block[180] *= v ? 1.0f : 1.1f;
  block[392] *= 0.1f;
}
