#pragma once
// Volumetric fog: light scattering in a camera-aligned 3-D volume, computed
// by the three compute passes of CVolumetricFogShader. CVolumetricFog owns
// the noise texture and the per-frame light buffers and fills the shader's
// constant block; CVolumetricFogData is one set of volumes (current,
// history, integrated) with the previous frame's view-projection.
//
// One frame: SetShader; BeginLights, AddLight..., EndLights; ClearVolumes
// when the volumes hold nothing valid yet; Begin; SetShadowInputs and
// SetExtraTextures; Render; End; the inputs reset to null; SetShader(null).
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/environment/volumetric_fog_shader.h"

namespace orgl {

class CDX11Buffer;
class CDX11GraphicsDevice;
class CDX11Texture;
class CDX11VolumeTexture;
struct S_CAMERA;

// Light kinds of S_VOLUMETRIC_FOG_LIGHT::kind.
enum : u32 { eVFL_PARALLEL = 1, eVFL_POINT = 2, eVFL_SPOT = 3 };

// A light as the caller describes it to AddLight.
struct S_VOLUMETRIC_FOG_LIGHT {
  // A parallel light's cascade matrices. A point or spot light keeps its
  // position in row 0 of matrix 0, and a spot light three further vectors
  // in rows 1-3.
  S_FLOAT_MATRIX44 cascadeMatrices[4];
  f32 cascadeSplits[3];
  f32 cascadeValue;
  S_FLOAT_VECTOR4 cascadeVectors[4];
  i32 shadowIndex;  // negative: no shadow
  u8 shadowFlag;
  f32 shadowValue;
  u32 cascadeCount;
  u32 kind;  // eVFL_*
  S_FLOAT_VECTOR4 colour;
  f32 phase;
  // Parallel 32 bytes (direction, a second vector), point 64, spot 96; may
  // be null.
  const void* extra;
};

// What Begin reads each frame (the caller's record).
struct S_VOLUMETRIC_FOG_SETTINGS {
  f32 depthFraction;
  f32 noiseDrift[3];
  f32 scatterSetting;  // 0: the scatter term is 0
  f32 historyWeight;
  u8 jitter;
  u32 wordA;
  u32 wordB;
};

class CVolumetricFogData : public CResource {
 public:
  enum : u32 { eVOL_CURRENT, eVOL_HISTORY, eVOL_INTEGRATED, eVOL_COUNT };

  // Reference count 1, or null. Null arguments take the engine's defaults.
  [[nodiscard]] static CVolumetricFogData* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
  void Destroy() override;

  // Three 16-bit float RGBA volumes with unordered access; stops at the
  // first that cannot be made, keeping those made (false).
  [[nodiscard]] bool CreateVolumes(u32 width, u32 height, u32 depth);
  void SwapVolumes();

  CDX11VolumeTexture* GetVolume(u32 which) const { return which < eVOL_COUNT ? m_volumes[which] : nullptr; }
  CDX11VolumeTexture* GetCurrent() const { return m_volumes[eVOL_CURRENT]; }
  CDX11VolumeTexture* GetHistory() const { return m_volumes[eVOL_HISTORY]; }
  CDX11VolumeTexture* GetIntegrated() const { return m_volumes[eVOL_INTEGRATED]; }

  CVolumetricFogData() = default;

  IMemoryAllocator* m_allocator = nullptr;
  CDX11GraphicsDevice* m_device = nullptr;
  S_FLOAT_MATRIX44 m_previousViewProjection{};  // identity: no usable history
  CDX11VolumeTexture* m_volumes[eVOL_COUNT] = {};
};

class CVolumetricFog : public CSafeResource {
 public:
  static constexpr u32 kMaxSets = 3;
  static constexpr u32 kKinds = 3;  // parallel, point, spot
  static constexpr u32 kParallelRecordBytes = 432;
  static constexpr u32 kPointRecordBytes = 128, kCompactPointRecordBytes = 64;
  static constexpr u32 kSpotRecordBytes = 208, kCompactSpotRecordBytes = 112;
  static constexpr u32 kNoiseWidth = 256, kNoiseHeight = 257;
  static constexpr u32 kNoiseSeed = 20150210;
  static constexpr f32 kNoSplit = 3.4028235e38f;
  static constexpr f32 kNoiseOffsetWrap = 255.0f;

