#pragma once
// Lighting accessories: subsurface transmission through cascade depth maps
// ("SSSTransmit"), rim lighting ("Rim") and rim lighting by an index into a
// shared colour table ("IndexedRim"). The render pipeline feeds them every
// frame: depth views and matrices on the transmission accessory of each
// shader, colours in the current indexed-rim parameter object.
#include "engine/shader/shader_accessory.h"

namespace orgl {

// out = M x T with T the matrix taking clip space to texture space: each
// row (x, y, z, w) becomes (0.5x + 0.5w, -0.5y + 0.5w, z, w).
S_FLOAT_MATRIX44* BuildTextureProjectionMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m);

// ---- subsurface transmission ------------------------------------------------------------------------

class CSSSTransmitAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kCascades = 4;
  static constexpr u32 kParameters = 10;
  static constexpr u32 kDepthMapId = 28;

  // Matrices (M) and depth views (C) a depth map type uses.
  static u32 MatrixCount(u32 depthMapType);
  static u32 CopyCount(u32 depthMapType);

  // False when a required option is missing.
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  ~CSSSTransmitAccessory() override;

  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture, CShader* shader) override;

  // What the game sets on the accessory of a shader; stored until the next
  // Commit. Indices beyond the cascades are ignored.
  void SetDepthTexture(u32 index, const S_TEXTURE_BINDING* view, CResource* texture);
  void SetTransmitMatrix(u32 index, const S_FLOAT_MATRIX44* viewProjection);
  void SetDepthToLightZ(u32 index, const S_FLOAT_VECTOR4* first, const S_FLOAT_VECTOR4* second);
  void SetCascadeOffset(u32 index, const S_FLOAT_VECTOR4* offset);
  void SetLight(const S_FLOAT_VECTOR4* direction, const S_FLOAT_VECTOR4* diffuse);
  void SetScaleOffset(const f32* a) { m_scaleOffset = *a; }
  void SetScaleDivisor(const f32* b) { m_scaleDivisor = *b; }
  void SetScreenScale(f32 s) { m_screenScale = s; }

  u32 GetMatrixCount() const { return m_matrixCount; }
  u32 GetCopyCount() const { return m_copyCount; }

 private:
  f32 ScatterScale() const { return (1.0f - m_scaleOffset) * 8.25f / m_scaleDivisor; }

  S_SHADER_PARAM_LIST m_node{};
  CResource* m_textures[kCascades] = {};
  const S_TEXTURE_BINDING* m_views[kCascades] = {};
  u32 m_matrixCount = 0;
  u32 m_copyCount = 1;
  u8 m_separateSpec = 0, m_depthInMRT = 0, m_transmit = 0;
  u32 m_depthMapType = 0;
  S_FLOAT_MATRIX44 m_matrices[kCascades]{};
  f32 m_scaleOffset = 0.83f;
  f32 m_scaleDivisor = 0.012f;
  S_FLOAT_VECTOR4 m_lightDirection{};
  S_FLOAT_VECTOR4 m_lightDiffuse{};
  S_FLOAT_VECTOR4 m_depthToViewZ{0, 0, 0, -1};
  S_FLOAT_VECTOR4 m_depthToLightZ[2 * kCascades]{};
  S_FLOAT_VECTOR4 m_cascadeDepth{};
  S_FLOAT_VECTOR4 m_cascadeOffsets[kCascades]{};
  f32 m_screenScale = 1.0f;
  f32 m_threshold = 0.0f;
};

class CSSSTransmitAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return CSSSTransmitAccessory::kParameters; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CSSSTransmitAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CSSSTransmitAccessoryCreator() : CShaderAccessoryCreator("SSSTransmit") {}
};

// ---- rim lighting -----------------------------------------------------------------------------------

class CRimLightingAccessory : public CShaderAccessory {
 public:
  explicit CRimLightingAccessory(bool directColour) : m_directColour(directColour) {}
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  // "cRim" follows "rmScale" and "rmSharp" unless the game sets it itself.
  void Commit(CShader* shader) override;

 private:
  S_SHADER_PARAM_LIST m_node{};
  u32 m_directColour;
};

class CRimLightingAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 3; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CRimLightingAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CRimLightingAccessoryCreator() : CShaderAccessoryCreator("Rim") {}
};

// ---- indexed rim lighting ---------------------------------------------------------------------------

// The table of rim colours, extensions and screen factors all indexed-rim
// shaders share through its constant block.
class CIndexedRimLightingParameter : public CResource {
 public:
  static constexpr u32 kRims = 64;
  static constexpr u32 kWideTables = 128;
  enum : u32 { eRIM_COLOURS, eRIM_EXTENSIONS, eRIM_EMISSIVE, eRIM_REFLECTION, eRIM_TRANSMISSION, eRIM_SLOTS };

  // One reference; a null allocator is the system object's. Null when
  // allocation or the block fails.
  [[nodiscard]] static CIndexedRimLightingParameter* Create(IMemoryAllocator* allocator);
  void Destroy() override;

  // Setters of one entry: an equal value changes nothing; a new one marks
  // the entry dirty. Indices of kRims and beyond are ignored.
  void SetRimColor(u32 index, const S_FLOAT_VECTOR4* colour);
  void SetRimExt0(u32 index, u32 value) { SetRimExt(index, 0, value); }
  void SetRimExt1(u32 index, u32 value) { SetRimExt(index, 1, value); }
  void SetRimExt2(u32 index, u32 value) { SetRimExt(index, 2, value); }

  CShaderParameterTable* GetBlock() const { return m_block; }

 private:
  CIndexedRimLightingParameter() = default;
  ~CIndexedRimLightingParameter() override;
  [[nodiscard]] bool Initialize();
  void SetRimExt(u32 index, u32 component, u32 value);
  void MarkEntry(u32 slot, u32 index);

  IMemoryAllocator* m_allocator = nullptr;
  CShaderParameterTable* m_block = nullptr;
  S_FLOAT_VECTOR4 m_colours[kRims];
  u32 m_extensions[kRims][4];
  S_FLOAT_VECTOR4 m_emissive[kWideTables];
  S_FLOAT_VECTOR4 m_reflection[kWideTables];
  S_FLOAT_VECTOR4 m_transmission[kRims];
};

class CIndexedRimLightingAccessory : public CShaderAccessory {
 public:
  // Holds a reference on `parameter`.
  explicit CIndexedRimLightingAccessory(CIndexedRimLightingParameter* parameter);
  ~CIndexedRimLightingAccessory() override;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  CShaderParameterTable* Collect(IMemoryAllocator* allocator) override;
  bool InitParameters(CShader* shader) override;

  // The object new accessories take (null allowed).
  static void SetParameter(CIndexedRimLightingParameter* parameter);
  static CIndexedRimLightingParameter* GetParameter();

 private:
  S_SHADER_PARAM_LIST m_node{};
  CIndexedRimLightingParameter* m_parameter;
};

class CIndexedRimLightingAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CIndexedRimLightingAccessory); }
  // Null without a current parameter object.
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CIndexedRimLightingAccessoryCreator() : CShaderAccessoryCreator("IndexedRim") {}
};

}  // namespace orgl
