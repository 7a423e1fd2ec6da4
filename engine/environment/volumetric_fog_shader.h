#pragma once
// The compute shader of the volumetric fog: pass 0 scatters light into the
// current volume (reading the history volume), pass 1 integrates the
// scattering volume into the integrated one, pass 2 clears a volume. It
// keeps the 240-byte constant block and the resources the fog object
// fills, and turns them into compute-stage bindings when a pass commits.
#include <cstddef>

#include "engine/shader/shader.h"

namespace orgl {

class CDX11Buffer;
class CDX11ConstantBuffer;
class CDX11Texture;
class CDX11VolumeTexture;

// Uploaded unchanged into compute constant buffer slot 1.
struct alignas(16) S_VOLUMETRIC_FOG_BLOCK {
  S_FLOAT_MATRIX44 cameraToWorld;
  S_FLOAT_MATRIX44 previousViewProjection;
  f32 frustum[4];  // tan(fov / 2) x aspect, tan(fov / 2), near, far
  f32 depthA;
  f32 depthB;
  f32 depthRatio;     // depth fraction x far / near
  f32 logDepthRange;  // ln(depth fraction x far) - ln(near)
  f32 eye[4];         // x, y, z, depth fraction
  f32 jitter;         // -1: no jitter
  f32 historyWeight;  // -1: the history may not be used
  f32 one;
  u32 reserved0;
  u32 lightCounts[3];  // parallel, point, spot
  u32 reserved1;
  f32 noiseOffset[3];
  f32 scatterTerm;  // 0.01 / (C + 0.1), 0 for C = 0
  u32 wordA;
  u32 wordB;
  u32 reserved2[2];
};
static_assert(sizeof(S_VOLUMETRIC_FOG_BLOCK) == 240);
static_assert(offsetof(S_VOLUMETRIC_FOG_BLOCK, frustum) == 128);
static_assert(offsetof(S_VOLUMETRIC_FOG_BLOCK, eye) == 160);
static_assert(offsetof(S_VOLUMETRIC_FOG_BLOCK, lightCounts) == 192);
static_assert(offsetof(S_VOLUMETRIC_FOG_BLOCK, noiseOffset) == 208);
static_assert(offsetof(S_VOLUMETRIC_FOG_BLOCK, wordA) == 224);

class CVolumetricFogShader : public CShader {
 public:
  enum : u32 { ePASS_SCATTER, ePASS_INTEGRATE, ePASS_CLEAR };
  enum : u32 { eVF_CLEAR_VALUE, eVF_COUNT };
  static constexpr u32 kLightKinds = 3;
  static constexpr u32 kShadowInputs = 4;
  static constexpr u32 kExtraTextures = 3;
  static constexpr u32 kConstantSlot = 1;
  // Ids of the compute texture list: the noise texture, the history (input)
  // volume, then the four shadow inputs.
  static constexpr u32 kNoiseId = 128, kHistoryId = 129, kFirstShadowId = 130;
  // Words of the technique record (after its five key words) that hold the
  // slots of the three light buffers, then of the three extra textures.
  static constexpr u32 kKeyWords = 5;
  static constexpr u32 kFirstLightBufferWord = 5, kFirstExtraTextureWord = 8;

  ~CVolumetricFogShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();
  // The constants the creator adds to the shader's own: "g_fClearVal".
  static const S_SHADER_PARAM_LIST* GetExtraParameterTable() { return OwnParameters(); }

  [[nodiscard]] bool InitParameters() override;
  void CommitStates(void* target) override;
  void CommitChanges() override;
  // True when the five words of the two technique keys are equal.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
  // After a dispatch: the pass reset, the noise, UAV 0, light-buffer and
  // extra-texture slots unbound.
  void UnbindResources();

  // ---- what the fog object sets (volumes, buffers and textures held)
  void SetNoiseTexture(CDX11Texture* texture);
  void SetLightBuffer(u32 kind, CDX11Buffer* buffer);
  // Pass 0 writes `current` and reads `history`.
  void SetScatteringVolumes(CDX11VolumeTexture* current, CDX11VolumeTexture* history);
  // Passes 1 and 2 write `output`; pass 1 reads `input` (the history binding).
  void SetIntegrationVolumes(CDX11VolumeTexture* output, CDX11VolumeTexture* input);
  void SetClearValue(f32 r, f32 g, f32 b, f32 a);
  void SetShadowMap(const S_TEXTURE_BINDING* input);
  void SetShadowInputPair(const S_TEXTURE_BINDING* input1, const S_TEXTURE_BINDING* input3);
  void SetShadowInput2(const S_TEXTURE_BINDING* input);
  void SetExtraTexture(u32 index, CDX11Texture* texture);

  S_VOLUMETRIC_FOG_BLOCK& Block() { return m_block; }
  CDX11ConstantBuffer* GetConstantBuffer() const { return m_constants; }
  u32 GetNoiseSlot() const { return m_noiseSlot; }
  u32 GetHistorySlot() const { return m_historySlot; }
  u32 GetShadowSlot(u32 i) const { return m_shadowSlots[i]; }
  u32 GetLightBufferSlot(u32 kind) const { return m_bufferSlots[kind]; }
  u32 GetExtraTextureSlot(u32 i) const { return m_bufferSlots[kLightKinds + i]; }

 private:
  enum : u32 { eVOL_SCATTER_OUT, eVOL_HISTORY, eVOL_INTEGRATE_OUT, eVOL_COUNT };
  // The pass's constant work, shared by CommitStates and CommitChanges.
  void WritePassStates();
  void BindPassResources();
  u32 TechniqueSlot(u32 word) const;

  S_VOLUMETRIC_FOG_BLOCK m_block{};
  CDX11ConstantBuffer* m_constants = nullptr;
  CDX11Texture* m_noise = nullptr;
  CDX11Buffer* m_lightBuffers[kLightKinds] = {};
  CDX11VolumeTexture* m_volumes[eVOL_COUNT] = {};
  const S_TEXTURE_BINDING* m_shadowInputs[kShadowInputs] = {};
  CDX11Texture* m_extraTextures[kExtraTextures] = {};
  f32 m_clearValue[4] = {};
  u32 m_noiseSlot = kNoSlot;
  u32 m_historySlot = kNoSlot;
  u32 m_shadowSlots[kShadowInputs] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
  u32 m_bufferSlots[kLightKinds + kExtraTextures] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot, kNoSlot};
};

}  // namespace orgl
