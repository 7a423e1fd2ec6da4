#pragma once
// The shader base class: one entry of a shader-set file (a family of
// precompiled variants), the variant chosen along seven axes (six
// state-block kinds and the technique), its passes turned into stage
// bindings and bound through the shared state manager, and the constants,
// textures and texture stages kept up to date before every draw.
//
// Changes are deferred through the flag word and done once, at the next
// pass step or CommitChanges. Calling order for a draw: Begin, then per
// pass BeginPass, (set constants and textures, CommitChanges, draw)...,
// EndPass; End. The compute path: BeginWithOptions, BeginPassEx,
// CommitStates, dispatch, ReleaseStateSet.
//
// Shaders are made by CreateShader<T> (engine/shader/shader_accessory.h),
// which lays the object, its accessories, its own table, its stage tables
// and its technique buffers out in one allocation.
#include "engine/core/maths.h"
#include "engine/shader/shader_blocks.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_stage_binding.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
class CShaderAccessory;
class CShaderStateManager;
struct S_TEXTURE_BINDING;

// Where the textures of a pass go: two arrays of 72 entries that the
// binding codes of the pass's texture records select.
struct S_TEXTURE_BINDING_ENTRY {
  u32 nameSlot;    // texture slot, 16 none
  u32 stageValue;  // texture-stage value index, 8 none
  u32 listEntry;   // the texture-stage list entry last mapped here
  const char* name;
};
struct S_TEXTURE_BINDING_TABLE {
  static constexpr u32 kEntries = 72;
  S_TEXTURE_BINDING_ENTRY first[kEntries];
  S_TEXTURE_BINDING_ENTRY second[kEntries];
  i16 stageValuesInUse;  // highest stage-value index + 1
  u16 untouched;         // 1 after a reset, 0 once an entry is set
};

// The entry a binding code selects: (c mod 8) + 8 ((c >> 3) & 15) +
// 64 (c >> 7), the remainder with the sign of c; -1 outside the table.
i32 TextureBindingIndex(i32 code);

// Whether two texture-stage lists have one layout, so that a draw may keep
// the stage variant chosen for the other: counts, the SpMap entry, then the
// coordinate sets, sampler codes and operations that the variants differ
// in (entry 0 by its second sampler code only; stage entries without their
// first code; extra textures without their operations). Texture indices
// are never compared.
bool TransformBlocksEqual(const S_TEXTURE_STAGE_LIST& a, const S_TEXTURE_STAGE_LIST& b);

class CShader : public CResource {
 public:
  static constexpr u32 kExtraTables = 4;
  static constexpr u32 kTextureSlots = 16;
  static constexpr u32 kStageValues = 8;
  static constexpr u32 kNoSlot = 16;       // texture slot or sampler of none
  static constexpr u32 kNoStageValue = 8;  // texture-stage value of none
  static constexpr u16 kUnboundId = 0xFFFF;

  // Flag word.
  enum : u32 {
    kFlagClassOption = 1u << 0,  // read by game code
    kFlagShadowCaster = 1u << 1,  // shadow-caster stage packing
    kFlagPassGroupAtOnce = 1u << 2,  // re-resolve the pass group when the technique changes
    kFlagBindingsMissing = 1u << 3,
    kFlagPassGroupStale = 1u << 4,
    kFlagTechniquePending = 1u << 5,
    kFlagStagesChanged = 1u << 6,
    kFlagReselectStages = 1u << 7,
    kFlagRebuildBindings = 1u << 8,
    kFlagUploadStageValues = 1u << 9,
    kFlagRebindShadows = 1u << 10,
    kFlagCommitting = 1u << 11,  // the decorator's commit is running
    kFlagAlphaTestSeen = 1u << 12,
    kFlagClassOption13 = 1u << 13,
  };
  // Sampler layout words.
  enum : u32 { eSC_STAGES, eSC_SHADOW_BASE, eSC_SHADOW_COUNT, eSC_TOTAL, eSC_COUNT };
  // Kinds of the state blocks and the technique axis.
  enum : u32 { eSB_LIGHTING, eSB_OPTIONS, eSB_SKINNING, eSB_SOURCES, eSB_STAGES, eSB_KEY, eSB_TECHNIQUE };

