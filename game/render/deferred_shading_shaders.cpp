/*
 * Gives the engine's deferred shading shader two game variants by overriding its commit, parameter
 * and technique steps. In A the setters only record a binding and hold a reference to its texture;
 * the bindings reach the slot table at CommitChanges, ahead of the engine's own commit. B adds no
 * state and changes just the commit path and the key comparison.
 */
#include "game/render/deferred_shading_shaders.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/shader_accessory.h"

namespace {

const orgl::S_SHADER_PARAM_DESC kDeferredAParams[] = {
    {"vShadingFactor", 1u << orgl::eSPS_PIXEL, orgl::eSPT_FLOAT4, 0},
};

// The pass samples input 6 with its own filter and addressing: the low ten
// bits stay, the upper ones become 0x9400.
void SetInput6Sampler(const orgl::S_TEXTURE_BINDING* texture) {
  // The binding lives in a texture object the shader holds; the sampler word
  // is the object's own state, changed for all its users.
  auto* shared = const_cast<orgl::S_TEXTURE_BINDING*>(texture);
  // For example 0x2BFF keeps 0x3FF and becomes 0x97FF. A second pass over 0x97FF gives 0x97FF
  // again, so repeating this at every commit does no further change.
  shared->samplerKey = orgl::WithFirstSamplerWord(shared->samplerKey,
                                                  (orgl::FirstSamplerWord(shared->samplerKey) & 0x3FF) | 0x9400);
}

}  // namespace

// ---- A -------------------------------------------------------------------------------------------

const orgl::S_SHADER_PARAM_LIST* CGameDeferredShadingShaderA::OwnParameters() {
  // Built once, on the first call, and static so that the returned pointer stays valid.
  static const orgl::S_SHADER_PARAM_LIST list =
      orgl::ChainParameters(CPhysicallyBasedDeferredShadingShader::OwnParameters(), 1, kDeferredAParams);
  return &list;
}

// The bindings point into the held textures, so they are cleared along with the references.
void CGameDeferredShadingShaderA::Destroy() {
  orgl::HoldResource<orgl::CResource>(&m_input17Holder, nullptr);
  orgl::HoldResource<orgl::CResource>(&m_input6Holder, nullptr);
  m_input17 = m_input6 = nullptr;
  CPhysicallyBasedDeferredShadingShader::Destroy();
}

// The binding pointer does not keep its texture alive; the holder does, so both are replaced
// together. Ids other than 6 and 17 go to the engine class.
bool CGameDeferredShadingShaderA::SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* texture,
                                                      orgl::CResource* holder) {
  if (id == kInput6Id) {
    m_input6 = texture;
    orgl::HoldResource(&m_input6Holder, holder);
    return true;
  }
  if (id == kInput17Id) {
    m_input17 = texture;
    orgl::HoldResource(&m_input17Holder, holder);
    return true;
  }
  return CPhysicallyBasedDeferredShadingShader::SetTextureParameter(id, texture, holder);
}

// Null passes a null binding and a null holder, which drops the reference to the previous texture.
void CGameDeferredShadingShaderA::SetTexture6(orgl::CDX11Texture* texture) {
  SetTextureParameter(kInput6Id, texture ? &texture->m_binding : nullptr, texture);
}

void CGameDeferredShadingShaderA::SetTexture17(orgl::CDX11Texture* texture) {
  SetTextureParameter(kInput17Id, texture ? &texture->m_binding : nullptr, texture);
}

void CGameDeferredShadingShaderA::CommitChanges() {
  // A pending technique or stale pass group is settled before the slots are looked up by input id.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  const u32 slot17 = orgl::BoundTextureSlot(this, kInput17Id);
  if (slot17 != kNoSlot) m_textureSlots[slot17] = m_input17;
  const u32 slot6 = orgl::BoundTextureSlot(this, kInput6Id);
  // When input 6 has no slot, its texture's sampler word is left alone. A null input is still
  // written, which clears the slot.
  if (slot6 != kNoSlot) {
    if (m_input6) SetInput6Sampler(m_input6);
    m_textureSlots[slot6] = m_input6;
  }
  CPhysicallyBasedDeferredShadingShader::CommitChanges();
}

bool CGameDeferredShadingShaderA::InitParameters() {
  if (!CPhysicallyBasedDeferredShadingShader::InitParameters()) return false;
  if (m_ownTable) m_ownTable->SetShaderConstantFloat(eGDS_FACTOR, 1.0f);
  return true;
}

void CGameDeferredShadingShaderA::SetFactor(f32 factor) {
  if (m_ownTable) m_ownTable->SetShaderConstantFloat(eGDS_FACTOR, factor);
}

bool CGameDeferredShadingShaderA::IsTechniqueCompatible(const void* candidate, const void* request) {
  if (!CPhysicallyBasedDeferredShadingShader::IsTechniqueCompatible(candidate, request)) return false;
  // A key shorter than 8 bytes has no complete second word, so the engine's answer stands and
  // nothing past the key is read.
  if (!m_file || m_file->GetStateBlockSize(eSB_TECHNIQUE) < 8) return true;
  return std::memcmp(static_cast<const u8*>(candidate) + 4, static_cast<const u8*>(request) + 4, 4) == 0;
}

// ---- B -------------------------------------------------------------------------------------------

void CGameDeferredShadingShaderB::CommitChanges() {
  // Continues with the standard shader's commit and bypasses the deferred class's own, which would
  // bind a cleared G-buffer input as null.
  CommitInputsAndCamera(true);
  CPhysicallyBasedStandardShader::CommitChanges();
}

bool CGameDeferredShadingShaderB::IsTechniqueCompatible(const void* candidate, const void* request) {
  if (!m_file) return false;
  // A 12-byte key is compared over 8 bytes, a 4-byte key over 4. Size 0 is refused explicitly,
  // since memcmp over no bytes reports equality.
  const u32 bytes = std::min(m_file->GetStateBlockSize(eSB_TECHNIQUE), 8u);
  return bytes != 0 && std::memcmp(candidate, request, bytes) == 0;
}
