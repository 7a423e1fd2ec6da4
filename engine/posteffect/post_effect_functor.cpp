/*
 * Drives one pass of a technique on a shader that is handed in for each run. Attach gives the
 * functor its texture list, technique and pass; the default Run then chains PreRender, Render and
 * PostRender and stops at the first false. Render opens the pass and leaves the rest to
 * PreparePass and FinishPass, so the multi-target variant replaces only the opening and sets write
 * masks around it.
 */
#include "engine/posteffect/post_effect_functor.h"

#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"

namespace orgl {

// ---- base ----------------------------------------------------------------------------------------

CPostEffectFunctor::~CPostEffectFunctor() {
  if (m_textureList) ReleaseResourceRef(m_textureList);
}

bool CPostEffectFunctor::Init(CPostEffect*, CPostEffectShader*, IPostEffectTextureCreator*, CPostEffectContext*) {
  return true;
}

void CPostEffectFunctor::SetArgs(const f32*) {}

void CPostEffectFunctor::Attach(CPostEffectTextureList* list, u32 technique, u32 pass) {
  // The new list gains its reference before the old one loses its own, since attaching the list
  // already held could otherwise destroy it in between.
  if (list) AddResourceRef(list);
  if (m_textureList) ReleaseResourceRef(m_textureList);
  m_textureList = list;
  m_technique = technique;
  m_pass = pass;
}

CDX11Texture* CPostEffectFunctor::GetListTexture(u32 id) const {
  return m_textureList ? m_textureList->GetTexture(id) : nullptr;
}

CDX11Texture* CPostEffectFunctor::GetTargetTexture(const CPostEffectShader* shader) const {
  const i32 id = shader->GetPassTargetId(m_technique, m_pass);
  return id < 0 ? nullptr : GetListTexture(static_cast<u32>(id));
}

CPostEffectFunctor::EValue CPostEffectFunctor::ReadValue(const CPostEffectParamContainer* container,
                                                         const char* semantic, u32 type, void* out, u32 size) {
  u32 bytes = 0, found = 0;
  const void* value = container ? container->FindValueBySemantic(semantic, &bytes, &found, nullptr) : nullptr;
  if (!value) return kValueMissing;
  // The type must match exactly, but a longer value is cut to size: 16 bytes found for a size of 4
  // copies the first 4. Unless the answer is kValueRead, out keeps what the caller put there.
  if (found != type || bytes < size) return kValueMistyped;
  std::memcpy(out, value, size);
  return kValueRead;
}

// ---- default -----------------------------------------------------------------------------------

bool CPostEffectFunctorDefault::Run(CPostEffectParamContainer* container, CPostEffectContext* context,
                                    CPostEffectShader* shader) {
  // A PreRender that declines, such as the once functor's on its second run, skips drawing and
  // PostRender, and Run answers false.
  return PreRender(container, context, shader) && Render(container, context, shader) &&
         PostRender(container, context, shader);
}

void CPostEffectFunctorDefault::SetOffsetsForTarget(CPostEffectShader* shader) {
  u32 width = 0, height = 0;
  if (const CDX11Texture* target = GetTargetTexture(shader)) {
    width = target->m_binding.width;
    height = target->m_binding.height;
  } else {
    shader->GetBaseSize(&width, &height);
  }
  shader->SetSamplingOffsets(width, height);
}

bool CPostEffectFunctorDefault::PreparePass(CPostEffectParamContainer* container, CPostEffectShader* shader) {
  SetOffsetsForTarget(shader);
  shader->UploadParams(container);
  // A failed bind is remembered and not acted on here, because the pass is already open and still
  // has to reach EndPass.
  const bool bound = shader->BindTextureList(m_textureList);
  shader->SetPassRects(nullptr, nullptr);
  return bound;
}

bool CPostEffectFunctorDefault::FinishPass(CPostEffectShader* shader, bool prepared) {
  shader->CommitPass();
  shader->DrawPass();
  // EndPass stands first so that it runs even when prepared is false; with the operands exchanged,
  // a failed bind would leave the pass open.
  return shader->EndPass() && prepared;
}

bool CPostEffectFunctorDefault::RenderOpenPass(CPostEffectParamContainer* container, CPostEffectShader* shader) {
  return FinishPass(shader, PreparePass(container, shader));
}

bool CPostEffectFunctorDefault::Render(CPostEffectParamContainer* container, CPostEffectContext*,
                                       CPostEffectShader* shader) {
  return shader->BeginPass(this, m_technique, m_pass) && RenderOpenPass(container, shader);
}

// ---- switch tex ----------------------------------------------------------------------------------

void CPostEffectFunctorSwitchTex::SetArgs(const f32* args) {
  m_a = FunctorArgU32(args[0]);
  m_b = FunctorArgU32(args[1]);
}

bool CPostEffectFunctorSwitchTex::PostRender(CPostEffectParamContainer* container, CPostEffectContext*,
                                             CPostEffectShader*) {
  m_switched = !m_switched;
  if (!container) return true;
  S_POST_EFFECT_TEXTURE_SLOT* slots = container->GetTextureSlots();
  S_POST_EFFECT_TEXTURE_SLOT *a = nullptr, *b = nullptr;
  for (u32 i = 0; i < container->GetTextureSlotCount(); ++i) {
    if (slots[i].sampler == m_a) a = &slots[i];
    if (slots[i].sampler == m_b) b = &slots[i];
  }
  // Only the indices trade places, so each slot keeps its texture and reference. With A = 4 and B
  // = 5, the texture under sampler 4 moves to 5 after this run and back to 4 after the next. If
  // either slot is absent, nothing moves.
  if (a && b) std::swap(a->sampler, b->sampler);
  return true;
}

// ---- MRT -------------------------------------------------------------------------------------------

void CPostEffectFunctorMRT::SetArgs(const f32* args) {
  m_count = FunctorArgU32(args[0]);
  // The count includes the pass's own target: args 3, 6, 7 store ids 6 and 7 for targets 1 and 2.
  // The second bound keeps m_ids in range, while m_count is stored unclamped for PreRender to
  // refuse.
  for (u32 i = 1; i < m_count && i < kMaxTargets; ++i) m_ids[i - 1] = FunctorArgU32(args[i]);
}

bool CPostEffectFunctorMRT::PreRender(CPostEffectParamContainer*, CPostEffectContext* context, CPostEffectShader*) {
  // The shader binds at most four targets.
  if (m_count > kMaxTargets) return false;
  for (u32 t = 0; t < m_count; ++t) m_savedMasks[t] = static_cast<u8>(context->GetColorWriteMask(t));
  // The further targets follow target 0: a first mask of 7 gives them colour without alpha. A
  // count of 0 or 1 changes no mask.
  const u8 first = m_count ? m_savedMasks[0] : 0;
  for (u32 t = 1; t < m_count; ++t) context->SetColorWriteMask(t, (first & 7) != 0, (first & 8) != 0);
  return true;
}

bool CPostEffectFunctorMRT::Render(CPostEffectParamContainer* container, CPostEffectContext*,
                                   CPostEffectShader* shader) {
  // Entries start null, so a missing list or a negative target id leaves null here. Run reaches
  // this point only after PreRender has held m_count to the array's length.
  CDX11Texture* targets[kMaxTargets] = {};
  const i32 id = shader->GetPassTargetId(m_technique, m_pass);
  if (m_textureList) {
    if (id >= 0) targets[0] = m_textureList->GetTexture(static_cast<u32>(id));
    for (u32 t = 1; t < m_count; ++t) targets[t] = m_textureList->GetTexture(m_ids[t - 1]);
  }
  return shader->BeginPassWithTargets(this, m_technique, m_pass, targets, m_count, true) &&
         RenderOpenPass(container, shader);
}

bool CPostEffectFunctorMRT::PostRender(CPostEffectParamContainer*, CPostEffectContext* context, CPostEffectShader*) {
  for (u32 t = 1; t < m_count; ++t)
    context->SetColorWriteMask(t, (m_savedMasks[t] & 7) != 0, (m_savedMasks[t] & 8) != 0);
  return true;
}

}  // namespace orgl