  // The texture-slot value that leaves a slot alone (never dereferenced).
  static const S_TEXTURE_BINDING* UnsetTexture();

  CShader();
  ~CShader() override;
  void Destroy() override;
  // The class's own constant descriptions (classes with constants hide it).
  static const S_SHADER_PARAM_LIST* OwnParameters() { return nullptr; }

  // ---- set-up
  // extraTables: at most kExtraTables; stageTables: six arrays, one element
  // for each shader of the stage in the file; techniqueBuffers: room for
  // two technique records. A null state manager takes the shared one.
  [[nodiscard]] bool Initialize(CDX11SynergisticGraphicsContext* context, IMemoryAllocator* allocator,
                                CShaderFile* file, void* ownTableMemory, const S_SHADER_PARAM_LIST* ownList,
                                u32 extraCount, CShaderParameterTable* const* extraTables,
                                S_SHADER_STAGE_BINDING** const* stageTables, void* techniqueBuffers,
                                CShaderStateManager* stateManager);
  // Every stage binding of every shader of the file (those missing); false
  // when any failed, after trying all.
  [[nodiscard]] bool CreateStageShaders();
  // The stage bindings the current pass group uses, stopping at the first
  // failure.
  [[nodiscard]] bool CreatePassStageShaders();

  // ---- virtual operations, in slot order
  virtual void ReleaseStageObjects();
  // True when the record found serves the request exactly. Requests have
  // the record layout of their kind (kind 5: three signed key bytes).
  virtual bool SelectStateBlock0(const void* request);
  virtual bool SelectStateBlock1(const void* request);
  virtual bool SelectStateBlock2(const void* request);
  virtual bool SelectStateBlock3(const void* request);
  virtual bool SelectStateBlock4(const void* request);
  virtual bool SelectStateBlock5(const void* request);
  [[nodiscard]] virtual bool BeginWithOptions(void* target, u32 options);
  [[nodiscard]] virtual bool Begin();
  virtual void ReleaseStateSet(void* target);
  virtual void End();
  virtual u32 GetPassCount() const;
  virtual u32 ResolvePassCount();
  virtual void EndPass();
  [[nodiscard]] virtual bool BeginPassEx(void* target, u32 pass);
  [[nodiscard]] virtual bool BeginPass(u32 pass);
  virtual void ResetPass() { m_currentPass = -1; }
  virtual void CommitStates(void* target);
  virtual void CommitChanges();
  virtual bool CanBeginWithOptions(void* /*target*/, u32 /*options*/) { return false; }
  virtual bool GetDispatchSize(u32* /*x*/, u32* /*y*/, u32* /*z*/) { return false; }
  virtual bool IsFlag13() const { return m_flags & kFlagClassOption13; }
  virtual CShaderAccessory* FindAccessory(const char* /*name*/) { return nullptr; }
  // The ";"-separated names of the list that a u32 offset at the start of
  // a file record points to (from the record's start; 0 none).
  virtual u32 GetNameCount(const void* record) const;
  virtual u32 GetName(char* buffer, u32 size, const void* record, u32 i) const;
  virtual const char* GetEntryName() const;
  // Resolves the names of a model's parameter set to ids, in place.
  virtual void BindParameterTable(S_MODEL_PARAMETER_SET* set);
  // A texture set on the shader under its parameter id; the base ignores it.
  virtual bool SetTextureParameter(u32 /*id*/, const S_TEXTURE_BINDING* /*value*/, CResource* /*texture*/) {
    return false;
  }
  virtual u32 GetZeroPair(u32* a, u32* b) {
    *a = *b = 0;
    return 0;
  }
  // Classes set their constant defaults here; Initialize calls it last.
  [[nodiscard]] virtual bool InitParameters() { return true; }
  virtual void BindTextures(S_TEXTURE_BINDING_TABLE* table);
  virtual void OnNoTechnique() {}
  virtual bool IsTechniqueCompatible(const void* /*candidate*/, const void* /*request*/) { return true; }
  virtual bool SetStateBlock0(u32 index) { return SetStateBlock(eSB_LIGHTING, index); }
  virtual bool SetStateBlock1(u32 index) { return SetStateBlock(eSB_OPTIONS, index); }
  virtual bool SetStateBlock2(u32 index) { return SetStateBlock(eSB_SKINNING, index); }
  virtual bool SetStateBlock3(u32 index) { return SetStateBlock(eSB_SOURCES, index); }
  virtual bool SetStateBlock4(u32 index) { return SetStateBlock(eSB_STAGES, index); }
  virtual bool SetStateBlock5(u32 index) { return SetStateBlock(eSB_KEY, index); }
  virtual bool SetTechnique(u32 n);
  virtual void OnBeginPass(void* /*target*/, u32 /*pass*/) {}
  virtual void OnBeginPassAgain(u32 /*pass*/) {}
  // A model parameter of source kind 1 (slot, data, bytes); the base ignores it.
  virtual bool SetModelParameter(u32 /*slot*/, const void* /*data*/, u32 /*bytes*/) { return false; }
  // A texture a material names; the base hands it to SetTextureParameter.
  virtual bool SetMaterialTexture(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) {
    return SetTextureParameter(id, value, texture);
  }

