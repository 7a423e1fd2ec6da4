/*
 * Implements the parts of the physically based shaders that do not depend on the template: option
 * reading, specular map terms, technique matching and the deferred-shading shader. The deferred
 * shader keeps its textures in m_inputs when they are set and copies them into texture slots at
 * commit, once the technique and pass group are up to date. It then refreshes the inverse camera
 * matrices and hands over to the standard commit for the ambient constants. Setters therefore take
 * effect at the next commit, not at once.
 */
#include "engine/shader/pb_shader.h"

#include "engine/gfx/texture.h"
#include "engine/shader/shader_inputs.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u8 kPbPixel = kShaderPixelOnly;
constexpr u32 kMultiMapMax = 8;

const S_SHADER_PARAM_DESC kAnisotropicEntries[] = {{"vASp", kPbPixel, eSPT_FLOAT2, 0}};
// Order must follow eDS_P2W and eDS_V2W, by which the matrices are attached and committed.
const S_SHADER_PARAM_DESC kDeferredEntries[] = {{"mP2W", kPbPixel, eSPT_MATRIX, 0}, {"mV2W", kPbPixel, eSPT_MATRIX, 0}};

// Technique words 0..n-1 of both records equal.
bool SameTechniqueWords(const void* a, const void* b, u32 words) {
  return std::memcmp(a, b, 4 * words) == 0;
}

}  // namespace

// Indexed by E_PB_SLOT, so rows and enum must stay in step. The 2 on vAmbSpcWgt fits the
// template's eight weights at four to a register.
const S_SHADER_PARAM_DESC kPhysicallyBasedParameters[ePB_SLOTS] = {
    {"vAmbParam", kPbPixel, eSPT_FLOAT4, 0},  {"vAmbOccRat", kPbPixel, eSPT_FLOAT4, 0},
    {"vAmbSpcWgt", kPbPixel, eSPT_FLOAT4, 2}, {"nAmbSpcNum", kPbPixel, eSPT_INT, 0},
    {"vAmbDifScl", kPbPixel, eSPT_FLOAT4, 0}, {"vAmbSpcScl", kPbPixel, eSPT_FLOAT4, 0},
};

bool ReadMultiAmbientSpecularMapOption(const CShaderFile* file, u32* count, bool* branch, u32 minCount) {
  if (!file) return false;
  const u32 hash = HashAccessoryName("MultiAmbientSpecularMap");
  for (u32 i = 0; i < file->GetAccessoryCount(); ++i) {
    S_SHADER_ACCESSORY_DESC desc;
    // Descriptions that cannot be read are passed over; the first one that matches ends the
    // search.
    if (!file->GetAccessory(i, &desc) || desc.nameHash != hash) continue;
    u32 value;
    // With minCount 1, a Count of 0 becomes 1 and a Count of 12 becomes 8.
    if (FindAccessoryOption(desc, "Count", &value)) *count = std::clamp<u32>(value, minCount, kMultiMapMax);
    if (FindAccessoryOption(desc, "Branch", &value)) *branch = value != 0;
    return true;
  }
  return false;
}

void AmbientSpecularMapTerms(const S_TEXTURE_BINDING* texture, f32* mips, f32* inverseWidth) {
  if (!texture) {
    *mips = *inverseWidth = 0.0f;
    return;
  }
  // Ten levels give 9 and a width of 256 gives 1/256. Zero levels are tested first because levels
  // - 1 would wrap in unsigned arithmetic, and a zero width would divide by zero.
  const u32 levels = texture->MipCount();
  *mips = levels ? f32(levels - 1) : 0.0f;
  *inverseWidth = texture->width ? 1.0f / f32(texture->width) : 0.0f;
}

// ---- standard and anisotropic --------------------------------------------------------------------

bool CPhysicallyBasedStandardShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Without a file, four words (16 bytes) are compared.
  const u32 size = m_file ? m_file->GetStateBlockSize(eSB_TECHNIQUE) : 16;
  // Words beyond the record are never read.
  const u32 words = std::min<u32>(size / 4, size >= 24 ? 6 : size >= 20 ? 5 : 4);
  // A 20-byte record compares five words and one of 24 bytes or more six; an 8-byte record is cut
  // to two.
  return SameTechniqueWords(candidate, request, words);
}

const S_SHADER_PARAM_LIST* CPhysicallyBasedAnisotropicShader::OwnParameters() {
  static const S_SHADER_PARAM_LIST list =
      ChainParameters(CPhysicallyBasedStandardShader::OwnParameters(), 1, kAnisotropicEntries);
  return &list;
}

