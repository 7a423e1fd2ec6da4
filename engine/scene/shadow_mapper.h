#pragma once
// The shadow mapper: one shadow map for one light. Each frame its owner
// copies the camera and the light into the shadow view and runs, on the
// recording thread:
//   1. SetFilterRadius (after filling the shadow view);
//   2. ResetBounds, SetReceiverVolumes, AddReceiverVolume for each receiver;
//   3. FinishBounds;
//   4. GetBoundsFunction / GetCullFunction, the bounds function over every
//      potential caster (each goes to the cascades whose bits it returns);
//   5. ComputeLightProjection;
//   6. per cascade the scene's shadow-map pass (BeginShadowMap, casters,
//      EndShadowMap);
//   7. UpdateShaderConstants for each receiving shader (as the scene's
//      shadow provider).
// The fitting itself lives in shadow_fitting.h; the shadow-map worker
// channel runs it on a copy (FitJob) and ApplyChannelResult brings the
// worker's fit back.
#include <new>

#include "engine/core/shadow_map_channel.h"
#include "engine/core/system.h"
#include "engine/scene/scene.h"
#include "engine/scene/shadow_fitting.h"
#include "engine/shader/shader_parameter_table.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11Surface;
class CDX11Texture;
class CShader;
class CShadowMapper;

// A caster function: (mapper, caster box) -> the cascades it casts into.
using ShadowCasterFunction = u32 (*)(CShadowMapper* mapper, const S_FLOAT_MATRIX44& box);

inline constexpr i32 kShadowFormatNone = 0x7fffffff;
inline constexpr i32 kShadowFormatDepth = 5;

// The shadow class of a texture format code (low seven bits), or of a
// texture (kShadowFormatNone for none).
i32 GetShadowFormatClass(u32 formatCode);
i32 GetShadowFormatClass(const CDX11Texture* texture);
// Two unit vectors perpendicular to d and to each other (w 0); a zero d
// gives the x and z axes.
void BuildPerpendicularAxes(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const S_FLOAT_VECTOR4& d);
// The world-to-shadow-texture matrices into mW2S and, through the inverse
// camera view-projection, mP2S.
void SetShadowMatrices(CShaderStateManager* manager, const S_FLOAT_MATRIX44* matrices, u32 count);
void SetSoftShadowLoopCount(CShaderStateManager* manager, u32 count);

// What the shadow-map worker needs of a mapper's light setup; the mapper's
// FitJob writes it into the result's setup area.
struct S_SHADOW_WORKER_SETUP {
  S_SHADOW_VIEW view;
  u32 stabilise;
  i32 mapWidth;
  i32 mapHeight;
  f32 nearClamp;
};
static_assert(sizeof(S_SHADOW_WORKER_SETUP) <= kShadowSetupBytes, "the setup fits the result's area");

class CShadowMapper : public IShadowMapPass, public IShadowProvider {
 public:
  static constexpr u32 kMaxCascades = 4;
  static constexpr u32 kMaxExtraTargets = 7;
  static constexpr u32 kDefaultClearMask = 63;
  // The pass table's one slot: {depth bias / 2, slope bias, 1, alpha reference}.
  static const S_SHADER_PARAM_LIST kParameterList;

  // One zero-filled block (tag 6) holding the mapper and its pass table; a
  // null allocator is the system's. Null on failure.
  [[nodiscard]] static CShadowMapper* Create(IMemoryAllocator* allocator);

  ~CShadowMapper() override;
  void Destroy() override;

  // Targets. The surface is the colour companion of a depth-format map or
  // the depth surface of a colour map. Every change flags all cascades for
  // clearing and forgets the casters.
  virtual bool SetShadowTargets(CDX11Texture* texture, CDX11Surface* surface);
  virtual bool SetShadowTargetsKeepMasks(CDX11Texture* texture, CDX11Surface* surface);
  virtual bool SetShadowTargetsForLayer(CDX11Texture* texture, i32 layer, CDX11Surface* surface, bool flag);
  virtual bool SetShadowTargetsForLayerKeepMasks(CDX11Texture* texture, i32 layer, CDX11Surface* surface, bool flag);
  virtual void SetCompareSampling(bool on);