  // ---- non-virtual operations
  // Begin (this class's), then every texture slot marked unset, so that a
  // full-screen pass binds only what its own commit puts there.
  [[nodiscard]] bool BeginAndDirtyParameters();
  bool SelectTechnique();
  // The constant in the own table, else the extra tables in order.
  bool SetConstantByName(const char* name, u32 type, u32 count, const void* values);
  // Ids of BindParameterTable; only the extra tables are asked.
  bool SetConstantById(u32 id, u32 type, u32 count, const void* values);
  // False when a reselection found no exact match.
  bool SetSkinningConfig(u32 influences, u32 palette, u32 flags, u32 fourth);
  // colours: diffuse, ambient, specular, emissive.
  bool SetVertexSourceConfig(u32 word, const S_FLOAT_VECTOR4* colours);
  bool SelectOptionBits(u32 word);
  // Word 0 of the requested technique record (selection requested when it
  // changes).
  void SetTechniqueKey(u32 word);
  [[nodiscard]] bool AddParameterTable(CShaderParameterTable* table);
  CShaderParameterTable* FindParameterTableOf(const S_SHADER_PARAM_LIST* list) const;
  [[nodiscard]] bool ApplyPass(u32 pass);
  [[nodiscard]] bool ApplyComputePass(void* target, u32 pass);

  // ---- pass textures and sampler names (shader_textures.cpp)
  void RefreshPassGroup();
  void SelectPassEntry(u32 pass);
  void UpdateSamplerNames();
  static void ResetTextureBindings(S_TEXTURE_BINDING_TABLE* table);
  static void SetTextureBinding(S_TEXTURE_BINDING_TABLE* table, i32 code, i32 nameSlot, i32 stageValue,
                                const char* name);
  static void SetSecondTextureBinding(S_TEXTURE_BINDING_TABLE* table, i32 code, i32 nameSlot, i32 stageValue,
                                      const char* name);
  // The kind-4 reselection's result when it runs, else true.
  bool SetTextureStageList(const S_TEXTURE_STAGE_LIST* list, CDX11TexContext* textureSet, u32 textureOffset);
  u32 FindExtraTextureSlot(u32 id) const;
  u32 FindComputeTextureSlot(u32 id) const;
  bool SelectTextureStageBlock(const S_TEXTURE_STAGE_LIST* list, CDX11TexContext* textureSet);
  void UpdateTextureStages();
  // Slot 0 of the own table takes 6,144 bytes of the owner's vertex copy
  // (from byte 64) as storage; [3 first, 3 (first + count)) becomes dirty.
  void UpdateDynamicVertexRange(u8* ownerVertexCopy, u32 firstTriangle, u32 triangleCount);

