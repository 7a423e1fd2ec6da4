/*
 * Records the fog's constants and resources through plain setters and turns them into
 * compute-stage state when a pass commits. InitParameters resolves the slots, and a slot left at
 * kNoSlot is skipped at every bind and unbind. CommitChanges selects a pending technique, writes
 * constants and sampler keys, then binds by m_currentPass, so the setters must run before it.
 * Scatter and integrate share one history entry, which each volume setter overwrites. Textures,
 * buffers and volumes are held by reference, but shadow inputs are bare pointers that must stay
 * valid until the commit.
 */
#include "engine/environment/volumetric_fog_shader.h"

#include <cstring>
#include <iterator>

#include "engine/core/byte_order.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

const S_SHADER_PARAM_DESC kFogShaderParams[] = {
    {"g_fClearVal", 1u << eSPS_COMPUTE, eSPT_FLOAT4, 0},
};
// This catches a changed entry count but not a changed order, and eVF_CLEAR_VALUE is used as the
// parameter index.
static_assert(std::size(kFogShaderParams) == CVolumetricFogShader::eVF_COUNT);
const S_SHADER_PARAM_LIST kFogShaderList = {nullptr, 0, CVolumetricFogShader::eVF_COUNT, kFogShaderParams};

// Point filtering (minification, magnification, mip) with wrapped U and V;
// W and the most detailed mip kept.
void SetNoiseSampler(S_TEXTURE_BINDING* b) {
  // The mask keeps bits 4 to 9 of the first sampler word, and the rest is replaced whatever it
  // held before.
  b->samplerKey = WithFirstSamplerWord(b->samplerKey, (FirstSamplerWord(b->samplerKey) & 0x3F0) | 0x4000);
}

// Linear filtering (all three) with clamped U, V and W; the most detailed
// mip kept.
void SetHistorySampler(S_TEXTURE_BINDING* b) {
  // Bits 4 and 5, which the noise sampler keeps, are replaced here because W is clamped too.
  b->samplerKey = WithFirstSamplerWord(b->samplerKey, (FirstSamplerWord(b->samplerKey) & 0x3C0) | 0x9415);
}

}  // namespace

const S_SHADER_PARAM_LIST* CVolumetricFogShader::OwnParameters() { return &kFogShaderList; }

// Setting a held pointer to null drops its reference. The shadow inputs have no release because
// they were never held.
CVolumetricFogShader::~CVolumetricFogShader() {
  if (m_constants) ReleaseResourceRef(m_constants);
  HoldResource(&m_noise, static_cast<CDX11Texture*>(nullptr));
  for (CDX11Buffer*& b : m_lightBuffers) HoldResource(&b, static_cast<CDX11Buffer*>(nullptr));
  for (CDX11VolumeTexture*& v : m_volumes) HoldResource(&v, static_cast<CDX11VolumeTexture*>(nullptr));
  for (CDX11Texture*& t : m_extraTextures) HoldResource(&t, static_cast<CDX11Texture*>(nullptr));
}

// Reads a slot number from the technique record. The record must reach the end of the word: word
// 10 needs 44 bytes. A missing record, a short one or a slot of kTextureSlots or more gives
// kNoSlot.
u32 CVolumetricFogShader::TechniqueSlot(u32 word) const {
  if (!m_technique || GetTechniqueSize() < 4 * (word + 1)) return kNoSlot;
  const u32 slot = LoadLe32(m_technique + 4 * word);
  return slot < kTextureSlots ? slot : kNoSlot;
}

bool CVolumetricFogShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  m_constants =
      GetGraphicsDevice() ? GetGraphicsDevice()->CreateConstantBuffer(sizeof(S_VOLUMETRIC_FOG_BLOCK)) : nullptr;
  if (!m_constants) return false;
  // Identity in previousViewProjection is the mark for no usable history, so a zeroed matrix would
  // not do.
  m_block = {};
  m_block.cameraToWorld = kIdentityMatrix;
  m_block.previousViewProjection = kIdentityMatrix;
  m_noiseSlot = FindComputeTextureSlot(kNoiseId);
  m_historySlot = FindComputeTextureSlot(kHistoryId);
  for (u32 i = 0; i < kShadowInputs; ++i) m_shadowSlots[i] = FindComputeTextureSlot(kFirstShadowId + i);
  // One array serves both groups: entries 0-2 come from words 5-7 (light buffers), entries 3-5
  // from words 8-10 (extra textures).
  for (u32 i = 0; i < kLightKinds; ++i) m_bufferSlots[i] = TechniqueSlot(kFirstLightBufferWord + i);
  for (u32 i = 0; i < kExtraTextures; ++i) m_bufferSlots[kLightKinds + i] = TechniqueSlot(kFirstExtraTextureWord + i);
  // The light list binds at the compute stage for this shader.
  if (CShaderAccessory* lights = FindAccessory("ClusterLightList"))
    CClusterLightListAccessory::SetComputeMode(static_cast<CClusterLightListAccessory*>(lights), 1);
  std::memset(m_clearValue, 0, sizeof m_clearValue);
  return true;
}

bool CVolumetricFogShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, kKeyWords * sizeof(u32));
}

// The integrate pass has no constants of its own, so nothing is written for it.
void CVolumetricFogShader::WritePassStates() {
  if (m_currentPass == ePASS_SCATTER) {
    // The whole block is copied at each scatter commit, so a value changed between two iterations
    // reaches the next dispatch.
    if (void* data = m_constants->Lock(kLockWrite, nullptr)) {
      std::memcpy(data, &m_block, sizeof m_block);
      m_constants->Unlock();
    }
    // The sampler key lives in the texture's own binding, so it must be set before
    // BindPassResources passes that binding on.
    if (m_noise) SetNoiseSampler(&m_noise->m_binding);
    if (m_volumes[eVOL_HISTORY]) SetHistorySampler(&m_volumes[eVOL_HISTORY]->m_binding);
  } else if (m_currentPass == ePASS_CLEAR && m_ownTable) {
    m_ownTable->SetShaderConstantVector(eVF_CLEAR_VALUE, m_clearValue);
  }
}

