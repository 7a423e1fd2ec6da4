#pragma once
// Light propagation volume ("LPV"): the game's volume texture of
// propagated indirect light and its cascade transforms reach every shader
// that names the accessory through one shared constant block.
#include "engine/shader/shader_accessory.h"

namespace orgl {

class CDX11Texture;

class CLPVParameter : public CResource {
 public:
  static constexpr u32 kCascades = 4;
  static constexpr u32 kVolumeId = 40;
  enum : u32 {
    eLPV_W2LPV,
    eLPV_W2LPVSR,
    eLPV_WIDTH,
    eLPV_HEIGHT,
    eLPV_DEPTH,
    eLPV_DIFFUSE_SCALE,
    eLPV_INTERREFLECTION,
    eLPV_CASCADES,
    eLPV_SH_BLEND,
    eLPV_MERGE_LERP,
    eLPV_VIEW_GI_ONLY,
    eLPV_NORMAL_DIRECTION,
    eLPV_SLOTS
  };

  // One reference; a null allocator is the system object's. Null when
  // allocation or the shared block fails.
  [[nodiscard]] static CLPVParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  // The block all LPV shaders share, created on first demand (any thread);
  // null when it cannot be created.
  static CShaderParameterTable* GetSharedBlock(IMemoryAllocator* allocator);
  static CShaderParameterTable* PeekSharedBlock();

  // Writes the block from the fields and, outside compute mode, puts the
  // volume in the shader's texture slot (a null shader: the block only).
  void Commit(CShader* shader);
  void BindVolume(CShader* shader, u32 applyType) { Bind(shader, applyType, m_view); }
  void UnbindVolume(CShader* shader, u32 applyType) { Bind(shader, applyType, nullptr); }

  // ---- setters: stored until the next Commit
  void SetVolumeTexture(CDX11Texture* texture);
  void SetVolumeSize(u32 width, u32 height, u32 depth);
  void SetDiffuseScale(const f32* scale) { m_diffuseScale = *scale; }
  void SetUseDiffuseInterreflection(const u8* on) { m_interreflection = *on; }
  void SetViewGIOnly(const u8* on) { m_viewGIOnly = *on; }
  void SetCascadeLevelCount(const u32* count) { m_cascadeLevels = *count; }
  // Clamped to [1.1920929e-5, 1].
  void SetSHBlendRegion(const f32* value);
  // Cascade `*index` (below kCascades; others ignored).
  void SetCascadeMatrices(const u32* index, const S_FLOAT_MATRIX44* w2lpv, const S_FLOAT_MATRIX44* w2lpvsr);
  void SetMergeLerp(const u32* levels, f32 a, f32 b, f32 t);
  void SetMergeMode(u32 mode) { m_mergeMode = mode; }
  void SetComputeMode(u8 on) { m_compute = on; }

  const f32* GetMergeLerp() const { return m_mergeLerp; }
  const f32* GetSHBlendRegion() const { return m_shBlend; }
  u32 GetMergeMode() const { return m_mergeMode; }

 private:
  CLPVParameter() = default;
  ~CLPVParameter() override { ReleaseResources(); }
  [[nodiscard]] bool Initialize(IMemoryAllocator* allocator);
  void ReleaseResources();
  void Bind(CShader* shader, u32 applyType, const S_TEXTURE_BINDING* view);

  S_FLOAT_MATRIX44 m_w2lpv[kCascades];
  S_FLOAT_MATRIX44 m_w2lpvsr[kCascades];
  CDX11Texture* m_volume = nullptr;
  const S_TEXTURE_BINDING* m_view = nullptr;
  u32 m_width = 0, m_height = 0, m_depth = 0;
  f32 m_diffuseScale = 1.0f;
  u8 m_interreflection = 0;
  u8 m_viewGIOnly = 0;
  u8 m_compute = 0;
  f32 m_shBlend[4] = {0.3f, 0.3f, 0.3f, 0.3f};
  u32 m_cascadeLevels = 0;
  u32 m_mergeMode = 0;
  f32 m_mergeLerp[3] = {};
  f32 m_normalDirection = -1.0f;
  IMemoryAllocator* m_allocator = nullptr;
};

class CLPVAccessory : public CShaderAccessory {
 public:
  void ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  CShaderParameterTable* Collect(IMemoryAllocator* allocator) override;
  bool Begin(CShader* shader) override;
  void End(CShader* shader) override;
  void Commit(CShader* shader) override;

  // The object the accessories draw with (held; null allowed).
  static void SetParameter(CLPVParameter* parameter);
  static CLPVParameter* GetParameter();

 private:
  u32 m_applyType = 0;
};

class CLPVAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CLPVAccessory); }
  // Null without a current parameter object.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CLPVAccessoryCreator() : CShaderAccessoryCreator("LPV") {}
};

}  // namespace orgl
