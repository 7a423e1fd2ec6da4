#pragma once
// The parameter objects of the physically based shaders: the per-view
// ambient scales the shaders read at commit, and the per-stage light-map
// scalers written into the one constant table light-mapped shaders share.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {

class CShaderParameterTable;

// Game code writes the fields directly.
class CPhysicallyBasedShaderParameter : public CResource {
 public:
  // One reference, defaults all ones; null when allocation fails. A null
  // allocator is the system object's.
  [[nodiscard]] static CPhysicallyBasedShaderParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  f32 m_ambientScaleX = 1.0f;
  f32 m_ambientScaleY = 1.0f;
  f32 m_occlusionRatioA = 1.0f;  // vAmbOccRat = (a, 1 - a, b, 1 - b)
  f32 m_occlusionRatioB = 1.0f;
  S_FLOAT_VECTOR4 m_diffuseScale{1, 1, 1, 1};
  S_FLOAT_VECTOR4 m_specularScale{1, 1, 1, 1};

 private:
  CPhysicallyBasedShaderParameter() = default;
  ~CPhysicallyBasedShaderParameter() override = default;
};

class CLightMapParameter : public CResource {
 public:
  static constexpr u32 kDiffuseScalers = 7, kSpecularScalers = 3;
  // Slots of the shared table.
  enum : u32 {
    eLM_IGNORE_ALBEDO,
    eLM_DIFFUSE0,
    eLM_SPECULAR0 = eLM_DIFFUSE0 + kDiffuseScalers,
    eLM_SHADOW = eLM_SPECULAR0 + kSpecularScalers,
    eLM_STAGE_SIZE,
    eLM_OWN_AMBIENT,
    eLM_SWAP,
    eLM_MAX_OCCLUSION,
    eLM_DOF_FADE,
    eLM_SLOTS
  };

  // One reference; the count of living light-map parameters grows. Null
  // when allocation fails; a null allocator is the system object's.
  [[nodiscard]] static CLightMapParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  // Writes the object into the shared table (created on first use). With
  // (own mask & mask) 0 the shaders see the fixed apply defaults; without
  // keepShadow the shadow scaler is 0.
  void Apply(u32 mask, bool keepShadow);
  void ResetScalers();
  void SetDiffuseScaler(u32 index, const S_FLOAT_VECTOR4& value) {
    if (index < kDiffuseScalers) m_diffuse[index] = value;
  }
  void SetDiffuseScalers(const S_FLOAT_VECTOR4& d0, const S_FLOAT_VECTOR4& d1, const S_FLOAT_VECTOR4& d2,
                         const S_FLOAT_VECTOR4& d3);
  void SetSpecularScalers(const S_FLOAT_VECTOR4& s0, const S_FLOAT_VECTOR4& s1, const S_FLOAT_VECTOR4& s2);
  void SetShadowScaler(const S_FLOAT_VECTOR4& value) { m_shadow = value; }
  void SetStageSize(f32 x, f32 y) {
    m_stageSize[0] = x;
    m_stageSize[1] = y;
  }
  void SetMaxOcclusion(f32 value) { m_maxOcclusion = value; }
  void SetDepthOfFieldFade(f32 value) { m_dofFade = value; }

  // The shared table, created under the resource lock when missing (null
  // when it cannot be); any thread.
  static CShaderParameterTable* GetSharedTable();
  // Stores the pointer without touching counts (the stage clears it).
  static void SetSharedTable(CShaderParameterTable* table);
  static CShaderParameterTable* PeekSharedTable();
  static u32 GetLivingCount();

  // The engine's current light-map parameter, which the stage sets up and
  // the view passes change. It holds one reference of its own.
  // A new reference to the current one (null when there is none).
  [[nodiscard]] static CLightMapParameter* AcquireCurrent();
  // Makes `parameter` current (a reference of its own; null clears) and
  // drops the old one's.
  static void SetCurrent(CLightMapParameter* parameter);
  // Peeks without a reference: valid while the holder keeps it.
  static CLightMapParameter* PeekCurrent();

  S_FLOAT_VECTOR4 m_diffuse[kDiffuseScalers];
  S_FLOAT_VECTOR4 m_specular[kSpecularScalers];
  S_FLOAT_VECTOR4 m_shadow{0, 0, 0, 0};
  S_FLOAT_VECTOR4 m_ownAmbient{0, 0, 0, 1};
  f32 m_stageSize[2] = {1, 1};
  u8 m_useAlbedo = 1;
  u8 m_ownScalerMask = 1;
  i8 m_swap = 0;
  f32 m_maxOcclusion = 0;
  f32 m_dofFade = 1.0f;
  IMemoryAllocator* m_allocator = nullptr;

 private:
  CLightMapParameter();
  ~CLightMapParameter() override;
};

}  // namespace orgl
