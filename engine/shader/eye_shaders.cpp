/*
 * Keeps two shader inputs up to date, the camera's view matrix and a highlight clamp.
 * InitParameters sets the defaults and attaches the matrix member to its slot; CommitChanges then
 * refreshes both slots before the base class commits them. The translucent variant extends the
 * parameter list and runs the same initialisation first.
 */
#include "engine/shader/eye_shaders.h"

#include <iterator>

#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"

namespace orgl {

namespace {

// The enum indexes these rows, so both orders must agree; the assert below checks only the count.
const S_SHADER_PARAM_DESC kEyeParams[] = {
    {"mTwinkleW2V", 1u << eSPS_VERTEX, eSPT_MATRIX, 0},
    {"spMax", 0, eSPT_FLOAT, 0},
    {"prvSpMax", 1u << eSPS_PIXEL, eSPT_FLOAT, 0},
};
static_assert(std::size(kEyeParams) == CTwinkleEyeShader::eEYE_COUNT);
const S_SHADER_PARAM_LIST kEyeList = {nullptr, 0, CTwinkleEyeShader::eEYE_COUNT, kEyeParams};

const S_SHADER_PARAM_DESC kTranslucentEyeParams[] = {
    {"mTwinkleRGBScale", 1u << eSPS_PIXEL, eSPT_FLOAT, 0},
    {"mTwinkleAlphaScale", 1u << eSPS_PIXEL, eSPT_FLOAT, 0},
};
// The two new slots follow the three inherited ones, at indices 3 and 4.
const S_SHADER_PARAM_LIST kTranslucentEyeList =
    ChainParameters(&kEyeList, u32(std::size(kTranslucentEyeParams)), kTranslucentEyeParams);

}  // namespace

const S_SHADER_PARAM_LIST* CTwinkleEyeShader::OwnParameters() { return &kEyeList; }
const S_SHADER_PARAM_LIST* CTwinkleEyeTranslucenceShader::OwnParameters() { return &kTranslucentEyeList; }

bool CTwinkleEyeShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  t->SetShaderConstantFloat(eEYE_SP_MAX, 0.0f);
  t->SetShaderConstantFloat(eEYE_PRV_SP_MAX, kNoClamp);
  m_w2v = kIdentityMatrix;
  // The slot refers to m_w2v itself, so the member has to live as long as the table uses it.
  return t->AttachStorage(eEYE_W2V, &m_w2v, sizeof m_w2v);
}

bool CTwinkleEyeTranslucenceShader::InitParameters() {
  if (!CTwinkleEyeShader::InitParameters()) return false;
  m_ownTable->SetShaderConstantFloat(eEYE_RGB_SCALE, 1.0f);
  m_ownTable->SetShaderConstantFloat(eEYE_ALPHA_SCALE, 1.0f);
  return true;
}

void CTwinkleEyeShader::CommitChanges() {
  if (CShaderParameterTable* t = m_ownTable) {
    const S_CAMERA* camera = ShaderCamera(this);
    if (camera && (t->m_active & u64{1} << eEYE_W2V)) t->SetShaderConstantMatrix(eEYE_W2V, &camera->view.m[0][0]);
    // The clamp follows the maximum only when the game changed it; no
    // stage uploads spMax, so its dirty bit is cleared here.
    constexpr u64 kSpMaxBit = u64{1} << eEYE_SP_MAX;
    if (t->m_dirty & kSpMaxBit) {
      const f32 maximum = t->Slot(eEYE_SP_MAX).value.floats[0];
      // A maximum of 2.5 gives a clamp of 2.5; a maximum of 0 means no limit.
      t->SetShaderConstantFloat(eEYE_PRV_SP_MAX, maximum == 0.0f ? kNoClamp : maximum);
      t->m_dirty &= ~kSpMaxBit;
    }
  }
  // Last, so that the values written above go out with this commit.
  CShader::CommitChanges();
}

}  // namespace orgl
