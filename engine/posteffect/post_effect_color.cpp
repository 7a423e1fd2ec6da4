/*
 * Fills shader constants from container values during a default pass. Both Render methods open the
 * pass, prepare it, read their inputs by name, write the computed constants back into the same
 * container and finish the pass. A failed BeginPass returns at once; after a successful one
 * FinishPass is always reached, even when inputs are missing and the constants keep their old
 * values.
 */
#include "engine/posteffect/post_effect_color.h"

#include <cstring>

#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"

namespace orgl {

namespace {

// At least `count` floats of the named record into out; false without it.
bool ReadFloats(const CPostEffectParamContainer* container, const char* name, f32* out, u32 count) {
  u32 size = 0;
  const void* value = container ? container->FindValueByName(name, &size, nullptr, nullptr) : nullptr;
  // A longer record is accepted and only its first floats are copied; on failure out stays
  // unwritten.
  if (!value || size < count * 4) return false;
  std::memcpy(out, value, count * 4);
  return true;
}

}  // namespace

void CBrightnessAndContrastFunctor::Compute(const f32 brightness[3], const f32 contrast[3], const f32 average[3],
                                            f32 scale[3], f32 offset[3]) {
  for (u32 c = 0; c < 3; ++c) {
    const f32 b = brightness[c], k = contrast[c], a = average[c];
    if (k > 0.0f) {
      // Read as x * scale + offset, the average stays fixed: k = 0.5, a = 0.5, b = 0 give 2 and
      // -0.5, so 0.5 stays 0.5 and 0.75 becomes 1.
      scale[c] = 1.0f / (1.0f - k);
      offset[c] = (b - k * a) / (1.0f - k);
    } else {
      scale[c] = 1.0f - k;
      offset[c] = k * a + b;
    }
  }
}

bool CBrightnessAndContrastFunctor::Render(CPostEffectParamContainer* container, CPostEffectContext*,
                                           CPostEffectShader* shader) {
  if (!shader->BeginPass(this, m_technique, m_pass)) return false;
  const bool prepared = PreparePass(container, shader);
  f32 brightness[3], contrast[3], average[3];
  if (ReadFloats(container, "cBrightness", brightness, 3) && ReadFloats(container, "cContrast", contrast, 3) &&
      ReadFloats(container, "cAverage", average, 3)) {
    f32 scale[3], offset[3];
    Compute(brightness, contrast, average, scale, offset);
    // A record of another size keeps its value.
    (void)container->SetValueByName("ccSc", scale, sizeof scale);
    (void)container->SetValueByName("ccOff", offset, sizeof offset);
  }
  return FinishPass(shader, prepared);
}

void CImageBasedColorCorrectFunctor::Compute(f32 n, f32 f, f32 z2w[4]) {
  // For stored depth d, z2w[1] / (z2w[0] + d * z2w[2]) + z2w[3] runs from 0 at the near plane to 1
  // at the far one. With n = 1, f = 3 the constants are 3, 1.5, -2, -0.5.
  z2w[0] = f;
  z2w[1] = f * n / (f - n);
  z2w[2] = n - f;
  z2w[3] = -(n / (f - n));
}

bool CImageBasedColorCorrectFunctor::Render(CPostEffectParamContainer* container, CPostEffectContext*,
                                            CPostEffectShader* shader) {
  if (!shader->BeginPass(this, m_technique, m_pass)) return false;
  const bool prepared = PreparePass(container, shader);
  f32 nearFar[2];
  if (ReadFloats(container, "NearFar", nearFar, 2)) {
    f32 z2w[4];
    Compute(nearFar[0], nearFar[1], z2w);
    (void)container->SetValueByName("z2w", z2w, sizeof z2w);
  }
  return FinishPass(shader, prepared);
}

}  // namespace orgl
