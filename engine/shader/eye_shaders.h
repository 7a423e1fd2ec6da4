#pragma once
// The sparkle of character eyes: the camera's world-to-view matrix and a
// highlight clamp derived from a CPU-side maximum. The translucent variant
// adds two scale constants. The game usually wraps them in accessories.
#include "engine/shader/shader.h"

namespace orgl {

class CTwinkleEyeShader : public CShader {
 public:
  // spMax is an input the game sets; it is never uploaded.
  enum : u32 { eEYE_W2V, eEYE_SP_MAX, eEYE_PRV_SP_MAX, eEYE_COUNT };
  // What prvSpMax becomes while spMax is 0: the largest finite float.
  static constexpr f32 kNoClamp = 3.4028235e38f;

  static const S_SHADER_PARAM_LIST* OwnParameters();
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;

 private:
  S_FLOAT_MATRIX44 m_w2v = kIdentityMatrix;
};

class CTwinkleEyeTranslucenceShader : public CTwinkleEyeShader {
 public:
  enum : u32 { eEYE_RGB_SCALE = eEYE_COUNT, eEYE_ALPHA_SCALE, eEYE_TRANSLUCENT_COUNT };

  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;
};

}  // namespace orgl
