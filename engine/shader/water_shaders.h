#pragma once
// Water and static-illumination shaders of the map scene renderer. The water
// base derives absorption, in-scattering, sun transmission and Fresnel
// constants from the material colour, the environment's directional and
// hemisphere lights and ambient colour, the refraction index and the depth,
// only when one of those inputs changed. Calm water adds a cyclic phase,
// stream water a two-speed scroll; both bind two more textures. Static
// illumination only derives its range constant.
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

class CDX11Texture;

enum E_WATER_SLOT : u32 {
  eWT_COL0,
  eWT_COL1,
  eWT_COL2,
  eWT_FAD,
  eWT_FDIF,
  eWT_FAMB,
  eWT_F0,
  eWT_F1,
  eWT_W2T,
  eWT_W2E,
  eWT_AMP,
  eWT_RGBS,
  eWT_RF_IDX,
  eWT_DEP,
  eWT_RF_COL,
  eWT_SLOTS,
  // Calm water's and stream water's own two.
  eWT_TRS = eWT_SLOTS,  // cwTrs / swTrs
  eWT_RATE,             // cwCyc / swSpd
};

enum E_STATIC_ILLUMINATION_SLOT : u32 { eSI_AM, eSI_RAN, eSI_EM, eSI_SC, eSI_MAX, eSI_SLOTS };

// The shared depth-range list ("wtDRange").
const S_SHADER_PARAM_LIST* WaterDepthRangeList();

class CWaterShaderBase : public CShader {
 public:
  static constexpr u32 kWaterTextureId = 6;

  static const S_SHADER_PARAM_LIST* OwnParameters();

  CWaterShaderBase();
  ~CWaterShaderBase() override;
  void End() override;
  void CommitChanges() override;
  bool SetMaterialTexture(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) override;
  [[nodiscard]] bool InitParameters() override;
  // Words 0-2 equal; word 3 zero in both or in neither.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // A table of the depth-range list with (0, 0, 0, 0); null when it cannot be made.
  [[nodiscard]] static CShaderParameterTable* CreateDepthRangeTable(IMemoryAllocator* allocator);
  // The f32 after the first word of tagged block 0 when that block holds two
  // words and bit 0 of the first is set; else 1.0.
  static f32 GetTextureRgbScale(CDX11SynergisticGraphicsContext* context, const S_TEXTURE_BINDING* texture);
  // `out` (a camera with SetupAndUpdate) := `camera` mirrored in the plane y = height.
  template <class Camera>
  static void MakeReflectionCamera(Camera* out, const S_CAMERA& camera, f32 height, f32 fieldOfViewScale) {
    const S_FLOAT_VECTOR4 eye{camera.eye.x, 2.0f * height - camera.eye.y, camera.eye.z, camera.eye.w};
    const S_FLOAT_VECTOR4 target{camera.target.x, 2.0f * height - camera.target.y, camera.target.z, camera.target.w};
    out->SetupAndUpdate(eye, target, camera.up, -camera.roll, camera.fieldOfView * fieldOfViewScale, camera.nearZ,
                        camera.farZ, camera.aspect, 1.0f);
  }
  // The second texture bound beside the water texture (null none).
  void SetSecondTexture(CDX11Texture* texture);

  void UpdateFresnelTerms();
  void UpdateWaterColours();
  f32 GetRgbScale() const { return m_rgbScale; }
  u32 GetTextureBase() const { return m_samplerCounts[eSC_TOTAL]; }

  S_FLOAT_VECTOR4 m_environmentRows[4];
  S_FLOAT_VECTOR4 m_textureRows[3] = {};
  CResource* m_waterTextureHolder = nullptr;
  const S_TEXTURE_BINDING* m_waterTexture = nullptr;
  CDX11Texture* m_secondTexture = nullptr;
  CShaderParameterTable* m_depthRange = nullptr;
  u32 m_unused[2] = {};
  f32 m_rgbScale = 0.0f;

 protected:
  // Texture slot t + offset, when there is one.
  void SetWaterSlot(u32 offset, const S_TEXTURE_BINDING* texture);
  u32 TechniqueWord(const u8* record, u32 word) const;
};

// Textures A and B of calm and stream water at slots t + 2 and t + 3.
class CWaterTexturePairShader : public CWaterShaderBase {
 public:
  ~CWaterTexturePairShader() override;
  void SetTextureA(const S_TEXTURE_BINDING* texture, CResource* holder);
  void SetTextureB(const S_TEXTURE_BINDING* texture, CResource* holder);

  CResource* m_holderA = nullptr;
  CResource* m_holderB = nullptr;
  const S_TEXTURE_BINDING* m_textureA = nullptr;
  const S_TEXTURE_BINDING* m_textureB = nullptr;

 protected:
  // After the texture slots were repacked: A and B back into theirs.
  void BindPair();
};

class CCalmWaterShader2 : public CWaterTexturePairShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
};

class CStreamWaterShader : public CWaterTexturePairShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
};

class CStaticIlluminationShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
};

}  // namespace orgl
