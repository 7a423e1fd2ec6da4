#pragma once
// Scene-wide values brought into material shaders: up to three layers of
// height fog with animated fluctuation ("HeightFog"), the volumetric fog's
// lookup parameters and volume ("VolumetricFog"), the glossiness and
// occlusion faders ("GlossinessFader", "OccFader") and the shadow-mask
// fade ("ShadowMask"). The game sets the fog layers and the current shared
// parameter objects; every shader naming an accessory picks them up.
#include "engine/shader/shader_accessory.h"

namespace orgl {

class CDX11Texture;

// ---- height fog -------------------------------------------------------------------------------------

struct S_HEIGHT_FOG_TERM {
  f32 amplitude, value, phase1, speed1, value2, phase2, speed2;
};
struct S_HEIGHT_FOG_LAYER {
  u8 enabled = 0;
  f32 colour[4] = {};
  f32 parameters[4] = {};
  i32 type = -1;
  f32 speed = 1.0f;
  S_HEIGHT_FOG_TERM terms[4] = {};
};
// Shared by every height-fog accessory.
struct S_HEIGHT_FOG_STATE {
  static constexpr u32 kLayers = 3;
  S_HEIGHT_FOG_LAYER layers[kLayers];
  f32 lastTimer[4] = {};  // "vTimer" the phases were computed for
};

class CHeightFogAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kTerms = 4;
  static constexpr u32 kTermFloats = 5;
  static constexpr u32 kLayerFloats = kTerms * kTermFloats;

  explicit CHeightFogAccessory(bool fluctuation) : m_fluctuation(fluctuation) {}

  // The game's fog set-up; layers beyond 2 and terms beyond 3 are ignored.
  // The parameter vector is (1/(b-a), -a/(b-a), k, -k c) with k = 1/(d-c)
  // for a second range (c != d), else (.., .., 0, 1).
  static void SetLayer(u32 layer, const f32* colour, f32 a, f32 b, u8 secondRange, f32 c, f32 d);
  static void SetFluctuation(u32 layer, u32 term, f32 amplitude, f32 value, f32 speed1, f32 value2, f32 speed2);
  static void SetFluctuationSpeed(u32 layer, f32 speed);
  // Recomputes every phase when the scene timer moved since the last call.
  static void UpdateFluctuation(CShader* shader);
  static S_HEIGHT_FOG_STATE& State();

 protected:
  // The layer's four terms as (a, b, phase 1, d, phase 2).
  static void PackTerms(u32 layer, f32* out);

  S_SHADER_PARAM_LIST m_node{};
  u32 m_fluctuation;
};

template <u32 L>
class CHeightFogAccessoryImplement final : public CHeightFogAccessory {
 public:
  static_assert(L >= 1 && L <= 3);
  using CHeightFogAccessory::CHeightFogAccessory;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;

 private:
  f32 m_colours[L][4] = {};
  f32 m_parameters[L][4] = {};
  f32 m_terms[L * kLayerFloats] = {};
};
using CHeightFogAccessory1Implement = CHeightFogAccessoryImplement<1>;
using CHeightFogAccessory2Implement = CHeightFogAccessoryImplement<2>;
using CHeightFogAccessory3Implement = CHeightFogAccessoryImplement<3>;

class CHeightFogAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  // Layers for the options: "LayerNum" (default 1) up to 3; 0 refuses.
  static u32 LayerCount(const S_SHADER_ACCESSORY_DESC& desc);
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 4; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const override;
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CHeightFogAccessoryCreator() : CShaderAccessoryCreator("HeightFog") {}
};

// ---- volumetric fog ---------------------------------------------------------------------------------

class CVolumetricFogParameter : public CResource {
 public:
  [[nodiscard]] static CVolumetricFogParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;
  // Holds the texture; its view follows.
  void SetTexture(CDX11Texture* texture);
  void SetScales(const f32* s0, const f32* s1) {
    m_scale0 = *s0;
    m_scale1 = *s1;
  }
  // "gVfogInfo" for a camera: (AB/(B-A)/N, B/(A-B), F s0/N, s1) with
  // (A, B) = (N, F), exchanged for reversed depth.
  void UpdateInfo(const S_CAMERA* camera);
  const f32* GetInfo() const { return m_info; }
  const S_TEXTURE_BINDING* GetView() const { return m_view; }

 private:
  CVolumetricFogParameter() = default;
  ~CVolumetricFogParameter() override;

  IMemoryAllocator* m_allocator = nullptr;
  const S_TEXTURE_BINDING* m_view = nullptr;
  CDX11Texture* m_texture = nullptr;
  f32 m_scale0 = 0.0f, m_scale1 = 0.0f;
  f32 m_info[4] = {};
};

class CVolumetricFogAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kVolumeId = 52;
  explicit CVolumetricFogAccessory(CVolumetricFogParameter* parameter);
  ~CVolumetricFogAccessory() override;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool Begin(CShader* shader) override;
  void Commit(CShader* shader) override;

  static void SetParameter(CVolumetricFogParameter* parameter);
  static CVolumetricFogParameter* GetParameter();

 private:
  S_SHADER_PARAM_LIST m_node{};
  CVolumetricFogParameter* m_parameter;
};

class CVolumetricFogAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CVolumetricFogAccessory); }
  // Null without a current parameter object.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CVolumetricFogAccessoryCreator() : CShaderAccessoryCreator("VolumetricFog") {}
};

// ---- faders -----------------------------------------------------------------------------------------

class CGlossinessFaderParameter : public CResource {
 public:
  [[nodiscard]] static CGlossinessFaderParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  f32 m_values[3] = {0.0f, 0.0f, 1.0f};  // its owner's
  f32 m_constant[4] = {0.0f, -0.0f, 1.0f, 0.0f};  // "vGfPrm"

 private:
  CGlossinessFaderParameter() = default;
};

class CGlossinessFaderAccessory : public CShaderAccessory {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  // "vGfPrm" from the current parameter object; nothing without one.
  void Commit(CShader* shader) override;

  static void SetParameter(CGlossinessFaderParameter* parameter);
  static CGlossinessFaderParameter* GetParameter();

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CGlossinessFaderAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CGlossinessFaderAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CGlossinessFaderAccessoryCreator() : CShaderAccessoryCreator("GlossinessFader") {}
};

class COcclusionFaderParameter : public CResource {
 public:
  [[nodiscard]] static COcclusionFaderParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  f32 m_rates[2] = {1.0f, 1.0f};  // written by the game

 private:
  COcclusionFaderParameter() = default;
};

class COcclusionFaderAccessory : public CShaderAccessory {
 public:
  explicit COcclusionFaderAccessory(COcclusionFaderParameter* parameter);
  ~COcclusionFaderAccessory() override;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  void Commit(CShader* shader) override;

  static void SetParameter(COcclusionFaderParameter* parameter);
  static COcclusionFaderParameter* GetParameter();

 private:
  COcclusionFaderParameter* m_parameter;
  S_SHADER_PARAM_LIST m_node{};
};

class COcclusionFaderAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(COcclusionFaderAccessory); }
  // Null without a current parameter object.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  COcclusionFaderAccessoryCreator() : CShaderAccessoryCreator("OccFader") {}
};

// ---- shadow mask ------------------------------------------------------------------------------------

class CShadowMaskAccessory : public CShaderAccessory {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CShadowMaskAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CShadowMaskAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CShadowMaskAccessoryCreator() : CShaderAccessoryCreator("ShadowMask") {}
};

}  // namespace orgl
