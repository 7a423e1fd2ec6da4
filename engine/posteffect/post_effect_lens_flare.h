#pragma once
// A fixed ring of thirteen tinted copies of a flare texture centred on the
// pass's target, drawn through the 2-D layer.
#include "engine/posteffect/post_effect_functor.h"

namespace orgl {

class CPostEffectFunctorRenderLensFlare final : public CPostEffectFunctor {
 public:
  struct S_SPRITE {
    f32 scale;
    u32 colour;  // 0xAARRGGBB
  };
  static constexpr u32 kSprites = 13;
  static const S_SPRITE kSpriteTable[kSprites];

  // The flare texture's id.
  void SetArgs(const f32* args) override { m_flare = FunctorArgU32(args[0]); }
  // False without drawing when the flare texture or the target is missing.
  bool Run(CPostEffectParamContainer* container, CPostEffectContext* context, CPostEffectShader* shader) override;

 private:
  u32 m_flare = 0;
};

}  // namespace orgl
