#pragma once
// The post-effect shader file ("_SPV", versions "3100" and "4100"): its
// parameters with their default values, samplers and texture descriptions,
// techniques, passes, functor records and render states, loaded into one
// checked data block (the older version widened in place), with the lists
// of parameters and textures each pass uses; and the pass operations with
// which a functor draws one pass through the recording context.
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/posteffect/post_effect_common.h"

namespace orgl {

class CDX11HLPixelShader;
class CPostEffectVertexShader;
struct S_TEXTURE_BINDING;

struct S_POST_EFFECT_PARAM_INFO {
  const char* name;
  const char* semantic;  // null without the has-semantic flag
  u32 nameHash;
  u32 type;
  u32 count;
  u32 carriedWord;
  u8 carriedBytes[3];
  bool registerBelowLimit;  // the word at 32 is below 65535
  u32 valueSize;
};

struct S_POST_EFFECT_SAMPLER_INFO {
  const char* name;
  const char* semantic;
  u32 nameHash;
  u32 kind;
  bool hasDescription;
};

struct S_POST_EFFECT_TEXTURE_DESC {
  u32 format, width, height;
  f32 widthScale, heightScale;
  u8 options[3];
};

struct S_POST_EFFECT_TECHNIQUE_INFO {
  const char* name;
  u32 firstPass;
  u32 passCount;
};

// The target settings of a pass: the functor record its pass record links to.
struct S_POST_EFFECT_PASS_TARGET {
  u32 targetId;  // texture-list ids; 65535 none
  u32 sourceId;
  u32 clearColour;
  u8 clear, clearOnce;
  i16 destinationBorder[2];
  i16 sourceBorder[2];
  u32 offsetParam;  // kPostEffectUnset: none
  u8 options[4];    // 255: the functor's default
};

// A parameter a pass uses, with its constant handles in the pass's shaders.
struct S_POST_EFFECT_USED_PARAM {
  u16 index;
  u16 count;
  u32 type;
  u32 pixelHandle;
  u32 vertexHandle;
};
struct S_POST_EFFECT_USED_TEXTURE {
  u16 reference;
  u16 found;
  u32 slot;
};
struct S_POST_EFFECT_PASS {
  CDX11HLPixelShader* pixelShader;
  S_POST_EFFECT_USED_PARAM* params;
  u32 paramCount;
  S_POST_EFFECT_USED_TEXTURE* textures;
  u32 textureCount;
  CPostEffectVertexShader* vertexShader;
};

class CPostEffectShader : public CResource {
 public:
  // Loads the file from the stream; null on any fault of the file.
  [[nodiscard]] static CPostEffectShader* Create(IMemoryAllocator* allocator, CPostEffectContext* context, IInputStream* stream);
  void Destroy() override;

  // ---- the file
  u32 GetParamCount() const { return m_counts.params; }
  u32 GetSamplerCount() const { return m_counts.samplers; }
  u32 GetTextureReferenceCount() const { return m_counts.references; }
  u32 GetPassCount() const { return m_counts.passes; }
  u32 GetTechniqueCount() const { return m_counts.techniques; }
  u32 GetFunctorRecordCount() const { return m_counts.functors; }
  u32 GetVertexShaderCount() const { return m_vertexShaderCount; }
  u32 GetPixelShaderCount() const { return m_pixelShaderCount; }
  u32 GetLargestShaderSize() const { return m_largestShader; }

  void SetSizeOverride(u32 width, u32 height);
  bool GetSizeOverride(u32* width, u32* height) const;

  // False out of range or for a parameter that is not exposed.
  bool GetParamInfo(u32 index, S_POST_EFFECT_PARAM_INFO* out) const;
  // The parameter's value in the value block, null out of range.
  u8* GetParamValue(u32 index, u32* size) const;
  u32 GetParamNameHash(u32 index) const;
  bool GetTechniqueInfo(u32 index, S_POST_EFFECT_TECHNIQUE_INFO* out) const;
  bool GetSamplerInfo(u32 index, S_POST_EFFECT_SAMPLER_INFO* out) const;
  // The sampler's texture description; false without one.
  bool GetSamplerDescription(u32 index, S_POST_EFFECT_TEXTURE_DESC* out) const;
  // The first sampler whose name hash is the name's; false without one or
  // without its description.
  bool FindSamplerDescription(const char* name, S_POST_EFFECT_TEXTURE_DESC* out) const;
  u32 CountSamplersOfKind(u32 kind) const;
  // Copies over every parameter of that name whose value is at least
  // `size` bytes; true when one was written.
  bool SetParamValueByHash(const char* name, const void* data, u32 size);

  // The sampler index a texture reference binds (kPostEffectUnset out of
  // range).
  u32 GetTextureReferenceSampler(u32 reference) const;
  // The sampler of the first texture global pass `pass` uses, or
  // kPostEffectUnset.
  u32 GetFirstUsedSampler(u32 pass) const;
  // The functor that drives global pass `pass` ("" when none) and its
  // float arguments.
  const char* GetFunctorName(u32 pass) const;
  void GetFunctorArgs(u32 pass, f32 out[kFunctorArgCount]) const;
  // The target settings of pass `pass` of the technique; false when the
  // pass links no functor record.
  bool GetPassTarget(u32 technique, u32 pass, S_POST_EFFECT_PASS_TARGET* out) const;
  // Its render-target id, or -1.
  i32 GetPassTargetId(u32 technique, u32 pass) const;
  // Global pass index of pass `pass` of the technique, or -1.
  i32 GetGlobalPass(u32 technique, u32 pass) const;
  const S_POST_EFFECT_PASS* GetPassRuntime(u32 pass) const {
    return pass < m_counts.passes ? &m_passes[pass] : nullptr;
  }