// ---- deferred shading ----------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CPhysicallyBasedDeferredShadingShader::OwnParameters() {
  // Built once on first use and kept, so the returned pointer stays valid. The two matrices follow
  // the standard slots, which is what eDS_P2W = ePB_SLOTS relies on.
  static const S_SHADER_PARAM_LIST list =
      ChainParameters(CPhysicallyBasedStandardShader::OwnParameters(), 2, kDeferredEntries);
  return &list;
}

void CPhysicallyBasedDeferredShadingShader::Destroy() {
  // Runs to and including kGBufferTextures because index 0 is the screen texture and 1-8 are the
  // G-buffer. The base Destroy comes last, after the final use of these members.
  for (u32 i = 0; i <= kGBufferTextures; ++i) {
    HoldResource<CResource>(&m_inputHolders[i], nullptr);
    m_inputs[i] = nullptr;
  }
  CPhysicallyBasedStandardShader::Destroy();
}

void CPhysicallyBasedDeferredShadingShader::CommitInputsAndCamera(bool skipClearedGBuffer) {
  // Selection comes first so that the slot lookups below work on the technique and pass this draw
  // will use.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  for (u32 i = 0; i <= kGBufferTextures; ++i) {
    // The screen texture at index 0 is exempt: it is written even when null.
    if (skipClearedGBuffer && i > 0 && !m_inputs[i]) continue;
    const u32 slot = BoundTextureSlot(this, i == 0 ? kScreenTextureId : kGBufferFirstId + i - 1);
    if (slot != kNoSlot) m_textureSlots[slot] = m_inputs[i];
  }
  CommitInverseCameraMatrices(this, &m_inverseViewProjection, eDS_P2W, &m_inverseView, eDS_V2W);
}

void CPhysicallyBasedDeferredShadingShader::CommitChanges() {
  // Passing false binds null for cleared G-buffer inputs, so no earlier texture stays in their
  // slots.
  CommitInputsAndCamera(false);
  CPhysicallyBasedStandardShader::CommitChanges();
}

bool CPhysicallyBasedDeferredShadingShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* texture,
                                                                CResource* holder) {
  u32 input;
  if (id == kScreenTextureId)
    input = 0;
  else if (id >= kGBufferFirstId && id < kGBufferFirstId + kGBufferTextures)
    input = 1 + id - kGBufferFirstId;
  else
    return CPhysicallyBasedStandardShader::SetTextureParameter(id, texture, holder);
  // Id 128 lands in input 1 and id 135 in input 8, while 136 already goes to the base class. The
  // raw pointer is all that is stored, so the holder has to keep the texture alive.
  m_inputs[input] = texture;
  HoldResource(&m_inputHolders[input], holder);
  return true;
}

bool CPhysicallyBasedDeferredShadingShader::InitParameters() {
  if (!CPhysicallyBasedStandardShader::InitParameters()) return false;
  if (m_ownTable) {
    // The table uses these members as its storage, so they must stay in place as long as it does.
    m_ownTable->AttachStorage(eDS_P2W, &m_inverseViewProjection, sizeof m_inverseViewProjection);
    m_ownTable->AttachStorage(eDS_V2W, &m_inverseView, sizeof m_inverseView);
  }
  return true;
}

bool CPhysicallyBasedDeferredShadingShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // With no first word to compare, any technique is accepted. Otherwise only word 0 counts, the
  // one SetShadingFlag writes.
  if (!m_file || m_file->GetStateBlockSize(eSB_TECHNIQUE) < 4) return true;
  return SameTechniqueWords(candidate, request, 1);
}

void CPhysicallyBasedDeferredShadingShader::SetShadingFlag(bool on) {
  if (!m_file || m_file->GetStateBlockSize(eSB_TECHNIQUE) < 4 || !m_requested) return;
  u32 word;
  std::memcpy(&word, m_requested, 4);
  // An unchanged flag returns early and spares a new technique selection.
  if (word == u32(on)) return;
  word = u32(on);
  std::memcpy(m_requested, &word, 4);
  m_flags |= kFlagTechniquePending;
}

void CPhysicallyBasedDeferredShadingShader::SetScreenTexture(CDX11Texture* texture) {
  SetTextureParameter(kScreenTextureId, texture ? &texture->m_binding : nullptr, texture);
}

void CPhysicallyBasedDeferredShadingShader::SetGBufferTextures(CDX11Texture* const* textures, u32 count) {
  for (u32 i = 0; i < kGBufferTextures; ++i) {
    // Goes through all eight inputs, so those past count are cleared: a count of 3 sets ids
    // 128-130 and empties 131-135. A null array clears them all.
    CDX11Texture* texture = i < count && textures ? textures[i] : nullptr;
    SetTextureParameter(kGBufferFirstId + i, texture ? &texture->m_binding : nullptr, texture);
  }
}

}  // namespace orgl
