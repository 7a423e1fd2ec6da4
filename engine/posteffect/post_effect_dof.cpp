/*
 * Builds a lookup row of blur amounts from the camera values, merges it into the scene through a
 * pass, and blurs in three rotated directions. The merge functor creates two weight textures in
 * Init; Run rewrites the current one, binds it by name, draws and switches to the other. The
 * hexagonal functor needs SetArgs before Init, because the work targets are modelled on source A.
 * Its Render draws from the sources into the work pair and from there into the final targets,
 * while PreRender saves the write masks that PostRender puts back.
 */
#include "engine/posteffect/post_effect_dof.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "engine/posteffect/post_effect_vertex_shader.h"

namespace orgl {

namespace {

constexpr const char* kWeightSampler = "texWeight";
constexpr f32 kThirdTurn = 2.0943952f;
constexpr f32 kDegrees = 0.017453292f;
constexpr u32 kAdditive = 0x111100;

}  // namespace

// ---- weight textures ---------------------------------------------------------------------------

u32 DofWeightFormat(u32 format) {
  switch (format) {
    case 9: return 0;
    case 10: return 1;
    case 24: return 15;
    default: return format;
  }
}

u32 DofWeightTexelBytes(u32 format) {
  // Only the low seven bits choose the size, so 0x8F counts as 15 and gives one byte.
  format &= 0x7F;
  return format == 15 || format == 24 ? 1 : 4;
}

void FillDofWeights(u8* texels, u32 width, u32 texelBytes, const S_DOF_WEIGHT_PARAMS& p) {
  const f32 n = p.nearClip, f = p.farClip, range = p.maxDepth - p.minDepth;
  // 1 / z is linear in stored depth, so base + t * slope inverts the projection: t = minDepth
  // gives the near plane, t = maxDepth the far one. With n = 1, f = 3 and depths 0 to 1, base is 1
  // and slope -2/3, so z runs from 1 to 3.
  const f32 base = (1.0f + (f - n) * p.minDepth / (range * f)) / n;
  const f32 slope = (n - f) / (f * n * range);
  // Turns the aperture into pixels: 2 * focus * tan(fov / 2) is the height of the view at the
  // focus distance. Height 1000, aperture 0.1, focus 10 and a right angle give 100 / 20 = 5.
  const f32 blur = (p.height * p.aperture) / (p.focus * 2.0f * std::tan(p.fov * 0.5f));
  for (u32 i = 0; i < width; ++i) {
    // Dividing by width - 1 puts the last column exactly on depth 1; the test keeps a single
    // column from dividing by zero.
    const f32 t = width > 1 ? static_cast<f32>(i) / static_cast<f32>(width - 1) : 0.0f;
    const f32 z = 1.0f / (base + t * slope) + 0.00001f;
    const f32 c = std::fabs(1.0f - p.focus / z) * blur;
    // c is the blur circle in pixels, and circles up to about one pixel clamp to w = 1, which is
    // sharp. The small addend keeps the division finite at the focus, where c is close to 0.
    const f32 w = std::clamp(1.0f / (c + 0.00001f), 0.0f, 1.0f);
    const f32 s = z > p.focus ? 1.0f : -1.0f;
    // The side of the focus picks the half of the byte range. For c = 4, w is 0.25, so v is 0.875
    // * 255, stored as 223, behind the focus and 0.125 * 255, stored as 31, in front of it.
    const f32 v = std::clamp(((1.0f - w) * 0.5f * s + 0.5f) * 255.0f, 0.0f, 255.0f);
    // NaN from degenerate values comes out as 0.
    std::memset(texels + u64{i} * texelBytes, v >= 0.0f ? static_cast<u8>(v) : 0, texelBytes);
  }
}

CDX11Texture* CreateDofWeightTexture(CPostEffectContext* context, const S_POST_EFFECT_TEXTURE_DESC& desc) {
  return context->CreateRenderTarget(desc.width, desc.height, DofWeightFormat(desc.format), 1, 1);
}

bool WriteDofWeightTexture(CDX11Texture* texture, const S_DOF_WEIGHT_PARAMS& params) {
  S_LOCKED_TEXTURE locked;
  if (!texture || !texture->Lock(0, 0, kLockDiscard, nullptr, &locked) || !locked.data) return false;
  // Width and texel size come from the texture itself, so the fill matches what was created. Only
  // one row is written, so no row pitch is needed.
  FillDofWeights(static_cast<u8*>(locked.data), texture->m_binding.width,
                 DofWeightTexelBytes(texture->m_binding.FormatCode()), params);
  return texture->Unlock(0, 0);
}

bool ReadDofWeightParams(const CPostEffectParamContainer* container, const CPostEffectShader* shader,
                         CPostEffectContext* context, S_DOF_WEIGHT_PARAMS* out) {
  struct {
    const char* semantic;
    f32* value;
  } const inputs[] = {{"CAMERA_PARAM_EYE_TO_AT_LENGTH", &out->focus},
                      {"CAMERA_PARAM_FOV", &out->fov},
                      {"CAMERA_PARAM_APERTURE", &out->aperture},
                      {"CAMERA_PARAM_NEAR", &out->nearClip},
                      {"CAMERA_PARAM_FAR", &out->farClip}};
  for (const auto& input : inputs) {
    u32 size = 0, type = 0;
    const void* value = container ? container->FindValueBySemantic(input.semantic, &size, &type, nullptr) : nullptr;
    // Type 21 is a single float (21 * 1 + 0). A failure part way leaves the earlier fields of out
    // already written, so the caller must discard them all.
    if (!value || type != 21 || size < 4) return false;
    std::memcpy(input.value, value, 4);
  }
  u32 width = 0, height = 0;
  shader->GetBaseSize(&width, &height);
  out->height = static_cast<f32>(height);
  S_VIEWPORT viewport;
  // A failed query is no error here: the depth range then comes from a default viewport and the
  // call still succeeds.
  if (!context->GetViewport(&viewport)) viewport = {};
  out->minDepth = viewport.minDepth;
  out->maxDepth = viewport.maxDepth;
  return true;
}

// ---- merge --------------------------------------------------------------------------------------

CPostEffectFunctorDOFMerge::~CPostEffectFunctorDOFMerge() {
  for (CDX11Texture* w : m_weights)
    if (w) ReleaseResourceRef(w);
}

bool CPostEffectFunctorDOFMerge::Init(CPostEffect*, CPostEffectShader* shader, IPostEffectTextureCreator*,
                                      CPostEffectContext* context) {
  S_POST_EFFECT_TEXTURE_DESC desc;
  // A shader without the weight sampler is valid: both slots stay null and Run skips the weight
  // update.
  if (!shader->FindSamplerDescription(kWeightSampler, &desc)) return true;
  for (CDX11Texture*& w : m_weights) {
    w = CreateDofWeightTexture(context, desc);
    // A texture made before the failure stays in its slot and is released by the destructor.
    if (!w) return false;
  }
  return true;
}

bool CPostEffectFunctorDOFMerge::Run(CPostEffectParamContainer* container, CPostEffectContext* context,
                                     CPostEffectShader* shader) {
  // The weight row must be written and bound before the pass opens. Failing here returns before
  // the write mask is touched, so there is nothing to restore.
  if (CDX11Texture* weight = m_weights[m_current]) {
    S_DOF_WEIGHT_PARAMS params;
    if (!ReadDofWeightParams(container, shader, context, &params) || !WriteDofWeightTexture(weight, params) ||
        !container->SetTextureByName(kWeightSampler, &weight->m_binding))
      return false;
  }
  const u32 saved = context->GetColorWriteMask(0);
  // Only alpha is written, so the scene keeps its colour while it is the target. From here on no
  // path may return before the mask is restored.
  context->SetColorWriteMask(0, false, true);
  // Looked up on every run, because the texture in the list can be replaced between runs.
  const S_POST_EFFECT_TEXTURE_ENTRY* scene =
      m_textureList ? m_textureList->FindBySemanticHash(PostEffectNameHash(kInputSceneSemantic)) : nullptr;
  bool ok = shader->BeginPassWithTarget(this, m_technique, m_pass, scene ? scene->texture : nullptr, false);
  if (ok) ok = RenderOpenPass(container, shader);
  // Switches even when the pass failed, so the next run writes the other texture.
  m_current ^= 1;
  context->SetColorWriteMask(0, (saved & 7) != 0, (saved & 8) != 0);
  return ok;
}

// ---- hexagonal blur -------------------------------------------------------------------------------

bool CreateWorkTextures(IPostEffectTextureCreator* creator, const CDX11Texture* source, CDX11Texture** out,
                        u32 count) {
  if (!source) return false;
  const S_TEXTURE_BINDING& b = source->m_binding;
  for (u32 i = 0; i < count; ++i) {
    const u32 attribute = b.SrgbSelected() ? 1 : 0;
    out[i] = creator->CreateTexture(b.width, b.height, b.FormatCode(), attribute, 1, 0, kPostEffectTexturePooled);
    // Targets made so far stay in out for the caller to release.
    if (!out[i]) return false;
  }
  return true;
}

void ReleaseWorkTextures(CDX11Texture** textures, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (textures[i]) {
      ReleaseResourceRef(textures[i]);
      textures[i] = nullptr;
    }
}

// Sweeps all eight slots instead of asking GetWorkTextureCount, since a virtual call in a
// destructor would not reach a derived override.
CPostEffectFunctorRenderHexDOFBase::~CPostEffectFunctorRenderHexDOFBase() { ReleaseWorkTextures(m_work, 8); }

bool CPostEffectFunctorRenderHexDOFBase::Init(CPostEffect*, CPostEffectShader*, IPostEffectTextureCreator* creator,
                                              CPostEffectContext*) {
  // An override of GetWorkTextureCount must answer 2 to 8: Render uses the first two slots and
  // m_work has eight.
  return CreateWorkTextures(creator, GetListTexture(m_idA), m_work, GetWorkTextureCount());
}

void CPostEffectFunctorRenderHexDOFBase::SetArgs(const f32* args) {
  m_idC = FunctorArgU32(args[0]);
  m_idA = FunctorArgU32(args[1]);
  m_idB = FunctorArgU32(args[2]);
}

CDX11Texture* CPostEffectFunctorRenderHexDOFBase::GetTargetTexture(u32, const CPostEffectShader* shader) const {
  return CPostEffectFunctor::GetTargetTexture(shader);
}

void CPostEffectFunctorRenderHexDOFBase::SetBlendOverride(CPostEffectShader* shader, bool enable, u32 word) {
  shader->SetBlendOverride(true, enable, word);
}

bool CPostEffectFunctorRenderHexDOFBase::PreRender(CPostEffectParamContainer*, CPostEffectContext* context,
                                                   CPostEffectShader*) {
  for (u32 t = 0; t < 2; ++t) m_savedMasks[t] = static_cast<u8>(context->GetColorWriteMask(t));
  // The second output takes the mask of the first, so both targets of a draw are written alike.
  // Target 0 is not changed, which is why PostRender restores only target 1.
  context->SetColorWriteMask(1, (m_savedMasks[0] & 7) != 0, (m_savedMasks[0] & 8) != 0);
  return true;
}

bool CPostEffectFunctorRenderHexDOFBase::PostRender(CPostEffectParamContainer*, CPostEffectContext* context,
                                                    CPostEffectShader*) {
  context->SetColorWriteMask(1, (m_savedMasks[1] & 7) != 0, (m_savedMasks[1] & 8) != 0);
  return true;
}

bool CPostEffectFunctorRenderHexDOFBase::Render(CPostEffectParamContainer* container, CPostEffectContext*,
                                                CPostEffectShader* shader) {
  // Only a mistyped record stops the pass; otherwise drawing goes on with what the fields hold, at
  // first inclination 0 and scale 1. The inclination is in degrees.
  for (auto [semantic, field] :
       {std::pair{"HEX_DOF_PARAM_INCLINATION", &m_inclination}, {"HEX_DOF_PARAM_SCALE", &m_scale}})
    if (ReadValue(container, semantic, 21, field, 4) == kValueMistyped) return false;
  CDX11Texture* sa = GetListTexture(m_idA);
  CDX11Texture* sb = GetListTexture(m_idB);
  if (!sa) return false;
  const f32 w = sa->m_binding.width, h = sa->m_binding.height;
  const f32 inclination = m_inclination * kDegrees;
  CDX11Texture* finals[2] = {GetTargetTexture(m_technique, shader), GetOutputTextureC()};
  for (u32 k = 0; k < 3; ++k) {
    // Each direction k pairs two steps a third of a turn apart. At inclination 0 the pairs are 0
    // and 120, 120 and 240, 240 and 360 degrees.
    const f32 angle = static_cast<f32>(k) * kThirdTurn + inclination;
    CDX11Texture* sources[2] = {sa, sb};
    for (u32 j = 0; j < 2; ++j) {
      f32 sine = 0.0f, cosine = 0.0f;
      SinCos(angle + static_cast<f32>(j) * kThirdTurn, &sine, &cosine);
      const f32 du = sine / w, dv = cosine / h;
      f32 offsets[16];
      for (u32 m = 0; m < 8; ++m) {
        // Eight samples at texel centres, 0.5 to 7.5 steps along the angle. At angle 0 with h =
        // 100 and scale 1 the v offsets run 0.005, 0.015 up to 0.075, and u stays 0.
        offsets[2 * m] = (static_cast<f32>(m) + 0.5f) * du * m_scale;
        offsets[2 * m + 1] = (static_cast<f32>(m) + 0.5f) * dv * m_scale;
      }
      CDX11Texture* const* targets = j == 0 ? m_work : finals;
      SetBlendOverride(shader, true, kAdditive);
      // The last argument is false only for the final draws of k = 1 and 2, which must add to the
      // sum that k = 0 began.
      if (!shader->BeginPassWithTargets(this, m_technique, m_pass, targets, 2, j == 0 || k == 0)) return false;
      shader->GetCurrentVertexShader()->SetSamplingOffsets(offsets, 4);
      // Three directions add up in the final targets, so each one counts a third and the sum keeps
      // its brightness.
      const f32 weight = j == 0 ? 1.0f : 1.0f / 3.0f;
      if (!shader->SetParamValueByHash("HEX_DOF_PARAM_RENDER_WEIGHT", &weight, 4)) {
        // The pass is already open here, so it has to be closed before leaving.
        shader->EndPass();
        return false;
      }
      shader->UploadParams(container);
      shader->SetSamplerBinding(m_idA, sources[0] ? &sources[0]->m_binding : nullptr);
      shader->SetSamplerBinding(m_idB, sources[1] ? &sources[1]->m_binding : nullptr);
      shader->SetPassRects(nullptr, nullptr);
      shader->CommitPass();
      shader->DrawPass();
      shader->EndPass();
      // The second step reads what the first one drew; the next direction starts again from A and
      // B.
      sources[0] = m_work[0];
      sources[1] = m_work[1];
    }
  }
  // Reached only after all six draws went through.
  return Finish();
}

}  // namespace orgl