void CVolumetricFogShader::CommitStates(void* target) {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  WritePassStates();
  CShader::CommitStates(target);
}

// Expects the sampler keys to be written already. Absent resources and unresolved slots are
// skipped, which leaves their slots as they were.
void CVolumetricFogShader::BindPassResources() {
  CDX11SynergisticGraphicsContext* c = m_context;
  auto bindTexture = [c](u32 slot, const S_TEXTURE_BINDING* b) {
    if (b && slot != kNoSlot) c->SetTextureSampler(kStageCompute, slot, b);
  };
  // A volume without an unordered access view yields null, which empties the UAV slot.
  auto uav = [](CDX11VolumeTexture* v) { return v->m_uavs.Size() ? v->m_uavs[0].get() : nullptr; };
  CDX11VolumeTexture* history = m_volumes[eVOL_HISTORY];
  if (m_currentPass == ePASS_SCATTER) {
    c->SetConstantBuffer(kStageCompute, kConstantSlot, m_constants);
    if (m_noise) bindTexture(m_noiseSlot, &m_noise->m_binding);
    if (CDX11VolumeTexture* current = m_volumes[eVOL_SCATTER_OUT]) c->SetComputeUav(0, uav(current));
    if (history) bindTexture(m_historySlot, &history->m_binding);
    for (u32 i = 0; i < kShadowInputs; ++i) bindTexture(m_shadowSlots[i], m_shadowInputs[i]);
    for (u32 k = 0; k < kLightKinds; ++k)
      if (m_lightBuffers[k] && m_bufferSlots[k] != kNoSlot)
        c->SetShaderResource(kStageCompute, m_bufferSlots[k], m_lightBuffers[k]);
    for (u32 i = 0; i < kExtraTextures; ++i)
      if (m_extraTextures[i]) bindTexture(m_bufferSlots[kLightKinds + i], &m_extraTextures[i]->m_binding);
  } else if (m_currentPass == ePASS_INTEGRATE || m_currentPass == ePASS_CLEAR) {
    if (CDX11VolumeTexture* output = m_volumes[eVOL_INTEGRATE_OUT]) c->SetComputeUav(0, uav(output));
    if (history) bindTexture(m_historySlot, &history->m_binding);
  }
}

void CVolumetricFogShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  WritePassStates();
  BindPassResources();
  CShader::CommitChanges();
}

// Releasing UAV 0 matters because Direct3D 11 does not let a volume be written and sampled at
// once, and the next pass may read what this one wrote.
void CVolumetricFogShader::UnbindResources() {
  ResetPass();
  CDX11SynergisticGraphicsContext* c = m_context;
  if (m_noiseSlot != kNoSlot) c->SetTextureSampler(kStageCompute, m_noiseSlot, nullptr);
  c->SetComputeUav(0, nullptr);
  for (u32 k = 0; k < kLightKinds; ++k)
    if (m_bufferSlots[k] != kNoSlot) c->SetShaderResource(kStageCompute, m_bufferSlots[k], nullptr);
  for (u32 i = 0; i < kExtraTextures; ++i)
    if (m_bufferSlots[kLightKinds + i] != kNoSlot)
      c->SetTextureSampler(kStageCompute, m_bufferSlots[kLightKinds + i], nullptr);
}

void CVolumetricFogShader::SetNoiseTexture(CDX11Texture* texture) { HoldResource(&m_noise, texture); }

void CVolumetricFogShader::SetLightBuffer(u32 kind, CDX11Buffer* buffer) {
  if (kind < kLightKinds) HoldResource(&m_lightBuffers[kind], buffer);
}

void CVolumetricFogShader::SetScatteringVolumes(CDX11VolumeTexture* current, CDX11VolumeTexture* history) {
  HoldResource(&m_volumes[eVOL_SCATTER_OUT], current);
  HoldResource(&m_volumes[eVOL_HISTORY], history);
}

// This replaces the history entry, so SetScatteringVolumes must be called again before the next
// scatter pass.
void CVolumetricFogShader::SetIntegrationVolumes(CDX11VolumeTexture* output, CDX11VolumeTexture* input) {
  HoldResource(&m_volumes[eVOL_INTEGRATE_OUT], output);
  HoldResource(&m_volumes[eVOL_HISTORY], input);
}

void CVolumetricFogShader::SetClearValue(f32 r, f32 g, f32 b, f32 a) {
  m_clearValue[0] = r, m_clearValue[1] = g, m_clearValue[2] = b, m_clearValue[3] = a;
}

void CVolumetricFogShader::SetShadowMap(const S_TEXTURE_BINDING* input) { m_shadowInputs[0] = input; }

// Inputs 1 and 3 are set together; input 2 has its own setter.
void CVolumetricFogShader::SetShadowInputPair(const S_TEXTURE_BINDING* input1, const S_TEXTURE_BINDING* input3) {
  m_shadowInputs[1] = input1;
  m_shadowInputs[3] = input3;
}

void CVolumetricFogShader::SetShadowInput2(const S_TEXTURE_BINDING* input) { m_shadowInputs[2] = input; }

void CVolumetricFogShader::SetExtraTexture(u32 index, CDX11Texture* texture) {
  if (index < kExtraTextures) HoldResource(&m_extraTextures[index], texture);
}

}  // namespace orgl
