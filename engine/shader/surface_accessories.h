#pragma once
// Surface detail on a material: fur markers ("Dir", "BlendColor"), normal
// maps ("NormalMap", "NormalMapBlend"), parallax ("ParallaxMap"), a detail
// map ("DetailMap"), a projected pattern ("PatternMap"), a pulsing
// emissive map ("EmiMap") and ambient-occlusion controls ("AmbientOcc").
// Most only declare parameters; the programs of the entry do the shading.
#include "engine/shader/shader_accessory.h"

namespace orgl {

// ---- fur markers ------------------------------------------------------------------------------------

// Its presence says the entry is a fur shader with a direction map.
class CFurDirectionMapAccessory : public CShaderAccessory {
 public:
  CFurDirectionMapAccessory(bool type2, bool drawBase) : m_type2(type2), m_drawBase(drawBase) {}
  u8 m_type2;
  u8 m_drawBase;
};

class CFurDirectionMapAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CFurDirectionMapAccessory); }
  // Null without "Type" or "DrawBase".
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CFurDirectionMapAccessoryCreator() : CShaderAccessoryCreator("Dir") {}
};

class CFurEnableBlendColorAccessory : public CShaderAccessory {};

class CFurEnableBlendColorAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override {
    return sizeof(CFurEnableBlendColorAccessory);
  }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CFurEnableBlendColorAccessoryCreator() : CShaderAccessoryCreator("BlendColor") {}
};

// ---- normal maps ------------------------------------------------------------------------------------

class CNormalMapAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kNormalMapId = 3;
  static constexpr u32 kSecondNormalMapId = 21;
  // False when one of "Mirror", "TexCoord", "Compress", "SpecularMap" is missing.
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);

  u32 m_mirror = 0;
  u32 m_texCoord = 0;
  u32 m_compress = 0;
  u8 m_specularMap = 0;
};

// Two normal maps blended by weight: the first two normal-map textures of
// the extra textures go to the slot below id 3's and to id 3's.
class CNormalMapBlendAccessory : public CNormalMapAccessory {
 public:
  static constexpr u32 kWeights = 16;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;

 private:
  S_SHADER_PARAM_LIST m_node{};
  S_FLOAT_VECTOR4 m_weights[kWeights]{};
};

class CNormalMapAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CNormalMapAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CNormalMapAccessoryCreator() : CShaderAccessoryCreator("NormalMap") {}
};

class CNormalMapBlendAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CNormalMapBlendAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CNormalMapBlendAccessoryCreator() : CShaderAccessoryCreator("NormalMapBlend") {}
};

// ---- parallax and detail maps -----------------------------------------------------------------------

class CParallaxMapAccessory : public CShaderAccessory {
 public:
  CParallaxMapAccessory(u32 mirror, u32 texCoord) : m_mirror(mirror), m_texCoord(texCoord) {}
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;

  u32 m_mirror;
  u32 m_texCoord;

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CParallaxMapAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CParallaxMapAccessory); }
  // Null without "Mirror" or "TexCoord".
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CParallaxMapAccessoryCreator() : CShaderAccessoryCreator("ParallaxMap") {}
};

class CDetailMapAccessory : public CShaderAccessory {
 public:
  // Flags = "Mirror" | "TexCoord" x 4 | "Compress" x 8; false when one is missing.
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;

  u32 m_flags = 0;

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CDetailMapAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CDetailMapAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CDetailMapAccessoryCreator() : CShaderAccessoryCreator("DetailMap") {}
};

// ---- pattern map ------------------------------------------------------------------------------------

class CPatternMapAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kPatternMapId = 7;
  ~CPatternMapAccessory() override;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture, CShader* shader) override;
  // The pattern texture the next draws bind (null: none).
  const S_TEXTURE_BINDING* GetView() const { return m_view; }

  // out = M x D x S: the pattern projected along p x M, scaled by (1/u,
  // 1/v) and offset by (offset + 0.5). A point on the plane c.z = 0 is
  // projected as if c.z were 1 (the projection has no depth there).
  static S_FLOAT_MATRIX44* BuildPatternMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* p,
                                              const S_FLOAT_MATRIX44* m, f32 scaleU, f32 scaleV, f32 offsetU,
                                              f32 offsetV);

 private:
  S_SHADER_PARAM_LIST m_node{};
  CResource* m_texture = nullptr;
  const S_TEXTURE_BINDING* m_view = nullptr;
  S_FLOAT_MATRIX44 m_matrix{};
  S_FLOAT_VECTOR4 m_sub[2]{};
};

class CPatternMapAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 4; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CPatternMapAccessory); }
  // Null without "MapType".
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CPatternMapAccessoryCreator() : CShaderAccessoryCreator("PatternMap") {}
};

// ---- emissive map -----------------------------------------------------------------------------------

// "emScl" pulses between the two ends of "emRange" with the scene timer.
class CEmissiveMapAccessory : public CShaderAccessory {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CEmissiveMapAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 5; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CEmissiveMapAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CEmissiveMapAccessoryCreator() : CShaderAccessoryCreator("EmiMap") {}
};

// ---- ambient occlusion ------------------------------------------------------------------------------

class CAmbientOcclusionAccessory : public CShaderAccessory {
 public:
  enum : u16 { kScaler = 1, kDiffuseOcclusion = 2, kAlbedoScale = 4 };
  // Bit 0 "Scaler" non-zero; bit 1 "DiffuseOcclusionMain" 2, or else
  // "DiffuseOcclusionSub" 2; bit 2 "ApplyType" 1.
  static u16 ReadFlags(const S_SHADER_ACCESSORY_DESC& desc);
  // Packed texture kind: the low half of "Pack", 5 when absent or ~0.
  static u16 ReadPack(const S_SHADER_ACCESSORY_DESC& desc);

  CAmbientOcclusionAccessory(u16 pack, u16 flags);
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;

  u16 m_pack;
  u16 m_flags;

 private:
  S_SHADER_PARAM_LIST m_node{};
  S_SHADER_PARAM_DESC m_entries[3]{};
  u32 m_count = 0;
};

class CAmbientOcclusionAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const override;
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CAmbientOcclusionAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CAmbientOcclusionAccessoryCreator() : CShaderAccessoryCreator("AmbientOcc") {}
};

// The scene timer "vTimer" of the shader's state manager; null without one.
const f32* SceneTimer(const CShader* shader);
// The signed fractional part.
inline f32 SignedFrac(f32 x) { return x - __builtin_truncf(x); }

}  // namespace orgl
