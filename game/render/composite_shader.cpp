/*
 * Feeds two textures and two inverse camera matrices to a full-screen pass. InitParameters ties
 * the matrices to the shader's own parameter table, and SetInputs holds the textures.
 * CommitChanges then brings the texture slots and matrices up to date ahead of the base class's
 * commit.
 */
#include "game/render/composite_shader.h"

#include "engine/gfx/texture.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_inputs.h"
#include "engine/shader/technique_words.h"

namespace {

constexpr u8 kCompositePixel = 1u << orgl::eSPS_PIXEL;
const orgl::S_SHADER_PARAM_DESC kCompositeParams[] = {
    {"mP2W", kCompositePixel, orgl::eSPT_MATRIX, 0},
    {"mV2W", kCompositePixel, orgl::eSPT_MATRIX, 0},
};
// The enum values serve as indices into this table, so a row added here needs its enumerator at
// the same position.
static_assert(std::size(kCompositeParams) == CCompositeShader::eCS_COUNT);
const orgl::S_SHADER_PARAM_LIST kCompositeList = {nullptr, 0, CCompositeShader::eCS_COUNT, kCompositeParams};


}  // namespace

const orgl::S_SHADER_PARAM_LIST* CCompositeShader::OwnParameters() { return &kCompositeList; }

void CCompositeShader::Destroy() {
  // Null inputs give up both texture references before the base class tears down.
  SetInputs(nullptr, nullptr);
  CShader::Destroy();
}

void CCompositeShader::SetInputs(orgl::CDX11Texture* a, orgl::CDX11Texture* b) {
  orgl::HoldResource(&m_inputA, a);
  orgl::HoldResource(&m_inputB, b);
}

bool CCompositeShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  m_inverseViewProjection = orgl::kIdentityMatrix;
  m_inverseView = orgl::kIdentityMatrix;
  if (m_ownTable) {
    // The table is given the members' addresses, so the matrices have to stay in the shader
    // object.
    m_ownTable->AttachStorage(eCS_INVERSE_VIEW_PROJECTION, &m_inverseViewProjection, sizeof m_inverseViewProjection);
    m_ownTable->AttachStorage(eCS_INVERSE_VIEW, &m_inverseView, sizeof m_inverseView);
  }
  return true;
}

void CCompositeShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  const std::pair<u32, orgl::CDX11Texture*> inputs[] = {{kInputAId, m_inputA}, {kInputBId, m_inputB}};
  for (const auto& [id, texture] : inputs) {
    const u32 slot = orgl::BoundTextureSlot(this, id);
    // An input the shader does not bind is skipped, while a null texture clears its slot so that
    // no earlier binding stays there.
    if (slot != kNoSlot) m_textureSlots[slot] = texture ? &texture->m_binding : nullptr;
  }
  // Runs before the base commit, which uploads the parameters flagged here.
  orgl::CommitInverseCameraMatrices(this, &m_inverseViewProjection, eCS_INVERSE_VIEW_PROJECTION, &m_inverseView,
                                    eCS_INVERSE_VIEW);
  CShader::CommitChanges();
}

bool CCompositeShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Compares 4 bytes, the first u32 of the technique.
  return orgl::TechniquePrefixEqual(this, candidate, request, 4);
}
