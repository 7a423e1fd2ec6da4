#pragma once
// The cascaded shadow mapper of a directional light: the camera's depth
// range cut into up to four cascades at the owner's split distances, one
// orthographic fit per cascade, drawn as cells of one atlas (only cascades
// with casters get a cell; the atlas is shared out again when that set
// changes) or into one texture each. BeginShadowMap and EndShadowMap run
// once per cascade, 0 to count - 1.
#include "engine/scene/shadow_mapper.h"

namespace orgl {

struct S_CASCADE_VIEWPORT {
  u32 x, y, width, height;
};

struct S_CASCADE_BLOCK {
  S_DIRECTIONAL_SHADOW_FIT records[CShadowMapper::kMaxCascades];
  f32 splits[CShadowMapper::kMaxCascades];  // far view depth of each cascade
  u32 count;
  u32 receiverMask;
  u32 casterMask;
  S_SHADOW_VIEW* camera;
  S_FLOAT_MATRIX44 lightViews[CShadowMapper::kMaxCascades];
};

class CCascadeShadowMapper : public CShadowMapper {
 public:
  [[nodiscard]] static CCascadeShadowMapper* Create(IMemoryAllocator* allocator);

  // Stores the count (at most 4; false and nothing changed above), the
  // splits as a running maximum, and repeats the last split beyond the
  // count. The owner sets m_cascadeCount to the same count.
  static bool SetSplits(S_CASCADE_BLOCK* block, u32 count, const f32* splits);
  // The mapper's cascade caster functions.
  static u32 AddCaster(CShadowMapper* mapper, const S_FLOAT_MATRIX44& box);
  static u32 TestCaster(CShadowMapper* mapper, const S_FLOAT_MATRIX44& box);

  bool SetShadowTargets(CDX11Texture* texture, CDX11Surface* surface) override;
  // Layers are not supported.
  bool SetShadowTargetsForLayer(CDX11Texture*, i32, CDX11Surface*, bool) override { return false; }
  void FinishBounds() override;
  void ComputeLightProjection() override;
  ShadowCasterFunction GetBoundsFunction(u32 mode, void* pointer, u32 enable) override;
  ShadowCasterFunction GetCullFunction(u32 mode) override;
  [[nodiscard]] bool BeginShadowMap(CDX11GraphicsDevice* context, u32 cascade) override;
  void EndShadowMap(CDX11GraphicsDevice* context) override;
  bool ResetBounds() override;
  void UpdateShaderConstants(CShader* shader) override;

  // Lays n cells out into `out` (nothing written when the map is too small
  // for n cells with their one-texel gutters).
  void LayoutCascadeViewports(u32 n, S_CASCADE_VIEWPORT* out) const;
  u32 LayoutLayeredViewports(u32 n, S_CASCADE_VIEWPORT* out) const;
  void PackCascadeViewports();
  void ComputeCascadeTextureOffsets();
  void ComputeLayeredTextureOffsets();
  S_FLOAT_MATRIX44 GetCascadeMatrix(u32 i) const;
  void ComputeCascadeProjections();
  void ComputeSplitDepthConstants();
  void FinishCascadeBounds();
  void ResetCascadeRecords();

  // ---- fields
  S_FLOAT_MATRIX44 m_cascadeProjections[kMaxCascades];
  S_FLOAT_VECTOR4 m_shadowToViewZ = {};      // vS2VZ
  S_FLOAT_VECTOR4 m_splitDifferences = {};   // vSMDF
  S_FLOAT_VECTOR4 m_cellOffsets[kMaxCascades] = {};  // vSMOf
  S_FLOAT_VECTOR4 m_mapSizes[kMaxCascades] = {};     // scSMD
  S_FLOAT_VECTOR4 m_filterSteps[kMaxCascades] = {};  // scSM2D
  S_FLOAT_VECTOR4 m_cascadeFilterVectors[12] = {};   // vLPlane
  alignas(16) f32 m_cascadeDepthParameters[kMaxCascades][8] = {};  // vS2LZ
  S_CASCADE_BLOCK m_block{};
  S_CASCADE_VIEWPORT m_viewports[kMaxCascades] = {};
  u8 m_sharedTargetSet = 0;
  i16 m_currentCascade = -1;
  u8 m_texturePerCascade = 0;
  u8 m_fixedViewports = 0;

 private:
  friend class CShadowMapper;
  CCascadeShadowMapper(IMemoryAllocator* allocator, CShaderParameterTable* table);
  void InitCascadeBlock();
  CDX11Texture* CascadeTexture(u32 i) const { return m_shadowTextures[m_texturePerCascade ? i : 0]; }
};

class CExponentialShadowMapUtil : public CResource {
 public:
  // Null device: the engine's; null allocator: the system's. Null on failure.
  [[nodiscard]] static CExponentialShadowMapUtil* Create(CDX11GraphicsDevice* device, IMemoryAllocator* allocator);
  ~CExponentialShadowMapUtil() override = default;
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  CDX11GraphicsDevice* m_device = nullptr;
  CResource* m_held = nullptr;
};

}  // namespace orgl
