/*
 * Draws the depth-of-field merge pass with a weight texture rewritten before each draw. Init
 * creates two such textures, Run has PrepareWeights fill the current one and open the colour-write
 * mask, draws, restores the mask and then switches to the other texture.
 */
#include "game/effect/app_post_effect_functors.h"

#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect_dof.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"

namespace {

constexpr const char* kWeightSampler = "texWeight";

}  // namespace

CPostEffectFunctorAppDOFMerge::~CPostEffectFunctorAppDOFMerge() {
  for (orgl::CDX11Texture* w : m_weights)
    if (w) orgl::ReleaseResourceRef(w);
}

bool CPostEffectFunctorAppDOFMerge::Init(orgl::CPostEffect*, orgl::CPostEffectShader* shader,
                                         orgl::IPostEffectTextureCreator*, orgl::CPostEffectContext* context) {
  orgl::S_POST_EFFECT_TEXTURE_DESC desc;
  // A shader without this sampler is accepted: both textures stay null and PrepareWeights skips
  // the weight step.
  if (!shader->FindSamplerDescription(kWeightSampler, &desc)) return true;
  for (orgl::CDX11Texture*& w : m_weights) {
    w = orgl::CreateDofWeightTexture(context, desc);
    // A first texture already made stays in m_weights, where the destructor releases it.
    if (!w) return false;
  }
  return true;
}

bool CPostEffectFunctorAppDOFMerge::PrepareWeights(orgl::CPostEffectParamContainer* container,
                                                   orgl::CPostEffectContext* context,
                                                   orgl::CPostEffectShader* shader) {
  if (orgl::CDX11Texture* weight = m_weights[m_current]) {
    orgl::S_DOF_WEIGHT_PARAMS params;
    if (!orgl::ReadDofWeightParams(container, shader, context, &params) ||
        !orgl::WriteDofWeightTexture(weight, params) ||
        !container->SetTextureByName(kWeightSampler, &weight->m_binding))
      return false;
  }
  // The mask is saved and changed only after the last step that can fail, so Run may return on
  // false without restoring it.
  m_savedMask = context->GetColorWriteMask(0);
  context->SetColorWriteMask(0, true, true);
  return true;
}

bool CPostEffectFunctorAppDOFMerge::Run(orgl::CPostEffectParamContainer* container, orgl::CPostEffectContext* context,
                                        orgl::CPostEffectShader* shader) {
  if (!PrepareWeights(container, context, shader)) return false;
  const bool drawn = shader->BeginPass(this, m_technique, m_pass) && RenderOpenPass(container, shader);
  // The colour-write state goes back whatever the draw answered.
  context->SetColorWriteMask(0, (m_savedMask & orgl::kColourBitsRgb) != 0, (m_savedMask & orgl::kColourBitAlpha) != 0);
  // A failed draw does not switch textures, so the next run rewrites the same one.
  if (!drawn) return false;
  m_current ^= 1;
  return true;
}
