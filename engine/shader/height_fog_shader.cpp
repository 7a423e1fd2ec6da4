/*
 * Feeds a layered height fog pass: at each commit it binds the two held textures, turns the scene
 * camera into the constants the active shaders use, and hands over to the base class. The layer
 * arrays and the view-to-world matrix are attached to the parameter table as storage in
 * InitParameters, which must succeed before a commit. Constants that are not active are skipped.
 */
#include "engine/shader/height_fog_shader.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

constexpr u8 kVs = 1u << eSPS_VERTEX, kPs = 1u << eSPS_PIXEL;
const S_SHADER_PARAM_DESC kHeightFogParams[] = {
    {"hfogStart", kVs, eSPT_FLOAT, 0},         {"vP2V", kVs | kPs, eSPT_FLOAT4, 0},
    {"mV2W", kPs, eSPT_MATRIX, 0},             {"hfogFadeIn", kPs, eSPT_FLOAT2, 0},
    {"hfogParams", kPs, eSPT_FLOAT2, 4},       {"hfogColors", kPs, eSPT_FLOAT4, 4},
    {"uvOffset", kVs | kPs, eSPT_FLOAT2, 0},
};
static_assert(std::size(kHeightFogParams) == CHeightFogShader::eHF_COUNT);
const S_SHADER_PARAM_LIST kHeightFogList = {nullptr, 0, CHeightFogShader::eHF_COUNT, kHeightFogParams};

}  // namespace

const S_SHADER_PARAM_LIST* CHeightFogShader::OwnParameters() { return &kHeightFogList; }

CHeightFogShader::~CHeightFogShader() {
  HoldResource(&m_depthTexture, static_cast<CDX11Texture*>(nullptr));
  HoldResource(&m_secondTexture, static_cast<CDX11Texture*>(nullptr));
}

void CHeightFogShader::SetDepthTexture(CDX11Texture* texture) { HoldResource(&m_depthTexture, texture); }
void CHeightFogShader::SetSecondTexture(CDX11Texture* texture) { HoldResource(&m_secondTexture, texture); }

bool CHeightFogShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  t->AttachStorage(eHF_V2W, &m_viewToWorld, sizeof m_viewToWorld);
  t->AttachStorage(eHF_PARAMS, m_params, sizeof m_params);
  t->AttachStorage(eHF_COLORS, m_colors, sizeof m_colors);
  return true;
}

// Just the first 32 bytes, eight words, decide; records that differ later count as the same
// technique.
bool CHeightFogShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 32);
}

void CHeightFogShader::CommitChanges() {
  // Selection comes first, so that the slot lookups below work on the technique and pass group
  // that will be drawn.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  const u32 depthSlot = BoundTextureSlot(this, kDepthTextureId);
  if (depthSlot != kNoSlot && m_depthTexture) m_textureSlots[depthSlot] = &m_depthTexture->m_binding;
  const u32 secondSlot = BoundTextureSlot(this, kSecondTextureId);
  if (secondSlot != kNoSlot && m_secondTexture) m_textureSlots[secondSlot] = &m_secondTexture->m_binding;

  CShaderParameterTable* t = m_ownTable;
  const S_CAMERA* camera = ShaderCamera(this);
  auto active = [t](u32 slot) { return (t->m_active >> slot & 1) != 0; };
  // Without a camera, the three constants derived from it keep their former values.
  if (camera) {
    const f32 n = camera->nearZ, f = camera->farZ, d = m_startDistance;
    const S_FLOAT_MATRIX44& p = camera->projection;
    if (active(eHF_START)) {
      f32 start;
      if (n > d) {
        start = 0.0f;
      } else if (d >= f) {
        start = 1.0f;
      } else {
        // Projects a point at view-space z = -d and keeps its depth after the divide. With a
        // right-handed projection, near 1 and far 100, a distance of 2 gives about 0.505. A zero w
        // counts as the far end.
        const f32 w = -d * p.m[2][3] + p.m[3][3];
        start = w != 0.0f ? (-d * p.m[2][2] + p.m[3][2]) / w : 1.0f;
      }
      t->SetShaderConstantFloat(eHF_START, start);
    }
    if (active(eHF_P2V)) {
      f32 n1 = n, f1 = f;
      if (camera->flags & kCameraReversedDepth) std::swap(n1, f1);
      const f32 tanHalf = std::tan(camera->fieldOfView * 0.5f);
      // The first two recover view-space z from a depth as v[1] / (depth + v[0]): for planes 1 and
      // 100, depth 0 gives -1 and depth 1 gives -100.
      const f32 v[4] = {f1 / (n1 - f1), f1 * n1 / (f1 - n1), tanHalf * camera->aspect, tanHalf};
      t->SetShaderConstantVector(eHF_P2V, v);
    }
    if (active(eHF_V2W)) {
      S_FLOAT_MATRIX44 inverse;
      MatrixInverse(&inverse, nullptr, &camera->view);
      t->SetShaderConstantMatrix(eHF_V2W, &inverse.m[0][0]);
    }
  }
  if (active(eHF_FADE_IN)) t->SetShaderConstantVector2(eHF_FADE_IN, m_fadeIn);
  // The arrays are the table's own storage and can change without a setter call, so all layers are
  // marked for upload.
  if (active(eHF_PARAMS)) t->WidenDirtyRange(eHF_PARAMS, 0, kLayers);
  if (active(eHF_COLORS)) t->WidenDirtyRange(eHF_COLORS, 0, kLayers);
  // A zero half-texel offset (the offset is 0 over the viewport's size).
  if (active(eHF_UV_OFFSET)) {
    const f32 zero[2] = {0.0f, 0.0f};
    t->SetShaderConstantVector2(eHF_UV_OFFSET, zero);
  }
  CShader::CommitChanges();
}

}  // namespace orgl
