#pragma once
// What a draw writes and how: extra render-target colour ("MRT"), the
// G-buffer matrix with a process-wide table of G-buffer configurations
// ("GBuffer"), per-model colour control ("ColorController"), render states
// forced around the shader's passes ("RenderStateControl"), screen-space
// refraction ("Refraction") and the alpha-test threshold of a refraction
// pre-pass ("RefractionPrePass"). The state accessories record straight
// into the shader's recording context, whose mirror skips unchanged states.
#include "engine/shader/shader_accessory.h"

namespace orgl {

// ---- extra render targets ---------------------------------------------------------------------------

class CMultiRenderTargetAccessory : public CShaderAccessory {
 public:
  // False unless one of "RT1", "RT2", "RT3" is present.
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  // "vRGB" follows the colour when a target option has the value 8.
  void Commit(CShader* shader) override;

  u8 m_targets[3] = {};
  u8 m_colourTarget = 0;
  // Nothing in the engine writes it; it starts white, as "vRGB" does.
  S_FLOAT_VECTOR4 m_colour{1, 1, 1, 1};

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CMultiRenderTargetAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CMultiRenderTargetAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CMultiRenderTargetAccessoryCreator() : CShaderAccessoryCreator("MRT") {}
};

// ---- G-buffer ---------------------------------------------------------------------------------------

struct S_GBUFFER_OPTION {
  u32 shaderType;  // 0: a free slot
  u32 depthInMRT;
  u32 mrtNum;
};

// The G-buffer configurations of every shader type: one process-wide
// table, only ever cleared whole.
class CGBufferAccOptions : public CResource {
 public:
  static CGBufferAccOptions& Instance();
  ~CGBufferAccOptions() override { Clear(); }
  // The table lives for the run: destroying it only frees its entries.
  void Destroy() override { Clear(); }

  // False when entries exist or allocation fails (a null allocator is the
  // system object's).
  [[nodiscard]] bool Initialize(const u32* capacity, IMemoryAllocator* allocator);
  // The entry of the type among those added, or null.
  S_GBUFFER_OPTION* Find(const u32* shaderType);
  // A new entry for the type; null when it exists or the table is full.
  S_GBUFFER_OPTION* Add(const u32* shaderType);
  void Clear();

  u32 GetCapacity() const { return m_capacity; }
  u32 GetCount() const { return m_count; }

 private:
  u32 m_capacity = 0;
  u32 m_count = 0;
  S_GBUFFER_OPTION* m_entries = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
};

class CGBufferAccessory : public CShaderAccessory {
 public:
  // Empties the option table and, for a non-zero capacity, sizes it anew.
  [[nodiscard]] static bool InitOptionTable(const u32* capacity);
  // Reads "ShaderType", "DepthInMRT", "MRTNum" and records them in the
  // option table; false for a negative type or a full table. Type 0 is
  // every shader's without a configuration: it takes no entry.
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  // "mITW2V" = transpose of the inverse view matrix, when the pass reads it.
  void Commit(CShader* shader) override;

  i32 m_shaderType = 0;

 private:
  S_SHADER_PARAM_LIST m_node{};
  S_FLOAT_MATRIX44 m_matrix{};
};

class CGBufferAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CGBufferAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CGBufferAccessoryCreator() : CShaderAccessoryCreator("GBuffer") {}
};

// ---- colour controller ------------------------------------------------------------------------------

// "ccrACol" and "ccrMCol": the game finds the accessory by name on a
// model's shaders and sets both by name.
class CColorControllerAccessory : public CShaderAccessory {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;

 private:
  S_SHADER_PARAM_LIST m_node{};
};

class CColorControllerAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 2; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CColorControllerAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CColorControllerAccessoryCreator() : CShaderAccessoryCreator("ColorController") {}
};

// ---- forced render states ---------------------------------------------------------------------------

// Begin saves and forces, End restores: draws between them see the forced
// states, the following draws the previous ones.
class CRenderStateControlAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kTargets = 8;
  static constexpr i32 kLeave = -1;
  // Blend words of "Blending" 0, 1 and 2.
  static constexpr u32 kBlendWords[3] = {0x114400, 0x114422, 0x554400};

  CRenderStateControlAccessory() = default;
  // False without "Color" or "Depth".
  [[nodiscard]] bool ParseOptions(const S_SHADER_ACCESSORY_DESC& desc);
  bool Begin(CShader* shader) override;
  void End(CShader* shader) override;
  void Commit(CShader* shader) override;

  i32 m_blending = kLeave;
  i32 m_zTest = kLeave;
  u8 m_colour = 0;
  u8 m_depth = 0;
  u8 m_applied = 0;

 private:
  u32 m_alphaFunc = 0;
  u32 m_alphaRef = 0;
  u8 m_colourMasks[kTargets] = {};
  u8 m_depthWrite = 0;
  u32 m_stencilWriteMask = 0;
  u8 m_depthTest = 0;
  u32 m_blendWords[kTargets] = {};
  u8 m_blendEnables[kTargets] = {};
};

class CRenderStateControlAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CRenderStateControlAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CRenderStateControlAccessoryCreator() : CShaderAccessoryCreator("RenderStateControl") {}
};

// ---- refraction -------------------------------------------------------------------------------------

class CRefractionAccessory : public CShaderAccessory {
 public:
  static constexpr u32 kRefractionId = 34;
  static constexpr u32 kSecondRefractionId = 35;
  ~CRefractionAccessory() override;
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  void Commit(CShader* shader) override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture, CShader* shader) override;

 private:
  S_SHADER_PARAM_LIST m_node{};
  CResource* m_textures[2] = {};
  const S_TEXTURE_BINDING* m_views[2] = {};
  S_FLOAT_VECTOR4 m_rows[3]{};
};

class CRefractionAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 8; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CRefractionAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CRefractionAccessoryCreator() : CShaderAccessoryCreator("Refraction") {}
};

// Alpha test at "fRpAlphaThres" between Begin and End.
class CRefractionPrePassAccessory : public CShaderAccessory {
 public:
  // trunc(clamp(threshold x 255, 0, 255)); NaN gives 0.
  static u32 AlphaReference(f32 threshold);
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override;
  bool InitParameters(CShader* shader) override;
  bool Begin(CShader* shader) override;
  void End(CShader* shader) override;
  void Commit(CShader* shader) override;

 private:
  void Apply(CShader* shader) const;

  S_SHADER_PARAM_LIST m_node{};
  u32 m_savedReference = 0;
};

class CRefractionPrePassAccessoryCreator final : public CShaderAccessoryCreator {
 public:
  static void Register();
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CRefractionPrePassAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const override;

 private:
  CRefractionPrePassAccessoryCreator() : CShaderAccessoryCreator("RefractionPrePass") {}
};

}  // namespace orgl