  // ---- reads
  u32 GetStageSlotCount(u32 stage) const;
  u64 GetSceneMask() const { return m_file ? m_file->GetSceneParameterMask() : 0; }
  bool HasLightingBlock() const { return m_blockMask & 1; }
  bool HasBlocks(u32 kind) const { return m_blockMask >> (2 * kind) & 1; }
  bool HasSeveralBlocks(u32 kind) const { return m_blockMask >> (2 * kind + 1) & 1; }
  u32 GetTechniqueSize() const { return m_technique ? m_file->GetStateBlockSize(eSB_TECHNIQUE) : 0; }

  // ---- fields (game code, accessories and the shadow mappers use them)
  CDX11SynergisticGraphicsContext* m_context = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  CShaderFile* m_file = nullptr;
  CShaderStateManager* m_stateManager = nullptr;
  CShaderParameterTable* m_ownTable = nullptr;
  CShaderParameterTable* m_extraTables[kExtraTables] = {};
  S_SHADER_STAGE_BINDING** m_stageBindings[eSPS_COUNT] = {};
  const S_TEXTURE_BINDING* m_textureSlots[kTextureSlots] = {};
  const char* m_samplerNames[kTextureSlots] = {};
  S_TEXTURE_BINDING_TABLE m_bindings{};
  f32 m_stageValues[kStageValues] = {};
  S_TEXTURE_STAGE_LIST m_stageList{};
  u32 m_packedStages = 0;
  u32 m_passTextureList = CShaderFile::kNoList;  // offset in the file
  CDX11TexContext* m_textureSet = nullptr;       // one reference
  u32 m_blockMask = 0;
  u32 m_lighting[eLW_COUNT] = {};
  u32 m_options = 0;
  u32 m_skinning[4] = {};  // flags, influences, largest palette, largest fourth word
  u32 m_vertexSources[2] = {};  // flags, source word
  S_TEXTURE_STAGE_BLOCK m_textureStages{};
  u32 m_key = 0;
  u8* m_technique = nullptr;  // current technique parameters
  u8* m_requested = nullptr;  // requested technique parameters
  u32 m_samplerCounts[eSC_COUNT] = {};
  u32 m_indices[CShaderFile::kStateKinds] = {};
  u32 m_passGroup = 0;  // index of the combination's first pass entry
  i32 m_currentPass = -1;
  u32 m_flags = 0;

 protected:
  bool SetStateBlock(u32 kind, u32 index);
  bool SelectStateBlock(u32 kind, i32 found, bool exact);
  void CopyBlock(u32 kind, u32 index);
  bool CreateStageBinding(u32 stage, u32 index);
  bool SetSkinningSlots(u32 bones, bool palette);
  // Texture stages (shader_textures.cpp).
  u32 PackTextureStages();
  u32 PackShadowCasterStages();
  void MapExtraTextureEntries();
  void UploadStageCoordinateSets();
  void BindShadowTextures();
  bool CheckExtraSamplerCodes(const S_TEXTURE_STAGE_LIST* list) const;
  bool CheckSpMapEntry(const S_TEXTURE_STAGE_LIST* list) const;
  // Whether the current kind-4 block serves the list; *coordinateMismatch
  // tells that a stage entry i used another coordinate set than i.
  bool StageBlockServes(const S_TEXTURE_STAGE_LIST* list, bool alphaTest, bool* coordinateMismatch) const;
  void SetSceneFloat(u32 slot, f32 value);
  void SetSceneVector(u32 slot, const f32* value);
  void SetSAMap(u32 code);
  const S_TEXTURE_BINDING* TextureOf(const S_TEXTURE_STAGE_ENTRY& entry) const;
};

}  // namespace orgl