  // The frame's fit (see the order above).
  virtual void FinishBounds();
  virtual void ComputeLightProjection();
  // `pointer` and `enable` matter to the cascaded mapper only.
  virtual ShadowCasterFunction GetBoundsFunction(u32 mode, void* pointer, u32 enable);
  virtual ShadowCasterFunction GetCullFunction(u32 mode);
  [[nodiscard]] bool BeginShadowMap(CDX11GraphicsDevice* context, u32 cascade) override;
  void EndShadowMap(CDX11GraphicsDevice* context) override;
  virtual bool ResetBounds();
  virtual void EnableCompareFlag();
  virtual void DisableCompareFlag();
  void UpdateShaderConstants(CShader* shader) override;

  const S_CAMERA* GetShadowCamera() const override { return &m_view.camera; }
  const S_TEXTURE_BINDING* GetShadowTexture(u32 k) const override;
  const S_TEXTURE_BINDING* GetJitterTexture() const override { return nullptr; }

  // The channel's side.
  void FitJob(S_SHADOW_MAP_JOB* job) override;
  void SetParameterWord(u32 word) override { m_parameterWord = word; }
  // The worker's fit of a finished result, as if fitted here.
  void ApplyChannelResult(const CShadowMapChannelResult& result);

  // Receivers of this frame, after ResetBounds: the owner's array (16-byte
  // aligned) and its capacity; appends beyond it are refused.
  void SetReceiverVolumes(S_FLOAT_MATRIX44* volumes, u32 capacity);
  [[nodiscard]] bool AddReceiverVolume(const S_FLOAT_MATRIX44& box);

  // Fewer than 8 textures; an equal count keeps the old textures.
  bool SetExtraTargets(CDX11Texture* const* textures, u32 count, i32 layer);
  bool SetSampledTexture(CDX11Texture* texture);
  void SetFilterRadius(f32 radius);
  bool CreateAuxiliaryTarget(CDX11GraphicsDevice* device);
  void BindAuxiliaryTarget(CDX11SynergisticGraphicsContext* context);
  f32 GetLightSizeConstant() const { return m_filterRadius * 0.003f; }
  void UpdateBiasParameters();
  void SetAlphaReference(f32 reference);
  void ComputeShadowToLightDepth(f32* out, const S_FLOAT_MATRIX44& shadowTexture) const;
  S_FLOAT_VECTOR4 GetBiasVector() const;

  // ---- fields the owner and the cascaded mapper read and write
  u32 m_clearMask = kDefaultClearMask;
  u32 m_cascadeCount = 1;
  u32 m_endFlags = 0;
  i32 m_formatClass = kShadowFormatNone;
  S_FLOAT_MATRIX44 m_lightViewProjection = kNullShadowMatrix;
  S_FLOAT_VECTOR4 m_filterVectors[3] = {};
  S_FLOAT_VECTOR4 m_filterAxisA = {1, 0, 0, 0};
  S_FLOAT_VECTOR4 m_filterAxisB = {0, 0, 1, 0};
  S_FLOAT_VECTOR4 m_lightDirection = {0, 1, 0, 0};
  f32 m_filterRadius = 1.0f;
  f32 m_jitterScale = 1.0f;
  f32 m_directionW = 1000.0f;
  u32 m_softShadowLoop = 12;
  alignas(16) f32 m_depthParameters[8] = {0, 0, -1, 0, 0, 0, 0, 1};
  u8 m_recomputeLightDepth = 0;
  ShadowCasterFunction m_boundsFunction = nullptr;
  S_FLOAT_MATRIX44* m_receiverVolumes = nullptr;
  CShaderParameterTable* m_table = nullptr;
  CResource* m_held = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  const S_TEXTURE_BINDING* m_sampledBinding = nullptr;
  CDX11Texture* m_auxiliaryTarget = nullptr;
  CDX11Surface* m_companions[kMaxCascades] = {};
  CDX11Texture* m_shadowTextures[kMaxCascades] = {};
  i32 m_layer = -1;
  CDX11Texture* m_sampledTextures[kMaxCascades] = {};
  u64 m_callerCounter = 0;
  CDX11Texture* m_extraTargets[8] = {};
  u32 m_extraCount = 0;
  u32 m_pendingClear = 1;
  u32 m_casterMask = 0;
  u32 m_receiverCapacity = 0;
  S_SHADOW_VIEW m_view{};
  f32 m_casterDepth[kMaxCascades] = {};
  ShadowCasterFunction m_cullFunction = nullptr;
  S_FLOAT_MATRIX44 m_lightView = kIdentityMatrix;
  S_DIRECTIONAL_SHADOW_FIT m_directional = MakeDirectionalShadowFit();
  S_SPOT_SHADOW_FIT m_spot = MakeSpotShadowFit();
  S_POINT_SHADOW_FIT m_point = MakePointShadowFit();
  // Saved by BeginShadowMap for EndShadowMap.
  f32 m_savedDepthBias = 0.0f;
  f32 m_savedSlopeBias = 0.0f;
  u32 m_savedAlphaReference = 0;
  u32 m_savedAlphaFunction = 0;
  u8 m_savedDepthBiasEnable = 0;
  u8 m_savedRgb = 0;    // bit t: target t wrote colour
  u8 m_savedAlpha = 0;  // bit t: target t wrote alpha
  u8 m_depthFormat = 0;
  f32 m_depthBias = 0.0f;
  f32 m_slopeBias = 0.0f;
  f32 m_depthRangeBiasScale = -1.0f;  // 0 or less: off
  u8 m_negateBias = 0;
  u8 m_compareSampling = 0;
  i32 m_defaultWidth = 0;
  i32 m_defaultHeight = 0;
  u32 m_parameterWord = 0;

