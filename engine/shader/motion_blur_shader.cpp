/*
 * Prepares the constants, source texture and blend state for a pass that draws with last frame's
 * bones and transforms. InitParameters attaches the member arrays as storage for the four
 * constants, and SetPreviousBones can attach the caller's array in place of the first.
 * ResolvePassCount saves the blend state before replacing it and EndPass writes it back, so
 * EndPass relies on a ResolvePassCount before it. CommitChanges belongs between the two, inside an
 * open pass.
 */
#include "engine/shader/motion_blur_shader.h"

#include <iterator>

#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

const S_SHADER_PARAM_DESC kMotionBlurParams[] = {
    {"mPrevL2W", 1u << eSPS_VERTEX, eSPT_FLOAT4, 96},
    {"mPrevW2P", 1u << eSPS_VERTEX, eSPT_MATRIX, 0},
    {"mCurW2V", 1u << eSPS_VERTEX, eSPT_MATRIX, 0},
    {"mPrevW2V", 1u << eSPS_VERTEX, eSPT_MATRIX, 0},
};
// Only the count is checked here. The order must follow the enum too, because the slots are
// addressed by its values.
static_assert(std::size(kMotionBlurParams) == CMotionBlurShader::eMB_COUNT);
const S_SHADER_PARAM_LIST kMotionBlurList = {nullptr, 0, CMotionBlurShader::eMB_COUNT, kMotionBlurParams};

}  // namespace

const S_SHADER_PARAM_LIST* CMotionBlurShader::OwnParameters() { return &kMotionBlurList; }

CMotionBlurShader::~CMotionBlurShader() { HoldResource(&m_source, static_cast<CDX11Texture*>(nullptr)); }

void CMotionBlurShader::SetSourceTexture(CDX11Texture* texture) { HoldResource(&m_source, texture); }

bool CMotionBlurShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  t->AttachStorage(eMB_PREV_L2W, m_bones, sizeof m_bones);
  t->AttachStorage(eMB_PREV_W2P, &m_prevW2P, 64);
  t->AttachStorage(eMB_CUR_W2V, &m_curW2V, 64);
  t->AttachStorage(eMB_PREV_W2V, &m_prevW2V, 64);
  return true;
}

bool CMotionBlurShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 4);
}

void CMotionBlurShader::SetPreviousBones(const S_FLOAT_VECTOR4* matrices, u32 count) {
  CShaderParameterTable* t = m_ownTable;
  // The product is taken in 64 bits so a huge count cannot wrap before the clamp. 40 bones give
  // 120 registers, or 1920 bytes.
  if (!t) return;
  // Element counts are 16-bit: more bones than that never reach a shader.
  const u32 registers = u32(std::min<u64>(u64{count} * 3, 0xFFFF));
  t->AttachStorage(eMB_PREV_L2W, const_cast<S_FLOAT_VECTOR4*>(matrices), registers * u32{sizeof(S_FLOAT_VECTOR4)});
  // Marks every register of the new array for upload, but only if the slot really took the array
  // as its storage.
  if (t->Slot(eMB_PREV_L2W).valueState == eSVS_STORAGE) t->WidenDirtyRange(eMB_PREV_L2W, 0, registers);
}

u32 CMotionBlurShader::ResolvePassCount() {
  CDX11SynergisticGraphicsContext* c = m_context;
  // Nothing bound before may be sampled by the velocity pass.
  for (u32 slot = 0; slot < kTextureSlots; ++slot) c->SetTextureSampler(kStagePixel, slot, nullptr);
  // Must be read before the two setters below, or EndPass would restore the pass's own blending.
  m_savedBlend = c->GetBlendEnable(0) ? 1 : 0;
  m_savedBlendWord = c->GetBlendWord(0);
  c->SetBlendEnable(0, true);
  c->SetBlendFunction(kBlendWord);
  return 1;
}

void CMotionBlurShader::EndPass() {
  CDX11SynergisticGraphicsContext* c = m_context;
  c->SetBlendEnable(0, m_savedBlend != 0);
  c->SetBlendFunction(m_savedBlendWord);
}

void CMotionBlurShader::CommitChanges() {
  // A negative index means no pass is open, so there is nothing to commit to.
  if (m_currentPass < 0) return;
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  if (m_flags & kFlagBindingsMissing) (void)ApplyPass(u32(m_currentPass));
  m_context->SetTextureSampler(kStagePixel, 0, m_source ? &m_source->m_binding : nullptr);
  m_stateManager->CommitConstants();
}

}  // namespace orgl
