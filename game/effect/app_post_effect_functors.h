#pragma once
// The game's own pass functors, named by its post-effect files: a pass
// drawn exactly like the engine's default, and the game's depth-of-field
// merge, which rebuilds its weight row every run and draws into the pass's
// own target with all four channels written.
#include "engine/posteffect/post_effect_functor.h"

constexpr const char* kAppDefaultFunctorName = "PostEffectFunctorAppDefault";
constexpr const char* kAppDofMergeFunctorName = "PostEffectFunctorAppDOFMerge";

class CPostEffectFunctorAppDefault : public orgl::CPostEffectFunctorDefault {};

class CPostEffectFunctorAppDOFMerge final : public CPostEffectFunctorAppDefault {
 public:
  ~CPostEffectFunctorAppDOFMerge() override;
  [[nodiscard]] bool Init(orgl::CPostEffect* postEffect, orgl::CPostEffectShader* shader, orgl::IPostEffectTextureCreator* creator,
            orgl::CPostEffectContext* context) override;
  bool Run(orgl::CPostEffectParamContainer* container, orgl::CPostEffectContext* context,
           orgl::CPostEffectShader* shader) override;

  orgl::CDX11Texture* GetWeightTexture(u32 i) const { return i < 2 ? m_weights[i] : nullptr; }
  u32 GetCurrentWeight() const { return m_current; }

 private:
  // The weight row into the current texture and "texWeight", then target 0
  // writes all channels; false (nothing touched) when a camera value is
  // missing or the binding fails.
  bool PrepareWeights(orgl::CPostEffectParamContainer* container, orgl::CPostEffectContext* context,
                      orgl::CPostEffectShader* shader);

  u32 m_current = 0;
  orgl::CDX11Texture* m_weights[2] = {};
  u32 m_savedMask = 0;
};