  // Reference count 1, or null when the object cannot be allocated. Buffers
  // and the noise texture that cannot be made stay null. At most three
  // sets.
  [[nodiscard]] static CVolumetricFog* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator, bool compact,
                                              u32 parallelCapacity, u32 pointCapacity, u32 spotCapacity, u32 setCount);
  CVolumetricFog() = default;
  // Between frames, with no data object attached.
  void Destroy() override;

  // The 256 x 257 permutation and gradient texture; false (nothing else
  // changed) when it cannot be created.
  [[nodiscard]] bool CreateNoiseTexture();

  // The shader the next frame runs (one reference held); null detaches.
  void SetShader(CVolumetricFogShader* shader);
  CVolumetricFogShader* GetShader() const { return m_shader; }

  bool BeginLights();
  // False when the light's kind is full; kinds other than 1-3 are counted
  // against the spot capacity and write nothing.
  bool AddLight(const S_VOLUMETRIC_FOG_LIGHT& light);
  void EndLights();

  // Clears the data's three volumes to zero with the clear pass.
  void ClearVolumes(CVolumetricFogData* data);
  // False when no shader is attached or its Begin fails; the data object
  // is attached only on success.
  [[nodiscard]] bool Begin(CVolumetricFogData* data, const S_CAMERA& camera, const S_VOLUMETRIC_FOG_SETTINGS& settings);
  // Views of the shadow maps (not held).
  bool SetShadowInputs(const S_TEXTURE_BINDING* input0, const S_TEXTURE_BINDING* input1,
                       const S_TEXTURE_BINDING* input2, const S_TEXTURE_BINDING* input3);
  // Not held by the fog; the shader holds them once Render sets them.
  bool SetExtraTextures(CDX11Texture* texture0, CDX11Texture* texture1, CDX11Texture* texture2);
  // 1 + extraIterations scattering passes; false without a data object.
  bool Render(u32 extraIterations);
  void End(bool integrate);

  // ---- reads
  CDX11Texture* GetNoiseTexture() const { return m_noise; }
  CDX11Buffer* GetLightBuffer(u32 set, u32 kind) const {
    return set < kMaxSets && kind < kKinds ? m_buffers[set][kind] : nullptr;
  }
  u32 GetSetCount() const { return m_setCount; }
  u32 GetCurrentSet() const { return m_currentSet; }
  u32 GetLightCount(u32 kind) const { return kind < kKinds ? m_counts[kind] : 0; }
  u32 GetRandomState() const { return m_random; }
  CVolumetricFogData* GetData() const { return m_data; }

  IMemoryAllocator* m_allocator = nullptr;
  CDX11GraphicsDevice* m_device = nullptr;

 private:
  u32 NextRandom();
  void Integrate(CVolumetricFogData* data);
  void Dispatch(CDX11VolumeTexture* volume, u32 groupX, u32 groupY, u32 groupZ);

  CDX11Texture* m_noise = nullptr;
  CVolumetricFogShader* m_shader = nullptr;
  CVolumetricFogData* m_data = nullptr;  // the frame in progress; not held
  u32 m_random = 1;
  u8 m_compact = 0;
  CDX11Buffer* m_buffers[kMaxSets][kKinds] = {};
  u32 m_setCount = 0;
  u32 m_currentSet = 0;
  const S_TEXTURE_BINDING* m_shadowInputs[CVolumetricFogShader::kShadowInputs] = {};
  u32 m_counts[kKinds] = {};
  u32 m_capacities[kKinds] = {};
  CDX11Texture* m_extraTextures[CVolumetricFogShader::kExtraTextures] = {};
  f32 m_beginJitter = -1.0f;  // the jitter value Begin wrote
};

}  // namespace orgl
