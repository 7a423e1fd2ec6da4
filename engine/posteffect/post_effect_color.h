#pragma once
// Default passes that derive their shader's constants from container
// values: brightness and contrast into a per-channel scale and offset, and
// the camera's clip distances into the constants that turn stored depth
// into distance. What they compute reaches the shader at the next upload.
#include "engine/posteffect/post_effect_functor.h"

namespace orgl {

// From "cBrightness", "cContrast", "cAverage" (three floats each): "ccSc"
// and "ccOff".
class CBrightnessAndContrastFunctor final : public CPostEffectFunctorDefault {
 public:
  bool Render(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  // Per channel: contrast above 0 stretches about the average, else it
  // flattens; brightness adds.
  static void Compute(const f32 brightness[3], const f32 contrast[3], const f32 average[3], f32 scale[3],
                      f32 offset[3]);
};

// From "NearFar" (near, far): "z2w".
class CImageBasedColorCorrectFunctor final : public CPostEffectFunctorDefault {
 public:
  bool Render(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;
  static void Compute(f32 nearClip, f32 farClip, f32 z2w[4]);
};

}  // namespace orgl