  // ---- what the post-effect system gives each pass after loading
  // The shaders of pass `pass` (each gains a reference).
  void SetPassShaders(u32 pass, CPostEffectVertexShader* vertexShader, CDX11HLPixelShader* pixelShader);
  u32 GetPassVertexShaderIndex(u32 pass) const;
  u32 GetPassPixelShaderIndex(u32 pass) const;
  void ResolveRegisters();

  // ---- pass execution (one pass at a time, opened by a begin, closed by
  // EndPass)
  // The pass's own render target from the functor's texture list.
  [[nodiscard]] bool BeginPass(CPostEffectFunctor* functor, u32 technique, u32 pass);
  [[nodiscard]] bool BeginPassWithTarget(CPostEffectFunctor* functor, u32 technique, u32 pass, CDX11Texture* target,
                                         bool clear);
  // At most four targets.
  [[nodiscard]] bool BeginPassWithTargets(CPostEffectFunctor* functor, u32 technique, u32 pass,
                                          CDX11Texture* const* targets, u32 count, bool clear);
  void UploadParams(CPostEffectParamContainer* container);
  bool BindTextureList(const CPostEffectTextureList* list);
  void SetSamplingOffsets(u32 width, u32 height);
  // Rectangles (x0, y0, x1, y1) in pixels; null: from the borders.
  void SetPassRects(const i32* destination, const i32* source);
  void CommitPass();
  void DrawPass();
  bool EndPass();
  // Replaces the pass records' blending until the pass ends.
  void SetBlendOverride(bool on, bool enable, u32 word);
  // The sampler's binding until a container or texture list replaces it.
  void SetSamplerBinding(u32 sampler, S_TEXTURE_BINDING* binding);
  S_TEXTURE_BINDING* GetSamplerBinding(u32 sampler) const {
    return sampler < m_counts.samplers ? m_bindings[sampler] : nullptr;
  }
  // The vertex shader of the open pass (null when none is open).
  CPostEffectVertexShader* GetCurrentVertexShader() const;
  i32 GetCurrentPass() const { return m_currentPass; }
  CPostEffectContext* GetContext() const { return m_context; }
  // The width and height passes size their targets by: the override when
  // set, else the screen.
  void GetBaseSize(u32* width, u32* height) const;

 private:
  struct S_COUNTS {
    u32 params, samplers, references, passes, techniques, xRecords, descriptions, functors, renderStates;
  };
  struct S_TABLES {
    u64 strings, params, defaults, samplers, descriptions, referencesA, referencesB, techniques, paramUse,
        textureUse, passes, functors, renderStates;
  };

  CPostEffectShader(IMemoryAllocator* allocator, CPostEffectContext* context);
  ~CPostEffectShader() override;
  [[nodiscard]] bool Load(IInputStream* stream);
  bool LayTables(u64 itemSize);
  bool CheckTables() const;
  [[nodiscard]] bool BuildRuntime();
  const char* String(u32 offset) const;
  const u8* Param(u32 i) const { return m_data + m_tables.params + u64{i} * 44; }
  const u8* Sampler(u32 i) const { return m_data + m_tables.samplers + u64{i} * 24; }
  const u8* ReferenceA(u32 i) const { return m_data + m_tables.referencesA + u64{i} * 20; }
  const u8* ReferenceB(u32 i) const { return m_data + m_tables.referencesB + u64{i} * 20; }
  const u8* Technique(u32 i) const { return m_data + m_tables.techniques + u64{i} * 12; }
  const u8* PassRecord(u32 i) const { return m_data + m_tables.passes + u64{i} * 28; }
  u8* Functor(u32 i) const { return m_data + m_tables.functors + u64{i} * 48; }
  const u8* RenderState(u32 i) const { return m_data + m_tables.renderStates + u64{i} * 12; }
  const u8* UseItem(u64 table, u32 technique, u32 count, u32 i) const {
    return m_data + table + (u64{technique} * count + i) * 16;
  }
  u8* LinkedFunctor(u32 pass) const;
  CDX11Texture* TargetFromList(CPostEffectFunctor* functor, u32 technique, u32 pass) const;
  void ReleaseTargets();

  IMemoryAllocator* m_allocator;
  CPostEffectContext* m_context;
  u8* m_data = nullptr;
  u64 m_dataSize = 0;
  void* m_runtime = nullptr;
  bool m_oldVersion = false;
  S_COUNTS m_counts{};
  S_TABLES m_tables{};
  u32 m_stringSize = 0, m_defaultSize = 0;
  u32 m_vertexShaderCount = 0, m_pixelShaderCount = 0, m_largestShader = 0;
  S_TEXTURE_BINDING** m_bindings = nullptr;
  S_POST_EFFECT_PASS* m_passes = nullptr;
  bool m_sizeOverride = false;
  u32 m_overrideWidth = 0, m_overrideHeight = 0;

  // Pass execution.
  i32 m_currentPass = -1;
  CDX11Texture* m_targets[4] = {};
  u32 m_targetCount = 0;
  CPostEffectFunctor* m_functor = nullptr;
  bool m_scissorUsed = false;
  bool m_blendOverride = false;
  bool m_overrideEnable = false;
  u32 m_overrideWord = 0x554400;
};

}  // namespace orgl