 protected:
  CShadowMapper(IMemoryAllocator* allocator, CShaderParameterTable* table);
  // Creation shared with the cascaded mapper: the block of T and its table.
  template <class T>
  static T* CreateMapper(IMemoryAllocator* allocator);

  // The pieces of BeginShadowMap and EndShadowMap the cascaded mapper shares.
  // Colour targets of the pass into `colour`; their count.
  u32 GatherColourTargets(CDX11Texture* texture, CDX11Surface* companion, CDX11Surface** colour) const;
  void ApplyDepthRangeBias(const f32* depthParameters);
  [[nodiscard]] bool PushTargets(CDX11GraphicsDevice* context, CDX11Surface* depth, CDX11Surface* const* colour,
                                 u32 count, bool clear);
  // Pop flags of a pass that drew nothing, and of EndShadowMap.
  u32 PopFlags(u32 colourCount) const;
  u32 PassEndFlags() const;
  void SaveAndSetCasterStates(CDX11GraphicsDevice* context, u32 colourCount);
  void RestoreCasterStates(CDX11GraphicsDevice* context);
  void SetWorldToProjection(const S_FLOAT_MATRIX44& matrix);
  void WriteMapSize(CShaderStateManager* manager, const CDX11Texture* texture);
  void SetSamplerComparison(CDX11Texture* texture) const;
};

template <class T>
T* CShadowMapper::CreateMapper(IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const u64 tableAt = (sizeof(T) + 15) & ~u64{15};
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  auto* base = static_cast<u8*>(allocator->AllocAlignedZeroed(tableAt + sizeof(TShaderParameterTable<1>), 16, &info));
  if (!base) return nullptr;
  auto* holder = new (base + tableAt) TShaderParameterTable<1>();
  if (!holder->table.Initialize(&kParameterList)) {
    allocator->Free(base);
    return nullptr;
  }
  T* mapper = new (base) T(allocator, &holder->table);
  mapper->m_refCount = 1;
  return mapper;
}

// A shadow mapper as a scene's extra reference: while a scene holds it, the
// shaders that receive shadows read the mapper's constants and textures.
class CShadowMapperLink final : public CSceneExtraReference {
 public:
  void OnSceneBegin(CScene*) override {}
  void OnSceneEnd(CScene*) override {}
  void UpdateShaderConstants(CShader* shader) override {
    if (mapper) mapper->UpdateShaderConstants(shader);
  }
  const S_TEXTURE_BINDING* GetShadowTexture(u32 k) const override {
    return mapper ? mapper->GetShadowTexture(k) : nullptr;
  }
  const S_TEXTURE_BINDING* GetJitterTexture() const override { return nullptr; }
  // Lives inside its owner; the count only tracks the scene's hold.
  void Destroy() override {}

  CShadowMapper* mapper = nullptr;
};

}  // namespace orgl
